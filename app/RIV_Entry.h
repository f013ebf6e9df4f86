// RIV_Entry: the program's skeleton: the instance guard, the start-up in its order with its
// failure paths, the main window, the 50 ms main loop, the window procedure of the main
// window and the view frames, and the shut-down in its order. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/RIV_ApplicationHost.h"
#include "platform/PLT_Types.h"

// The process exit code when eight instances run already.
inline constexpr int RIV_TooManyInstancesExitCode = -1;
// The number of instances that may run at once, and the base of their guard names.
inline constexpr int RIV_MaxInstances = 8;
inline constexpr const char* RIV_InstanceGuardName = "ZEK CANopen";

// The whole run: the instance guard, InitApplication, the main loop, the settings written,
// ShutdownApplication. commandLine: the arguments after the program's name, as one line.
// Returns the process exit code: WM_QUIT's code, -1 with too many instances or without an
// instance lock, else the last error of a failed start-up (after "Unable to initialize the
// application!").
int RIV_WinMain(const char* commandLine, RIV_ApplicationFactory factory);
// Takes the first free name of "ZEK CANopen_7" down to "ZEK CANopen_0" and keeps it for
// the life of the process; false when all eight are taken, or when a lock could not be made
// at all: then *problem (when given) says why, the folder or file and the system's reason.
bool RIV_AcquireInstanceGuard(std::string* problem = nullptr);
// The message when the instance lock cannot be made (the problem follows it).
inline constexpr const char16_t* RIV_LockFailureText = u"Unable to create the instance lock: ";
// SIGTERM and SIGHUP (a logout, a shutdown, a closed terminal) end the program as Exit does,
// without the question about unsaved changes, whatever box, file dialog or menu is open (it
// closes unanswered): the project file stays as last saved, unsaved changes go into a
// recovery copy that the next start offers, the settings are written. RIV_WinMain catches
// them; the host tick takes the request.
void RIV_CatchEndSignals();
// The signal caught since the last call (0: none), taken: the host tick asks once per pass.
int RIV_TakeEndSignal();
// The signal that asked the program to end, kept (0: none).
int RIV_EndSignal();
// Start-up: 1 run, 0 failed (the caller shows the message), -1 end without a message. Once
// the main window is shown, a recovery copy left by an end by a signal is offered.
int InitApplication(const char* commandLine);
// The main window of the main view at its saved place (else centred, 800 x 600), the main
// view set up in it, shown. False: RIV_LOC_ERR_FAILED_WINDOWS_INIT or the set-up's error.
bool CreateMainWindow();
// Closes the open views, deletes the application, releases the framework.
void ShutdownApplication();
// Waits for input or the 50 ms timer and runs the host tick, until WM_QUIT; its code.
int DYX_RunMessageLoop();
// One pass of that loop after its wait: with input, every queued message is handled (WM_QUIT
// ends the pass: true, its code in *code); then the host tick, unless every message handled
// was WM_PAINT (*ticked false). Without input (the timer fired) only the tick runs.
bool DYX_RunMessageLoopPass(bool input, int* code, bool* ticked);
// The procedure of the class "ZekStandaloneBaseWindow" (main window and view frames).
LRESULT StandaloneWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The first dropped name that is a project file ("x.kvt", 5 to 511 characters, the
// extension in any case) into name (512 units); its index, or -1 when there is none.
int RIV_FirstProjectFileOfDrop(HDROP drop, char16_t* name);
