// The reference files that ship in data/: the profile databases, the vendor table and the
// object display data. Each file is read here with a small reader of its own that applies the
// rules the program's loaders rely on, so a bad edit fails the build instead of silently
// dropping lines at start-up.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eds/DataTypeInfo.h"

namespace {

// ZEK_SOURCE_DIR puts the tests on the data in the source tree. The value ends in a slash, so
// callers append "CiA/..." or "ObjectData.txt" directly.
const std::string kDataDir = std::string(ZEK_SOURCE_DIR) + "/data/";

// Binary mode keeps CR bytes, so ExpectPlainText can report them. A file that cannot be opened
// gives an empty text, which the same check turns into a failure.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at LF; the text must end with one, because the loaders drop a last line without it.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text in front of a line feed is stored: "a\n\nb" gives "a" and "", and the open "b" is
  // left out. Empty lines stay in the result, so the callers' line counters match the file.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Empty parts are kept, so n separators give n + 1 parts: "a::b" gives "a", "", "b". Even an empty
// text gives one part, so callers may read element 0 unchecked, and field counts are exact.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string Trim(const std::string& text) {
  // Everything up to 0x20 counts as blank, control characters included. The cast to uint8_t keeps
  // bytes from 0x80 up from comparing as negative numbers. A text of blanks only ends with first
  // at its end and yields "".
  size_t first = 0;
  while (first < text.size() && uint8_t(text[first]) <= 0x20) ++first;
  size_t last = text.size();
  while (last > first && uint8_t(text[last - 1]) <= 0x20) --last;
  return text.substr(first, last - first);
}

// Accepts bare digits only: "0x3F" fails at the x, and so do signs, blanks and the empty text.
// Callers test with this before std::stoul, which would accept a prefix, a sign or trailing text
// and would throw on a text without digits.
bool IsHexText(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsDecimalText(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The comparison is by content and case-sensitive, since token is a std::string.
bool InList(const std::string& token, std::initializer_list<const char*> list) {
  for (const char* item : list)
    if (token == item) return true;
  return false;
}

// Every reference file is plain ASCII with LF line ends (no CR, no TAB where not a separator).
void ExpectPlainText(const std::string& name, const std::string& text, bool tabs) {
  // A fatal assertion leaves only this function. The caller goes on with the empty text and finds
  // no lines in it, but the failure stays recorded.
  ASSERT_FALSE(text.empty()) << name;
  EXPECT_EQ(text.back(), '\n') << name << ": the last line needs a line feed";
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    bool allowed = (c >= 0x20 && c < 0x7F) || c == '\n' || (tabs && c == '\t');
    if (!allowed) {
      // The int cast prints the byte as a number instead of a character. Only the first bad byte
      // is reported, so a file with CR LF line ends gives one failure and not one per line.
      ADD_FAILURE() << name << ": byte 0x" << std::hex << int(c) << " at offset " << std::dec << i;
      return;
    }
  }
}

// ------------------------------------------------------------------ profile databases

struct CodbEntry {
  // Fields used here: 0 index, 1 sub-index (empty on an object's line), 3 status, 5 object types,
  // 7 data type, 9 access types, 21 PDO mapping. The even fields 6 to 22 hold modifiers.
  std::vector<std::string> fields;  // after the modifying fields were applied; "\x01" = no requirement
  // Keyed by sub-index. Copying an entry copies these pointers only, so the copy shares its
  // sub-entries with the original; LoadCodb therefore replaces a sub-entry and never edits one in
  // place.
  std::map<uint32_t, std::shared_ptr<CodbEntry>> subs;
};
// Must differ from the empty text, which the modifier "n" leaves behind. No field can hold it by
// accident: ExpectPlainText rejects the byte, and Trim would strip it from a field's ends.
const std::string kNoRequirement = "\x01";

// Entries are shared between aliases and between databases, as the loader shares them.
using CodbTable = std::map<uint32_t, std::shared_ptr<CodbEntry>>;

// Applies the even fields 6 to 22 to the field before each of them.
void ApplyModifiers(std::vector<std::string>* fields) {
  // Needs all 23 fields, as it reads up to index 22. Modifiers sit in even fields and their
  // targets in odd ones, so no step reads what an earlier one wrote.
  for (size_t j = 6; j <= 22; j += 2) {
    const std::string& modifier = (*fields)[j];
    std::string& target = (*fields)[j - 1];
    // An empty modifier drops the requirement even when the field before it has a value. A
    // modifier matching no branch, such as "c", leaves the field as the file gives it.
    if (modifier.empty())
      target = kNoRequirement;
    else if (modifier == "n")
      target.clear();
    else if (modifier.rfind("d[", 0) == 0 && modifier.back() == ']')
      target = modifier.substr(2, modifier.size() - 3);
    else if (modifier[0] == 'd')
      target = kNoRequirement;
  }
}

// Items are not trimmed after the split, so "VAR, ARRAY" fails on " ARRAY". A field that is empty
// or carries no requirement has nothing to check.
void ExpectTokens(const std::string& where, const std::string& list, std::initializer_list<const char*> allowed) {
  if (list == kNoRequirement || list.empty()) return;
  for (const std::string& token : Split(list, ','))
    EXPECT_TRUE(InList(token, allowed)) << where << ": unknown item \"" << token << "\"";
}

// Takes the fields as read, because the modifiers can only be judged before they are applied. The
// caller must have made sure that there are 23 of them.
void CheckCodbFields(const std::string& where, const std::vector<std::string>& raw, bool isSub) {
  EXPECT_TRUE(InList(raw[3], {"mandatory", "optional"})) << where << ": status \"" << raw[3] << "\"";
  for (size_t j = 6; j <= 22; j += 2) {
    const std::string& m = raw[j];
    // Stricter than ApplyModifiers: a bare "d" would be applied there as no requirement, but is
    // reported here.
    bool known = m.empty() || m == "c" || m == "n" || (m.rfind("d[", 0) == 0 && m.back() == ']');
    EXPECT_TRUE(known) << where << ": modifier field " << j << " \"" << m << "\"";
  }
  std::vector<std::string> fields = raw;
  ApplyModifiers(&fields);
  ExpectTokens(where, fields[5], {"VAR", "ARRAY", "RECORD", "DOMAIN", "DEFTYPE", "DEFSTRUCT"});
  if (isSub) {
    // This also fails when the modifier in field 6 is empty, because field 5 then holds the
    // no-requirement marker instead of a type.
    EXPECT_NE(fields[5].find("VAR"), std::string::npos) << where << ": a sub-object is a VAR";
  }
  if (fields[7] != kNoRequirement) {
    // Of a comma-separated list only the first type is looked up; DataTypeFromName answering 0
    // counts as an unknown name.
    std::string typeName = Split(fields[7], ',')[0];
    EXPECT_NE(DataTypeFromName(typeName.c_str()), 0u) << where << ": data type \"" << fields[7] << "\"";
  }
  ExpectTokens(where, fields[9], {"ro", "wo", "rw", "const", "rwr", "rww"});
  if (fields[21] != kNoRequirement && !fields[21].empty()) {
    EXPECT_TRUE(InList(fields[21], {"y", "n"})) << where << ": PDO mapping \"" << fields[21] << "\"";
  }
}

// Reads one database file into the table the way the loader does, checking every line.
void LoadCodb(const std::string& fileName, CodbTable* table) {
  SCOPED_TRACE(fileName);
  std::string text = ReadWhole(kDataDir + "CiA/" + fileName);
  ExpectPlainText(fileName, text, false);
  // Local to one call, so a line may redefine what an earlier file put into the table, while a
  // repeat within the same file is an error.
  std::set<std::pair<uint32_t, int>> seen;  // (index, sub-index or -1) defined by this file
  int lineNumber = 0;
  for (const std::string& rawLine : SplitLines(text)) {
    ++lineNumber;
    // Trimming first lets an indented '#' or '$' line be recognised, and makes the length check on
    // aliases independent of surrounding blanks.
    std::string line = Trim(rawLine);
    std::string where = fileName + ":" + std::to_string(lineNumber);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '$') {
      // $XXXX=YYYY: the sixth character must be '=' and YYYY must already have an entry.
      ASSERT_EQ(line.size(), 10u) << where;
      ASSERT_EQ(line[5], '=') << where;
      // "$1401=1400" splits into alias "1401" (characters 1 to 4) and target "1400" (characters 6
      // to 9). The length check above keeps both substrings complete.
      std::string alias = line.substr(1, 4), target = line.substr(6, 4);
      ASSERT_TRUE(IsHexText(alias) && IsHexText(target)) << where;
      uint32_t aliasIndex = std::stoul(alias, nullptr, 16), targetIndex = std::stoul(target, nullptr, 16);
      // The target may come from this file or from one loaded earlier into the same table, so the
      // order of lines and of files matters.
      ASSERT_TRUE(table->count(targetIndex)) << where << ": alias of an index without entry";
      EXPECT_TRUE(seen.insert({aliasIndex, -1}).second) << where << ": index defined twice";
      (*table)[aliasIndex] = (*table)[targetIndex];
      continue;
    }
    std::vector<std::string> fields = Split(line, ':');
    // Checked before any field is read: CheckCodbFields and ApplyModifiers index up to 22 without
    // a check of their own. A failure stops the loading of this file, leaving the table partly
    // filled.
    ASSERT_EQ(fields.size(), 23u) << where << ": a line has exactly 23 fields";
    for (std::string& field : fields) field = Trim(field);
    ASSERT_EQ(fields[0].size(), 4u) << where;
    ASSERT_TRUE(IsHexText(fields[0])) << where;
    uint32_t index = std::stoul(fields[0], nullptr, 16);
    EXPECT_GE(index, 0x1000u) << where;
    bool isSub = !fields[1].empty();
    CheckCodbFields(where, fields, isSub);
    std::vector<std::string> applied = fields;
    ApplyModifiers(&applied);
    if (!isSub) {
      // An object's line installs a new entry without sub-entries. When a later file repeats an
      // index, the subs loaded before are gone for that index, while aliases of the old entry keep
      // it with its subs.
      EXPECT_TRUE(seen.insert({index, -1}).second) << where << ": object defined twice";
      (*table)[index] = std::make_shared<CodbEntry>(CodbEntry{applied, {}});
      continue;
    }
    // Two hexadecimal digits bound the sub-index to 0..0xFF, so the int cast below cannot produce
    // the -1 that stands for the object itself.
    ASSERT_LE(fields[1].size(), 2u) << where;
    ASSERT_TRUE(IsHexText(fields[1])) << where;
    uint32_t sub = std::stoul(fields[1], nullptr, 16);
    ASSERT_TRUE(table->count(index)) << where << ": a sub-object line needs its object's line first";
    EXPECT_TRUE(seen.insert({index, int(sub)}).second) << where << ": sub-object defined twice";
    // A shared object gets a private copy first, so the base and the alias targets stay as they are.
    std::shared_ptr<CodbEntry>& object = (*table)[index];
    // The reference makes this replace the pointer in the table. After "$1401=1400", a line for
    // 1401 sub 1 finds a count of 2 and copies the entry; 1400 keeps the old one. The next sub
    // line for 1401 finds a count of 1 and adds to the same copy. Without the copy, the sub-entry
    // would show up under both indexes.
    if (object.use_count() > 1) object = std::make_shared<CodbEntry>(*object);
    object->subs[sub] = std::make_shared<CodbEntry>(CodbEntry{applied, {}});
  }
}

// The entry the checks compare a section with: the object's for sub-index -1, and for
// sub-index 0 of an object without sub-entries; otherwise the sub-entry.
const CodbEntry* GetEntry(const CodbTable& table, uint32_t index, int sub) {
  // The result points into the table and is valid only while the table holds that entry; nullptr
  // means that the index or the sub-index has no entry.
  auto object = table.find(index);
  if (object == table.end()) return nullptr;
  const CodbEntry& entry = *object->second;
  // With sub-entries present, sub-index 0 is looked up like any other and gives nullptr when it
  // has no line. The negative case must be handled before the cast to uint32_t below.
  if (sub < 0 || (sub == 0 && entry.subs.empty())) return &entry;
  auto subEntry = entry.subs.find(uint32_t(sub));
  return subEntry == entry.subs.end() ? nullptr : subEntry->second.get();
}

CodbTable LoadBaseDatabase() {
  CodbTable table;
  // The order counts: each file can alias or extend what the ones before it defined, and its
  // object lines replace theirs.
  for (const char* name : {"v301.codb", "v301mpdo.codb", "v302.codb"}) LoadCodb(name, &table);
  return table;
}

TEST(ReferenceData, BaseProfileDatabaseFilesAreWellFormed) {
  CodbTable base = LoadBaseDatabase();
  // The assertions in LoadCodb end only that function, so the test has to stop here itself or it
  // would go on with an incomplete table.
  ASSERT_FALSE(HasFailure());

  // Without these three as mandatory the validation would not ask for the identity objects.
  for (uint32_t index : {0x1000u, 0x1001u, 0x1018u}) {
    SCOPED_TRACE(index);
    const CodbEntry* entry = GetEntry(base, index, -1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fields[3], "mandatory");
  }
  // The communication objects every PDO and SDO check leans on.
  struct Case {
    uint32_t index;
    int sub;
    const char* dataType;
  };
  // Sub -1 asks for the object itself. The PDO cases take both ends of the index ranges, such as
  // 0x1400 and 0x15FF or 0x1600 and 0x17FF, so a range cut short at either end is noticed.
  constexpr Case kCases[] = {
      {0x1000, -1, "UNSIGNED32"}, {0x1001, -1, "UNSIGNED8"},  {0x1017, -1, "UNSIGNED16"},
      {0x1018, 1, "UNSIGNED32"},  {0x1018, 4, "UNSIGNED32"},  {0x1200, 1, "UNSIGNED32"},
      {0x127F, 3, "UNSIGNED8"},   {0x1400, 1, "UNSIGNED32"},  {0x15FF, 2, "UNSIGNED8"},
      {0x1600, 0, "UNSIGNED8"},   {0x17FF, 64, "UNSIGNED32"}, {0x1800, 3, "UNSIGNED16"},
      {0x19FF, 5, "UNSIGNED16"},  {0x1A00, 1, "UNSIGNED32"},  {0x1BFF, 64, "UNSIGNED32"},
      {0x1F22, 1, "DOMAIN"},      {0x1F80, -1, "UNSIGNED32"}, {0x1F81, 127, "UNSIGNED32"},
      {0x1F82, 128, "UNSIGNED8"}, {0x1F84, 1, "UNSIGNED32"},  {0x1F88, 127, "UNSIGNED32"},
      {0x1FA0, 254, "UNSIGNED32"},{0x1FFF, 1, "UNSIGNED64"},
  };
  for (const Case& c : kCases) {
    // Both numbers print in hexadecimal: sub 64 shows as 40, and sub -1 as ffffffff.
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << c.sub);
    const CodbEntry* entry = GetEntry(base, c.index, c.sub);
    ASSERT_NE(entry, nullptr);
    // Compares the whole field after the modifiers, so a list of several types or a dropped
    // requirement fails here too.
    EXPECT_EQ(entry->fields[7], c.dataType);
  }
}

TEST(ReferenceData, DeviceProfileDatabasesAreWellFormed) {
  struct Case {
    const char* file;
    uint32_t index;
    int sub;
    const char* dataType;
    const char* status;
  };
  constexpr Case kCases[] = {
      {"v401.codb", 0x6000, 1, "UNSIGNED8", "optional"},   {"v401.codb", 0x6027, 1, "BOOLEAN", "optional"},
      {"v401.codb", 0x6401, 8, "INTEGER16", "optional"},   {"v401.codb", 0x6411, 1, "INTEGER16", "optional"},
      {"v402.codb", 0x6040, -1, "UNSIGNED16", "mandatory"}, {"v402.codb", 0x6041, -1, "UNSIGNED16", "mandatory"},
      {"v402.codb", 0x6060, -1, "INTEGER8", "optional"},   {"v402.codb", 0x6064, -1, "INTEGER32", "optional"},
      {"v402.codb", 0x607A, -1, "INTEGER32", "optional"},  {"v402.codb", 0x60FF, -1, "INTEGER32", "optional"},
      {"v402.codb", 0x6502, -1, "UNSIGNED32", "optional"},
  };
  std::map<std::string, CodbTable> tables;
  for (const char* file : {"v401.codb", "v402.codb"}) {
    // Each device profile is loaded over a fresh base, so that objects of one profile cannot
    // satisfy the cases or alias targets of the other.
    CodbTable table = LoadBaseDatabase();
    LoadCodb(file, &table);
    tables[file] = table;
  }
  ASSERT_FALSE(HasFailure());
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << std::hex << c.index << " sub " << c.sub);
    const CodbTable& table = tables[c.file];
    const CodbEntry* entry = GetEntry(table, c.index, c.sub);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fields[7], c.dataType);
    // The status is taken from the object even when the case names a sub-index. It cannot be null
    // here: GetEntry found an entry for this index just above.
    const CodbEntry* object = GetEntry(table, c.index, -1);
    EXPECT_EQ(object->fields[3], c.status);
  }
}

// ------------------------------------------------------------------ vendor table

TEST(ReferenceData, VendorTableRowsAreHexIdsWithNames) {
  std::string text = ReadWhole(kDataDir + "CiA/Vendor_ID.csv");
  ExpectPlainText("Vendor_ID.csv", text, false);
  std::set<uint32_t> ids;
  uint32_t previous = 0;
  int lineNumber = 0;
  // Rows are taken as they stand, without trimming, comments or blank lines: an empty line splits
  // into one field and ends the test.
  for (const std::string& line : SplitLines(text)) {
    ++lineNumber;
    SCOPED_TRACE(lineNumber);
    std::vector<std::string> fields = Split(line, ';');
    ASSERT_EQ(fields.size(), 2u) << line;
    // The loader reads the id as bare hexadecimal digits: "0x3F" would be left out.
    ASSERT_TRUE(IsHexText(fields[0])) << line;
    // Eight digits are at most FFFFFFFF, so the value fits the 32-bit id without being cut.
    ASSERT_LE(fields[0].size(), 8u) << line;
    uint32_t id = std::stoul(fields[0], nullptr, 16);
    EXPECT_NE(id, 0u) << "id 0 is left out by the loader";
    EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << fields[0];
    // Since previous starts at 0, the first row passes with any id but 0. A repeated row fails
    // both this check and the one for duplicates.
    EXPECT_GT(id, previous) << "rows ascend by id";
    previous = id;
    EXPECT_FALSE(fields[1].empty());
    EXPECT_EQ(fields[1], Trim(fields[1]));
    EXPECT_EQ(fields[1].find('"'), std::string::npos) << "a quote would start a quoted field";
  }
  // A floor against a table that is well formed but has lost most of its rows.
  EXPECT_GT(ids.size(), 10u);
  // Vendors of the sample descriptions in the shared folder.
  for (uint32_t id : {0x3Fu, 0x147u, 0x1A3u, 0x360u}) EXPECT_TRUE(ids.count(id)) << std::hex << id;
}

// ------------------------------------------------------------------ object display data

struct NumberRange {
  // Both ends belong to the range; a single number has low equal to high.
  uint32_t low = 0;
  uint32_t high = 0;
};

// A number or lo..hi (one or more dots), hexadecimal below 0x10000 or decimal below 256;
// an empty decimal field means 0..0.
bool ParseRange(const std::string& text, bool decimal, NumberRange* range) {
  // Only the decimal sub-index may be left out; an empty index field is refused.
  if (text.empty()) {
    *range = NumberRange{};
    return decimal;
  }
  size_t dot = text.find('.');
  // For "1400..15FF" the first dot is at 4, so first is "1400" and second starts at the next
  // character that is not a dot, "15FF". Without a dot both are the whole text. "1400." has no
  // second number and is refused, and "1..2..3" fails below because second still contains dots.
  std::string first = text.substr(0, dot);
  std::string second = first;
  if (dot != std::string::npos) {
    size_t after = text.find_first_not_of('.', dot);
    if (after == std::string::npos) return false;
    second = text.substr(after);
  }
  auto valid = decimal ? IsDecimalText : IsHexText;
  // Five characters keep std::stoul from overflowing; values that are still too large, such as
  // 10000 hexadecimal or 256 decimal, are caught by the limit.
  if (!valid(first) || !valid(second) || first.size() > 5 || second.size() > 5) return false;
  range->low = std::stoul(first, nullptr, decimal ? 10 : 16);
  range->high = std::stoul(second, nullptr, decimal ? 10 : 16);
  uint32_t limit = decimal ? 256 : 0x10000;
  return range->low <= range->high && range->high < limit;
}

struct ObjectDataRow {
  NumberRange indexes;
  NumberRange subs;
  // Set by a '*' in front of the type name in the file.
  bool required = false;
  uint32_t dataType = 0;
};

struct ObjectDataSection {
  uint32_t profile = 0;
  std::vector<ObjectDataRow> rows;
};

// Reads ObjectData.txt as the loader does (blanks skipped, "//" comments cut, empty lines
// passed over) and fails on every line that the loader would log and skip.
std::vector<ObjectDataSection> LoadObjectData() {
  std::string text = ReadWhole(kDataDir + "ObjectData.txt");
  ExpectPlainText("ObjectData.txt", text, true);
  EXPECT_EQ(text.find('\\'), std::string::npos) << "the reader treats a backslash as an escape";
  std::vector<ObjectDataSection> sections;
  int lineNumber = 0;
  for (const std::string& rawLine : SplitLines(text)) {
    ++lineNumber;
    std::string where = "ObjectData.txt:" + std::to_string(lineNumber);
    std::string line = rawLine;
    // The comment is cut before trimming, so blanks and tabs in front of it go as well and do not
    // count as extra fields.
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    line = Trim(line);
    if (line.empty()) continue;
    EXPECT_LE(line.size(), 255u) << where;
    if (line[0] == '[') {
      EXPECT_EQ(line.back(), ']') << where;
      // "[301]" has five characters, so this takes the three between the brackets.
      std::string number = line.substr(1, line.size() - 2);
      EXPECT_TRUE(IsDecimalText(number)) << where;
      uint32_t profile = std::stoul(number);
      if (sections.empty())
        EXPECT_EQ(profile, 301u) << where << ": the first section is searched for every profile";
      else
        EXPECT_GT(profile, sections.back().profile) << where << ": sections ascend";
      sections.push_back(ObjectDataSection{profile, {}});
      continue;
    }
    if (sections.empty()) {
      ADD_FAILURE() << where << ": a row before any section stops the reader";
      break;
    }
    // An empty field between two tabs is kept, which is how a row leaves out its sub-index.
    // Trailing tabs were trimmed away with the line, so empty fields at the end do not count.
    std::vector<std::string> fields = Split(line, '\t');
    // The checks here are EXPECT ones because a fatal assertion cannot be used in a function that
    // returns a value. Hence the explicit skip of short rows before fields[2] is read.
    EXPECT_GE(fields.size(), 3u) << where;
    EXPECT_LE(fields.size(), 5u) << where;
    if (fields.size() < 3) continue;
    ObjectDataRow row;
    EXPECT_TRUE(ParseRange(fields[0], false, &row.indexes)) << where << ": index range " << fields[0];
    EXPECT_TRUE(ParseRange(fields[1], true, &row.subs)) << where << ": sub-index range " << fields[1];
    std::string typeName = fields[2];
    row.required = !typeName.empty() && typeName[0] == '*';
    // The star must go before the lookup: "*UNSIGNED8" sets required and looks up "UNSIGNED8".
    if (row.required) typeName.erase(0, 1);
    row.dataType = DataTypeFromName(typeName.c_str());
    EXPECT_NE(row.dataType, 0u) << where << ": data type " << fields[2];
    if (fields.size() > 3 && !fields[3].empty()) {
      EXPECT_TRUE(InList(fields[3], {"DEC", "HEX", "BIN"})) << where << ": display format " << fields[3];
    }
    if (fields.size() > 4) {
      EXPECT_LE(fields[4].size(), 15u) << where << ": only 15 default characters are kept";
    }
    // The row is stored even when a check on it failed, so callers test HasFailure() before they
    // rely on the result.
    sections.back().rows.push_back(row);
  }
  return sections;
}

TEST(ReferenceData, ObjectDataRowsFormAscendingGroups) {
  std::vector<ObjectDataSection> sections = LoadObjectData();
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(sections.empty());
  for (const ObjectDataSection& section : sections) {
    SCOPED_TRACE(section.profile);
    EXPECT_FALSE(section.rows.empty());
    // A new group starts above the last one; a row joins the last group only with the same
    // index range and a sub-range above the group's last row. Anything else is refused.
    const ObjectDataRow* previous = nullptr;
    for (const ObjectDataRow& row : section.rows) {
      SCOPED_TRACE(testing::Message() << std::hex << row.indexes.low << ".." << row.indexes.high << " sub "
                                      << std::dec << row.subs.low);
      // Rows for 1018 sub 0 and then 1018 sub 1..4 meet here (0x1018 >= 0x1018): the index ranges
      // are equal and 0 < 1, so the row joins the group. A following 1200 starts a new one. A row
      // that falls back to 1000 also lands here and fails, as its range differs. Comparing with
      // the row before is enough, because the order is ascending up to there.
      if (previous && previous->indexes.high >= row.indexes.low) {
        EXPECT_EQ(previous->indexes.low, row.indexes.low) << "overlapping index ranges";
        EXPECT_EQ(previous->indexes.high, row.indexes.high) << "overlapping index ranges";
        EXPECT_LT(previous->subs.high, row.subs.low) << "sub-ranges ascend without overlap";
      }
      previous = &row;
    }
  }
}

// A type that the display data requires must be the type the profile database expects, or
// every description would fail one of the two checks.
TEST(ReferenceData, RequiredObjectDataTypesAgreeWithTheProfileDatabases) {
  std::vector<ObjectDataSection> sections = LoadObjectData();
  ASSERT_FALSE(HasFailure());
  for (const ObjectDataSection& section : sections) {
    SCOPED_TRACE(section.profile);
    CodbTable table = LoadBaseDatabase();
    // Section 301 is compared with the base files alone; any other number names its own file, so
    // 401 loads "v401.codb" on top of them.
    if (section.profile != 301) {
      std::string name = "v";
      name.append(std::to_string(section.profile)).append(".codb");
      LoadCodb(name, &table);
    }
    ASSERT_FALSE(HasFailure());
    int compared = 0;
    for (const ObjectDataRow& row : section.rows) {
      if (!row.required) continue;
      // Both ends are included. ParseRange keeps them below 0x10000 and 256, so neither counter
      // can wrap around and loop forever.
      for (uint32_t index = row.indexes.low; index <= row.indexes.high; ++index) {
        for (uint32_t sub = row.subs.low; sub <= row.subs.high; ++sub) {
          const CodbEntry* entry = GetEntry(table, index, int(sub));
          // A range may cover sub-indexes that the database does not list, and these are passed
          // over. For a plain object, sub 0 reaches the object's own entry through GetEntry.
          if (!entry || entry->fields[7] == kNoRequirement) continue;
          ++compared;
          EXPECT_EQ(DataTypeFromName(entry->fields[7].c_str()), row.dataType)
              << std::hex << index << " sub " << std::dec << sub;
        }
      }
    }
    // Without this a section whose rows all get skipped above would pass without having compared
    // anything.
    EXPECT_GT(compared, 0);
  }
}

TEST(ReferenceData, ObjectDataCoversTheCommunicationObjects) {
  std::vector<ObjectDataSection> sections = LoadObjectData();
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(sections.empty());
  struct Case {
    uint32_t index;
    // Plain objects are asked for with sub 0, since a row without a sub-index is read as 0..0;
    // there is no -1 as in the database cases.
    uint32_t sub;
    uint32_t dataType;
  };
  constexpr Case kCases[] = {
      {0x1000, 0, DATATYPE_UNSIGNED32}, {0x1018, 4, DATATYPE_UNSIGNED32}, {0x1400, 1, DATATYPE_UNSIGNED32},
      {0x15FF, 2, DATATYPE_UNSIGNED8},  {0x1600, 64, DATATYPE_UNSIGNED32}, {0x1800, 5, DATATYPE_UNSIGNED16},
      {0x1A00, 0, DATATYPE_UNSIGNED8},  {0x1F81, 127, DATATYPE_UNSIGNED32},
  };
  // LoadObjectData demands profile 301 for the first section, so these communication objects are
  // looked for there and not in a device profile's section.
  const ObjectDataSection& first = sections.front();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << std::dec << c.sub);
    const ObjectDataRow* found = nullptr;
    for (const ObjectDataRow& row : first.rows) {
      if (c.index < row.indexes.low || c.index > row.indexes.high) continue;
      if (c.sub < row.subs.low || c.sub > row.subs.high) continue;
      found = &row;
      // The first row covering both numbers decides. ObjectDataRowsFormAscendingGroups makes sure
      // that rows do not overlap, so no later row could match as well.
      break;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->required);
    EXPECT_EQ(found->dataType, c.dataType);
  }
}

}  // namespace
