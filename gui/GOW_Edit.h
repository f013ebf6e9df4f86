// GOW_Edit: the toolkit's text field on the platform's edit control. Tab, Enter and Escape
// go to the toolkit's key queue instead of the control. A number's keys and a text beyond the
// field's limit are taken as typed: the commit judges the whole text (a number as every field
// reads a typed one, DYX_ReadTypedNumber) and says why it refuses it. Only what cannot stand
// in the text at all is refused at the key or paste (a zero character, a dotted quad's fourth
// dot), with the text and the selection as they were and why below the edit. A commit
// validates the text into the owner's buffer or number (a validator can veto), Escape and
// invalid input revert, and myCommitted is published for one tick after each commit. After a
// refusal the field shows the value it keeps, selected whenever the focus comes back (a box,
// a click, Tab or another window took it), until the user changes it: the next keys replace
// the kept value and never add to it.
#pragma once

#include <cstdint>
#include <string>

#include "core/DYX_String.h"
#include "gui/GOW_Component.h"

class GOW_Edit;

enum EditValueType : int {
  GOW_EDIT_TEXT = 0,
  GOW_EDIT_DECIMAL = 1,      // unsigned; "0x" starts a hexadecimal text, "0b" a binary one
  GOW_EDIT_HEXADECIMAL = 2,  // shown as "0x%X"
  GOW_EDIT_DOTTED_QUAD = 3,  // four numbers below 256 separated by dots
};

// Edit bits of myStyle.
enum EditStyleType : uint32_t {
  GOW_EDIT_MULTI_LINE = 0x10000,      // Enter makes a new line
  GOW_EDIT_PASSWORD = 0x20000,
  GOW_EDIT_READ_ONLY = 0x40000,
  GOW_EDIT_SCROLL_BAR = 0x80000,      // vertical for multi-line, horizontal otherwise
  GOW_EDIT_TYPE_TAB = 0x100000,       // Tab is typed (consumed only by multi-line edits)
  GOW_EDIT_SELECT_ON_FOCUS = 0x200000,  // the whole text is selected whenever the focus comes
  GOW_EDIT_ALIGN_RIGHT = 0x1000000,
  GOW_EDIT_ALIGN_CENTER = 0x2000000,
  GOW_EDIT_RANGE_TOOLTIP = 0x4000000, // the tooltip shows the value list
};

// What a binding points at.
enum EditBindingType : int {
  GOW_EDIT_UNBOUND = 0,
  GOW_EDIT_BOUND_TEXT = 1,    // a text buffer of a given size in characters
  GOW_EDIT_BOUND_NUMBER = 2,  // an unsigned 32-bit number
};

// Special caret positions remembered for the next focus.
constexpr int GOW_EDIT_CARET_SELECT_ALL = -1;
constexpr int GOW_EDIT_CARET_KEEP_SELECTION = -2;

// Asked after every change of the text with the new text (which it may change in place,
// keeping its length or shortening it) while the edit's Text() is still the text before the
// change; false refuses the change (RefuseChange gives the reason).
using GOW_EditFilterFn = bool (*)(char16_t* text, GOW_Edit* edit, void* data);
// Asked at commit with the new value already in the binding; false vetoes the commit.
using GOW_EditValidatorFn = bool (*)(GOW_Edit* edit, void* data);
// Called when the text returns to the last committed text.
using GOW_EditRevertFn = void (*)(GOW_Edit* edit, void* data);
// Why an edit itself refused a commit.
enum EditRefusalType : int {
  GOW_EDIT_REFUSED_NO_NUMBER = 0,  // a number edit's text holds no number, or one beyond 32 bits
  GOW_EDIT_REFUSED_OUTSIDE_LIST,   // a number outside the value list
  GOW_EDIT_REFUSED_LEADING_ZERO,   // a number written with a 0 before more digits ("014")
  GOW_EDIT_REFUSED_TOO_LONG,       // a text longer than the field's limit
  GOW_EDIT_REFUSED_PATH,           // a path edit's path that cannot be taken (myRefusal says why)
};
// Called when an edit itself refuses a commit (why: EditRefusalType); myRefusal says why in
// words. Without it the edit shows that below itself.
using GOW_EditRefusalFn = void (*)(GOW_Edit* edit, int why, void* data);

// The most characters an edit holds (SetMaxLength refuses this many).
constexpr int GOW_EDIT_MAX_TEXT = 8192;

class GOW_Edit : public GOW_Component {
 public:
  explicit GOW_Edit(int kind = GOW_KIND_EDIT);
  // Commits (or reverts) a pending change, then the component clean-up.
  ~GOW_Edit() override;

  // A child edit control at (x, y); height 0 is the default font's height + 6. Null with
  // 0x80000001 or 0x90000003.
  static GOW_Edit* Create(uint32_t style, int valueKind, GOW_Core* parent, int x, int y, int width, int height);
  // Create, SetMaxLength, then the text set as committed.
  static GOW_Edit* CreateWithText(uint32_t style, int valueKind, GOW_Core* parent, int x, int y, int width,
                                  int height, int maxLength, const char16_t* text);
  // Creates the control window, attaches and subclasses it; false with 0x90000003.
  bool InitWindow(uint32_t style, int valueKind, GOW_Core* parent, int x, int y, int width, int height);

  // Shows the text (0x90000009 when the control refuses it); unless style 0x200000 the
  // caret goes to the end. With alsoCommitted it becomes the last committed text. Clears
  // committing, myCommitted and a pending commit.
  bool SetText(const char16_t* text, bool alsoCommitted);
  // n below 8192 (else 0x80000000); drops the value list.
  bool SetMaxLength(int n);
  // A value list such as "1..127" (8-bit) and/or a digit count; both absent: 0x80000003.
  bool SetRange(const char* valueList, int digits);
  // Binds a text buffer of size characters (its text shown and committed).
  bool BindText(int size, char16_t* buffer);
  // Binds an unsigned number; value kinds 1 and 2 only (0x80000000). A list or digits set
  // the range.
  bool BindNumber(uint32_t* number, const char* valueList, int digits);
  // The bound buffer or number; none: null with 0x80000004.
  void* GetBinding() const;
  // Validates and commits now unless a commit runs; true when a commit was made. Clears
  // it and myCommitted (the caller reads the binding at once).
  bool Commit();
  // Selects the whole text, now when the edit has the focus and whenever it gets it again.
  void SelectAll();
  // After a refusal: shows the last committed text again, selected now and whenever the focus
  // comes back, until the user changes the text ("30" kept, then "20" typed is 20, not 3020).
  // The edit does so itself when it loses the focus with a text it refuses.
  void ShowKeptValue();
  // What a refusal calls the field, a phrase such as value of object 1017h sub-index 00h; null
  // or empty: the field unnamed. SetFieldLabel names it after its row's label: field "Boot
  // time (ms)" (made when a refusal says it).
  bool SetFieldName(const char16_t* name);
  bool SetFieldLabel(const char16_t* label);
  // The text shown (the current text).
  const char16_t* Text() const { return myText.Str(); }
  // Whether a number edit's text is empty or blanks only: committed, it stands for the last
  // committed number, never for 0 ("0x" alone is a text that is no number).
  static bool HoldsNoNumber(const char16_t* text);
  // Where the typed or pasted part of a change from before to after ends in after; -1 when
  // the change only removed characters. Typing "x" into "012" after its 0 gives 2.
  static int InsertedEnd(const char16_t* before, const char16_t* after);
  // The characters typed or pasted by that change as a refusal names them: at most 24 (a
  // longer paste ends in an ellipsis); empty when the change only removed characters.
  static std::u16string TypedPart(const char16_t* before, const char16_t* after);
  // For a filter callback: refuses the change being filtered with why as the reason shown;
  // returns false, for the callback to return.
  bool RefuseChange(const std::u16string& why);

  void Tick() override;
  void Show(bool visible) override;
  void OnCommand(int code, int id) override;
  void OnFocus(bool gained) override;
  bool OnKey(const GOW_KeyEvent& event) override;
  bool ShowsFocusCue() override { return (myStyle & GOW_EDIT_SELECT_ON_FOCUS) != 0; }
  bool GetTooltipText(uint32_t id, char16_t* text) override;

  // The subclass procedure: Tab, Enter and Escape are queued and never reach the control;
  // everything else runs the common handling and then the control.
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  uint8_t myCommitted = 0;          //: published for one tick after a commit
  int myCaretPosition = 0;          //: for the next focus: -1 select all, -2 keep the selection, 0 the end
  int myValueKind = GOW_EDIT_TEXT;  //: EditValueType
  DYX_String myText;                //: the text as shown
  GOW_EditFilterFn myFilter = nullptr;
  void* myFilterData = nullptr;
  GOW_EditValidatorFn myValidator = nullptr;
  void* myValidatorData = nullptr;
  GOW_EditRevertFn myRevert = nullptr;
  void* myRevertData = nullptr;
  GOW_EditRefusalFn myRefused = nullptr;
  void* myRefusedData = nullptr;
  DYX_String myRefusal;             //: why the last key, paste or commit was refused; empty after one was taken
  DYX_String myFieldName;           //: what a refusal calls the field, or its row's label (SetFieldLabel)
  uint8_t myFieldNameIsLabel = 0;   //: myFieldName is a row's label, named field "<label>" when said
  uint8_t myShowsKeptValue = 0;     //: refused: the kept value shows, selected at every focus, until changed
  uint8_t mySelectAfterClick = 0;   //: a click brings the focus back to the kept value: selected after it
  int mySelectionStart = 0;         //: the selection as last seen, given back after a refused change
  int mySelectionEnd = 0;
  int myBindingKind = GOW_EDIT_UNBOUND;  //: EditBindingType
  void* myBinding = nullptr;
  int myBindingSize = 0;            //: characters of a bound text buffer
  int myTextLimit = GOW_EDIT_MAX_TEXT + 1;  //: the most characters + 1
  // The digits of the value list's largest bound; a number typed longer stays as typed, and
  // the commit says why it is refused.
  int myMaxDecimalDigits = 10;      //: an unsigned 32-bit number has at most 10
  int myMaxHexCharacters = 10;      //: "0x" and 8 digits
  DYX_AsciiString myValueList;      //: empty when none
  uint8_t myCommitPending = 0;
  uint8_t myCommitting = 0;         //: a commit runs, or one succeeded and nothing changed since
  int mySettingText = 0;            //: nonzero while the program sets the control's text
  DYX_String myCommittedText;

 protected:
  // What a commit came to.
  enum CommitResult : int {
    kCommitted,   // the binding took the value
    kUnchanged,   // nothing changed: the text was shown again (counts as success)
    kInvalid,     // invalid input or a vetoed value; the binding is untouched
    kRefused,     // another commit runs
  };
  // Every commit path comes here: one process-wide re-entry guard around validation.
  int RunCommit();
  // The commit of a pending change when the edit goes. A subclass whose validator reads
  // its own members calls it first in its destructor, while it is still whole.
  void CommitBeforeDestruction();
  // Shows the committed text again and tells the revert callback.
  void Revert();
  // The control's text and the current text, without touching the commit state.
  bool ShowText(const char16_t* text);
  // Puts the caret or selection where myCaretPosition says.
  void PlaceCaret();
  // The end of the control's selection (where the caret is).
  int CaretPosition() const;
  // A commit refused with its reason (why: EditRefusalType): myRefusal keeps the line, told to
  // the owner (myRefused) or shown below the edit, as every refusal of the edit's own; kInvalid.
  int Refuse(const std::u16string& line, int why);

  // A window made later (a form row out of view) gets the text and limit kept meanwhile.
  bool OnWindowMade() override;
  // Our procedure in front of the control's own.
  void Subclass();

  WNDPROC myControlProc = nullptr;  //: the control's own procedure, called after ours
  uint8_t myCommitRunning = 0;      //: this edit's commit is inside its validation

 private:
  int Validate();
  int ValidateNumber();
  // A number the edit refuses itself (why: EditRefusalType): myRefusal says why, told to the
  // owner or shown.
  int RefuseNumber(const char16_t* text, int why);
  // A text longer than the field's limit, refused whole at its commit, as RefuseNumber says it.
  int RefuseLength();
  // Says why a key, paste or commit was refused, below the edit.
  void SayRefused(const std::u16string& why);
  // The selection of the control now, as mySelectionStart and mySelectionEnd.
  void NoteSelection();
  int ValidateDottedQuad();
  int CommitToBinding();
  void FilterKeystroke();
  void CommitOnFocusLoss();
  // Whether the edit lies on a page of a tab control.
  bool OnTabPage() const;
};
