// DYX_Path: paths, special folders, folder creation, listings and the desktop opener on
// POSIX.
#include "core/DYX_Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"

extern char** environ;

char DYX_BaseDirectory[DYX_PathCapacity];
thread_local char DYX_PathBufferA[DYX_PathCapacity];
thread_local char16_t DYX_PathBufferW[DYX_PathCapacity];

namespace {

constexpr size_t kMaxPathLength = DYX_PathCapacity - 1;  // 511 characters

DYX_ShellOpenHook theShellOpenHook = nullptr;

template <typename C>
bool IsSeparator(C c) {
  return c == C('/') || c == C('\\');
}

template <typename C>
void FillBuffer(C* buffer, const C* text, size_t length) {
  size_t i = 0;
  for (; i < length && i < kMaxPathLength; ++i) buffer[i] = IsSeparator(text[i]) ? C('/') : text[i];
  for (; i < size_t(DYX_PathCapacity); ++i) buffer[i] = 0;
}

template <typename C>
size_t TextLength(const C* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// A wide path as the system takes it: '\' turned into '/', UTF-8.
std::string SystemPath(const char16_t* path) {
  std::u16string copy(path ? path : u"");
  for (char16_t& c : copy)
    if (c == u'\\') c = u'/';
  return DYX_ToUtf8(copy.c_str());
}

std::u16string WidePath(const char* path) {
  std::u16string wide = DYX_FromUtf8(path ? path : "");
  for (char16_t& c : wide)
    if (c == u'\\') c = u'/';
  return wide;
}

struct XdgFolder {
  const char* variable;       // the variable that names the folder
  const char* homeRelative;   // its default below $HOME
};

// Indexed by DYX_SpecialFolderType 1 to 4.
constexpr XdgFolder kXdgFolders[] = {
    {nullptr, nullptr},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
};

// The folder that $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs) gives
// the variable, from a line such as XDG_DOCUMENTS_DIR="$HOME/Dokumente": a value that
// starts with $HOME/ is taken below the home folder, an absolute one as it is; anything
// else, like a missing file or line, gives false.
bool UserDirsEntry(const char* variable, std::string* folder) {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file;
  if (config && config[0] == '/')
    file = std::string(config) + "/user-dirs.dirs";
  else if (home && home[0] == '/')
    file = std::string(home) + "/.config/user-dirs.dirs";
  else
    return false;
  int fd = DYX_OpenRegularFile(file.c_str());
  FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    return false;
  }
  const std::string key = std::string(variable) + "=";
  std::string value;
  bool found = false;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, key.c_str(), key.size()) != 0) continue;
    p += key.size();
    // The value is quoted; a backslash makes the next character plain.
    std::string text;
    bool quoted = *p == '"';
    if (quoted) ++p;
    for (; *p && *p != '\n' && !(quoted && *p == '"'); ++p) {
      if (*p == '\\' && p[1]) ++p;
      text.push_back(*p);
    }
    value = text;  // the last line for the variable counts
    found = true;
  }
  std::fclose(f);
  if (!found) return false;
  if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
    if (!home || home[0] != '/') return false;
    value = std::string(home) + value.substr(5);
  }
  if (value.empty() || value[0] != '/') return false;
  *folder = value;
  return true;
}

std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The special folder (UTF-8, no trailing '/'), or false when it cannot be determined. A
// relative value of a variable is ignored, as the XDG rules say.
bool SpecialFolder(DYX_SpecialFolderType type, std::string* folder) {
  if (type == DYX_FOLDER_BASE) {
    if (!DYX_BaseDirectory[0]) return false;
    *folder = WithoutTrailingSeparator(DYX_BaseDirectory);
    return true;
  }
  const XdgFolder& xdg = kXdgFolders[type];
  const char* value = std::getenv(xdg.variable);
  std::string documents;
  if (value && value[0] == '/') {
    *folder = WithoutTrailingSeparator(value);
  } else if (type >= DYX_FOLDER_COMMON_DOCUMENTS && UserDirsEntry(xdg.variable, &documents)) {
    *folder = WithoutTrailingSeparator(documents);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return false;
    *folder = WithoutTrailingSeparator(home) + "/" + xdg.homeRelative;
  }
  return folder->size() <= kMaxPathLength;
}

// The special folder in wide text, the base directory standing in for one that cannot be
// determined.
std::u16string SpecialFolderOrBase(DYX_SpecialFolderType type) {
  std::string folder;
  if (!SpecialFolder(type, &folder)) folder = WithoutTrailingSeparator(DYX_BaseDirectory);
  return WidePath(folder.c_str());
}

const char16_t* ReturnPathW(const std::u16string& path) {
  if (path.size() > kMaxPathLength) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return nullptr;
  }
  FillBuffer(DYX_PathBufferW, path.c_str(), path.size());
  return DYX_PathBufferW;
}

void AppendComponent(std::u16string* path, const char16_t* component) {
  if (!component || !component[0]) return;
  path->push_back(u'/');
  for (const char16_t* p = component; *p; ++p) path->push_back(IsSeparator(*p) ? u'/' : *p);
}

// The working path of DYX_CreateDirectories exists as a folder afterwards.
bool EnsureFolder(const std::u16string& path) {
  if (path.empty() || path.back() == u'/') return true;  // nothing between two separators
  std::string system = DYX_ToUtf8(path.c_str());
  struct stat st;
  if (stat(system.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (mkdir(system.c_str(), 0777) == 0) return true;
  // Another process may have created it in the meantime.
  int reason = errno;
  if (reason == EEXIST && stat(system.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, path.c_str(), reason, true);
  return false;
}

template <typename C>
C FoldCase(C c) {
  return DYX_ToLowerAscii(c);
}

// Wildcard match without regard to case: '*' any run of characters, '?' one character.
// "*.*" matches every name, with or without a dot, as users of such patterns expect.
template <typename C>
bool MatchWildcard(const C* pattern, const C* name) {
  static constexpr C kAnyDotAny[] = {C('*'), C('.'), C('*'), C(0)};
  int same = 0;
  while (same < 4 && pattern[same] == kAnyDotAny[same]) ++same;
  if (same == 4) return true;
  const C* star = nullptr;
  const C* resume = nullptr;
  while (*name) {
    if (*pattern == C('*')) {
      star = pattern++;
      resume = name;
    } else if (*pattern == C('?') || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == C('*')) ++pattern;
  return *pattern == 0;
}

bool StatEntry(int folderFd, const char* name, struct stat* st) {
  if (fstatat(folderFd, name, st, 0) == 0) return true;
  // A link whose target is gone is still listed, as the link itself.
  return fstatat(folderFd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool AssignName(DYX_String* name, const char* utf8) {
  std::u16string wide = DYX_FromUtf8(utf8);
  return name->Assign(wide.c_str(), int(wide.size()));
}
bool AssignName(DYX_AsciiString* name, const char* utf8) { return name->Assign(utf8); }

bool MatchName(const char* wildcard, const char* name) { return MatchWildcard(wildcard, name); }
bool MatchName(const char16_t* wildcard, const char* name) {
  std::u16string wide = DYX_FromUtf8(name);
  return MatchWildcard(wildcard, wide.c_str());
}

// The listing driver shared by the 8-bit and the wide form: folder and wildcard are split
// at the last '/', a pattern without one lists the current folder.
template <typename Listing, typename Entry, typename C>
bool ListDirectory(Listing* listing, const std::string& pattern, const C* wildcard,
                   DYX_SortCompareFn compare) {
  listing->DeleteAll();
  size_t slash = pattern.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    DYX_SetFileErrorA(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, pattern.c_str(), true);
    return false;
  }
  bool ok = true;
  while (struct dirent* found = readdir(dir)) {
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!MatchName(wildcard, name)) continue;
    struct stat st;
    if (!StatEntry(dirfd(dir), name, &st)) continue;  // vanished since it was read
    Entry* entry = new (std::nothrow) Entry;
    if (!entry) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      ok = false;
      break;
    }
    entry->myIsDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    entry->mySize = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    if (!AssignName(&entry->myName, name) || !listing->Append(entry)) {  // both reported
      delete entry;
      ok = false;
      break;
    }
  }
  closedir(dir);
  // Files first, then folders, each group by name without regard to case.
  listing->Sort(compare, 2);
  return ok;
}

template <typename Entry>
int CompareEntries(const void* a, const void* b, int flags) {
  const Entry* x = *static_cast<Entry* const*>(a);
  const Entry* y = *static_cast<Entry* const*>(b);
  if ((flags & 2) && x->myIsDirectory != y->myIsDirectory) return int(x->myIsDirectory) - int(y->myIsDirectory);
  return DYX_CompareNoCase(x->myName.Str(), y->myName.Str());
}

}  // namespace

int DYX_OpenRegularFile(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : DYX_NotRegularFileError;
  else {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool DYX_SetBaseDirectory(const char* folder) {
  size_t length = TextLength(folder);
  // 509 characters and the '/' appended leave room for the terminator.
  if (length >= 510) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  FillBuffer(DYX_BaseDirectory, folder ? folder : "", length);
  if (length > 0 && DYX_BaseDirectory[length - 1] != '/') DYX_BaseDirectory[length] = '/';
  return true;
}

bool DYX_InitBaseDirectory() {
  char name[DYX_PathCapacity];
  ssize_t length = readlink("/proc/self/exe", name, sizeof name);
  if (length < 0 || length > 510) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  name[length] = 0;
  char* slash = std::strrchr(name, '/');
  if (slash) slash[1] = 0;
  return DYX_SetBaseDirectory(name);
}

const char* DYX_AbsolutePathA(const char* path) {
  size_t length = TextLength(path);
  if (length > kMaxPathLength) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return nullptr;
  }
  if (length > 0 && IsSeparator(path[0])) {
    FillBuffer(DYX_PathBufferA, path, length);
    return DYX_PathBufferA;
  }
  std::string result = DYX_BaseDirectory;
  result.append(path ? path : "", length);
  if (result.size() > kMaxPathLength) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return nullptr;
  }
  FillBuffer(DYX_PathBufferA, result.c_str(), result.size());
  return DYX_PathBufferA;
}

const char16_t* DYX_AbsolutePathW(const char16_t* path) {
  size_t length = TextLength(path);
  if (length > kMaxPathLength) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return nullptr;
  }
  if (length > 0 && IsSeparator(path[0])) return ReturnPathW(std::u16string(path, length));
  // The base directory is UTF-8: it is decoded, not widened byte by byte, so a folder
  // such as /home/jürgen/ names the same folder in both forms.
  std::u16string result = WidePath(DYX_BaseDirectory);
  result.append(path ? path : u"", length);
  return ReturnPathW(result);
}

const char* DYX_SpecialFolderPathA(DYX_SpecialFolderType type) {
  if (type > DYX_FOLDER_DOCUMENTS) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  std::string folder;
  if (type == DYX_FOLDER_BASE || !SpecialFolder(type, &folder)) return DYX_CopyPathA(DYX_BaseDirectory);
  return DYX_CopyPathA(folder.c_str());
}

const char16_t* DYX_SpecialFolderFilePathW(DYX_SpecialFolderType type, const char16_t* subFolder,
                                           const char16_t* fileName) {
  if (type > DYX_FOLDER_DOCUMENTS) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  std::string folder;
  if (!SpecialFolder(type, &folder)) return DYX_AbsolutePathW(fileName);
  std::u16string path = WidePath(folder.c_str());
  AppendComponent(&path, subFolder);
  AppendComponent(&path, fileName);
  return ReturnPathW(path);
}

const char16_t* DYX_CreateSpecialFolderPath(DYX_SpecialFolderType type, const char16_t* subFolder) {
  if (type > DYX_FOLDER_DOCUMENTS) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  std::u16string folder = SpecialFolderOrBase(type);
  // A new account may lack even ~/.local/share: the folder itself is created first.
  if (!DYX_CreateDirectories(nullptr, folder.c_str(), false)) return nullptr;
  if (!DYX_CreateDirectories(folder.c_str(), subFolder, false)) return nullptr;
  AppendComponent(&folder, subFolder);
  return ReturnPathW(folder);
}

bool DYX_CreateDirectories(const char16_t* parent, const char16_t* relativePath, bool lastIsFile) {
  if (parent && !DYX_DirectoryExists(parent)) return false;
  if (!relativePath) return true;
  std::u16string working;
  if (parent) {
    for (const char16_t* p = parent; *p; ++p) working.push_back(IsSeparator(*p) ? u'/' : *p);
    if (working.back() != u'/') working.push_back(u'/');
    if (working.size() > kMaxPathLength) {
      DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
      return false;
    }
  }
  for (const char16_t* p = relativePath; *p; ++p) {
    if (working.size() >= kMaxPathLength) {
      DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
      return false;
    }
    if (IsSeparator(*p)) {
      if (!EnsureFolder(working)) return false;
      working.push_back(u'/');
    } else {
      working.push_back(*p);
    }
  }
  if (!lastIsFile && !EnsureFolder(working)) return false;
  return true;
}

bool DYX_DirectoryExists(const char16_t* path) {
  struct stat st;
  if (path && stat(SystemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, path ? path : u"", false);
  return false;
}

bool DYX_FileExists(const char16_t* path) {
  struct stat st;
  if (path && stat(SystemPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
  DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, path ? path : u"", false);
  return false;
}

bool DYX_DeleteFile(const char16_t* path, bool clearReadOnly) {
  std::string system = SystemPath(path);
  struct stat st;
  if (clearReadOnly && stat(system.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    chmod(system.c_str(), st.st_mode | S_IWUSR);
  if (!path || unlink(system.c_str()) != 0) {
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_READ_FILE, path ? path : u"", true);
    return false;
  }
  return true;
}

const char* DYX_DirectoryPartA(const char* path) {
  FillBuffer(DYX_PathBufferA, path ? path : "", TextLength(path));
  char* slash = std::strrchr(DYX_PathBufferA, '/');
  if (!slash)
    DYX_PathBufferA[0] = 0;
  else  // the root keeps its slash: "/x.eds" -> "/"
    *(slash == DYX_PathBufferA ? slash + 1 : slash) = 0;
  return DYX_PathBufferA;
}

const char16_t* DYX_DirectoryPartW(const char16_t* path) {
  FillBuffer(DYX_PathBufferW, path ? path : u"", TextLength(path));
  size_t cut = 0;
  bool found = false;
  for (size_t i = 0; DYX_PathBufferW[i]; ++i)
    if (DYX_PathBufferW[i] == u'/') {
      cut = i;
      found = true;
    }
  // The root keeps its slash: "/x.eds" -> "/"; no separator gives an empty text.
  DYX_PathBufferW[found && cut == 0 ? 1 : cut] = 0;
  return DYX_PathBufferW;
}

const char16_t* DYX_FileNamePart(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  return name;
}

const char16_t* DYX_ExtensionPart(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* name = DYX_FileNamePart(path);
  const char16_t* end = name + TextLength(name);
  // A leading dot marks a hidden name, not an extension: ".profile" has none.
  for (const char16_t* p = end; p > name + 1;)
    if (*--p == u'.') return p + 1;
  return end;
}

bool DYX_HasExtension(const char16_t* path, const char16_t* extension) {
  if (!path || !extension) return false;
  return DYX_EqualsNoCase(DYX_ExtensionPart(path), extension);
}

bool DYX_ListDirectoryA(DYX_DirectoryListingA* listing, const char* pattern) {
  std::string system(pattern ? pattern : "");
  for (char& c : system)
    if (c == '\\') c = '/';
  size_t slash = system.rfind('/');
  std::string wildcard = slash == std::string::npos ? system : system.substr(slash + 1);
  return ListDirectory<DYX_DirectoryListingA, DYX_DirectoryEntryA>(listing, system, wildcard.c_str(),
                                                                    DYX_CompareDirEntryA);
}

bool DYX_ListDirectoryW(DYX_DirectoryListingW* listing, const char16_t* pattern) {
  std::string system = SystemPath(pattern);
  return ListDirectory<DYX_DirectoryListingW, DYX_DirectoryEntryW>(listing, system, DYX_FileNamePart(pattern ? pattern : u""),
                                                                    DYX_CompareDirEntryW);
}

int DYX_CompareDirEntryA(const void* a, const void* b, int flags) {
  return CompareEntries<DYX_DirectoryEntryA>(a, b, flags);
}

int DYX_CompareDirEntryW(const void* a, const void* b, int flags) {
  return CompareEntries<DYX_DirectoryEntryW>(a, b, flags);
}

void DYX_SetShellOpenHook(DYX_ShellOpenHook hook) { theShellOpenHook = hook; }

namespace {

// The openers started and not ended yet, and the targets of those that ended with a failure,
// until the application takes them. Made once and never destroyed: a reaper may still wait
// for its opener while the process ends.
struct ShellOpeners {
  std::mutex lock;
  std::condition_variable ended;
  uint64_t started = 0;
  int running = 0;
  std::deque<std::u16string> failed;
};

ShellOpeners& TheShellOpeners() {
  static ShellOpeners* openers = new ShellOpeners;
  return *openers;
}

}  // namespace

bool DYX_ShellOpen(const char16_t* target) {
  if (theShellOpenHook) return theShellOpenHook(target);
  std::u16string name = target ? target : u"";
  std::string argument = DYX_ToUtf8(name.c_str());
  // A name beginning with '-' would be taken for an option of the opener.
  if (!argument.empty() && argument[0] == '-') argument.insert(0, "./");
  char program[] = "xdg-open";
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid;
  if (int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ)) {
    // No opener on this system (or none that could be started): said with the target.
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, (name + u": xdg-open").c_str(), error, true);
    return false;
  }
  ShellOpeners& openers = TheShellOpeners();
  {
    std::lock_guard<std::mutex> lock(openers.lock);
    ++openers.started;
    ++openers.running;
  }
  // The opener hands the document on and ends; it is reaped so that it leaves no zombie, and
  // an opener that fails (no program for the document, say) is noted for the application.
  std::thread([pid, name, &openers] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(openers.lock);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) openers.failed.push_back(name);
    --openers.running;
    openers.ended.notify_all();
  }).detach();
  return true;
}

bool DYX_TakeFailedShellOpen(std::u16string* target) {
  ShellOpeners& openers = TheShellOpeners();
  std::lock_guard<std::mutex> lock(openers.lock);
  if (openers.failed.empty()) return false;
  *target = openers.failed.front();
  openers.failed.pop_front();
  return true;
}

DYX_ShellOpenerCounts DYX_GetShellOpenerCounts() {
  ShellOpeners& openers = TheShellOpeners();
  std::lock_guard<std::mutex> lock(openers.lock);
  DYX_ShellOpenerCounts counts;
  counts.myStarted = openers.started;
  counts.myRunning = openers.running;
  return counts;
}

void DYX_WaitForShellOpeners() {
  ShellOpeners& openers = TheShellOpeners();
  std::unique_lock<std::mutex> lock(openers.lock);
  openers.ended.wait(lock, [&] { return openers.running == 0; });
}

const char* DYX_CopyPathA(const char* path) {
  FillBuffer(DYX_PathBufferA, path ? path : "", TextLength(path));
  return DYX_PathBufferA;
}

bool DYX_MakeSafeFileName(DYX_String* name) {
  const char16_t* text = name->Str();
  while (*text == u'.') ++text;
  DYX_String safe;
  if (!safe.Assign(*text ? text : u"_")) return false;
  for (char16_t* p = safe.myText; *p; ++p)
    if (*p == u'/' || *p == u'\\' || *p < 0x20 || *p == 0x7F) *p = u'_';
  *name = std::move(safe);
  return true;
}
