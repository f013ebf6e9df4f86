// A view's module job against a module that holds its request: the view (or the object access
// panel) is destroyed while the job's work waits for the exchange. The destructor comes back
// at once without handling a window message (the work's wait ends with its stop), and the
// plug-in's executor, once the module lets it go, writes only into the exchange it owns: the
// sanitizer builds see no access to the freed view.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"
#include "tests/support/WaitFor.h"
#include "tests/views_online/OnlineViewsFixture.h"
#include "views/ObjectAccessPanel.h"

namespace {

int gPostedSeen = 0;

LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) ++gPostedSeen;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class JobOutlivesItsViewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    EnsureEnglishTable();
    ASSERT_TRUE(myApp.LoadErrorTables());
    ASSERT_TRUE(myApp.RegisterTypes());
    StartWindows();
    WNDCLASSEX wc;
    wc.lpfnWndProc = CountingProc;
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"JOB_END", myClass, 64), 0);
    myWindow = CreateWindowEx(0, myClass, u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(myWindow, nullptr);
    PumpMessages();
    gPostedSeen = 0;
  }
  void TearDown() override {
    if (myWindow) DestroyWindow(myWindow);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
    AppTest::TearDown();
  }

  OnlineApplication myApp;
  std::unique_ptr<ObjectAccessPanel> myPanel;
  std::unique_ptr<LoggingView> myLogging;
  char16_t myClass[64] = {};
  HWND myWindow = nullptr;
};

TEST_F(JobOutlivesItsViewTest, TheViewGoesWhileItsJobIsInsideTheModule) {
  struct Case {
    const char* myWhat;
    std::function<void()> myStart;    // a new view (or panel) starts its job
    std::function<void()> myDestroy;  // its owner closes and frees it
  };
  const Case kCases[] = {
      {"object access read",
       [this] {
         myPanel = std::make_unique<ObjectAccessPanel>(&myApp, nullptr);
         EXPECT_TRUE(myPanel->ReadValue());
       },
       [this] {
         myPanel->Destroy();
         myPanel.reset();
       }},
      {"Line Listener fetch",
       [this] {
         myLogging = std::make_unique<LoggingView>(&myApp);
         EXPECT_NE(myApp.OpenView(myLogging.get()), nullptr);
         myLogging->StopLogging(false);
         EXPECT_TRUE(myLogging->IsCommandRunning());
       },
       [this] {
         myApp.CloseView(myLogging->myId);
         myLogging.reset();
       }},
  };
  constexpr uint32_t kLimitMs = 200;
  myApp.myPluginCallTimeoutMs = kLimitMs;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    std::atomic<bool> inside{false};
    std::atomic<bool> released{false};
    ScriptedModule module(&myApp, [&](const std::vector<uint8_t>&) {
      inside = true;
      EXPECT_TRUE(WaitFor([&] { return released.load(); }));
      return std::vector<uint8_t>();  // no reply: the exchange fails as at a time-out
    });
    const long holders = module.Connection().use_count();
    c.myStart();
    ASSERT_TRUE(WaitFor([&] { return inside.load(); })) << "the job never reached the module";

    ASSERT_TRUE(PostMessage(myWindow, WM_USER + 1, 0, 0));
    c.myDestroy();
    // The job's end joined its work, and handled no message.
    EXPECT_EQ(gPostedSeen, 0);

    released = true;
    // The work has ended and let the connection go; whatever the executor wrote was its own.
    EXPECT_TRUE(WaitFor([&] { return module.Connection().use_count() == holders; }))
        << "the work never ended";
    DispatchQueuedMessages();
    EXPECT_EQ(gPostedSeen, 1);
    gPostedSeen = 0;
  }
}

}  // namespace
