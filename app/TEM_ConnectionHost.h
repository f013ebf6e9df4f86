// TEM_ConnectionHost: what the shell keeps about the connection plug-ins in Connections/ beside
// the program: one record per plug-in found, and the choice the Select connection view makes
// among them. The loaded plug-in (its entry points in TEM_ConnectionApi) and its open
// connection are objects of the module client (client/PluginLibrary.h,
// client/ModuleConnection.h) that the workers hold as long as they use them; the plug-in's
// executor makes every call into it. The operations themselves are TEM_Application's
// (TEM_ConnectionHost.cpp): listing, selecting, connecting and closing, the watchdog, the
// settings block, and the plug-in's page in the set-up view. Every call into the plug-in is
// bounded in time.
#pragma once

#include <cstdint>

#include "core/DYX_Path.h"
#include "client/ModuleConnection.h"
#include "client/PluginLibrary.h"
#include "plugins/tem_connection.h"

class TEM_Application;

// The folder beside the program that holds the plug-ins, and the file pattern listed there.
inline constexpr const char* TEM_ConnectionsFolder = "Connections/";
inline constexpr const char* TEM_ConnectionsPattern = "Connections/*.so";

// A send over a plug-in that exports only the older send entry point fails with this; the code
// has no text of its own.
inline constexpr uint32_t TEM_ErrNoSendEntryPoint = kModuleErrNoSendEntryPoint;

// How long a call into a plug-in may take (its listing, initialisation, settings block,
// language, periodic update, closing and shut-down, and each send or poll of an exchange):
// one that has not returned by then passes the plug-in over as broken for the rest of the run
// (it stays loaded, since its call may still run).
inline constexpr uint32_t TEM_PluginCallTimeoutMs = kPluginCallLimitMs;
// Connecting may take a while (a link to set up): TEM_OpenConnection is given longer, the
// windows alive meanwhile.
inline constexpr uint32_t TEM_PluginOpenTimeoutMs = 30000;

// The flags handed to TEM_SetDebugFlags when the program was started with "/COMLOG", and the
// log file's name in the program's folder under the user's documents folder.
inline constexpr uint32_t TEM_ComLogFlags = 6;
inline constexpr const char* TEM_ComLogSwitch = "/COMLOG";
inline constexpr const char16_t* TEM_ComLogFolder = DYX_ProductFolder;
inline constexpr const char16_t* TEM_ComLogFileName = u"_comlog.txt";

// One plug-in found by the listing.
struct TEM_ConnectionInfo {
  char16_t myName[TEM_CONNECTION_NAME_CHARS] = {};  // display name as the plug-in reports it
  char myId[TEM_CONNECTION_ID_CHARS] = {};          // identifier, compared exactly
  char myPath[512] = {};                            // "Connections/" and the file name
};

// Whether the command line holds "/COMLOG" anywhere, exactly in that case.
bool TEM_WantsComLog(const char* commandLine);
// The process's full command line: its arguments joined by single spaces (empty when it
// cannot be read).
const char* TEM_ProcessCommandLine();
// Test hook: a command line to use in place of the process's; null restores it.
void TEM_SetProcessCommandLineForTest(const char* commandLine);

// The Select connection view's choice among the listed plug-ins (rows in listing order): the
// row selected when the view opened and the row its configure button loaded. Each operation
// returns false with the last error set; the view shows it.
struct TEM_ConnectionChoice {
  // Remembers the row of the selected plug-in as the initial row (-1: none) and returns it.
  int32_t Begin(TEM_Application* application);
  // OK: the row's plug-in becomes the selected one (the one loaded already: its settings
  // block is stored).
  bool Ok(TEM_Application* application, int32_t row);
  // Configure: the row is remembered as configured, its plug-in selected, and its page shown
  // in the set-up view.
  bool Configure(TEM_Application* application, int32_t row);
  // Cancel: after a configure of another row, the plug-in of the initial row is loaded again.
  bool Cancel(TEM_Application* application);

  int32_t myInitialIndex = -1;
  int32_t myConfiguredIndex = -1;
};
