// Modal windows and pumping that keep the program alive: message boxes and file dialogs
// asked for by the GUI thread or a worker keep the tick and the posted messages going;
// keys released inside a box are not held after it; a Yes/No box has no Escape answer; a
// loop of PeekMessage and DispatchMessage paints and runs the sends of other threads; a box
// shows its text and buttons whatever state the program's other windows are in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"
#include "tests/platform/ProgramLoop.h"
#include "tests/support/WaitFor.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
};

std::vector<Seen> gSeen;
int gPaints = 0;
int gTicks = 0;
// What the user does in the open box, tick by tick: a key per tick, from the given tick,
// and once the window saw the given number of posted messages (or the box stood until the
// deadline, so that the test fails rather than waits).
std::vector<int> gKeysForBox;
int gFirstKeyTick = 3;
int gPostedBeforeKeys = 0;
constexpr int kDeadlineTicks = int(kWaitDeadline / std::chrono::milliseconds(50));

// A window whose next painting opens a box (owned by gBoxOwnerInPaint) before it ends.
HWND gBoxInPaintOf = nullptr;
HWND gBoxOwnerInPaint = nullptr;
const char16_t* const kRefusal = u"The text abc is no value of object 1017h sub-index 00h; the old value stays.";

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++gPaints;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (hwnd == gBoxInPaintOf) {
      gBoxInPaintOf = nullptr;
      MessageBox(gBoxOwnerInPaint, kRefusal, u"Error", MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_KEYDOWN || message == WM_KEYUP || message >= WM_USER) gSeen.push_back(Seen{message, wParam});
  return DefWindowProc(hwnd, message, wParam, lParam);
}

int PostedSeen() {
  int posted = 0;
  for (const Seen& s : gSeen) posted += s.message == WM_USER + 1;
  return posted;
}

// The user at the box: one key per tick once the box is open.
void UserAtTheBox() {
  if (!PLT_TestModalWindowOpen() || gKeysForBox.empty() || gTicks < gFirstKeyTick) return;
  if (PostedSeen() < gPostedBeforeKeys && gTicks < kDeadlineTicks) return;
  int vk = gKeysForBox.front();
  gKeysForBox.erase(gKeysForBox.begin());
  const char16_t* text = vk == VK_RETURN ? u"\r" : vk == VK_ESCAPE ? u"\x1b" : nullptr;
  PLT_TestKey(vk, true, text);
  PLT_TestKey(vk, false);
}

bool Tick() {
  ++gTicks;
  UserAtTheBox();
  return true;
}

// The colours the open box shows on the screen: a box that painted nothing shows one or
// none, one with its icon, text and button dozens.
int ColoursOfTheOpenBox() {
  HBITMAP shot = PLT_TestCaptureModalWindow();
  if (!shot) return 0;
  DIBSECTION ds;
  std::set<uint32_t> colours;
  if (GetObject(shot, sizeof(ds), &ds) == int(sizeof(ds))) {
    for (int y = 0; y < ds.dsBm.bmHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(ds.dsBm.bmBits) +
                                                          size_t(y) * size_t(ds.dsBm.bmWidthBytes));
      colours.insert(row, row + ds.dsBm.bmWidth);
    }
  }
  DeleteObject(shot);
  return int(colours.size());
}

// The user at a box that must be read first: Enter once the box shows its text, or at the
// deadline (the test then fails rather than waits).
constexpr int kReadableColours = 8;
int gBoxColours = 0;
int gBoxTicks = 0;
bool ReaderAtTheBox() {
  if (!PLT_TestModalWindowOpen()) return true;
  gBoxColours = ColoursOfTheOpenBox();
  if (gBoxColours >= kReadableColours || ++gBoxTicks > kDeadlineTicks) {
    PLT_TestKey(VK_RETURN, true, u"\r");
    PLT_TestKey(VK_RETURN, false);
  }
  return true;
}

// A file dialog over the window, as the program asks for a description or a project: the
// answer of GetSaveFileName or GetOpenFileName.
BOOL AskForFile(HWND owner, bool save) {
  char16_t name[512] = {};
  OPENFILENAME ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = name;
  ofn.nMaxFile = 512;
  ofn.lpstrFilter = u"EDS files\0*.eds\0";
  return save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
}

// The program's tick, run by its own loop and, while a modal window is up, by the modal
// loop's tick hook (as the toolkit sets it).
std::function<void()> gProgramTick;
bool ProgramTick() {
  gProgramTick();
  return true;
}

class ModalLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gPaints = 0;
    gTicks = 0;
    gKeysForBox.clear();
    gFirstKeyTick = 3;
    gPostedBeforeKeys = 0;
    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_MODAL", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"Modal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    myChild = CreateWindowEx(0, myClass, u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, myTop, nullptr, nullptr,
                             nullptr);
    PLT_SetModalTickHook(Tick);
    PumpMessages();
    gSeen.clear();
  }
  void TearDown() override {
    PLT_SetModalTickHook(nullptr);
    DestroyWindow(myTop);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myChild = nullptr;
};

TEST_F(ModalLoopTest, ABoxOfTheGuiThreadKeepsTheTickAndPostedMessagesGoing) {
  // Ten ticks of 50 ms and ten posted messages seen, then the user presses Enter (the
  // default button).
  gFirstKeyTick = 10;
  gPostedBeforeKeys = 10;
  gKeysForBox = {VK_RETURN};
  std::atomic<bool> stop{false};
  std::thread poster([this, &stop] {
    for (int i = 0; !stop; ++i) {
      PostMessage(myChild, WM_USER + 1, WPARAM(i), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int answer = MessageBox(myTop, u"Saved.", u"Note", MB_OK | MB_ICONINFORMATION);
  stop = true;
  poster.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_GE(gTicks, 10);
  // Posted while the box was up, and dispatched then, before the user closed it.
  EXPECT_GE(PostedSeen(), 10);
}

TEST_F(ModalLoopTest, AWorkersBoxAndFileDialogKeepTheProgramLoopTicking) {
  gFirstKeyTick = 0;
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    gSeen.clear();
    gKeysForBox.clear();
    std::atomic<int> result{-1};
    int boxTicks = 0;  // the program's ticks while the dialog was up
    std::thread worker([&result, kind, this] {
      if (kind == 0) {
        result = MessageBox(myTop, u"Continue the import?", u"Import", MB_YESNO | MB_ICONQUESTION);
      } else {
        result = AskForFile(myTop, false) ? 1 : 0;
      }
      PostMessage(myTop, WM_USER + 2, 0, 0);
    });
    // The program's loop runs throughout; its tick answers the dialog after 10 of its
    // ticks with the dialog open.
    gProgramTick = [&] {
      if (!PLT_TestModalWindowOpen()) {
        if (result >= 0) PostQuitMessage(0);
        return;
      }
      if (++boxTicks == 10) {
        int vk = kind == 0 ? VK_RETURN : VK_ESCAPE;
        PLT_TestKey(vk, true, vk == VK_RETURN ? u"\r" : u"\x1b");
        PLT_TestKey(vk, false);
      }
    };
    PLT_SetModalTickHook(ProgramTick);
    RunProgramLoop(gProgramTick);
    PLT_SetModalTickHook(Tick);
    worker.join();
    EXPECT_EQ(result.load(), kind == 0 ? IDYES : 0);
    // The program ticked while the dialog was up (only those ticks count towards the user's
    // key): its loop went on through the dialog's own. How long the dialog took to build on
    // the GUI thread is no part of it (a loaded machine builds a file dialog in over a second).
    EXPECT_GE(boxTicks, 10);
    if (kind == 1) {
      EXPECT_EQ(CommDlgExtendedError(), 0u);
    }
  }
}

TEST_F(ModalLoopTest, ControlReleasedInsideABoxIsNotHeldAfterIt) {
  SetFocus(myChild);
  PLT_TestKey(VK_CONTROL, true);
  PumpMessages();
  ASSERT_LT(GetKeyState(VK_CONTROL), 0);
  gSeen.clear();
  // Inside the box the user lets go of Control, then presses Enter.
  gFirstKeyTick = 2;
  gKeysForBox = {VK_CONTROL, VK_RETURN};
  ASSERT_EQ(MessageBox(myTop, u"Saved.", u"Note", MB_OK), IDOK);
  PumpMessages();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
  // The focus window heard the release and has its focus back; 'a' is typed as 'a'.
  bool released = false;
  for (const Seen& s : gSeen) released = released || (s.message == WM_KEYUP && s.wParam == WPARAM(VK_CONTROL));
  EXPECT_TRUE(released);
  EXPECT_EQ(GetFocus(), myChild);
  gSeen.clear();
  PLT_TestKey('A', true, u"a");
  DispatchQueuedMessages();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  ASSERT_FALSE(gSeen.empty());
  EXPECT_EQ(gSeen.front().message, UINT(WM_KEYDOWN));
  EXPECT_EQ(gSeen.front().wParam, WPARAM('A'));
  PLT_TestKey('A', false);
  PumpMessages();
}

TEST_F(ModalLoopTest, EscapeAnswersOnlyBoxesThatHaveAnAnswerForIt) {
  struct Case {
    UINT type;
    int answer;
  };
  // Escape, then Enter: a Yes/No question ignores Escape and takes Yes from Enter.
  const Case kCases[] = {{MB_YESNO, IDYES}, {MB_OK, IDOK}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    gTicks = 0;
    gFirstKeyTick = 1;
    gKeysForBox = {VK_ESCAPE, VK_RETURN};
    EXPECT_EQ(MessageBox(myTop, u"Question", u"Caption", c.type), c.answer);
    PumpMessages();
  }
}

TEST_F(ModalLoopTest, APumpLoopPaintsAndRunsTheSendsOfOtherThreads) {
  PumpMessagesThenPending();
  gPaints = 0;
  InvalidateRect(myChild, nullptr, TRUE);
  std::atomic<bool> sent{false};
  std::thread sender([this, &sent] {
    EXPECT_EQ(SendMessage(myChild, WM_USER + 7, 3, 0), 0);
    sent = true;
  });
  // A loop of PeekMessage and DispatchMessage alone, as a long job's pumping is.
  auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  while (std::chrono::steady_clock::now() < until && (!sent || gPaints == 0)) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_GT(gPaints, 0);
  bool seen = false;
  for (const Seen& s : gSeen) seen = seen || (s.message == WM_USER + 7 && s.wParam == 3);
  EXPECT_TRUE(seen);
}

TEST_F(ModalLoopTest, AWorkersBoxIsAnsweredWhileTheGuiThreadPumpsInALoop) {
  gFirstKeyTick = 2;
  gKeysForBox = {VK_RETURN};
  std::atomic<int> answer{-1};
  std::thread worker([this, &answer] { answer = MessageBox(myTop, u"Stop?", u"Job", MB_YESNO); });
  auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  while (answer < 0 && std::chrono::steady_clock::now() < until) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  EXPECT_EQ(answer.load(), IDYES);
}

TEST_F(ModalLoopTest, ABoxShowsItsTextWhateverStateTheOtherWindowsAreIn) {
  // Another of the program's views under the middle of the main window, hidden behind it.
  HWND view = CreateWindowEx(WS_EX_APPWINDOW, myClass, u"View", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 90, 80, 200, 120,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(view, nullptr);
  SetWindowPos(myTop, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PumpMessages();
  auto redraw = [](HWND w) { return [w](bool on) { SendMessage(w, WM_SETREDRAW, on, 0); }; };
  struct Case {
    const char* what;
    HWND owner;
    std::function<void(bool)> state;  // switched off before the box, on again after it
    bool whilePainting;               // the box opens while the view paints
  };
  const Case kCases[] = {
      {"over the main window", myTop, nullptr, false},
      {"its owner not redrawing", myTop, redraw(myTop), false},
      {"a child of its owner not redrawing", myTop, redraw(myChild), false},
      {"the view under it not redrawing", myTop, redraw(view), false},
      {"its owner and the view disabled", myTop, [&](bool on) { EnableWindow(myTop, on); EnableWindow(view, on); },
       false},
      {"owned by the view behind the main window", view, nullptr, false},
      {"opened while the view under it paints", myTop, nullptr, true},
  };
  PLT_SetModalTickHook(ReaderAtTheBox);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    gBoxColours = 0;
    gBoxTicks = 0;
    if (c.state) c.state(false);
    if (c.whilePainting) {
      gBoxInPaintOf = view;
      gBoxOwnerInPaint = c.owner;
      InvalidateRect(view, nullptr, TRUE);
      EXPECT_TRUE(WaitFor([] {
        PumpMessages();
        return !gBoxInPaintOf;
      }));
      gBoxInPaintOf = nullptr;
    } else {
      EXPECT_EQ(MessageBox(c.owner, kRefusal, u"Error", MB_OK | MB_ICONERROR | MB_TOPMOST), IDOK);
    }
    if (c.state) c.state(true);
    PumpMessages();
    EXPECT_GE(gBoxColours, kReadableColours);
    // A box stood unreadable until the deadline: the cases after it would only wait as long.
    if (gBoxColours < kReadableColours) break;
  }
  PLT_SetModalTickHook(Tick);
  DestroyWindow(view);
  PumpMessagesThenPending();
}

// The program ending (a termination signal) ends every modal loop at its next pass: an open
// box, file dialog or popup menu closes unanswered (Cancel where a box has one, no answer
// where it has none, the OK box's only answer), and none opens once the program is ending.
std::atomic<bool> gEnding{false};
bool EndAtTheSecondTick() {
  ++gTicks;
  if (gTicks == 2) gEnding = true;
  // A loop that does not end: the user answers, and the test fails rather than waits.
  if (gTicks > kDeadlineTicks) {
    PLT_TestKey(VK_ESCAPE, true, u"\x1b");
    PLT_TestKey(VK_ESCAPE, false);
    PLT_TestKey(VK_RETURN, true, u"\r");
    PLT_TestKey(VK_RETURN, false);
  }
  return true;
}

TEST_F(ModalLoopTest, TheProgramsEndClosesEveryModalWindowUnansweredAndOpensNone) {
  PLT_SetEndRequestHook([] { return gEnding.load(); });
  PLT_SetModalTickHook(EndAtTheSecondTick);
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 7, u"&Seven");
  struct Case {
    const char* what;
    std::function<int()> open;
    int unanswered;
  };
  const Case kCases[] = {
      {"Yes/No/Cancel box", [this] { return MessageBox(myTop, u"Save the changes?", u"Q", MB_YESNOCANCEL); }, IDCANCEL},
      {"Yes/No box", [this] { return MessageBox(myTop, u"Replace the file?", u"Q", MB_YESNO); }, 0},
      {"OK box", [this] { return MessageBox(myTop, u"Saved.", u"Note", MB_OK); }, IDOK},
      {"save dialog",
       [this] { return AskForFile(myTop, true) ? 1 : int(CommDlgExtendedError()) + 100; },  // cancelled: 100
       100},
      {"popup menu", [this, menu] { return TrackPopupMenu(menu, TPM_RETURNCMD, 60, 60, 0, myTop, nullptr); }, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    gEnding = false;
    gTicks = 0;
    EXPECT_EQ(c.open(), c.unanswered);
    EXPECT_EQ(gTicks, 2);  // closed at the pass that saw the end, no tick later
    EXPECT_FALSE(PLT_TestModalWindowOpen());
    // Once ending, nothing opens: the same answer at once, without a loop.
    gTicks = 0;
    EXPECT_EQ(c.open(), c.unanswered);
    EXPECT_EQ(gTicks, 0);
  }
  DestroyMenu(menu);
  gEnding = false;
  PLT_SetEndRequestHook(nullptr);
}

}  // namespace
