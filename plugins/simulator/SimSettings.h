// SimSettings: the simulator's settings and their block, versioned UTF-8 "key=value"
// lines that the host stores in the user's settings file. Parsing trusts nothing: the
// block may be damaged, hand-edited or from another version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SimSettings {
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kMaxBlockBytes = 65536;
  static constexpr size_t kMaxPathBytes = 4096;
  static constexpr uint32_t kMaxMs = 600000;  // ten minutes bounds every time value

  std::string networkFile;      // empty: the network named by ZEK_SIM_NETWORK, else the default
  uint32_t latencyMs = 2;       // from a request to its reply, 0 to kMaxMs
  uint32_t timeoutMs = 3000;    // reply time-out, 1 to kMaxMs
  uint32_t scanTimeMs = 300;    // a scan's duration, 0 to kMaxMs, unless the network file says
  uint32_t bootTimeMs = 1000;   // a node's boot time, 0 to kMaxMs, unless the network file says

  bool operator==(const SimSettings&) const = default;

  // The block: "version=1" and one line per setting, LF line ends.
  std::string ToBlock() const;
  // Takes a block; unknown keys are ignored. False (settings unchanged, *problem set)
  // for a block that is too large, not UTF-8, of another version, or has a value that is
  // out of bounds or not a number.
  bool FromBlock(const uint8_t* data, size_t size, std::string* problem);
};

// Checks a network path taken from outside: bounded, UTF-8, without control characters.
bool SimIsAcceptablePath(const std::string& path);
// Reads a decimal number of at most nine digits; false for anything else.
bool SimParseMs(const std::string& text, uint32_t* value);
// Reads a decimal or 0x-hexadecimal number of at most max; false for anything else.
bool SimParseNumber(const std::string& text, uint32_t max, uint32_t* value);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool SimIsUtf8(const uint8_t* data, size_t size);
