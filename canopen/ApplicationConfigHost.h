// ApplicationConfigHost: the application as the project model sees it (ConfigHost): the
// info log, the problem check, the node status table and its lock, the network scan, busy
// state, undo snapshots and the change path, each passed on to the application.
#pragma once

#include "config/ConfigHost.h"

class Application;

class ApplicationConfigHost : public ConfigHost {
 public:
  explicit ApplicationConfigHost(Application* application) : myApplication(application) {}

  void Log(const char16_t* line) override;
  void ShowRefusal(const char16_t* why) override;
  bool CheckConfigProblems(bool warningsAllowed) override;
  uint32_t CountNodeProblems(CanOpenConfig* project, uint32_t nodeId, const uint32_t* codes,
                             uint32_t codeCount) override;
  bool TryLockNodeStatus() override;
  void LockNodeStatus() override;
  void UnlockNodeStatus() override;
  void ClearNodeStatusRow(uint32_t nodeId) override;
  void SetNodeStatusMissing(uint32_t nodeId) override;
  bool IsOnline() override;
  bool IsScanRunning() override;
  void SetScanRunning(bool running) override;
  // The model has set the running flag already: only the thread is started.
  bool StartNetworkScan() override;
  void BeginBusy() override;
  bool PushUndoSnapshot() override;
  bool AmendUndoSnapshot() override;
  bool OnConfigChanged(bool full) override;
  bool AfterConfigChanged(bool full) override;
  std::vector<std::u16string> UntitledWords() override;

  Application* myApplication;
};
