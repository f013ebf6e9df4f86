// PLT_Window: window classes, windows and their procedures, messages sent and posted,
// focus, capture, placement and coordinates. One Qt widget per window underneath.
#pragma once

#include <string>
#include <vector>

#include "platform/PLT_Types.h"

// ---- Messages -------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_THEMECHANGED = 0x031A;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Mouse key-state bits (low word of a mouse message's wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return int(int16_t(HIWORD(w))); }
constexpr int GET_KEYSTATE_WPARAM(WPARAM w) { return int(LOWORD(w)); }

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states (low word of wParam).
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_MOUSEACTIVATE answers.
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// WM_NCHITTEST answers.
constexpr LRESULT HTCLIENT = 1;

// Scroll requests (low word of WM_HSCROLL/WM_VSCROLL's wParam) and bars.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = 0x17;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// ---- Styles ---------------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;  // never takes the mouse
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_COMPOSITED = 0x02000000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Class styles. Without CS_DBLCLKS a fast second click arrives as a plain press.
constexpr UINT CS_DBLCLKS = 0x0008;

// Window long indexes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline HWND const HWND_TOP = nullptr;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_FRAME = 0x0400;

// GetAncestor kinds.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;

// ---- Virtual keys ---------------------------------------------------------------------
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F12 = 0x7B;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;
// Letters and digits are their ASCII capitals: 'A' = 0x41, '0' = 0x30.

// ---- Window classes and windows ----------------------------------------------------------
struct WNDCLASSEX {
  UINT cbSize = sizeof(WNDCLASSEX);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;  // null: the window paints its own background (hollow)
  const char16_t* lpszMenuName = nullptr;
  const char16_t* lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const char16_t* lpszName = nullptr;
  const char16_t* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// WM_NOTIFY header; controls append their own fields after it.
struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  UINT code = 0;
};

constexpr int HELPINFO_WINDOW = 1;
struct HELPINFO {
  UINT cbSize = sizeof(HELPINFO);
  int iContextType = HELPINFO_WINDOW;
  int iCtrlId = 0;
  HANDLE hItemHandle = nullptr;
  uintptr_t dwContextId = 0;
  POINT MousePos;  // screen coordinates
};

// Refuses a name already registered (ERROR_CLASS_ALREADY_EXISTS), returns 0 then.
ATOM RegisterClassEx(const WNDCLASSEX* wc);
BOOL UnregisterClass(const char16_t* className, HINSTANCE instance);
// The toolkit's numbering: registers "<base>_<n>" for n = 1, 2, ... until a name is free,
// writes the name into nameOut (size units) and returns the atom; 0 on any other failure.
ATOM PLT_RegisterClassNumbered(WNDCLASSEX wc, const char16_t* baseName, char16_t* nameOut,
                               int size);

HWND CreateWindowEx(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once. From another thread, the GUI thread runs it the
// next time it waits or looks at its queue (modal loops included) while the caller waits.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message for the GUI thread; any thread. A null window is a thread message.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// GWLP_WNDPROC replaces the procedure (subclassing) and returns the previous one.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline WNDPROC PLT_AsProc(LONG_PTR v) { return reinterpret_cast<WNDPROC>(v); }
inline LONG_PTR PLT_FromProc(WNDPROC p) { return reinterpret_cast<LONG_PTR>(p); }

BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Screen coordinates of the whole window, frame included.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT kind);
HWND WindowFromPoint(POINT screenPoint);
// Through WM_SETTEXT and WM_GETTEXT, so a control answers with its own text.
BOOL SetWindowText(HWND hwnd, const char16_t* text);
// Copies at most size-1 units and terminates; returns the length copied.
int GetWindowText(HWND hwnd, char16_t* text, int size);
int GetWindowTextLength(HWND hwnd);

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);

// Focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new, both sent at once.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Window scroll bars (WS_HSCROLL / WS_VSCROLL). A bar whose range fits in its page hides
// (or, with SIF_DISABLENOSCROLL, shows disabled); the client area changes size with it.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);

// Key state: the high bit (negative result) means down.
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);
BOOL GetCursorPos(POINT* point);
// The longest gap in milliseconds between two clicks that make a double-click.
UINT GetDoubleClickTime();

// Files dropped on a window of WS_EX_ACCEPTFILES arrive as WM_DROPFILES with an HDROP.
// Index 0xFFFFFFFF gives the count; otherwise the length copied (or needed, with no buffer).
UINT DragQueryFile(HDROP drop, UINT index, char16_t* name, UINT size);
void DragFinish(HDROP drop);
void DragAcceptFiles(HWND hwnd, BOOL accept);

// The Qt widget (a QWidget*) behind the window's client area, for code outside this layer
// that hosts widgets of its own in a window (a connection plug-in's settings page): they
// become its children and go with the window. Null for an unknown window. GUI thread.
void* PLT_ClientWidgetOf(HWND hwnd);

// ---- Test hooks: synthesized window-system input, delivered as the user's would be -----
enum PLT_TestMouseKind : int {
  PLT_TEST_MOVE,
  PLT_TEST_LEFT_DOWN,
  PLT_TEST_LEFT_UP,
  PLT_TEST_LEFT_DOUBLE,  // what the window system reports for a fast second click
  PLT_TEST_RIGHT_DOWN,
  PLT_TEST_RIGHT_UP,
  PLT_TEST_WHEEL,
};
// Point in the window's client coordinates; delta for the wheel (120 per notch).
void PLT_TestMouse(HWND hwnd, PLT_TestMouseKind kind, int x, int y, int wheelDelta = 0);
// From now on the test mouse reports its points on the screen as if the window manager had
// put every window dx, dy away from where Qt last heard it was (as a window manager's wrong
// report of a move leaves it); 0, 0 ends that.
void PLT_TestWindowsElsewhere(int dx, int dy);
// A key press or release on the focus window; text is what the key types (may be null).
void PLT_TestKey(int vk, bool down, const char16_t* text = nullptr);
// What the clipboard holds for the next paste (Ctrl+V): count characters of text, zero
// characters included.
void PLT_TestSetClipboardText(const char16_t* text, int count);
// The window whose widget has the window system's keyboard focus (where a caret shows),
// null when none of ours has it.
HWND PLT_TestKeyboardWindow();
// The user activates a top-level window of ours (null: another program, ours none).
void PLT_TestActivate(HWND hwnd);
// Whether a message box or file dialog is open (keys of PLT_TestKey go to it then).
bool PLT_TestModalWindowOpen();
// The texts the open modal window (a message box, a file dialog) shows: its title, then
// its buttons, its labels and its tool buttons' tips, in the order Qt keeps its widgets,
// then the entries of its context menus; empty without one.
std::vector<std::u16string> PLT_TestModalWindowTexts();
// A user's request to close a top-level window (the window manager's close button).
void PLT_TestClose(HWND hwnd);
// Files dragged from the desktop's file manager and dropped on the window at a client
// point, as the window system hands them over (a window that takes no files refuses).
void PLT_TestDesktopDrop(HWND hwnd, const char16_t* const* names, int count, int x, int y);
// Files dropped on the window at a client point.
void PLT_TestDropFiles(HWND hwnd, const char16_t* const* names, int count, int x, int y);
// A click on a window scroll bar: SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP
// or SB_BOTTOM as the user would ask for it.
void PLT_TestScrollClick(HWND hwnd, int bar, int request);
// Dragging the bar's thumb to a position and letting it go.
void PLT_TestScrollDrag(HWND hwnd, int bar, int position);
// How a shown top-level window is handed to the window manager.
enum PLT_TestWindowKind : int {
  PLT_TEST_WINDOW_NORMAL,
  PLT_TEST_WINDOW_DIALOG,  // kept in front of the window it is transient for
  PLT_TEST_WINDOW_POPUP,   // left alone by the window manager: no frame, no listing, no focus
};
struct PLT_TestWindowManagerHints {
  PLT_TestWindowKind kind = PLT_TEST_WINDOW_NORMAL;
  HWND transientFor = nullptr;  // the window of ours it is transient for, if any
  bool decorated = false;       // the window manager gives it a title bar and border
  bool closeButton = false;
  bool minimiseButton = false;
  bool maximiseButton = false;
  bool resizable = false;       // the user may change its size
  bool modal = false;           // modal for the window it is transient for (_NET_WM_STATE_MODAL)
};
// False for a child window, an unknown one or one never shown.
bool PLT_TestWindowManagerHintsOf(HWND hwnd, PLT_TestWindowManagerHints* hints);
// Number of live windows (tests check that nothing leaks).
int PLT_LiveWindowCount();
// Number of widgets of the window system still alive (destroyed windows' widgets go at the
// next pass of the loop).
int PLT_LiveWidgetCount();
