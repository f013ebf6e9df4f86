// ConfigChecker: the COB-ID and PDO checks over the sorted COB-ID uses, then the error
// control and SYNC checks per node, and the display texts of the problems found.
#include "config/ConfigChecker.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/MappableObjectTable.h"

namespace {

// A mapping entry naming an object below this index maps a data type as a dummy.
constexpr uint32_t kFirstMappableObject = 0x260;
// Mapping objects lie 0x200 above their communication objects (0x1400 -> 0x1600).
constexpr uint32_t kMappingOffset = 0x200;
// Transmission types above this are event-driven (253 RTR-only, 254 and 255 asynchronous).
constexpr uint32_t kLastSyncTransmissionType = 252;
// Transmission types 0 (acyclic) to 240 (every 240th SYNC) and 252 (RTR, sent on SYNC) need a
// SYNC producer; 241 to 251 are reserved.
constexpr uint32_t kLastCyclicTransmissionType = 240;
constexpr uint32_t kSyncRtrTransmissionType = 252;
// Sub-indexes are 8 bits: a count read from a damaged value never addresses beyond 255.
constexpr uint32_t kLastSubIndex = 0xFF;
// 0x1005 bit 30: this node produces SYNC.
constexpr uint32_t kSyncProducerBit = 0x40000000;

// The entry count of an array object (sub-index 0), never beyond the last sub-index.
uint32_t EntryCount(const CanOpenDevice* device, uint32_t index) {
  return std::min(device->GetValueU32(index, 0), kLastSubIndex);
}

// One PDO mapping entry: object index, its sub-index and the mapped length in bits.
struct MappingEntry {
  uint32_t myObject;
  uint32_t mySubIndex;
  uint32_t myBits;
};
MappingEntry ReadMappingEntry(const CanOpenDevice* device, uint32_t mapping, uint32_t subIndex) {
  uint32_t entry = device->GetValueU32(mapping, subIndex);
  return {entry >> 16, (entry >> 8) & 0xFF, entry & 0xFF};
}

// How a problem's parameter becomes the one argument of its text.
enum ProblemArgument : uint8_t {
  ARGUMENT_NONE,          // the text has no placeholder
  ARGUMENT_COB_ID,        // "0x%X" of the COB-ID
  ARGUMENT_PDO,           // "RPDO n" / "TPDO n" of the PDO parameter
  ARGUMENT_TPDO_NUMBER,   // "n" of a TPDO parameter
  ARGUMENT_RPDO_NUMBER,   // "n" of an RPDO parameter
  ARGUMENT_OBJECT,        // "%04X" and "%02X" of an object parameter's index and sub-index
};

struct ProblemText {
  const char* myKey;
  ProblemArgument myArgument;
};

// By code: the text key and its argument.
constexpr ProblemText kProblemTexts[kConfigProblemCount] = {
    {"LOC_CONFIG_PROBLEM_COB_ID_COLLISION", ARGUMENT_COB_ID},
    {"LOC_CONFIG_PROBLEM_BAD_PDO_SIZE", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_PDO_SIZE_MISMATCH", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_TPDO_HAS_DUMMY_OBJECT", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_MAPPED_OBJECT_DOESNT_EXIST", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_HB_TIME_TOO_SMALL", ARGUMENT_NONE},
    {"LOC_CONFIG_PROBLEM_HB_NODE_DOESNT_EXIST", ARGUMENT_NONE},
    {"LOC_CONFIG_PROBLEM_LIFE_SMALLER_THAN_GUARD_TIME", ARGUMENT_NONE},
    {"LOC_CONFIG_PROBLEM_TRANSMISSION_TYPES_DIFFER", ARGUMENT_COB_ID},
    {"LOC_CONFIG_PROBLEM_NO_GUARDING_MASTER", ARGUMENT_NONE},
    {"LOC_CONFIG_PROBLEM_SYNC_ENABLED_WITHOUT_CYCLIC_PERIOD", ARGUMENT_NONE},
    {"LOC_CONFIG_PROBLEM_SYNC_CYCLIC_PERIOD_DEFINED_SYNC_PRODUCER_DISABLED", ARGUMENT_NONE},
    {"LOC_CONFIG_PROBLEM_NO_SYNC_PRODUCER_BUT_PDO_USES_SYNC", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_NO_CONSUMER_FOR_TPDO", ARGUMENT_TPDO_NUMBER},
    {"LOC_CONFIG_PROBLEM_NO_PRODUCER_FOR_RPDO", ARGUMENT_RPDO_NUMBER},
    {"LOC_CONFIG_PROBLEM_WRONG_ACCESS_FOR_MAPPED_OBJECT", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT", ARGUMENT_PDO},
    {"LOC_CONFIG_PROBLEM_VALUE_OUTSIDE_LIMITS", ARGUMENT_OBJECT},
};

// The argument texts of a problem (two of 32 units each); how many the text has.
int32_t FormatArguments(const ConfigProblem& problem, ProblemArgument argument, char16_t (*text)[32]) {
  // A PDO parameter holds the communication index in bits 8-23: 0x1801 is TPDO 2.
  uint32_t index = (problem.myParameter >> 8) & 0xFFFF;
  switch (argument) {
    case ARGUMENT_NONE:
      return 0;
    case ARGUMENT_COB_ID:
      return DYX_FormatWide(text[0], 32, u"0x%X", problem.myParameter) ? 1 : 0;
    case ARGUMENT_PDO:
      if (index < 0x1800) return DYX_FormatWide(text[0], 32, u"RPDO %u", index - 0x13FF) ? 1 : 0;
      return DYX_FormatWide(text[0], 32, u"TPDO %u", index - 0x17FF) ? 1 : 0;
    case ARGUMENT_TPDO_NUMBER:
      return DYX_FormatWide(text[0], 32, u"%u", index - 0x17FF) ? 1 : 0;
    case ARGUMENT_RPDO_NUMBER:
      return DYX_FormatWide(text[0], 32, u"%u", index - 0x13FF) ? 1 : 0;
    case ARGUMENT_OBJECT:
      return DYX_FormatWide(text[0], 32, u"%04X", index) &&
                     DYX_FormatWide(text[1], 32, u"%02X", problem.myParameter & 0xFF)
                 ? 2
                 : 0;
  }
  return 0;
}

// "%ls: %ls" of the severity and the problem text, cut to the text buffer.
void JoinSeverity(char16_t* text, const char16_t* severity, const char16_t* problem) {
  const char16_t* pieces[3] = {severity, u": ", problem};
  uint32_t length = 0;
  for (const char16_t* piece : pieces)
    for (; *piece && length < kProblemTextCapacity - 1; ++piece) text[length++] = *piece;
  text[length] = 0;
}

}  // namespace

int ConfigProblem::Compare(const ConfigProblem& a, const ConfigProblem& b) {
  if (a.myCode != b.myCode) return int32_t(a.myCode) < int32_t(b.myCode) ? -1 : 1;
  if (a.myParameter != b.myParameter) return int32_t(a.myParameter) < int32_t(b.myParameter) ? -1 : 1;
  return 0;
}

ConfigChecker::~ConfigChecker() { FreeCobIds(); }

void ConfigChecker::FreeCobIds() { DeleteCobIdUsages(&myCobIds); }

bool ConfigChecker::Run() {
  myProblems.Clear();
  FreeCobIds();
  std::fill(std::begin(myDevicesByNodeId), std::end(myDevicesByNodeId), nullptr);
  mySyncProducerFlag = 0;
  if (!myConfig) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // An id outside 1..127 (a damaged project) gets no slot; the collection below refuses it.
  for (CanOpenDevice* node : myConfig->myNodes)
    if (IsValidNodeId(node->myNodeId) && !myDevicesByNodeId[node->myNodeId]) myDevicesByNodeId[node->myNodeId] = node;
  if (!myConfig->CollectCobIds(kCobIdExcludeNone, &myCobIds)) return false;  // reported there
  CheckCobIds();
  for (uint32_t nodeId = kFirstNodeId; nodeId <= kLastNodeId; ++nodeId) {
    CanOpenDevice* device = myDevicesByNodeId[nodeId];
    if (device && device->myEds) CheckNode(device);
  }
  return true;
}

bool ConfigChecker::RunAndSort() {
  bool ran = Run();
  FreeCobIds();
  if (ran) SortProblems();
  return ran;
}

void ConfigChecker::SortProblems() {
  std::stable_sort(myProblems.begin(), myProblems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) { return ConfigProblem::Compare(a, b) < 0; });
}

void ConfigChecker::AddProblem(uint32_t code, uint32_t parameter, uint32_t node, uint32_t otherNode) {
  ConfigProblem problem;
  problem.myCode = code;
  problem.myParameter = parameter;
  problem.myNode = node;
  problem.myOtherNode = otherNode;
  myProblems.Append(problem);  // out of memory: the problem is dropped (reported by the array)
}

CanOpenDevice* ConfigChecker::DeviceOf(uint32_t nodeId) const {
  return IsValidNodeId(nodeId) ? myDevicesByNodeId[nodeId] : nullptr;
}

// --- COB-ID and PDO checks ---

void ConfigChecker::CheckCobIds() {
  for (const CobIdUsage* use : myCobIds)
    if (use->myKind == CobIdKindSync) mySyncProducerFlag = 1;
  int32_t count = myCobIds.Count();
  int32_t i = 0;
  while (i < count) {
    const CobIdUsage& a = *myCobIds[i];
    int32_t next = i + 1;
    // Users of one identifier stand together, the lower kind first. A TPDO followed by RPDOs
    // (or RPDOs alone) share it by design; any other pair is a collision, reported once with
    // the first two users.
    if (next < count && myCobIds[next]->myCobId == a.myCobId) {
      const CobIdUsage& b = *myCobIds[next];
      bool pdoShare = b.myKind == CobIdKindRpdo && (a.myKind == CobIdKindTpdo || a.myKind == CobIdKindRpdo);
      if (!pdoShare) {
        AddProblem(CONFIG_PROBLEM_COB_ID_COLLISION, a.myCobId, a.myNode, b.myNode);
        while (next < count && myCobIds[next]->myCobId == a.myCobId) ++next;
        i = next;
        continue;
      }
    }
    if (a.myKind == CobIdKindTpdo) {
      next = CheckTpdo(i);
      // After the TPDO's consumers, a user of a higher kind (SDO, error control) on the same
      // identifier still collides with the TPDO: TPDO 0x601 + RPDO 0x601 + node 1's SDO request.
      if (next < count && myCobIds[next]->myCobId == a.myCobId) {
        AddProblem(CONFIG_PROBLEM_COB_ID_COLLISION, a.myCobId, a.myNode, myCobIds[next]->myNode);
        while (next < count && myCobIds[next]->myCobId == a.myCobId) ++next;
      }
      i = next;
      continue;
    }
    // A TPDO on this identifier would have come first: an RPDO reached here has no producer.
    if (a.myKind == CobIdKindRpdo)
      AddProblem(CONFIG_PROBLEM_NO_PRODUCER_FOR_RPDO, PdoProblemParameter(a.myNode, a.myIndex), a.myNode);
    i = next;
  }
  if (!mySyncProducerFlag) CheckSyncUsers();
}

int32_t ConfigChecker::CheckTpdo(int32_t position) {
  const CobIdUsage& tpdo = *myCobIds[position];
  CanOpenDevice* device = DeviceOf(tpdo.myNode);
  uint32_t tpdoBits = 0;
  uint32_t tpdoType = 0;
  if (device) {
    tpdoBits = CheckTpdoMapping(tpdo, device);
    tpdoType = device->GetValueU32(tpdo.myIndex, 2);
  }
  int32_t count = myCobIds.Count();
  int32_t next = position + 1;
  bool consumed = false;
  for (; next < count && myCobIds[next]->myCobId == tpdo.myCobId && myCobIds[next]->myKind == CobIdKindRpdo;
       ++next) {
    CheckRpdoAgainst(tpdo, tpdoBits, tpdoType, *myCobIds[next]);
    consumed = true;
  }
  if (!consumed)
    AddProblem(CONFIG_PROBLEM_NO_CONSUMER_FOR_TPDO, PdoProblemParameter(tpdo.myNode, tpdo.myIndex), tpdo.myNode);
  return next;
}

uint32_t ConfigChecker::CheckTpdoMapping(const CobIdUsage& tpdo, CanOpenDevice* device) {
  uint32_t node = tpdo.myNode;
  uint32_t parameter = PdoProblemParameter(node, tpdo.myIndex);
  uint32_t mapping = tpdo.myIndex + kMappingOffset;
  uint32_t count = EntryCount(device, mapping);
  if (count == 0) {
    AddProblem(CONFIG_PROBLEM_BAD_PDO_SIZE, parameter, node);
    return 0;
  }
  uint32_t totalBits = 0;
  for (uint32_t s = count; s >= 1; --s) {
    MappingEntry entry = ReadMappingEntry(device, mapping, s);
    totalBits += entry.myBits;
    // Dummy entries only make sense in an RPDO: a TPDO would send filler bits.
    if (entry.myObject < kFirstMappableObject) {
      AddProblem(CONFIG_PROBLEM_TPDO_HAS_DUMMY_OBJECT, parameter, node);
      continue;
    }
    EdsObjectInfo info;
    if (!device->GetObjectInfo(&info, entry.myObject, int32_t(entry.mySubIndex), false, nullptr)) {
      AddProblem(CONFIG_PROBLEM_MAPPED_OBJECT_DOESNT_EXIST, parameter, node);
      continue;
    }
    // The three findings are independent: an object may be unmappable, unreadable and
    // mapped with the wrong length at once, and each needs its own fix.
    if (!info.myPdoMapping) AddProblem(CONFIG_PROBLEM_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT, parameter, node);
    if (!(MappableAccessFlags(info.myAccessType) & MAPPABLE_TRANSMIT))
      AddProblem(CONFIG_PROBLEM_WRONG_ACCESS_FOR_MAPPED_OBJECT, parameter, node);
    if (info.myBitLength != entry.myBits) AddProblem(CONFIG_PROBLEM_BAD_PDO_SIZE, parameter, node);
  }
  // A CAN frame carries at most 8 bytes.
  if (totalBits == 0 || totalBits > 64) AddProblem(CONFIG_PROBLEM_BAD_PDO_SIZE, parameter, node);
  return totalBits;
}

void ConfigChecker::CheckRpdoAgainst(const CobIdUsage& tpdo, uint32_t tpdoBits, uint32_t tpdoType,
                                     const CobIdUsage& rpdo) {
  CanOpenDevice* device = DeviceOf(rpdo.myNode);
  if (!device) return;
  uint32_t node = rpdo.myNode;
  uint32_t parameter = PdoProblemParameter(node, rpdo.myIndex);
  uint32_t mapping = rpdo.myIndex + kMappingOffset;
  uint32_t rpdoBits = 0;
  for (uint32_t s = EntryCount(device, mapping); s >= 1; --s) {
    MappingEntry entry = ReadMappingEntry(device, mapping, s);
    rpdoBits += entry.myBits;
    // A dummy entry skips the bits of its data type (0 for a type without fixed size).
    uint32_t expectedBits = 0;
    if (entry.myObject < kFirstMappableObject) {
      expectedBits = GetDataTypeBitSize(entry.myObject);
    } else {
      EdsObjectInfo info;
      if (!device->GetObjectInfo(&info, entry.myObject, int32_t(entry.mySubIndex), false, nullptr)) {
        AddProblem(CONFIG_PROBLEM_MAPPED_OBJECT_DOESNT_EXIST, parameter, node);
        continue;
      }
      // As for a TPDO, an object the description does not let map is a finding of its own;
      // the device would refuse the mapping during the download.
      if (!info.myPdoMapping) AddProblem(CONFIG_PROBLEM_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT, parameter, node);
      if (!(MappableAccessFlags(info.myAccessType) & MAPPABLE_RECEIVE))
        AddProblem(CONFIG_PROBLEM_WRONG_ACCESS_FOR_MAPPED_OBJECT, parameter, node);
      expectedBits = info.myBitLength;
    }
    if (expectedBits != 0 && expectedBits != entry.myBits) AddProblem(CONFIG_PROBLEM_BAD_PDO_SIZE, parameter, node);
  }
  if (rpdoBits != tpdoBits) {
    AddProblem(CONFIG_PROBLEM_PDO_SIZE_MISMATCH, PdoProblemParameter(tpdo.myNode, tpdo.myIndex), tpdo.myNode);
    AddProblem(CONFIG_PROBLEM_PDO_SIZE_MISMATCH, parameter, node);
  }
  // Read as "types differ AND (one of them is event-driven)": two different synchronous
  // types (1 and 5) are a normal choice, as are two equal event-driven ones (255 and 255);
  // TPDO 1 with RPDO 255 (or the reverse) mixes synchronous and event-driven handling.
  uint32_t rpdoType = device->GetValueU32(rpdo.myIndex, 2);
  if (rpdoType != tpdoType && (tpdoType > kLastSyncTransmissionType || rpdoType > kLastSyncTransmissionType))
    AddProblem(CONFIG_PROBLEM_TRANSMISSION_TYPES_DIFFER, tpdo.myCobId, tpdo.myNode, node);
}

void ConfigChecker::CheckSyncUsers() {
  for (const CobIdUsage* use : myCobIds) {
    if (use->myKind != CobIdKindTpdo && use->myKind != CobIdKindRpdo) continue;
    CanOpenDevice* device = DeviceOf(use->myNode);
    if (!device) continue;
    // An absent transmission type reads 0 (synchronous, acyclic).
    uint32_t type = device->GetValueU32(use->myIndex, 2);
    if (type <= kLastCyclicTransmissionType || type == kSyncRtrTransmissionType)
      AddProblem(CONFIG_PROBLEM_NO_SYNC_PRODUCER_BUT_PDO_USES_SYNC, PdoProblemParameter(use->myNode, use->myIndex),
                 use->myNode);
  }
}

// --- Error control and SYNC checks ---

void ConfigChecker::CheckNode(CanOpenDevice* device) {
  CheckHeartbeatConsumers(device);
  CheckGuarding(device);
  CheckSyncSettings(device);
  CheckStoredValues(device);
}

void ConfigChecker::CheckHeartbeatConsumers(CanOpenDevice* device) {
  uint32_t nodeId = device->myNodeId;
  uint32_t count = EntryCount(device, kConsumerHeartbeatObject);
  for (uint32_t s = 1; s <= count; ++s) {
    uint32_t entry = device->GetValueU32(kConsumerHeartbeatObject, s);
    uint32_t producerId = (entry >> 16) & 0xFF;
    uint32_t consumerTime = entry & 0xFFFF;
    if (producerId == 0 || consumerTime == 0) continue;  // an unused entry
    // Producer ids 128 to 255 fit the entry's 8 bits but name no node: no device either.
    CanOpenDevice* producer = DeviceOf(producerId);
    if (!producer) {
      AddProblem(CONFIG_PROBLEM_HB_NODE_DOESNT_EXIST, producerId, nodeId);
      continue;
    }
    // The consumer must wait longer than the producer's period: 100 ms against 100 ms times
    // out at every jitter. A producer time of 0 sends nothing, which the consumer never
    // starts monitoring.
    uint32_t producerTime = producer->GetValueU32(0x1017, 0);
    if (producerTime != 0 && consumerTime <= producerTime)
      AddProblem(CONFIG_PROBLEM_HB_TIME_TOO_SMALL, consumerTime, nodeId, producerId);
  }
}

void ConfigChecker::CheckGuarding(CanOpenDevice* device) {
  uint32_t nodeId = device->myNodeId;
  uint32_t guardTime = device->GetValueU32(0x100C, 0);
  uint32_t lifeTimeFactor = device->GetValueU32(0x100D, 0);
  if (guardTime == 0 || lifeTimeFactor == 0) return;  // the node does not expect guarding
  // The node's life time is guard time x life time factor (100 ms x 3 = 300 ms). A manager
  // that guards it more slowly than that (0x1F81 guard time 300 ms or more) lets the node's
  // life guarding expire between two guard requests. A manager guarding at the node's own
  // guard time (the usual set-up) is fine.
  uint32_t lifeTime = guardTime * lifeTimeFactor;
  bool guarded = false;
  for (uint32_t otherId = kFirstNodeId; otherId <= kLastNodeId; ++otherId) {
    CanOpenDevice* other = myDevicesByNodeId[otherId];
    if (!other || other == device) continue;
    // The manager's slave assignment entry: guard time in bits 16-31, retry factor in 8-15;
    // both set means it guards this node.
    uint32_t assignment = other->GetValueU32(0x1F81, nodeId);
    uint32_t managerGuardTime = assignment >> 16;
    if (managerGuardTime == 0 || ((assignment >> 8) & 0xFF) == 0) continue;
    guarded = true;
    if (lifeTime <= managerGuardTime) AddProblem(CONFIG_PROBLEM_LIFE_SMALLER_THAN_GUARD_TIME, nodeId, nodeId, otherId);
  }
  if (!guarded) AddProblem(CONFIG_PROBLEM_NO_GUARDING_MASTER, nodeId, nodeId);
}

void ConfigChecker::CheckSyncSettings(CanOpenDevice* device) {
  uint32_t nodeId = device->myNodeId;
  bool producer = (device->GetValueU32(0x1005, 0) & kSyncProducerBit) != 0;
  uint32_t cyclePeriod = device->GetValueU32(0x1006, 0);
  if (producer && cyclePeriod == 0) AddProblem(CONFIG_PROBLEM_SYNC_ENABLED_WITHOUT_CYCLIC_PERIOD, nodeId, nodeId);
  if (!producer && cyclePeriod != 0)
    AddProblem(CONFIG_PROBLEM_SYNC_CYCLIC_PERIOD_DEFINED_SYNC_PRODUCER_DISABLED, nodeId, nodeId);
}

void ConfigChecker::CheckStoredValues(CanOpenDevice* device) {
  // A value the node held outside its limits (EPOS2 0x2212 sub 1 read as 0 with limits 16 to
  // 2500000) is kept by the upload; the node refuses it at the next download.
  for (const ParameterValue* value : device->myParamValues) {
    if (!device->IsStoredValueOutsideLimits(value->myKey)) continue;
    AddProblem(CONFIG_PROBLEM_VALUE_OUTSIDE_LIMITS,
               ObjectProblemParameter(device->myNodeId, ParameterKeyIndex(value->myKey),
                                      ParameterKeySubIndex(value->myKey)),
               device->myNodeId);
  }
}

// --- Results ---

bool ConfigChecker::GetProblemText(int32_t n, char16_t* text) const {
  text[0] = 0;
  if (n < 0 || n >= myProblems.Count()) return false;
  const ConfigProblem& problem = myProblems[n];
  if (problem.myCode >= kConfigProblemCount || !DYX_GlobalLocalization) return false;
  const ProblemText& rule = kProblemTexts[problem.myCode];
  char16_t argument[2][32] = {};
  const char16_t* arguments[2] = {argument[0], argument[1]};
  int32_t argumentCount = FormatArguments(problem, rule.myArgument, argument);
  char16_t problemText[kProblemTextCapacity];
  if (!DYX_GlobalLocalization->FormatText(rule.myKey, arguments, argumentCount, problemText, kProblemTextCapacity))
    return false;  // a missing key or a text with the wrong placeholders: no text
  JoinSeverity(text, DYX_GetText(problem.IsError() ? "LOC_ERROR" : "LOC_WARNING"), problemText);
  return true;
}

uint32_t ConfigChecker::CountNodeProblems(uint32_t nodeId, const uint32_t* codes, uint32_t codeCount) const {
  uint32_t found = 0;
  for (const ConfigProblem& problem : myProblems) {
    if (!problem.NamesNode(nodeId)) continue;
    if (std::find(codes, codes + codeCount, problem.myCode) != codes + codeCount) ++found;
  }
  return found;
}

bool ConfigChecker::Passes(bool warningsAllowed) const {
  if (myProblems.Count() == 0) return true;
  if (!warningsAllowed) return false;
  return std::none_of(myProblems.begin(), myProblems.end(), [](const ConfigProblem& p) { return p.IsError(); });
}
