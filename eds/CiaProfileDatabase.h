// CiaProfileDatabase: what a CiA communication or device profile requires of each object
// and sub-object of a description, read from the ".codb" files beside the program, and the
// comparison of a description's object with it.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"

class EdsDocument;
struct EdsKey;

// The fields of a database line that the checks read (counted from 0, separated by ':').
enum CiaFieldType : uint32_t {
  CIA_FIELD_INDEX = 0,           // object index, hexadecimal
  CIA_FIELD_SUB_INDEX = 1,       // sub-index, hexadecimal; empty for the object itself
  CIA_FIELD_MANDATORY = 3,       // "mandatory" or "optional"
  CIA_FIELD_OBJECT_TYPE = 5,     // allowed object type names, comma-separated
  CIA_FIELD_DATA_TYPE = 7,       // data type name, optionally followed by "," and more
  CIA_FIELD_ACCESS_TYPE = 9,     // allowed access types, comma-separated
  CIA_FIELD_SUB_NUMBER = 11,     // presence only
  CIA_FIELD_LOW_LIMIT = 15,      // allowed values: items "v" or "lo..hi", "$NODEID+" allowed
  CIA_FIELD_HIGH_LIMIT = 17,
  CIA_FIELD_DEFAULT_VALUE = 19,
  CIA_FIELD_PDO_MAPPING = 21,    // "y" must be mappable, "n" must not
};
// Fields of a line; a 24th ':' ends the 23rd.
inline constexpr int CIA_FIELD_COUNT = 23;

// The keys of an object section that CompareObject receives, in this order.
enum CiaCompareKeyType : uint32_t {
  CIA_KEY_OBJECT_TYPE = 0,
  CIA_KEY_DATA_TYPE,
  CIA_KEY_ACCESS_TYPE,
  CIA_KEY_DEFAULT_VALUE,
  CIA_KEY_PDO_MAPPING,
  CIA_KEY_SUB_NUMBER,
  CIA_KEY_LOW_LIMIT,
  CIA_KEY_HIGH_LIMIT,
  CIA_KEY_OBJ_FLAGS,
  CIA_KEY_COMPACT_SUB_OBJ,
  CIA_KEY_COUNT,
};

// One object or sub-object requirement. Shared between databases and between alias
// indexes, so it is reference counted; the field texts point into a database's text buffer.
class CiaProfileEntry {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p);

  // Drops one reference; the last one frees the entry with its sub-entry references.
  void Release();
  void AddReference() { ++myReferenceCount; }
  // Releases the sub-entries.
  void Clear();
  // The data type code of field 7: the whole field as a name, else its part before ",".
  void ResolveDataType();

  // null = no requirement; "" = the key is not allowed; "," = present, any value.
  const char* myFields[CIA_FIELD_COUNT] = {};
  DYX_GrowingArray<CiaProfileEntry*, 16> mySubEntries;  // by sub-index; null where none
  uint32_t myDataType = 0;                              // from field 7; 0 when none
  int32_t myReferenceCount = 1;

 private:
  ~CiaProfileEntry() { Clear(); }
  friend class CiaProfileDatabase;
};

class CiaProfileDatabase {
 public:
  CiaProfileDatabase() = default;
  ~CiaProfileDatabase() { Clear(); }
  CiaProfileDatabase(const CiaProfileDatabase&) = delete;
  CiaProfileDatabase& operator=(const CiaProfileDatabase&) = delete;

  // Reads one file (relative names are taken against the program folder) into the
  // database. With a base database, the database starts as a copy of the base's table that
  // shares its entries; the base must outlive the database. False when the file cannot be
  // read or memory runs out (what was read so far stays).
  static bool LoadFile(const char16_t* fileName, CiaProfileDatabase* database, const CiaProfileDatabase* base);
  // The entry of the object (subIndex -1), of its sub-index, or the object's own entry for
  // sub-index 0 of an object without sub-entries. Null with RIV_LOC_ERR_NOT_FOUND recorded.
  static const CiaProfileEntry* GetEntry(uint32_t index, int32_t subIndex, const CiaProfileDatabase* database);
  // GetEntry for an entry that may well be absent: a miss records nothing.
  static const CiaProfileEntry* PeekEntry(uint32_t index, int32_t subIndex, const CiaProfileDatabase* database);
  // Compares an object section's keys (CiaCompareKeyType order; null = key absent) with
  // the entry and adds messages 49, 50 and 51 (warnings) to the document.
  static bool CompareObject(const CiaProfileEntry* entry, const EdsKey* const keys[CIA_KEY_COUNT],
                            EdsDocument* document, const char* sectionName);

  // Releases the entries and frees the text buffers.
  void Clear();
  // The entry slot of an index, null when none.
  const CiaProfileEntry* ObjectEntry(uint32_t index) const {
    return index < uint32_t(myEntries.Count()) ? myEntries[int32_t(index)] : nullptr;
  }

  DYX_GrowingArray<CiaProfileEntry*, 256> myEntries;  // by object index; null where none
  DYX_GrowingArray<char*, 4> myTextBuffers;           // the loaded files (DYX_Alloc)
  uint32_t myProfileNumber = 0;                       // 0 base, 400..499 device profile
  // The indexes whose entry says "mandatory" (letter case ignored), ascending; found once
  // a file is read, so that each description does not search the whole table for them.
  DYX_GrowingArray<uint32_t, 64> myMandatoryIndexes;

 private:
  bool ListMandatoryObjects();
  bool ParseText(char* text, const CiaProfileDatabase* base);
  bool ParseAlias(const char* line);
  bool StoreEntry(CiaProfileEntry* entry, const CiaProfileDatabase* base);
  bool SetObjectEntry(uint32_t index, CiaProfileEntry* entry);
};

// True when one of the comma-separated items of the list equals the token (letter case
// ignored; blanks around items do not count).
bool ListContainsToken(const char* list, const char* token);
// Reads the next item of a range list at *cursor: "[$NODEID +] number", the number with
// automatic base; dots behind it make it the start of a range. False at the end of the list.
bool ParseRangeItem(const char** cursor, int64_t* value, bool* nodeRelative, bool* rangeStart);
// True when the value (with its node-id multiplier) is one of the list's items or lies in
// one of its ranges.
bool RangeListContains(int64_t value, int32_t multiplier, const char* list);
