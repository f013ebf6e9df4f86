// NetworkStatus: the table, its lock and its rows.
#include "canopen/NetworkStatus.h"

#include "core/DYX_Lock.h"
#include "config/CanOpenDevice.h"

NetworkStatus::NetworkStatus(Application* application) : myApplication(application) {
  myInterval = kPollIntervalMs;
  myTableLock = DYX_Lock::Create();
}

NetworkStatus::~NetworkStatus() {
  Stop(true);
  DYX_Lock::Destroy(myTableLock);
}

void NetworkStatus::OnExit(bool) {
  if (!myTableLock) return;  // never started: the application refuses to start without it
  DYX_LockScope lock(myTableLock);
  for (NodeStatusEntry& entry : myEntries) entry = NodeStatusEntry();
}

void NetworkStatus::ClearRow(uint32_t nodeId) {
  if (IsValidNodeId(nodeId)) myEntries[nodeId] = NodeStatusEntry();
}

void NetworkStatus::SetRowMissing(uint32_t nodeId) {
  if (IsValidNodeId(nodeId)) myEntries[nodeId].myState = NodeStatusMissing;
}
