// CanOpenConfig: the project, the one network the user configures. Owns the groups and the
// nodes, knows the descriptions the nodes use, and keeps the network consistent when nodes
// are added, duplicated, renumbered or deleted: unique ids and names, the managers'
// per-slave entries and the heartbeat consumer entries that point at a node.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "eds/EdsIdentityData.h"
#include "eds/EdsRepository.h"  // EdsProjectHost
#include "config/CanOpenDevice.h"
#include "config/ConfigGroup.h"

class ConfigHost;
class EdsFile;
struct CobIdUsage;
struct EdsObjectInfo;

// Application code: every node id 1 to 127 is taken ("LOC_ERROR_TOO_MANY_NODES").
inline constexpr uint32_t CONFIG_ERR_TOO_MANY_NODES = 4;

// The manager objects that hold one entry per slave at sub-index = the slave's node id, always
// handled together and in this order: slave assignment, then the expected device type,
// vendor, product code, revision and serial number.
inline constexpr uint16_t kManagerSlaveObjects[6] = {0x1F81, 0x1F84, 0x1F85, 0x1F86, 0x1F87, 0x1F88};
// Consumer heartbeat entries: producer node id in bits 16-23, consumer time (ms) in bits 0-15.
inline constexpr uint16_t kConsumerHeartbeatObject = 0x1016;
// The word for a project the user has not named, in the language of the moment.
inline constexpr const char* kUntitledProjectKey = "LOC_NETWORK_UNTITLED_CONFIG";

class CanOpenConfig : public EdsProjectHost {
 public:
  // Empty, without a name, flag clear.
  CanOpenConfig();
  // Deletes every node, group and outside description.
  ~CanOpenConfig() override;
  CanOpenConfig(const CanOpenConfig&) = delete;
  CanOpenConfig& operator=(const CanOpenConfig&) = delete;

  // Empties the project. keepDescriptions (an undo or redo snapshot being restored) keeps
  // myProjectEdsFiles and the outside descriptions, which the restored nodes point at.
  // The second argument has no effect.
  virtual void Clear(bool keepDescriptions, int32_t unused = 0);

  // --- Nodes ---
  // The position of the node with that id in myNodes, or -1.
  int32_t FindNodeSlot(uint32_t nodeId) const;
  // The node, or null with RIV_LOC_ERR_NOT_FOUND recorded.
  CanOpenDevice* GetNode(uint32_t nodeId) const;
  // Inserts at the sorted place of nodeId (in front of an equal id; callers keep ids free).
  bool InsertNodeSorted(CanOpenDevice* device, uint32_t nodeId);
  // The selected nodes (optionally only those with a description) / the managers, in node-id
  // order; the list is emptied first.
  bool GetSelectedNodes(DYX_GrowingArray<CanOpenDevice*, 16>* list, bool onlyWithDescription) const;
  bool GetManagerNodes(DYX_GrowingArray<CanOpenDevice*, 16>* list) const;
  // The description lookup of a node; no node or no description: false, RIV_LOC_ERR_NOT_FOUND.
  bool GetNodeObjectInfo(uint32_t nodeId, EdsObjectInfo* info, uint32_t index, int32_t subIndex) const;

  // A new node with the description (or none) at nodeId (0: the lowest free id) in group
  // (null: the last group, created when there is none). Null with the last error set; the
  // project is left as it was.
  CanOpenDevice* AddNode(ConfigHost* host, EdsFile* eds, uint32_t nodeId, ConfigGroup* group);
  // A copy of source at the lowest free id, with its settings and manager entries.
  CanOpenDevice* DuplicateNode(ConfigHost* host, CanOpenDevice* source);
  // Renumbers the device and moves everything that names its old id.
  bool ChangeNodeId(CanOpenDevice* device, uint32_t newId);
  // Removes every manager's stored per-slave values at the node id's sub-index.
  void RemoveSlaveEntries(uint32_t nodeId);
  // Removes the other nodes' stored consumer heartbeat entries naming the node id; true when
  // any was removed.
  bool RemoveHeartbeatReferences(uint32_t nodeId);
  // Removes and deletes the node at position (and what refers to it).
  void DeleteNode(int32_t position, ConfigHost* host);
  // Removes and deletes the group and then every node of it.
  void DeleteGroup(ConfigHost* host, ConfigGroup* group);

  // --- Descriptions ---
  // myProjectEdsFiles anew from the nodes' descriptions.
  bool RebuildProjectEdsFiles();
  // Whether myProjectEdsFiles holds exactly the descriptions the nodes use, each once.
  bool ProjectEdsFilesMatchNodes() const;
  // Rebuilds myProjectEdsFiles when it does not match the nodes; a list that does keeps its
  // order (a project file's order stays as it was read). False only when memory runs out.
  bool UpdateProjectEdsFiles();
  bool IsEdsOutsideRepository(const EdsFile* eds) const;
  // Moves an outside description into the repository, writing its copy.
  bool AddEdsToRepository(EdsFile* eds);
  // The best description for an identity among the project's and the repository's, or null.
  EdsFile* FindBestEds(const EdsIdentityData& identity) const;

  // --- COB-ID usage (implemented in CobIdUsage.cpp) ---
  bool CollectCobIds(uint32_t excludeMask, DYX_GrowingArray<CobIdUsage*, 64>* list) const;
  bool IsCobIdUsed(uint32_t cobId, uint32_t excludeMask) const;

  // --- EdsProjectHost ---
  bool AdoptOutsideEds(EdsFile* eds) override;
  DYX_GrowingArray<EdsFile*, 16>* ProjectEdsFiles() override { return &myProjectEdsFiles; }
  bool IsOutsideEds(const EdsFile* eds) override { return IsEdsOutsideRepository(eds); }

  DYX_GrowingArray<ConfigGroup*, 16> myGroups;                   // owned, in creation order
  DYX_GrowingArray<CanOpenDevice*, 16> myNodes;                  // owned, ascending myNodeId
  DYX_GrowingArray<EdsFile*, 16> myProjectEdsFiles;              // the nodes' descriptions, by address
  DYX_GrowingArray<EdsFile*, 16> myEdsFilesOutsideRepository;    // owned; not saved
  // The name the user gave the project; empty while none was given, which is shown as the
  // project file's name, or as the word of kUntitledProjectKey in the language of the moment.
  DYX_StaticString<32> myConfigName;
  bool myPdoMappingChangeInProgressFlag = false;                 // a link list edit is being applied

 private:
  uint32_t LowestFreeNodeId() const;
  bool NameNewNode(CanOpenDevice* device, EdsFile* eds) const;
  void DeleteAllNodesAndGroups();
  void DeleteOutsideDescriptions();
};
