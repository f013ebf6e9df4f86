// ObjectAccessPanel: the object tree with its items filled on expansion, the page of the
// selected object, the value edit's typing test and commit, and the online Read and Write
// on the panel's worker, with the value and file-name caches.
#include "views/ObjectAccessPanel.h"

#include <new>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/CiaProfileDatabase.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/EdsReferenceData.h"
#include "eds/ValueText.h"
#include "app/RIV_View.h"
#include "canopen/Application.h"
#include "canopen/ModuleReport.h"
#include "canopen/OnlineRun.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_PathEdit.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_Theme.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Scale.h"
#include "views/ObjectAccessValue.h"
#include "views/ValueEntry.h"

namespace {

constexpr uint32_t kDomain = 15;
// Read and Write are at least this large and as large as their texts need; they stand
// kButtonGap above the pane's bottom, the second kButtonGap right of the first, and the
// grid ends kButtonGap above them.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 5;
constexpr int kButtonTextPadding = 8;  // room beside the text within the theme's margins
constexpr int kSplitterWidth = 4;

// The generic access's choice of data types, in the order offered.
constexpr uint32_t kGenericDataTypes[] = {1, 2, 3, 16, 4, 18, 19, 20, 21, 5, 6, 22, 7,
                                          24, 25, 26, 27, 8, 17, 9, 11, 10, 14, 12, 13, 15};

bool IsStructured(const EdsObjectInfo& info) {
  return info.myObjectType == OBJECT_CODE_ARRAY || info.myObjectType == OBJECT_CODE_RECORD ||
         info.myObjectType == OBJECT_CODE_DEFSTRUCT;
}

uint32_t ObjectItemValue(uint32_t index, uint32_t nodeId) { return index << 16 | nodeId; }
uint32_t SubObjectItemValue(uint32_t index, uint32_t subIndex, uint32_t nodeId) {
  return index << 16 | subIndex << 8 | kObjectAccessSubObjectBit | nodeId;
}

// The size the button's text needs, never below the least size.
SIZE ButtonSize(GOW_Button* button) {
  int textWidth = 0, textHeight = 0;
  GOW_TextMeasure measure(gGuiSystem ? gGuiSystem->myDefaultFont : nullptr, button->myWindow);
  measure.Measure(button->myText.Str(), -1, &textWidth, &textHeight);
  int left = 0, top = 0, right = 0, bottom = 0;
  GOW_GetElementMargins(GOW_ELEMENT_PUSH_BUTTON, button->myDialog ? &button->myDialog->myThemes : nullptr, &left,
                        &top, &right, &bottom);
  // The face draws its text inside the margins less one pixel on each side.
  const int width = textWidth + left + right + 2 + kButtonTextPadding;
  const int height = textHeight + top + bottom + 2;
  return SIZE{width > kButtonWidth ? width : kButtonWidth, height > kButtonHeight ? height : kButtonHeight};
}

// Read and Write sized to their texts and placed at the bottom of the pane; the grid's
// bottom above them. Returns the grid's distance from the pane's bottom.
int FitButtons(GOW_Button* read, GOW_Button* write) {
  const SIZE readSize = ButtonSize(read);
  const SIZE writeSize = ButtonSize(write);
  const int height = readSize.cy > writeSize.cy ? readSize.cy : writeSize.cy;
  const int topFromBottom = height + kButtonGap;
  read->myTopAnchor.myOffset = -topFromBottom;
  read->myRightAnchor = GOW_Anchor{&read->myLeft, readSize.cx};
  read->myBottomAnchor = GOW_Anchor{&read->myTop, height};
  write->myTopAnchor.myOffset = -topFromBottom;
  write->myRightAnchor = GOW_Anchor{&write->myLeft, writeSize.cx};
  write->myBottomAnchor = GOW_Anchor{&write->myTop, height};
  read->UpdatePosition();
  write->UpdatePosition();
  return topFromBottom + kButtonGap;
}

}  // namespace

ObjectAccessPanel::ObjectAccessPanel(Application* application, RIV_View* view)
    : myApplication(application), myView(view), myTransfer(application) {}

ObjectAccessPanel::~ObjectAccessPanel() = default;

void ObjectAccessPanel::ShowError() {
  if (myView)
    myView->ShowError(0, nullptr);
  else
    myApplication->ShowError(0, nullptr, nullptr, 0);
}

bool ObjectAccessPanel::IsOnline() const { return myApplication->IsOnline(); }

uint32_t ObjectAccessPanel::CurrentKey() const { return ObjectAccessKey(myNodeId, myIndex, mySubIndex); }

bool ObjectAccessPanel::Create(GOW_Core* parent, bool embedded) {
  myEmbedded = embedded;
  // The tree pane's width is kept in logical pixels and placed in the display's.
  const int treeWidth = PLT_Scaled(mySplitterPos);
  mySplitter = GOW_Splitter::Create(parent, treeWidth, 0, PLT_Scaled(kSplitterWidth), parent->myHeight,
                                    GOW_SPLITTER_VERTICAL, GOW_SPLITTER_KEEP_POSITION);
  if (!mySplitter) return false;
  mySplitter->myLeftAnchor = GOW_Anchor{&myOrigin, treeWidth};
  mySplitter->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};
  mySplitter->SetLimits(nullptr, PLT_Scaled(100), &parent->myWidth, PLT_Scaled(200));

  myTree = GOW_Tree::Create(parent, treeWidth);
  if (!myTree) return false;
  myTree->myRightAnchor = GOW_Anchor{&mySplitter->myLeft, 0};
  myTree->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};
  myTree->myExpandCallback = OnExpand;
  myTree->myExpandData = this;

  int formBottom = 0;
  if (!embedded) {
    myReadButton = GOW_Button::Create(parent, DYX_GetText("LOC_OBJECTACCESS_READ"), 0, kButtonWidth, kButtonHeight,
                                      GOW_STYLE_NO_AUTO_ANCHORS);
    myWriteButton = GOW_Button::Create(parent, DYX_GetText("LOC_OBJECTACCESS_WRITE"), 0, kButtonWidth,
                                       kButtonHeight, GOW_STYLE_NO_AUTO_ANCHORS);
    if (!myReadButton || !myWriteButton) return false;
    myReadButton->myLeftAnchor = GOW_Anchor{&mySplitter->myRight, 10};
    myReadButton->myTopAnchor = GOW_Anchor{&parent->myHeight, 0};
    myWriteButton->myLeftAnchor = GOW_Anchor{&myReadButton->myRight, kButtonGap};
    myWriteButton->myTopAnchor = GOW_Anchor{&parent->myHeight, 0};
    formBottom = FitButtons(myReadButton, myWriteButton);
  }
  myForm = GOW_Form::Create(0, parent);
  if (!myForm) return false;
  myForm->myLeftAnchor = GOW_Anchor{&mySplitter->myRight, PLT_Scaled(kSplitterWidth)};
  myForm->myTopAnchor = GOW_Anchor{&myOrigin, 0};
  myForm->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myForm->myBottomAnchor = GOW_Anchor{&parent->myHeight, -formBottom};
  myForm->UpdatePosition();
  FillTree(true);
  return true;
}

void ObjectAccessPanel::OnLanguageChanged() {
  if (myReadButton && myWriteButton) {
    myReadButton->SetText(DYX_GetText("LOC_OBJECTACCESS_READ"));
    myWriteButton->SetText(DYX_GetText("LOC_OBJECTACCESS_WRITE"));
    // The new texts get the room they need; the grid follows the buttons' height.
    const int formBottom = FitButtons(myReadButton, myWriteButton);
    if (myForm) {
      myForm->myBottomAnchor.myOffset = -formBottom;
      myForm->UpdatePosition();
    }
  }
  if (!myTree) return;
  FillTree(false);
  BuildPage();
}

void ObjectAccessPanel::Destroy() {
  if (mySplitter) mySplitterPos = PLT_Logical(mySplitter->WantedOffset());
  // A read or write in progress sends nothing more, and what it brings is not wanted.
  if (myTransfer.IsBusy()) myTransfer.Cancel();
  myValueCache.clear();
  myFileNameCache.clear();
  mySplitter = nullptr;
  myTree = nullptr;
  myForm = nullptr;
  myReadButton = nullptr;
  myWriteButton = nullptr;
}

// ---- Tree ----

namespace {

// The expanded node and object items under item, parents before their children: their
// children are added on expansion, so a refill must add them again before the tree's saved
// expansion and selection can find them.
void CollectExpanded(const GOW_TreeItem* item, std::vector<uint32_t>* values) {
  for (const GOW_TreeItem* child : item->myChildren) {
    uint32_t value = uint32_t(child->myValue);
    bool node = value >= 1 && value <= 127;
    bool object = (value >> 16) != 0 && !(value & kObjectAccessSubObjectBit);
    if (!child->myExpanded) continue;
    if (node || object) values->push_back(value);
    CollectExpanded(child, values);
  }
}

}  // namespace

void ObjectAccessPanel::FillTree(bool select) {
  if (!myTree) return;
  RIV_BusyScope busy(myApplication);
  myFillPending = false;
  std::vector<uint32_t> expanded;
  if (!select) {
    myTree->SaveState();
    CollectExpanded(myTree->Root(), &expanded);
  }
  myTree->RemoveAll();
  if (!myEmbedded) myTree->InsertItem(nullptr, DYX_GetText("LOC_OBJECTACCESS_GENERIC_ACCESS"), kObjectAccessGenericItem, 0);
  GOW_TreeItem* root = myTree->InsertItem(nullptr, DYX_GetText("LOC_OBJECTACCESS_OBJECT_DICTIONARY"),
                                          kObjectAccessRootItem, GOW_TREE_INSERT_EXPANDED);
  if (!root) return;
  const CanOpenConfig& project = myApplication->myProject;
  int selectNode = -1;
  for (int32_t i = 0; i < project.myNodes.Count(); ++i) {
    CanOpenDevice* device = project.myNodes[i];
    char16_t id[16];
    char16_t text[256];
    DYX_FormatWide(id, 16, u"%d", int(device->myNodeId));
    if (!DYX_FormatText2(id, device->myName.myText, "LOC_OBJECTACCESS_NODE_NAME", text, 256)) text[0] = 0;
    GOW_TreeItem* item = myTree->InsertItem(root, text, int(device->myNodeId), 0);
    if (!item || !device->myEds) continue;
    AddObjects(item, device->myNodeId, false);
    if (selectNode < 0 && device->mySelectedFlag) selectNode = int(device->myNodeId);
  }
  if (!select) {
    for (uint32_t value : expanded) {
      GOW_TreeItem* item = myTree->Root()->FindByValue(int(value));
      if (!item) continue;  // a node or object that is gone
      if (value <= 127)
        AddObjects(item, value, true);
      else
        AddSubObjects(item, value & 0x7F, value >> 16);
    }
    myTree->RestoreState();
    return;
  }
  if (selectNode >= 0)
    myTree->SelectByValue(selectNode);
  else
    myTree->SelectByValue(myEmbedded ? int(kObjectAccessRootItem) : int(kObjectAccessGenericItem));
}

void ObjectAccessPanel::AddObjects(GOW_TreeItem* nodeItem, uint32_t nodeId, bool all) {
  CanOpenDevice* device = myApplication->myProject.GetNode(nodeId);
  if (!device || !device->myEds) return;
  const EdsFile* eds = device->myEds;
  uint32_t count = eds->ObjectCount();
  uint32_t from = all ? uint32_t(nodeItem->myChildren.Count()) : 0;
  uint32_t to = all ? count : (count ? 1 : 0);
  for (uint32_t i = from; i < to; ++i) {
    uint32_t index = eds->ObjectIndexAt(i);
    EdsObjectInfo info;
    char16_t name[256] = {};
    if (!device->GetObjectInfo(&info, index, -1, false, name)) continue;
    char16_t text[300];
    DYX_FormatWide(text, 300, u"%04X %ls", index, name);
    GOW_TreeItem* item = myTree->InsertItem(nodeItem, text, int(ObjectItemValue(index, nodeId)), 0);
    if (!item || !IsStructured(info)) continue;
    EdsObjectInfo sub;
    if (!device->GetObjectInfo(&sub, index, 0, true, name)) continue;
    DYX_FormatWide(text, 300, u"%04X,%02X %ls", index, uint32_t(sub.mySubIndex), name);
    myTree->InsertItem(item, text, int(SubObjectItemValue(index, sub.mySubIndex, nodeId)), 0);
  }
}

void ObjectAccessPanel::AddSubObjects(GOW_TreeItem* objectItem, uint32_t nodeId, uint32_t index) {
  CanOpenDevice* device = myApplication->myProject.GetNode(nodeId);
  EdsObjectInfo info;
  if (!device || !device->GetObjectInfo(&info, index, -1, false, nullptr)) return;
  for (uint32_t k = uint32_t(objectItem->myChildren.Count()); k < info.mySubNumber; ++k) {
    EdsObjectInfo sub;
    char16_t name[256] = {};
    if (!device->GetObjectInfo(&sub, index, int32_t(k), true, name)) continue;
    char16_t text[300];
    DYX_FormatWide(text, 300, u"%04X,%02X %ls", index, uint32_t(sub.mySubIndex), name);
    myTree->InsertItem(objectItem, text, int(SubObjectItemValue(index, sub.mySubIndex, nodeId)), 0);
  }
}

bool ObjectAccessPanel::OnExpand(GOW_Tree*, GOW_TreeItem* item, bool expanded, void* data) {
  auto* panel = static_cast<ObjectAccessPanel*>(data);
  if (!expanded) return true;
  uint32_t value = uint32_t(item->myValue);
  if (value >= 1 && value <= 127) {
    panel->AddObjects(item, value, true);
  } else if ((value >> 16) != 0 && !(value & kObjectAccessSubObjectBit)) {
    panel->AddSubObjects(item, value & 0x7F, value >> 16);
  }
  return true;
}

// ---- Selection and page ----

void ObjectAccessPanel::OnSelectionChanged() {
  myGenericSelected = false;
  myObjectSelected = false;
  mySubObjectSelected = false;
  myHasInfo = false;
  myDataType = 0;
  uint32_t value = myTree && myTree->mySelected ? uint32_t(myTree->mySelected->myValue) : 0;
  if (value == kObjectAccessGenericItem) {
    myGenericSelected = true;
    myDataType = 5;
    myGenericChanged = true;
  } else if ((value >> 16) != 0) {
    myObjectSelected = true;
    mySubObjectSelected = (value & kObjectAccessSubObjectBit) != 0;
    myNodeId = value & 0x7F;
    myIndex = value >> 16;
    mySubIndex = mySubObjectSelected ? (value >> 8) & 0xFF : 0;
    myHasInfo = myApplication->myProject.GetNodeObjectInfo(myNodeId, &myInfo, myIndex,
                                                           mySubObjectSelected ? int32_t(mySubIndex) : -1);
    if (myHasInfo && !IsStructured(myInfo)) myDataType = myInfo.myDataType;
  }
  myRebuildPage = true;
}

void ObjectAccessPanel::OnGenericChanged() {
  myGenericChanged = false;
  myNodeId = myGenericNode;
  myIndex = myGenericIndex;
  mySubIndex = myGenericSubIndex;
  DYX_SetLastError(0);
  myHasInfo = myApplication->myProject.GetNodeObjectInfo(myNodeId, &myInfo, myIndex, int32_t(mySubIndex));
  if (myHasInfo && !IsStructured(myInfo)) {
    myDataType = myInfo.myDataType;
  } else {
    myHasInfo = false;
    // The node's profile database (the base one without a description) knows the object.
    const CanOpenDevice* device = nullptr;
    int32_t slot = myApplication->myProject.FindNodeSlot(myNodeId);
    if (slot >= 0) device = myApplication->myProject.myNodes[slot];
    uint32_t profile = device && device->myEds ? device->myEds->myDeviceProfile : 0;
    const CiaProfileDatabase* database = gEdsReferenceData ? gEdsReferenceData->GetProfileDatabase(profile) : nullptr;
    const CiaProfileEntry* entry = database ? CiaProfileDatabase::GetEntry(myIndex, int32_t(mySubIndex), database) : nullptr;
    if (entry && entry->myDataType) myDataType = entry->myDataType;
  }
  DYX_SetLastError(0);
  myGenericDataType = int(myDataType);
  myRebuildPage = true;
}

void ObjectAccessPanel::BuildPage() {
  myRebuildPage = false;
  myLastRefusal.clear();
  if (!myForm) return;
  myForm->RemoveAll(true);
  myShowsCachedValue = false;
  if (!myEmbedded) {
    myValueText[0] = 0;
    auto cached = myValueCache.find(CurrentKey());
    if (cached != myValueCache.end() && myDataType != kDomain) {
      const char16_t* text = FormatValueText(cached->second.myBytes.data(), myDataType, uint32_t(myDisplayFormat),
                                             cached->second.myBitLength, myIndex, mySubIndex, nullptr,
                                             REAL_TEXT_EXACT);
      myShowsCachedValue = text != nullptr;
      DYX_WCopy(myValueText, 256, text ? text : DYX_GetText("LOC_EDS_DATATYPE_CANT_DISPLAY_VALUE"));
    }
  }
  const char16_t* sdo = DYX_GetText("LOC_OBJECTACCESS_CATEGORY_SDO");
  if (myObjectSelected) {
    AddInfoRows(sdo);
  } else if (myGenericSelected) {
    myForm->AddNumberRow(DYX_GetText("LOC_OBJECTACCESS_NODE_ID"), &myGenericNode, 10, "1..127", 0, nullptr, nullptr,
                         sdo, 0, 0);
    myForm->AddNumberRow(DYX_GetText("LOC_OBJECTACCESS_INDEX"), &myGenericIndex, 16, "0x1000..0xFFFF", 0, nullptr,
                         nullptr, sdo, 0, 0);
    myForm->AddNumberRow(DYX_GetText("LOC_OBJECTACCESS_SUB_INDEX"), &myGenericSubIndex, 16, "0x0..0xFF", 0, nullptr,
                         nullptr, sdo, 0, 0);
    GOW_FormComboItem items[sizeof kGenericDataTypes / sizeof kGenericDataTypes[0]];
    int count = 0;
    for (uint32_t type : kGenericDataTypes) items[count++] = GOW_FormComboItem{GetDataTypeName(type), int(type)};
    myForm->AddComboRow(DYX_GetText("LOC_OBJECTACCESS_DATA_TYPE"), &myGenericDataType,
                        DYX_GetText("LOC_OBJECTACCESS_CATEGORY_VALUE"), items, count, 0, OnDataTypeChanged, this, 0);
    AddValueRows();
  }
  DYX_WCopy(myCommittedValue, 256, myValueText);
  myForm->Refresh(true);
  UpdateButtons();
}

void ObjectAccessPanel::AddInfoRows(const char16_t* category) {
  char16_t text[64];
  DYX_FormatWide(text, 64, u"0x%X", myIndex);
  myForm->AddTextRow(category, DYX_GetText("LOC_OBJECTACCESS_INDEX"), text);
  if (mySubObjectSelected) {
    DYX_FormatWide(text, 64, u"0x%X", mySubIndex);
    myForm->AddTextRow(category, DYX_GetText("LOC_OBJECTACCESS_SUB_INDEX"), text);
  }
  // A node or object that the project cannot describe shows no more.
  if (!myHasInfo) return;
  const char16_t* name = GetObjectTypeName(myInfo.myObjectType);
  myForm->AddTextRow(category, DYX_GetText("LOC_OBJECTACCESS_OBJECT_TYPE"), name ? name : u"");
  if (myInfo.myObjectType >= OBJECT_CODE_VAR) {
    myForm->AddTextRow(category, DYX_GetText("LOC_OBJECTACCESS_DATA_TYPE"), GetDataTypeName(myInfo.myDataType));
    const char16_t* access = GetAccessTypeName(myInfo.myAccessType);
    if (myInfo.myAccessType != ACCESS_CODE_UNDEFINED)
      myForm->AddTextRow(category, DYX_GetText("LOC_OBJECTACCESS_ACCESS"), access ? access : u"");
  }
  if (IsStructured(myInfo)) return;
  struct Limit {
    const char* myKey;
    const uint8_t* myBytes;
  } limits[] = {{"LOC_OBJECTACCESS_LOW_LIMIT", myInfo.myLowLimit},
                {"LOC_OBJECTACCESS_HIGH_LIMIT", myInfo.myHighLimit},
                {"LOC_OBJECTACCESS_DEFAULT", myInfo.myDefaultValue}};
  for (const Limit& limit : limits) {
    const char16_t* value = nullptr;
    if (limit.myBytes)
      value = FormatValueText(limit.myBytes, myDataType, uint32_t(myDisplayFormat), myInfo.myBitLength, myIndex,
                              mySubIndex, nullptr, REAL_TEXT_EXACT);
    myForm->AddTextRow(category, DYX_GetText(limit.myKey), value ? value : u"N/A");
  }
  if (myEmbedded) {
    CanOpenDevice* device = myApplication->myProject.GetNode(myNodeId);
    if (device)
      device->GetValueText(myIndex, mySubIndex, myDataType, uint32_t(myDisplayFormat), myValueText, REAL_TEXT_EXACT);
  }
  AddValueRows();
}

void ObjectAccessPanel::AddValueRows() {
  const char16_t* category = DYX_GetText("LOC_OBJECTACCESS_CATEGORY_VALUE");
  if (myDataType == 0) return;
  if (myDataType != kDomain) {
    const GOW_FormComboItem formats[] = {{DYX_GetText("LOC_OBJECTACCESS_DISPLAYAS_AUTO"), 3},
                                         {DYX_GetText("LOC_OBJECTACCESS_DISPLAYAS_DEC"), 0},
                                         {DYX_GetText("LOC_OBJECTACCESS_DISPLAYAS_HEX"), 1},
                                         {DYX_GetText("LOC_OBJECTACCESS_DISPLAYAS_BIN"), 2}};
    myForm->AddComboRow(DYX_GetText("LOC_OBJECTACCESS_DISPLAY_AS"), &myDisplayFormat, category, formats, 4, 0,
                        OnDisplayFormatChanged, this, 0);
    bool readOnly = myHasInfo && !IsWritableAccess(myInfo.myAccessType);
    GOW_Edit* edit = myForm->AddEditRow(DYX_GetText("LOC_OBJECTACCESS_VALUE"), myValueText, 256, category,
                                        readOnly ? uint32_t(GOW_EDIT_READ_ONLY) : 0u, ValidateValue, this, 0);
    if (edit) {
      edit->SetFieldName(ValueFieldName(myIndex, mySubIndex).c_str());
      edit->myFilter = FilterValue;
      edit->myFilterData = this;
      edit->myRefused = RefusedValue;
      edit->myRefusedData = this;
    }
    return;
  }
  if (myEmbedded) return;
  auto cached = myFileNameCache.find(CurrentKey());
  std::u16string name = cached != myFileNameCache.end()
                            ? cached->second
                            : ObjectAccessDefaultFileName(myApplication->myVeluntSettings.myExportPath.myText, myNodeId,
                                                          myIndex, mySubIndex);
  DYX_WCopy(myFileName, 512, name.c_str());
  GOW_FormGroup* group = myForm->FindOrAddGroup(category, nullptr);
  if (!group) return;
  GOW_PathEdit* path = GOW_PathEdit::Create(group->myList, myFileName, u"bin");
  if (!path) return;
  path->myRefused = RefusedPath;
  path->myRefusedData = this;
  if (!myForm->AddRow(DYX_GetText("LOC_OBJECTACCESS_FILENAME"), myFileName, 0, category, 0, path)) delete path;
}

void ObjectAccessPanel::UpdateButtons() {
  if (myEmbedded || !myReadButton || !myWriteButton) return;
  bool shown = myDataType != 0;
  myReadButton->Show(shown);
  myWriteButton->Show(shown);
  if (!shown) return;
  uint32_t access = myHasInfo ? myInfo.myAccessType : ACCESS_CODE_RW;
  myButtonsBusy = myTransfer.IsBusy();
  myButtonsOnline = IsOnline();
  myReadButton->Enable(myButtonsOnline && IsReadableAccess(access) && !myButtonsBusy);
  myWriteButton->Enable(myButtonsOnline && IsWritableAccess(access) && !myButtonsBusy);
}

bool ObjectAccessPanel::OnDisplayFormatChanged(GOW_ComboBox*, void* data) {
  static_cast<ObjectAccessPanel*>(data)->myRebuildPage = true;
  return true;
}

bool ObjectAccessPanel::OnDataTypeChanged(GOW_ComboBox*, void* data) {
  auto* panel = static_cast<ObjectAccessPanel*>(data);
  panel->myRebuildPage = true;
  return true;
}

// ---- Value edit ----

bool ObjectAccessPanel::FilterValue(char16_t*, GOW_Edit*, void* data) {
  // Every key is taken as typed (the commit judges the whole text); a new text may be
  // refused anew, and is told so anew.
  static_cast<ObjectAccessPanel*>(data)->myLastRefusal.clear();
  return true;
}

void ObjectAccessPanel::RefusedValue(GOW_Edit* edit, int, void* data) {
  // A text longer than the field is refused whole, said as the value's own refusals are.
  auto* panel = static_cast<ObjectAccessPanel*>(data);
  std::u16string why = edit->myRefusal.Str();
  if (why != panel->myLastRefusal) panel->myPendingRefusal = why;
  panel->myLastRefusal = why;
}

void ObjectAccessPanel::RefusedPath(GOW_Edit* edit, int, void* data) {
  // A file name the path edit refuses (another extension, a folder, a folder that cannot be
  // made) is told as a refused value is, and the name kept shows again, selected.
  static_cast<ObjectAccessPanel*>(data)->myPendingRefusal = edit->myRefusal.Str();
  edit->ShowKeptValue();
}

bool ObjectAccessPanel::ParseValue(std::vector<uint8_t>* bytes, uint32_t* bits, std::u16string* why) {
  // The object's limits are bytes of its own type; read in another type chosen for the
  // generic access they mean other numbers (0x6060's -128..127 as UNSIGNED8 would be
  // 128..127), so that type's range holds then, as it does without the object's facts.
  bool ownType = myHasInfo && myInfo.myDataType == myDataType;
  const uint8_t* low = ownType ? myInfo.myLowLimit : nullptr;
  const uint8_t* high = ownType ? myInfo.myHighLimit : nullptr;
  return CheckEnteredValue(myDataType, myValueText, low, high, myIndex, mySubIndex, kObjectAccessMaxValueBits, bytes,
                           bits, why);
}

void ObjectAccessPanel::ReportRefusal(const std::u16string& why) {
  myApplication->LogLine(RefusalLogLine(why).c_str());
  myApplication->ShowMessageBox(why.c_str(), myView, 0);
}

bool ObjectAccessPanel::ValidateValue(GOW_Edit*, void* data) {
  auto* panel = static_cast<ObjectAccessPanel*>(data);
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  std::u16string why;
  if (panel->ParseValue(&bytes, &bits, &why)) return true;
  // A value that does not fit keeps the old one; the next tick says why, once per text
  // (the edit asks again when it loses the focus).
  DYX_WCopy(panel->myValueText, 256, panel->myCommittedValue);
  if (why != panel->myLastRefusal) panel->myPendingRefusal = why;
  panel->myLastRefusal = why;
  return false;
}

void ObjectAccessPanel::CommitValue() {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  std::u16string why;
  if (!ParseValue(&bytes, &bits, &why)) {
    DYX_WCopy(myValueText, 256, myCommittedValue);
    ReportRefusal(why);
    return;
  }
  DYX_WCopy(myCommittedValue, 256, myValueText);
  myLastRefusal.clear();
  if (myEmbedded) {
    // The bytes checked above are what is stored: the text is not read a second time.
    CanOpenDevice* device = myApplication->myProject.GetNode(myNodeId);
    if (!device || !device->SetValue(myIndex, mySubIndex, bytes.data(), bits)) {
      ShowError();
      myRebuildPage = true;
      return;
    }
    myApplication->RunChangePath(false);
    // The change path asks the tab for a refill, which would rebuild this page a tick later,
    // under the keys typed after the Enter, and drop what they typed. A value changes nothing
    // the tree shows: the page alone is built again, now, before those keys arrive.
    myFillPending = false;
    myRebuildPage = true;
    return;
  }
  CachedValue& cached = myValueCache[CurrentKey()];
  cached.myBitLength = bits;
  cached.myBytes = bytes;
  // The text committed is the value cached until the page shows it in its own form.
  myShowsCachedValue = true;
  myRebuildPage = true;
}

// ---- Online ----

ObjectAccessPanel::Transfer ObjectAccessPanel::SelectedTransfer(bool read) const {
  Transfer transfer;
  transfer.myRead = read;
  transfer.myNodeId = uint8_t(myNodeId);
  transfer.myIndex = uint16_t(myIndex);
  transfer.mySubIndex = uint8_t(mySubIndex);
  transfer.myDataType = myDataType;
  transfer.myFileName = myFileName;
  return transfer;
}

bool ObjectAccessPanel::MayReplaceFile(const char16_t* name) {
  bool exists;
  {
    DYX_QuietScope quiet;  // a file that is not there is the expected answer
    exists = DYX_FileExists(name);
  }
  DYX_SetLastError(0);
  if (!exists) return true;
  const char16_t* args[1] = {name};
  char16_t text[1024];
  if (!DYX_GlobalLocalization ||
      !DYX_GlobalLocalization->FormatText("LOC_OBJECTACCESS_REPLACE_FILE", args, 1, text, 1024))
    DYX_WCopy(text, 1024, name);
  HWND owner = myView ? myApplication->FrameWindowOf(myView) : nullptr;
  // No is the default: an Enter too many keeps the file.
  return MessageBox(owner, text, DYX_GetText("LOC_OBJECTACCESSVIEW_NAME"),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool ObjectAccessPanel::ReadValue() {
  if (myDataType == kDomain && !MayReplaceFile(myFileName)) return false;
  return StartTransfer(SelectedTransfer(true));
}

bool ObjectAccessPanel::WriteValue() {
  Transfer transfer = SelectedTransfer(false);
  if (myDataType == kDomain) {
    if (!ReadDomainFile(myFileName, &transfer.myBytes)) {
      ShowError();
      return false;
    }
    transfer.myBits = uint32_t(transfer.myBytes.size() * 8);
  } else if (!ShownValue(&transfer.myBytes, &transfer.myBits)) {
    std::u16string why;
    if (!ParseValue(&transfer.myBytes, &transfer.myBits, &why)) {
      ReportRefusal(why);
      return false;
    }
  }
  return StartTransfer(std::move(transfer));
}

bool ObjectAccessPanel::ShownValue(std::vector<uint8_t>* bytes, uint32_t* bits) const {
  if (!myShowsCachedValue || DYX_WCompare(myValueText, myCommittedValue) != 0) return false;
  auto cached = myValueCache.find(CurrentKey());
  if (cached == myValueCache.end()) return false;
  *bytes = cached->second.myBytes;
  *bits = cached->second.myBitLength;
  return true;
}

bool ObjectAccessPanel::StartTransfer(Transfer transfer) {
  // One transfer at a time (also against one of an earlier opening still running).
  if (myTransfer.IsBusy()) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    ShowError();
    return false;
  }
  // The work holds its transfer itself; what it brings back comes to the tick as its output.
  auto work = [transfer = std::move(transfer)](const ModuleClient& client) mutable {
    return RunTransfer(client, std::move(transfer));
  };
  if (!myTransfer.Start("ObjectAccess", std::move(work), true)) {
    ShowError();
    return false;
  }
  UpdateButtons();
  return true;
}

ObjectAccessPanel::TransferEnd ObjectAccessPanel::RunTransfer(const ModuleClient& client, Transfer transfer) {
  TransferEnd end;
  if (!transfer.myRead) {
    end.myResult = client.SdoDownload(transfer.myNodeId, transfer.myIndex, transfer.mySubIndex, transfer.myBytes.data(),
                                      transfer.myBits);
    end.myTransfer = std::move(transfer);
    return end;
  }
  uint8_t* buffer = nullptr;
  uint32_t bits = 0;
  end.myResult = client.SdoUpload(transfer.myNodeId, transfer.myIndex, transfer.mySubIndex, &buffer, &bits,
                                  ObjectAccessExpectedBits(transfer.myDataType), true);
  if (end.myResult.Ok()) {
    try {
      transfer.myBytes.assign(buffer, buffer + (bits + 7) / 8);
      transfer.myBits = bits;
    } catch (const std::bad_alloc&) {
      end.myResult = ModuleResult::Of(ModuleOutcome::OutOfMemory);
    }
  }
  DYX_Free(buffer);
  end.myTransfer = std::move(transfer);
  return end;
}

void ObjectAccessPanel::FinishTransfer() {
  TransferEnd ended;
  if (!myTransfer.TakeEnd(&ended)) return;
  const TransferEnd* end = &ended;
  Transfer& transfer = ended.myTransfer;
  if (!ReportModuleFailure(end->myResult)) {
    // A failed write is logged with its node, object and error; no second message follows.
    if (transfer.myRead) {
      ShowError();
      return;
    }
    myApplication->LogWords(TransferFailureWords("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", transfer.myNodeId,
                                                 transfer.myIndex, transfer.mySubIndex,
                                                 ModuleResultTaken(end->myResult)));
    DYX_SetLastError(0);
    return;
  }
  if (transfer.myDataType == kDomain) {
    if (transfer.myRead && !WriteDomainFile(transfer.myFileName.c_str(), transfer.myBytes.data(), transfer.myBits / 8))
      ShowError();
    return;
  }
  CachedValue& cached = myValueCache[ObjectAccessKey(transfer.myNodeId, transfer.myIndex, transfer.mySubIndex)];
  cached.myBitLength = transfer.myBits;
  cached.myBytes = std::move(transfer.myBytes);
  if (transfer.myRead) myRebuildPage = true;
}

void ObjectAccessPanel::Update() {
  if (!myTree || !myForm) return;
  FinishTransfer();
  // A transfer's end, going offline and connecting again each change what the buttons may do.
  if (myTransfer.IsBusy() != myButtonsBusy || IsOnline() != myButtonsOnline) UpdateButtons();
  if (myTree->mySelectionChanged) OnSelectionChanged();
  if (auto* path = static_cast<GOW_Edit*>(myForm->FindControl(myFileName)); path && path->myCommitted)
    myFileNameCache[CurrentKey()] = myFileName;
  if (myGenericSelected) {
    for (const void* variable : {static_cast<const void*>(&myGenericNode), static_cast<const void*>(&myGenericIndex),
                                 static_cast<const void*>(&myGenericSubIndex)}) {
      auto* edit = static_cast<GOW_Edit*>(myForm->FindControl(variable));
      if (edit && edit->myCommitted) myGenericChanged = true;
    }
    if (auto* combo = static_cast<GOW_ComboBox*>(myForm->FindControl(&myGenericDataType)); combo && combo->myChanged)
      myDataType = uint32_t(myGenericDataType);
  }
  if (auto* value = static_cast<GOW_Edit*>(myForm->FindControl(myValueText)); value && value->myCommitted)
    CommitValue();
  // A value the edit refused this tick is told, and a Write clicked with it (the click took
  // the focus from the edit) writes nothing: the old value stays where it is.
  bool refused = !myPendingRefusal.empty();
  if (refused) {
    std::u16string why;
    why.swap(myPendingRefusal);
    ReportRefusal(why);
  }
  if (myGenericChanged) OnGenericChanged();
  if (myRebuildPage) BuildPage();
  if (myEmbedded) return;
  if (myReadButton && myReadButton->myClicked) ReadValue();
  if (myWriteButton && myWriteButton->myClicked && !refused) WriteValue();
}
