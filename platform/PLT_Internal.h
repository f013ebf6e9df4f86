// PLT_Internal: what the platform layer's own files share: the window records behind
// the handles, the message queue, and the Qt widgets. Included only by platform/*.cpp.
#pragma once

#include <QColor>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

class PLT_ClientWidget;
class PLT_FrameWidget;

struct PLT_ClassRecord {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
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
};

// GUI thread only: the record of a live window, null for a destroyed or unknown handle.
PLT_WindowRecord* PLT_FindWindow(HWND hwnd);
// The handle of the window whose widget (client or frame) this is, null for others.
HWND PLT_HandleOfWidget(const QWidget* widget);
// Appends a message to the queue and wakes the GUI thread. Any thread.
void PLT_QueueMessage(const MSG& msg);
// The window under the pointer, whose cursor SetCursor changes.
void PLT_SetCursorWindow(HWND hwnd);
// Removes every queued message for a window (it was destroyed).
void PLT_DropMessagesFor(HWND hwnd);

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
  void HandleMouse(QMouseEvent* event, bool press, bool doubleClick);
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

// Shared handlers of the outer widget of a top-level window.
void PLT_OnTopLevelClose(HWND hwnd, QCloseEvent* event);
void PLT_OnActivationChange(HWND hwnd, QWidget* widget);
void PLT_OnOuterResized(HWND hwnd);
void PLT_LayoutFrame(PLT_WindowRecord* rec);
void PLT_DrawFrameEdge(PLT_WindowRecord* rec, QPainter& painter);
