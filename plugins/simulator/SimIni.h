// SimIni: the INI text of network files and EDS files: sections of "key=value" lines,
// names compared without regard to ASCII case, comments after ';' at a line's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SimIni {
 public:
  struct Key {
    std::string name;   // lower case
    std::string value;  // blanks around it removed
    int line;
  };
  struct Section {
    std::string name;  // lower case, without brackets
    int line;
    std::vector<Key> keys;
  };

  static constexpr size_t kMaxFileBytes = 16u << 20;

  // Reads a file whole; false with *problem when it cannot be read or is too large.
  // *fingerprint (when given) becomes the fingerprint of the bytes read.
  bool Load(const std::string& path, std::string* problem, uint64_t* fingerprint = nullptr);
  // Parses text; false with *problem (and its line) for a line that is neither a section,
  // a key, a comment nor blank.
  bool Parse(std::string_view text, std::string* problem);

  // The section of that name (any case), null when absent; a repeated section's first.
  const Section* Find(std::string_view name) const;
  // The value of a key of a section, null when absent.
  static const std::string* Value(const Section& section, std::string_view key);
  const std::vector<Section>& Sections() const { return mySections; }

 private:
  std::vector<Section> mySections;
  std::unordered_map<std::string, size_t> myIndex;
};

std::string SimLower(std::string_view text);

// The bytes of a regular file, read whole (at most SimIni::kMaxFileBytes); false with
// *problem when it cannot be read. Never waits on a named pipe.
bool SimReadTextFile(const std::string& path, std::string* text, std::string* problem);
// What a file's bytes are known by: a 64-bit FNV-1a hash over them and their count. A file
// is known by its bytes, never by a modification time that an edit can set back.
uint64_t SimFingerprint(std::string_view bytes);
// The fingerprint of a file as it is now; 0 when it cannot be read.
uint64_t SimFileFingerprint(const std::string& path);
