// The simulator plug-in in the program's own Connections/, loaded and driven through the
// host as the program drives it: listed, selected with a saved settings block, one request
// and its reply, and its settings page in the set-up window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "app/RIV_View.h"
#include "platform/PLT_Window.h"
#include "tests/app/ConnectionHostFixture.h"

namespace {

class SimulatorThroughHost : public AppTest {};

TEST_F(SimulatorThroughHost, AnswersARequestAndShowsItsPageInTheSetupWindow) {
  StartWindows();
  HostApplication app;
  TestView setupView(&app, "TEM_CommDtmView", ViewTypeFramework, 0);
  setupView.myCreatesDialog = false;
  setupView.myFlags |= ViewFlagModal;
  app.mySetupView = &setupView;

  ASSERT_TRUE(app.EnumerateConnections());  // the test program's folder is the build's bin/
  const TEM_ConnectionInfo* simulator = app.FindConnection("SIMULATOR");
  ASSERT_NE(simulator, nullptr) << "Connections/libzek_sim.so is not built";
  EXPECT_EQ(std::string(simulator->myPath), "Connections/libzek_sim.so");
  EXPECT_EQ(std::u16string(simulator->myName), u"Simulated manager module");

  std::string settings = "version=1\nlatency=0\nscantime=0\n";
  app.SaveBlock("SIMULATOR", std::vector<uint8_t>(settings.begin(), settings.end()));
  app.myTestSettings.mySelectedConnectionId.Assign("SIMULATOR");
  ASSERT_TRUE(app.SelectConnection("SIMULATOR")) << std::hex << DYX_GetLastError();
  ASSERT_TRUE(app.Connect()) << std::hex << DYX_GetLastError();

  // A network scan with a scan time of 0 is answered with its command word.
  const uint8_t scan[18] = {0x5E, 0x02, 0x10};
  ASSERT_TRUE(app.SendData(scan, sizeof scan)) << std::hex << DYX_GetLastError();
  uint8_t reply[1024];
  uint32_t count = sizeof reply;
  ASSERT_TRUE(app.ReceiveData(reply, &count)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + count), (std::vector<uint8_t>{0x5E, 0x02}));

  // Its settings page lives in the set-up window's client area until the view closes.
  int widgets = PLT_LiveWidgetCount();
  ASSERT_TRUE(app.ShowConnectionConfig()) << std::hex << DYX_GetLastError();
  EXPECT_GT(PLT_LiveWidgetCount(), widgets + 1);
  app.ResizeConnectionConfig();
  ASSERT_TRUE(app.CloseView(setupView.myId));
  EXPECT_EQ(app.mySetupWindow, nullptr);

  // Its block comes back as it was given.
  ASSERT_TRUE(app.PullConnectionData());
  const TEM_ConnectionData* block = app.SavedBlock("SIMULATOR");
  ASSERT_NE(block, nullptr);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(block->myData), block->mySize).find("latency=0\n"),
            std::string::npos);
  app.Disconnect();
}

}  // namespace
