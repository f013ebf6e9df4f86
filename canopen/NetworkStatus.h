// NetworkStatus: the node status table (one row per node id: present or missing, and the
// identity it reported) and the "NetworkStatus" thread that keeps it up to date while
// connected, polling the project's node ids every 2000 ms.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "eds/EdsIdentityData.h"
#include "client/ModuleClient.h"
#include "client/ModuleResult.h"
#include "canopen/ModuleWorker.h"

class DYX_Lock;
class ModuleConnection;
class OnlineHost;

// The state of a row.
enum NodeStatusStateType : uint32_t {
  NodeStatusNotPresent = 0,  // not a project node, or no information
  NodeStatusMissing = 1,     // a project node that did not answer
  NodeStatusFound = 2,
};

struct NodeStatusEntry {
  uint32_t myState = NodeStatusNotPresent;
  EdsIdentityData myIdentity;  // unread fields: all ones with match flags 0
  // A field known before failed to read in the last pass: the next pass reads all five, so
  // one lost reply does not leave the identity short of that field for good.
  bool myRereadAll = false;
};

class NetworkStatus {
 public:
  static constexpr uint32_t kPollIntervalMs = 2000;

  // Creates the table lock (failure: myTableLock stays null, reported).
  explicit NetworkStatus(OnlineHost* host);
  // Stops the thread and joins it, then frees the table lock.
  ~NetworkStatus();
  NetworkStatus(const NetworkStatus&) = delete;
  NetworkStatus& operator=(const NetworkStatus&) = delete;

  // Starts the "NetworkStatus" thread over connection, and only over it, its exchanges
  // ended by its stop: a status pass at once and then every myInterval milliseconds, only
  // while status polling is on and not paused and no scan and no transfer runs. When it
  // ends, every row goes back to zero. False when no thread could be made.
  bool Start(std::shared_ptr<ModuleConnection> connection);
  void RequestStop() { myWorker.RequestStop(); }
  void Join() { myWorker.Join(); }
  void Stop() { myWorker.Stop(); }
  bool IsRunning() const { return myWorker.IsRunning(); }

  // One status pass over the polled node ids, its exchanges over client, which also stops it
  // (also between two identity fields). withScan (the status thread): the module scans them
  // first, and the pass ends early when status polling is switched off or paused (an online
  // operation began); without (the scan's end), the polled ids are the found ones. A found
  // node's identity is read (TakeNodeIdentity; the first reads of several found nodes go to
  // the module as one run), a polled node that did not answer becomes missing, every other
  // row not present. Without polled ids nothing is sent. A failed exchange ends the pass
  // (the next comes 2000 ms later).
  void UpdateAll(const ModuleClient& client, bool withScan);
  // The scan's end, on the scan thread over its client: the polled ids become the found ones
  // and a pass without scan reads their identities, logging every read that failed (a field
  // the node does not have is no failure). Ends early when the client is stopped, and at the
  // first read the module does not answer (logged once).
  void ReadScannedNodes(const ModuleClient& client, const uint8_t* found);
  // One identity field read as a pass reads it. Field 0 to 2: 0x1018 sub 1 to 3 as 32 bits;
  // 3 and 4: 0x1008 and 0x100A as text (at most 256 bytes, the first 63 characters kept).
  // True with the field's flags set to known; false leaves the field as it was. Nothing is
  // reported.
  bool ReadIdentityField(const ModuleClient& client, uint32_t nodeId, uint32_t field, EdsIdentityData* identity);
  // Row nodeId (1 to 127) cleared to not present, or set missing; the table lock held.
  void ClearRow(uint32_t nodeId);
  void SetRowMissing(uint32_t nodeId);

  // Online operations pause polling, each for its own duration, on any thread: no pass
  // starts, and one under way ends after its current node, until the last pause has ended.
  // The user's setting is left as it is.
  void Pause() { myPauses.fetch_add(1); }
  void Resume() { myPauses.fetch_sub(1); }
  bool IsPaused() const { return myPauses.load() > 0; }

  OnlineHost* myHost;
  bool myPolled[128] = {};                  // node ids of the project, refreshed by every merge
  NodeStatusEntry myEntries[128];           // by node id; row 0 is never filled
  DYX_Lock* myTableLock = nullptr;          // guards the rows and the polled flags
  std::atomic<bool> myInPass{false};        // a status pass runs on the thread
  std::atomic<uint32_t> myInterval{kPollIntervalMs};  // ms between two passes (tests shorten it)

 private:
  // The thread's body: passes until stopped, then every row back to zero.
  void Run(const ModuleClient& client);
  void ClearTable();
  // Whether a pass ends now: the client was stopped, or (with scan) polling was switched off
  // or paused.
  bool PassEnds(const ModuleClient& client, bool withScan) const;
  bool KeepPartialIdentity(NodeStatusEntry* entry, const EdsIdentityData& identity);
  // Identity reads of one node that go out in one run, and how each ended.
  struct NodeReads {
    uint32_t myNode = 0;
    uint32_t myFields[kModuleIdentityFieldCount] = {};
    size_t myCount = 0;
    ModuleIdentityValue myValues[kModuleIdentityFieldCount];
    ModuleResult myResults[kModuleIdentityFieldCount];
  };
  // How a node's reads were taken: every answer taken (a field the node refuses stays
  // unread), or up to a read the client stopped, or one the module did not answer.
  enum class ReadsEnd : uint8_t { Taken, Stopped, Silent };
  // A node's first reads: the fields its row knows for a node already found, all five for
  // one seen anew (or whose last reading failed).
  static NodeReads FirstReads(uint32_t nodeId, const NodeStatusEntry& known);
  // The reads of the nodes (count of them, at most a run's) made as one run, handed to
  // the plug-in's executor at once (ModuleClient::ReadIdentityFields).
  void ReadRun(const ModuleClient& client, NodeReads* nodes, size_t count);
  // The reads taken into identity in order (TakeIdentityField), up to the first the module
  // did not answer: the reads after it were never sent.
  ReadsEnd TakeReads(const NodeReads& reads, EdsIdentityData* identity, bool report);
  // A node that answered: its identity into its row (state found), from its first reads
  // (made from known, its row when the run was made). A node already found reads the fields
  // it did not know too when one of the first differs (or a scan runs and fewer than five
  // matched), as another run. Stops, leaving the row as it was, when the client is stopped,
  // or before that run when, with withScan, polling was switched off or paused; and when the
  // module did not answer a read (the row keeps what was read; the pass ends: every further
  // read would wait for the time-out too); false then.
  bool TakeNodeIdentity(const ModuleClient& client, NodeStatusEntry* entry, bool withScan,
                        const NodeStatusEntry& known, const NodeReads& first);
  // A field's read taken into identity (its value and its known flags), or its failure
  // logged (and reported, with report, unless the node has no such object); whether it was
  // read.
  bool TakeIdentityField(uint32_t nodeId, uint32_t field, const ModuleIdentityValue& value, const ModuleResult& read,
                         EdsIdentityData* identity, bool report);
  // The polled node ids as a bitmap (under the table lock); false when there are none.
  bool TakePolled(uint8_t* polled);
  // The module's scan of the polled ids: start, status every 100 ms until done, result.
  bool ScanPolled(const ModuleClient& client, const uint8_t* polled, uint8_t* found);

  std::atomic<int32_t> myPauses{0};         // online operations under way that pause polling
  ModuleWorker myWorker;                    // the "NetworkStatus" thread
};
