// PLT_Hooks: the GUI thread's hooks. A message hook (WH_CALLWNDPROC) sees every message
// sent to a window of the thread before its procedure does; a mouse hook (WH_MOUSE) sees
// every mouse button and move of the program before any window does, wherever it lands
// (a window of ours, a message box, a file dialog), which is how a popup panel closes on
// a click outside it. Hooks are for the GUI thread only; the latest installed runs first.
#pragma once

#include "platform/PLT_Types.h"

using HHOOK = struct PLT_HookTag*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_MOUSE = 7;
constexpr int HC_ACTION = 0;

// WH_CALLWNDPROC: lParam points at this; wParam is nonzero for a message sent by this
// thread. Messages dispatched from the queue are not sent and are not seen.
struct CWPSTRUCT {
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};

// WH_MOUSE: wParam is the mouse message (WM_LBUTTONDOWN ...; WM_NCLBUTTONDOWN and the
// like over a window frame where the window system reports it), lParam points at this.
// A hook that returns nonzero throws the input away.
struct MOUSEHOOKSTRUCT {
  POINT pt;                  // screen coordinates
  HWND hwnd = nullptr;       // the window of ours under the point, null over any other
  UINT wHitTestCode = 0;     // HTCLIENT inside a client area, HTNOWHERE elsewhere
  uintptr_t dwExtraInfo = 0;
};

constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCAPTION = 2;

// The thread id of the calling thread, as hooks and thread messages take it.
DWORD GetCurrentThreadId();

// Installs a hook for the GUI thread (threadId its id, or 0 from the GUI thread itself);
// null with ERROR_INVALID_PARAMETER for another kind or thread.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Hands the call to the next (earlier installed) hook of the same kind; 0 without one.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
