// GOW_Edit: the subclassed edit control, keystroke filtering by value kind, validation and
// the commit paths under the one process-wide re-entry guard.
#include "gui/GOW_Edit.h"

#include <atomic>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Text.h"
#include "core/DYX_TypedNumber.h"
#include "core/DYX_ValueList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Window.h"

namespace {

bool IsWithheldKey(WPARAM vk) { return vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE; }
bool IsWithheldChar(WPARAM c) { return c == u'\t' || c == u'\r' || c == u'\n' || c == 0x1B; }

// Texts compare by their characters; no text and an empty one are the same.
bool SameText(const char16_t* a, const char16_t* b) { return DYX_WCompare(a ? a : u"", b ? b : u"") == 0; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A typed number as an unsigned 32-bit one: a negative number and one beyond 32 bits are none
// ("-0" is 0).
bool Unsigned32Of(const DYX_TypedNumber& number, uint32_t* value) {
  if (number.myOverflow || number.myMagnitude > 0xFFFFFFFFu) return false;
  if (number.myNegative && number.myMagnitude != 0) return false;
  *value = uint32_t(number.myMagnitude);
  return true;
}

// An unsigned 32-bit number as every field reads a typed number (DYX_ReadTypedNumber): blanks
// around it, a sign, "0x", "0b" or decimal digits. "014" (a leading 0), "0x", "12abc", a
// negative number and one beyond 32 bits are none.
bool ReadNumber(const char16_t* text, uint32_t* value) {
  DYX_TypedNumber number;
  return DYX_ReadTypedNumber(text, &number) && Unsigned32Of(number, value);
}

// Hexadecimal digits after "0x" in upper case. True when the text changed.
bool UpperCaseHexDigits(char16_t* text) {
  if (!(text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))) return false;
  bool changed = false;
  for (char16_t* p = text + 2; *p; ++p) {
    if (*p >= u'a' && *p <= u'f') {
      *p = char16_t(*p - u'a' + u'A');
      changed = true;
    }
  }
  return changed;
}

// Dotted quad: a digit fits while its group has at most 3 digits and a value of at most 255
// ("256" has no room for its 6); a dot up to the third.
bool FitsDottedQuad(const char16_t* text) {
  int dots = 0;
  int groupDigits = 0;
  int groupValue = 0;
  for (const char16_t* p = text; *p; ++p) {
    if (IsDigit(*p) && groupDigits < 3 && groupValue * 10 + (*p - u'0') <= 255) {
      ++groupDigits;
      groupValue = groupValue * 10 + (*p - u'0');
      continue;
    }
    if (*p != u'.' || dots == 3) return false;
    ++dots;
    groupDigits = 0;
    groupValue = 0;
  }
  return true;
}

// Four numbers below 256 separated by dots.
bool ReadDottedQuad(const char16_t* text, int parts[4]) {
  const char16_t* p = text;
  for (int n = 0; n < 4; ++n) {
    if (!IsDigit(*p)) return false;
    int value = 0;
    for (; IsDigit(*p); ++p) {
      value = value * 10 + (*p - u'0');
      if (value > 255) return false;
    }
    parts[n] = value;
    if (n < 3 && *p++ != u'.') return false;
  }
  return *p == 0;
}

// Decimal digits of a value and hexadecimal digits of it.
int DecimalDigits(uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

int HexDigits(uint64_t v) {
  int n = 1;
  while (v >= 16) {
    v /= 16;
    ++n;
  }
  return n;
}

bool IsCaretKey(int vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    // Home and End move the caret too; a scrolling parent must not also jump to its ends.
    case VK_HOME:
    case VK_END:
      return true;
    default:
      return false;
  }
}

// The messages after which the control's selection may lie elsewhere.
bool MayMoveSelection(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SETTEXT:
    case WM_SETFOCUS:
    case EM_SETSEL:
    case EM_REPLACESEL:
      return true;
    default:
      return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
  }
}

// The procedure of the "Edit" class, for windows whose object has gone.
WNDPROC theEditClassProc = nullptr;

}  // namespace

GOW_Edit::GOW_Edit(int kind) : GOW_Component(kind) {}

GOW_Edit::~GOW_Edit() {
  CommitBeforeDestruction();
  if (myWindow && myControlProc) SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(myControlProc));
}

void GOW_Edit::CommitBeforeDestruction() {
  // A change still pending when the edit goes is committed, or reverted when invalid.
  if (myWindow && !myCommitting && !SameText(myText.Str(), myCommittedText.Str())) CommitOnFocusLoss();
}

GOW_Edit* GOW_Edit::Create(uint32_t style, int valueKind, GOW_Core* parent, int x, int y, int width, int height) {
  auto* edit = new (std::nothrow) GOW_Edit();
  if (!edit) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!edit->InitWindow(style, valueKind, parent, x, y, width, height)) {
    delete edit;
    return nullptr;
  }
  return edit;
}

GOW_Edit* GOW_Edit::CreateWithText(uint32_t style, int valueKind, GOW_Core* parent, int x, int y, int width,
                                   int height, int maxLength, const char16_t* text) {
  GOW_Edit* edit = Create(style, valueKind, parent, x, y, width, height);
  if (!edit) return nullptr;
  if (!edit->SetMaxLength(maxLength) || !edit->SetText(text, true)) {
    delete edit;
    return nullptr;
  }
  return edit;
}

bool GOW_Edit::InitWindow(uint32_t style, int valueKind, GOW_Core* parent, int x, int y, int width, int height) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  myValueKind = valueKind;
  if (height == 0) height = gGuiSystem->myDefaultFont->myHeight + 6;
  DWORD windowStyle = WS_CHILD | WS_CLIPSIBLINGS;
  if (style & GOW_EDIT_MULTI_LINE) {
    windowStyle |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (style & GOW_EDIT_SCROLL_BAR) windowStyle |= WS_VSCROLL;
  } else {
    windowStyle |= ES_AUTOHSCROLL;
    if (style & GOW_EDIT_SCROLL_BAR) windowStyle |= WS_HSCROLL;
  }
  if (style & GOW_EDIT_ALIGN_RIGHT) windowStyle |= ES_RIGHT;
  else if (style & GOW_EDIT_ALIGN_CENTER) windowStyle |= ES_CENTER;
  if (style & GOW_EDIT_PASSWORD) windowStyle |= ES_PASSWORD;
  if (style & GOW_EDIT_READ_ONLY) windowStyle |= ES_READONLY;
  DWORD exStyle = (style & GOW_STYLE_CLIENT_EDGE) ? WS_EX_CLIENTEDGE : 0;
  if (!DeferWindow(style, WC_EDIT, windowStyle, exStyle)) {
    myWindow = CreateWindowEx(exStyle, WC_EDIT, u"", windowStyle, x, y, width, height, parent->myWindow, nullptr,
                              GOW_System::ourInstance, nullptr);
    if (!myWindow) {
      DYX_ReportError(GOW_ERR_CREATE_WINDOW);
      return false;
    }
  }
  if (!Attach(parent, x, y, width, height, style, gGuiSystem->myDefaultFont)) return false;
  if (myWindow) {
    Subclass();
    SendMessage(myWindow, EM_LIMITTEXT, WPARAM(GOW_EDIT_MAX_TEXT), 0);
  }
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

void GOW_Edit::Subclass() {
  myControlProc = PLT_AsProc(SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(WindowProc)));
  if (!theEditClassProc) theEditClassProc = myControlProc;
}

bool GOW_Edit::OnWindowMade() {
  Subclass();
  // The text and the limit the edit was given before its window existed.
  ++mySettingText;
  bool ok = SetWindowText(myWindow, myText.Str()) != FALSE;
  --mySettingText;
  // The edit keeps to its own limit (and says so); the control's only guards the buffer.
  SendMessage(myWindow, EM_LIMITTEXT, WPARAM(GOW_EDIT_MAX_TEXT), 0);
  if (!ok) DYX_ReportError(GOW_ERR_SET_TEXT);
  return ok;
}

// ---- Window procedure ------------------------------------------------------------------------

LRESULT GOW_Edit::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* edit = reinterpret_cast<GOW_Edit*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  WNDPROC control = edit && edit->myControlProc ? edit->myControlProc : theEditClassProc;
  if (!edit || !control) {
    return control ? CallWindowProc(control, hwnd, message, wParam, lParam)
                   : DefWindowProc(hwnd, message, wParam, lParam);
  }
  // Typed after a Tab, Enter or Escape the tick has yet to act on: for the next field.
  if (GOW_System::HandleTypedAhead(hwnd, message, wParam, lParam)) return 0;
  bool keyMessage = message == WM_KEYDOWN || message == WM_KEYUP;
  if ((keyMessage && IsWithheldKey(wParam)) || (message == WM_CHAR && IsWithheldChar(wParam))) {
    // Tab is typed with style 0x100000; Enter makes a new line in a multi-line edit (its
    // window wants returns). Both are still queued for the toolkit.
    bool typed = (wParam == VK_TAB || wParam == u'\t') ? (edit->myStyle & GOW_EDIT_TYPE_TAB) != 0
                 : (wParam == VK_RETURN || wParam == u'\r' || wParam == u'\n')
                     ? (edit->myStyle & GOW_EDIT_MULTI_LINE) != 0
                     : false;
    LRESULT result = 0;
    if (keyMessage) GOW_System::HandleCommonMessage(hwnd, message, wParam, lParam, &result);
    if (typed) return CallWindowProc(control, hwnd, message, wParam, lParam);
    return 0;
  }
  // A click that brings the focus back to a kept value (its press activates the edit before
  // the focus comes): the control puts the caret where the click was, and the value is
  // selected again after the press and the release, for the next keys to replace it.
  if (message == WM_MOUSEACTIVATE) edit->mySelectAfterClick = edit->myShowsKeptValue && GetFocus() != hwnd;
  LRESULT result = 0;
  if (GOW_System::HandleCommonMessage(hwnd, message, wParam, lParam, &result) && result > 0) return result;
  result = CallWindowProc(control, hwnd, message, wParam, lParam);
  auto* still = IsWindow(hwnd) ? reinterpret_cast<GOW_Edit*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)) : nullptr;
  if (still && still->mySelectAfterClick && still->myShowsKeptValue &&
      (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)) {
    if (message == WM_LBUTTONUP) still->mySelectAfterClick = 0;
    still->PlaceCaret();
  }
  // What may have moved the selection: the next refused change gives this one back.
  if (still && MayMoveSelection(message)) still->NoteSelection();
  return result;
}

// ---- Text, limits and bindings ------------------------------------------------------------------

bool GOW_Edit::ShowText(const char16_t* text) {
  ++mySettingText;
  // Without its window yet (a form row out of view) the edit keeps the text for it.
  bool ok = !myWindow || SetWindowText(myWindow, text ? text : u"") != FALSE;
  --mySettingText;
  if (!ok) {
    DYX_ReportError(GOW_ERR_SET_TEXT);
    return false;
  }
  if (!myText.Assign(text ? text : u"")) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool GOW_Edit::SetText(const char16_t* text, bool alsoCommitted) {
  // Another text is no longer the value a refusal kept.
  if (!SameText(text, myText.Str())) myShowsKeptValue = 0;
  if (!ShowText(text)) return false;
  if (!(myStyle & GOW_EDIT_SELECT_ON_FOCUS)) {
    myCaretPosition = myText.Length();
    if (GetFocus() == myWindow) SendMessage(myWindow, EM_SETSEL, WPARAM(myCaretPosition), LPARAM(myCaretPosition));
  }
  if (alsoCommitted && !myCommittedText.Assign(myText.Str())) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  myCommitting = 0;
  myCommitted = 0;
  myCommitPending = 0;
  return true;
}

bool GOW_Edit::SetMaxLength(int n) {
  if (n < 0 || n >= GOW_EDIT_MAX_TEXT) {
    DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
    return false;
  }
  myValueList.Clear();
  // Typing and pasting stop there with a word (the filter); the control takes more.
  myTextLimit = n + 1;
  return true;
}

bool GOW_Edit::SetRange(const char* valueList, int digits) {
  bool hasList = valueList && *valueList;
  if (!hasList && digits <= 0) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (hasList && !myValueList.Assign(valueList)) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (!hasList) myValueList.Clear();
  myMaxDecimalDigits = digits;
  myMaxHexCharacters = digits;
  if (hasList) {
    int64_t largest = 0;
    DYX_ValueListBounds(valueList, nullptr, &largest);
    if (largest < 0) largest = 0;
    myMaxDecimalDigits = DecimalDigits(uint64_t(largest));
    myMaxHexCharacters = HexDigits(uint64_t(largest));
  }
  myMaxHexCharacters += 2;  // the "0x" prefix
  // The digits no longer limit what is typed: 100000 in a field of 1..65000 stays as typed
  // and its commit says why it is refused, where cutting it would take 10000.
  return true;
}

bool GOW_Edit::BindText(int size, char16_t* buffer) {
  if (!buffer || size < 1 || !SetMaxLength(size - 1)) {
    if (!buffer || size < 1) DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myBindingKind = GOW_EDIT_BOUND_TEXT;
  myBinding = buffer;
  myBindingSize = size;
  buffer[size - 1] = 0;
  return SetText(buffer, true);
}

bool GOW_Edit::BindNumber(uint32_t* number, const char* valueList, int digits) {
  if (myValueKind != GOW_EDIT_DECIMAL && myValueKind != GOW_EDIT_HEXADECIMAL) {
    DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
    return false;
  }
  if (!number) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myBindingKind = GOW_EDIT_BOUND_NUMBER;
  myBinding = number;
  myBindingSize = 0;
  if (((valueList && *valueList) || digits > 0) && !SetRange(valueList, digits)) return false;
  char16_t text[16];
  DYX_FormatWide(text, 16, myValueKind == GOW_EDIT_HEXADECIMAL ? u"0x%X" : u"%u", *number);
  return SetText(text, true);
}

void* GOW_Edit::GetBinding() const {
  if (myBindingKind == GOW_EDIT_UNBOUND || !myBinding) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  return myBinding;
}

bool GOW_Edit::HoldsNoNumber(const char16_t* text) {
  if (!text) return true;
  while (DYX_IsTypedBlank(*text)) ++text;
  return !*text;
}

// ---- Keystroke filtering -----------------------------------------------------------------------

void GOW_Edit::OnCommand(int code, int) {
  if (code == EN_UPDATE) FilterKeystroke();
}

int GOW_Edit::InsertedEnd(const char16_t* before, const char16_t* after) {
  int lengthBefore = int(DYX_WLen(before));
  int lengthAfter = int(DYX_WLen(after));
  int same = 0;
  while (same < lengthBefore && same < lengthAfter && before[same] == after[same]) ++same;
  int sameEnd = 0;
  while (sameEnd < lengthBefore - same && sameEnd < lengthAfter - same &&
         before[lengthBefore - 1 - sameEnd] == after[lengthAfter - 1 - sameEnd])
    ++sameEnd;
  int end = lengthAfter - sameEnd;
  return end > same ? end : -1;
}

std::u16string GOW_Edit::TypedPart(const char16_t* before, const char16_t* after) {
  int end = InsertedEnd(before, after);
  int from = 0;
  while (before[from] && before[from] == after[from]) ++from;
  if (end < from) return u"";
  std::u16string part(after + from, size_t(end - from));
  if (part.size() > 24) part = part.substr(0, 23) + u"\u2026";
  return part;
}

bool GOW_Edit::RefuseChange(const std::u16string& why) {
  if (!myRefusal.Assign(why.c_str())) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

void GOW_Edit::NoteSelection() {
  if (!myWindow || !myControlProc) return;
  DWORD start = 0;
  DWORD end = 0;
  CallWindowProc(myControlProc, myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  mySelectionStart = int(start);
  mySelectionEnd = int(end);
}

void GOW_Edit::SayRefused(const std::u16string& why) {
  if (!myRefusal.Assign(why.c_str())) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  GOW_System::ShowNotice(this, why.c_str());
}

void GOW_Edit::FilterKeystroke() {
  if (mySettingText || myCommitRunning) return;
  // The user changed the text: a commit made before no longer holds it.
  myCommitting = 0;
  char16_t text[GOW_EDIT_MAX_TEXT + 1];
  GetWindowText(myWindow, text, GOW_EDIT_MAX_TEXT + 1);
  int length = int(SendMessage(myWindow, WM_GETTEXTLENGTH, 0, 0));
  DWORD selStart = 0;
  DWORD selEnd = 0;
  SendMessage(myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  const char16_t* before = myText.Str();
  int insertedEnd = InsertedEnd(before, text);
  bool typed = insertedEnd >= 0;  // not only removed characters
  bool number = myValueKind == GOW_EDIT_DECIMAL || myValueKind == GOW_EDIT_HEXADECIMAL;
  bool refused = true;
  std::u16string why;
  // A number's keys and a text beyond the field's limit are taken as typed: the commit judges
  // the whole text and says why it refuses it, where dropping a key or cutting the text would
  // make another value ("1,5" is no 15).
  if (length != int(DYX_WLen(text))) {
    // A zero character would end the text there: "5<NUL>9" would be taken as 5.
    why = DYX_TextLine("LOC_EDIT_REFUSED_ZERO", {});
  } else if (typed && myValueKind == GOW_EDIT_DOTTED_QUAD && !FitsDottedQuad(text)) {
    why = DYX_TextLine("LOC_EDIT_REFUSED_KEY", {TypedPart(before, text).c_str()});
  } else {
    myRefusal.Assign(u"");
    refused = myFilter && !myFilter(text, this, myFilterData);
    if (refused) {
      why = myRefusal.IsEmpty() ? DYX_TextLine("LOC_EDIT_REFUSED_KEY", {TypedPart(before, text).c_str()})
                                : std::u16string(myRefusal.Str());
    }
  }
  if (refused) {
    // Refused whole: the text and the selection as they were, and why below the edit.
    int start = mySelectionStart;
    int end = mySelectionEnd;
    ShowText(myText.Str());
    SendMessage(myWindow, EM_SETSEL, WPARAM(start), LPARAM(end));
    SayRefused(why);
    GOW_System::SetKeyboardCues(false);
    return;
  }
  bool changed = number && UpperCaseHexDigits(text);
  if (!myText.Assign(text)) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  // The user changed the kept value: the focus no longer selects it.
  myShowsKeptValue = 0;
  if (changed || myFilter) {
    ShowText(myText.Str());
    SendMessage(myWindow, EM_SETSEL, WPARAM(selStart), LPARAM(selEnd));
  }
  // A change taken ends the notice of one refused before.
  if (gGuiSystem && gGuiSystem->myTipIsNotice && gGuiSystem->myTipComponent == this) GOW_System::HideTooltip();
  // Typing hides the focus rectangles the Tab key showed.
  GOW_System::SetKeyboardCues(false);
}

// ---- Validation and commits ---------------------------------------------------------------------

int GOW_Edit::RunCommit() {
  // One commit at a time in the whole program: a validator's message box pumps messages,
  // and another edit losing the focus meanwhile must not start a second commit.
  static std::atomic<bool> busy{false};
  DYX_ReentryGuard guard(&busy);
  if (!guard.Entered()) return kRefused;
  myCommitting = 1;
  myCommitRunning = 1;
  int result = Validate();
  myCommitRunning = 0;
  if (result == kCommitted) {
    if (!myCommittedText.Assign(myText.Str())) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    myShowsKeptValue = 0;
    myCommitPending = 1;
    myCommitting = 1;
  } else if (result == kInvalid) {
    myCommitting = 0;
  }
  return result;
}

void GOW_Edit::Revert() {
  ShowText(myCommittedText.Str());
  if (!(myStyle & GOW_EDIT_SELECT_ON_FOCUS)) myCaretPosition = myText.Length();
  PlaceCaret();
  if (myRevert) myRevert(this, myRevertData);
}

int GOW_Edit::Validate() {
  // A text beyond the field's limit is refused whole, never cut to one that fits.
  if (myText.Length() > myTextLimit - 1) return RefuseLength();
  switch (myValueKind) {
    case GOW_EDIT_DECIMAL:
    case GOW_EDIT_HEXADECIMAL:
      return ValidateNumber();
    case GOW_EDIT_DOTTED_QUAD:
      return ValidateDottedQuad();
    default:
      if (SameText(myText.Str(), myCommittedText.Str())) {
        Revert();
        return kUnchanged;
      }
      return CommitToBinding();
  }
}

int GOW_Edit::ValidateNumber() {
  // An emptied field holds no number: it stands for the committed value, never for 0. A
  // field left with the "0x" prefix alone holds a text that is no number.
  const char16_t* text = HoldsNoNumber(myText.Str()) ? myCommittedText.Str() : myText.Str();
  uint32_t value = 0;
  DYX_TypedNumber typed;
  bool numberForm = DYX_ReadTypedNumber(text, &typed);
  if (!numberForm || !Unsigned32Of(typed, &value)) {
    if (typed.myLeadingZero) return RefuseNumber(text, GOW_EDIT_REFUSED_LEADING_ZERO);
    // "-1" and "4294967296" are numbers, outside any list an unsigned 32-bit field has.
    return RefuseNumber(text, myValueList.Str()[0] && numberForm ? GOW_EDIT_REFUSED_OUTSIDE_LIST
                                                                  : GOW_EDIT_REFUSED_NO_NUMBER);
  }
  uint32_t committed = 0;
  if (ReadNumber(myCommittedText.Str(), &committed) && committed == value) {
    Revert();
    return kUnchanged;
  }
  if (myValueList.Str()[0] && !DYX_ValueListContains(myValueList.Str(), int64_t(value)))
    return RefuseNumber(text, GOW_EDIT_REFUSED_OUTSIDE_LIST);
  if (myBindingKind != GOW_EDIT_BOUND_NUMBER) return CommitToBinding();
  auto* number = static_cast<uint32_t*>(myBinding);
  uint32_t old = *number;
  *number = value;
  if (myValidator && !myValidator(this, myValidatorData)) {
    *number = old;
    return kInvalid;
  }
  char16_t canonical[16];
  DYX_FormatWide(canonical, 16, myValueKind == GOW_EDIT_HEXADECIMAL ? u"0x%X" : u"%u", *number);
  ShowText(canonical);
  return kCommitted;
}

int GOW_Edit::RefuseNumber(const char16_t* text, int why) {
  if (why == GOW_EDIT_REFUSED_OUTSIDE_LIST) {
    char16_t list[256];
    DYX_Widen(list, 256, myValueList.Str());
    return Refuse(DYX_TextLine("LOC_EDIT_REFUSED_RANGE", {text, list, myCommittedText.Str()}), why);
  }
  if (why == GOW_EDIT_REFUSED_LEADING_ZERO) {
    DYX_NumberSpellings write(text);
    return Refuse(DYX_TextLine("LOC_EDIT_REFUSED_LEADING_ZERO",
                               {text, write.myDecimal, write.myHexadecimal, myCommittedText.Str()}),
                  why);
  }
  return Refuse(DYX_TextLine("LOC_EDIT_REFUSED_NUMBER", {text, myCommittedText.Str()}), why);
}

int GOW_Edit::RefuseLength() {
  char16_t count[16];
  char16_t length[16];
  DYX_FormatWide(count, 16, u"%d", myTextLimit - 1);
  DYX_FormatWide(length, 16, u"%d", myText.Length());
  if (myFieldName.IsEmpty())
    return Refuse(DYX_TextLine("LOC_EDIT_REFUSED_TOO_LONG", {count, length}), GOW_EDIT_REFUSED_TOO_LONG);
  std::u16string field =
      myFieldNameIsLabel ? DYX_TextLine("LOC_EDIT_FIELD", {myFieldName.Str()}) : std::u16string(myFieldName.Str());
  return Refuse(DYX_TextLine("LOC_EDIT_REFUSED_TOO_LONG_FOR", {count, length, field.c_str()}),
                GOW_EDIT_REFUSED_TOO_LONG);
}

int GOW_Edit::Refuse(const std::u16string& line, int why) {
  if (!myRefusal.Assign(line.c_str())) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  if (myRefused) myRefused(this, why, myRefusedData);
  else SayRefused(line);
  return kInvalid;
}

bool GOW_Edit::SetFieldName(const char16_t* name) {
  myFieldNameIsLabel = 0;
  if (myFieldName.Assign(name ? name : u"")) return true;
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

bool GOW_Edit::SetFieldLabel(const char16_t* label) {
  bool named = SetFieldName(label);
  myFieldNameIsLabel = 1;
  return named;
}

int GOW_Edit::ValidateDottedQuad() {
  int parts[4];
  if (!ReadDottedQuad(myText.Str(), parts)) return kInvalid;
  char16_t normalised[16];
  DYX_FormatWide(normalised, 16, u"%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
  if (!SameText(myText.Str(), normalised)) ShowText(normalised);
  if (SameText(myText.Str(), myCommittedText.Str())) {
    Revert();
    return kUnchanged;
  }
  return CommitToBinding();
}

// The text into a bound buffer (or only the validator without one); a veto restores it.
int GOW_Edit::CommitToBinding() {
  if (myBindingKind != GOW_EDIT_BOUND_TEXT) {
    if (myValidator && !myValidator(this, myValidatorData)) return kInvalid;
    return kCommitted;
  }
  auto* buffer = static_cast<char16_t*>(myBinding);
  DYX_String previous;
  if (!previous.Assign(buffer, myBindingSize - 1)) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return kInvalid;
  }
  int length = myText.Length();
  if (length > myBindingSize - 1) length = myBindingSize - 1;
  const char16_t* text = myText.Str();
  for (int i = 0; i < myBindingSize; ++i) buffer[i] = i < length ? text[i] : 0;
  if (myValidator && !myValidator(this, myValidatorData)) {
    int old = previous.Length();
    for (int i = 0; i < myBindingSize; ++i) buffer[i] = i < old ? previous.Str()[i] : 0;
    return kInvalid;
  }
  buffer[myBindingSize - 1] = 0;
  // The validator may have put its own form of the text into the buffer.
  if (!SameText(myText.Str(), buffer)) ShowText(buffer);
  return kCommitted;
}

bool GOW_Edit::Commit() {
  if (!myCommitRunning) RunCommit();
  bool made = myCommitPending != 0;
  myCommitPending = 0;
  myCommitted = 0;
  if (myStyle & GOW_EDIT_SELECT_ON_FOCUS) myCaretPosition = GOW_EDIT_CARET_SELECT_ALL;
  return made;
}

void GOW_Edit::CommitOnFocusLoss() {
  if (RunCommit() != kInvalid) return;
  // Refused: the field shows the value it keeps, selected when the focus comes back.
  Revert();
  myShowsKeptValue = 1;
}

// ---- Focus, keys, ticks -------------------------------------------------------------------------

int GOW_Edit::CaretPosition() const {
  DWORD start = 0;
  DWORD end = 0;
  SendMessage(myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return int(end);
}

void GOW_Edit::SelectAll() {
  myCaretPosition = GOW_EDIT_CARET_SELECT_ALL;
  PlaceCaret();
}

void GOW_Edit::ShowKeptValue() {
  SetText(myCommittedText.Str(), false);
  myShowsKeptValue = 1;
  PlaceCaret();
}

void GOW_Edit::PlaceCaret() {
  if (GetFocus() != myWindow) return;
  if (myStyle & GOW_EDIT_SELECT_ON_FOCUS || myShowsKeptValue || myCaretPosition == GOW_EDIT_CARET_SELECT_ALL) {
    SendMessage(myWindow, EM_SETSEL, 0, -1);
    return;
  }
  if (myCaretPosition == GOW_EDIT_CARET_KEEP_SELECTION) return;
  int position = myCaretPosition == 0 ? myText.Length() : myCaretPosition;
  SendMessage(myWindow, EM_SETSEL, WPARAM(position), LPARAM(position));
}

void GOW_Edit::OnFocus(bool gained) {
  if (gained) {
    PlaceCaret();
    myCommitting = 0;
    return;
  }
  // The caret is remembered for the next focus; a kept value is selected then whatever the
  // control did with its selection when the focus went (a box deselects it).
  if (!(myStyle & GOW_EDIT_SELECT_ON_FOCUS) && !myShowsKeptValue) myCaretPosition = CaretPosition();
  if (!myCommitting) CommitOnFocusLoss();
}

void GOW_Edit::Show(bool visible) {
  if (!visible && myVisible && !(myStyle & GOW_EDIT_SELECT_ON_FOCUS) && !myShowsKeptValue)
    myCaretPosition = CaretPosition();
  GOW_Component::Show(visible);
  if (visible && myDialog && myDialog->myFocusedComponent == this) PlaceCaret();
}

bool GOW_Edit::OnKey(const GOW_KeyEvent& event) {
  bool multiLine = (myStyle & GOW_EDIT_MULTI_LINE) != 0;
  if (IsCaretKey(event.myVk)) return true;
  if (!event.myDown) return false;
  switch (event.myVk) {
    case VK_TAB: {
      if (multiLine && (myStyle & GOW_EDIT_TYPE_TAB)) return true;
      // Invalid input keeps the Tab (and the focus); a commit lets it move the focus.
      int result = RunCommit();
      return result == kInvalid || result == kRefused;
    }
    case VK_RETURN: {
      if (multiLine) return false;
      int result = RunCommit();
      if (result == kInvalid || result == kRefused) return true;
      GOW_System::SetKeyboardCues(true);
      // Enter moves on to the next field. The last field of a tab page that ends its window's
      // tab order keeps the keyboard, its value selected for the next one: wrapping round
      // would take the keys typed next out of the page (to the main view's info log).
      bool onTabPage = OnTabPage();
      if (!GOW_Dialog::FocusNext(this, myDialog, !onTabPage) && onTabPage) SelectAll();
      return false;
    }
    case VK_ESCAPE: {
      // Escape undoes the field's own change and stops there; only an Escape with nothing
      // to undo goes on to the dialog (its Cancel), so one Escape never drops the dialog's
      // other changes.
      bool changed = !SameText(myText.Str(), myCommittedText.Str());
      Revert();
      myCommitting = 1;  // reverted: the focus move below has nothing to commit
      GOW_Dialog::FocusNext(nullptr, myDialog);
      return changed;
    }
    default:
      return false;
  }
}

bool GOW_Edit::OnTabPage() const {
  for (const GOW_Core* c = this; c && c->myParent; c = c->myParent) {
    if (c->myParent->myKind == GOW_KIND_TAB_CONTROL) return true;
  }
  return false;
}

void GOW_Edit::Tick() {
  myCommitted = myCommitPending;
  myCommitPending = 0;
}

bool GOW_Edit::GetTooltipText(uint32_t id, char16_t* text) {
  if (!GOW_Component::GetTooltipText(id, text)) return false;
  if (!(myStyle & GOW_EDIT_RANGE_TOOLTIP) || !myValueList.Str()[0]) return true;
  char16_t list[512];
  DYX_Widen(list, 512, myValueList.Str());
  size_t length = DYX_WLen(text);
  DYX_FormatWide(text + length, 1024 - length, u"\n[%ls]", list);
  return true;
}
