// PLT_Internal: what the platform layer's own files share: the window records behind
// the handles, the message queue, and the Qt widgets. Included only by platform/*.cpp.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

class PLT_ClientWidget;
class PLT_FrameWidget;
class QDropEvent;
class QKeyEvent;
class QAbstractScrollArea;
class QMenuBar;
class QMouseEvent;
class QWheelEvent;
struct PLT_WindowRecord;

// Makes the Qt control of a control class's window inside its client widget (see
// PLT_ControlHost.h); false fails the creation.
using PLT_ControlFactory = bool (*)(PLT_WindowRecord* rec, const CREATESTRUCT& cs);

struct PLT_ClassRecord {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  PLT_ControlFactory factory = nullptr;  // the layer's own control classes only
  bool system = false;                   // a class of the layer's own, never unregistered
};

// What a control keeps beside its window record; deleted with the window.
struct PLT_ControlState {
  virtual ~PLT_ControlState() = default;
  bool ownContextMenu = false;  // the Qt control shows its own context menu (the edit's)
};

struct PLT_ScrollState {
  QScrollBar* bar = nullptr;  // null when the window has no such bar
  SCROLLINFO info;
  bool shown = false;
};

struct PLT_WindowRecord {
  HWND handle = nullptr;
  PLT_ClassRecord cls;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // the parent of a child window, the owner of a top-level one
  std::vector<HWND> children;
  std::vector<const QWidget*> mappedWidgets;  // widgets PLT_MapWidget tied to this window
  std::u16string text;
  // The outer widget holds the frame (client edge, border, scroll bars) around the client
  // widget; a window without a frame has outer == client.
  QWidget* outer = nullptr;
  PLT_ClientWidget* client = nullptr;
  PLT_ScrollState scroll[2];  // SB_HORZ, SB_VERT
  int border = 0;             // frame thickness on each side
  QSize lastSize{-1, -1};     // the client size last reported with WM_SIZE
  bool destroying = false;
  bool acceptFiles = false;
  // While the window handles WM_PAINT: the painter over the client widget and the area.
  QPainter* painter = nullptr;
  QRect paintRect;
  // A hosted Qt control (edit, tree, tab bar, header, progress bar) fills the client
  // widget; its mouse input arrives at inputWidget (an item view's viewport).
  QWidget* control = nullptr;
  QWidget* inputWidget = nullptr;
  bool controlFills = true;  // false: the control places its Qt widget itself (tab row)
  std::unique_ptr<PLT_ControlState> controlState;
  // The menu bar of a top-level window (SetMenu), in the frame above the client area.
  HMENU menu = nullptr;
  QMenuBar* menuBar = nullptr;
  // Where a top-level window is when it is neither maximised nor minimised: its normal
  // rectangle on the screen, kept by PLT_Placement.cpp as the program and the user place it.
  // The last few changes are kept, each with whether the window system reported it: a window
  // manager may report the maximised place and size just before it reports the maximised state.
  struct NormalNote {
    QRect rect;
    bool reported = false;     // moved or sized by the user or the window manager
    bool sizedByUser = false;  // the size was the user's (or window manager's) since the program's
  };
  std::vector<NormalNote> normalNotes;
  // The program placed the window inside the work area; the first time its frame is known
  // the frame is kept inside as well (a window manager's frame is not known before).
  bool placedInWorkArea = false;
  // The window inside this top-level window that had the keyboard focus last: it gets the
  // keyboard back when the window is activated again (DefWindowProc's WM_ACTIVATE).
  HWND lastFocus = nullptr;
  bool frameChecked = false;
};

// A rectangle of the layer (right and bottom outside it) as Qt holds it, and back.
inline QRect PLT_ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT PLT_ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// GUI thread only: the record of a live window, null for a destroyed or unknown handle.
PLT_WindowRecord* PLT_FindWindow(HWND hwnd);
// The handle of the window whose widget (client, frame or hosted control) this is, null
// for others.
HWND PLT_HandleOfWidget(const QWidget* widget);
// Names a widget as part of a window (its hosted control, an item view's viewport).
void PLT_MapWidget(const QWidget* widget, HWND hwnd);
void PLT_MapWidget(PLT_WindowRecord* rec, const QWidget* widget);
// Registers one of the layer's own classes (system class, with a control factory).
ATOM PLT_RegisterSystemClass(const WNDCLASSEX& wc, PLT_ControlFactory factory);
// Appends a message to the queue and wakes the GUI thread. Any thread.
void PLT_QueueMessage(const MSG& msg);
// SendMessage from a thread other than the GUI thread: the GUI thread runs it the next
// time it waits or looks at its queue, while the caller waits for the result.
LRESULT PLT_SendFromWorker(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs work on the GUI thread while the calling worker waits (as a sent message is run).
void PLT_RunOnGuiThread(const std::function<void()>& work);
// The layer's own window classes (controls), registered once at start-up.
void PLT_RegisterSystemClasses();
// Follows the application's activation (WM_ACTIVATEAPP, held keys released).
void PLT_WatchApplication();
// A window's activation changed: the program as a whole may have gained or lost it.
void PLT_NoteApplicationActivation();
// The message hooks (SetWindowsHookEx) see every sent message first; set while any is in.
extern bool gPltSendHooks;
// Set by DispatchMessage for the one SendMessage it makes: a dispatched message is not a
// sent one, and the message hooks do not see it.
extern thread_local bool tPltDispatchSend;
void PLT_CallSendHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs queued cross-thread sends (SendMessage from a worker) on the GUI thread.
void PLT_RunIncomingSends();
// The window-system work pending on the GUI thread (input, painting), without waiting;
// skipped while a window paints (painting must not nest).
void PLT_ProcessWindowSystemEvents();
// Inside a window's WM_PAINT: painting must not start the window system's event work.
extern thread_local int tPaintDepth;
// The window under the pointer, whose cursor SetCursor changes.
void PLT_SetCursorWindow(HWND hwnd);
// Removes every queued message for a window (it was destroyed).
void PLT_DropMessagesFor(HWND hwnd);

// Window-system input made into queued messages: the client widgets' handlers and the
// hosted controls' filter share these. Keys go to the focus window, the mouse to the
// window under the pointer (or the capture); a hosted control's window keeps the event.
void PLT_KeyInput(QKeyEvent* event, QWidget* receiver);
void PLT_MouseInput(QWidget* receiver, QMouseEvent* event);
void PLT_WheelInput(QWidget* receiver, QWheelEvent* event);
// Files dropped from the desktop on a window that accepts them; true when taken.
bool PLT_DropInput(QWidget* receiver, QDropEvent* event);
int PLT_QtKeyOf(int vk);
// Every key known to be down gets its key-up queued for the focus window: a modal window
// or another program has the keyboard now and its release will not be seen.
void PLT_ReleaseHeldKeys();

// While dialogs are scripted, popup menus are too (PLT_Menu's script).
bool PLT_IsDialogScripting();
void PLT_ClearMenuScript();
// A bitmap's pixels as an image (32-bit ones with premultiplied alpha when asked).
QImage PLT_ImageOfBitmap(HBITMAP bitmap, bool premultipliedAlpha);

// CloseHandle of a named mutex: its lock is released; false for another handle.
bool PLT_CloseMutex(HANDLE handle);

// An image of an image list (null for a bad list or index).
QImage PLT_ImageListImage(struct PLT_ImageListTag* list, int index);
// The hosted control's own scroll area (a tree's), null for other windows.
QAbstractScrollArea* PLT_HostedScrollArea(PLT_WindowRecord* rec);

// The image behind an icon handle (empty for an unknown one).
QIcon PLT_QIconOf(HICON icon);
// LoadImage of a resource (no LR_LOADFROMFILE): bitmaps and icons of the resource table.
HANDLE PLT_LoadResourceImage(HINSTANCE instance, const char16_t* name, UINT type, int cx, int cy, UINT flags);
// The program's icon as the application's window icon (when its resource is there).
void PLT_SetApplicationIcon();

// The colour of a brush handle, also of a system-colour index + 1 used as class brush.
bool PLT_BrushColor(HBRUSH brush, QColor* colour);
QColor PLT_ToQColor(COLORREF c);
Qt::CursorShape PLT_CursorShape(HCURSOR cursor);
// A device context drawing with a painter that the caller owns (released with DeleteDC).
HDC PLT_CreatePainterDC(QPainter* painter, QSize size);
// The painter of a context (null when it can only measure) and its window, if any.
QPainter* PLT_PainterOf(HDC dc);
HWND PLT_WindowOf(HDC dc);

// The widget behind every window's client area: turns Qt's events into messages.
class PLT_ClientWidget : public QWidget {
 public:
  PLT_ClientWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
  HWND Handle() const { return myHandle; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  HWND myHandle;
};

// The outer widget of a window with a frame: draws the edge, holds the scroll bars.
class PLT_FrameWidget : public QWidget {
 public:
  PLT_FrameWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  HWND myHandle;
};

// Places a top-level window as the program asks: the window's own area (without the window
// manager's frame) at (x, y) on the screen, of the given size (PLT_Placement.cpp).
void PLT_PlaceTopLevel(PLT_WindowRecord* rec, int x, int y, int width, int height, bool move, bool size);
// Follows a captioned top-level window's moves, sizes, states and frame from now on.
void PLT_WatchPlacement(PLT_WindowRecord* rec);
// Qt's own words in message boxes and file dialogs from the language tables (once, at the
// start).
void PLT_TranslateQtWords();
// Puts the window manager's reports of where a window is right before Qt reads them (once,
// at the start; nothing without an X server).
void PLT_WatchWindowManagerReports();

// Shared handlers of the outer widget of a top-level window.
void PLT_OnTopLevelClose(HWND hwnd, QCloseEvent* event);
void PLT_OnActivationChange(HWND hwnd, QWidget* widget);
void PLT_OnOuterResized(HWND hwnd);
void PLT_LayoutFrame(PLT_WindowRecord* rec);
void PLT_DrawFrameEdge(PLT_WindowRecord* rec, QPainter& painter);
