// SimSettings: the settings block's text form and its defensive reader.
#include "SimSettings.h"

#include <string_view>

// Turns the settings into lines of text and reads them back, checking the input in stages.
// FromBlock looks at the size, then at the encoding of the whole block, and only then splits it
// into lines; a path goes through SimIsAcceptablePath, which the setup page also applies to typed
// names, and numbers go through SimParseMs. The functions share no state between calls, and the
// parsers write their output only on success.
bool SimIsUtf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes 0x80 to 0xC1 get length 0 and are refused: they are continuation bytes or could
    // only begin an overlong two-byte form.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > n) return false;
    // The shifted mask leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms show only after decoding: E0 80 AF gives 0x2F, which is below 0x800 and so
    // refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

bool SimIsAcceptablePath(const std::string& path) {
  if (path.size() > SimSettings::kMaxPathBytes) return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return false;
  return SimIsUtf8(reinterpret_cast<const uint8_t*>(path.data()), path.size());
}

bool SimParseMs(const std::string& text, uint32_t* value) {
  // Nine digits reach at most 999999999, so v cannot overflow 32 bits.
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *value = v;
  return true;
}

bool SimParseNumber(const std::string& text, uint32_t max, uint32_t* value) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  // Ten decimal digits can exceed 32 bits, hence the 64-bit sum that is compared with max at the
  // end. A bare "0x" is too short to count as hexadecimal and fails at the x.
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return false;
  uint64_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  if (v > max) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::string SimSettings::ToBlock() const {
  std::string s = "version=" + std::to_string(kVersion) + "\n";
  s += "network=" + networkFile + "\n";
  s += "latency=" + std::to_string(latencyMs) + "\n";
  s += "timeout=" + std::to_string(timeoutMs) + "\n";
  s += "scantime=" + std::to_string(scanTimeMs) + "\n";
  s += "boottime=" + std::to_string(bootTimeMs) + "\n";
  return s;
}

namespace {

struct MsKey {
  const char* key;
  // A pointer to member, so one loop in FromBlock can fill whichever field the key names.
  uint32_t SimSettings::*field;
  uint32_t low;
};

constexpr MsKey kMsKeys[] = {
    {"latency", &SimSettings::latencyMs, 0},
    {"timeout", &SimSettings::timeoutMs, 1},
    {"scantime", &SimSettings::scanTimeMs, 0},
    {"boottime", &SimSettings::bootTimeMs, 0},
};

}  // namespace

bool SimSettings::FromBlock(const uint8_t* data, size_t size, std::string* problem) {
  if (!data || size == 0 || size > kMaxBlockBytes) {
    *problem = "the settings block is empty or larger than 65536 bytes";
    return false;
  }
  if (!SimIsUtf8(data, size)) {
    *problem = "the settings block is not UTF-8 text";
    return false;
  }
  // Work goes into a copy that replaces the settings after the last check. A key the block lacks
  // keeps its present value; of a repeated key the last one counts.
  SimSettings next = *this;
  bool versionSeen = false;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first '=' separates, so a path may itself contain one.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;  // not a setting: ignored like an unknown key
    std::string key(line.substr(0, eq));
    std::string value(line.substr(eq + 1));
    if (key == "version") {
      uint32_t v;
      if (!SimParseMs(value, &v) || v != kVersion) {
        *problem = "the settings block is of another version";
        return false;
      }
      versionSeen = true;
    } else if (key == "network") {
      if (!SimIsAcceptablePath(value)) {
        *problem = "the network file name in the settings is not acceptable";
        return false;
      }
      next.networkFile = value;
    } else {
      for (const MsKey& k : kMsKeys) {
        if (key != k.key) continue;
        uint32_t v;
        if (!SimParseMs(value, &v) || v < k.low || v > kMaxMs) {
          *problem = "the setting \"" + key + "\" is out of bounds";
          return false;
        }
        next.*k.field = v;
      }
    }
  }
  // Tested after the loop because the version line may stand anywhere in the block.
  if (!versionSeen) {
    *problem = "the settings block has no version";
    return false;
  }
  *this = next;
  return true;
}
