// The whole program run in child processes of this test program: the instance guard's
// eight slots, start-up failures with their message and exit code, and a run that quits
// through the Exit command with the settings written before the open views close.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
#include "app/PrintDocument.h"
#include "app/RIV_Entry.h"
#include "app/RIV_WorkArea.h"
#include "core/DYX_Reflection.h"
#include "app/TEM_ProjectSummary.h"
#include "tests/app/ModuleExchange.h"
#include "app/TEM_ProgressView.h"
#include "app/TEM_RecoveryCopy.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Placement.h"
#include "platform/PLT_Window.h"
#include "platform/PLT_Mutex.h"
#include "platform/PLT_Resources.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/plugins/TestPlugin.h"
#include "tests/support/WaitFor.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---- The child: the program with a test application ----

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// How many calls the plug-in of the program folder with that file name holds inside it.
int HangsInside(const std::string& file) {
  std::string plugin = Env("ZEK_ENTRY_FOLDER") + "/Connections/" + file;
  void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return 0;
  auto state = reinterpret_cast<TESTPLUGIN_StateFn>(dlsym(library, "TESTPLUGIN_State"));
  int inside = 0;
  if (state) {
    std::lock_guard<std::mutex> lock(state()->myLock);
    inside = state()->myInsideHang;
  }
  dlclose(library);
  return inside;
}

// The modal loops' tick of the child: says once that a modal loop runs; with
// ZEK_ENTRY_USER=cancel-after-signal, the user answers an open box with Escape (Cancel) once a
// termination signal came, as a user who had not seen the signal would.
bool ChildModalTick() {
  static bool said = false;
  if (!said) {
    said = true;
    Say("MODAL OPEN");
  }
  if (RIV_EndSignal() != 0 && Env("ZEK_ENTRY_USER") == "cancel-after-signal" && PLT_TestModalWindowOpen()) {
    PLT_TestKey(VK_ESCAPE, true, u"\x1b");
    PLT_TestKey(VK_ESCAPE, false);
  }
  return HostIdleCallback();
}

// The recovery copies in the user's data folder, complete ones only.
int RecoveryCopies() {
  std::string folder = DYX_ToUtf8(TEM_RecoveryCopy::Folder().c_str());
  int copies = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) copies += entry->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return copies;
}

// The application of the child runs; ZEK_ENTRY_APP says how it behaves.
class EntryApplication : public TestApplication {
 public:
  EntryApplication() {
    myMain.myFlags |= ViewFlagResizable;
    myModal.myFlags |= ViewFlagModal;
    myProgressView = &myProgress;
    // The shell's own file commands, title and question box (their dialogs scripted unless a
    // case shows them).
    myRealShell = !Env("ZEK_ENTRY_REAL_SHELL").empty();
    if (!Env("ZEK_ENTRY_PLUGIN_TIMEOUT").empty()) myPluginCallTimeoutMs = uint32_t(std::stoul(Env("ZEK_ENTRY_PLUGIN_TIMEOUT")));
  }
  // The main view's placement as its closing recorded it. The worker only waits for its
  // exchange, which ended when the connection closed.
  ~EntryApplication() override {
    myExchange.Stop(true);
    if (Env("ZEK_ENTRY_SETTINGS").empty()) return;
    Say("PLACEMENT " + std::to_string(myMain.myViewX) + "," + std::to_string(myMain.myViewY) + " " +
        std::to_string(myMain.myViewWidth) + "x" + std::to_string(myMain.myViewHeight) + " maximised " +
        std::to_string(myMain.myViewMaximized));
  }
  bool SetupAfterCreate() override {
    if (Env("ZEK_ENTRY_APP") != "setup-fails") return true;
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  bool ProcessCommandLine(const char* commandLine) override {
    Say(std::string("COMMANDLINE ") + commandLine);
    if (Env("ZEK_ENTRY_APP") != "commandline-false") return true;
    DYX_SetLastError(RIV_LOC_ERR_USER_ABORT);
    return false;
  }
  void Tick() override {
    if (myTicks == 0 && Env("ZEK_ENTRY_APP") == "save-under-limit") SaveUnderLimit();
    // A worker talks over the connection; the program ends while it is inside the plug-in.
    if (myTicks == 0 && Env("ZEK_ENTRY_APP") == "exchange" && Connect()) myExchange.Start("Exchange");
    // Connected: the plug-in's periodic call is made (never while offline).
    if (myTicks == 0 && Env("ZEK_ENTRY_APP") == "connect") Connect();
    if (Env("ZEK_ENTRY_APP") == "exchange" && myTicks >= 2 && !ExchangeInsidePlugin()) return;
    if (++myTicks == 1) {
      Say(std::string("PLUGIN ") + (HasConnectionPlugin() ? SelectedPlugin() : "none") + " saved " + SavedPlugin());
      RECT rect{};
      GetWindowRect(gMainWindow, &rect);
      WINDOWPLACEMENT placement;
      bool maximised = GetWindowPlacement(gMainWindow, &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
      Say("WINDOW " + std::string(IsWindowVisible(gMainWindow) ? "shown " : "hidden ") +
          (maximised ? "maximised"
                     : std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top)));
      // What the window takes of the screen with the window manager's frame, and where.
      RECT frame{};
      PLT_GetFrameMargins(gMainWindow, &frame);
      RECT room{rect.left - frame.left, rect.top - frame.top, rect.right + frame.right, rect.bottom + frame.bottom};
      MONITORINFO monitor;
      GetMonitorInfo(MonitorFromWindow(gMainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
      const RECT& work = monitor.rcWork;
      bool inside = room.left >= work.left && room.top >= work.top && room.right <= work.right && room.bottom <= work.bottom;
      Say("ROOM " + std::to_string(room.right - room.left) + "x" + std::to_string(room.bottom - room.top) +
          (inside ? " inside" : " outside") + " at " + std::to_string(room.left - work.left) + "," +
          std::to_string(room.top - work.top));
      // A tool view stays open until the program ends, and a summary is written.
      OpenView(&myTool);
      PrintDocument document;
      char16_t page[512];
      Say(std::string("SUMMARY ") + (TEM_Application::WriteProjectSummary(&document, page) ? "written" : "failed"));
    }
    if (myTicks == 2 && !Env("ZEK_ENTRY_OPEN").empty()) OpenProject(DYX_FromUtf8(Env("ZEK_ENTRY_OPEN").c_str()).c_str());
    if (myTicks == 2 && !Env("ZEK_ENTRY_SAY_PROJECT").empty()) SayProject();
    if (myTicks == 3 && Env("ZEK_ENTRY_APP") == "modal") return OpenModal(Env("ZEK_ENTRY_MODAL"));
    // Save (to the project's own file, or through the dialog for an untitled one), then Exit.
    if (myTicks == 3 && Env("ZEK_ENTRY_APP") == "save-quit") {
      ExecuteOrShowError(ShellCommandSave);
      SayProject();
      PostDeferredCommand(0, DeferredCommandExit, false);
      return;
    }
    if (myTicks == 4 && myModalViewOpened) Say("VIEW OPEN");
    if (myTicks == 3) {
      // Changes that no file holds yet: an Exit asks about them, a termination signal not.
      std::string app = Env("ZEK_ENTRY_APP");
      if (app == "unsaved-exit" || app.rfind("unsaved-signal-", 0) == 0) {
        myProject.myValues.Append(7);
        Say(std::string("UNSAVED ") + (HasUnsavedChanges() ? "yes" : "no"));
      }
      if (app.rfind("unsaved-signal-", 0) == 0)
        raise(std::stoi(app.substr(std::strlen("unsaved-signal-"))));
      else
        PostDeferredCommand(0, DeferredCommandExit, false);
    }
  }
  bool RemoveSummaryFolder() override { return TEM_Application::RemoveSummaryFolder(); }
  // The question about unsaved changes is said, and answered No; the real box when the case
  // shows it.
  int32_t ShowQuestion(const char16_t* caption, const char16_t* text) override {
    Say("QUESTION");
    if (Env("ZEK_ENTRY_MODAL") == "exit-question") return TEM_Application::ShowQuestion(caption, text);
    return QuestionNo;
  }

  // The project as the user sees it: its values, whether unsaved, its file.
  void SayProject() {
    std::string values;
    for (uint32_t value : myProject.myValues) values += (values.empty() ? "" : ",") + std::to_string(value);
    Say("PROJECT [" + values + "] unsaved " + (HasUnsavedChanges() ? "yes" : "no") + " file " +
        DYX_ToUtf8(myCurrentFileName));
  }

  // Unsaved changes (of a project saved first as ZEK_ENTRY_SAVE_FIRST when given), then the
  // modal window of the case, shown for real: a message box, the Save As dialog, the Exit
  // question, a popup menu, a modal view or the progress view.
  void OpenModal(const std::string& modal) {
    if (!Env("ZEK_ENTRY_SAVE_FIRST").empty()) {
      myProject.myValues.Append(3);
      if (!SaveProject(DYX_FromUtf8(Env("ZEK_ENTRY_SAVE_FIRST").c_str()).c_str())) Say("SAVE FAILED");
    }
    myProject.myValues.Append(7);
    Say(std::string("UNSAVED ") + (HasUnsavedChanges() ? "yes" : "no"));
    PLT_SetDialogScripting(false);
    PLT_SetModalTickHook(ChildModalTick);
    if (modal == "box") {
      ShowMessageBox(u"A message the user has not read yet.", nullptr, 0);
      Say("MESSAGE BOX CLOSED");
    } else if (modal == "save-as") {
      ExecuteOrShowError(ShellCommandSaveAs);
      Say("SAVE AS CLOSED");
    } else if (modal == "exit-question") {
      PostDeferredCommand(0, DeferredCommandExit, false);
    } else if (modal == "menu") {
      HMENU menu = CreatePopupMenu();
      AppendMenu(menu, MF_STRING, 100, u"&Item");
      int chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 20, 20, 0, gMainWindow, nullptr);
      DestroyMenu(menu);
      Say("MENU CLOSED " + std::to_string(chosen));
    } else if (modal == "view") {
      myModalViewOpened = OpenView(&myModal) != nullptr;
    } else if (modal == "progress") {
      myModalViewOpened = OpenView(myProgressView) != nullptr;
    } else if (modal == "connect") {
      // Online > Connect with a plug-in whose open does not come back: said once the open
      // is inside it.
      std::thread watch([] {
        if (WaitFor([] { return HangsInside("hang_OpenConnection.so") > 0; })) Say("MODAL OPEN");
      });
      bool connected = Connect();
      watch.join();
      Say(std::string("CONNECT ") + (connected ? "1" : "0"));
    }
  }
  // The plug-in's connection as the shell makes it.
  bool Connect() override { return TEM_Application::Connect(); }
  void Disconnect() override { TEM_Application::Disconnect(); }
  // The worker's exchange is held inside the plug-in "hang_ReceiveData.so".
  static bool ExchangeInsidePlugin() { return HangsInside("hang_ReceiveData.so") > 0; }
  // The plug-in's periodic call as the shell makes it; the info log's lines are said.
  void UpdateConnection() override { TEM_Application::UpdateConnection(); }
  void LogLine(const char16_t* line) override { Say("INFO " + DYX_ToUtf8(line)); }
  std::string SelectedPlugin() const { return LoadedConnectionId(); }
  std::string SavedPlugin() const {
    return ShellSettings()->mySelectedConnectionId.myText;
  }

  // Saves a project, then a larger one under a file-size limit between the two sizes, and
  // says how the second save ended, whether the first file is whole and what lies beside it.
  void SaveUnderLimit() {
    std::string folder = Env("ZEK_TEST_FOLDER_PARENT") + "/limited";
    fs::create_directories(folder);
    std::u16string path = DYX_FromUtf8((folder + "/project.kvt").c_str());
    myProject.myValues.Clear();
    myProject.myValues.Append(1);
    if (!WriteProjectFile(path.c_str())) return Say("FIRST SAVE FAILED");
    std::string first = ReadAll(folder + "/project.kvt");
    for (uint32_t i = 0; i < 20000; ++i) myProject.myValues.Append(i);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    bool written = WriteProjectFile(path.c_str());
    uint32_t error = DYX_GetLastError();
    setrlimit(RLIMIT_FSIZE, &saved);
    char code[16];
    std::snprintf(code, sizeof code, "%x", error);
    Say(std::string("SAVE ") + (written ? "written" : std::string("failed ") + code));
    Say(std::string("OLD FILE ") + (ReadAll(folder + "/project.kvt") == first ? "KEPT" : "CHANGED"));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    Say("FILES " + std::to_string(files));
  }
  static std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char chunk[4096];
      size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
      std::fclose(f);
    }
    return bytes;
  }

  // Records whether settings.dat exists when the tool view closes.
  class ToolView : public TestView {
   public:
    explicit ToolView(TestApplication* application) : TestView(application, "ToolView") {}
    void DestroyContents() override {
      std::string settings = Env("XDG_CONFIG_HOME") + "/Tarvo/ZEK CANopen/settings.dat";
      Say(std::string("TOOL CLOSED, SETTINGS ") + (fs::exists(settings) ? "WRITTEN" : "MISSING"));
    }
  };

  // Sends a request and waits for its reply, once, as the application's workers do.
  class Exchange : public DYX_Thread {
   public:
    explicit Exchange(TEM_Application* application) : myApplication(application) {}
    ~Exchange() override { Stop(true); }
    bool Step() override {
      uint8_t request = 1;
      uint8_t reply[8];
      uint32_t count = sizeof reply;
      if (SendData(myApplication, &request, 1)) ReceiveData(myApplication, reply, &count);
      return DYX_Thread::Step();
    }
    TEM_Application* myApplication;
  };

  TestView myMain{this, "MainView", ViewTypeMain, 0};
  ToolView myTool{this};
  TestView myModal{this, "ModalView"};
  TEM_ProgressView myProgress{this};
  Exchange myExchange{this};
  int myTicks = 0;
  bool myModalViewOpened = false;
};

TEM_Application* CreateEntryApplication() {
  if (Env("ZEK_ENTRY_APP") == "no-app") {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  return new EntryApplication;
}

TEST(ProgramEntryChild, DISABLED_RunsAsTheTestAsks) {
  std::string mode = Env("ZEK_ENTRY_MODE");
  PLT_SetLockFolder(Env("ZEK_ENTRY_LOCKS").c_str());
  if (mode == "hold") {
    Say(std::string("HELD ") + (RIV_AcquireInstanceGuard() ? "1" : "0"));
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return;
  }
  // A screen of another size (its work area "width height").
  if (!Env("ZEK_ENTRY_WORK_AREA").empty()) {
    int width = 0, height = 0;
    std::sscanf(Env("ZEK_ENTRY_WORK_AREA").c_str(), "%d %d", &width, &height);
    RECT work{0, 0, width, height};
    PLT_SetTestWorkArea(&work);
  }
  // A run without a runtime folder: the locks find a private folder of their own.
  if (!Env("ZEK_ENTRY_NO_RUNTIME").empty()) unsetenv("XDG_RUNTIME_DIR");
  // A settings file the parent wrote becomes this run's.
  if (!Env("ZEK_ENTRY_SETTINGS").empty()) {
    std::string folder = Env("XDG_CONFIG_HOME") + "/Tarvo/ZEK CANopen";
    fs::create_directories(folder);
    fs::copy_file(Env("ZEK_ENTRY_SETTINGS"), folder + "/settings.dat");
  }
  // A file where the settings folder would be: no settings file can be written.
  if (!Env("ZEK_ENTRY_BLOCK_SETTINGS").empty()) {
    fs::create_directories(Env("XDG_CONFIG_HOME") + "/Tarvo");
    std::FILE* block = std::fopen((Env("XDG_CONFIG_HOME") + "/Tarvo/ZEK CANopen").c_str(), "wb");
    if (block) std::fclose(block);
  }
  // The user's data folder the parent gives (shared by the runs of a case: recovery copies).
  if (!Env("ZEK_ENTRY_DATA_HOME").empty()) setenv("XDG_DATA_HOME", Env("ZEK_ENTRY_DATA_HOME").c_str(), 1);
  // The answer of the first message box (the recovery offer).
  if (!Env("ZEK_ENTRY_BOX_ANSWER").empty()) PLT_ScriptMessageBoxAnswer(std::stoi(Env("ZEK_ENTRY_BOX_ANSWER")));
  // The program makes its own tables, registry and toolkit.
  DYX_Localization::Destroy();
  std::string folder = Env("ZEK_ENTRY_FOLDER");
  RIV_SetProgramFolder(folder.empty() ? ZEK_BIN_DIR : folder.c_str());
  PLT_SetResourceFolder(DYX_FromUtf8(ZEK_SOURCE_DIR "/resources").c_str());
  PLT_TakeMessageBoxRecords();
  // The error reporter's lines, as a sink the product does not install would get them.
  struct SaySink : DYX_LogSink {
    SaySink() : DYX_LogSink(0) {}
    void WriteWide(const char16_t* line) override { WriteAscii(DYX_ToUtf8(line).c_str()); }
    void WriteAscii(const char* line) override {
      std::string text(line);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      Say("LOG " + text);
    }
  };
  // With ZEK_ENTRY_OWN_LOGGING the program's own: no logger, as the product installs none.
  DYX_Logger* savedLogger = DYX_ErrorLogger;
  bool ownLogging = !Env("ZEK_ENTRY_OWN_LOGGING").empty();
  if (!ownLogging) {
    DYX_ErrorLogger = new DYX_Logger;
    DYX_ErrorLogger->AddSink(new SaySink);
  }
  // A plug-in of the program folder whose initialisation does not return until released.
  TestPluginState* hanging = nullptr;
  if (!Env("ZEK_ENTRY_HANG_INIT").empty()) {
    std::string plugin = (folder.empty() ? std::string(ZEK_BIN_DIR) : folder) + "/Connections/" + Env("ZEK_ENTRY_HANG_INIT");
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto state = library ? reinterpret_cast<TESTPLUGIN_StateFn>(dlsym(library, "TESTPLUGIN_State")) : nullptr;
    hanging = state ? state() : nullptr;
    ASSERT_NE(hanging, nullptr) << plugin;
    hanging->myInitHangs = true;
  }
  // The plug-ins of the program folder, held for the whole run: a file name that makes a call
  // hang is released before the end, and says how many of its calls hung.
  std::string connections = (folder.empty() ? std::string(ZEK_BIN_DIR) : folder) + "/Connections";
  std::vector<std::pair<std::string, void*>> held;
  if (fs::is_directory(connections))
    for (const fs::directory_entry& entry : fs::directory_iterator(connections))
      if (entry.path().filename().string().rfind("hang_", 0) == 0)
        held.emplace_back(entry.path().filename().string(), dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL));
  int code = RIV_WinMain("/COMLOG project.kvt", CreateEntryApplication);
  if (hanging) hanging->ReleaseAndWaitIdle();
  for (const auto& [name, library] : held) {
    auto state = library ? reinterpret_cast<TESTPLUGIN_StateFn>(dlsym(library, "TESTPLUGIN_State")) : nullptr;
    if (!state) continue;
    // Whether the program ended while a call was still held inside the plug-in.
    if (Env("ZEK_ENTRY_MODAL") == "connect") Say("INSIDE " + name + " " + std::to_string(HangsInside(name)));
    // Its calls end before the program does.
    Say("HUNG " + name + " " + std::to_string(state()->ReleaseAndWaitIdle()));
  }
  if (!ownLogging) delete DYX_ErrorLogger;
  DYX_ErrorLogger = savedLogger;
  for (const PLT_MessageBoxRecord& box : PLT_TakeMessageBoxRecords())
    Say("BOX " + DYX_ToUtf8(box.text.c_str()) + "|" + DYX_ToUtf8(box.caption.c_str()) + "|" +
        std::to_string(box.type));
  Say(std::string("MAIN WINDOW ") + (gMainWindow ? "1" : "0"));
  // Every summary folder of this run is gone.
  int summaries = 0;
  if (!Env("XDG_RUNTIME_DIR").empty())
    for (const fs::directory_entry& entry : fs::directory_iterator(Env("XDG_RUNTIME_DIR")))
      if (entry.path().filename().string().rfind("Corrin Configuration Manager - CANopen", 0) == 0) ++summaries;
  Say(std::string("SUMMARY FOLDER ") + std::to_string(summaries));
  Say("RECOVERY " + std::to_string(RecoveryCopies()));
  Say("EXIT " + std::to_string(code));
  ASSERT_TRUE(DYX_Localization::Create());  // for the test program's own end
}

// ---- The parent ----

struct Child {
  pid_t pid = -1;
  int input = -1;
  int output = -1;       // the child's standard output while it is read
  std::string pending;   // read of it, not yet a whole line
  std::vector<std::string> lines;
  int status = -1;  // the wait status once ended: 0 when the child's own test passed without leaks
};

using Deadline = std::chrono::steady_clock::time_point;

// The child's next line into *line; false at its end, or when the deadline passes first
// (*late then says so).
bool ReadLine(Child* child, std::string* line, Deadline deadline, bool* late = nullptr) {
  for (;;) {
    size_t end = child->pending.find('\n');
    if (end != std::string::npos) {
      *line = child->pending.substr(0, end);
      child->pending.erase(0, end + 1);
      return true;
    }
    if (child->output < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (late) *late = true;
      return false;
    }
    pollfd wait{child->output, POLLIN, 0};
    if (poll(&wait, 1, int(std::min<int64_t>(left.count(), 1000))) <= 0) continue;
    char chunk[4096];
    ssize_t got = read(child->output, chunk, sizeof chunk);
    if (got > 0) {
      child->pending.append(chunk, size_t(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    close(child->output);
    child->output = -1;
    if (!child->pending.empty()) {
      *line = child->pending;
      child->pending.clear();
      return true;
    }
    return false;
  }
}

class ProgramEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    myFolder = NewTestFolder("entry");
    myLocks = myFolder + "/locks";
    fs::create_directories(myLocks);
    fs::permissions(myLocks, fs::perms::owner_all);
    myProgram = MakeProgramFolder("program", true, "tp_full");
  }
  // A program folder: the languages when asked, and Connections/ with the test plug-in
  // variant when one is named ("" for an empty folder, null for none).
  std::string MakeProgramFolder(const char* name, bool languages, const char* plugin) {
    std::string folder = myFolder + "/" + name;
    fs::create_directories(folder);
    if (languages) fs::copy(ZEK_SOURCE_DIR "/data/Languages", folder + "/Languages", fs::copy_options::recursive);
    if (!plugin) return folder;
    fs::create_directories(folder + "/Connections");
    if (plugin[0])
      fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/" + plugin + ".so", folder + "/Connections/" + plugin + ".so");
    return folder;
  }
  void TearDown() override {
    for (Child& child : myHolders) End(&child);
  }

  // Starts the child with the variables; wait: until it ends (its lines all read), else
  // until its first line that begins with until (the rest is read by End or EndBySignal).
  // With myStandardError set, the child's standard error goes to that file.
  Child Start(const std::vector<std::string>& variables, bool wait, const std::string& until = "HELD ") {
    Child child = Spawn(variables);
    if (wait) {
      End(&child);
    } else if (!ReadUntil(&child, until)) {
      ADD_FAILURE() << "the child did not say " << until;
      End(&child);
    }
    return child;
  }
  // Reads the child's lines until one that begins with until (true), its end or the deadline.
  static bool ReadUntil(Child* child, const std::string& until) {
    // A child that hangs before its line ends the wait at the deadline (and fails the case).
    const Deadline deadline = std::chrono::steady_clock::now() + kWaitDeadline;
    std::string text;
    while (ReadLine(child, &text, deadline)) {
      child->lines.push_back(text);
      if (text.rfind(until, 0) == 0) return true;
    }
    return false;
  }
  // Starts the child; its lines are read later.
  Child Spawn(const std::vector<std::string>& variables) {
    Child child;
    int toChild[2], fromChild[2];
    EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (!myStandardError.empty())
      posix_spawn_file_actions_addopen(&actions, 2, myStandardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env = variables;
    env.push_back("ZEK_ENTRY_LOCKS=" + myLocks);
    env.push_back("ZEK_ENTRY_FOLDER=" + myProgram);  // a folder of the case's comes first and wins
    env.push_back("ZEK_TEST_FOLDER_PARENT=" + myFolder);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=ProgramEntryChild.*";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    EXPECT_EQ(posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    child.input = toChild[1];
    child.output = fromChild[0];
    return child;
  }
  static void End(Child* child) {
    if (child->input >= 0) close(child->input);
    child->input = -1;
    std::string text;
    while (ReadLine(child, &text, Deadline::max())) child->lines.push_back(text);
    if (child->pid > 0) waitpid(child->pid, &child->status, 0);
    child->pid = -1;
  }
  // Sends the signal to the running child and reads its lines until it ends, at the latest
  // at the deadline (a generous one: the program ends long before on a loaded machine);
  // then it is killed. True when it ended by itself.
  static bool EndBySignal(Child* child, int signal, Deadline deadline) {
    kill(child->pid, signal);
    std::string text;
    bool late = false;
    while (ReadLine(child, &text, deadline, &late)) child->lines.push_back(text);
    if (late) kill(child->pid, SIGKILL);
    End(child);
    return !late;
  }
  // The run's lines that begin with one of the prefixes, in order.
  static std::vector<std::string> Lines(const Child& child, std::vector<std::string> prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : child.lines)
      for (const std::string& prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  Child Run(const std::vector<std::string>& variables) {
    std::vector<std::string> all = variables;
    all.push_back("ZEK_ENTRY_MODE=run");
    Child child = Start(all, true);
    EXPECT_EQ(child.status, 0) << "the child's run failed or leaked";
    return child;
  }

  // A settings file as the child's application writes it, with the main view's placement.
  std::string WriteMainPlacement(int32_t x, int32_t y, int32_t width, int32_t height, int32_t maximised = 0,
                                 const char* plugin = "") {
    EXPECT_TRUE(DYX_ReflectionRegistry::Create());
    std::string path;
    {
      TestApplication application;
      TestView main(&application, "MainView", ViewTypeMain, 0);
      application.RegisterAll();
      main.myViewX = x;
      main.myViewY = y;
      main.myViewWidth = width;
      main.myViewHeight = height;
      main.myViewMaximized = maximised;
      application.myTestSettings.mySelectedConnectionId.Assign(plugin);
      EXPECT_TRUE(application.SaveSettings());
      path = myFolder + "/settings-" + std::to_string(++mySettingsFiles) + ".dat";
      fs::copy_file(Env("XDG_CONFIG_HOME") + "/Tarvo/ZEK CANopen/settings.dat", path);
    }
    DYX_ReflectionRegistry::Destroy();
    return path;
  }
  // The work area of the child's screen: the same offscreen screen as here.
  static RECT WorkArea() {
    RECT probe{0, 0, 10, 10};
    MONITORINFO info;
    GetMonitorInfo(MonitorFromRect(&probe, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
  }

  std::string myFolder;
  std::string myLocks;
  std::string myStandardError;  // where a child's standard error goes; empty: the test's own
  int mySettingsFiles = 0;
  std::string myProgram;
  std::vector<Child> myHolders;
};

const std::string kTooMany = "BOX Too many instances of the application is running!|Error|" +
                             std::to_string(MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
const std::string kUnable = "BOX Unable to initialize the application!|Error|" +
                            std::to_string(MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);

TEST_F(ProgramEntryTest, EightInstancesHoldTheGuardTheNinthEndsAndAFreedSlotIsTaken) {
  for (int i = 0; i < RIV_MaxInstances; ++i) {
    myHolders.push_back(Start({"ZEK_ENTRY_MODE=hold"}, false));
    ASSERT_EQ(Lines(myHolders.back(), {"HELD"}), std::vector<std::string>{"HELD 1"});
  }
  Child ninth = Run({"ZEK_ENTRY_APP=quit"});
  EXPECT_EQ(Lines(ninth, {"BOX", "EXIT", "COMMANDLINE"}), (std::vector<std::string>{kTooMany, "EXIT -1"}));

  End(&myHolders[3]);
  Child next = Run({"ZEK_ENTRY_APP=quit"});
  EXPECT_EQ(Lines(next, {"BOX", "EXIT"}), std::vector<std::string>{"EXIT 0"});
}

TEST_F(ProgramEntryTest, StartUpFailuresShowTheirMessageAndEndWithTheLastError) {
  std::string noLanguages = MakeProgramFolder("no_languages", false, "tp_full");
  std::string noConnections = MakeProgramFolder("no_connections", true, nullptr);
  struct Case {
    const char* what;
    std::vector<std::string> variables;
    std::vector<std::string> expected;
  };
  auto exit = [](uint32_t code) { return "EXIT " + std::to_string(int(code)); };
  const Case cases[] = {
      {"no Languages folder", {"ZEK_ENTRY_FOLDER=" + noLanguages},
       {kUnable, "MAIN WINDOW 0", exit(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY)}},
      {"no Connections folder", {"ZEK_ENTRY_FOLDER=" + noConnections},
       {kUnable, "MAIN WINDOW 0", exit(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY)}},
      {"the application cannot be made", {"ZEK_ENTRY_APP=no-app"},
       {kUnable, "MAIN WINDOW 0", exit(RIV_LOC_ERR_OUT_OF_MEMORY)}},
      {"its set-up fails", {"ZEK_ENTRY_APP=setup-fails"}, {kUnable, "MAIN WINDOW 0", exit(RIV_LOC_ERR_NOT_FOUND)}},
      // Ends silently: no box, no window.
      {"the command line refuses", {"ZEK_ENTRY_APP=commandline-false"},
       {"COMMANDLINE /COMLOG project.kvt", "MAIN WINDOW 0", exit(RIV_LOC_ERR_USER_ABORT)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child = Run(c.variables);
    EXPECT_EQ(Lines(child, {"BOX", "MAIN WINDOW", "EXIT", "COMMANDLINE"}), c.expected);
  }
}

// An English table that cannot be read leaves the program without its texts: the start
// says so, in the program's own words, and goes on.
TEST_F(ProgramEntryTest, AnUnreadableEnglishTableIsSaidAtTheStart) {
  std::string program = MakeProgramFolder("unreadable_english", true, "tp_full");
  std::string english = program + "/Languages/English.loc";
  fs::remove(english);
  fs::create_symlink("gone.loc", english);
  const std::string box = "BOX The language table " + english +
                          " cannot be read (No such file or directory): the program's texts are missing.|Warning|" +
                          std::to_string(MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
  Child child = Run({"ZEK_ENTRY_FOLDER=" + program});
  EXPECT_EQ(Lines(child, {"BOX", "MAIN WINDOW", "EXIT"}), (std::vector<std::string>{box, "MAIN WINDOW 1", "EXIT 0"}));
}

// The saved plug-in is tried first, then every listed one in order: one that lacks a
// required entry point is passed over, and when none loads the program starts offline with
// the error logged.
TEST_F(ProgramEntryTest, APluginThatDoesNotLoadIsPassedOverAndWithoutAnyTheProgramStartsOffline) {
  std::string brokenFirst = MakeProgramFolder("broken_first", true, "");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_noupdate.so", brokenFirst + "/Connections/a.so");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", brokenFirst + "/Connections/b.so");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", brokenFirst + "/Connections/c.so");
  std::string noneLoads = MakeProgramFolder("none_loads", true, "");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_noupdate.so", noneLoads + "/Connections/a.so");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_noinfo.so", noneLoads + "/Connections/b.so");
  std::string noPlugin = MakeProgramFolder("no_plugin", true, "tp_noinfo");
  std::string hangsFirst = MakeProgramFolder("hangs_first", true, "");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", hangsFirst + "/Connections/a.so");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", hangsFirst + "/Connections/b.so");
  std::string hangsAlone = MakeProgramFolder("hangs_alone", true, "");
  fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", hangsAlone + "/Connections/a.so");
  const std::vector<std::string> hangA = {"ZEK_ENTRY_HANG_INIT=a.so", "ZEK_ENTRY_PLUGIN_TIMEOUT=300"};
  auto with = [](std::vector<std::string> variables, const std::string& more) {
    variables.push_back(more);
    return variables;
  };
  char hungOffline[192];
  std::snprintf(hungOffline, sizeof hungOffline,
                "LOG No connection plug-in could be loaded (error %x, Connections/a.so: TEM_InitConnection did not return "
                "within 300 ms): starting offline",
                RIV_LOC_ERR_CONNECTION_NOT_VALID);
  std::string savedC = WriteMainPlacement(40, 30, 640, 480, 0, "c");
  std::string savedA = WriteMainPlacement(40, 30, 640, 480, 0, "a");
  char offline[128];
  std::snprintf(offline, sizeof offline, "LOG No connection plug-in could be loaded (error %x): starting offline",
                RIV_LOC_ERR_CONNECTION_NOT_VALID);
  struct Case {
    const char* what;
    std::vector<std::string> variables;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a broken first plug-in", {"ZEK_ENTRY_FOLDER=" + brokenFirst}, {"PLUGIN b saved b", "MAIN WINDOW 1", "EXIT 0"}},
      {"the saved plug-in first", {"ZEK_ENTRY_FOLDER=" + brokenFirst, "ZEK_ENTRY_SETTINGS=" + savedC},
       {"PLUGIN c saved c", "MAIN WINDOW 1", "EXIT 0"}},
      // The next one serves the run; the choice saved stays the user's for the next start.
      {"a broken saved plug-in", {"ZEK_ENTRY_FOLDER=" + brokenFirst, "ZEK_ENTRY_SETTINGS=" + savedA},
       {"PLUGIN b saved a", "MAIN WINDOW 1", "EXIT 0"}},
      {"none loads", {"ZEK_ENTRY_FOLDER=" + noneLoads}, {offline, "PLUGIN none saved ", "MAIN WINDOW 1", "EXIT 0"}},
      {"none listed", {"ZEK_ENTRY_FOLDER=" + noPlugin}, {offline, "PLUGIN none saved ", "MAIN WINDOW 1", "EXIT 0"}},
      // An initialisation that never returns is given its while, then passed over.
      {"a first plug-in that hangs", with(hangA, "ZEK_ENTRY_FOLDER=" + hangsFirst),
       {"PLUGIN b saved b", "MAIN WINDOW 1", "EXIT 0"}},
      {"the only plug-in hangs", with(hangA, "ZEK_ENTRY_FOLDER=" + hangsAlone),
       {hungOffline, "PLUGIN none saved ", "MAIN WINDOW 1", "EXIT 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child = Run(c.variables);
    EXPECT_EQ(Lines(child, {"BOX", "LOG No", "PLUGIN", "MAIN WINDOW", "EXIT"}), c.expected);
  }
}

// A plug-in that crashes while it is listed, or does not return from one of its calls at
// start, at a tick or at the end, is passed over with its reason in the log: the program
// starts, goes on with the next plug-in or offline, and ends.
TEST_F(ProgramEntryTest, APluginThatHangsOrCrashesIsPassedOverAndTheProgramStartsRunsAndEnds) {
  struct Case {
    const char* myFile;
    bool myNext;              // "z.so", a plug-in that works, is listed after it
    const char* myReason;     // what the log says of it (null: it is never called)
    const char* myApp = "";   // how the application behaves (ZEK_ENTRY_APP)
  };
  const Case kCases[] = {
      {"crash_GetConnectionInfo.so", false, "TEM_GetConnectionInfo crashed (signal 6)"},
      {"hang_GetConnectionInfo.so", true, "TEM_GetConnectionInfo did not return within 1000 ms"},
      {"hang_InitConnection.so", true, "TEM_InitConnection did not return within 1000 ms"},
      {"hang_SelectLanguage.so", false, "TEM_SelectLanguage did not return within 1000 ms"},
      {"hang_UpdateConnection.so", false, "TEM_UpdateConnection did not return within 1000 ms", "connect"},
      {"hang_ShutdownConnection.so", false, "TEM_ShutdownConnection did not return within 1000 ms"},
      // A worker's exchange that never comes back: the Exit goes offline, the worker ends at
      // once, the plug-in's executor is left inside the call, and the program ends.
      {"hang_ReceiveData.so", false, "TEM_ReceiveData did not return within 1000 ms", "exchange"},
      // The page's layout is asked for only while the page is shown: never at start.
      {"hang_ResizeConnectionConfig.so", false, nullptr},
  };
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myFile);
    std::string folder = MakeProgramFolder(("faulty-" + std::to_string(++round)).c_str(), true, "");
    fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", folder + "/Connections/" + c.myFile);
    if (c.myNext) fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", folder + "/Connections/z.so");
    Child child = Run({"ZEK_ENTRY_FOLDER=" + folder, "ZEK_ENTRY_PLUGIN_TIMEOUT=1000", std::string("ZEK_ENTRY_APP=") + c.myApp});
    std::vector<std::string> end = Lines(child, {"MAIN WINDOW", "EXIT"});
    EXPECT_EQ(end, (std::vector<std::string>{"MAIN WINDOW 1", "EXIT 0"}));
    std::vector<std::string> plugin = Lines(child, {"PLUGIN"});
    std::string id = std::string(c.myFile).substr(0, std::string(c.myFile).size() - 3);
    bool loadsAtStart = std::string(c.myFile) == "hang_UpdateConnection.so" ||
                        std::string(c.myFile) == "hang_ShutdownConnection.so" ||
                        std::string(c.myFile) == "hang_ReceiveData.so" || !c.myReason;
    std::string loaded = c.myNext ? "z" : loadsAtStart ? id : "none";
    ASSERT_EQ(plugin.size(), 1u);
    EXPECT_EQ(plugin[0].substr(0, plugin[0].find(" saved")), "PLUGIN " + loaded);
    if (!c.myReason) {
      EXPECT_EQ(Lines(child, {"HUNG"}), (std::vector<std::string>{"HUNG " + std::string(c.myFile) + " 0"}));
      continue;
    }
    // The reason is told, with the plug-in's file.
    std::string reason = "Connections/" + std::string(c.myFile) + ": " + c.myReason;
    size_t told = 0;
    for (const std::string& line : child.lines)
      if (line.find("Connections/" + std::string(c.myFile) + ": ") != std::string::npos &&
          line.find(c.myReason) != std::string::npos)
        ++told;
    EXPECT_GE(told, 1u) << reason << "\n" << ::testing::PrintToString(child.lines);
    // The info log says it once.
    size_t said = 0;
    for (const std::string& line : Lines(child, {"INFO"})) said += line.find(reason) != std::string::npos ? 1 : 0;
    if (c.myApp[0]) {
      EXPECT_EQ(said, 1u) << ::testing::PrintToString(child.lines);
    }
  }
}

// Without a runtime folder the locks go into "zek-runtime-<uid>" of the temporary folder.
// When another user or a link took that name first, the program starts all the same with a
// private folder in the user's cache; when no lock can be made at all it says so, and does
// not claim that too many instances run.
TEST_F(ProgramEntryTest, ALockFolderTakenByAnotherIsPassedOverAndALockThatCannotBeMadeIsSaid) {
  struct Case {
    const char* what;
    void (*take)(const std::string& shared, const std::string& outside);
    bool cacheUsable;
  };
  std::vector<Case> cases = {
      {"a link in its place", [](const std::string& shared, const std::string& outside) {
         fs::create_directory_symlink(outside, shared);
       }, true},
      {"rights for others", [](const std::string& shared, const std::string&) {
         fs::create_directory(shared);
         fs::permissions(shared, fs::perms::all);
       }, true},
      {"and no cache folder either", [](const std::string& shared, const std::string& outside) {
         fs::create_directory_symlink(outside, shared);
       }, false},
  };
  // Only root can give a folder to another user.
  if (geteuid() == 0)
    cases.push_back({"another user's", [](const std::string& shared, const std::string&) {
                       fs::create_directory(shared);
                       fs::permissions(shared, fs::perms::owner_all);
                       ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
                     }, true});
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = myFolder + "/lock-" + std::to_string(++round);
    std::string outside = root + "/outside";
    fs::create_directories(root + "/tmp");
    fs::create_directories(outside);
    std::string shared = root + "/tmp/zek-runtime-" + std::to_string(getuid());
    c.take(shared, outside);
    std::string cache = root + "/cache";
    if (!c.cacheUsable) WriteRaw(cache, {'x'});  // a file where the cache folder would be
    Child child = Run({"ZEK_ENTRY_APP=quit", "ZEK_ENTRY_LOCKS=", "ZEK_ENTRY_NO_RUNTIME=1", "TMPDIR=" + root + "/tmp",
                       "XDG_CACHE_HOME=" + cache});
    std::vector<std::string> lines = Lines(child, {"BOX", "EXIT"});
    if (c.cacheUsable) {
      EXPECT_EQ(lines, std::vector<std::string>{"EXIT 0"});
      struct stat st;
      ASSERT_EQ(lstat((cache + "/zek-runtime").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_TRUE(fs::exists(cache + "/zek-runtime/ZEK CANopen_7.lock"));
    } else {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0].rfind("BOX Unable to create the instance lock: " + shared + ": is a symbolic link; " + cache +
                                   ": is not a folder|Error|",
                               0),
                0u)
          << lines[0];
      EXPECT_EQ(lines[1], "EXIT -1");
    }
    EXPECT_TRUE(fs::is_empty(outside));  // nothing went through the link
  }
}

// A well-formed settings file whose main window size is 0 or below, or larger than any
// screen: the window opens at no less than the smallest size and no more than the work area
// (with the window manager's frame), and is shown.
TEST_F(ProgramEntryTest, ASavedMainWindowSizeIsClampedToTheSmallestSizeAndTheWorkArea) {
  struct Case {
    const char* what;
    int32_t x, y, width, height;
    std::string window;  // the window's own size; empty: what it takes with its frame is checked
  };
  RECT work = WorkArea();
  const std::string full = std::to_string(work.right - work.left) + "x" + std::to_string(work.bottom - work.top);
  const std::string smallest = std::to_string(RIV_MinimumWindowWidth) + "x" + std::to_string(RIV_MinimumWindowHeight);
  const Case cases[] = {
      {"negative width, no height", 40, 30, -50, 0, "WINDOW shown " + smallest},
      {"both negative", 40, 30, -800, -600, "WINDOW shown " + smallest},
      {"a sliver", 40, 30, 3, 2, "WINDOW shown " + smallest},
      {"no size without a position", RIV_NotSet, RIV_NotSet, 0, 0, "WINDOW shown " + smallest},
      {"larger than the work area", 40, 30, 90000, 90000, ""},
      {"a usable size stays", 40, 30, 640, 480, "WINDOW shown 640x480"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string settings = WriteMainPlacement(c.x, c.y, c.width, c.height);
    Child child = Run({"ZEK_ENTRY_APP=quit", "ZEK_ENTRY_SETTINGS=" + settings});
    if (c.window.empty())
      EXPECT_EQ(Lines(child, {"BOX", "ROOM", "EXIT"}), (std::vector<std::string>{"ROOM " + full + " inside at 0,0", "EXIT 0"}));
    else
      EXPECT_EQ(Lines(child, {"BOX", "WINDOW", "EXIT"}), (std::vector<std::string>{c.window, "EXIT 0"}));
  }
}

// At the first start the default size is centred on the work area and fitted into it with
// its frame: on a screen too small for it (a small one, or a large scale) the title bar and the
// menus stay on the screen.
TEST_F(ProgramEntryTest, TheFirstStartFitsTheMainWindowWithItsFrameIntoASmallWorkArea) {
  struct Case {
    const char* what;
    const char* workArea;
    std::string room;
  };
  const Case cases[] = {
      {"a work area of 800 by 500", "800 500", "ROOM 800x500 inside at 0,0"},
      {"a work area of 1024 by 600", "1024 600", "ROOM 804x600 inside at 110,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child = Run({"ZEK_ENTRY_APP=quit", std::string("ZEK_ENTRY_WORK_AREA=") + c.workArea});
    EXPECT_EQ(Lines(child, {"BOX", "ROOM", "EXIT"}), (std::vector<std::string>{c.room, "EXIT 0"}));
  }
}

// The main window opens where it closed, so that start after start it keeps its place; left
// maximised it opens maximised, and closing it records its normal rectangle.
TEST_F(ProgramEntryTest, TheMainWindowClosesWithThePlacementItOpenedWith) {
  RECT work = WorkArea();
  const int32_t x = work.left + 40, y = work.top + 30;
  const std::string at = "PLACEMENT " + std::to_string(x) + "," + std::to_string(y) + " 640x480 maximised ";
  struct Case {
    const char* what;
    int32_t maximised;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"restored", 0, {"WINDOW shown 640x480", at + "0", "EXIT 0"}},
      {"maximised", 1, {"WINDOW shown maximised", at + "1", "EXIT 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string settings = WriteMainPlacement(x, y, 640, 480, c.maximised);
    Child child = Run({"ZEK_ENTRY_APP=quit", "ZEK_ENTRY_SETTINGS=" + settings});
    EXPECT_EQ(Lines(child, {"WINDOW", "PLACEMENT", "EXIT"}), c.expected);
  }
}

// A save beyond the file-size limit fails with its error and the program goes on: the last
// good file stays as it was and no temporary file is left beside it.
TEST_F(ProgramEntryTest, ASaveBeyondTheFileSizeLimitFailsAndKeepsTheLastGoodFile) {
  Child child = Run({"ZEK_ENTRY_APP=save-under-limit"});
  char failed[32];
  std::snprintf(failed, sizeof failed, "SAVE failed %x", RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
  EXPECT_EQ(Lines(child, {"SAVE", "FIRST", "OLD FILE", "FILES", "EXIT"}),
            (std::vector<std::string>{failed, "OLD FILE KEPT", "FILES 1", "EXIT 0"}));
}

// SIGTERM (a logout, a shutdown) and SIGHUP (a closed terminal) end the program as Exit
// does, without the question about unsaved changes: the settings are written before the
// open views close, the summary folder goes, and the project is left as last saved.
TEST_F(ProgramEntryTest, ATerminationSignalEndsTheProgramAsExitDoesWithoutAQuestion) {
  struct Case {
    const char* what;
    std::string app;
    size_t questions;
  };
  const Case kCases[] = {
      {"Exit", "unsaved-exit", 1},
      {"SIGTERM", "unsaved-signal-" + std::to_string(SIGTERM), 0},
      {"SIGHUP", "unsaved-signal-" + std::to_string(SIGHUP), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Child child = Run({"ZEK_ENTRY_APP=" + c.app});
    EXPECT_EQ(Lines(child, {"QUESTION"}).size(), c.questions);
    EXPECT_EQ(Lines(child, {"BOX"}).size(), 0u);
    std::vector<std::string> expected = {"COMMANDLINE /COMLOG project.kvt", "SUMMARY written", "UNSAVED yes",
                                         "TOOL CLOSED, SETTINGS WRITTEN", "MAIN WINDOW 1", "SUMMARY FOLDER 0",
                                         "EXIT 0"};
    EXPECT_EQ(Lines(child, {"COMMANDLINE", "SUMMARY", "UNSAVED", "TOOL", "MAIN WINDOW", "EXIT"}), expected);
  }
}

// Settings that cannot be written at the end are said with the system's reason: in the
// error log, and in a message box unless a termination signal ends the program.
TEST_F(ProgramEntryTest, SettingsThatCannotBeWrittenAtTheEndAreSaid) {
  struct Case {
    const char* what;
    std::string app;
    size_t boxes;
  };
  const Case kCases[] = {
      {"Exit", "quit", 1},
      {"SIGTERM", "unsaved-signal-" + std::to_string(SIGTERM), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Child child = Run({"ZEK_ENTRY_APP=" + c.app, "ZEK_ENTRY_BLOCK_SETTINGS=1"});
    std::vector<std::string> logged = Lines(child, {"LOG The settings could not be written"});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(std::strerror(ENOTDIR)), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("settings.dat"), std::string::npos) << logged[0];
    std::vector<std::string> boxes = Lines(child, {"BOX"});
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_NE(boxes[0].find(std::strerror(ENOTDIR)), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(Lines(child, {"TOOL", "EXIT"}), (std::vector<std::string>{"TOOL CLOSED, SETTINGS MISSING", "EXIT 0"}));
  }
}

// The lock folder's files are the program's own: a link planted at a lock's name is never
// opened through, so the instance guard passes that name by, says why when none is left,
// and both the link and what it names stay as they were.
TEST_F(ProgramEntryTest, ALinkPlantedAtALockIsNeverWrittenThrough) {
  std::string victim = myFolder + "/victim.txt";
  WriteRaw(victim, {'v'});
  for (int n = 0; n < RIV_MaxInstances; ++n)
    fs::create_symlink(victim, myLocks + "/" + RIV_InstanceGuardName + "_" + std::to_string(n) + ".lock");
  PLT_SetLockFolder(myLocks.c_str());
  std::string problem;
  bool acquired = RIV_AcquireInstanceGuard(&problem);
  PLT_SetLockFolder(nullptr);
  EXPECT_FALSE(acquired);
  EXPECT_NE(problem.find(std::strerror(ELOOP)), std::string::npos) << problem;
  EXPECT_EQ(ReadRaw(victim), (std::vector<uint8_t>{'v'}));
  for (int n = 0; n < RIV_MaxInstances; ++n)
    EXPECT_TRUE(fs::is_symlink(myLocks + "/" + RIV_InstanceGuardName + "_" + std::to_string(n) + ".lock"));
}

TEST_F(ProgramEntryTest, ExitWritesTheSettingsBeforeTheOpenViewsCloseAndRemovesTheSummary) {
  Child child = Run({"ZEK_ENTRY_APP=quit"});
  std::vector<std::string> expected = {"COMMANDLINE /COMLOG project.kvt", "SUMMARY written",
                                       "TOOL CLOSED, SETTINGS WRITTEN", "MAIN WINDOW 1", "SUMMARY FOLDER 0", "EXIT 0"};
  EXPECT_EQ(Lines(child, {"BOX", "COMMANDLINE", "SUMMARY", "TOOL", "MAIN WINDOW", "EXIT"}), expected);
}

// ---- Ends by a signal while a modal window is open ----

const std::string kSettingsWritten = "TOOL CLOSED, SETTINGS WRITTEN";

// SIGTERM or SIGHUP while a message box, a file dialog, the Exit question, a popup menu, a
// modal view or the progress view is open ends the program (the window closes unanswered,
// the settings are written, the unsaved changes kept as a recovery copy), never held back
// until the user closes the window. The deadline is generous for a loaded machine: the
// program ends within its next tick; a program that waits for the window never does.
TEST_F(ProgramEntryTest, ASignalEndsTheProgramWhateverModalWindowIsOpen) {
  struct Case {
    const char* modal;
    int signal;
    const char* open;   // the line that says the window is open
    size_t questions;
    const char* user = "";  // what the user does at the window once the signal came
    const char* plugin = nullptr;  // the program folder's only plug-in (null: the test's own)
  };
  const Case kCases[] = {
      {"box", SIGTERM, "MODAL OPEN", 0},
      {"box", SIGHUP, "MODAL OPEN", 0},
      {"save-as", SIGTERM, "MODAL OPEN", 0},
      {"save-as", SIGHUP, "MODAL OPEN", 0},
      {"exit-question", SIGTERM, "MODAL OPEN", 1},
      // The user's Cancel after the signal was once taken for an exit without saving.
      {"exit-question", SIGHUP, "MODAL OPEN", 1, "cancel-after-signal"},
      {"menu", SIGTERM, "MODAL OPEN", 0},
      {"view", SIGTERM, "VIEW OPEN", 0},
      {"progress", SIGHUP, "VIEW OPEN", 0},
      // A connect whose open does not come back within the signal's second: the program ends
      // with the open still inside the plug-in (it once waited for the open's limit).
      {"connect", SIGTERM, "MODAL OPEN", 0, "", "hang_OpenConnection.so"},
  };
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.modal) + " " + strsignal(c.signal) + " " + c.user);
    std::string data = myFolder + "/data-" + std::to_string(++round);
    std::vector<std::string> variables{"ZEK_ENTRY_MODE=run",        "ZEK_ENTRY_APP=modal",
                                       std::string("ZEK_ENTRY_MODAL=") + c.modal, "ZEK_ENTRY_REAL_SHELL=1",
                                       "ZEK_ENTRY_DATA_HOME=" + data, std::string("ZEK_ENTRY_USER=") + c.user};
    if (c.plugin) {
      std::string folder = MakeProgramFolder(("modal-" + std::to_string(round)).c_str(), true, "");
      fs::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", folder + "/Connections/" + c.plugin);
      variables.push_back("ZEK_ENTRY_FOLDER=" + folder);
    }
    Child child = Start(variables, false, c.open);
    ASSERT_FALSE(child.lines.empty());
    ASSERT_EQ(child.lines.back(), c.open);
    auto sent = std::chrono::steady_clock::now();
    bool ended = EndBySignal(&child, c.signal, sent + kWaitDeadline);
    RecordProperty(std::string("end_ms_") + std::to_string(round),
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                           .count()));
    ASSERT_TRUE(ended) << "the program was still running with the window open";
    EXPECT_EQ(child.status, 0) << "the child's run failed or leaked";
    EXPECT_EQ(Lines(child, {"QUESTION"}).size(), c.questions);
    EXPECT_EQ(Lines(child, {"BOX "}), std::vector<std::string>{});
    EXPECT_EQ(Lines(child, {"UNSAVED", "TOOL", "RECOVERY", "EXIT"}),
              (std::vector<std::string>{"UNSAVED yes", kSettingsWritten, "RECOVERY 1", "EXIT 0"}));
    if (c.plugin) {
      EXPECT_EQ(Lines(child, {"CONNECT", "INSIDE"}),
                (std::vector<std::string>{"CONNECT 0", "INSIDE " + std::string(c.plugin) + " 1"}));
    }
  }
}

// The unsaved changes an end by a signal kept are offered at the next start. Yes opens them
// as a changed project under the name of its own file (Save writes there); No drops them; the
// user's own file is never written by the end. Answered either way, the copy goes; a box
// closed unanswered (the program ending again) keeps it for the start after.
TEST_F(ProgramEntryTest, ARecoveryCopyIsOfferedAtTheNextStartAndRemovedOnceAnswered) {
  struct Case {
    const char* what;
    int answer;
    const char* app;           // the next run after the offer
    std::vector<std::string> project;  // what that run shows and does
    const char* left;          // recovery copies after it
    const char* fileHolds;     // the user's file read by a third start
  };
  int round = 0;
  for (const Case& c : std::vector<Case>{
           {"Yes, then Save", IDYES, "save-quit", {"PROJECT [3,7] unsaved yes file @", "PROJECT [3,7] unsaved no file @"},
            "RECOVERY 0", "PROJECT [3,7] unsaved no file @"},
           {"No", IDNO, "quit", {"PROJECT [] unsaved no file "}, "RECOVERY 0", "PROJECT [3] unsaved no file @"},
           {"unanswered", 0, "quit", {"PROJECT [] unsaved no file "}, "RECOVERY 1", "PROJECT [3] unsaved no file @"},
       }) {
    SCOPED_TRACE(c.what);
    std::string data = myFolder + "/recovery-" + std::to_string(++round);
    std::string file = data + "/projects/project.kvt";
    fs::create_directories(data + "/projects");
    auto at = [&file](std::string line) {
      size_t mark = line.find('@');
      return mark == std::string::npos ? line : line.replace(mark, 1, file);
    };
    // The end: a project saved, changed, and a signal while a box is open.
    Child ended = Start({"ZEK_ENTRY_MODE=run", "ZEK_ENTRY_APP=modal", "ZEK_ENTRY_MODAL=box", "ZEK_ENTRY_REAL_SHELL=1",
                         "ZEK_ENTRY_DATA_HOME=" + data, "ZEK_ENTRY_SAVE_FIRST=" + file},
                        false, "MODAL OPEN");
    ASSERT_TRUE(EndBySignal(&ended, SIGTERM, std::chrono::steady_clock::now() + kWaitDeadline));
    ASSERT_EQ(Lines(ended, {"RECOVERY"}), std::vector<std::string>{"RECOVERY 1"});
    // The next start: the offer, answered.
    Child next = Run({std::string("ZEK_ENTRY_APP=") + c.app, "ZEK_ENTRY_REAL_SHELL=1", "ZEK_ENTRY_DATA_HOME=" + data,
                      "ZEK_ENTRY_SAY_PROJECT=1", "ZEK_ENTRY_BOX_ANSWER=" + std::to_string(c.answer)});
    std::vector<std::string> offers = Lines(next, {"BOX"});
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].rfind("BOX The program was ended on ", 0), 0u) << offers[0];
    EXPECT_NE(offers[0].find(" before its changes were saved."), std::string::npos) << offers[0];
    EXPECT_NE(std::find(next.lines.begin(), next.lines.end(),
                        "Do you want to restore the unsaved changes of project.kvt?|Unsaved changes|" +
                            std::to_string(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND)),
              next.lines.end());
    std::vector<std::string> expected;
    for (const std::string& line : c.project) expected.push_back(at(line));
    EXPECT_EQ(Lines(next, {"PROJECT"}), expected);
    EXPECT_EQ(Lines(next, {"RECOVERY"}), std::vector<std::string>{c.left});
    // A third start: the user's file, and an offer only of a copy not answered.
    Child third = Run({"ZEK_ENTRY_APP=quit", "ZEK_ENTRY_REAL_SHELL=1", "ZEK_ENTRY_DATA_HOME=" + data,
                       "ZEK_ENTRY_SAY_PROJECT=1", "ZEK_ENTRY_OPEN=" + file});
    EXPECT_EQ(Lines(third, {"BOX"}).size(), c.answer ? 0u : 1u);
    EXPECT_EQ(Lines(third, {"PROJECT"}), std::vector<std::string>{at(c.fileHolds)});
  }
}

// Eight instances end by a signal at once, each with its own unsaved project: eight copies,
// none written over another. Eight start again at once: each copy is offered by exactly one
// of them, and all go once answered.
TEST_F(ProgramEntryTest, EightInstancesKeepAndOfferEachRecoveryCopyOnce) {
  std::string data = myFolder + "/recovery-eight";
  fs::create_directories(data + "/projects");
  std::vector<Child> ending;
  std::set<std::string> files;
  for (int i = 0; i < RIV_MaxInstances; ++i) {
    std::string file = data + "/projects/p" + std::to_string(i) + ".kvt";
    files.insert("file " + file);
    ending.push_back(Start({"ZEK_ENTRY_MODE=run", "ZEK_ENTRY_APP=modal", "ZEK_ENTRY_MODAL=box", "ZEK_ENTRY_REAL_SHELL=1",
                            "ZEK_ENTRY_DATA_HOME=" + data, "ZEK_ENTRY_SAVE_FIRST=" + file},
                           false, "MODAL OPEN"));
    ASSERT_EQ(ending.back().lines.back(), "MODAL OPEN");
  }
  for (Child& child : ending) kill(child.pid, SIGTERM);
  for (Child& child : ending) {
    End(&child);
    EXPECT_EQ(Lines(child, {"EXIT"}), std::vector<std::string>{"EXIT 0"});
  }
  size_t copies = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(data + "/Tarvo/ZEK CANopen/Recovery"))
    copies += entry.path().filename().string()[0] != '.' ? 1 : 0;
  ASSERT_EQ(copies, size_t(RIV_MaxInstances));

  std::vector<Child> starting;
  for (int i = 0; i < RIV_MaxInstances; ++i)
    starting.push_back(Spawn({"ZEK_ENTRY_MODE=run", "ZEK_ENTRY_APP=quit", "ZEK_ENTRY_REAL_SHELL=1",
                              "ZEK_ENTRY_DATA_HOME=" + data, "ZEK_ENTRY_SAY_PROJECT=1",
                              "ZEK_ENTRY_BOX_ANSWER=" + std::to_string(IDYES)}));
  std::multiset<std::string> offered;
  for (Child& child : starting) {
    End(&child);
    EXPECT_EQ(child.status, 0);
    std::vector<std::string> project = Lines(child, {"PROJECT"});
    ASSERT_EQ(project.size(), 1u);
    offered.insert(project[0].substr(project[0].find("file ")));
  }
  EXPECT_EQ(offered, std::multiset<std::string>(files.begin(), files.end()));
  EXPECT_TRUE(fs::is_empty(data + "/Tarvo/ZEK CANopen/Recovery"));
}

// A failure at an end by a signal is said where a session's journal keeps it, with the
// system's reason, by the program's own logging (no logger installed): settings that cannot
// be written, and unsaved changes that cannot be kept.
TEST_F(ProgramEntryTest, AFailureAtAnEndBySignalIsSaidOnTheStandardErrorWithItsReason) {
  struct Case {
    const char* what;
    std::string block;  // ZEK_ENTRY_BLOCK_SETTINGS, or a file in the data folder's place
    std::string said;
    std::string reason;
  };
  const Case kCases[] = {
      {"settings", "settings", "ZEK CANopen: The settings could not be written: ", std::strerror(ENOTDIR)},
      {"recovery copy", "data", "ZEK CANopen: The unsaved changes could not be kept as a recovery copy: ",
       std::strerror(EEXIST)},
  };
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string data = myFolder + "/logging-" + std::to_string(++round);
    if (c.block == "data") WriteRaw(data + "/Tarvo/ZEK CANopen", {'x'});
    myStandardError = myFolder + "/stderr-" + std::to_string(round) + ".txt";
    std::vector<std::string> variables = {"ZEK_ENTRY_APP=unsaved-signal-" + std::to_string(SIGTERM),
                                          "ZEK_ENTRY_OWN_LOGGING=1", "ZEK_ENTRY_DATA_HOME=" + data};
    if (c.block == "settings") variables.push_back("ZEK_ENTRY_BLOCK_SETTINGS=1");
    Child child = Run(variables);
    myStandardError.clear();
    std::vector<uint8_t> bytes = ReadRaw(myFolder + "/stderr-" + std::to_string(round) + ".txt");
    std::string text(bytes.begin(), bytes.end());
    size_t at = text.find(c.said);
    ASSERT_NE(at, std::string::npos) << text;
    std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_EQ(Lines(child, {"LOG", "BOX"}), std::vector<std::string>{});
    EXPECT_EQ(Lines(child, {"EXIT"}), std::vector<std::string>{"EXIT 0"});
  }
}

}  // namespace
