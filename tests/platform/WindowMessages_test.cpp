// Windows: class registration, creation, message delivery and order, subclassing, user
// data, placement and coordinates, focus, posted messages from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"
#include "tests/support/WaitFor.h"

namespace {

// Creates real windows whose procedure logs what it receives, then compares the log with the
// expected messages and their order. RecordingProc writes to gSeen before default handling. Sent
// messages are logged before the sending call returns, while posted ones wait for PumpMessages, so
// tests clear the log and pump at chosen points. Make lists top-level windows in myWindows for
// TearDown to destroy, and a test that destroys such a window itself empties that list. The
// subclassing test puts SubclassProc in front of RecordingProc and chains back through gPrevious.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Seen> gSeen;
// Paint messages are counted here instead of being logged. SetUp does not reset the count, so a
// test must zero it before relying on it.
int gPaints = 0;

// Records every message except painting and cursor queries, then defaults.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) ++gPaints;
  if (message != WM_PAINT && message != WM_SETCURSOR && message != WM_ERASEBKGND) {
    gSeen.push_back(Seen{hwnd, message, wParam, lParam});
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Keeps the order of arrival but drops the parameters; a window that received nothing gives an
// empty list.
std::vector<UINT> MessagesFor(HWND hwnd) {
  std::vector<UINT> out;
  for (const Seen& s : gSeen) {
    if (s.hwnd == hwnd) out.push_back(s.message);
  }
  return out;
}

// Hands every queued message to its window, as the main loop does.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    gSeen.clear();
    // Lives across tests, so successive tests get PLT_TEST_A, PLT_TEST_B and so on. The 27th
    // starts again at A, whose earlier class TearDown has unregistered.
    static int sRun = 0;
    myClass = u"PLT_TEST_" + std::u16string(1, char16_t(u'A' + (sRun++ % 26)));
    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // myName receives the numbered name, such as PLT_TEST_A_1, and it is the one windows are
    // created with.
    ASSERT_NE(PLT_RegisterClassNumbered(wc, myClass.c_str(), myName, 64), 0);
  }
  void TearDown() override {
    // Windows go before their class. Children are not listed, because they are destroyed with
    // their parent.
    for (HWND h : myWindows) DestroyWindow(h);
    PumpMessages();
    UnregisterClass(myName, nullptr);
    MSG msg;
    // Discards what is still queued without dispatching it, so that the next test does not receive
    // it.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Only windows without a parent are remembered for TearDown. The handle is returned unchecked,
  // so tests that depend on it assert it themselves.
  HWND Make(HWND parent, DWORD style, int x, int y, int w, int h, DWORD exStyle = 0) {
    HWND hwnd = CreateWindowEx(exStyle, myName, u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    if (!parent) myWindows.push_back(hwnd);
    return hwnd;
  }
  std::u16string myClass;
  char16_t myName[64] = {};
  std::vector<HWND> myWindows;
};

TEST_F(WindowTest, SecondRegistrationOfANameTakesTheNextNumber) {
  WNDCLASSEX wc;
  wc.lpfnWndProc = RecordingProc;
  std::u16string expected = myClass + u"_1";
  EXPECT_EQ(std::u16string(myName), expected);
  // SetUp already holds number 1, so this registration gets 2.
  char16_t second[64];
  ASSERT_NE(PLT_RegisterClassNumbered(wc, myClass.c_str(), second, 64), 0);
  EXPECT_EQ(std::u16string(second), myClass + u"_2");
  // A plain second registration of a taken name is refused and says why; the names
  // compare without regard to case.
  std::u16string lower = expected;
  // Adding 32 turns an ASCII capital into its small letter; digits and underscores stay as they
  // are.
  for (auto& c : lower) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // The class structure only points at the text, so lower has to stay alive through the
  // registration.
  wc.lpszClassName = lower.c_str();
  EXPECT_EQ(RegisterClassEx(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_TRUE(UnregisterClass(second, nullptr));
  // After unregistering, the number is free again.
  char16_t third[64];
  ASSERT_NE(PLT_RegisterClassNumbered(wc, myClass.c_str(), third, 64), 0);
  EXPECT_EQ(std::u16string(third), myClass + u"_2");
  UnregisterClass(third, nullptr);
}

TEST_F(WindowTest, UnknownClassIsRefused) {
  HWND hwnd = CreateWindowEx(0, u"NO_SUCH_CLASS", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreationSendsCreateThenSizeAndDestructionReachesChildrenAfterParent) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
  ASSERT_NE(top, nullptr);
  HWND child = Make(top, WS_CHILD | WS_VISIBLE, 5, 5, 50, 40);
  ASSERT_NE(child, nullptr);
  std::vector<UINT> created = MessagesFor(child);
  ASSERT_GE(created.size(), 2u);
  EXPECT_EQ(created[0], WM_CREATE);
  EXPECT_EQ(created[1], WM_SIZE);
  // The size is the last message of the creation. The child has no border, so its client area is
  // the full 50 by 40.
  EXPECT_EQ(gSeen.back().lParam, MAKELPARAM(50, 40));

  gSeen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // The window is already gone, so TearDown must not destroy it again.
  myWindows.clear();
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : gSeen) {
    if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) order.push_back({s.hwnd, s.message});
  }
  // WM_DESTROY travels down from the parent while the children still exist; WM_NCDESTROY comes
  // back up, so the parent finishes last.
  std::vector<std::pair<HWND, UINT>> expected = {
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  // A message for a destroyed window goes nowhere.
  EXPECT_FALSE(PostMessage(child, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, DestroyingSomeChildrenOfAWideTreeLeavesTheirSiblingsToTheirParent) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 10, 10, 400, 300);
  ASSERT_NE(top, nullptr);
  std::vector<HWND> children, grandchildren;
  for (int i = 0; i < 40; ++i) {
    HWND child = Make(top, WS_CHILD | WS_VISIBLE, i, 0, 10, 10);
    ASSERT_NE(child, nullptr);
    children.push_back(child);
    // Three are added per child, so those of child i sit at i * 3 to i * 3 + 2; for child 5 that
    // is 15 to 17.
    for (int k = 0; k < 3; ++k) grandchildren.push_back(Make(child, WS_CHILD | WS_VISIBLE, k, 0, 3, 3));
  }
  // Every other child goes, each with its own children.
  for (size_t i = 0; i < children.size(); i += 2) EXPECT_TRUE(DestroyWindow(children[i]));
  for (size_t i = 0; i < children.size(); ++i) {
    // Even indices were destroyed and odd ones must survive, and the grandchildren share the fate
    // of their parent.
    EXPECT_EQ(IsWindow(children[i]) != FALSE, i % 2 == 1) << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(IsWindow(grandchildren[i * 3 + k]) != FALSE, i % 2 == 1) << i;
  }
  PumpMessages();

  // The parent still knows the survivors: each hears of the parent's end once.
  gSeen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  myWindows.clear();
  for (size_t i = 1; i < children.size(); i += 2) {
    std::vector<UINT> seen = MessagesFor(children[i]);
    // Exactly one: zero would mean the parent had lost track of this child, two that it was told
    // twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), UINT(WM_DESTROY)), 1) << i;
    EXPECT_FALSE(IsWindow(children[i]));
    EXPECT_FALSE(IsWindow(grandchildren[i * 3 + 2]));
  }
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(WindowTest, PostedMessagesArriveInOrderAfterSentOnesWhichArriveAtOnce) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  gSeen.clear();
  PostMessage(top, WM_USER + 1, 1, 0);
  PostMessage(top, WM_USER + 2, 2, 0);
  // Two messages are already queued, yet the send overtakes them and returns its result directly.
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, 0), HTCLIENT);
  EXPECT_EQ(MessagesFor(top), std::vector<UINT>{WM_NCHITTEST});
  PumpMessages();
  EXPECT_EQ(MessagesFor(top), (std::vector<UINT>{WM_NCHITTEST, WM_USER + 1, WM_USER + 2}));
}

TEST_F(WindowTest, MessagesPostedFromOtherThreadsAllArriveInEachThreadsOrder) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  gSeen.clear();
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([top, t] {
      // wParam carries the thread number and lParam a running number, which lets the check below
      // follow each thread separately.
      for (int i = 0; i < kEach; ++i) PostMessage(top, WM_USER, WPARAM(t), LPARAM(i));
    });
  }
  // A worker's send is run by the GUI thread, in the middle of the posted messages, while
  // the worker waits for it.
  std::atomic<bool> sent{false};
  // This message has its own number, so the loop that counts WM_USER messages skips it.
  std::thread sender([top, &sent] {
    SendMessage(top, WM_USER + 9, 0, 0);
    sent = true;
  });
  // The posting threads can be joined without pumping because a post does not wait. The sender
  // cannot: it is blocked until this thread handles its message.
  for (auto& th : threads) th.join();
  // A send that never runs would leave the sender waiting: unjoined, it ends the program.
  ASSERT_TRUE(WaitFor([&] {
    PumpMessages();
    return sent.load();
  })) << "the worker's send never ran";
  sender.join();
  // The send may have run before the last posted messages were taken, so the rest is fetched here.
  PumpMessages();
  // Holds the number expected next from each thread. Messages of different threads may mix freely;
  // only the order within one thread is checked.
  int next[kThreads] = {};
  int total = 0;
  for (const Seen& s : gSeen) {
    if (s.message != WM_USER) continue;
    // Stops the test before an unexpected wParam could index past the end of next.
    ASSERT_LT(s.wParam, WPARAM(kThreads));
    EXPECT_EQ(s.lParam, next[s.wParam]);
    ++next[s.wParam];
    ++total;
  }
  EXPECT_EQ(total, kThreads * kEach);
  std::vector<UINT> seen = MessagesFor(top);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_USER + 9), 1);
}

// The procedure SubclassProc hands messages on to, in the integer form that SetWindowLongPtr
// returns.
LONG_PTR gPrevious = 0;
std::vector<std::string> gSubclassLog;

// Logs WM_USER + 5 and swallows it when wParam is 1, returning 77. Everything else, including that
// message with another wParam, goes on to the previous procedure.
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 5) {
    gSubclassLog.push_back("subclass");
    if (wParam == 1) return 77;  // handled here, the original never sees it
  }
  return CallWindowProc(PLT_AsProc(gPrevious), hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingReplacesTheProcedureAndCanCallThePreviousOne) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  gSubclassLog.clear();
  gPrevious = SetWindowLongPtr(top, GWLP_WNDPROC, PLT_FromProc(SubclassProc));
  EXPECT_EQ(PLT_AsProc(gPrevious), &RecordingProc);
  EXPECT_EQ(PLT_AsProc(GetWindowLongPtr(top, GWLP_WNDPROC)), &SubclassProc);
  gSeen.clear();
  EXPECT_EQ(SendMessage(top, WM_USER + 5, 1, 0), 77);
  EXPECT_TRUE(MessagesFor(top).empty());
  SendMessage(top, WM_USER + 5, 0, 0);
  EXPECT_EQ(MessagesFor(top), std::vector<UINT>{WM_USER + 5});
  // Both sends passed through the subclass, though only the second reached RecordingProc.
  EXPECT_EQ(gSubclassLog.size(), 2u);
  // Posted messages go through the subclass too.
  PostMessage(top, WM_USER + 5, 1, 0);
  PumpMessages();
  EXPECT_EQ(gSubclassLog.size(), 3u);
  // Puts the recording procedure back before TearDown destroys the window.
  SetWindowLongPtr(top, GWLP_WNDPROC, gPrevious);
}

TEST_F(WindowTest, UserDataAndIdAreKeptPerWindow) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  // Created directly because Make passes no id. For a child window the menu argument carries the
  // id, here 42.
  HWND child = CreateWindowEx(0, myName, u"", WS_CHILD, 0, 0, 10, 10, top, reinterpret_cast<HMENU>(uintptr_t(42)),
                              nullptr, nullptr);
  int object = 0;
  // Setting returns the former value, which is 0 for a window that never had user data.
  EXPECT_EQ(SetWindowLongPtr(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLongPtr(top, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_USERDATA), 0);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 42);
  EXPECT_TRUE(GetWindowLongPtr(child, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), nullptr);
}

TEST_F(WindowTest, CoordinatesConvertBetweenClientAndScreen) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 400, 300);
  HWND child = Make(top, WS_CHILD | WS_VISIBLE, 30, 20, 100, 80);
  HWND framed = Make(top, WS_CHILD | WS_VISIBLE, 200, 100, 100, 80, WS_EX_CLIENTEDGE);
  PLT_ProcessPending();
  POINT origin{0, 0};
  // The frame around the top window has no fixed size here, so its client origin is measured and
  // the children are checked relative to it.
  ASSERT_TRUE(ClientToScreen(top, &origin));
  int edge = GetSystemMetrics(SM_CXEDGE);
  struct Case {
    const char* name;
    HWND hwnd;
    int dx, dy;  // the window's client origin relative to the top window's client origin
    int clientW, clientH;
  };
  const Case kCases[] = {
      {"plain child", child, 30, 20, 100, 80},
      {"child with client edge", framed, 200 + edge, 100 + edge, 100 - 2 * edge, 80 - 2 * edge},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    POINT p{7, 9};
    ASSERT_TRUE(ClientToScreen(c.hwnd, &p));
    // For the plain child this is the top window's origin plus 30 plus 7. The framed child's
    // client area starts one edge further in, so an edge of 2 would give 202 + 7.
    EXPECT_EQ(p.x, origin.x + c.dx + 7);
    EXPECT_EQ(p.y, origin.y + c.dy + 9);
    ASSERT_TRUE(ScreenToClient(c.hwnd, &p));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    RECT client;
    GetClientRect(c.hwnd, &client);
    EXPECT_EQ(client.right, c.clientW);
    EXPECT_EQ(client.bottom, c.clientH);
    RECT window;
    GetWindowRect(c.hwnd, &window);
    // The window rectangle includes the edge, so it is 100 by 80 for both children although their
    // client areas differ.
    EXPECT_EQ(window.right - window.left, 100);
    EXPECT_EQ(window.bottom - window.top, 80);
  }
}

TEST_F(WindowTest, MovingAndSizingReportsTheNewClientSizeOnce) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 300, 300);
  HWND child = Make(top, WS_CHILD, 0, 0, 50, 50);
  gSeen.clear();
  MoveWindow(child, 10, 10, 60, 70, TRUE);
  MoveWindow(child, 20, 20, 60, 70, TRUE);  // a move alone changes no size
  SetWindowPos(child, nullptr, 0, 0, 80, 90, SWP_NOMOVE | SWP_NOZORDER);
  std::vector<LPARAM> sizes;
  for (const Seen& s : gSeen) {
    if (s.hwnd == child && s.message == WM_SIZE) sizes.push_back(s.lParam);
  }
  // Three calls give two reports, since the second kept 60 by 70.
  EXPECT_EQ(sizes, (std::vector<LPARAM>{MAKELPARAM(60, 70), MAKELPARAM(80, 90)}));
  RECT r;
  GetWindowRect(child, &r);
  // The position comes back in screen coordinates and is converted to the parent's. It is still
  // (20, 20) because SWP_NOMOVE made the last call ignore its 0, 0.
  POINT p{r.left, r.top};
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 20);
}

TEST_F(WindowTest, ShowAndEnableReportThePreviousStateAndVisibilityFollowsTheParent) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 300, 300);
  HWND child = Make(top, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50);
  EXPECT_FALSE(IsWindowVisible(child));  // the parent is hidden
  // The result is the visibility before the call, so showing a hidden window returns false.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));
  // The result tells whether the window was disabled before: false for this first call, true when
  // it is enabled again below.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(WindowTest, FocusSendsKillToTheOldWindowBeforeSetToTheNew) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
  HWND a = Make(top, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = Make(top, WS_CHILD | WS_VISIBLE, 60, 0, 50, 50);
  // Focus is given to the first child before the log is cleared, so only the change from a to b is
  // recorded.
  SetFocus(a);
  gSeen.clear();
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].hwnd, a);
  EXPECT_EQ(gSeen[0].message, WM_KILLFOCUS);
  // Each of the two messages names the other window: the loser is told who gains the focus, the
  // gainer who lost it.
  EXPECT_EQ(gSeen[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(gSeen[1].hwnd, b);
  EXPECT_EQ(gSeen[1].message, WM_SETFOCUS);
  EXPECT_EQ(gSeen[1].wParam, reinterpret_cast<WPARAM>(a));
  EXPECT_EQ(GetFocus(), b);
  // Destroying the focus window takes the focus away with it.
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, ActivatingATopLevelWindowGivesItTheFocusByDefault) {
  HWND first = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  PLT_ProcessPending();
  // With no focus window left, the focus found below must come from activating the second window.
  SetFocus(nullptr);
  gSeen.clear();
  HWND second = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 0, 100, 100);
  PLT_ProcessPending();
  bool activated = false;
  for (const Seen& m : gSeen) {
    // The low word of wParam holds the activation state, which tells gaining activation from
    // losing it.
    if (m.hwnd == second && m.message == WM_ACTIVATE && LOWORD(m.wParam) == WA_ACTIVE) activated = true;
  }
  EXPECT_TRUE(activated);
  EXPECT_EQ(GetFocus(), second);
  EXPECT_EQ(GetActiveWindow(), second);
  (void)first;
}

TEST_F(WindowTest, RedrawFreezeStopsAndResumesPainting) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  PLT_ProcessPending();
  SendMessage(top, WM_SETREDRAW, FALSE, 0);
  // Reset after the freeze, so paints from showing the window do not count.
  gPaints = 0;
  InvalidateRect(top, nullptr, TRUE);
  // Would normally paint the invalid area at once, so a count of 0 shows that the freeze holds
  // here as well as for pending work.
  UpdateWindow(top);
  PLT_ProcessPending();
  EXPECT_EQ(gPaints, 0);
  SendMessage(top, WM_SETREDRAW, TRUE, 0);
  // Invalidates the window anew and paints before returning, so the count can be checked without
  // pumping.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_GE(gPaints, 1);
}

}  // namespace
