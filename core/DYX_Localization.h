// DYX_Localization: the language tables loaded from .loc files, merged into one index
// sorted by key, and the lookups with positional placeholders %1..%6.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

struct DYX_LocEntry;

// One loaded table; it owns its entries.
struct DYX_LocTable {
  DYX_LocTable() = default;
  ~DYX_LocTable();
  DYX_LocTable(const DYX_LocTable&) = delete;
  DYX_LocTable& operator=(const DYX_LocTable&) = delete;

  DYX_AsciiString myFileName;                    // the name passed to LoadTable
  DYX_GrowingArray<DYX_LocEntry*, 256> myEntries;  // in file order
};

// One placeholder of a text.
struct DYX_LocPlaceholder {
  uint32_t myPosition = 0;   // index of the '%' in the text
  uint32_t myArgument = 0;   // digit - 1, 0..5
};

// A text of the tables. It lives in the localisation's text store, not in its table: a text
// handed out stays valid on any thread, whatever is loaded or unloaded later, until the
// localisation is destroyed. A reload of a table as it was finds its texts there again.
struct DYX_LocText {
  const char16_t* Str() const { return myText; }
  int32_t Length() const { return myLength; }

  const char16_t* myText = u"";   // whole, "\0" escapes included, then a terminating zero
  int32_t myLength = 0;           // units up to the first zero
};

// One key of one table.
struct DYX_LocEntry {
  DYX_LocEntry() = default;
  ~DYX_LocEntry() { DYX_Free(myPlaceholders); }
  DYX_LocEntry(const DYX_LocEntry&) = delete;
  DYX_LocEntry& operator=(const DYX_LocEntry&) = delete;

  DYX_AsciiString myKey;                       // compared byte by byte, case-sensitive
  DYX_LocText myText;                          // escapes already resolved
  uint32_t myPlaceholderCount = 0;             // entries of myPlaceholders
  DYX_LocPlaceholder* myPlaceholders = nullptr;  // in text order (DYX_Alloc)
  const DYX_LocTable* myTable = nullptr;       // the owning table; null for the sentinel
};

// What a lookup reads: the loaded tables merged into one index. It never changes once a
// reader can see it: every load or unload makes a new one, and the localisation keeps every
// index it ever published, with its tables and entries, until it is destroyed.
struct DYX_LocIndex : std::enable_shared_from_this<DYX_LocIndex> {
  DYX_LocIndex() = default;
  DYX_LocIndex(const DYX_LocIndex&) = delete;
  DYX_LocIndex& operator=(const DYX_LocIndex&) = delete;

  DYX_GrowingArray<DYX_LocEntry*, 256> mySlots;   // sorted by key, sentinel last; empty when unloaded
  std::vector<std::shared_ptr<const DYX_LocTable>> myTables;  // the loaded tables, in stack order
};

// The language tables. Loads and unloads run on one thread (the GUI thread); lookups run on
// any thread at any time, take no lock and always see whole tables: those before a load or
// those after it, never a half-built or freed index.
class DYX_Localization {
 public:
  DYX_Localization();
  ~DYX_Localization();
  DYX_Localization(const DYX_Localization&) = delete;
  DYX_Localization& operator=(const DYX_Localization&) = delete;

  // Creates DYX_GlobalLocalization. Already there: RIV_LOC_ERR_INTERNAL, false.
  static bool Create();
  // Unloads every table and frees DYX_GlobalLocalization (with its text store: no thread may
  // still read a text of it).
  static void Destroy();

  // Loads a .loc file (UTF-8 name) as a new table on top. The file is UTF-8 or UTF-16 with
  // its BOM, UTF-8 without one (8-bit when its bytes are no UTF-8). A damaged file (a line without
  // TAB: RIV_LOC_ERR_NOT_FOUND; a placeholder digit above the count:
  // RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS) leaves nothing of it loaded.
  bool LoadTable(const char* fileName);
  // Removes the table loaded under exactly that name (file names tell case apart). None:
  // RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED, false.
  bool UnloadTable(const char* fileName);
  // Unloads every table: lookups find no key until the next load.
  void UnloadAll();
  // The loads and unloads between BeginUpdate and EndUpdate reach the lookups together, at
  // EndUpdate: a language change never shows a reader the tables half loaded or none at all.
  // Pairs nest.
  void BeginUpdate();
  void EndUpdate();
  // Reads "LANGUAGE_NAME" (into name, 64 units) and, when lcid is given, "LCID" without
  // loading the table. Both found: true; else RIV_LOC_ERR_NOT_FOUND.
  static bool ReadTableHeader(const char* fileName, uint32_t* lcid, char16_t* name);
  // The text of the key in the table, without loading it. Found: true; else
  // RIV_LOC_ERR_NOT_FOUND (or the file's own error).
  static bool ReadTableText(const char* fileName, const char* key, std::u16string* text);

  // The index lookups read now (null when nothing is loaded), without a lock: a load or
  // unload builds a new index aside and publishes it whole by this one pointer (release,
  // read with acquire), and no published index is freed before the localisation is
  // destroyed, so a reader on any thread may use what it read as long as it likes. That
  // keeps little: a table or index equal to one published before is that one again, so
  // switching back and forth between languages publishes nothing new.
  const DYX_LocIndex* Published() const { return myPublished.load(std::memory_order_acquire); }
  // The same as a shared pointer (null when nothing is loaded).
  std::shared_ptr<const DYX_LocIndex> Index() const;
  // The number of tables loaded (those of an update in progress included).
  int32_t TableCount() const;

  // The entry of the key loaded last, or null after recording RIV_LOC_ERR_NOT_FOUND with
  // the key as detail. The entry lives as long as the localisation.
  const DYX_LocEntry* FindEntry(const char* key);
  // The same in the index (null: nothing loaded).
  static const DYX_LocEntry* FindEntry(const DYX_LocIndex* index, const char* key);
  // The key's text with args[i] in place of %(i+1), into buffer (size units). Missing key:
  // empty buffer, null. count differing from the text's placeholders: the raw text,
  // RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS, null. Too small for the arguments:
  // the pieces that fitted, RIV_LOC_ERR_BUFFER_TOO_SMALL, null. Safe on any thread.
  char16_t* FormatText(const char* key, const char16_t* const* args, int32_t count, char16_t* buffer,
                       int32_t size);

  // The bisection comparison: below 0 when the slot's key is smaller than the key (or equal
  // with an equal key behind it), above 0 when greater, 0 for the last of a run of equals.
  static int CompareEntry(DYX_LocEntry* const* slot, const char* key);
  // The slot of the key's last loaded entry in the index, or null.
  static DYX_LocEntry* const* SearchIndex(const DYX_LocIndex* index, const char* key);
  // The same in the published index; the slot lives as long as the localisation.
  DYX_LocEntry* const* SearchIndex(const char* key);

  DYX_LocEntry mySentinel;   // key of eight 0xFF bytes, no text; the last slot of every index

 private:
  bool ReadEntries(class DYX_TextFile* file, DYX_LocTable* table);
  static bool ScanPlaceholders(DYX_LocEntry* entry, const char16_t* text, int32_t length, const DYX_LocTable* table);
  // Appends the text and a zero; false when out of memory (reported).
  static bool AppendText(std::u16string* texts, const char16_t* text, int32_t length);
  // The kept copy of a table's texts, the one kept already when a table of the same texts
  // was loaded before; null when out of memory (reported).
  const char16_t* KeptTexts(std::u16string texts);
  // The index that loads and unloads build on: the update's, else the published one.
  std::shared_ptr<const DYX_LocIndex> Building() const;
  // Makes index the one lookups read, or the update's result while an update runs.
  void Install(std::shared_ptr<const DYX_LocIndex> index);
  // Publishes index (null: none), or the kept index equal to it.
  void Publish(std::shared_ptr<const DYX_LocIndex> index);
  // Room in myKeptIndexes for one more, so that publishing never fails; false when out of
  // memory (reported).
  bool RoomToKeep();
  // A table published before that equals table and is not one of base's tables, or table.
  std::shared_ptr<const DYX_LocTable> KeptTableLike(std::shared_ptr<const DYX_LocTable> table,
                                                    const DYX_LocIndex* base) const;
  // A new index of base's tables and slots with the table's entries merged in; null when
  // out of memory (reported).
  std::shared_ptr<const DYX_LocIndex> WithTable(const DYX_LocIndex* base, std::shared_ptr<const DYX_LocTable> table);

  // Serialises loads, unloads and updates with each other; lookups never take it.
  mutable std::mutex myWriteLock;
  // The index lookups read; one of myKeptIndexes, or null.
  std::atomic<const DYX_LocIndex*> myPublished{nullptr};
  // Every index ever published, each content once; freed with the localisation.
  std::vector<std::shared_ptr<const DYX_LocIndex>> myKeptIndexes;
  std::shared_ptr<const DYX_LocIndex> myPending;   // the result of the update in progress
  int32_t myUpdateDepth = 0;
  // The texts of every table loaded, each content once; freed with the localisation.
  struct KeptTableTexts {
    size_t myHash;
    std::u16string myTexts;
  };
  std::vector<std::unique_ptr<const KeptTableTexts>> myKeptTexts;
};

extern DYX_Localization* DYX_GlobalLocalization;

// The key's text; a missing key gives "". A text with placeholders comes back unformatted
// after reporting RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS. Safe on any thread; the text stays
// valid until the localisation is destroyed.
const char16_t* DYX_GetText(const char* key);
// FormatText on DYX_GlobalLocalization with two or three arguments.
char16_t* DYX_FormatText2(const char16_t* arg1, const char16_t* arg2, const char* key, char16_t* buffer,
                          int32_t size);
char16_t* DYX_FormatText3(const char16_t* arg1, const char16_t* arg2, const char16_t* arg3, const char* key,
                          char16_t* buffer, int32_t size);
// The key's text with args in place of %1, %2, ... (FormatText on DYX_GlobalLocalization) as
// a line of at most 511 characters, for a message or a log line; empty without tables.
std::u16string DYX_TextLine(const char* key, std::initializer_list<const char16_t*> args);
// Formats into the next of the calling thread's 8 rotating buffers of 128 units and returns
// it (valid until that thread's eighth call after it). 128 characters or more: empty,
// RIV_LOC_ERR_BUFFER_TOO_SMALL.
const char16_t* DYX_TempFormat(const char16_t* format, ...);

// ---- Test hook: the threads that make words ----
// Words are made on the GUI thread only: a worker hands the GUI thread what to say, never a
// text it looked up. While a test watches (DYX_WatchWordThreads(true), called on the thread
// that may make words), every lookup and format of a text made on any other thread is
// recorded as "thread name: what" (the key, or the call); off, nothing is looked at but
// one flag.
void DYX_WatchWordThreads(bool on);
// What was recorded since the watch began or the last take, in order.
std::vector<std::string> DYX_TakeWordsOffThread();
// Called by every lookup and format of a text (what: the key or the call).
void DYX_NoteWordMadeSlow(const char* what);
extern std::atomic<bool> DYX_WordThreadsWatched;
inline void DYX_NoteWordMade(const char* what) {
  if (DYX_WordThreadsWatched.load(std::memory_order_relaxed)) DYX_NoteWordMadeSlow(what);
}
