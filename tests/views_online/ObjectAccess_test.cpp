// The object access panel and view against the simulator: the tree and the page rows, the
// value typing test, reads and writes with their size checks, DOMAIN files, the generic
// access, and the embedded edit with undo.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/DYX_Error.h"
#include "eds/ValueText.h"
#include "gui/GOW_Button.h"
#include "app/RIV_Dialog.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Tree.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_Theme.h"
#include "app/RIV_LocString.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Window.h"
#include "tests/canopen/LanguageSwitch.h"
#include "tests/platform/BoxUser.h"
#include "tests/platform/KeySequence.h"
#include "tests/support/LongTexts.h"
#include "tests/views_online/OnlineViewsFixture.h"
#include "views/ObjectAccessValue.h"
#include "tests/core/NamedPipe.h"

namespace {

// The label and value texts of the page's rows, "label=value" (edits and text rows).
std::vector<std::string> PageRows(GOW_Form* form) {
  std::vector<std::string> rows;
  for (int g = 0; g < form->GroupCount(); ++g) {
    GOW_FormGroup* group = form->Group(g);
    for (int32_t r = 0; r < group->myRows.Count(); ++r) {
      GOW_Component* control = group->myRows[r].myControl;
      if (auto* label = dynamic_cast<GOW_Label*>(control))
        rows.push_back(DYX_ToUtf8(label->myText.Text() ? label->myText.Text() : u""));
      else if (auto* edit = dynamic_cast<GOW_Edit*>(control))
        rows.push_back("[" + DYX_ToUtf8(edit->Text()) + "]");
      else
        rows.push_back("(control)");
    }
  }
  return rows;
}

std::string Join(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& r : rows) all += r + "|";
  return all;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ObjectAccessValue, DomainFileNamesAndSizes) {
  EXPECT_EQ(DYX_ToUtf8(ObjectAccessDefaultFileName(u"/home/eng/export", 5, 0x2000, 0).c_str()),
            "/home/eng/export/object5_2000sub00.bin");
  EXPECT_EQ(DYX_ToUtf8(ObjectAccessDefaultFileName(u"/x/", 127, 0x1F22, 0x7F).c_str()), "/x/object127_1F22sub7F.bin");
  EXPECT_EQ(ObjectAccessExpectedBits(6), 16u);
  EXPECT_EQ(ObjectAccessExpectedBits(9), 0u);
  EXPECT_EQ(ObjectAccessExpectedBits(15), 0u);
  EXPECT_EQ(ObjectAccessExpectedBits(40), 0u);
}

// A value file for a domain that is a named pipe is refused at once, and says why: opening
// it for reading would wait for a writer forever, and a saved value would replace the pipe.
TEST(ObjectAccessValue, ANamedPipeIsRefusedAsADomainFileWithoutWaiting) {
  struct Case {
    const char* what;
    bool (*use)(const char16_t* path);
    uint32_t error;
  };
  const Case kCases[] = {
      {"read", [](const char16_t* path) {
         std::vector<uint8_t> bytes;
         return ReadDomainFile(path, &bytes);
       }, RIV_LOC_ERR_FAILED_TO_OPEN_FILE},
      {"write", [](const char16_t* path) {
         const uint8_t bytes[] = {1, 2, 3};
         return WriteDomainFile(path, bytes, 3);
       }, RIV_LOC_ERR_FAILED_TO_CREATE_FILE},
  };
  char folder[] = "/tmp/zek-domain-pipe-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/object5_2000sub00.bin";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(namedpipe::Make(path));
    bool used = true;
    uint32_t error = 0;
    int reason = 0;
    EXPECT_FALSE(namedpipe::WaitedOnPipe(path, [&] {
      used = c.use(DYX_FromUtf8(path.c_str()).c_str());
      error = DYX_GetLastError();
      reason = DYX_GetLastSystemError();
    })) << "waited on the pipe";
    EXPECT_FALSE(used);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(reason, DYX_NotRegularFileError);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
  }
  std::filesystem::remove_all(folder);
}

class ObjectAccessTest : public OnlineViewsTest {
 protected:
  void Open() {
    ASSERT_NE(myApp.OpenView(&myAccess), nullptr);
    Tick(&myAccess);
    Tick(&myAccess);
  }
  ObjectAccessPanel& Panel() { return myAccess.myObjectAccess; }
  // Selects a tree item as a click would, and lets the view catch up.
  void Select(uint32_t value) {
    GOW_TreeItem* item = Panel().Tree()->Root()->FindByValue(int(value));
    ASSERT_NE(item, nullptr) << std::hex << value;
    ASSERT_TRUE(Panel().Tree()->SelectByValue(int(value)));
    Tick(&myAccess);
    Tick(&myAccess);
  }
  void Expand(uint32_t value) {
    GOW_TreeItem* item = Panel().Tree()->Root()->FindByValue(int(value));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(Panel().Tree()->SetExpanded(item, true));
  }
  // A click on the button, as the user's; the view ticks once for it, and when finish is
  // set until the read or write it started has ended and its end been shown.
  void Click(GOW_Button* button, bool finish = true) {
    ASSERT_TRUE(button->myVisible);
    ASSERT_TRUE(button->myEnabled);
    PLT_TestMouse(button->myWindow, PLT_TEST_MOVE, 5, 5);
    PLT_TestMouse(button->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
    PLT_TestMouse(button->myWindow, PLT_TEST_LEFT_UP, 5, 5);
    Tick(&myAccess);
    if (finish) Finish();
  }
  // Ticks until the read or write in progress has ended and its end been shown.
  void Finish() {
    ASSERT_TRUE(TickUntil(&myAccess, [this] { return !Panel().IsTransferRunning(); })) << "the transfer did not end";
    Tick(&myAccess);
  }
  std::vector<std::string> ErrorsShown() {
    std::vector<std::string> texts;
    for (const auto& box : PLT_TakeMessageBoxRecords()) texts.push_back(DYX_ToUtf8(box.text.c_str()));
    return texts;
  }
};

TEST_F(ObjectAccessTest, TheTreeListsNodesAndFillsObjectsOnExpansion) {
  Open();
  GOW_TreeItem* root = Panel().Tree()->Root();
  ASSERT_EQ(root->myChildren.Count(), 2);
  EXPECT_EQ(root->myChildren[0]->myValue, int(kObjectAccessGenericItem));
  GOW_TreeItem* node = root->FindByValue(5);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(DYX_ToUtf8(node->myText.Text()), "Node 5: Drive");
  EXPECT_EQ(node->myChildren.Count(), 1);  // only the first object until expanded
  Expand(5);
  ASSERT_GT(node->myChildren.Count(), 10);
  EXPECT_EQ(DYX_ToUtf8(node->myChildren[0]->myText.Text()), "1000 Device type");
  // A record shows its sub-index 0 until it is expanded, then the others.
  GOW_TreeItem* identity = root->FindByValue(int(0x1018u << 16 | 5));
  ASSERT_NE(identity, nullptr);
  ASSERT_EQ(identity->myChildren.Count(), 1);
  Expand(0x1018u << 16 | 5);
  ASSERT_EQ(identity->myChildren.Count(), 4);
  EXPECT_EQ(DYX_ToUtf8(identity->myChildren[3]->myText.Text()), "1018,03 Revision number");
  // The generic access is selected first (no node is selected in the project).
  EXPECT_TRUE(Panel().myGenericSelected);
}

TEST_F(ObjectAccessTest, TheObjectPageShowsFactsLimitsAndTheButtons) {
  Open();
  Expand(5);
  Expand(0x2010u << 16 | 5);
  Select(0x2010u << 16 | 2u << 8 | 0x80 | 5);
  std::string rows = Join(PageRows(Panel().Form()));
  EXPECT_NE(rows.find("0x2010|0x2|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("UNSIGNED8|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("|1|20|10|"), std::string::npos) << rows;  // low, high, default
  EXPECT_TRUE(Panel().ReadButton()->myVisible);
  EXPECT_TRUE(Panel().ReadButton()->myEnabled);
  // A read-only object: Write disabled.
  Select(0x2004u << 16 | 5);
  EXPECT_FALSE(Panel().WriteButton()->myEnabled);
  EXPECT_TRUE(Panel().ReadButton()->myEnabled);
  // A text has no limits.
  Select(0x2003u << 16 | 5);
  rows = Join(PageRows(Panel().Form()));
  EXPECT_NE(rows.find("N/A|N/A|abc|"), std::string::npos) << rows;
  // A whole record has no value: no buttons.
  Select(0x1018u << 16 | 5);
  EXPECT_FALSE(Panel().ReadButton()->myVisible);
}

TEST_F(ObjectAccessTest, WriteAndReadThroughTheButtons) {
  Open();
  Expand(5);
  Select(0x2002u << 16 | 5);
  DYX_WCopy(Panel().myValueText, 256, u"0x1F");
  Click(Panel().WriteButton());
  auto segments = DownloadSegments(TakeSentRequests());
  ASSERT_FALSE(segments.empty());
  DYX_WCopy(Panel().myValueText, 256, u"");
  Click(Panel().ReadButton());
  EXPECT_EQ(DYX_ToUtf8(Panel().ValueText()), "31");
  auto cached = Panel().ValueCache().find(ObjectAccessKey(5, 0x2002, 0));
  ASSERT_NE(cached, Panel().ValueCache().end());
  EXPECT_EQ(cached->second.myBitLength, 16u);
  EXPECT_EQ(cached->second.myBytes, (std::vector<uint8_t>{0x1F, 0x00}));
  EXPECT_TRUE(ErrorsShown().empty());
}

TEST_F(ObjectAccessTest, AnAnswerOfTheWrongSizeIsRefused) {
  Open();
  Select(kObjectAccessGenericItem);
  // 0x2004 answers 4 bytes; read as UNSIGNED16 it does not fit.
  Panel().myGenericNode = 5;
  Panel().myGenericIndex = 0x2004;
  Panel().myGenericSubIndex = 0;
  Panel().myGenericChanged = true;
  Tick(&myAccess);
  EXPECT_EQ(Panel().DataType(), 7u);  // from node 5's description
  Panel().myDataType = 6;
  ASSERT_TRUE(Panel().ReadValue());
  Finish();
  auto errors = ErrorsShown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(Panel().ValueCache().count(ObjectAccessKey(5, 0x2004, 0)), 0u);
  // A VISIBLE_STRING takes any length.
  Panel().myGenericIndex = 0x2003;
  Panel().myGenericChanged = true;
  Tick(&myAccess);
  EXPECT_EQ(Panel().DataType(), 9u);
  ASSERT_TRUE(Panel().ReadValue());
  Finish();
  EXPECT_EQ(DYX_ToUtf8(Panel().ValueText()), "abc");
}

TEST_F(ObjectAccessTest, TheGenericAccessTakesTheTypeOfTheNodesDescription) {
  Open();
  Select(kObjectAccessGenericItem);
  Panel().myGenericNode = 5;
  Panel().myGenericIndex = 0x1018;
  Panel().myGenericSubIndex = 1;
  Panel().myGenericChanged = true;
  Tick(&myAccess);
  EXPECT_EQ(Panel().DataType(), 7u);
  EXPECT_EQ(Panel().myGenericDataType, 7);
}

TEST_F(ObjectAccessTest, DomainsGoToAndComeFromFiles) {
  Open();
  Expand(5);
  Select(0x2000u << 16 | 5);
  std::string defaultName = myExport + "/object5_2000sub00.bin";
  EXPECT_EQ(DYX_ToUtf8(Panel().FileName()), defaultName);

  std::string source = myExport + "/upload/source.bin";
  std::filesystem::create_directories(myExport + "/upload");
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  WriteFile(source, bytes);
  DYX_WCopy(Panel().myFileName, 512, DYX_FromUtf8(source.c_str()).c_str());
  ASSERT_TRUE(Panel().WriteValue());
  Finish();
  DYX_WCopy(Panel().myFileName, 512, DYX_FromUtf8(defaultName.c_str()).c_str());
  ASSERT_TRUE(Panel().ReadValue());
  Finish();
  EXPECT_EQ(ReadFile(defaultName), bytes);
  EXPECT_TRUE(ErrorsShown().empty());  // no file there: nothing asked

  // Above 65,535 bytes nothing is sent.
  WriteFile(source, std::vector<uint8_t>(65536, 1));
  DYX_WCopy(Panel().myFileName, 512, DYX_FromUtf8(source.c_str()).c_str());
  TakeSentRequests();
  EXPECT_FALSE(Panel().WriteValue());
  EXPECT_EQ(SentRequestCount(), 0u);
  EXPECT_EQ(ErrorsShown().size(), 1u);
  // A file that is not there is an error too, and nothing is sent.
  DYX_WCopy(Panel().myFileName, 512, DYX_FromUtf8((myExport + "/missing.bin").c_str()).c_str());
  EXPECT_FALSE(Panel().WriteValue());
  EXPECT_EQ(SentRequestCount(), 0u);
}

TEST_F(ObjectAccessTest, ARefusedWriteIsLoggedOnceAndNotCached) {
  Open();
  Expand(5);
  Select(0x2002u << 16 | 5);
  Control("fault abort 0x06090030 object 5 0x2002 0");
  DYX_WCopy(Panel().myValueText, 256, u"5");
  ASSERT_TRUE(Panel().WriteValue());
  Finish();
  EXPECT_TRUE(ErrorsShown().empty());
  int failures = 0;
  for (const std::string& line : LogLines()) failures += line.find("Node 5: writing object 2002 sub 00") == 0;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Panel().ValueCache().count(ObjectAccessKey(5, 0x2002, 0)), 0u);
}

TEST_F(ObjectAccessTest, ALanguageChangeDuringARefusedWriteLogsAWholeLine) {
  // Every OK of the options view loads the language tables again, while the write's worker
  // words its failure: the line is whole, in the language before the change or after it.
  LanguageSwitch languages;
  languages.Install(&myApp);
  Open();
  Expand(5);
  auto write = [this, &languages](bool change) {
    Control("fault abort 0x06090030 object 5 0x2002 0");
    size_t before = LogLines().size();
    DYX_WCopy(Panel().myValueText, 256, u"5");
    EXPECT_TRUE(Panel().WriteValue());
    if (change) {
      EXPECT_TRUE(languages.ChangeWhile([this] { return Panel().IsTransferRunning(); }, [this] { Tick(&myAccess); }));
    }
    Finish();
    std::vector<std::string> log = LogLines();
    return std::vector<std::string>(log.begin() + std::ptrdiff_t(before), log.end());
  };
  languages.Set(LanguageSwitch::kEnglish);
  Select(0x2002u << 16 | 5);
  std::vector<std::string> english = write(false);
  languages.Set(LanguageSwitch::kOther);
  Select(0x2002u << 16 | 5);
  std::vector<std::string> other = write(false);
  ASSERT_EQ(english.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  ASSERT_NE(english[0], other[0]);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Select(0x2002u << 16 | 5);
    std::vector<std::string> lines = write(true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == english[0] || lines[0] == other[0]) << lines[0];
  }
}

TEST_F(ObjectAccessTest, TheEmbeddedEditStoresInTheProjectWithUndo) {
  HWND frame = myApp.OpenView(&myLogging);  // any frame to host the panel's dialog
  ASSERT_NE(frame, nullptr);
  ObjectAccessPanel panel(&myApp, nullptr);
  GOW_Core* host = myLogging.myDialog;
  ASSERT_TRUE(myApp.PushUndoSnapshot(0));
  ASSERT_TRUE(panel.Create(host, true));
  EXPECT_EQ(panel.Tree()->Root()->myChildren.Count(), 1);  // no generic access embedded
  EXPECT_EQ(panel.ReadButton(), nullptr);
  ASSERT_TRUE(panel.Tree()->SelectByValue(int(0x2001u << 16 | 5)) ||
              (panel.Tree()->SetExpanded(panel.Tree()->Root()->FindByValue(5), true) &&
               panel.Tree()->SelectByValue(int(0x2001u << 16 | 5))));
  PumpMessages();
  GOW_System::ProcessInput();
  panel.Update();
  EXPECT_EQ(DYX_ToUtf8(panel.ValueText()), "7");
  CanOpenDevice* device = myApp.myProject.GetNode(5);
  DYX_WCopy(panel.myValueText, 256, u"300");  // above UNSIGNED8
  panel.CommitValue();
  EXPECT_EQ(device->GetValueU32(0x2001, 0), 7u);
  DYX_WCopy(panel.myValueText, 256, u"9");
  panel.CommitValue();
  EXPECT_EQ(device->GetValueU32(0x2001, 0), 9u);
  ASSERT_TRUE(myApp.Undo());
  EXPECT_EQ(myApp.myProject.GetNode(5)->GetValueU32(0x2001, 0), 7u);
  panel.Destroy();
}

TEST_F(ObjectAccessTest, TheEmbeddedTreeKeepsItsExpansionAndSelectionAcrossAnEdit) {
  HWND frame = myApp.OpenView(&myLogging);  // any frame to host the panel's dialog
  ASSERT_NE(frame, nullptr);
  ObjectAccessPanel panel(&myApp, nullptr);
  ASSERT_TRUE(panel.Create(myLogging.myDialog, true));
  GOW_Tree* tree = panel.Tree();
  ASSERT_TRUE(tree->SetExpanded(tree->Root()->FindByValue(5), true));
  ASSERT_TRUE(tree->SetExpanded(tree->Root()->FindByValue(int(0x2010u << 16 | 5)), true));
  const int selected = int(0x2010u << 16 | 2u << 8 | 0x80 | 5);
  ASSERT_TRUE(tree->SelectByValue(selected));
  PumpMessages();
  GOW_System::ProcessInput();
  panel.Update();
  int objects = tree->Root()->FindByValue(5)->myChildren.Count();
  ASSERT_GT(objects, 10);
  // The edit stores the value and the project's change refills the tree.
  DYX_WCopy(panel.myValueText, 256, u"15");
  panel.CommitValue();
  EXPECT_EQ(myApp.myProject.GetNode(5)->GetValueU32(0x2010, 2), 15u);
  panel.FillTree(false);
  PumpMessages();
  GOW_System::ProcessInput();
  panel.Update();
  // The user's place is where it was: node 5 and the array open, the sub-object selected
  // and its page shown.
  GOW_TreeItem* node = tree->Root()->FindByValue(5);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->myExpanded);
  EXPECT_EQ(node->myChildren.Count(), objects);
  GOW_TreeItem* array = tree->Root()->FindByValue(int(0x2010u << 16 | 5));
  ASSERT_NE(array, nullptr);
  EXPECT_TRUE(array->myExpanded);
  EXPECT_EQ(array->myChildren.Count(), 3);
  ASSERT_NE(tree->mySelected, nullptr);
  EXPECT_EQ(tree->mySelected->myValue, selected);
  EXPECT_EQ(panel.myIndex, 0x2010u);
  EXPECT_EQ(panel.mySubIndex, 2u);
  EXPECT_EQ(DYX_ToUtf8(panel.ValueText()), "15");
  panel.Destroy();
}

// A value outside the object's limits, typed and entered within one tick, brings a real
// error box, which the user closes with Enter. Then the keyboard is the value edit's again:
// a click into it and a key typed there. (The object dictionary tab's value edit is one of
// the main view's pages in KeysAfterRefusalBox_test.)
TEST_F(ObjectAccessTest, AfterARefusalBoxTheValueEditTakesKeysAgain) {
  Open();
  ObjectAccessPanel& panel = Panel();
  auto tick = [&panel] {
    PumpMessages();
    GOW_System::ProcessInput();
    panel.Update();
  };
  PLT_TestActivate(myApp.FrameWindowOf(&myAccess));
  GOW_Tree* tree = panel.Tree();
  ASSERT_TRUE(tree->SetExpanded(tree->Root()->FindByValue(5), true));
  ASSERT_TRUE(tree->SelectByValue(int(0x3102u << 16 | 5)));  // INTEGER8, -10..10
  tick();
  tick();
  auto* edit = static_cast<GOW_Edit*>(panel.Form()->FindControl(panel.ValueText()));
  ASSERT_NE(edit, nullptr);
  SetFocus(edit->myWindow);
  tick();
  ASSERT_EQ(PLT_TestKeyboardWindow(), edit->myWindow);
  const std::string before = DYX_ToUtf8(edit->Text());
  PLT_SetDialogScripting(false);
  GOW_IdleCallback programTick = gGuiSystem->myIdleCallback;
  gGuiSystem->myIdleCallback = UserClosesTheBoxes;
  gBoxesShown = gBoxTicks = 0;
  QueueKeySequence(u"11\r");
  tick();
  gGuiSystem->myIdleCallback = programTick;
  PLT_SetDialogScripting(true);
  EXPECT_EQ(gBoxesShown, 1) << "no box";
  EXPECT_EQ(DYX_ToUtf8(edit->Text()), before);  // the old value stays
  PLT_TestMouse(edit->myWindow, PLT_TEST_MOVE, edit->myWidth - 4, 5);
  PLT_TestMouse(edit->myWindow, PLT_TEST_LEFT_DOWN, edit->myWidth - 4, 5);
  PLT_TestMouse(edit->myWindow, PLT_TEST_LEFT_UP, edit->myWidth - 4, 5);
  tick();
  EXPECT_EQ(PLT_TestKeyboardWindow(), edit->myWindow) << "the keys would go elsewhere";
  QueueKeySequence(u"2");
  tick();
  EXPECT_NE(DYX_ToUtf8(edit->Text()).find('2'), std::string::npos) << DYX_ToUtf8(edit->Text());
}

// A file name the path edit cannot take is refused as a value is: the reason in a box and in
// the info log, the name kept; the file name a read or write uses stays the one kept.
TEST_F(ObjectAccessTest, AFileNameThatCannotBeTakenIsRefusedWithItsReason) {
  Open();
  Expand(5);
  Select(0x2000u << 16 | 5);
  const std::string kept = DYX_ToUtf8(Panel().FileName());
  const std::string blocker = myExport + "/a-file";
  WriteFile(blocker, {1});
  std::filesystem::create_directories(myExport + "/a-folder");
  struct Case {
    std::string typed;
    std::string told;
  };
  const Case kCases[] = {
      {blocker + "/values.bin",
       "The folder " + blocker + " cannot be made (" + std::strerror(EEXIST) + "); the old path " + kept + " stays."},
      {myExport + "/values.txt", "The file " + myExport + "/values.txt does not end in .bin; the old path " + kept +
                                     " stays."},
      {myExport + "/a-folder", myExport + "/a-folder is a folder, not a file; the old path " + kept + " stays."},
  };
  auto* path = static_cast<GOW_Edit*>(Panel().Form()->FindControl(Panel().FileName()));
  ASSERT_NE(path, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    SetFocus(path->myWindow);
    Tick(&myAccess);
    SendMessage(path->myWindow, EM_SETSEL, 0, -1);
    QueueKeySequence(DYX_FromUtf8(c.typed.c_str()).c_str());
    Tick(&myAccess);
    size_t logged = LogLines().size();
    QueueKeySequence(u"\r");  // Enter: Tab would take the list's offer of a folder
    Tick(&myAccess);
    Tick(&myAccess);
    EXPECT_EQ(ErrorsShown(), std::vector<std::string>{c.told});
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), logged + 1);
    EXPECT_EQ(lines.back(), "Error: " + c.told);
    EXPECT_EQ(DYX_ToUtf8(path->Text()), kept);
    EXPECT_EQ(DYX_ToUtf8(Panel().FileName()), kept);
  }
}

// A DOMAIN read asks before it replaces a file that exists; No (the default) keeps the file
// and reads nothing.
TEST_F(ObjectAccessTest, ADomainReadAsksBeforeItReplacesAFile) {
  Open();
  Expand(5);
  Select(0x2000u << 16 | 5);
  std::string name = myExport + "/object5_2000sub00.bin";
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    WriteFile(name, {1, 2, 3});
    TakeSentRequests();
    PLT_ScriptMessageBoxAnswer(answer);
    Click(Panel().ReadButton());
    auto boxes = PLT_TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(DYX_ToUtf8(boxes[0].text.c_str()), "The file " + name + " exists already. Do you want to replace it?");
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(SentRequestCount() > 0, answer == IDYES);
    EXPECT_EQ(ReadFile(name) == std::vector<uint8_t>({1, 2, 3}), answer == IDNO);
  }
}

// A Read of a module that does not answer runs on the view's worker: the tick of the click
// returns at once and the view goes on ticking, showing the read in progress (Read and Write
// disabled) until the plug-in gives up; then the error is shown. Closed during such a read,
// the view shows nothing of it, and its next opening reads again. Going offline ends a read
// at once.
TEST_F(ObjectAccessTest, AReadOfASilentModuleNeverHoldsTheGuiThread) {
  Open();
  Expand(5);
  Select(0x2002u << 16 | 5);
  Control("fault no-reply object 5 0x2002 0 times 2");
  EXPECT_TRUE(TicksWhileTheModuleIsSilent(&myAccess, [this] { Click(Panel().ReadButton(), false); }))
      << "the GUI thread waited for the module";
  EXPECT_TRUE(Panel().IsTransferRunning());
  EXPECT_FALSE(Panel().ReadButton()->myEnabled);
  EXPECT_FALSE(Panel().WriteButton()->myEnabled);
  EXPECT_TRUE(ErrorsShown().empty());
  TimeOut();
  Finish();
  EXPECT_EQ(ErrorsShown().size(), 1u);
  EXPECT_EQ(Panel().ValueCache().count(ObjectAccessKey(5, 0x2002, 0)), 0u);
  EXPECT_TRUE(Panel().ReadButton()->myEnabled);

  // Closed during the read: nothing shown; reopened, the view reads again once it has ended.
  ASSERT_TRUE(TicksWhileTheModuleIsSilent(&myAccess, [this] { Click(Panel().ReadButton(), false); }));
  ASSERT_TRUE(myApp.CloseView(myAccess.myId));
  TimeOut();
  Open();
  ASSERT_TRUE(TickUntil(&myAccess, [this] { return !Panel().IsTransferRunning(); }));
  EXPECT_TRUE(ErrorsShown().empty());
  Expand(5);
  Select(0x2002u << 16 | 5);
  Click(Panel().ReadButton());
  EXPECT_TRUE(ErrorsShown().empty());
  EXPECT_EQ(Panel().ValueCache().count(ObjectAccessKey(5, 0x2002, 0)), 1u);

  // Going offline during a read ends it without the time-out, its error shown.
  Control("fault no-reply object 5 0x2002 0 times 1");
  ASSERT_TRUE(TicksWhileTheModuleIsSilent(&myAccess, [this] { Click(Panel().ReadButton(), false); }));
  myApp.Disconnect();
  Finish();
  EXPECT_EQ(ErrorsShown().size(), 1u);
}

// With the test language a third longer, Read and Write show their texts whole, side by side
// above the grid, whether the view opens in that language or the language changes while it
// is open; never smaller than 50 x 30.
TEST_F(ObjectAccessTest, TheButtonsFitTheirTextsInALongerLanguage) {
  const std::string table = NewTestFolder("long") + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  auto expectWhole = [this](const char* when) {
    SCOPED_TRACE(when);
    GOW_Button* read = Panel().ReadButton();
    GOW_Button* write = Panel().WriteButton();
    ASSERT_TRUE(read && write);
    for (GOW_Button* button : {read, write}) {
      const std::string text = DYX_ToUtf8(button->myText.Str());
      int textWidth = 0;
      GOW_TextMeasure measure(nullptr, button->myWindow);
      measure.Measure(button->myText.Str(), -1, &textWidth, nullptr);
      int left = 0, top = 0, right = 0, bottom = 0;
      GOW_GetElementMargins(GOW_ELEMENT_PUSH_BUTTON, button->myDialog ? &button->myDialog->myThemes : nullptr, &left,
                            &top, &right, &bottom);
      // The face draws the text inside its margins less a pixel on each side.
      EXPECT_GE(button->myWidth - left - right - 2, textWidth) << text;
      EXPECT_GE(button->myWidth, 50) << text;
      EXPECT_GE(button->myHeight, 30) << text;
    }
    EXPECT_GT(write->myLeft, read->myLeft + read->myWidth) << "Write stands right of Read";
    EXPECT_LE(Panel().Form()->myTop + Panel().Form()->myHeight, read->myTop) << "the grid ends above the buttons";
  };
  Open();
  Select(kObjectAccessGenericItem);
  ASSERT_TRUE(Panel().ReadButton()->myVisible);
  expectWhole("English");
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  RIV_LocString::RefreshAll();
  myAccess.OnLanguageChanged();
  Tick(&myAccess);
  ASSERT_NE(DYX_ToUtf8(Panel().WriteButton()->myText.Str()), "Write");
  expectWhole("changed to the longer language while open");
  myApp.CloseView(myAccess.myId);
  Open();
  Select(kObjectAccessGenericItem);
  expectWhole("opened in the longer language");
  myApp.CloseView(myAccess.myId);
  // Back to English for the tests after this one in the same process (the longer table
  // holds every key too, so a check for a key would not see it).
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable((std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc").c_str()));
  RIV_LocString::RefreshAll();
}
