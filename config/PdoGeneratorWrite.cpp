// PdoGeneratorWrite: writes a successful run into the project's PDO objects (0x1400, 0x1600,
// 0x1800, 0x1A00 plus n of every node), all or nothing, and the snapshot that puts the PDO
// values back when a write fails.
#include "config/PdoGenerator.h"

#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConfigHost.h"
#include "config/ParameterValue.h"
#include "config/PdoCapability.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/MappableObjectTable.h"

namespace {

// The objects the write-back touches, and so the snapshot keeps.
constexpr uint32_t kFirstPdoObject = kFirstRpdoCommObject;   // 0x1400
constexpr uint32_t kLastPdoObject = 0x1BFF;
constexpr uint32_t kMappingOffset = kFirstRpdoMappingObject - kFirstRpdoCommObject;

// Sub-indexes of a PDO communication object.
constexpr uint32_t kSubCobId = 1;
constexpr uint32_t kSubTransmissionType = 2;
constexpr uint32_t kSubInhibitTime = 3;
constexpr uint32_t kSubEventTimer = 5;
constexpr uint32_t kSubSyncStart = 6;

// A switched-off PDO keeps its predefined identifier, marked not valid: 0x185 -> 0x80000185.
constexpr uint32_t kFirstPredefinedPdoCobId = 0x181;
constexpr uint32_t kLastPredefinedPdoCobId = 0x57F;

bool IsPdoValueKey(uint32_t key) {
  uint32_t index = ParameterKeyIndex(key);
  return index >= kFirstPdoObject && index <= kLastPdoObject;
}

// A number into an object with the object's own size (the communication and mapping entries
// are 8, 16 or 32 bits; a description that gives a wider type still gets the number).
bool WriteNumber(CanOpenDevice* device, uint32_t index, uint32_t subIndex, uint32_t value) {
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, index, int32_t(subIndex), false, nullptr)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  uint32_t bits = info.myBitLength;
  if (bits == 0 || bits > 64) {
    DYX_ReportError(CONFIG_ERR_DATA_MISMATCH);
    return false;
  }
  uint8_t bytes[8] = {};
  DYX_WriteLe32(bytes, value);
  return device->SetValue(index, subIndex, bytes, bits);
}

// A communication parameter is written only where the description lets it vary.
bool WriteParameter(CanOpenDevice* device, uint32_t comm, uint32_t subIndex, const PdoValueRange& range,
                    uint32_t value) {
  if (!range.IsKnown() || range.IsSingleValue()) return true;
  return WriteNumber(device, comm, subIndex, value);
}

// The CANopen mapping entry of a table entry: bits | sub-index << 8 | index << 16 (a dummy
// entry has its data type as index and sub-index 0).
uint32_t MappingEntry(const MappableObjectTable* table, uint32_t entry) {
  const MappableObjectEntry& object = table->myEntries[int32_t(entry)];
  return uint32_t(object.myBitSize) | uint32_t(object.mySubIndex) << 8 | uint32_t(object.myIndex) << 16;
}

}  // namespace

// --- Apply ---

bool PdoMapGenerator::Apply() {
  // A private copy of what the write touches: a failed write puts back exactly what was
  // there, whatever the undo history holds.
  PdoValueSnapshot snapshot;
  if (!snapshot.Take(myProject)) return false;
  for (PdoMapGeneratorNode* node : myNodes) {
    if (WriteNode(node)) continue;
    uint32_t error = DYX_GetLastError();
    snapshot.Restore();
    DYX_SetLastError(error);
    return false;
  }
  myProject->myPdoMappingChangeInProgressFlag = false;
  if (myHost && myHost->OnConfigChanged(true) && myHost->AfterConfigChanged(true)) {
    if (myCompletesLastStep)
      myHost->AmendUndoSnapshot();
    else
      myHost->PushUndoSnapshot();
  }
  return true;
}

bool PdoMapGenerator::WriteNode(PdoMapGeneratorNode* node) {
  for (const PdoMapTpdoSlot& slot : node->myTpdoSlots)
    if (!WritePdo(&slot, nullptr, node, true)) return false;
  for (const PdoMapRpdoSlot& slot : node->myRpdoSlots)
    if (!WritePdo(nullptr, &slot, node, false)) return false;
  return true;
}

bool PdoMapGenerator::WritePdo(const PdoMapTpdoSlot* tpdo, const PdoMapRpdoSlot* rpdo, PdoMapGeneratorNode* node,
                               bool isTpdo) {
  CanOpenDevice* device = node->myDevice;
  const EdsFile* eds = device->myEds;
  uint32_t position = isTpdo ? tpdo->myPosition : rpdo->myPosition;
  uint32_t comm = isTpdo ? eds->myTxPdoNumbers[int32_t(position)] : eds->myRxPdoNumbers[int32_t(position)];
  uint32_t mapping = comm + kMappingOffset;
  uint32_t count = isTpdo ? tpdo->myEntryCount : rpdo->myEntryCount;
  // A locked communication object keeps its COB-ID and transmission settings, used or not.
  bool commLocked = CanOpenDevice::IsPdoCommLocked(device, comm);

  if (count) {
    const PdoCapability* capability = isTpdo ? tpdo->myCapability : rpdo->myCapability;
    const uint32_t* entries = isTpdo ? tpdo->myEntries : rpdo->myEntries;
    if (!commLocked) {
      uint32_t cobId = isTpdo ? tpdo->myCobId : rpdo->myCobId;
      if (!CanOpenDevice::SetPdoCobId(capability->myCobIdRange.myMin, capability->myCobIdRange.myMax, device, comm,
                                      cobId))
        return false;
      uint32_t type = isTpdo ? tpdo->myTransmissionType : rpdo->myTransmissionType;
      if (!WriteParameter(device, comm, kSubTransmissionType, capability->myTransmissionTypeRange, type)) return false;
      if (isTpdo && (!WriteParameter(device, comm, kSubInhibitTime, capability->myInhibitTimeRange, tpdo->myInhibitTime) ||
                     !WriteParameter(device, comm, kSubEventTimer, capability->myEventTimerRange, tpdo->myEventTimer) ||
                     !WriteParameter(device, comm, kSubSyncStart, capability->mySyncStartRange, tpdo->mySyncStart)))
        return false;
    }
    if (capability->HasFixedMapping()) return true;
    if (!WriteNumber(device, mapping, 0, count)) return false;
    for (uint32_t k = 1; k <= count; ++k)
      if (!WriteNumber(device, mapping, k, MappingEntry(node->myTable, entries[k - 1]))) return false;
    for (uint32_t k = count + 1; k <= capability->myMaxMappedObjects; ++k) device->ResetValue(mapping, k);
    return true;
  }

  // A PDO that carries nothing is switched off.
  EdsObjectInfo info;
  {
    DYX_QuietScope quiet;  // a description without this entry has nothing to switch off
    if (!device->GetObjectInfo(&info, comm, int32_t(kSubCobId), false, nullptr)) return true;
  }
  if (!commLocked) {
    uint32_t defaultCobId;
    {
      DYX_QuietScope quiet;
      defaultCobId = device->GetDefaultU32(comm, kSubCobId) & kCobIdMask29;
    }
    uint32_t disabled = defaultCobId >= kFirstPredefinedPdoCobId && defaultCobId <= kLastPredefinedPdoCobId
                            ? defaultCobId | kCobIdInvalidBit
                            : node->myDisabledCobIdValue;
    uint32_t low =
        IsWritableAccess(info.myAccessType) ? PdoLimitWord(info.myLowLimit, info.myBitLength, 0) : kCobIdNoLimit;
    uint32_t high = PdoLimitWord(info.myHighLimit, info.myBitLength, 0xFFFFFFFFu);
    if (!CanOpenDevice::PdoCobIdFits(low, high, disabled)) {
      // The description's limits refuse that value (high 0x800001FF refuses 0x8000057F): the
      // PDO's own identifier switched off, else a limit that is itself switched off.
      uint32_t current = device->GetValueU32(comm, kSubCobId);
      for (uint32_t candidate : {current | kCobIdInvalidBit, low | kCobIdInvalidBit, high}) {
        if ((candidate & kCobIdInvalidBit) && CanOpenDevice::PdoCobIdFits(low, high, candidate)) {
          disabled = candidate;
          break;
        }
      }
    }
    if (!CanOpenDevice::SetPdoCobId(low, high, device, comm, disabled)) return false;
  }
  // A PDO that stays switched on (its COB-ID locked, read-only or fixed while valid) goes on
  // sending or receiving: its mapping stays as it is, never a valid PDO of 0 entries.
  if (!(device->GetValueU32(comm, kSubCobId) & kCobIdInvalidBit)) return true;
  if (CanOpenDevice::IsPdoMappingFixed(mapping, device)) return true;
  EdsObjectInfo count0;
  if (!device->GetObjectInfo(&count0, mapping, 0, false, nullptr)) return true;
  if (!WriteNumber(device, mapping, 0, 0)) return false;
  uint32_t highest = PdoLimitWord(count0.myHighLimit, count0.myBitLength, 0) & 0xFFu;
  for (uint32_t k = 1; k <= highest; ++k) device->ResetValue(mapping, k);
  return true;
}

// --- Snapshot ---

PdoValueSnapshot::~PdoValueSnapshot() { Free(); }

void PdoValueSnapshot::Free() {
  for (NodeValues* node : myNodes) {
    for (ParameterValue* value : node->myValues) DeleteParameterValue(value);
    node->~NodeValues();
    DYX_Free(node);
  }
  myNodes.Clear();
}

bool PdoValueSnapshot::Take(CanOpenConfig* project) {
  Free();
  for (CanOpenDevice* device : project->myNodes) {
    void* memory = DYX_Alloc(sizeof(NodeValues));
    if (!memory) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      Free();
      return false;
    }
    NodeValues* node = new (memory) NodeValues();
    if (!myNodes.Append(node)) {
      node->~NodeValues();
      DYX_Free(node);
      Free();
      return false;
    }
    node->myDevice = device;
    for (const ParameterValue* value : device->myParamValues) {
      if (!IsPdoValueKey(value->myKey)) continue;
      ParameterValue* copy = CreateParameterValue(value->myKey, value->myData, value->myBitLength);
      if (!copy || !node->myValues.Append(copy)) {
        DeleteParameterValue(copy);
        Free();
        return false;
      }
    }
    // The whole list's room is taken now, so that putting it back needs no memory.
    int32_t others = device->myParamValues.Count();
    for (const ParameterValue* value : device->myParamValues) others -= IsPdoValueKey(value->myKey) ? 1 : 0;
    if (!node->myRestored.SetSize(others + node->myValues.Count())) {
      Free();
      return false;
    }
  }
  return true;
}

void PdoValueSnapshot::Restore() {
  for (NodeValues* node : myNodes) {
    DYX_GrowingArray<ParameterValue*, 256>& current = node->myDevice->myParamValues;
    int32_t others = 0;
    for (const ParameterValue* value : current) others += IsPdoValueKey(value->myKey) ? 0 : 1;
    // The write changes PDO values only, so the room taken fits; should it not, the list
    // grows here instead.
    if (others + node->myValues.Count() != node->myRestored.Count() &&
        !node->myRestored.SetSize(others + node->myValues.Count()))
      continue;
    // Merge the values the write did not touch with the copies, by key.
    int32_t i = 0, j = 0, k = 0;
    while (i < current.Count() || j < node->myValues.Count()) {
      if (i < current.Count() && IsPdoValueKey(current[i]->myKey)) {
        DeleteParameterValue(current[i++]);
        continue;
      }
      bool takeCurrent = j >= node->myValues.Count() ||
                         (i < current.Count() && current[i]->myKey < node->myValues[j]->myKey);
      node->myRestored[k++] = takeCurrent ? current[i++] : node->myValues[j++];
    }
    current = std::move(node->myRestored);
    node->myValues.Clear();  // the copies belong to the device again
  }
}
