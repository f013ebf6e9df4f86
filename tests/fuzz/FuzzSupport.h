// Shared set-up of the fuzz targets: a private folder for the files a reader takes by name,
// the XDG folders pointed into it, and the program folder of the build (reference data,
// language tables) as the base directory. Header only; every target includes it once.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

// The private folder of this process, made on first use and removed at exit.
inline const std::string& FuzzFolder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* folder = [] {
    char pattern[] = "/tmp/zek_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    auto* made = new std::string(pattern);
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

// Writes the input as the file name inside the private folder; its path.
inline std::string FuzzFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

inline std::u16string FuzzWide(const std::string& path) { return DYX_FromUtf8(path.c_str()); }
