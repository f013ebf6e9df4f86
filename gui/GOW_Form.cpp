// GOW_Form: groups of label + control rows, their layout below each other, the expand
// glyphs, and the state kept through a rebuild.
#include "gui/GOW_Form.h"

#include <algorithm>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Scale.h"
#include "platform/PLT_Window.h"

namespace {

// Headers and row labels: the default font's height + 8, margins 4 and 2.
constexpr int kLabelExtra = 8;
constexpr int kLabelMarginX = 4;
constexpr int kLabelMarginY = 2;

// A row's label and the control a typed row makes get their windows when the row first
// comes into view: a long form makes the windows of the rows in view only.
constexpr uint32_t kRowStyle = uint32_t(GOW_STYLE_HIDDEN) | uint32_t(GOW_STYLE_WINDOW_ON_SHOW);
// Row labels and text rows: the list gives them their column's width.
constexpr uint32_t kRowLabelStyle = kRowStyle | uint32_t(GOW_STYLE_NO_AUTO_ANCHORS);
constexpr int kRowLabelWidth = 1;

// The style bits a form edit always has: selected on focus, client edge, made hidden (the
// list shows it in its cell).
constexpr uint32_t kFormEditStyle = uint32_t(GOW_EDIT_SELECT_ON_FOCUS) | uint32_t(GOW_STYLE_CLIENT_EDGE) | kRowStyle;

int LabelHeight() { return gGuiSystem && gGuiSystem->myDefaultFont ? gGuiSystem->myDefaultFont->myHeight + kLabelExtra : 26; }

// Puts a child of the form at its place without relaying the form out.
void Place(GOW_Component* c, int left, int top, int right, int height, bool visible) {
  c->myLeft = left;
  c->myTop = top;
  c->myRight = right;
  c->myBottom = top + height;
  if (visible) c->Show(true);
  c->UpdatePosition();
  if (!visible) c->Show(false);
}

bool IsComponentList(const GOW_Component* c) { return c && c->myKind == GOW_KIND_COMPONENT_LIST; }

}  // namespace

GOW_Form::GOW_Form() : GOW_ScrollableComponent(GOW_KIND_FORM) {}

GOW_Form::~GOW_Form() {
  DYX_GrowingArray<GOW_FormGroup*, 8> groups(static_cast<DYX_GrowingArray<GOW_FormGroup*, 8>&&>(myGroups));
  for (GOW_FormGroup* group : groups) DeleteGroup(group);
  mySavedGroups.DeleteAll();
  if (myHeaderFont) myHeaderFont->Release();
}

GOW_Form* GOW_Form::Create(uint32_t style, GOW_Core* parent) {
  auto* form = new (std::nothrow) GOW_Form();
  if (!form) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!form->CreateScrollWindow(parent, GOW_CLASS_COMPONENT, 0, 0, 0, 0, style) ||
      !form->Attach(parent, 0, 0, 0, 0, style, nullptr)) {
    delete form;
    return nullptr;
  }
  // The headers' bold font stays while the form lives: a rebuild that deletes every header
  // would otherwise let the shared font go and make it again.
  form->myHeaderFont = GOW_System::GetFont(GOW_FONT_BOLD);
  form->myContentWidthCallback = ContentWidthOf;
  if (!(style & GOW_STYLE_HIDDEN)) form->Show(true);
  return form;
}

void GOW_Form::DeleteGroup(GOW_FormGroup* group) {
  if (!group) return;
  if (myFocusTarget && group->myList) myFocusTarget = nullptr;
  delete group->myHeader;
  delete group->myList;
  delete group;
}

// ---- Groups and rows ----------------------------------------------------------------------------

GOW_FormGroup* GOW_Form::FindOrAddGroup(const char16_t* name, GOW_Component* component) {
  for (GOW_FormGroup* group : myGroups) {
    if (group->myName.Equals(name ? name : u"")) return group;
  }
  auto* group = new (std::nothrow) GOW_FormGroup();
  if (!group || !group->myName.Assign(name ? name : u"")) {
    delete group;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (component) {
    group->myList = component;
    group->myListHeight = component->myHeight;
  } else {
    uint32_t style = GOW_STYLE_HIDDEN | GOW_STYLE_NO_AUTO_ANCHORS | GOW_STYLE_NO_SCROLL;
    GOW_ComponentList* list = GOW_ComponentList::Create(this, 2, 0, 0, style);
    if (!list) {
      delete group;
      return nullptr;
    }
    list->SetColumnWidth(0, myLabelColumnMode, myLabelColumnWidth);
    list->SetColumnWidth(1, myControlColumnMode, myControlColumnWidth);
    // The form shows the rows in its view (ApplyLayout); none before the first layout.
    list->SetShownBand(0, 0);
    list->myRevealRow = RevealRow;
    list->myRevealData = this;
    group->myList = list;
    group->myListHeight = list->myContentHeight;
  }
  group->myHeaderHeight = LabelHeight();
  group->myHeader = GOW_Label::Create(this, group->myName.Str(), GOW_FORM_GLYPH_COLUMN, 0, 0, group->myHeaderHeight,
                                      GOW_STYLE_HIDDEN | GOW_STYLE_NO_AUTO_ANCHORS, kLabelMarginX, kLabelMarginY);
  if (!group->myHeader || !myGroups.Append(group)) {
    if (component) group->myList = nullptr;  // the caller's: it keeps it
    DeleteGroup(group);
    return nullptr;
  }
  group->myHeader->SetFont(GOW_COLOUR_DEFAULT, GOW_System::GetFont(GOW_FONT_BOLD));
  myContentHeight += group->myHeaderHeight + group->myListHeight;
  myLaidOut = 0;
  return group;
}

bool GOW_Form::AddRow(const char16_t* label, const void* variable, uint32_t tipId, const char16_t* groupName,
                      uint32_t style, GOW_Component* control) {
  GOW_FormGroup* group = FindOrAddGroup(groupName, nullptr);
  if (!group || !control) return false;
  if (!IsComponentList(group->myList)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  auto* list = static_cast<GOW_ComponentList*>(group->myList);
  GOW_Label* name = GOW_Label::Create(list, label, 0, 0, kRowLabelWidth, LabelHeight(), kRowLabelStyle, kLabelMarginX,
                                      kLabelMarginY);
  if (!name) return false;
  // The list places the control in its cell from now on.
  control->myRightAnchor = GOW_Anchor{};
  control->myBottomAnchor = GOW_Anchor{};
  uint32_t tipKinds = style & (GOW_STYLE_TOOLTIP | GOW_STYLE_HELP);
  if (tipKinds && (!name->SetTipId(tipKinds, tipId) || !control->SetTipId(tipKinds, tipId))) {
    delete name;
    return false;
  }
  GOW_Component* cells[2] = {name, control};
  if (!group->myRows.Append(GOW_FormRow{control, variable}) || !list->AddRow(cells, 2)) {
    if (group->myRows.Count() > 0 && group->myRows[group->myRows.Count() - 1].myControl == control) {
      group->myRows.RemoveAt(group->myRows.Count() - 1);
    }
    delete name;
    return false;
  }
  int height = (name->myHeight > control->myHeight ? name->myHeight : control->myHeight) + list->myRowSpacing;
  group->myListHeight += height;
  if (group->myExpanded) myContentHeight += height;
  myLaidOut = 0;
  return true;
}

template <typename T>
T* GOW_Form::Joined(T* control, bool added) {
  if (added) return control;
  delete control;
  return nullptr;
}

// The list a typed row makes its control in (the group made when missing).
static GOW_Core* RowParent(GOW_Form* form, const char16_t* group) {
  GOW_FormGroup* g = form->FindOrAddGroup(group, nullptr);
  if (!g) return nullptr;
  if (!IsComponentList(g->myList)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  return g->myList;
}

GOW_Label* GOW_Form::AddTextRow(const char16_t* group, const char16_t* label, const char16_t* value) {
  GOW_Core* list = RowParent(this, group);
  if (!list) return nullptr;
  GOW_Label* text = GOW_Label::Create(list, value, 0, 0, kRowLabelWidth, LabelHeight(), kRowLabelStyle, kLabelMarginX,
                                      kLabelMarginY);
  if (!text) return nullptr;
  return Joined(text, AddRow(label, nullptr, 0, group, 0, text));
}

GOW_Edit* GOW_Form::AddEditRow(const char16_t* label, char16_t* buffer, int size, const char16_t* group,
                               uint32_t style, GOW_EditValidatorFn validator, void* validatorData, uint32_t tipId) {
  GOW_Core* list = RowParent(this, group);
  if (!list) return nullptr;
  GOW_Edit* edit = GOW_Edit::Create(style | kFormEditStyle, GOW_EDIT_TEXT, list, 0, 0, 100, 0);
  if (!edit) return nullptr;
  edit->myValidator = validator;
  edit->myValidatorData = validatorData;
  // A row's edit is called by its label when it refuses a text.
  if (!edit->BindText(size, buffer) || !edit->SetFieldLabel(label)) return Joined(edit, false);
  return Joined(edit, AddRow(label, buffer, tipId, group, style, edit));
}

GOW_Edit* GOW_Form::AddNumberRow(const char16_t* label, uint32_t* number, int base, const char* valueList, int digits,
                                 GOW_EditValidatorFn validator, void* validatorData, const char16_t* group,
                                 uint32_t style, uint32_t tipId) {
  GOW_Core* list = RowParent(this, group);
  if (!list) return nullptr;
  uint32_t editStyle = kFormEditStyle | (style & GOW_EDIT_RANGE_TOOLTIP);
  int kind = base == 16 ? GOW_EDIT_HEXADECIMAL : GOW_EDIT_DECIMAL;
  GOW_Edit* edit = GOW_Edit::Create(editStyle, kind, list, 0, 0, 100, 0);
  if (!edit) return nullptr;
  edit->myValidator = validator;
  edit->myValidatorData = validatorData;
  if (!edit->BindNumber(number, valueList, digits) || !edit->SetFieldLabel(label)) return Joined(edit, false);
  return Joined(edit, AddRow(label, number, tipId, group, style, edit));
}

GOW_ComboBox* GOW_Form::AddComboRow(const char16_t* label, int* key, const char16_t* group,
                                    const GOW_FormComboItem* items, int itemCount, uint32_t style,
                                    GOW_ComboChangeFn callback, void* callbackData, uint32_t tipId) {
  GOW_Core* list = RowParent(this, group);
  if (!list) return nullptr;
  GOW_ComboBox* combo = GOW_ComboBox::Create(style | kRowStyle, 100, list);
  if (!combo) return nullptr;
  for (int i = 0; i < itemCount; ++i) {
    if (!combo->AddItem(items[i].myKey, GOW_COLOUR_DEFAULT, items[i].myText)) return Joined(combo, false);
  }
  combo->myBoundKey = key;
  combo->myChangeCallback = callback;
  combo->myChangeData = callbackData;
  // A key that no item has shows the first item.
  if (key && itemCount > 0) {
    DYX_QuietScope quiet;
    if (!combo->SelectByKey(*key)) combo->SelectByKey(items[0].myKey);
  }
  return Joined(combo, AddRow(label, key, tipId, group, style, combo));
}

GOW_CheckBox* GOW_Form::AddCheckRow(const char16_t* group, uint8_t* value, const char16_t* label, uint32_t style,
                                    GOW_CheckVetoFn callback, void* callbackData, uint32_t tipId) {
  GOW_Core* list = RowParent(this, group);
  if (!list) return nullptr;
  GOW_CheckBox* box = GOW_CheckBox::Create(list, value && *value, 0, style | kRowStyle);
  if (!box) return nullptr;
  box->myBoundBool = value;
  box->myVeto = callback;
  box->myVetoData = callbackData;
  return Joined(box, AddRow(label, value, tipId, group, style, box));
}

GOW_Component* GOW_Form::FindControl(const void* variable) const {
  if (!variable) return nullptr;
  for (const GOW_FormGroup* group : myGroups) {
    for (const GOW_FormRow& row : group->myRows) {
      if (row.myVariable == variable) return row.myControl;
    }
  }
  return nullptr;
}

void GOW_Form::SetColumnWidth(int column, int percent) {
  if (column == 0) {
    myLabelColumnWidth = percent;
    myLabelColumnMode = GOW_WIDTH_PERCENT;
  } else {
    myControlColumnWidth = percent;
    myControlColumnMode = GOW_WIDTH_PERCENT;
  }
  for (GOW_FormGroup* group : myGroups) {
    if (IsComponentList(group->myList)) {
      auto* list = static_cast<GOW_ComponentList*>(group->myList);
      list->SetColumnWidth(column, GOW_WIDTH_PERCENT, percent);
      list->LayoutColumns(true);
    }
  }
}

// ---- Rebuilding ---------------------------------------------------------------------------------

void GOW_Form::SaveState() {
  // An emptied form has no state of its own: a rebuild that empties it at several steps
  // (page reset, page build, grid build) keeps what the first step saved, not scroll 0.
  if (!myGroups.Count()) return;
  mySavedGroups.DeleteAll();
  mySavedFocusVariable = nullptr;
  GOW_Component* focused = myDialog ? myDialog->myFocusedComponent : nullptr;
  for (GOW_FormGroup* group : myGroups) {
    for (const GOW_FormRow& row : group->myRows) {
      if (focused && row.myControl == focused) mySavedFocusVariable = row.myVariable;
    }
    auto* saved = new (std::nothrow) SavedGroup();
    if (!saved || !saved->myName.Assign(group->myName.Str()) || !mySavedGroups.Append(saved)) {
      delete saved;
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      continue;
    }
    saved->myExpanded = group->myExpanded;
  }
  mySavedScroll = myScrollY;
}

void GOW_Form::RemoveAll(bool keepState) {
  if (keepState) SaveState();
  myFocusTarget = nullptr;
  DYX_GrowingArray<GOW_FormGroup*, 8> groups(static_cast<DYX_GrowingArray<GOW_FormGroup*, 8>&&>(myGroups));
  for (GOW_FormGroup* group : groups) DeleteGroup(group);
  myHotGlyph = -1;
  myLaidOut = 0;
  if (myContentHeight != 0) {
    myContentHeight = 0;
    UpdateScrollBars();
  }
}

void GOW_Form::Refresh(bool focus) {
  if (focus) {
    for (const SavedGroup* saved : mySavedGroups) {
      for (int i = 0; i < myGroups.Count(); ++i) {
        if (myGroups[i]->myName.Equals(saved->myName.Str()) && myGroups[i]->myExpanded != saved->myExpanded) {
          ToggleGroup(i, false);
        }
      }
    }
    myFocusTarget = FindControl(mySavedFocusVariable);
    int largest = myContentHeight - myViewportHeight;
    myScrollY = largest <= 0 ? 0 : (mySavedScroll < 0 ? 0 : (mySavedScroll > largest ? largest : mySavedScroll));
  }
  FitColumns();
  if (myVisible) {
    if (!UpdateScrollBars()) OnScrolled(GOW_SCROLLED_VIEWPORT);
    Invalidate();
  }
  myLaidOut = 1;
  if (focus && myFocusTarget) {
    // A row that the rebuild moved out of view comes into view for the focus.
    if (!myFocusTarget->myVisible && myVisible) RevealControl(myFocusTarget);
    myFocusTarget->TakeFocus();
  }
}

void GOW_Form::ToggleGroup(int index, bool relayout) {
  GOW_FormGroup* group = Group(index);
  if (!group) return;
  group->myExpanded = !group->myExpanded;
  if (group->myList) group->myList->Show(group->myExpanded && myVisible);
  myContentHeight += group->myExpanded ? group->myListHeight : -group->myListHeight;
  if (!relayout) return;
  if (!UpdateScrollBars()) OnScrolled(GOW_SCROLLED_VIEWPORT);
  Invalidate();
}

// ---- Layout and painting --------------------------------------------------------------------------

void GOW_Form::OnScrolled(uint32_t what) {
  GOW_ScrollableComponent::OnScrolled(what);
  ApplyLayout();
}

void GOW_Form::FitColumns() {
  myLabelLeast = 0;
  myHeaderLeast = 0;
  int widestControl = 0;
  for (GOW_FormGroup* group : myGroups) {
    GOW_Label* header = group->myHeader;
    if (header && (header->myTextMeasured || header->MeasureText())) {
      int width = header->myTextWidth + 2 * header->myHorizontalMargin;
      if (width > myHeaderLeast) myHeaderLeast = width;
    }
    if (!IsComponentList(group->myList)) continue;
    auto* rows = static_cast<GOW_ComponentList*>(group->myList);
    for (const GOW_ComponentListRow* row : rows->myRows) {
      GOW_Component* name = row->myCells[0].myComponent;
      if (name && name->myKind == GOW_KIND_LABEL) {
        auto* label = static_cast<GOW_Label*>(name);
        int text = LabelWidth(label);
        int width = text + 2 * label->myHorizontalMargin;
        if (text >= 0 && width > myLabelLeast) myLabelLeast = width;
      }
      if (rows->ColumnCount() < 2) continue;
      int control = ContentWidth(row->myCells[1].myComponent) + row->myCells[1].myLeftOffset;
      if (control > widestControl) widestControl = control;
    }
  }
  // Every group's columns line up: the same least widths for all.
  myControlLeast = std::clamp(widestControl, PLT_Scaled(GOW_FORM_CONTROL_LEAST), PLT_Scaled(GOW_FORM_CONTROL_MOST));
  for (GOW_FormGroup* group : myGroups) {
    if (!IsComponentList(group->myList)) continue;
    auto* list = static_cast<GOW_ComponentList*>(group->myList);
    list->SetColumnMinimumWidth(0, myLabelLeast);
    list->SetColumnMinimumWidth(1, myControlLeast);
    if (list->myColumnLayoutPending) list->LayoutColumns(true);
  }
  myContentWidth = NeededWidth();
}

namespace {

// The key of a text's extent: the font's style and height, then the text.
std::u16string ExtentKey(const GOW_Font* font, const char16_t* text, int length) {
  std::u16string key;
  key.reserve(size_t(length) + 2);
  key.push_back(char16_t(font ? font->myStyle : 0));
  key.push_back(char16_t(font ? font->myHeight : 0));
  key.append(text, size_t(length));
  return key;
}

// Measured extents kept at most: a form rebuilt with other texts again and again starts over.
constexpr size_t kMostExtents = 4096;

// An edit's text lies inside its edge and the control's own margins (two pixels and the
// caret on each side).
constexpr int kEditTextMargins = 6;

}  // namespace

int GOW_Form::LabelWidth(GOW_Label* label) {
  // A long form's labels out of view have no window and are not measured yet: their widths
  // come from the texts measured before, so that a rebuild measures only new texts.
  const GOW_Font* font = label->myFont ? label->myFont : (gGuiSystem ? gGuiSystem->myDefaultFont : nullptr);
  std::u16string key = ExtentKey(font, label->myText.Str(), label->myTextLength);
  if (!label->myTextMeasured) {
    auto known = myLabelExtents.find(key);
    if (known != myLabelExtents.end()) {
      label->SetMeasuredExtent(known->second.myWidth, known->second.myHeight);
      return known->second.myWidth;
    }
    if (!label->MeasureText()) return -1;
  }
  KeepExtent(std::move(key), Extent{label->myTextWidth, label->myLineHeight});
  return label->myTextWidth;
}

int GOW_Form::TextWidth(const GOW_Font* font, const char16_t* text, int length) {
  if (!font && gGuiSystem) font = gGuiSystem->myDefaultFont;
  if (!text || length <= 0) return 0;
  std::u16string key = ExtentKey(font, text, length);
  auto known = myLabelExtents.find(key);
  if (known != myLabelExtents.end()) return known->second.myWidth;
  GOW_TextMeasure measure(font, nullptr);
  Extent extent;
  if (!measure.Measure(text, length, &extent.myWidth, &extent.myHeight)) return -1;
  KeepExtent(std::move(key), extent);
  return extent.myWidth;
}

void GOW_Form::KeepExtent(std::u16string key, Extent extent) {
  if (myLabelExtents.size() >= kMostExtents && !myLabelExtents.count(key)) myLabelExtents.clear();
  myLabelExtents.insert_or_assign(std::move(key), extent);
}

int GOW_Form::ContentWidth(GOW_Component* control) {
  if (!control) return 0;
  switch (control->myKind) {
    case GOW_KIND_COMBO_BOX: {
      auto* combo = static_cast<GOW_ComboBox*>(control);
      int widest = 0;
      for (int i = 0; i < combo->ItemCount(); ++i) {
        const GOW_ComboItem* item = combo->Item(i);
        bool images = false;
        for (int k = 0; k < item->myLength && !images; ++k) images = item->Text()[k] == GOW_COMBO_IMAGE_MARK;
        int width = images ? combo->MeasureItem(item)
                           : GOW_ComboBox::TextItemWidth(TextWidth(nullptr, item->Text(), item->myLength));
        if (width > widest) widest = width;
      }
      return widest > 0 ? combo->FaceWidth(widest) : 0;
    }
    case GOW_KIND_PATH_EDIT:
      // A path scrolls in its edit (which completes it); it does not widen the column.
      return 0;
    case GOW_KIND_EDIT: {
      const char16_t* text = static_cast<GOW_Edit*>(control)->Text();
      int width = TextWidth(nullptr, text, int(DYX_WLen(text)));
      if (width <= 0) return 0;
      int edge = (control->myStyle & GOW_STYLE_CLIENT_EDGE) ? 2 * GetSystemMetrics(SM_CXEDGE) : 0;
      return width + edge + PLT_Scaled(kEditTextMargins);
    }
    case GOW_KIND_LABEL: {
      auto* label = static_cast<GOW_Label*>(control);
      int width = LabelWidth(label);
      return width > 0 ? width + 2 * label->myHorizontalMargin : 0;
    }
    case GOW_KIND_CONTAINER: {
      // A child stretched to the container's right edge needs its content between its left
      // and the gap it keeps there; a child hanging from the right edge (a row's buttons)
      // lies in a sibling's gap; any other keeps its own place and size.
      auto* box = static_cast<GOW_Container*>(control);
      int need = 0;
      for (GOW_Component* child : box->myChildren) {
        if (child->myLeftAnchor.mySource == &box->myWidth) continue;
        int right = child->myRight;
        if (child->myRightAnchor.mySource == &box->myWidth)
          right = child->myLeft + ContentWidth(child) - child->myRightAnchor.myOffset;
        if (right > need) need = right;
      }
      return need;
    }
    default:
      return 0;
  }
}

int GOW_Form::NeededWidth() const {
  if (!myGroups.Count()) return 0;
  int spacing = 2;
  for (const GOW_FormGroup* group : myGroups) {
    if (IsComponentList(group->myList)) spacing = static_cast<GOW_ComponentList*>(group->myList)->myColumnSpacing;
  }
  const int control = myControlLeast > 0 ? myControlLeast : PLT_Scaled(GOW_FORM_CONTROL_LEAST);
  int rows = myLabelLeast + control + 3 * spacing;
  return GOW_FORM_GLYPH_COLUMN + (rows > myHeaderLeast ? rows : myHeaderLeast);
}

int GOW_Form::ContentWidthOf(GOW_ScrollableComponent* form) { return static_cast<GOW_Form*>(form)->NeededWidth(); }

void GOW_Form::RevealRow(GOW_ComponentList* list, int row, void* data) {
  auto* form = static_cast<GOW_Form*>(data);
  int top = 0;
  for (const GOW_FormGroup* group : form->myGroups) {
    top += group->myHeaderHeight;
    if (group->myList == list) {
      int rowTop = 0;
      int rowHeight = 0;
      list->GetRowExtent(row, &rowTop, &rowHeight);
      form->EnsureVisible(GOW_SCROLL_VERTICAL, top + rowTop, top + rowTop + rowHeight);
      return;
    }
    if (group->myExpanded) top += group->myListHeight;
  }
}

void GOW_Form::RevealControl(GOW_Component* control) {
  for (GOW_FormGroup* group : myGroups) {
    if (!group->myExpanded || !IsComponentList(group->myList)) continue;
    auto* list = static_cast<GOW_ComponentList*>(group->myList);
    for (int32_t r = 0; r < list->myRows.Count(); ++r) {
      if (list->myRows[r]->myCells[1].myComponent != control) continue;
      RevealRow(list, r, this);
      return;
    }
  }
}

void GOW_Form::ApplyLayout() {
  if (myPlacing) return;
  myPlacing = 1;
  GOW_RedrawFreeze freeze(myDialog, myWindow);
  int y = -myScrollY;
  // A form narrower than its groups need scrolls sideways: everything moves with it.
  const int left = GOW_FORM_GLYPH_COLUMN - myScrollX;
  const int right = (myContentWidth > myViewportWidth ? myContentWidth : myViewportWidth) - myScrollX;
  for (GOW_FormGroup* group : myGroups) {
    Place(group->myHeader, left, y, right, group->myHeaderHeight, y < myViewportHeight);
    y += group->myHeaderHeight;
    if (!group->myList) continue;
    if (group->myExpanded) {
      // The list's rows in the form's view are the ones it shows.
      if (IsComponentList(group->myList)) {
        static_cast<GOW_ComponentList*>(group->myList)
            ->SetShownBand(y < 0 ? -y : 0, myViewportHeight - y > 0 ? myViewportHeight - y : 0);
      }
      Place(group->myList, left, y, right, group->myListHeight, y < myViewportHeight);
      y += group->myListHeight;
    } else {
      group->myList->Show(false);
    }
  }
  myPlacing = 0;
}

int GOW_Form::GroupAtGlyph(int y) const {
  int top = -myScrollY;
  for (int i = 0; i < myGroups.Count(); ++i) {
    const GOW_FormGroup* group = myGroups[i];
    // The hit row is the glyph's own 16 pixels, centred on the header as it is drawn.
    int glyphTop = top + (group->myHeaderHeight - GOW_FORM_GLYPH_COLUMN) / 2;
    if (y >= glyphTop && y < glyphTop + GOW_FORM_GLYPH_COLUMN) return i;
    top += group->myHeaderHeight + (group->myExpanded ? group->myListHeight : 0);
  }
  return -1;
}

void GOW_Form::SetHotGlyph(int group) {
  if (group == myHotGlyph) return;
  myHotGlyph = group;
  if (!myWindow) return;
  RECT column{-myScrollX, 0, GOW_FORM_GLYPH_COLUMN - myScrollX, myViewportHeight};
  InvalidateRect(myWindow, &column, TRUE);
}

void GOW_Form::Paint(HDC dc, const RECT*) {
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  int top = -myScrollY;
  for (int i = 0; i < myGroups.Count() && top < myViewportHeight; ++i) {
    const GOW_FormGroup* group = myGroups[i];
    int glyphTop = top + (group->myHeaderHeight - GOW_FORM_GLYPH_COLUMN) / 2;
    if (glyphTop + GOW_FORM_GLYPH_COLUMN > 0) {
      uint32_t state = group->myExpanded ? uint32_t(GOW_ELEMENT_OPENED) : 0u;
      if (i == myHotGlyph) state |= GOW_ELEMENT_HOT;
      DrawThemedElement(GOW_FORM_GLYPH_COLUMN, glyphTop, -myScrollX, dc, themes, GOW_ELEMENT_TREE_GLYPH, state,
                        GOW_FORM_GLYPH_COLUMN, myWindow);
    }
    top += group->myHeaderHeight + (group->myExpanded ? group->myListHeight : 0);
  }
}

void GOW_Form::OnMouse(int x, int y, int type, uint32_t state) {
  switch (type) {
    case GOW_MOUSE_MOVE:
      SetHotGlyph(x + myScrollX < GOW_FORM_GLYPH_COLUMN ? GroupAtGlyph(y) : -1);
      break;
    case GOW_MOUSE_LEAVE:
      SetHotGlyph(-1);
      break;
    case GOW_MOUSE_LEFT_DOWN:
      if (x + myScrollX < GOW_FORM_GLYPH_COLUMN) {
        int group = GroupAtGlyph(y);
        if (group >= 0) ToggleGroup(group, true);
      }
      break;
    default:
      GOW_ScrollableComponent::OnMouse(x, y, type, state);
      break;
  }
}

// ---- Children: Tab order, collecting, enabling, ticking ----------------------------------------------

bool GOW_Form::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  for (GOW_FormGroup* group : myGroups) {
    GOW_Component* list = group->myList;
    if (!list || !group->myExpanded) continue;
    if (!list->myVisible && !(flags & GOW_COLLECT_HIDDEN)) continue;
    if (!list->myEnabled && !(flags & GOW_COLLECT_DISABLED)) continue;
    if (!out.Append(list)) return false;
    if ((flags & GOW_COLLECT_RECURSIVE) && !list->CollectChildren(out, flags)) return false;
  }
  return true;
}

GOW_Component* GOW_Form::NextTabStop(GOW_Component* after) {
  if (!after) return this;
  int start = 0;
  for (int i = 0; i < myGroups.Count(); ++i) {
    if (myGroups[i]->myList == after) start = i + 1;
  }
  for (int i = start; i < myGroups.Count(); ++i) {
    GOW_Component* list = myGroups[i]->myList;
    // An expanded group's list is hidden while it lies below the view: its rows come into
    // view as the Tab order reaches them.
    if (list && myGroups[i]->myExpanded && (list->myVisible || IsComponentList(list))) return list->NextTabStop(nullptr);
  }
  return myParent ? myParent->NextTabStop(this) : nullptr;
}

void GOW_Form::Enable(bool enabled) {
  for (GOW_FormGroup* group : myGroups) {
    for (const GOW_FormRow& row : group->myRows) {
      if (row.myControl && !row.myControl->myAlwaysEnabled) row.myControl->Enable(enabled);
    }
  }
}

void GOW_Form::Tick() {
  if (!myLaidOut && myVisible) Refresh(false);
  // The bounds are read again at every step: a row's tick may rebuild the form.
  for (int i = 0; i < myGroups.Count(); ++i) {
    GOW_FormGroup* group = myGroups[i];
    if (group->myHeader) group->myHeader->Tick();
    if (group->myList) group->myList->Tick();
  }
}
