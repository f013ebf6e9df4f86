// PdoLinkList: the link rows and the per-node PDO facts the mapping engine works on, kept
// apart from any window: the node infos and their slot table, the cache of mappable-object
// tables, the visible and hidden rows with their extra-object records, the template row and
// the mapping-valid flag. The connection tab shows and edits this record; the generator and
// the rows read back from the project fill it.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "config/PdoLink.h"

class CanOpenConfig;
class CanOpenDevice;
class EdsFile;
struct MappableObjectTable;
struct NodePdoInfo;

class PdoLinkList {
 public:
  PdoLinkList();
  ~PdoLinkList();
  PdoLinkList(const PdoLinkList&) = delete;
  PdoLinkList& operator=(const PdoLinkList&) = delete;

  // Frees the rows, their extra-object records, the node infos and the table cache; the
  // template row becomes blank again.
  void Clear();

  // --- Node infos ---
  // Frees the node infos and the table cache, then builds one NodePdoInfo per node of the
  // project that has a description, in project order, with its cached table, updated; fills
  // the slot table and marks the nodes that take part (selected in the network view; all of
  // them when fewer than two are). False (out of memory) leaves no node infos.
  bool RebuildNodeInfos(CanOpenConfig* project);
  void ClearNodeInfos();
  int32_t NodeCount() const { return myNodeInfos.Count(); }
  // The info of a slot, or null for a slot without one (0xFF, beyond the count).
  NodePdoInfo* NodeInfoOfSlot(uint32_t slot) const;
  // The slot of a node id, or -1 (also for ids outside 1..127).
  int32_t SlotOfNodeId(uint32_t nodeId) const;
  // The node of a slot, or null.
  CanOpenDevice* DeviceOfSlot(uint32_t slot) const;
  // Whether both nodes of a row take part (a row with a missing node counts by the other).
  bool RowTakesPart(const PdoLink& row) const;

  // Whether a PDO (its communication object index, 0x1800 + n or 0x1400 + n) is locked for a
  // row: both its COB-ID and its mapping cannot change (read-only, constant, a description
  // with granularity 0, or the node's locked objects).
  static bool IsPdoLocked(const CanOpenDevice* device, uint32_t commIndex);

  // The mappable-object table of a description, built and cached on first use (with its size
  // masks); null with RIV_LOC_ERR_OUT_OF_MEMORY.
  MappableObjectTable* GetEdsObjects(const EdsFile* eds);

  // --- Rows ---
  // Frees the extra-object records and sizes both arrays to blank rows; sets mapping valid.
  bool ResetRows(int32_t visibleCount, int32_t hiddenCount);
  bool AppendBlankRow();
  // Removes a visible row; the last (blank) row is never removed. False for a bad index.
  bool DeleteRow(int32_t row);
  // A new extra-object record owned by the list (freed by ResetRows and Clear), or null.
  PdoLinkExtraObjects* NewExtraObjects();

  // The values a row may take, for the mask bits (PdoLinkRangeMask; SYNC types imply the
  // type); the other sets are emptied. False with RIV_LOC_ERR_OUT_OF_MEMORY, or with
  // RIV_LOC_ERR_ILLEGAL when the row's source node has no info.
  bool GetValidRanges(const PdoLink& row, PdoLinkRanges* ranges, uint32_t mask) const;

  DYX_GrowingArray<NodePdoInfo*, 16> myNodeInfos;              // owned; index = node slot of the rows
  int32_t mySlotOfNodeId[128];                                 // node id -> slot, -1 none
  DYX_GrowingArray<MappableObjectTable*, 16> myTableCache;     // owned; one per description in use
  DYX_GrowingArray<PdoLink, 1024> myVisibleRows;               // the last row is the blank row
  DYX_GrowingArray<PdoLink, 64> myHiddenRows;                  // links between nodes not taking part
  DYX_GrowingArray<PdoLinkExtraObjects*, 16> myExtraObjects;   // owned; freed when the rows are reset
  PdoLink myTemplateRow;                                       // the last completed single-object row
  uint8_t myMappingValid = 0;                                  // the last generator run succeeded

 private:
  void FreeExtraObjects();
  void FreeTableCache();
};
