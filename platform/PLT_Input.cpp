// PLT_Input: the window widgets' Qt event handlers, which turn window-system input into
// queued messages (mouse, keys, drops) and paint events into WM_PAINT; plus the test
// hooks that synthesize such input.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleHints>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Internal.h"

namespace {

// Keys down as far as the queued messages tell (GetKeyState).
bool gKeyDown[256] = {};

struct KeyMap {
  int qtKey;
  int vk;
};

// Keys whose virtual-key code is not their ASCII capital.
constexpr KeyMap kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},        {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},       {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Menu, VK_APPS},       {Qt::Key_Asterisk, VK_MULTIPLY},
    {Qt::Key_Plus, VK_OEM_PLUS},   {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},   {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_QuoteLeft, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7},
};

int VirtualKeyOf(const QKeyEvent* e) {
  int key = e->key();
  bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
  if (keypad && key == Qt::Key_Plus) return VK_ADD;
  if (keypad && key == Qt::Key_Minus) return VK_SUBTRACT;
  if (keypad && key == Qt::Key_Slash) return VK_DIVIDE;
  if (keypad && key == Qt::Key_Period) return VK_DECIMAL;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
  for (const KeyMap& m : kKeys) {
    if (m.qtKey == key) return m.vk;
  }
  return 0;
}

}  // namespace

int PLT_QtKeyOf(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  // The keypad's own keys: the same Qt keys as the main block, told apart by the keypad modifier.
  if (vk == VK_ADD) return Qt::Key_Plus;
  if (vk == VK_SUBTRACT) return Qt::Key_Minus;
  if (vk == VK_DIVIDE) return Qt::Key_Slash;
  if (vk == VK_DECIMAL) return Qt::Key_Period;
  for (const KeyMap& m : kKeys) {
    if (m.vk == vk) return m.qtKey;
  }
  return 0;
}

namespace {

WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM state = 0;
  if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
  if (buttons & Qt::RightButton) state |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) state |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) state |= MK_CONTROL;
  return state;
}

UINT ButtonMessage(Qt::MouseButton button, bool press, bool doubleClick) {
  int base = 0;
  switch (button) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    default: return 0;
  }
  if (!press) return UINT(base + 1);
  return UINT(doubleClick ? base + 2 : base);
}

void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD kept = 0) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.lPrivate = kept;
  msg.time = GetTickCount();
  QPoint c = QCursor::pos();
  msg.pt = POINT{c.x(), c.y()};
  PLT_QueueMessage(msg);
}

// The window a mouse event belongs to. Qt keeps sending the moves and the release after a
// press to the pressed widget, in its coordinates, wherever the pointer goes (its implicit
// grab); without capture the window system gives each event to the window under the
// pointer instead: a press in A released over B is B's WM_LBUTTONUP. A disabled child
// passes its input to its parent; over no client area of ours (a frame, a scroll bar,
// another program's window) the event reaches no window. The point in the window's client
// area goes to *local.
HWND MouseTarget(QWidget* receiver, const QMouseEvent* event, QPoint* local) {
  QPoint global = event->globalPosition().toPoint();
  // Inside the receiver's own top-level window the point is the event's own, in the window's
  // coordinates as the window system gave it: it holds wherever the window manager put the
  // window and whatever Qt last heard of that (and where the window system does not tell where
  // its windows are, Wayland). Only beyond that window are positions on the screen compared.
  QWidget* top = receiver->window();
  QPoint inTop = receiver->mapTo(top, event->position().toPoint());
  auto localOf = [&](PLT_WindowRecord* rec) {
    return rec->client->window() == top ? rec->client->mapFrom(top, inTop) : rec->client->mapFromGlobal(global);
  };
  HWND hwnd = GetCapture();
  if (!hwnd && top->rect().contains(inTop)) {
    QWidget* under = top->childAt(inTop);
    for (QWidget* w = under ? under : top; w && !hwnd; w = w->parentWidget()) hwnd = PLT_HandleOfWidget(w);
  } else if (!hwnd) {
    hwnd = WindowFromPoint(POINT{global.x(), global.y()});
  }
  if (hwnd != GetCapture()) {
    while (hwnd && !IsWindowEnabled(hwnd)) hwnd = GetAncestor(hwnd, GA_PARENT);
  }
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return nullptr;
  *local = localOf(rec);
  if (hwnd != GetCapture() && !rec->client->rect().contains(*local)) return nullptr;
  return hwnd;
}

// The modifier keys whose state every key and mouse event reports again.
struct ModifierKey {
  int vk;
  Qt::KeyboardModifier flag;
};
constexpr ModifierKey kModifierKeys[] = {
    {VK_SHIFT, Qt::ShiftModifier}, {VK_CONTROL, Qt::ControlModifier}, {VK_MENU, Qt::AltModifier}};

// An event's modifiers are the window system's word on the modifier keys. A key whose
// release went to another window (a message box, another program) is still down as far
// as the queued messages tell; its missed key-up is queued before the event, and a
// missed key-down likewise, so that GetKeyState and every window's own bookkeeping agree
// with the keyboard again: Ctrl released inside a box does not turn the next 'a' into
// Ctrl+A. The event's own key is left to the event.
void RepairModifiers(Qt::KeyboardModifiers mods, int ownVk, HWND target) {
  if (!target) return;
  for (const ModifierKey& m : kModifierKeys) {
    if (m.vk == ownVk) continue;
    bool down = (mods & m.flag) != 0;
    if (down == gKeyDown[m.vk]) continue;
    gKeyDown[m.vk] = down;
    if (down) Queue(target, WM_KEYDOWN, WPARAM(m.vk), 1);
    else Queue(target, WM_KEYUP, WPARAM(m.vk), LPARAM(0xC0000001u));
  }
}

// The window a widget belongs to: itself or the nearest ancestor that is part of a window.
HWND WindowOfWidget(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (HWND h = PLT_HandleOfWidget(w)) return h;
  }
  return nullptr;
}

// Whether the widget is the window's hosted control or part of it.
bool IsPartOfControl(const PLT_WindowRecord* rec, const QWidget* widget) {
  return rec && rec->control && widget && (widget == rec->control || rec->control->isAncestorOf(widget));
}

// Dropped files, kept until DragFinish.
struct DropRecord {
  std::vector<std::u16string> names;
  POINT point;
};
std::unordered_map<uintptr_t, std::unique_ptr<DropRecord>> gDrops;
uintptr_t gNextDrop = 0x20000;

}  // namespace

PLT_ClientWidget::PLT_ClientWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), myHandle(hwnd) {
  setMouseTracking(true);
  // Focus moves only when a window procedure asks for it, never on a click or a Tab.
  setFocusPolicy(Qt::NoFocus);
}

void PLT_ClientWidget::paintEvent(QPaintEvent* event) {
  PLT_WindowRecord* rec = PLT_FindWindow(myHandle);
  if (!rec) return;
  QPainter painter(this);
  // The class background is the erase step of painting; a class without one is hollow
  // and shows what lies beneath.
  QColor background;
  if (PLT_BrushColor(rec->cls.background, &background)) painter.fillRect(event->rect(), background);
  rec->painter = &painter;
  rec->paintRect = event->rect();
  ++tPaintDepth;
  SendMessage(myHandle, WM_PAINT, 0, 0);
  --tPaintDepth;
  if (PLT_WindowRecord* after = PLT_FindWindow(myHandle)) after->painter = nullptr;
}

void PLT_MouseInput(QWidget* receiver, QMouseEvent* event) {
  event->accept();
  // What a hosted control leaves alone while the layer hands it its input goes no further.
  if (PLT_IsDeliveringInput()) return;
  QPoint local;
  HWND target = MouseTarget(receiver, event, &local);
  PLT_WindowRecord* rec = PLT_FindWindow(target);
  if (!rec) return;
  WPARAM state = MouseKeyState(event->buttons(), event->modifiers());
  LPARAM point = MAKELPARAM(local.x(), local.y());
  // A hosted control gets the event itself when its procedure lets the message through.
  DWORD kept = 0;
  if (IsPartOfControl(rec, receiver)) kept = PLT_KeepInputEvent(event, receiver);
  if (event->type() == QEvent::MouseMove) {
    PLT_SetCursorWindow(target);
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Queue(target, WM_MOUSEMOVE, state, point, kept);
    return;
  }
  bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  // Without CS_DBLCLKS the fast second click is a plain press.
  bool asDouble = event->type() == QEvent::MouseButtonDblClick && (rec->cls.style & CS_DBLCLKS);
  UINT message = ButtonMessage(event->button(), press, asDouble);
  if (!message) return;
  if (press) {
    RepairModifiers(event->modifiers(), 0, GetFocus());
    HWND top = GetAncestor(target, GA_ROOT);
    LRESULT answer = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                 MAKELPARAM(HTCLIENT, message));
    if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return;
    if (!PLT_FindWindow(target)) return;
  }
  Queue(target, message, state, point, kept);
}

void PLT_WheelInput(QWidget* receiver, QWheelEvent* event) {
  event->accept();
  if (PLT_IsDeliveringInput()) return;
  int delta = event->angleDelta().y();
  if (delta == 0) return;
  HWND hwnd = WindowOfWidget(receiver);
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  QPoint global = event->globalPosition().toPoint();
  WPARAM state = MouseKeyState(event->buttons(), event->modifiers());
  DWORD kept = IsPartOfControl(rec, receiver) ? PLT_KeepInputEvent(event, receiver) : 0;
  // The wheel message carries screen coordinates.
  Queue(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(int(state), delta), MAKELPARAM(global.x(), global.y()), kept);
}

void PLT_KeyInput(QKeyEvent* event, QWidget* receiver) {
  event->accept();
  if (PLT_IsDeliveringInput()) return;
  int vk = VirtualKeyOf(event);
  HWND target = GetFocus() ? GetFocus() : WindowOfWidget(receiver);
  PLT_WindowRecord* rec = PLT_FindWindow(target);
  if (!rec) return;
  bool press = event->type() == QEvent::KeyPress;
  // Auto-repeat comes as repeated key-downs only.
  if (!press && event->isAutoRepeat()) return;
  RepairModifiers(event->modifiers(), vk, target);
  // The focus window's hosted control receives the key when its procedure passes it on.
  DWORD kept = rec->control ? PLT_KeepInputEvent(event, rec->control) : 0;
  if (!press) {
    if (!vk) return;
    gKeyDown[vk] = false;
    Queue(target, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001u), kept);
    return;
  }
  if (vk) {
    bool repeat = event->isAutoRepeat();
    gKeyDown[vk] = true;
    // Repeat count 1; bit 30 marks a key that was already down.
    Queue(target, WM_KEYDOWN, WPARAM(vk), LPARAM(1 | (repeat ? (1 << 30) : 0)), kept);
  }
  // The characters the key types follow the key-down, one message per UTF-16 unit.
  for (QChar c : event->text()) Queue(target, WM_CHAR, WPARAM(c.unicode()), 1);
}

void PLT_ReleaseHeldKeys() {
  HWND target = GetFocus();
  for (int vk = 0; vk < 256; ++vk) {
    if (!gKeyDown[vk]) continue;
    gKeyDown[vk] = false;
    if (target) Queue(target, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001u));
  }
}

void PLT_ClientWidget::mousePressEvent(QMouseEvent* event) { PLT_MouseInput(this, event); }
void PLT_ClientWidget::mouseReleaseEvent(QMouseEvent* event) { PLT_MouseInput(this, event); }
void PLT_ClientWidget::mouseDoubleClickEvent(QMouseEvent* event) { PLT_MouseInput(this, event); }
void PLT_ClientWidget::mouseMoveEvent(QMouseEvent* event) { PLT_MouseInput(this, event); }
void PLT_ClientWidget::wheelEvent(QWheelEvent* event) { PLT_WheelInput(this, event); }
void PLT_ClientWidget::keyPressEvent(QKeyEvent* event) { PLT_KeyInput(event, this); }
void PLT_ClientWidget::keyReleaseEvent(QKeyEvent* event) { PLT_KeyInput(event, this); }

bool PLT_ClientWidget::focusNextPrevChild(bool) {
  // Tab is a key like any other: the window procedures move the focus themselves.
  return false;
}

void PLT_ClientWidget::resizeEvent(QResizeEvent*) {
  PLT_WindowRecord* rec = PLT_FindWindow(myHandle);
  if (!rec) return;
  if (rec->control && rec->controlFills) rec->control->setGeometry(rect());
  if (rec->outer == this) PLT_OnOuterResized(myHandle);
}

void PLT_ClientWidget::closeEvent(QCloseEvent* event) { PLT_OnTopLevelClose(myHandle, event); }

void PLT_ClientWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) PLT_OnActivationChange(myHandle, this);
  QWidget::changeEvent(event);
}

void PLT_ClientWidget::dragEnterEvent(QDragEnterEvent* event) { PLT_DropInput(this, event); }

void PLT_ClientWidget::dropEvent(QDropEvent* event) { PLT_DropInput(this, event); }

bool PLT_DropInput(QWidget* receiver, QDropEvent* event) {
  HWND hwnd = WindowOfWidget(receiver);
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  // A window that does not take files lets the event go on (a control may use it).
  if (!rec || !rec->acceptFiles) return false;
  if (!event->mimeData()->hasUrls()) return true;
  if (event->type() != QEvent::Drop) {
    event->acceptProposedAction();
    return true;
  }
  std::vector<std::u16string> names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) names.push_back(PLT_PathOfUrl(url.toEncoded().constData()));
  }
  if (names.empty()) return true;
  event->acceptProposedAction();
  std::vector<const char16_t*> list;
  for (auto& n : names) list.push_back(n.c_str());
  QPoint p = rec->client->mapFromGlobal(receiver->mapToGlobal(event->position().toPoint()));
  PLT_TestDropFiles(hwnd, list.data(), int(list.size()), p.x(), p.y());
  return true;
}

PLT_FrameWidget::PLT_FrameWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), myHandle(hwnd) {
  setFocusPolicy(Qt::NoFocus);
}

void PLT_FrameWidget::paintEvent(QPaintEvent*) {
  PLT_WindowRecord* rec = PLT_FindWindow(myHandle);
  if (!rec) return;
  QPainter painter(this);
  PLT_DrawFrameEdge(rec, painter);
}

void PLT_FrameWidget::resizeEvent(QResizeEvent*) { PLT_OnOuterResized(myHandle); }

void PLT_FrameWidget::closeEvent(QCloseEvent* event) { PLT_OnTopLevelClose(myHandle, event); }

void PLT_FrameWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) PLT_OnActivationChange(myHandle, this);
  QWidget::changeEvent(event);
}

// ---- Key state and drops -----------------------------------------------------------------

short GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  if (vk == VK_LBUTTON) return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? short(0x8000) : 0;
  if (vk == VK_RBUTTON) return (QGuiApplication::mouseButtons() & Qt::RightButton) ? short(0x8000) : 0;
  return gKeyDown[vk] ? short(0x8000) : 0;
}

short GetAsyncKeyState(int vk) {
  // Where the window system can be asked (X11), the modifier keys are read from it: they
  // may have been released over another window or program since the last key event.
  static const bool sCanQuery = QGuiApplication::platformName() == QLatin1String("xcb");
  if (sCanQuery) {
    for (const ModifierKey& m : kModifierKeys) {
      if (m.vk == vk) return (QGuiApplication::queryKeyboardModifiers() & m.flag) ? short(0x8000) : 0;
    }
  }
  return GetKeyState(vk);
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  QPoint p = QCursor::pos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

UINT GetDoubleClickTime() { return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

UINT DragQueryFile(HDROP drop, UINT index, char16_t* name, UINT size) {
  auto it = gDrops.find(reinterpret_cast<uintptr_t>(drop));
  if (it == gDrops.end()) return 0;
  const auto& names = it->second->names;
  if (index == 0xFFFFFFFFu) return UINT(names.size());
  if (index >= names.size()) return 0;
  const std::u16string& n = names[index];
  if (!name || size == 0) return UINT(n.size());
  UINT copied = std::min<UINT>(UINT(n.size()), size - 1);
  std::copy(n.begin(), n.begin() + copied, name);
  name[copied] = 0;
  return copied;
}

void DragFinish(HDROP drop) { gDrops.erase(reinterpret_cast<uintptr_t>(drop)); }

// ---- Test hooks ----------------------------------------------------------------------------

namespace {

// The test keyboard: what the user's fingers hold, whichever window hears of it.
bool gTestHeld[256] = {};

Qt::KeyboardModifiers TestModifiers() {
  Qt::KeyboardModifiers mods;
  for (const ModifierKey& m : kModifierKeys) {
    if (gTestHeld[m.vk]) mods |= m.flag;
  }
  return mods;
}

// How far the windows are from where Qt has them, for the test mouse's points on the screen.
QPoint gTestElsewhere;

// The widget of the window that the window system would hand its input to.
QWidget* InputWidgetOf(PLT_WindowRecord* rec) { return rec->inputWidget ? rec->inputWidget : rec->client; }

}  // namespace

void PLT_TestMouse(HWND hwnd, PLT_TestMouseKind kind, int x, int y, int wheelDelta) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  static Qt::MouseButtons held;
  QWidget* receiver = InputWidgetOf(rec);
  QPointF local = receiver->mapFromGlobal(rec->client->mapToGlobal(QPointF(x, y)));
  // The window system's point on the screen is where the window really is.
  QPointF global = rec->client->mapToGlobal(QPointF(x, y)) + QPointF(gTestElsewhere);
  Qt::KeyboardModifiers mods = TestModifiers();
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (kind) {
    case PLT_TEST_MOVE: break;
    case PLT_TEST_LEFT_DOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case PLT_TEST_LEFT_UP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case PLT_TEST_LEFT_DOUBLE: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case PLT_TEST_RIGHT_DOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
    case PLT_TEST_RIGHT_UP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
    case PLT_TEST_WHEEL: {
      QWheelEvent wheel(local, global, QPoint(), QPoint(0, wheelDelta), held, mods, Qt::NoScrollPhase, false);
      QApplication::sendEvent(receiver, &wheel);
      return;
    }
  }
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= button;
  if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
  QMouseEvent event(type, local, global, button, held, mods);
  QApplication::sendEvent(receiver, &event);
}

void PLT_TestWindowsElsewhere(int dx, int dy) { gTestElsewhere = QPoint(dx, dy); }

void PLT_TestKey(int vk, bool down, const char16_t* text) {
  if (vk >= 0 && vk < 256) gTestHeld[vk] = down;
  // The keyboard belongs to an open modal window (a message box) before any of ours.
  QWidget* receiver = QApplication::activeModalWidget();
  if (receiver && receiver->focusWidget()) receiver = receiver->focusWidget();
  if (!receiver) {
    PLT_WindowRecord* rec = PLT_FindWindow(GetFocus());
    if (!rec) return;
    receiver = rec->control ? rec->control : rec->client;
  }
  // A modifier's own press reports it held, its release no longer (as Qt reports them).
  Qt::KeyboardModifiers modifiers = TestModifiers();
  if ((vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) || vk == VK_ADD || vk == VK_SUBTRACT || vk == VK_DIVIDE ||
      vk == VK_DECIMAL) {
    modifiers |= Qt::KeypadModifier;
  }
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, PLT_QtKeyOf(vk), modifiers,
                  text ? QString::fromUtf16(text) : QString());
  QApplication::sendEvent(receiver, &event);
}

void PLT_TestSetClipboardText(const char16_t* text, int count) {
  QApplication::clipboard()->setText(QString::fromUtf16(text, count));
}

HWND PLT_TestKeyboardWindow() {
  QWidget* w = QApplication::focusWidget();
  for (; w; w = w->parentWidget()) {
    if (HWND h = PLT_HandleOfWidget(w)) return h;
  }
  return nullptr;
}

void PLT_TestActivate(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) {
    QApplication::setActiveWindow(nullptr);
    return;
  }
  // Asked of the window system, as the window manager's activation arrives; the window
  // system may hand it on (a disabled window to the modal one over it).
  QWidget* window = rec->outer->window();
  window->activateWindow();
  QCoreApplication::processEvents();
  if (!QApplication::activeWindow()) QApplication::setActiveWindow(window);
}

bool PLT_TestModalWindowOpen() { return QApplication::activeModalWidget() != nullptr; }

std::vector<std::u16string> PLT_TestModalWindowTexts() {
  std::vector<std::u16string> texts;
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return texts;
  if (!modal->windowTitle().isEmpty()) texts.push_back(modal->windowTitle().toStdU16String());
  for (QWidget* w : modal->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(modal)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
      texts.push_back(button->text().toStdU16String());
    else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
      texts.push_back(label->text().toStdU16String());
    if (auto* button = qobject_cast<QToolButton*>(w); button && !button->toolTip().isEmpty())
      texts.push_back(button->toolTip().toStdU16String());
  }
  // The entries of its context menus.
  for (QAction* action : modal->findChildren<QAction*>())
    if (!action->text().isEmpty()) texts.push_back(action->text().toStdU16String());
  return texts;
}

void PLT_TestClose(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  QCloseEvent event;
  QApplication::sendEvent(rec->outer, &event);
}

void PLT_TestDesktopDrop(HWND hwnd, const char16_t* const* names, int count, int x, int y) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return;
  // What the file manager hands over: a list of file addresses.
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (int i = 0; i < count; ++i) urls << QUrl::fromLocalFile(QString::fromUtf16(names[i]));
  data->setUrls(urls);
  QWidget* receiver = InputWidgetOf(rec);
  QPointF at = receiver->mapFromGlobal(rec->client->mapToGlobal(QPointF(x, y)));
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(receiver, &enter);
  if (enter.isAccepted()) {
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
  }
  delete data;
}

void PLT_TestDropFiles(HWND hwnd, const char16_t* const* names, int count, int x, int y) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->acceptFiles || count <= 0) return;
  auto drop = std::make_unique<DropRecord>();
  for (int i = 0; i < count; ++i) drop->names.push_back(names[i] ? names[i] : u"");
  drop->point = POINT{x, y};
  uintptr_t id = gNextDrop++;
  gDrops.emplace(id, std::move(drop));
  Queue(hwnd, WM_DROPFILES, WPARAM(id), 0);
}
