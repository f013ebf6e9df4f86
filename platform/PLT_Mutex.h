// PLT_Mutex: named instance locks, the program's guard against running too often. A named
// mutex is a lock file in the user's private runtime folder, locked with flock: the kernel
// drops the lock when the process ends, however it ends, so a crashed instance frees its name.
//
// The private runtime folder is $XDG_RUNTIME_DIR when that is a real folder of the user's
// without rights for others; else "zek-runtime-<uid>" in the system's temporary folder
// ($TMPDIR, else /tmp), made with mode 0700 and checked after it is made; when that name is
// not the user's private folder (another user or a link took it first), "zek-runtime" in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made and checked the same way.
//
// Usage (the instance guard):
//   HANDLE h = CreateMutex(nullptr, FALSE, "ZEK CANopen_7");
//   if (h && GetLastError() == ERROR_ALREADY_EXISTS) { CloseHandle(h); /* next name */ }
//   // else: keep h open for the life of the process
// Within one process a name taken already exists as well. The name is one file name:
// '/', '\' and control characters become '_', a leading '.' too.
#pragma once

#include <string>

#include "platform/PLT_Types.h"

constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// A handle in every case but a failure (null with ERROR_ACCESS_DENIED when no private
// runtime folder can be had or the lock file cannot be made, PLT_LockProblem says why;
// ERROR_INVALID_PARAMETER without a name); GetLastError() is ERROR_ALREADY_EXISTS when
// another holder has the name, else 0. CloseHandle releases it.
HANDLE CreateMutex(void* security, BOOL initialOwner, const char* name);
// Why the last lock (or the private runtime folder) could not be had: the folder or file and
// the system's reason, "/tmp/zek-runtime-1000: belongs to another user".
std::string PLT_LockProblem();

// The user's private runtime folder as described above; empty when none can be had
// (PLT_LockProblem says why). Other private files of the program (the summary pages) go
// there.
std::string PLT_PrivateRuntimeFolder();
// Creates the folder with mode 0700 when it is missing; true when it then is a real folder
// (not a symbolic link) owned by the user without rights for others.
bool PLT_MakePrivateFolder(const std::string& path);

// ---- Test hooks ----
// The folder the locks are made in (null: from the environment as above).
void PLT_SetLockFolder(const char* folder);
