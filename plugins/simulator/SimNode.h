// SimNode: one simulated CANopen node: its object dictionary (from its EDS) with per
// entry the current value, the stored value and a pending restore of the default; its
// NMT state; and SDO reads and writes with the CiA 301 abort codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimEds.h"

enum class SimNmtState : uint8_t { Off, Booting, PreOperational, Operational, Stopped };

// CiA 301 SDO abort codes the nodes give.
enum SimAbort : uint32_t {
  kSimAbortTimeout = 0x05040000,
  kSimAbortUnsupportedAccess = 0x06010000,
  kSimAbortWriteOnly = 0x06010001,
  kSimAbortReadOnly = 0x06010002,
  kSimAbortNoObject = 0x06020000,
  kSimAbortNotMappable = 0x06040041,
  kSimAbortPdoTooLong = 0x06040042,
  kSimAbortTooLong = 0x06070012,
  kSimAbortTooShort = 0x06070013,
  kSimAbortNoSub = 0x06090011,
  kSimAbortInvalidValue = 0x06090030,
  kSimAbortTooHigh = 0x06090031,
  kSimAbortTooLow = 0x06090032,
  kSimAbortCannotStore = 0x08000020,
  kSimAbortDeviceState = 0x08000022,
};

// What a write asks of the network besides the value: an NMT request through 0x1F82,
// or a new heartbeat time.
struct SimWriteEffects {
  bool nmt = false;
  uint8_t nmtTarget = 0;   // node id, 128 = all
  uint8_t nmtCommand = 0;  // 4 stop, 5 start, 6 reset node, 7 reset communication, 127 pre-operational
  bool heartbeat = false;
};

// A valid TPDO as its communication parameter gives it.
struct SimTpdo {
  uint16_t number = 0;   // 0 for 0x1800 / 0x1A00
  uint32_t cobId = 0;    // 11-bit identifier
  uint8_t type = 0;      // transmission type
  uint64_t eventUs = 0;  // event timer (sub-index 5), 0 for none
};

// What the network keeps of a node's own traffic between two looks at it (cleared by a
// reset): the SYNC it produces, its guarding, its TPDOs while operational and an emergency
// it is to report.
struct SimTraffic {
  struct Tpdo {
    SimTpdo config;
    uint32_t syncs = 0;  // SYNCs since the last transmission (types 1 to 240)
    uint64_t nextEventUs = UINT64_MAX;
    bool sent = false;   // since the node went operational
    uint8_t last[8] = {};
    uint8_t lastLength = 0;
  };
  uint64_t syncPeriodUs = 0;
  uint64_t nextSyncUs = UINT64_MAX;
  uint64_t guardUs = 0;
  uint64_t nextGuardUs = UINT64_MAX;
  bool toggle = false;  // of the next guarding answer
  bool operational = false;
  std::vector<Tpdo> tpdos;
  uint64_t emergencyAtUs = UINT64_MAX;
};

class SimNode {
 public:
  // The longest string or octet string a node takes, and the longest domain.
  static constexpr size_t kMaxStringBytes = 255;
  static constexpr size_t kMaxDomainBytes = 65535;

  SimNode(uint8_t id, std::shared_ptr<const SimEdsDictionary> eds, uint64_t bootTimeUs,
          const std::optional<uint32_t> identity[4]);

  uint8_t Id() const { return myId; }
  SimNmtState State() const { return myState; }
  // Reachable by SDO: pre-operational or operational.
  bool Answers() const { return myState == SimNmtState::PreOperational || myState == SimNmtState::Operational; }
  uint64_t BootEndUs() const { return myBootEndUs; }

  uint32_t Read(uint16_t index, uint8_t sub, std::vector<uint8_t>& value) const;
  uint32_t Write(uint16_t index, uint8_t sub, const uint8_t* data, size_t size, bool strictPdo,
                 SimWriteEffects* effects);

  // NMT. A reset makes the node unreachable for its boot time and brings back its stored
  // values (their defaults where "load" asked for them); reset communication only those of
  // 0x1000 to 0x1FFF.
  void ResetNode(uint64_t nowUs) { Reset(nowUs, false); }
  void ResetCommunication(uint64_t nowUs) { Reset(nowUs, true); }
  void PowerOff() {
    myState = SimNmtState::Off;
    myTraffic = SimTraffic();
  }
  void SetState(SimNmtState state) { myState = state; }
  // Ends the boot: pre-operational, the first heartbeat one period later.
  void FinishBoot(uint64_t nowUs);

  // The node is an NMT master: 0x1F80 bit 0.
  bool IsNmtMaster() const { return (U32(0x1F80, 0) & 1) != 0; }
  uint32_t NmtStartup() const { return U32(0x1F80, 0); }
  // The master's slave assignment of node k (0x1F81 sub k); 0 without one.
  uint32_t SlaveAssignment(uint8_t slave) const { return U32(0x1F81, slave); }
  // The concise DCF this node (a manager) holds for a slave in 0x1F22, null for none.
  const std::vector<uint8_t>* ConciseDcf(uint8_t slave) const;
  // Heartbeat producer time in microseconds (0x1017), 0 for none.
  uint64_t HeartbeatUs() const;
  uint64_t NextHeartbeatUs() const { return myNextHeartbeatUs; }
  void SetNextHeartbeatUs(uint64_t t) { myNextHeartbeatUs = t; }
  bool ProducesHeartbeat() const { return myState != SimNmtState::Off && myState != SimNmtState::Booting && HeartbeatUs() > 0; }

  // ---- The node's own traffic (CiA 301) ----
  // Its valid TPDOs: COB-ID bit 31 clear and an 11-bit identifier, transmission type 0 to
  // 240, 254 or 255, and a mapping that TpdoData can fill.
  std::vector<SimTpdo> Tpdos() const;
  // A TPDO's bytes: its mapped objects' current values, packed from the lowest bit on
  // (dummy entries as zeros). False for a mapping of no entry, more than 64 entries or bits,
  // or an entry naming no object.
  bool TpdoData(uint16_t number, uint8_t data[8], uint8_t* length) const;
  // As a SYNC producer (0x1005 bit 30 with a 0x1006 period): the period, else 0.
  uint64_t SyncPeriodUs() const;
  // The SYNC's identifier it produces or consumes (0x1005 bits 0-10; 0x80 without 0x1005).
  uint32_t SyncCobId() const;
  // The emergency's identifier (0x1014; 0x80 + node id without it); false when bit 31 marks
  // the EMCY invalid.
  bool EmcyCobId(uint32_t* id) const;
  // Records an error of this emergency error code in the error register (0x1001): the
  // generic bit and its class's bit; code 0 (error reset) clears it. The register after it.
  uint8_t ReportError(uint16_t code);
  // An emergency the node reports once each time it has been operational this long.
  void SetScheduledEmergency(uint64_t afterUs, uint16_t code) {
    myEmergencyAfterUs = afterUs;
    myEmergencyCode = code;
    myHasEmergency = true;
  }
  bool ScheduledEmergency(uint64_t* afterUs, uint16_t* code) const {
    *afterUs = myEmergencyAfterUs;
    *code = myEmergencyCode;
    return myHasEmergency;
  }
  SimTraffic& Traffic() { return myTraffic; }

 private:
  struct Value {
    std::vector<uint8_t> current;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> byDefault;
    bool restorePending = false;
  };

  uint32_t Locate(uint16_t index, uint8_t sub, int* position) const;
  uint32_t CheckSize(const SimEdsEntry& e, size_t size) const;
  uint32_t CheckLimits(const SimEdsEntry& e, const uint8_t* data) const;
  uint32_t CommandWord(uint16_t index, uint8_t sub, const uint8_t* data, size_t size);
  uint32_t CheckPdoRules(uint16_t index, uint8_t sub, const uint8_t* data) const;
  uint32_t CheckMappingEntry(uint32_t entry) const;
  uint32_t U32(uint16_t index, uint8_t sub, uint32_t fallback = 0) const;
  void Reset(uint64_t nowUs, bool communicationOnly);

  uint8_t myId;
  std::shared_ptr<const SimEdsDictionary> myEds;
  std::vector<Value> myValues;  // parallel to myEds->Entries()
  SimNmtState myState = SimNmtState::Booting;
  uint64_t myBootTimeUs;
  uint64_t myBootEndUs = 0;
  uint64_t myNextHeartbeatUs = 0;
  // Where 0x1017 is in the dictionary (-1: none): looked at on every step of the clock.
  int myHeartbeatPosition = -1;
  SimTraffic myTraffic;
  bool myHasEmergency = false;
  uint64_t myEmergencyAfterUs = 0;
  uint16_t myEmergencyCode = 0;
};
