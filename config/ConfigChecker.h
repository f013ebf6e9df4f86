// ConfigChecker: looks at the whole project before a download and lists what is wrong or
// doubtful: identifiers used twice, PDO mappings that do not fit, PDOs without partner,
// heartbeat and guarding settings that cannot work, contradicting SYNC settings, values the
// description's limits refuse. It reads the nodes' current values and the COB-ID usage list
// and changes nothing.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "config/CobIdUsage.h"

class CanOpenConfig;
class CanOpenDevice;

// What a problem is; the text key is "LOC_CONFIG_PROBLEM_" + the name. Codes below
// kFirstConfigWarning are errors (they stop a download), the others warnings.
enum ConfigProblemType : uint32_t {
  CONFIG_PROBLEM_COB_ID_COLLISION = 0,                                    // COB-ID; first, second user
  CONFIG_PROBLEM_BAD_PDO_SIZE = 1,                                        // PDO parameter
  CONFIG_PROBLEM_PDO_SIZE_MISMATCH = 2,                                   // PDO parameter
  CONFIG_PROBLEM_TPDO_HAS_DUMMY_OBJECT = 3,                               // PDO parameter
  CONFIG_PROBLEM_MAPPED_OBJECT_DOESNT_EXIST = 4,                          // PDO parameter
  CONFIG_PROBLEM_HB_TIME_TOO_SMALL = 5,                                   // consumer time; consumer, producer
  CONFIG_PROBLEM_HB_NODE_DOESNT_EXIST = 6,                                // producer id; consumer
  CONFIG_PROBLEM_LIFE_SMALLER_THAN_GUARD_TIME = 7,                        // node id; node, guarding manager
  CONFIG_PROBLEM_TRANSMISSION_TYPES_DIFFER = 8,                           // COB-ID; TPDO's, RPDO's node
  CONFIG_PROBLEM_NO_GUARDING_MASTER = 9,                                  // node id
  CONFIG_PROBLEM_SYNC_ENABLED_WITHOUT_CYCLIC_PERIOD = 10,                 // node id
  CONFIG_PROBLEM_SYNC_CYCLIC_PERIOD_DEFINED_SYNC_PRODUCER_DISABLED = 11,  // node id
  CONFIG_PROBLEM_NO_SYNC_PRODUCER_BUT_PDO_USES_SYNC = 12,                 // PDO parameter
  CONFIG_PROBLEM_NO_CONSUMER_FOR_TPDO = 13,                               // PDO parameter
  CONFIG_PROBLEM_NO_PRODUCER_FOR_RPDO = 14,                               // PDO parameter
  CONFIG_PROBLEM_WRONG_ACCESS_FOR_MAPPED_OBJECT = 15,                     // PDO parameter
  CONFIG_PROBLEM_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT = 16,          // PDO parameter
  CONFIG_PROBLEM_VALUE_OUTSIDE_LIMITS = 17,                               // object parameter
};
inline constexpr uint32_t kConfigProblemCount = 18;
inline constexpr uint32_t kFirstConfigWarning = 8;
// myOtherNode of a problem that names one node only.
inline constexpr uint32_t kNoOtherNode = 0xFFFFFFFFu;
// The buffer GetProblemText fills, in 16-bit units.
inline constexpr uint32_t kProblemTextCapacity = 256;

// A PDO parameter: (node id << 24) | (communication object index << 8) | sub-index 1.
inline constexpr uint32_t PdoProblemParameter(uint32_t nodeId, uint32_t commIndex) {
  return (nodeId << 24) | ((commIndex & 0xFFFF) << 8) | 1;
}
// An object parameter, laid out as a PDO parameter: (node id << 24) | (index << 8) | sub-index.
inline constexpr uint32_t ObjectProblemParameter(uint32_t nodeId, uint32_t index, uint32_t subIndex) {
  return (nodeId << 24) | ((index & 0xFFFF) << 8) | (subIndex & 0xFF);
}

// One finding of a run.
struct ConfigProblem {
  uint32_t myCode = 0;                  // ConfigProblemType
  uint32_t myParameter = 0;             // by code: COB-ID, PDO parameter, node id, time
  uint32_t myNode = 0;                  // the node the problem belongs to
  uint32_t myOtherNode = kNoOtherNode;  // the second node involved, if any

  // Sort order: code, then parameter (as signed numbers).
  static int Compare(const ConfigProblem& a, const ConfigProblem& b);
  bool IsError() const { return myCode < kFirstConfigWarning; }
  bool NamesNode(uint32_t nodeId) const { return myNode == nodeId || myOtherNode == nodeId; }
};
static_assert(sizeof(ConfigProblem) == 16);

// All state lives in the instance (the COB-ID list and problem list included): two checkers
// share nothing. It reads the project, so it runs on the GUI thread (a download's plan holds
// its verdict for the worker).
class ConfigChecker {
 public:
  ConfigChecker() = default;
  ~ConfigChecker();
  ConfigChecker(const ConfigChecker&) = delete;
  ConfigChecker& operator=(const ConfigChecker&) = delete;

  // Runs every check over myConfig. True when all checks ran; myProblems then holds the
  // problems in the order found. False with the last error set: no project
  // (RIV_LOC_ERR_ILLEGAL) or the COB-ID uses could not be collected (out of memory, a node id
  // outside 1..127).
  bool Run();
  // What every user of the list does: Run, FreeCobIds, SortProblems.
  bool RunAndSort();
  // Deletes the COB-ID uses of the last run.
  void FreeCobIds();
  // Sorts myProblems with ConfigProblem::Compare; equal problems keep the order found. Uses
  // no process-wide comparator.
  void SortProblems();

  // Problem n as the user reads it ("Error: ..." / "Warning: ..."), into text
  // (kProblemTextCapacity units, cut to fit). An unknown number or code, or a missing text
  // key, gives an empty text and false.
  bool GetProblemText(int32_t n, char16_t* text) const;
  // How many problems with one of codes[0..codeCount) name nodeId as node or other node.
  uint32_t CountNodeProblems(uint32_t nodeId, const uint32_t* codes, uint32_t codeCount) const;
  // True when the list is empty, or holds warnings only and warnings are allowed.
  bool Passes(bool warningsAllowed) const;

  CanOpenConfig* myConfig = nullptr;                  // the project checked
  DYX_GrowingArray<ConfigProblem, 128> myProblems;    // the problems of the last run
  CanOpenDevice* myDevicesByNodeId[128] = {};         // the project's devices by node id (index 0 unused)
  CobIdUsageList myCobIds;                            // the uses of the last run, sorted
  uint8_t mySyncProducerFlag = 0;                     // some node produces SYNC

 private:
  void AddProblem(uint32_t code, uint32_t parameter, uint32_t node, uint32_t otherNode = kNoOtherNode);
  CanOpenDevice* DeviceOf(uint32_t nodeId) const;
  // COB-ID and PDO checks.
  void CheckCobIds();
  int32_t CheckTpdo(int32_t position);
  // The TPDO's mapping checks; returns its total length in bits.
  uint32_t CheckTpdoMapping(const CobIdUsage& tpdo, CanOpenDevice* device);
  void CheckRpdoAgainst(const CobIdUsage& tpdo, uint32_t tpdoBits, uint32_t tpdoType, const CobIdUsage& rpdo);
  void CheckSyncUsers();
  // Error control and SYNC checks.
  void CheckNode(CanOpenDevice* device);
  void CheckHeartbeatConsumers(CanOpenDevice* device);
  void CheckGuarding(CanOpenDevice* device);
  void CheckSyncSettings(CanOpenDevice* device);
  // Stored values outside their objects' limits (an upload keeps what the node holds).
  void CheckStoredValues(CanOpenDevice* device);
};
