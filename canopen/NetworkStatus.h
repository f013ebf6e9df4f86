// NetworkStatus: the node status table (one row per node id: present or missing, and the
// identity it reported) and the "NetworkStatus" thread that keeps it up to date while
// connected, polling the project's node ids every 2000 ms.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/DYX_Thread.h"
#include "eds/EdsIdentityData.h"

class Application;
class DYX_Lock;

// The state of a row.
enum NodeStatusStateType : uint32_t {
  NodeStatusNotPresent = 0,  // not a project node, or no information
  NodeStatusMissing = 1,     // a project node that did not answer
  NodeStatusFound = 2,
};

struct NodeStatusEntry {
  uint32_t myState = NodeStatusNotPresent;
  EdsIdentityData myIdentity;  // unread fields: all ones with match flags 0
};

class NetworkStatus : public DYX_Thread {
 public:
  static constexpr uint32_t kPollIntervalMs = 2000;

  // Creates the table lock (failure: myTableLock stays null, reported).
  explicit NetworkStatus(Application* application);
  // Stops the thread with waiting, then frees the table lock.
  ~NetworkStatus() override;

  // Every row back to zero when the thread ends.
  void OnExit(bool ok) override;
  // Row nodeId (1 to 127) cleared to not present, or set missing; the table lock held.
  void ClearRow(uint32_t nodeId);
  void SetRowMissing(uint32_t nodeId);

  Application* myApplication;
  bool myPolled[128] = {};                  // node ids of the project, refreshed by every merge
  NodeStatusEntry myEntries[128];           // by node id; row 0 is never filled
  DYX_Lock* myTableLock = nullptr;          // guards the rows and the polled flags
  std::atomic<bool> myInPass{false};        // a status pass runs on the thread
};
