// Application: the configuration upload. The GUI thread lists, when it starts, the devices
// found online with a description and their objects; the "Communication" worker reads them
// inside the fence without touching the project; the tick then gives every device read its
// new values at once, or none of them, and runs the change path with one undo snapshot.
#include "canopen/Application.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"
#include "config/CanOpenDevice.h"
#include "config/ParameterValue.h"
#include "canopen/ApplicationErrorTable.h"

namespace {

// ObjFlags bit 1 (CiA 306): the object is never read on an upload.
constexpr uint32_t kObjFlagRefuseReadOnUpload = 0x2;
// Fixed-size values are read into a buffer of one reply segment; more is a mismatch anyway.
constexpr uint32_t kFixedValueRoomBytes = 1024;

using ValueList = DYX_GrowingArray<ParameterValue*, 256>;

void DeleteValues(ValueList* values) {
  for (ParameterValue* value : *values) DeleteParameterValue(value);
  values->Clear();
}

UploadEntry EntryOf(const EdsObjectInfo& info) {
  UploadEntry entry;
  entry.mySubIndex = uint8_t(info.mySubIndex);
  entry.myReadWrite = IsReadWriteAccess(info.myAccessType);
  entry.myExpectedBits = GetDataTypeBitSize(info.myDataType);
  entry.myBitLength = info.myBitLength;
  entry.myValueKind = info.myValueKind;
  entry.myHasDefault = info.myDefaultValue && info.myBitLength;
  return entry;
}

// The objects of a device's description in ascending order, as the upload reads them:
// objects the description cannot tell about and those refused on upload are left out (they
// get no progress step); of an ARRAY or RECORD the sub-objects by position that can be
// looked up.
void ListObjects(const CanOpenDevice& device, UploadNode* node) {
  const EdsFile* eds = device.myEds;
  for (uint32_t i = 0; i < eds->ObjectCount(); ++i) {
    EdsObjectInfo info;
    if (!device.GetObjectInfo(&info, eds->ObjectIndexAt(i), -1, false, nullptr)) continue;
    if (info.myObjFlags & kObjFlagRefuseReadOnUpload) continue;
    UploadObject& object = node->myObjects.emplace_back();
    object.myIndex = uint16_t(info.myIndex);
    object.myStructured = info.myValueKind == VALUE_KIND_STRUCTURED;
    if (!object.myStructured) {
      object.myEntries.push_back(EntryOf(info));
      continue;
    }
    for (uint32_t k = 0; k < info.mySubNumber; ++k) {
      EdsObjectInfo sub;
      if (!device.GetObjectInfo(&sub, info.myIndex, int32_t(k), true, nullptr)) continue;
      UploadEntry& entry = object.myEntries.emplace_back(EntryOf(sub));
      entry.myPosition = k;
      entry.myRefused = (sub.myObjFlags & kObjFlagRefuseReadOnUpload) != 0;
    }
  }
}

// One upload's reading of the job.
class ConfigurationUpload {
 public:
  ConfigurationUpload(Application* application, OnlineRun* run, const UploadJob& job,
                      std::vector<UploadedNode>* uploaded)
      : myApp(*application), myRun(*run), myJob(job), myUploaded(*uploaded) {}

  bool Run();

 private:
  enum class Result { Done, Skipped, Failed };
  Result UploadVariable(const UploadObject& object);
  Result UploadStructured(const UploadObject& object);
  // *refused tells, on failure, whether the entry itself was refused: by the node (an SDO
  // abort it answered with) or by the project (a value of a length it does not take).
  bool ReadAndKeep(uint16_t index, const UploadEntry& entry, uint8_t* highest, bool* refused);
  bool ReadHighestSubIndex(uint16_t index, uint8_t* highest);
  // The failure's log line (of the object itself for subIndex -1; none for a cancel); then
  // true when the upload goes on (the continue setting, and the entry refused).
  bool GoesOnAfterFailure(uint16_t index, int32_t subIndex, bool refused);
  void Step();

  Application& myApp;
  OnlineRun& myRun;
  const UploadJob& myJob;
  std::vector<UploadedNode>& myUploaded;
  uint8_t myNodeId = 0;
  UploadedNode* myNode = nullptr;
};

bool ConfigurationUpload::Run() {
  myApp.myStatus.myTotal = myJob.myTotal;
  myApp.myStatus.myDone = 0;
  for (const UploadNode& node : myJob.myNodes) {
    myNodeId = node.myNodeId;
    myNode = &myUploaded.emplace_back();
    myNode->myNodeId = node.myNodeId;
    myNode->myDescription = node.myDescription;
    char16_t text[8];
    DYX_FormatWide(text, 8, u"%d", node.myNodeId);
    myRun.SetProgressText("LOC_UPLOAD_FROM_NODE", {text});
    for (const UploadObject& object : node.myObjects) {
      if (myRun.IsCancelled()) return false;
      Result result = object.myStructured ? UploadStructured(object) : UploadVariable(object);
      if (result == Result::Failed) return false;
      if (result == Result::Done) Step();
    }
  }
  return true;
}

ConfigurationUpload::Result ConfigurationUpload::UploadVariable(const UploadObject& object) {
  const UploadEntry& entry = object.myEntries[0];
  if (!entry.myReadWrite) return Result::Done;
  bool refused = false;
  if (ReadAndKeep(object.myIndex, entry, nullptr, &refused)) return Result::Done;
  // Continuing, the object that failed gets no progress step.
  return GoesOnAfterFailure(object.myIndex, -1, refused) ? Result::Skipped : Result::Failed;
}

// Sub-objects by position up to the highest sub-index the node reports in sub-index 0 (255
// until it is read): an array whose sub 0 holds 3 is read up to sub 3 whatever it declares.
ConfigurationUpload::Result ConfigurationUpload::UploadStructured(const UploadObject& object) {
  uint8_t highest = 255;
  for (const UploadEntry& entry : object.myEntries) {
    bool atZero = entry.myPosition == 0;
    if (myRun.IsCancelled()) return Result::Failed;
    if (entry.mySubIndex > highest) break;
    if (entry.myRefused) continue;
    if (!entry.myReadWrite) {
      // A read-only sub-index 0 still tells how many entries the node has. A node that
      // refuses it leaves 255; a read that fails otherwise (no answer, a malformed reply, the
      // module's error, the connection gone, a cancel) ends the upload as any other does.
      if (atZero && !ReadHighestSubIndex(object.myIndex, &highest) && !myRun.FailedOnRefusal() &&
          !GoesOnAfterFailure(object.myIndex, 0, false))
        return Result::Failed;
      continue;
    }
    bool refused = false;
    if (ReadAndKeep(object.myIndex, entry, atZero ? &highest : nullptr, &refused)) continue;
    if (!GoesOnAfterFailure(object.myIndex, entry.mySubIndex, refused)) return Result::Failed;
  }
  return Result::Done;
}

// Reads the value with its type's size (any size for variable-length types) and keeps it
// for the tick; a value the project would refuse (a length it does not take) fails here. An
// 8-bit value read with highest given becomes the highest sub-index.
bool ConfigurationUpload::ReadAndKeep(uint16_t index, const UploadEntry& entry, uint8_t* highest, bool* refused) {
  uint32_t expectedBits = entry.myExpectedBits;
  uint8_t fixed[kFixedValueRoomBytes];
  uint8_t* buffer = expectedBits ? fixed : nullptr;
  uint32_t sizeBits = expectedBits ? kFixedValueRoomBytes * 8 : 0;
  ModuleResult read =
      myRun.Client().SdoUpload(myNodeId, index, entry.mySubIndex, &buffer, &sizeBits, expectedBits, expectedBits == 0);
  bool ok = read.Ok() || myRun.Fail(read);
  *refused = ok || myRun.FailedOnRefusal();
  UploadedValue value;
  value.myIndex = index;
  value.mySubIndex = entry.mySubIndex;
  if (ok && sizeBits == 0 && !entry.myHasDefault) {
    // An empty value where the description has none (a manager's unused 0x1F22 entries) is
    // the default, not a value of the node's own.
    value.myDefault = true;
  } else if (ok && !CanOpenDevice::TakesBitLength(entry.myBitLength, entry.myValueKind, sizeBits)) {
    // A value that arrived and that the project does not take is refused like a node's abort.
    ok = myRun.Fail(uint32_t(CONFIG_ERR_DATA_MISMATCH));
  } else if (ok) {
    value.myBits = sizeBits;
    try {
      value.myBytes.assign(buffer, buffer + (uint64_t(sizeBits) + 7) / 8);
    } catch (const std::bad_alloc&) {
      ok = myRun.Fail(uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
      *refused = false;
    }
  }
  if (ok && highest && sizeBits == 8) *highest = buffer[0];
  if (buffer != fixed) DYX_Free(buffer);
  if (!ok) return false;
  try {
    myNode->myValues.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    *refused = false;
    return myRun.Fail(uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
  }
  return true;
}

// Without keeping and without a failure report.
bool ConfigurationUpload::ReadHighestSubIndex(uint16_t index, uint8_t* highest) {
  uint8_t value = 0;
  ModuleResult read = myRun.Client().ReadObjectValue(myNodeId, index, 0, 8, &value);
  if (!read.Ok()) return myRun.Fail(read);
  *highest = value;
  return true;
}

bool ConfigurationUpload::GoesOnAfterFailure(uint16_t index, int32_t subIndex, bool refused) {
  // A cancel seen before the read is the user's, said once by the operation's end.
  if (myRun.FailedOnCancel()) return false;
  const char* key = subIndex < 0 ? "LOC_FAILED_TO_UPLOAD_OBJECT" : "LOC_FAILED_TO_UPLOAD_SUBOBJECT";
  myRun.LogTransferFailure(key, myNodeId, index, subIndex);
  return myRun.PassesOver(refused);
}

void ConfigurationUpload::Step() {
  ++myApp.myStatus.myDone;
  myRun.ShowProgress(int32_t(myApp.myStatus.Percent()));
}

// The devices whose values the tick replaces, with the lists they had, and the undo of the
// swap.
class SwappedValues {
 public:
  SwappedValues() = default;
  ~SwappedValues() { delete[] mySaved; }
  SwappedValues(const SwappedValues&) = delete;
  SwappedValues& operator=(const SwappedValues&) = delete;

  // Each device gets an empty list; its own is kept aside.
  bool Take(const DYX_GrowingArray<CanOpenDevice*, 16>& devices) {
    myDevices = &devices;
    if (devices.Count() == 0) return true;
    mySaved = new (std::nothrow) ValueList[size_t(devices.Count())];
    if (!mySaved) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    for (int32_t i = 0; i < devices.Count(); ++i) mySaved[i] = std::move(devices[i]->myParamValues);
    return true;
  }
  // Success: the old values go. Failure: the new ones go and the old ones come back.
  void Finish(bool ok) {
    if (!mySaved) return;
    for (int32_t i = 0; i < myDevices->Count(); ++i) {
      CanOpenDevice* device = (*myDevices)[i];
      if (ok) {
        DeleteValues(&mySaved[i]);
        continue;
      }
      DeleteValues(&device->myParamValues);
      device->myParamValues = std::move(mySaved[i]);
    }
  }

 private:
  const DYX_GrowingArray<CanOpenDevice*, 16>* myDevices = nullptr;
  ValueList* mySaved = nullptr;  // by position in myDevices
};

}  // namespace

bool Application::PlanUpload() {
  myUploadJob = UploadJob();
  try {
    for (CanOpenDevice* device : myProject.myNodes) {
      if (!device->myEds) continue;
      myUploadJob.myTotal += device->myEds->ObjectCount();
      // The online states are the tick's: taken here, before the worker starts.
      if (device->myOnlineState != DEVICE_ONLINE_FOUND || !IsValidNodeId(device->myNodeId)) continue;
      UploadNode& node = myUploadJob.myNodes.emplace_back();
      node.myNodeId = uint8_t(device->myNodeId);
      node.myDescription = device->myEds->mySerial;
      ListObjects(*device, &node);
    }
  } catch (const std::bad_alloc&) {
    myUploadJob = UploadJob();
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool Application::UploadOperation(OnlineRun& run) {
  if (!BeginOnlineOperation(run.StopToken())) return run.FailWithLastError();
  myTransferRunning = true;
  myStatus.myTotal = 0;
  std::vector<UploadedNode> uploaded;
  bool ok = UploadConfiguration(run, myUploadJob, &uploaded);
  // Values read from a connection that went before the end are not taken: the upload ends
  // with "not connected" and every device keeps its own.
  if (ok && run.ConnectionLost()) ok = run.Fail(uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
  if (ok) {
    {
      std::lock_guard<std::mutex> lock(myUploadedLock);
      myUploaded = std::move(uploaded);
    }
    myRefreshPending = true;
  }
  myTransferRunning = false;
  EndOnlineOperation();
  return ok;
}

bool Application::UploadConfiguration(OnlineRun& run, const UploadJob& job, std::vector<UploadedNode>* uploaded) {
  uploaded->clear();
  try {
    ConfigurationUpload upload(this, &run, job, uploaded);
    return upload.Run();
  } catch (const std::bad_alloc&) {
    return run.Fail(uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
  }
}

bool Application::StoreUploadedValues() {
  std::vector<UploadedNode> uploaded;
  {
    std::lock_guard<std::mutex> lock(myUploadedLock);
    uploaded.swap(myUploaded);
  }
  if (uploaded.empty()) return true;
  // A device deleted meanwhile, or given another description, takes nothing.
  DYX_GrowingArray<CanOpenDevice*, 16> devices;
  DYX_GrowingArray<int32_t, 16> sources;
  for (size_t i = 0; i < uploaded.size(); ++i) {
    int32_t slot = myProject.FindNodeSlot(uploaded[i].myNodeId);
    const EdsFile* eds = slot < 0 ? nullptr : myProject.myNodes[slot]->myEds;
    if (!eds || eds->mySerial != uploaded[i].myDescription) continue;
    if (!devices.Append(myProject.myNodes[slot]) || !sources.Append(int32_t(i))) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
  }
  SwappedValues swapped;
  if (!swapped.Take(devices)) return false;
  bool ok = true;
  for (int32_t d = 0; ok && d < devices.Count(); ++d) {
    for (const UploadedValue& value : uploaded[size_t(sources[d])].myValues) {
      if (value.myDefault)
        devices[d]->ResetValue(value.myIndex, value.mySubIndex);
      else
        ok = devices[d]->SetValue(value.myIndex, value.mySubIndex, value.myBytes.data(), value.myBits);
      if (!ok) break;
    }
  }
  swapped.Finish(ok);
  if (ok)
    for (int32_t d = 0; d < devices.Count(); ++d) SayValuesOutsideLimits(*devices[d], uploaded[size_t(sources[d])]);
  return ok;
}

void Application::SayValuesOutsideLimits(const CanOpenDevice& device, const UploadedNode& node) {
  // The node holds them, so they stay; but a download is refused them, which the check
  // marks on the node as well.
  for (const UploadedValue& value : node.myValues) {
    EdsObjectInfo info;
    if (value.myDefault || !device.IsStoredValueOutsideLimits(ParameterKey(value.myIndex, value.mySubIndex), &info))
      continue;
    char16_t nodeId[8], index[8], subIndex[8];
    DYX_FormatWide(nodeId, 8, u"%u", uint32_t(node.myNodeId));
    DYX_FormatWide(index, 8, u"%04X", uint32_t(value.myIndex));
    DYX_FormatWide(subIndex, 8, u"%02X", uint32_t(value.mySubIndex));
    std::u16string texts[3];
    const uint8_t* shown[3] = {value.myBytes.data(), info.myLowLimit, info.myHighLimit};
    for (int i = 0; i < 3; ++i) {
      char16_t text[kValueTextCapacity];
      const char16_t* made = shown[i] ? FormatValueText(shown[i], info.myDataType, VALUE_DISPLAY_AUTOMATIC,
                                                        info.myBitLength, value.myIndex, value.mySubIndex, text)
                                      : nullptr;
      texts[i] = made ? made : DYX_GetText("LOC_UPLOAD_NO_LIMIT");
    }
    LogLine(DYX_TextLine("LOC_UPLOAD_VALUE_OUTSIDE_LIMITS",
                         {nodeId, index, subIndex, texts[0].c_str(), texts[1].c_str(), texts[2].c_str()})
                .c_str());
  }
}
