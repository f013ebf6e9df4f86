// ApplicationConfigHost: the application as the project model sees it (ConfigHost): the
// info log, the problem check, the node status table's rows, a description assigned (the
// application decides what follows online), undo snapshots and the change path, each passed
// on to the application.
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
  void UnlockNodeStatus() override;
  void ClearNodeStatusRow(uint32_t nodeId) override;
  void OnDescriptionAssigned(uint32_t nodeId) override;
  bool PushUndoSnapshot() override;
  bool AmendUndoSnapshot() override;
  bool OnConfigChanged(bool full) override;
  bool AfterConfigChanged(bool full) override;
  std::vector<std::u16string> UntitledWords() override;

  Application* myApplication;
};
