// ApplicationConfigHost: the project model's calls passed on to the application.
#include "canopen/ApplicationConfigHost.h"

#include "core/DYX_Lock.h"
#include "config/CanOpenConfig.h"
#include "app/RIV_Language.h"
#include "canopen/Application.h"

// Holds no state beyond the application pointer, so most calls are plain forwards; the problem
// count and the node status lock are where a choice is made. A true from TryLockNodeStatus has to
// be matched by one UnlockNodeStatus.
void ApplicationConfigHost::Log(const char16_t* line) { myApplication->LogLine(line); }

void ApplicationConfigHost::ShowRefusal(const char16_t* why) { myApplication->ShowMessageBox(why, nullptr, 0); }

bool ApplicationConfigHost::CheckConfigProblems(bool warningsAllowed) {
  return myApplication->CheckConfigProblems(warningsAllowed);
}

uint32_t ApplicationConfigHost::CountNodeProblems(CanOpenConfig* project, uint32_t nodeId, const uint32_t* codes,
                                                  uint32_t codeCount) {
  // Identity, not content, decides: only the application's own project object uses the shared
  // checker, whose findings are refreshed first.
  if (project == &myApplication->myProject) {
    myApplication->CheckConfigProblems(true);
    return myApplication->myChecker.CountNodeProblems(nodeId, codes, codeCount);
  }
  // Any other project gets a checker of its own, so the application's findings stay as they are.
  ConfigChecker checker;
  checker.myConfig = project;
  // A failed run also gives 0, which the caller cannot tell from a node without problems.
  if (!checker.RunAndSort()) return 0;
  return checker.CountNodeProblems(nodeId, codes, codeCount);
}

bool ApplicationConfigHost::TryLockNodeStatus() {
  DYX_Lock* lock = myApplication->myNetworkStatus.myTableLock;
  // Does not wait; false means either that the lock is taken or that none exists.
  return lock && lock->TryEnter();
}

void ApplicationConfigHost::UnlockNodeStatus() {
  if (DYX_Lock* lock = myApplication->myNetworkStatus.myTableLock) lock->Leave();
}

void ApplicationConfigHost::ClearNodeStatusRow(uint32_t nodeId) { myApplication->myNetworkStatus.ClearRow(nodeId); }

void ApplicationConfigHost::OnDescriptionAssigned(uint32_t nodeId) { myApplication->OnDescriptionAssigned(nodeId); }

bool ApplicationConfigHost::PushUndoSnapshot() { return myApplication->PushUndoSnapshot(true); }

bool ApplicationConfigHost::AmendUndoSnapshot() { return myApplication->AmendUndoSnapshot(true); }

bool ApplicationConfigHost::OnConfigChanged(bool full) { return myApplication->OnConfigChanged(full); }

bool ApplicationConfigHost::AfterConfigChanged(bool full) { return myApplication->AfterConfigChanged(full); }

std::vector<std::u16string> ApplicationConfigHost::UntitledWords() {
  return RIV_Language::TextInEveryLanguage(gLanguageList, kUntitledProjectKey);
}
