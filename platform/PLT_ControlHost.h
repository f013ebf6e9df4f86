// PLT_ControlHost: how a layer window hosts a Qt control (the edit, tree, tab, header and
// progress bar classes). Included only by platform/*.cpp.
//
// A control window is an ordinary window record whose client widget holds the Qt control
// (filling it); its class procedure is the control's own, which callers may subclass with
// SetWindowLongPtr(GWLP_WNDPROC) and reach with CallWindowProc, as with any window.
//
// Input: the Qt control never takes a key or mouse event straight from the window system.
// An event filter turns each into the layer's queued messages (WM_KEYDOWN, WM_CHAR,
// WM_KEYUP, WM_LBUTTONDOWN, ...) for the focus window (keys) or the window under the
// pointer (mouse), keeping a copy of the event with the message. When the message is
// dispatched and reaches the control's own procedure (through every subclass), that
// procedure hands the kept event to the Qt control (PLT_DeliverInput). A subclass that does
// not pass a message on withholds it: the control never sees that key or click. Key-downs
// reach the control without their text; the text comes with WM_CHAR, so a withheld
// WM_CHAR types nothing. Messages posted by code (no kept event) are made into events.
//
// Focus: the layer's focus decides. SetFocus on a control window gives Qt's focus to the
// control; the Qt control never takes the focus by itself (no focus policy), and a click
// into it reaches its procedure, which sets the layer's focus as the platform's controls do.
//
// Notifications go to the parent window as WM_COMMAND (PLT_ControlCommand) or WM_NOTIFY
// (PLT_ControlNotify), sent at once from inside the Qt handler that noticed the change.
#pragma once

#include <QEvent>
#include <QWidget>

#include "platform/PLT_Internal.h"

// Hosts the control in the window's client widget (filling it) and installs the input
// filter on it and on inputWidget (the widget that receives the mouse, an item view's
// viewport; null: the control itself).
void PLT_HostControl(PLT_WindowRecord* rec, QWidget* control, QWidget* inputWidget);

// Hands the input event behind the message being dispatched (or, for a message posted by
// code, one made from it) to the window's Qt control. True when an event was delivered.
bool PLT_DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What every control procedure does with the messages it leaves alone: input goes to the
// Qt control, focus, enabling, fonts, texts and redrawing are applied to it; the rest is
// DefWindowProc's.
LRESULT PLT_ControlDefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND (the control's id, code) to the parent; nothing without one.
void PLT_ControlCommand(HWND hwnd, WORD code);
// Fills the header's window, id and code and sends WM_NOTIFY to the parent; 0 without one.
LRESULT PLT_ControlNotify(HWND hwnd, UINT code, NMHDR* header);

// The state of the control of a window, of the given type; null for another window.
template <typename T>
T* PLT_ControlStateOf(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec ? dynamic_cast<T*>(rec->controlState.get()) : nullptr;
}

// ---- Input events kept with their messages ----------------------------------------------
// Keeps a copy of a window-system event for the message about to be queued; the id goes
// into the message's lPrivate. GUI thread only.
DWORD PLT_KeepInputEvent(const QEvent* event, QWidget* receiver);
// Drops the event kept for a message that will not be dispatched (0: nothing).
void PLT_ForgetInputEvent(DWORD id);
// The message being dispatched now on this thread (innermost), null outside dispatch.
const MSG* PLT_DispatchingMessage();
// Dispatch keeps the message it hands to a procedure here (a stack: dispatch may nest).
void PLT_BeginDispatch(const MSG* msg);
void PLT_EndDispatch(const MSG* msg);
// True while the layer itself hands an event to a Qt control (the filter lets it pass).
bool PLT_IsDeliveringInput();

// The layer's control classes, registered by PLT_RegisterSystemClasses.
void PLT_RegisterHeaderClass();
void PLT_RegisterProgressClass();
void PLT_RegisterEditClass();
void PLT_RegisterTreeClass();
void PLT_RegisterTabClass();

// The font of a font handle (the message font for null or an unknown handle).
QFont PLT_QFontOf(HFONT font);
