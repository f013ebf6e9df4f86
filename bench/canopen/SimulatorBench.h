// SimulatorBench: what the online benchmarks share: a private folder for the XDG folders,
// and the application connected to the simulator plug-in of the build's Connections/.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/TEM_ConnectionData.h"
#include "canopen/Application.h"
#include "platform/PLT_Theme.h"

// A new private folder named from prefix with the XDG folders inside it; "" when none could
// be made.
inline std::string MakeBenchFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
    std::string folder = pattern + "/" + name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  return pattern;
}

// Selects the simulator with the settings block, sets its clock ("manual" or "real") and
// connects.
inline bool ConnectSimulator(Application* app, const std::string& block, const char* clock) {
  auto* record = new TEM_ConnectionData();
  record->myId.Assign("SIMULATOR");
  record->SetBlock(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
  app->myVeluntSettings.myConnectionSettings.Append(record);
  app->myVeluntSettings.mySelectedConnectionId.Assign("SIMULATOR");
  if (!app->EnumerateConnections() || !app->SelectConnection("SIMULATOR")) return false;
  auto control = reinterpret_cast<bool (*)(const char*)>(GetProcAddress(app->myConnectionModule, "TEMSIM_Control"));
  std::string clockCommand = std::string("clock ") + clock;
  return control && control(clockCommand.c_str()) && app->Connect();
}
