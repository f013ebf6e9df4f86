// PLT_Loop: the primitives of the program's own main loop: the message queue (window
// input and posted messages), one-shot waitable timers, the wait for either, the tick
// count with its test clock, and sleeping.
#pragma once

#include "platform/PLT_Types.h"

// Creates the application object of the window system. Call once on the GUI thread before
// any window; argc/argv must outlive the layer. Without a display set, tests use offscreen.
bool PLT_Initialize(int& argc, char** argv);
bool PLT_IsGuiThread();

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
// MsgWaitForMultipleObjects wake masks and results.
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

// Takes the first queued message (window input or posted) for any window. Removing a
// key-down of F1 also sends WM_HELP to its window, as the window system does.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);
// Keys carry their WM_CHAR already (queued with the key-down); kept for the loop's shape.
BOOL TranslateMessage(const MSG* msg);
// Hands the message to its window's procedure; a destroyed window's message is dropped.
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_QUIT with the exit code as wParam.
void PostQuitMessage(int exitCode);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Waitable timer: a one-shot timer armed with a relative due time in 100 ns units
// (negative, as -500000 for 50 ms). Auto-reset: a satisfied wait clears it.
HANDLE CreateWaitableTimer(void* security, BOOL manualReset, const char16_t* name);
BOOL SetWaitableTimer(HANDLE timer, const int64_t* dueTime, LONG period, void* completion,
                      void* arg, BOOL resume);
BOOL CloseHandle(HANDLE handle);

// Waits until a handle (a timer) is signalled, or input arrives (window-system input or a
// posted message, when the mask has any bit), or the time-out. Qt's own housekeeping
// (painting, layout, timers of widgets) runs inside the wait and never counts as input.
// Returns WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + count for input, WAIT_TIMEOUT.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask);

// Milliseconds since an arbitrary start, wrapping at 2^32. Reads the test clock when set.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// The system version the toolkit asks for: 6.1, a version with visual styles and the
// newer list look, which the layer draws with the desktop's style.
struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
};
BOOL GetVersionEx(OSVERSIONINFO* info);

// ---- Test hooks ----
// Replaces the tick count by a test clock starting at `start` (true) or back to real time.
void PLT_SetTestClock(bool enabled, DWORD start = 1000);
void PLT_AdvanceTestClock(DWORD milliseconds);
// Runs the window system's pending work (painting, deferred deletes) without waiting.
void PLT_ProcessPending();
