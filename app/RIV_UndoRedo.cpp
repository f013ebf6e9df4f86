// Undo and redo of RIV_ApplicationDataManager: every completed change pushes a serialised
// copy of the project unless the project checksum equals the current copy's; undo and redo
// read a copy back into the project and run the change path with the value stored with it.
#include "app/RIV_ApplicationDataManager.h"

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_Config.h"
#include "app/TEM_Application.h"

namespace {

// Clears the busy flag of the history when the undo or redo ends, however it ends.
class BusyScope {
 public:
  explicit BusyScope(RIV_UndoHistory* history) : myHistory(history) { myHistory->myBusy = true; }
  ~BusyScope() { myHistory->myBusy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  RIV_UndoHistory* myHistory;
};

}  // namespace

bool RIV_ApplicationDataManager::SerializeSnapshot(RIV_UndoSnapshot* snapshot) {
  DYX_BinaryStream stream;
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_Config", false);
  if (!type || !stream.OpenMemory(DYX_STREAM_WRITE, &snapshot->mySize, &snapshot->myData)) return false;
  if (!DYX_Serialize(GetSerializationFlags(0) | DYX_REFLECT_UNDO, &stream, registry, myConfig->ConfigObject(), type) ||
      !stream.Close()) {
    stream.Discard();
    DYX_Free(snapshot->myData);
    snapshot->myData = nullptr;
    return false;
  }
  return true;
}

bool RIV_ApplicationDataManager::PushUndoSnapshot(int32_t userValue) {
  // A change made while a snapshot is being restored is that restore, not a new change.
  if (myUndo.myBusy) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!myConfig) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t checksum = ComputeConfigChecksum();
  if (myUndo.myCount != 0 && myUndo.myPosition != 0 && checksum == myUndo.Current().myChecksum) return true;

  RIV_UndoSnapshot snapshot;
  snapshot.myChecksum = checksum;
  snapshot.myUserValue = userValue;
  if (!SerializeSnapshot(&snapshot)) return false;
  myUndo.myCount = myUndo.myPosition;  // the redo part is dropped
  myUndo.AppendSnapshot(snapshot);
  if (myUndo.myPosition < myUndo.myCount) ++myUndo.myPosition;
  return true;
}

bool RIV_ApplicationDataManager::AmendUndoSnapshot(int32_t userValue) {
  if (myUndo.myBusy || !myConfig) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (myUndo.myCount == 0 || myUndo.myPosition == 0) return PushUndoSnapshot(userValue);
  uint32_t checksum = ComputeConfigChecksum();
  RIV_UndoSnapshot& current = myUndo.Current();
  if (checksum == current.myChecksum) return true;
  RIV_UndoSnapshot snapshot;
  snapshot.myChecksum = checksum;
  // Undone or redone, the joined step refreshes fully when either part asked for it.
  snapshot.myUserValue = current.myUserValue != 0 || userValue != 0 ? 1 : 0;
  if (!SerializeSnapshot(&snapshot)) return false;  // the step keeps what it held
  DYX_Free(current.myData);
  current = snapshot;
  return true;
}

bool RIV_ApplicationDataManager::RestoreSnapshot(RIV_UndoSnapshot& record, int32_t userValue) {
  uint32_t size = record.mySize;
  uint8_t* data = record.myData;
  DYX_BinaryStream stream;
  if (!stream.OpenMemory(DYX_STREAM_READ, &size, &data)) return false;
  if (!ReadConfigObject(&stream, true)) return false;
  gCurrentApplication = dynamic_cast<TEM_Application*>(this);
  bool full = userValue != 0;
  if (OnConfigChanged(full)) AfterConfigChanged(full);
  return true;
}

bool RIV_ApplicationDataManager::Undo() {
  if (myUndo.myBusy) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  BusyScope busy(&myUndo);
  if (myUndo.myPosition == 0) return false;
  int32_t value = 1;
  if (ComputeConfigChecksum() == myUndo.Current().myChecksum) {
    if (myUndo.myPosition < 2) return false;
    value = myUndo.Current().myUserValue;
    --myUndo.myPosition;
  }
  // A change that was never recorded is what undo discards first: the position stays and
  // the current snapshot comes back.
  return RestoreSnapshot(myUndo.Current(), value);
}

bool RIV_ApplicationDataManager::Redo() {
  if (myUndo.myBusy) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  BusyScope busy(&myUndo);
  if (!CanRedo()) return false;
  RIV_UndoSnapshot& record = myUndo.At(myUndo.myPosition);
  ++myUndo.myPosition;
  return RestoreSnapshot(record, record.myUserValue);
}

bool RIV_ApplicationDataManager::CanUndo() {
  if (myUndo.myPosition == 0) return false;
  return myUndo.myPosition > 1 || ComputeConfigChecksum() != myUndo.Current().myChecksum;
}

bool RIV_ApplicationDataManager::CanRedo() const {
  return myUndo.myCount != 0 && myUndo.myPosition < myUndo.myCount;
}
