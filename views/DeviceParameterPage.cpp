// DeviceParameterPage: the selection queries and the page's rows, built from the project for
// the selected devices; the grid is made from the rows in DeviceParameterView.cpp.
#include "views/DeviceParameterPage.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConfigHost.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"
#include "gui/GOW_Form.h"
#include "views/DevicePageObjects.h"

// Merges the stored objects of the selected devices into a list of page rows. ReloadSelection
// takes over the selection and BuildDeviceParameterPage runs the section builders. They read the
// values, reduce them to one common value, format it into buffers the page owns and add rows that
// point at those buffers and at handler contexts; BuildView then turns the rows into the grid.
// Disagreement travels as -1 for numbers and as 2 for check boxes. Because rows hold pointers into
// the page, the grid has to be emptied before that state is reset or rebuilt. PageStoreU32 is the
// checked way back into a device.
uint32_t AccessClassOf(uint32_t accessType) {
  if (!IsWritableAccess(accessType)) return ACCESS_CLASS_READ_ONLY;
  return IsReadableAccess(accessType) ? ACCESS_CLASS_WRITABLE : ACCESS_CLASS_WRITE_ONLY;
}


// ---------------------------------------------------------------------------------------------
// Object helpers shared with the handlers and the PDO section.

bool PageObjectInfo(const CanOpenDevice* device, uint32_t index, int32_t subIndex, EdsObjectInfo* info) {
  // A null device is treated like a device without a description, so callers can pass on a lookup
  // result without testing it first.
  if (!device || !device->myEds) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  return device->GetObjectInfo(info, index, subIndex, false, nullptr);
}

void PageObjectLimits(const EdsObjectInfo& info, uint32_t* low, uint32_t* high) {
  // A type without a known size, or one wider than 32 bits, is read as 32 bits, because both
  // limits are returned as uint32_t. A limit from the description wins over the type's own. A type
  // maximum above 0xFFFFFFFF is replaced by 0xFFFFFFFF instead of being truncated by the cast.
  uint32_t bits = DataTypeBitSize(info.myDataType);
  if (bits == 0 || bits > 32) bits = 32;
  const DataTypeInfo* type = DataTypeInfo::Find(info.myDataType);
  *low = info.myLowLimit ? uint32_t(ReadValueBits(info.myLowLimit, bits)) : (type ? uint32_t(type->myMinimum) : 0);
  *high = info.myHighLimit ? uint32_t(ReadValueBits(info.myHighLimit, bits))
                           : (type && type->myMaximum <= 0xFFFFFFFFull ? uint32_t(type->myMaximum) : 0xFFFFFFFFu);
}

bool PageIsWritable(uint32_t accessType) { return AccessClassOf(accessType) != ACCESS_CLASS_READ_ONLY; }

bool PageStoreU32(CanOpenDevice* device, uint32_t index, uint32_t subIndex, uint32_t value) {
  EdsObjectInfo info;
  // The lookup comes first because both the width test and the final store need the object's data
  // type. On failure nothing has been written to the device.
  if (!PageObjectInfo(device, index, int32_t(subIndex), &info)) return false;
  // The width is capped at 32, and the range test below skips 32-bit types, since shifting a
  // 32-bit value right by 32 is undefined in C++. For an UNSIGNED8, 256 >> 8 is 1 and the value is
  // refused, while 255 >> 8 is 0 and it goes on to the limit check.
  uint32_t bits = DataTypeBitSize(info.myDataType);
  if (bits == 0 || bits > 32) bits = 32;
  // A value the object cannot hold is refused, never cut: 0x10000 into an UNSIGNED16.
  if (bits < 32 && (value >> bits) != 0) {
    DYX_RecordError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // The device's own limits and access: a selection's context spans every device's range,
  // so 600 passes it while a device whose high limit is 520 refuses it here.
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, value);
  if (!info.CheckValue(bits, bytes)) return false;
  return device->SetTypedValue(subIndex, value, info.myDataType, index);
}

// ---------------------------------------------------------------------------------------------

DeviceParameterPage::DeviceParameterPage(CanOpenConfig* config, ConfigHost* host) : myConfig(config), myHost(host) {
  // Gives the text buffers, check values and contexts a defined start before the first selection
  // is loaded.
  ResetPageState();
}

DeviceParameterPage::~DeviceParameterPage() = default;

// Binds the page to another form. Values, texts and rows are kept; what is dropped are the
// pointers to controls, which belong to the previous form's grid. Attaching the same form again
// changes nothing, so its control pointers stay usable.
void DeviceParameterPage::Attach(GOW_Form* form) {
  if (form == myForm) return;
  myForm = form;
  // The buttons and edits of the old grid are gone or about to go: forget them.
  for (HeartbeatConsumerRow& row : myConsumerRows) row.myRemoveButton = nullptr;
  for (PdoMappingLine& line : myPdo.myLines) line.myButtons[0] = line.myButtons[1] = line.myButtons[2] = nullptr;
  for (ManagerPageState& m : myManagers)
    for (IdentityContext& c : m.myIdentityContexts) c.myEdit = nullptr;
}

// Returns the page to the state of an empty selection. It does not touch the form, so a caller
// with a live grid has to empty that first, as ReloadSelection does. Device type 1 is the slave
// entry of the combo.
void DeviceParameterPage::ResetPageState() {
  myDeviceTypeValue = 1;
  mySyncProducerValue = 0;
  std::fill(std::begin(myNmtChecks), std::end(myNmtChecks), uint8_t(0));
  myOwnConciseDcf = 0;
  myBootTimeText[0] = mySlaveGuardTimeText[0] = myLifeTimeFactorText[0] = mySlaveTimeoutText[0] = 0;
  myHeartbeatText[0] = mySyncCobIdText[0] = mySyncPeriodText[0] = mySyncWindowText[0] = 0;
  for (ManagerPageState& m : myManagers) m = ManagerPageState();
  myManagerCount = 0;
  myConsumers.clear();
  for (HeartbeatConsumerRow& row : myConsumerRows) row = HeartbeatConsumerRow();
  myConsumerRowCount = 0;
  NumericObjectContext empty;
  myBootTimeContext = myHeartbeatContext = myGuardTimeContext = myLifeTimeContext = empty;
  mySyncCobIdContext = mySyncPeriodContext = mySyncWindowContext = empty;
  // The contexts carry the page pointer and one mask from the table, so one handler can serve all
  // eight boxes. Index 0 has mask 0, which stands for the download flag instead of a bit of
  // 0x1F80.
  for (uint32_t k = 0; k < 8; ++k) myNmtContexts[k] = {this, kNmtStartupMasks[k]};
  myOwnDcfContext = {this, 0};
  // The PDO section starts afresh except for three fields: the chosen index, the remembered COB-ID
  // and the disabled COB-ID value survive a change of selection. They are copied into a new state
  // first, because the assignment overwrites the old one.
  PdoSectionState pdo;
  pdo.myChosenIndex = myPdo.myChosenIndex;
  pdo.myRememberedCobId = myPdo.myRememberedCobId;
  pdo.myDisabledCobIdValue = myPdo.myDisabledCobIdValue;
  myPdo = pdo;
  myRows.clear();
}

// Order matters here. The grid is emptied before the reset, because it was made from rows that
// point at the buffers and contexts being cleared. The reset in turn comes before the new
// selection is read and built.
void DeviceParameterPage::ReloadSelection() {
  if (myForm) myForm->RemoveAll(true);
  ResetPageState();
  myConfig->GetSelectedNodes(&mySelected, true);
  // The first selected device stands for the selection. If it is null or has no description, the
  // build produces an empty page.
  myCurrentDevice = mySelected.Count() ? mySelected[0] : nullptr;
  BuildDeviceParameterPage();
}

// Trims from the end, so the first 16 managers stay. BuildDeviceParameterPage relies on this cap,
// as it indexes myManagers by a running count without a bounds test of its own.
void DeviceParameterPage::GetPageManagers(DYX_GrowingArray<CanOpenDevice*, 16>* list) const {
  myConfig->GetManagerNodes(list);
  // The page's tables hold 16 managers; further ones (a description can make a node a
  // manager) are left out of the page and of its rules.
  while (list->Count() > kMaxPageManagers) list->RemoveAt(list->Count() - 1);
}

bool DeviceParameterPage::AllSelectedHaveObject(uint32_t index, uint32_t subIndex) const {
  // An empty selection answers false; the loop alone would answer true and let a section be built
  // for no device.
  if (!mySelected.Count()) return false;
  for (int32_t i = 0; i < mySelected.Count(); ++i)
    if (!mySelected[i]->HasObject(index, subIndex)) return false;
  return true;
}

// Compares one bit field of an object over the selection. The result is -1 for an empty selection
// or when devices disagree. As the output is 64 bits wide, -1 cannot collide with a real value,
// not even 0xFFFFFFFF.
bool DeviceParameterPage::GetCommonValueAt(int64_t* value, uint32_t index, uint32_t subIndex, uint32_t mask,
                                           uint32_t shift) const {
  *value = -1;
  if (!mySelected.Count()) return false;
  // Masking comes before shifting, so the mask is given in the position the bits have in the
  // object. With mask 0x40000000 and shift 30, the value 0x40000080 gives 1.
  uint32_t first = (mySelected[0]->GetValueU32(index, subIndex) & mask) >> shift;
  for (int32_t i = 1; i < mySelected.Count(); ++i)
    if (((mySelected[i]->GetValueU32(index, subIndex) & mask) >> shift) != first) return false;
  *value = first;
  return true;
}

bool DeviceParameterPage::GetCommonValue(int64_t* value, uint32_t index, uint32_t mask, uint32_t shift) const {
  return GetCommonValueAt(value, index, 0, mask, shift);
}

// Reduces the selection to one access class. A device that lacks the object counts as read-only,
// and so does an empty selection. The first device that differs ends the search with the mixed
// class.
uint32_t DeviceParameterPage::GetSelectionAccessClass(uint32_t index, uint32_t subIndex) const {
  uint32_t common = ACCESS_CLASS_READ_ONLY;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    EdsObjectInfo info;
    uint32_t access = PageObjectInfo(mySelected[i], index, int32_t(subIndex), &info) ? AccessClassOf(info.myAccessType)
                                                                                    : ACCESS_CLASS_READ_ONLY;
    if (i == 0) common = access;
    else if (access != common) return ACCESS_CLASS_MIXED;
  }
  return common;
}

// Collects what an edit needs to check and store a number for the whole selection. It fails when a
// device lacks the object or has a type other than the three unsigned ones. The result is built in
// a local and copied at the end, so a failed call leaves the caller's context unchanged.
bool DeviceParameterPage::PrepareNumericContext(NumericObjectContext* context, uint32_t index, uint32_t subIndex) {
  if (!mySelected.Count()) return false;
  NumericObjectContext result;
  result.myPage = this;
  result.myIndex = index;
  result.mySubIndex = subIndex;
  // The range starts inverted, so the first device sets both ends and later ones can only widen
  // it. Limits of 0 to 520 and 10 to 1000 become 0 to 1000; PageStoreU32 then applies each
  // device's own limits.
  result.myLowLimit = 0xFFFFFFFFu;
  result.myHighLimit = 0;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    EdsObjectInfo info;
    if (!PageObjectInfo(mySelected[i], index, int32_t(subIndex), &info)) return false;
    if (info.myDataType != kTypeUnsigned8 && info.myDataType != kTypeUnsigned16 &&
        info.myDataType != kTypeUnsigned32) {
      DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
      return false;
    }
    if (i == 0) result.myDataType = info.myDataType;
    uint32_t low, high;
    PageObjectLimits(info, &low, &high);
    result.myLowLimit = std::min(result.myLowLimit, low);
    result.myHighLimit = std::max(result.myHighLimit, high);
  }
  result.mySize = DataTypeByteSize(result.myDataType);
  *context = result;
  return true;
}

// Reads one node's guarding settings from a manager's slave-assignment object, whose sub-index is
// the node id. All three outputs stay -1 if the manager, a valid node id or the entry is missing,
// which callers treat as no common value and as not editable.
void DeviceParameterPage::GetSlaveGuarding(uint32_t managerId, uint32_t nodeId, int64_t* guardTime,
                                           int64_t* retryFactor, int64_t* accessClass) const {
  *guardTime = *retryFactor = *accessClass = -1;
  CanOpenDevice* manager = nullptr;
  {
    // A missing manager is an ordinary outcome here and is answered with -1, so the lookup runs in
    // a quiet scope.
    DYX_QuietScope quiet;
    manager = myConfig->GetNode(managerId);
  }
  EdsObjectInfo info;
  if (!manager || !IsValidNodeId(nodeId) || !PageObjectInfo(manager, kSlaveAssignmentObject, int32_t(nodeId), &info))
    return;
  // One 32-bit entry packs the guard time in the upper 16 bits, the retry factor in bits 8 to 15
  // and the assignment bits in the low byte. For example, 0x00640301 is guard time 100, retry
  // factor 3 and assignment bit 0 set.
  uint32_t entry = manager->GetValueU32(kSlaveAssignmentObject, nodeId);
  *guardTime = entry >> 16;
  *retryFactor = (entry >> 8) & 0xFF;
  *accessClass = AccessClassOf(info.myAccessType);
}

// ---------------------------------------------------------------------------------------------
// The page.

namespace {

std::u16string Text(const char* key) { return DYX_GetText(key); }

std::u16string GroupTitle(const char* key, const CanOpenDevice* manager) {
  char16_t id[16];
  DYX_FormatWide(id, 16, u"%d", int(manager->myNodeId));
  char16_t buffer[256];
  DYX_FormatText2(id, manager->myName.Text(), key, buffer, 256);
  return buffer;
}

void FormatNumber(char16_t* out, size_t size, int64_t value) {
  // A negative number means that the devices disagree or that nothing could be read. It is shown
  // as an empty text, so it cannot be mistaken for a stored 0.
  if (value < 0) {
    out[0] = 0;
    return;
  }
  DYX_FormatWide(out, size, u"%u", uint32_t(value));
}

// The shown text of a value through the data type's formatter (decimal).
void FormatTyped(char16_t* out, size_t size, int64_t value, const NumericObjectContext& context) {
  out[0] = 0;
  if (value < 0) return;
  // The formatter takes the value as little-endian bytes together with its width in bits, hence
  // the byte buffer and mySize * 8. The context must have been filled by PrepareNumericContext
  // before this call.
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, uint32_t(value));
  const char16_t* text =
      FormatValueText(bytes, context.myDataType, 0, context.mySize * 8, context.myIndex, context.mySubIndex);
  // When the formatter returns null, the text stays empty as set at the top.
  if (text) DYX_WCopy(out, size, text);
}

// The resulting timeout of two common values: a x b, "guarding disabled" when one is 0.
void FormatTimeout(char16_t* out, size_t size, int64_t a, int64_t b) {
  out[0] = 0;
  // The test for unknown values comes before the test for 0: with -1 and 0 the text stays empty
  // instead of claiming that guarding is disabled.
  if (a < 0 || b < 0) return;
  if (a == 0 || b == 0) {
    DYX_WCopy(out, size, DYX_GetText("LOC_PARAMETER_GUARDING_DISABLED"));
    return;
  }
  // The factors are widened first, because two 32-bit numbers can overflow a 32-bit product; in 64
  // bits even 0xFFFFFFFF squared fits.
  DYX_FormatWide(out, size, u"%I64u", uint64_t(a) * uint64_t(b));
}

// Builds a check box row and also writes the box's variable. The variable becomes 1 for state 1
// alone, so a mixed box (state 2) reads as 0 there while the row keeps the 2. BuildBootTime later
// reads such a variable.
PageRow CheckRow(const std::u16string& group, const char* label, uint8_t* variable, int state, uint32_t tip,
                 uint8_t handler, void* context, bool enabled) {
  PageRow row;
  row.myGroup = group;
  row.myLabelKey = label;
  row.myKind = PAGE_ROW_CHECK;
  row.myTip = tip;
  row.myCheckState = state;
  *variable = uint8_t(state == 1);
  row.myVariable = variable;
  row.myHandler = handler;
  row.myContext = context;
  row.myEnabled = enabled;
  return row;
}

// Builds an edit row over a text buffer that the caller has already filled. The row keeps the
// pointer and not a copy, so the buffer must live as long as the row does.
PageRow EditRow(const std::u16string& group, const char* label, char16_t* text, uint32_t tip,
                uint8_t handler, void* context, bool enabled) {
  PageRow row;
  row.myGroup = group;
  row.myLabelKey = label;
  row.myKind = PAGE_ROW_EDIT;
  row.myTip = tip;
  row.myVariable = text;
  row.myHandler = handler;
  row.myContext = context;
  row.myEnabled = enabled;
  return row;
}

// The state of a box over several values: 0 or 1 when all agree, 2 when they differ.
struct TriState {
  // -1 means that no value has been added yet; State() reports that as 0. Once the state is 2 it
  // stays there, because 2 differs from both 0 and 1: on, off, on gives 1, 2, 2.
  int myState = -1;
  void Add(bool on) {
    int s = on ? 1 : 0;
    if (myState < 0) myState = s;
    else if (myState != s) myState = 2;
  }
  int State() const { return myState < 0 ? 0 : myState; }
};

}  // namespace

// Rebuilds all rows for the present selection and then the grid. It does not read the selection
// again, so ReloadSelection is the call to use when the selection has changed. With nothing to
// show, BuildView still runs and the form ends up without the old rows.
void DeviceParameterPage::BuildDeviceParameterPage() {
  ++myBuildCount;
  if (myForm) myForm->RemoveAll(true);
  myRows.clear();
  myConsumers.clear();
  myConsumerRowCount = 0;
  myManagerCount = 0;
  myPdo.myLineCount = 0;
  if (mySelected.Count() && myCurrentDevice && myCurrentDevice->myEds) {
    // One selected device with a producer heartbeat is enough to lock the guarding edits of the
    // whole selection.
    bool heartbeatInUse = false;
    // A selection with both slaves and managers clears both flags, so it gets neither the slave
    // nor the manager sections, just those that apply to either kind.
    bool allSlaves = true, allManagers = true;
    for (int32_t i = 0; i < mySelected.Count(); ++i) {
      if (mySelected[i]->GetValueU32(kProducerHeartbeatObject, 0) != 0) heartbeatInUse = true;
      if (mySelected[i]->IsManager()) allSlaves = false;
      else allManagers = false;
    }
    BuildDeviceSettings();
    if (allSlaves) {
      DYX_GrowingArray<CanOpenDevice*, 16> managers;
      GetPageManagers(&managers);
      // Each manager is given its own ManagerPageState, since its rows keep pointers into it.
      // BuildGuarding walks these states afterwards, so it has to follow this loop.
      for (int32_t m = 0; m < managers.Count(); ++m) BuildSlaveSettings(managers[m], &myManagers[myManagerCount++]);
      BuildGuarding(heartbeatInUse);
    }
    if (allManagers) {
      // The manager settings go first: they set myNmtChecks[1], which decides whether the boot
      // time can be edited.
      BuildManagerSettings();
      BuildBootTime();
    }
    BuildHeartbeat();
    BuildSync();
    if (mySelected.Count() == 1) BuildPdoSection();
  }
  // The rows now match the project, so pending rebuild requests are settled.
  myPageRebuildFlag = false;
  myPdoSectionRebuildFlag = false;
  BuildView();
}

void DeviceParameterPage::BuildDeviceSettings() {
  std::u16string group = Text("LOC_PARAMETER_CATEGORY_DEVICE_SETTINGS");
  DYX_GrowingArray<CanOpenDevice*, 16> managers;
  // The full list is used here, not GetPageManagers, whose trimmed result could not show that the
  // project already has more than 16 managers.
  myConfig->GetManagerNodes(&managers);
  int nonManagers = 0;
  bool differ = false;
  bool all1F80 = true;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    // Selected nodes that are not yet managers are counted as if they became managers. With 14
    // managers in the project and 3 slaves selected the sum is 17, so the manager entry is left
    // out and the combo is disabled.
    if (!mySelected[i]->IsManager()) ++nonManagers;
    if (mySelected[i]->myDeviceType != mySelected[0]->myDeviceType) differ = true;
    if (!mySelected[i]->HasObject(kNmtStartupObject, 0)) all1F80 = false;
  }
  myDeviceTypeValue = differ ? kDeviceTypeMixed : int(mySelected[0]->myDeviceType);
  // The manager's tables hold 16 managers: making more is not offered.
  bool onlySlave = managers.Count() + nonManagers > kMaxPageManagers;
  PageRow row;
  row.myGroup = group;
  row.myLabelKey = "LOC_PARAMETER_DEVICE_TYPE";
  row.myKind = PAGE_ROW_COMBO;
  row.myTip = 3203;
  row.myVariable = &myDeviceTypeValue;
  row.myHandler = PAGE_HANDLER_DEVICE_TYPE;
  row.myContext = this;
  row.myItems.push_back({1, Text("LOC_PARAMETER_DEVICE_TYPE_SLAVE")});
  if (!onlySlave) row.myItems.push_back({2, Text("LOC_PARAMETER_DEVICE_TYPE_MANAGER")});
  // The blank entry exists just for a mixed selection, so that the combo has something to show for
  // kDeviceTypeMixed.
  if (differ) row.myItems.push_back({kDeviceTypeMixed, u""});
  row.myEnabled = !onlySlave && all1F80;
  AddRow(std::move(row));
}

// Adds one manager's settings for the selected slaves. The objects belong to the manager and are
// indexed by the slave's node id, so both values and access rights are read from the manager, not
// from the selected device.
void DeviceParameterPage::BuildSlaveSettings(CanOpenDevice* manager, ManagerPageState* s) {
  s->myNodeId = manager->myNodeId;
  std::u16string group = GroupTitle("LOC_PARAMETER_CATEGORY_SLAVE_SETTINGS", manager);
  // The entries' access over the selection, and each row's state.
  uint32_t access = ACCESS_CLASS_READ_ONLY;
  TriState download, bits[6];
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    uint32_t node = mySelected[i]->myNodeId;
    EdsObjectInfo info;
    uint32_t a = PageObjectInfo(manager, kSlaveAssignmentObject, int32_t(node), &info) ? AccessClassOf(info.myAccessType)
                                                                                       : ACCESS_CLASS_READ_ONLY;
    // The first node sets the class and a differing one turns it into mixed. It then stays mixed,
    // because AccessClassOf never returns that class for a single node.
    access = i == 0 ? a : (a == access ? access : ACCESS_CLASS_MIXED);
    download.Add(manager->myDownloadSlaveAssigmentFlags[node]);
    uint32_t entry = manager->GetValueU32(kSlaveAssignmentObject, node);
    // The masks are shifted by one against bits[], because mask 0 in the table belongs to the
    // download flag. So bits[0] tests mask 1 and bits[5] tests mask 128.
    for (int b = 0; b < 6; ++b) bits[b].Add((entry & kSlaveAssignmentMasks[b + 1]) != 0);
  }
  bool accessOk = access == ACCESS_CLASS_WRITABLE || access == ACCESS_CLASS_WRITE_ONLY;
  for (int k = 0; k < 7; ++k) s->myBitContexts[k] = {this, manager->myNodeId, kSlaveAssignmentMasks[k]};
  if (manager->HasObject(kSlaveAssignmentObject, 0)) {
    AddRow(CheckRow(group, kSlaveBitLabels[0], &s->myChecks[0], download.State(), kSlaveBitTips[0],
                    PAGE_HANDLER_SLAVE_BIT, &s->myBitContexts[0], accessOk));
    // The bit boxes can be changed only while the download flag is on for every selected node; a
    // mixed flag (state 2) disables them too.
    for (int b = 0; b < 6; ++b)
      AddRow(CheckRow(group, kSlaveBitLabels[b + 1], &s->myChecks[b + 1], bits[b].State(), kSlaveBitTips[b + 1],
                      PAGE_HANDLER_SLAVE_BIT, &s->myBitContexts[b + 1], accessOk && download.State() == 1));
  }

  // Concise DCF: the manager needs 0x1F22 at every selected node's sub-index.
  bool dcfShown = true, dcfReadOnly = false;
  TriState dcf;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    uint32_t node = mySelected[i]->myNodeId;
    EdsObjectInfo info;
    // One node without an entry hides the row, while a read-only entry leaves it visible but
    // disabled.
    if (!PageObjectInfo(manager, kConciseDcfObject, int32_t(node), &info)) {
      dcfShown = false;
      break;
    }
    if (AccessClassOf(info.myAccessType) == ACCESS_CLASS_READ_ONLY) dcfReadOnly = true;
    dcf.Add(manager->myDownloadConciseDcfFlags[node]);
  }
  s->myDcfContext = {this, manager->myNodeId};
  if (dcfShown)
    AddRow(CheckRow(group, "LOC_PARAMETER_DOWNLOAD_CONCISE_DCF", &s->myConciseDcf, dcf.State(), 3353,
                    PAGE_HANDLER_CONCISE_DCF, &s->myDcfContext, !dcfReadOnly));

  // Identity checks, 0x1F84 to 0x1F88.
  for (uint32_t g = 0; g < 5; ++g) {
    uint32_t index = 0x1F84 + g;
    bool shown = true, readOnly = false;
    // The range starts inverted and grows to cover the limits of every selected node's entry, as
    // in PrepareNumericContext.
    uint32_t low = 0xFFFFFFFFu, high = 0;
    for (int32_t i = 0; i < mySelected.Count() && shown; ++i) {
      EdsObjectInfo info;
      if (!PageObjectInfo(manager, index, int32_t(mySelected[i]->myNodeId), &info)) {
        shown = false;
        break;
      }
      if (AccessClassOf(info.myAccessType) == ACCESS_CLASS_READ_ONLY) readOnly = true;
      uint32_t l, h;
      PageObjectLimits(info, &l, &h);
      low = std::min(low, l);
      high = std::max(high, h);
      // The device's own object behind each check: g 0 belongs to 0x1000 sub-index 0, and g 1 to 4
      // to the same sub-index of 0x1018. For g = 3 the manager's 0x1F87 is paired with 0x1018
      // sub-index 3. If a device lacks that object, the row is shown but locked.
      uint32_t sourceIndex = g == 0 ? 0x1000 : 0x1018;
      if (!mySelected[i]->HasObject(sourceIndex, g)) readOnly = true;
    }
    if (!shown) continue;
    int64_t common;
    bool agree = true;
    uint32_t first = manager->GetValueU32(index, mySelected[0]->myNodeId);
    for (int32_t i = 1; i < mySelected.Count(); ++i)
      if (manager->GetValueU32(index, mySelected[i]->myNodeId) != first) agree = false;
    common = agree ? int64_t(first) : -1;
    char16_t* text = s->myIdentityTexts[g];
    text[0] = 0;
    // Differing values leave the text empty. A revision is split into its halves, so 0x00010002 is
    // shown as 1.02. The longest text, 65535.65535, has 11 characters and just fits the 12 units
    // with its terminator.
    if (common >= 0) {
      if (index == kRevisionCheckObject)
        DYX_FormatWide(text, 12, u"%d.%02d", int(first >> 16), int(first & 0xFFFF));
      else
        DYX_FormatWide(text, 12, u"0x%X", first);
    }
    s->myIdentityContexts[g] = {this, nullptr, manager->myNodeId, index, low, high};
    // A common value of 0 means that the check is off, any other common value that it is on, and
    // differing values give the mixed state.
    PageRow row = CheckRow(group, kIdentityLabels[g], &s->myIdentityChecks[g], agree ? (first != 0 ? 1 : 0) : 2,
                           kIdentityTips[g], PAGE_HANDLER_IDENTITY, &s->myIdentityContexts[g], !readOnly);
    row.myKind = PAGE_ROW_IDENTITY;
    row.myText2 = text;
    row.mySecondHandler = PAGE_HANDLER_IDENTITY_VALUE;
    // The value can be edited while the box is on or mixed, so differing values can be replaced by
    // one common value; with the box off it is locked.
    row.mySecondEnabled = !readOnly && row.myCheckState != 0;
    AddRow(std::move(row));
  }
}

// Adds the managers' guarding of the selected slaves, then the slaves' own life guarding. Both
// contexts are needed on every selected device; if one is missing, the managers' rows are left out
// as well.
void DeviceParameterPage::BuildGuarding(bool heartbeatInUse) {
  if (!PrepareNumericContext(&myGuardTimeContext, kGuardTimeObject, 0) ||
      !PrepareNumericContext(&myLifeTimeContext, kLifeTimeFactorObject, 0))
    return;
  bool anyGuarding = false;
  for (int m = 0; m < myManagerCount; ++m) {
    ManagerPageState* s = &myManagers[m];
    CanOpenDevice* manager = myConfig->GetNode(s->myNodeId);
    if (!manager || !manager->HasObject(kSlaveAssignmentObject, 0)) continue;
    std::u16string group = GroupTitle("LOC_PARAMETER_CATEGORY_NODE_GUARDING", manager);
    // -2 means that no node has been read yet and -1 that there is no common value. The two must
    // differ: with a single marker, a disagreement found early would be overwritten by the next
    // node's value.
    int64_t guard = -2, retry = -2;
    bool readOnly = false, downloadOff = false, slaveOff = false;
    for (int32_t i = 0; i < mySelected.Count(); ++i) {
      uint32_t node = mySelected[i]->myNodeId;
      int64_t g, r, a;
      GetSlaveGuarding(s->myNodeId, node, &g, &r, &a);
      guard = guard == -2 ? g : (guard == g ? guard : -1);
      retry = retry == -2 ? r : (retry == r ? retry : -1);
      // A negative class means that the manager has no entry for this node, which locks the edits
      // just like a read-only entry.
      if (a < 0 || a == ACCESS_CLASS_READ_ONLY) readOnly = true;
      if (!manager->myDownloadSlaveAssigmentFlags[node]) downloadOff = true;
      if (!(manager->GetValueU32(kSlaveAssignmentObject, node) & 1)) slaveOff = true;
    }
    FormatNumber(s->myGuardTime, 8, guard);
    // The text holds the stored retry factor, while the timeout below uses one more. Guard time
    // 100 and retry factor 3 give 400. A retry factor of 0 is passed on as 0, not 1, so that the
    // timeout reads as disabled.
    FormatNumber(s->myRetryFactor, 6, retry);
    // The manager gives up after guard time x (retry factor + 1).
    FormatTimeout(s->myMasterTimeout, kPageNumberTextUnits, guard, retry < 0 ? -1 : (retry == 0 ? 0 : retry + 1));
    // Editing needs a writable entry, the download flag and the slave bit for every selected node,
    // and no producer heartbeat in the selection.
    bool enabled = !readOnly && !downloadOff && !heartbeatInUse && !slaveOff;
    if (enabled) anyGuarding = true;
    // Both edits share one context that points at both texts, since guard time and retry factor
    // are parts of the same 32-bit entry.
    s->myGuardingContext = {this, s->myNodeId, s->myGuardTime, s->myRetryFactor};
    AddRow(EditRow(group, "LOC_PARAMETER_MASTER_GUARDTIME", s->myGuardTime, 3403, PAGE_HANDLER_MASTER_GUARDING,
                   &s->myGuardingContext, enabled));
    AddRow(EditRow(group, "LOC_PARAMETER_MASTER_RETRY_FACTOR", s->myRetryFactor, 3406,
                   PAGE_HANDLER_MASTER_GUARDING, &s->myGuardingContext, enabled));
    AddRow(EditRow(group, "LOC_PARAMETER_RESULTING_MASTER_TIMEOUT", s->myMasterTimeout, 3409,
                   PAGE_HANDLER_NONE, nullptr, false));
  }
  std::u16string group = Text("LOC_PARAMETER_CATEGORY_LIFE_GUARDING");
  int64_t guard, factor;
  // The return values can be ignored: without a common value the output is -1, which the
  // formatters turn into an empty text.
  GetCommonValue(&guard, kGuardTimeObject, 0xFFFFFFFFu, 0);
  GetCommonValue(&factor, kLifeTimeFactorObject, 0xFFFFFFFFu, 0);
  FormatNumber(mySlaveGuardTimeText, kPageNumberTextUnits, guard);
  FormatNumber(myLifeTimeFactorText, kPageNumberTextUnits, factor);
  FormatTimeout(mySlaveTimeoutText, kPageNumberTextUnits, guard, factor);
  uint32_t guardAccess = GetSelectionAccessClass(kGuardTimeObject, 0);
  uint32_t factorAccess = GetSelectionAccessClass(kLifeTimeFactorObject, 0);
  // The slaves' own edits open only if at least one manager above can guard the selection.
  bool base = !heartbeatInUse && anyGuarding;
  // The comparison relies on the order of the access classes: the editable ones must stay below
  // ACCESS_CLASS_READ_ONLY.
  AddRow(EditRow(group, "LOC_PARAMETER_SLAVE_GUARDTIME", mySlaveGuardTimeText, 3453, PAGE_HANDLER_NUMERIC,
                 &myGuardTimeContext, base && guardAccess < ACCESS_CLASS_READ_ONLY));
  AddRow(EditRow(group, "LOC_PARAMETER_SLAVE_LIFETIME_FACTOR", myLifeTimeFactorText, 3456, PAGE_HANDLER_NUMERIC,
                 &myLifeTimeContext, base && factorAccess < ACCESS_CLASS_READ_ONLY));
  AddRow(EditRow(group, "LOC_PARAMETER_RESULTING_SLAVE_TIMEOUT", mySlaveTimeoutText, 3459,
                 PAGE_HANDLER_NONE, nullptr, false));
}

void DeviceParameterPage::BuildManagerSettings() {
  if (!AllSelectedHaveObject(kNmtStartupObject, 0)) return;
  std::u16string group = Text("LOC_PARAMETER_CATEGORY_MANAGER_SETTINGS");
  TriState download, bits[7];
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    download.Add(mySelected[i]->myDownloadNmtStartupConfigFlag);
    uint32_t v = mySelected[i]->GetValueU32(kNmtStartupObject, 0);
    for (int b = 0; b < 7; ++b) bits[b].Add((v & (1u << b)) != 0);
  }
  uint32_t access = GetSelectionAccessClass(kNmtStartupObject, 0);
  bool accessOk = access == ACCESS_CLASS_WRITABLE || access == ACCESS_CLASS_WRITE_ONLY;
  // This box does not depend on the object's access, because the flag is a member of the device
  // and not a bit of 0x1F80. The bit boxes need both the access and the flag.
  AddRow(CheckRow(group, kNmtStartupLabels[0], &myNmtChecks[0], download.State(), kNmtStartupTips[0],
                  PAGE_HANDLER_NMT_STARTUP_BIT, &myNmtContexts[0], true));
  for (int b = 0; b < 7; ++b)
    AddRow(CheckRow(group, kNmtStartupLabels[b + 1], &myNmtChecks[b + 1], bits[b].State(), kNmtStartupTips[b + 1],
                    PAGE_HANDLER_NMT_STARTUP_BIT, &myNmtContexts[b + 1], accessOk && download.State() == 1));
  // The managers' own concise DCF entry (0x1F22 at their own node id).
  bool shown = true, readOnly = false;
  TriState dcf;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    EdsObjectInfo info;
    uint32_t own = mySelected[i]->myNodeId;
    // Each manager is asked for the entry at its own node id. If one lacks it, the row is left
    // out.
    if (!PageObjectInfo(mySelected[i], kConciseDcfObject, int32_t(own), &info)) {
      shown = false;
      break;
    }
    if (AccessClassOf(info.myAccessType) == ACCESS_CLASS_READ_ONLY) readOnly = true;
    dcf.Add(mySelected[i]->myDownloadConciseDcfFlags[own]);
  }
  if (shown)
    AddRow(CheckRow(group, "LOC_PARAMETER_DOWNLOAD_CONCISE_DCF", &myOwnConciseDcf, dcf.State(), 3353,
                    PAGE_HANDLER_CONCISE_DCF, &myOwnDcfContext, !readOnly));
}

void DeviceParameterPage::BuildBootTime() {
  if (!PrepareNumericContext(&myBootTimeContext, kBootTimeObject, 0)) return;
  int64_t value;
  GetCommonValue(&value, kBootTimeObject, 0xFFFFFFFFu, 0);
  FormatTyped(myBootTimeText, 12, value, myBootTimeContext);
  uint32_t access = GetSelectionAccessClass(kBootTimeObject, 0);
  // myNmtChecks[1] was written by CheckRow in BuildManagerSettings and is 1 when bit 0 of 0x1F80
  // is set on all selected managers. A mixed state counts as 0 and locks the edit.
  AddRow(EditRow(Text("LOC_PARAMETER_CATEGORY_NETWORK_BOOT_TIME"), "LOC_PARAMETER_BOOT_TIME", myBootTimeText, 3603,
                 PAGE_HANDLER_NUMERIC, &myBootTimeContext, myNmtChecks[1] && access < ACCESS_CLASS_READ_ONLY));
}

// Adds the producer interval of the selection, then one row for each unselected node that monitors
// all selected devices, and one blank row if another node has room to do so.
void DeviceParameterPage::BuildHeartbeat() {
  if (!PrepareNumericContext(&myHeartbeatContext, kProducerHeartbeatObject, 0)) return;
  std::u16string group = Text("LOC_PARAMETER_CATEGORY_HEARTBEAT_PRODUCER");
  int64_t value;
  GetCommonValue(&value, kProducerHeartbeatObject, 0xFFFFFFFFu, 0);
  FormatNumber(myHeartbeatText, kPageNumberTextUnits, value);
  uint32_t access = GetSelectionAccessClass(kProducerHeartbeatObject, 0);
  AddRow(EditRow(group, "LOC_PARAMETER_HEARTBEAT_INTERVAL", myHeartbeatText, 3503, PAGE_HANDLER_NUMERIC,
                 &myHeartbeatContext, access < ACCESS_CLASS_READ_ONLY));

  // Consumers and candidates among the nodes that are not selected.
  std::vector<uint32_t> candidates;
  bool selected[128] = {};
  for (int32_t i = 0; i < mySelected.Count(); ++i) selected[mySelected[i]->myNodeId & 0x7F] = true;
  for (int32_t n = 0; n < myConfig->myNodes.Count(); ++n) {
    CanOpenDevice* node = myConfig->myNodes[n];
    // The id is validated before it is used as an index, because selected[] has just 128 entries.
    if (!IsValidNodeId(node->myNodeId) || selected[node->myNodeId]) continue;
    EdsObjectInfo info;
    if (!node->myEds) continue;
    {
      DYX_QuietScope quiet;
      if (!node->GetObjectInfo(&info, kConsumerHeartbeatObject, -1, false, nullptr)) continue;
    }
    // The sub-index count includes sub-index 0, so a count of 5 means consumer entries 1 to 4.
    // That is why the loop starts at 1 and stops below the count.
    uint32_t entries = info.mySubNumber;
    int missing = mySelected.Count();
    int freeEntries = 0;
    int64_t time = -2;
    bool counted[128] = {};
    for (uint32_t k = 1; k < entries; ++k) {
      uint32_t entry = node->GetValueU32(kConsumerHeartbeatObject, k);
      uint32_t producer = HeartbeatProducerOf(entry);
      if (producer == 0) {
        ++freeEntries;
        continue;
      }
      // A producer listed twice is counted once. Otherwise two entries for node 5 would make up
      // for a missing entry for node 6.
      if (producer > 127 || !selected[producer] || counted[producer]) continue;
      counted[producer] = true;
      --missing;
      int64_t t = entry & 0xFFFF;
      time = time == -2 ? t : (time == t ? time : -1);
    }
    // With nodes 5 and 6 selected, a node that monitors both is a consumer. One that monitors just
    // 5 and has one free entry is a candidate; without a free entry it is neither. Differing times
    // are stored as -1.
    if (missing == 0) myConsumers.push_back({node->myNodeId, int32_t(time < 0 ? -1 : time)});
    else if (freeEntries >= missing) candidates.push_back(node->myNodeId);
  }
  int rows = int(myConsumers.size()) + (candidates.empty() ? 0 : 1);
  for (int r = 0; r < rows && r < kMaxConsumerRows; ++r) {
    // Row state lives in the page's fixed array, because the row keeps its address as variable and
    // as context. The page shows at most kMaxConsumerRows rows, and the blank one is last, so it
    // is the first to drop out.
    HeartbeatConsumerRow* c = &myConsumerRows[r];
    bool extra = r == int(myConsumers.size());
    *c = HeartbeatConsumerRow();
    c->myPage = this;
    c->myConsumerId = extra ? 0 : myConsumers[r].myNodeId;
    // A mixed time is kept as 0 with an empty text, so the text tells it apart from a stored 0.
    c->myTime = extra || myConsumers[r].myTime < 0 ? 0 : uint32_t(myConsumers[r].myTime);
    c->myComboKey = int(c->myConsumerId);
    if (!extra && myConsumers[r].myTime >= 0) DYX_FormatWide(c->myTimeText, 8, u"%d", myConsumers[r].myTime);
    PageRow row;
    row.myGroup = group;
    row.myLabelKey = "LOC_PARAMETER_HEARTBEAT_CONSUMING_NODEID_TIME";
    row.myKind = PAGE_ROW_CONSUMER;
    row.myTip = 3506;
    row.myVariable = c;
    row.myHandler = PAGE_HANDLER_CONSUMER;
    row.mySecondHandler = PAGE_HANDLER_CONSUMER_TIME;
    row.myContext = c;
    // The choices are the candidates plus the row's own present value. Consumers already shown in
    // other rows are not offered, so a node cannot be picked twice from the lists as built.
    for (uint32_t id : candidates) {
      char16_t text[8];
      DYX_FormatWide(text, 8, u"%d", int(id));
      row.myItems.push_back({int(id), text});
    }
    if (extra) {
      row.myItems.push_back({0, u""});
    } else {
      char16_t text[8];
      DYX_FormatWide(text, 8, u"%d", int(c->myConsumerId));
      row.myItems.push_back({int(c->myConsumerId), text});
    }
    AddRow(std::move(row));
    myConsumerRowCount = r + 1;
  }
}

void DeviceParameterPage::BuildSync() {
  if (!PrepareNumericContext(&mySyncCobIdContext, kSyncCobIdObject, 0)) return;
  std::u16string group = Text("LOC_PARAMETER_CATEGORY_SYNC");
  int64_t producer, cobId;
  // One object holds both settings: 0x40000080 gives producer 1 from bit 30 and COB-ID 0x80 from
  // the low 29 bits. They are compared separately, so devices can agree on one and differ in the
  // other.
  bool agree = GetCommonValue(&producer, kSyncCobIdObject, kCobIdBit30, 30);
  mySyncProducerValue = agree ? int(producer) : kSyncProducerMixed;
  GetCommonValue(&cobId, kSyncCobIdObject, kCobIdMask29, 0);
  mySyncCobIdText[0] = 0;
  if (cobId >= 0) DYX_FormatWide(mySyncCobIdText, 12, u"0x%X", uint32_t(cobId));
  uint32_t access = GetSelectionAccessClass(kSyncCobIdObject, 0);
  // Equal limits leave just one possible value, so the object is treated as fixed and both of its
  // controls are locked.
  bool fixed = mySyncCobIdContext.myLowLimit == mySyncCobIdContext.myHighLimit;
  bool editable = access < ACCESS_CLASS_READ_ONLY && !fixed;
  PageRow row;
  row.myGroup = group;
  row.myLabelKey = "LOC_PARAMETER_SYNC_PRODUCER";
  row.myKind = PAGE_ROW_COMBO;
  row.myTip = 3553;
  row.myVariable = &mySyncProducerValue;
  row.myHandler = PAGE_HANDLER_SYNC_PRODUCER;
  row.myContext = this;
  row.myItems.push_back({0, Text("LOC_PARAMETER_SYNC_DISABLED")});
  row.myItems.push_back({1, Text("LOC_PARAMETER_SYNC_ENABLED")});
  if (!agree) row.myItems.push_back({kSyncProducerMixed, u""});
  // Producing SYNC also takes the period object, so the combo is locked unless every selected
  // device has it.
  row.myEnabled = editable && AllSelectedHaveObject(kSyncPeriodObject, 0);
  AddRow(std::move(row));
  AddRow(EditRow(group, "LOC_PARAMETER_SYNC_COB_ID", mySyncCobIdText, 3556, PAGE_HANDLER_SYNC_COBID,
                 &mySyncCobIdContext, editable));
  struct Extra {
    uint32_t index;
    NumericObjectContext* context;
    char16_t* text;
    const char* label;
    uint32_t tip;
  } extras[] = {{kSyncPeriodObject, &mySyncPeriodContext, mySyncPeriodText, "LOC_PARAMETER_SYNC_CYCLE_PERIOD", 3559},
                {kSyncWindowObject, &mySyncWindowContext, mySyncWindowText, "LOC_PARAMETER_SYNC_WINDOW_LENGTH", 3562}};
  for (const Extra& e : extras) {
    // Period and window are optional. A device without one of them just drops that row, and the
    // quiet scope covers the failed lookup.
    DYX_QuietScope quiet;
    if (!PrepareNumericContext(e.context, e.index, 0)) continue;
    int64_t value;
    GetCommonValue(&value, e.index, 0xFFFFFFFFu, 0);
    FormatTyped(e.text, 12, value, *e.context);
    AddRow(EditRow(group, e.label, e.text, e.tip, PAGE_HANDLER_NUMERIC, e.context,
                   GetSelectionAccessClass(e.index, 0) < ACCESS_CLASS_READ_ONLY));
  }
}

// Formats the node id as decimal and the object as hexadecimal without a prefix, the sub-index
// with two digits: node 5, object 0x1006, sub-index 0 become 5, 1006 and 00.
std::u16string DeviceParameterPage::StoreFailureLine(const char16_t* value, uint32_t nodeId, uint32_t index,
                                                    uint32_t subIndex) {
  char16_t node[16], object[16], sub[16];
  DYX_FormatWide(node, 16, u"%d", int(nodeId));
  DYX_FormatWide(object, 16, u"%X", index);
  DYX_FormatWide(sub, 16, u"%02X", subIndex);
  return DYX_TextLine("LOC_PARAMETER_ERROR_SET_PARAMETER", {value, node, object, sub});
}

void DeviceParameterPage::ReportStoreFailure(const char16_t* value, uint32_t nodeId, uint32_t index,
                                             uint32_t subIndex) {
  if (myHost) myHost->Log(StoreFailureLine(value, nodeId, index, subIndex).c_str());
  // The flag is set even without a host. It asks for a rebuild, which reads the project again, so
  // the page does not keep showing a value that was not stored.
  myPageRebuildFlag = true;
}

// Formats the number as decimal and passes it to the text overload, so both kinds of failure are
// logged and flagged alike. Sixteen units are enough for the ten digits of the largest value.
void DeviceParameterPage::ReportStoreFailure(uint32_t value, uint32_t nodeId, uint32_t index, uint32_t subIndex) {
  char16_t text[16];
  DYX_FormatWide(text, 16, u"%u", value);
  ReportStoreFailure(text, nodeId, index, subIndex);
}
