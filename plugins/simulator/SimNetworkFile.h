// SimNetworkFile: the simulated network's description, an INI file:
//   [Module]   NodeId=1 (required), BootTime=<ms>, ScanTime=<ms>, StrictPdo=0|1
//   [Node n]   EDS=<file> (required; relative to the network file's folder), Present=0|1,
//              BootTime=<ms>, VendorId, ProductCode, RevisionNumber, SerialNumber,
//              EmergencyCode=<16-bit error code>, EmergencyAfter=<ms> (an emergency the node
//              reports once each time it has been operational that long; 0 ms by default)
// n is a node id 1 to 127; the module's own node id must have a [Node] section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SimNodeSpec {
  uint8_t id = 0;
  std::string edsPath;                    // resolved against the network file's folder
  bool present = true;                    // false: powered off until told otherwise
  std::optional<uint32_t> bootTimeMs;
  std::optional<uint32_t> identity[4];    // 0x1018 sub 1 to 4 in place of the EDS defaults
  std::optional<uint16_t> emergencyCode;  // a scheduled emergency's error code
  uint32_t emergencyAfterMs = 0;
};

struct SimNetworkSpec {
  uint8_t moduleId = 0;
  std::optional<uint32_t> moduleBootTimeMs;
  std::optional<uint32_t> scanTimeMs;
  bool strictPdo = false;
  std::vector<SimNodeSpec> nodes;  // in node id order
  // The file it was read from and the fingerprint of the bytes read (SimFingerprint); empty
  // and 0 for a description parsed from text.
  std::string path;
  uint64_t fingerprint = 0;
};

// False with *problem (file and line) for a file that cannot be read or is not valid.
bool SimReadNetworkFile(const std::string& path, SimNetworkSpec* spec, std::string* problem);
// The same from text, with relative EDS paths taken against folder.
bool SimParseNetwork(const std::string& text, const std::string& folder, SimNetworkSpec* spec,
                     std::string* problem);
