// NetworkScan: the "NetworkScan" thread that has the manager module look for every node id
// 1 to 127 once, and what it found for the GUI tick to add to the project.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/DYX_Thread.h"

class Application;

class NetworkScan : public DYX_Thread {
 public:
  explicit NetworkScan(Application* application) : myApplication(application) {}
  ~NetworkScan() override { Stop(true); }

  // Begins the scan over the connection open now: waits for a status pass in progress to end, then asks
  // the module to scan node ids 1 to 127. A failed exchange ends the thread with its error
  // kept.
  bool OnStart() override;
  // Every millisecond: asks whether the scan is done; when it is, fetches the found bitmap,
  // reads the found nodes' identities into the status table and ends the thread.
  bool Step() override;
  // The connection is let go.
  void OnExit(bool ok) override;

  Application* myApplication;
  uint8_t myFound[16] = {};             // bit k of byte k/8: node id k+1 answered
  uint32_t myFoundCount = 0;
  uint32_t myStartTime = 0;             // tick count in ms when the scan began
  // From the scan command until the GUI tick has handled its result; online operations are
  // refused meanwhile.
  std::atomic<bool> myRunning{false};
};
