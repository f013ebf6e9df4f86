// DYX_Path: the program's folder, absolute and special-folder paths, folder creation,
// splitting paths, existence tests, sorted folder listings, deleting files and opening a
// document with the desktop's opener.
//
// Paths use '/'; '\' is accepted on input and turned into '/'. A path is absolute when it
// begins with '/'. Every path holds at most 511 characters: composing a longer one fails,
// plain copies are cut.
#pragma once

#include <cstdint>
#include <string>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

// Units of a path buffer: 511 characters and the terminator.
inline constexpr int DYX_PathCapacity = 512;

// The program's own folder under each of the user's special folders (documents,
// configuration, data): settings.dat, default.lng, the repository, exports and logs live in
// it. A literal, so that sub-folders can be written beside it (DYX_PRODUCT_FOLDER u"/Export").
#define DYX_PRODUCT_FOLDER u"Tarvo/ZEK CANopen"
inline constexpr const char16_t* DYX_ProductFolder = DYX_PRODUCT_FOLDER;
// The program's version, as the About view and the project summary show it, and as the
// records the program keeps about its files name the version that wrote them.
inline constexpr const char16_t* DYX_ProductVersion = u"1.3.1.3";

// The program's folder with a trailing '/', UTF-8; set once at start-up.
extern char DYX_BaseDirectory[DYX_PathCapacity];

// Result buffers of the path operations, one pair per thread. The next call that uses the
// same buffer overwrites the result: copy it at once.
extern thread_local char DYX_PathBufferA[DYX_PathCapacity];
extern thread_local char16_t DYX_PathBufferW[DYX_PathCapacity];

// The folders a file can be named in. The sub-folder of the application inside them is
// built by the callers.
enum DYX_SpecialFolderType : uint32_t {
  DYX_FOLDER_BASE = 0,               // the program's folder
  DYX_FOLDER_COMMON_APPDATA = 1,     // $XDG_DATA_HOME, else ~/.local/share
  DYX_FOLDER_LOCAL_APPDATA = 2,      // $XDG_CONFIG_HOME, else ~/.config
  DYX_FOLDER_COMMON_DOCUMENTS = 3,   // $XDG_DOCUMENTS_DIR, else user-dirs.dirs, else ~/Documents
  DYX_FOLDER_DOCUMENTS = 4,          // $XDG_DOCUMENTS_DIR, else user-dirs.dirs, else ~/Documents
};

// One listing entry.
struct DYX_DirectoryEntryW {
  DYX_String myName;           // the name inside the folder
  uint8_t myIsDirectory = 0;   // 1 for a folder
  uint64_t mySize = 0;         // bytes
};
struct DYX_DirectoryEntryA {
  DYX_AsciiString myName;      // UTF-8
  uint8_t myIsDirectory = 0;
  uint64_t mySize = 0;
};

// A listing owns its entries; it deletes them when it is listed again or destroyed.
struct DYX_DirectoryListingW : DYX_GrowingArray<DYX_DirectoryEntryW*, 64> {
  ~DYX_DirectoryListingW() { DeleteAll(); }
};
struct DYX_DirectoryListingA : DYX_GrowingArray<DYX_DirectoryEntryA*, 64> {
  ~DYX_DirectoryListingA() { DeleteAll(); }
};

// Opens a file for reading without ever waiting on it: the file is opened non-blocking
// and anything but a regular file (a named pipe, a device, a socket, a folder) is refused,
// since opening a pipe for reading blocks until a writer comes. The descriptor (close on
// exec, blocking again), or -1 with errno set (EISDIR for a folder, DYX_NotRegularFileError
// for any other file that is not regular).
// Records no error: callers report the failure with the file's name.
int DYX_OpenRegularFile(const char* path);

// Copies the folder and appends '/' unless it is empty or already ends in a separator.
// 510 bytes or more: RIV_LOC_ERR_PATH_TOO_COMPLEX, false.
bool DYX_SetBaseDirectory(const char* folder);
// Sets the base directory to the folder of the running program (from /proc/self/exe).
bool DYX_InitBaseDirectory();

// The path made absolute: a path beginning with '/' stays, any other goes behind the base
// directory; an empty path gives the base directory. Result in the path buffer, or null
// with RIV_LOC_ERR_PATH_TOO_COMPLEX when it would exceed 511 characters.
const char* DYX_AbsolutePathA(const char* path);
const char16_t* DYX_AbsolutePathW(const char16_t* path);

// The folder (without a trailing '/') in DYX_PathBufferA; DYX_FOLDER_BASE gives the base
// directory. A type above 4: RIV_LOC_ERR_INTERNAL, null. A folder that cannot be
// determined gives the base directory.
const char* DYX_SpecialFolderPathA(DYX_SpecialFolderType type);
// folder + "/" + sub-folder + "/" + file name in DYX_PathBufferW; an empty (or null)
// sub-folder or file name adds neither it nor its '/'. Over 511 characters:
// RIV_LOC_ERR_PATH_TOO_COMPLEX, null. A folder that cannot be determined gives
// DYX_AbsolutePathW(file name).
const char16_t* DYX_SpecialFolderFilePathW(DYX_SpecialFolderType type, const char16_t* subFolder,
                                           const char16_t* fileName);
// Creates the special folder and every missing folder of the sub-folder below it;
// returns folder + "/" + sub-folder in DYX_PathBufferW, or null.
const char16_t* DYX_CreateSpecialFolderPath(DYX_SpecialFolderType type, const char16_t* subFolder);
// Creates the missing folders of the relative path below the parent (which must exist;
// null means none), one component at a time; with lastIsFile the last component is
// left alone.
bool DYX_CreateDirectories(const char16_t* parent, const char16_t* relativePath, bool lastIsFile);

// Existence tests; a miss records RIV_LOC_ERR_NOT_FOUND with the path, without a log line.
bool DYX_DirectoryExists(const char16_t* path);
bool DYX_FileExists(const char16_t* path);
// Deletes a file; with clearReadOnly it is made writable first. Failure:
// RIV_LOC_ERR_FAILED_TO_READ_FILE, false.
bool DYX_DeleteFile(const char16_t* path, bool clearReadOnly);

// The path (cut at 511 characters) up to its last separator, the separator removed, in the
// path buffer; empty when there is none.
const char* DYX_DirectoryPartA(const char* path);
const char16_t* DYX_DirectoryPartW(const char16_t* path);
// Pointer into the path just behind its last separator; the whole path when it has none.
const char16_t* DYX_FileNamePart(const char16_t* path);
// Pointer behind the last dot of the file name; the end of the text when the name has no
// dot other than a leading one.
const char16_t* DYX_ExtensionPart(const char16_t* path);
// True when the path's extension (given without the dot, "eds") matches, without regard
// to case: "x.EDS" has the extension "eds".
bool DYX_HasExtension(const char16_t* path, const char16_t* extension);

// Fills the listing with the entries of folder + "/" + wildcard ('*' and '?', matched
// without regard to case) except "." and "..": files first, then folders, each by name
// without regard to case. No match: empty, true. A folder that cannot be read:
// RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, false.
bool DYX_ListDirectoryA(DYX_DirectoryListingA* listing, const char* pattern);
bool DYX_ListDirectoryW(DYX_DirectoryListingW* listing, const char16_t* pattern);
// Sort comparators (DYX_SortCompareFunction form): a and b point at listing slots (entry
// pointers). With flag 2 files sort before folders; names compare without regard to case.
int DYX_CompareDirEntryA(const void* a, const void* b, int flags);
int DYX_CompareDirEntryW(const void* a, const void* b, int flags);

// Opens a file or address with the desktop's opener (xdg-open, started without a shell).
// True when the opener was started; false with RIV_LOC_ERR_FAILED_TO_OPEN_FILE and the
// system's reason when there is none. An opener that ends with a failure later is noted for
// DYX_TakeFailedShellOpen.
bool DYX_ShellOpen(const char16_t* target);
// The target of an opener that ended with a failure, oldest first; false when there is none.
bool DYX_TakeFailedShellOpen(std::u16string* target);
// How many openers DYX_ShellOpen has started so far, and how many of them still run (an
// opener may look for a program for seconds before it fails).
struct DYX_ShellOpenerCounts {
  uint64_t myStarted = 0;
  int myRunning = 0;
};
DYX_ShellOpenerCounts DYX_GetShellOpenerCounts();
// Test hook: waits until every opener started has ended.
void DYX_WaitForShellOpeners();
// Test hook: when set, DYX_ShellOpen calls it instead of starting the opener and returns
// its result. Null restores the opener.
using DYX_ShellOpenHook = bool (*)(const char16_t* target);
void DYX_SetShellOpenHook(DYX_ShellOpenHook hook);

// Copies at most 511 bytes of the path into DYX_PathBufferA and zero-fills the rest.
const char* DYX_CopyPathA(const char* path);

// Makes a name read from outside (a file, a description, a language table) one harmless
// path component: '/', '\', control characters and DEL become '_', leading dots go, and an
// empty result becomes "_". Out of memory: false (reported).
bool DYX_MakeSafeFileName(DYX_String* name);
