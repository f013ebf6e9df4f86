// The simulator plug-in in the program's own Connections/, loaded and driven through the
// host as the program drives it: listed, selected with a saved settings block, one request
// and its reply, and its settings page in the set-up window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "app/RIV_View.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/app/ConnectionHostFixture.h"
#include "tests/platform/MessagePump.h"

namespace {

class SimulatorThroughHost : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
  }
  // Lists the plug-ins of the build's Connections/ and loads the simulator with a block.
  void SelectSimulator(const std::string& settings) {
    ASSERT_TRUE(myApp.EnumerateConnections());
    myApp.SaveBlock("SIMULATOR", std::vector<uint8_t>(settings.begin(), settings.end()));
    myApp.myTestSettings.mySelectedConnectionId.Assign("SIMULATOR");
    ASSERT_TRUE(myApp.SelectConnection("SIMULATOR")) << std::hex << DYX_GetLastError();
  }

  HostApplication myApp;
  SetupView mySetupView{&myApp};
};

TEST_F(SimulatorThroughHost, AnswersARequestAndShowsItsPageInTheSetupWindow) {
  ASSERT_TRUE(myApp.EnumerateConnections());  // the test program's folder is the build's bin/
  const TEM_ConnectionInfo* simulator = myApp.FindConnection("SIMULATOR");
  ASSERT_NE(simulator, nullptr) << "Connections/libzek_sim.so is not built";
  EXPECT_EQ(std::string(simulator->myPath), "Connections/libzek_sim.so");
  EXPECT_EQ(std::u16string(simulator->myName), u"Simulated manager module");
  SelectSimulator("version=1\nlatency=0\nscantime=0\n");
  ASSERT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();

  // A network scan with a scan time of 0 is answered with its command word.
  const uint8_t scan[18] = {0x5E, 0x02, 0x10};
  ASSERT_TRUE(SendData(&myApp, scan, sizeof scan)) << std::hex << DYX_GetLastError();
  uint8_t reply[1024];
  uint32_t count = sizeof reply;
  ASSERT_TRUE(ReceiveData(&myApp, reply, &count)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + count), (std::vector<uint8_t>{0x5E, 0x02}));

  // Its settings page lives in the set-up window's client area until the view closes.
  int widgets = PLT_LiveWidgetCount();
  ASSERT_TRUE(myApp.ShowConnectionConfig()) << std::hex << DYX_GetLastError();
  EXPECT_GT(PLT_LiveWidgetCount(), widgets + 1);
  myApp.ResizeConnectionConfig();
  ASSERT_TRUE(myApp.CloseView(mySetupView.myId));
  EXPECT_EQ(myApp.mySetupWindow, nullptr);

  // Its block comes back as it was given.
  ASSERT_TRUE(myApp.PullConnectionData());
  const TEM_ConnectionData* block = myApp.SavedBlock("SIMULATOR");
  ASSERT_NE(block, nullptr);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(block->myData), block->mySize).find("latency=0\n"),
            std::string::npos);
  myApp.Disconnect();
}

// For looking at the page in its window: ZEK_SHOW_SECONDS=20 QT_QPA_PLATFORM=xcb app_tests
// --gtest_also_run_disabled_tests --gtest_filter='*ShowThePage*'
TEST_F(SimulatorThroughHost, DISABLED_ShowThePageOnDisplay) {
  const char* seconds = std::getenv("ZEK_SHOW_SECONDS");
  if (!seconds) GTEST_SKIP() << "ZEK_SHOW_SECONDS says how long to show the window";
  SelectSimulator("version=1\nlatency=20\nscantime=0\n");
  ASSERT_TRUE(myApp.ShowConnectionConfig()) << std::hex << DYX_GetLastError();
  DWORD end = GetTickCount() + DWORD(std::atoi(seconds)) * 1000;
  while (GetTickCount() < end && myApp.mySetupWindow) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    PumpMessages();
    myApp.ResizeConnectionConfig();  // the program's window procedure does this on WM_SIZE
    myApp.ProcessDeferredCommands();
  }
  if (myApp.mySetupWindow) myApp.CloseView(mySetupView.myId);
}

}  // namespace
