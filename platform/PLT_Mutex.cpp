// PLT_Mutex: named instance locks on flock.
#include "platform/PLT_Mutex.h"

#include <cerrno>
#include <cstdlib>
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

// A folder only this user can enter: a real directory (no link), owned by the user,
// without rights for group and others.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string LockFolder() {
  if (!gFolderOverride.empty()) return gFolderOverride;
  return PLT_PrivateRuntimeFolder();
}

}  // namespace

std::string PLT_PrivateRuntimeFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
  // Without a runtime folder: one of our own under /tmp, made private when new.
  std::string fallback = "/tmp/zek-runtime-" + std::to_string(getuid());
  return PLT_MakePrivateFolder(fallback) ? fallback : std::string();
}

bool PLT_MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(path);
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
