// SimNode: values, SDO semantics, store and restore, resets, and the optional PDO rules.
#include "SimNode.h"

#include "SimBytes.h"
#include "SimConciseDcf.h"

namespace {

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
    // The reader checked every default against its type, so this cannot fail.
    SimEncodeDefault(e.defaultText, e.type, id, &v.byDefault);
    if (e.index == 0x1018 && e.sub >= 1 && e.sub <= 4 && identity[e.sub - 1] && e.type.bytes == 4) {
      v.byDefault.assign(4, 0);
      SimWriteLe32(v.byDefault.data(), *identity[e.sub - 1]);
    }
    v.current = v.stored = v.byDefault;
  }
  myHeartbeatPosition = myEds->Find(0x1017, 0);
}

uint64_t SimNode::HeartbeatUs() const {
  if (myHeartbeatPosition < 0) return 0;
  return uint64_t{Le32Of(myValues[static_cast<size_t>(myHeartbeatPosition)].current)} * 1000;
}

uint32_t SimNode::Locate(uint16_t index, uint8_t sub, int* position) const {
  *position = myEds->Find(index, sub);
  if (*position >= 0) return 0;
  return myEds->HasObject(index) ? kSimAbortNoSub : kSimAbortNoObject;
}

uint32_t SimNode::U32(uint16_t index, uint8_t sub, uint32_t fallback) const {
  int pos = myEds->Find(index, sub);
  return pos < 0 ? fallback : Le32Of(myValues[static_cast<size_t>(pos)].current);
}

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

uint32_t SimNode::CheckSize(const SimEdsEntry& e, size_t size) const {
  if (e.type.bytes > 0) {
    if (size > e.type.bytes) return kSimAbortTooLong;
    if (size < e.type.bytes) return kSimAbortTooShort;
    return 0;
  }
  size_t max = e.type.code == 0x000F ? kMaxDomainBytes : kMaxStringBytes;
  return size > max ? uint32_t{kSimAbortTooLong} : 0;
}

uint32_t SimNode::CheckLimits(const SimEdsEntry& e, const uint8_t* data) const {
  if (e.type.bytes == 0) return 0;
  if (e.low.present && SimCompareWithLimit(data, e.type, e.low, myId) < 0) return kSimAbortTooLow;
  if (e.high.present && SimCompareWithLimit(data, e.type, e.high, myId) > 0) return kSimAbortTooHigh;
  return 0;
}

uint32_t SimNode::Write(uint16_t index, uint8_t sub, const uint8_t* data, size_t size, bool strictPdo,
                        SimWriteEffects* effects) {
  int pos;
  if (uint32_t abort = Locate(index, sub, &pos)) return abort;
  const SimEdsEntry& e = myEds->Entries()[static_cast<size_t>(pos)];
  if (!e.writable) return kSimAbortReadOnly;
  if (uint32_t abort = CheckSize(e, size)) return abort;
  if (uint32_t abort = CheckLimits(e, data)) return abort;
  if ((index == 0x1010 || index == 0x1011) && sub >= 1) return CommandWord(index, sub, data, size);
  if (index == 0x1F82) {
    // An NMT request: only an NMT master carries it out, after answering the write.
    if (!IsNmtMaster()) return kSimAbortDeviceState;
    uint8_t command = data[0];
    if (command != 4 && command != 5 && command != 6 && command != 7 && command != 127) return kSimAbortInvalidValue;
    *effects = {true, sub, command, false};
    return 0;
  }
  std::vector<SimDcfEntry> dcf;
  if (index == 0x1F22 && !SimParseConciseDcf(data, size, &dcf)) return kSimAbortInvalidValue;
  if (strictPdo)
    if (uint32_t abort = CheckPdoRules(index, sub, data)) return abort;
  myValues[static_cast<size_t>(pos)].current.assign(data, data + size);
  if (index == 0x1017 && sub == 0) effects->heartbeat = true;
  return 0;
}

// 0x1010 stores the current values, 0x1011 has the next reset bring back the defaults;
// each takes only its own word, as a 32-bit write.
uint32_t SimNode::CommandWord(uint16_t index, uint8_t sub, const uint8_t* data, size_t size) {
  uint32_t word = size == 4 ? SimReadLe32(data) : 0;
  if (word != (index == 0x1010 ? kSave : kLoad)) return kSimAbortCannotStore;
  const std::vector<SimEdsEntry>& entries = myEds->Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!InRange(sub, entries[i].index)) continue;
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
    if (communicationOnly && (entries[i].index < 0x1000 || entries[i].index > 0x1FFF)) continue;
    Value& v = myValues[i];
    if (v.restorePending) v.stored = v.byDefault;
    v.restorePending = false;
    v.current = v.stored;
  }
  myState = SimNmtState::Booting;
  myBootEndUs = nowUs + myBootTimeUs;
}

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
    if (wasValid && staysValid && (old & 0x1FFFFFFF) != (next & 0x1FFFFFFF)) return kSimAbortInvalidValue;
    return 0;
  }
  if (!IsRpdoMapping(index) && !IsTpdoMapping(index)) return 0;
  uint16_t communication = static_cast<uint16_t>(index - 0x200);
  if ((U32(communication, 1, 0x80000000) & 0x80000000) == 0) return kSimAbortDeviceState;
  if (sub >= 1) {
    if (U32(index, 0) != 0) return kSimAbortDeviceState;
    return CheckMappingEntry(SimReadLe32(data));
  }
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
  if (entry == 0) return 0;
  int pos = myEds->Find(static_cast<uint16_t>(entry >> 16), static_cast<uint8_t>(entry >> 8));
  if (pos < 0) return kSimAbortNoObject;
  const SimEdsEntry& e = myEds->Entries()[static_cast<size_t>(pos)];
  uint32_t bits = entry & 0xFF;
  if (!e.pdoMappable || bits == 0 || (e.type.bytes > 0 && bits > 8u * e.type.bytes)) return kSimAbortNotMappable;
  return 0;
}
