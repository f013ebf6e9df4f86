// Application: the configuration upload, run on the "Communication" worker inside the fence:
// the read-write objects of every node found online are read into the project. Either every
// device read gets its new values or every one keeps its old ones; the views catch up through
// the refresh the next tick runs, with one undo snapshot.
#include "canopen/Application.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "canopen/SdoAbortCode.h"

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

// The devices an upload reads, the value lists they had, and the undo of the swap.
class UploadedDevices {
 public:
  UploadedDevices() = default;
  ~UploadedDevices() { delete[] mySaved; }
  UploadedDevices(const UploadedDevices&) = delete;
  UploadedDevices& operator=(const UploadedDevices&) = delete;

  // The devices the GUI thread chose when the upload started (with a description, found
  // online): the online states are the tick's, which merges them while the upload runs.
  // Each gets an empty list; its own is kept aside.
  bool Take(const DYX_GrowingArray<CanOpenDevice*, 16>& chosen) {
    for (CanOpenDevice* device : chosen)
      if (!myDevices.Append(device)) return false;
    if (myDevices.Count() == 0) return true;
    mySaved = new (std::nothrow) ValueList[size_t(myDevices.Count())];
    if (!mySaved) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    for (int32_t i = 0; i < myDevices.Count(); ++i) mySaved[i] = std::move(myDevices[i]->myParamValues);
    return true;
  }
  // Success: the old values go. Failure: the new ones go and the old ones come back.
  void Finish(bool ok) {
    if (!mySaved) return;
    for (int32_t i = 0; i < myDevices.Count(); ++i) {
      if (ok) {
        DeleteValues(&mySaved[i]);
        continue;
      }
      DeleteValues(&myDevices[i]->myParamValues);
      myDevices[i]->myParamValues = std::move(mySaved[i]);
    }
  }

  DYX_GrowingArray<CanOpenDevice*, 16> myDevices;

 private:
  ValueList* mySaved = nullptr;  // by position in myDevices
};

// One upload's reading of the devices.
class ConfigurationUpload {
 public:
  ConfigurationUpload(Application* application, const DYX_GrowingArray<CanOpenDevice*, 16>& devices)
      : myApp(*application), myDevices(devices) {}

  bool Run();

 private:
  enum class Result { Done, Skipped, Failed };
  Result UploadObject(CanOpenDevice* device, uint16_t index);
  Result UploadVariable(CanOpenDevice* device, const EdsObjectInfo& info);
  Result UploadStructured(CanOpenDevice* device, const EdsObjectInfo& info);
  // *refused tells, on failure, whether the entry itself was refused: by the node (an SDO
  // abort it answered with) or by the project (a value it does not take).
  bool ReadAndStore(CanOpenDevice* device, const EdsObjectInfo& info, uint8_t* highest, bool* refused);
  bool ReadHighestSubIndex(CanOpenDevice* device, uint16_t index, uint8_t* highest);
  // The failure's log line (of the object itself for subIndex -1); then true when the upload
  // goes on (the continue setting, and the entry refused).
  bool GoesOnAfterFailure(const CanOpenDevice* device, uint16_t index, int32_t subIndex, bool refused);
  void Step();

  Application& myApp;
  const DYX_GrowingArray<CanOpenDevice*, 16>& myDevices;
};

bool ConfigurationUpload::Run() {
  uint32_t total = 0;
  for (CanOpenDevice* device : myApp.myProject.myNodes)
    if (device->myEds) total += device->myEds->ObjectCount();
  myApp.myStatus.myTotal = total;
  myApp.myStatus.myDone = 0;
  for (CanOpenDevice* device : myDevices) {
    char16_t node[8];
    DYX_FormatWide(node, 8, u"%d", device->myNodeId);
    const char16_t* args[1] = {node};
    myApp.FormatProgressText("LOC_UPLOAD_FROM_NODE", args, 1);
    const EdsFile* eds = device->myEds;
    for (uint32_t i = 0; i < eds->ObjectCount(); ++i) {
      if (myApp.IsCancelled()) return false;
      Result result = UploadObject(device, eds->ObjectIndexAt(i));
      if (result == Result::Failed) return false;
      if (result == Result::Done) Step();
    }
  }
  return true;
}

// Objects refused on upload, and those the description cannot tell about, are passed over
// without a progress step.
ConfigurationUpload::Result ConfigurationUpload::UploadObject(CanOpenDevice* device, uint16_t index) {
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, index, -1, false, nullptr)) return Result::Skipped;
  if (info.myObjFlags & kObjFlagRefuseReadOnUpload) return Result::Skipped;
  if (info.myValueKind == VALUE_KIND_STRUCTURED) return UploadStructured(device, info);
  return UploadVariable(device, info);
}

ConfigurationUpload::Result ConfigurationUpload::UploadVariable(CanOpenDevice* device, const EdsObjectInfo& info) {
  if (info.myAccessType != ACCESS_CODE_RW) return Result::Done;
  bool refused = false;
  if (ReadAndStore(device, info, nullptr, &refused)) return Result::Done;
  // Continuing, the object that failed gets no progress step.
  return GoesOnAfterFailure(device, info.myIndex, -1, refused) ? Result::Skipped : Result::Failed;
}

// Sub-objects by position up to the highest sub-index the node reports in sub-index 0 (255
// until it is read): an array whose sub 0 holds 3 is read up to sub 3 whatever it declares.
ConfigurationUpload::Result ConfigurationUpload::UploadStructured(CanOpenDevice* device, const EdsObjectInfo& info) {
  uint8_t highest = 255;
  for (uint32_t k = 0; k < info.mySubNumber; ++k) {
    if (myApp.IsCancelled()) return Result::Failed;
    EdsObjectInfo sub;
    if (!device->GetObjectInfo(&sub, info.myIndex, int32_t(k), true, nullptr)) continue;
    if (sub.mySubIndex > highest) break;
    if (sub.myObjFlags & kObjFlagRefuseReadOnUpload) continue;
    if (sub.myAccessType != ACCESS_CODE_RW) {
      // A read-only sub-index 0 still tells how many entries the node has.
      if (k == 0) ReadHighestSubIndex(device, info.myIndex, &highest);
      continue;
    }
    bool refused = false;
    if (ReadAndStore(device, sub, k == 0 ? &highest : nullptr, &refused)) continue;
    if (!GoesOnAfterFailure(device, info.myIndex, sub.mySubIndex, refused)) return Result::Failed;
  }
  return Result::Done;
}

// Reads the value with its type's size (any size for variable-length types) and stores it;
// a value equal to the default leaves nothing stored. An 8-bit value read with highest given
// becomes the highest sub-index.
bool ConfigurationUpload::ReadAndStore(CanOpenDevice* device, const EdsObjectInfo& info, uint8_t* highest,
                                       bool* refused) {
  uint32_t expectedBits = GetDataTypeBitSize(info.myDataType);
  uint8_t fixed[kFixedValueRoomBytes];
  uint8_t* buffer = expectedBits ? fixed : nullptr;
  uint32_t sizeBits = expectedBits ? kFixedValueRoomBytes * 8 : 0;
  bool ok = myApp.SdoUpload(uint8_t(device->myNodeId), info.myIndex, info.mySubIndex, &buffer, &sizeBits,
                            expectedBits, expectedBits == 0);
  // A value that arrived and that the project does not take is refused like a node's abort.
  *refused = ok || IsSdoRefusal(DYX_GetLastError());
  if (ok && sizeBits == 0 && !(info.myDefaultValue && info.myBitLength)) {
    // An empty value where the description has none (a manager's unused 0x1F22 entries) is
    // the default, not a value of the node's own.
    device->ResetValue(info.myIndex, info.mySubIndex);
  } else if (ok) {
    ok = device->SetValue(info.myIndex, info.mySubIndex, buffer, sizeBits);
  }
  if (ok && highest && sizeBits == 8) *highest = buffer[0];
  if (buffer != fixed) DYX_Free(buffer);
  return ok;
}

// Without storing and without a failure report: a node that does not answer keeps 255.
bool ConfigurationUpload::ReadHighestSubIndex(CanOpenDevice* device, uint16_t index, uint8_t* highest) {
  uint8_t value = 0;
  if (!myApp.ReadObjectValue(uint8_t(device->myNodeId), index, 0, 8, &value, false)) return false;
  *highest = value;
  return true;
}

bool ConfigurationUpload::GoesOnAfterFailure(const CanOpenDevice* device, uint16_t index, int32_t subIndex,
                                             bool refused) {
  const char* key = subIndex < 0 ? "LOC_FAILED_TO_UPLOAD_OBJECT" : "LOC_FAILED_TO_UPLOAD_SUBOBJECT";
  myApp.LogTransferFailure(key, uint8_t(device->myNodeId), index, subIndex);
  return myApp.PassesOver(refused);
}

void ConfigurationUpload::Step() {
  ++myApp.myStatus.myDone;
  myApp.ShowProgress(myApp.myProgressText.myText, int32_t(myApp.myStatus.Percent()), false);
}

}  // namespace

bool Application::UploadOperation() {
  bool savedPolling;
  if (!BeginOnlineOperation(&savedPolling)) return false;
  myTransferRunning = true;
  myStatus.myTotal = 0;
  UploadedDevices devices;
  bool ok = devices.Take(myUploadDevices) && UploadConfiguration(devices.myDevices);
  // Values read from a connection that went before the end are not taken: the upload ends
  // with "not connected" and every device keeps its own.
  if (ok && ConnectionLost()) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    ok = false;
  }
  devices.Finish(ok);
  if (ok) myRefreshPending = true;
  myTransferRunning = false;
  EndOnlineOperation(savedPolling);
  return ok;
}

bool Application::UploadConfiguration(const DYX_GrowingArray<CanOpenDevice*, 16>& devices) {
  ConfigurationUpload upload(this, devices);
  return upload.Run();
}
