// SimNode: values, SDO semantics, store and restore, resets, and the optional PDO rules.
#include "SimNode.h"

#include <algorithm>

#include "SimBytes.h"
#include "SimConciseDcf.h"

namespace {

// Keeps a node's object dictionary as one Value per EDS entry, at the same position as the entry,
// and serves SDO access, resets and PDO contents from it. Each Value has three layers: the
// default, the stored and the current bytes. Writes change the current layer, a save command
// copies it to the stored one, and a reset copies stored back to current, taking the default first
// where a restore is pending. SYNC, TPDO and emergency settings are read from the current layer at
// each call, so a write shows at the next one.
constexpr uint32_t kSave = 0x65766173;  // "save" in little-endian byte order
constexpr uint32_t kLoad = 0x64616F6C;  // "load"

bool IsRpdoMapping(uint16_t i) { return i >= 0x1600 && i <= 0x17FF; }
bool IsTpdoMapping(uint16_t i) { return i >= 0x1A00 && i <= 0x1BFF; }
bool IsPdoCommunication(uint16_t i) { return (i >= 0x1400 && i <= 0x15FF) || (i >= 0x1800 && i <= 0x19FF); }

// The objects a store or restore command's sub-index covers: 1 all, 2 communication,
// 3 application, 4 and above manufacturer-specific.
bool InRange(uint8_t sub, uint16_t index) {
  switch (sub) {
    case 1: return true;
    case 2: return index >= 0x1000 && index <= 0x1FFF;
    case 3: return index >= 0x6000 && index <= 0x9FFF;
    default: return index >= 0x2000 && index <= 0x5FFF;
  }
}

// Takes at most four bytes and fills up with zeros: 34 12 gives 0x1234, and an empty value gives
// 0.
uint32_t Le32Of(const std::vector<uint8_t>& v) {
  uint32_t x = 0;
  for (size_t i = 0; i < v.size() && i < 4; ++i) x |= uint32_t{v[i]} << (8 * i);
  return x;
}

}  // namespace

SimNode::SimNode(uint8_t id, std::shared_ptr<const SimEdsDictionary> eds, uint64_t bootTimeUs,
                 const std::optional<uint32_t> identity[4])
    : myId(id), myEds(std::move(eds)), myBootTimeUs(bootTimeUs) {
  const std::vector<SimEdsEntry>& entries = myEds->Entries();
  myValues.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const SimEdsEntry& e = entries[i];
    Value& v = myValues[i];
    SimStartValue(e, id, &v.byDefault);
    // The identity replaces the default layer, not just the current one, so it survives resets and
    // restores. It applies only where the EDS has the entry with a 4-byte type.
    if (e.index == 0x1018 && e.sub >= 1 && e.sub <= 4 && identity[e.sub - 1] && e.type.bytes == 4) {
      v.byDefault.assign(4, 0);
      SimWriteLe32(v.byDefault.data(), *identity[e.sub - 1]);
    }
    v.current = v.stored = v.byDefault;
  }
  myHeartbeatPosition = myEds->Find(0x1017, 0);
}

// 0x1017 counts milliseconds: 500 gives 500000 us. The value is widened before the multiplication
// so that it cannot overflow. 0 means no heartbeat, as does an EDS without the object.
uint64_t SimNode::HeartbeatUs() const {
  if (myHeartbeatPosition < 0) return 0;
  return uint64_t{Le32Of(myValues[static_cast<size_t>(myHeartbeatPosition)].current)} * 1000;
}

// On an abort *position is negative and must not be used as an index. The abort code tells a
// missing sub-index of a known object from an unknown object.
uint32_t SimNode::Locate(uint16_t index, uint8_t sub, int* position) const {
  *position = myEds->Find(index, sub);
  if (*position >= 0) return 0;
  return myEds->HasObject(index) ? kSimAbortNoSub : kSimAbortNoObject;
}

// The fallback stands in only for an entry the EDS lacks; an entry with an empty value reads as 0.
// Access rights play no part here.
uint32_t SimNode::U32(uint16_t index, uint8_t sub, uint32_t fallback) const {
  int pos = myEds->Find(index, sub);
  return pos < 0 ? fallback : Le32Of(myValues[static_cast<size_t>(pos)].current);
}

// The pointer leads into myValues, so a later write or reset of the entry changes what it shows.
// An empty value counts as no configuration.
const std::vector<uint8_t>* SimNode::ConciseDcf(uint8_t slave) const {
  int pos = myEds->Find(0x1F22, slave);
  if (pos < 0 || myValues[static_cast<size_t>(pos)].current.empty()) return nullptr;
  return &myValues[static_cast<size_t>(pos)].current;
}

uint32_t SimNode::Read(uint16_t index, uint8_t sub, std::vector<uint8_t>& value) const {
  int pos;
  if (uint32_t abort = Locate(index, sub, &pos)) return abort;
  if (!myEds->Entries()[static_cast<size_t>(pos)].readable) return kSimAbortWriteOnly;
  value = myValues[static_cast<size_t>(pos)].current;
  return 0;
}

// Types with a fixed size need exactly that many bytes; the others have only an upper bound and
// may be empty.
uint32_t SimNode::CheckSize(const SimEdsEntry& e, size_t size) const {
  if (e.type.bytes > 0) {
    if (size > e.type.bytes) return kSimAbortTooLong;
    if (size < e.type.bytes) return kSimAbortTooShort;
    return 0;
  }
  size_t max = e.type.code == 0x000F ? kMaxDomainBytes : kMaxStringBytes;
  return size > max ? uint32_t{kSimAbortTooLong} : 0;
}

// Gets no size, so CheckSize must have accepted the data before.
uint32_t SimNode::CheckLimits(const SimEdsEntry& e, const uint8_t* data) const {
  if (e.type.bytes == 0) return 0;
  if (e.low.present && SimCompareWithLimit(data, e.type, e.low, myId) < 0) return kSimAbortTooLow;
  if (e.high.present && SimCompareWithLimit(data, e.type, e.high, myId) > 0) return kSimAbortTooHigh;
  return 0;
}

// Checks run from existence through access and size to limits, and a refused write leaves the
// value as it was.
uint32_t SimNode::Write(uint16_t index, uint8_t sub, const uint8_t* data, size_t size, bool strictPdo,
                        SimWriteEffects* effects) {
  int pos;
  if (uint32_t abort = Locate(index, sub, &pos)) return abort;
  const SimEdsEntry& e = myEds->Entries()[static_cast<size_t>(pos)];
  if (!e.writable) return kSimAbortReadOnly;
  if (uint32_t abort = CheckSize(e, size)) return abort;
  if (uint32_t abort = CheckLimits(e, data)) return abort;
  // Command words act and are not kept: a later read of the entry gives the value it had before.
  if ((index == 0x1010 || index == 0x1011) && sub >= 1) return CommandWord(index, sub, data, size);
  if (index == 0x1F82) {
    // An NMT request: only an NMT master carries it out, after answering the write.
    if (!IsNmtMaster()) return kSimAbortDeviceState;
    uint8_t command = data[0];
    // An accepted request changes no value; it only fills effects with the sub-index and the
    // command for the caller.
    if (command != 4 && command != 5 && command != 6 && command != 7 && command != 127) return kSimAbortInvalidValue;
    *effects = {true, sub, command, false};
    return 0;
  }
  // Parsed only to refuse malformed data; the raw bytes are what is kept and what ConciseDcf
  // returns.
  std::vector<SimDcfEntry> dcf;
  if (index == 0x1F22 && !SimParseConciseDcf(data, size, &dcf)) return kSimAbortInvalidValue;
  // Has to run before the assignment, because the rules compare the new data with the values still
  // in force.
  if (strictPdo)
    if (uint32_t abort = CheckPdoRules(index, sub, data)) return abort;
  myValues[static_cast<size_t>(pos)].current.assign(data, data + size);
  if (index == 0x1017 && sub == 0) effects->heartbeat = true;
  return 0;
}

// 0x1010 stores the current values, 0x1011 has the next reset bring back the defaults;
// each takes only its own word, as a 32-bit write.
uint32_t SimNode::CommandWord(uint16_t index, uint8_t sub, const uint8_t* data, size_t size) {
  // Any other size becomes 0, which matches neither word and so ends in the abort.
  uint32_t word = size == 4 ? SimReadLe32(data) : 0;
  if (word != (index == 0x1010 ? kSave : kLoad)) return kSimAbortCannotStore;
  const std::vector<SimEdsEntry>& entries = myEds->Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!InRange(sub, entries[i].index)) continue;
    // A save does not cancel a restore asked for earlier: the flag stays, and the next reset that
    // covers the entry still takes the default.
    if (index == 0x1010)
      myValues[i].stored = myValues[i].current;
    else
      myValues[i].restorePending = true;
  }
  return 0;
}

void SimNode::Reset(uint64_t nowUs, bool communicationOnly) {
  const std::vector<SimEdsEntry>& entries = myEds->Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entries passed over keep their pending restore until a full reset.
    if (communicationOnly && (entries[i].index < 0x1000 || entries[i].index > 0x1FFF)) continue;
    Value& v = myValues[i];
    // Must come before stored is copied to current, or the defaults would appear one reset late.
    if (v.restorePending) v.stored = v.byDefault;
    v.restorePending = false;
    v.current = v.stored;
  }
  myState = SimNmtState::Booting;
  myBootEndUs = nowUs + myBootTimeUs;
  // Drops timers, the last TPDO contents and the guarding toggle bit, so that each boot starts
  // with the toggle at 0.
  myTraffic = SimTraffic();
}

// Uses the period as the reset left it: with 0x1017 at 1000 the first heartbeat is due one second
// after the boot ends.
void SimNode::FinishBoot(uint64_t nowUs) {
  myState = SimNmtState::PreOperational;
  myNextHeartbeatUs = nowUs + HeartbeatUs();
}

// CiA 301's rules for changing a PDO: its mapping only while the PDO is invalid (bit 31 of
// its COB-ID) and, for the entries, while sub-index 0 is 0; a valid PDO keeps its COB-ID.
uint32_t SimNode::CheckPdoRules(uint16_t index, uint8_t sub, const uint8_t* data) const {
  if (IsPdoCommunication(index) && sub == 1) {
    uint32_t old = U32(index, 1), next = SimReadLe32(data);
    bool wasValid = (old & 0x80000000) == 0, staysValid = (next & 0x80000000) == 0;
    // A valid PDO cannot go from 0x181 to 0x182 directly. Writing 0x80000181 first is accepted,
    // and 0x182 after it too, because the old value is then invalid.
    if (wasValid && staysValid && (old & 0x1FFFFFFF) != (next & 0x1FFFFFFF)) return kSimAbortInvalidValue;
    return 0;
  }
  if (!IsRpdoMapping(index) && !IsTpdoMapping(index)) return 0;
  // Each mapping object lies 0x200 above its communication object: 0x1A03 belongs to 0x1803,
  // 0x1601 to 0x1401.
  uint16_t communication = static_cast<uint16_t>(index - 0x200);
  // The fallback has bit 31 set, so a PDO without a communication entry counts as invalid and its
  // mapping may change.
  if ((U32(communication, 1, 0x80000000) & 0x80000000) == 0) return kSimAbortDeviceState;
  if (sub >= 1) {
    if (U32(index, 0) != 0) return kSimAbortDeviceState;
    return CheckMappingEntry(SimReadLe32(data));
  }
  // Writing sub-index 0 puts the mapping in force, so the entries it counts are checked again as a
  // whole. Entries of 16, 16 and 32 bits pass with 64; 8 more make 72 and abort. A count of 0
  // passes at once, which opens the entries for change.
  uint32_t bits = 0;
  for (int k = 1; k <= data[0]; ++k) {
    uint32_t entry = U32(index, static_cast<uint8_t>(k));
    if (uint32_t abort = CheckMappingEntry(entry)) return abort;
    bits += entry & 0xFF;
  }
  return bits > 64 ? uint32_t{kSimAbortPdoTooLong} : 0;
}

// A mapping entry: object index (bits 16-31), sub-index (8-15), length in bits (0-7).
uint32_t SimNode::CheckMappingEntry(uint32_t entry) const {
  // An empty slot is allowed and adds no bits.
  if (entry == 0) return 0;
  int pos = myEds->Find(static_cast<uint16_t>(entry >> 16), static_cast<uint8_t>(entry >> 8));
  if (pos < 0) return kSimAbortNoObject;
  const SimEdsEntry& e = myEds->Entries()[static_cast<size_t>(pos)];
  uint32_t bits = entry & 0xFF;
  // 0x60000108 is object 0x6000, sub 1, 8 bits. An entry may map fewer bits than its type has,
  // never more; for types without a fixed size only 0 is refused.
  if (!e.pdoMappable || bits == 0 || (e.type.bytes > 0 && bits > 8u * e.type.bytes)) return kSimAbortNotMappable;
  return 0;
}

// ---- The node's own traffic ----

namespace {

constexpr uint32_t kCobIdInvalid = 0x80000000;
constexpr uint32_t kCobIdExtended = 0x20000000;
constexpr uint32_t kSyncProducer = 0x40000000;
constexpr uint32_t kDefaultSyncCobId = 0x80;
constexpr uint32_t kEmcyBase = 0x80;

// The error register's class bits of an emergency error code (CiA 301): current, voltage,
// temperature, communication, device profile, manufacturer.
uint8_t ErrorClassBit(uint16_t code) {
  // The top hex digit picks the class: 0x8130 gives 0x10. For 0xF the next digit must be F as
  // well, so 0xFF10 gives 0x80 and 0xF010 nothing.
  switch (code >> 12) {
    case 0x2: return 0x02;
    case 0x3: return 0x04;
    case 0x4: return 0x08;
    case 0x8: return 0x10;
    case 0x6: return 0x20;
    case 0xF: return (code >> 8) == 0xFF ? 0x80 : 0x00;
    default: return 0x00;
  }
}

}  // namespace

std::vector<SimTpdo> SimNode::Tpdos() const {
  std::vector<SimTpdo> tpdos;
  const std::vector<SimEdsEntry>& entries = myEds->Entries();
  // The binary search needs the entries sorted by Key(), index before sub-index.
  auto first = std::lower_bound(entries.begin(), entries.end(), uint32_t{0x1800} << 8,
                                [](const SimEdsEntry& e, uint32_t k) { return e.Key() < k; });
  for (auto it = first; it != entries.end() && it->index <= 0x19FF; ++it) {
    if (it->sub != 1) continue;
    uint32_t cobId = Le32Of(myValues[static_cast<size_t>(it - entries.begin())].current);
    if (cobId & (kCobIdInvalid | kCobIdExtended)) continue;
    SimTpdo tpdo;
    tpdo.number = static_cast<uint16_t>(it->index - 0x1800);
    tpdo.cobId = cobId & 0x7FF;
    // Without a transmission type entry the TPDO counts as event-driven (255); without an event
    // timer entry the time is 0, which means no timer.
    tpdo.type = static_cast<uint8_t>(U32(it->index, 2, 255));
    tpdo.eventUs = uint64_t{U32(it->index, 5) & 0xFFFF} * 1000;
    uint8_t data[8];
    uint8_t length;
    // TpdoData runs here only as a test, so a TPDO whose mapping cannot be built is left out, like
    // those of types 241 to 253.
    if ((tpdo.type <= 240 || tpdo.type >= 254) && TpdoData(tpdo.number, data, &length)) tpdos.push_back(tpdo);
  }
  return tpdos;
}

// Packs the mapped values from bit 0 upwards: 0x12 in 8 bits and then 0x3456 in 16 give 0x345612,
// sent as 12 56 34. On false neither data nor *length has been written.
bool SimNode::TpdoData(uint16_t number, uint8_t data[8], uint8_t* length) const {
  const uint16_t mapping = static_cast<uint16_t>(0x1A00 + number);
  uint32_t count = U32(mapping, 0);
  if (count == 0 || count > 64) return false;
  uint64_t packed = 0;
  uint32_t bits = 0;
  for (uint32_t k = 1; k <= count; ++k) {
    int at = myEds->Find(mapping, static_cast<uint8_t>(k));
    if (at < 0) return false;
    uint32_t entry = Le32Of(myValues[static_cast<size_t>(at)].current);
    uint16_t index = static_cast<uint16_t>(entry >> 16);
    uint32_t width = entry & 0xFF;
    // Also keeps the shift by `bits` below 64: each width is at least 1, so `bits` is at most 63
    // when a value is added.
    if (width == 0 || bits + width > 64) return false;
    uint64_t value = 0;
    if (index >= 0x0001 && index <= 0x0007) {
      // A dummy entry: the gap it leaves is zeros.
    } else {
      int pos = myEds->Find(index, static_cast<uint8_t>(entry >> 8));
      if (pos < 0) return false;
      const std::vector<uint8_t>& v = myValues[static_cast<size_t>(pos)].current;
      for (size_t i = 0; i < v.size() && i < 8; ++i) value |= uint64_t{v[i]} << (8 * i);
    }
    // A shift by 64 would be undefined, so a full-width value goes without a mask.
    if (width < 64) value &= (uint64_t{1} << width) - 1;
    packed |= value << bits;
    bits += width;
  }
  *length = static_cast<uint8_t>((bits + 7) / 8);
  // 12 bits take 2 bytes. The rest of the eight is zeroed because SendTpdo copies all of them.
  for (uint8_t i = 0; i < 8; ++i) data[i] = i < *length ? static_cast<uint8_t>(packed >> (8 * i)) : 0;
  return true;
}

// 0x1006 is in microseconds already, unlike 0x1017, and is not scaled. 0 means the node produces
// no SYNC.
uint64_t SimNode::SyncPeriodUs() const {
  if (!(U32(0x1005, 0) & kSyncProducer)) return 0;
  return U32(0x1006, 0);
}

uint32_t SimNode::SyncCobId() const { return U32(0x1005, 0, kDefaultSyncCobId) & 0x7FF; }

bool SimNode::EmcyCobId(uint32_t* id) const {
  // Without 0x1014 the identifier is 0x80 plus the node id, 0x85 for node 5.
  uint32_t cobId = U32(0x1014, 0, kEmcyBase + myId);
  if (cobId & (kCobIdInvalid | kCobIdExtended)) return false;
  *id = cobId & 0x7FF;
  return true;
}

// Errors add up in 0x1001 until code 0 clears it: 0x3100 gives 0x05, and 0x4200 after it 0x0D.
// Without that object the result covers this code alone. The network calls this before it looks
// for an emergency COB-ID, so the register changes even when no frame is sent.
uint8_t SimNode::ReportError(uint16_t code) {
  uint8_t reg = code == 0 ? 0 : static_cast<uint8_t>(0x01 | ErrorClassBit(code));
  int pos = myEds->Find(0x1001, 0);
  if (pos >= 0 && !myValues[static_cast<size_t>(pos)].current.empty()) {
    std::vector<uint8_t>& current = myValues[static_cast<size_t>(pos)].current;
    if (code != 0) reg = static_cast<uint8_t>(reg | current[0]);
    current[0] = reg;
  }
  return reg;
}
