// The main loop's primitives driven as the program's own loop drives them: the 50 ms
// timer, waking for input, no spinning when ticks change windows, quitting with a code.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"
#include "tests/platform/ProgramLoop.h"
#include "tests/support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;

int gPaints = 0;
int gUserMessages = 0;

LRESULT LoopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++gPaints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{0, 0, 10, 10};
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message >= WM_USER && message < WM_APP) ++gUserMessages;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    WNDCLASSEX wc;
    wc.lpfnWndProc = LoopProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_LOOP", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"loop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    myChild = CreateWindowEx(0, myClass, u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, myTop, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(myChild, nullptr);
    PLT_ProcessPending();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    DestroyWindow(myTop);
    PLT_ProcessPending();
    UnregisterClass(myClass, nullptr);
  }
  // How long the loop took for kTicks ticks, with `work` run on every tick; a loop that
  // stops ticking ends at the deadline and fails.
  static constexpr int kTicks = 20;
  Clock::duration TimeOfTicks(const std::function<void(int)>& work) {
    int ticks = 0;
    Clock::time_point start = Clock::now();
    int code = RunProgramLoop([&] {
      ++ticks;
      work(ticks);
      if (ticks == kTicks || Clock::now() - start >= kWaitDeadline) PostQuitMessage(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ticks, kTicks) << "the loop stopped ticking";
    return Clock::now() - start;
  }
  // Twenty ticks a second, not more than thirty however the machine is loaded: a loop that
  // spins takes far less.
  static constexpr Clock::duration kShortestTimeOfTicks = kTicks * std::chrono::milliseconds(1000) / 30;
  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myChild = nullptr;
};

TEST_F(MainLoopTest, IdleLoopTicksAboutTwentyTimesASecond) {
  EXPECT_GE(TimeOfTicks([](int) {}), kShortestTimeOfTicks);
}

TEST_F(MainLoopTest, TicksThatChangeWindowsDoNotMakeTheLoopSpin) {
  gPaints = 0;
  Clock::duration took = TimeOfTicks([this](int n) {
    MoveWindow(myChild, 10 + n % 20, 10, 50 + n % 7, 50, TRUE);
    InvalidateRect(myTop, nullptr, TRUE);
    SetWindowText(myTop, (n % 2) ? u"odd" : u"even");
  });
  EXPECT_GE(took, kShortestTimeOfTicks);
  // The changes were painted, which is not input and ran no extra tick.
  EXPECT_GT(gPaints, 0);
}

TEST_F(MainLoopTest, PostedInputFromAnotherThreadWakesTheWaitAtOnce) {
  HANDLE timer = CreateWaitableTimer(nullptr, FALSE, nullptr);
  const int64_t tenSeconds = -100000000;
  SetWaitableTimer(timer, &tenSeconds, 0, nullptr, nullptr, FALSE);
  HWND target = myTop;
  std::thread poster([target] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(target, WM_USER + 3, 0, 0);
  });
  Clock::time_point start = Clock::now();
  DWORD r = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
  Clock::duration waited = Clock::now() - start;
  poster.join();
  EXPECT_EQ(r, WAIT_OBJECT_0 + 1);
  EXPECT_LT(waited, std::chrono::seconds(5));
  gUserMessages = 0;
  DispatchQueuedMessages();
  EXPECT_EQ(gUserMessages, 1);
  CloseHandle(timer);
}

TEST_F(MainLoopTest, WindowInputWakesTheWaitAndPaintingAloneDoesNot) {
  HANDLE timer = CreateWaitableTimer(nullptr, FALSE, nullptr);
  const int64_t due = -2000000;  // 200 ms
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  // Painting is handled inside the wait; only the timer ends it.
  InvalidateRect(myTop, nullptr, TRUE);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  // The timer resets itself once a wait has taken it.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &timer, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PLT_TestMouse(myChild, PLT_TEST_MOVE, 5, 5);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_MOUSEMOVE);
  EXPECT_EQ(msg.hwnd, myChild);
  CloseHandle(timer);
}

TEST_F(MainLoopTest, QuitEndsTheLoopWithItsCode) {
  struct Case {
    int code;
  };
  const Case kCases[] = {{0}, {7}, {-1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    int ticks = 0;
    int result = RunProgramLoop([&] {
      if (++ticks == 2) PostQuitMessage(c.code);
    });
    EXPECT_EQ(result, c.code);
    EXPECT_EQ(ticks, 2);
  }
}

TEST_F(MainLoopTest, MessagesOfADestroyedWindowAreDropped) {
  HWND doomed = CreateWindowEx(0, myClass, u"", WS_CHILD, 0, 0, 5, 5, myTop, nullptr, nullptr, nullptr);
  PostMessage(doomed, WM_USER + 1, 0, 0);
  DestroyWindow(doomed);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, doomed, 0, 0, PM_REMOVE));
}

TEST_F(MainLoopTest, DestroyedWindowsLeaveNothingBehindAfterAPass) {
  int windows = PLT_LiveWindowCount();
  int widgets = PLT_LiveWidgetCount();
  for (int i = 0; i < 50; ++i) {
    HWND framed = CreateWindowEx(WS_EX_CLIENTEDGE, myClass, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 30, 30,
                                 myTop, nullptr, nullptr, nullptr);
    ASSERT_NE(framed, nullptr);
    DestroyWindow(framed);
  }
  EXPECT_EQ(PLT_LiveWindowCount(), windows);
  HANDLE timer = CreateWaitableTimer(nullptr, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &timer, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  CloseHandle(timer);
  EXPECT_EQ(PLT_LiveWidgetCount(), widgets);
}

TEST(TickCount, TestClockReplacesRealTimeUntilSwitchedOff) {
  PLT_SetTestClock(true, 5000);
  EXPECT_EQ(GetTickCount(), 5000u);
  PLT_AdvanceTestClock(250);
  EXPECT_EQ(GetTickCount(), 5250u);
  // The count wraps at 2^32 like the system's.
  PLT_SetTestClock(true, 0xFFFFFFF0u);
  PLT_AdvanceTestClock(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  PLT_SetTestClock(false);
  DWORD a = GetTickCount();
  Sleep(20);
  DWORD b = GetTickCount();
  EXPECT_GE(b - a, 15u);
  EXPECT_NE(a, 0u);
}

}  // namespace
