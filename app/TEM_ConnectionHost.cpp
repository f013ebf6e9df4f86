// The connection plug-in host: listing the plug-ins of Connections/, loading the selected one
// with its entry points, its settings block, connecting, sending and receiving with the
// host's checks, and its page in the set-up view.
#include "app/TEM_ConnectionHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/RIV_View.h"
#include "app/TEM_Application.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_CommDtmView.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Theme.h"
#include "platform/PLT_Window.h"

extern char** environ;

namespace {

std::mutex gCommandLineLock;
std::string gCommandLineOverride;
bool gCommandLineOverridden = false;

template <typename F>
F Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

// The absolute path of a library of the program's folder, never a bare name that the loader
// would search for elsewhere; empty when the path cannot be made absolute or is no regular
// file (the loader would wait forever on a named pipe).
std::string ProgramFolderLibrary(const char* relativePath) {
  const char* absolute = DYX_AbsolutePathA(relativePath);
  if (!absolute || absolute[0] != '/') return std::string();
  std::string path(absolute);
  int fd = DYX_OpenRegularFile(path.c_str());
  if (fd < 0) return std::string();
  close(fd);
  return path;
}

// Loads a library of the program's folder by its absolute path; null when it does not load.
HMODULE LoadFromProgramFolder(const char* relativePath) {
  std::string path = ProgramFolderLibrary(relativePath);
  if (path.empty()) return nullptr;
  std::u16string wide = DYX_FromUtf8(path.c_str());
  return LoadLibrary(wide.c_str());
}

// The program's helper that lists one plug-in in a process of its own, beside the running
// program; empty when it is not there.
const std::string& ListingHelper() {
  static const std::string helper = [] {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    std::string path(self, size_t(n));
    path.resize(path.rfind('/') + 1);
    path += "zek_plugin_info";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
  }();
  return helper;
}

enum class Listing { Listed, NotAPlugin, PassedOver, NoHelper };

// Lists the library (absolute path) in a child process that loads it and asks it for its
// name and id: a plug-in that crashes, or does not return within timeoutMs (the child is
// killed then), costs only that process. PassedOver with *reason naming the plug-in (path,
// as listed) and what went wrong; NotAPlugin for a library that does not load or lacks
// TEM_GetConnectionInfo; NoHelper when the child cannot be started.
Listing ListInChild(const std::string& library, const std::string& path, uint32_t timeoutMs,
                    TEM_ConnectionInfo* info, std::string* reason) {
  const std::string& helper = ListingHelper();
  if (helper.empty()) return Listing::NoHelper;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Listing::NoHelper;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(library.c_str()), nullptr};
  pid_t child = -1;
  int spawned = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return Listing::NoHelper;
  }
  // The name's and the id's buffers, as the plug-in filled them.
  std::string bytes;
  const size_t expected = sizeof info->myName + sizeof info->myId;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pending{out[0], POLLIN, 0};
    int ready = poll(&pending, 1, int(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[512];
    ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;  // the child closed its end: it ends now
      break;
    }
    if (bytes.size() < expected) bytes.append(chunk, size_t(got));
  }
  close(out[0]);
  // The child ends once its output is whole; it is given the rest of its time for that.
  int status = 0;
  pid_t done = 0;
  for (;;) {
    done = waitpid(child, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done != 0 || !ended || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    *reason = PluginLibrary::OverrunReason(path, "TEM_GetConnectionInfo", timeoutMs);
    return Listing::PassedOver;
  }
  if (WIFSIGNALED(status)) {
    *reason = path + ": TEM_GetConnectionInfo crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    return Listing::PassedOver;
  }
  int code = WEXITSTATUS(status);
  if (code == 2 || code == 3) return Listing::NotAPlugin;
  if (code != 0 || bytes.size() != expected) {
    *reason = path + ": TEM_GetConnectionInfo crashed (exit code " + std::to_string(code) + ")";
    return Listing::PassedOver;
  }
  std::memcpy(info->myName, bytes.data(), sizeof info->myName);
  std::memcpy(info->myId, bytes.data() + sizeof info->myName, sizeof info->myId);
  return Listing::Listed;
}

// A plug-in passed over: RIV_LOC_ERR_CONNECTION_NOT_VALID with the reason (its file and what
// it did not return from), logged.
void ReportPassedOver(const std::string& reason) {
  DYX_SetFileErrorA(RIV_LOC_ERR_CONNECTION_NOT_VALID, reason.c_str(), true);
}

// The plug-in whose error texts the application's error texts show: the one loaded last.
// Its lookups are bounded calls like every other; the text is copied for the caller.
std::mutex gTextSourceLock;
std::weak_ptr<PluginLibrary> gTextSource;
uint32_t gTextTimeoutMs = TEM_PluginCallTimeoutMs;

void SetTextSource(const std::shared_ptr<PluginLibrary>& plugin, uint32_t timeoutMs) {
  std::lock_guard<std::mutex> lock(gTextSourceLock);
  gTextSource = plugin;
  gTextTimeoutMs = timeoutMs;
}

void ClearTextSource(const std::shared_ptr<PluginLibrary>& plugin) {
  std::lock_guard<std::mutex> lock(gTextSourceLock);
  if (gTextSource.lock() == plugin) gTextSource.reset();
}

const char16_t* PluginErrorString(uint32_t code) {
  std::shared_ptr<PluginLibrary> plugin;
  uint32_t timeoutMs;
  {
    std::lock_guard<std::mutex> lock(gTextSourceLock);
    plugin = gTextSource.lock();
    timeoutMs = gTextTimeoutMs;
  }
  if (!plugin || !plugin->Api().myGetConnectionErrorString) return nullptr;
  constexpr size_t kRoom = 256;
  auto text = std::make_shared<std::u16string>();
  TEM_GetConnectionErrorStringFn lookup = plugin->Api().myGetConnectionErrorString;
  if (plugin->Call("TEM_GetConnectionErrorString", timeoutMs, [lookup, code, text] {
        const char16_t* found = lookup(code);
        for (size_t i = 0; found && found[i] && i < kRoom - 1; ++i) text->push_back(found[i]);
      }) != PluginCallEnd::Returned)
    return nullptr;
  thread_local char16_t tText[kRoom];
  std::copy(text->begin(), text->end(), tText);
  tText[text->size()] = 0;
  return tText[0] ? tText : nullptr;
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

void UnloadLibrary(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

// The code of a failed call as the plug-in reports it on the thread of the call (0: none).
uint32_t PluginErrorCode(const TEM_ConnectionApi& api) {
  return api.myGetConnectionError ? api.myGetConnectionError() : 0;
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
    if (myPassedOverReasons.count(path)) continue;
    std::string library = ProgramFolderLibrary(path.c_str());
    if (library.empty()) continue;
    auto listed = std::make_unique<TEM_ConnectionInfo>();
    std::string reason;
    switch (ListInChild(library, path, myPluginCallTimeoutMs, listed.get(), &reason)) {
      case Listing::Listed:
        std::memcpy(listed->myPath, path.c_str(), path.size() + 1);
        TerminateInfo(listed.get());
        if (!myConnections.Append(listed.get())) return false;
        listed.release();
        continue;
      case Listing::NotAPlugin:
        continue;
      case Listing::PassedOver:
        // Crashed or hung while listed: passed over for the run, the reason told.
        PassedOverWhileListed(reason);
        myPassedOverReasons[path] = reason;
        continue;
      case Listing::NoHelper:
        break;  // listed here, as far as a thread of its own can guard it
    }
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
    // Bounded as every call into a plug-in: the library is unloaded when the listing ends,
    // unless its call never returned (it may still run). The plug-in fills buffers of the
    // call's own, which outlive a call that never returns.
    PluginLibrary listing(path, module, TEM_ConnectionApi(), UnloadLibrary);
    auto filled = std::make_shared<TEM_ConnectionInfo>();
    if (listing.Call("TEM_GetConnectionInfo", myPluginCallTimeoutMs,
                     [getInfo, filled] { getInfo(filled->myName, filled->myId); }) != PluginCallEnd::Returned) {
      delete info;
      std::string reason = PluginLibrary::OverrunReason(path, "TEM_GetConnectionInfo", myPluginCallTimeoutMs);
      PassedOverWhileListed(reason);
      myPassedOverReasons[path] = reason;
      continue;
    }
    std::memcpy(info->myName, filled->myName, sizeof info->myName);
    std::memcpy(info->myId, filled->myId, sizeof info->myId);
    TerminateInfo(info);
    if (!myConnections.Append(info)) {
      delete info;
      return false;
    }
  }
  return true;
}

const TEM_ConnectionInfo* TEM_Application::FindConnection(const char* id) const {
  for (const TEM_ConnectionInfo* info : myConnections)
    if (std::strcmp(info->myId, id) == 0) return info;
  return nullptr;
}

bool TEM_Application::SelectConnection(const char* requested, bool userChoice) {
  TEM_ApplicationSettings* settings = ShellSettings();
  DYX_StaticAsciiString<TEM_CONNECTION_ID_CHARS> id;
  id.Assign(requested);
  if (userChoice && !settings->mySelectedConnectionId.myText[0]) {
    if (myConnections.Count() == 0) {
      DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
      return false;
    }
    id.Assign(myConnections[0]->myId);
  }
  // The plug-in loaded already stays; only its settings block is taken.
  if (myPlugin && myLoadedConnectionId == id.myText) {
    if (userChoice) settings->mySelectedConnectionId.Assign(id.myText);
    PullConnectionData();
    return true;
  }
  const TEM_ConnectionInfo* info = FindConnection(id.myText);
  if (!info) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  // One passed over stays broken for this run: no second call.
  if (auto passed = myPassedOverReasons.find(info->myPath); passed != myPassedOverReasons.end()) {
    ReportPassedOver(passed->second);
    return false;
  }
  std::string path = info->myPath;  // the list may change below (a plug-in passed over)
  if (myPlugin) {
    // Plug-ins are switched offline; a connection still open belongs to the old one, and the
    // window goes offline with it.
    if (CurrentConnection()) {
      Disconnect();
      UpdateCommandStates();
    }
    if (myPlugin) PullConnectionData();
    UnloadConnection(true);
  }
  // The user's choice is kept; a plug-in loaded in its place at the start serves the run only.
  if (userChoice) settings->mySelectedConnectionId.Assign(id.myText);

  HMODULE module = LoadFromProgramFolder(path.c_str());
  if (!module) {
    DYX_SetFileErrorA(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, path.c_str(), true);
    return false;
  }
  TEM_ConnectionApi api = ResolveApi(module);
  auto setDebugFlags = Resolve<TEM_SetDebugFlagsFn>(module, "TEM_SetDebugFlags");
  if (!api.HasRequired()) {
    FreeLibrary(module);
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  // At an end by a signal no wait for it holds the program (a connect in progress included).
  auto plugin = std::make_shared<PluginLibrary>(path, module, api, UnloadLibrary, PLT_IsEndRequested);
  auto initialised = std::make_shared<bool>(false);
  TEM_InitConnectionFn init = api.myInitConnection;
  if (plugin->Call("TEM_InitConnection", myPluginCallTimeoutMs, [init, initialised] { *initialised = init(); }) !=
      PluginCallEnd::Returned) {
    ReportPassedOver(plugin->PassedOverReason());
    myPassedOverReasons[path] = plugin->PassedOverReason();  // still running: never unloaded
    return false;
  }
  if (!*initialised) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;  // the library goes with the last holder, here
  }
  myPlugin = plugin;
  myLoadedConnectionId = id.myText;
  myConnectionModule = module;
  SetTextSource(plugin, myPluginCallTimeoutMs);
  SetPluginErrorText(api.myGetConnectionErrorString ? PluginErrorString : nullptr);
  // A block the plug-in refuses leaves it with its own settings; one that does not return
  // passes it over.
  if (!PushConnectionData() && !myPlugin) return false;
  if (api.mySelectLanguage) {
    TEM_SelectLanguageFn select = api.mySelectLanguage;
    uint32_t language = settings->myLanguageId;
    if (!CallPlugin("TEM_SelectLanguage", [select, language] { select(language); })) return false;
  }
  if (setDebugFlags && TEM_WantsComLog(TEM_ProcessCommandLine())) {
    const char16_t* log = DYX_SpecialFolderFilePathW(DYX_FOLDER_DOCUMENTS, TEM_ComLogFolder, TEM_ComLogFileName);
    if (log && !SwitchComLogOn(setDebugFlags, log)) return false;
  }
  return true;
}

bool TEM_Application::SwitchComLogOn(TEM_SetDebugFlagsFn setDebugFlags, const char16_t* path) {
  std::u16string log = path;  // out of the path buffer
  std::string file = DYX_ToUtf8(log.c_str());
  TEM_GetConnectionErrorFn lastError = myPlugin->Api().myGetConnectionError;
  auto errors = std::make_shared<std::pair<uint32_t, uint32_t>>(0, 0);
  // The plug-in's last error is its thread's: read before and after on the call's thread. An
  // error the call leaves as it was is an earlier call's, not the log's.
  if (!CallPlugin("TEM_SetDebugFlags", [setDebugFlags, lastError, file, errors] {
        errors->first = lastError ? lastError() : 0;
        setDebugFlags(TEM_ComLogFlags, file.c_str());
        errors->second = lastError ? lastError() : 0;
      }))
    return false;
  uint32_t after = errors->second;
  if (after == 0 || after == errors->first) return true;
  // The user asked for the log (/COMLOG): the info log says why there is none.
  std::u16string line = DYX_GetText("LOC_ERROR");
  line += u": ";
  line += GetErrorText(after, log.c_str());
  LogLine(line.c_str());
  return true;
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
  // Why the saved plug-in does not serve this run, when it does not (code 0: it does, or
  // none was saved, or its pass-over is said already).
  PendingLine savedFailure;
  auto attempt = [&](const char* id) {
    size_t passedOver = myPassedOverReasons.size();
    if (SelectConnection(id, false)) {
      // Without a choice saved, the plug-in that serves becomes the choice.
      if (!saved.myText[0]) settings->mySelectedConnectionId.Assign(id);
      return true;
    }
    // One passed over while it was tried is said in the info log, also when another loads.
    bool said = myPassedOverReasons.size() > passedOver;
    if (said) TellPassedOver(DYX_ToUtf8(DYX_GetLastErrorText().Text()));
    if (!failed) {
      error = DYX_GetLastError();
      detail = DYX_GetLastErrorText();
      failed = true;
      if (!said) savedFailure = PendingLine{error, DYX_ToUtf8(detail.Text())};
    }
    return false;
  };
  if (saved.myText[0]) {
    const TEM_ConnectionInfo* info = FindConnection(saved.myText);
    if (!info) {
      // No longer there: the run is served by another, and the user reads which is missing.
      failed = true;
      DYX_SetLastError(error, DYX_FromUtf8(saved.myText).c_str());
      detail = DYX_GetLastErrorText();
      savedFailure = PendingLine{error, saved.myText};
    } else if (attempt(saved.myText)) {
      return true;
    } else if (savedFailure.myCode != 0 && savedFailure.myDetail.empty()) {
      savedFailure.myDetail = info->myPath;  // a refusal without detail names the plug-in
    }
  }
  for (int32_t i = 0; i < myConnections.Count(); ++i) {
    DYX_StaticAsciiString<TEM_CONNECTION_ID_CHARS> id;
    id.Assign(myConnections[i]->myId);
    if (saved.myText[0] && std::strcmp(id.myText, saved.myText) == 0) continue;  // tried first
    if (!attempt(id.myText)) continue;
    // Another serves the run in the saved one's place: the info log says why.
    if (savedFailure.myCode != 0) myPendingLines.push_back(savedFailure);
    return true;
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
  if (!myPlugin) return;
  CloseModuleConnection();
  // After the close every exchange has left the plug-in and none enters it again; a worker
  // that still holds the connection keeps the library loaded until it lets go.
  if (!myPlugin->IsPassedOver()) {
    TEM_ShutdownConnectionFn shutdown = myPlugin->Api().myShutdownConnection;
    CallPlugin("TEM_ShutdownConnection", [shutdown] { shutdown(); });
  }
  if (!myPlugin) return;  // passed over just now
  SetPluginErrorText(nullptr);  // no thread is inside the plug-in's texts after this
  ClearTextSource(myPlugin);
  myPlugin.reset();
  myLoadedConnectionId.clear();
  myConnectionModule = nullptr;
}

void TEM_Application::PassedOverWhileListed(const std::string& reason) {
  ReportPassedOver(reason);
  TellPassedOver(reason);
}

void TEM_Application::TellPassedOver(const std::string& reason) { SayPassedOver(reason); }

void TEM_Application::SayPassedOver(const std::string& reason) {
  if (!mySaidPassOvers.insert(reason).second) return;
  myPendingLines.push_back(PendingLine{RIV_LOC_ERR_CONNECTION_NOT_VALID, reason});
}

bool TEM_Application::IsPassOverSaid() const {
  if (DYX_GetLastError() != RIV_LOC_ERR_CONNECTION_NOT_VALID) return false;
  return mySaidPassOvers.count(DYX_ToUtf8(DYX_GetLastErrorText().Text())) != 0;
}

void TEM_Application::LogPassedOver() {
  std::vector<PendingLine> lines;
  lines.swap(myPendingLines);
  for (const PendingLine& pending : lines) {
    std::u16string line = DYX_GetText("LOC_ERROR");
    line += u": ";
    line += GetErrorText(pending.myCode, DYX_FromUtf8(pending.myDetail.c_str()).c_str());
    LogLine(line.c_str());
  }
}

void TEM_Application::ReportPluginError(uint32_t code, uint32_t fallback) {
  // A plug-in that cannot say what failed still failed: the user sees the host's text.
  DYX_ReportError(code ? code : fallback);
}

bool TEM_Application::CallPlugin(const char* entryPoint, std::function<void()> call, bool keepWindowsAlive) {
  if (!myPlugin) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  DYX_WaitHook wait = keepWindowsAlive ? PLT_PumpUntil : nullptr;
  switch (myPlugin->Call(entryPoint, myPluginCallTimeoutMs, std::move(call), wait, wait ? PLT_WakeWait : nullptr)) {
    case PluginCallEnd::Returned:
      return true;
    case PluginCallEnd::Busy:
    case PluginCallEnd::GaveUp:
      // An earlier call still within its time (a connect), or the program is ending: this
      // one waits for none.
      DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
      return false;
    default:
      PassOverPlugin();
      return false;
  }
}

void TEM_Application::PassOverPlugin() {
  if (!myPlugin) return;
  std::shared_ptr<PluginLibrary> plugin = myPlugin;
  std::string reason = plugin->PassedOverReason();
  if (reason.empty()) {
    reason = plugin->Path() + ": a call did not return";
    plugin->PassOver(reason);
  }
  myPassedOverReasons[plugin->Path()] = reason;
  // Its page's widgets go with the set-up window; the plug-in is not asked. The set-up view
  // gives back the disabling of the windows it was opened over, as its close does.
  if (mySetupWindow) {
    if (mySetupView) {
      ReleaseViewDisabling(mySetupView);
      RecordPlacement(mySetupView, mySetupWindow);
      RemoveWindowOf(mySetupView);
      if (mySetupView->myDialog) CloseDialogOf(mySetupView);
    }
    SetWindowLongPtr(mySetupWindow, GWLP_USERDATA, 0);
    DestroyWindow(mySetupWindow);
    mySetupWindow = nullptr;
  }
  SetPluginErrorText(nullptr);
  ClearTextSource(plugin);
  myPlugin.reset();
  myLoadedConnectionId.clear();
  myConnectionModule = nullptr;
  // Offline: every exchange ends, the application hears of it; the plug-in is not called.
  if (CurrentConnection()) {
    Disconnect();
    UpdateCommandStates();
  }
  SayPassedOver(reason);
  ReportPassedOver(reason);
}

// ---- Settings block ----

bool TEM_Application::PushConnectionData() {
  TEM_ApplicationSettings* settings = ShellSettings();
  const TEM_ConnectionData* record = FindConnectionData(settings, myLoadedConnectionId.c_str());
  if (!record || record->mySize == 0) return true;
  if (!myPlugin) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  // The call has a copy of its own: it may outlive this wait.
  auto block = std::make_shared<std::vector<uint8_t>>(record->myData, record->myData + record->mySize);
  auto result = std::make_shared<std::pair<bool, uint32_t>>(false, 0);
  TEM_ConnectionApi api = myPlugin->Api();
  if (!CallPlugin("TEM_SetConnectionData", [api, block, result] {
        result->first = api.mySetConnectionData(block->data(), uint32_t(block->size()));
        if (!result->first) result->second = PluginErrorCode(api);
      }))
    return false;
  if (result->first) return true;
  ReportPluginError(result->second, RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}

bool TEM_Application::PullConnectionData() {
  TEM_ApplicationSettings* settings = ShellSettings();
  if (!myPlugin) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  struct Pulled {
    std::vector<uint8_t> myBuffer;
    uint32_t mySize = TEM_ConnectionDataMaxSize;
    bool myOk = false;
    uint32_t myError = 0;
  };
  auto pulled = std::make_shared<Pulled>();
  try {
    pulled->myBuffer.resize(TEM_ConnectionDataMaxSize);
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  TEM_ConnectionApi api = myPlugin->Api();
  if (!CallPlugin("TEM_GetConnectionData", [api, pulled] {
        pulled->myOk = api.myGetConnectionData(pulled->myBuffer.data(), &pulled->mySize);
        if (!pulled->myOk) pulled->myError = PluginErrorCode(api);
      }))
    return false;
  // The block saved before is replaced only by a good one: a plug-in that fails, or reports
  // more than the room it was given, loses the user nothing.
  uint32_t size = pulled->mySize;
  bool ok = pulled->myOk;
  if (!ok) {
    ReportPluginError(pulled->myError, RIV_LOC_ERR_CFG_NOT_VALID);
  } else if (size > TEM_ConnectionDataMaxSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    ok = false;
  }
  if (ok) {
    const uint8_t* buffer = pulled->myBuffer.data();
    const char* id = myLoadedConnectionId.c_str();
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
  return ok;
}

// ---- Connection ----

bool TEM_Application::Connect() {
  if (!myPlugin) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  // A second connect finds the first one's connection: it stays as it is.
  if (CurrentConnection()) return true;
  std::shared_ptr<PluginLibrary> plugin = myPlugin;
  TEM_ConnectionApi api = plugin->Api();
  auto opened = std::make_shared<std::pair<uint32_t, uint32_t>>(0, 0);
  // A connect may take seconds: the windows stay alive meanwhile.
  myConnecting = true;
  myCloseWaitSaid = false;
  PluginCallEnd end = plugin->Call("TEM_OpenConnection", myPluginOpenTimeoutMs, [api, opened] {
        opened->first = api.myOpenConnection(0);
        if (!opened->first) opened->second = PluginErrorCode(api);
      }, PLT_PumpUntil, PLT_WakeWait);
  myConnecting = false;
  if (myCloseWaitSaid) EndBusy();
  myCloseWaitSaid = false;
  if (end == PluginCallEnd::GaveUp) {
    // The program is ending by a signal: the open runs on unseen; nothing is passed over.
    DYX_SetLastError(RIV_LOC_ERR_FAILED_TO_CONNECT);
    return false;
  }
  if (end != PluginCallEnd::Returned) {
    if (myPlugin == plugin) PassOverPlugin();
    return false;
  }
  // The plug-in went meanwhile (passed over at a tick the wait ran): its handle is not used.
  if (myPlugin != plugin) {
    DYX_ReportError(RIV_LOC_ERR_CONNECTION_NOT_VALID);
    return false;
  }
  if (!opened->first) {
    ReportPluginError(opened->second, RIV_LOC_ERR_FAILED_TO_CONNECT);
    return false;
  }
  auto connection = std::make_shared<ModuleConnection>(plugin, api, opened->first, myPluginCallTimeoutMs);
  {
    std::lock_guard<std::mutex> lock(myModuleConnectionLock);
    myModuleConnection = connection;
  }
  OnConnectionStateChanged(true);
  return true;
}

void TEM_Application::Disconnect() {
  // The connection closes for every holder first: every exchange queued or in progress ends
  // at once as "not connected", so the application's workers stop at once. Then the plug-in
  // closes its handle, after the call it may be in (the windows alive while the main view
  // is open); one stuck there past its limit passes the plug-in over, with its reason.
  std::shared_ptr<ModuleConnection> connection = TakeConnection();
  if (connection) connection->Close();
  OnConnectionStateChanged(false);
  FinishClose(connection);
}

bool TEM_Application::IsConnected() const {
  std::shared_ptr<ModuleConnection> connection = CurrentConnection();
  return connection && connection->IsOpen();
}

void TEM_Application::CloseModuleConnection() {
  std::shared_ptr<ModuleConnection> connection = TakeConnection();
  if (connection) connection->Close();
  FinishClose(connection);
}

std::shared_ptr<ModuleConnection> TEM_Application::TakeConnection() {
  std::lock_guard<std::mutex> lock(myModuleConnectionLock);
  return std::move(myModuleConnection);
}

void TEM_Application::FinishClose(const std::shared_ptr<ModuleConnection>& connection) {
  // A test's own module, or a connection of a plug-in that has gone, is not the plug-in's.
  if (!connection || !myPlugin || connection->Plugin() != myPlugin) return;
  uint32_t handle = connection->Handle();
  TEM_CloseConnectionFn close = myPlugin->Api().myCloseConnection;
  const bool windowsAlive = PLT_IsGuiThread() && myMainView && myMainView->myDialog;
  CallPlugin("TEM_CloseConnection", [close, handle] { close(handle); }, windowsAlive);
}

std::shared_ptr<ModuleConnection> TEM_Application::CurrentConnection() const {
  std::lock_guard<std::mutex> lock(myModuleConnectionLock);
  return myModuleConnection;
}

void TEM_Application::ReplaceConnectionForTest(std::shared_ptr<ModuleConnection> connection) {
  std::lock_guard<std::mutex> lock(myModuleConnectionLock);
  myModuleConnection = std::move(connection);
}

// ---- The plug-in's page and periodic work ----

// The page is the plug-in's widgets inside the host's: they live on the GUI thread, so its
// three calls are made there, and only while the user has the page open.
bool TEM_Application::ShowConnectionConfig() {
  if (!myPlugin) return true;
  if (!mySetupView) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (mySetupWindow) return OpenView(mySetupView) != nullptr;  // shown already: to the front
  HWND window = OpenView(mySetupView);
  if (!window) return false;
  mySetupWindow = window;
  const TEM_ConnectionApi& api = myPlugin->Api();
  if (api.myShowConnectionConfig(ConnectionPageWidget())) return true;
  uint32_t code = PluginErrorCode(api);
  CloseView(mySetupView->myId);
  DYX_ReportError(code ? code : RIV_LOC_ERR_FAILED_TO_SHOW_GUI);
  return false;
}

void* TEM_Application::ConnectionPageWidget() const {
  return mySetupWindow && mySetupView ? mySetupView->PageWidget() : nullptr;
}

void TEM_Application::ResizeConnectionConfig() {
  // Without its page shown there is nothing to lay out: a start-up never waits on it.
  if (myPlugin && mySetupWindow) myPlugin->Api().myResizeConnectionConfig();
}

void TEM_Application::HideConnectionConfig() {
  if (myPlugin) myPlugin->Api().myHideConnectionConfig();
}

void TEM_Application::UpdateConnection() {
  // The plug-ins passed over before the info log was there (the start-up's listing and
  // loading) are said there once it is.
  if (!myPendingLines.empty()) LogPassedOver();
  if (!myPlugin) return;
  // The watchdog: a call into the plug-in that has run past its limit (an exchange's poll
  // nobody waits for any more, this periodic call) passes it over.
  bool overran = myPlugin->Watch();
  // The periodic call serves the connection: nothing is posted while offline.
  if (!overran && CurrentConnection()) {
    TEM_UpdateConnectionFn update = myPlugin->Api().myUpdateConnection;
    PluginCallEnd end = myPlugin->Post("TEM_UpdateConnection", myPluginCallTimeoutMs, [update] { update(); });
    overran = end == PluginCallEnd::Overran || end == PluginCallEnd::PassedOver;
  }
  if (!overran) return;
  // A call that did not return: the plug-in goes, and the user reads why.
  PassOverPlugin();
  ShowError(0, nullptr, nullptr, 0);
}

void TEM_Application::SelectPluginLanguage(uint32_t lcid) {
  if (!myPlugin || !myPlugin->Api().mySelectLanguage) return;
  TEM_SelectLanguageFn select = myPlugin->Api().mySelectLanguage;
  if (!CallPlugin("TEM_SelectLanguage", [select, lcid] { select(lcid); })) ShowError(0, nullptr, nullptr, 0);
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
  // The row of the plug-in in use, else of the one chosen.
  const char* id = application->LoadedConnectionId().empty() ? settings->mySelectedConnectionId.myText
                                                              : application->LoadedConnectionId().c_str();
  for (int32_t row = 0; row < application->myConnections.Count(); ++row)
    if (std::strcmp(application->myConnections[row]->myId, id) == 0) {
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
