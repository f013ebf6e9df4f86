// DYX_Localization: the language tables loaded from .loc files, merged into one index
// sorted by key, and the lookups with positional placeholders %1..%6.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

// One loaded table.
struct DYX_LocTable {
  DYX_AsciiString myFileName;   // the name passed to LoadTable
};

// One placeholder of a text.
struct DYX_LocPlaceholder {
  uint32_t myPosition = 0;   // index of the '%' in the text
  uint32_t myArgument = 0;   // digit - 1, 0..5
};

// One key of one table.
struct DYX_LocEntry {
  DYX_LocEntry() = default;
  ~DYX_LocEntry() { DYX_Free(myPlaceholders); }
  DYX_LocEntry(const DYX_LocEntry&) = delete;
  DYX_LocEntry& operator=(const DYX_LocEntry&) = delete;

  DYX_AsciiString myKey;                       // compared byte by byte, case-sensitive
  DYX_String myText;                           // escapes already resolved
  uint32_t myPlaceholderCount = 0;             // entries of myPlaceholders
  DYX_LocPlaceholder* myPlaceholders = nullptr;  // in text order (DYX_Alloc)
  DYX_LocTable* myTable = nullptr;             // the owning table; null for the sentinel
};

class DYX_Localization {
 public:
  DYX_Localization();
  ~DYX_Localization();
  DYX_Localization(const DYX_Localization&) = delete;
  DYX_Localization& operator=(const DYX_Localization&) = delete;

  // Creates DYX_GlobalLocalization. Already there: RIV_LOC_ERR_INTERNAL, false.
  static bool Create();
  // Unloads every table and frees DYX_GlobalLocalization.
  static void Destroy();

  // Loads a .loc file (UTF-8 name) as a new table on top. The file is UTF-8 or UTF-16 with
  // its BOM, UTF-8 without one (8-bit when its bytes are no UTF-8). A damaged file (a line without
  // TAB: RIV_LOC_ERR_NOT_FOUND; a placeholder digit above the count:
  // RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS) leaves nothing of it loaded.
  bool LoadTable(const char* fileName);
  // Removes the table loaded under exactly that name (file names tell case apart). None:
  // RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED, false.
  bool UnloadTable(const char* fileName);
  // Unloads every table and frees the index.
  void UnloadAll();
  // Reads "LANGUAGE_NAME" (into name, 64 units) and, when lcid is given, "LCID" without
  // loading the table. Both found: true; else RIV_LOC_ERR_NOT_FOUND.
  static bool ReadTableHeader(const char* fileName, uint32_t* lcid, char16_t* name);

  // The entry of the key loaded last, or null after recording RIV_LOC_ERR_NOT_FOUND with
  // the key as detail.
  const DYX_LocEntry* FindEntry(const char* key);
  // The key's text with args[i] in place of %(i+1), into buffer (size units). Missing key:
  // empty buffer, null. count differing from the text's placeholders: the raw text,
  // RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS, null. Too small for the arguments:
  // the pieces that fitted, RIV_LOC_ERR_BUFFER_TOO_SMALL, null.
  char16_t* FormatText(const char* key, const char16_t* const* args, int32_t count, char16_t* buffer,
                       int32_t size);

  // The bisection comparison: below 0 when the slot's key is smaller than the key (or equal
  // with an equal key behind it), above 0 when greater, 0 for the last of a run of equals.
  static int CompareEntry(DYX_LocEntry* const* slot, const char* key);
  // The slot of the key's last loaded entry, or null.
  DYX_LocEntry** SearchIndex(const char* key);

  DYX_GrowingArray<DYX_LocEntry*, 256> myIndex;   // sorted by key, sentinel last
  DYX_GrowingArray<DYX_LocTable*, 16> myTables;   // the loaded tables
  DYX_LocEntry mySentinel;                        // key of eight 0xFF bytes, no text

 private:
  bool ReadEntries(class DYX_TextFile* file, DYX_LocTable* table);
  static bool ScanPlaceholders(DYX_LocEntry* entry, const DYX_LocTable* table);
  // Moves a table's entries (in file order) into the index; the array is left empty.
  bool MergeEntries(DYX_GrowingArray<DYX_LocEntry*, 256>* entries);
  void RemoveEntriesOf(const DYX_LocTable* table);
};

extern DYX_Localization* DYX_GlobalLocalization;

// The key's text; a missing key gives "". A text with placeholders comes back unformatted
// after reporting RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS. Valid until its table is unloaded.
const char16_t* DYX_GetText(const char* key);
// FormatText on DYX_GlobalLocalization with two or three arguments.
char16_t* DYX_FormatText2(const char16_t* arg1, const char16_t* arg2, const char* key, char16_t* buffer,
                          int32_t size);
char16_t* DYX_FormatText3(const char16_t* arg1, const char16_t* arg2, const char16_t* arg3, const char* key,
                          char16_t* buffer, int32_t size);
// The key's text with args in place of %1, %2, ... (FormatText on DYX_GlobalLocalization) as
// a line of at most 511 characters, for a message or a log line; empty without tables.
std::u16string DYX_TextLine(const char* key, std::initializer_list<const char16_t*> args);
// Formats into the next of 8 rotating buffers of 128 units and returns it (valid until
// eight more calls, on any thread). 128 characters or more: empty,
// RIV_LOC_ERR_BUFFER_TOO_SMALL.
const char16_t* DYX_TempFormat(const char16_t* format, ...);
