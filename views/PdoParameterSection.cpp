// PdoParameterSection: the PDO rows of the device parameter page and their handlers. The
// rows edit the PDO objects of the first selected device directly; the link list catches up
// through the project's change path.
#include "views/PdoParameterSection.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/CobIdUsage.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "views/DeviceParameterPage.h"
#include "views/DevicePageObjects.h"
#include "views/NumberText.h"
#include "views/ValueEntry.h"

namespace {

// Transmission types: the items of each direction in their order.
constexpr TransmissionItem kRpdoTransmission[] = {{1, "LOC_TRANSMISSION_TYPE_SYNC"},
                                                  {253, "LOC_TRANSMISSION_TYPE_RTR_ASYNC"},
                                                  {254, "LOC_TRANSMISSION_TYPE_ASYNC_MANUFACT"},
                                                  {255, "LOC_TRANSMISSION_TYPE_ASYNC_DEVICE_PROFILE"},
                                                  {241, "LOC_TRANSMISSION_TYPE_RESERVED"}};
// Key 1 stands for the stored types 1 to 240 and key 241 for 241 to 251; ShownTransmissionType
// folds a stored value onto these keys. The sending direction has the keys 0 and 252 in addition
// to those of the receiving one.
constexpr TransmissionItem kTpdoTransmission[] = {{0, "LOC_TRANSMISSION_TYPE_ACYCLIC"},
                                                  {1, "LOC_TRANSMISSION_TYPE_CYCLIC"},
                                                  {252, "LOC_TRANSMISSION_TYPE_RTR_SYNC"},
                                                  {253, "LOC_TRANSMISSION_TYPE_RTR_ASYNC"},
                                                  {254, "LOC_TRANSMISSION_TYPE_ASYNC_MANUFACT"},
                                                  {255, "LOC_TRANSMISSION_TYPE_ASYNC_DEVICE_PROFILE"},
                                                  {241, "LOC_TRANSMISSION_TYPE_RESERVED"}};

// A text with one placeholder.
void FormatText1(const char16_t* arg, const char* key, char16_t* buffer, int32_t size) {
  // Emptied first, so that the caller gets an empty text and not leftover stack contents when no
  // localization is loaded.
  buffer[0] = 0;
  const char16_t* args[1] = {arg};
  if (DYX_GlobalLocalization) DYX_GlobalLocalization->FormatText(key, args, 1, buffer, size);
}

// Sub-indexes of a PDO communication object as this section uses them; sub-index 4 has no row
// here.
constexpr uint32_t kCobIdSub = 1, kTransmissionSub = 2, kInhibitSub = 3, kEventSub = 5, kSyncStartSub = 6;

// Tells whether the PDO is enabled: its COB-ID entry exists and has bit 31 clear, so 0x00000182
// passes and 0x80000182 does not. A device lacking the entry gives false, which DefaultChosenPdo
// treats like a disabled PDO.
bool IsValidCobId(const CanOpenDevice* device, uint32_t comm) {
  DYX_QuietScope quiet;
  return device->HasObject(comm, kCobIdSub) && !(device->GetValueU32(comm, kCobIdSub) & kCobIdInvalidBit);
}

// The description's limits of the entry, all ones for the low limit of a read-only one: what
// the PDO COB-ID setter expects.
void CobIdSetterLimits(const CanOpenDevice* device, uint32_t comm, uint32_t* low, uint32_t* high) {
  EdsObjectInfo info;
  *low = kCobIdNoLimit;
  *high = kCobIdNoLimit;
  // An entry without a description keeps both limits at kCobIdNoLimit, which is why they are set
  // before this return.
  if (!PageObjectInfo(device, comm, kCobIdSub, &info)) return;
  PageObjectLimits(info, low, high);
  // Has to follow PageObjectLimits, which fills both limits; done earlier, the mark for a
  // read-only entry would be overwritten.
  if (!PageIsWritable(info.myAccessType)) *low = kCobIdNoLimit;
}

}  // namespace

// Lists the PDOs the device's description names, not the ones enabled at the moment. The order
// matters: DefaultChosenPdo takes the first match, so receiving PDOs win over sending ones.
// Without a device or a description the list is empty.
std::vector<PdoChooserItem> PdoChooserItems(const CanOpenDevice* device) {
  std::vector<PdoChooserItem> items;
  if (!device || !device->myEds) return items;
  const EdsFile* eds = device->myEds;
  char16_t text[128];
  for (int32_t i = 0; i < eds->myRxPdoNumbers.Count(); ++i) {
    uint32_t index = eds->myRxPdoNumbers[i];
    // 0x13FF is one below the first receiving communication index, so 0x1400 is shown as number 1
    // and 0x1405 as number 6.
    DYX_FormatWide(text, 128, u"%ls %d", DYX_GetText("LOC_PARAMETER_PDO_RECEIVE_PDO"), int(index - 0x13FF));
    items.push_back({int(index), text});
  }
  for (int32_t i = 0; i < eds->myTxPdoNumbers.Count(); ++i) {
    uint32_t index = eds->myTxPdoNumbers[i];
    // The sending PDOs count from 1 again: 0x1800 minus 0x17FF.
    DYX_FormatWide(text, 128, u"%ls %d", DYX_GetText("LOC_PARAMETER_PDO_TRANSMIT_PDO"), int(index - 0x17FF));
    items.push_back({int(index), text});
  }
  return items;
}

// Searches the valid PDOs for the remembered identifier, then falls back to the first valid one
// and at last to the first item. With 0x182 remembered from a sending PDO, a device that listens
// to 0x182 gets its receiving PDO chosen, as those are tested first.
int32_t DefaultChosenPdo(const CanOpenDevice* device, int64_t rememberedCobId) {
  std::vector<PdoChooserItem> items = PdoChooserItems(device);
  if (items.empty()) return -1;
  for (const PdoChooserItem& item : items) {
    if (!IsValidCobId(device, uint32_t(item.myKey))) continue;
    // The identifier alone: a TPDO without remote requests (bit 30) is still what the RPDO
    // listens to, 0x40000282 is 0x282.
    uint32_t identifier = device->GetValueU32(uint32_t(item.myKey), kCobIdSub) & kCobIdMask29;
    // A negative remembered value accepts the first valid PDO at once, so the second pass matters
    // just for a remembered identifier that no valid PDO of this device has.
    if (rememberedCobId < 0 || identifier == (uint64_t(rememberedCobId) & kCobIdMask29)) return item.myKey;
  }
  for (const PdoChooserItem& item : items)
    if (IsValidCobId(device, uint32_t(item.myKey))) return item.myKey;
  return items.front().myKey;  // RPDOs come first
}

std::vector<TransmissionItem> TransmissionItems(bool transmit) {
  if (transmit) return {std::begin(kTpdoTransmission), std::end(kTpdoTransmission)};
  return {std::begin(kRpdoTransmission), std::end(kRpdoTransmission)};
}

// Maps a stored type to the key of a combo item, since a range of values shares one item. Sending:
// 10 gives 1, 245 gives 241 and 252 stays 252. Receiving: 0, 10 and 252 give 1, as that list has
// no items for 0 and 252.
int ShownTransmissionType(bool transmit, uint32_t type) {
  // Tested before the direction, because both lists have the reserved item.
  if (type >= 241 && type <= 251) return 241;
  if (transmit) return type >= 1 && type <= 240 ? 1 : int(type);
  return type <= 240 || type == 252 ? 1 : int(type);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The entry exists in every selected device / is writable in all of them.
struct SubAccess {
  bool myShown = true;
  bool myWritable = true;
  // The two limits start inverted, as a running minimum and maximum: the first device's limits
  // replace both.
  uint32_t myLow = 0xFFFFFFFFu;
  uint32_t myHigh = 0;
  uint32_t myDataType = 0;
};

// Combines one entry's description over the whole selection. The result decides whether a row
// appears, whether it can be edited and which numbers it accepts; the values themselves are read
// from the current device alone.
SubAccess SelectionSub(const DYX_GrowingArray<CanOpenDevice*, 16>& selected, uint32_t index, uint32_t subIndex) {
  SubAccess a;
  DYX_QuietScope quiet;
  for (int32_t i = 0; i < selected.Count(); ++i) {
    EdsObjectInfo info;
    // One device without the object settles the answer. The limits gathered up to then are
    // returned as well, so a caller has to look at myShown before it relies on them.
    if (!PageObjectInfo(selected[i], index, int32_t(subIndex), &info)) {
      a.myShown = false;
      a.myWritable = false;
      return a;
    }
    if (!PageIsWritable(info.myAccessType)) a.myWritable = false;
    // The data type comes from the first selected device; the others are not compared with it.
    if (i == 0) a.myDataType = info.myDataType;
    uint32_t low, high;
    PageObjectLimits(info, &low, &high);
    // The widest range wins: limits of 10 to 100 on one device and 5 to 50 on another give 5 to
    // 100.
    a.myLow = std::min(a.myLow, low);
    a.myHigh = std::max(a.myHigh, high);
  }
  // With nothing selected the loop proves nothing, so the optimistic start values have to be taken
  // back.
  if (!selected.Count()) a.myShown = a.myWritable = false;
  return a;
}

// Fills the fields the section's rows have in common. The row keeps the bare pointers variable and
// context; the callers pass addresses inside myPdo or the page itself, not locals, because a row
// outlives the function that builds it.
PageRow PdoRow(const std::u16string& group, const char* label, uint8_t kind, uint32_t tip, uint8_t handler,
               void* variable, void* context, bool enabled) {
  PageRow row;
  row.myGroup = group;
  row.myLabelKey = label;
  row.myKind = kind;
  row.myTip = tip;
  row.myHandler = handler;
  row.myVariable = variable;
  row.myContext = context;
  row.myEnabled = enabled;
  return row;
}

}  // namespace

// Rebuilds the section's rows from the current device. The handlers below change the device and
// set myPageRebuildFlag, and the states shown here (ticks, enabled rows, mapping lines) are then
// derived afresh instead of being patched one by one.
void DeviceParameterPage::BuildPdoSection() {
  myPdoSectionRebuildFlag = false;
  // Cleared before the early returns, so that a page without a device, a description or a mapping
  // object is left with no mapping lines.
  myPdo.myLineCount = 0;
  CanOpenDevice* device = myCurrentDevice;
  if (!device || !device->myEds) return;
  std::u16string group = DYX_GetText("LOC_PARAMETER_CATEGORY_PDO_SETTINGS");
  std::vector<PdoChooserItem> items = PdoChooserItems(device);
  bool known = std::any_of(items.begin(), items.end(),
                           [this](const PdoChooserItem& item) { return item.myKey == myPdo.myChosenIndex; });
  // A chosen index that this device has too is kept, even if its identifier differs. The
  // remembered identifier is consulted when the index is missing here, for instance after another
  // device was selected.
  if (!known) myPdo.myChosenIndex = DefaultChosenPdo(device, myPdo.myRememberedCobId);
  // The combo is bound to this copy, which leaves myChosenIndex to be changed by this line's
  // predecessor and by OnPdoChosen.
  myPdo.myChooserKey = myPdo.myChosenIndex;
  PageRow chooser = PdoRow(group, "LOC_PARAMETER_PDO_CHOOSER", PAGE_ROW_COMBO, 0xE45, PAGE_HANDLER_PDO_CHOSEN,
                           &myPdo.myChooserKey, this, !items.empty());
  // The texts are moved out, so items must not be read for them after this loop.
  for (PdoChooserItem& item : items) chooser.myItems.push_back({item.myKey, std::move(item.myText)});
  AddRow(std::move(chooser));
  // Without PDOs the section consists of the disabled chooser alone, and comm below would have no
  // meaning.
  if (myPdo.myChosenIndex < 0) return;

  uint32_t comm = uint32_t(myPdo.myChosenIndex);
  bool transmit = IsTpdoCommIndex(comm);
  uint32_t cobId = device->GetValueU32(comm, kCobIdSub);
  bool valid = !(cobId & kCobIdInvalidBit);
  PageRow caption = PdoRow(group, "LOC_PARAMETER_PDO_COMMUNICATION_LABEL", PAGE_ROW_TEXT, 0, 0, nullptr, nullptr, true);
  AddRow(std::move(caption));

  // COB-ID rows.
  SubAccess cob = SelectionSub(mySelected, comm, kCobIdSub);
  if (cob.myShown) {
    // The lock disables the valid, identifier and RTR rows but not its own box, which asks just
    // for a writable entry; otherwise a ticked lock could not be taken off again.
    bool locked = CanOpenDevice::IsPdoCommFixed(comm, device);
    myPdo.myCobIdLock = locked;
    myPdo.myValid = valid;
    myPdo.myRtr = !(cobId & kCobIdBit30);
    // Bits 29 to 31 are left out of the text, so 0x40000182 is shown as 0x182. The longest text,
    // 0x1FFFFFFF, takes 10 units and fits the 12 given.
    DYX_FormatWide(myPdo.myCobIdText, 12, u"0x%X", cobId & kCobIdMask29);
    // The limits are cut to the identifier bits as well: an upper limit of 0xFFFFFFFF becomes
    // 0x1FFFFFFF, so that a typed number cannot reach the flag bits, which have boxes of their
    // own.
    myPdo.myCobIdContext = {this, comm, kCobIdSub, kCobIdMask29, cob.myLow & kCobIdMask29,
                            std::min(cob.myHigh, kCobIdMask29), cob.myDataType};
    PageRow lock = PdoRow(group, "LOC_PARAMETER_PDO_LOCK_COBID", PAGE_ROW_CHECK, 0xE48, PAGE_HANDLER_PDO_COBID_LOCK,
                          &myPdo.myCobIdLock, this, cob.myWritable);
    lock.myCheckState = locked;
    AddRow(std::move(lock));
    PageRow validRow = PdoRow(group, "LOC_PARAMETER_PDO_VALID", PAGE_ROW_CHECK, 0xE4B, PAGE_HANDLER_PDO_VALID,
                              &myPdo.myValid, this, cob.myWritable && !locked);
    validRow.myCheckState = valid;
    AddRow(std::move(validRow));
    PageRow edit = PdoRow(group, "LOC_PARAMETER_PDO_COBID", PAGE_ROW_EDIT, 0xE4E, PAGE_HANDLER_PDO_NUMBER,
                          myPdo.myCobIdText, &myPdo.myCobIdContext, cob.myWritable && !locked && valid);
    AddRow(std::move(edit));
    // Bit 30 gets a box for the sending direction alone; a receiving PDO keeps the bit as stored.
    if (transmit) {
      PageRow rtr = PdoRow(group, "LOC_PARAMETER_PDO_RTR", PAGE_ROW_CHECK, 0xE51, PAGE_HANDLER_PDO_RTR, &myPdo.myRtr,
                           this, cob.myWritable && !locked && valid);
      rtr.myCheckState = myPdo.myRtr;
      AddRow(std::move(rtr));
    }
  }

  // Transmission type and the number of SYNCs.
  SubAccess tt = SelectionSub(mySelected, comm, kTransmissionSub);
  uint32_t type = device->GetValueU32(comm, kTransmissionSub);
  if (tt.myShown) {
    // The combo shows the item of the range, not the exact value: a stored 10 selects key 1 here,
    // and the 10 itself appears in the row for the number of SYNCs.
    myPdo.myTransmissionKey = ShownTransmissionType(transmit, type);
    PageRow combo = PdoRow(group, "LOC_PARAMETER_PDO_TRANSMISSION_TYPE", PAGE_ROW_COMBO, 0xE5D,
                           PAGE_HANDLER_PDO_TRANSMISSION, &myPdo.myTransmissionKey, this, tt.myWritable && valid);
    for (const TransmissionItem& item : TransmissionItems(transmit))
      combo.myItems.push_back({item.myKey, DYX_GetText(item.myTextKey)});
    AddRow(std::move(combo));
  }
  myPdo.mySyncsText[0] = 0;
  // Left empty for types outside 1 to 240, where the value is not a count of SYNCs.
  if (tt.myShown && type >= 1 && type <= 240) DYX_FormatWide(myPdo.mySyncsText, 6, u"%d", int(type));
  // This row edits the same sub-index as the combo, so the description's range is narrowed to the
  // counts: 0 to 255 becomes 1 to 240. Without that, a typed 254 would switch the PDO to another
  // kind of transmission. The mask confines the change to the low byte.
  myPdo.mySyncsContext = {this, comm, kTransmissionSub, 0xFFu, std::clamp<uint32_t>(tt.myLow, 1, 240),
                          std::clamp<uint32_t>(tt.myHigh, 1, 240), tt.myDataType};
  // Added for both directions but editable for a sending PDO alone.
  PageRow syncs = PdoRow(group, "LOC_PARAMETER_PDO_NO_OF_SYNCS", PAGE_ROW_EDIT, 0xE60, PAGE_HANDLER_PDO_NUMBER,
                         myPdo.mySyncsText, &myPdo.mySyncsContext, tt.myShown && transmit && valid && tt.myWritable);
  AddRow(std::move(syncs));

  // Inhibit time, event timer (asynchronous types only) and SYNC start.
  bool asynchronous = type == 254 || type == 255;
  // The three remaining numbers differ just in these properties, so one loop builds their rows.
  // needsAsync ties a row to the transmission types 254 and 255.
  struct Number {
    uint32_t sub;
    const char* label;
    uint32_t tip;
    char16_t* text;
    int size;
    PdoNumberContext* context;
    bool needsAsync;
  } numbers[] = {{kInhibitSub, "LOC_PARAMETER_PDO_INHIBIT_TIME", 0xE57, myPdo.myInhibitText, 7, &myPdo.myInhibitContext, true},
                 {kEventSub, "LOC_PARAMETER_PDO_EVENT_TIMER", 0xE54, myPdo.myEventText, 7, &myPdo.myEventContext, true},
                 {kSyncStartSub, "LOC_PARAMETER_PDO_SYNC_START", 0xE5A, myPdo.mySyncStartText, 5,
                  &myPdo.mySyncStartContext, false}};
  for (const Number& n : numbers) {
    SubAccess a = SelectionSub(mySelected, comm, n.sub);
    // These entries are optional; a missing one gets no row, while its neighbours still do.
    if (!a.myShown) continue;
    DYX_FormatWide(n.text, kPageNumberTextUnits, u"%u", device->GetValueU32(comm, n.sub));
    *n.context = {this, comm, n.sub, 0xFFFFFFFFu, a.myLow, a.myHigh, a.myDataType};
    // A value stays visible when its row is disabled, for instance the event timer while the type
    // is 1.
    PageRow row = PdoRow(group, n.label, PAGE_ROW_EDIT, n.tip, PAGE_HANDLER_PDO_NUMBER, n.text, n.context,
                         a.myWritable && valid && (!n.needsAsync || asynchronous));
    AddRow(std::move(row));
  }

  // Mapping.
  uint32_t mapping = comm + 0x200;
  // The mapping object lies 0x200 above the communication object: 0x1400 leads to 0x1600 and
  // 0x1800 to 0x1A00. Its sub-index 0 holds the number of mapped entries.
  SubAccess count0 = SelectionSub(mySelected, mapping, 0);
  if (!count0.myShown) return;
  AddRow(PdoRow(group, "LOC_PARAMETER_PDO_MAPPING_LABEL", PAGE_ROW_TEXT, 0, 0, nullptr, nullptr, true));
  // Covers what rules out a change of the mapping apart from the lock: a read-only count, a
  // description with granularity 0, or a disabled PDO. The lock box depends on this state alone.
  bool readOnly = !count0.myWritable || device->myEds->myGranularity == 0 || !valid;
  bool locked = device->myLockedObjects.FindSorted(static_cast<unsigned short>(mapping)) != nullptr;
  // The box is also ticked when the device reports the mapping as read-only, but the lines further
  // down are disabled by the entry in myLockedObjects.
  myPdo.myMappingLock = CanOpenDevice::IsPdoMappingReadOnly(device, mapping) || locked;
  PageRow lock = PdoRow(group, "LOC_PARAMETER_PDO_LOCK_MAPPING", PAGE_ROW_CHECK, 0xE63, PAGE_HANDLER_PDO_MAPPING_LOCK,
                        &myPdo.myMappingLock, this, !readOnly);
  lock.myCheckState = myPdo.myMappingLock;
  AddRow(std::move(lock));
  // The lock joins in after its own row has been added; one step earlier it would disable the box
  // that removes it.
  readOnly = readOnly || locked;
  // The header of the mapping lines: bit position | mapped object (and its buttons).
  PageRow header = PdoRow(group, "LOC_PARAMETER_PDO_BIT_POS", PAGE_ROW_TEXT, 0, 0, nullptr, nullptr, true);
  header.myValueKey = "LOC_PARAMETER_PDO_MAPPED_OBJECTS";
  AddRow(std::move(header));

  // The choices: every object this direction may map, then (receiving) the dummy types.
  std::vector<PageComboItem> choices;
  DYX_GrowingArray<uint32_t, 256> mappable;
  device->myEds->ListMappableObjects(&mappable, !transmit);
  char16_t name[256], text[400];
  for (int32_t i = 0; i < mappable.Count(); ++i) {
    // The list packs the sub-index above the index: 0x00016200 is object 0x6200, sub-index 1.
    uint32_t index = mappable[i] & 0xFFFF, sub = mappable[i] >> 16;
    EdsObjectInfo info;
    if (!device->GetObjectInfo(&info, index, int32_t(sub), false, name)) continue;
    DYX_FormatWide(text, 400, u"%ls [%X,%02X]", name, index, sub);
    // The key has the layout of a mapping entry, so it can be stored and compared without
    // conversion: 0x6200, sub-index 1, 8 bits gives 0x62000108.
    choices.push_back({int((index << 16) | (sub << 8) | (info.myBitLength & 0xFF)), text});
  }
  if (!transmit)
    for (int32_t i = 0; i < device->myEds->myDummyTypes.Count(); ++i) {
      uint32_t dataType = device->myEds->myDummyTypes[i];
      std::u16string typeName = DYX_FromUtf8(DataTypeName(dataType) ? DataTypeName(dataType) : "");
      char16_t label[256];
      FormatText1(typeName.c_str(), "LOC_PARAMETER_PDO_DUMMY_OBJECT", label, 256);
      // A dummy entry has the data type code in place of the index and sub-index 0: type 5 with 8
      // bits gives 0x00050008.
      choices.push_back({int((dataType << 16) | (DataTypeBitSize(dataType) & 0xFF)), label});
    }

  uint32_t count = device->GetValueU32(mapping, 0);
  myPdo.myMappedCount = count;
  uint32_t lines = count0.myHigh;
  uint32_t bits = 0;
  // Runs one step past the mapped entries to offer an empty line for adding. Two entries of 8 bits
  // give lines at bit 0, 8 and 16, the third one empty. The empty line is missing when the PDO's
  // bits are used up or the highest allowed count is reached.
  for (uint32_t k = 0; k < lines && bits < kMaxPdoBits && k <= count && k < uint32_t(kMaxPdoMappingLines); ++k) {
    // The rows hold pointers to this element, so it has to live in the fixed array of myPdo. The
    // assignment that follows clears what an earlier build left in it, button pointers included.
    PdoMappingLine* line = &myPdo.myLines[k];
    *line = PdoMappingLine();
    line->myPage = this;
    line->myMappingIndex = mapping;
    line->mySubIndex = k + 1;
    DYX_FormatWide(line->myBitPosition, 8, u"%u", bits);
    PageRow row = PdoRow(group, nullptr, PAGE_ROW_MAPPING, 0, PAGE_HANDLER_PDO_MAPPING_ENTRY, line, line, !readOnly);
    row.myLabel = line->myBitPosition;
    row.myItems = choices;
    if (k < count) {
      uint32_t entry = device->GetValueU32(mapping, k + 1);
      line->myKey = int(entry);
      // An entry the choices lack, such as one whose object the description does not offer for
      // this direction, gets an item of its own below. Otherwise the combo would have nothing to
      // show for the stored value.
      bool present = std::any_of(choices.begin(), choices.end(),
                                 [entry](const PageComboItem& c) { return uint32_t(c.myKey) == entry; });
      if (!present) {
        uint32_t index = entry >> 16, sub = (entry >> 8) & 0xFF;
        EdsObjectInfo info;
        DYX_QuietScope quiet;
        char16_t where[32];
        DYX_FormatWide(where, 32, u"[%X,%02X]", index, sub);
        // Indexes from 0x1000 are looked up as objects and those from 1 to 0xFFF are named as data
        // types. Index 0, or an object the device does not know, falls through to the text for a
        // non-existing object, which gives the index and sub-index.
        if (index >= 0x1000 && device->GetObjectInfo(&info, index, int32_t(sub), false, name)) {
          DYX_FormatWide(text, 400, u"%ls %ls", name, where);
        } else if (index < 0x1000 && index > 0) {
          FormatText1(DYX_FromUtf8(DataTypeName(index) ? DataTypeName(index) : "").c_str(),
                      "LOC_PARAMETER_PDO_DUMMY_OBJECT", text, 400);
        } else {
          FormatText1(where, "LOC_PARAMETER_PDO_NON_EXISTING_OBJECT", text, 400);
        }
        row.myItems.push_back({int(entry), text});
      }
      // The next line starts where this entry ends, and the loop condition uses the same sum to
      // stop at the size of a PDO.
      bits += MappingEntryBits(entry);
      // Bit 0 offers up, bit 1 offers down. With three entries the lines get 2, 3 and 1; a single
      // entry gets 0.
      row.myCheckState = (k == 0 ? 0 : 1) | (k + 1 < count ? 2 : 0);  // up and down offered
    } else {
      // Key 0 is the blank item placed in front, so the empty line starts with no object selected.
      // OnPdoMappingEntryChosen ignores that key.
      line->myKey = 0;
      row.myItems.insert(row.myItems.begin(), PageComboItem{0, u""});
    }
    AddRow(std::move(row));
    myPdo.myLineCount = int(k + 1);
  }
}

// Changes what the page shows and not the device, so myModifiedFlag stays as it is. Keys of 0 or
// below name no PDO and are ignored.
bool DeviceParameterPage::OnPdoChosen(int key) {
  if (!myCurrentDevice || key <= 0) return false;
  myPdo.myChosenIndex = key;
  uint32_t cobId = myCurrentDevice->GetValueU32(uint32_t(key), kCobIdSub);
  // The identifier is remembered without its flag bits, to be compared by DefaultChosenPdo on
  // another device. A disabled PDO is stored as -1, since its identifier links it to nothing.
  myPdo.myRememberedCobId = (cobId & kCobIdInvalidBit) ? -1 : int64_t(cobId & kCobIdMask29);
  myPdoSectionRebuildFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Serves the five number rows; the context tells which entry, bits and range are meant. The text
// is checked in full before the device is touched, and the flags are set after a successful store.
bool DeviceParameterPage::OnPdoNumberEdited(PdoNumberContext* context, const char16_t* text) {
  CanOpenDevice* device = myCurrentDevice;
  if (!device) return false;
  bool cobId = context->mySubIndex == kCobIdSub;
  uint32_t value;
  std::u16string why;
  if (!CheckEnteredNumber(text, context->myMinimum, context->myMaximum, cobId, context->myIndex, context->mySubIndex,
                          &value, &why))
    return Refuse(why);
  if (cobId) {
    // A TPDO's identifier must be free in the network; RPDOs may listen to a used one.
    if (IsTpdoCommIndex(context->myIndex) && myConfig->IsCobIdUsed(value, CobIdKindBit(CobIdKindRpdo)))
      return Refuse(CobIdUsedLine(text));
    uint32_t low, high;
    CobIdSetterLimits(device, context->myIndex, &low, &high);
    // The row shows the identifier alone, so bits 31 and 30 are taken over from the stored entry:
    // 0x40000181 with 0x1A2 typed becomes 0x400001A2.
    uint32_t entry = (device->GetValueU32(context->myIndex, kCobIdSub) & (kCobIdInvalidBit | kCobIdBit30)) | value;
    if (!CanOpenDevice::SetPdoCobId(low, high, device, context->myIndex, entry))
      return Refuse(StoreFailureLine(text, device->myNodeId, context->myIndex, kCobIdSub));
  } else {
    uint32_t old = device->GetValueU32(context->myIndex, context->mySubIndex);
    // Replaces the bits of the mask and keeps the others. For the SYNC count, with mask 0xFF, an
    // old 0x0A and a typed 20 give 0x14; a full mask replaces the whole value.
    uint32_t stored = (old & ~context->myMask) | (value & context->myMask);
    if (!PageStoreU32(device, context->myIndex, context->mySubIndex, stored))
      return Refuse(StoreFailureLine(text, device->myNodeId, context->myIndex, context->mySubIndex));
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Stores the key of the chosen item as the type. Key 1 stands for a range, so choosing the cyclic
// item sets one SYNC; another count is typed in the row below it.
bool DeviceParameterPage::OnPdoTransmissionTypeChosen(int key) {
  CanOpenDevice* device = myCurrentDevice;
  if (!device || myPdo.myChosenIndex < 0 || key < 0 || key > 255) return false;
  uint32_t comm = uint32_t(myPdo.myChosenIndex);
  // Only the low byte is the type; what the entry holds above it is kept.
  uint32_t stored = (device->GetValueU32(comm, kTransmissionSub) & ~0xFFu) | uint32_t(key);
  if (!PageStoreU32(device, comm, kTransmissionSub, stored))
    return Refuse(StoreFailureLine(DecimalText(uint32_t(key)).c_str(), device->myNodeId, comm, kTransmissionSub));
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// State 1 enables the PDO and state 0 disables it; state 2, which is neither, is ignored.
bool DeviceParameterPage::OnPdoValidToggled(int state) {
  CanOpenDevice* device = myCurrentDevice;
  if (!device || myPdo.myChosenIndex < 0 || state == 2) return false;
  uint32_t comm = uint32_t(myPdo.myChosenIndex);
  uint32_t cobId = device->GetValueU32(comm, kCobIdSub);
  uint32_t entry;
  if (state == 1) {
    // Enabling clears bit 31 alone, so the PDO comes back with the identifier the entry holds at
    // that moment, which after disabling is the fallback chosen below.
    entry = cobId & ~kCobIdInvalidBit;
  } else {
    // Disabled: the description's default identifier when it is a predefined PDO one
    // (0x181..0x57F), else the settings' value; bit 31 set either way.
    uint32_t fallback;
    {
      DYX_QuietScope quiet;
      fallback = device->GetDefaultU32(comm, kCobIdSub) & kCobIdMask29;
    }
    // A default of 0x182 gives 0x80000182. A default of 0 is out of range, so the settings' value
    // is used, which starts as 0x8000057F. The identifier used before is not kept.
    entry = (fallback >= 0x181 && fallback <= 0x57F ? fallback : myPdo.myDisabledCobIdValue) | kCobIdInvalidBit;
  }
  uint32_t low, high;
  CobIdSetterLimits(device, comm, &low, &high);
  if (!CanOpenDevice::SetPdoCobId(low, high, device, comm, entry))
    return Refuse(HexStoreFailureLine(entry, device->myNodeId, comm, kCobIdSub));
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Changes bit 30 and leaves the identifier and bit 31 as stored. The box has the opposite sense of
// the bit: ticking turns 0x40000182 into 0x182.
bool DeviceParameterPage::OnPdoRtrToggled(int state) {
  CanOpenDevice* device = myCurrentDevice;
  if (!device || myPdo.myChosenIndex < 0 || state == 2) return false;
  uint32_t comm = uint32_t(myPdo.myChosenIndex);
  uint32_t cobId = device->GetValueU32(comm, kCobIdSub);
  // Ticked: remote requests allowed, bit 30 clear.
  uint32_t entry = state == 1 ? cobId & ~kCobIdBit30 : cobId | kCobIdBit30;
  if (!device->SetValueU32(comm, kCobIdSub, entry))
    return Refuse(HexStoreFailureLine(entry, device->myNodeId, comm, kCobIdSub));
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Locks or unlocks the whole communication object, not the identifier alone. The rebuilt page then
// enables or disables the rows that follow the lock. A failure is returned without a message from
// here.
bool DeviceParameterPage::OnPdoCobIdLockToggled(int state) {
  if (!myCurrentDevice || myPdo.myChosenIndex < 0 || state == 2) return false;
  if (!CanOpenDevice::SetObjectLocked(myCurrentDevice, uint32_t(myPdo.myChosenIndex), state == 1)) return false;
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

bool DeviceParameterPage::OnPdoMappingLockToggled(int state) {
  if (!myCurrentDevice || myPdo.myChosenIndex < 0 || state == 2) return false;
  // The lock is set on the mapping object, 0x200 above the chosen index, so it is independent of
  // the COB-ID lock.
  if (!CanOpenDevice::SetObjectLocked(myCurrentDevice, uint32_t(myPdo.myChosenIndex) + 0x200, state == 1)) return false;
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

bool DeviceParameterPage::OnPdoMappingEntryChosen(PdoMappingLine* line, int key) {
  // Tests for 0 and not for negative keys: an entry with an index from 0x8000 up, such as
  // 0xA0000110, is negative as an int and still a real choice.
  if (!myCurrentDevice || key == 0) return false;
  if (!CanOpenDevice::InsertArrayEntry(myCurrentDevice, line->myMappingIndex, line->mySubIndex, uint32_t(key)))
    return Refuse(HexStoreFailureLine(uint32_t(key), myCurrentDevice->myNodeId, line->myMappingIndex, line->mySubIndex));
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Button 0 moves the entry up, 1 moves it down and 2 removes it. The bit positions of the
// following lines change with it, so the page is rebuilt instead of updating the one line.
bool DeviceParameterPage::OnPdoMappingButton(PdoMappingLine* line, int button) {
  if (!myCurrentDevice) return false;
  bool done = button == 2 ? CanOpenDevice::RemoveArrayEntries(myCurrentDevice, line->myMappingIndex, line->mySubIndex)
                          : CanOpenDevice::MoveArrayEntry(myCurrentDevice, line->myMappingIndex, line->mySubIndex,
                                                          button == 0);
  if (!done) return false;
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}
