// OnlineViewsFixture: the application connected to the simulator, with node 5 of the
// project described by the views' own fixture, the Line Listener and object access views,
// the toolkit running and the export folder inside the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/canopen/OnlineTestSupport.h"
#include "tests/platform/MessagePump.h"
#include "tests/support/WaitFor.h"
#include "views/LineListenerView.h"
#include "views/ObjectAccessView.h"

class OnlineViewsTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    StartWindows();
    std::string fixture = std::string(ZEK_SOURCE_DIR) + "/tests/views/fixtures/online_node.eds";
    myEds = EdsCompileFile(DYX_FromUtf8(fixture.c_str()).c_str());
    ASSERT_NE(myEds, nullptr);
    auto* device = new CanOpenDevice(nullptr, myEds, 5);
    device->myName.Assign(u"Drive");
    ASSERT_TRUE(myApp.myProject.InsertNodeSorted(device, 5));
    // The project owns the description from here on (an undo snapshot finds it there).
    ASSERT_TRUE(myApp.myProject.AdoptOutsideEds(myEds));
    ASSERT_TRUE(myApp.myProject.RebuildProjectEdsFiles());
    myExport = NewTestFolder("export");
    myApp.myVeluntSettings.myExportPath.Assign(DYX_FromUtf8(myExport.c_str()).c_str());
    DYX_SetLastError(0);
  }
  void TearDown() override {
    for (RIV_View* view : {static_cast<RIV_View*>(&myLogging), static_cast<RIV_View*>(&myAccess)})
      if (view->IsOpen()) myApp.CloseView(view->myId);
    PLT_SetTestClock(false);
    SimulatorTest::TearDown();
  }
  // One tick of the program for the view.
  void Tick(RIV_View* view) {
    PumpMessages();
    GOW_System::ProcessInput();
    if (view->IsOpen()) RIV_View::Tick(view);
  }
  // A click in the middle of a button of the Line Listener's toolbar, as a user makes it,
  // and the view's tick that takes it.
  void ClickLoggingButton(int id) {
    GOW_Toolbar* toolbar = myLogging.Toolbar();
    ASSERT_NE(toolbar, nullptr);
    GOW_ToolbarButton* button = toolbar->FindButton(id);
    ASSERT_NE(button, nullptr);
    int x = button->myX + button->myWidth / 2;
    int y = button->myY + button->myHeight / 2;
    PLT_TestMouse(toolbar->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(toolbar->myWindow, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(toolbar->myWindow, PLT_TEST_LEFT_UP, x, y);
    Tick(&myLogging);
  }
  // The object access view open (opened when it is not) with node 5's object 0x2002 chosen.
  void OpenAccessAtObject() {
    if (!myAccess.IsOpen()) {
      ASSERT_NE(myApp.OpenView(&myAccess), nullptr);
      Tick(&myAccess);
      Tick(&myAccess);
    }
    ObjectAccessPanel& panel = myAccess.myObjectAccess;
    GOW_TreeItem* node = panel.Tree()->Root()->FindByValue(5);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(panel.Tree()->SetExpanded(node, true));
    ASSERT_TRUE(panel.Tree()->SelectByValue(int(0x2002u << 16 | 5)));
    Tick(&myAccess);
    Tick(&myAccess);
  }
  // Ticks until done() holds (a worker's end seen by the view); false after the deadline, so
  // that a test fails rather than hangs.
  bool TickUntil(RIV_View* view, const std::function<bool()>& done,
                 std::chrono::milliseconds deadline = kWaitDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Tick(view);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Runs action, which makes the view ask the module something the module never answers
  // (a no-reply fault), and ticks the view until the module holds the request and a few more
  // times.
  // True when those ticks came back while the request was unanswered. Should the GUI thread
  // wait for the module instead, the simulator's clock is moved past its time-out after a
  // deadline, so that the test ends and fails rather than hangs.
  bool TicksWhileTheModuleIsSilent(RIV_View* view, const std::function<void()>& action) {
    TakeSentRequests();
    std::atomic<bool> ticked{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
      if (WaitFor([&] { return ticked.load(); })) return;
      released = true;
      Control("advance 4000");
    });
    action();
    // Counted by the spy when handed to the plug-in's executor; at the module a moment later.
    bool sent = TickUntil(view, [this] { return SentRequestCount() > 0 && ModuleAwaitsReply(); });
    for (int i = 0; i < 5; ++i) Tick(view);
    ticked = true;
    watchdog.join();
    return sent && !released;
  }
  // The plug-in's time-out ends the unanswered exchange: the module's clock moves past it
  // once the request has reached the module (the spy counts it when it is handed to the
  // plug-in's executor, a moment before; a clock moved before then would leave the
  // time-out never to come).
  void TimeOut() {
    ASSERT_TRUE(WaitFor([this] { return ModuleAwaitsReply(); })) << "the request never reached the module";
    Control("advance 4000");
  }

  LoggingView myLogging{&myApp};
  ObjectAccessView myAccess{&myApp};
  EdsFile* myEds = nullptr;  // owned by the project
  std::string myExport;
};
