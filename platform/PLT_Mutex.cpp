// PLT_Mutex: named instance locks on flock.
#include "platform/PLT_Mutex.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PLT_Internal.h"

namespace {

std::mutex gLock;
std::map<uintptr_t, int> gLocks;  // handle -> file descriptor holding the lock (-1: none)
uintptr_t gNextHandle = 0x50000;
std::string gFolderOverride;
std::mutex gProblemLock;
std::string gProblem;  // why the last folder or lock could not be had

void NoteProblem(const std::string& path, const std::string& why) {
  std::lock_guard<std::mutex> lock(gProblemLock);
  gProblem = path + ": " + why;
}

// Why the folder is not a folder only this user can enter: a real directory (no link), owned
// by the user, without rights for group and others; empty when it is one.
std::string WhyNotPrivate(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != getuid()) return "belongs to another user";
  if (st.st_mode & 077) return "gives rights to other users";
  return std::string();
}

bool IsPrivateFolder(const std::string& path) { return WhyNotPrivate(path).empty(); }

// An absolute folder named by the variable, else the fallback; empty when neither is had.
std::string FolderFromEnvironment(const char* variable, const char* fallbackBelowHome) {
  const char* value = getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + fallbackBelowHome;
  return std::string();
}

// Makes the missing levels of the user's own folder (mode 0700 for new ones); true when it
// is a folder then.
bool MakeUserFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string level = slash == std::string::npos ? path : path.substr(0, slash);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      NoteProblem(level, std::strerror(errno));
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  NoteProblem(path, "is not a folder");
  return false;
}

std::string LockFolder() {
  if (!gFolderOverride.empty()) return gFolderOverride;
  return PLT_PrivateRuntimeFolder();
}

}  // namespace

std::string PLT_PrivateRuntimeFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
  // Without a runtime folder: one of our own in the shared temporary folder, made private
  // when new. Any local user can take that name first; then one in the user's own cache.
  const char* temporary = getenv("TMPDIR");
  std::string shared = std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/zek-runtime-" +
                       std::to_string(getuid());
  if (PLT_MakePrivateFolder(shared)) return shared;
  std::string cache = FolderFromEnvironment("XDG_CACHE_HOME", "/.cache");
  if (cache.empty()) return std::string();  // the shared folder's problem stays noted
  std::string sharedProblem = PLT_LockProblem();
  std::string own = cache + "/zek-runtime";
  if (MakeUserFolder(cache) && PLT_MakePrivateFolder(own)) return own;
  // Both places are said.
  std::lock_guard<std::mutex> lock(gProblemLock);
  gProblem = sharedProblem + "; " + gProblem;
  return std::string();
}

bool PLT_MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    NoteProblem(path, std::strerror(errno));
    return false;
  }
  // Checked after it is made: a name another user or a link took first is not ours.
  std::string why = WhyNotPrivate(path);
  if (why.empty()) return true;
  NoteProblem(path, why);
  return false;
}

std::string PLT_LockProblem() {
  std::lock_guard<std::mutex> lock(gProblemLock);
  return gProblem;
}

namespace {

std::string FileNameOf(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    out += (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) ? '_' : char(c);
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out + ".lock";
}

HANDLE NewHandle(int fd) {
  std::lock_guard<std::mutex> lock(gLock);
  uintptr_t id = gNextHandle++;
  gLocks[id] = fd;
  return reinterpret_cast<HANDLE>(id);
}

}  // namespace

HANDLE CreateMutex(void*, BOOL, const char* name) {
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(gLock);
    folder = LockFolder();
  }
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = folder + "/" + FileNameOf(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    NoteProblem(path, std::strerror(errno));
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The lock belongs to this open file: another open of the same name, in this process or
  // another, cannot take it while this one lives.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    HANDLE existing = NewHandle(-1);
    SetLastError(ERROR_ALREADY_EXISTS);
    return existing;
  }
  HANDLE handle = NewHandle(fd);
  SetLastError(0);
  return handle;
}

bool PLT_CloseMutex(HANDLE handle) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gLocks.find(reinterpret_cast<uintptr_t>(handle));
    if (it == gLocks.end()) return false;
    fd = it->second;
    gLocks.erase(it);
  }
  if (fd >= 0) close(fd);
  return true;
}

void PLT_SetLockFolder(const char* folder) {
  std::lock_guard<std::mutex> lock(gLock);
  gFolderOverride = folder ? folder : "";
}
