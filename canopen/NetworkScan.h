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

  Application* myApplication;
  uint8_t myFound[16] = {};             // bit k of byte k/8: node id k+1 answered
  uint32_t myFoundCount = 0;
  uint32_t myStartTime = 0;             // tick count in ms when the scan began
  // From the scan command until the GUI tick has handled its result; online operations are
  // refused meanwhile.
  std::atomic<bool> myRunning{false};
};
