// SimNetworkFactory: the network of a network file.
#include "SimNetworkFactory.h"

#include <unistd.h>

#include "SimErrors.h"
#include "SimNetwork.h"
#include "SimNetworkFile.h"

// Checks that the file can be read, parses it and builds the network from the result; the first
// step that fails decides the error code and returns null. A failure of Build counts as a file
// error only when it sets `missing`.
std::unique_ptr<SimNodes> SimMakeNetwork(const std::string& path, const SimSettings& settings,
                                         std::string* problem, uint32_t* error) {
  if (access(path.c_str(), R_OK) != 0) {
    *problem = "cannot open " + path;
    *error = kSimErrNetworkFile;
    return nullptr;
  }
  SimNetworkSpec spec;
  if (!SimReadNetworkFile(path, &spec, problem)) {
    *error = kSimErrNetworkInvalid;
    return nullptr;
  }
  bool missing = false;
  std::unique_ptr<SimNetwork> network = SimNetwork::Build(spec, settings.bootTimeMs, problem, &missing);
  if (!network) {
    *error = missing ? kSimErrNetworkFile : kSimErrNetworkInvalid;
    return nullptr;
  }
  return network;
}
