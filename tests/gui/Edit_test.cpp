// The edit: keystroke filtering by value kind, Tab, Enter and Escape kept from the control,
// commits into the binding with the validator's veto, reverts, and the one commit at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

struct Calls {
  int validations = 0;
  int reverts = 0;
  bool allow = true;
  uint32_t seenNumber = 0;
  std::u16string seenText;
  std::function<void()> during;  // runs inside the validator
};

bool Validate(GOW_Edit* edit, void* data) {
  auto* calls = static_cast<Calls*>(data);
  ++calls->validations;
  if (edit->myBindingKind == GOW_EDIT_BOUND_NUMBER) calls->seenNumber = *static_cast<uint32_t*>(edit->myBinding);
  if (edit->myBindingKind == GOW_EDIT_BOUND_TEXT) calls->seenText = static_cast<char16_t*>(edit->myBinding);
  if (calls->during) calls->during();
  return calls->allow;
}

void Reverted(GOW_Edit*, void* data) { ++static_cast<Calls*>(data)->reverts; }

std::u16string ControlText(GOW_Edit* edit) {
  char16_t text[512] = {};
  GetWindowText(edit->myWindow, text, 512);
  return text;
}

}  // namespace

class EditTest : public GuiFixture {
 protected:
  GOW_Edit* Make(int kind, uint32_t style = 0, int x = 20, int y = 20) {
    GOW_Edit* edit = GOW_Edit::Create(style | GOW_STYLE_CLIENT_EDGE, kind, myDialog, x, y, 150, 0);
    EXPECT_NE(edit, nullptr);
    edit->myValidator = Validate;
    edit->myValidatorData = &myCalls;
    edit->myRevert = Reverted;
    edit->myRevertData = &myCalls;
    return edit;
  }
  // Types the text key by key into the focus window, as a user would.
  void Type(const std::u16string& text) {
    for (char16_t c : text) {
      char16_t one[2] = {c, 0};
      int vk = c >= u'a' && c <= u'z' ? c - u'a' + 'A' : c;
      PLT_TestKey(vk, true, one);
      PLT_TestKey(vk, false);
    }
    Tick();
  }
  void Key(int vk, const char16_t* text = nullptr) {
    PLT_TestKey(vk, true, text);
    PLT_TestKey(vk, false);
    Tick();
  }
  void Focus(GOW_Component* c) {
    SetFocus(c->myWindow);
    Tick();
  }

  Calls myCalls;
};

TEST_F(EditTest, KeystrokesAreFilteredByValueKind) {
  struct Case {
    const char* name;
    int kind;
    const char* list;
    std::u16string typed;
    std::u16string shown;
  };
  const Case kCases[] = {
      // A number's keys are taken as typed: the commit judges the whole text ("1,5" is no 15).
      {"decimal takes letters and a sign as typed", GOW_EDIT_DECIMAL, nullptr, u"a1b2-3", u"a1b2-3"},
      // Too large is the commit's business: cutting 1234 to 123 would take another number.
      {"decimal 1..127 keeps a number typed too large", GOW_EDIT_DECIMAL, "1..127", u"1234", u"1234"},
      {"decimal takes a hexadecimal text", GOW_EDIT_DECIMAL, "1..127", u"0x7f", u"0x7F"},
      {"decimal keeps a 9 after a leading 0", GOW_EDIT_DECIMAL, nullptr, u"09", u"09"},
      {"hexadecimal upper-cases its digits", GOW_EDIT_HEXADECIMAL, nullptr, u"0x1fg", u"0x1Fg"},
      {"hexadecimal 0..0xFF keeps a pattern typed too wide", GOW_EDIT_HEXADECIMAL, "0..0xFF", u"0xabc", u"0xABC"},
      {"hexadecimal letters without the prefix stay", GOW_EDIT_HEXADECIMAL, nullptr, u"1f", u"1f"},
      {"dotted quad refuses a fourth dot", GOW_EDIT_DOTTED_QUAD, nullptr, u"1.2.3.4.5", u"1.2.3.45"},
      {"dotted quad refuses 256", GOW_EDIT_DOTTED_QUAD, nullptr, u"10.256", u"10.25"},
      {"dotted quad keeps three digits a group", GOW_EDIT_DOTTED_QUAD, nullptr, u"1234.x", u"123."},
      {"text takes anything", GOW_EDIT_TEXT, nullptr, u"a1.-x", u"a1.-x"},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GOW_Edit* edit = Make(c.kind);
    if (c.list) {
      ASSERT_TRUE(edit->SetRange(c.list, 0));
    }
    Focus(edit);
    Type(c.typed);
    EXPECT_EQ(ControlText(edit), c.shown);
    EXPECT_EQ(std::u16string(edit->Text()), c.shown);
    delete edit;
  }
}

TEST_F(EditTest, CommitsReadTheValueAndShowItCanonically) {
  struct Case {
    const char* name;
    int kind;
    uint32_t start;
    const char* list;
    std::u16string typed;
    bool committed;      // a commit was published
    uint32_t bound;      // the number afterwards
    std::u16string shown;
  };
  const Case kCases[] = {
      {"hexadecimal", GOW_EDIT_HEXADECIMAL, 0, nullptr, u"0x1f", true, 31, u"0x1F"},
      {"decimal from hexadecimal", GOW_EDIT_DECIMAL, 0, nullptr, u"0x1f", true, 31, u"31"},
      // A leading 0 makes no octal number (010 is no 8): refused, and said how to write it.
      {"a leading zero", GOW_EDIT_DECIMAL, 5, nullptr, u"010", false, 5, u"5"},
      {"a leading zero in hexadecimal", GOW_EDIT_HEXADECIMAL, 5, nullptr, u"0603", false, 5, u"0x5"},
      {"zeros after the prefix", GOW_EDIT_DECIMAL, 5, nullptr, u"0x0010", true, 16, u"16"},
      {"same value is no change", GOW_EDIT_HEXADECIMAL, 16, nullptr, u"16", false, 16, u"0x10"},
      {"emptied shows the committed value", GOW_EDIT_DECIMAL, 42, nullptr, u"", false, 42, u"42"},
      {"a prefix alone is no number", GOW_EDIT_HEXADECIMAL, 42, nullptr, u"0x", false, 42, u"0x2A"},
      {"outside the list is refused", GOW_EDIT_DECIMAL, 5, "1..127", u"200", false, 5, u"5"},
      {"more than 32 bits", GOW_EDIT_DECIMAL, 5, nullptr, u"4294967296", false, 5, u"5"},
      {"a pattern wider than 32 bits", GOW_EDIT_HEXADECIMAL, 5, nullptr, u"0x1234567890", false, 5, u"0x5"},
      // Every number field reads a typed number alike: blanks, a sign, binary; "1,5" is none.
      {"blanks and a plus", GOW_EDIT_DECIMAL, 5, nullptr, u" +500 ", true, 500, u"500"},
      {"binary", GOW_EDIT_DECIMAL, 5, nullptr, u"0b111110100", true, 500, u"500"},
      {"minus zero", GOW_EDIT_DECIMAL, 5, nullptr, u"-0", true, 0, u"0"},
      {"a negative number", GOW_EDIT_DECIMAL, 5, nullptr, u"-1", false, 5, u"5"},
      {"a comma", GOW_EDIT_DECIMAL, 5, nullptr, u"1,5", false, 5, u"5"},
      {"an exponent", GOW_EDIT_DECIMAL, 5, nullptr, u"1e3", false, 5, u"5"},
      {"letters after the digits", GOW_EDIT_DECIMAL, 5, nullptr, u"12abc", false, 5, u"5"},
      {"far outside the list", GOW_EDIT_DECIMAL, 5, "1..65000", u"100000", false, 5, u"5"},
  };
  Start();
  GOW_Edit* other = Make(GOW_EDIT_TEXT, 0, 20, 80);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t number = c.start;
    GOW_Edit* edit = Make(c.kind);
    ASSERT_TRUE(edit->BindNumber(&number, c.list, 0));
    Focus(edit);
    SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
    Key(VK_DELETE);
    Type(c.typed);
    Focus(other);  // the focus loss commits, or reverts what is invalid
    EXPECT_EQ(number, c.bound);
    EXPECT_EQ(edit->myCommitted, c.committed);
    EXPECT_EQ(ControlText(edit), c.shown);
    delete edit;
  }
}

TEST_F(EditTest, DottedQuadIsCommittedNormalised) {
  char16_t address[32] = u"10.0.0.1";
  Start();
  GOW_Edit* edit = Make(GOW_EDIT_DOTTED_QUAD);
  ASSERT_TRUE(edit->BindText(32, address));
  Focus(edit);
  SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
  Key(VK_DELETE);
  Type(u"1.2.3.04");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(std::u16string(address), u"1.2.3.4");
  EXPECT_EQ(ControlText(edit), u"1.2.3.4");
  EXPECT_EQ(myCalls.seenText, u"1.2.3.4");
}

TEST_F(EditTest, TabEnterAndEscapeNeverReachTheControl) {
  Start();
  // A multi-line edit would type Tab and Escape; Enter makes its new line.
  GOW_Edit* lines = Make(GOW_EDIT_TEXT, GOW_EDIT_MULTI_LINE);
  lines->Resize(150, 60);
  Focus(lines);
  Type(u"a");
  Key(VK_TAB, u"\t");  // the toolkit's: it commits "a"
  EXPECT_EQ(myCalls.validations, 1);
  Type(u"b");
  Key(VK_RETURN, u"\r");
  Type(u"c");
  EXPECT_EQ(ControlText(lines), u"ab\r\nc");
  Key(VK_ESCAPE, u"\x1b");
  EXPECT_EQ(ControlText(lines), u"a");  // Escape reverted to the committed text
  EXPECT_EQ(myCalls.reverts, 1);
  // Tab typed with style 0x100000 in a multi-line edit, and kept there.
  GOW_Edit* typed = Make(GOW_EDIT_TEXT, GOW_EDIT_MULTI_LINE | GOW_EDIT_TYPE_TAB, 20, 100);
  Focus(typed);
  Type(u"x");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(ControlText(typed), u"x\t");
  EXPECT_EQ(GetFocus(), typed->myWindow);
}

TEST_F(EditTest, TabOutOfAnInvalidValueKeepsTheFocusAndLeavingRevertsIt) {
  uint32_t number = 7;
  Start();
  GOW_Edit* edit = Make(GOW_EDIT_DECIMAL);
  GOW_Edit* next = Make(GOW_EDIT_TEXT, 0, 20, 80);
  ASSERT_TRUE(edit->BindNumber(&number, "1..127", 0));
  Focus(edit);
  SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
  Type(u"200");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(GetFocus(), edit->myWindow);
  EXPECT_EQ(ControlText(edit), u"200");
  Key(VK_RETURN, u"\r");
  EXPECT_EQ(GetFocus(), edit->myWindow);
  Focus(next);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(ControlText(edit), u"7");
  EXPECT_GE(myCalls.reverts, 1);
  // The kept value is selected when the focus comes back: the next keys replace it.
  Focus(edit);
  DWORD start = 1, end = 0;
  SendMessage(edit->myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 1u);
  // A valid value: Tab commits and moves on, published for exactly one tick.
  Type(u"99");
  PLT_TestKey(VK_TAB, true, u"\t");
  PLT_TestKey(VK_TAB, false);
  Tick();
  EXPECT_EQ(number, 99u);
  EXPECT_EQ(GetFocus(), next->myWindow);
  EXPECT_EQ(edit->myCommitted, 1);  // the tick that handled the Tab publishes it
  Tick();
  EXPECT_EQ(edit->myCommitted, 0);
  EXPECT_EQ(myCalls.validations, 1);  // the focus loss after the commit did not commit again
}

TEST_F(EditTest, EnterCommitsAndMovesOnEscapeRestoresTheCommittedText) {
  char16_t name[16] = u"Node";
  Start();
  GOW_Edit* edit = Make(GOW_EDIT_TEXT);
  GOW_Edit* next = Make(GOW_EDIT_TEXT, 0, 20, 80);
  ASSERT_TRUE(edit->BindText(16, name));
  Focus(edit);
  Type(u" 5");
  Key(VK_ESCAPE, u"\x1b");
  EXPECT_EQ(ControlText(edit), u"Node");
  EXPECT_EQ(myCalls.reverts, 1);
  EXPECT_EQ(std::u16string(name), u"Node");
  Focus(edit);
  Type(u" 7");
  Key(VK_RETURN, u"\r");
  EXPECT_EQ(std::u16string(name), u"Node 7");
  EXPECT_EQ(GetFocus(), next->myWindow);
  EXPECT_EQ(gGuiSystem->myKeyboardCues, 1);
}

TEST_F(EditTest, AValidatorVetoLeavesTheBindingAsItWas) {
  char16_t name[8] = u"abc";
  uint32_t number = 3;
  Start();
  GOW_Edit* text = Make(GOW_EDIT_TEXT);
  GOW_Edit* value = Make(GOW_EDIT_DECIMAL, 0, 20, 80);
  ASSERT_TRUE(text->BindText(8, name));
  ASSERT_TRUE(value->BindNumber(&number, nullptr, 0));
  myCalls.allow = false;
  Focus(text);
  Type(u"defghijk");  // beyond the limit (the buffer's size - 1): kept as typed, refused whole
  EXPECT_EQ(ControlText(text), u"abcdefghijk");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(myCalls.validations, 0);
  EXPECT_EQ(std::u16string(name), u"abc");
  EXPECT_EQ(GetFocus(), text->myWindow);
  SendMessage(text->myWindow, EM_SETSEL, 0, -1);
  Type(u"abcdefg");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(myCalls.seenText, u"abcdefg");  // the validator saw the new text in place
  EXPECT_EQ(std::u16string(name), u"abc");
  EXPECT_EQ(GetFocus(), text->myWindow);
  Focus(value);
  Type(u"4");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(myCalls.seenNumber, 34u);
  EXPECT_EQ(number, 3u);
  EXPECT_FALSE(value->Commit());
  myCalls.allow = true;
  EXPECT_TRUE(value->Commit());
  EXPECT_EQ(number, 34u);
  EXPECT_EQ(value->myCommitted, 0);  // the owner read it at once
}

TEST_F(EditTest, ACommitStartedWhileAnotherRunsIsRefused) {
  char16_t first[16] = u"one";
  char16_t second[16] = u"two";
  Start();
  GOW_Edit* a = Make(GOW_EDIT_TEXT);
  GOW_Edit* b = Make(GOW_EDIT_TEXT, 0, 20, 80);
  ASSERT_TRUE(a->BindText(16, first));
  ASSERT_TRUE(b->BindText(16, second));
  ASSERT_TRUE(a->SetText(u"one!", false));  // shown, not yet committed
  Focus(b);
  Type(u"?");
  // The owner commits a while the user types in b; a's validator shows a message box,
  // which takes the focus from b: b's commit must not start inside a's.
  HWND box = CreateWindowEx(0, gGuiSystem->myClassNames[GOW_CLASS_COMPONENT].myText, nullptr, WS_CHILD, 0, 0, 10, 10,
                            myDialog->myWindow, nullptr, nullptr, nullptr);
  uint32_t errorSeen = 0;
  myCalls.during = [&] {
    SetFocus(box);
    errorSeen = DYX_GetLastError();
  };
  EXPECT_TRUE(a->Commit());
  EXPECT_EQ(std::u16string(first), u"one!");
  EXPECT_EQ(errorSeen, RIV_LOC_ERR_ILLEGAL_REENTRY);
  EXPECT_EQ(std::u16string(second), u"two");
  EXPECT_EQ(ControlText(b), u"two?");  // neither committed nor reverted
  EXPECT_EQ(myCalls.validations, 1);
  myCalls.during = nullptr;
  Focus(b);
  Focus(a);
  EXPECT_EQ(std::u16string(second), u"two?");
  DestroyWindow(box);
}

TEST_F(EditTest, CaretKeysStayInTheEditAndTypingHidesTheCues) {
  Start();
  Probe* parent = GuiFixture::Make(0, 0, 300, 200, "parent");
  GOW_Edit* edit = GOW_Edit::Create(0, GOW_EDIT_TEXT, parent, 10, 10, 100, 0);
  ASSERT_NE(edit, nullptr);
  Focus(edit);
  gGuiSystem->myKeyboardCues = 1;
  Type(u"ab");
  EXPECT_EQ(gGuiSystem->myKeyboardCues, 0);
  parent->myKeys.clear();
  for (int vk : {VK_LEFT, VK_HOME, VK_END, VK_PRIOR, VK_DOWN}) Key(vk);
  EXPECT_TRUE(parent->myKeys.empty());
}

TEST_F(EditTest, RefusedSettingsReportTheirCodes) {
  Start();
  GOW_Edit* text = Make(GOW_EDIT_TEXT);
  uint32_t number = 0;
  EXPECT_FALSE(text->BindNumber(&number, nullptr, 0));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_IMPLEMENTED);
  EXPECT_FALSE(text->SetMaxLength(GOW_EDIT_MAX_TEXT));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_IMPLEMENTED);
  EXPECT_FALSE(text->SetRange(nullptr, 0));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(text->GetBinding(), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
}

TEST_F(EditTest, SetRangeTakesTheDigitsOfTheLargestBound) {
  struct Case {
    const char* list;
    int digits;
    int decimal;
    int hex;
  };
  const Case kCases[] = {{"1..127", 0, 3, 4}, {"0x00000000..0x7FFFFFFF", 0, 10, 10}, {nullptr, 5, 5, 7}};
  Start();
  GOW_Edit* edit = Make(GOW_EDIT_DECIMAL);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.digits);
    ASSERT_TRUE(edit->SetRange(c.list, c.digits));
    EXPECT_EQ(edit->myMaxDecimalDigits, c.decimal);
    EXPECT_EQ(edit->myMaxHexCharacters, c.hex);
    // The digits never limit what is typed: a number too long is the commit's to refuse.
    EXPECT_EQ(edit->myTextLimit, GOW_EDIT_MAX_TEXT + 1);
  }
}

// Keys and pastes are taken as typed, a number's and one past the length limit too: the
// commit judges the whole text and says why it refuses it, where dropping a key would make
// another value ("+5" no 5, "1,5" no 15) and cutting a text would commit what was not typed.
// Only a zero character, which would end the text there, is refused at once: the text and the
// selection stay as they were and the edit says why below itself.
TEST_F(EditTest, KeysAndPastesAreTakenAsTypedAndTheCommitJudgesTheWholeText) {
  struct Case {
    const char* name;
    int kind;
    int maxLength;              // 0: none
    std::u16string start;       // selected whole before the keys
    std::u16string typed;       // typed key by key
    std::u16string pasted;      // then pasted with Ctrl+V (may hold a zero)
    std::u16string shown;
    int refusals;               // keys and pastes refused with a notice
    bool taken;                 // the commit takes the text (else refuses it, and says why)
    std::u16string committed;   // the text shown after the commit and a focus loss
  };
  const Case kCases[] = {
      {"a sign over a selected number", GOW_EDIT_DECIMAL, 0, u"7", u"+5", u"", u"+5", 0, true, u"+5"},
      {"a letter over a selected number", GOW_EDIT_DECIMAL, 0, u"15", u"x1", u"", u"x1", 0, false, u"15"},
      {"a comma in a number", GOW_EDIT_DECIMAL, 0, u"15", u"1,5", u"", u"1,5", 0, false, u"15"},
      {"digits over a selected number", GOW_EDIT_DECIMAL, 0, u"15", u"30", u"", u"30", 0, true, u"30"},
      {"a pasted text with letters", GOW_EDIT_DECIMAL, 0, u"15", u"", u"12abc", u"12abc", 0, false, u"15"},
      {"a pasted zero character", GOW_EDIT_TEXT, 0, u"ab", u"", std::u16string(u"5\0" u"9", 3), u"ab", 1, false, u"ab"},
      {"one key past the limit", GOW_EDIT_TEXT, 3, u"", u"abcd", u"", u"abcd", 0, false, u""},
      {"a paste past the limit", GOW_EDIT_TEXT, 3, u"a", u"", u"bcde", u"bcde", 0, false, u"a"},
      {"a paste within the limit", GOW_EDIT_TEXT, 3, u"a", u"", u"bc", u"bc", 0, true, u"bc"},
  };
  Start();
  GOW_Edit* other = Make(GOW_EDIT_TEXT, 0, 20, 80);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GOW_Edit* edit = Make(c.kind);
    if (c.maxLength) {
      ASSERT_TRUE(edit->SetMaxLength(c.maxLength));
    }
    ASSERT_TRUE(edit->SetText(c.start.c_str(), true));
    Focus(edit);
    SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
    int refusals = 0;
    auto noticed = [&] {
      if (gGuiSystem->myTipIsNotice && gGuiSystem->myTipComponent == edit) ++refusals;
      GOW_System::HideTooltip();
    };
    for (char16_t key : c.typed) {
      Type(std::u16string(1, key));
      noticed();
    }
    if (!c.pasted.empty()) {
      PLT_TestSetClipboardText(c.pasted.data(), int(c.pasted.size()));
      PLT_TestKey(VK_CONTROL, true);
      Key('V');
      PLT_TestKey(VK_CONTROL, false);
      Tick();
      noticed();
    }
    EXPECT_EQ(ControlText(edit), c.shown);
    EXPECT_EQ(std::u16string(edit->Text()), c.shown);
    EXPECT_EQ(int(SendMessage(edit->myWindow, WM_GETTEXTLENGTH, 0, 0)), int(c.shown.size()));
    EXPECT_EQ(refusals, c.refusals);
    // The commit takes the text whole or refuses it whole, and a refusal is said.
    bool changed = c.shown != c.start;
    GOW_System::HideTooltip();
    EXPECT_EQ(edit->Commit(), c.taken);
    if (changed && !c.taken) {
      EXPECT_TRUE(gGuiSystem->myTipIsNotice && gGuiSystem->myTipComponent == edit);
    }
    GOW_System::HideTooltip();
    Focus(other);  // leaving the field shows the old text again after a refusal
    EXPECT_EQ(ControlText(edit), c.committed);
    delete edit;
  }
}

// Why the edit refuses a number or a text, in the words the owner gets and the tip shows.
TEST_F(EditTest, ARefusalSaysWhyAndNamesTheField) {
  struct Case {
    const char* name;
    int kind;
    const char* list;
    int maxLength;          // 0: none
    const char16_t* field;  // the field's label, or none
    std::u16string typed;
    int why;                // EditRefusalType
    std::string words;
  };
  const Case kCases[] = {
      {"a leading zero", GOW_EDIT_DECIMAL, "1..127", 0, nullptr, u"014", GOW_EDIT_REFUSED_LEADING_ZERO,
       "The number 014 begins with a 0, which could mean octal: write 14, or 0x0E; the old value 7 stays."},
      {"a prefix alone", GOW_EDIT_DECIMAL, "1..127", 0, nullptr, u"0x", GOW_EDIT_REFUSED_NO_NUMBER,
       "The text 0x is no number; the old value 7 stays."},
      {"outside the list", GOW_EDIT_DECIMAL, "1..127", 0, nullptr, u"128", GOW_EDIT_REFUSED_OUTSIDE_LIST,
       "The value 128 lies outside 1..127; the old value 7 stays."},
      {"too long, unnamed", GOW_EDIT_TEXT, nullptr, 3, nullptr, u"abcd", GOW_EDIT_REFUSED_TOO_LONG,
       "The field holds at most 3 characters; the text of 4 characters is refused and the old value stays."},
      {"too long, named", GOW_EDIT_TEXT, nullptr, 3, u"Name", u"abcd", GOW_EDIT_REFUSED_TOO_LONG,
       "The field \"Name\" holds at most 3 characters; the text of 4 characters is refused and the old value "
       "stays."},
  };
  // The program's own words.
  bool created = !DYX_GlobalLocalization;
  if (created) {
    ASSERT_TRUE(DYX_Localization::Create());
  }
  const std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  Start();
  struct Told {
    int calls = 0;
    int why = -1;
  } told;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t number = 7;
    char16_t text[16] = u"7";
    GOW_Edit* edit = Make(c.kind);
    if (c.kind == GOW_EDIT_TEXT) {
      ASSERT_TRUE(edit->BindText(16, text));
    } else {
      ASSERT_TRUE(edit->BindNumber(&number, c.list, 0));
    }
    if (c.maxLength) {
      ASSERT_TRUE(edit->SetMaxLength(c.maxLength));
    }
    if (c.field) {
      ASSERT_TRUE(edit->SetFieldLabel(c.field));
    }
    told = Told{};
    edit->myRefused = [](GOW_Edit*, int why, void* data) {
      auto* t = static_cast<Told*>(data);
      ++t->calls;
      t->why = why;
    };
    edit->myRefusedData = &told;
    Focus(edit);
    SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
    Type(c.typed);
    EXPECT_FALSE(edit->Commit());
    EXPECT_EQ(told.calls, 1);
    EXPECT_EQ(told.why, c.why);
    EXPECT_EQ(DYX_ToUtf8(edit->myRefusal.Str()), c.words);
    EXPECT_EQ(number, 7u);
    delete edit;
  }
  DYX_GlobalLocalization->UnloadTable(table.c_str());
  if (created) DYX_Localization::Destroy();
}

// After a refusal the field shows the value it keeps, selected, whenever the focus comes back,
// however it went: the next keys replace the kept value ("30", then "65536" refused, then "20"
// typed is 20, never 3020). An edit that selects nothing on focus of its own (a list cell's)
// included; a change typed into the kept value ends it.
TEST_F(EditTest, AfterARefusalTheKeptValueIsSelectedWheneverTheFocusComesBack) {
  struct Move {
    const char* name;
    std::function<void(GOW_Edit* edit, GOW_Edit* other)> away, back;
  };
  auto click = [this](GOW_Edit* target) {
    PLT_TestMouse(target->myWindow, PLT_TEST_MOVE, 5, 5);
    PLT_TestMouse(target->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
    PLT_TestMouse(target->myWindow, PLT_TEST_LEFT_UP, 5, 5);
    Tick();
  };
  const Move kMoves[] = {
      {"the focus set elsewhere and back", [this](GOW_Edit*, GOW_Edit* other) { Focus(other); },
       [this](GOW_Edit* edit, GOW_Edit*) { Focus(edit); }},
      // The click lands near the text's start, where the control would put the caret.
      {"a click elsewhere and a click back", [&](GOW_Edit*, GOW_Edit* other) { click(other); },
       [&](GOW_Edit* edit, GOW_Edit*) { click(edit); }},
      {"Tab away and Shift+Tab back", [this](GOW_Edit*, GOW_Edit*) { Key(VK_TAB, u"\t"); },
       [this](GOW_Edit*, GOW_Edit*) {
         PLT_TestKey(VK_SHIFT, true);
         Key(VK_TAB, u"\t");
         PLT_TestKey(VK_SHIFT, false);
         Tick();
       }},
      {"another program's window and back",
       [this](GOW_Edit*, GOW_Edit*) {
         PLT_TestActivate(nullptr);
         Tick();
       },
       [this](GOW_Edit*, GOW_Edit*) {
         PLT_TestActivate(myFrame);
         Tick();
       }},
  };
  Start();
  GOW_Edit* other = Make(GOW_EDIT_TEXT, 0, 20, 80);
  for (const Move& m : kMoves) {
    for (uint32_t style : {0u, uint32_t(GOW_EDIT_SELECT_ON_FOCUS)}) {
      SCOPED_TRACE(std::string(m.name) + (style ? ", selecting on focus" : ""));
      char16_t text[16] = u"30";
      GOW_Edit* edit = Make(GOW_EDIT_TEXT, style);
      ASSERT_TRUE(edit->BindText(16, text));
      // The owner refuses 65536, as the link list refuses a cell, and shows the value it keeps.
      edit->myValidator = [](GOW_Edit* e, void*) {
        if (std::u16string(e->Text()) != u"65536") return true;
        e->ShowKeptValue();
        return false;
      };
      Focus(edit);
      SendMessage(edit->myWindow, EM_SETSEL, 2, 2);  // the caret at the end, as a click leaves it
      Key(VK_BACK, u"\b");
      Key(VK_BACK, u"\b");
      Type(u"65536");
      Key(VK_RETURN, u"\r");
      ASSERT_EQ(ControlText(edit), u"30");
      m.away(edit, other);
      ASSERT_NE(GetFocus(), edit->myWindow) << "the focus did not go";
      m.back(edit, other);
      ASSERT_EQ(GetFocus(), edit->myWindow) << "the focus did not come back";
      DWORD start = 0, end = 0;
      SendMessage(edit->myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, 2u);
      Type(u"20");
      Key(VK_RETURN, u"\r");
      EXPECT_EQ(std::u16string(text), u"20");
      // Typed and taken: the field is an ordinary one again, which selects nothing on focus.
      Focus(other);
      Focus(edit);
      if (!style) {
        SendMessage(edit->myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, end);
      }
      delete edit;
    }
  }
}
