// SimEds: the object lists, object sections, sub-object sections and compact arrays.
#include "SimEds.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "SimIni.h"

namespace {

// Turns the sections of an EDS file into one flat list of entries sorted by index and sub-index.
// Load and Parse read the text into a SimIni and run a Reader over it, which groups the sub-object
// sections, follows the object lists and checks each entry's type, access, default and limits. The
// first problem ends the reading with a message. Find and HasObject then search the sorted list by
// halving, and SimStartValue turns an entry's default into bytes for a given node ID.
constexpr uint8_t kObjectDomain = 0x2;
constexpr uint8_t kObjectDefType = 0x5;
constexpr uint8_t kObjectDefStruct = 0x6;
constexpr uint8_t kObjectVar = 0x7;
constexpr uint8_t kObjectArray = 0x8;
constexpr uint8_t kObjectRecord = 0x9;

// The prefix is removed by hand because from_chars does not take one in base 16. The whole text
// must be digits: "0x1018" gives 0x1018, while an empty text, a trailing character, an overflow or
// a value above max is refused and leaves *value alone.
bool ParseHex(std::string_view text, uint32_t max, uint32_t* value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max) return false;
  *value = v;
  return true;
}

// Numbers in object sections (ObjectType, DataType, SubNumber): decimal or 0x-hexadecimal.
bool ParseCount(const std::string* text, uint32_t max, uint32_t* value) {
  if (!text) return false;
  SimNumber n;
  // A count or type must be the same for every node, so a number that adds the node ID is refused,
  // as is an empty one.
  if (!SimParseEdsNumber(*text, SimTypeOf(0x0007), &n) || !n.present || n.plusNodeId || n.raw > max) return false;
  *value = static_cast<uint32_t>(n.raw);
  return true;
}

std::string At(const SimIni::Section& s, const char* what) {
  return "line " + std::to_string(s.line) + ": [" + s.name + "] " + what;
}

// Lives for one run. It keeps a reference to the SimIni, and mySubs points at its sections, so the
// SimIni must outlive the reader and stay unchanged.
class Reader {
 public:
  Reader(const SimIni& ini, std::vector<SimEdsEntry>* entries) : myIni(ini), myEntries(entries) {}
  bool Run(std::string* problem);

 private:
  bool ReadObject(uint16_t index, std::string* problem);
  bool ReadEntry(const SimIni::Section& s, uint16_t index, uint8_t sub, std::string* problem);
  bool ReadCompact(const SimIni::Section& s, uint16_t index, uint32_t count, std::string* problem);
  void GroupSubSections();

  const SimIni& myIni;
  std::vector<SimEdsEntry>* myEntries;
  std::map<uint16_t, std::vector<std::pair<uint8_t, const SimIni::Section*>>> mySubs;
};

// "1018sub2": index 0x1018, sub-index 2, whatever the case and leading zeros.
void Reader::GroupSubSections() {
  for (const SimIni::Section& s : myIni.Sections()) {
    // Exactly four characters must stand before "sub", which fills positions 4 to 6; the sub-index
    // starts at 7. Other sections are passed over without an error.
    size_t at = s.name.find("sub");
    uint32_t index, sub;
    if (at != 4 || !ParseHex(std::string_view(s.name).substr(0, 4), 0xFFFF, &index) ||
        !ParseHex(std::string_view(s.name).substr(7), 0xFF, &sub))
      continue;
    auto& list = mySubs[static_cast<uint16_t>(index)];
    // Names that differ in leading zeros, such as 1018sub2 and 1018sub02, give the same sub-index;
    // the first one in the order of the sections is kept.
    bool repeated = std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.first == sub; });
    if (!repeated) list.push_back({static_cast<uint8_t>(sub), &s});
  }
}

bool Reader::Run(std::string* problem) {
  GroupSubSections();
  const char* lists[] = {"MandatoryObjects", "OptionalObjects", "ManufacturerObjects"};
  for (const char* listName : lists) {
    const SimIni::Section* list = myIni.Find(listName);
    // A list may be absent; it is an error only if no list yields an entry, which the check at the
    // end finds.
    if (!list) continue;
    uint32_t count;
    if (!ParseCount(SimIni::Value(*list, "SupportedObjects"), 0xFFFF, &count)) {
      *problem = At(*list, "has no valid SupportedObjects");
      return false;
    }
    // Entries are numbered from 1 without gaps, so a count of 3 needs the keys 1, 2 and 3.
    for (uint32_t k = 1; k <= count; ++k) {
      uint32_t index;
      const std::string* entry = SimIni::Value(*list, std::to_string(k));
      if (!entry || !ParseHex(*entry, 0xFFFF, &index)) {
        *problem = At(*list, "lacks entry ") + std::to_string(k);
        return false;
      }
      if (!ReadObject(static_cast<uint16_t>(index), problem)) return false;
    }
  }
  // The searches need this order, and it puts equal keys side by side for the duplicate check,
  // which catches an index named twice in one list or in two.
  std::sort(myEntries->begin(), myEntries->end(),
            [](const SimEdsEntry& a, const SimEdsEntry& b) { return a.Key() < b.Key(); });
  auto same = std::adjacent_find(myEntries->begin(), myEntries->end(),
                                 [](const SimEdsEntry& a, const SimEdsEntry& b) { return a.Key() == b.Key(); });
  if (same != myEntries->end()) {
    char text[48];
    snprintf(text, sizeof(text), "object %04X sub %u is listed twice", same->index, same->sub);
    *problem = text;
    return false;
  }
  if (myEntries->empty()) {
    *problem = "no object lists";
    return false;
  }
  return true;
}

bool Reader::ReadObject(uint16_t index, std::string* problem) {
  char name[8];
  snprintf(name, sizeof(name), "%04X", index);
  const SimIni::Section* s = myIni.Find(name);
  if (!s) {
    *problem = std::string("object ") + name + " is listed but has no section";
    return false;
  }
  // An object without an ObjectType is read as a single variable.
  uint32_t objectType = kObjectVar;
  if (SimIni::Value(*s, "ObjectType") && !ParseCount(SimIni::Value(*s, "ObjectType"), 0xFF, &objectType)) {
    *problem = At(*s, "has an invalid ObjectType");
    return false;
  }
  if (objectType == kObjectVar || objectType == kObjectDomain || objectType == kObjectDefType)
    return ReadEntry(*s, index, 0, problem);
  if (objectType != kObjectArray && objectType != kObjectRecord && objectType != kObjectDefStruct) {
    *problem = At(*s, "has an unknown ObjectType");
    return false;
  }
  uint32_t compact = 0;
  // At most 254, so that the sub-indexes counted from 1 fit in a byte.
  if (SimIni::Value(*s, "CompactSubObj") && !ParseCount(SimIni::Value(*s, "CompactSubObj"), 254, &compact)) {
    *problem = At(*s, "has an invalid CompactSubObj");
    return false;
  }
  // A compact count takes precedence: separate sub-object sections of this index are then not
  // read.
  if (compact > 0) return ReadCompact(*s, index, compact, problem);
  auto subs = mySubs.find(index);
  if (subs == mySubs.end() || subs->second.empty()) {
    *problem = At(*s, "has no sub-objects");
    return false;
  }
  // These come in section order, which need not be ascending; Run sorts them later.
  for (const auto& [sub, section] : subs->second)
    if (!ReadEntry(*section, index, sub, problem)) return false;
  return true;
}

bool Reader::ReadEntry(const SimIni::Section& s, uint16_t index, uint8_t sub, std::string* problem) {
  SimEdsEntry e;
  e.index = index;
  e.sub = sub;
  uint32_t dataType;
  if (!ParseCount(SimIni::Value(s, "DataType"), 0xFFFF, &dataType)) {
    *problem = At(s, "has no valid DataType");
    return false;
  }
  e.type = SimTypeOf(static_cast<uint16_t>(dataType));
  const std::string* access = SimIni::Value(s, "AccessType");
  // A missing AccessType becomes an empty text and is refused below.
  std::string a = access ? SimLower(*access) : "";
  if (a == "ro" || a == "const") {
    e.writable = false;
  } else if (a == "wo") {
    e.readable = false;
    e.writable = true;
  } else if (a == "rw" || a == "rwr" || a == "rww") {
    e.writable = true;
  } else {
    *problem = At(s, "has no valid AccessType");
    return false;
  }
  const std::string* mapping = SimIni::Value(s, "PDOMapping");
  e.pdoMappable = mapping && *mapping == "1";
  if (const std::string* d = SimIni::Value(s, "DefaultValue")) e.defaultText = *d;
  std::vector<uint8_t> probe;
  // Encoded with node ID 1 only to check the fit. The text itself is stored, since its value may
  // depend on the node ID given to SimStartValue.
  if (!SimEncodeDefault(e.defaultText, e.type, 1, &probe)) {
    *problem = At(s, "has a DefaultValue that does not fit its DataType");
    return false;
  }
  const std::string* low = SimIni::Value(s, "LowLimit");
  const std::string* high = SimIni::Value(s, "HighLimit");
  // Either limit may be missing. Both are kept as parsed numbers, so that one relative to the node
  // ID is worked out per node.
  if ((low && !SimParseEdsNumber(*low, e.type, &e.low)) || (high && !SimParseEdsNumber(*high, e.type, &e.high))) {
    *problem = At(s, "has a limit that does not fit its DataType");
    return false;
  }
  myEntries->push_back(std::move(e));
  return true;
}

// A compact array: sub-index 0 holds the count (read-only UNSIGNED8); sub-indexes 1 to n
// take the object's own keys, and their defaults from its [xxxxValue] section.
bool Reader::ReadCompact(const SimIni::Section& s, uint16_t index, uint32_t count, std::string* problem) {
  SimEdsEntry zero;
  zero.index = index;
  zero.type = SimTypeOf(0x0005);
  zero.defaultText = std::to_string(count);
  myEntries->push_back(zero);
  char valueName[16];
  snprintf(valueName, sizeof(valueName), "%04XValue", index);
  const SimIni::Section* values = myIni.Find(valueName);
  // ReadEntry appends sub-index k last, so back() below is that entry. It already has the object's
  // own DefaultValue, which stays unless the value section names another.
  for (uint32_t k = 1; k <= count; ++k) {
    if (!ReadEntry(s, index, static_cast<uint8_t>(k), problem)) return false;
    if (!values) continue;
    char key[8];
    // The key is hexadecimal without leading zeros: sub-index 10 is looked up as "A".
    snprintf(key, sizeof(key), "%X", k);
    if (const std::string* v = SimIni::Value(*values, key)) {
      std::vector<uint8_t> probe;
      if (!SimEncodeDefault(*v, myEntries->back().type, 1, &probe)) {
        *problem = At(*values, "has a value that does not fit its DataType");
        return false;
      }
      myEntries->back().defaultText = *v;
    }
  }
  return true;
}

}  // namespace

// A default given in the file is used as it is, even outside the limits. Without one, a value of a
// fixed-size type is moved to the limit it would otherwise violate.
void SimStartValue(const SimEdsEntry& entry, uint8_t nodeId, std::vector<uint8_t>* bytes) {
  // The reader checked every default against its type, so this cannot fail.
  SimEncodeDefault(entry.defaultText, entry.type, nodeId, bytes);
  // The reader trims values: an empty text is an entry without DefaultValue.
  if (entry.type.bytes == 0 || !entry.defaultText.empty()) return;
  if (entry.low.present && SimCompareWithLimit(bytes->data(), entry.type, entry.low, nodeId) < 0)
    SimEncodeNumber(entry.low, entry.type, nodeId, bytes);
  else if (entry.high.present && SimCompareWithLimit(bytes->data(), entry.type, entry.high, nodeId) > 0)
    SimEncodeNumber(entry.high, entry.type, nodeId, bytes);
}

bool SimEdsDictionary::Load(const std::string& path, std::string* problem, uint64_t* fingerprint) {
  SimIni ini;
  if (!ini.Load(path, problem, fingerprint)) return false;
  // Cleared only once the file has been read, so a failed ini load keeps the earlier entries; a
  // failure in the reader does not.
  myEntries.clear();
  Reader reader(ini, &myEntries);
  // The reader's messages name only line and section, so the path is put in front here.
  if (!reader.Run(problem)) {
    *problem = path + ": " + *problem;
    return false;
  }
  return true;
}

bool SimEdsDictionary::Parse(const std::string& text, std::string* problem) {
  SimIni ini;
  if (!ini.Parse(text, problem)) return false;
  myEntries.clear();
  Reader reader(ini, &myEntries);
  return reader.Run(problem);
}

// Gives the position in the sorted entries, or -1. Index and sub-index form one key: 0x1018 sub 2
// is 0x101802. A later Load or Parse makes earlier positions meaningless.
int SimEdsDictionary::Find(uint16_t index, uint8_t sub) const {
  uint32_t key = uint32_t{index} << 8 | sub;
  auto it = std::lower_bound(myEntries.begin(), myEntries.end(), key,
                             [](const SimEdsEntry& e, uint32_t k) { return e.Key() < k; });
  return it != myEntries.end() && it->Key() == key ? static_cast<int>(it - myEntries.begin()) : -1;
}

bool SimEdsDictionary::HasObject(uint16_t index) const {
  // Searches from the lowest key the index can have, so an object without sub-index 0 is found
  // too: 0x101800 leads to 0x101801.
  auto it = std::lower_bound(myEntries.begin(), myEntries.end(), uint32_t{index} << 8,
                             [](const SimEdsEntry& e, uint32_t k) { return e.Key() < k; });
  return it != myEntries.end() && it->index == index;
}
