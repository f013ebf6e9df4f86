// GOW_Form: the property grid: named, collapsible groups, each a two-column component list
// of label + control rows (text, edit, number, combo box, check box) bound to the caller's
// variables. A view rebuilds it with RemoveAll (keep state), the rows again and Refresh
// (focus), and the expanded groups, the scroll position and the focused row survive.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_ScrollableComponent.h"

class GOW_ComponentList;
class GOW_Label;

// One row: its control and the caller's variable it is bound to (how a rebuilt form finds
// the row again).
struct GOW_FormRow {
  GOW_Component* myControl = nullptr;
  const void* myVariable = nullptr;
};

struct GOW_FormGroup {
  DYX_String myName;                 //: compared exactly
  GOW_Label* myHeader = nullptr;
  GOW_Component* myList = nullptr;   //: a two-column GOW_ComponentList, or the caller's component
  DYX_GrowingArray<GOW_FormRow, 8> myRows;
  int myHeaderHeight = 0;
  int myListHeight = 0;
  uint8_t myExpanded = 1;
};

// One item of a combo row's table.
struct GOW_FormComboItem {
  const char16_t* myText = nullptr;
  int myKey = 0;
};

// The width of the glyph column on the left, and the height of a header's hit row.
constexpr int GOW_FORM_GLYPH_COLUMN = 16;
// The control column never gets less than this (logical pixels): a combo box or an edit
// keeps room for its text.
constexpr int GOW_FORM_CONTROL_LEAST = 120;
// A control whose content is wider (a combo box's widest item, an edit's text) widens the
// control column to show it whole, up to this (logical pixels): one very long item does not
// take the whole screen; it is cut, and the drop-down shows it whole.
constexpr int GOW_FORM_CONTROL_MOST = 360;

class GOW_Form : public GOW_ScrollableComponent {
 public:
  GOW_Form();
  // Frees the rows, deletes headers and lists, then the component clean-up.
  ~GOW_Form() override;

  // A form of zero size in the parent, placed by the caller's anchors; null with
  // 0x80000001 or 0x90000003.
  static GOW_Form* Create(uint32_t style, GOW_Core* parent);

  // The group of that name (exact comparison), appended when there is none: its list is
  // the component given, else a new two-column component list. Null when it cannot be made.
  GOW_FormGroup* FindOrAddGroup(const char16_t* name, GOW_Component* component);
  // Adds a label + control row bound to the variable to the group (made when missing).
  // The control must be a child of the group's list. On failure (0x80000003 when the
  // group's list is the caller's component) the caller deletes the control.
  bool AddRow(const char16_t* label, const void* variable, uint32_t tipId, const char16_t* group, uint32_t style,
              GOW_Component* control);
  // Typed rows: each makes its control in the group's list and adds it; null on failure
  // (the control is deleted).
  GOW_Label* AddTextRow(const char16_t* group, const char16_t* label, const char16_t* value);
  GOW_Edit* AddEditRow(const char16_t* label, char16_t* buffer, int size, const char16_t* group, uint32_t style,
                       GOW_EditValidatorFn validator, void* validatorData, uint32_t tipId);
  // base 10 or 16; valueList and digits limit the number as GOW_Edit::BindNumber does.
  GOW_Edit* AddNumberRow(const char16_t* label, uint32_t* number, int base, const char* valueList, int digits,
                         GOW_EditValidatorFn validator, void* validatorData, const char16_t* group, uint32_t style,
                         uint32_t tipId);
  GOW_ComboBox* AddComboRow(const char16_t* label, int* key, const char16_t* group, const GOW_FormComboItem* items,
                            int itemCount, uint32_t style, GOW_ComboChangeFn callback, void* callbackData,
                            uint32_t tipId);
  GOW_CheckBox* AddCheckRow(const char16_t* group, uint8_t* value, const char16_t* label, uint32_t style,
                            GOW_CheckVetoFn callback, void* callbackData, uint32_t tipId);

  // Deletes every group; with keepState the expanded groups, the scroll position and the
  // focused row's variable are saved first.
  void RemoveAll(bool keepState);
  // With focus the saved state comes back (expansion, scroll clamped, focus on the row
  // bound to the same variable); then the layout. The form counts as laid out.
  void Refresh(bool focus);
  // Column 0 (labels) or 1 (controls) of every group list, in percent; kept for later groups.
  void SetColumnWidth(int column, int percent);
  // Flips a group; with relayout the bars and the layout follow at once.
  void ToggleGroup(int index, bool relayout);
  int GroupCount() const { return myGroups.Count(); }
  GOW_FormGroup* Group(int index) const { return index >= 0 && index < myGroups.Count() ? myGroups[index] : nullptr; }
  // The control of the row bound to the variable, null when none.
  GOW_Component* FindControl(const void* variable) const;

  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  void Enable(bool enabled) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool CanTakeFocus() override { return false; }
  bool PaintsItself() override { return true; }
  // Places the headers and lists below each other from the scroll position.
  void OnScrolled(uint32_t what) override;
  // The width the groups need: their headers whole, the label column as wide as its widest
  // label and the control column as wide as its widest control's content (myControlLeast).
  // A narrower form scrolls sideways.
  int NeededWidth() const;
  // The width a row control needs to show its content whole: a combo box its widest item
  // with the face's button, an edit its text (not a path edit: a path scrolls in it), a
  // text row its text; a container of controls
  // what its children need at their places (a child stretched to the container's right edge
  // its content, one of fixed size its own width). 0 for a control of fixed size.
  int ContentWidth(GOW_Component* control);

  DYX_GrowingArray<GOW_FormGroup*, 8> myGroups;
  int myHotGlyph = -1;        //: the group whose glyph is hot, -1 none
  uint8_t myLaidOut = 0;
  int myLabelColumnWidth = 40;    //: percent
  int myControlColumnWidth = 60;  //: percent
  int myLabelColumnMode = 2;      //: ColumnWidthType
  int myControlColumnMode = 2;
  int myLabelLeast = 0;           //: the widest row label with its margins: the label column's least width
  int myHeaderLeast = 0;          //: the widest group header with its margins
  int myControlLeast = 0;         //: the control column's least width: GOW_FORM_CONTROL_LEAST, or the
                                  //: widest control's content up to GOW_FORM_CONTROL_MOST

 private:
  struct SavedGroup {
    DYX_String myName;
    uint8_t myExpanded = 1;
  };
  void SaveState();
  void DeleteGroup(GOW_FormGroup* group);
  void ApplyLayout();
  // Measures the row labels, the controls' content and the headers (myLabelLeast,
  // myControlLeast, myHeaderLeast) and gives every group list its columns' least widths.
  void FitColumns();
  // The one-line width of a text in the font (null: the default font), from myLabelExtents
  // or measured once; -1 when it cannot be measured.
  int TextWidth(const GOW_Font* font, const char16_t* text, int length);
  // The label's one-line width: measured once per text and font, then taken from
  // myLabelExtents (a rebuild makes new labels with the same texts); -1 when it cannot be
  // measured.
  int LabelWidth(GOW_Label* label);
  static int ContentWidthOf(GOW_ScrollableComponent* form);
  int GroupAtGlyph(int y) const;
  void SetHotGlyph(int group);
  // A row control that failed to join its row goes.
  template <typename T>
  T* Joined(T* control, bool added);

  // Scrolls the form so that a group list's row is in view (the Tab order goes there).
  static void RevealRow(GOW_ComponentList* list, int row, void* data);
  // The same for the row of a row control.
  void RevealControl(GOW_Component* control);

  DYX_GrowingArray<SavedGroup*, 8> mySavedGroups;
  GOW_Font* myHeaderFont = nullptr;             //: one reference to the headers' bold font
  int mySavedScroll = 0;
  const void* mySavedFocusVariable = nullptr;  //: during a rebuild: the focused row's variable
  GOW_Component* myFocusTarget = nullptr;       //: afterwards: the control to focus
  uint8_t myPlacing = 0;
  struct Extent {
    int myWidth = 0;
    int myHeight = 0;
  };
  // Row label extents by font and text (the key starts with the font's style and height).
  std::unordered_map<std::u16string, Extent> myLabelExtents;
  // Keeps a measured extent; a full map starts over (at most kMostExtents are kept).
  void KeepExtent(std::u16string key, Extent extent);
};
