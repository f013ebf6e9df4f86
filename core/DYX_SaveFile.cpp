// DYX_SaveFile: saving through a temporary file beside the target and a rename.
#include "core/DYX_SaveFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "core/DYX_Error.h"

namespace {

// More links in a row than this are taken as a loop, as the system does.
constexpr int kMaxLinkHops = 40;

std::atomic<uint32_t> theTempCounter{0};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

bool DYX_SaveFile::Begin(const std::string& path) {
  Abandon();
  std::string target = DYX_ResolveLinks(path);
  if (target.empty()) return false;  // errno ELOOP
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  // Only a regular file is replaced: a folder, a named pipe or a device stays what it is,
  // and no write ever waits on one.
  if (exists && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : DYX_NotRegularFileError;
    return false;
  }
  if (exists && access(target.c_str(), W_OK) != 0) {
    errno = EACCES;  // a write-protected file is not replaced
    return false;
  }
  // Beside the target, so that the rename stays within one file system and replaces the
  // target in one step; the name is cut so that the suffix keeps it within 255 bytes.
  std::string folder = FolderOf(target);
  std::string base = target.substr(folder.size(), 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder + "." + base + ".~" + std::to_string(getpid()) + "-" + std::to_string(++theTempCounter);
    int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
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
  if (myFile >= 0) {
    int fd = myFile;
    myFile = -1;
    if (close(fd) != 0) return false;
  }
  if (rename(myTempPath.c_str(), myTargetPath.c_str()) != 0) return false;
  myTempPath.clear();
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
