// NetworkStatus: the table, its lock and its rows, and the status passes that keep them up
// to date: which polled nodes answer, and the identity each one reports.
#include "canopen/NetworkStatus.h"

#include <algorithm>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Lock.h"
#include "platform/PLT_Loop.h"
#include "eds/EdsFile.h"
#include "config/CanOpenDevice.h"
#include "client/ModuleClient.h"
#include "client/NodeBitmap.h"
#include "client/QmodProtocol.h"
#include "canopen/ModuleReport.h"
#include "canopen/NetworkScan.h"
#include "canopen/OnlineHost.h"
#include "canopen/OnlineRun.h"
#include "canopen/SdoAbortCode.h"

namespace {

constexpr uint32_t kIdentityFieldCount = kModuleIdentityFieldCount;
static_assert(uint32_t(IDENTITY_FIELD_VENDOR) == ModuleIdentityVendor &&
              uint32_t(IDENTITY_FIELD_MODULE_NAME) == ModuleIdentityDeviceName &&
              uint32_t(IDENTITY_FIELD_SOFTWARE_VERSION) == ModuleIdentitySoftwareVersion);
// Between the scan status polls of a pass.
constexpr uint32_t kScanPollMs = 100;
// How many found nodes a pass reads the first identity fields of in one run: each run is one
// hand-over to the plug-in's executor (a pass over idle nodes costs a few wake-ups, not two
// per read), and holds other exchanges back for a few tens of milliseconds of bus time (up to
// about 200 ms when every node is seen anew).
constexpr size_t kNodesPerRun = 16;

// Whether an identity read failed because the module did not answer at all (its time-out, a
// lost link, the connection closed) or the thread was stopped: every further read of the
// pass would wait as long, or is not wanted.
bool ModuleSilent(const ModuleResult& result) {
  return result.Silent() || result.myOutcome == ModuleOutcome::Cancelled;
}

bool IsKnown(const EdsIdentityData& identity, uint32_t field) {
  return EdsIdentityGetMatchFlag(identity.myMatchData.myMatchFlags, field) == IDENTITY_FLAG_KNOWN;
}

// A row whose node is seen anew (or whose last reading failed): all five fields are read.
bool SeenAnew(const NodeStatusEntry& row) { return row.myState != NodeStatusFound || row.myRereadAll; }

// Numbers compare exactly, texts byte by byte up to their terminator.
bool SameField(const EdsIdentityData& a, const EdsIdentityData& b, uint32_t field) {
  switch (field) {
    case IDENTITY_FIELD_VENDOR: return a.myVendorId == b.myVendorId;
    case IDENTITY_FIELD_PRODUCT: return a.myProductCode == b.myProductCode;
    case IDENTITY_FIELD_REVISION: return a.myFirmwareRevision == b.myFirmwareRevision;
    case IDENTITY_FIELD_MODULE_NAME:
      return std::strncmp(a.myModuleName.myText, b.myModuleName.myText, sizeof a.myModuleName.myText) == 0;
    default: return std::strncmp(a.mySoftwareVer.myText, b.mySoftwareVer.myText, sizeof a.mySoftwareVer.myText) == 0;
  }
}

}  // namespace

NetworkStatus::NetworkStatus(OnlineHost* host) : myHost(host) { myTableLock = DYX_Lock::Create(); }

NetworkStatus::~NetworkStatus() {
  Stop();
  DYX_Lock::Destroy(myTableLock);
}

bool NetworkStatus::Start(std::shared_ptr<ModuleConnection> connection) {
  return myWorker.Start("NetworkStatus", [this, connection = std::move(connection)](std::stop_token stop) {
    Run(ModuleClient(connection, std::move(stop)));
  });
}

void NetworkStatus::Run(const ModuleClient& client) {
  const std::stop_token& stop = client.StopToken();
  while (!stop.stop_requested()) {
    // The pass is announced before the flags are looked at: an operation's fence pauses
    // polling and then waits for in-pass, a scan sets its running flag and then waits for it,
    // so one of the two sides always sees the other.
    myInPass = true;
    if (myHost->IsPollingEnabled() && !IsPaused() && !myHost->IsScanRunning() && !myHost->IsTransferRunning())
      UpdateAll(client, true);
    myInPass = false;
    ModuleWorker::WakeWaits();
    ModuleWorker::Sleep(stop, std::chrono::milliseconds(myInterval.load()));
  }
  ClearTable();
}

void NetworkStatus::ClearTable() {
  if (!myTableLock) return;  // never started: the application refuses to start without it
  DYX_LockScope lock(myTableLock);
  for (NodeStatusEntry& entry : myEntries) entry = NodeStatusEntry();
  // The next connection polls the project of its own first merge, not of this one.
  std::fill(std::begin(myPolled), std::end(myPolled), false);
}

void NetworkStatus::ClearRow(uint32_t nodeId) {
  if (IsValidNodeId(nodeId)) myEntries[nodeId] = NodeStatusEntry();
}

void NetworkStatus::SetRowMissing(uint32_t nodeId) {
  if (IsValidNodeId(nodeId)) myEntries[nodeId].myState = NodeStatusMissing;
}

// ---- The status pass ----

void NetworkStatus::UpdateAll(const ModuleClient& client, bool withScan) {
  uint8_t polled[kNodeBitmapBytes] = {};
  if (!TakePolled(polled)) {
    DYX_LockScope lock(myTableLock);
    for (NodeStatusEntry& entry : myEntries) entry.myState = NodeStatusNotPresent;
    return;
  }
  uint8_t found[kNodeBitmapBytes];
  if (!withScan)
    std::memcpy(found, polled, sizeof found);
  else if (!ScanPolled(client, polled, found))
    return;
  uint32_t nodeId = kFirstNodeId;
  while (nodeId <= kLastNodeId) {
    // An online operation began (it waits for this pass), or the thread is to end: the pass
    // stops after the nodes of this run.
    if (PassEnds(client, withScan)) return;
    uint32_t group[kNodesPerRun];
    size_t count = 0;
    for (; nodeId <= kLastNodeId && count < kNodesPerRun; ++nodeId) {
      if (NodeBitmapTest(found, nodeId)) {
        group[count++] = nodeId;
        continue;
      }
      DYX_LockScope lock(myTableLock);
      NodeStatusEntry& entry = myEntries[nodeId];
      if (NodeBitmapTest(polled, nodeId)) {
        entry = NodeStatusEntry();
        entry.myState = NodeStatusMissing;
      } else {
        entry.myState = NodeStatusNotPresent;
      }
    }
    if (count == 0) continue;
    NodeStatusEntry known[kNodesPerRun];
    NodeReads reads[kNodesPerRun];
    for (size_t i = 0; i < count; ++i) {
      {
        DYX_LockScope lock(myTableLock);
        known[i] = myEntries[group[i]];
      }
      reads[i] = FirstReads(group[i], known[i]);
    }
    ReadRun(client, reads, count);
    for (size_t i = 0; i < count; ++i)
      if (!TakeNodeIdentity(client, &myEntries[group[i]], withScan, known[i], reads[i])) return;
  }
}

void NetworkStatus::ReadScannedNodes(const ModuleClient& client, const uint8_t* found) {
  {
    DYX_LockScope lock(myTableLock);
    for (uint32_t nodeId = kFirstNodeId; nodeId <= kLastNodeId; ++nodeId)
      myPolled[nodeId] = NodeBitmapTest(found, nodeId);
  }
  UpdateAll(client, false);
}

bool NetworkStatus::PassEnds(const ModuleClient& client, bool withScan) const {
  if (withScan && (!myHost->IsPollingEnabled() || IsPaused())) return true;
  return client.StopToken().stop_requested();
}

bool NetworkStatus::TakePolled(uint8_t* polled) {
  DYX_LockScope lock(myTableLock);
  bool any = false;
  for (uint32_t nodeId = kFirstNodeId; nodeId <= kLastNodeId; ++nodeId) {
    if (!myPolled[nodeId]) continue;
    NodeBitmapSet(polled, nodeId);
    any = true;
  }
  return any;
}

// A failed exchange ends the pass, with the error log's line of its failure.
bool NetworkStatus::ScanPolled(const ModuleClient& client, const uint8_t* polled, uint8_t* found) {
  auto ended = [](const ModuleResult& result) {
    LogModuleFailure(result);
    return false;
  };
  ModuleResult started = client.ScanStart(polled, kQmodScanReplyRoom);
  if (!started.Ok()) return ended(started);
  // A module that never says "done" ends the pass at the scan's limit, as a failed exchange.
  const uint32_t startedMs = GetTickCount();
  for (;;) {
    if (!ModuleWorker::Sleep(client.StopToken(), std::chrono::milliseconds(kScanPollMs))) return false;
    bool done;
    ModuleResult polledStatus = PollScanStatus(client, startedMs, &done);
    if (!polledStatus.Ok()) return ended(polledStatus);
    if (done) break;
  }
  ModuleResult fetched = client.ScanResult(found);
  return fetched.Ok() || ended(fetched);
}

// ---- Identity ----

NetworkStatus::NodeReads NetworkStatus::FirstReads(uint32_t nodeId, const NodeStatusEntry& known) {
  NodeReads reads;
  reads.myNode = nodeId;
  const bool anew = SeenAnew(known);
  for (uint32_t field = 0; field < kIdentityFieldCount; ++field)
    if (anew || IsKnown(known.myIdentity, field)) reads.myFields[reads.myCount++] = field;
  return reads;
}

void NetworkStatus::ReadRun(const ModuleClient& client, NodeReads* nodes, size_t count) {
  constexpr size_t kRoom = kNodesPerRun * kIdentityFieldCount;
  ModuleIdentityRead reads[kRoom];
  ModuleIdentityValue values[kRoom];
  ModuleResult results[kRoom];
  size_t total = 0;
  for (size_t i = 0; i < count && i < kNodesPerRun; ++i) {
    for (size_t k = 0; k < nodes[i].myCount; ++k, ++total) {
      reads[total].myNode = uint8_t(nodes[i].myNode);
      reads[total].myField = nodes[i].myFields[k];
    }
  }
  if (total == 0) return;
  client.ReadIdentityFields(reads, total, values, results);
  total = 0;
  for (size_t i = 0; i < count && i < kNodesPerRun; ++i) {
    for (size_t k = 0; k < nodes[i].myCount; ++k, ++total) {
      nodes[i].myValues[k] = values[total];
      nodes[i].myResults[k] = results[total];
    }
  }
}

NetworkStatus::ReadsEnd NetworkStatus::TakeReads(const NodeReads& reads, EdsIdentityData* identity, bool report) {
  // The reads after one the module did not answer were never sent: nothing to take or say.
  for (size_t i = 0; i < reads.myCount; ++i) {
    const ModuleResult& result = reads.myResults[i];
    if (TakeIdentityField(reads.myNode, reads.myFields[i], reads.myValues[i], result, identity, report)) continue;
    if (result.myOutcome == ModuleOutcome::Cancelled) return ReadsEnd::Stopped;
    if (ModuleSilent(result)) return ReadsEnd::Silent;
  }
  return ReadsEnd::Taken;
}

bool NetworkStatus::TakeNodeIdentity(const ModuleClient& client, NodeStatusEntry* entry, bool withScan,
                                     const NodeStatusEntry& known, const NodeReads& first) {
  // The scan's end reports the reads that failed; polling writes nothing to the log.
  const bool report = !withScan;
  EdsIdentityData identity;
  ReadsEnd end = TakeReads(first, &identity, report);
  if (end == ReadsEnd::Silent) return KeepPartialIdentity(entry, identity);
  if (end == ReadsEnd::Stopped) return false;
  const bool anew = SeenAnew(known);
  bool readFailed = false;
  bool difference = false;
  uint32_t matched = 0;
  for (size_t i = 0; i < first.myCount && !anew; ++i) {
    const bool read = first.myResults[i].Ok();
    readFailed = readFailed || !read;
    if (!read || !SameField(identity, known.myIdentity, first.myFields[i])) difference = true;
    if (!difference) ++matched;
  }
  // A node already found: the fields it did not know are read only when something changed.
  if (!anew && (difference || (myHost->IsScanRunning() && matched < kIdentityFieldCount))) {
    NodeReads rest;
    rest.myNode = first.myNode;
    for (uint32_t field = 0; field < kIdentityFieldCount; ++field)
      if (!IsKnown(known.myIdentity, field)) rest.myFields[rest.myCount++] = field;
    if (PassEnds(client, withScan)) return false;
    ReadRun(client, &rest, 1);
    end = TakeReads(rest, &identity, report);
    if (end == ReadsEnd::Silent) return KeepPartialIdentity(entry, identity);
    if (end == ReadsEnd::Stopped) return false;
  }
  DYX_LockScope lock(myTableLock);
  entry->myIdentity = identity;
  entry->myState = NodeStatusFound;
  entry->myRereadAll = readFailed;
  return true;
}

// The node answered, but the module stopped answering its identity reads: the row keeps
// what was read, and the next pass reads every field again. False: the pass ends.
bool NetworkStatus::KeepPartialIdentity(NodeStatusEntry* entry, const EdsIdentityData& identity) {
  DYX_LockScope lock(myTableLock);
  entry->myIdentity = identity;
  entry->myState = NodeStatusFound;
  entry->myRereadAll = true;
  return false;
}

bool NetworkStatus::ReadIdentityField(const ModuleClient& client, uint32_t nodeId, uint32_t field,
                                      EdsIdentityData* identity) {
  NodeReads reads;
  reads.myNode = nodeId;
  reads.myFields[reads.myCount++] = field;
  ReadRun(client, &reads, 1);
  return TakeReads(reads, identity, false) == ReadsEnd::Taken && reads.myResults[0].Ok();
}

bool NetworkStatus::TakeIdentityField(uint32_t nodeId, uint32_t field, const ModuleIdentityValue& value,
                                      const ModuleResult& read, EdsIdentityData* identity, bool report) {
  if (!read.Ok()) {
    LogModuleFailure(read);
    if (report && !IsSdoNoSuchObject(ModuleResultError(read))) {
      uint16_t index = 0;
      uint8_t subIndex = 0;
      ModuleClient::IdentityObject(field, &index, &subIndex);
      myHost->LogWords(TransferFailureWords("LOC_FAILED_TO_UPLOAD_SUBOBJECT", uint8_t(nodeId), index, subIndex,
                                            ModuleResultTaken(read)));
    }
    return false;
  }
  switch (field) {
    case IDENTITY_FIELD_VENDOR: identity->myVendorId = value.myNumber; break;
    case IDENTITY_FIELD_PRODUCT: identity->myProductCode = value.myNumber; break;
    case IDENTITY_FIELD_REVISION: identity->myFirmwareRevision = value.myNumber; break;
    case IDENTITY_FIELD_MODULE_NAME: identity->myModuleName.Assign(value.myText); break;
    default: identity->mySoftwareVer.Assign(value.myText); break;
  }
  EdsIdentitySetMatchRequired(&identity->myMatchData.myMatchFlags, field);
  return true;
}
