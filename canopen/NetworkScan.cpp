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

bool NetworkScan::OnStart() {
  Application::BindThread(myApplication->CurrentConnection());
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
    DYX_RecordError(RIV_LOC_ERR_USER_ABORT);
    return false;
  }
  uint8_t all[kNodeBitmapBytes];
  std::memset(all, 0xFF, sizeof all);
  all[kNodeBitmapBytes - 1] = 0x7F;  // node ids 1 to 127
  if (!ReportModuleResult(myApplication->Client().ScanStart(all, kQmodSmallReplyRoom))) return false;
  myCommandTime = GetTickCount();
  return true;
}

void NetworkScan::OnExit(bool) {
  Application::UnbindThread();
}

bool NetworkScan::Step() {
  ModuleClient client = myApplication->Client();
  bool done;
  if (!ReportModuleResult(PollScanStatus(client, myCommandTime, &done))) return false;
  if (!done) return true;
  uint8_t found[kNodeBitmapBytes];
  if (!ReportModuleResult(client.ScanResult(found))) return false;
  myFoundCount = NodeBitmapBound(found);
  std::memcpy(myFound, found, sizeof myFound);
  // The found nodes' identities are read here, not by the tick that handles the end: a
  // module that does not answer them would hold the GUI thread for every read's time-out.
  myApplication->myNetworkStatus.ReadScannedNodes(found, this);
  Stop(false);
  return true;
}
