// PLT_Placement: window placement in workspace coordinates on the layer's own record of the
// normal rectangle, the window manager's frame, and fitting a new window's frame into the
// work area.
#include "platform/PLT_Placement.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "platform/PLT_Internal.h"

namespace {

constexpr char kHandleProperty[] = "pltWindowHandle";

// The frame last seen around a captioned window in its normal state.
QMargins gExpectedFrame;
bool gTestFrameSet = false;
QMargins gTestFrame;

// The work area origin of the monitor the rectangle is on.
POINT WorkOrigin(const RECT& r) {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return POINT{0, 0};
  return POINT{info.rcWork.left, info.rcWork.top};
}

bool WorkAreaOf(const QRect& rect, QRect* work) {
  RECT r = PLT_ToRect(rect);
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return false;
  *work = PLT_ToQRect(info.rcWork);
  return true;
}

PLT_WindowRecord* TopLevel(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec && !(rec->style & WS_CHILD) ? rec : nullptr;
}

bool Captioned(const PLT_WindowRecord* rec) { return (rec->style & WS_CAPTION) == WS_CAPTION; }

bool InNormalState(const QWidget* w) {
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// A captioned window without a sizing frame keeps the size its program gives it.
bool HasFixedSize(const PLT_WindowRecord* rec) { return Captioned(rec) && !(rec->style & WS_THICKFRAME); }


// The frame the window manager has drawn around the window, none when it has not (yet).
QMargins FrameOf(const PLT_WindowRecord* rec) {
  if (!Captioned(rec)) return QMargins();
  if (gTestFrameSet) return gTestFrame;
  const QWindow* window = rec->outer->windowHandle();
  return window && rec->outer->isVisible() ? window->frameMargins() : QMargins();
}

// The window's normal rectangle changed: by the program (placed) or as the window system
// reports it (moved or sized by the user or the window manager).
constexpr size_t kNormalNotes = 8;

bool HasNormal(const PLT_WindowRecord* rec) { return !rec->normalNotes.empty(); }
const QRect& NormalOf(const PLT_WindowRecord* rec) { return rec->normalNotes.back().rect; }

// A size the program gives (sized) makes the size the program's again.
void NoteNormalRect(PLT_WindowRecord* rec, const QRect& rect, bool reported, bool sized = false) {
  auto& notes = rec->normalNotes;
  bool byUser = !notes.empty() && notes.back().sizedByUser && !sized;
  if (reported && !notes.empty() && rect.size() != notes.back().rect.size()) byUser = true;
  if (!notes.empty() && notes.back().rect == rect) {
    notes.back().sizedByUser = byUser;
    return;
  }
  if (notes.size() == kNormalNotes) notes.erase(notes.begin());
  notes.push_back(PLT_WindowRecord::NormalNote{rect, reported, byUser});
}

// While the layer itself moves or sizes a window, what Qt reports of it is no one else's doing.
int gPlacing = 0;

void SetGeometry(PLT_WindowRecord* rec, const QRect& rect) {
  QWidget* w = rec->outer;
  ++gPlacing;
  if (HasFixedSize(rec) && w->size() != rect.size()) w->setFixedSize(rect.size());
  // The window's own area, not its frame: the window manager keeps it where it is put and
  // draws the frame around it.
  if (w->geometry() != rect) w->setGeometry(rect);
  --gPlacing;
}

// Once a window's frame is known: it is remembered for the windows still to open, and a
// window that the program placed inside the work area is moved in, and shrunk where it must
// be, so that its frame lies inside too.
void CheckFrame(PLT_WindowRecord* rec) {
  QWidget* w = rec->outer;
  if (!w->isVisible() || !InNormalState(w)) return;
  QMargins frame = FrameOf(rec);
  if (frame.isNull()) return;
  gExpectedFrame = frame;
  if (rec->frameChecked) return;
  rec->frameChecked = true;
  QRect work;
  if (!rec->placedInWorkArea || !WorkAreaOf(w->geometry(), &work)) return;
  QRect outer = w->geometry().marginsAdded(frame);
  if (work.contains(outer)) return;
  outer.setWidth(std::min(outer.width(), work.width()));
  outer.setHeight(std::min(outer.height(), work.height()));
  outer.moveLeft(std::clamp(outer.left(), work.left(), work.left() + work.width() - outer.width()));
  outer.moveTop(std::clamp(outer.top(), work.top(), work.top() + work.height() - outer.height()));
  QRect inner = outer.marginsRemoved(frame);
  NoteNormalRect(rec, inner, false);
  SetGeometry(rec, inner);
}

void OnStateChange(PLT_WindowRecord* rec, Qt::WindowStates old) {
  QWidget* w = rec->outer;
  Qt::WindowStates now = w->windowState();
  bool wasMaximised = old & (Qt::WindowMaximized | Qt::WindowFullScreen);
  bool maximised = now & (Qt::WindowMaximized | Qt::WindowFullScreen);
  // A window manager may give the window its maximised place and size (in one step or two)
  // before it tells of the state: what it reported on the way, where the window now fills the
  // work area, is no normal rectangle.
  QRect whole = w->geometry();
  QRect work;
  if (maximised && !wasMaximised && WorkAreaOf(whole, &work) && whole.marginsAdded(FrameOf(rec)).contains(work)) {
    auto& notes = rec->normalNotes;
    while (notes.size() > 1 && notes.back().reported &&
           (notes.back().rect.topLeft() == whole.topLeft() || notes.back().rect.size() == whole.size()))
      notes.pop_back();
  }
  // Restored: back at the normal rectangle, also where the window manager has none of its
  // own to go back to (a window shown maximised from the start).
  if (wasMaximised && InNormalState(w) && HasNormal(rec)) SetGeometry(rec, NormalOf(rec));
  CheckFrame(rec);
}

// Follows the top-level windows' moves, sizes and states, and the first showing of each
// (the window manager's frame is known from then on).
class PlacementWatcher : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::WindowStateChange:
      case QEvent::Expose:
        break;
      default:
        return false;
    }
    HWND hwnd = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(object)) hwnd = PLT_HandleOfWidget(widget);
    else hwnd = reinterpret_cast<HWND>(object->property(kHandleProperty).value<qulonglong>());
    PLT_WindowRecord* rec = TopLevel(hwnd);
    if (!rec || rec->destroying || gPlacing) return false;
    QWidget* w = rec->outer;
    switch (event->type()) {
      case QEvent::Show:
        if (QWindow* window = w->windowHandle(); window && !window->property(kHandleProperty).isValid()) {
          window->setProperty(kHandleProperty, qulonglong(reinterpret_cast<uintptr_t>(hwnd)));
          window->installEventFilter(this);
        }
        break;
      case QEvent::WindowStateChange:
        OnStateChange(rec, static_cast<QWindowStateChangeEvent*>(event)->oldState());
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // The user moved or sized it (the program's own placing is noted as it places).
        if (w->isVisible() && InNormalState(w)) NoteNormalRect(rec, w->geometry(), true);
        CheckFrame(rec);
        break;
      default:
        CheckFrame(rec);
        break;
    }
    return false;
  }
};

PlacementWatcher* gWatcher = nullptr;

// A window manager moves the frame it put around a window, not the window inside it, so the
// X server tells the window nothing; the window manager tells it with a configure report of
// its own making, whose position Qt takes as it stands (the server's own reports it checks).
// One that reports another place than where the window is (icewm, for a dialog that is modal
// when it is mapped: 19 pixels below it at 1x) would leave every mapping between the screen
// and the window off by as much: clicks land on what lies above the pointer, drop-downs open
// off their box, and the rectangle noted for the window is not where it is, so that it opens
// lower each time. Such a report's position is replaced by where the server has the window
// before Qt reads it.
class WindowManagerReports : public QAbstractNativeEventFilter {
 public:
  explicit WindowManagerReports(xcb_connection_t* connection) : myConnection(connection) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Sent by another client: the type's high bit.
    if (event->response_type != (XCB_CONFIGURE_NOTIFY | 0x80)) return false;
    auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
    int16_t x = 0, y = 0;
    if (!WhereServerHas(configure->window, &x, &y)) return false;
    configure->x = x;
    configure->y = y;
    return false;
  }

 private:
  // The window's origin on its screen as the server has it (one round trip, as Qt makes for
  // the server's own reports); false when the server cannot tell (the window went).
  bool WhereServerHas(xcb_window_t window, int16_t* x, int16_t* y) const {
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(myConnection)); roots.rem; xcb_screen_next(&roots)) {
      xcb_translate_coordinates_cookie_t cookie = xcb_translate_coordinates(myConnection, window, roots.data->root, 0, 0);
      // A window gone meanwhile is the server's error, taken here rather than reported.
      xcb_generic_error_t* error = nullptr;
      xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(myConnection, cookie, &error);
      std::free(error);
      if (!reply) return false;
      bool here = reply->same_screen;
      *x = reply->dst_x;
      *y = reply->dst_y;
      std::free(reply);
      if (here) return true;
    }
    return false;
  }

  xcb_connection_t* myConnection;
};

}  // namespace

void PLT_WatchWindowManagerReports() {
  static WindowManagerReports* reports = nullptr;
  if (reports) return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;  // no X server (offscreen, Wayland): nothing to mend
  reports = new WindowManagerReports(x11->connection());
  qGuiApp->installNativeEventFilter(reports);
}

void PLT_WatchPlacement(PLT_WindowRecord* rec) {
  if (!gWatcher) gWatcher = new PlacementWatcher;
  rec->outer->installEventFilter(gWatcher);
}

void PLT_PlaceTopLevel(PLT_WindowRecord* rec, int x, int y, int width, int height, bool move, bool size) {
  QWidget* w = rec->outer;
  QRect current = HasNormal(rec) && !InNormalState(w) ? NormalOf(rec) : w->geometry();
  QRect wanted(move ? QPoint(x, y) : current.topLeft(),
               size ? QSize(std::max(0, width), std::max(0, height)) : current.size());
  QRect work;
  rec->placedInWorkArea = WorkAreaOf(wanted, &work) && work.contains(wanted);
  NoteNormalRect(rec, wanted, false, size);
  // A maximised or minimised window takes its new normal rectangle when it is restored.
  if (InNormalState(w)) SetGeometry(rec, wanted);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  PLT_WindowRecord* rec = TopLevel(hwnd);
  if (!rec || !placement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QWidget* w = rec->outer;
  RECT r = PLT_ToRect(HasNormal(rec) ? NormalOf(rec) : w->geometry());
  POINT origin = WorkOrigin(r);
  OffsetRect(&r, -origin.x, -origin.y);
  placement->flags = 0;
  placement->rcNormalPosition = r;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  if (!(rec->style & WS_VISIBLE)) placement->showCmd = SW_HIDE;
  else if (w->isMinimized()) placement->showCmd = SW_SHOWMINIMIZED;
  else if (w->isMaximized()) placement->showCmd = SW_SHOWMAXIMIZED;
  else placement->showCmd = SW_SHOWNORMAL;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  PLT_WindowRecord* rec = TopLevel(hwnd);
  if (!rec || !placement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT r = placement->rcNormalPosition;
  POINT origin = WorkOrigin(r);
  OffsetRect(&r, origin.x, origin.y);
  // The normal rectangle first (a maximised window goes there when restored), then the state.
  PLT_PlaceTopLevel(rec, r.left, r.top, r.right - r.left, r.bottom - r.top, true, true);
  PLT_OnOuterResized(hwnd);
  switch (placement->showCmd) {
    case SW_HIDE: ShowWindow(hwnd, SW_HIDE); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: ShowWindow(hwnd, SW_SHOWMINIMIZED); break;
    case SW_SHOWMAXIMIZED: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
    default:
      if (rec->style & WS_VISIBLE) ShowWindow(hwnd, SW_RESTORE);
      break;
  }
  return TRUE;
}

BOOL PLT_IsSizedByUser(HWND hwnd) {
  PLT_WindowRecord* rec = TopLevel(hwnd);
  return rec && HasNormal(rec) && rec->normalNotes.back().sizedByUser;
}

void PLT_TestUserPlace(HWND hwnd, int x, int y, int width, int height) {
  PLT_WindowRecord* rec = TopLevel(hwnd);
  if (!rec) return;
  if (HasFixedSize(rec)) rec->outer->setFixedSize(width, height);
  rec->outer->setGeometry(x, y, width, height);
}

BOOL PLT_GetFrameMargins(HWND hwnd, RECT* margins) {
  if (!margins) return FALSE;
  QMargins frame = gTestFrameSet ? gTestFrame : gExpectedFrame;
  if (hwnd) {
    PLT_WindowRecord* rec = TopLevel(hwnd);
    if (!rec) return FALSE;
    if (!Captioned(rec)) frame = QMargins();
    else if (QMargins own = FrameOf(rec); !own.isNull()) frame = own;
  }
  *margins = RECT{frame.left(), frame.top(), frame.right(), frame.bottom()};
  return TRUE;
}

void PLT_SetTestFrameMargins(const RECT* margins) {
  gTestFrameSet = margins != nullptr;
  gTestFrame = margins ? QMargins(margins->left, margins->top, margins->right, margins->bottom) : QMargins();
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
  return MonitorFromRect(&r, flags);
}

BOOL SetForegroundWindow(HWND hwnd) {
  PLT_WindowRecord* rec = TopLevel(GetAncestor(hwnd, GA_ROOT));
  if (!rec) return FALSE;
  rec->outer->raise();
  rec->outer->activateWindow();
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  rec->outer->raise();
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }
