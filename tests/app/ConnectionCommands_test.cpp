// The shell's connection commands as the main window drives them: a command clicked while a
// slow connect runs is queued, and checked again when its turn comes (a second Connect or
// the Select connection view never runs online); the window closed meanwhile says that it
// waits, with the busy cursor; the window's online state is the connection's. A plug-in
// passed over while its set-up page is shown gives the main window back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "app/RIV_Dialog.h"
#include "gui/GOW_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/app/ConnectionHostFixture.h"
#include "tests/platform/MessagePump.h"
#include "tests/support/WaitFor.h"

namespace {

using Calls = std::vector<std::string>;

class ConnectionCommandsTest : public ConnectionHostTest {
 protected:
  void SetUp() override {
    ConnectionHostTest::SetUp();
    StartWindows();
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    mySelect = std::make_unique<TestView>(&myApp, "SelectView", ViewTypeTool, 10);
    mySetup = std::make_unique<SetupView>(&myApp);
    myApp.myMainView = myMain.get();
    myApp.mySelectConnectionView = mySelect.get();
    myApp.RegisterAll();
    myApp.myMainWindow = MakeMainWindow(50, 40, 700, 500);
    SetWindowLongPtr(myApp.myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(myMain.get()));
    ASSERT_TRUE(myApp.SetupMainView());
    myApp.myRealShell = true;
    myApp.TakeCalls();
    DYX_SetLastError(0);
  }
  void TearDown() override {
    if (myApp.mySetupWindow) myApp.CloseView(mySetup->myId);
    if (mySelect->IsOpen()) myApp.CloseView(mySelect->myId);
    myApp.Disconnect();
    if (myApp.myMainView && myApp.myMainView->myDialog) RIV_View::DestroyDialog(myApp.myMainView);
    DestroyWindow(myApp.myMainWindow);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    mySetup.reset();
    mySelect.reset();
    myMain.reset();
    ConnectionHostTest::TearDown();
  }
  // The requests queued and not yet run.
  int32_t Queued() {
    DYX_LockScope lock(myApp.myDeferredLock);
    return myApp.myDeferredCommands.Count();
  }
  bool MenuHas(int32_t id) {
    DYX_QuietScope quiet;
    return myApp.myMenuBar && myApp.myMenuBar->FindItem(id) != nullptr;
  }
  size_t Opens(TestPluginState* plugin) {
    size_t opens = 0;
    for (const std::string& call : plugin->TakeCalls()) opens += call.rfind("Open", 0) == 0 ? 1 : 0;
    return opens;
  }

  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TestView> mySelect;
  std::unique_ptr<SetupView> mySetup;
};

// The user clicks Connect; the plug-in takes its time to connect, and meanwhile the window
// gets another click (or its close). Once the connect has ended the queue goes on.
TEST_F(ConnectionCommandsTest, ACommandClickedDuringASlowConnectIsCheckedAgainWhenItsTurnComes) {
  struct Case {
    const char* myWhat;
    UINT myMessage;
    int32_t myCommand;
    bool myOnlineAfter;
  };
  const Case kCases[] = {
      {"a second Connect", WM_COMMAND, ShellCommandConnect, true},
      {"Select connection", WM_COMMAND, ShellCommandSelectConnection, true},
      {"the window's close", WM_CLOSE, 0, false},
  };
  const std::string kWaits = DYX_ToUtf8(DYX_GetText("RIV_LOC_CLOSE_WAITS_FOR_CONNECT"));
  TestPluginState* slow = InstallHeld("hang_OpenConnection");
  ASSERT_NE(slow, nullptr);
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("hang_OpenConnection"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    {
      std::lock_guard<std::mutex> lock(slow->myLock);
      slow->myHangReleased = false;
    }
    slow->TakeCalls();
    myApp.myLog.clear();
    PostMessage(myApp.myMainWindow, WM_COMMAND, ShellCommandConnect, 0);
    PumpMessages();
    ASSERT_EQ(Queued(), 1);
    // Another hand clicks while the plug-in connects, then the plug-in is done.
    std::thread user([&] {
      EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(slow->myLock);
        return slow->myInsideHang == 1;
      }));
      PostMessage(myApp.myMainWindow, c.myMessage, WPARAM(c.myCommand), 0);
      EXPECT_TRUE(WaitFor([&] { return Queued() == 1; }));
      slow->ReleaseHang();
    });
    myApp.ProcessDeferredCommands();
    user.join();
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(Opens(slow), 1u);
    EXPECT_FALSE(mySelect->IsOpen());
    EXPECT_EQ(myApp.IsConnected(), c.myOnlineAfter);
    if (c.myMessage == WM_CLOSE) {
      // The close ran after the connect: offline first, then the Exit's own work.
      std::vector<std::string> calls = myApp.TakeCalls();
      EXPECT_NE(std::find(calls.begin(), calls.end(), "RemoveSummaryFolder"), calls.end());
    } else {
      // The menus say what the connection is.
      EXPECT_EQ(MenuHas(ShellCommandDisconnect), myApp.IsConnected());
      EXPECT_EQ(MenuHas(ShellCommandConnect), !myApp.IsConnected());
    }
    EXPECT_EQ(myApp.myBusyCount, 0);
    size_t waits = 0;
    for (const std::string& line : myApp.myLog) waits += line == kWaits ? 1 : 0;
    EXPECT_EQ(waits, c.myMessage == WM_CLOSE ? 1u : 0u) << ::testing::PrintToString(myApp.myLog);
    myApp.Disconnect();
  }
}

// A connect run again while connected (its command checked before) keeps the connection it
// did not open, and the window stays online.
TEST_F(ConnectionCommandsTest, AConnectWhileConnectedKeepsTheConnection) {
  TestPluginState* a = InstallHeld("A");
  ASSERT_TRUE(ListSelectConnect("A"));
  std::shared_ptr<ModuleConnection> connection = myApp.CurrentConnection();
  a->TakeCalls();
  a->myOpenHandle = 0;  // a second open would be refused
  EXPECT_TRUE(myApp.ExecuteCommand(ShellCommandConnect)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(myApp.CurrentConnection(), connection);
  EXPECT_TRUE(connection->IsOpen());
  EXPECT_EQ(a->TakeCalls(), Calls{});
  EXPECT_TRUE(MenuHas(ShellCommandDisconnect));
}

// The plug-in stops answering while its set-up page is open over the main window: the page
// goes, and the main window is usable again.
TEST_F(ConnectionCommandsTest, APluginPassedOverWhileItsPageIsShownGivesTheMainWindowBack) {
  TestPluginState* hung = InstallHeld("hang_UpdateConnection");
  ASSERT_NE(hung, nullptr);
  myApp.myPluginCallTimeoutMs = 300;
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("hang_UpdateConnection"));
  ASSERT_TRUE(myApp.Connect());  // the periodic call serves a connection
  ASSERT_TRUE(myApp.ShowConnectionConfig());
  ASSERT_NE(myApp.mySetupWindow, nullptr);
  EXPECT_FALSE(IsWindowEnabled(myApp.myMainWindow));  // the page is modal
  EXPECT_TRUE(WaitFor([&] {
    myApp.UpdateConnection();
    return !myApp.HasConnectionPlugin();
  }));
  EXPECT_EQ(myApp.mySetupWindow, nullptr);
  EXPECT_EQ(myMain->myDisabledCount, 0);
  EXPECT_TRUE(IsWindowEnabled(myApp.myMainWindow));
  hung->ReleaseHang();
}

// Going offline while an exchange is stuck in the plug-in's receive, with another queued
// behind it: both end as "not connected" at once, the plug-in's close waits behind the stuck
// call no longer than that call's limit, and the window keeps handling its messages meanwhile
// (a message posted before the command is handled while the close waits). The plug-in is
// then passed over with the stuck call as the reason.
TEST_F(ConnectionCommandsTest, GoingOfflineWithAStuckReadTakesOneCallLimitWithTheWindowAlive) {
  constexpr uint32_t kLimitMs = 400;
  TestPluginState* stuck = InstallHeld("hang_ReceiveData");
  ASSERT_NE(stuck, nullptr);
  myApp.myPluginCallTimeoutMs = kLimitMs;
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("hang_ReceiveData"));
  ASSERT_TRUE(myApp.Connect());
  std::shared_ptr<ModuleConnection> connection = myApp.CurrentConnection();
  std::vector<ModuleResult> results(2);
  std::vector<std::thread> workers;
  for (ModuleResult& result : results) {
    workers.emplace_back([connection, &result] {
      uint8_t request = 1;
      uint8_t reply[8];
      uint32_t count = sizeof reply;
      result = connection->Exchange(&request, 1, reply, &count);
    });
    if (workers.size() == 1) {
      ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(stuck->myLock);
        return stuck->myInsideHang == 1;
      }));
    }
  }
  // A window of the program's that must be served while the close waits.
  static std::atomic<int64_t> handledAt{0};
  handledAt = 0;
  struct Probe {
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_USER + 7) handledAt = std::chrono::steady_clock::now().time_since_epoch().count();
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
  };
  WNDCLASSEX wc;
  wc.lpfnWndProc = Probe::Proc;
  char16_t probeClass[64] = {};
  ASSERT_NE(PLT_RegisterClassNumbered(wc, u"OFFLINE_PROBE", probeClass, 64), 0);
  HWND probe = CreateWindowEx(0, probeClass, u"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  PumpMessages();

  ASSERT_TRUE(PostMessage(probe, WM_USER + 7, 0, 0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(myApp.ExecuteCommand(ShellCommandDisconnect));
  const auto end = std::chrono::steady_clock::now();
  for (std::thread& worker : workers) worker.join();
  for (const ModuleResult& result : results) EXPECT_EQ(result.myOutcome, ModuleOutcome::NotConnected);
  EXPECT_LT(end - start, std::chrono::milliseconds(kLimitMs * 3 / 2));
  EXPECT_NE(handledAt.load(), 0) << "the window handled nothing while going offline";
  EXPECT_LT(handledAt.load(), end.time_since_epoch().count());
  EXPECT_FALSE(myApp.IsConnected());
  EXPECT_EQ(myApp.myPassedOverReasons.count("Connections/hang_ReceiveData.so"), 1u);
  EXPECT_EQ(DYX_ToUtf8(DYX_GetLastErrorText().Text()),
            "Connections/hang_ReceiveData.so: TEM_ReceiveData did not return within " + std::to_string(kLimitMs) + " ms");
  DestroyWindow(probe);
  PumpMessages();
  UnregisterClass(probeClass, nullptr);
  connection.reset();
  stuck->ReleaseHang();
}

}  // namespace
