// EdsDocument: loading an EDS text (from a file or a stored compressed copy), the tokenizer
// that splits it into sections and keys, the message list, the argument pool, the
// generated values and the line lookup.
#include "eds/EdsDocument.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Lzma.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/EdsCompressedText.h"

namespace {

// The comment that carries a key of the current section: "; TARVO_MemoryOffset=0x100".
constexpr char kMemoryOffsetComment[] = "; TARVO_MemoryOffset=";
constexpr uint32_t kMemoryOffsetCommentLength = sizeof(kMemoryOffsetComment) - 1;

// Data types disabled after a reset: 0, the reserved 23 and 0x1C to 0x3E.
bool IsDisabledAfterReset(uint32_t code) { return code == 0 || code == 23 || (code >= 0x1C && code <= 0x3E); }

bool IsBlankOrTab(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Sections

void* EdsSection::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void EdsSection::operator delete(void* p) { DYX_Free(p); }

EdsSection::~EdsSection() { delete myKeyIndex; }

int32_t EdsSection::FindKeySlot(const char* name, uint32_t hash) const {
  if (myKeyIndex) return int32_t(myKeyIndex->Find(name, hash));
  for (int32_t i = 0; i < myKeys.Count(); ++i)
    if (myKeys[i].myNameHash == hash && EdsSameName(myKeys[i].myName, name)) return i;
  return -1;
}

EdsKey* EdsSection::PeekKey(const char* name, uint32_t hash, int32_t* index) {
  int32_t slot = FindKeySlot(name, hash);
  if (slot < 0) return nullptr;
  if (index) *index = slot;
  return &myKeys[slot];
}

EdsKey* EdsSection::FindKey(const char* name, int32_t* index) {
  if (EdsKey* key = PeekKey(name, index)) return key;
  DYX_RecordError(EDS_MSG_KEY_NOT_FOUND);
  return nullptr;
}

uint32_t EdsSection::GetNumber(const char* name) {
  const EdsKey* key = PeekKey(name);
  return key && key->IsNumber() ? key->Low() : 0;
}

// Enters the key at slot into the index unless an earlier key has its name.
bool EdsSection::IndexKey(int32_t slot) {
  const EdsKey& key = myKeys[slot];
  if (myKeyIndex->Find(key.myName, key.myNameHash) >= 0) return true;
  return myKeyIndex->Add(key.myName, key.myNameHash, slot);
}

bool EdsSection::AppendKey(EdsKeyTable* table, const EdsKey& key) {
  if (!table->Append(key)) return false;
  if (myKeys.myCount == 0) myFirstKey = table->Count() - 1;
  // The table may have moved: the run is placed anew, and the earlier sections' runs once
  // the text is read.
  int32_t slot = myKeys.myCount++;
  PlaceKeys(table);
  if (myKeyIndex) return IndexKey(slot);
  if (myKeys.Count() < kIndexedKeyCount) return true;
  myKeyIndex = new (std::nothrow) EdsNameIndex;
  if (!myKeyIndex) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  for (int32_t i = 0; i <= slot; ++i)
    if (!IndexKey(i)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Tokenizer

// One pass over the text. Offsets, not pointers, walk the text so that a byte 0 inside
// the file never ends the scan early.
class EdsDocument::Tokenizer {
 public:
  explicit Tokenizer(EdsDocument* document)
      : myDocument(document), myText(document->myText), myLength(document->myTextLength) {}

  bool Run();

 private:
  uint8_t At(uint32_t p) const { return uint8_t(myText[p]); }
  bool IsCrLf(uint32_t p) const { return At(p) == '\r' && p + 1 < myLength && At(p + 1) == '\n'; }
  // A byte that may stand between tokens and inside comments: TAB, and CR before LF.
  bool IsControl(uint32_t p) const { return At(p) < 0x20 && At(p) != '\t' && !IsCrLf(p); }

  bool EndLine(uint32_t lineFeed);
  bool StopAtControl(uint32_t p);
  bool SkipRestOfLine(uint32_t p);
  bool ReadComment();
  bool ReadHeader();
  bool ReadKeyLine();
  bool ReadValue(EdsKey* key, uint32_t p, char* emptyText, bool checkRepeated);
  bool OutOfMemory();

  EdsDocument* myDocument;
  char* myText;
  uint32_t myLength;
  uint32_t myPos = 0;                 // the cursor
  uint32_t myLineStart = 0;           // offset of the current line's first byte
  EdsSection* myCurrent = nullptr;    // the section key lines go to
};

bool EdsDocument::Tokenizer::OutOfMemory() {
  myDocument->AddMessage(nullptr, RIV_LOC_ERR_OUT_OF_MEMORY, nullptr, EDS_SEVERITY_ERROR);
  return false;
}

// Records the line that the line feed at lineFeed ends.
bool EdsDocument::Tokenizer::EndLine(uint32_t lineFeed) {
  uint32_t next = lineFeed + 1;
  // 254 characters and the LF make 255 bytes: no warning; one more byte is too long.
  if (next - myLineStart > kMaxLineLength)
    myDocument->AddMessage(myText + lineFeed, EDS_MSG_LINE_TOO_LONG, nullptr, EDS_SEVERITY_WARNING);
  myLineStart = next;
  myPos = next;
  myDocument->myCursor = next;
  if (!myDocument->myLineStarts.Append(next)) return OutOfMemory();
  return true;
}

// An invalid control byte outside a key line ends tokenizing; the line table gets the
// offset behind it, so the byte's line can still be found.
bool EdsDocument::Tokenizer::StopAtControl(uint32_t p) {
  myDocument->AddMessage(myText + p, EDS_MSG_NOT_A_VALID_EDS_FILE, nullptr, EDS_SEVERITY_ERROR);
  myDocument->myCursor = p;
  myDocument->myLineStarts.Append(p + 1);
  return false;
}

bool EdsDocument::Tokenizer::SkipRestOfLine(uint32_t p) {
  for (; p < myLength; ++p) {
    if (At(p) == '\n') return EndLine(p);
    if (IsControl(p)) return StopAtControl(p);
  }
  myPos = myLength;
  return true;
}

bool EdsDocument::Tokenizer::Run() {
  while (myPos < myLength) {
    uint32_t p = myPos;
    myDocument->myCursor = p;
    uint8_t c = At(p);
    if (c == 0 || IsBlankOrTab(c) || IsCrLf(p)) {
      ++myPos;
      continue;
    }
    if (c == '\n') {
      if (!EndLine(p)) return false;
      continue;
    }
    if (c < 0x20) return StopAtControl(p);
    bool ok;
    if (c == ';')
      ok = ReadComment();
    else if (c == '[')
      ok = ReadHeader();
    else if (myCurrent)
      ok = ReadKeyLine();
    else {
      myDocument->AddMessage(myText + p, EDS_MSG_INVALID_ENTRY, nullptr, EDS_SEVERITY_ERROR);
      ok = SkipRestOfLine(p);
    }
    if (!ok) return false;
  }
  myDocument->myCursor = myLength;
  if (!myDocument->myLineStarts.Append(myLength + 1)) return OutOfMemory();
  return true;
}

bool EdsDocument::Tokenizer::ReadComment() {
  uint32_t p = myPos;
  bool isKey = myCurrent && myLength - p >= kMemoryOffsetCommentLength &&
               DYX_CompareNoCaseN(myText + p, kMemoryOffsetComment, kMemoryOffsetCommentLength) == 0;
  if (!isKey) return SkipRestOfLine(p + 1);
  // The name is the text between "; " and "=" as written; the "=" becomes its terminator.
  uint32_t equals = p + kMemoryOffsetCommentLength - 1;
  myText[equals] = 0;
  EdsKey key;
  key.myName = myText + p + 2;
  key.myNameHash = EdsHashName(key.myName);
  return ReadValue(&key, equals + 1, myText + equals, false);
}

bool EdsDocument::Tokenizer::ReadHeader() {
  uint32_t start = myPos + 1;
  uint32_t p = start;
  while (p < myLength && At(p) > 0x20) ++p;
  myCurrent = nullptr;
  // "[ab]" is the shortest header: the name with its "]" takes at least three bytes.
  if (p - start < 3 || At(p - 1) != ']') {
    myDocument->AddMessage(myText + start, EDS_MSG_INVALID_SECTION, nullptr, EDS_SEVERITY_ERROR);
    return SkipRestOfLine(p);
  }
  myText[p - 1] = 0;
  char* name = myText + start;
  uint32_t hash = EdsHashName(name);
  if (myDocument->mySectionIndex.Find(name, hash) != -1) {
    // The repeated section is dropped; its key lines have no section to go to.
    myDocument->AddMessageNarrow(name, EDS_MSG_DUPLICATE_SECTION, name, EDS_SEVERITY_ERROR);
    return SkipRestOfLine(p);
  }
  EdsSection* section = myDocument->NewSection();
  if (!section) return OutOfMemory();
  section->myName = name;
  section->myNameHash = hash;
  // Appended in file order; IndexSections sorts them by name once the text is read.
  if (!myDocument->mySections.Append(section)) {
    section->~EdsSection();
    return OutOfMemory();
  }
  if (!myDocument->mySectionIndex.Add(name, hash, reinterpret_cast<intptr_t>(section))) return OutOfMemory();
  myCurrent = section;
  return SkipRestOfLine(p);
}

bool EdsDocument::Tokenizer::ReadKeyLine() {
  uint32_t start = myPos;
  uint32_t p = start;
  uint32_t hash = kEdsHashStart;
  for (; p < myLength && At(p) != '=' && At(p) > 0x20; ++p) hash = EdsHashStep(hash, myText[p]);
  if (p == myLength || At(p) != '=' || p == start) {
    myDocument->AddMessage(myText + start, EDS_MSG_INVALID_ENTRY, nullptr, EDS_SEVERITY_ERROR);
    return SkipRestOfLine(p);
  }
  myText[p] = 0;
  EdsKey key;
  key.myName = myText + start;
  key.myNameHash = hash;
  return ReadValue(&key, p + 1, myText + p, true);
}

// Reads the value from p to the end of the line and appends the key to the current
// section. emptyText is a terminator inside the text (the one after the name) that an
// empty value points at, so every value keeps a place in the text.
bool EdsDocument::Tokenizer::ReadValue(EdsKey* key, uint32_t p, char* emptyText, bool checkRepeated) {
  if (checkRepeated && myCurrent->PeekKey(key->myName, key->myNameHash)) {
    myDocument->AddMessageNarrow(key->myName, EDS_MSG_DUPLICATE_ENTRY, key->myName, EDS_SEVERITY_ERROR);
    key->myValueType = EDS_VALUE_REPEATED;
  }
  key->myMultiplier = 0;
  while (p < myLength && (At(p) == 0 || IsBlankOrTab(At(p)) || IsCrLf(p))) ++p;
  uint32_t valueStart = p;
  uint32_t end = p;
  for (; end < myLength && At(end) != '\n'; ++end) {
    if (!IsControl(end)) continue;
    // A control byte spoils the value: the key stays, empty, and the line is skipped.
    myDocument->AddMessage(myText + end, EDS_MSG_NOT_A_VALID_EDS_FILE, nullptr, EDS_SEVERITY_ERROR);
    myText[end] = 0;
    key->myText = myText + end;
    key->myValueType = EDS_VALUE_EMPTY;
    if (!myCurrent->AppendKey(&myDocument->myKeyTable, *key)) return OutOfMemory();
    return SkipRestOfLine(end + 1);
  }
  uint32_t last = end;
  while (last > valueStart && At(last - 1) <= 0x20) --last;
  if (last == valueStart) {
    key->myText = emptyText;
    key->myValueType = EDS_VALUE_EMPTY;
  } else {
    // The terminator may land on the line feed; the line end is taken from `end`.
    myText[last] = 0;
    key->myText = myText + valueStart;
  }
  if (!myCurrent->AppendKey(&myDocument->myKeyTable, *key)) return OutOfMemory();
  if (end == myLength) {
    myPos = myLength;
    return true;
  }
  return EndLine(end);
}

// ---------------------------------------------------------------------------------------
// Document

void* EdsDocument::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void EdsDocument::operator delete(void* p) { DYX_Free(p); }

EdsDocument::EdsDocument() { Reset(); }

EdsDocument::~EdsDocument() {
  ClearContent();
  DYX_Free(myText);
}

EdsSection* EdsDocument::NewSection() {
  if (mySectionsInLastBlock == kSectionsPerBlock) {
    void* block = DYX_Alloc(sizeof(EdsSection) * kSectionsPerBlock);
    if (!block) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    if (!mySectionBlocks.Append(static_cast<EdsSection*>(block))) {
      DYX_Free(block);
      return nullptr;
    }
    mySectionsInLastBlock = 0;
  }
  EdsSection* place = mySectionBlocks[mySectionBlocks.Count() - 1] + mySectionsInLastBlock++;
  return ::new (static_cast<void*>(place)) EdsSection();
}

void EdsDocument::ClearContent() {
  for (EdsSection* section : mySections) section->~EdsSection();
  mySections.Clear();
  for (EdsSection* block : mySectionBlocks) DYX_Free(block);
  mySectionBlocks.Clear();
  mySectionsInLastBlock = kSectionsPerBlock;
  myKeyTable.Clear();
  mySectionIndex.Clear();
  myMessages.Clear();
  myAppendMessages = false;
  myMessagesInOrder = true;
  myLineStarts.Clear();
  myRxPdoObjects.Clear();
  myTxPdoObjects.Clear();
  myGeneratedNames.DeleteAll();
  myGeneratedDefaults.DeleteAll();
  for (EdsTextBlock* block : myTextPool) DYX_Free(block);
  myTextPool.Clear();
}

void EdsDocument::Reset() {
  ClearContent();
  myErrorCount = 0;
  myEdsVersion = 4;
  for (uint32_t code = 0; code < kDataTypeFlagCount; ++code) {
    myEnabledDataTypes[code] = IsDisabledAfterReset(code) ? 0 : 1;
    myDummyUsage[code] = 0;
  }
  myIdentity = EdsIdentityData();
  myFileVersion = 0;
  myNrOfRxPdo = 0;
  myNrOfTxPdo = 0;
  myCompactPdo = 0;
  myGranularity = 8;
  myImplicitPdoCount = 0;
  myGroupMessaging = 0;
  myLssSupported = 0;
  myDeviceProfile = 0;
  myBaseProfileDatabase = nullptr;
  myProfileDatabase = nullptr;
  myCursor = 0;
}

bool EdsDocument::SetText(const char* text, uint32_t length) {
  auto* copy = static_cast<char*>(DYX_Alloc(size_t(length) + 1));
  if (!copy) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  DYX_Free(myText);
  myText = copy;
  myTextLength = length;
  myCursor = 0;
  return true;
}

bool EdsDocument::Tokenize(EdsValidateFunction validate) {
  Reset();
  myAppendMessages = true;
  // Room for every section at once: each "[" of the text may begin one.
  uint32_t brackets = 0;
  for (const char* p = myText ? static_cast<const char*>(std::memchr(myText, '[', myTextLength)) : nullptr; p;
       p = static_cast<const char*>(std::memchr(p + 1, '[', myTextLength - uint32_t(p + 1 - myText))))
    ++brackets;
  mySectionIndex.Reserve(brackets);
  bool ok = myLineStarts.Append(0);
  if (!ok) {
    AddMessage(nullptr, RIV_LOC_ERR_OUT_OF_MEMORY, nullptr, EDS_SEVERITY_ERROR);
  } else if (myText) {
    Tokenizer tokenizer(this);
    ok = tokenizer.Run();
    for (EdsSection* section : mySections) section->PlaceKeys(&myKeyTable);
  } else {
    ok = myLineStarts.Append(1);
  }
  // A document that stopped early is still shown with the sections it has.
  ok = IndexSections() && ok;
  if (ok && validate) ok = validate(this);
  OrderMessages();
  return ok;
}

namespace {

// The first eight bytes of a name folded to lower case, the first in the highest byte:
// comparing two of them compares the names' beginnings as DYX_CompareNoCase does.
uint64_t SortPrefix(const char* name) {
  uint64_t prefix = 0;
  int i = 0;
  for (; i < 8 && name[i]; ++i) prefix = prefix << 8 | uint8_t(DYX_ToLowerAscii(name[i]));
  return prefix << (8 * (8 - i));
}

struct SortEntry {
  uint64_t myPrefix;
  EdsSection* mySection;
};

// Sorts by merging the ascending runs the entries come in, pairwise, until one is left;
// starts has room for count + 1 run starts.
template <class Less>
void MergeRuns(SortEntry* entries, int32_t count, int32_t* starts, Less less) {
  int32_t runs = 0;
  for (int32_t i = 0; i < count; ++i)
    if (i == 0 || less(entries[i], entries[i - 1])) starts[runs++] = i;
  // Many short runs gain nothing from merging: sort them outright.
  if (runs > count / 8 + 1) {
    std::sort(entries, entries + count, less);
    return;
  }
  starts[runs] = count;
  while (runs > 1) {
    int32_t kept = 0;
    for (int32_t r = 0; r < runs; r += 2) {
      if (r + 1 < runs)
        std::inplace_merge(entries + starts[r], entries + starts[r + 1], entries + starts[r + 2], less);
      starts[kept++] = starts[r];
    }
    starts[kept] = count;
    runs = kept;
  }
}

}  // namespace

bool EdsDocument::IndexSections() {
  int32_t count = mySections.Count();
  SortEntry* entries = static_cast<SortEntry*>(DYX_Alloc(sizeof(SortEntry) * size_t(count ? count : 1)));
  int32_t* starts = static_cast<int32_t*>(DYX_Alloc(sizeof(int32_t) * size_t(count + 1)));
  if (!entries || !starts) {
    DYX_Free(entries);
    DYX_Free(starts);
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    AddMessage(nullptr, RIV_LOC_ERR_OUT_OF_MEMORY, nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) entries[i] = SortEntry{SortPrefix(mySections[i]->myName), mySections[i]};
  // Names are unique without regard to case, so the order is total. A description lists
  // its sections in a few ascending runs ("1000", "1001", ..., then "2000", ...): the runs
  // are merged rather than the whole sorted anew.
  auto less = [](const SortEntry& a, const SortEntry& b) {
    if (a.myPrefix != b.myPrefix) return a.myPrefix < b.myPrefix;
    return DYX_CompareNoCase(a.mySection->myName, b.mySection->myName) < 0;
  };
  MergeRuns(entries, count, starts, less);
  // The index holds the sections themselves, so only the table changes order.
  for (int32_t i = 0; i < count; ++i) mySections[i] = entries[i].mySection;
  DYX_Free(starts);
  DYX_Free(entries);
  return true;
}

// Puts appended messages into offset order, the latest of one offset first: the order
// that inserting each at its place gives.
void EdsDocument::OrderMessages() {
  myAppendMessages = false;
  if (myMessagesInOrder) return;
  myMessagesInOrder = true;
  EdsMessage* first = myMessages.myItems;
  EdsMessage* last = first + myMessages.Count();
  std::reverse(first, last);
  std::stable_sort(first, last, [](const EdsMessage& a, const EdsMessage& b) { return a.myOffset < b.myOffset; });
}

int32_t EdsDocument::FindSectionSlot(const char* name, bool* found) const {
  int32_t lo = 0, hi = mySections.Count() - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = DYX_CompareNoCase(mySections[mid]->myName, name);
    if (c == 0) {
      if (found) *found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (found) *found = false;
  return lo;
}

EdsSection* EdsDocument::PeekSection(const char* name) const {
  intptr_t section = mySectionIndex.Find(name, EdsHashName(name));
  return section != -1 ? reinterpret_cast<EdsSection*>(section) : nullptr;
}

EdsSection* EdsDocument::FindSection(const char* name) {
  if (EdsSection* section = PeekSection(name)) return section;
  DYX_RecordError(EDS_MSG_SECTION_NOT_FOUND);
  return nullptr;
}

namespace {

// A sub-index as FindSection would match "%X" of it, letter case ignored: hexadecimal
// digits without a leading zero ("0", "1F"); -1 for anything else or above 255.
int32_t CanonicalSubIndex(const char* text) {
  int32_t value = 0;
  int32_t digits = 0;
  for (const char* p = text; *p; ++p, ++digits) {
    char c = DYX_ToLowerAscii(*p);
    int32_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0 || digits == 2 || (digits == 1 && value == 0)) return -1;
    value = value * 16 + digit;
  }
  return digits ? value : -1;
}

// Formatted section names are refused from this length on (see FormatSectionName).
constexpr size_t kMaxSectionNameLength = 255;

}  // namespace

void EdsDocument::FindSubSections(const char* objectName, EdsSubSections* subs) const {
  std::memset(subs->myPresent, 0, sizeof subs->myPresent);
  subs->myCount = 0;
  size_t length = std::strlen(objectName);
  if (length + 4 > kMaxSectionNameLength) return;
  char prefix[kMaxSectionNameLength + 1];
  std::memcpy(prefix, objectName, length);
  std::memcpy(prefix + length, "sub", 4);
  size_t prefixLength = length + 3;
  // The names that begin with the prefix stand together in the sorted table.
  int32_t lo = 0, hi = mySections.Count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (DYX_CompareNoCase(mySections[mid]->myName, prefix) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (int32_t i = lo; i < mySections.Count(); ++i) {
    const char* name = mySections[i]->myName;
    if (DYX_CompareNoCaseN(name, prefix, prefixLength) != 0) break;
    int32_t subIndex = CanonicalSubIndex(name + prefixLength);
    if (subIndex < 0) continue;
    // The name a formatter would build for it must fit, or the lookup would not find it.
    if (prefixLength + (subIndex < 16 ? 1 : 2) > kMaxSectionNameLength) continue;
    subs->mySections[subIndex] = mySections[i];
    subs->myPresent[subIndex / 64] |= uint64_t(1) << (subIndex % 64);
    ++subs->myCount;
  }
}

uint32_t EdsDocument::OffsetOf(const char* place) const {
  if (!myText) return 0;
  if (!place) return myCursor;
  auto at = reinterpret_cast<uintptr_t>(place), start = reinterpret_cast<uintptr_t>(myText);
  // A place outside the text would give a meaningless line; the cursor is the best guess.
  if (at < start || at > start + myTextLength) return myCursor;
  return uint32_t(at - start);
}

bool EdsDocument::InsertMessage(const char* place, uint32_t code, const void* argument, uint32_t severity) {
  EdsMessage message;
  message.myOffset = OffsetOf(place);
  message.myCode = code;
  message.myArgument = argument;
  message.mySeverity = severity;
  if ((severity & ~EDS_ARGUMENT_NARROW) == EDS_SEVERITY_ERROR) ++myErrorCount;
  if (myAppendMessages) {
    // A message at or before the last one's offset belongs before it: ordered at the end.
    int32_t count = myMessages.Count();
    if (count > 0 && message.myOffset <= myMessages[count - 1].myOffset) myMessagesInOrder = false;
    return myMessages.Append(message);
  }
  // Before the first message at the same or a later offset: the latest of one place first.
  int32_t lo = 0, hi = myMessages.Count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (myMessages[mid].myOffset < message.myOffset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return myMessages.InsertAt(message, lo);
}

bool EdsDocument::AddMessage(const char* place, uint32_t code, const char16_t* argument, uint32_t severity) {
  return InsertMessage(place, code, argument, severity & ~EDS_ARGUMENT_NARROW);
}

bool EdsDocument::AddMessageNarrow(const char* place, uint32_t code, const char* argument, uint32_t severity) {
  return InsertMessage(place, code, argument, severity | EDS_ARGUMENT_NARROW);
}

const char16_t* EdsDocument::AddText(const char16_t* text) {
  if (!text) text = u"";
  uint32_t length = uint32_t(DYX_WLen(text));
  if (length > EdsTextBlock::kCapacity - 1) length = EdsTextBlock::kCapacity - 1;
  // Texts go into the newest block while they fit: looking through every earlier block
  // for room would cost time quadratic in the number of texts.
  EdsTextBlock* block = myTextPool.Count() ? myTextPool[myTextPool.Count() - 1] : nullptr;
  if (block && EdsTextBlock::kCapacity - block->myUsed < length + 1) block = nullptr;
  if (!block) {
    block = static_cast<EdsTextBlock*>(DYX_Alloc(sizeof(EdsTextBlock)));
    if (!block) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    new (block) EdsTextBlock();
    if (!myTextPool.Append(block)) {
      DYX_Free(block);
      return nullptr;
    }
  }
  char16_t* copy = block->myText + block->myUsed;
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  block->myUsed += length + 1;
  return copy;
}

const char16_t* EdsDocument::AddHexText(uint32_t value) { return AddFormattedText(u"0x%X", value); }

const char16_t* EdsDocument::AddFormattedText(const char16_t* format, ...) {
  char16_t buffer[EdsTextBlock::kCapacity];
  va_list args;
  va_start(args, format);
  int count = DYX_VFormatCountWide(buffer, EdsTextBlock::kCapacity, format, args);
  va_end(args);
  if (count < 0) buffer[0] = 0;
  // A longer text keeps its first 1023 characters.
  buffer[EdsTextBlock::kCapacity - 1] = 0;
  if (count >= 0 && count < int(EdsTextBlock::kCapacity)) buffer[count] = 0;
  return AddText(buffer);
}

bool EdsDocument::AddGeneratedValue(uint32_t index, uint32_t subIndex, const char* text, uint32_t extra,
                                    EdsGeneratedValueList* list) {
  struct Key {
    uint32_t index, subIndex;
  };
  auto compare = [](EdsGeneratedValue* const& e, const Key& k) {
    if (e->myIndex != k.index) return e->myIndex < k.index ? -1 : 1;
    if (e->mySubIndex != k.subIndex) return e->mySubIndex < k.subIndex ? -1 : 1;
    return 0;
  };
  Key key{index, subIndex};
  if (list->FindSortedWith(key, compare)) return true;
  auto* value = new (std::nothrow) EdsGeneratedValue;
  if (!value) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  value->myIndex = index;
  value->mySubIndex = subIndex;
  value->myExtra = extra;
  DYX_ACopy(value->myText, sizeof value->myText, text ? text : "");
  if (list->InsertSortedWith(value, key, compare)) return true;
  delete value;
  return false;
}

void EdsDocument::FindLine(uint32_t offset, uint32_t* line, uint32_t* column) const {
  *line = 0;
  *column = 0;
  if (myLineStarts.Count() == 0) return;
  // The last start at or before the offset; an offset behind the last recorded start
  // (tokenizing stopped inside a line) belongs to that last line.
  int32_t lo = 0, hi = myLineStarts.Count() - 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (myLineStarts[mid] <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  // The end of a text whose last line ends with its line feed starts no line of its own
  // (only a line feed records a start there): a finding there (a section missing from the
  // file) names the last line, at its end.
  if (lo > 0 && offset >= myTextLength && myLineStarts[lo] == myTextLength) {
    --lo;
    *line = uint32_t(lo);
    *column = myTextLength - 1 - myLineStarts[lo];  // at its line break
    return;
  }
  *line = uint32_t(lo);
  *column = offset >= myLineStarts[lo] ? offset - myLineStarts[lo] : 0;
}

void EdsDocument::GetMessageLine(int32_t messageNumber, uint32_t* line, uint32_t* column) const {
  if (messageNumber < 0 || messageNumber >= myMessages.Count()) {
    *line = 0;
    *column = 0;
    return;
  }
  FindLine(myMessages[messageNumber].myOffset, line, column);
}

// ---------------------------------------------------------------------------------------
// Loading

// A new document named path, with the check options of its checks; *named false, with the
// finding in the document, when the name does not fit. Null when memory runs out.
EdsDocument* EdsDocument::Start(const char16_t* path, uint32_t checkOptions, bool* named) {
  auto* document = new EdsDocument;
  if (!document) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  document->myCheckOptions = checkOptions;
  *named = document->SetPath(path);
  if (!*named) document->AddMessage(nullptr, RIV_LOC_ERR_OUT_OF_MEMORY, nullptr, EDS_SEVERITY_ERROR);
  return document;
}

EdsDocument* EdsDocument::Finish(EdsDocument* document, bool ok, bool keepFailed) {
  if (ok || keepFailed) return document;
  delete document;
  return nullptr;
}

bool EdsDocument::TakeText(const char* text, uint32_t length, EdsCompressedText* compressed, bool pack) {
  if (!SetText(text, length)) {
    AddMessage(nullptr, RIV_LOC_ERR_OUT_OF_MEMORY, nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  // The copy is made before tokenizing writes its terminators into the text.
  if (!compressed || CompressText(text, length, myPath.Str(), pack, compressed)) return true;
  AddMessage(nullptr, DYX_GetLastError(), nullptr, EDS_SEVERITY_ERROR);
  return false;
}

bool EdsDocument::CompressText(const char* text, uint32_t length, const char16_t* path, bool pack,
                               EdsCompressedText* compressed) {
  compressed->Clear();
  compressed->myAdler32 = uint32_t(adler32(1L, reinterpret_cast<const Bytef*>(text), uInt(length)));
  compressed->myTextSize = length;
  // The base name: the file name part, without a final ".eds" unless that is all of it.
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'/' || *p == u'\\') name = p + 1;
  int nameLength = int(DYX_WLen(name));
  if (nameLength > 4 && DYX_EqualsNoCase(name + nameLength - 4, u".eds")) nameLength -= 4;
  if (!compressed->myBaseName.Assign(name, nameLength)) return false;
  return !pack || PackText(text, length, compressed);
}

bool EdsDocument::PackText(const char* text, uint32_t length, EdsCompressedText* compressed) {
  uint32_t size = DYX_LzmaBound(length);
  auto* buffer = static_cast<uint8_t*>(DYX_Alloc(size));
  if (!buffer) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (!DYX_LzmaCompress(reinterpret_cast<const uint8_t*>(text), length, buffer, &size)) {
    DYX_Free(buffer);
    return false;
  }
  DYX_Free(compressed->myBuffer);
  compressed->myBuffer = buffer;
  compressed->myPackedSize = size;
  return true;
}

bool EdsDocument::DecompressText(const EdsCompressedText& compressed) {
  // A stored size beyond any file this reader accepts means a damaged record: never
  // allocate what it claims.
  if (compressed.myTextSize > DYX_StreamMaxFileSize || (!compressed.myBuffer && compressed.myPackedSize)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    AddMessage(nullptr, RIV_LOC_ERR_INTERNAL, nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  auto* text = static_cast<char*>(DYX_Alloc(size_t(compressed.myTextSize) + 1));
  if (!text) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    AddMessage(nullptr, RIV_LOC_ERR_OUT_OF_MEMORY, nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  uint32_t produced = compressed.myTextSize;
  bool ok = compressed.myTextSize == 0 ||
            DYX_LzmaDecompress(compressed.myPackedSize, compressed.myBuffer, &produced,
                               reinterpret_cast<uint8_t*>(text));
  if (ok && produced != compressed.myTextSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    ok = false;
  }
  if (!ok) {
    DYX_Free(text);
    AddMessage(nullptr, RIV_LOC_ERR_INTERNAL, nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  text[produced] = 0;
  DYX_Free(myText);
  myText = text;
  myTextLength = produced;
  return true;
}

// Tokenizing and validating a loaded text; a text they refuse leaves the last error 12
// unless loading itself failed, so that an import that ends here says why.
bool EdsDocument::TokenizeLoaded(EdsValidateFunction validate) {
  if (Tokenize(validate)) return true;
  DYX_RecordError(EDS_MSG_NOT_A_VALID_EDS_FILE);
  return false;
}

EdsDocument* EdsDocument::LoadFromFile(const char16_t* path, EdsCompressedText* compressed, bool keepFailed,
                                       uint32_t checkOptions, EdsValidateFunction validate) {
  DYX_BinaryStream stream;
  if (stream.Open(path, DYX_STREAM_READ))
    return LoadFromText(path, reinterpret_cast<const char*>(stream.Data()), stream.Size(), compressed, true,
                        keepFailed, checkOptions, validate);
  uint32_t code = DYX_GetLastError();
  bool named = false;
  EdsDocument* document = Start(path, checkOptions, &named);
  if (!document) return nullptr;
  document->AddMessage(nullptr, code ? code : uint32_t(RIV_LOC_ERR_FAILED_TO_OPEN_FILE), nullptr, EDS_SEVERITY_ERROR);
  return Finish(document, false, keepFailed);
}

EdsDocument* EdsDocument::LoadFromText(const char16_t* path, const char* text, uint32_t length,
                                       EdsCompressedText* compressed, bool packText, bool keepFailed,
                                       uint32_t checkOptions, EdsValidateFunction validate) {
  bool ok = false;
  EdsDocument* document = Start(path, checkOptions, &ok);
  if (!document) return nullptr;
  ok = ok && document->TakeText(text, length, compressed, packText) && document->TokenizeLoaded(validate);
  return Finish(document, ok, keepFailed);
}

EdsDocument* EdsDocument::LoadFromCompressed(const EdsCompressedText& compressed, bool keepFailed,
                                             uint32_t checkOptions, EdsValidateFunction validate) {
  bool ok = false;
  EdsDocument* document = Start(compressed.myBaseName.Str(), checkOptions, &ok);
  if (!document) return nullptr;
  ok = ok && document->DecompressText(compressed) && document->TokenizeLoaded(validate);
  return Finish(document, ok, keepFailed);
}
