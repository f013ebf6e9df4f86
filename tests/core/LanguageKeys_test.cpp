// Every text key the sources use is in the English table, with the number of placeholders
// its callers fill: a key passed to DYX_FormatText2 needs %1 and %2, DYX_FormatText3 three,
// DYX_GetText none. Error codes named RIV_LOC_ERR_* are keys too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"

namespace {

namespace fs = std::filesystem;

// Folders of the product's sources; tests/ is left out, its fixtures use made-up keys.
const char* const kSourceFolders[] = {"core", "eds",   "config",  "gui",     "app",
                                      "canopen", "views", "platform", "plugins", "tools"};

struct KeyUse {
  std::string where;                // the first file that uses the key
  std::set<int> placeholderCounts;  // what the callers that format it fill
};

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The key of a literal "LOC_..." / "RIV_LOC_..." starting at the quote, or "".
std::string LiteralKeyAt(const std::string& text, size_t quote) {
  if (text[quote] != '"') return "";
  size_t begin = quote + 1;
  if (!StartsWith(text, begin, "LOC_") && !StartsWith(text, begin, "RIV_LOC_")) return "";
  size_t end = begin;
  while (end < text.size() && IsKeyChar(text[end])) ++end;
  // A prefix that code completes at run time ("LOC_ERROR_EDS_") is no key of its own.
  if (end >= text.size() || text[end] != '"' || text[end - 1] == '_') return "";
  return text.substr(begin, end - begin);
}

// The top-level arguments of the call whose '(' is at open, as written (without blanks at
// either end). String and character literals are skipped whole.
std::vector<std::string> CallArguments(const std::string& text, size_t open) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      current += text.substr(i, j - i + 1);
      i = j;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  args.push_back(current);
  for (std::string& a : args) {
    size_t b = a.find_first_not_of(" \t\r\n");
    size_t e = a.find_last_not_of(" \t\r\n");
    a = b == std::string::npos ? "" : a.substr(b, e - b + 1);
  }
  return args;
}

void ScanSource(const std::string& text, const std::string& where, std::map<std::string, KeyUse>* keys) {
  auto use = [&](const std::string& key) -> KeyUse& {
    KeyUse& u = (*keys)[key];
    if (u.where.empty()) u.where = where;
    return u;
  };
  // 1. Every key literal.
  for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
    std::string key = LiteralKeyAt(text, at);
    if (!key.empty()) use(key);
  }
  // 2. Error codes declared as RIV_LOC_ERR_NAME = number: their names are their keys.
  for (size_t at = text.find("RIV_LOC_ERR_"); at != std::string::npos; at = text.find("RIV_LOC_ERR_", at + 1)) {
    if (at > 0 && IsKeyChar(text[at - 1])) continue;
    size_t end = at;
    while (end < text.size() && IsKeyChar(text[end])) ++end;
    size_t p = text.find_first_not_of(" \t", end);
    if (p == std::string::npos || text[p] != '=' || text[p + 1] == '=') continue;
    p = text.find_first_not_of(" \t", p + 1);
    if (p != std::string::npos && text[p] >= '0' && text[p] <= '9') use(text.substr(at, end - at));
  }
  // 3. Literal keys handed to the lookups: the placeholders the caller fills.
  struct Lookup {
    const char* name;
    size_t keyArgument;
    int placeholders;
  };
  const Lookup kLookups[] = {{"DYX_GetText(", 0, 0}, {"DYX_FormatText2(", 2, 2}, {"DYX_FormatText3(", 3, 3}};
  for (const Lookup& l : kLookups) {
    for (size_t at = text.find(l.name); at != std::string::npos; at = text.find(l.name, at + 1)) {
      if (at > 0 && IsKeyChar(text[at - 1])) continue;
      std::vector<std::string> args = CallArguments(text, at + std::char_traits<char>::length(l.name) - 1);
      if (args.size() <= l.keyArgument) continue;
      const std::string& arg = args[l.keyArgument];
      std::string key = LiteralKeyAt(arg, 0);
      if (key.empty() || arg.size() != key.size() + 2) continue;
      use(key).placeholderCounts.insert(l.placeholders);
    }
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LanguageKeys, EveryKeyOfTheSourcesIsInTheEnglishTable) {
  const fs::path root = ZEK_SOURCE_DIR;
  const fs::path table = root / "data" / "Languages" / "English.loc";

  std::string bytes = ReadFile(table);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n') << "the table must end with a line feed";

  uint32_t lcid = 0;
  char16_t name[64];
  ASSERT_TRUE(DYX_Localization::ReadTableHeader(table.c_str(), &lcid, name));
  EXPECT_EQ(lcid, 1033u);
  EXPECT_EQ(std::u16string(name), u"English");

  DYX_Localization english;
  ASSERT_TRUE(english.LoadTable(table.c_str())) << "error 0x" << std::hex << DYX_GetLastError();

  std::map<std::string, KeyUse> keys;
  for (const char* folder : kSourceFolders) {
    fs::path dir = root / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ScanSource(ReadFile(entry.path()), fs::relative(entry.path(), root).string(), &keys);
    }
  }
  // The framework's error codes alone are more than twenty keys: finding fewer means the
  // scan itself is broken.
  EXPECT_GT(keys.size(), 20u);
  EXPECT_TRUE(keys.count("RIV_LOC_ERR_OUT_OF_MEMORY"));

  DYX_QuietScope quiet;  // a missing key is what this test reports, not the lookup
  for (const auto& [key, use] : keys) {
    SCOPED_TRACE(key + " (used in " + use.where + ")");
    const DYX_LocEntry* entry = english.FindEntry(key.c_str());
    if (!entry) {
      ADD_FAILURE() << "missing from English.loc";
      continue;
    }
    EXPECT_LE(use.placeholderCounts.size(), 1u) << "callers fill different numbers of placeholders";
    for (int count : use.placeholderCounts)
      EXPECT_EQ(int(entry->myPlaceholderCount), count) << "placeholders in the text";
  }
}

}  // namespace
