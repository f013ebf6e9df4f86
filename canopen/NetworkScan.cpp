// NetworkScan: the scan thread's begin and its polling of the module.
#include "canopen/NetworkScan.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "platform/PLT_Loop.h"
#include "canopen/Application.h"
#include "canopen/ModuleScan.h"
#include "canopen/OnlineWorker.h"
#include "canopen/QmodProtocol.h"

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
    DYX_RecordError(RIV_LOC_ERR_USER_ABORT);
    return false;
  }
  uint8_t all[kNodeBitmapBytes];
  std::memset(all, 0xFF, sizeof all);
  all[kNodeBitmapBytes - 1] = 0x7F;  // node ids 1 to 127
  return ModuleScanStart(myApplication, all, kQmodSmallReplyRoom);
}

bool NetworkScan::Step() {
  bool done;
  if (!ModuleScanStatus(myApplication, &done)) return false;
  if (!done) return true;
  uint8_t found[kNodeBitmapBytes];
  if (!ModuleScanResult(myApplication, found)) return false;
  myFoundCount = NodeBitmapBound(found);
  std::memcpy(myFound, found, sizeof myFound);
  // The found nodes' identities are read here, not by the tick that handles the end: a
  // module that does not answer them would hold the GUI thread for every read's time-out.
  myApplication->myNetworkStatus.ReadScannedNodes(found, this);
  Stop(false);
  return true;
}
