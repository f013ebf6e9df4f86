// PLT_Loop: the primitives of the program's own main loop: the message queue (window
// input and posted messages), one-shot waitable timers, the wait for either, the tick
// count with its test clock, and sleeping.
#pragma once

#include <functional>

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
// key-down of F1 also sends WM_HELP to its window, as the window system does. Messages
// sent by other threads run first, and with nothing queued the window system's pending
// events (input, painting) are handled and looked at again, so that a loop of PeekMessage
// and DispatchMessage keeps the windows alive. (Not while a window paints.)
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

// ---- Modal loops and waiting -------------------------------------------------------------
// Message boxes, file dialogs, popup menus and drag tracking run a modal loop of the
// layer's own: it handles the window system's events, dispatches every queued message
// (the window system holds the input of the windows the modal window disables), runs
// messages sent by other threads, and every 50 ms calls the modal tick hook. The toolkit
// sets the hook to the host tick, so timers, logs and progress keep running while a
// modal window is up (a tick already running ignores the call). A WM_QUIT seen meanwhile
// is posted again when the loop ends.
using PLT_ModalTickHook = bool (*)();
void PLT_SetModalTickHook(PLT_ModalTickHook hook);
// Runs such a loop on the GUI thread until done() is true, or until the program is ending
// (PLT_IsEndRequested): then it returns at its next pass, within its 50 ms tick, and the
// caller closes its window unanswered.
void PLT_RunModalLoop(const std::function<bool()>& done);
// The program is ending (a termination signal came): every modal loop returns, and no
// message box, file dialog or popup menu opens any more, so that nothing held open keeps
// the program from its end. The hook is asked on the GUI thread at every pass of a modal
// loop; null (the default) never ends them.
using PLT_EndRequestHook = bool (*)();
void PLT_SetEndRequestHook(PLT_EndRequestHook hook);
bool PLT_IsEndRequested();
// The wait of a GUI thread that stops a worker (installed by PLT_Initialize as the core's
// wait hook): dispatches messages until finished(); PLT_WakeWait (the wake hook) ends the
// current wait at once.
void PLT_PumpUntil(const std::function<bool()>& finished);
void PLT_WakeWait();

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
