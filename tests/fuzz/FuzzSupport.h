// Shared set-up of the fuzz targets: a private folder for the files a reader takes by name,
// the XDG folders pointed into it, and the program folder of the build (reference data,
// language tables) as the base directory. Header only; every target includes it once.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

// The private folder of this process, made on first use and removed at exit. It lies in
// memory (/dev/shm) where there is such a folder: on a disk file system every input written
// over the last one costs a write to the disk (ext4 flushes a file truncated and written
// anew when it is closed), which held the targets that read files to a few dozen inputs a
// second.
inline const std::string& FuzzFolder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* folder = [] {
    char memory[] = "/dev/shm/zek_fuzz_XXXXXX";
    char disk[] = "/tmp/zek_fuzz_XXXXXX";
    const char* madeFolder = mkdtemp(memory);
    if (!madeFolder) madeFolder = mkdtemp(disk);
    if (!madeFolder) std::abort();
    auto* made = new std::string(madeFolder);
    std::atexit([] { std::filesystem::remove_all(FuzzFolder()); });
    return made;
  }();
  return *folder;
}

// XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR inside the private folder, and the
// build's program folder as the base directory.
inline void FuzzEnvironment() {
  const std::string& folder = FuzzFolder();
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (folder + "/documents").c_str(), 1);
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
}

// Writes the input as the file name inside the private folder; its path. The file is
// written over and then cut to the input's size, never emptied first, which a disk file
// system would take as a file being replaced and flush.
inline std::string FuzzFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
    if (n <= 0) std::abort();
    done += size_t(n);
  }
  if (ftruncate(fd, off_t(size)) != 0) std::abort();
  close(fd);
  return path;
}

inline std::u16string FuzzWide(const std::string& path) { return DYX_FromUtf8(path.c_str()); }
