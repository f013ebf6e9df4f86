// RIV_UndoHistory: the snapshot ring.
#include "app/RIV_UndoHistory.h"

#include "core/DYX_Memory.h"

RIV_UndoHistory::~RIV_UndoHistory() {
  for (RIV_UndoSnapshot& record : myRing) DYX_Free(record.myData);
}

void RIV_UndoHistory::Empty() {
  myFirst = 0;
  myCount = 0;
  myPosition = 0;
}

void RIV_UndoHistory::AppendSnapshot(const RIV_UndoSnapshot& snapshot) {
  RIV_UndoSnapshot& record = At(myCount);
  DYX_Free(record.myData);
  record = snapshot;
  if (myCount == RIV_UndoCapacity)
    myFirst = (myFirst + 1) % RIV_UndoCapacity;  // the oldest is lost
  else
    ++myCount;
}
