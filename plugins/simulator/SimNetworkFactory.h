// SimNetworkFactory: builds the simulated network the plug-in connects to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SimNodes.h"
#include "SimSettings.h"

// The network of a network file (path resolved already); null with a SimPluginError in
// *error and a readable *problem when it cannot be built.
std::unique_ptr<SimNodes> SimMakeNetwork(const std::string& path, const SimSettings& settings,
                                         std::string* problem, uint32_t* error);
