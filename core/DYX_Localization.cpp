// DYX_Localization: loading .loc tables into the merged key index, unloading them, the
// bisection lookup that finds the entry loaded last, and placeholder formatting.
#include "core/DYX_Localization.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <thread>

#include <pthread.h>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"

DYX_Localization* DYX_GlobalLocalization = nullptr;

namespace {

// A line of a table holds at most 4095 characters; the rest is cut.
constexpr int32_t kLineCapacity = 4096;
// %1 .. %6; a seventh placeholder stays plain text.
constexpr uint32_t kMaxPlaceholders = 6;
// The language name of a table header keeps at most 63 characters.
constexpr int32_t kLanguageNameCapacity = 64;
// Options of every table read: skip empty lines, cut at "//", resolve escapes.
constexpr uint32_t kTableLineOptions = DYX_LINE_SKIP_EMPTY | DYX_LINE_CUT_COMMENT | DYX_LINE_UNESCAPE;

constexpr int kTempBufferCount = 8;
constexpr int kTempBufferCapacity = 128;
// Each thread rotates over buffers of its own: a worker's argument texts are never
// overwritten by another thread's calls.
thread_local char16_t tTempBuffers[kTempBufferCount][kTempBufferCapacity];
thread_local uint32_t tTempCounter = 0;

bool IsSentinel(const DYX_LocEntry* entry) { return entry->myTable == nullptr; }

// The word watch of the tests: the thread that may make words, and what others made.
std::mutex theWordWatchLock;
std::thread::id theWordThread;
std::vector<std::string> theWordsOffThread;

// A table line split into its key (8-bit) and its text.
struct TableLine {
  char key[kLineCapacity];
  const char16_t* text = nullptr;
  int32_t textLength = 0;
};

// False for a line without TAB. A TAB in the first column (or only blanks before it) gives
// an empty key: the caller passes the line over.
bool SplitLine(const char16_t* line, int32_t length, TableLine* out) {
  int32_t tab = 0;
  while (tab < length && line[tab] != u'\t') ++tab;
  if (tab == length) return false;
  // The key is the first blank-delimited word before the TAB: " KEY extra\t" gives "KEY".
  int32_t i = 0;
  while (i < tab && line[i] <= 32) ++i;
  int32_t k = 0;
  for (; i < tab && line[i] > 32; ++i) out->key[k++] = char(line[i]);
  out->key[k] = 0;
  out->text = line + tab + 1;
  out->textLength = length - tab - 1;
  return true;
}

int32_t ParseDecimal(const char16_t* text, int32_t length) {
  int32_t i = 0;
  while (i < length && text[i] <= 32) ++i;
  int64_t value = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9' && value < 0x7FFFFFFF; ++i) value = value * 10 + (text[i] - u'0');
  return value > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(value);
}

}  // namespace

DYX_LocTable::~DYX_LocTable() { myEntries.DeleteAll(); }

DYX_Localization::DYX_Localization() { mySentinel.myKey.Assign("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"); }

DYX_Localization::~DYX_Localization() = default;

bool DYX_Localization::Create() {
  if (DYX_GlobalLocalization) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  auto* localization = new (std::nothrow) DYX_Localization;
  if (!localization || !localization->mySentinel.myKey.Text()) {
    delete localization;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  DYX_GlobalLocalization = localization;
  return true;
}

void DYX_Localization::Destroy() {
  delete DYX_GlobalLocalization;
  DYX_GlobalLocalization = nullptr;
}

// ---- The published index ----

std::shared_ptr<const DYX_LocIndex> DYX_Localization::Index() const {
  const DYX_LocIndex* index = Published();
  return index ? index->shared_from_this() : nullptr;
}

std::shared_ptr<const DYX_LocIndex> DYX_Localization::Building() const {
  return myUpdateDepth > 0 ? myPending : Index();
}

void DYX_Localization::Install(std::shared_ptr<const DYX_LocIndex> index) {
  if (myUpdateDepth > 0) {
    myPending = std::move(index);
    return;
  }
  Publish(std::move(index));
}

void DYX_Localization::Publish(std::shared_ptr<const DYX_LocIndex> index) {
  const DYX_LocIndex* published = index.get();
  if (index) {
    auto equal = [&](const std::shared_ptr<const DYX_LocIndex>& kept) {
      return kept->myTables == index->myTables && kept->mySlots.Count() == index->mySlots.Count() &&
             std::equal(kept->mySlots.begin(), kept->mySlots.end(), index->mySlots.begin());
    };
    auto same = std::find_if(myKeptIndexes.begin(), myKeptIndexes.end(), equal);
    if (same != myKeptIndexes.end())
      published = same->get();  // the new one was never seen: it goes
    else
      myKeptIndexes.push_back(std::move(index));  // never throws: every index built made room (RoomToKeep)
  }
  myPublished.store(published, std::memory_order_release);
}

bool DYX_Localization::RoomToKeep() {
  try {
    myKeptIndexes.reserve(myKeptIndexes.size() + 1);
    return true;
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
}

std::shared_ptr<const DYX_LocTable> DYX_Localization::KeptTableLike(std::shared_ptr<const DYX_LocTable> table,
                                                                    const DYX_LocIndex* base) const {
  // Equal texts share one place in the text store, so equal tables have entries of equal
  // keys with the very same text pointers. A table of base is not taken: the same table
  // twice in the stack would leave with its first unload.
  auto same = [&](const DYX_LocTable& kept) {
    if (std::strcmp(kept.myFileName.Str(), table->myFileName.Str()) != 0) return false;
    if (kept.myEntries.Count() != table->myEntries.Count()) return false;
    for (int32_t i = 0; i < kept.myEntries.Count(); ++i) {
      const DYX_LocEntry* a = kept.myEntries[i];
      const DYX_LocEntry* b = table->myEntries[i];
      if (a->myText.myText != b->myText.myText || std::strcmp(a->myKey.Str(), b->myKey.Str()) != 0) return false;
    }
    return true;
  };
  auto inBase = [base](const DYX_LocTable* kept) {
    if (!base) return false;
    for (const std::shared_ptr<const DYX_LocTable>& t : base->myTables)
      if (t.get() == kept) return true;
    return false;
  };
  for (const std::shared_ptr<const DYX_LocIndex>& index : myKeptIndexes)
    for (const std::shared_ptr<const DYX_LocTable>& kept : index->myTables)
      if (!inBase(kept.get()) && same(*kept)) return kept;
  return table;
}

void DYX_Localization::BeginUpdate() {
  std::lock_guard<std::mutex> write(myWriteLock);
  if (myUpdateDepth++ == 0) myPending = Index();
}

void DYX_Localization::EndUpdate() {
  std::lock_guard<std::mutex> write(myWriteLock);
  if (myUpdateDepth == 0 || --myUpdateDepth > 0) return;
  Install(std::move(myPending));
  myPending.reset();
}

int32_t DYX_Localization::TableCount() const {
  std::lock_guard<std::mutex> write(myWriteLock);
  std::shared_ptr<const DYX_LocIndex> index = Building();
  return index ? int32_t(index->myTables.size()) : 0;
}

// ---- Loading ----

bool DYX_Localization::LoadTable(const char* fileName) {
  std::lock_guard<std::mutex> write(myWriteLock);
  if (!mySentinel.myKey.Text()) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  DYX_TextFile file;
  if (!file.OpenReadA(fileName, DYX_TEXT_DETECT_UTF8)) return false;  // reported by the open
  std::shared_ptr<DYX_LocTable> table;
  try {
    table = std::make_shared<DYX_LocTable>();
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (!table->myFileName.Assign(fileName ? fileName : "") || !ReadEntries(&file, table.get())) return false;
  std::shared_ptr<const DYX_LocIndex> base = Building();
  std::shared_ptr<const DYX_LocIndex> index = WithTable(base.get(), KeptTableLike(std::move(table), base.get()));
  if (!index || !RoomToKeep()) return false;
  Install(std::move(index));
  return true;
}

bool DYX_Localization::ReadEntries(DYX_TextFile* file, DYX_LocTable* table) {
  auto* line = static_cast<char16_t*>(DYX_Alloc(kLineCapacity * sizeof(char16_t)));
  auto* parts = new (std::nothrow) TableLine;
  // The table's texts one after the other, each ended by a zero, and where each begins.
  std::u16string texts;
  DYX_GrowingArray<uint32_t, 256> starts;
  bool ok = line && parts;
  if (!ok) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  while (ok && file->HasMoreLines()) {
    int32_t length = file->ReadLine(line, kLineCapacity, kTableLineOptions);
    if (length == 0) continue;  // an empty (or comment-only) last line
    if (!SplitLine(line, length, parts)) {
      DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, table->myFileName.Str(), true);
      ok = false;
      break;
    }
    if (!parts->key[0]) continue;
    auto* entry = new (std::nothrow) DYX_LocEntry;
    if (!entry) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      ok = false;
      break;
    }
    entry->myTable = table;
    ok = entry->myKey.Assign(parts->key) && ScanPlaceholders(entry, parts->text, parts->textLength, table) &&
         starts.Append(uint32_t(texts.size())) && AppendText(&texts, parts->text, parts->textLength);
    if (ok) ok = table->myEntries.Append(entry);
    if (!ok) delete entry;
  }
  DYX_Free(line);
  delete parts;
  if (!ok) return false;  // a table that failed is freed with what it read
  const char16_t* kept = KeptTexts(std::move(texts));
  if (!kept) return false;
  for (int32_t i = 0; i < table->myEntries.Count(); ++i) {
    // The text is kept whole, "\0" included (a file dialog's filter list is such a text);
    // as a plain text it ends at the first zero.
    const char16_t* text = kept + starts[i];
    table->myEntries[i]->myText = DYX_LocText{text, int32_t(DYX_WLen(text))};
  }
  return true;
}

bool DYX_Localization::AppendText(std::u16string* texts, const char16_t* text, int32_t length) {
  try {
    texts->append(text, size_t(length));
    texts->push_back(0);
    return true;
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
}

const char16_t* DYX_Localization::KeptTexts(std::u16string texts) {
  try {
    // A table loaded again as it was (every language change loads the same files) finds its
    // texts kept already: the store grows only by tables of other content.
    size_t hash = std::hash<std::u16string>{}(texts);
    for (const std::unique_ptr<const KeptTableTexts>& kept : myKeptTexts)
      if (kept->myHash == hash && kept->myTexts == texts) return kept->myTexts.c_str();
    myKeptTexts.push_back(std::make_unique<const KeptTableTexts>(KeptTableTexts{hash, std::move(texts)}));
    return myKeptTexts.back()->myTexts.c_str();
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
}

bool DYX_Localization::ScanPlaceholders(DYX_LocEntry* entry, const char16_t* text, int32_t length,
                                        const DYX_LocTable* table) {
  DYX_LocPlaceholder found[kMaxPlaceholders];
  uint32_t count = 0;
  // As a plain text, the text ends at its first zero.
  for (int32_t i = 0; i + 1 < length && text[i] && count < kMaxPlaceholders; ++i) {
    if (text[i] != u'%' || text[i + 1] < u'1' || text[i + 1] > u'6') continue;
    found[count].myPosition = uint32_t(i);
    found[count].myArgument = uint32_t(text[i + 1] - u'1');
    ++count;
    ++i;  // the digit
  }
  // The digits of a text with n placeholders lie in 1..n: "%2 only" refuses the table.
  for (uint32_t i = 0; i < count; ++i) {
    if (found[i].myArgument >= count) {
      DYX_SetFileErrorA(RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS, table->myFileName.Str(), true);
      return false;
    }
  }
  if (count == 0) return true;
  entry->myPlaceholders = static_cast<DYX_LocPlaceholder*>(DYX_Alloc(count * sizeof(DYX_LocPlaceholder)));
  if (!entry->myPlaceholders) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memcpy(entry->myPlaceholders, found, count * sizeof(DYX_LocPlaceholder));
  entry->myPlaceholderCount = count;
  return true;
}

std::shared_ptr<const DYX_LocIndex> DYX_Localization::WithTable(const DYX_LocIndex* base,
                                                                std::shared_ptr<const DYX_LocTable> table) {
  // The table's entries sorted stably by key, so that of equal keys within the table the
  // later line comes later; each goes behind every equal key already loaded: the entry
  // loaded last ends the run of its key. The sentinel counts as greater than every key, so
  // it stays last even for a key of 0xFF bytes.
  auto before = [](const DYX_LocEntry* a, const DYX_LocEntry* b) { return std::strcmp(a->myKey.Str(), b->myKey.Str()) < 0; };
  std::shared_ptr<DYX_LocIndex> index;
  std::vector<DYX_LocEntry*> fresh;
  try {
    index = std::make_shared<DYX_LocIndex>();
    fresh.assign(table->myEntries.begin(), table->myEntries.end());
    if (base) index->myTables = base->myTables;
    index->myTables.push_back(std::move(table));
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  std::stable_sort(fresh.begin(), fresh.end(), before);
  const int32_t oldCount = base && base->mySlots.Count() > 0 ? base->mySlots.Count() - 1 : 0;  // without the sentinel
  const int32_t freshCount = int32_t(fresh.size());
  if (!index->mySlots.SetSize(oldCount + freshCount + 1)) return nullptr;  // reported
  int32_t old = 0, next = 0, out = 0;
  while (old < oldCount || next < freshCount) {
    bool takeOld = next == freshCount || (old < oldCount && !before(fresh[size_t(next)], base->mySlots[old]));
    index->mySlots[out++] = takeOld ? base->mySlots[old++] : fresh[size_t(next++)];
  }
  index->mySlots[out] = &mySentinel;
  return index;
}

bool DYX_Localization::UnloadTable(const char* fileName) {
  std::lock_guard<std::mutex> write(myWriteLock);
  std::shared_ptr<const DYX_LocIndex> base = Building();
  const size_t tableCount = base ? base->myTables.size() : 0;
  // File names compare exactly: Linux file systems tell case apart.
  for (size_t i = 0; i < tableCount; ++i) {
    const DYX_LocTable* table = base->myTables[i].get();
    if (std::strcmp(table->myFileName.Str(), fileName ? fileName : "") != 0) continue;
    std::shared_ptr<DYX_LocIndex> index;
    try {
      index = std::make_shared<DYX_LocIndex>();
      index->myTables = base->myTables;
    } catch (const std::bad_alloc&) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    // The last table of the stack takes the slot of the one that goes.
    index->myTables[i] = index->myTables.back();
    index->myTables.pop_back();
    auto stays = [table](const DYX_LocEntry* entry) { return entry->myTable != table || IsSentinel(entry); };
    int32_t kept = 0;
    for (const DYX_LocEntry* entry : base->mySlots) kept += stays(entry);
    if (!index->mySlots.SetSize(kept)) return false;  // reported
    kept = 0;
    for (DYX_LocEntry* entry : base->mySlots)
      if (stays(entry)) index->mySlots[kept++] = entry;
    if (!RoomToKeep()) return false;
    Install(std::move(index));
    return true;
  }
  DYX_ReportError(RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED);
  return false;
}

void DYX_Localization::UnloadAll() {
  std::lock_guard<std::mutex> write(myWriteLock);
  Install(nullptr);
}

namespace {

// Hands the table's lines (key and text, escapes resolved, as a load reads them) to take
// without loading the table, until take returns false or a line holds no TAB. False when
// the file cannot be read or memory runs out (reported).
template <typename Take>
bool ScanTableLines(const char* fileName, Take take) {
  DYX_TextFile file;
  if (!file.OpenReadA(fileName, DYX_TEXT_DETECT_UTF8)) return false;  // reported by the open
  auto* line = static_cast<char16_t*>(DYX_Alloc(kLineCapacity * sizeof(char16_t)));
  auto* parts = new (std::nothrow) TableLine;
  bool ok = line && parts;
  if (!ok) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  while (ok && file.HasMoreLines()) {
    int32_t length = file.ReadLine(line, kLineCapacity, kTableLineOptions);
    if (!SplitLine(line, length, parts) || !take(*parts)) break;
  }
  DYX_Free(line);
  delete parts;
  return ok;
}

}  // namespace

bool DYX_Localization::ReadTableHeader(const char* fileName, uint32_t* lcid, char16_t* name) {
  if (name) name[0] = 0;
  bool haveName = false, haveLcid = false;
  // The header ends at the first line without TAB.
  bool read = ScanTableLines(fileName, [&](const TableLine& parts) {
    if (std::strcmp(parts.key, "LANGUAGE_NAME") == 0) {
      int32_t n = parts.textLength < kLanguageNameCapacity - 1 ? parts.textLength : kLanguageNameCapacity - 1;
      if (name) {
        for (int32_t i = 0; i < n; ++i) name[i] = parts.text[i];
        name[n] = 0;
      }
      haveName = true;
    } else if (std::strcmp(parts.key, "LCID") == 0) {
      if (lcid) *lcid = uint32_t(ParseDecimal(parts.text, parts.textLength));
      haveLcid = true;
    }
    return !(haveName && (haveLcid || !lcid));
  });
  if (!read) return false;
  if (haveName && (haveLcid || !lcid)) return true;
  DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, fileName, true);
  return false;
}

bool DYX_Localization::ReadTableText(const char* fileName, const char* key, std::u16string* text) {
  bool found = false;
  bool read = ScanTableLines(fileName, [&](const TableLine& parts) {
    // A key that appears twice means its last line, as a loaded table does.
    if (std::strcmp(parts.key, key) == 0) {
      text->assign(parts.text, size_t(parts.textLength));
      found = true;
    }
    return true;
  });
  if (!read) return false;
  if (found) return true;
  DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, fileName, true);
  return false;
}

int DYX_Localization::CompareEntry(DYX_LocEntry* const* slot, const char* key) {
  if (IsSentinel(*slot)) return 1;
  int c = std::strcmp((*slot)->myKey.Str(), key);
  if (c != 0) return c;
  // The sentinel always follows, so slot[1] exists.
  if (!IsSentinel(slot[1]) && std::strcmp(slot[1]->myKey.Str(), key) == 0) return -1;
  return 0;
}

DYX_LocEntry* const* DYX_Localization::SearchIndex(const DYX_LocIndex* index, const char* key) {
  if (!index || !key) return nullptr;
  int32_t lo = 0, hi = index->mySlots.Count() - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = CompareEntry(&index->mySlots[mid], key);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else
      return &index->mySlots[mid];
  }
  return nullptr;
}

DYX_LocEntry* const* DYX_Localization::SearchIndex(const char* key) {
  DYX_NoteWordMade(key);
  return SearchIndex(Published(), key);
}

const DYX_LocEntry* DYX_Localization::FindEntry(const DYX_LocIndex* index, const char* key) {
  DYX_LocEntry* const* slot = SearchIndex(index, key);
  if (slot) return *slot;
  DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, key ? key : "", true);
  return nullptr;
}

const DYX_LocEntry* DYX_Localization::FindEntry(const char* key) {
  DYX_NoteWordMade(key);
  return FindEntry(Published(), key);
}

char16_t* DYX_Localization::FormatText(const char* key, const char16_t* const* args, int32_t count,
                                       char16_t* buffer, int32_t size) {
  DYX_NoteWordMade(key);
  if (size <= 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return nullptr;
  }
  buffer[0] = 0;
  // A reload meanwhile frees nothing of the index read here.
  const DYX_LocEntry* entry = FindEntry(Published(), key);
  if (!entry) return nullptr;
  const char16_t* text = entry->myText.Str();
  if (uint32_t(count) != entry->myPlaceholderCount) {
    DYX_WCopy(buffer, size_t(size), text);
    DYX_ReportError(RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS);
    return nullptr;
  }
  int32_t length = 0;
  // Appends n units whole, or stops the format with what was copied so far.
  auto append = [&](const char16_t* from, int32_t n) {
    if (length + n >= size) return false;
    for (int32_t i = 0; i < n; ++i) buffer[length + i] = from[i];
    length += n;
    buffer[length] = 0;
    return true;
  };
  uint32_t done = 0;
  for (uint32_t i = 0; i < entry->myPlaceholderCount; ++i) {
    const DYX_LocPlaceholder& ph = entry->myPlaceholders[i];
    const char16_t* arg = args[ph.myArgument] ? args[ph.myArgument] : u"";
    if (!append(text + done, int32_t(ph.myPosition - done)) || !append(arg, int32_t(DYX_WLen(arg)))) {
      DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
      return nullptr;
    }
    done = ph.myPosition + 2;
  }
  DYX_WCopy(buffer + length, size_t(size - length), text + done);
  return buffer;
}

const char16_t* DYX_GetText(const char* key) {
  DYX_NoteWordMade(key);
  // Without tables every key is missing.
  const DYX_LocIndex* index = DYX_GlobalLocalization ? DYX_GlobalLocalization->Published() : nullptr;
  const DYX_LocEntry* entry = DYX_Localization::FindEntry(index, key);
  if (!entry) return u"";
  if (entry->myPlaceholderCount > 0) DYX_ReportError(RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS);
  return entry->myText.Str();  // in the text store: valid until the localisation is destroyed
}

namespace {

char16_t* FormatGlobal(const char* key, const char16_t* const* args, int32_t count, char16_t* buffer, int32_t size) {
  if (DYX_GlobalLocalization) return DYX_GlobalLocalization->FormatText(key, args, count, buffer, size);
  if (size > 0) buffer[0] = 0;
  DYX_SetFileErrorA(RIV_LOC_ERR_NOT_FOUND, key ? key : "", true);
  return nullptr;
}

}  // namespace

char16_t* DYX_FormatText2(const char16_t* arg1, const char16_t* arg2, const char* key, char16_t* buffer,
                          int32_t size) {
  const char16_t* args[] = {arg1, arg2};
  return FormatGlobal(key, args, 2, buffer, size);
}

char16_t* DYX_FormatText3(const char16_t* arg1, const char16_t* arg2, const char16_t* arg3, const char* key,
                          char16_t* buffer, int32_t size) {
  const char16_t* args[] = {arg1, arg2, arg3};
  return FormatGlobal(key, args, 3, buffer, size);
}

std::u16string DYX_TextLine(const char* key, std::initializer_list<const char16_t*> args) {
  char16_t line[512];
  line[0] = 0;
  if (DYX_GlobalLocalization) DYX_GlobalLocalization->FormatText(key, args.begin(), int32_t(args.size()), line, 512);
  return line;
}

const char16_t* DYX_TempFormat(const char16_t* format, ...) {
  DYX_NoteWordMade("DYX_TempFormat");
  char16_t* buffer = tTempBuffers[tTempCounter++ % kTempBufferCount];
  va_list args;
  va_start(args, format);
  // 128 characters or more: the formatter empties the buffer and reports BUFFER_TOO_SMALL.
  if (!DYX_FormatWideV(buffer, kTempBufferCapacity, format, args)) buffer[0] = 0;
  va_end(args);
  return buffer;
}

// ---- The word watch ----

std::atomic<bool> DYX_WordThreadsWatched{false};

void DYX_WatchWordThreads(bool on) {
  std::lock_guard<std::mutex> guard(theWordWatchLock);
  theWordThread = std::this_thread::get_id();
  theWordsOffThread.clear();
  DYX_WordThreadsWatched = on;
}

std::vector<std::string> DYX_TakeWordsOffThread() {
  std::lock_guard<std::mutex> guard(theWordWatchLock);
  std::vector<std::string> taken;
  taken.swap(theWordsOffThread);
  return taken;
}

void DYX_NoteWordMadeSlow(const char* what) {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::lock_guard<std::mutex> guard(theWordWatchLock);
  if (!DYX_WordThreadsWatched.load() || std::this_thread::get_id() == theWordThread) return;
  theWordsOffThread.push_back(std::string(name) + ": " + (what ? what : ""));
}
