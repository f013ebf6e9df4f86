// NetworkScan: the "NetworkScan" thread that has the manager module look for every node id
// 1 to 127 once, and what it found for the GUI tick to add to the project.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/DYX_Thread.h"
#include "client/ModuleClient.h"
#include "client/ModuleResult.h"
#include "canopen/OnlineRun.h"

class Application;

// How long a scan may stay "not done" at the module before the program gives up on it: two
// minutes. A real module is done with all 127 node ids within seconds (the simulator takes
// 300 ms unless told otherwise), and even one that waited out a 500 ms SDO time-out for
// each absent node in turn would finish in 64 s. A module still not done past this will not
// finish: its scan ends as unanswered, so neither the scan nor a status pass polls for ever.
inline constexpr uint32_t kScanFinishLimitMs = 120000;

// One status poll of the module's scan begun at startedMs (GetTickCount's count). Not done
// once kScanFinishLimitMs has passed since then: no answer with the communication time-out.
ModuleResult PollScanStatus(const ModuleClient& client, uint32_t startedMs, bool* done);

class NetworkScan : public DYX_Thread {
 public:
  explicit NetworkScan(Application* application) : myApplication(application) {}
  ~NetworkScan() override { Stop(true); }

  // Starts the thread named name over the connection open now, its exchanges stopped by its
  // stop request. While a run is still going, RIV_LOC_ERR_INTERNAL.
  bool Start(const char* name);
  // Begins the scan: waits for a status pass in progress to end, then asks the module to
  // scan node ids 1 to 127. A failed exchange ends the thread with its result kept.
  bool OnStart() override;
  // Every millisecond: asks whether the scan is done; when it is, fetches the found bitmap,
  // reads the found nodes' identities into the status table and ends the thread. A module
  // not done within kScanFinishLimitMs of the scan command fails the scan.
  bool Step() override;
  // The failure becomes the thread's error (myErrorCode, myErrorText); the connection is let
  // go.
  void OnExit(bool ok) override;

  // How the run failed, for the tick to put in words once the thread has finished.
  const OnlineFailure& Failure() const { return myFailure; }

  Application* myApplication;
  uint8_t myFound[16] = {};             // bit k of byte k/8: node id k+1 answered
  uint32_t myFoundCount = 0;
  uint32_t myStartTime = 0;             // tick count in ms when the scan began
  uint32_t myCommandTime = 0;           // tick count in ms when the module took the scan command
  // From the scan command until the GUI tick has handled its result; online operations are
  // refused meanwhile.
  std::atomic<bool> myRunning{false};

 private:
  // The failure kept; false.
  bool Fail(const ModuleResult& result);

  ModuleClient myClient{nullptr};       // set by Start; the worker's until its end
  OnlineFailure myFailure;              // written by the worker before it has finished
};
