// SimIni: reading and parsing the INI text.
#include "SimIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Reads INI text in two steps: a size-limited read of a regular file's bytes, then one pass that
// splits them into sections and keys. Load joins the two and can fingerprint the bytes in between.
// Names are lower-cased when stored, and the lookups lower-case what they are asked for, so plain
// string comparison is enough. Only A to Z change, so the result does not depend on the locale.
std::string SimLower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool SimReadTextFile(const std::string& path, std::string* text, std::string* problem) {
  text->clear();
  // Opened without waiting: a named pipe would block the open until a writer comes, so
  // anything but a regular file is refused before it is read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    *problem = path + " is not a regular file";
    return false;
  }
  // Not waiting was needed for the open alone; the flag is cleared so that the reads below block
  // as usual. A failing fcntl is ignored.
  if (fd >= 0) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    // Once fdopen succeeds, fclose closes the descriptor too; only when it fails is fd still ours
    // to close.
    if (fd >= 0) close(fd);
    *problem = "cannot open " + path;
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
    // Checked before appending, so text never grows past the limit; exactly 16777216 bytes still
    // pass.
    if (text->size() + n > SimIni::kMaxFileBytes) {
      fclose(f);
      *problem = path + " is larger than 16 MiB";
      return false;
    }
    text->append(buf, n);
  }
  bool failed = ferror(f);
  fclose(f);
  if (failed) {
    *problem = "cannot read " + path;
    return false;
  }
  return true;
}

uint64_t SimFingerprint(std::string_view bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001B3ull;
  // The count too, and never 0, which stands for a file that cannot be read.
  hash = (hash ^ bytes.size()) * 0x100000001B3ull;
  return hash ? hash : 1;
}

uint64_t SimFileFingerprint(const std::string& path) {
  std::string text, problem;
  return SimReadTextFile(path, &text, &problem) ? SimFingerprint(text) : 0;
}

bool SimIni::Load(const std::string& path, std::string* problem, uint64_t* fingerprint) {
  std::string text;
  if (!SimReadTextFile(path, &text, problem)) return false;
  // Set before parsing, so a file that reads but does not parse still reports its fingerprint.
  if (fingerprint) *fingerprint = SimFingerprint(text);
  if (!Parse(text, problem)) {
    *problem = path + ":" + *problem;
    return false;
  }
  return true;
}

bool SimIni::Parse(std::string_view text, std::string* problem) {
  mySections.clear();
  myIndex.clear();
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string_view::npos) {
        *problem = std::to_string(lineNo) + ": a section name without ']'";
        return false;
      }
      std::string name = SimLower(Trim(line.substr(1, close - 1)));
      // The size before push_back is the position the new section gets, and emplace leaves a known
      // name alone. The repeat still appears in Sections() with its own keys. Positions are stored
      // instead of pointers because the vector may move its elements as it grows.
      myIndex.emplace(name, mySections.size());  // a repeated section keeps the first
      mySections.push_back({name, lineNo, {}});
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || mySections.empty()) {
      *problem = std::to_string(lineNo) + ": neither a section nor a key";
      return false;
    }
    // The split is at the first '=', so "a = b=c" gives key a and value b=c. A ';' behind a value
    // stays part of it.
    mySections.back().keys.push_back(
        {SimLower(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))), lineNo});
  }
  return true;
}

const SimIni::Section* SimIni::Find(std::string_view name) const {
  auto it = myIndex.find(SimLower(name));
  return it == myIndex.end() ? nullptr : &mySections[it->second];
}

const std::string* SimIni::Value(const Section& section, std::string_view key) {
  std::string lower = SimLower(key);
  for (const Key& k : section.keys)
    if (k.name == lower) return &k.value;
  return nullptr;
}
