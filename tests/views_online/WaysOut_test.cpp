// Every way to run work with the module (download, upload, an NMT command, the scan, a
// status pass, an object access read, the Line Listener) and every way out of it (Cancel,
// going offline, another plug-in, the view closed, the application's end), against a
// plug-in that answers slowly (each of its calls returns, the reply does not come) and one
// that hangs in its send or its receive. Every way out comes back within one call limit;
// the slow plug-in is never passed over and a Cancel ends as the user's abort; the stuck one
// is passed over once, by its own call's limit, with that call as its reason. Waiters queued
// behind a stuck exchange end as "not connected" when the connection closes.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "app/TEM_ConnectionHost.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "tests/views_online/OnlineViewsFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLimitMs = 200;

enum class Kind { Download, Upload, Nmt, Scan, StatusPass, ObjectAccess, LineListener };
enum class Way { Cancel, Offline, OtherPlugin, ViewClosed, End };
enum class Plugin { Slow, StuckSend, StuckReceive };

struct WayOutCase {
  const char* myName;
  Kind myKind;
  Way myWay;
  Plugin myPlugin;
};

// Each kind with each way out that applies to it, against each plug-in: the slow one, and
// the stuck one in its send and in its receive by turns.
std::vector<WayOutCase> AllCases() {
  struct KindWays {
    const char* myName;
    Kind myKind;
    std::vector<std::pair<const char*, Way>> myWays;
  };
  const std::vector<std::pair<const char*, Way>> kOperationWays = {
      {"Cancel", Way::Cancel}, {"Offline", Way::Offline}, {"OtherPlugin", Way::OtherPlugin}, {"End", Way::End}};
  const std::vector<std::pair<const char*, Way>> kBackgroundWays = {
      {"Offline", Way::Offline}, {"OtherPlugin", Way::OtherPlugin}, {"End", Way::End}};
  const std::vector<std::pair<const char*, Way>> kViewWays = {
      {"ViewClosed", Way::ViewClosed}, {"Offline", Way::Offline}, {"OtherPlugin", Way::OtherPlugin}, {"End", Way::End}};
  const KindWays kKinds[] = {
      {"Download", Kind::Download, kOperationWays},     {"Upload", Kind::Upload, kOperationWays},
      {"Nmt", Kind::Nmt, kBackgroundWays},              {"Scan", Kind::Scan, kBackgroundWays},
      {"StatusPass", Kind::StatusPass, kBackgroundWays}, {"ObjectAccess", Kind::ObjectAccess, kViewWays},
      {"LineListener", Kind::LineListener, kViewWays},
  };
  static std::vector<std::string> names;
  names.clear();
  names.reserve(200);
  std::vector<WayOutCase> cases;
  int turn = 0;
  for (const KindWays& kind : kKinds)
    for (const auto& [wayName, way] : kind.myWays) {
      Plugin stuck = turn++ % 2 ? Plugin::StuckSend : Plugin::StuckReceive;
      for (Plugin plugin : {Plugin::Slow, stuck}) {
        const char* pluginName = plugin == Plugin::Slow ? "Slow" : plugin == Plugin::StuckSend ? "StuckSend" : "StuckReceive";
        names.push_back(std::string(kind.myName) + wayName + pluginName);
        cases.push_back({names.back().c_str(), kind.myKind, way, plugin});
      }
    }
  return cases;
}

class WaysOutTest : public OnlineViewsTest, public ::testing::WithParamInterface<WayOutCase> {
 protected:
  WaysOutTest() { myBlockingPlugin = true; }
  void SetUp() override {
    OnlineViewsTest::SetUp();
    if (HasFatalFailure()) return;
    // The short call limit holds for the connection made with it.
    myApp.Disconnect();
    myApp.myPluginCallTimeoutMs = kLimitMs;
    ConnectToSimulator();
    if (HasFatalFailure()) return;
    myHold = reinterpret_cast<bool (*)(const char*)>(GetProcAddress(myApp.myConnectionModule, "TPBLOCK_Control"));
    myHeld = reinterpret_cast<int (*)()>(GetProcAddress(myApp.myConnectionModule, "TPBLOCK_Held"));
    ASSERT_NE(myHold, nullptr);
    ASSERT_NE(myHeld, nullptr);
  }
  void TearDown() override {
    // The calls held go back into the executor left inside them, which calls nothing more.
    if (myHold) myHold("release");
    if (myHeld) {
      EXPECT_TRUE(WaitFor([this] { return myHeld() == 0; }));
    }
    OnlineViewsTest::TearDown();
  }

  // The plug-in as the case wants it: stuck in a call, or slow (the module's reply never
  // comes on its manual clock, nor its time-out; each poll returns within milliseconds).
  void MakePlugin(Plugin plugin) {
    if (plugin == Plugin::Slow) {
      Control("latency 500000");
      Control("timeout 600000");
      return;
    }
    ASSERT_TRUE(myHold(plugin == Plugin::StuckSend ? "hold send" : "hold receive"));
  }

  // Starts the work of the kind as the user would; it waits for the module.
  void StartWork(Kind kind) {
    for (CanOpenDevice* device : myApp.myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_FOUND;
    switch (kind) {
      case Kind::Download:
        ASSERT_TRUE(myApp.StartDownload()) << std::hex << DYX_GetLastError();
        break;
      case Kind::Upload:
        ASSERT_TRUE(myApp.StartUpload()) << std::hex << DYX_GetLastError();
        break;
      case Kind::Nmt:
        ASSERT_TRUE(myApp.SetNetworkOperational()) << std::hex << DYX_GetLastError();
        break;
      case Kind::Scan:
        ASSERT_TRUE(myApp.StartNetworkScan()) << std::hex << DYX_GetLastError();
        break;
      case Kind::StatusPass:
        myApp.Tick();  // the project's node ids become the polled ones
        ASSERT_TRUE(myApp.myNetworkStatus.Start(myApp.CurrentConnection()));
        break;
      case Kind::ObjectAccess:
        ClickRead();
        break;
      case Kind::LineListener:
        if (!myLogging.IsOpen()) {
          ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
          Tick(&myLogging);
        }
        ClickLoggingButton(LoggingView::kButtonLog);
        break;
    }
  }
  void ClickRead() {
    OpenAccessAtObject();
    Tick(&myAccess);  // the buttons follow the online state
    GOW_Button* read = myAccess.myObjectAccess.ReadButton();
    ASSERT_TRUE(read && read->myEnabled);
    PLT_TestMouse(read->myWindow, PLT_TEST_MOVE, 5, 5);
    PLT_TestMouse(read->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
    PLT_TestMouse(read->myWindow, PLT_TEST_LEFT_UP, 5, 5);
    Tick(&myAccess);
  }

  void TakeWayOut(Way way, Kind kind) {
    switch (way) {
      case Way::Cancel:
        myApp.CancelOperation(0);
        break;
      case Way::Offline:
        myApp.ExecuteCommand(ShellCommandDisconnect);
        break;
      case Way::OtherPlugin: {
        // The Select connection view's OK on the other plug-in's row.
        TEM_ConnectionChoice choice;
        choice.Begin(&myApp);
        int32_t row = -1;
        for (int32_t i = 0; i < myApp.myConnections.Count(); ++i)
          if (std::strcmp(myApp.myConnections[i]->myId, "other") == 0) row = i;
        ASSERT_NE(row, -1);
        EXPECT_TRUE(choice.Ok(&myApp, row)) << std::hex << DYX_GetLastError();
        break;
      }
      case Way::ViewClosed:
        myApp.CloseView(kind == Kind::ObjectAccess ? myAccess.myId : myLogging.myId);
        break;
      case Way::End:
        myApp.EndOnlineWork();
        break;
    }
  }

  // Whether the work has ended (its end seen by the tick where the tick takes it).
  bool WorkEnded(Kind kind) {
    myApp.Tick();
    switch (kind) {
      case Kind::Download:
      case Kind::Upload: return !myApp.myStatus.myRunning.load();
      case Kind::Nmt: return !myApp.IsNmtCommandPending();
      case Kind::Scan: return !myApp.myNetworkScan.IsRunning();
      case Kind::StatusPass: return !myApp.myNetworkStatus.IsRunning() || !myApp.IsConnected();
      case Kind::ObjectAccess:
        if (myAccess.IsOpen()) Tick(&myAccess);
        return !myAccess.myObjectAccess.IsTransferRunning();
      case Kind::LineListener:
        if (myLogging.IsOpen()) Tick(&myLogging);
        return !myLogging.IsCommandRunning();
    }
    return false;
  }

  bool PassedOver() { return myApp.myPassedOverReasons.count("Connections/blocking.so") != 0; }
  size_t Said(const std::string& text) {
    size_t said = 0;
    for (const std::string& line : LogLines()) said += line.find(text) != std::string::npos ? 1 : 0;
    return said;
  }

  bool (*myHold)(const char*) = nullptr;
  int (*myHeld)() = nullptr;
};

TEST_P(WaysOutTest, EveryWayOutReturnsWithinOneCallLimitAndOnlyAStuckCallPassesThePluginOver) {
  const WayOutCase& c = GetParam();
  const bool stuck = c.myPlugin != Plugin::Slow;
  MakePlugin(c.myPlugin);
  TakeSentRequests();
  StartWork(c.myKind);
  if (HasFatalFailure()) return;
  if (stuck) {
    ASSERT_TRUE(WaitFor([this] { return myHeld() > 0; })) << "the work never reached the plug-in";
  } else {
    ASSERT_TRUE(WaitFor([] { return SentRequestCount() > 0; })) << "the work never sent its request";
  }

  const Clock::time_point start = Clock::now();
  TakeWayOut(c.myWay, c.myKind);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // The only wait is the plug-in's close behind a stuck call, until that call's limit.
  EXPECT_LT(took.count(), int64_t(kLimitMs) * 3 / 2) << "the way out came back after " << took.count() << " ms";
  if (!stuck) {
    EXPECT_FALSE(PassedOver());
  } else {
    EXPECT_GE(myHeld(), 1);  // its call is still inside the plug-in
  }
  if (c.myWay == Way::OtherPlugin) {
    EXPECT_EQ(myApp.LoadedConnectionId(), "other");
    // A plug-in not passed over is unloaded: its test entry points go with it, until it is
    // loaded again at the end.
    if (!stuck) myHold = nullptr, myHeld = nullptr;
  }
  // The work ends, and the application's end leaves nothing running. A Line Listener
  // command the view's close left running (its recording is drained after it) ends with the
  // plug-in's own reply time-out, which the slow module's clock is moved to.
  const bool drains = c.myKind == Kind::LineListener && c.myWay == Way::ViewClosed && !stuck;
  EXPECT_TRUE(WaitFor([&] {
    if (drains) Control("advance 600000");
    return WorkEnded(c.myKind);
  })) << "the work never ended";

  if (c.myWay == Way::Cancel) {
    // Whatever the work waited for, a cancel is the user's abort.
    const std::string aborted = Utf8(DYX_GetText("LOC_PROGRESS_USERABORT"));
    std::vector<FakeViews::Progress> progress = myApp.myFakeViews.ProgressCalls();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(Utf8(progress.back().myText), aborted);
    EXPECT_EQ(Said(aborted), 1u) << ::testing::PrintToString(LogLines());
    EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(RIV_LOC_ERR_USER_ABORT));
  }

  const std::string reason = std::string("Connections/blocking.so: ") +
                             (c.myPlugin == Plugin::StuckSend ? "TEM_SendData" : "TEM_ReceiveData") +
                             " did not return within " + std::to_string(kLimitMs) + " ms";
  if (stuck) {
    // The call's own limit passes the plug-in over (at a tick, when nobody waited for it),
    // once, with that call as the reason, and the window is offline.
    EXPECT_TRUE(WaitFor([&] {
      myApp.UpdateConnection();
      myApp.Tick();
      return PassedOver();
    })) << "the stuck plug-in was never passed over";
    for (int i = 0; i < 3; ++i) {
      myApp.UpdateConnection();
      myApp.Tick();
    }
    EXPECT_FALSE(myApp.IsConnected());
    EXPECT_EQ(Said(reason), 1u) << reason << "\n" << ::testing::PrintToString(LogLines());
    return;
  }
  // A slow plug-in whose calls each return is never passed over, and serves on: watched past
  // the limit of any call made before the way out.
  const Clock::time_point watched = Clock::now();
  while (Clock::now() - watched < std::chrono::milliseconds(kLimitMs * 5 / 4)) {
    myApp.UpdateConnection();
    myApp.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(PassedOver());
  EXPECT_EQ(Said("did not return within"), 0u) << ::testing::PrintToString(LogLines());
  if (c.myWay == Way::End) return;
  if (!myApp.IsConnected()) {
    EXPECT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
  }
  EXPECT_TRUE(myApp.IsConnected());
  // A view whose work was left takes its next command.
  if (c.myKind == Kind::ObjectAccess) {
    ClickRead();
    EXPECT_TRUE(myAccess.myObjectAccess.IsTransferRunning());
  }
  if (c.myWay == Way::OtherPlugin) {
    // Back to the simulator, for the fixture's end.
    myApp.Disconnect();
    ASSERT_TRUE(myApp.SelectConnection("SIMULATOR")) << std::hex << DYX_GetLastError();
    FindControl();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWorkEveryWayOut, WaysOutTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<WayOutCase>& info) { return std::string(info.param.myName); });

class QueuedBehindAStuckCallTest : public WaysOutTest {};

// An object access read stuck in the plug-in's receive, with a Line Listener command and a
// status pass queued behind it: going offline ends every one of them as "not connected" at
// once, and each view takes its next command.
TEST_F(QueuedBehindAStuckCallTest, EveryWaiterEndsAsNotConnectedWhenTheConnectionCloses) {
  ASSERT_TRUE(myHold("hold receive"));
  StartWork(Kind::ObjectAccess);
  ASSERT_TRUE(WaitFor([this] { return myHeld() > 0; }));
  StartWork(Kind::LineListener);
  StartWork(Kind::StatusPass);
  ASSERT_TRUE(myLogging.IsCommandRunning());
  PLT_TakeMessageBoxRecords();
  const Clock::time_point start = Clock::now();
  myApp.ExecuteCommand(ShellCommandDisconnect);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLimitMs * 3 / 2));
  EXPECT_TRUE(WaitFor([&] { return WorkEnded(Kind::ObjectAccess) && WorkEnded(Kind::LineListener); }));
  EXPECT_FALSE(myApp.myNetworkStatus.IsRunning());
  // Each view said how its command ended: not connected, not "communication in progress".
  const std::u16string notConnected = myApp.GetErrorText(RIV_LOC_ERR_NOT_CONNECTED, nullptr);
  std::vector<std::u16string> boxes;
  for (const auto& box : PLT_TakeMessageBoxRecords()) boxes.push_back(box.text);
  EXPECT_EQ(boxes, (std::vector<std::u16string>{notConnected, notConnected}));
  // The next command of each view runs (offline, it is refused as such).
  DYX_SetLastError(0);
  ClickLoggingButton(LoggingView::kButtonLog);
  EXPECT_TRUE(WaitFor([&] { return WorkEnded(Kind::LineListener); }));
  for (const auto& box : PLT_TakeMessageBoxRecords()) EXPECT_EQ(box.text, notConnected);
}

// A download whose boot wait is longer than the call limit, cancelled in that wait: the
// cancel comes back at once as the user's abort, the plug-in (which answered every call) is
// not passed over, and the connection serves on.
TEST_F(QueuedBehindAStuckCallTest, ACancelDuringABootWaitLongerThanTheCallLimitIsTheUsersAbort) {
  myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = true;
  myApp.myVeluntSettings.myBootTime = 20 * kLimitMs;
  Control("clock real");
  TakeSentRequests();
  for (CanOpenDevice* device : myApp.myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_FOUND;
  ASSERT_TRUE(myApp.StartDownload()) << std::hex << DYX_GetLastError();
  // The network reset has gone out: the worker now waits for the nodes to boot.
  ASSERT_TRUE(WaitFor([] {
    for (const Request& r : TakeSentRequests())
      if (r.size() >= 9 && DYX_ReadLe16(r.data()) == 605 && DYX_ReadLe16(r.data() + 6) == 0x1F82) return true;
    return false;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kLimitMs));
  const Clock::time_point start = Clock::now();
  myApp.CancelOperation(0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLimitMs));
  EXPECT_FALSE(myApp.myStatus.myRunning.load());
  EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(RIV_LOC_ERR_USER_ABORT));
  EXPECT_EQ(Said(Utf8(DYX_GetText("LOC_PROGRESS_USERABORT"))), 1u);
  myApp.UpdateConnection();
  EXPECT_FALSE(PassedOver());
  EXPECT_TRUE(myApp.IsConnected());
  myApp.Disconnect();
  EXPECT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
}

// A download cancelled while the slow module has not answered, then another plug-in: every
// object access read after it delivers its end to the view (each is said, here as the test
// plug-in's malformed reply), twenty times over: no thread of the cancelled operation is
// mistaken for a later one.
TEST_F(QueuedBehindAStuckCallTest, JobsAfterACancelledOperationDeliverTheirEnds) {
  MakePlugin(Plugin::Slow);
  TakeSentRequests();
  StartWork(Kind::Download);
  ASSERT_TRUE(WaitFor([] { return SentRequestCount() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs * 3 / 2));
  myApp.CancelOperation(0);
  ASSERT_TRUE(WaitFor([&] { return WorkEnded(Kind::Download); }));
  TakeWayOut(Way::OtherPlugin, Kind::Download);
  myHold = nullptr, myHeld = nullptr;
  ASSERT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
  PLT_TakeMessageBoxRecords();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ClickRead();
    ASSERT_TRUE(WaitFor([&] { return WorkEnded(Kind::ObjectAccess); }));
    EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), 1u);
  }
  myApp.Disconnect();
  ASSERT_TRUE(myApp.SelectConnection("SIMULATOR")) << std::hex << DYX_GetLastError();
  FindControl();
}

}  // namespace
