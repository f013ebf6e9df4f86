// NetworkScan: the "NetworkScan" thread that has the manager module look for every node id
// 1 to 127 once, and what it found for the GUI tick to add to the project.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "client/ModuleClient.h"
#include "client/ModuleResult.h"
#include "canopen/ModuleWorker.h"
#include "canopen/OnlineRun.h"

class ModuleConnection;
class NetworkStatus;

// How long a scan may stay "not done" at the module before the program gives up on it: two
// minutes. A real module is done with all 127 node ids within seconds (the simulator takes
// 300 ms unless told otherwise), and even one that waited out a 500 ms SDO time-out for
// each absent node in turn would finish in 64 s. A module still not done past this will not
// finish: its scan ends as unanswered, so neither the scan nor a status pass polls for ever.
inline constexpr uint32_t kScanFinishLimitMs = 120000;

// One status poll of the module's scan begun at startedMs (GetTickCount's count). Not done
// once kScanFinishLimitMs has passed since then: no answer with the communication time-out.
ModuleResult PollScanStatus(const ModuleClient& client, uint32_t startedMs, bool* done);

class NetworkScan {
 public:
  // status: the node status table the scan's end fills, and whose passes it waits for.
  explicit NetworkScan(NetworkStatus* status) : myStatus(status) {}
  ~NetworkScan() { Stop(); }
  NetworkScan(const NetworkScan&) = delete;
  NetworkScan& operator=(const NetworkScan&) = delete;

  // Starts the scan's thread over connection, its exchanges ended by its stop: it waits for
  // a status pass in progress to end, asks the module to scan node ids 1 to 127, polls every
  // millisecond until the module is done (a module not done within kScanFinishLimitMs of the
  // command fails the scan), fetches the found bitmap and reads the found nodes' identities
  // into the status table. A failed exchange, or a stop, ends it with its failure kept. False
  // when no thread could be made.
  bool Start(std::shared_ptr<ModuleConnection> connection);
  void RequestStop() { myWorker.RequestStop(); }
  void Join() { myWorker.Join(); }
  void Stop() { myWorker.Stop(); }
  bool IsRunning() const { return myWorker.IsRunning(); }

  // Once the thread has ended: how the run failed (Failed() false: it did not), for the tick
  // to put in words; its code (RIV_LOC_ERR_INTERNAL for a failure that has none).
  bool Failed() const { return myFailed; }
  const OnlineFailure& Failure() const { return myFailure; }
  uint32_t ErrorCode() const;

  uint8_t myFound[16] = {};             // bit k of byte k/8: node id k+1 answered
  uint32_t myFoundCount = 0;
  uint32_t myStartTime = 0;             // tick count in ms when the scan began
  uint32_t myCommandTime = 0;           // tick count in ms when the module took the scan command
  // From the scan command until the GUI tick has handled its result; online operations are
  // refused meanwhile.
  std::atomic<bool> myRunning{false};

 private:
  // The thread's body, over client.
  void Run(const ModuleClient& client);
  // The failure kept.
  void Fail(const OnlineFailure& failure);

  NetworkStatus* myStatus;
  // Written by the thread before it ends; read by the tick once it has.
  bool myFailed = false;
  OnlineFailure myFailure;
  ModuleWorker myWorker;                // the "NetworkScan" thread
};
