// EdsReferenceData: loading of the reference files beside the program and the lookups in
// them.
#include "eds/EdsReferenceData.h"

#include <cstring>
#include <new>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "eds/CiaProfileDatabase.h"
#include "eds/DataTypeInfo.h"
#include "eds/ValueText.h"

// Fills in-memory lookup tables from files and answers queries on them. LoadReferenceData empties
// the object, then runs the three loaders in turn; one that fails does not stop the next. The
// loaders leave the vendor table sorted and the object data sections and ranges ascending, and the
// bisecting lookups depend on that order. Object data rows pass from LoadObjectData through
// AddObjectDataRow into sections, ranges and entries, which SearchSection later walks in the same
// nesting. Lookups return pointers into the tables, so a result is valid until the next load or
// Clear.
EdsReferenceData* gEdsReferenceData = nullptr;

namespace {

// The communication profile files, read in this order into the base database.
constexpr const char16_t* kBaseDatabaseFiles[] = {u"CiA/v301.codb", u"CiA/v301mpdo.codb", u"CiA/v302.codb"};
// The wildcard also matches names such as v4x.codb or v4010.codb; ProfileOfFileName sorts those
// out afterwards.
constexpr const char* kDeviceProfilePattern = "CiA/v4*.codb";
constexpr const char* kVendorFile = "CiA/Vendor_ID.csv";
constexpr const char* kObjectDataFile = "ObjectData.txt";

// The object data of this profile is the one every lookup falls back on.
constexpr uint32_t kCommunicationProfile = 301;

struct ProfileName {
  uint32_t myNumber;
  const char* myKey;
};
// Sorted by number for the bisection.
constexpr ProfileName kProfileNames[] = {
    {401, "LOC_CIA_PROFILE_401"}, {402, "LOC_CIA_PROFILE_402"}, {404, "LOC_CIA_PROFILE_404"},
    {405, "LOC_CIA_PROFILE_405"}, {406, "LOC_CIA_PROFILE_406"}, {408, "LOC_CIA_PROFILE_408"},
    {410, "LOC_CIA_PROFILE_410"}, {412, "LOC_CIA_PROFILE_412"}, {413, "LOC_CIA_PROFILE_413"},
    {414, "LOC_CIA_PROFILE_414"}, {415, "LOC_CIA_PROFILE_415"}, {416, "LOC_CIA_PROFILE_416"},
    {417, "LOC_CIA_PROFILE_417"}, {418, "LOC_CIA_PROFILE_418"}, {419, "LOC_CIA_PROFILE_419"},
    {420, "LOC_CIA_PROFILE_420"}, {421, "LOC_CIA_PROFILE_421"}, {422, "LOC_CIA_PROFILE_422"},
    {423, "LOC_CIA_PROFILE_423"}, {424, "LOC_CIA_PROFILE_424"}, {425, "LOC_CIA_PROFILE_425"},
    {426, "LOC_CIA_PROFILE_426"}, {430, "LOC_CIA_PROFILE_430"}, {433, "LOC_CIA_PROFILE_433"},
    {434, "LOC_CIA_PROFILE_434"}, {436, "LOC_CIA_PROFILE_436"}, {437, "LOC_CIA_PROFILE_437"},
    {443, "LOC_CIA_PROFILE_443"}, {444, "LOC_CIA_PROFILE_444"}, {445, "LOC_CIA_PROFILE_445"},
    {446, "LOC_CIA_PROFILE_446"}, {447, "LOC_CIA_PROFILE_447"}, {450, "LOC_CIA_PROFILE_450"},
    {452, "LOC_CIA_PROFILE_452"}, {453, "LOC_CIA_PROFILE_453"}, {454, "LOC_CIA_PROFILE_454"},
    {455, "LOC_CIA_PROFILE_455"}, {457, "LOC_CIA_PROFILE_457"},
};
// An added profile needs this count raised and must go in at its place by number, or the bisection
// in GetCiaProfileNameKey can miss it.
static_assert(sizeof kProfileNames / sizeof kProfileNames[0] == 38);

int CompareProfileNumber(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Sort order of the vendor table. The ids are compared, not subtracted: 0x80000001 minus 1 is
// 0x80000000, negative as a 32-bit int, which would put the larger id first.
int CompareVendorId(const void* a, const void* b, int) {
  uint32_t x = static_cast<const VendorIdEntry*>(a)->myVendorId;
  uint32_t y = static_cast<const VendorIdEntry*>(b)->myVendorId;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The value is worked out as if for base 16, and the last line turns a digit the base does not
// have into -1: 'A' is 10 in base 16 and no digit in base 10. The terminating zero gives -1 too,
// which ends the loop in ReadBound.
int DigitOf(char c, uint32_t base) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  return digit < int(base) ? digit : -1;
}

// The profile of a device profile database file: "v" + a decimal number 400..499 +
// ".codb", letter case ignored; 0 for any other name.
uint32_t ProfileOfFileName(const char* name) {
  if (DYX_ToLowerAscii(name[0]) != 'v') return 0;
  const char* p = name + 1;
  uint32_t number = 0;
  int digits = 0;
  // Nine digits at most keep the number within 32 bits; a tenth stays at p and fails the suffix
  // comparison.
  for (; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits) number = number * 10 + uint32_t(*p - '0');
  if (digits == 0 || !DYX_EqualsNoCase(p, ".codb")) return 0;
  // "v401.codb" gives 401, while "v4010.codb" parses as 4010 and is turned away here.
  return number >= 400 && number <= 499 ? number : 0;
}

// A vendor id: hexadecimal digits only, fitting 32 bits; false for anything else.
bool ParseVendorId(const char* text, uint32_t* id) {
  uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    int digit = DigitOf(*p, 16);
    if (digit < 0) return false;
    value = value * 16 + uint64_t(digit);
    // Checked after each digit, so the value fits 32 bits before the next multiplication and the
    // 64-bit arithmetic cannot wrap. FFFFFFFF passes; 100000000 is refused at its ninth digit.
    // Leading zeros do no harm.
    if (value > 0xFFFFFFFFu) return false;
  }
  *id = uint32_t(value);
  // An empty text also gets here, with id 0; LoadVendorTable rules it out before the call.
  return true;
}

// Reads one bound of a number range; false without a digit or at the limit.
bool ReadBound(const char** cursor, uint32_t base, uint32_t limit, uint32_t* out) {
  // The caller's cursor moves only on success, to the first character that is no digit:
  // "1800..19FF" in base 16 yields 0x1800 and leaves it at the first dot.
  const char* p = *cursor;
  uint32_t value = 0;
  int digit = DigitOf(*p, base);
  if (digit < 0) return false;
  for (; digit >= 0; digit = DigitOf(*++p, base)) {
    value = value * base + uint32_t(digit);
    // The limit itself is excluded. ParseNumberRange passes at most 0x10000, so stopping here also
    // keeps the next multiplication within 32 bits.
    if (value >= limit) return false;
  }
  *out = value;
  *cursor = p;
  return true;
}

// Works in place: the result points into text, and trailing spaces are overwritten with zeros. A
// text of spaces alone becomes empty.
char* TrimBlanks(char* text) {
  while (*text == ' ') ++text;
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
  return text;
}

// An unknown or empty name means automatic, so a misspelt format does not cost the row.
uint32_t DisplayFormatOfName(const char* name) {
  if (DYX_EqualsNoCase(name, "DEC")) return VALUE_DISPLAY_DECIMAL;
  if (DYX_EqualsNoCase(name, "HEX")) return VALUE_DISPLAY_HEXADECIMAL;
  if (DYX_EqualsNoCase(name, "BIN")) return VALUE_DISPLAY_BINARY;
  return VALUE_DISPLAY_AUTOMATIC;
}

}  // namespace

void EdsReferenceData::Clear() {
  // Device profile databases share entries with the base database: free them first.
  for (int32_t i = myProfileDatabases.Count() - 1; i >= 0; --i) delete myProfileDatabases[i];
  myProfileDatabases.Clear();
  myObjectDataSections.DeleteAll();
  // The rows point at names inside the parsed vendor file, so they go before it does.
  myVendors.Clear();
  myVendorCsv.Clear();
  myNumberLocale = locale_t(0);
}

void EdsReferenceData::LoadReferenceData() {
  Clear();
  myNumberLocale = ValueTextNumberLocale();
  LoadProfileDatabases();
  LoadVendorTable();
  LoadObjectData();
}

// Appends without emptying the list first, so Clear must have run: the base has to land at index
// 0, where GetProfileDatabase expects it.
bool EdsReferenceData::LoadProfileDatabases() {
  CiaProfileDatabase* base = new (std::nothrow) CiaProfileDatabase;
  if (!base) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  // The files add up in one object. If one fails, the whole base is dropped and no device profile
  // is read, since those are loaded against it.
  for (const char16_t* file : kBaseDatabaseFiles) {
    if (!CiaProfileDatabase::LoadFile(file, base, nullptr)) {  // reported by the load
      delete base;
      return false;
    }
  }
  if (!myProfileDatabases.Append(base)) {
    delete base;
    return false;
  }

  const char* absolute = DYX_AbsolutePathA(kDeviceProfilePattern);
  if (!absolute) return true;  // the path failure is reported; the base stays
  std::string pattern(absolute);
  DYX_DirectoryListingA listing;
  if (!DYX_ListDirectoryA(&listing, pattern.c_str())) return true;
  for (const DYX_DirectoryEntryA* found : listing) {
    if (found->myIsDirectory) continue;
    uint32_t profile = ProfileOfFileName(found->myName.Str());
    if (!profile) continue;
    CiaProfileDatabase* database = new (std::nothrow) CiaProfileDatabase;
    if (!database) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return true;
    }
    database->myProfileNumber = profile;
    std::u16string path = u"CiA/" + DYX_FromUtf8(found->myName.Str());
    // A device profile that cannot be loaded or appended is deleted and the loop goes on, so one
    // bad file costs only its own profile.
    if (!CiaProfileDatabase::LoadFile(path.c_str(), database, base) || !myProfileDatabases.Append(database))
      delete database;
  }
  return true;
}

bool EdsReferenceData::LoadVendorTable() {
  myVendors.Clear();
  if (!myVendorCsv.LoadA(kVendorFile, ';')) return false;  // reported by the reader
  // Makes room for every row; accepted rows are then packed to the front and the surplus is cut
  // after the loop. Four rows with one refused leave taken at 3.
  if (!myVendors.SetSize(myVendorCsv.myRowCount)) return false;
  int32_t taken = 0;
  for (int32_t row = 0; row < myVendorCsv.myRowCount; ++row) {
    const char* id = myVendorCsv.Cell(row, 0);
    const char* name = myVendorCsv.Cell(row, 1);
    uint32_t vendorId = 0;
    // "0x1B" is no vendor row: the x is no hexadecimal digit. Vendor id 0 is unassigned.
    if (!id || !name || !id[0] || !ParseVendorId(id, &vendorId) || vendorId == 0) continue;
    myVendors[taken].myVendorId = vendorId;
    myVendors[taken].myName = name;
    ++taken;
  }
  myVendors.SetSize(taken);  // shrinking
  // FindVendor bisects this order. Rows with equal ids all stay, and which of them a lookup
  // returns is not fixed.
  myVendors.Sort(CompareVendorId, 0);
  return true;
}

bool EdsReferenceData::LoadObjectData() {
  myObjectDataSections.DeleteAll();
  DYX_TextFile file;
  if (!file.OpenReadA(kObjectDataFile)) return false;  // reported by the reader
  char line[256];
  ObjectDataSection* section = nullptr;
  // Asking past the last line would log the end of the file as a failure.
  while (file.HasMoreLines() && file.ReadLineA(line) > 0) {
    if (line[0] == '[') {
      const char* p = line + 1;
      uint32_t number = 0;
      // What follows the digits is ignored. A heading without digits gives 0, which passes only as
      // the first section.
      for (int digits = 0; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits) number = number * 10 + uint32_t(*p - '0');
      // Sections ascend so that a lookup can bisect them.
      if (section && number <= section->myProfileNumber) {
        DYX_ReportError(RIV_LOC_ERR_INTERNAL);
        return false;
      }
      section = new (std::nothrow) ObjectDataSection;
      if (!section) {
        DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
        return false;
      }
      section->myProfileNumber = number;
      // Once appended, the section belongs to the array; the pointer is kept to receive the rows
      // that follow.
      if (!myObjectDataSections.Append(section)) {
        delete section;
        return false;
      }
      continue;
    }
    if (!section) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return false;
    }
    if (!AddObjectDataRow(line, section)) return false;
  }
  return true;
}

// One row "index range TAB sub-index range TAB type [TAB format [TAB default]]". A damaged
// row is reported and skipped; false only when memory runs out.
bool EdsReferenceData::AddObjectDataRow(char* line, ObjectDataSection* section) {
  char* fields[5] = {};
  int count = 0;
  // Splits in place: tabs become zeros and the fields point into line, which is used up by this.
  // Text after a fifth tab is dropped.
  for (char* p = line; count < 5;) {
    fields[count++] = p;
    char* tab = std::strchr(p, '\t');
    if (!tab) break;
    *tab = 0;
    p = tab + 1;
  }
  if (count < 3) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return true;
  }
  // ParseNumberRange refuses blanks around a number, so they go first. A blank sub-index column
  // becomes empty and is read as sub-index 0.
  for (int i = 0; i < count; ++i) fields[i] = TrimBlanks(fields[i]);

  uint32_t lowIndex = 0, highIndex = 0, lowSub = 0, highSub = 0;
  if (!ParseNumberRange(fields[0], false, &lowIndex, &highIndex)) return true;
  if (!ParseNumberRange(fields[1], true, &lowSub, &highSub)) return true;
  const char* typeName = fields[2];
  bool required = typeName[0] == '*';
  uint32_t dataType = DataTypeFromName(required ? typeName + 1 : typeName);
  if (!dataType) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return true;
  }

  DYX_GrowingArray<ObjectDataRange*, 64>& ranges = section->myRanges;
  // Only the last range needs a look, as rows come in ascending order. After 1800..19FF, a row for
  // 1A00 opens a new range; one for 1900..1AFF does not, and is refused below because its bounds
  // differ.
  if (ranges.Count() == 0 || ranges[ranges.Count() - 1]->myHighIndex < lowIndex) {
    ObjectDataRange* range = new (std::nothrow) ObjectDataRange;
    if (!range) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    // The narrowing loses nothing: ParseNumberRange has kept indexes below 0x10000 and sub-indexes
    // below 0x100.
    range->myLowIndex = uint16_t(lowIndex);
    range->myHighIndex = uint16_t(highIndex);
    if (!ranges.Append(range)) {
      delete range;
      return false;
    }
  }
  // Rows of one range follow each other with ascending sub-ranges, so that lookups can
  // bisect the ranges: 1800..19FF sub 2 followed by 1800..19FF sub 1 is refused.
  ObjectDataRange* range = ranges[ranges.Count() - 1];
  DYX_GrowingArray<ObjectDataEntry, 16>& entries = range->myEntries;
  // A range just opened passes, having this row's bounds and no entries. If the last entry ends at
  // sub-index 4, a row starting at 4 is refused and one starting at 5 is taken.
  if (range->myLowIndex != lowIndex || range->myHighIndex != highIndex ||
      (entries.Count() > 0 && entries[entries.Count() - 1].myHighSubIndex >= lowSub)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return true;
  }
  ObjectDataEntry entry;
  entry.myLowSubIndex = uint8_t(lowSub);
  entry.myHighSubIndex = uint8_t(highSub);
  entry.myRequiredType = required ? 1 : 0;
  entry.myDataType = dataType;
  entry.myDisplayFormat = count > 3 ? DisplayFormatOfName(fields[3]) : VALUE_DISPLAY_AUTOMATIC;
  entry.myDefaultValue.Assign(count > 4 ? fields[4] : "");
  return entries.Append(entry);  // a memory failure is reported by the array
}

const CiaProfileDatabase* EdsReferenceData::GetProfileDatabase(uint32_t profile) const {
  if (myProfileDatabases.Count() == 0) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  // Index 0 is the base, so the search starts at 1. Profile 0, or one without a database of its
  // own, gets the base and no error.
  if (profile != 0)
    for (int32_t i = 1; i < myProfileDatabases.Count(); ++i)
      if (myProfileDatabases[i]->myProfileNumber == profile) return myProfileDatabases[i];
  return myProfileDatabases[0];
}

const VendorIdEntry* EdsReferenceData::FindVendor(uint32_t vendorId) const {
  // Signed bounds matter: an empty table gives high = -1 and the loop is skipped.
  int32_t low = 0, high = myVendors.Count() - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    uint32_t id = myVendors[middle].myVendorId;
    if (id == vendorId) return &myVendors[middle];
    if (id < vendorId)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

const ObjectDataEntry* EdsReferenceData::SearchSection(const ObjectDataSection* section, uint32_t index,
                                                       uint32_t subIndex) const {
  int32_t low = 0, high = section->myRanges.Count() - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    const ObjectDataRange* range = section->myRanges[middle];
    if (index < range->myLowIndex) {
      high = middle - 1;
    } else if (index > range->myHighIndex) {
      low = middle + 1;
    } else {
      for (const ObjectDataEntry& entry : range->myEntries)
        if (subIndex >= entry.myLowSubIndex && subIndex <= entry.myHighSubIndex) return &entry;
      // Ranges do not overlap, so no other one can hold this index: a sub-index missing here is
      // missing in the section.
      return nullptr;
    }
  }
  return nullptr;
}

const ObjectDataEntry* EdsReferenceData::LookUpObjectData(uint32_t index, uint32_t subIndex, uint32_t profile) const {
  if (myObjectDataSections.Count() == 0) return nullptr;
  // Stands in when no section bears the requested number.
  const ObjectDataSection* section = myObjectDataSections[0];
  int32_t low = 0, high = myObjectDataSections.Count() - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    int c = CompareProfileNumber(myObjectDataSections[middle]->myProfileNumber, profile);
    if (c == 0) {
      section = myObjectDataSections[middle];
      break;
    }
    if (c < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  const ObjectDataEntry* entry = SearchSection(section, index, subIndex);
  // The fallback goes by position, the test by number: section 301 comes first as long as the file
  // has no lower one. For profile 402, an object absent from its section is sought again in the
  // first; when section 301 was searched already, a second pass is spared.
  if (!entry && section->myProfileNumber != kCommunicationProfile)
    entry = SearchSection(myObjectDataSections[0], index, subIndex);
  return entry;
}

const ObjectDataEntry* EdsReferenceData::FindObjectData(uint32_t index, uint32_t subIndex, uint32_t profile) const {
  const ObjectDataEntry* entry = LookUpObjectData(index, subIndex, profile);
  if (!entry) DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
  return entry;
}

// Profile 402 is met at the fourth probe, after 423, 413 and 405. A number in a gap, such as 403,
// ends with low above high and gives null.
const char* GetCiaProfileNameKey(uint32_t profile) {
  int32_t low = 0, high = int32_t(sizeof kProfileNames / sizeof kProfileNames[0]) - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    int c = CompareProfileNumber(kProfileNames[middle].myNumber, profile);
    if (c == 0) return kProfileNames[middle].myKey;
    if (c < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

const char16_t* GetCiaProfileName(uint32_t profile) {
  const char* key = GetCiaProfileNameKey(profile);
  // Looked up at each call, so the text follows a change of language.
  return key ? DYX_GetText(key) : nullptr;
}

bool ParseNumberRange(const char* text, bool decimal, uint32_t* low, uint32_t* high) {
  // Null does not count as empty: it is read as "" below and refused in both bases.
  if (text && !text[0] && decimal) {
    *low = *high = 0;
    return true;
  }
  uint32_t base = decimal ? 10 : 16;
  uint32_t limit = decimal ? 0x100 : 0x10000;
  const char* p = text ? text : "";
  uint32_t first = 0, last = 0;
  bool ok = ReadBound(&p, base, limit, &first);
  if (ok && *p == '.') {
    while (*p == '.') ++p;
    // The second bound must end the text and not lie below the first: "5..2", "5.." and "1..2x"
    // are refused, "5..5" is accepted.
    ok = ReadBound(&p, base, limit, &last) && !*p && last >= first;
  } else {
    last = first;
    ok = ok && !*p;
  }
  if (!ok) {
    // On refusal low and high keep what the caller had in them.
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  *low = first;
  *high = last;
  return true;
}
