// PLT_Window: window classes, window records behind the handles, procedures and default
// processing, placement, focus, capture and window scroll bars.
#include "platform/PLT_Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QAbstractScrollArea>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/DYX_Text.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Internal.h"

namespace {

thread_local DWORD tLastError = 0;

std::vector<std::unique_ptr<PLT_ClassRecord>> gClasses;
std::unordered_map<uintptr_t, std::unique_ptr<PLT_WindowRecord>> gWindows;
// Handle numbers are never reused; the first is well away from small integers.
uintptr_t gNextHandle = 0x10000;
// The live handles, readable from any thread (PostMessage checks its target).
std::mutex gLiveLock;
std::unordered_set<uintptr_t> gLive;

HWND gFocus = nullptr;
HWND gCapture = nullptr;
HWND gCursorWindow = nullptr;

// Every widget that is part of a window (client, frame, hosted control, viewport).
std::unordered_map<const QWidget*, HWND> gWidgetWindows;

uintptr_t Id(HWND h) { return reinterpret_cast<uintptr_t>(h); }

PLT_ClassRecord* FindClass(const char16_t* name) {
  if (!name) return nullptr;
  for (auto& c : gClasses) {
    if (DYX_EqualsNoCase(c->name.c_str(), name)) return c.get();
  }
  return nullptr;
}

QString ToQString(const char16_t* text) {
  return text ? QString::fromUtf16(text) : QString();
}

bool IsWithin(HWND child, HWND ancestor) {
  for (HWND h = child; h; h = GetAncestor(h, GA_PARENT)) {
    if (h == ancestor) return true;
  }
  return false;
}

bool IsChildStyle(const PLT_WindowRecord* rec) { return (rec->style & WS_CHILD) != 0; }

}  // namespace

thread_local bool tPltDispatchSend = false;

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

PLT_WindowRecord* PLT_FindWindow(HWND hwnd) {
  auto it = gWindows.find(Id(hwnd));
  return it == gWindows.end() ? nullptr : it->second.get();
}

HWND PLT_HandleOfWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  auto it = gWidgetWindows.find(widget);
  return it == gWidgetWindows.end() ? nullptr : it->second;
}

void PLT_MapWidget(PLT_WindowRecord* rec, const QWidget* widget) {
  if (!rec || !widget) return;
  gWidgetWindows[widget] = rec->handle;
  rec->mappedWidgets.push_back(widget);
}

void PLT_MapWidget(const QWidget* widget, HWND hwnd) { PLT_MapWidget(PLT_FindWindow(hwnd), widget); }

void* PLT_ClientWidgetOf(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec ? static_cast<void*>(static_cast<QWidget*>(rec->client)) : nullptr;
}

int PLT_LiveWindowCount() { return int(gWindows.size()); }

bool PLT_TestWindowManagerHintsOf(HWND hwnd, PLT_TestWindowManagerHints* hints) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !hints || IsChildStyle(rec) || !rec->outer->windowHandle()) return false;
  const QWidget* w = rec->outer;
  Qt::WindowFlags flags = w->windowFlags();
  *hints = PLT_TestWindowManagerHints();
  if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) hints->kind = PLT_TEST_WINDOW_POPUP;
  else if (w->windowType() == Qt::Dialog) hints->kind = PLT_TEST_WINDOW_DIALOG;
  if (const QWindow* owner = w->windowHandle()->transientParent()) {
    for (const auto& [id, other] : gWindows)
      if (other->outer->windowHandle() == owner) hints->transientFor = other->handle;
  }
  hints->decorated = hints->kind != PLT_TEST_WINDOW_POPUP && !(flags & Qt::FramelessWindowHint);
  // A window of the normal kind without customised hints gets every button.
  bool all = hints->kind == PLT_TEST_WINDOW_NORMAL && !(flags & Qt::CustomizeWindowHint);
  hints->closeButton = hints->decorated && (all || (flags & Qt::WindowCloseButtonHint));
  hints->minimiseButton = hints->decorated && (all || (flags & Qt::WindowMinimizeButtonHint));
  hints->maximiseButton = hints->decorated && (all || (flags & Qt::WindowMaximizeButtonHint));
  hints->resizable = hints->decorated && w->minimumSize() != w->maximumSize();
  // What the window itself carries when it is mapped (Qt writes the state from it then).
  hints->modal = w->windowHandle()->modality() != Qt::NonModal;
  return true;
}

int PLT_LiveWidgetCount() { return int(QApplication::allWidgets().size()); }

// ---- Classes --------------------------------------------------------------------------

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpszClassName[0] || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Class names compare without regard to case, as the window system's do.
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto rec = std::make_unique<PLT_ClassRecord>();
  rec->name = wc->lpszClassName;
  rec->style = wc->style;
  rec->proc = wc->lpfnWndProc;
  rec->instance = wc->hInstance;
  rec->cursor = wc->hCursor;
  rec->background = wc->hbrBackground;
  rec->icon = wc->hIcon ? wc->hIcon : wc->hIconSm;
  gClasses.push_back(std::move(rec));
  // Atoms of the window system start at 0xC000; ours count up from there.
  return ATOM(0xC000 + gClasses.size());
}

ATOM PLT_RegisterSystemClass(const WNDCLASSEX& wc, PLT_ControlFactory factory) {
  if (FindClass(wc.lpszClassName)) return ATOM(0xC000);
  ATOM atom = RegisterClassEx(&wc);
  if (!atom) return 0;
  gClasses.back()->factory = factory;
  gClasses.back()->system = true;
  return atom;
}

BOOL UnregisterClass(const char16_t* className, HINSTANCE) {
  for (auto it = gClasses.begin(); it != gClasses.end(); ++it) {
    if (DYX_EqualsNoCase((*it)->name.c_str(), className) && !(*it)->system) {
      gClasses.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
  return FALSE;
}

ATOM PLT_RegisterClassNumbered(WNDCLASSEX wc, const char16_t* baseName, char16_t* nameOut,
                               int size) {
  if (!baseName || !nameOut || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (int n = 1; n < 100000; ++n) {
    std::u16string name = baseName;
    name += u'_';
    for (char c : std::to_string(n)) name += char16_t(c);
    if (int(name.size()) >= size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    wc.lpszClassName = name.c_str();
    ATOM atom = RegisterClassEx(&wc);
    if (atom) {
      DYX_WCopy(nameOut, size_t(size), name.c_str());
      return atom;
    }
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  }
  return 0;
}

// ---- Creation and destruction ---------------------------------------------------------

namespace {

QWidget* ParentWidgetFor(PLT_WindowRecord* parent) {
  if (!parent) return nullptr;
  return parent->client;
}

void CreateScrollBar(PLT_WindowRecord* rec, int bar) {
  auto* q = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, rec->outer);
  q->hide();
  q->setFocusPolicy(Qt::NoFocus);
  rec->scroll[bar].bar = q;
  HWND hwnd = rec->handle;
  UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  QObject::connect(q, &QScrollBar::actionTriggered, q, [hwnd, bar, message, q](int action) {
    PLT_WindowRecord* r = PLT_FindWindow(hwnd);
    if (!r) return;
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: return;
    }
    int track = q->sliderPosition();
    if (code == SB_THUMBTRACK) r->scroll[bar].info.nTrackPos = track;
    SendMessage(hwnd, message, MAKEWPARAM(code, code == SB_THUMBTRACK ? track : 0), 0);
    // The thumb moves only when the window sets the position, as the window system's does;
    // while the thumb is dragged it follows the pointer.
    PLT_WindowRecord* after = PLT_FindWindow(hwnd);
    if (after && code != SB_THUMBTRACK) q->setSliderPosition(after->scroll[bar].info.nPos);
  });
  QObject::connect(q, &QScrollBar::sliderReleased, q, [hwnd, bar, message, q]() {
    PLT_WindowRecord* r = PLT_FindWindow(hwnd);
    if (!r) return;
    int track = q->sliderPosition();
    r->scroll[bar].info.nTrackPos = track;
    SendMessage(hwnd, message, MAKEWPARAM(SB_THUMBPOSITION, track), 0);
    SendMessage(hwnd, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    PLT_WindowRecord* after = PLT_FindWindow(hwnd);
    if (!after) return;
    QSignalBlocker block(q);
    q->setSliderPosition(after->scroll[bar].info.nPos);
  });
}

void NotifySize(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || rec->destroying) return;
  QSize size = rec->client->size();
  if (size == rec->lastSize) return;
  rec->lastSize = size;
  WPARAM kind = SIZE_RESTORED;
  if (!IsChildStyle(rec)) {
    if (rec->outer->isMinimized()) kind = SIZE_MINIMIZED;
    else if (rec->outer->isMaximized()) kind = SIZE_MAXIMIZED;
  }
  SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(size.width(), size.height()));
}

void DestroyRecursive(HWND hwnd);

// The kind of a top-level window, as the window manager is to treat it:
// - a popup (WS_POPUP without a caption: a drop-down list, a tooltip) is never decorated,
//   never listed among the windows and never takes the focus: Qt's tooltip kind, which the
//   window manager leaves alone (a border of its own is drawn by the layer's frame);
// - an owned window with a caption (a view or dialog over its owner) is a dialog, transient
//   for its owner, so that it stays in front of it;
// - any other is a normal window.
// The title bar offers what the style asks for: the close button with the system menu, the
// minimise and maximise buttons with their boxes.
Qt::WindowFlags TopLevelFlags(DWORD style, bool owned) {
  bool captioned = (style & WS_CAPTION) == WS_CAPTION;
  if ((style & WS_POPUP) && !captioned) return Qt::ToolTip | Qt::FramelessWindowHint;
  if (!captioned) return Qt::Window;
  Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

void PLT_LayoutFrame(PLT_WindowRecord* rec) {
  if (rec->outer == rec->client) return;
  int w = rec->outer->width();
  int h = rec->outer->height();
  int b = rec->border;
  int vw = rec->scroll[SB_VERT].shown ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  int hh = rec->scroll[SB_HORZ].shown ? GetSystemMetrics(SM_CYHSCROLL) : 0;
  // The menu bar takes the top of the frame, above the client area (as the window
  // system's non-client menu bar); a narrow window wraps it onto more rows.
  int mh = 0;
  if (rec->menuBar && rec->menu) {
    mh = std::max(0, rec->menuBar->heightForWidth(std::max(0, w - 2 * b)));
    if (mh == 0) mh = rec->menuBar->sizeHint().height();
    rec->menuBar->setGeometry(b, b, std::max(0, w - 2 * b), mh);
  }
  int cw = std::max(0, w - 2 * b - vw);
  int ch = std::max(0, h - 2 * b - hh - mh);
  rec->client->setGeometry(b, b + mh, cw, ch);
  if (QScrollBar* v = rec->scroll[SB_VERT].bar) {
    v->setGeometry(b + cw, b + mh, vw, ch);
    v->setVisible(rec->scroll[SB_VERT].shown);
  }
  if (QScrollBar* s = rec->scroll[SB_HORZ].bar) {
    s->setGeometry(b, b + mh + ch, cw, hh);
    s->setVisible(rec->scroll[SB_HORZ].shown);
  }
}

void PLT_OnOuterResized(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  PLT_LayoutFrame(rec);
  NotifySize(hwnd);
}

HWND CreateWindowEx(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* param) {
  if (!PLT_IsGuiThread()) {
    SetLastError(ERROR_WRONG_THREAD);
    return nullptr;
  }
  PLT_ClassRecord* cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  PLT_WindowRecord* parentRec = parent ? PLT_FindWindow(parent) : nullptr;
  if ((parent && !parentRec) || ((style & WS_CHILD) && !parentRec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto rec = std::make_unique<PLT_WindowRecord>();
  HWND hwnd = reinterpret_cast<HWND>(gNextHandle++);
  rec->handle = hwnd;
  rec->cls = *cls;
  rec->proc = cls->proc;
  rec->style = style & ~WS_VISIBLE;
  rec->exStyle = exStyle;
  rec->parent = parent;
  rec->id = (style & WS_CHILD) ? LONG_PTR(reinterpret_cast<uintptr_t>(menuOrId)) : 0;
  rec->text = title ? title : u"";

  // A child lives in its parent's client widget; a top-level window with an owner is a Qt
  // window with a parent, which makes it transient for the owner.
  QWidget* parentWidget = ParentWidgetFor(parentRec);
  Qt::WindowFlags flags = (style & WS_CHILD) ? Qt::Widget : TopLevelFlags(style, parentRec != nullptr);
  if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
  if (exStyle & WS_EX_TRANSPARENT) flags |= Qt::WindowTransparentForInput;
  // A control's scroll bars are its own; a captioned top-level window has a frame so that
  // a menu bar can go above its client area; a bordered child or popup (a drop-down panel)
  // gets its one-pixel line.
  bool control = cls->factory != nullptr;
  bool framed = (exStyle & WS_EX_CLIENTEDGE) || (!control && (style & (WS_HSCROLL | WS_VSCROLL))) ||
                ((style & WS_BORDER) && (style & (WS_CHILD | WS_POPUP)) && (style & WS_CAPTION) != WS_CAPTION) ||
                (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION);
  if (framed) {
    auto* frame = new PLT_FrameWidget(hwnd, parentWidget, flags);
    rec->outer = frame;
    rec->client = new PLT_ClientWidget(hwnd, frame, Qt::Widget);
    rec->client->show();
    if (exStyle & WS_EX_CLIENTEDGE) rec->border = GetSystemMetrics(SM_CXEDGE);
    else if (style & WS_BORDER) rec->border = GetSystemMetrics(SM_CXBORDER);
  } else {
    rec->client = new PLT_ClientWidget(hwnd, parentWidget, flags);
    rec->outer = rec->client;
  }
  rec->outer->hide();
  PLT_MapWidget(rec.get(), rec->client);
  PLT_MapWidget(rec.get(), rec->outer);
  if (exStyle & WS_EX_NOACTIVATE) rec->outer->setAttribute(Qt::WA_ShowWithoutActivating);
  if (exStyle & WS_EX_TRANSPARENT) rec->outer->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!(style & WS_CHILD) && cls->icon) rec->outer->setWindowIcon(PLT_QIconOf(cls->icon));
  if (cls->cursor) rec->client->setCursor(QCursor(PLT_CursorShape(cls->cursor)));
  QColor background;
  if (PLT_BrushColor(cls->background, &background)) rec->client->setAttribute(Qt::WA_OpaquePaintEvent);
  if (title && !(style & WS_CHILD)) rec->outer->setWindowTitle(ToQString(title));
  if (exStyle & WS_EX_ACCEPTFILES) {
    rec->acceptFiles = true;
    rec->client->setAcceptDrops(true);
  }

  // Position and size; the system's "use default" value gives a modest window.
  constexpr int kUseDefault = int(0x80000000u);
  if (x == kUseDefault) x = y = 100;
  if (width == kUseDefault) {
    width = 640;
    height = 480;
  }
  if (style & WS_CHILD) {
    rec->outer->setGeometry(x, y, std::max(0, width), std::max(0, height));
  } else {
    PLT_PlaceTopLevel(rec.get(), x, y, width, height, true, true);
  }

  PLT_WindowRecord* raw = rec.get();
  gWindows.emplace(Id(hwnd), std::move(rec));
  {
    std::lock_guard<std::mutex> lock(gLiveLock);
    gLive.insert(Id(hwnd));
  }
  if (parentRec) parentRec->children.push_back(hwnd);
  if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) PLT_WatchPlacement(raw);
  if ((style & WS_HSCROLL) && !control) CreateScrollBar(raw, SB_HORZ);
  if ((style & WS_VSCROLL) && !control) CreateScrollBar(raw, SB_VERT);
  PLT_LayoutFrame(raw);
  if (style & WS_DISABLED) raw->outer->setEnabled(false);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = LONG(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (control && !cls->factory(raw, cs)) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  LRESULT created = SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  if (created == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!PLT_FindWindow(hwnd)) return nullptr;
  NotifySize(hwnd);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return PLT_FindWindow(hwnd) ? hwnd : nullptr;
}

BOOL IsWindow(HWND hwnd) { return PLT_FindWindow(hwnd) != nullptr; }

namespace {

void DestroyRecursive(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || rec->destroying) return;
  rec->destroying = true;
  if (gFocus && IsWithin(gFocus, hwnd)) {
    HWND old = gFocus;
    gFocus = nullptr;
    SendMessage(old, WM_KILLFOCUS, 0, 0);
  }
  if (gCapture && IsWithin(gCapture, hwnd)) ReleaseCapture();
  if (gCursorWindow && IsWithin(gCursorWindow, hwnd)) gCursorWindow = nullptr;
  // The window hears of its end before its children do, as with the window system.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  std::vector<HWND> children = rec->children;
  for (HWND child : children) DestroyRecursive(child);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
}

// Drops the records of a window and its descendants. Only the window the caller named is
// taken out of its parent's list: the descendants' parents are forgotten with them, and
// editing their lists one child at a time would make a large page's teardown quadratic.
void ForgetRecordTree(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  std::vector<HWND> children = std::move(rec->children);
  rec->children.clear();
  for (HWND child : children) ForgetRecordTree(child);
  {
    std::lock_guard<std::mutex> lock(gLiveLock);
    gLive.erase(Id(hwnd));
  }
  PLT_DropMessagesFor(hwnd);
  for (const QWidget* widget : rec->mappedWidgets) {
    auto it = gWidgetWindows.find(widget);
    if (it != gWidgetWindows.end() && it->second == hwnd) gWidgetWindows.erase(it);
  }
  gWindows.erase(Id(hwnd));
}

// The widgets of destroyed windows, deleted together once the loop comes back: one
// deferred deletion for a batch of windows. One per window filled the posted-event queue,
// and every event posted meanwhile (a layout or update request) is compared with each
// event waiting there.
class Graveyard : public QObject {
 public:
  ~Graveyard() override {
    // A widget deleted with its parent before its turn is gone from its pointer.
    for (QPointer<QWidget>& widget : myWidgets) delete widget.data();
  }
  std::vector<QPointer<QWidget>> myWidgets;
};
QPointer<Graveyard> gGraveyard;

void Bury(QWidget* widget) {
  if (!gGraveyard) {
    gGraveyard = new Graveyard;
    gGraveyard->deleteLater();
  }
  gGraveyard->myWidgets.emplace_back(widget);
}

void ForgetRecord(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  if (PLT_WindowRecord* parent = PLT_FindWindow(rec->parent)) {
    auto& list = parent->children;
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
  }
  ForgetRecordTree(hwnd);
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (rec->destroying) return TRUE;
  QPointer<QWidget> outer = rec->outer;
  outer->hide();
  DestroyRecursive(hwnd);
  ForgetRecord(hwnd);
  // The widget may be inside one of its own event handlers: delete it once the loop
  // comes back (the loop sends deferred deletes after every pass). It stays hidden under
  // its parent until then: taking it out of the parent now would walk the whole window's
  // focus chain once per destroyed child.
  if (outer) Bury(outer);
  return TRUE;
}

// ---- Procedures and messages ----------------------------------------------------------

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!PLT_IsGuiThread()) {
    {
      std::lock_guard<std::mutex> lock(gLiveLock);
      if (!gLive.count(Id(hwnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
    }
    // The window's own thread runs it; the caller waits, as with the window system.
    return PLT_SendFromWorker(hwnd, message, wParam, lParam);
  }
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool dispatched = tPltDispatchSend;
  tPltDispatchSend = false;
  if (gPltSendHooks && !dispatched) {
    PLT_CallSendHooks(hwnd, message, wParam, lParam);
    rec = PLT_FindWindow(hwnd);
    if (!rec) return 0;
  }
  return rec->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd) {
    std::lock_guard<std::mutex> lock(gLiveLock);
    if (!gLive.count(Id(hwnd))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  PLT_QueueMessage(msg);
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETREDRAW:
      rec->outer->setUpdatesEnabled(wParam != 0);
      return 0;
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      rec->text = text ? text : u"";
      if (!IsChildStyle(rec)) rec->outer->setWindowTitle(ToQString(rec->text.c_str()));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* text = reinterpret_cast<char16_t*>(lParam);
      if (!text || wParam == 0) return 0;
      DYX_WCopy(text, size_t(wParam), rec->text.c_str());
      return LRESULT(DYX_WLen(text));
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(rec->text.size());
    case WM_MOUSEACTIVATE:
      // A child asks its parent first; the parent's answer stands when it gives one.
      if (IsChildStyle(rec) && rec->parent) {
        LRESULT r = SendMessage(rec->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      if (IsChildStyle(rec) && rec->parent &&
          SendMessage(rec->parent, WM_SETCURSOR, wParam, lParam)) {
        return TRUE;
      }
      if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT && rec->cls.cursor) {
        SetCursor(rec->cls.cursor);
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
      // Help goes up to the parent (or owner) until someone answers it.
      if (rec->parent) return SendMessage(rec->parent, WM_HELP, wParam, lParam);
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_ACTIVATE: {
      if (LOWORD(wParam) == WA_INACTIVE || (gFocus && IsWithin(gFocus, hwnd))) return 0;
      // The keyboard goes back to the window inside that had it last, when it still can
      // take it; else to the window itself.
      HWND last = rec->lastFocus;
      bool usable = last && last != hwnd && PLT_FindWindow(last) && IsWithin(last, hwnd) && IsWindowVisible(last) &&
                    IsWindowEnabled(last);
      SetFocus(usable ? last : hwnd);
      return 0;
    }
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return PLT_FromProc(rec->proc);
    case GWLP_USERDATA: return rec->userData;
    case GWLP_ID: return rec->id;
    case GWL_STYLE: return LONG_PTR(rec->style);
    case GWL_EXSTYLE: return LONG_PTR(rec->exStyle);
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      rec->proc = PLT_AsProc(value);
      break;
    case GWLP_USERDATA: rec->userData = value; break;
    case GWLP_ID: rec->id = value; break;
    // Only the bits the layer reads later are honoured (visibility and enabling have
    // their own calls).
    case GWL_STYLE: rec->style = DWORD(value); break;
    case GWL_EXSTYLE: rec->exStyle = DWORD(value); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

// ---- Visibility, enabling, placement --------------------------------------------------

namespace {

// A dialog shown over an owner that is disabled for it (a modal view, a view that disables
// its parent) is modal for that owner, and the window manager is told so: it keeps the
// dialog in front and may mark it as the window to answer first. The mark goes on the
// window before it is mapped, the only time the window manager reads it from the window;
// Qt then also holds the input of the owner, which is disabled anyway.
void MarkModality(PLT_WindowRecord* rec) {
  PLT_WindowRecord* owner = rec->parent ? PLT_FindWindow(rec->parent) : nullptr;
  bool modal = owner && (owner->style & WS_DISABLED) && rec->outer->windowType() == Qt::Dialog;
  Qt::WindowModality wanted = modal ? Qt::WindowModal : Qt::NonModal;
  if (rec->outer->windowModality() != wanted) rec->outer->setWindowModality(wanted);
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int command) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  BOOL wasVisible = (rec->style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    rec->style &= ~WS_VISIBLE;
    rec->outer->hide();
    return wasVisible;
  }
  rec->style |= WS_VISIBLE;
  bool topLevel = !IsChildStyle(rec);
  if (topLevel && !rec->outer->isVisible()) MarkModality(rec);
  if (topLevel && (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE)) {
    rec->outer->showMinimized();
  } else if (topLevel && command == SW_SHOWMAXIMIZED) {
    rec->outer->showMaximized();
  } else if (topLevel && command == SW_RESTORE) {
    rec->outer->showNormal();
  } else {
    if (command == SW_SHOWNOACTIVATE || command == SW_SHOWNA) {
      rec->outer->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    rec->outer->show();
  }
  PLT_OnOuterResized(hwnd);
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  // Visible when it and every ancestor are shown, whether or not anything is on screen.
  for (PLT_WindowRecord* r = rec; r; r = IsChildStyle(r) ? PLT_FindWindow(r->parent) : nullptr) {
    if (!(r->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  BOOL wasDisabled = (rec->style & WS_DISABLED) ? TRUE : FALSE;
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (enable) rec->style &= ~WS_DISABLED;
  else rec->style |= WS_DISABLED;
  rec->outer->setEnabled(enable != FALSE);
  if (!enable && gFocus == hwnd) {
    gFocus = nullptr;
    SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
  }
  if (enable && gFocus) {
    // The focus given to a window inside this one while it was disabled (a message box
    // hands the focus back before its owner is enabled again) reached no widget then: the
    // keyboard goes to it now.
    PLT_WindowRecord* focus = PLT_FindWindow(gFocus);
    if (focus && (focus == rec || rec->outer->isAncestorOf(focus->client)) && focus->client->isEnabled() &&
        !focus->client->hasFocus())
      focus->client->setFocus(Qt::OtherFocusReason);
  }
  SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec && !(rec->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec && !IsChildStyle(rec) && rec->outer->isMinimized();
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (IsChildStyle(rec)) {
    QRect g = rec->outer->geometry();
    if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    if (g != rec->outer->geometry()) rec->outer->setGeometry(g);
  } else {
    PLT_PlaceTopLevel(rec, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
  }
  if (!(flags & SWP_NOZORDER) && after == HWND_TOP) rec->outer->raise();
  PLT_OnOuterResized(hwnd);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rect) return FALSE;
  *rect = RECT{0, 0, rec->client->width(), rec->client->height()};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rect) return FALSE;
  // A top-level window's rectangle is its own area, without the window manager's frame: the
  // rectangle it is placed at (PLT_Placement.h).
  QPoint topLeft = rec->outer->isWindow() ? rec->outer->geometry().topLeft() : rec->outer->mapToGlobal(QPoint(0, 0));
  *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + rec->outer->width(),
               topLeft.y() + rec->outer->height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !point) return FALSE;
  QPoint p = rec->client->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !point) return FALSE;
  QPoint p = rec->client->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec ? rec->parent : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT kind) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return nullptr;
  if (kind == GA_PARENT) return IsChildStyle(rec) ? rec->parent : nullptr;
  while (IsChildStyle(rec) && rec->parent) {
    PLT_WindowRecord* up = PLT_FindWindow(rec->parent);
    if (!up) break;
    rec = up;
  }
  return rec->handle;
}

HWND WindowFromPoint(POINT screenPoint) {
  QWidget* w = QApplication::widgetAt(QPoint(screenPoint.x, screenPoint.y));
  for (; w; w = w->parentWidget()) {
    if (HWND h = PLT_HandleOfWidget(w)) return h;
  }
  return nullptr;
}

BOOL SetWindowText(HWND hwnd, const char16_t* text) {
  if (!IsWindow(hwnd) && PLT_IsGuiThread()) return FALSE;
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char16_t* text, int size) {
  if (!text || size <= 0) return 0;
  text[0] = 0;
  return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLength(HWND hwnd) { return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ---- Painting requests ----------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  if (rect) rec->client->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
  else rec->client->update();
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  if (rec->client->isVisible() && rec->client->updatesEnabled()) rec->client->repaint();
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  if (flags & RDW_INVALIDATE) {
    if (flags & RDW_FRAME) rec->outer->update();
    InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

// ---- Focus and capture -----------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  if (hwnd && !PLT_FindWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = gFocus;
  if (old == hwnd) return old;
  gFocus = hwnd;
  if (old && PLT_FindWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (!hwnd || gFocus != hwnd) return old;
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return old;
  if (PLT_WindowRecord* top = PLT_FindWindow(GetAncestor(hwnd, GA_ROOT))) top->lastFocus = hwnd;
  // A window that takes no activation (a popup) gets the keyboard through its owner's.
  QWidget* top = rec->client->window();
  bool activates = !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  if (activates && top->isVisible() && !top->isActiveWindow()) top->activateWindow();
  rec->client->setFocus(Qt::OtherFocusReason);
  SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return gFocus; }

HWND GetActiveWindow() {
  QWidget* w = QApplication::activeWindow();
  return w ? PLT_HandleOfWidget(w) : nullptr;
}

HWND SetCapture(HWND hwnd) {
  HWND old = gCapture;
  if (!PLT_FindWindow(hwnd)) return old;
  gCapture = hwnd;
  if (old && old != hwnd && PLT_FindWindow(old)) {
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return old;
}

BOOL ReleaseCapture() {
  HWND old = gCapture;
  gCapture = nullptr;
  if (old && PLT_FindWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return gCapture; }

// ---- Window scroll bars ----------------------------------------------------------------

namespace {

// A hosted control's own bar (a tree's): its range, page and position as the window's.
QScrollBar* HostedBar(PLT_WindowRecord* rec, int bar) {
  QAbstractScrollArea* area = PLT_HostedScrollArea(rec);
  if (!area) return nullptr;
  return bar == SB_VERT ? area->verticalScrollBar() : area->horizontalScrollBar();
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  if (QScrollBar* hosted = HostedBar(rec, bar)) {
    if (info->fMask & SIF_POS) hosted->setValue(info->nPos);
    return hosted->value();
  }
  PLT_ScrollState& s = rec->scroll[bar];
  SCROLLINFO& mine = s.info;
  if (info->fMask & SIF_RANGE) {
    mine.nMin = info->nMin;
    mine.nMax = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) mine.nPage = std::min<UINT>(info->nPage, UINT(mine.nMax - mine.nMin + 1));
  if (info->fMask & SIF_POS) mine.nPos = info->nPos;
  // The position stays within min .. max - page + 1, as the window system keeps it.
  int top = mine.nMax - std::max(int(mine.nPage), 1) + 1;
  mine.nPos = std::max(mine.nMin, std::min(mine.nPos, std::max(mine.nMin, top)));
  if (!s.bar) return mine.nPos;
  bool needed = mine.nPage == 0 ? mine.nMax > mine.nMin : int(mine.nPage) <= mine.nMax - mine.nMin;
  bool shown = needed || (info->fMask & SIF_DISABLENOSCROLL);
  {
    QSignalBlocker block(s.bar);
    s.bar->setRange(mine.nMin, std::max(mine.nMin, top));
    s.bar->setPageStep(std::max(int(mine.nPage), 1));
    s.bar->setSingleStep(1);
    s.bar->setValue(mine.nPos);
    s.bar->setEnabled(needed);
  }
  if (shown != s.shown) {
    s.shown = shown;
    PLT_OnOuterResized(hwnd);
  } else if (redraw) {
    s.bar->update();
  }
  return mine.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  if (QScrollBar* hosted = HostedBar(rec, bar)) {
    if (info->fMask & SIF_RANGE) {
      info->nMin = hosted->minimum();
      info->nMax = hosted->maximum() + hosted->pageStep() - 1;
    }
    if (info->fMask & SIF_PAGE) info->nPage = UINT(hosted->pageStep());
    if (info->fMask & (SIF_POS | SIF_TRACKPOS)) info->nPos = info->nTrackPos = hosted->value();
    return TRUE;
  }
  const SCROLLINFO& mine = rec->scroll[bar].info;
  if (info->fMask & SIF_RANGE) {
    info->nMin = mine.nMin;
    info->nMax = mine.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = mine.nPage;
  if (info->fMask & SIF_POS) info->nPos = mine.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = mine.nTrackPos;
  return TRUE;
}

// ---- Frame drawing, shared top-level handlers --------------------------------------------

void PLT_DrawFrameEdge(PLT_WindowRecord* rec, QPainter& painter) {
  if (!rec->border) return;
  RECT r{0, 0, rec->outer->width(), rec->outer->height()};
  // The frame is drawn with the same classic edge the device context offers.
  HDC dc = PLT_CreatePainterDC(&painter, rec->outer->size());
  if (rec->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  else FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (rec->scroll[SB_HORZ].shown && rec->scroll[SB_VERT].shown) {
    // The corner between two bars has the button face colour.
    int vw = GetSystemMetrics(SM_CXVSCROLL);
    int hh = GetSystemMetrics(SM_CYHSCROLL);
    RECT corner{r.right - rec->border - vw, r.bottom - rec->border - hh, r.right - rec->border,
                r.bottom - rec->border};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  DeleteDC(dc);
}

void PLT_OnTopLevelClose(HWND hwnd, QCloseEvent* event) {
  // The window decides itself: WM_CLOSE arrives through the queue and its default
  // processing destroys the window.
  event->ignore();
  if (PLT_FindWindow(hwnd)) PostMessage(hwnd, WM_CLOSE, 0, 0);
}

namespace {

// The window the user works in while the given one is disabled by a modal window over it:
// its latest shown, enabled owned window (not a popup), or that one's own, and so on.
HWND ModalWindowOver(HWND hwnd) {
  for (PLT_WindowRecord* rec = PLT_FindWindow(hwnd); rec && (rec->style & WS_DISABLED);) {
    PLT_WindowRecord* owned = nullptr;
    for (const auto& [id, other] : gWindows) {
      const PLT_WindowRecord* o = other.get();
      if (o->parent != rec->handle || IsChildStyle(o) || !(o->style & WS_VISIBLE)) continue;
      if (o->outer->windowType() == Qt::ToolTip) continue;
      if (!owned || id > Id(owned->handle)) owned = other.get();
    }
    if (!owned) return nullptr;
    if (!(owned->style & WS_DISABLED)) return owned->handle;
    rec = owned;
  }
  return nullptr;
}

}  // namespace

void PLT_OnActivationChange(HWND hwnd, QWidget* widget) {
  if (!widget->isWindow() || !PLT_FindWindow(hwnd)) return;
  if (widget->isActiveWindow()) {
    // A window disabled by a modal window hands the activation on to that window (a click
    // on it does so on the window system): the keyboard stays where the user can use it.
    if (HWND modal = ModalWindowOver(hwnd)) {
      PLT_FindWindow(modal)->outer->activateWindow();
      return;
    }
    PLT_NoteApplicationActivation();
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    return;
  }
  SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  // The window system activates the new window before it tells the old one. When that is
  // no window of ours (another program, a message box or file dialog), the keyboard focus
  // goes with the activation: keys held are released for the focus window, which then
  // loses the focus; none of ours has it.
  if (!GetActiveWindow() && gFocus && IsWithin(gFocus, hwnd)) {
    PLT_ReleaseHeldKeys();
    HWND old = gFocus;
    gFocus = nullptr;
    if (PLT_FindWindow(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
  }
  PLT_NoteApplicationActivation();
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  rec->acceptFiles = accept != FALSE;
  rec->client->setAcceptDrops(rec->acceptFiles);
  // A hosted control takes the drop where the pointer is, on its own widget.
  if (rec->inputWidget) rec->inputWidget->setAcceptDrops(rec->acceptFiles);
}

void PLT_SetCursorWindow(HWND hwnd) { gCursorWindow = hwnd; }

HCURSOR SetCursor(HCURSOR cursor) {
  static HCURSOR sCurrent = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR old = sCurrent;
  sCurrent = cursor;
  if (PLT_WindowRecord* rec = PLT_FindWindow(gCursorWindow)) {
    if (cursor) rec->client->setCursor(QCursor(PLT_CursorShape(cursor)));
    else rec->client->setCursor(QCursor(Qt::BlankCursor));
  }
  return old;
}

void PLT_TestScrollClick(HWND hwnd, int bar, int request) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || (bar != SB_HORZ && bar != SB_VERT) || !rec->scroll[bar].bar) return;
  QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
  switch (request) {
    case SB_LINEUP: action = QAbstractSlider::SliderSingleStepSub; break;
    case SB_LINEDOWN: action = QAbstractSlider::SliderSingleStepAdd; break;
    case SB_PAGEUP: action = QAbstractSlider::SliderPageStepSub; break;
    case SB_PAGEDOWN: action = QAbstractSlider::SliderPageStepAdd; break;
    case SB_TOP: action = QAbstractSlider::SliderToMinimum; break;
    case SB_BOTTOM: action = QAbstractSlider::SliderToMaximum; break;
    default: return;
  }
  rec->scroll[bar].bar->triggerAction(action);
}

void PLT_TestScrollDrag(HWND hwnd, int bar, int position) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || (bar != SB_HORZ && bar != SB_VERT) || !rec->scroll[bar].bar) return;
  QPointer<QScrollBar> q = rec->scroll[bar].bar;
  q->setSliderDown(true);
  q->setSliderPosition(position);
  if (q) q->setSliderDown(false);
}
