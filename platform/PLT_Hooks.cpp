// PLT_Hooks: the message hook called from SendMessage, the mouse hook fed by an event
// filter on the whole application, and the application's activation (WM_ACTIVATEAPP).
#include "platform/PLT_Hooks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Internal.h"

// Hooks of both kinds share one list, and UpdateFilters runs after each installation or removal to
// switch gPltSendHooks and the application's event filter to match it. CallChain starts with the
// newest hook of a kind; older ones run only if that hook passes the call on through
// CallNextHookEx. A nonzero result from the mouse chain keeps the event from its widget, while the
// send chain's result is dropped. Activation is separate: one flag, with WM_ACTIVATEAPP sent to
// the top-level windows when it changes.
bool gPltSendHooks = false;

namespace {

struct Hook {
  uintptr_t id = 0;
  int kind = 0;
  HOOKPROC proc = nullptr;
};

// In installation order; the last one runs first.
std::vector<Hook> gHooks;
// Starts above 0 because NextHook reads 0 as the start of the chain and a null handle means
// failure. It only counts up, so the handle of a removed hook does not match a later one.
uintptr_t gNextHook = 0x40000;
DWORD gGuiThreadId = 0;

bool HasHooks(int kind) {
  return std::any_of(gHooks.begin(), gHooks.end(), [kind](const Hook& h) { return h.kind == kind; });
}

// The latest hook of the kind installed before the one with this id (0: the latest of all).
HOOKPROC NextHook(int kind, uintptr_t before, uintptr_t* id) {
  // With hooks 1 (mouse), 2 (send) and 3 (mouse), asking for the mouse hook before 3 passes 3,
  // skips 2 for its kind and returns 1. An id not in the list gives null.
  bool passed = before == 0;
  for (auto it = gHooks.rbegin(); it != gHooks.rend(); ++it) {
    if (!passed) {
      passed = it->id == before;
      continue;
    }
    if (it->kind != kind) continue;
    *id = it->id;
    return it->proc;
  }
  return nullptr;
}

LRESULT CallChain(int kind, WPARAM wParam, LPARAM lParam) {
  uintptr_t id = 0;
  // The proc is copied out and no iterator is held, so a hook may install or remove hooks while it
  // runs.
  HOOKPROC proc = NextHook(kind, 0, &id);
  return proc ? proc(HC_ACTION, wParam, lParam) : 0;
}

UINT MouseMessageOf(const QMouseEvent* e, bool nonClient) {
  bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick ||
               e->type() == QEvent::NonClientAreaMouseButtonPress ||
               e->type() == QEvent::NonClientAreaMouseButtonDblClick;
  bool dbl = e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::NonClientAreaMouseButtonDblClick;
  UINT base = 0;
  switch (e->button()) {
    case Qt::LeftButton: base = nonClient ? WM_NCLBUTTONDOWN : WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = nonClient ? WM_NCRBUTTONDOWN : WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = nonClient ? WM_NCMBUTTONDOWN : WM_MBUTTONDOWN; break;
    default: return 0;
  }
  // This relies on the Windows numbering, where each button's up message is its down message plus
  // 1 and its double click plus 2.
  if (!press) return base + 1;
  return dbl ? base + 2 : base;
}

// Sees the program's mouse input before any widget does, while a mouse hook is in.
class MouseHookFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    bool nonClient = false;
    switch (event->type()) {
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonRelease:
        nonClient = true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
        break;
      default:
        return false;
    }
    // The layer's own handing of input to a control is not new input; an event passed on
    // from a child to its parent (the same event, a parent of the last receiver) is the
    // same input as before.
    if (PLT_IsDeliveringInput() || IsPassedOn(watched, event)) return false;
    myLast = event;
    myLastType = event->type();
    myLastReceiver = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    UINT message = MouseMessageOf(mouse, nonClient);
    if (!message) return false;
    QPoint global = mouse->globalPosition().toPoint();
    MOUSEHOOKSTRUCT info;
    info.pt = POINT{global.x(), global.y()};
    info.hwnd = WindowFromPoint(info.pt);
    // The hit test is coarse: any press outside the client area counts as caption, and a point in
    // no known client rectangle stays HTNOWHERE.
    info.wHitTestCode = UINT(HTNOWHERE);
    if (nonClient) {
      info.wHitTestCode = UINT(HTCAPTION);
    } else if (PLT_WindowRecord* rec = PLT_FindWindow(info.hwnd)) {
      if (rec->client->rect().contains(rec->client->mapFromGlobal(global))) info.wHitTestCode = UINT(HTCLIENT);
    }
    // Nothing of this object may be used after the call: a hook that removes itself can make
    // UpdateFilters delete this filter.
    return CallChain(WH_MOUSE, WPARAM(message), reinterpret_cast<LPARAM>(&info)) != 0;
  }

 private:
  bool IsPassedOn(QObject* watched, const QEvent* event) const {
    auto* parent = qobject_cast<QWidget*>(watched);
    // The address alone does not identify an event, since a later one can reuse it; type and
    // receiver must fit too.
    return event == myLast && event->type() == myLastType && myLastReceiver && parent &&
           parent->isAncestorOf(myLastReceiver);
  }

  // Only compared, never dereferenced, because the event may be gone by the next call.
  const QEvent* myLast = nullptr;
  QEvent::Type myLastType = QEvent::None;
  // Becomes null by itself if the widget is destroyed between two events.
  QPointer<QWidget> myLastReceiver;
};

MouseHookFilter* gMouseFilter = nullptr;

// One filter serves all mouse hooks: a second hook adds none, and it stays until the last mouse
// hook is removed.
void UpdateFilters() {
  gPltSendHooks = HasHooks(WH_CALLWNDPROC);
  bool mouse = HasHooks(WH_MOUSE);
  if (mouse && !gMouseFilter) {
    gMouseFilter = new MouseHookFilter;
    qApp->installEventFilter(gMouseFilter);
  } else if (!mouse && gMouseFilter) {
    qApp->removeEventFilter(gMouseFilter);
    delete gMouseFilter;
    gMouseFilter = nullptr;
  }
}

}  // namespace

DWORD GetCurrentThreadId() { return DWORD(syscall(SYS_gettid)); }

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!PLT_IsGuiThread() || !proc || (idHook != WH_CALLWNDPROC && idHook != WH_MOUSE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The GUI thread check has passed, so the current id is the GUI thread's. A caller may name that
  // thread or pass 0.
  if (!gGuiThreadId) gGuiThreadId = GetCurrentThreadId();
  if (threadId != 0 && threadId != gGuiThreadId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hook hook{gNextHook++, idHook, proc};
  gHooks.push_back(hook);
  UpdateFilters();
  // The handle is the id in pointer form and must not be dereferenced.
  return reinterpret_cast<HHOOK>(hook.id);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto id = reinterpret_cast<uintptr_t>(hook);
  auto it = std::find_if(gHooks.begin(), gHooks.end(), [id](const Hook& h) { return h.id == id; });
  if (it == gHooks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  gHooks.erase(it);
  UpdateFilters();
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto id = reinterpret_cast<uintptr_t>(hook);
  auto it = std::find_if(gHooks.begin(), gHooks.end(), [id](const Hook& h) { return h.id == id; });
  // A hook that removes itself before passing the call on ends the chain here, and older hooks do
  // not see the message.
  if (it == gHooks.end()) return 0;
  uintptr_t next = 0;
  HOOKPROC proc = NextHook(it->kind, id, &next);
  return proc ? proc(code, wParam, lParam) : 0;
}

// The hooks get a copy on this stack, so they can watch a message but not change or stop it, and
// must not keep the pointer.
void PLT_CallSendHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWPSTRUCT info;
  info.hwnd = hwnd;
  info.message = message;
  info.wParam = wParam;
  info.lParam = lParam;
  CallChain(WH_CALLWNDPROC, 1, reinterpret_cast<LPARAM>(&info));
}

namespace {

bool gApplicationActive = true;

void SetApplicationActive(bool active) {
  if (active == gApplicationActive) return;
  // Set before any message goes out, so a handler that leads back here with the same state returns
  // at once.
  gApplicationActive = active;
  // Keys held when another program took the keyboard are released for our windows.
  if (!active) PLT_ReleaseHeldKeys();
  // The handles are collected first because a WM_ACTIVATEAPP handler may create or destroy
  // windows; IsWindow then skips those already gone.
  std::vector<HWND> tops;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    HWND h = PLT_HandleOfWidget(w);
    if (h && !(DWORD(GetWindowLongPtr(h, GWL_STYLE)) & WS_CHILD)) tops.push_back(h);
  }
  for (HWND h : tops) {
    if (IsWindow(h)) SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  }
}

}  // namespace

void PLT_NoteApplicationActivation() { SetApplicationActive(QApplication::activeWindow() != nullptr); }

// Needs the QApplication to exist, as qApp is both sender and context. States other than active
// and inactive leave the flag as it is.
void PLT_WatchApplication() {
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) SetApplicationActive(true);
    else if (state == Qt::ApplicationInactive) SetApplicationActive(false);
  });
}
