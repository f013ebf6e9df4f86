// PLT_ControlHost: the hosting of Qt controls in layer windows: the input filter that turns
// the controls' window-system input into queued messages, the delivery of that input when
// a message reaches the control's own procedure, and the notifications to the parent.
#include "platform/PLT_ControlHost.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include <map>
#include <memory>
#include <vector>

#include "platform/PLT_Gdi.h"

namespace {

// An input event waiting for its queued message. The clone is owned here because Qt's own event is
// gone once the filter returns; the receiver is a QPointer because the widget may be destroyed
// while the message waits.
struct KeptEvent {
  std::unique_ptr<QEvent> event;
  QPointer<QWidget> receiver;
};

// Ids grow; a message removed from the queue without being dispatched leaves its event
// here until it is the oldest of more than kMaxKept.
constexpr size_t kMaxKept = 512;
// Keyed by the id carried in the message's lPrivate and ordered, so begin() is the lowest id: with
// 1 to 512 kept, adding 513 drops 1. A message whose event was dropped still works, as the Deliver
// functions then build an event from its parameters.
std::map<DWORD, KeptEvent> gKept;
DWORD gNextKept = 1;

// Holds the callers' pointers, not copies, so a MSG must stay alive from PLT_BeginDispatch to
// PLT_EndDispatch.
thread_local std::vector<const MSG*> tDispatching;
// A depth rather than a flag, since one delivery can set off another; the filter lets events
// through while it is above zero.
thread_local int tDelivering = 0;

// The control's state for WM_GETFONT.
struct FontState {
  HFONT font = nullptr;
};
// Filled by WM_SETFONT and emptied by WM_NCDESTROY. The handles are only remembered here, not
// deleted.
std::map<HWND, FontState> gFonts;

// Relies on the button messages being consecutive: 0x201 to 0x209, which leaves out WM_MOUSEMOVE
// (0x200) and WM_MOUSEWHEEL (0x20A).
bool IsMouseButtonMessage(UINT message) {
  return message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK;
}

// Climbs from the widget to the nearest ancestor that has a window handle, and that window alone
// decides. This way a viewport or other inner widget gets the answer of its control.
bool KeepsContextMenu(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (HWND h = PLT_HandleOfWidget(w)) {
      PLT_WindowRecord* rec = PLT_FindWindow(h);
      return rec && rec->controlState && rec->controlState->ownContextMenu;
    }
  }
  return false;
}

class ControlFilter : public QObject {
 public:
  explicit ControlFilter(QObject* parent) : QObject(parent) {}

 protected:
  // Returning true stops the event before the control sees it; it comes back later through
  // PLT_DeliverInput, if the window's procedure passes the message on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Without this test an event sent by Deliver would be turned into a message again and never
    // reach the control.
    if (tDelivering) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        PLT_KeyInput(static_cast<QKeyEvent*>(event), widget);
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        PLT_MouseInput(widget, static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::Wheel:
        PLT_WheelInput(widget, static_cast<QWheelEvent*>(event));
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return PLT_DropInput(widget, static_cast<QDropEvent*>(event));
      case QEvent::ContextMenu:
        // A context menu is the window procedures' business (WM_CONTEXTMENU is not made);
        // only the edit keeps the control's own menu of clipboard commands.
        return !KeepsContextMenu(widget);
      default:
        return false;
    }
  }
};

// Finds the event kept for the message being dispatched. Window and message must both match, so a
// different message sent by a procedure during that dispatch does not pick up this event by
// mistake.
KeptEvent* KeptFor(HWND hwnd, UINT message) {
  const MSG* m = PLT_DispatchingMessage();
  if (!m || m->hwnd != hwnd || m->message != message || !m->lPrivate) return nullptr;
  auto it = gKept.find(m->lPrivate);
  return it == gKept.end() ? nullptr : &it->second;
}

// sendEvent returns only after the event is handled, so callers can pass an event that lives on
// their stack.
void Deliver(QWidget* receiver, QEvent* event) {
  if (!receiver) return;
  ++tDelivering;
  QApplication::sendEvent(receiver, event);
  --tDelivering;
}

// GetKeyState is negative while a key is down, because the down state is the top bit of its
// result.
Qt::KeyboardModifiers CurrentModifiers() {
  Qt::KeyboardModifiers mods;
  if (GetKeyState(VK_SHIFT) < 0) mods |= Qt::ShiftModifier;
  if (GetKeyState(VK_CONTROL) < 0) mods |= Qt::ControlModifier;
  if (GetKeyState(VK_MENU) < 0) mods |= Qt::AltModifier;
  return mods;
}

bool DeliverKey(PLT_WindowRecord* rec, UINT message, WPARAM wParam) {
  QWidget* receiver = rec->control;
  if (message == WM_CHAR) {
    // The typed text: one unit, without modifiers (the character already has them).
    QKeyEvent text(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(char16_t(wParam))));
    Deliver(receiver, &text);
    return true;
  }
  // Press or release follows the message, not the kept event, which supplies only the key's
  // details.
  QEvent::Type type = message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease;
  if (KeptEvent* k = KeptFor(rec->handle, message)) {
    if (k->event && (k->event->type() == QEvent::KeyPress || k->event->type() == QEvent::KeyRelease)) {
      auto* e = static_cast<QKeyEvent*>(k->event.get());
      // Without its text: the text arrives with WM_CHAR.
      QKeyEvent key(type, e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                    e->nativeModifiers(), QString(), e->isAutoRepeat(), e->count());
      Deliver(receiver, &key);
      return true;
    }
  }
  // No kept event: the virtual key is translated instead. A key without a Qt counterpart is not
  // delivered, and the result is false.
  int qtKey = PLT_QtKeyOf(int(wParam));
  if (!qtKey) return false;
  QKeyEvent key(type, qtKey, CurrentModifiers(), QString());
  Deliver(receiver, &key);
  return true;
}

bool DeliverMouse(PLT_WindowRecord* rec, UINT message, WPARAM wParam, LPARAM lParam) {
  if (KeptEvent* k = KeptFor(rec->handle, message)) {
    if (k->event && k->receiver) {
      // A copy is sent, so the kept event stays unchanged and does not depend on gKept, whose
      // entry may go if the handler runs a nested dispatch.
      std::unique_ptr<QEvent> copy(k->event->clone());
      Deliver(k->receiver, copy.get());
      return true;
    }
  }
  // Reached for posted messages, and also when the original receiver has been destroyed.
  QWidget* receiver = rec->inputWidget ? rec->inputWidget : rec->control;
  if (message == WM_MOUSEWHEEL) {
    // A wheel message carries screen coordinates, unlike the other mouse messages, whose point is
    // relative to the client area. The high word of wParam is the turn: 120, one notch, becomes an
    // angle delta of (0, 120).
    QPoint global(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    QPointF local = receiver->mapFromGlobal(QPointF(global));
    QWheelEvent wheel(local, QPointF(global), QPoint(), QPoint(0, GET_WHEEL_DELTA_WPARAM(wParam)),
                      Qt::NoButton, CurrentModifiers(), Qt::NoScrollPhase, false);
    Deliver(receiver, &wheel);
    return true;
  }
  // A message made by code: an event at its point, converted from the client area.
  QPoint clientPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  QPointF global = rec->client->mapToGlobal(QPointF(clientPoint));
  QPointF local = receiver->mapFromGlobal(global);
  // These defaults stand for WM_MOUSEMOVE, which has no button of its own; the buttons held during
  // the move come from wParam below.
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (message) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
    case WM_RBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
    case WM_RBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::RightButton; break;
    case WM_MBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::MiddleButton; break;
    case WM_MBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::MiddleButton; break;
    case WM_MBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::MiddleButton; break;
    default: break;
  }
  Qt::MouseButtons buttons;
  if (wParam & MK_LBUTTON) buttons |= Qt::LeftButton;
  if (wParam & MK_RBUTTON) buttons |= Qt::RightButton;
  if (wParam & MK_MBUTTON) buttons |= Qt::MiddleButton;
  Qt::KeyboardModifiers mods;
  if (wParam & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (wParam & MK_CONTROL) mods |= Qt::ControlModifier;
  QMouseEvent mouse(type, local, global, button, buttons, mods);
  Deliver(receiver, &mouse);
  return true;
}

}  // namespace

void PLT_HostControl(PLT_WindowRecord* rec, QWidget* control, QWidget* inputWidget) {
  rec->control = control;
  rec->inputWidget = inputWidget ? inputWidget : control;
  control->setParent(rec->client);
  control->setGeometry(rec->client->rect());
  // With no focus policy neither a click nor Tab moves Qt's focus here. The proxy set next still
  // leads a setFocus on the client widget to the control.
  control->setFocusPolicy(Qt::NoFocus);
  rec->client->setFocusProxy(control);
  // Owned by the control, so it goes away with it; the same filter object also serves inputWidget.
  auto* filter = new ControlFilter(control);
  control->installEventFilter(filter);
  PLT_MapWidget(control, rec->handle);
  if (rec->inputWidget != control) {
    rec->inputWidget->installEventFilter(filter);
    rec->inputWidget->setFocusPolicy(Qt::NoFocus);
    PLT_MapWidget(rec->inputWidget, rec->handle);
  }
  // Without tracking, Qt reports moves only while a button is held, and hovering would produce no
  // WM_MOUSEMOVE.
  rec->inputWidget->setMouseTracking(true);
  // Needed because setParent hides a widget, even one that was visible before.
  control->show();
}

bool PLT_DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->control) return false;
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return DeliverKey(rec, message, wParam);
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
      return DeliverMouse(rec, message, wParam, lParam);
    default:
      if (IsMouseButtonMessage(message)) return DeliverMouse(rec, message, wParam, lParam);
      return false;
  }
}

LRESULT PLT_ControlDefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->control) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
      // The result is ignored: input counts as handled even when no event could be made, and
      // DefWindowProc does not see it.
      PLT_DeliverInput(hwnd, message, wParam, lParam);
      return 0;
    case WM_SETFONT:
      gFonts[hwnd].font = reinterpret_cast<HFONT>(wParam);
      rec->control->setFont(PLT_QFontOf(reinterpret_cast<HFONT>(wParam)));
      if (lParam) rec->control->update();
      return 0;
    case WM_GETFONT: {
      // Looked up with find, because operator[] would add an entry for a window that never had a
      // font set.
      auto it = gFonts.find(hwnd);
      return it == gFonts.end() ? 0 : reinterpret_cast<LRESULT>(it->second.font);
    }
    case WM_SETREDRAW:
      // Applied to the outer widget, so everything inside it stops repainting too, not just the
      // control.
      rec->outer->setUpdatesEnabled(wParam != 0);
      return 0;
    case WM_NCDESTROY:
      // Drops the entry so that a later window given the same handle value does not report this
      // font.
      gFonts.erase(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_PAINT:
      return 0;
    default:
      if (IsMouseButtonMessage(message)) {
        PLT_DeliverInput(hwnd, message, wParam, lParam);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void PLT_ControlCommand(HWND hwnd, WORD code) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->parent) return;
  // The id goes in the low word and the code in the high word: id 5 with EN_CHANGE (0x300) gives
  // 0x03000005. An id is therefore cut to 16 bits here, while WM_NOTIFY carries it whole.
  SendMessage(rec->parent, WM_COMMAND, MAKEWPARAM(int(rec->id), code), reinterpret_cast<LPARAM>(hwnd));
}

// The header is usually the first member of a larger structure, which the parent may read and fill
// in. The send is synchronous, so the caller can keep it on the stack and read the parent's
// changes afterwards.
LRESULT PLT_ControlNotify(HWND hwnd, UINT code, NMHDR* header) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->parent || !header) return 0;
  header->hwndFrom = hwnd;
  header->idFrom = uintptr_t(rec->id);
  header->code = code;
  return SendMessage(rec->parent, WM_NOTIFY, WPARAM(rec->id), reinterpret_cast<LPARAM>(header));
}

DWORD PLT_KeepInputEvent(const QEvent* event, QWidget* receiver) {
  if (!event) return 0;
  DWORD id = gNextKept++;
  // Zero means "no event" in lPrivate, so the counter skips it when it wraps.
  if (gNextKept == 0) gNextKept = 1;
  gKept[id] = KeptEvent{std::unique_ptr<QEvent>(event->clone()), QPointer<QWidget>(receiver)};
  while (gKept.size() > kMaxKept) gKept.erase(gKept.begin());
  return id;
}

void PLT_ForgetInputEvent(DWORD id) {
  if (id) gKept.erase(id);
}

const MSG* PLT_DispatchingMessage() { return tDispatching.empty() ? nullptr : tDispatching.back(); }

void PLT_BeginDispatch(const MSG* msg) { tDispatching.push_back(msg); }

// Pops the innermost entry without comparing it with msg, so begin and end calls must pair up
// strictly. The kept event is released here, once the procedures have finished with the message.
void PLT_EndDispatch(const MSG* msg) {
  if (!tDispatching.empty()) tDispatching.pop_back();
  if (msg && msg->lPrivate) gKept.erase(msg->lPrivate);
}

bool PLT_IsDeliveringInput() { return tDelivering > 0; }
