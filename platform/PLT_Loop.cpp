// PLT_Loop: the message queue shared by window input and posted messages, waitable
// timers, the wait through Qt's event dispatcher, the tick count and its test clock.
#include "platform/PLT_Loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/DYX_Thread.h"
#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Internal.h"

thread_local int tPaintDepth = 0;

namespace {

using Clock = std::chrono::steady_clock;

QApplication* gApp = nullptr;
QThread* gGuiThread = nullptr;

std::mutex gQueueLock;
std::deque<MSG> gQueue;

std::atomic<bool> gTestClock{false};
std::atomic<DWORD> gTestNow{0};
const Clock::time_point gStart = Clock::now();

struct WaitableTimer {
  bool armed = false;
  bool signalled = false;
  Clock::time_point due;
};
std::mutex gTimerLock;
std::unordered_map<uintptr_t, std::unique_ptr<WaitableTimer>> gTimers;
uintptr_t gNextTimer = 0x30000;

// Wakes the dispatcher when the earliest timer or time-out falls due.
QTimer* gWakeTimer = nullptr;

// A message sent by another thread, run by the GUI thread while the sender waits.
struct IncomingSend {
  const std::function<void()>* work = nullptr;  // a call to run instead of a message
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
};
std::mutex gSendLock;
std::condition_variable gSendDone;
std::deque<IncomingSend*> gSends;

// Set by PLT_WakeWait: the next wait returns even without input (a worker has finished).
std::atomic<bool> gWakeRequested{false};



bool MatchesFilter(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool QueueHasMessages() {
  std::lock_guard<std::mutex> lock(gQueueLock);
  return !gQueue.empty();
}

void WakeGuiThread() {
  if (!gGuiThread) return;
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(gGuiThread)) d->wakeUp();
}

// Checks the timers; a signalled one is reset by the satisfied wait (auto-reset).
int TakeSignalledTimer(DWORD count, const HANDLE* handles, Clock::time_point now,
                       Clock::time_point* earliest) {
  std::lock_guard<std::mutex> lock(gTimerLock);
  for (DWORD i = 0; i < count; ++i) {
    auto it = gTimers.find(reinterpret_cast<uintptr_t>(handles[i]));
    if (it == gTimers.end()) continue;
    WaitableTimer& t = *it->second;
    if (t.armed && t.due <= now) {
      t.armed = false;
      t.signalled = true;
    }
    if (t.signalled) {
      t.signalled = false;
      return int(i);
    }
    if (t.armed && t.due < *earliest) *earliest = t.due;
  }
  return -1;
}

}  // namespace

bool PLT_Initialize(int& argc, char** argv) {
  if (gApp) return true;
  if (QApplication::instance()) {
    gApp = qobject_cast<QApplication*>(QApplication::instance());
  } else {
    // The loop is ours and nothing here needs the GLib main context. Qt's own dispatcher
    // wakes the loop once for a burst of posted events, where the GLib one writes to its
    // wake-up descriptor for every event: a page of a few hundred controls posts thousands.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    gApp = new QApplication(argc, argv);
  }
  if (!gApp) return false;
  gGuiThread = gApp->thread();
  // Fusion with its own palette: the same look on every desktop, and the colours that
  // GetSysColor reports do not depend on the desktop's theme.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(fusion);
    QApplication::setPalette(fusion->standardPalette());
  }
  // Windows close only through WM_CLOSE; the loop is ours.
  gApp->setQuitOnLastWindowClosed(false);
  // A worker stopped with waiting keeps this thread's windows alive meanwhile.
  DYX_SetWaitHooks(PLT_PumpUntil, PLT_WakeWait);
  PLT_RegisterSystemClasses();
  PLT_WatchApplication();
  PLT_WatchWindowManagerReports();
  PLT_TranslateQtWords();
  PLT_SetApplicationIcon();
  return true;
}

bool PLT_IsGuiThread() { return gGuiThread && QThread::currentThread() == gGuiThread; }

void PLT_QueueMessage(const MSG& msg) {
  {
    std::lock_guard<std::mutex> lock(gQueueLock);
    gQueue.push_back(msg);
  }
  if (!PLT_IsGuiThread()) WakeGuiThread();
}

void PLT_DropMessagesFor(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gQueueLock);
  std::erase_if(gQueue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

namespace {

bool TakeQueued(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
  std::lock_guard<std::mutex> lock(gQueueLock);
  auto it = std::find_if(gQueue.begin(), gQueue.end(),
                         [&](const MSG& m) { return MatchesFilter(m, hwnd, first, last); });
  if (it == gQueue.end()) return false;
  *msg = *it;
  if (removeFlags & PM_REMOVE) gQueue.erase(it);
  return true;
}

}  // namespace

void PLT_ProcessWindowSystemEvents() {
  if (!PLT_IsGuiThread() || tPaintDepth > 0) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
  if (!msg) return FALSE;
  // As the window system's own: messages sent by other threads run first, and when the
  // queue has nothing, the window system's pending input is turned into messages, so a
  // loop of PeekMessage and DispatchMessage keeps the windows painting and taking input.
  PLT_RunIncomingSends();
  if (!TakeQueued(msg, hwnd, first, last, removeFlags)) {
    PLT_ProcessWindowSystemEvents();
    PLT_RunIncomingSends();
    if (!TakeQueued(msg, hwnd, first, last, removeFlags)) return FALSE;
  }
  if ((removeFlags & PM_REMOVE) && msg->message == WM_KEYDOWN && msg->wParam == WPARAM(VK_F1) &&
      msg->hwnd && IsWindow(msg->hwnd)) {
    // F1 asks for help on the window that has the keyboard; the request precedes the key.
    HELPINFO info;
    info.iCtrlId = int(GetWindowLongPtr(msg->hwnd, GWLP_ID));
    info.hItemHandle = reinterpret_cast<HANDLE>(msg->hwnd);
    info.MousePos = msg->pt;
    SendMessage(msg->hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  }
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) { return msg && msg->message == WM_KEYDOWN; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (!msg->hwnd || !IsWindow(msg->hwnd)) {
    PLT_ForgetInputEvent(msg->lPrivate);
    return 0;
  }
  PLT_BeginDispatch(msg);
  tPltDispatchSend = true;
  LRESULT result = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  tPltDispatchSend = false;
  PLT_EndDispatch(msg);
  return result;
}

void PostQuitMessage(int exitCode) {
  MSG msg;
  msg.message = WM_QUIT;
  msg.wParam = WPARAM(intptr_t(exitCode));
  PLT_QueueMessage(msg);
}

BOOL PostThreadMessage(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessage(nullptr, message, wParam, lParam);
}

// ---- Timers and waiting -----------------------------------------------------------------

HANDLE CreateWaitableTimer(void*, BOOL, const char16_t*) {
  std::lock_guard<std::mutex> lock(gTimerLock);
  uintptr_t id = gNextTimer++;
  gTimers.emplace(id, std::make_unique<WaitableTimer>());
  return reinterpret_cast<HANDLE>(id);
}

BOOL SetWaitableTimer(HANDLE timer, const int64_t* dueTime, LONG, void*, void*, BOOL) {
  if (!dueTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(gTimerLock);
    auto it = gTimers.find(reinterpret_cast<uintptr_t>(timer));
    if (it == gTimers.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Negative: relative in 100 ns units. Absolute times are not used by the program and
    // count from now as well.
    int64_t units = *dueTime < 0 ? -*dueTime : *dueTime;
    it->second->armed = true;
    it->second->signalled = false;
    it->second->due = Clock::now() + std::chrono::microseconds(units / 10);
  }
  if (!PLT_IsGuiThread()) WakeGuiThread();
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  if (PLT_CloseMutex(handle)) return TRUE;
  std::lock_guard<std::mutex> lock(gTimerLock);
  if (gTimers.erase(reinterpret_cast<uintptr_t>(handle))) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

namespace {

// The wait of MsgWaitForMultipleObjects; with stop, it also returns WAIT_TIMEOUT as soon
// as stop() is true (a modal loop whose window has closed).
DWORD Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask,
           const std::function<bool()>* stop) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(gGuiThread);
  if (!gWakeTimer) {
    gWakeTimer = new QTimer(gApp);
    gWakeTimer->setSingleShot(true);
    gWakeTimer->setTimerType(Qt::PreciseTimer);
  }
  const bool hasDeadline = timeoutMs != INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(hasDeadline ? timeoutMs : 0);
  for (;;) {
    // Deleted widgets go now: a loop of our own never reaches Qt's deferred deletion.
    // A modal loop runs inside some window's handling: its deletions wait for the loop.
    if (!stop) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Messages sent by other threads run inside the wait, as they would in any wait of
    // the window system's; they are not input.
    PLT_RunIncomingSends();
    // Only window input and posted messages wake the caller; Qt's own events (paint,
    // layout, its timers) are handled inside the wait and do not count.
    if (wakeMask && QueueHasMessages()) return WAIT_OBJECT_0 + count;
    if (gWakeRequested.exchange(false)) return WAIT_TIMEOUT;
    if (stop && (*stop)()) return WAIT_TIMEOUT;
    Clock::time_point now = Clock::now();
    Clock::time_point earliest = hasDeadline ? deadline : now + std::chrono::hours(1);
    int signalled = TakeSignalledTimer(count, handles, now, &earliest);
    if (signalled >= 0) return WAIT_OBJECT_0 + DWORD(signalled);
    if (hasDeadline && now >= deadline) return WAIT_TIMEOUT;
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
    gWakeTimer->start(int(std::max<int64_t>(1, std::min<int64_t>(remaining, 3600000))));
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

PLT_ModalTickHook gModalTick = nullptr;
std::atomic<PLT_EndRequestHook> gEndRequested{nullptr};

}  // namespace

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL, DWORD timeoutMs,
                                DWORD wakeMask) {
  if (!PLT_IsGuiThread()) {
    SetLastError(ERROR_WRONG_THREAD);
    return WAIT_FAILED;
  }
  return Wait(count, handles, timeoutMs, wakeMask, nullptr);
}

// ---- Messages sent across threads -------------------------------------------------------------

namespace {

LRESULT WaitForGuiThread(IncomingSend& send) {
  std::unique_lock<std::mutex> lock(gSendLock);
  gSends.push_back(&send);
  lock.unlock();
  WakeGuiThread();
  lock.lock();
  gSendDone.wait(lock, [&] { return send.done; });
  return send.result;
}

}  // namespace

void PLT_RunOnGuiThread(const std::function<void()>& work) {
  if (PLT_IsGuiThread() || !gGuiThread) {
    work();
    return;
  }
  IncomingSend send;
  send.work = &work;
  WaitForGuiThread(send);
}

LRESULT PLT_SendFromWorker(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gGuiThread) {
    SetLastError(ERROR_WRONG_THREAD);
    return 0;
  }
  IncomingSend send{nullptr, hwnd, message, wParam, lParam};
  return WaitForGuiThread(send);
}

namespace {

}  // namespace

void PLT_RunIncomingSends() {
  if (!PLT_IsGuiThread()) return;
  for (;;) {
    IncomingSend* send = nullptr;
    {
      std::lock_guard<std::mutex> lock(gSendLock);
      if (gSends.empty()) return;
      send = gSends.front();
      gSends.pop_front();
    }
    // A window destroyed meanwhile answers 0, as a send to no window does.
    LRESULT result = 0;
    if (send->work) (*send->work)();
    else if (IsWindow(send->hwnd)) result = SendMessage(send->hwnd, send->message, send->wParam, send->lParam);
    {
      std::lock_guard<std::mutex> lock(gSendLock);
      send->result = result;
      send->done = true;
    }
    gSendDone.notify_all();
  }
}

// ---- Modal loops and waiting --------------------------------------------------------------------

void PLT_SetModalTickHook(PLT_ModalTickHook hook) { gModalTick = hook; }

void PLT_SetEndRequestHook(PLT_EndRequestHook hook) { gEndRequested.store(hook); }

bool PLT_IsEndRequested() {
  PLT_EndRequestHook hook = gEndRequested.load();
  return hook && hook();
}

void PLT_RunModalLoop(const std::function<bool()>& done) {
  if (!PLT_IsGuiThread()) return;
  HANDLE timer = CreateWaitableTimer(nullptr, FALSE, nullptr);
  const int64_t due = -500000;  // 50 ms, the program's tick
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  bool quit = false;
  WPARAM quitCode = 0;
  // An end of the program ends the loop too: the wait looks at it whenever it wakes, the
  // timer wakes it every 50 ms.
  const std::function<bool()> over = [&done] { return done() || PLT_IsEndRequested(); };
  while (!over()) {
    DWORD r = Wait(1, &timer, INFINITE, QS_ALLINPUT, &over);
    MSG msg;
    while (!over() && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The program's own loop ends on it, after this modal window.
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (r == WAIT_OBJECT_0) {
      if (gModalTick && !over()) gModalTick();
      SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    }
  }
  CloseHandle(timer);
  if (quit) PostQuitMessage(int(intptr_t(quitCode)));
}

void PLT_PumpUntil(const std::function<bool()>& finished) {
  if (!PLT_IsGuiThread()) return;
  bool quit = false;
  WPARAM quitCode = 0;
  while (!finished()) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      if (finished()) break;
    }
    if (finished()) break;
    // Short waits: the worker's end is seen at once through PLT_WakeWait, and at the
    // latest after 20 ms.
    Wait(0, nullptr, 20, QS_ALLINPUT, &finished);
  }
  if (quit) PostQuitMessage(int(intptr_t(quitCode)));
}

void PLT_WakeWait() {
  gWakeRequested.store(true);
  WakeGuiThread();
}

// ---- Time ------------------------------------------------------------------------------------

DWORD GetTickCount() {
  if (gTestClock.load()) return gTestNow.load();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gStart).count();
  // Starts well above 0: callers use 0 as "not timing".
  return DWORD(uint64_t(ms) + 10000u);
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void PLT_SetTestClock(bool enabled, DWORD start) {
  gTestNow.store(start);
  gTestClock.store(enabled);
}

void PLT_AdvanceTestClock(DWORD milliseconds) { gTestNow.fetch_add(milliseconds); }

void PLT_ProcessPending() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BOOL GetVersionEx(OSVERSIONINFO* info) {
  if (!info) return FALSE;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  return TRUE;
}
