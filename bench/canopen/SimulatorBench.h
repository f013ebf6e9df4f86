// SimulatorBench: what the online benchmarks share: a private folder for the XDG folders,
// the application connected to the simulator plug-in of the build's Connections/, and the
// plug-in's test entry points. Each benchmark makes its own and tears it down at its end,
// so that nothing of one (a connection, a registry, a repository) reaches the next.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/TEM_ConnectionData.h"
#include "canopen/Application.h"
#include "platform/PLT_Theme.h"

// A new private folder named from prefix, with the XDG folders inside it and the
// environment pointed at them; removed with everything in it on destruction.
class BenchFolder {
 public:
  explicit BenchFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    myPath = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
      std::string folder = myPath + "/" + name;
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      setenv(name, folder.c_str(), 1);
    }
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!myPath.empty()) std::filesystem::remove_all(myPath, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  bool Made() const { return !myPath.empty(); }

  std::string myPath;
};

// The simulator's test entry points of a loaded plug-in.
struct SimulatorControl {
  bool (*myControl)(const char*) = nullptr;
  bool (*myQuery)(const char*, uint64_t*) = nullptr;

  bool Control(const std::string& command) const { return myControl && myControl(command.c_str()); }
  // A counter of the simulator; 0 when it cannot be read.
  uint64_t Query(const char* name) const {
    uint64_t value = 0;
    return myQuery && myQuery(name, &value) ? value : 0;
  }
};

// Selects the simulator with the settings block, sets its clock ("manual" or "real") and
// connects; *control gets its test entry points.
inline bool ConnectSimulator(Application* app, const std::string& block, const char* clock,
                             SimulatorControl* control = nullptr) {
  auto* record = new TEM_ConnectionData();
  record->myId.Assign("SIMULATOR");
  record->SetBlock(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
  app->myVeluntSettings.myConnectionSettings.Append(record);
  app->myVeluntSettings.mySelectedConnectionId.Assign("SIMULATOR");
  if (!app->EnumerateConnections() || !app->SelectConnection("SIMULATOR")) return false;
  SimulatorControl entries;
  entries.myControl = reinterpret_cast<bool (*)(const char*)>(GetProcAddress(app->myConnectionModule, "TEMSIM_Control"));
  entries.myQuery =
      reinterpret_cast<bool (*)(const char*, uint64_t*)>(GetProcAddress(app->myConnectionModule, "TEMSIM_Query"));
  if (control) *control = entries;
  return entries.Control(std::string("clock ") + clock) && app->Connect();
}
