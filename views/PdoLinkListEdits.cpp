// ConnectListEdits: the link list's edit rules on the rows of its controller.
#include "views/PdoLinkListEdits.h"

#include <algorithm>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConfigHost.h"
#include "config/PdoCapability.h"
#include "config/PdoGenerator.h"
#include "config/PdoLinkList.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "core/DYX_TypedNumber.h"
#include "eds/MappableObjectTable.h"
#include "eds/ValueText.h"
#include "views/ConnectionTab.h"
#include "views/NumberText.h"
#include "views/PdoLinkList.h"
#include "views/ValueEntry.h"

namespace {

// Distance from a PDO's communication object to its mapping object. TPDOs and RPDOs share it, so
// SetLock and GetMenuState add it to either kind of index: 0x1400 gives 0x1600, and 0x1800 gives
// 0x1A00.
constexpr uint32_t kCommToMapping = kFirstRpdoMappingObject - kFirstRpdoCommObject;  // 0x200

// PDO numbers count from 0 here, so number 0 is the first communication object. Messages to the
// user add 1.
uint32_t TpdoComm(const PdoLink& row) { return kFirstTpdoCommObject + row.TpdoNumber(); }
uint32_t RpdoComm(const PdoLink& row) { return kFirstRpdoCommObject + row.RpdoNumber(); }

// Looks for exactly this object index in the device's lock list. Communication and mapping objects
// are listed separately, so SetLock asks about each by its own index.
bool IsLocked(const CanOpenDevice* device, uint32_t index) {
  for (unsigned short locked : device->myLockedObjects)
    if (locked == index) return true;
  return false;
}

// Settings the receiving PDO keeps too when it is locked: the type (and with it the SYNC count).
bool IsReceivedSetting(int32_t column) { return column == kColTransmissionType || column == kColSyncId; }

}  // namespace


PdoLinkList* ConnectListEdits::Links() const { return &myController->myLinks; }

int32_t ConnectListEdits::RowCount() const { return Links()->myVisibleRows.Count(); }

// Returns a pointer into the visible rows, or null for an index outside them, such as the -1 that
// stands for no row. Do not keep the pointer across AppendBlankRow or DeleteRow, which change that
// list.
PdoLink* ConnectListEdits::Row(int32_t row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return &Links()->myVisibleRows[row];
}

// --- Values a cell may take ---

const DYX_RangeSet* ConnectListEdits::GetColumnRange(int32_t rowIndex, PdoLinkRanges* ranges, int32_t column) const {
  // Indexed by column minus kColTransmissionType, so the order must follow the columns: column 11
  // reads entry 5, the COB-ID set.
  static const int32_t kRangeOfColumn[] = {
      PDOLINK_RANGE_TRANSMISSION_TYPE,  // 6
      PDOLINK_RANGE_SYNC_TYPES,         // 7
      PDOLINK_RANGE_SYNC_START,         // 8
      PDOLINK_RANGE_EVENT_TIMER,        // 9
      PDOLINK_RANGE_INHIBIT_TIME,       // 10
      PDOLINK_RANGE_COBID,              // 11
  };
  const PdoLink* row = Row(rowIndex);
  // The bounds test also protects the table lookup below, which has entries for columns 6 to 11
  // only.
  if (!row || !row->IsComplete() || column < kColTransmissionType || column > kColCobId) return nullptr;
  if (!Links()->GetValidRanges(*row, ranges, PDOLINK_MASK_ALL)) return nullptr;
  // The result points into the caller's ranges object and lives only as long as that does.
  return &ranges->mySets[kRangeOfColumn[column - kColTransmissionType]];
}

// Intersects the row's own COB-ID range with a fixed list of permitted identifiers. The result is
// cleared first, so a row without a range leaves it empty as well as returning false.
bool ConnectListEdits::GetAcceptedCobIds(int32_t rowIndex, DYX_RangeSet* accepted) const {
  accepted->Clear();
  PdoLinkRanges ranges;
  const DYX_RangeSet* set = GetColumnRange(rowIndex, &ranges, kColCobId);
  if (!set) return false;
  // The identifiers a PDO may be given; 0x650, for one, lies in the SDO defaults.
  static const DYX_Range kAllowed[] = {{0x80, 0x100}, {0x181, 0x580}, {0x600, 0x600}, {0x680, 0x6DF},
                                       {0x700, 0x700}, {0x800, 0x3FFFFFFF}};
  DYX_RangeSet allowed;
  // The gaps between the listed ranges are what gets refused: 0x650 falls between 0x600 and 0x680,
  // and 0x7FF between 0x700 and 0x800.
  for (const DYX_Range& r : kAllowed)
    if (!allowed.Add(r.lo, r.hi)) return false;
  return accepted->SetIntersection(*set, allowed);
}

// RefusalLine and GetTooltipText both ask here, so the values named in a refusal are the ones the
// tooltip shows. The returned pointer refers to one of the two caller objects, depending on the
// column, so both must outlive it.
const DYX_RangeSet* ConnectListEdits::TypedValues(int32_t rowIndex, int32_t column, PdoLinkRanges* ranges,
                                                  DYX_RangeSet* cobIds) const {
  // A COB-ID cell takes what its check takes, not its whole range.
  if (column == kColCobId) return GetAcceptedCobIds(rowIndex, cobIds) ? cobIds : nullptr;
  return GetColumnRange(rowIndex, ranges, column);
}

// Every part has a fallback, so a refusal can be worded even without a list window, a row or a
// mapped object: the title is then empty, the node 0, the index 0000 and the subindex 00.
std::u16string ConnectListEdits::CellName(int32_t rowIndex, int32_t column) const {
  const GOW_ListColumn* heading = myController->myList ? myController->myList->Column(column) : nullptr;
  const char16_t* title = heading && heading->myTitle.Str() ? heading->myTitle.Str() : u"";
  const PdoLink* row = Row(rowIndex);
  const MappableObjectEntry* object = row ? myController->EntryOf(row->SourceSlot(), row->SourceEntry()) : nullptr;
  char16_t node[8], index[8], subIndex[8];
  DYX_FormatWide(node, 8, u"%u", row ? myController->NodeIdOfSlot(row->SourceSlot()) : 0u);
  DYX_FormatWide(index, 8, u"%04X", object ? uint32_t(object->myIndex) : 0u);
  DYX_FormatWide(subIndex, 8, u"%02X", object ? uint32_t(object->mySubIndex) : 0u);
  return DYX_TextLine("LOC_TEXTMAP_CELL", {title, node, index, subIndex});
}

// The tests run from the most specific reason to the most general, and the first that applies
// gives the message. The range message comes last because it makes sense only for a text that is a
// number.
std::u16string ConnectListEdits::RefusalLine(int32_t rowIndex, int32_t column, const char16_t* text) const {
  std::u16string cell = CellName(rowIndex, column);
  if (IsBlankText(text)) return DYX_TextLine("LOC_TEXTMAP_ERROR_VALUE_EMPTY", {cell.c_str()});
  // A number with a leading zero gets its own message, which offers the decimal and the
  // hexadecimal spelling to choose from. It must be caught before the general number test.
  if (HasLeadingZero(text)) {
    DYX_NumberSpellings write(text);
    return DYX_TextLine("LOC_TEXTMAP_ERROR_VALUE_LEADING_ZERO",
                        {text, write.myDecimal, write.myHexadecimal, cell.c_str()});
  }
  if (!IsNumberForm(text)) return DYX_TextLine("LOC_TEXTMAP_ERROR_VALUE_INVALID", {text, cell.c_str()});
  PdoLinkRanges ranges;
  DYX_RangeSet cobIds;
  const DYX_RangeSet* set = TypedValues(rowIndex, column, &ranges, &cobIds);
  char16_t values[200];
  // Keeps the list of values an empty string when the row has no set, so the message can still be
  // built.
  values[0] = 0;
  if (set && !set->IsEmpty()) set->Format(values, 200, column != kColCobId);
  return DYX_TextLine("LOC_TEXTMAP_ERROR_VALUE_RANGE", {text, values, cell.c_str()});
}

// Negative results are codes, not values. A set holding only 240 to 240 gives 240, while 1 to 240,
// or two separate ranges, gives -2.
int64_t ConnectListEdits::GetSingleValue(const DYX_RangeSet& set) {
  if (set.IsEmpty()) return -1;
  if (set.Count() > 1 || set[0].lo != set[0].hi) return -2;
  return set[0].lo;
}

// A number cell opens only when there is a real choice: the column applies to the row, the
// parameter columns are unfolded, no lock holds the COB-ID, and the set has more than one value.
bool ConnectListEdits::CanEditNumber(int32_t rowIndex, int32_t column) const {
  const PdoLink* row = Row(rowIndex);
  if (!row || myController->myCollapsedPdoParamsFlag) return false;
  if (column < kColSyncId || column > kColCobId) return false;
  // One locked end is enough to close the COB-ID cell, since both ends of the link use the same
  // identifier.
  if (column == kColCobId && (row->IsTpdoLocked() || row->IsRpdoLocked())) return false;
  if (!row->HasColumn(uint32_t(column))) return false;
  if (column != kColCobId) {
    // The sender's PDOs must have the parameter at all (type for the SYNC count).
    static const uint32_t kNodeRange[] = {NODEPDO_RANGE_TRANSMISSION_TYPE, NODEPDO_RANGE_SYNC_START,
                                          NODEPDO_RANGE_EVENT_TIMER, NODEPDO_RANGE_INHIBIT_TIME};
    const NodePdoInfo* source = Links()->NodeInfoOfSlot(row->SourceSlot());
    // The table covers columns 7 to 10 only. The COB-ID column is kept out by the condition around
    // it and would otherwise read past the end.
    if (!source || source->myTpdoRanges[kNodeRange[column - kColSyncId]].IsEmpty()) return false;
  }
  PdoLinkRanges ranges;
  const DYX_RangeSet* set = GetColumnRange(rowIndex, &ranges, column);
  // Only -2, several values, allows editing. An empty set (-1) offers nothing to type, and a
  // single value leaves nothing to change.
  return set && GetSingleValue(*set) == -2;
}

bool ConnectListEdits::CanChoose(int32_t rowIndex, int32_t column) const {
  const PdoLink* row = Row(rowIndex);
  if (!row) return false;
  // Tested before the multi-object rule, so the type of a multi-object row can still be chosen
  // although its endpoints cannot.
  if (column == kColTransmissionType) return row->IsComplete();
  if (row->IsMultiObject()) return false;
  // Endpoints are filled from left to right: source node, source object, destination node,
  // destination object. Each cell opens only once the one before it is set, and a lock on a PDO
  // closes the two cells of its own side.
  switch (column) {
    case kColSourceNode: return !row->IsTpdoLocked();
    case kColSourceObject: return row->HasSourceNode() && !row->IsTpdoLocked();
    case kColDestinationNode: return row->HasSourceObject() && !row->IsRpdoLocked();
    case kColDestinationObject: return row->HasDestinationNode() && !row->IsRpdoLocked();
    default: return false;
  }
}

// --- Applying ---

template <typename Fn>
void ConnectListEdits::ForEditedRows(int32_t rowIndex, bool alone, Fn fn) const {
  // Shared by the edits and by LockedPdoLine, so the lock check looks at the same rows that the
  // edit would change. The function gets a reference and may write to the row.
  PdoLink* row = Row(rowIndex);
  if (!row) return;
  if (alone) {
    fn(*row);
    return;
  }
  // Copied before the loops because the function may change the COB-ID of the very row it came
  // from. Comparing with the row itself would lose the rest of the group after the first write.
  uint32_t cobId = row->myCobId;
  for (PdoLink& other : Links()->myVisibleRows)
    if (other.myCobId == cobId) fn(other);
  // Hidden rows belong to the same PDO. Leaving them out would give one PDO two different
  // settings.
  for (PdoLink& other : Links()->myHiddenRows)
    if (other.myCobId == cobId) fn(other);
}

// Tries the value on a copy of each row the edit would reach and reports the first locked PDO that
// would be affected. Nothing is changed, so callers can ask before they write.
std::u16string ConnectListEdits::LockedPdoLine(int32_t rowIndex, int32_t column, uint32_t value) const {
  const PdoLink* row = Row(rowIndex);
  if (!row || column < kColTransmissionType || column > kColInhibitTime) return {};
  std::u16string why;
  // A parameter goes to every row of a user COB-ID, as the edit itself does.
  ForEditedRows(rowIndex, !row->HasUserCobId(), [&](const PdoLink& edited) {
    // SetColumnValue on the copy tells whether the value differs at all. Setting the value a row
    // already has is not refused, even when its PDO is locked.
    PdoLink after = edited;
    if (!why.empty() || !after.SetColumnValue(uint32_t(column), value)) return;
    struct Side {
      bool present;
      uint32_t slot;
      uint32_t comm;
      uint32_t number;
      const char16_t* word;
    } sides[] = {
        {edited.HasTpdo(), edited.SourceSlot(), TpdoComm(edited), edited.TpdoNumber(), u"TPDO"},
        {edited.HasRpdo() && IsReceivedSetting(column), edited.DestinationSlot(), RpdoComm(edited),
         edited.RpdoNumber(), u"RPDO"},
    };
    // The sending side comes first, so when both PDOs are locked the message names the TPDO. The
    // RPDO entry counts only for the type and the SYNC count.
    for (const Side& side : sides) {
      if (!side.present || !CanOpenDevice::IsPdoCommLocked(Links()->DeviceOfSlot(side.slot), side.comm)) continue;
      char16_t number[16], node[16];
      // PDO numbers are shown counting from 1: number 0 reads as TPDO 1.
      DYX_FormatWide(number, 16, u"%u", side.number + 1);
      DYX_FormatWide(node, 16, u"%u", myController->NodeIdOfSlot(side.slot));
      why = DYX_TextLine("LOC_TEXTMAP_ERROR_PDO_LOCKED", {side.word, number, node});
      // Leaves only the lambda. The remaining rows are still visited, but the filled reason makes
      // them return at once.
      return;
    }
  });
  return why;
}

// Both PDOs must be locked for the link to be held. With one end still free the result is empty
// and the row may leave. The locks are read from the devices, not from the row's own flags.
std::u16string ConnectListEdits::KeptLinkLine(int32_t rowIndex) const {
  const PdoLink* row = Row(rowIndex);
  if (!row || !row->HasTpdo() || !row->HasRpdo()) return {};
  if (!CanOpenDevice::IsPdoCommLocked(Links()->DeviceOfSlot(row->SourceSlot()), TpdoComm(*row)) ||
      !CanOpenDevice::IsPdoCommLocked(Links()->DeviceOfSlot(row->DestinationSlot()), RpdoComm(*row)))
    return {};
  char16_t tpdo[16], source[16], rpdo[16], destination[16];
  DYX_FormatWide(tpdo, 16, u"%u", row->TpdoNumber() + 1);
  DYX_FormatWide(source, 16, u"%u", myController->NodeIdOfSlot(row->SourceSlot()));
  DYX_FormatWide(rpdo, 16, u"%u", row->RpdoNumber() + 1);
  DYX_FormatWide(destination, 16, u"%u", myController->NodeIdOfSlot(row->DestinationSlot()));
  return DYX_TextLine("LOC_TEXTMAP_ERROR_LINK_LOCKED", {tpdo, source, rpdo, destination});
}

// Always returns false, so an edit can end with it directly. It must be called before any row is
// written, because the caller reports that nothing changed.
bool ConnectListEdits::Refuse(const std::u16string& why) {
  // Host and list are both optional: without a host nothing is logged, and without a list no
  // message is kept.
  if (ConfigHost* host = myController->myHost) host->Log(RefusalLogLine(why).c_str());
  if (ConnectList* list = myController->myList) {
    // The list's next tick shows the box, as for a refused cell text; the cell is drawn
    // again with the value it keeps.
    list->myRefusal = why;
    list->Invalidate();
  }
  return false;
}

bool ConnectListEdits::ApplyChoice(int32_t rowIndex, int32_t column, uint32_t value) {
  PdoLink* row = Row(rowIndex);
  if (!row) return false;
  // The cell is remembered before the checks, so it is known even when the choice is then refused.
  myChoiceRow = rowIndex;
  myChoiceColumn = column;
  if (std::u16string why = LockedPdoLine(rowIndex, column, value); !why.empty()) return Refuse(why);
  // Another endpoint (or none) takes the row off its PDOs.
  PdoLink after = *row;
  // The copy is tried first so that choosing the endpoint the row already has does not count as
  // leaving its PDOs. The type column is exempt because it does not move the link.
  if (column != kColTransmissionType && after.SetColumnValue(uint32_t(column), value))
    if (std::u16string why = KeptLinkLine(rowIndex); !why.empty()) return Refuse(why);
  bool changed = false;
  // A user COB-ID is one PDO: its rows share the type, hidden ones included.
  bool alone = column != kColTransmissionType || !row->HasUserCobId();
  // The |= form makes the call for each row even after one has changed. A short-circuiting ||
  // would stop writing at the first change.
  ForEditedRows(rowIndex, alone, [&](PdoLink& edited) { changed |= edited.SetColumnValue(uint32_t(column), value); });
  // Set only after a real change. Unlike CommitEdit, this method does not mark the controller
  // dirty itself.
  if (changed) myChoiceCommitted = 1;
  return changed;
}

// The name is stored in the device under the object's index and subindex, not in the link row. The
// row index must be valid: CommitEdit has checked it, and it is not checked again here.
bool ConnectListEdits::CommitName(int32_t rowIndex, int32_t column, const char16_t* text) {
  const PdoLink* row = Row(rowIndex);
  bool source = column == kColSourceObject;
  uint32_t slot = source ? row->SourceSlot() : row->DestinationSlot();
  const MappableObjectEntry* object = myController->EntryOf(slot, source ? row->SourceEntry() : row->DestinationEntry());
  CanOpenDevice* device = myController->DeviceOfSlot(slot);
  if (!object || !device) return false;
  if (!device->SetObjectName(object->myIndex, object->mySubIndex, text)) return false;
  ConfigHost* host = myController->myHost;
  // The undo snapshot is taken only when both change steps succeed, and after them. The rename
  // itself stands either way, so the result is true.
  if (host && host->OnConfigChanged(true) && host->AfterConfigChanged(true)) host->PushUndoSnapshot();
  return true;
}

// Rows are matched by CobIdValue(), the number a user types, whereas ForEditedRows groups by the
// stored myCobId. A stored COB-ID of 0 means none and never matches.
bool ConnectListEdits::IsCobIdFixedForRows(uint32_t cobId) const {
  auto fixed = [this](const PdoLink& row) {
    const CanOpenDevice* source = Links()->DeviceOfSlot(row.SourceSlot());
    const CanOpenDevice* destination = Links()->DeviceOfSlot(row.DestinationSlot());
    // Either end can fix the COB-ID. An end counts only when its device is known and the row has a
    // PDO there.
    if (source && row.HasTpdo() && CanOpenDevice::IsPdoCommFixed(TpdoComm(row), source)) return true;
    return destination && row.HasRpdo() && CanOpenDevice::IsPdoCommFixed(RpdoComm(row), destination);
  };
  for (const PdoLink& row : Links()->myVisibleRows)
    if (row.CobIdValue() == cobId && row.myCobId && fixed(row)) return true;
  for (const PdoLink& row : Links()->myHiddenRows)
    if (row.CobIdValue() == cobId && row.myCobId && fixed(row)) return true;
  return false;
}

bool ConnectListEdits::CommitEdit(int32_t rowIndex, int32_t column, const char16_t* text) {
  PdoLink* row = Row(rowIndex);
  if (!row) return false;
  // Step 1: object columns take a name.
  if (column == kColSourceObject || column == kColDestinationObject)
    return CommitName(rowIndex, column, text);
  // Step 2: every other column a number; an empty COB-ID asks the generator for one.
  uint32_t value = 0;
  // An empty text leaves value at 0, and that 0 is what is written to a COB-ID cell to ask for a
  // generated one. Other number columns reject an empty text.
  bool empty = !text || !text[0];
  if (!empty && !ParseNumberText(text, &value)) return false;
  if (empty && column != kColCobId) return false;
  // Another COB-ID takes the row off its PDOs.
  if (column == kColCobId && (empty ? row->HasUserCobId() : (row->CobIdValue() != value || !row->myCobId)))
    if (std::u16string why = KeptLinkLine(rowIndex); !why.empty()) return Refuse(why);
  // Step 3: a COB-ID that rows already use is taken as it is, unless it would move a fixed one.
  bool taken = false;
  // A value of 0 asks for generation and so cannot collide with existing rows.
  if (column == kColCobId && value != 0 && Links()->myMappingValid) {
    bool used = false;
    for (const PdoLink& other : Links()->myVisibleRows) used |= other.myCobId && other.CobIdValue() == value;
    for (const PdoLink& other : Links()->myHiddenRows) used |= other.myCobId && other.CobIdValue() == value;
    if (used && IsCobIdFixedForRows(value)) return false;
    // A row that joins an existing COB-ID goes alone. Taking its group along would merge two PDOs
    // because of one typed number.
    taken = used;
  }
  // A locked PDO keeps its transmission settings: the write-back would leave them as they are.
  if (std::u16string why = LockedPdoLine(rowIndex, column, value); !why.empty()) return Refuse(why);
  // Step 4: this row alone, or every row of its COB-ID.
  bool alone = row->myCobId == 0 || row->HasGeneratedCobId() || taken ||
               (!myController->myLinkCobIdsFlag && column == kColCobId);
  // Example: A and B share user COB-ID 0x190, and C has 0x191. Typing 0x191 in A moves A only.
  // Typing an unused 0x192 moves B too if myLinkCobIdsFlag is set, otherwise A alone. An event
  // timer typed in A goes to B whatever the flag says.
  ForEditedRows(rowIndex, alone, [&](PdoLink& edited) { edited.SetColumnValue(uint32_t(column), value); });
  // Step 5.
  myController->MarkDirty();
  return true;
}

// The blank last row has no source node, so the first test is what protects it.
bool ConnectListEdits::DeleteRow(int32_t rowIndex) {
  const PdoLink* row = Row(rowIndex);
  if (!row || !row->HasSourceNode()) return false;
  if (std::u16string why = KeptLinkLine(rowIndex); !why.empty()) return Refuse(why);
  if (!Links()->DeleteRow(rowIndex)) return false;
  ++myRowCounter;
  // Must follow the deletion, when RowCount() is already smaller: with 5 rows and row 4 selected,
  // the selection moves to row 3.
  if (mySelectedRow >= RowCount()) mySelectedRow = RowCount() - 1;
  myController->MarkDirty();
  return true;
}

// Searches forward from the two given entries for a transmittable source and a receivable
// destination of equal bit size, both unused. On success it writes only the two endpoints and the
// bit length into found; on failure found is untouched.
bool ConnectListEdits::FindNextObjectPair(uint32_t sourceWord, uint32_t destinationWord, PdoLink* found) const {
  uint32_t sourceSlot = PdoLinkSlotOf(sourceWord);
  uint32_t destinationSlot = PdoLinkSlotOf(destinationWord);
  const NodePdoInfo* source = Links()->NodeInfoOfSlot(sourceSlot);
  const NodePdoInfo* destination = Links()->NodeInfoOfSlot(destinationSlot);
  if (!source || !destination || !source->myMappableObjects || !destination->myMappableObjects) return false;
  const MappableObjectTable* sourceTable = source->myMappableObjects;
  const MappableObjectTable* destinationTable = destination->myMappableObjects;
  // The used maps are built once per call, one for the sending and one for the receiving
  // direction, and then consulted for each candidate.
  std::vector<uint8_t> usedSources, usedDestinations;
  if (!myController->BuildUsedObjectMap(sourceSlot, &usedSources, true) ||
      !myController->BuildUsedObjectMap(destinationSlot, &usedDestinations, false))
    return false;
  // "No entry" (all ones) starts at the first entry.
  uint32_t sourceEntry = PdoLinkEntryOf(sourceWord);
  int32_t s = sourceEntry == kPdoLinkNoEntry ? 0 : int32_t(sourceEntry) + 1;
  uint32_t destinationEntry = PdoLinkEntryOf(destinationWord);
  int32_t dStart = destinationEntry == kPdoLinkNoEntry ? 0 : int32_t(destinationEntry) + 1;
  // Sources advance from the start entry, and each is paired with destinations from dStart on.
  // After source 4 and destination 7, source 5 is tried with 8, 9 and so on, then source 6 again
  // from 8. Entries before the start are not revisited.
  for (; s < sourceTable->myEntries.Count(); ++s) {
    const MappableObjectEntry& object = sourceTable->myEntries[s];
    if (!(object.myAccessFlags & MAPPABLE_TRANSMIT) || myController->IsObjectUsed(uint32_t(s), usedSources, sourceSlot))
      continue;
    for (int32_t d = dStart; d < destinationTable->myEntries.Count(); ++d) {
      const MappableObjectEntry& target = destinationTable->myEntries[d];
      // Sizes must be equal, not merely fit: a 16-bit object is never paired with an 8-bit or
      // 32-bit one.
      if (!(target.myAccessFlags & MAPPABLE_RECEIVE) || target.myBitSize != object.myBitSize) continue;
      if (myController->IsObjectUsed(uint32_t(d), usedDestinations, destinationSlot)) continue;
      found->mySource = PdoLinkEndpoint(sourceSlot, uint32_t(s));
      found->myDestination = PdoLinkEndpoint(destinationSlot, uint32_t(d));
      found->myBitLength = object.myBitSize;
      return true;
    }
  }
  return false;
}

// Chooses where the search begins. A complete single-object row starts from itself. A blank row or
// no row uses the template, if it has a source node. A half-filled or multi-object row gives no
// start.
bool ConnectListEdits::RowStartsMapNext(int32_t rowIndex, PdoLink* start) const {
  const PdoLink* row = Row(rowIndex);
  if (row && row->IsComplete() && !row->IsMultiObject()) {
    *start = *row;
    return true;
  }
  const PdoLink& templateRow = Links()->myTemplateRow;
  if ((!row || !row->HasSourceNode()) && templateRow.HasSourceNode()) {
    *start = templateRow;
    return true;
  }
  return false;
}

bool ConnectListEdits::MapNextObject(int32_t rowIndex) {
  PdoLink start;
  if (!RowStartsMapNext(rowIndex, &start)) return false;
  PdoLink found;
  if (!FindNextObjectPair(start.mySource, start.myDestination, &found)) return false;
  // The new row takes the blank row's place and the template's parameters.
  PdoLink row = PdoLinkBlankRow();
  row.mySource = found.mySource;
  row.myDestination = found.myDestination;
  row.myBitLength = found.myBitLength;
  // Only the timing parameters are carried over. The COB-ID stays as PdoLinkBlankRow sets it, so
  // the new row does not silently join the start row's PDO.
  row.myTransmissionType = start.myTransmissionType;
  row.mySyncStart = start.mySyncStart;
  row.myEventTimer = start.myEventTimer;
  row.myInhibitTime = start.myInhibitTime;
  int32_t last = RowCount() - 1;
  // Appending first keeps the rule that the list ends with a blank row: with 4 rows, a fifth is
  // appended and the new link goes into index 3, the old blank. If appending fails, nothing has
  // been changed.
  if (last < 0 || !Links()->AppendBlankRow()) return false;
  Links()->myVisibleRows[last] = row;
  // The new row becomes the template, so repeating the command without a selected row carries on
  // with the next pair.
  Links()->myTemplateRow = row;
  ++myRowCounter;
  myController->MarkDirty();
  myController->myRowAdded = 1;
  return true;
}

// Locks or unlocks both PDOs of a link in their devices, then brings the row flags and the node
// information in line. Each side is handled on its own, so a pair with one end already locked
// changes only at the other.
void ConnectListEdits::SetLock(int32_t rowIndex, bool lock) {
  PdoLink* row = Row(rowIndex);
  if (!row || !row->HasTpdo() || !row->HasRpdo()) return;
  struct Side {
    CanOpenDevice* device;
    uint32_t comm;
    bool changed;
  } sides[2] = {{Links()->DeviceOfSlot(row->SourceSlot()), TpdoComm(*row), false},
                {Links()->DeviceOfSlot(row->DestinationSlot()), RpdoComm(*row), false}};
  for (Side& side : sides) {
    if (!side.device) continue;
    uint32_t mapping = side.comm + kCommToMapping;
    bool cobIdReadOnly = CanOpenDevice::IsPdoCobIdReadOnly(side.device, side.comm);
    if (!cobIdReadOnly) {
      // The COB-ID's lock decides; the mapping follows it unless it cannot change anyway.
      side.changed = IsLocked(side.device, side.comm) != lock;
      // A side already in the wanted state is left alone, mapping included, and its row flags are
      // not touched later.
      if (!side.changed) continue;
      CanOpenDevice::SetObjectLocked(side.device, side.comm, lock);
      if (!CanOpenDevice::IsPdoMappingReadOnly(side.device, mapping))
        CanOpenDevice::SetObjectLocked(side.device, mapping, lock);
    } else {
      // With a read-only COB-ID the communication object has nothing to lock, so the mapping
      // object's lock alone tells the state.
      side.changed = IsLocked(side.device, mapping) != lock;
      if (side.changed) CanOpenDevice::SetObjectLocked(side.device, mapping, lock);
    }
  }
  uint32_t cobId = row->myCobId;
  for (PdoLink& other : Links()->myVisibleRows) {
    if (other.myCobId != cobId) continue;
    // A side that did not change keeps each row's own flag instead of taking the new state.
    other.SetLocks(sides[0].changed ? lock : other.IsTpdoLocked(), sides[1].changed ? lock : other.IsRpdoLocked());
  }
  // Runs after the device locks are written, so that Update() works with the new state.
  for (uint32_t slot : {row->SourceSlot(), row->DestinationSlot()}) {
    NodePdoInfo* info = Links()->NodeInfoOfSlot(slot);
    if (info) info->Update();
  }
  myController->MarkDirty();
}

// The two view commands and the keep-relation command only flip controller flags and do not mark
// it dirty. Delete, lock and map-next leave that to the methods they call.
void ConnectListEdits::OnCommand(int32_t command, int32_t rowIndex, int32_t column) {
  (void)column;
  TextMap* c = myController;
  switch (command) {
    case CONNECT_CMD_SHOW_PARAMS:
      c->myCollapsedPdoParamsFlag = !c->myCollapsedPdoParamsFlag;
      // Kept as the exact opposite of the collapsed flag, so the two must be changed together.
      c->myShowParameters = c->myCollapsedPdoParamsFlag ? 0 : 1;
      break;
    case CONNECT_CMD_SHOW_ASSIGN:
      c->myCollapsedPdoAssignFlag = !c->myCollapsedPdoAssignFlag;
      break;
    case CONNECT_CMD_DELETE:
      DeleteRow(rowIndex);
      break;
    case CONNECT_CMD_LOCK:
    case CONNECT_CMD_UNLOCK:
      SetLock(rowIndex, command == CONNECT_CMD_LOCK);
      break;
    case CONNECT_CMD_MAP_NEXT:
      MapNextObject(rowIndex);
      break;
    case CONNECT_CMD_REGENERATE:
      // Every COB-ID that is not locked is chosen anew by the next run; a link between two
      // locked PDOs keeps its COB-ID as the project does.
      for (int32_t i = 0; i < RowCount(); ++i) {
        PdoLink& row = Links()->myVisibleRows[i];
        // A COB-ID of 0 means none is assigned. The row flags cover locks on either side, and
        // KeptLinkLine adds a direct look at the devices.
        if (!row.IsTpdoLocked() && !row.IsRpdoLocked() && KeptLinkLine(i).empty()) row.myCobId = 0;
      }
      c->MarkDirty();
      break;
    case CONNECT_CMD_KEEP_RELATION:
      c->myLinkCobIdsFlag = !c->myLinkCobIdsFlag;
      break;
    default:
      break;
  }
}

// The state is worked out without changing rows, though the map-next item runs the full pair
// search, so it is enabled only when a pair exists.
ConnectMenuState ConnectListEdits::GetMenuState(int32_t rowIndex, int32_t column) const {
  ConnectMenuState state;
  const PdoLink* row = Row(rowIndex);
  PdoLink start, found;
  // The order matters: the search reads start, which is filled only when RowStartsMapNext
  // succeeds.
  state.myMapNextEnabled = RowStartsMapNext(rowIndex, &start) && FindNextObjectPair(start.mySource, start.myDestination, &found);
  state.myDeleteEnabled = row && row->HasSourceNode();
  state.myRenameEnabled = row && ((column == kColSourceObject && row->HasSourceObject()) ||
                                  (column == kColDestinationObject && row->IsComplete()));
  if (row && row->IsComplete() && !row->HasGeneratedCobId()) {
    // A link with one locked end still shows the lock item, which then completes the pair. Unlock
    // appears only when both ends are locked.
    bool bothLocked = row->IsTpdoLocked() && row->IsRpdoLocked();
    state.myShowLock = !bothLocked;
    state.myLockEnabled = Links()->myMappingValid && row->IsErrorFree() && row->HasTpdo() && row->HasRpdo();
    if (bothLocked) {
      const CanOpenDevice* source = Links()->DeviceOfSlot(row->SourceSlot());
      const CanOpenDevice* destination = Links()->DeviceOfSlot(row->DestinationSlot());
      bool readOnly = source && destination && CanOpenDevice::IsPdoCobIdReadOnly(source, TpdoComm(*row)) &&
                      CanOpenDevice::IsPdoCobIdReadOnly(destination, RpdoComm(*row)) &&
                      CanOpenDevice::IsPdoMappingReadOnly(source, TpdoComm(*row) + kCommToMapping) &&
                      CanOpenDevice::IsPdoMappingReadOnly(destination, RpdoComm(*row) + kCommToMapping);
      // When COB-ID and mapping are read-only on both sides, unlocking would free nothing, so the
      // item is shown disabled.
      if (readOnly) state.myLockEnabled = false;
    }
  }
  state.myKeepRelationChecked = myController->myLinkCobIdsFlag != 0;
  state.myShowParamsChecked = !myController->myCollapsedPdoParamsFlag;
  state.myShowAssignChecked = !myController->myCollapsedPdoAssignFlag;
  return state;
}

// --- Sorting, problems, tooltips ---

void ConnectListEdits::SortRows(int32_t column, bool ascending) {
  int32_t count = RowCount();
  // One link plus the blank row leaves nothing to order.
  if (count <= 2) return;
  int (*compare)(const void*, const void*, void*) = nullptr;
  void* data = reinterpret_cast<void*>(intptr_t(0));
  switch (column) {
    case kColSourceNode:
    case kColSourceObject:
    case kColDestinationNode:
    case kColDestinationObject:
      compare = TextMap::CompareRowEndpoints;
      // Closes the gap the arrow column leaves, so the comparison gets 0 to 3: source object 1
      // stays 1, and destination object 4 becomes 3.
      data = reinterpret_cast<void*>(intptr_t(column < kColDestinationNode ? column : column - 1));
      break;
    case kColCobId: compare = TextMap::CompareRowCobIds; break;
    case kColTpdo: compare = TextMap::CompareRowTpdos; break;
    case kColRpdo: compare = TextMap::CompareRowRpdos; break;
    default: return;
  }
  const PdoLink* selected = Row(mySelectedRow);
  // The endpoints are copied before sorting, because afterwards the pointer refers to whichever
  // row has moved into that place.
  uint32_t selectedSource = selected ? selected->mySource : 0, selectedDestination = selected ? selected->myDestination : 0;
  // A selected blank row needs no search, since its index does not change.
  bool hasSelection = selected && mySelectedRow < count - 1;
  PdoLink* rows = &Links()->myVisibleRows[0];
  // The blank last row stays where it is.
  std::stable_sort(rows, rows + count - 1, [&](const PdoLink& a, const PdoLink& b) {
    // Descending order swaps the arguments instead of negating the result. Equal rows then still
    // compare as equal, and the stable sort keeps their present order.
    return ascending ? compare(&a, &b, data) < 0 : compare(&b, &a, data) < 0;
  });
  if (!hasSelection) return;
  for (int32_t i = 0; i < count - 1; ++i) {
    if (rows[i].mySource != selectedSource || rows[i].myDestination != selectedDestination) continue;
    mySelectedRow = i;
    break;
  }
}

// An error ends the search at once, while the first warning is only remembered: with a warning in
// row 1 and an error in row 4 the result is 4.
int32_t ConnectListEdits::FirstProblemRow(bool rowAdded) const {
  int32_t warning = -1;
  for (int32_t i = 0; i < RowCount(); ++i) {
    const PdoLink& row = Links()->myVisibleRows[i];
    if (row.myStatus == 0) continue;
    if (row.StatusClass() != PDOLINK_CLASS_WARNING) return i;
    if (warning < 0) warning = i;
  }
  if (warning >= 0) return warning;
  // In an empty list the last-row result is also -1, the same as for no problem.
  return rowAdded ? RowCount() - 1 : -1;
}

bool ConnectListEdits::GetTooltipText(int32_t rowIndex, int32_t column, char16_t* text, int32_t size) const {
  // Emptied first, so an early return and the length check further down both see a valid string.
  // The buffer must hold at least one unit.
  text[0] = 0;
  const PdoLink* row = Row(rowIndex);
  if (!row) return false;
  TextMap* c = myController;
  if (column == kColExpand) {
    DYX_WCopy(text, size_t(size), DYX_GetText(c->myCollapsedPdoParamsFlag ? "LOC_TEXTMAP_COLLAPSE_SHOW_PARAMS"
                                                                          : "LOC_TEXTMAP_COLLAPSE_HIDE_PARAMS"));
  } else if (row->HasColumn(uint32_t(column)) || column == kColArrow) {
    if (column == kColTpdo || column == kColRpdo) {
      bool tpdo = column == kColTpdo;
      // The object index is shown only for an error-free row under a valid mapping, when the PDO
      // number can be relied on. TPDO number 2 reads as 0x1802.
      if (Links()->myMappingValid && row->IsErrorFree() && (tpdo ? row->HasTpdo() : row->HasRpdo()))
        DYX_FormatWide(text, size_t(size), u"0x%04X", tpdo ? TpdoComm(*row) : RpdoComm(*row));
    } else if (column <= kColTransmissionType) {
      char16_t cell[256];
      c->GetCellText(rowIndex, column, cell, true);
      DYX_WCopy(text, size_t(size), cell);
    } else {
      PdoLinkRanges ranges;
      DYX_RangeSet cobIds;
      const DYX_RangeSet* set = TypedValues(rowIndex, column, &ranges, &cobIds);
      char16_t values[200];
      // Without a set, or without a localization object, the text stays empty and only the row's
      // status can fill the tooltip.
      if (set && !set->IsEmpty() && set->Format(values, 200, column != kColCobId) && DYX_GlobalLocalization) {
        const char16_t* args[] = {values};
        DYX_GlobalLocalization->FormatText("LOC_TEXTMAP_VALID_RANGE", args, 1, text, size);
      }
    }
  }
  if (row->myStatus) {
    int32_t used = int32_t(DYX_WLen(text));
    // Room is needed for two line breaks and the terminator: with 10 units used, a size of 13 just
    // suffices. If they do not fit, the separator is left out.
    if (used > 0 && used + 2 < size) {
      text[used++] = u'\n';
      text[used++] = u'\n';
      text[used] = 0;
    }
    FormatPdoLinkStatus(row->myStatus, c->NodeIdOfSlot(row->SourceSlot()), c->NodeIdOfSlot(row->DestinationSlot()), text,
                        size);
  }
  return text[0] != 0;
}
