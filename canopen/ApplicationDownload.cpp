// Application: the configuration download. The GUI thread plans it when it starts (the
// problem check, the settings and every node's concise DCF); the "Communication" worker then
// carries out the plan inside the fence, never reading the project: the optional restore of
// defaults with the NMT resets and the boot wait, every node's concise DCF written to the node
// entry by entry and/or whole into the managers' 0x1F22, and "save" to every node written.
#include "canopen/Application.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <thread>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "config/ConciseDcf.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/NmtCommand.h"

namespace {

// CiA 301's restore and store signatures, written as u32 to sub-index 1: "load" and "save"
// in little-endian byte order.
constexpr uint32_t kLoadSignature = 0x64616F6C;
constexpr uint32_t kSaveSignature = 0x65766173;
constexpr uint16_t kStoreParametersObject = 0x1010;
constexpr uint16_t kRestoreDefaultsObject = 0x1011;
// A manager's concise DCF of slave k lives in 0x1F22 sub k.
constexpr uint16_t kConciseDcfObject = 0x1F22;
// The boot wait shows its progress in steps of this many milliseconds.
constexpr uint32_t kBootWaitStepMs = 500;

// The plan of one download, made on the GUI thread: the settings, the problem check's
// verdict and, per device in project order, what the worker needs of it.
class DownloadPlanner {
 public:
  DownloadPlanner(Application* application, DownloadPlan* plan) : myApp(*application), myPlan(*plan) {}

  bool Run();

 private:
  void CheckProblems();
  void AddNode(CanOpenDevice* device);
  bool WriteDcf(CanOpenDevice* device, uint32_t options, std::vector<uint8_t>* bytes);
  // Whether the reset phase writes "load" to this node (with its description's 0x1011 sub 1).
  bool MayBeRestored(const DownloadNode& node) const;

  Application& myApp;
  DownloadPlan& myPlan;
  ConciseDcfWriter myWriter;   // one for every node: the table is parsed once
};

bool DownloadPlanner::Run() {
  myPlan = DownloadPlan();
  const VeluntSettings& settings = myApp.myVeluntSettings;
  myPlan.myOption = settings.myDownloadOption;
  myPlan.myReset = settings.myResetToDefaultPriorToConfigDownload;
  myPlan.myBootTime = settings.myBootTime;
  CheckProblems();
  if (myPlan.myRefusal.myCode != 0) return true;
  try {
    for (CanOpenDevice* device : myApp.myProject.myNodes) AddNode(device);
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// Errors stop the download before anything is sent; warnings do not. Node ids index the
// download's tables: one outside 1..127 (a damaged project) is refused as well.
void DownloadPlanner::CheckProblems() {
  bool passes = true;
  for (const CanOpenDevice* device : myApp.myProject.myNodes) passes = passes && IsValidNodeId(device->myNodeId);
  if (passes && !myApp.RunConfigCheck(true, &passes)) {
    myPlan.myRefusal.Take();
    return;
  }
  if (passes) return;
  DYX_ReportError(APP_ERR_INVALID_CONFIG);
  myPlan.myRefusal.Take();
}

void DownloadPlanner::AddNode(CanOpenDevice* device) {
  DownloadNode& node = myPlan.myNodes.emplace_back();
  node.myNodeId = uint8_t(device->myNodeId);
  node.myManager = device->IsManager();
  node.myHasEds = device->myEds != nullptr;
  EdsObjectInfo info;
  node.myHasRestore =
      device->myEds && device->myEds->GetObjectInfo(&info, device->myNodeId, kRestoreDefaultsObject, 1, false, nullptr);
  node.myHasStore =
      device->myEds && device->myEds->GetObjectInfo(&info, device->myNodeId, kStoreParametersObject, 1, false, nullptr);
  if (node.myManager) {
    std::copy(std::begin(device->myDownloadConciseDcfFlags), std::end(device->myDownloadConciseDcfFlags),
              std::begin(node.myStoresDcfOf));
    myPlan.myManagers.push_back(uint32_t(myPlan.myNodes.size() - 1));
  }
  // With defaults excluded, a node restored in this download leaves out every value equal
  // to its default; any other node keeps its communication objects (0x1000 to 0x1FFF)
  // whole, as the node may still hold values from before.
  bool ok;
  if (!myApp.myVeluntSettings.myExcludeDefaultFromDcf) {
    ok = WriteDcf(device, CONCISE_DCF_ALL, &node.myDcf);
  } else {
    ok = WriteDcf(device, CONCISE_DCF_SKIP_DEFAULTS | CONCISE_DCF_KEEP_COMM_DEFAULTS, &node.myDcf) &&
         (!MayBeRestored(node) || WriteDcf(device, CONCISE_DCF_SKIP_DEFAULTS, &node.myRestoredDcf));
  }
  // The download ends at this node with the writer's error, as it would have there.
  if (!ok) node.myDcfError.Take();
}

bool DownloadPlanner::MayBeRestored(const DownloadNode& node) const {
  if (!node.myHasRestore) return false;
  if (myPlan.myReset && myPlan.myOption != DownloadToManager) return true;
  return node.myManager && myPlan.myOption != DownloadToNetwork;
}

bool DownloadPlanner::WriteDcf(CanOpenDevice* device, uint32_t options, std::vector<uint8_t>* bytes) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  if (!stream.OpenMemory(DYX_STREAM_WRITE, &size, &data)) return false;
  bool ok = CanOpenDevice::WriteConciseDcf(device, &stream, &myWriter, nullptr, options);
  if (ok) bytes->assign(stream.Data(), stream.Data() + stream.Size());
  stream.Discard();
  return ok;
}

// One download from its plan: the nodes written (they get "save" at the end) and the nodes
// restored to their defaults.
class ConfigurationDownload {
 public:
  ConfigurationDownload(Application* application, OnlineRun* run, const DownloadPlan& plan)
      : myApp(*application), myRun(*run), myPlan(plan) {}

  bool Run();

 private:
  bool ResetPhase();
  bool ResetNetwork();
  bool ResetManagers();
  bool WriteSignature(const DownloadNode& node, bool has, uint16_t index, uint32_t signature, bool* written,
                      bool* refused = nullptr);
  void WaitForBoot();
  bool DevicePhase();
  bool DownloadDevice(const DownloadNode& node);
  bool StorePhase();
  // One node's concise DCF, the stream at its start, written entry by entry (every failure
  // logged; with the continue setting the next entry follows).
  bool DownloadConciseDcfToNode(DYX_BinaryStream* stream, uint8_t nodeId);
  // The whole stream into 0x1F22 sub nodeId of every manager of the plan that stores that
  // node's DCF; each manager written gets "save" at the end.
  bool DownloadDcfToManagers(uint8_t nodeId, DYX_BinaryStream* stream);

  Application& myApp;
  OnlineRun& myRun;
  const DownloadPlan& myPlan;
  ManagerIdList myManagerIds;
  bool myWritten[128] = {};    // by node id: gets "save" at the end
  bool myRestored[128] = {};   // by node id: "load" accepted before the reset
};

bool ConfigurationDownload::Run() {
  if (myPlan.myRefusal.myCode != 0) return myRun.Fail(myPlan.myRefusal);
  for (uint32_t position : myPlan.myManagers) myManagerIds.push_back(myPlan.myNodes[position].myNodeId);
  if (!ResetPhase()) return false;
  if (!DevicePhase()) return false;
  return StorePhase();
}

// With the restore setting on and the network written directly, every node is restored and
// all are reset at once; otherwise, when the managers are written, each manager alone (also
// with the setting off: a manager applies its 0x1F22 entries when it boots).
bool ConfigurationDownload::ResetPhase() {
  DownloadOptionsType option = myPlan.myOption;
  bool toNetwork = option == DownloadToNetwork || option == DownloadToManagerAndNetwork;
  bool toManagers = option == DownloadToManager || option == DownloadToManagerAndNetwork;
  bool reset;
  if (myPlan.myReset && toNetwork) {
    reset = ResetNetwork();
  } else if (toManagers) {
    reset = ResetManagers();
  } else {
    return true;  // the network as it stands: no reset, no wait
  }
  if (!reset) return false;
  WaitForBoot();
  return true;
}

bool ConfigurationDownload::ResetNetwork() {
  myRun.SetProgressText(WorkerWords::Of("LOC_NMT_RESET_NETWORK"));
  myRun.ShowProgress(0);
  for (const DownloadNode& node : myPlan.myNodes) {
    bool written = false;
    // A failed "load" ends the download whatever the continue setting says: the nodes
    // would boot with a mix of old and default values.
    if (!WriteSignature(node, node.myHasRestore, kRestoreDefaultsObject, kLoadSignature, &written)) return false;
    if (written) myRestored[node.myNodeId] = true;
  }
  return RequestNmt(myRun, myManagerIds, kNmtAllNodes, NmtCommandResetNode);
}

bool ConfigurationDownload::ResetManagers() {
  myRun.SetProgressText(WorkerWords::Of("LOC_NMT_RESET_NETWORK"));
  myRun.ShowProgress(0);
  for (uint32_t position : myPlan.myManagers) {
    const DownloadNode& manager = myPlan.myNodes[position];
    bool written = false;
    // A manager without description is not written but still reset.
    if (manager.myHasEds &&
        !WriteSignature(manager, manager.myHasRestore, kRestoreDefaultsObject, kLoadSignature, &written))
      return false;
    if (written) myRestored[manager.myNodeId] = true;
    if (!RequestNmt(myRun, myManagerIds, manager.myNodeId, NmtCommandResetNode)) return false;
  }
  return true;
}

// The signature to sub-index 1 of the object when the node's description has it (has;
// *written tells whether it did). A node without description is passed over. A failed write
// is logged and fails; *refused, when asked, tells whether the node refused it.
bool ConfigurationDownload::WriteSignature(const DownloadNode& node, bool has, uint16_t index, uint32_t signature,
                                           bool* written, bool* refused) {
  *written = false;
  bool refusedHere = false;
  if (!refused) refused = &refusedHere;
  *refused = false;
  if (!node.myHasEds) return true;
  if (!has) return true;
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, signature);
  if (!myRun.WriteEntry(node.myNodeId, index, 1, bytes, 32, refused)) return false;
  *written = true;
  return true;
}

// The boot time in steps of 500 ms, each shown before it is slept: 1,200 ms shows 41, 83
// and 100 percent and sleeps three times. A cancel ends the wait at once; the download then
// ends at its next step.
void ConfigurationDownload::WaitForBoot() {
  uint32_t bootTime = myPlan.myBootTime;
  if (bootTime == 0) return;
  uint32_t elapsed = 0;
  do {
    elapsed += kBootWaitStepMs;
    int32_t percent = elapsed > bootTime ? 100 : int32_t(uint64_t(elapsed) * 100 / bootTime);
    myRun.ShowProgress(percent);
    myApp.SleepDuringBoot(kBootWaitStepMs, myRun.StopToken());
  } while (elapsed < bootTime && !myRun.StopToken().stop_requested());
}

bool ConfigurationDownload::DevicePhase() {
  for (const DownloadNode& node : myPlan.myNodes) {
    if (myRun.IsCancelled()) return false;
    if (!DownloadDevice(node)) return false;
  }
  return true;
}

// The node's concise DCF to the node itself (every node when the network is written; a
// manager always, so that it holds its own configuration) and/or into the managers that
// store it.
bool ConfigurationDownload::DownloadDevice(const DownloadNode& node) {
  if (node.myDcfError.myCode != 0) return myRun.Fail(node.myDcfError);
  const std::vector<uint8_t>& dcf =
      myRestored[node.myNodeId] && !node.myRestoredDcf.empty() ? node.myRestoredDcf : node.myDcf;
  uint32_t size = uint32_t(dcf.size());
  auto* data = const_cast<uint8_t*>(dcf.data());
  DYX_BinaryStream stream;
  if (!stream.OpenMemory(DYX_STREAM_READ, &size, &data)) return myRun.FailWithLastError();
  bool ok = true;
  DownloadOptionsType option = myPlan.myOption;
  if (option != DownloadToManager || node.myManager) {
    myWritten[node.myNodeId] = true;
    ok = DownloadConciseDcfToNode(&stream, node.myNodeId);
  }
  if (ok && option != DownloadToNetwork) ok = DownloadDcfToManagers(node.myNodeId, &stream);
  stream.Discard();
  return ok;
}

bool ConfigurationDownload::StorePhase() {
  for (const DownloadNode& node : myPlan.myNodes) {
    if (!myWritten[node.myNodeId]) continue;
    bool written = false;
    bool refused = false;
    if (WriteSignature(node, node.myHasStore, kStoreParametersObject, kSaveSignature, &written, &refused)) continue;
    if (!myRun.PassesOver(refused)) return false;
  }
  return true;
}

// Stream: u32 entry count, then per entry u16 index, u8 sub-index, u32 byte count and the
// bytes. Progress at done x 99 / total: 100 is the worker's end report.
bool ConfigurationDownload::DownloadConciseDcfToNode(DYX_BinaryStream* stream, uint8_t nodeId) {
  uint32_t count = 0;
  if (!stream->ReadU32(&count)) return myRun.FailWithLastError();
  char16_t node[8];
  DYX_FormatWide(node, 8, u"%d", nodeId);
  myRun.SetProgressText("LOC_DOWNLOAD_TO_NODE", {node});
  OperationStatus& status = myApp.myStatus;
  status.myTotal = count;
  status.myDone = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (myRun.IsCancelled()) return false;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint32_t byteCount = 0;
    if (!stream->ReadU16(&index) || !stream->ReadU8(&subIndex) || !stream->ReadU32(&byteCount))
      return myRun.FailWithLastError();
    if (byteCount > stream->Remaining()) return myRun.Fail(uint32_t(RIV_LOC_ERR_FILE_EOF));
    const uint8_t* data = stream->Data() + stream->Position();
    stream->Seek(1, int32_t(byteCount));
    bool refused = false;
    if (!myRun.WriteEntry(nodeId, index, subIndex, data, byteCount * 8, &refused) && !myRun.PassesOver(refused))
      return false;
    ++status.myDone;
    myRun.ShowProgress(int32_t(status.Percent(99)));
  }
  return true;
}

bool ConfigurationDownload::DownloadDcfToManagers(uint8_t nodeId, DYX_BinaryStream* stream) {
  const DownloadPlan& plan = myPlan;
  OperationStatus& status = myApp.myStatus;
  if (plan.myManagers.empty()) return true;
  status.myTotal = uint32_t(plan.myManagers.size());
  status.myDone = 0;
  char16_t node[8];
  DYX_FormatWide(node, 8, u"%d", nodeId);
  for (uint32_t position : plan.myManagers) {
    const DownloadNode& manager = plan.myNodes[position];
    char16_t managerNode[8];
    DYX_FormatWide(managerNode, 8, u"%d", manager.myNodeId);
    if (!manager.myStoresDcfOf[nodeId]) {
      myRun.SetProgressText("LOC_SKIPPED_DOWNLOAD_DCF_TO_MANAGER", {node, managerNode});
      ++status.myDone;
      continue;
    }
    myRun.SetProgressText("LOC_DOWNLOAD_DCF_TO_MANAGER", {node, managerNode});
    myRun.ShowProgress(int32_t(status.Percent()));
    if (myRun.IsCancelled()) return false;
    bool refused = false;
    if (!myRun.WriteEntry(manager.myNodeId, kConciseDcfObject, nodeId, stream->Data(), stream->Size() * 8,
                          &refused) &&
        !myRun.PassesOver(refused))
      return false;
    myWritten[manager.myNodeId] = true;
    ++status.myDone;
  }
  myRun.ShowProgress(100);
  return true;
}

}  // namespace

bool Application::PlanDownload() {
  DownloadPlanner planner(this, &myDownloadPlan);
  return planner.Run();
}

bool Application::DownloadConfiguration(OnlineRun& run) {
  ConfigurationDownload download(this, &run, myDownloadPlan);
  return download.Run();
}

void Application::SleepDuringBoot(uint32_t milliseconds, const std::stop_token& stop) {
  std::unique_lock<std::mutex> lock(myBootWaitMutex);
  myBootWaitWake.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [this] { return !IsConnected(); });
}

void Application::WakeBootWaits() {
  {
    // Taking the mutex orders the wake-up after a sleeper's look at the flags.
    std::lock_guard<std::mutex> lock(myBootWaitMutex);
  }
  myBootWaitWake.notify_all();
}
