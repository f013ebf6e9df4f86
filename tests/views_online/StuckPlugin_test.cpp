// A plug-in that does not come back from a send or receive: whatever worker is inside it (an
// NMT command, an object access read, the Line Listener, the network scan, a status pass, a
// download or an upload), going offline, cancelling the operation, choosing another plug-in
// and the application's end each come back within the plug-in's call limit. The worker is
// left behind in the plug-in, the plug-in is passed over with its reason said once in the
// info log, and the application is offline.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "app/TEM_ConnectionHost.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "tests/views_online/OnlineViewsFixture.h"

namespace {

constexpr uint32_t kLimitMs = 1000;

enum class Kind { Nmt, ObjectAccess, LineListener, Scan, StatusPass, Download, Upload };
enum class Action { Offline, Cancel, OtherPlugin, End };

struct StuckCase {
  const char* myName;
  Kind myKind;
  Action myAction;
  bool myInSend;  // the worker stays in TEM_SendData, else in TEM_ReceiveData
};

const StuckCase kStuckCases[] = {
    {"NmtOffline", Kind::Nmt, Action::Offline, true},
    {"NmtOtherPlugin", Kind::Nmt, Action::OtherPlugin, false},
    {"NmtEnd", Kind::Nmt, Action::End, true},
    {"ObjectAccessOffline", Kind::ObjectAccess, Action::Offline, false},
    {"ObjectAccessOtherPlugin", Kind::ObjectAccess, Action::OtherPlugin, true},
    {"ObjectAccessEnd", Kind::ObjectAccess, Action::End, false},
    {"LineListenerOffline", Kind::LineListener, Action::Offline, true},
    {"LineListenerOtherPlugin", Kind::LineListener, Action::OtherPlugin, false},
    {"LineListenerEnd", Kind::LineListener, Action::End, true},
    {"ScanOffline", Kind::Scan, Action::Offline, false},
    {"ScanOtherPlugin", Kind::Scan, Action::OtherPlugin, true},
    {"ScanEnd", Kind::Scan, Action::End, false},
    {"StatusPassOffline", Kind::StatusPass, Action::Offline, true},
    {"StatusPassOtherPlugin", Kind::StatusPass, Action::OtherPlugin, false},
    {"StatusPassEnd", Kind::StatusPass, Action::End, true},
    {"DownloadOffline", Kind::Download, Action::Offline, false},
    {"DownloadCancel", Kind::Download, Action::Cancel, true},
    {"DownloadOtherPlugin", Kind::Download, Action::OtherPlugin, false},
    {"DownloadEnd", Kind::Download, Action::End, true},
    {"UploadOffline", Kind::Upload, Action::Offline, true},
    {"UploadCancel", Kind::Upload, Action::Cancel, false},
    {"UploadOtherPlugin", Kind::Upload, Action::OtherPlugin, true},
    {"UploadEnd", Kind::Upload, Action::End, false},
};

class StuckPluginTest : public OnlineViewsTest, public ::testing::WithParamInterface<StuckCase> {
 protected:
  StuckPluginTest() { myBlockingPlugin = true; }
  void SetUp() override {
    OnlineViewsTest::SetUp();
    if (HasFatalFailure()) return;
    myApp.myPluginCallTimeoutMs = kLimitMs;
    myHold = reinterpret_cast<bool (*)(const char*)>(GetProcAddress(myApp.myConnectionModule, "TPBLOCK_Control"));
    myHeld = reinterpret_cast<int (*)()>(GetProcAddress(myApp.myConnectionModule, "TPBLOCK_Held"));
    ASSERT_NE(myHold, nullptr);
    ASSERT_NE(myHeld, nullptr);
  }
  void TearDown() override {
    // The calls held go back into the host, which keeps them: nothing ends them there.
    if (myHold) myHold("release");
    if (myHeld) {
      EXPECT_TRUE(WaitFor([this] { return myHeld() == 0; }));
    }
    OnlineViewsTest::TearDown();
  }

  // Starts the worker of the kind as the user would; it stays inside the plug-in.
  void StartWorker(Kind kind) {
    for (CanOpenDevice* device : myApp.myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_FOUND;
    switch (kind) {
      case Kind::Nmt:
        ASSERT_TRUE(myApp.SetNetworkOperational()) << std::hex << DYX_GetLastError();
        break;
      case Kind::ObjectAccess: {
        OpenAccessAtObject();
        GOW_Button* read = myAccess.myObjectAccess.ReadButton();
        ASSERT_TRUE(read && read->myEnabled);
        PLT_TestMouse(read->myWindow, PLT_TEST_MOVE, 5, 5);
        PLT_TestMouse(read->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
        PLT_TestMouse(read->myWindow, PLT_TEST_LEFT_UP, 5, 5);
        Tick(&myAccess);
        break;
      }
      case Kind::LineListener: {
        ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
        Tick(&myLogging);
        ClickLoggingButton(LoggingView::kButtonLog);
        break;
      }
      case Kind::Scan:
        ASSERT_TRUE(myApp.StartNetworkScan()) << std::hex << DYX_GetLastError();
        break;
      case Kind::StatusPass:
        myApp.Tick();  // the project's node ids become the polled ones
        ASSERT_TRUE(myApp.myNetworkStatus.Start("NetworkStatus"));
        break;
      case Kind::Download:
        ASSERT_TRUE(myApp.StartDownload()) << std::hex << DYX_GetLastError();
        break;
      case Kind::Upload:
        ASSERT_TRUE(myApp.StartUpload()) << std::hex << DYX_GetLastError();
        break;
    }
  }

  // Does what the user (or the program's end) does.
  void Act(const StuckCase& c) {
    switch (c.myAction) {
      case Action::Offline:
        myApp.ExecuteCommand(ShellCommandDisconnect);
        break;
      case Action::Cancel:
        myApp.CancelOperation(0);
        break;
      case Action::OtherPlugin: {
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
      case Action::End:
        myApp.EndOnlineWork();
        break;
    }
  }

  bool (*myHold)(const char*) = nullptr;
  int (*myHeld)() = nullptr;
};

TEST_P(StuckPluginTest, EveryWaitEndsWithinTheCallLimitAndThePluginIsPassedOverWithItsReasonOnce) {
  const StuckCase& c = GetParam();
  ASSERT_TRUE(myHold(c.myInSend ? "hold send" : "hold receive"));
  StartWorker(c.myKind);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([this] { return myHeld() > 0; })) << "the worker never reached the plug-in";

  auto start = std::chrono::steady_clock::now();
  Act(c);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The wait for the stuck exchange is the call limit; nothing waits beyond it.
  EXPECT_LT(took.count(), 2 * int64_t(kLimitMs)) << "the call came back after " << took.count() << " ms";
  EXPECT_GE(myHeld(), 1);  // it is still inside

  EXPECT_FALSE(myApp.IsConnected());
  EXPECT_FALSE(myApp.IsOnline());
  EXPECT_EQ(myApp.myPassedOverReasons.count("Connections/blocking.so"), 1u);
  // The reason reaches the info log at the next ticks, once.
  for (int i = 0; i < 3; ++i) {
    myApp.UpdateConnection();
    myApp.Tick();
  }
  const std::string reason = std::string("Connections/blocking.so: ") + (c.myInSend ? "TEM_SendData" : "TEM_ReceiveData") +
                             " did not return within " + std::to_string(kLimitMs) + " ms";
  size_t said = 0;
  for (const std::string& line : LogLines()) said += line.find(reason) != std::string::npos ? 1 : 0;
  EXPECT_EQ(said, 1u) << reason << "\n" << ::testing::PrintToString(LogLines());
  // A download or upload ends, and the Select connection view may load another plug-in.
  EXPECT_FALSE(myApp.myStatus.myRunning.load());
  if (c.myAction == Action::OtherPlugin) {
    EXPECT_EQ(myApp.LoadedConnectionId(), "other");
  }
}

INSTANTIATE_TEST_SUITE_P(EachWorkerAndWayOut, StuckPluginTest, ::testing::ValuesIn(kStuckCases),
                         [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.myName); });

}  // namespace
