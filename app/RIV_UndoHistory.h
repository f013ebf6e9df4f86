// RIV_UndoHistory: the ring of the last 100 serialised copies of the project that undo and
// redo move through; the records after the current one are the redo part.
#pragma once

#include <cstdint>

// One copy of the project.
struct RIV_UndoSnapshot {
  uint32_t myChecksum = 0;     // the project checksum when the copy was taken
  uint8_t* myData = nullptr;   // the serialised project (DYX_Alloc), owned by the ring
  uint32_t mySize = 0;         // bytes of myData
  int32_t myUserValue = 1;     // handed back to the change path when undone or redone
};

inline constexpr uint32_t RIV_UndoCapacity = 100;

class RIV_UndoHistory {
 public:
  RIV_UndoHistory() = default;
  ~RIV_UndoHistory();  // frees every snapshot's data
  RIV_UndoHistory(const RIV_UndoHistory&) = delete;
  RIV_UndoHistory& operator=(const RIV_UndoHistory&) = delete;

  // First, count and position to 0; the snapshot buffers stay until their record is reused.
  void Empty();
  // Record k counted from the oldest (k < count).
  RIV_UndoSnapshot& At(uint32_t k) { return myRing[(myFirst + k) % RIV_UndoCapacity]; }
  // The current record; position must not be 0.
  RIV_UndoSnapshot& Current() { return At(myPosition - 1); }
  // Stores the snapshot after the last valid record, freeing what that record held; a full
  // ring drops its oldest record. The ring takes over the snapshot's data.
  void AppendSnapshot(const RIV_UndoSnapshot& snapshot);

  RIV_UndoSnapshot myRing[RIV_UndoCapacity];
  uint32_t myFirst = 0;      // index of the oldest record
  uint32_t myCount = 0;      // valid records, 0 to 100
  uint32_t myPosition = 0;   // 1-based place of the current record; 0 = none
  bool myBusy = false;       // undo or redo is restoring a snapshot
};
