// NetworkScan: the scan thread's begin and its polling of the module.
#include "canopen/NetworkScan.h"

#include <cstring>
#include <utility>

#include "core/DYX_Error.h"
#include "platform/PLT_Loop.h"
#include "client/NodeBitmap.h"
#include "client/QmodProtocol.h"
#include "canopen/ModuleReport.h"
#include "canopen/NetworkStatus.h"

namespace {

// Between two polls of the module's scan.
constexpr auto kScanPollPause = std::chrono::milliseconds(1);

}  // namespace

ModuleResult PollScanStatus(const ModuleClient& client, uint32_t startedMs, bool* done) {
  ModuleResult result = client.ScanStatus(done);
  if (result.Ok() && !*done && GetTickCount() - startedMs >= kScanFinishLimitMs)
    return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_COMM_TIMEOUT);
  return result;
}

bool NetworkScan::Start(std::shared_ptr<ModuleConnection> connection) {
  // The earlier run has ended (its end was handled) or was stopped: joined first.
  myWorker.Join();
  myFailed = false;
  myFailure = OnlineFailure();
  return myWorker.Start("NetworkScan", [this, connection = std::move(connection)](std::stop_token stop) {
    Run(ModuleClient(connection, std::move(stop)));
  });
}

uint32_t NetworkScan::ErrorCode() const {
  if (!myFailed) return 0;
  uint32_t code = myFailure.Code();
  return code != 0 ? code : uint32_t(RIV_LOC_ERR_INTERNAL);
}

void NetworkScan::Fail(const OnlineFailure& failure) {
  if (failure.IsExchange()) LogModuleFailure(failure.myExchange);
  myFailure = failure;
  myFailed = true;
}

void NetworkScan::Run(const ModuleClient& client) {
  const std::stop_token& stop = client.StopToken();
  std::memset(myFound, 0, sizeof myFound);
  myFoundCount = 0;
  myStartTime = GetTickCount();
  // The status thread starts no pass while the running flag is set; one already under way
  // is waited for (the status thread announces the end of every pass), so the two never
  // drive the module's scan at once.
  if (!ModuleWorker::WaitUntil(stop, [this] { return !myStatus->myInPass.load(); })) {
    Fail(OnlineFailure::Of(uint32_t(RIV_LOC_ERR_USER_ABORT)));
    return;
  }
  uint8_t all[kNodeBitmapBytes];
  std::memset(all, 0xFF, sizeof all);
  all[kNodeBitmapBytes - 1] = 0x7F;  // node ids 1 to 127
  ModuleResult started = client.ScanStart(all, kQmodSmallReplyRoom);
  if (!started.Ok()) return Fail(OnlineFailure::Of(started));
  myCommandTime = GetTickCount();
  for (;;) {
    bool done;
    ModuleResult polled = PollScanStatus(client, myCommandTime, &done);
    if (!polled.Ok()) return Fail(OnlineFailure::Of(polled));
    if (done) break;
    if (!ModuleWorker::Sleep(stop, kScanPollPause)) return Fail(OnlineFailure::Of(uint32_t(RIV_LOC_ERR_USER_ABORT)));
  }
  uint8_t found[kNodeBitmapBytes];
  ModuleResult fetched = client.ScanResult(found);
  if (!fetched.Ok()) return Fail(OnlineFailure::Of(fetched));
  myFoundCount = NodeBitmapBound(found);
  std::memcpy(myFound, found, sizeof myFound);
  // The found nodes' identities are read here, not by the tick that handles the end: a
  // module that does not answer them would hold the GUI thread for every read's time-out.
  myStatus->ReadScannedNodes(client, found);
}
