// SimNetworkFile: reading and checking the network description.
#include "SimNetworkFile.h"

#include <algorithm>

#include "SimIni.h"
#include "SimSettings.h"

namespace {

// Turns the sections of an INI description into a SimNetworkSpec and stops at the first fault,
// with a message that names the line where one applies. Both entry points fill a SimIni and pass
// it to ReadNetwork, which resets the spec, gives each section to ReadModule or ReadNode, and
// afterwards makes the checks that need the whole file. Section and key names are compared in
// lower case, the form expected from SimIni.
std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Sets *value only on success, so an optional left empty means the key was absent, which differs
// from a time of 0. The message spells out the limit and has to follow a change of kMaxMs.
bool ReadMs(const SimIni::Key& k, std::optional<uint32_t>* value, std::string* problem) {
  uint32_t v;
  if (!SimParseMs(k.value, &v) || v > SimSettings::kMaxMs) {
    *problem = At(k.line, k.name + " is not a time of 0 to 600000 ms");
    return false;
  }
  *value = v;
  return true;
}

bool ReadFlag(const SimIni::Key& k, bool* value, std::string* problem) {
  if (k.value != "0" && k.value != "1") {
    *problem = At(k.line, k.name + " is neither 0 nor 1");
    return false;
  }
  *value = k.value == "1";
  return true;
}

bool ReadModule(const SimIni::Section& s, SimNetworkSpec* spec, std::string* problem) {
  for (const SimIni::Key& k : s.keys) {
    uint32_t v;
    if (k.name == "nodeid") {
      if (!SimParseNumber(k.value, 127, &v) || v == 0) {
        *problem = At(k.line, "NodeId is not a node id 1 to 127");
        return false;
      }
      spec->moduleId = static_cast<uint8_t>(v);
    } else if (k.name == "boottime") {
      if (!ReadMs(k, &spec->moduleBootTimeMs, problem)) return false;
    } else if (k.name == "scantime") {
      if (!ReadMs(k, &spec->scanTimeMs, problem)) return false;
    } else if (k.name == "strictpdo") {
      if (!ReadFlag(k, &spec->strictPdo, problem)) return false;
    } else {
      *problem = At(k.line, "unknown key " + k.name);
      return false;
    }
  }
  // The key itself cannot give 0 and ReadNetwork starts from a fresh spec, so 0 here means that no
  // NodeId was read.
  if (spec->moduleId == 0) {
    *problem = At(s.line, "[Module] has no NodeId");
    return false;
  }
  return true;
}

// The order is that of 0x1018 sub 1 to 4, because a key's position is also its place in identity:
// revisionnumber, at position 2, fills identity[2], which is sub 3.
constexpr const char* kIdentityKeys[4] = {"vendorid", "productcode", "revisionnumber", "serialnumber"};

bool ReadNode(const SimIni::Section& s, uint8_t id, const std::string& folder, SimNodeSpec* node,
              std::string* problem) {
  node->id = id;
  for (const SimIni::Key& k : s.keys) {
    const char* const* identity = std::find(kIdentityKeys, kIdentityKeys + 4, k.name);
    if (k.name == "eds") {
      if (k.value.empty() || !SimIsAcceptablePath(k.value)) {
        *problem = At(k.line, "EDS names no acceptable file");
        return false;
      }
      // An absolute path stays as it is; eds/io.eds in folder /net becomes /net/eds/io.eds.
      node->edsPath = k.value[0] == '/' ? k.value : folder + "/" + k.value;
    } else if (k.name == "present") {
      if (!ReadFlag(k, &node->present, problem)) return false;
    } else if (k.name == "boottime") {
      if (!ReadMs(k, &node->bootTimeMs, problem)) return false;
    } else if (k.name == "emergencycode") {
      uint32_t v;
      if (!SimParseNumber(k.value, 0xFFFF, &v)) {
        *problem = At(k.line, "EmergencyCode is not a 16-bit error code");
        return false;
      }
      node->emergencyCode = static_cast<uint16_t>(v);
    } else if (k.name == "emergencyafter") {
      // emergencyAfterMs is no optional, so a local one takes the result; it is set whenever
      // ReadMs succeeds.
      std::optional<uint32_t> ms;
      if (!ReadMs(k, &ms, problem)) return false;
      node->emergencyAfterMs = *ms;
    } else if (identity != kIdentityKeys + 4) {
      uint32_t v;
      if (!SimParseNumber(k.value, 0xFFFFFFFF, &v)) {
        *problem = At(k.line, k.name + " is not a 32-bit number");
        return false;
      }
      node->identity[identity - kIdentityKeys] = v;
    } else {
      *problem = At(k.line, "unknown key " + k.name);
      return false;
    }
  }
  if (node->edsPath.empty()) {
    *problem = At(s.line, "[" + s.name + "] has no EDS");
    return false;
  }
  return true;
}

}  // namespace

namespace {

bool ReadNetwork(const SimIni& ini, const std::string& folder, SimNetworkSpec* spec, std::string* problem) {
  *spec = SimNetworkSpec();
  // Indexed by node id, so ids must be held to 127 before they are used here.
  bool seen[128] = {};
  bool moduleSeen = false;
  for (const SimIni::Section& s : ini.Sections()) {
    if (s.name == "module") {
      if (moduleSeen) {
        *problem = At(s.line, "a second [Module]");
        return false;
      }
      moduleSeen = true;
      if (!ReadModule(s, spec, problem)) return false;
      continue;
    }
    uint32_t id;
    // The prefix test has to come first: substr(5) throws on a name shorter than five characters.
    if (s.name.rfind("node ", 0) != 0 || !SimParseMs(s.name.substr(5), &id) || id < 1 || id > 127) {
      *problem = At(s.line, "[" + s.name + "] is neither [Module] nor [Node n] with n from 1 to 127");
      return false;
    }
    if (seen[id]) {
      *problem = At(s.line, "a second [Node " + std::to_string(id) + "]");
      return false;
    }
    seen[id] = true;
    SimNodeSpec node;
    if (!ReadNode(s, static_cast<uint8_t>(id), folder, &node, problem)) return false;
    spec->nodes.push_back(std::move(node));
  }
  if (!moduleSeen) {
    *problem = "no [Module] section";
    return false;
  }
  // Checked after the loop because [Node] sections may stand before or after [Module].
  if (!seen[spec->moduleId]) {
    *problem = "the module's node " + std::to_string(spec->moduleId) + " has no [Node] section";
    return false;
  }
  // Sections may come in whatever order; ids are unique by now, so the result does not depend on
  // it.
  std::sort(spec->nodes.begin(), spec->nodes.end(),
            [](const SimNodeSpec& a, const SimNodeSpec& b) { return a.id < b.id; });
  return true;
}

}  // namespace

bool SimParseNetwork(const std::string& text, const std::string& folder, SimNetworkSpec* spec,
                     std::string* problem) {
  SimIni ini;
  return ini.Parse(text, problem) && ReadNetwork(ini, folder, spec, problem);
}

bool SimReadNetworkFile(const std::string& path, SimNetworkSpec* spec, std::string* problem) {
  SimIni ini;
  uint64_t fingerprint = 0;
  if (!ini.Load(path, problem, &fingerprint)) return false;
  size_t slash = path.rfind('/');
  // net.ini gives ".", /net.ini gives "/" and /sim/net.ini gives "/sim".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (!ReadNetwork(ini, folder, spec, problem)) {
    *problem = path + ": " + *problem;
    return false;
  }
  // Set last, since ReadNetwork replaces the whole spec and would wipe both fields.
  spec->path = path;
  spec->fingerprint = fingerprint;
  return true;
}
