// The connection plug-in host: listing the plug-ins of Connections/, loading the selected one
// with its entry points, its settings block, connecting, sending and receiving with the
// host's checks, and its page in the set-up view.
#include "app/TEM_ConnectionHost.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
#include "app/RIV_View.h"
#include "app/TEM_Application.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_CommDtmView.h"
#include "platform/PLT_Theme.h"
#include "platform/PLT_Window.h"

namespace {

// An empty poll that came back sooner than this did not wait for the reply: the host then
// sleeps a little itself rather than polling again at once and taking a whole core.
constexpr auto kQuickPoll = std::chrono::microseconds(500);
constexpr auto kQuickPollPause = std::chrono::milliseconds(1);

std::mutex gCommandLineLock;
std::string gCommandLineOverride;
bool gCommandLineOverridden = false;

template <typename F>
F Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

// Loads a library of the program's folder by its absolute path, never by a bare name that
// the loader would search for elsewhere. Null when the path cannot be made absolute or the
// library does not load.
HMODULE LoadFromProgramFolder(const char* relativePath) {
  const char* absolute = DYX_AbsolutePathA(relativePath);
  if (!absolute || absolute[0] != '/') return nullptr;
  std::string path(absolute);
  // The loader would wait forever on a named pipe: only a regular file is loaded.
  int fd = DYX_OpenRegularFile(path.c_str());
  if (fd < 0) return nullptr;
  close(fd);
  std::u16string wide = DYX_FromUtf8(path.c_str());
  return LoadLibrary(wide.c_str());
}

// Runs call on a thread of its own and waits at most timeoutMs for it to return: a plug-in's
// start call that never returns must not keep the program from starting. False when it
// has not returned by then; the thread is left to itself (it may never end), so call owns
// through its captures whatever it writes. Without a thread the call is made here.
bool ReturnsWithin(uint32_t timeoutMs, std::function<void()> call) {
  struct Done {
    std::mutex lock;
    std::condition_variable signal;
    bool finished = false;
  };
  auto done = std::make_shared<Done>();
  std::thread worker;
  try {
    worker = std::thread([done, call] {
      DYX_SetThreadName("plugin-start");
      call();
      std::lock_guard<std::mutex> guard(done->lock);
      done->finished = true;
      done->signal.notify_all();
    });
  } catch (...) {
    call();
    return true;
  }
  bool finished;
  {
    std::unique_lock<std::mutex> guard(done->lock);
    finished = done->signal.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return done->finished; });
  }
  if (finished) {
    worker.join();
  } else {
    worker.detach();
  }
  return finished;
}

// A plug-in whose start call did not return: RIV_LOC_ERR_CONNECTION_NOT_VALID with its file
// and what it did not return from, logged.
void ReportHung(const char* path, const char* entryPoint, uint32_t timeoutMs) {
  char detail[DYX_PathCapacity + 96];
  std::snprintf(detail, sizeof detail, "%s: %s did not return within %u ms", path, entryPoint, unsigned(timeoutMs));
  DYX_SetFileErrorA(RIV_LOC_ERR_CONNECTION_NOT_VALID, detail, true);
}

// Terminates the texts a plug-in filled, whatever it wrote into the last unit.
void TerminateInfo(TEM_ConnectionInfo* info) {
  info->myName[TEM_CONNECTION_NAME_CHARS - 1] = 0;
  info->myId[TEM_CONNECTION_ID_CHARS - 1] = 0;
}

TEM_ConnectionData* FindConnectionData(TEM_ApplicationSettings* settings, const char* id) {
  for (TEM_ConnectionData* record : settings->myConnectionSettings)
    if (std::strcmp(record->myId.myText, id) == 0) return record;
  return nullptr;
}

}  // namespace

// ---- Command line ----

bool TEM_WantsComLog(const char* commandLine) {
  return commandLine && std::strstr(commandLine, TEM_ComLogSwitch) != nullptr;
}

const char* TEM_ProcessCommandLine() {
  {
    std::lock_guard<std::mutex> lock(gCommandLineLock);
    if (gCommandLineOverridden) return gCommandLineOverride.c_str();
  }
  // The arguments as the kernel keeps them, each ending in a zero byte; read once.
  static const std::string line = [] {
    std::string joined;
    if (FILE* file = std::fopen("/proc/self/cmdline", "rb")) {
      char chunk[4096];
      size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) joined.append(chunk, got);
      std::fclose(file);
    }
    while (!joined.empty() && joined.back() == 0) joined.pop_back();
    for (char& c : joined)
      if (c == 0) c = ' ';
    return joined;
  }();
  return line.c_str();
}

void TEM_SetProcessCommandLineForTest(const char* commandLine) {
  std::lock_guard<std::mutex> lock(gCommandLineLock);
  gCommandLineOverridden = commandLine != nullptr;
  gCommandLineOverride = commandLine ? commandLine : "";
}

// ---- Entry points ----

bool TEM_ConnectionApi::HasRequired() const {
  return myInitConnection && myShutdownConnection && myOpenConnection && (mySendData || mySendDataAddr) &&
         myReceiveData && myCloseConnection && myShowConnectionConfig && myResizeConnectionConfig &&
         myHideConnectionConfig && myGetConnectionData && mySetConnectionData && myUpdateConnection;
}

namespace {

TEM_ConnectionApi ResolveApi(HMODULE module) {
  TEM_ConnectionApi api;
  api.myInitConnection = Resolve<TEM_InitConnectionFn>(module, "TEM_InitConnection");
  api.myShutdownConnection = Resolve<TEM_ShutdownConnectionFn>(module, "TEM_ShutdownConnection");
  api.myOpenConnection = Resolve<TEM_OpenConnectionFn>(module, "TEM_OpenConnection");
  api.mySendData = Resolve<TEM_SendDataFn>(module, "TEM_SendData");
  api.mySendDataAddr = Resolve<TEM_SendDataFn>(module, "TEM_SendDataAddr");
  api.myReceiveData = Resolve<TEM_ReceiveDataFn>(module, "TEM_ReceiveData");
  api.myCloseConnection = Resolve<TEM_CloseConnectionFn>(module, "TEM_CloseConnection");
  api.myGetConnectionError = Resolve<TEM_GetConnectionErrorFn>(module, "TEM_GetConnectionError");
  api.myGetConnectionErrorString = Resolve<TEM_GetConnectionErrorStringFn>(module, "TEM_GetConnectionErrorString");
  api.myShowConnectionConfig = Resolve<TEM_ShowConnectionConfigFn>(module, "TEM_ShowConnectionConfig");
  api.myResizeConnectionConfig = Resolve<TEM_ResizeConnectionConfigFn>(module, "TEM_ResizeConnectionConfig");
  api.myHideConnectionConfig = Resolve<TEM_HideConnectionConfigFn>(module, "TEM_HideConnectionConfig");
  api.myGetConnectionData = Resolve<TEM_GetConnectionDataFn>(module, "TEM_GetConnectionData");
  api.mySetConnectionData = Resolve<TEM_SetConnectionDataFn>(module, "TEM_SetConnectionData");
  api.myUpdateConnection = Resolve<TEM_UpdateConnectionFn>(module, "TEM_UpdateConnection");
  api.mySelectLanguage = Resolve<TEM_SelectLanguageFn>(module, "TEM_SelectLanguage");
  return api;
}

}  // namespace

// ---- Listing and selection ----

bool TEM_Application::EnumerateConnections() {
  myConnections.DeleteAll();
  const char* pattern = DYX_AbsolutePathA(TEM_ConnectionsPattern);
  if (!pattern) return false;
  DYX_DirectoryListingA listing;
  if (!DYX_ListDirectoryA(&listing, pattern)) return false;
  for (const DYX_DirectoryEntryA* entry : listing) {
    if (entry->myIsDirectory) continue;
    std::string path = std::string(TEM_ConnectionsFolder) + entry->myName.Str();
    if (path.size() >= sizeof TEM_ConnectionInfo::myPath) continue;  // a name no path can hold
    if (std::find(myHungPlugins.begin(), myHungPlugins.end(), path) != myHungPlugins.end()) continue;
    HMODULE module = LoadFromProgramFolder(path.c_str());
    if (!module) continue;
    auto getInfo = Resolve<TEM_GetConnectionInfoFn>(module, "TEM_GetConnectionInfo");
    if (!getInfo) {
      FreeLibrary(module);
      continue;
    }
    auto* info = new (std::nothrow) TEM_ConnectionInfo();
    if (!info) {
      FreeLibrary(module);
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    std::memcpy(info->myPath, path.c_str(), path.size() + 1);
    // The plug-in fills buffers of the call's own, which outlive a call that never returns.
    auto filled = std::make_shared<TEM_ConnectionInfo>();
    if (!ReturnsWithin(myPluginStartTimeoutMs, [getInfo, filled] { getInfo(filled->myName, filled->myId); })) {
      delete info;
      ReportHung(path.c_str(), "TEM_GetConnectionInfo", myPluginStartTimeoutMs);
      myHungPlugins.push_back(path);  // still running: never unloaded
      continue;
    }
    std::memcpy(info->myName, filled->myName, sizeof info->myName);
    std::memcpy(info->myId, filled->myId, sizeof info->myId);
    TerminateInfo(info);
    if (!myConnections.Append(info)) {
      delete info;
      FreeLibrary(module);
      return false;
    }
    FreeLibrary(module);
  }
  return true;
}

const TEM_ConnectionInfo* TEM_Application::FindConnection(const char* id) const {
  for (const TEM_ConnectionInfo* info : myConnections)
    if (std::strcmp(info->myId, id) == 0) return info;
  return nullptr;
}

bool TEM_Application::SelectConnection(const char* requested) {
  TEM_ApplicationSettings* settings = ShellSettings();
  DYX_StaticAsciiString<TEM_CONNECTION_ID_CHARS> id;
  id.Assign(requested);
  if (!settings->mySelectedConnectionId.myText[0]) {
    if (myConnections.Count() == 0) {
      DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
      return false;
    }
    id.Assign(myConnections[0]->myId);
  }
  // The plug-in loaded already stays; only its settings block is taken.
  if (myConnectionModule && std::strcmp(settings->mySelectedConnectionId.myText, id.myText) == 0) {
    PullConnectionData();
    return true;
  }
  const TEM_ConnectionInfo* info = FindConnection(id.myText);
  if (!info) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  // One whose initialisation never returned stays broken for this run: no second call.
  if (std::find(myHungPlugins.begin(), myHungPlugins.end(), info->myPath) != myHungPlugins.end()) {
    ReportHung(info->myPath, "TEM_InitConnection", myPluginStartTimeoutMs);
    return false;
  }
  if (myConnectionModule) {
    // Plug-ins are switched offline; a connection still open belongs to the old one.
    if (myConnectionHandle.load()) Disconnect();
    PullConnectionData();
    UnloadConnection(true);
  }
  settings->mySelectedConnectionId.Assign(id.myText);

  HMODULE module = LoadFromProgramFolder(info->myPath);
  if (!module) {
    DYX_SetFileErrorA(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, info->myPath, true);
    return false;
  }
  TEM_ConnectionApi api = ResolveApi(module);
  auto setDebugFlags = Resolve<TEM_SetDebugFlagsFn>(module, "TEM_SetDebugFlags");
  if (!api.HasRequired()) {
    FreeLibrary(module);
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  auto initialised = std::make_shared<bool>(false);
  TEM_InitConnectionFn init = api.myInitConnection;
  if (!ReturnsWithin(myPluginStartTimeoutMs, [init, initialised] { *initialised = init(); })) {
    ReportHung(info->myPath, "TEM_InitConnection", myPluginStartTimeoutMs);
    myHungPlugins.push_back(info->myPath);  // still running: never unloaded
    return false;
  }
  if (!*initialised) {
    FreeLibrary(module);
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  myConnectionApi = api;
  myConnectionModule = module;
  SetPluginErrorText(api.myGetConnectionErrorString);
  PushConnectionData();  // a block the plug-in refuses leaves it with its own settings
  if (api.mySelectLanguage) api.mySelectLanguage(settings->myLanguageId);
  if (setDebugFlags && TEM_WantsComLog(TEM_ProcessCommandLine())) {
    const char16_t* log = DYX_SpecialFolderFilePathW(DYX_FOLDER_DOCUMENTS, TEM_ComLogFolder, TEM_ComLogFileName);
    if (log) SwitchComLogOn(setDebugFlags, log);
  }
  return true;
}

void TEM_Application::SwitchComLogOn(TEM_SetDebugFlagsFn setDebugFlags, const char16_t* path) {
  std::u16string log = path;  // out of the path buffer
  TEM_GetConnectionErrorFn lastError = myConnectionApi.myGetConnectionError;
  // An error the call leaves as it was is an earlier call's, not the log's.
  uint32_t before = lastError ? lastError() : 0;
  setDebugFlags(TEM_ComLogFlags, DYX_ToUtf8(log.c_str()).c_str());
  uint32_t after = lastError ? lastError() : 0;
  if (after == 0 || after == before) return;
  // The user asked for the log (/COMLOG): the info log says why there is none.
  std::u16string line = DYX_GetText("LOC_ERROR");
  line += u": ";
  line += GetErrorText(after, log.c_str());
  LogLine(line.c_str());
}

bool TEM_Application::SelectSavedConnection() {
  TEM_ApplicationSettings* settings = ShellSettings();
  DYX_StaticAsciiString<TEM_CONNECTION_ID_CHARS> saved;
  saved.Assign(settings->mySelectedConnectionId.myText);
  // The saved plug-in first, then every listed one in order: one that does not load (an
  // entry point missing, its initialisation refused) is passed over. The first failure is
  // the one reported when none loads.
  uint32_t error = RIV_LOC_ERR_CONNECTION_NOT_VALID;
  DYX_StaticString<256> detail;
  bool failed = false;
  auto attempt = [&](const char* id) {
    if (SelectConnection(id)) return true;
    if (!failed) {
      error = DYX_GetLastError();
      detail = DYX_GetLastErrorText();
      failed = true;
    }
    return false;
  };
  if (saved.myText[0] && FindConnection(saved.myText) && attempt(saved.myText)) return true;
  for (int32_t i = 0; i < myConnections.Count(); ++i) {
    DYX_StaticAsciiString<TEM_CONNECTION_ID_CHARS> id;
    id.Assign(myConnections[i]->myId);
    if (saved.myText[0] && std::strcmp(id.myText, saved.myText) == 0) continue;  // tried first
    if (attempt(id.myText)) return true;
  }
  // None loads: the choice saved stays for the next start.
  settings->mySelectedConnectionId.Assign(saved.myText);
  DYX_SetLastError(error, detail.Text());
  return false;
}

void TEM_Application::UnloadConnection(bool viewsAlive) {
  if (mySetupWindow) {
    if (viewsAlive && mySetupView) {
      CloseView(mySetupView->myId);
    } else {
      // The views are gone (the shell is being destroyed): only the page and its window.
      HideConnectionConfig();
      SetWindowLongPtr(mySetupWindow, GWLP_USERDATA, 0);
      DestroyWindow(mySetupWindow);
      mySetupWindow = nullptr;
    }
  }
  if (!myConnectionModule) return;
  if (uint32_t handle = myConnectionHandle.exchange(0)) myConnectionApi.myCloseConnection(handle);
  myConnectionApi.myShutdownConnection();
  SetPluginErrorText(nullptr);  // no thread is inside the plug-in's texts after this
  myConnectionApi = TEM_ConnectionApi();
  FreeLibrary(myConnectionModule);
  myConnectionModule = nullptr;
}

void TEM_Application::ReportPluginError(uint32_t fallback) {
  uint32_t code = myConnectionApi.myGetConnectionError ? myConnectionApi.myGetConnectionError() : 0;
  // A plug-in that cannot say what failed still failed: the user sees the host's text.
  DYX_ReportError(code ? code : fallback);
}

// ---- Settings block ----

bool TEM_Application::PushConnectionData() {
  TEM_ApplicationSettings* settings = ShellSettings();
  const TEM_ConnectionData* record = FindConnectionData(settings, settings->mySelectedConnectionId.myText);
  if (!record || record->mySize == 0) return true;
  if (!myConnectionApi.mySetConnectionData) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  if (myConnectionApi.mySetConnectionData(record->myData, record->mySize)) return true;
  ReportPluginError(RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}

bool TEM_Application::PullConnectionData() {
  TEM_ApplicationSettings* settings = ShellSettings();
  if (!myConnectionApi.myGetConnectionData) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(DYX_Alloc(TEM_ConnectionDataMaxSize));
  if (!buffer) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  // The block saved before is replaced only by a good one: a plug-in that fails, or reports
  // more than the room it was given, loses the user nothing.
  uint32_t size = TEM_ConnectionDataMaxSize;
  bool ok = myConnectionApi.myGetConnectionData(buffer, &size);
  if (!ok) {
    ReportPluginError(RIV_LOC_ERR_CFG_NOT_VALID);
  } else if (size > TEM_ConnectionDataMaxSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    ok = false;
  }
  if (ok) {
    const char* id = settings->mySelectedConnectionId.myText;
    TEM_ConnectionData* record = FindConnectionData(settings, id);
    if (record) {
      ok = record->SetBlock(buffer, size);
    } else if ((record = new (std::nothrow) TEM_ConnectionData()) == nullptr) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      ok = false;
    } else {
      record->myId.Assign(id);
      ok = record->SetBlock(buffer, size) && settings->myConnectionSettings.Append(record);
      if (!ok) delete record;
    }
  }
  DYX_Free(buffer);
  return ok;
}

// ---- Connection ----

bool TEM_Application::Connect() {
  if (!myConnectionApi.myOpenConnection) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  uint32_t handle = myConnectionApi.myOpenConnection(0);
  if (!handle) {
    ReportPluginError(RIV_LOC_ERR_FAILED_TO_CONNECT);
    return false;
  }
  myConnectionHandle.store(handle);
  OnConnectionStateChanged(true);
  return true;
}

void TEM_Application::Disconnect() {
  OnConnectionStateChanged(false);
  // The handle goes first: a late exchange of a worker then finds no connection rather than
  // a closed one.
  uint32_t handle = myConnectionHandle.exchange(0);
  if (handle && myConnectionApi.myCloseConnection) myConnectionApi.myCloseConnection(handle);
}

bool TEM_Application::SendData(const uint8_t* data, uint32_t length) {
  TEM_SendDataFn send = myConnectionApi.mySendData;
  if (!send) {
    DYX_ReportError(TEM_ErrNoSendEntryPoint);
    return false;
  }
  uint32_t handle = myConnectionHandle.load();
  if (!handle) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  if (send(handle, data, length)) return true;
  ReportPluginError(RIV_LOC_ERR_COMM_FAILED_SEND);
  return false;
}

bool TEM_Application::ReceiveData(uint8_t* buffer, uint32_t* count) {
  uint32_t capacity = *count;
  *count = 0;
  uint32_t handle = myConnectionHandle.load();
  if (!handle) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  TEM_ReceiveDataFn receive = myConnectionApi.myReceiveData;
  if (!receive) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  // The first delivery that holds bytes is the whole reply; the plug-in's own reply time-out
  // ends the wait with a failure.
  while (capacity > 0) {
    uint32_t delivered = capacity;
    auto polled = std::chrono::steady_clock::now();
    if (!receive(handle, buffer, &delivered)) {
      ReportPluginError(RIV_LOC_ERR_COMM_FAILED_RECV);
      return false;
    }
    if (delivered > capacity) {
      // More than the room offered is no reply the host can take.
      DYX_ReportError(RIV_LOC_ERR_COMM_FAILED_RECV);
      return false;
    }
    if (delivered > 0) {
      *count = delivered;
      return true;
    }
    if (std::chrono::steady_clock::now() - polled < kQuickPoll)
      std::this_thread::sleep_for(kQuickPollPause);
    else
      std::this_thread::yield();
  }
  return true;
}

// ---- The plug-in's page and periodic work ----

bool TEM_Application::ShowConnectionConfig() {
  if (!myConnectionModule) return true;
  if (!mySetupView) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (mySetupWindow) return OpenView(mySetupView) != nullptr;  // shown already: to the front
  HWND window = OpenView(mySetupView);
  if (!window) return false;
  mySetupWindow = window;
  if (myConnectionApi.myShowConnectionConfig(ConnectionPageWidget())) return true;
  uint32_t code = myConnectionApi.myGetConnectionError ? myConnectionApi.myGetConnectionError() : 0;
  CloseView(mySetupView->myId);
  DYX_ReportError(code ? code : RIV_LOC_ERR_FAILED_TO_SHOW_GUI);
  return false;
}

void* TEM_Application::ConnectionPageWidget() const {
  return mySetupWindow && mySetupView ? mySetupView->PageWidget() : nullptr;
}

void TEM_Application::ResizeConnectionConfig() {
  if (myConnectionApi.myResizeConnectionConfig) myConnectionApi.myResizeConnectionConfig();
}

void TEM_Application::HideConnectionConfig() {
  if (myConnectionApi.myHideConnectionConfig) myConnectionApi.myHideConnectionConfig();
}

void TEM_Application::UpdateConnection() {
  if (myConnectionApi.myUpdateConnection) myConnectionApi.myUpdateConnection();
}

void TEM_Application::SelectPluginLanguage(uint32_t lcid) {
  if (myConnectionApi.mySelectLanguage) myConnectionApi.mySelectLanguage(lcid);
}

// ---- The Select connection view's choice ----

namespace {

const TEM_ConnectionInfo* RowInfo(TEM_Application* application, int32_t row) {
  if (row < 0 || row >= application->myConnections.Count()) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return nullptr;
  }
  return application->myConnections[row];
}

}  // namespace

int32_t TEM_ConnectionChoice::Begin(TEM_Application* application) {
  myInitialIndex = -1;
  myConfiguredIndex = -1;
  TEM_ApplicationSettings* settings = application->ShellSettings();
  for (int32_t row = 0; row < application->myConnections.Count(); ++row)
    if (std::strcmp(application->myConnections[row]->myId, settings->mySelectedConnectionId.myText) == 0) {
      myInitialIndex = row;
      break;
    }
  return myInitialIndex;
}

bool TEM_ConnectionChoice::Ok(TEM_Application* application, int32_t row) {
  const TEM_ConnectionInfo* info = RowInfo(application, row);
  return info && application->SelectConnection(info->myId);
}

bool TEM_ConnectionChoice::Configure(TEM_Application* application, int32_t row) {
  const TEM_ConnectionInfo* info = RowInfo(application, row);
  if (!info) return false;
  myConfiguredIndex = row;
  return application->SelectConnection(info->myId) && application->ShowConnectionConfig();
}

bool TEM_ConnectionChoice::Cancel(TEM_Application* application) {
  bool ok = true;
  if (myConfiguredIndex != -1 && myInitialIndex != -1 && myConfiguredIndex != myInitialIndex) {
    const TEM_ConnectionInfo* info = RowInfo(application, myInitialIndex);
    ok = info && application->SelectConnection(info->myId);
  }
  myConfiguredIndex = -1;
  return ok;
}
