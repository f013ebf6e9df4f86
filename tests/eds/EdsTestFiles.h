// Files and folders for the description tests and benchmarks: listing a folder, the outside
// sample descriptions, private folders removed with all they hold, and a private
// XDG_DATA_HOME for a repository. Header only and free of GoogleTest, so that the
// benchmarks include it too.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "tests/core/SampleEdsFolder.h"

// Removes a file, or a folder with everything below it.
inline void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    unlink(path.c_str());
    return;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") RemoveTree(path + "/" + name);
  }
  closedir(dir);
  rmdir(path.c_str());
}

// The names in folder (never "." and "..") that keep(name) accepts, sorted; none when the
// folder does not open.
template <class Keep>
std::vector<std::string> ListFolder(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && keep(name)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The folder of the outside sample descriptions (ZEK_SAMPLE_EDS_DIR); corpus tests only.
inline std::string SampleFolder() { return SampleEdsFolder(); }

// The sample descriptions (".eds" and ".dcf", extensions in any case) as sorted full paths.
inline std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  auto isDescription = [](const std::string& name) {
    if (name.size() < 5) return false;
    const char* extension = name.c_str() + name.size() - 4;
    return DYX_EqualsNoCase(extension, ".eds") || DYX_EqualsNoCase(extension, ".dcf");
  };
  for (const std::string& name : ListFolder(SampleFolder(), isDescription))
    files.push_back(SampleFolder() + "/" + name);
  return files;
}

// The names of every file in the sample folder but hidden ones, sorted.
inline std::vector<std::string> SampleFolderNames() {
  return ListFolder(SampleFolder(), [](const std::string& name) { return name[0] != '.'; });
}

// A private folder /tmp/<prefix>XXXXXX (mode 0700), removed with all it holds; Path() is
// empty when it could not be made.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data())) myPath = pattern;
  }
  ~TempFolder() { RemoveTree(myPath); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return myPath; }

 private:
  std::string myPath;
};

// XDG_DATA_HOME pointed at a private folder, where a repository created now lives, and the
// program folder set to the build's (the reference data lies beside the programs). The
// folder is removed and the old XDG_DATA_HOME given back on destruction. Path() is empty,
// and nothing is changed, when the folder could not be made.
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const char* prefix) : myFolder(prefix) {
    if (myFolder.Path().empty()) return;
    const char* old = getenv("XDG_DATA_HOME");
    myHadHome = old != nullptr;
    myOldHome = old ? old : "";
    setenv("XDG_DATA_HOME", myFolder.Path().c_str(), 1);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
  }
  ~ScopedDataHome() {
    if (myFolder.Path().empty()) return;
    if (myHadHome)
      setenv("XDG_DATA_HOME", myOldHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  const std::string& Path() const { return myFolder.Path(); }
  // Where the repository keeps its copies.
  std::string RepositoryFolder() const { return Path() + "/Tarvo/ZEK CANopen/Repository"; }

 private:
  TempFolder myFolder;
  std::string myOldHome;
  bool myHadHome = false;
};
