// TEM_Application's commands: the deferred queue that window procedures fill and the host
// tick drains, and the dispatcher with the unsaved-changes question and its routing:
//   32802..61473  user commands (RIV_UserCommandBase + id) with a callback
//   4130..32801   open the view whose id is the command id - 4130
//   4099 + i      recent file i (i below the number of recent files)
//   61472         the project summary
//   4096..4129    the shell's own commands (ShellCommandType)
// Anything else records RIV_LOC_ERR_INTERNAL.
#include "app/TEM_Application.h"

#include <algorithm>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_View.h"
#include "app/TEM_ApplicationSettings.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Loop.h"

namespace {

static_assert(ShellCommandRecentFile + TEM_MaxRecentFiles <= ShellCommandSave, "recent-file ids reach Save");

bool IsRecentFileCommand(int32_t id, int32_t recentCount) {
  return id >= ShellCommandRecentFile && id < ShellCommandRecentFile + recentCount;
}

}  // namespace

// ---- The deferred queue ----

bool TEM_Application::PostDeferredCommand(int32_t value, DeferredCommandType kind, bool noDuplicate) {
  if (!myDeferredLock) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  DYX_LockScope lock(myDeferredLock);
  if (noDuplicate)
    for (const DeferredCommand& queued : myDeferredCommands)
      if (queued.myKind == kind && queued.myValue == value) return true;
  DeferredCommand command;
  command.myKind = kind;
  command.myValue = value;
  if (!myDeferredCommands.Append(command)) return false;
  // The window asked to close while a connect runs: it closes once the connect has ended.
  bool closes = kind == DeferredCommandExit || (kind == DeferredCommandCloseView && myMainView && value == myMainView->myId) ||
                (kind == DeferredCommandExecute && value == ShellCommandExit);
  if (closes && myConnecting) SayCloseWaitsForConnect();
  return true;
}

void TEM_Application::SayCloseWaitsForConnect() {
  if (myCloseWaitSaid) return;
  myCloseWaitSaid = true;
  BeginBusy();  // ended with the connect
  LogLine(DYX_GetText("RIV_LOC_CLOSE_WAITS_FOR_CONNECT"));
}

void TEM_Application::ProcessDeferredCommands() {
  // The lock is held only while a record is taken out: a command may open a modal box or
  // dialog whose window procedures queue more, and those run in this same pass.
  while (myDeferredLock) {
    DeferredCommand command;
    {
      DYX_LockScope lock(myDeferredLock);
      if (myDeferredCommands.Count() == 0) break;
      command = myDeferredCommands[0];
      myDeferredCommands.RemoveAt(0);
    }
    switch (command.myKind) {
      case DeferredCommandExecute:
        // Queued while another command ran (a connect): it runs only if it still may.
        if (IsCommandEnabled(command.myValue)) ExecuteOrShowError(command.myValue);
        break;
      case DeferredCommandCloseView:
        CloseView(command.myValue);
        break;
      case DeferredCommandExit:
        if (command.myValue != DeferredExitWithoutQuestion) {
          ExecuteOrShowError(ShellCommandExit);
          break;
        }
        // The end a signal asks for: what the project holds unsaved is kept at the end as
        // a recovery copy, not asked about.
        myEndedBySignal = true;
        if (!RunShellCommand(ShellCommandExit)) PostQuitMessage(0);  // the program ends all the same
        break;
      default:
        break;
    }
  }
  // The toolbar publishes a clicked button for one tick.
  if (myToolbar && myToolbar->myClickedId != -1 && IsCommandEnabled(myToolbar->myClickedId))
    ExecuteOrShowError(myToolbar->myClickedId);
  // A desktop opener that ended with a failure (the page, help or address it was given
  // stays unshown) is said once, after the busy cursor it showed is gone.
  FollowShellOpeners();
  std::u16string failed;
  while (DYX_TakeFailedShellOpen(&failed)) SayNoProgramFor(failed.c_str());
  UpdateConnection();
}

bool TEM_Application::ExecuteOrShowError(int32_t id) {
  if (ExecuteCommand(id)) return true;
  ShowError(0, nullptr, nullptr, 0);
  return false;
}

// ---- The dispatcher ----

int32_t TEM_Application::RecentFileCount() const {
  return std::min(ShellSettings()->myRecentFiles.Count(), TEM_MaxRecentFiles);
}

bool TEM_Application::ExecuteCommand(int32_t id) {
  // A recent file is taken by its place before the question: saving first moves the list.
  DYX_StaticString<512> recentFile;
  bool recent = IsRecentFileCommand(id, RecentFileCount());
  if (recent) recentFile = ShellSettings()->myRecentFiles[id - ShellCommandRecentFile];
  bool drop = false;
  if (!AskAboutUnsavedChanges(id, &drop)) return false;
  if (drop) return true;
  if (id >= RIV_UserCommandBase && id <= RIV_LastUserCommandId && RunUserCommand(id, &drop)) return drop;
  if (id >= ShellCommandOpenView && id < RIV_UserCommandBase) {
    RIV_View* view = FindView(id - ShellCommandOpenView);
    if (view) return OpenView(view) != nullptr;
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (recent) return OpenProject(recentFile.myText);
  if (id == ShellCommandProjectSummary) return RunProjectSummary();
  return RunShellCommand(id);
}

bool TEM_Application::AskAboutUnsavedChanges(int32_t id, bool* drop) {
  *drop = false;
  bool asks = id == ShellCommandNew || id == ShellCommandOpen || id == ShellCommandOpenDropped ||
              id == ShellCommandExit || id == ShellCommandUpload || IsRecentFileCommand(id, RecentFileCount());
  if (!asks || !HasUnsavedChanges()) return true;
  int32_t answer = ShowQuestion(DYX_GetText("RIV_LOC_WARNING"), DYX_GetText("RIV_LOC_CONFIG_NEEDS_SAVE"));
  if (answer == QuestionCancel) {
    *drop = true;
    return true;
  }
  if (answer != QuestionYes) return true;
  DYX_SetLastError(0);
  if (!ExecuteCommand(ShellCommandSave)) return false;
  // A cancelled save dialog drops the command that asked.
  *drop = DYX_GetLastError() == RIV_LOC_ERR_USER_ABORT;
  return true;
}

bool TEM_Application::RunUserCommand(int32_t id, bool* result) {
  for (RIV_UserCommand* command : myUserCommands) {
    if (command->myId + RIV_UserCommandBase != id || !command->myCallback) continue;
    *result = command->myCallback(this);
    return true;
  }
  return false;
}

bool TEM_Application::RunProjectSummary() {
  if (!myMainView) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  BeginBusy();
  PrintDocument* document = NewPrintDocument();
  char16_t fileName[512] = {};
  // A page that no program opens is said, and kept, not written silently.
  bool ok = document && myMainView->FillPrintDocument(document) && WriteProjectSummary(document, fileName) &&
            OpenWithDesktop(fileName);
  if (document) DeletePrintDocument(document);
  EndBusy();
  return ok;
}

bool TEM_Application::AskAndOpen() {
  char16_t fileName[512];
  if (!AskFileName(fileName, true)) return DYX_GetLastError() == RIV_LOC_ERR_USER_ABORT;
  return OpenProject(fileName);
}

bool TEM_Application::AskAndSave() {
  char16_t fileName[512];
  if (!AskFileName(fileName, false)) return DYX_GetLastError() == RIV_LOC_ERR_USER_ABORT;
  return SaveProject(fileName);
}

bool TEM_Application::RunConnect() {
  BeginBusy();
  // A failed connect has no connection of its own to close; one open before is not its own.
  bool connected = Connect();
  if (!connected || !IsConnected()) {
    {
      DYX_LastErrorKeeper keep;  // the connection's failure is what the user sees
      UpdateCommandStates();
    }
    EndBusy();
    return connected;
  }
  if (!UpdateCommandStates()) {
    ExecuteOrShowError(ShellCommandDisconnect);
    EndBusy();
    return false;
  }
  EndBusy();
  return true;
}

bool TEM_Application::RunDisconnect() {
  BeginBusy();
  Disconnect();
  bool ok = UpdateCommandStates();
  EndBusy();
  return ok;
}

bool TEM_Application::RunHelp() {
  if (!myMainView || !myMainView->myDialog) return true;
  // Help that no program shows is said, as for the summary.
  if (!myHelpFileName.IsEmpty())
    return HtmlHelp(myMainView->myDialog->myWindow, myHelpFileName.Text(), HH_DISPLAY_TOPIC, 0) != nullptr;
  return OpenWithDesktop(mySupportAddress);
}

bool TEM_Application::OpenWithDesktop(const char16_t* target) {
  if (DYX_ShellOpen(target)) return true;
  // The opener itself could not be started: there is no program to show anything.
  SayNoProgramFor(target);
  return true;
}

void TEM_Application::SayNoProgramFor(const char16_t* target) {
  std::u16string name = target ? target : u"";
  size_t folder = DYX_WLen(mySummaryFolder);
  bool summary = folder > 0 && name.compare(0, folder, mySummaryFolder) == 0 && name.size() > folder &&
                 name[folder] == u'/';
  // A summary page the user could not look at is not removed at exit: the user may open it
  // from where the message says it is.
  if (summary) mySummaryKept = true;
  const char16_t* args[1] = {name.c_str()};
  char16_t text[1024];
  const char* key = summary ? "LOC_SUMMARY_NO_PROGRAM" : "LOC_SHELL_NO_PROGRAM";
  if (!DYX_GlobalLocalization || !DYX_GlobalLocalization->FormatText(key, args, 1, text, 1024)) return;
  LogLine(text);
  ShowMessageBox(text, myMainView, 0);
}

void TEM_Application::FollowShellOpeners() {
  const DYX_ShellOpenerCounts openers = DYX_GetShellOpenerCounts();
  if (openers.myStarted != myOpenersSeen) {
    myOpenersSeen = openers.myStarted;
    myOpenerBusySince = GetTickCount();
    if (openers.myRunning > 0 && !myOpenerBusy) {
      myOpenerBusy = true;
      BeginBusy();
    }
  }
  if (!myOpenerBusy) return;
  if (openers.myRunning > 0 && GetTickCount() - myOpenerBusySince < TEM_OpenerBusyMs) return;
  myOpenerBusy = false;
  EndBusy();
}

bool TEM_Application::RunShellCommand(int32_t id) {
  switch (id) {
    case ShellCommandNew:
      return NewProject();
    case ShellCommandOpen:
      return AskAndOpen();
    case ShellCommandOpenDropped:
      if (!myDroppedFileName) break;
      return OpenProject(myDroppedFileName);
    case ShellCommandSave:
      if (myCurrentFileName[0]) return SaveProject(myCurrentFileName);
      return AskAndSave();
    case ShellCommandSaveAs:
      return AskAndSave();
    case ShellCommandExit:
      // Offline first, while the views and the info log are there: the workers end, and a
      // plug-in that holds one of them is passed over with its reason said.
      if (IsConnected()) {
        Disconnect();
        LogPassedOver();
      }
      RemoveSummaryFolder();
      myToolbar = nullptr;
      return CloseView(myMainView ? myMainView->myId : 0);
    case ShellCommandUndo:
      return Undo();
    case ShellCommandRedo:
      return Redo();
    case ShellCommandConnect:
      return RunConnect();
    case ShellCommandDisconnect:
      return RunDisconnect();
    case ShellCommandUpload:
      return OnUploadCommand();
    case ShellCommandDownload:
      return OnDownloadCommand();
    case ShellCommandSelectConnection:
      if (!mySelectConnectionView) break;
      return OpenView(mySelectConnectionView) != nullptr;
    case ShellCommandHelp:
      return RunHelp();
    case ShellCommandAbout:
      if (!myAboutView) break;
      return OpenView(myAboutView) != nullptr;
    default:
      break;
  }
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
  return false;
}

bool TEM_Application::OnUploadCommand() { return StartTransfer(true); }

bool TEM_Application::OnDownloadCommand() { return StartTransfer(false); }

bool TEM_Application::StartTransfer(bool upload) {
  if (!IsConnected()) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  if (!myProgressView) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // While the progress view is open its parent, the main view, is disabled: one operation
  // at a time.
  if (!OpenView(myProgressView)) return false;
  return upload ? StartUpload() : StartDownload();
}
