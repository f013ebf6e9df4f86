// CanOpenDeviceComm: the bit layouts and object numbers of the CiA 301/302 communication
// entries that a node's communication operations (CanOpenDevice::SetPdoCobId and its
// neighbours, CanOpenDeviceComm.cpp) and the COB-ID usage list edit and read.
#pragma once

#include <cstdint>

// COB-ID entry (PDO communication sub-index 1, SYNC 0x1005, TIME 0x1012, EMCY 0x1014, SDO).
inline constexpr uint32_t kCobIdInvalidBit = 0x80000000u;   // bit 31: not valid (PDO, EMCY, SDO)
inline constexpr uint32_t kCobIdBit30 = 0x40000000u;        // RTR not allowed (PDO) / producer (SYNC, TIME)
inline constexpr uint32_t kCobIdFrame29Bit = 0x20000000u;   // bit 29: 29-bit frame
inline constexpr uint32_t kCobIdMask29 = 0x1FFFFFFFu;       // identifier of a 29-bit frame
inline constexpr uint32_t kCobIdMask11 = 0x7FFu;            // identifier of an 11-bit frame
// A limit word of all ones: the entry is read-only or constant and is never rewritten.
inline constexpr uint32_t kCobIdNoLimit = 0xFFFFFFFFu;

// The identifier an entry names: bits 0-28 with bit 29 set, else bits 0-10.
inline constexpr uint32_t CobIdOfEntry(uint32_t entry) {
  return (entry & kCobIdFrame29Bit) ? (entry & kCobIdMask29) : (entry & kCobIdMask11);
}

// Communication objects.
inline constexpr uint16_t kSyncCobIdObject = 0x1005;
inline constexpr uint16_t kGuardTimeObject = 0x100C;
inline constexpr uint16_t kLifeTimeFactorObject = 0x100D;
inline constexpr uint16_t kTimeCobIdObject = 0x1012;
inline constexpr uint16_t kEmcyCobIdObject = 0x1014;
inline constexpr uint16_t kProducerHeartbeatObject = 0x1017;
inline constexpr uint16_t kSlaveAssignmentObject = 0x1F81;
inline constexpr uint16_t kFirstRpdoCommObject = 0x1400;   // RPDO n: 0x1400 + n, mapping 0x1600 + n
inline constexpr uint16_t kFirstRpdoMappingObject = 0x1600;
inline constexpr uint16_t kFirstTpdoCommObject = 0x1800;   // TPDO n: 0x1800 + n, mapping 0x1A00 + n
inline constexpr uint16_t kFirstTpdoMappingObject = 0x1A00;
inline constexpr uint16_t kFirstSdoObject = 0x1200;        // 0x1200..0x127F servers, 0x1280..0x12FF clients
inline constexpr uint16_t kLastSdoObject = 0x12FF;

// Slave assignment entry (0x1F81 sub-index k of a manager): guard time (ms) in bits 16-31,
// retry factor in bits 8-15, flags in bits 0-7 (bit 0: node k is a slave of this manager).
inline constexpr uint32_t kSlaveAssignmentFlagsMask = 0xFFu;
inline constexpr uint32_t kMaxGuardTime = 0xFFFFu;
inline constexpr uint32_t kMaxRetryFactor = 0xFFu;

// Consumer heartbeat entry (0x1016 sub-index 1..n): producer node id in bits 16-23, consumer
// time (ms) in bits 0-15; an all-zero entry is empty.
inline constexpr uint32_t HeartbeatProducerOf(uint32_t entry) { return (entry >> 16) & 0xFFu; }
inline constexpr uint32_t HeartbeatConsumerEntry(uint32_t producer, uint32_t time) {
  return ((producer & 0xFFu) << 16) + (time & 0xFFFFu);
}

// Mapping array: sub-index 0 the entry count (8 bits), sub-indexes 1..count the 32-bit
// entries with the mapped length in bits in bits 0-7; a PDO carries at most 64 bits.
inline constexpr uint32_t MappingEntryBits(uint32_t entry) { return entry & 0xFFu; }
inline constexpr uint32_t kMaxPdoBits = 64;
