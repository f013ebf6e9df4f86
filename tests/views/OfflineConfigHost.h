// OfflineConfigHost: the config host of the views' tests, benchmarks and demo programs: an
// application that is offline, runs no scan, holds no node status and finds no problems.
// Whoever derives from it answers the calls it watches (the log, the undo snapshot, the
// change path).
#pragma once

#include <cstdint>

#include "config/ConfigHost.h"

class OfflineConfigHost : public ConfigHost {
 public:
  void Log(const char16_t*) override {}
  bool CheckConfigProblems(bool) override { return true; }
  uint32_t CountNodeProblems(CanOpenConfig*, uint32_t, const uint32_t*, uint32_t) override { return 0; }
  bool TryLockNodeStatus() override { return true; }
  void UnlockNodeStatus() override {}
  void ClearNodeStatusRow(uint32_t) override {}
  void OnDescriptionAssigned(uint32_t) override {}
  bool PushUndoSnapshot() override { return true; }
};
