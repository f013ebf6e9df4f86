// EdsDocument: one EDS text held in memory while it is validated and compiled: the text,
// its sections and keys as the tokenizer found them, the findings with their places, the
// line table, the argument text pool and the facts the checks collect for the compiler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "eds/EdsIdentityData.h"
#include "eds/EdsMessage.h"
#include "eds/EdsNameIndex.h"

class CiaProfileDatabase;
class EdsDocument;
struct EdsCompressedText;
struct EdsKeyRule;

// How a key's value is held. Up to 6 the value is text; 7 to 10 are converted numbers.
enum EdsValueType : uint32_t {
  EDS_VALUE_TEXT = 0,       // not yet converted
  EDS_VALUE_REPEATED = 1,   // a repeated key of a section: never converted
  EDS_VALUE_FAILED = 2,     // a text whose conversion failed
  EDS_VALUE_EMPTY = 3,
  EDS_VALUE_STRING = 4,
  EDS_VALUE_TIME = 5,
  EDS_VALUE_DATE = 6,
  EDS_VALUE_BOOLEAN = 7,
  EDS_VALUE_UNSIGNED = 8,
  EDS_VALUE_SIGNED = 9,
  EDS_VALUE_FLOAT = 10,
};

// Check options of a document.
enum EdsCheckOptionType : uint32_t {
  EDS_CHECK_PROFILE_DATABASE = 1,   // compare with the CiA profile databases
  EDS_CHECK_ALL = 0xFFFFFFFFu,
};

// One "name=value" line of a section.
struct EdsKey {
  char* myName = nullptr;                  // into the document text, terminated
  EdsValueType myValueType = EDS_VALUE_TEXT;
  const char* myText = nullptr;            // the value text, into the document text; kept after a conversion
  int64_t myValue = 0;                     // converted number; a float as its bit pattern
  int32_t myMultiplier = 0;                // node-id factor: the value for node n is myValue + myMultiplier * n
  uint32_t myNameHash = 0;                 // EdsHashName of the name, set by the tokenizer

  bool IsNumber() const {
    return myValueType == EDS_VALUE_BOOLEAN || myValueType == EDS_VALUE_UNSIGNED || myValueType == EDS_VALUE_SIGNED;
  }
  uint32_t Low() const { return uint32_t(uint64_t(myValue)); }
  int32_t High() const { return int32_t(uint64_t(myValue) >> 32); }
};

// The keys of one section: a run of the document's key table. A section's key lines are
// all read before the next header, so its keys follow each other in the table.
struct EdsKeyRun {
  EdsKey* myItems = nullptr;
  int32_t myCount = 0;

  int32_t Count() const { return myCount; }
  EdsKey& operator[](int32_t i) { return myItems[i]; }
  const EdsKey& operator[](int32_t i) const { return myItems[i]; }
  EdsKey* begin() { return myItems; }
  EdsKey* end() { return myItems + myCount; }
  const EdsKey* begin() const { return myItems; }
  const EdsKey* end() const { return myItems + myCount; }
};
using EdsKeyTable = DYX_GrowingArray<EdsKey, 256>;

// One "[name]" section with its keys in the order of the file.
class EdsSection {
 public:
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  EdsSection() = default;
  ~EdsSection();
  EdsSection(const EdsSection&) = delete;
  EdsSection& operator=(const EdsSection&) = delete;

  // The first key of that name (without regard to case), with its slot in *index; null
  // with the last error 14 (recorded, not logged) when there is none.
  EdsKey* FindKey(const char* name, int32_t* index = nullptr);
  // FindKey for a key that may well be absent (an optional key): a miss records nothing.
  EdsKey* PeekKey(const char* name, int32_t* index = nullptr) { return PeekKey(name, EdsHashName(name), index); }
  // The same with the name's hash (EdsHashName) worked out by the caller.
  EdsKey* PeekKey(const char* name, uint32_t hash, int32_t* index = nullptr);
  // The low 32 bits of a numeric key (boolean, unsigned, signed), else 0.
  uint32_t GetNumber(const char* name);
  uint32_t KeyCount() const { return uint32_t(myKeys.Count()); }
  // Appends a key whose myNameHash is set to the document's key table, where it follows
  // the section's earlier keys; false when memory runs out.
  bool AppendKey(EdsKeyTable* table, const EdsKey& key);
  // Points the run at the table again once the table has stopped growing.
  void PlaceKeys(EdsKeyTable* table) { myKeys.myItems = myKeys.myCount ? table->myItems + myFirstKey : nullptr; }

  char* myName = nullptr;                  // into the document text, terminated
  uint32_t myNameHash = 0;                 // EdsHashName of the name
  EdsKeyRun myKeys;                        // in the order of the file
  int32_t myFirstKey = 0;                  // the slot of the first key in the key table
  uint8_t myProcessed = 0;                 // set once a rule table has been applied

  // The first key of each rule of the (short) rule table applied to the section, found
  // once by ApplyKeyRules for the checks that ask for the same keys again; -1: none.
  static constexpr uint32_t kRememberedRules = 16;
  const EdsKeyRule* myAppliedRules = nullptr;
  int32_t myRuleKeySlots[kRememberedRules] = {};

  // A section with this many keys has them indexed by name.
  static constexpr int32_t kIndexedKeyCount = 32;

 private:
  // The slot of the first key of that name, or -1.
  int32_t FindKeySlot(const char* name, uint32_t hash) const;
  bool IndexKey(int32_t slot);

  // A long section's keys by name (first of each name), built once it holds
  // kIndexedKeyCount keys; a short one is searched key by key.
  EdsNameIndex* myKeyIndex = nullptr;
};

// The sub-object sections of one object ("1A00sub0" to "1A00subFF"), by sub-index.
struct EdsSubSections {
  // The section of a sub-index, or null.
  EdsSection* At(uint32_t subIndex) const {
    return subIndex < 256 && (myPresent[subIndex / 64] >> (subIndex % 64) & 1) ? mySections[subIndex] : nullptr;
  }

  uint64_t myPresent[4];        // one bit per sub-index; only the sections of set bits are valid
  EdsSection* mySections[256];
  uint32_t myCount;             // sections found
};

// A value the checks produce for the compiler (a sub-object name of a compact object, a
// default value that overrides a PDO object's).
struct EdsGeneratedValue {
  uint32_t myIndex = 0;
  uint32_t mySubIndex = 0;
  uint32_t myExtra = 0;          // set by the producer
  char myText[256] = {};         // at most 255 characters, zero-filled
};
using EdsGeneratedValueList = DYX_GrowingArray<EdsGeneratedValue*, 16>;

// One block of the argument text pool.
struct EdsTextBlock {
  static constexpr uint32_t kCapacity = 1024;
  uint32_t myUsed = 0;                 // units taken, terminators included
  char16_t myText[kCapacity] = {};
};

// The validation that tokenizing ends with; it fills the rest of the document. Its result
// is the tokenizer's result.
using EdsValidateFunction = bool (*)(EdsDocument* document);

class EdsDocument {
 public:
  // One flag per data type code 0x0000 to 0x025F.
  static constexpr uint32_t kDataTypeFlagCount = 608;
  // A line (its line feed included) longer than this gets a warning.
  static constexpr uint32_t kMaxLineLength = 255;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  EdsDocument();
  ~EdsDocument();
  EdsDocument(const EdsDocument&) = delete;
  EdsDocument& operator=(const EdsDocument&) = delete;

  // Reads the file, fills *compressed (when given) with the compressed copy of its text,
  // tokenizes it and runs the validation (pass null only for a text that is not to be
  // checked). Returns the new document, or null when loading failed and keepFailed is
  // false; a failed document that is kept carries the reason as an error message. A text
  // that tokenizing or the validation refused leaves the last error 12 (recorded).
  static EdsDocument* LoadFromFile(const char16_t* path, EdsCompressedText* compressed, bool keepFailed,
                                   uint32_t checkOptions, EdsValidateFunction validate);
  // The same from a stored compressed copy; its base name becomes the path.
  static EdsDocument* LoadFromCompressed(const EdsCompressedText& compressed, bool keepFailed, uint32_t checkOptions,
                                         EdsValidateFunction validate);
  // LoadFromFile on a text read already, named path; *compressed gets its LZMA copy only
  // when packText is true (else the caller packs the same text later with PackText).
  static EdsDocument* LoadFromText(const char16_t* path, const char* text, uint32_t length,
                                   EdsCompressedText* compressed, bool packText, bool keepFailed,
                                   uint32_t checkOptions, EdsValidateFunction validate);
  // Fills *compressed with the Adler-32, the size and the base name of path ("dir/x.eds"
  // gives "x"), and when pack is true the LZMA copy of the text. False when memory runs out
  // or the text does not compress (reported).
  static bool CompressText(const char* text, uint32_t length, const char16_t* path, bool pack,
                           EdsCompressedText* compressed);
  // The LZMA copy of the text into *compressed (its buffer and packed size). Touches
  // nothing else, so worker threads may pack several texts at once.
  static bool PackText(const char* text, uint32_t length, EdsCompressedText* compressed);

  // Takes a copy of length bytes as the document's text (a terminator is added).
  bool SetText(const char* text, uint32_t length);
  bool SetPath(const char16_t* path) { return myPath.Assign(path ? path : u""); }

  // Empties sections, messages, lists and the pool; facts and type flags to their reset
  // values. The text, the path and the check options stay.
  void Reset();
  // Splits the text into sections and keys, recording every problem as a message, then
  // runs the validation (null: none). False when an invalid control byte outside a key
  // line stopped it, or when the validation failed.
  bool Tokenize(EdsValidateFunction validate);

  // The section of that name (without regard to case), or null with the last error 13
  // (recorded, not logged).
  EdsSection* FindSection(const char* name);
  // FindSection for a section that may well be absent: a miss records nothing.
  EdsSection* PeekSection(const char* name) const;
  // Bisection over the sorted sections: the slot of the name, or where it would go.
  int32_t FindSectionSlot(const char* name, bool* found) const;
  // The sections "<objectName>sub%X" of sub-indexes 0 to 255 (letter case ignored, as by
  // FindSection), found in one pass over the sections that begin with that name.
  void FindSubSections(const char* objectName, EdsSubSections* subs) const;

  // Adds a finding at a place in the text (null: the cursor). Messages stay in offset
  // order; of two at one offset the one added last comes first.
  bool AddMessage(const char* place, uint32_t code, const char16_t* argument, uint32_t severity);
  bool AddMessageNarrow(const char* place, uint32_t code, const char* argument, uint32_t severity);
  // Argument texts that live as long as the document (at most 1023 characters; longer
  // texts are cut). Null when out of memory.
  const char16_t* AddText(const char16_t* text);
  const char16_t* AddHexText(uint32_t value);
  const char16_t* AddFormattedText(const char16_t* format, ...);

  // Inserts a record ordered by index, then sub-index; a pair already listed is kept as
  // it is (success).
  bool AddGeneratedValue(uint32_t index, uint32_t subIndex, const char* text, uint32_t extra,
                         EdsGeneratedValueList* list);

  // Line (from 0) and column of a message, and of any offset.
  void GetMessageLine(int32_t messageNumber, uint32_t* line, uint32_t* column) const;
  void FindLine(uint32_t offset, uint32_t* line, uint32_t* column) const;
  // The offset of a place in the text; null (or a place outside the text) gives the cursor.
  uint32_t OffsetOf(const char* place) const;

  const char* Text() const { return myText; }
  uint32_t TextLength() const { return myTextLength; }
  bool IsDataTypeEnabled(uint32_t code) const { return code < kDataTypeFlagCount && myEnabledDataTypes[code]; }

  DYX_GrowingArray<EdsSection*, 64> mySections;         // sorted by name without regard to case
  DYX_GrowingArray<EdsMessage, 64> myMessages;          // in offset order
  int32_t myErrorCount = 0;                             // messages added with severity 2
  uint32_t myEdsVersion = 4;                            // 3 or 4, set by the validation
  uint8_t myEnabledDataTypes[kDataTypeFlagCount] = {};  // data types the description may use
  uint8_t myDummyUsage[kDataTypeFlagCount] = {};        // data types usable as dummy mapping
  EdsIdentityData myIdentity;                           // filled by the identity check

  // Facts for the compiler.
  uint32_t myFileVersion = 0;         // FileVersion << 16 | FileRevision
  uint32_t myNrOfRxPdo = 0;
  uint32_t myNrOfTxPdo = 0;
  uint32_t myCompactPdo = 0;
  int32_t myGranularity = 8;
  uint32_t myCheckOptions = 0;        // EdsCheckOptionType flags
  uint32_t myImplicitPdoCount = 0;
  uint8_t myGroupMessaging = 0;
  uint8_t myLssSupported = 0;
  uint32_t myDeviceProfile = 0;       // low 16 bits of 0x1000's default

  DYX_GrowingArray<uint32_t, 64> myLineStarts;       // text offset of every line start
  DYX_GrowingArray<uint32_t, 16> myRxPdoObjects;     // sorted indexes of the RPDO communication objects
  DYX_GrowingArray<uint32_t, 16> myTxPdoObjects;     // sorted indexes of the TPDO communication objects
  EdsGeneratedValueList myGeneratedNames;            // sub-object names of compact objects
  EdsGeneratedValueList myGeneratedDefaults;         // default values that override PDO objects'
  CiaProfileDatabase* myBaseProfileDatabase = nullptr;  // not owned; set by the validation
  CiaProfileDatabase* myProfileDatabase = nullptr;      // not owned; the device profile's database

  DYX_String myPath;                   // the path given to the loader, or the stored base name
  char* myText = nullptr;              // the whole text with a terminating 0 (DYX_Alloc)
  uint32_t myTextLength = 0;           // bytes without the terminator
  uint32_t myCursor = 0;               // the tokenizer's place (offset)
  DYX_GrowingArray<EdsTextBlock*, 8> myTextPool;

 private:
  class Tokenizer;
  void ClearContent();
  bool InsertMessage(const char* place, uint32_t code, const void* argument, uint32_t severity);
  void OrderMessages();
  bool IndexSections();
  bool TakeText(const char* text, uint32_t length, EdsCompressedText* compressed, bool pack);
  bool TokenizeLoaded(EdsValidateFunction validate);
  bool DecompressText(const EdsCompressedText& compressed);

  EdsSection* NewSection();

  EdsNameIndex mySectionIndex;          // section names to the sections
  // The sections live in blocks of kSectionsPerBlock: one allocation for many records.
  static constexpr int32_t kSectionsPerBlock = 64;
  DYX_GrowingArray<EdsSection*, 8> mySectionBlocks;        // DYX_Alloc'ed room
  // The keys of all sections, section by section: one table instead of an array for each.
  EdsKeyTable myKeyTable;
  int32_t mySectionsInLastBlock = kSectionsPerBlock;     // places taken in the last block
  // While tokenizing and validating, messages are appended and put in order once at the
  // end: inserting each at its place would cost time quadratic in their number.
  bool myAppendMessages = false;
  bool myMessagesInOrder = true;        // the appended messages need no reordering
  static EdsDocument* Start(const char16_t* path, uint32_t checkOptions, bool* named);
  static EdsDocument* Finish(EdsDocument* document, bool ok, bool keepFailed);
};
