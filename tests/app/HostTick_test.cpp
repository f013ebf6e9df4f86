// The host tick and the main loop: the order of one tick, a tick inside a tick refused,
// bursts of painting alone never ticking, and project files dropped on a shell window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Text.h"
#include "app/RIV_Entry.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/app/AppTestSupport.h"

namespace {

std::vector<std::string>* theLog = nullptr;

void Log(const std::string& line) {
  if (theLog) theLog->push_back(line);
}

// An application that writes its tick, its queued command and the plug-in's periodic call
// into the log; nest: its tick asks for another tick.
class TickApplication : public TestApplication {
 public:
  void Tick() override {
    Log(myName + ".Tick");
    ++myTicks;
    if (myNest) {
      EXPECT_TRUE(RIV_ApplicationHost::Tick());
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL_REENTRY);
    }
  }
  void UpdateConnection() override { Log(myName + ".UpdateConnection"); }

  std::string myName = "A";
  bool myNest = false;
  std::atomic<int> myTicks{0};
};

class LoggingView : public TestView {
 public:
  LoggingView(TestApplication* application, const char* name, int32_t flags)
      : TestView(application, name), myName(name) {
    myFlags |= flags;
  }
  void Update() override { Log(myName + ".Update"); }
  std::string myName;
};

bool LogCommand(TEM_Application*) {
  Log("Command");
  return true;
}

// A host of the given applications without the rest of the framework (no toolkit: the
// tick's input step is skipped).
class HostTickTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    theLog = &myLog;
    myHost.myLock = DYX_Lock::Create();
    gApplicationHost = &myHost;
  }
  void TearDown() override {
    gApplicationHost = nullptr;
    DYX_Lock::Destroy(myHost.myLock);
    myHost.myLock = nullptr;
    theLog = nullptr;
    AppTest::TearDown();
  }
  void Host(TickApplication* application) {
    application->myDeferredLock = DYX_Lock::Create();
    ASSERT_TRUE(myHost.myApplications.Append(application));
  }

  RIV_ApplicationHost myHost;
  std::vector<std::string> myLog;
};

TEST_F(HostTickTest, TickRunsEachApplicationThenItsCommandsThenPluginThenItsViews) {
  TickApplication first, second;
  second.myName = "B";
  LoggingView always(&first, "AlwaysView", ViewFlagAlwaysTick);
  LoggingView closed(&first, "ClosedView", 0);  // no window, no flag: not ticked
  LoggingView other(&second, "OtherView", ViewFlagAlwaysTick);
  ASSERT_TRUE(first.AddUserCommand("RIV_LOC_ERROR", "RIV_LOC_ERROR", 5, LogCommand, -1, 1, ViewFlagOffline));
  Host(&first);
  Host(&second);
  ASSERT_TRUE(first.PostDeferredCommand(RIV_UserCommandBase + 5, DeferredCommandExecute, false));

  EXPECT_TRUE(RIV_ApplicationHost::Tick());

  std::vector<std::string> expected = {"A.Tick",           "Command", "A.UpdateConnection", "AlwaysView.Update",
                                       "B.Tick", "B.UpdateConnection", "OtherView.Update"};
  EXPECT_EQ(myLog, expected);
  EXPECT_EQ(gCurrentApplication, nullptr);
  DYX_Lock::Destroy(first.myDeferredLock);
  first.myDeferredLock = nullptr;
  DYX_Lock::Destroy(second.myDeferredLock);
  second.myDeferredLock = nullptr;
}

TEST_F(HostTickTest, TickInsideATickIsRefusedAndDoesNothing) {
  TickApplication application;
  application.myNest = true;
  Host(&application);
  EXPECT_TRUE(RIV_ApplicationHost::Tick());
  EXPECT_EQ(application.myTicks, 1);
  // The guard is free again afterwards.
  application.myNest = false;
  EXPECT_TRUE(RIV_ApplicationHost::Tick());
  EXPECT_EQ(application.myTicks, 2);
}

// ---- The main loop ----

LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT || message == WM_USER) return 0;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND CountingWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"HostTickTestWindow";
    registered = RegisterClassEx(&wc) != 0;
  }
  HWND window = CreateWindowEx(0, u"HostTickTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_NE(window, nullptr);
  return window;
}

// Runs the loop while another thread posts the message every 2 ms for 300 ms and then
// WM_QUIT; the number of ticks, and how long the loop ran in *ran.
int TicksDuringAStreamOf(UINT message, TickApplication* application, std::chrono::steady_clock::duration* ran) {
  HWND window = CountingWindow();
  application->myTicks = 0;
  std::thread poster([window, message] {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      PostMessage(window, message, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    PostMessage(nullptr, WM_QUIT, 7, 0);
  });
  const auto start = std::chrono::steady_clock::now();
  int code = DYX_RunMessageLoop();
  *ran = std::chrono::steady_clock::now() - start;
  poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(DYX_GetLastError(), DYX_ERR_QUIT);
  DestroyWindow(window);
  return application->myTicks;
}

TEST_F(HostTickTest, PaintingAloneOnlyTicksWithTheTimerOtherInputTicksAtOnce) {
  TickApplication application;
  Host(&application);
  // A stream of painting: the 50 ms timer's ticks only, however slowly a busy machine ran
  // the loop (at most one per 50 ms it ran, and one more).
  std::chrono::steady_clock::duration ran{};
  int paintTicks = TicksDuringAStreamOf(WM_PAINT, &application, &ran);
  EXPECT_LE(paintTicks, ran / std::chrono::milliseconds(50) + 1);
  // Each pass of the loop: one that handled painting alone does not tick, one that handled
  // other input ticks at once, without waiting for the timer.
  HWND window = CountingWindow();
  for (UINT message : {UINT(WM_PAINT), UINT(WM_USER)}) {
    SCOPED_TRACE(message);
    application.myTicks = 0;
    PostMessage(window, message, 0, 0);
    int code = 0;
    bool ticked = false;
    EXPECT_FALSE(DYX_RunMessageLoopPass(true, &code, &ticked));
    EXPECT_EQ(ticked, message != WM_PAINT);
    EXPECT_EQ(application.myTicks, message != WM_PAINT ? 1 : 0);
  }
  DestroyWindow(window);
  DYX_Lock::Destroy(application.myDeferredLock);
  application.myDeferredLock = nullptr;
}

// ---- Files dropped on a shell window ----

class DropTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    myApplication.RegisterAll();
    ASSERT_TRUE(myApplication.MarkSaved(false));
    static bool registered = false;
    if (!registered) {
      WNDCLASSEX wc;
      wc.lpfnWndProc = StandaloneWindowProc;  // the shell's own procedure under a test class
      wc.lpszClassName = u"DropTestWindow";
      registered = RegisterClassEx(&wc) != 0;
    }
    myWindow = CreateWindowEx(0, u"DropTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(myWindow, nullptr);
    DragAcceptFiles(myWindow, TRUE);
    SetWindowLongPtr(myWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&myView));
    gApplication = &myApplication;
  }
  void TearDown() override {
    gApplication = nullptr;
    DestroyWindow(myWindow);
    AppTest::TearDown();
  }

  TestApplication myApplication;
  TestView myView{&myApplication, "DropView"};
  HWND myWindow = nullptr;
};

TEST_F(DropTest, OnlyTheFirstProjectFileOfADropOpens) {
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    std::string opened;  // "" when nothing opens
  };
  const Case cases[] = {
      {"the second and third in capitals", {u"/p/notes.txt", u"/p/second.KVT", u"/p/third.KVT"}, "/p/second.KVT"},
      {"a name of five characters", {u"a.kvt"}, "a.kvt"},
      {"the extension alone", {u".kvt"}, ""},
      {"no project file", {u"/p/a.eds", u"/p/kvt"}, ""},
      {"an overlong name, then a good one", {u"/" + std::u16string(520, u'x') + u".kvt", u"/p/b.kvt"}, "/p/b.kvt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    myApplication.TakeCalls();
    std::vector<const char16_t*> names;
    for (const std::u16string& name : c.names) names.push_back(name.c_str());
    PLT_TestDropFiles(myWindow, names.data(), int(names.size()), 10, 10);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    std::vector<std::string> calls;  // what opening does after the open is not looked at here
    for (const std::string& call : myApplication.TakeCalls())
      if (call.rfind("OpenProject:", 0) == 0) calls.push_back(call);
    std::vector<std::string> expected;
    if (!c.opened.empty()) expected.push_back("OpenProject:" + c.opened);
    EXPECT_EQ(calls, expected);
  }
}

}  // namespace
