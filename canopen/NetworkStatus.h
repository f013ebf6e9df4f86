// NetworkStatus: the node status table (one row per node id: present or missing, and the
// identity it reported) and the "NetworkStatus" thread that keeps it up to date while
// connected, polling the project's node ids every 2000 ms.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/DYX_Thread.h"
#include "eds/EdsIdentityData.h"
#include "client/ModuleClient.h"
#include "client/ModuleResult.h"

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
  // A field known before failed to read in the last pass: the next pass reads all five, so
  // one lost reply does not leave the identity short of that field for good.
  bool myRereadAll = false;
};

class NetworkStatus : public DYX_Thread {
 public:
  static constexpr uint32_t kPollIntervalMs = 2000;

  // Creates the table lock (failure: myTableLock stays null, reported).
  explicit NetworkStatus(Application* application);
  // Stops the thread with waiting, then frees the table lock.
  ~NetworkStatus() override;

  // Starts the thread named name over the connection open now, and only over it, its
  // exchanges stopped by its stop request. While a run is still going, RIV_LOC_ERR_INTERNAL.
  bool Start(const char* name);
  // One status pass every 2000 ms, only while status polling is on and not paused and no scan
  // and no transfer runs; never fails, so the thread runs until it is stopped.
  bool Step() override;
  // Every row back to zero when the thread ends; the connection is let go.
  void OnExit(bool ok) override;

  // One status pass over the polled node ids, its exchanges over client. withScan (the status thread): the module scans
  // them first, and the pass ends early when status polling is switched off or paused (an
  // online operation began); without (the scan's end), the polled ids are the found ones. A found
  // node's identity is read, a polled node that did not answer becomes missing, every other
  // row not present. Without polled ids nothing is sent. A failed exchange ends the pass
  // (the next comes 2000 ms later). runner is the thread the pass runs on (null: this one):
  // its stop request ends the pass, also between two identity fields.
  void UpdateAll(const ModuleClient& client, bool withScan, const DYX_Thread* runner = nullptr);
  // The scan's end, on the scan thread over its client: the polled ids become the found ones and a pass
  // without scan reads their identities, logging every read that failed (a field the node
  // does not have is no failure). Ends early when runner is asked to stop, and at the first
  // read the module does not answer (logged once).
  void ReadScannedNodes(const ModuleClient& client, const uint8_t* found, const DYX_Thread* runner);
  // Reads the identity of a node that answered into its row (state found). A node already
  // found re-reads only the fields it knows, and the rest too when one of them differs (or a
  // scan runs and fewer than five matched); a node seen anew gets all five read. A field the
  // node refuses stays unread. Stops between two fields, leaving the row as it was, when
  // runner (null: this thread) is asked to stop or, with withScan, polling was switched off or
  // paused; and when the module did not answer a read (the row keeps what was read; the pass
  // ends: every further read would wait for the time-out too); false then.
  bool ReadNodeIdentity(const ModuleClient& client, uint32_t nodeId, NodeStatusEntry* entry, bool withScan = true,
                        const DYX_Thread* runner = nullptr);
  // Field 0 to 2: 0x1018 sub 1 to 3 as 32 bits; 3 and 4: 0x1008 and 0x100A as text (at most
  // 256 bytes, the first 63 characters kept). True with the field's flags set to known;
  // false leaves the field as it was. Nothing is logged unless report is set, and then not
  // the answer that the node has no such object. *result (when given): how the read ended.
  bool ReadIdentityField(const ModuleClient& client, uint32_t nodeId, uint32_t field, EdsIdentityData* identity,
                         bool report = false, ModuleResult* result = nullptr);
  // Row nodeId (1 to 127) cleared to not present, or set missing; the table lock held.
  void ClearRow(uint32_t nodeId);
  void SetRowMissing(uint32_t nodeId);

  // The run was left behind (inside the plug-in): the pass it announced never ends, and its
  // rows go as its end would take them. GUI thread.
  void ForgetLeftBehindRun();

  // Online operations pause polling, each for its own duration, on any thread: no pass
  // starts, and one under way ends after its current node, until the last pause has ended.
  // The user's setting is left as it is.
  void Pause() { myPauses.fetch_add(1); }
  void Resume() { myPauses.fetch_sub(1); }
  bool IsPaused() const { return myPauses.load() > 0; }

  Application* myApplication;
  bool myPolled[128] = {};                  // node ids of the project, refreshed by every merge
  NodeStatusEntry myEntries[128];           // by node id; row 0 is never filled
  DYX_Lock* myTableLock = nullptr;          // guards the rows and the polled flags
  std::atomic<bool> myInPass{false};        // a status pass runs on the thread

 private:
  // Whether a pass on runner ends now: its stop was asked for, or (with scan) polling was
  // switched off or paused.
  bool PassEnds(bool withScan, const DYX_Thread* runner) const;
  bool KeepPartialIdentity(NodeStatusEntry* entry, const EdsIdentityData& identity);
  // ReadIdentityField's read and store, without its flags or report.
  ModuleResult ReadIdentityValue(const ModuleClient& client, uint32_t nodeId, uint32_t field,
                                 EdsIdentityData* identity);
  // The polled node ids as a bitmap (under the table lock); false when there are none.
  bool TakePolled(uint8_t* polled);
  // The module's scan of the polled ids: start, status every 100 ms until done, result.
  bool ScanPolled(const ModuleClient& client, const uint8_t* polled, uint8_t* found);

  ModuleClient myClient{nullptr};           // set by Start; the thread's until its end

  std::atomic<int32_t> myPauses{0};         // online operations under way that pause polling
};
