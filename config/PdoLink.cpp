// PdoLink: column access, status merging and status texts of one link row.
#include "config/PdoLink.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"

// Turns one link row's packed words into column values and back, and its status bits into text.
// The transmission type steers the column methods: types 1..240 open the SYNC fields, 254 and 255
// open the timers, and a field closed by the type keeps its stored value. MergeStatus collects
// reason bits of one class in myStatus, and FormatPdoLinkStatus later splits that word into single
// reasons and looks each up through PdoLinkReasonKey. The extra-object records get their memory
// from the DYX allocator, so new and delete must stay paired here.
void* PdoLinkExtraObjects::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void PdoLinkExtraObjects::operator delete(void* p) { DYX_Free(p); }

// Rebuilds the whole word except the two lock bits. With no locks set, (2, 1, 0x1FF, 0x3F) gives 2
// | 0x200 | 0x01FF0000 | 0x7E000000 = 0x7FFF0202: TPDO 2 at position 1, no RPDO.
void PdoLink::SetPdoAssignment(uint32_t tpdoNumber, uint32_t tpdoPosition, uint32_t rpdoNumber,
                               uint32_t rpdoPosition) {
  // A number above nine bits would spill into the position field beside it, so it becomes "none".
  // Positions are masked instead: 64 wraps to 0.
  if (tpdoNumber > kPdoNoNumber) tpdoNumber = kPdoNoNumber;
  if (rpdoNumber > kPdoNoNumber) rpdoNumber = kPdoNoNumber;
  myPdoAssignment = (myPdoAssignment & kPdoLinkLockBits) | tpdoNumber | (tpdoPosition & kPdoLinkMaxPosition) << 9 |
                    rpdoNumber << 16 | (rpdoPosition & kPdoLinkMaxPosition) << 25;
}

// Replaces both locks at once: passing false removes a lock that was set, and the numbers and
// positions stay.
void PdoLink::SetLocks(bool tpdoLocked, bool rpdoLocked) {
  myPdoAssignment &= ~kPdoLinkLockBits;
  if (tpdoLocked) myPdoAssignment |= kPdoLinkTpdoLock;
  if (rpdoLocked) myPdoAssignment |= kPdoLinkRpdoLock;
}

// Completeness looks at the destination object alone, not at the source. A complete row of type
// 254 has the two timer columns but no SYNC columns; one of type 0 has neither pair.
bool PdoLink::HasColumn(uint32_t column) const {
  switch (column) {
    case PDOLINK_COL_SOURCE_NODE:
      return HasSourceNode();
    case PDOLINK_COL_SOURCE_OBJECT:
      return HasSourceObject();
    case PDOLINK_COL_DESTINATION_NODE:
      return HasDestinationNode();
    case PDOLINK_COL_DESTINATION_OBJECT:
    case PDOLINK_COL_ROW_COMPLETE:
    case PDOLINK_COL_TRANSMISSION_TYPE:
    case PDOLINK_COL_COBID:
    case PDOLINK_COL_TPDO:
    case PDOLINK_COL_RPDO:
      return IsComplete();
    case PDOLINK_COL_SYNC_ID:
    case PDOLINK_COL_SYNC_START:
      return IsComplete() && IsSyncCyclicType(myTransmissionType);
    case PDOLINK_COL_EVENT_TIMER:
    case PDOLINK_COL_INHIBIT_TIME:
      return IsComplete() && IsEventDrivenType(myTransmissionType);
    default:
      return false;
  }
}

// A parameter that the current type does not use reads as 0 although its field is kept. With
// mySyncStart 5, type 254 reads 0 and a change back to type 10 shows 5 again.
uint32_t PdoLink::GetColumnValue(uint32_t column) const {
  bool sync = IsSyncCyclicType(myTransmissionType);
  bool event = IsEventDrivenType(myTransmissionType);
  switch (column) {
    case PDOLINK_COL_SOURCE_NODE:
      return SourceSlot();
    case PDOLINK_COL_SOURCE_OBJECT:
      return SourceEntry();
    case PDOLINK_COL_DESTINATION_NODE:
      return DestinationSlot();
    case PDOLINK_COL_DESTINATION_OBJECT:
      return DestinationEntry();
    case PDOLINK_COL_TRANSMISSION_TYPE:
      return myTransmissionType;
    case PDOLINK_COL_SYNC_ID:
      return sync ? myTransmissionType : 0;
    case PDOLINK_COL_SYNC_START:
      return sync ? mySyncStart : 0;
    case PDOLINK_COL_EVENT_TIMER:
      return event ? myEventTimer : 0;
    case PDOLINK_COL_INHIBIT_TIME:
      return event ? myInhibitTime : 0;
    case PDOLINK_COL_COBID:
      // Hides the generated flag: 0x40000181 reads as 0x181, so the caller needs HasGeneratedCobId
      // to tell who chose it.
      return myCobId & ~kPdoLinkGeneratedCobId;
    default:
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return 0;
  }
}

namespace {

// Stores a value into a field when it differs; true when it changed.
template <typename T>
bool Assign(T* field, uint32_t value) {
  // Both the comparison and the store narrow the value to the field's type. Callers with 8 or 16
  // bit fields must check the range first, or 0x105 would count as equal to a stored 5.
  if (*field == T(value)) return false;
  *field = T(value);
  return true;
}

// The endpoint word with its slot byte or its entry replaced (all ones clears it).
uint32_t WithSlot(uint32_t word, uint32_t slot) { return PdoLinkEndpoint(slot, PdoLinkEntryOf(word)); }
uint32_t WithEntry(uint32_t word, uint32_t entry) { return PdoLinkEndpoint(PdoLinkSlotOf(word), entry); }

}  // namespace

// The result tells the caller whether the row changed, so a refused value and an equal value both
// give false, without an error report.
bool PdoLink::SetColumnValue(uint32_t column, uint32_t value) {
  // Both flags describe the type before this edit, which is what the tests below rely on when the
  // type itself is being replaced.
  bool sync = IsSyncCyclicType(myTransmissionType);
  bool event = IsEventDrivenType(myTransmissionType);
  switch (column) {
    case PDOLINK_COL_SOURCE_NODE:
      // Clearing the node leaves the object entry in place: 0x02000010 with slot all ones becomes
      // 0xFF000010. The row is blank again after both columns are cleared.
      return Assign(&mySource, WithSlot(mySource, value));
    case PDOLINK_COL_SOURCE_OBJECT:
      return Assign(&mySource, WithEntry(mySource, value));
    case PDOLINK_COL_DESTINATION_NODE:
      return Assign(&myDestination, WithSlot(myDestination, value));
    case PDOLINK_COL_DESTINATION_OBJECT:
      return Assign(&myDestination, WithEntry(myDestination, value));
    case PDOLINK_COL_TRANSMISSION_TYPE:
      if (value > 0xFF) return false;
      // Choosing "synchronous" (1) for a row that already is synchronous keeps its SYNC count:
      // type 120 stays 120, type 254 becomes 1.
      if (value == kFirstSyncTransmissionType && sync) return false;
      return Assign(&myTransmissionType, value);
    case PDOLINK_COL_SYNC_ID:
      // The SYNC count and the type are one field, so changing the count from 10 to 20 stores type
      // 20. Refusing 0 and 241 keeps this column from moving the row out of the cyclic types.
      if (!sync || !IsSyncCyclicType(value)) return false;
      return Assign(&myTransmissionType, value);
    case PDOLINK_COL_SYNC_START:
      if (!sync || value > 0xFF) return false;
      return Assign(&mySyncStart, value);
    case PDOLINK_COL_EVENT_TIMER:
      if (!event || value > 0xFFFF) return false;
      return Assign(&myEventTimer, value);
    case PDOLINK_COL_INHIBIT_TIME:
      if (!event || value > 0xFFFF) return false;
      return Assign(&myInhibitTime, value);
    case PDOLINK_COL_COBID: {
      // An edited COB-ID is the user's: bits 30 and 31 never come from the edit. The lock
      // bits go even when the value stays the same.
      bool changed = Assign(&myCobId, value & ~(kPdoLinkGeneratedCobId | 0x80000000u));
      // Must be read before the next statement clears the locks. Entering 0x181 on a locked row
      // that already holds 0x181 changes the row through the locks alone; over 0x40000181 it also
      // turns a generated COB-ID into the user's.
      changed |= (myPdoAssignment & kPdoLinkLockBits) != 0;
      myPdoAssignment &= ~kPdoLinkLockBits;
      return changed;
    }
    // The TPDO and RPDO columns land here too: they can be shown but not edited, and the
    // assignment is set through SetPdoAssignment.
    default:
      return false;
  }
}

// Starting from warning 0x10000001, code 0x20000001 replaces it, 0x20000002 then gives 0x20000003,
// and 0x30000001 leaves that unchanged though the call still returns true.
bool PdoLink::MergeStatus(uint32_t code) {
  uint32_t codeClass = PdoLinkStatusClassOf(code);
  // 1 is the packing's "group finished" answer, never a status; nor is any code outside the
  // four classes.
  if (codeClass < PDOLINK_CLASS_WARNING || codeClass > PDOLINK_CLASS_ALLOCATION) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // A warning does not accumulate: a second one replaces the first. ORing is limited to equal
  // error classes because mixing the top four bits, such as 1 and 2, would produce class 3.
  uint32_t rowClass = StatusClass();
  if (rowClass <= PDOLINK_CLASS_WARNING)
    myStatus = code;
  else if (rowClass == codeClass)
    myStatus |= code;
  // Another error class already on the row: the first class reached wins.
  return true;
}

namespace {

struct ReasonKey {
  uint32_t code;
  const char* key;
};

// The class belongs to the lookup value because low bits are reused: bit 0 is a different reason
// in each of the four classes. A code left out of this table produces no line.
constexpr ReasonKey kReasonKeys[] = {
    {PDOLINK_WARN_INCOMPLETE_ROW, "LOC_PDOMAP_ERR_INCOMPLETE_ROW"},
    {PDOLINK_WARN_TRANSMIT_OBJECT_MAPPED_SEVERAL_TIMES, "LOC_PDOMAP_ERR_TRANSMIT_OBJECT_MAPPED_SEVERAL_TIMES"},
    {PDOLINK_WARN_RECEIVE_OBJECT_MAPPED_SEVERAL_TIMES, "LOC_PDOMAP_ERR_RECEIVE_OBJECT_MAPPED_SEVERAL_TIMES"},
    {PDOLINK_ERR_BAD_COBID, "LOC_PDOMAP_ERR_BAD_COBID"},
    {PDOLINK_ERR_BAD_TRANSMISSIONTYPE, "LOC_PDOMAP_ERR_BAD_TRANSMISSIONTYPE"},
    {PDOLINK_ERR_BAD_EVENTTIMER, "LOC_PDOMAP_ERR_BAD_EVENTTIMER"},
    {PDOLINK_ERR_BAD_INHIBITTIME, "LOC_PDOMAP_ERR_BAD_INHIBITTIME"},
    {PDOLINK_ERR_BAD_SYNCSTART, "LOC_PDOMAP_ERR_BAD_SYNCSTART"},
    {PDOLINK_ERR_NO_PROPER_MATCH, "LOC_PDOMAP_ERR_NO_PROPER_MATCH"},
    {PDOLINK_ERR_COBID_IN_USE, "LOC_PDOMAP_ERR_COBID_IN_USE"},
    {PDOLINK_ERR_SAME_COBID_DIFF_TRANSMITNODES, "LOC_PDOMAP_ERR_SAME_COBID_DIFF_TRANSMITNODES"},
    {PDOLINK_ERR_SAME_COBID_DIFF_TRANSMISSION_TYPE, "LOC_PDOMAP_ERR_SAME_COBID_DIFF_TRANSMISSION_TYPE"},
    {PDOLINK_ERR_SAME_COBID_DIFF_SYNC_ID, "LOC_PDOMAP_ERR_SAME_COBID_DIFF_SYNC_ID"},
    {PDOLINK_ERR_SAME_COBID_DIFF_EVENT_TIMER, "LOC_PDOMAP_ERR_SAME_COBID_DIFF_EVENT_TIMER"},
    {PDOLINK_ERR_SAME_COBID_DIFF_INHIBIT_TIME, "LOC_PDOMAP_ERR_SAME_COBID_DIFF_INHIBIT_TIME"},
    {PDOLINK_ERR_SAME_COBID_DIFF_SYNC_START, "LOC_PDOMAP_ERR_SAME_COBID_DIFF_SYNC_START"},
    {PDOLINK_ERR_TOO_MUCH_DATA_MAPPED, "LOC_PDOMAP_ERR_TOO_MUCH_DATA_MAPPED"},
    {PDOLINK_ERR_CANT_MAP_SAME_TRANSMIT_OBJECT_TWICE, "LOC_PDOMAP_ERR_CANT_MAP_SAME_TRANSMIT_OBJECT_TWICE"},
    {PDOLINK_ERR_CANT_MAP_SAME_RECEIVE_OBJECT_TWICE, "LOC_PDOMAP_ERR_CANT_MAP_SAME_RECEIVE_OBJECT_TWICE"},
    {PDOLINK_ERR_NO_MORE_TPDOS, "LOC_PDOMAP_ERR_NO_MORE_TPDOS"},
    {PDOLINK_ERR_NO_MORE_RPDOS, "LOC_PDOMAP_ERR_NO_MORE_RPDOS"},
    {PDOLINK_ERR_NO_MORE_COBID, "LOC_PDOMAP_ERR_NO_MORE_COBID"},
    {PDOLINK_ERR_NO_MATCHING_TPDOS, "LOC_PDOMAP_ERR_NO_MATCHING_TPDOS"},
    {PDOLINK_ERR_NO_MATCHING_RPDOS, "LOC_PDOMAP_ERR_NO_MATCHING_RPDOS"},
};

// Appends text at *used; false (buffer unchanged past *used) when it does not fit.
bool AppendText(char16_t* buffer, int32_t size, int32_t* used, const char16_t* text) {
  size_t length = DYX_WLen(text);
  // The extra 1 is the terminator: with 10 units used, 5 more need a size of at least 16.
  if (size_t(*used) + length + 1 > size_t(size)) return false;
  for (size_t i = 0; i < length; ++i) buffer[*used + int32_t(i)] = text[i];
  *used += int32_t(length);
  buffer[*used] = 0;
  return true;
}

}  // namespace

// Matches whole codes, so a merged status such as 0x20000003 finds nothing; it has to be split
// into single reasons first.
const char* PdoLinkReasonKey(uint32_t code) {
  for (const ReasonKey& entry : kReasonKeys)
    if (entry.code == code) return entry.key;
  return nullptr;
}

// Status 0x20000081 with TPDO node 5 gives one line: bit 0 finds the bad COB-ID text, bit 7
// selects "TPDO" and node 5 and has no text of its own.
bool FormatPdoLinkStatus(uint32_t status, uint32_t tpdoNodeId, uint32_t rpdoNodeId, char16_t* buffer,
                         int32_t size) {
  if (!buffer || size <= 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  // The existing text is measured to append after it, so the buffer must hold a terminated string
  // on entry, even if an empty one.
  int32_t used = int32_t(DYX_WLen(buffer));
  // Text that already fills the buffer is cut by its last unit to make room for the terminator.
  if (used >= size) used = size - 1;
  buffer[used] = 0;
  uint32_t statusClass = PdoLinkStatusClassOf(status);
  // Status 0 has nothing to say and counts as success.
  if (statusClass < PDOLINK_CLASS_WARNING || statusClass > PDOLINK_CLASS_ALLOCATION) return true;
  const char16_t* label = DYX_GetText(statusClass == PDOLINK_CLASS_WARNING ? "LOC_WARNING" : "LOC_ERROR");
  // Meaningful for class 2 alone. In class 3 bit 7 is a reason of its own (0x30000080), so the
  // node text is used only in the capability branch below.
  bool tpdoSide = (status & PDOLINK_ERR_TPDO_SIDE) == PDOLINK_ERR_TPDO_SIDE;
  char16_t nodeText[16];
  DYX_FormatWide(nodeText, 16, u"%u", tpdoSide ? tpdoNodeId : rpdoNodeId);
  // Covers the 28 reason bits under the class, lowest first, which fixes the order of the lines.
  for (uint32_t bit = 0; bit < 28; ++bit) {
    uint32_t code = (status & 0xF0000000u) | (status & (1u << bit));
    const char* key = (status & (1u << bit)) ? PdoLinkReasonKey(code) : nullptr;
    if (!key) continue;  // no bit, or a reason without text (0x20000080, 0x30000400)
    char16_t reason[256] = {};
    if (statusClass == PDOLINK_CLASS_CAPABILITY)
      DYX_FormatText2(tpdoSide ? u"TPDO" : u"RPDO", nodeText, key, reason, 256);
    else
      DYX_WCopy(reason, 256, DYX_GetText(key));
    char16_t line[512];
    if (!DYX_FormatWide(line, 512, u"%ls: %ls\n", label, reason)) return false;
    if (!AppendText(buffer, size, &used, line)) {
      DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
      return false;
    }
  }
  return true;
}
