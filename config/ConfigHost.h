// ConfigHost: what the project model needs of the application above it (the info log, the
// configuration check, the node status table and its lock, the network scan, undo
// snapshots). The application implements it; tests use a fake that records the calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CanOpenConfig;

class ConfigHost {
 public:
  virtual ~ConfigHost() = default;

  // One line for the application's info log (already formatted; never a format string).
  virtual void Log(const char16_t* line) = 0;

  // The application's problem check: runs the checker when its list is not valid, then
  // true when the list is empty (or holds warnings only and warnings are allowed).
  virtual bool CheckConfigProblems(bool warningsAllowed) = 0;
  // Runs the configuration checker over the project, sorts its problems, and counts those
  // whose code is one of codes[0..codeCount) and that name nodeId as their node or their
  // other node.
  virtual uint32_t CountNodeProblems(CanOpenConfig* project, uint32_t nodeId, const uint32_t* codes,
                                     uint32_t codeCount) = 0;

  // The network status table lock: TryLock takes it only when it is free (never waits).
  virtual bool TryLockNodeStatus() = 0;
  virtual void UnlockNodeStatus() = 0;
  // A row of the status table (node id 1 to 127; call only with the lock held): zero its
  // state and identity.
  virtual void ClearNodeStatusRow(uint32_t nodeId) = 0;

  // The node (id 1 to 127) was given another description: what that means for the network
  // (its status row, a scan while connected) is the host's to decide.
  virtual void OnDescriptionAssigned(uint32_t nodeId) = 0;

  // A box that says why a value the user typed was refused, shown once the edit has finished
  // with its key (the line is in the info log already). Hosts without windows show none.
  virtual void ShowRefusal(const char16_t* /*why*/) {}

  // The words an older project file may hold for a project the user never named: the text
  // of "LOC_NETWORK_UNTITLED_CONFIG" in each language the program has (the file kept it in
  // the language it was saved in). Such a stored name reads as no name. Hosts without
  // languages of their own give none: the loaded language's text is known anyway.
  virtual std::vector<std::u16string> UntitledWords() { return {}; }

  // Pushes an undo snapshot of the project (after a change the model applied itself).
  virtual bool PushUndoSnapshot() = 0;
  // A change the model made because the change recorded last needed it joins that change's
  // snapshot (hosts without a history of steps push).
  virtual bool AmendUndoSnapshot() { return PushUndoSnapshot(); }

  // The change path after the model changed the project itself (full refresh): the
  // configuration-changed and then the after-change operation; a snapshot is pushed only
  // when both return true. Hosts without views to refresh keep the defaults.
  virtual bool OnConfigChanged(bool /*full*/) { return true; }
  virtual bool AfterConfigChanged(bool /*full*/) { return true; }
};
