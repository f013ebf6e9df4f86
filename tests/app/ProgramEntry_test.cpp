// The whole program run in child processes of this test program: the instance guard's
// eight slots, start-up failures with their message and exit code, and a run that quits
// through the Exit command with the settings written before the open views close.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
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
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Placement.h"
#include "platform/PLT_Window.h"
#include "platform/PLT_Mutex.h"
#include "platform/PLT_Resources.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/plugins/TestPlugin.h"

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

// The application of the child runs; ZEK_ENTRY_APP says how it behaves.
class EntryApplication : public TestApplication {
 public:
  EntryApplication() {
    myMain.myFlags |= ViewFlagResizable;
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
  // The question about unsaved changes is said, and answered No.
  int32_t ShowQuestion(const char16_t*, const char16_t*) override {
    Say("QUESTION");
    return QuestionNo;
  }
  // The plug-in's connection as the shell makes it.
  bool Connect() override { return TEM_Application::Connect(); }
  void Disconnect() override { TEM_Application::Disconnect(); }
  // The worker's exchange is held inside the plug-in "hang_ReceiveData.so".
  static bool ExchangeInsidePlugin() {
    std::string plugin = Env("ZEK_ENTRY_FOLDER") + "/Connections/hang_ReceiveData.so";
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) return false;
    auto state = reinterpret_cast<TESTPLUGIN_StateFn>(dlsym(library, "TESTPLUGIN_State"));
    bool inside = false;
    if (state) {
      std::lock_guard<std::mutex> lock(state()->myLock);
      inside = state()->myInsideHang > 0;
    }
    dlclose(library);
    return inside;
  }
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
  Exchange myExchange{this};
  int myTicks = 0;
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
  DYX_Logger* savedLogger = DYX_ErrorLogger;
  DYX_ErrorLogger = new DYX_Logger;
  DYX_ErrorLogger->AddSink(new SaySink);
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
    // Its calls end before the program does.
    Say("HUNG " + name + " " + std::to_string(state()->ReleaseAndWaitIdle()));
  }
  delete DYX_ErrorLogger;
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
  Say("EXIT " + std::to_string(code));
  ASSERT_TRUE(DYX_Localization::Create());  // for the test program's own end
}

// ---- The parent ----

struct Child {
  pid_t pid = -1;
  int input = -1;
  std::vector<std::string> lines;
  int status = -1;  // the wait status once ended: 0 when the child's own test passed without leaks
};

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
  // until its first line.
  Child Start(const std::vector<std::string>& variables, bool wait) {
    Child child;
    int toChild[2], fromChild[2];
    EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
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
    FILE* out = fdopen(fromChild[0], "r");
    char line[1024];
    while (out && std::fgets(line, sizeof line, out)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      child.lines.push_back(text);
      if (!wait && (text.rfind("HELD ", 0) == 0)) break;
    }
    if (out) std::fclose(out);
    if (wait) End(&child);
    return child;
  }
  static void End(Child* child) {
    if (child->input >= 0) close(child->input);
    child->input = -1;
    if (child->pid > 0) waitpid(child->pid, &child->status, 0);
    child->pid = -1;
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

}  // namespace
