// The user's folders of a views test: a new temporary folder with one private sub-folder for
// each XDG folder the program reads (configuration, data, documents, runtime), named after
// its variable, and the variables pointed at them.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// The new folder (made from "/tmp/<prefix>-XXXXXX"); empty when it cannot be made.
inline std::string MakeTestUserFolders(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
    std::string folder = pattern + "/" + name;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // the runtime folder must be private
    setenv(name, folder.c_str(), 1);
  }
  return pattern;
}
