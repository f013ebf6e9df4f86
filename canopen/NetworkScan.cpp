// NetworkScan: the scan thread's begin and its polling of the module.
#include "canopen/NetworkScan.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "platform/PLT_Loop.h"
#include "client/ModuleClient.h"
#include "client/NodeBitmap.h"
#include "client/QmodProtocol.h"
#include "canopen/Application.h"
#include "canopen/ModuleReport.h"
#include "canopen/OnlineWorker.h"

ModuleResult PollScanStatus(const ModuleClient& client, uint32_t startedMs, bool* done) {
  ModuleResult result = client.ScanStatus(done);
  if (result.Ok() && !*done && GetTickCount() - startedMs >= kScanFinishLimitMs)
    return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_COMM_TIMEOUT);
  return result;
}

bool NetworkScan::Start(const char* name) {
  // A run still going keeps its client; one left behind holds a copy of its own.
  if (myThread.joinable() && State() != DYX_THREAD_FINISHED && !IsLeftBehind()) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myClient = ModuleClient(myApplication->CurrentConnection(), [this] { return State() == DYX_THREAD_STOP_REQUESTED; });
  myFailure = OnlineFailure();
  return DYX_Thread::Start(name);
}

bool NetworkScan::Fail(const ModuleResult& result) {
  LogModuleFailure(result);
  myFailure = OnlineFailure::Of(result);
  return false;
}

bool NetworkScan::OnStart() {
  std::memset(myFound, 0, sizeof myFound);
  myFoundCount = 0;
  myStartTime = GetTickCount();
  // The status thread starts no pass while the running flag is set; one already under way
  // is waited for (the status thread announces the end of every pass), so the two never
  // drive the module's scan at once.
  OnlineWorker::WaitKeepingGuiAlive([this] {
    return !myApplication->myNetworkStatus.myInPass.load() || State() == DYX_THREAD_STOP_REQUESTED;
  });
  if (State() == DYX_THREAD_STOP_REQUESTED) {
    myFailure = OnlineFailure::Of(uint32_t(RIV_LOC_ERR_USER_ABORT));
    return false;
  }
  uint8_t all[kNodeBitmapBytes];
  std::memset(all, 0xFF, sizeof all);
  all[kNodeBitmapBytes - 1] = 0x7F;  // node ids 1 to 127
  ModuleClient client = myClient;
  ModuleResult started = client.ScanStart(all, kQmodSmallReplyRoom);
  if (!started.Ok()) return Fail(started);
  myCommandTime = GetTickCount();
  return true;
}

void NetworkScan::OnExit(bool ok) {
  if (!ok) {
    // The thread's error is the kept failure's, not whatever its last error was.
    DYX_TakenError error = myFailure.Taken();
    myErrorCode = error.myCode != 0 ? error.myCode : uint32_t(RIV_LOC_ERR_INTERNAL);
    myErrorText.Assign(error.myText);
  }
  myClient = ModuleClient(nullptr);
}

bool NetworkScan::Step() {
  // A copy: a run left behind inside the plug-in keeps its connection alive.
  ModuleClient client = myClient;
  bool done;
  ModuleResult polled = PollScanStatus(client, myCommandTime, &done);
  if (!polled.Ok()) return Fail(polled);
  if (!done) return true;
  uint8_t found[kNodeBitmapBytes];
  ModuleResult fetched = client.ScanResult(found);
  if (!fetched.Ok()) return Fail(fetched);
  myFoundCount = NodeBitmapBound(found);
  std::memcpy(myFound, found, sizeof myFound);
  // The found nodes' identities are read here, not by the tick that handles the end: a
  // module that does not answer them would hold the GUI thread for every read's time-out.
  myApplication->myNetworkStatus.ReadScannedNodes(client, found, this);
  Stop(false);
  return true;
}
