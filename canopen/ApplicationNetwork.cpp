// Application: the network scan command, and the GUI tick's side of the scan and of the
// node status: the nodes a scan found added to the project, and the status table merged
// into the devices.
#include "canopen/Application.h"

#include <algorithm>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "eds/EdsFile.h"
#include "platform/PLT_Loop.h"
#include "canopen/ApplicationViews.h"
#include "client/NodeBitmap.h"

namespace {

// Whether the device's online identity still equals the row's. Two identities without a
// single known field match nothing, yet they are the same: no change to repaint every tick.
bool SameIdentity(const EdsIdentityData& device, const EdsIdentityData& row) {
  if (EdsIdentityMatch(device, IDENTITY_MATCH_EXACT, row) != 0) return true;
  return std::memcmp(&device, &row, sizeof device) == 0;
}

// "Network scan finished after %1 s: %2 nodes found, %3 added." in the user's language.
void LogScanFinished(Application* application, uint32_t seconds, uint32_t found, uint32_t added) {
  char16_t numbers[3][12];
  DYX_FormatWide(numbers[0], 12, u"%u", seconds);
  DYX_FormatWide(numbers[1], 12, u"%u", found);
  DYX_FormatWide(numbers[2], 12, u"%u", added);
  const char16_t* args[3] = {numbers[0], numbers[1], numbers[2]};
  char16_t line[512];
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->FormatText("LOC_NETWORK_SCAN_FINISHED", args, 3, line, 512))
    application->LogLine(line);
}

}  // namespace

// ---- The scan command ----

bool Application::StartNetworkScan() {
  if (myNetworkScan.myRunning.load()) return true;
  // Offline the tick never handles a scan's end: the busy cursor would stay.
  if (!IsConnected()) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  myNetworkScan.myRunning = true;
  if (!myNetworkScan.Start(CurrentConnection())) {
    myNetworkScan.myRunning = false;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  BeginBusy();
  return true;
}

void Application::OnDescriptionAssigned(uint32_t nodeId) {
  if (!IsValidNodeId(nodeId)) return;
  {
    DYX_LockScope lock(myNetworkStatus.myTableLock);
    myNetworkStatus.SetRowMissing(nodeId);
  }
  if (!IsConnected() || IsScanRunning()) return;
  // A scan that cannot start leaves the row missing until the next status pass.
  DYX_QuietScope quiet;
  StartNetworkScan();
}

// ---- The scan's end ----

void Application::OnScanFinished() {
  if (myNetworkScan.IsRunning()) return;
  myNetworkScan.Join();
  if (myNetworkScan.Failed()) {
    // Nothing is added; the failure the thread kept is reported once, in words made here.
    EndBusy();
    myNetworkScan.myRunning = false;
    Log(u"%ls", DYX_GetText("LOC_NETWORK_SCAN_FINISHED_ERRORS"));
    DYX_TakenError failure = myNetworkScan.Failure().Taken();
    if (failure.myCode == 0) failure.myCode = myNetworkScan.ErrorCode();
    ShowError(failure.myCode, failure.myText, nullptr, 0);
    return;
  }
  const uint8_t* found = myNetworkScan.myFound;
  {
    // The scan thread has read the found nodes' identities into the table. A project node
    // that did not answer is missing; rows of other ids stay not present.
    DYX_LockScope lock(myNetworkStatus.myTableLock);
    for (CanOpenDevice* device : myProject.myNodes)
      if (IsValidNodeId(device->myNodeId) && !NodeBitmapTest(found, device->myNodeId))
        myNetworkStatus.myEntries[device->myNodeId].myState = NodeStatusMissing;
  }
  uint32_t added = AddFoundNodes();
  uint32_t elapsed = GetTickCount() - myNetworkScan.myStartTime;
  LogScanFinished(this, (elapsed + 500) / 1000, myNetworkScan.myFoundCount, added);
  EndBusy();
  myNetworkScan.myRunning = false;
  if (added == 0) return;
  // The new devices go through the change path with an undo snapshot, and the catalog shows
  // the descriptions they brought.
  RunChangePathWithRebuild();
  if (myViews) myViews->RefreshCatalog();
}

// Every found node id that no device has becomes a device with the best description for the
// identity it reported (which it keeps as its online identity, and as the expected one when
// no description matched). A failed add is shown; "no free node id" once per scan.
uint32_t Application::AddFoundNodes() {
  uint32_t added = 0;
  bool noFreeIdShown = false;
  for (uint32_t nodeId = kFirstNodeId; nodeId <= kLastNodeId; ++nodeId) {
    if (!NodeBitmapTest(myNetworkScan.myFound, nodeId) || myProject.FindNodeSlot(nodeId) >= 0) continue;
    EdsIdentityData identity;
    {
      DYX_LockScope lock(myNetworkStatus.myTableLock);
      identity = myNetworkStatus.myEntries[nodeId].myIdentity;
    }
    EdsFile* eds = myProject.FindBestEds(identity);
    CanOpenDevice* device = myProject.AddNode(&myConfigHost, eds, nodeId, nullptr);
    if (!device) {
      bool noFreeId = DYX_GetLastError() == CONFIG_ERR_TOO_MANY_NODES;
      if (!noFreeId || !noFreeIdShown) ShowError(0, nullptr, nullptr, 0);
      noFreeIdShown = noFreeIdShown || noFreeId;
      continue;
    }
    device->myOnlineIdentityData = identity;
    if (!eds) device->myIdentityData = identity;
    ++added;
  }
  return added;
}

// ---- The merge ----

void Application::MergeNodeStatus() {
  bool changed = false;
  bool assigned = false;
  {
    DYX_LockScope lock(myNetworkStatus.myTableLock);
    std::fill(std::begin(myNetworkStatus.myPolled), std::end(myNetworkStatus.myPolled), false);
    for (CanOpenDevice* device : myProject.myNodes) {
      if (!IsValidNodeId(device->myNodeId)) continue;
      myNetworkStatus.myPolled[device->myNodeId] = true;
      const NodeStatusEntry& entry = myNetworkStatus.myEntries[device->myNodeId];
      // A state that changed is a change to show.
      if (device->myOnlineState != entry.myState) {
        changed = true;
        device->myOnlineState = entry.myState;
      }
      if (entry.myState != NodeStatusFound) continue;
      if (std::memcmp(&device->myOnlineIdentityData, &entry.myIdentity, sizeof entry.myIdentity) != 0) {
        if (!SameIdentity(device->myOnlineIdentityData, entry.myIdentity)) changed = true;
        device->myOnlineIdentityData = entry.myIdentity;
      }
      if (device->myEds) continue;
      // A node without a description takes what it reports, and the best description for it.
      device->myIdentityData = entry.myIdentity;
      EdsFile* eds = myProject.FindBestEds(entry.myIdentity);
      if (!eds) continue;
      device->SetEds(&myConfigHost, eds, nullptr);
      assigned = true;
    }
  }
  if (assigned) {
    RunChangePathWithRebuild();
    return;
  }
  if (changed && myViews) myViews->RepaintNetwork();
}
