// CanOpenConfig: the project's nodes and groups, and the operations that keep the network
// consistent when nodes come, go or change their id.
#include "config/CanOpenConfig.h"

#include <algorithm>
#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "config/ConfigHost.h"

namespace {

// The text of a key with its arguments into a 32-unit name; null when the key is missing or
// the text does not fit.
const char16_t* FormatName(char16_t* name, const char* key, const char16_t* const* args, int32_t count) {
  name[0] = 0;
  if (!DYX_GlobalLocalization) {
    DYX_RecordError(RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED);
    return nullptr;
  }
  return DYX_GlobalLocalization->FormatText(key, args, count, name, 32);
}

// "LOC_NETWORK_DEVICE_NAME_EXTRA" of a base name and a number into a 32-unit name. A long
// base name is cut (and trailing blanks with it) until the number fits, so that every
// numbered name differs: with "%1 %2", "A product name of thirty chars" numbered 2 becomes
// "A product name of thirty char 2". Null when the key is missing or nothing fits.
const char16_t* FormatNumberedName(char16_t* name, const char16_t* base, const char16_t* number) {
  bool known;
  {
    DYX_QuietScope quiet;
    known = DYX_GlobalLocalization && DYX_GlobalLocalization->FindEntry("LOC_NETWORK_DEVICE_NAME_EXTRA");
  }
  if (!known) return FormatName(name, "LOC_NETWORK_DEVICE_NAME_EXTRA", nullptr, 0);  // records why
  char16_t cut[32];
  size_t length = 0;
  for (; length < 31 && base[length]; ++length) cut[length] = base[length];
  for (;;) {
    while (length > 0 && cut[length - 1] == u' ') --length;
    cut[length] = 0;
    const char16_t* args[] = {cut, number};
    {
      DYX_QuietScope quiet;  // a text that does not fit yet is no error
      if (FormatName(name, "LOC_NETWORK_DEVICE_NAME_EXTRA", args, 2)) return name;
    }
    if (length == 0) return FormatName(name, "LOC_NETWORK_DEVICE_NAME_EXTRA", args, 2);  // records why
    --length;
  }
}

}  // namespace

CanOpenConfig::CanOpenConfig() = default;

CanOpenConfig::~CanOpenConfig() {
  DeleteAllNodesAndGroups();
  DeleteOutsideDescriptions();
  // The repository must not hand descriptions to a project that is gone.
  if (gEdsRepository && gEdsRepository->myProjectHost == this) gEdsRepository->myProjectHost = nullptr;
}

void CanOpenConfig::DeleteAllNodesAndGroups() {
  for (CanOpenDevice* device : myNodes) CanOpenDevice::Delete(device);
  myNodes.Clear();
  myGroups.DeleteAll();
}

void CanOpenConfig::DeleteOutsideDescriptions() {
  for (EdsFile* eds : myEdsFilesOutsideRepository) EdsFile::Delete(eds);
  myEdsFilesOutsideRepository.Clear();
}

void CanOpenConfig::Clear(bool keepDescriptions, int32_t) {
  myConfigName.Assign(nullptr);
  DeleteAllNodesAndGroups();
  myPdoMappingChangeInProgressFlag = false;
  if (keepDescriptions) return;
  myProjectEdsFiles.Clear();
  DeleteOutsideDescriptions();
}

// --- Nodes ---

int32_t CanOpenConfig::FindNodeSlot(uint32_t nodeId) const {
  int32_t lo = 0, hi = myNodes.Count() - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    uint32_t id = myNodes[mid]->myNodeId;
    if (id < nodeId)
      lo = mid + 1;
    else if (id > nodeId)
      hi = mid - 1;
    else
      return mid;
  }
  return -1;
}

CanOpenDevice* CanOpenConfig::GetNode(uint32_t nodeId) const {
  int32_t slot = FindNodeSlot(nodeId);
  if (slot < 0) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  return myNodes[slot];
}

// The first position whose node id is not below nodeId.
static int32_t LowerBound(const DYX_GrowingArray<CanOpenDevice*, 16>& nodes, uint32_t nodeId) {
  int32_t lo = 0, hi = nodes.Count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (nodes[mid]->myNodeId < nodeId)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool CanOpenConfig::InsertNodeSorted(CanOpenDevice* device, uint32_t nodeId) {
  return myNodes.InsertAt(device, LowerBound(myNodes, nodeId));
}

bool CanOpenConfig::GetSelectedNodes(DYX_GrowingArray<CanOpenDevice*, 16>* list, bool onlyWithDescription) const {
  list->Clear();
  for (CanOpenDevice* device : myNodes) {
    if (!device->mySelectedFlag || (onlyWithDescription && !device->myEds)) continue;
    if (!list->Append(device)) return false;
  }
  return true;
}

bool CanOpenConfig::GetManagerNodes(DYX_GrowingArray<CanOpenDevice*, 16>* list) const {
  list->Clear();
  for (CanOpenDevice* device : myNodes)
    if (device->IsManager() && !list->Append(device)) return false;
  return true;
}

bool CanOpenConfig::GetNodeObjectInfo(uint32_t nodeId, EdsObjectInfo* info, uint32_t index, int32_t subIndex) const {
  int32_t slot = FindNodeSlot(nodeId);
  if (slot < 0 || !myNodes[slot]->myEds) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  return myNodes[slot]->myEds->GetObjectInfo(info, nodeId, index, subIndex, false, nullptr);
}

uint32_t CanOpenConfig::LowestFreeNodeId() const {
  // The list is sorted and unique, so the first break in the run 1, 2, 3, ... is free.
  uint32_t id = 1;
  while (int32_t(id) <= myNodes.Count() && myNodes[int32_t(id) - 1]->myNodeId == id) ++id;
  return id;
}

bool CanOpenConfig::NameNewNode(CanOpenDevice* device, EdsFile* eds) const {
  const char16_t* base = eds ? eds->myProductName.Str() : DYX_GetText("LOC_NETWORK_EMPTY_NODE");
  char16_t candidate[32];
  size_t length = 0;
  for (; length < 31 && base[length]; ++length) candidate[length] = base[length];  // names are cut to 31
  candidate[length] = 0;
  uint32_t number = 1;
  for (int32_t i = 0; i < myNodes.Count(); ++i) {
    if (DYX_CompareNoCase(myNodes[i]->myName.Text(), candidate) != 0) continue;
    ++number;
    char16_t numberText[12];
    DYX_FormatWide(numberText, 12, u"%u", number);
    char16_t formatted[32];
    const char16_t* result;
    if (eds) {
      result = FormatNumberedName(formatted, base, numberText);
    } else {
      const char16_t* args[] = {numberText};
      result = FormatName(formatted, "LOC_NETWORK_EMPTY_NODE_EXTRA", args, 1);
    }
    // A missing key or a text that does not fit: the plain name, and the scan ends (a cut
    // number could otherwise collide for ever).
    if (!result) break;
    DYX_FormatWide(candidate, 32, u"%ls", formatted);
    i = -1;  // scan again from the first node
  }
  device->myName.Assign(candidate);
  return true;
}

CanOpenDevice* CanOpenConfig::AddNode(ConfigHost* host, EdsFile* eds, uint32_t nodeId, ConfigGroup* group) {
  // 1. The node id.
  if (nodeId == 0) {
    nodeId = LowestFreeNodeId();
    if (nodeId > kLastNodeId) {
      DYX_ReportError(CONFIG_ERR_TOO_MANY_NODES);
      return nullptr;
    }
  } else if (!IsValidNodeId(nodeId)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  } else if (FindNodeSlot(nodeId) >= 0) {
    DYX_ReportError(RIV_LOC_ERR_ALREADY_EXISTS);
    return nullptr;
  }
  // 2. The device, with its description assigned.
  CanOpenDevice* device = new CanOpenDevice(host, eds, nodeId);
  if (!device) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // 3. A name no other node has.
  NameNewNode(device, eds);
  // 4. The group: the given one, else the last, else a first group made for it.
  ConfigGroup* madeGroup = nullptr;
  if (!group) {
    if (myGroups.Count() == 0) {
      madeGroup = new (std::nothrow) ConfigGroup();
      if (!madeGroup) {
        DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
        CanOpenDevice::Delete(device);
        return nullptr;
      }
      char16_t name[32];
      const char16_t* args[] = {u"1"};
      if (FormatName(name, "LOC_NETWORK_GROUP", args, 1)) madeGroup->myName.Assign(name);
      if (!myGroups.Append(madeGroup)) {
        delete madeGroup;
        CanOpenDevice::Delete(device);
        return nullptr;
      }
    }
    group = myGroups[myGroups.Count() - 1];
  }
  device->myGroup = group;
  // 5-6. The description's supplied values, then the node's place in the list.
  if (!device->ApplyEdsValues(false) || !InsertNodeSorted(device, nodeId)) {
    CanOpenDevice::Delete(device);
    if (madeGroup) myGroups.RemoveAndDelete(madeGroup);
    return nullptr;
  }
  // 7. The project's descriptions.
  RebuildProjectEdsFiles();
  // 8. A single manager takes a new slave: bit 0 of its slave assignment entry.
  if (!device->IsManager()) {
    DYX_GrowingArray<CanOpenDevice*, 16> managers;
    GetManagerNodes(&managers);
    if (managers.Count() == 1 && managers[0]->HasObject(kManagerSlaveObjects[0], nodeId)) {
      CanOpenDevice* manager = managers[0];
      manager->SetValueU32(kManagerSlaveObjects[0], nodeId, manager->GetValueU32(kManagerSlaveObjects[0], nodeId) | 1);
    }
  }
  return device;
}

CanOpenDevice* CanOpenConfig::DuplicateNode(ConfigHost* host, CanOpenDevice* source) {
  if (!source) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  uint32_t sourceId = source->myNodeId;
  CanOpenDevice* copy = AddNode(host, source->myEds, 0, source->myGroup);
  if (!copy) return nullptr;
  if (!CanOpenDevice::CopySettingsFrom(source, copy)) {
    // Nothing may keep pointing at the id: the slave bit AddNode set goes with the node.
    RemoveSlaveEntries(copy->myNodeId);
    myNodes.Remove(copy);
    CanOpenDevice::Delete(copy);
    return nullptr;
  }
  // The managers' per-slave values of the source apply to the copy as well.
  for (CanOpenDevice* manager : myNodes) {
    if (!manager->IsManager()) continue;
    for (uint16_t object : kManagerSlaveObjects) {
      if (manager->IsDefaultValue(object, sourceId)) continue;
      manager->SetValueU32(object, copy->myNodeId, manager->GetValueU32(object, sourceId));
    }
  }
  return copy;
}

bool CanOpenConfig::ChangeNodeId(CanOpenDevice* device, uint32_t newId) {
  int32_t from = device ? myNodes.IndexOf(device) : -1;
  if (from < 0 || !IsValidNodeId(newId)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  uint32_t oldId = device->myNodeId;
  if (newId == oldId) return true;
  // Two nodes with one id would be two slaves in one manager entry: refuse before any change.
  if (FindNodeSlot(newId) >= 0) {
    DYX_ReportError(RIV_LOC_ERR_ALREADY_EXISTS);
    return false;
  }
  // 1. Move the device to its new sorted place in the list, in place (no allocation).
  int32_t to = LowerBound(myNodes, newId);
  if (to > from) --to;  // the device's own slot is counted below its new place
  device->myNodeId = newId;
  CanOpenDevice** items = myNodes.myItems;
  if (to < from)
    std::rotate(items + to, items + from, items + from + 1);
  else if (to > from)
    std::rotate(items + from, items + from + 1, items + to + 1);
  // 2. What was known online belonged to the old id; the values the description gave the
  // old id (its PDO COB-IDs) follow the node, or it would keep another node's COB-IDs.
  device->myOnlineState = DEVICE_ONLINE_UNKNOWN;
  device->RenumberSuppliedValues(oldId);
  // 3. Heartbeat consumers of the old id follow it: (new id << 16) + time, bits 24-31 cleared.
  for (CanOpenDevice* node : myNodes) {
    EdsObjectInfo object;
    if (!node->myEds || !node->GetObjectInfo(&object, kConsumerHeartbeatObject, -1, false, nullptr)) continue;
    for (uint32_t position = 1; position < object.mySubNumber && position <= 0xFF; ++position) {
      EdsObjectInfo entryInfo;
      if (!node->GetObjectInfo(&entryInfo, kConsumerHeartbeatObject, int32_t(position), true, nullptr)) continue;
      uint32_t entry = node->GetValueU32(kConsumerHeartbeatObject, entryInfo.mySubIndex);
      if (((entry >> 16) & 0xFF) == oldId)
        node->SetValueU32(kConsumerHeartbeatObject, entryInfo.mySubIndex, (newId << 16) + (entry & 0xFFFF));
    }
  }
  // 4. The managers' per-slave values move from sub-index old id to new id.
  for (CanOpenDevice* manager : myNodes) {
    if (!manager->IsManager()) continue;
    for (uint16_t object : kManagerSlaveObjects) {
      if (manager->IsDefaultValue(object, oldId)) continue;
      manager->SetValueU32(object, newId, manager->GetValueU32(object, oldId));
      manager->ResetValue(object, oldId);
    }
  }
  return true;
}

void CanOpenConfig::RemoveSlaveEntries(uint32_t nodeId) {
  if (!IsValidNodeId(nodeId)) return;
  for (CanOpenDevice* manager : myNodes) {
    if (!manager->IsManager()) continue;
    for (uint16_t object : kManagerSlaveObjects) manager->ResetValue(object, nodeId);
  }
}

bool CanOpenConfig::RemoveHeartbeatReferences(uint32_t nodeId) {
  if (!IsValidNodeId(nodeId) || FindNodeSlot(nodeId) < 0) return false;
  bool removed = false;
  for (CanOpenDevice* node : myNodes) {
    if (node->myNodeId == nodeId || !node->myEds || !node->HasObject(kConsumerHeartbeatObject, 0)) continue;
    uint32_t count = node->GetValueU32(kConsumerHeartbeatObject, 0) & 0xFF;
    for (uint32_t sub = 1; sub <= count; ++sub) {
      uint32_t entry = node->GetValueU32(kConsumerHeartbeatObject, sub);
      if (((entry >> 16) & 0xFF) != nodeId || (entry & 0xFFFF) == 0) continue;
      if (node->IsDefaultValue(kConsumerHeartbeatObject, sub)) continue;
      node->ResetValue(kConsumerHeartbeatObject, sub);
      removed = true;
    }
  }
  return removed;
}

void CanOpenConfig::DeleteNode(int32_t position, ConfigHost* host) {
  if (position < 0 || position >= myNodes.Count()) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return;
  }
  CanOpenDevice* device = myNodes[position];
  uint32_t nodeId = device->myNodeId;
  RemoveSlaveEntries(nodeId);
  RemoveHeartbeatReferences(nodeId);
  // The status thread may hold the table: then its row keeps its contents, the GUI never waits.
  if (host && IsValidNodeId(nodeId) && host->TryLockNodeStatus()) {
    host->ClearNodeStatusRow(nodeId);
    host->UnlockNodeStatus();
  }
  CanOpenDevice::Delete(device);
  myNodes.RemoveAt(position);
}

void CanOpenConfig::DeleteGroup(ConfigHost* host, ConfigGroup* group) {
  int32_t slot = group ? myGroups.IndexOf(group) : -1;
  if (slot < 0) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return;
  }
  myGroups.RemoveAt(slot);
  for (int32_t i = 0; i < myNodes.Count();) {
    if (myNodes[i]->myGroup == group)
      DeleteNode(i, host);  // the next node moved into position i
    else
      ++i;
  }
  delete group;
}

// --- Descriptions ---

bool CanOpenConfig::RebuildProjectEdsFiles() {
  myProjectEdsFiles.Clear();
  for (CanOpenDevice* device : myNodes)
    if (device->myEds && !myProjectEdsFiles.InsertSortedUnique(device->myEds)) return false;
  return true;
}

bool CanOpenConfig::ProjectEdsFilesMatchNodes() const {
  for (int32_t i = 0; i < myProjectEdsFiles.Count(); ++i) {
    const EdsFile* eds = myProjectEdsFiles[i];
    if (!eds || myProjectEdsFiles.IndexOf(myProjectEdsFiles[i]) != i) return false;  // none, or listed twice
    bool used = false;
    for (const CanOpenDevice* device : myNodes) used = used || device->myEds == eds;
    if (!used) return false;
  }
  for (const CanOpenDevice* device : myNodes)
    if (device->myEds && myProjectEdsFiles.IndexOf(device->myEds) < 0) return false;
  return true;
}

bool CanOpenConfig::UpdateProjectEdsFiles() { return ProjectEdsFilesMatchNodes() || RebuildProjectEdsFiles(); }

bool CanOpenConfig::IsEdsOutsideRepository(const EdsFile* eds) const {
  for (const EdsFile* outside : myEdsFilesOutsideRepository)
    if (outside == eds) return true;
  return false;
}

bool CanOpenConfig::AdoptOutsideEds(EdsFile* eds) {
  if (!eds) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (IsEdsOutsideRepository(eds)) return true;
  return myEdsFilesOutsideRepository.Append(eds);
}

bool CanOpenConfig::AddEdsToRepository(EdsFile* eds) {
  if (!IsEdsOutsideRepository(eds)) return true;
  if (!gEdsRepository) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  const char16_t* copyPath = gEdsRepository->CopyPath(eds);
  if (!copyPath) return false;
  DYX_String path;
  if (!path.Assign(copyPath)) return false;
  if (DYX_FileExists(path.Str())) {
    DYX_ReportError(RIV_LOC_ERR_ALREADY_EXISTS);
    return false;
  }
  // Room in the repository's list first, so that nothing can fail once the copy is written.
  if (!gEdsRepository->myEdsFiles.GrowIfFull()) return false;
  DYX_BinaryStream stream;
  if (!stream.Open(path.Str(), DYX_STREAM_WRITE | DYX_STREAM_CREATE_FOLDERS)) return false;
  if (!eds->Write(&stream)) {
    stream.Discard();
    return false;
  }
  // Only a copy on disk makes the description a repository one; a failed write keeps it here.
  if (!stream.Close()) return false;
  gEdsRepository->myEdsFiles.Append(eds);
  int32_t slot = myEdsFilesOutsideRepository.IndexOf(eds);
  int32_t last = myEdsFilesOutsideRepository.Count() - 1;
  myEdsFilesOutsideRepository[slot] = myEdsFilesOutsideRepository[last];
  myEdsFilesOutsideRepository.RemoveAt(last);
  return true;
}

EdsFile* CanOpenConfig::FindBestEds(const EdsIdentityData& identity) const {
  EdsFile* best = nullptr;
  uint32_t bestScore = 1;  // a score below 1 never wins
  auto consider = [&](EdsFile* candidate) {
    uint32_t score = EdsIdentityMatch(candidate->myIdentity, IDENTITY_MATCH_MAJOR_REVISION, identity);
    if (score < bestScore) return;
    if (score > bestScore || !best) {
      best = candidate;
      bestScore = score;
      return;
    }
    uint32_t revision = candidate->myIdentity.myFirmwareRevision;
    uint32_t bestRevision = best->myIdentity.myFirmwareRevision;
    if (revision == bestRevision) {
      if (candidate->myFileVersion > best->myFileVersion) best = candidate;
      return;
    }
    if (bestRevision == identity.myFirmwareRevision) return;
    if (revision == identity.myFirmwareRevision || revision > bestRevision) best = candidate;
  };
  for (EdsFile* eds : myProjectEdsFiles) consider(eds);
  if (gEdsRepository)
    for (EdsFile* eds : gEdsRepository->myEdsFiles) consider(eds);
  return best;
}
