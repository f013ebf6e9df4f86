// CiaProfileDatabase: reading of the ".codb" profile files, shared reference-counted
// entries, and the comparison of an object section with its entry.
#include "eds/CiaProfileDatabase.h"

#include <cstring>
#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsKeyValues.h"

namespace {

// The text a "n" modifier leaves: the key must not be there.
const char kNotAllowed[] = "";

bool IsSpace(char c) { return c > 0 && static_cast<unsigned char>(c) <= 0x20; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole text of hexadecimal digits no greater than the maximum; false for anything else.
bool ParseHexField(const char* text, const char* end, uint32_t maximum, uint32_t* out) {
  if (text >= end) return false;
  uint32_t value = 0;
  for (const char* p = text; p < end; ++p) {
    int digit = HexDigit(*p);
    if (digit < 0) return false;
    value = value * 16 + uint32_t(digit);
    if (value > maximum) return false;
  }
  *out = value;
  return true;
}

bool ParseHexField(const char* text, uint32_t maximum, uint32_t* out) {
  return ParseHexField(text, text + std::strlen(text), maximum, out);
}

// A number the way the C library reads it with automatic base: sign, "0x" hexadecimal,
// leading "0" octal, else decimal, up to the first character that is no digit of the base.
// The value is taken modulo 2^64.
int64_t ReadAutoBaseNumber(const char** cursor) {
  const char* p = *cursor;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t value = 0;
  for (int digit = HexDigit(*p); digit >= 0 && digit < base; digit = HexDigit(*++p)) value = value * uint64_t(base) + uint64_t(digit);
  *cursor = p;
  return int64_t(negative ? uint64_t(0) - value : value);
}

// The number of a key: a converted key's value and multiplier; a text key read as a number
// with automatic base and multiplier 0.
int64_t KeyNumber(const EdsKey* key, int32_t* multiplier) {
  *multiplier = 0;
  if (key->IsNumber()) {
    *multiplier = key->myMultiplier;
    return key->myValue;
  }
  if (key->myValueType == EDS_VALUE_FLOAT) return key->myValue;
  const char* text = key->myText ? key->myText : "";
  return ReadAutoBaseNumber(&text);
}

bool HasEmptyValue(const EdsKey* key) {
  if (key->myValueType == EDS_VALUE_EMPTY) return true;
  return !key->IsNumber() && key->myValueType != EDS_VALUE_FLOAT && (!key->myText || !key->myText[0]);
}

// The database field compared with each key, and the name the messages give the key.
struct CompareRule {
  CiaFieldType myField;
  CiaCompareKeyType myKey;
  const char* myKeyName;
};
constexpr CompareRule kCompareRules[] = {
    {CIA_FIELD_OBJECT_TYPE, CIA_KEY_OBJECT_TYPE, "ObjectType"},
    {CIA_FIELD_DATA_TYPE, CIA_KEY_DATA_TYPE, "DataType"},
    {CIA_FIELD_ACCESS_TYPE, CIA_KEY_ACCESS_TYPE, "AccessType"},
    {CIA_FIELD_SUB_NUMBER, CIA_KEY_SUB_NUMBER, "SubNumber"},
    {CIA_FIELD_LOW_LIMIT, CIA_KEY_LOW_LIMIT, "LowLimit"},
    {CIA_FIELD_HIGH_LIMIT, CIA_KEY_HIGH_LIMIT, "HighLimit"},
    {CIA_FIELD_DEFAULT_VALUE, CIA_KEY_DEFAULT_VALUE, "DefaultValue"},
    {CIA_FIELD_PDO_MAPPING, CIA_KEY_PDO_MAPPING, "PDOMapping"},
};

// A required key that is absent. An absent ObjectType means VAR and an absent PDOMapping
// means not mappable, so those two fields are met by their defaults.
void CompareAbsentKey(const CompareRule& rule, const char* field, EdsDocument* document, const char* sectionName) {
  if (rule.myKey == CIA_KEY_OBJECT_TYPE && std::strcmp(field, "VAR") == 0) return;
  if (rule.myKey == CIA_KEY_PDO_MAPPING && std::strcmp(field, "n") == 0) return;
  if (rule.myKey != CIA_KEY_OBJECT_TYPE && rule.myKey != CIA_KEY_PDO_MAPPING && std::strcmp(field, ",") == 0) return;
  document->AddMessageNarrow(sectionName, EDS_MSG_ENTRY_REQUIRED_ACCORDING_TO_DB, rule.myKeyName,
                             EDS_SEVERITY_WARNING);
}

// Compares a present, non-empty key with a non-empty field; adds message 51 on a mismatch.
void CompareKeyValue(const CompareRule& rule, const CiaProfileEntry* entry, const char* field, const EdsKey* key,
                     EdsDocument* document) {
  const char* place = key->myText;
  int32_t multiplier = 0;
  switch (rule.myKey) {
    case CIA_KEY_OBJECT_TYPE:
      if (ListContainsToken(field, ObjectTypeName(uint32_t(KeyNumber(key, &multiplier))))) return;
      break;
    case CIA_KEY_DATA_TYPE:
      if (entry->myDataType == 0 || KeyNumber(key, &multiplier) == int64_t(entry->myDataType)) return;
      document->AddMessage(place, EDS_MSG_ENTRY_DOESNT_MATCH_DB, document->AddHexText(entry->myDataType),
                           EDS_SEVERITY_WARNING);
      return;
    case CIA_KEY_ACCESS_TYPE:
      if (ListContainsToken(field, key->myText ? key->myText : "")) return;
      break;
    case CIA_KEY_PDO_MAPPING: {
      bool mustMap = std::strcmp(field, "y") == 0;
      if ((KeyNumber(key, &multiplier) != 0) == mustMap) return;
      document->AddMessageNarrow(place, EDS_MSG_ENTRY_DOESNT_MATCH_DB, mustMap ? "1" : "0", EDS_SEVERITY_WARNING);
      return;
    }
    case CIA_KEY_LOW_LIMIT:
    case CIA_KEY_HIGH_LIMIT:
    case CIA_KEY_DEFAULT_VALUE: {
      int64_t value = KeyNumber(key, &multiplier);
      if (RangeListContains(value, multiplier, field)) return;
      break;
    }
    default:
      return;  // SubNumber: presence only
  }
  document->AddMessageNarrow(place, EDS_MSG_ENTRY_DOESNT_MATCH_DB, field, EDS_SEVERITY_WARNING);
}

}  // namespace

// ---- CiaProfileEntry ----

void* CiaProfileEntry::operator new(std::size_t size) noexcept { return DYX_Alloc(size); }
void CiaProfileEntry::operator delete(void* p) { DYX_Free(p); }

void CiaProfileEntry::Release() {
  if (--myReferenceCount <= 0) delete this;
}

void CiaProfileEntry::Clear() {
  for (CiaProfileEntry* sub : mySubEntries)
    if (sub) sub->Release();
  mySubEntries.Clear();
}

void CiaProfileEntry::ResolveDataType() {
  myDataType = 0;
  const char* field = myFields[CIA_FIELD_DATA_TYPE];
  if (!field) return;
  myDataType = DataTypeFromName(field);
  if (myDataType) return;
  // "UNSIGNED8,more text": the name is the part before the first comma.
  const char* comma = std::strchr(field, ',');
  if (!comma) return;
  char name[256];
  size_t length = size_t(comma - field);
  if (length > sizeof name - 1) length = sizeof name - 1;
  std::memcpy(name, field, length);
  name[length] = 0;
  myDataType = DataTypeFromName(name);
}

// ---- CiaProfileDatabase ----

void CiaProfileDatabase::Clear() {
  for (CiaProfileEntry* entry : myEntries)
    if (entry) entry->Release();
  myEntries.Clear();
  myMandatoryIndexes.Clear();
  for (char* buffer : myTextBuffers) DYX_Free(buffer);
  myTextBuffers.Clear();
}

bool CiaProfileDatabase::LoadFile(const char16_t* fileName, CiaProfileDatabase* database,
                                  const CiaProfileDatabase* base) {
  DYX_BinaryStream stream;
  if (!stream.Open(fileName, DYX_STREAM_READ)) return false;  // reported by the stream
  char* text = static_cast<char*>(DYX_Alloc(size_t(stream.Size()) + 1));
  if (!text) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (stream.Size()) std::memcpy(text, stream.Data(), stream.Size());
  text[stream.Size()] = 0;
  stream.Close();
  if (!database->myTextBuffers.Append(text)) {  // reported by the array
    DYX_Free(text);
    return false;
  }
  if (base && database->myEntries.Count() == 0) {
    if (!database->myEntries.SetSize(base->myEntries.Count())) return false;
    for (int32_t i = 0; i < base->myEntries.Count(); ++i) {
      database->myEntries[i] = base->myEntries[i];
      if (database->myEntries[i]) database->myEntries[i]->AddReference();
    }
  }
  bool parsed = database->ParseText(text, base);
  return database->ListMandatoryObjects() && parsed;
}

bool CiaProfileDatabase::ListMandatoryObjects() {
  myMandatoryIndexes.Clear();
  for (int32_t index = 0; index < myEntries.Count(); ++index) {
    const char* mandatory = myEntries[index] ? myEntries[index]->myFields[CIA_FIELD_MANDATORY] : nullptr;
    if (mandatory && DYX_EqualsNoCase(mandatory, "mandatory") && !myMandatoryIndexes.Append(uint32_t(index)))
      return false;
  }
  return true;
}

bool CiaProfileDatabase::ParseText(char* text, const CiaProfileDatabase* base) {
  char* p = text;
  while (*p) {
    while (IsSpace(*p)) ++p;  // blank lines and indentation between lines
    if (!*p) break;
    char* line = p;
    char* lineFeed = std::strchr(p, '\n');
    // The last line counts even without a line feed: an editor that leaves it off must not
    // make the file lose its last object.
    char* end = lineFeed ? lineFeed : p + std::strlen(p);
    p = lineFeed ? lineFeed + 1 : end;
    while (end > line && IsSpace(end[-1])) --end;
    *end = 0;

    if (line[0] == '#') continue;
    if (line[0] == '$') {
      if (!ParseAlias(line)) DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      continue;
    }

    const char* fields[CIA_FIELD_COUNT];
    int count = 0;
    char* field = line;
    for (;;) {
      while (IsSpace(*field)) ++field;
      char* separator = std::strchr(field, ':');
      char* fieldEnd = separator ? separator : field + std::strlen(field);
      while (fieldEnd > field && IsBlankOrTab(fieldEnd[-1])) --fieldEnd;
      *fieldEnd = 0;
      fields[count++] = field;
      // A 24th ':' ends the 23rd field; the rest of the line is not read.
      if (count == CIA_FIELD_COUNT || !separator) break;
      field = separator + 1;
    }
    if (count < CIA_FIELD_COUNT) continue;

    // Each even field from 6 says how the field before it is checked.
    for (int j = 6; j < CIA_FIELD_COUNT; j += 2) {
      char* modifier = const_cast<char*>(fields[j]);
      if (!modifier[0]) {
        fields[j - 1] = nullptr;
      } else if (std::strcmp(modifier, "n") == 0) {
        fields[j - 1] = kNotAllowed;
      } else if (modifier[0] == 'd' && modifier[1] == '[') {
        size_t length = std::strlen(modifier);
        if (length >= 3) modifier[length - 1] = 0;  // d[x] -> x
        fields[j - 1] = length >= 3 ? modifier + 2 : modifier + length;
      } else if (modifier[0] == 'd') {
        fields[j - 1] = nullptr;
      }
    }

    CiaProfileEntry* entry = new CiaProfileEntry;
    if (!entry) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    for (int i = 0; i < CIA_FIELD_COUNT; ++i) entry->myFields[i] = fields[i];
    entry->ResolveDataType();
    if (!StoreEntry(entry, base)) return false;
  }
  return true;
}

bool CiaProfileDatabase::ParseAlias(const char* line) {
  // "$XXXX=YYYY": object XXXX shares the entry of YYYY.
  if (std::strlen(line) < 7 || line[5] != '=') return false;
  uint32_t alias = 0, target = 0;
  if (!ParseHexField(line + 1, line + 5, 0xFFFF, &alias) || !ParseHexField(line + 6, 0xFFFF, &target)) return false;
  CiaProfileEntry* entry = const_cast<CiaProfileEntry*>(ObjectEntry(target));
  if (!entry) return false;
  entry->AddReference();
  if (SetObjectEntry(alias, entry)) return true;
  entry->Release();
  return true;  // the array reported the memory failure
}

bool CiaProfileDatabase::SetObjectEntry(uint32_t index, CiaProfileEntry* entry) {
  if (index >= uint32_t(myEntries.Count()) && !myEntries.SetSize(int32_t(index) + 1)) return false;
  if (myEntries[int32_t(index)]) myEntries[int32_t(index)]->Release();
  myEntries[int32_t(index)] = entry;
  return true;
}

// Stores a parsed line; a line whose index or sub-index does not parse, or a sub-object of
// an object the database does not know, is dropped. False only when memory runs out.
bool CiaProfileDatabase::StoreEntry(CiaProfileEntry* entry, const CiaProfileDatabase* base) {
  uint32_t index = 0;
  if (!ParseHexField(entry->myFields[CIA_FIELD_INDEX], 0xFFFF, &index)) {
    entry->Release();
    return true;
  }
  const char* subField = entry->myFields[CIA_FIELD_SUB_INDEX];
  if (!subField[0]) {
    if (SetObjectEntry(index, entry)) return true;
    entry->Release();
    return false;
  }
  uint32_t subIndex = 0;
  CiaProfileEntry* object = const_cast<CiaProfileEntry*>(ObjectEntry(index));
  if (!ParseHexField(subField, 0xFF, &subIndex) || !object) {
    entry->Release();
    return true;
  }
  uint32_t named = index;
  bool isAlias = ParseHexField(object->myFields[CIA_FIELD_INDEX], 0xFFFF, &named) && named != index;
  if ((base && base->ObjectEntry(index) == object) || isAlias) {
    // The base database and the other alias indexes keep the entry as it was.
    CiaProfileEntry* copy = new CiaProfileEntry;
    if (!copy || !copy->mySubEntries.SetSize(object->mySubEntries.Count())) {
      if (!copy) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      if (copy) copy->Release();
      entry->Release();
      return false;
    }
    for (int i = 0; i < CIA_FIELD_COUNT; ++i) copy->myFields[i] = object->myFields[i];
    copy->myDataType = object->myDataType;
    for (int32_t i = 0; i < object->mySubEntries.Count(); ++i) {
      copy->mySubEntries[i] = object->mySubEntries[i];
      if (copy->mySubEntries[i]) copy->mySubEntries[i]->AddReference();
    }
    SetObjectEntry(index, copy);  // the slot exists: this cannot fail
    object = copy;
  }
  if (subIndex >= uint32_t(object->mySubEntries.Count()) && !object->mySubEntries.SetSize(int32_t(subIndex) + 1)) {
    entry->Release();
    return false;
  }
  CiaProfileEntry*& slot = object->mySubEntries[int32_t(subIndex)];
  if (slot) slot->Release();
  slot = entry;
  return true;
}

const CiaProfileEntry* CiaProfileDatabase::PeekEntry(uint32_t index, int32_t subIndex,
                                                     const CiaProfileDatabase* database) {
  const CiaProfileEntry* object = database ? database->ObjectEntry(index) : nullptr;
  if (object && subIndex < 0) return object;
  if (object && subIndex == 0 && object->mySubEntries.Count() == 0) return object;
  if (object && subIndex >= 0 && subIndex < object->mySubEntries.Count() && object->mySubEntries[subIndex])
    return object->mySubEntries[subIndex];
  return nullptr;
}

const CiaProfileEntry* CiaProfileDatabase::GetEntry(uint32_t index, int32_t subIndex,
                                                    const CiaProfileDatabase* database) {
  if (const CiaProfileEntry* entry = PeekEntry(index, subIndex, database)) return entry;
  DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
  return nullptr;
}

bool CiaProfileDatabase::CompareObject(const CiaProfileEntry* entry, const EdsKey* const keys[CIA_KEY_COUNT],
                                       EdsDocument* document, const char* sectionName) {
  for (const CompareRule& rule : kCompareRules) {
    const char* field = entry->myFields[rule.myField];
    const EdsKey* key = keys[rule.myKey];
    if (!field) continue;  // no requirement
    if (!field[0]) {
      if (key)
        document->AddMessageNarrow(key->myName, EDS_MSG_ENTRY_NOT_ALLOWED_ACCORDING_TO_DB, key->myName,
                                   EDS_SEVERITY_WARNING);
      continue;
    }
    if (!key) {
      CompareAbsentKey(rule, field, document, sectionName);
      continue;
    }
    // "," asks for the key with any value.
    if (std::strcmp(field, ",") == 0) continue;
    if (HasEmptyValue(key)) {
      document->AddMessageNarrow(key->myText, EDS_MSG_ENTRY_DOESNT_MATCH_DB, field, EDS_SEVERITY_WARNING);
      continue;
    }
    CompareKeyValue(rule, entry, field, key, document);
  }
  return true;
}

// ---- List helpers ----

bool ListContainsToken(const char* list, const char* token) {
  if (!list || !token) return false;
  size_t tokenLength = std::strlen(token);
  const char* p = list;
  for (;;) {
    while (IsBlankOrTab(*p)) ++p;
    const char* end = p;
    while (*end && *end != ',') ++end;
    const char* itemEnd = end;
    while (itemEnd > p && IsBlankOrTab(itemEnd[-1])) --itemEnd;
    if (size_t(itemEnd - p) == tokenLength && DYX_CompareNoCaseN(p, token, tokenLength) == 0) return true;
    if (!*end) return false;
    p = end + 1;
  }
}

bool ParseRangeItem(const char** cursor, int64_t* value, bool* nodeRelative, bool* rangeStart) {
  const char* p = *cursor;
  while (IsSpace(*p)) ++p;
  if (!*p) {
    *cursor = p;
    return false;
  }
  *nodeRelative = false;
  if (DYX_CompareNoCaseN(p, "$NODEID", 7) == 0) {
    const char* q = p + 7;
    while (IsSpace(*q)) ++q;
    // Only "$NODEID+" makes the item relative to the node id.
    *nodeRelative = *q == '+';
    p = *nodeRelative ? q + 1 : q;
  }
  *value = ReadAutoBaseNumber(&p);
  while (IsSpace(*p)) ++p;
  *rangeStart = *p == '.';
  if (*rangeStart) {
    while (*p == '.') ++p;
  } else {
    while (*p && *p != ',') ++p;  // the rest of a malformed item
    if (*p == ',') ++p;
  }
  *cursor = p;
  return true;
}

bool RangeListContains(int64_t value, int32_t multiplier, const char* list) {
  if (!list) return false;
  const char* p = list;
  int64_t item = 0;
  bool nodeRelative = false, rangeStart = false;
  while (ParseRangeItem(&p, &item, &nodeRelative, &rangeStart)) {
    if (rangeStart) {
      int64_t last = 0;
      bool lastRelative = false, lastStart = false;
      if (!ParseRangeItem(&p, &last, &lastRelative, &lastStart)) return false;
      // A range takes any value in it, relative to the node id or not.
      if (value >= item && value <= last) return true;
      continue;
    }
    if (item == value && int32_t(nodeRelative) == multiplier) return true;
  }
  return false;
}
