// CobIdUsage: collecting every CAN identifier the configured network uses (NMT, the COB-ID
// objects of each node, SDO channels and error control), their sort order, and their
// localised descriptions.
#include "config/CobIdUsage.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/EdsObjectRange.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"

void* CobIdUsage::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void CobIdUsage::operator delete(void* p) { DYX_Free(p); }

namespace {

// A COB-ID object of a node: a use is recorded when (value AND mask) = expected.
struct CobIdObjectRow {
  uint16_t myFirstIndex;
  uint16_t myLastIndex;
  uint8_t mySubIndex;
  uint32_t myMask;
  uint32_t myExpected;
  CobIdKindType myKind;
};

// In collection order. SYNC and TIME count only where the node produces them (bit 30);
// PDOs and EMCY only while valid (bit 31 clear).
constexpr CobIdObjectRow kCobIdObjects[] = {
    {kSyncCobIdObject, kSyncCobIdObject, 0, kCobIdBit30, kCobIdBit30, CobIdKindSync},
    {kTimeCobIdObject, kTimeCobIdObject, 0, kCobIdBit30, kCobIdBit30, CobIdKindTime},
    {kFirstRpdoCommObject, 0x15FF, 1, kCobIdInvalidBit, 0, CobIdKindRpdo},
    {kFirstTpdoCommObject, 0x19FF, 1, kCobIdInvalidBit, 0, CobIdKindTpdo},
    {kEmcyCobIdObject, kEmcyCobIdObject, 0, kCobIdInvalidBit, 0, CobIdKindEmcy},
};

// Predefined connection set: default SDO channel and error control of node n.
constexpr uint32_t kDefaultSdoResponseBase = 0x580;
constexpr uint32_t kDefaultSdoRequestBase = 0x600;
constexpr uint32_t kErrorControlBase = 0x700;

bool IsExcluded(uint32_t mask, uint32_t kind) { return (mask & CobIdKindBit(kind)) != 0; }

// Appends one record; out of memory: reported, false (what was collected stays).
bool AddUse(CobIdUsageList* list, uint32_t cobId, uint32_t node, uint32_t index, uint32_t subIndex, uint32_t kind) {
  CobIdUsage* use = new CobIdUsage;
  if (!use) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  use->myCobId = cobId;
  use->myNode = node;
  use->myIndex = index;
  use->mySubIndex = subIndex;
  use->myKind = kind;
  if (list->Append(use)) return true;  // a failed append reported it
  delete use;
  return false;
}

// Step 2: the COB-ID objects of every node, row by row.
bool CollectObjectUses(const CanOpenConfig& project, uint32_t excludeMask, CobIdUsageList* list) {
  for (const CobIdObjectRow& row : kCobIdObjects) {
    if (IsExcluded(excludeMask, row.myKind)) continue;
    for (const CanOpenDevice* node : project.myNodes) {
      if (!node->myEds) continue;
      uint32_t begin, end;
      ObjectsInRange(*node->myEds, row.myFirstIndex, row.myLastIndex, &begin, &end);
      for (uint32_t at = begin; at < end; ++at) {
        uint32_t index = node->myEds->ObjectIndexAt(at);
        uint32_t value = 0;
        if (!node->FindValueU32(index, row.mySubIndex, &value)) continue;
        if ((value & row.myMask) != row.myExpected) continue;
        if (!AddUse(list, CobIdOfEntry(value), node->myNodeId, index, row.mySubIndex, row.myKind)) return false;
      }
    }
  }
  return true;
}

// Step 3: the SDO channels 0x1200..0x12FF of a node, or its default channel when the
// description has no server 0x1200 with both COB-IDs (or the node has no description).
bool CollectSdoUses(const CanOpenDevice& node, uint32_t excludeMask, CobIdUsageList* list) {
  uint32_t id = node.myNodeId;
  bool request = !IsExcluded(excludeMask, CobIdKindSdoRequest);
  bool response = !IsExcluded(excludeMask, CobIdKindSdoResponse);
  if (node.myEds) {
    uint32_t begin, end;
    ObjectsInRange(*node.myEds, kFirstSdoObject, kLastSdoObject, &begin, &end);
    for (uint32_t at = begin; at < end; ++at) {
      uint32_t index = node.myEds->ObjectIndexAt(at);
      uint32_t clientToServer = 0, serverToClient = 0;
      if (!node.FindValueU32(index, 1, &clientToServer) || !node.FindValueU32(index, 2, &serverToClient)) continue;
      if ((clientToServer | serverToClient) & kCobIdInvalidBit) continue;
      // A channel whose COB-ID is 0 is not configured (many descriptions leave their extra
      // servers and clients so): it uses no identifier, least of all the NMT one.
      if (clientToServer == 0 || serverToClient == 0) continue;
      if (request && !AddUse(list, CobIdOfEntry(clientToServer), id, index, 1, CobIdKindSdoRequest)) return false;
      if (response && !AddUse(list, CobIdOfEntry(serverToClient), id, index, 2, CobIdKindSdoResponse)) return false;
    }
    if (node.HasObject(kFirstSdoObject, 1) && node.HasObject(kFirstSdoObject, 2)) return true;
  }
  if (response && !AddUse(list, kDefaultSdoResponseBase + id, id, 0, 0, CobIdKindSdoResponse)) return false;
  return !request || AddUse(list, kDefaultSdoRequestBase + id, id, 0, 0, CobIdKindSdoRequest);
}

// Step 4: heartbeat (0x1017 not 0) wins over node guarding (0x100C and 0x100D both not 0).
bool CollectErrorControlUse(const CanOpenDevice& node, CobIdUsageList* list) {
  if (!node.myEds) return true;
  uint32_t cobId = kErrorControlBase + node.myNodeId;
  uint32_t heartbeat = 0, guardTime = 0, lifeTimeFactor = 0;
  if (node.FindValueU32(kProducerHeartbeatObject, 0, &heartbeat) && heartbeat != 0)
    return AddUse(list, cobId, node.myNodeId, kProducerHeartbeatObject, 0, CobIdKindErrorControl);
  if (node.FindValueU32(kGuardTimeObject, 0, &guardTime) && node.FindValueU32(kLifeTimeFactorObject, 0, &lifeTimeFactor) &&
      guardTime != 0 && lifeTimeFactor != 0)
    return AddUse(list, cobId, node.myNodeId, kGuardTimeObject, 0, CobIdKindErrorControl);
  return true;
}

int Sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

}  // namespace

bool CanOpenConfig::CollectCobIds(uint32_t excludeMask, CobIdUsageList* list) const {
  // Every identifier below is 0x80, 0x580, ... plus the node id: an id outside 1..127 (a
  // damaged project) would name another node's identifiers, so it stops the collection.
  for (const CanOpenDevice* node : myNodes) {
    if (!IsValidNodeId(node->myNodeId)) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
  }
  // Step 1: the NMT master's commands, identifier 0.
  if (!IsExcluded(excludeMask, CobIdKindNmt) && !AddUse(list, 0, 0, 0, 0, CobIdKindNmt)) return false;
  if (!CollectObjectUses(*this, excludeMask, list)) return false;
  if (!IsExcluded(excludeMask, CobIdKindSdoRequest) || !IsExcluded(excludeMask, CobIdKindSdoResponse)) {
    for (const CanOpenDevice* node : myNodes)
      if (!CollectSdoUses(*node, excludeMask, list)) return false;
  }
  if (!IsExcluded(excludeMask, CobIdKindErrorControl)) {
    for (const CanOpenDevice* node : myNodes)
      if (!CollectErrorControlUse(*node, list)) return false;
  }
  // Sorted without the process-wide comparator of DYX_GrowingArray::Sort: the list is the
  // caller's own and its sort shares nothing with another.
  std::sort(list->begin(), list->end(),
            [](const CobIdUsage* a, const CobIdUsage* b) { return CompareCobIdUsage(a, b) < 0; });
  return true;
}

bool CanOpenConfig::IsCobIdUsed(uint32_t cobId, uint32_t excludeMask) const {
  CobIdUsageList list;
  bool used = false;
  if (CollectCobIds(excludeMask, &list)) {
    for (const CobIdUsage* use : list) {
      if (use->myCobId == cobId) {
        used = true;
        break;
      }
    }
  }
  DeleteCobIdUsages(&list);
  return used;
}

int CompareCobIdUsage(const CobIdUsage* a, const CobIdUsage* b) {
  if (int c = Sign(int64_t(a->myCobId) - int64_t(b->myCobId))) return c;
  if (int c = Sign(int64_t(a->myKind) - int64_t(b->myKind))) return c;
  // Node, object and sub-index as one number: node 5 of 0x1800 sub 1 is 0x05180001.
  uint32_t keyA = a->myNode << 24 | a->myIndex << 8 | a->mySubIndex;
  uint32_t keyB = b->myNode << 24 | b->myIndex << 8 | b->mySubIndex;
  return Sign(int64_t(int32_t(keyA - keyB)));
}

namespace {

// The description text of each kind, with the placeholders it takes: 1 the node, or 1 the
// PDO number (counted from 1) and 2 the node.
struct CobIdKindText {
  const char* myKey;
  uint32_t myPlaceholders;
};
constexpr CobIdKindText kCobIdKindTexts[kCobIdKindCount] = {
    {"LOC_PRINT_COBID_NMT_MASTER_COMMANDS", 0},
    {"LOC_PRINT_COBID_SYNC_MESSAGE", 1},
    {"LOC_PRINT_COBID_TIME_STAMP", 1},
    {"LOC_PRINT_COBID_EMERGENCY_MESSAGES", 1},
    {"LOC_PRINT_COBID_USED_TPDO", 2},
    {"LOC_PRINT_COBID_USED_RPDO", 2},
    {"LOC_PRINT_COBID_SDO_REQUEST", 1},
    {"LOC_PRINT_COBID_SDO_RESPONSE", 1},
    {"LOC_PRINT_COBID_HEARTBEAT_NODEGUARDING", 1},
};

}  // namespace

bool DescribeCobIdUsage(char16_t* buffer, uint32_t size, const CobIdUsage* usage) {
  if (!buffer || size == 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  buffer[0] = 0;
  if (usage->myKind >= kCobIdKindCount) return true;
  const CobIdKindText& text = kCobIdKindTexts[usage->myKind];
  if (text.myPlaceholders == 0) {
    const DYX_LocEntry* entry = DYX_GlobalLocalization ? DYX_GlobalLocalization->FindEntry(text.myKey) : nullptr;
    if (!entry) {
      if (!DYX_GlobalLocalization) DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, text.myKey, true);
      return false;
    }
    DYX_WCopy(buffer, size, entry->myText.Str());  // cut to size - 1
    return true;
  }
  char16_t node[16];
  char16_t pdo[16];
  DYX_FormatWide(node, 16, u"%d", int(usage->myNode));
  if (text.myPlaceholders == 2) {
    // TPDO 0x1800 is TPDO 1, RPDO 0x1400 is RPDO 1.
    uint32_t first = usage->myKind == CobIdKindTpdo ? 0x17FFu : 0x13FFu;
    DYX_FormatWide(pdo, 16, u"%d", int(usage->myIndex - first));
    return DYX_FormatText2(pdo, node, text.myKey, buffer, int32_t(size)) != nullptr;
  }
  const char16_t* args[] = {node};
  if (!DYX_GlobalLocalization) {
    DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, text.myKey, true);
    return false;
  }
  return DYX_GlobalLocalization->FormatText(text.myKey, args, 1, buffer, int32_t(size)) != nullptr;
}

void DeleteCobIdUsages(CobIdUsageList* list) { list->DeleteAll(); }
