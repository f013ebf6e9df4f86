// Application: construction and shut-down, the chain's operations, the info log, the problem
// check and the project refresh.
#include "canopen/Application.h"

#include <cstdarg>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_UserCommand.h"
#include "app/RIV_View.h"
#include "eds/EdsRepository.h"
#include "config/ProjectSchema.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/ApplicationViews.h"

namespace {

// The living applications; the last one to go deletes the EDS repository.
std::atomic<int32_t> theLivingApplications{0};

// The info log takes lines of at most 511 characters.
constexpr size_t kLogLineCapacity = 512;

bool RunSetNetworkOperational(TEM_Application* application) {
  return static_cast<Application*>(application)->SetNetworkOperational();
}
bool RunSetNetworkPreOperational(TEM_Application* application) {
  return static_cast<Application*>(application)->SetNetworkPreOperational();
}
bool RunResetNetwork(TEM_Application* application) {
  return static_cast<Application*>(application)->ResetNetwork();
}
bool RunNetworkScan(TEM_Application* application) {
  return static_cast<Application*>(application)->StartNetworkScan();
}

// The network commands of the Tools menu: the key is menu text and tooltip; group 1 the NMT
// commands, group 2 the scan.
struct NetworkCommand {
  int32_t myId;
  const char* myKey;
  int32_t myBitmap;
  int32_t myGroup;
  RIV_UserCommandCallback myHandler;
};
constexpr NetworkCommand kNetworkCommands[] = {
    {UserCommandNmtOperational, "LOC_NMT_SET_NETWORK_OPERATIONAL", 150, 1, RunSetNetworkOperational},
    {UserCommandNmtPreOperational, "LOC_NMT_SET_NETWORK_PRE_OPERATIONAL", 151, 1, RunSetNetworkPreOperational},
    {UserCommandNmtResetNetwork, "LOC_NMT_RESET_NETWORK", 152, 1, RunResetNetwork},
    {UserCommandNetworkScan, "LOC_NETWORK_SCAN", 153, 2, RunNetworkScan},
};

}  // namespace

Application::Application() : myGuiThread(std::this_thread::get_id()) {
  myConfig = &myProjectLink;
  UseSettings(&myVeluntSettings);
  ++theLivingApplications;
  // The Line Listener and object access views stay usable during a download.
  if (myProgressView) myProgressView->myFlags &= ~ViewFlagModal;
}

Application::~Application() {
  // The views belonged to the parts of the object already gone.
  myViews = nullptr;
  EndOnlineWork();
  // The project type outlives the application in the registry: it no longer reports here.
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  auto* root = registry ? dynamic_cast<ProjectRootType*>(registry->Lookup("RIV_Config")) : nullptr;
  if (root && root->myReadLog == &myConfigHost) root->myReadLog = nullptr;
  if (--theLivingApplications == 0) EdsRepository::Destroy();
  if (gCurrentApplication == this) gCurrentApplication = nullptr;
}

// ---- Virtual operations ----

void Application::ShowError(uint32_t code, const char16_t* detail, RIV_View* owner, int32_t spare) {
  if (!IsShownError(code)) return;
  // The last error (code 0) is shown with its detail and the system's reason.
  bool last = code == 0;
  if (last) code = DYX_GetLastError();
  DYX_StaticString<512> full;
  full.Assign(last ? GetErrorText(0, nullptr) : GetErrorText(code, detail));
  if (!full.Text()[0]) return;
  // The log has what the box shows (a file's name and the system's reason with it), cut to
  // a log line rather than lost.
  std::u16string line = DYX_GetText("LOC_ERROR");
  line += u": ";
  line += full.Text();
  if (line.size() >= kLogLineCapacity) line.resize(kLogLineCapacity - 1);
  // A plug-in's pass-over has its line in the log already.
  if (!IsPassOverSaid()) LogLine(line.c_str());
  ShowMessageBox(full.Text(), owner, spare);
}

DYX_ReflectionClassType* Application::CreateConfigType() { return CreateApplicationProjectType(); }

bool Application::RegisterConfigTypes(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType* settingsType) {
  if (!RegisterApplicationSchema(projectType, settingsType, &myVeluntSettings)) return false;
  // What a project file read drops or cannot resolve goes to the info log.
  if (auto* root = dynamic_cast<ProjectRootType*>(projectType)) root->myReadLog = &myConfigHost;
  return true;
}

bool Application::OnConfigChanged(bool full) {
  myProblemListValid = false;
  if (myViews) {
    myViews->RefreshCurrentTab(full);
    myViews->RefillObjectAccessTree();
  }
  return true;
}

bool Application::GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) {
  return GetApplicationErrorTable(table, count);
}

void Application::OnConnectionStateChanged(bool online) {
  if (!online) {
    if (myNetworkScan.myRunning.load()) EndBusy();
    // Both are asked first, so that neither starts another exchange while the other ends.
    // Their exchanges have ended with the connection, and every other wait of theirs ends
    // with the stop: joining them is prompt.
    myNetworkScan.RequestStop();
    myNetworkStatus.RequestStop();
    WakeBootWaits();
    myNetworkScan.Join();
    myNetworkStatus.Join();
    myNetworkScan.myRunning = false;
  }
  for (CanOpenDevice* device : myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_UNKNOWN;
  if (myViews) myViews->OnOnlineStateChanged();
  // The status thread talks over the connection just made, and only over it.
  if (online) myNetworkStatus.Start(CurrentConnection());
}

void Application::EndOnlineWork() {
  // Offline first: every exchange ends at once (a plug-in stuck in a call is passed over
  // by its limit); then every worker is stopped and joined, each at once.
  if (CurrentConnection()) Disconnect();
  myNetworkScan.Stop();
  myNetworkStatus.Stop();
  myStatus.myCancel.request_stop();
  myWorker.Stop();
  myNmtWorker.Stop();
}

bool Application::SetupAfterCreate() {
  if (!myNetworkStatus.myTableLock) {
    DYX_ReportError(APP_ERR_WIN_INIT);
    return false;
  }
  // The window does not wait for older repository copies: they are read meanwhile.
  if (!gEdsRepository && !EdsRepository::Create(nullptr, EDS_LOAD_FOR_START)) return false;
  // A description removed from the repository stays with the project while nodes use it.
  if (!gEdsRepository->myProjectHost) gEdsRepository->myProjectHost = &myProject;
  for (const NetworkCommand& command : kNetworkCommands)
    if (!AddUserCommand(command.myKey, command.myKey, command.myId, command.myHandler, command.myBitmap,
                        command.myGroup, ViewFlagOnline))
      return false;
  return true;
}

void Application::Tick() {
  // What the workers handed over since the last tick reaches the log and the progress view
  // first, before the lines this tick adds.
  DeliverWords();
  // Descriptions of repository copies read since the start join the catalog, and nodes
  // without a description are matched against them.
  if (gEdsRepository && gEdsRepository->IsLoading() && gEdsRepository->AdoptLoadedCopies() > 0) RefreshProject(false);
  // Once the start's copies are all in, the info log says which were not read, and why.
  if (gEdsRepository && gEdsRepository->TakeLoadReport())
    for (const EdsSkippedCopy* skipped : gEdsRepository->mySkippedCopies)
      LogLine(EdsSkippedCopyLine(*skipped, GetErrorText(skipped->myError, nullptr)).c_str());
  if (myNmtPending && !myNmtRunning.load()) FinishNmtCommand();
  if (IsConnected()) {
    if (myNetworkScan.myRunning.load())
      OnScanFinished();
    else
      MergeNodeStatus();
  }
  if (myRefreshPending.exchange(false)) {
    // An upload's values are stored here, on the GUI thread, all of them or none.
    if (StoreUploadedValues())
      RunChangePathWithRebuild();
    else
      ShowError(0, nullptr, nullptr, 0);
  }
}

// ---- Services ----

void Application::Log(const char16_t* format, ...) {
  if (!format) return;
  char16_t line[kLogLineCapacity];
  va_list args;
  va_start(args, format);
  bool fits = DYX_FormatWideV(line, kLogLineCapacity, format, args);
  va_end(args);
  if (fits) LogLine(line);
}

void Application::LogLine(const char16_t* line) {
  if (line && myViews) myViews->AddLogMessage(line);
}

bool Application::CheckConfigProblems(bool warningsAllowed) {
  bool passes = false;
  return RunConfigCheck(warningsAllowed, &passes) && passes;
}

bool Application::RunConfigCheck(bool warningsAllowed, bool* passes) {
  *passes = false;
  if (!myProblemListValid.load()) {
    myChecker.myConfig = &myProject;
    if (!myChecker.RunAndSort()) return false;
    myProblemListValid = true;
  }
  *passes = myChecker.Passes(warningsAllowed);
  return true;
}

void Application::RefreshProject(bool skipMatching) {
  bool assigned = false;
  if (!skipMatching) {
    for (CanOpenDevice* device : myProject.myNodes) {
      if (device->myEds) continue;
      EdsFile* eds = myProject.FindBestEds(device->myIdentityData);
      if (!eds) continue;
      device->SetEds(&myConfigHost, eds, nullptr);
      assigned = true;
    }
  }
  if (myProject.myNodes.Count() == 0 || !assigned) {
    if (myViews) myViews->RefreshCurrentTab(true);
  } else {
    RunChangePathWithRebuild();
  }
  if (myViews) myViews->RefreshCatalog();
}

// The project's list of used descriptions anew, then the change path with an undo snapshot.
bool Application::RunChangePathWithRebuild() {
  if (!myProject.RebuildProjectEdsFiles()) return false;
  return RunChangePath(true);
}
