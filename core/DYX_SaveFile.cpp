// DYX_SaveFile: saving through a temporary file beside the target and a rename.
#include "core/DYX_SaveFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/DYX_Error.h"

namespace {

// More links in a row than this are taken as a loop, as the system does.
constexpr int kMaxLinkHops = 40;

std::atomic<uint32_t> theTempCounter{0};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The temporary files of a target are named ".<name>.~<pid>-<n>": hidden, beside it, and
// naming the process that writes them.
std::string TempPrefix(const std::string& base) { return "." + base + ".~"; }

// The process id of a temporary file name of the target's pattern, or 0 for any other name.
pid_t TempOwner(const char* name, const std::string& prefix) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* p = name + prefix.size();
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(p, &end, 10);
  if (end == p || *p < '0' || *p > '9' || *end != '-' || errno != 0 || pid <= 0 || pid > INT32_MAX) return 0;
  const char* counter = end + 1;
  if (*counter == 0) return 0;
  for (const char* c = counter; *c; ++c)
    if (*c < '0' || *c > '9') return 0;
  return pid_t(pid);
}

// A save killed half-way leaves its temporary file. Those of the target are removed before
// it is saved again, but only files of the pattern above, owned by this user, whose process
// is gone (a live one, or a pid taken by another process, keeps them) and whose lock nobody
// holds: the writer locks its temporary file from the moment it makes it, and the lock
// dies with it, also where another pid namespace hides the process.
void RemoveDeadTemps(const std::string& folder, const std::string& base) {
  std::string prefix = TempPrefix(base);
  int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    pid_t pid = TempOwner(entry->d_name, prefix);
    if (pid == 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // Still the file that was locked when it goes: the same inode under the name.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      unlinkat(dirFd, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

// Takes the writer's lock on a temporary file just made. False when a cleaner took it for a
// dead process's file meanwhile (it is being removed): the caller makes another. A file
// system without locks is written without one.
bool LockNewTemp(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

}  // namespace

std::string DYX_ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(current.c_str(), link.data(), link.size());
    if (n <= 0 || size_t(n) >= link.size()) return current;  // vanished or grew meanwhile
    link.resize(size_t(n));
    current = link[0] == '/' ? link : FolderOf(current) + link;
  }
  errno = ELOOP;
  return std::string();
}

DYX_SaveFile::~DYX_SaveFile() { Abandon(); }

bool DYX_SaveFile::Begin(const std::string& path, DYX_SaveLinks links) {
  Abandon();
  std::string target = links == DYX_SaveLinks::Follow ? DYX_ResolveLinks(path) : path;
  if (target.empty()) return false;  // errno ELOOP
  struct stat st;
  bool exists;
  if (links == DYX_SaveLinks::Follow) {
    exists = stat(target.c_str(), &st) == 0;
  } else {
    // The name itself, never what a link there names: the rename replaces the link, and
    // the file it names is neither judged, nor written, nor its rights taken.
    exists = lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
  }
  // Only a regular file is replaced: a folder, a named pipe or a device stays what it is,
  // and no write ever waits on one.
  if (exists && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : DYX_NotRegularFileError;
    return false;
  }
  // A write-protected file is not replaced; errno says why (EACCES, EROFS for a read-only
  // file system, ...).
  if (exists && access(target.c_str(), W_OK) != 0) return false;
  // Beside the target, so that the rename stays within one file system and replaces the
  // target in one step; the name is cut so that the suffix keeps it within 255 bytes.
  std::string folder = FolderOf(target);
  std::string base = target.substr(folder.size(), 200);
  RemoveDeadTemps(folder, base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp =
        folder + TempPrefix(base) + std::to_string(getpid()) + "-" + std::to_string(++theTempCounter);
    int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    if (!LockNewTemp(fd)) {
      close(fd);
      continue;
    }
    if (exists) fchmod(fd, st.st_mode & 07777);  // the new copy keeps the old one's rights
    myFile = fd;
    myTargetPath = target;
    myTempPath = temp;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool DYX_SaveFile::Commit() {
  if (myTempPath.empty()) return false;
  // The data must be on disk before the rename makes it the file, or a crash could leave an
  // empty file where the good copy was.
  if (myFile >= 0 && fsync(myFile) != 0) return false;
  // The temporary file stays open, and so locked, until the rename has made it the file: a
  // cleaner that found it unlocked in between would remove it as a dead save's.
  if (rename(myTempPath.c_str(), myTargetPath.c_str()) != 0) return false;
  myTempPath.clear();
  if (myFile >= 0) {
    // The data is on disk already (fsync): a close that reports a failure now changes
    // nothing of the file in place.
    close(myFile);
    myFile = -1;
  }
  return true;
}

void DYX_SaveFile::Abandon() {
  if (myFile >= 0) close(myFile);
  myFile = -1;
  if (!myTempPath.empty()) unlink(myTempPath.c_str());
  myTempPath.clear();
  myTargetPath.clear();
}

void DYX_IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }
