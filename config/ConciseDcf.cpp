// ConciseDcf: the concise DCF writer. The export order table decides which objects are
// written and in which order, and brackets temporary values around them (a PDO disabled while
// its mapping is rewritten, enabled again by the bracket's closing row).
#include "config/ConciseDcf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "config/CanOpenDevice.h"
#include "config/EdsObjectRange.h"
#include "config/ParameterValue.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Csv.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "core/DYX_ValueList.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"

namespace {

// Object indexes of the rules below.
constexpr uint32_t kNmtStartup = 0x1F80;
constexpr uint32_t kSlaveAssignment = 0x1F81;

// Command objects: writing one makes the node act at once, so no configuration may hold it.
// The download runs store and restore itself.
constexpr uint16_t kCommandObjects[] = {
    0x1010,  // store parameters ("save")
    0x1011,  // restore default parameters ("load")
    0x1023,  // OS command
    0x1F25,  // configuration request: a manager configures a slave now
    0x1F51,  // program control: start, stop, reset or clear a program
    0x1F82,  // request NMT: NMT commands to the network
    0x1F83,  // request node guarding
};
// Objects from here on are application objects (manufacturer and profiles).
constexpr uint32_t kFirstApplicationObject = 0x2000;

// A value or mask text holds at most one value of 2048 bits (a 256-byte string).
constexpr uint32_t kValueTextBits = 2048;
constexpr int kValueTextUnits = 512;

// The field of a row, or null when the row has fewer fields. Walks the row's fields itself so
// that short rows (comment lines) record no error.
const char* RowField(const DYX_CsvFile& table, int32_t row, int32_t column) {
  if (row < 0 || row >= table.myRowCount || row + 1 >= table.myRowStarts.Count()) return nullptr;
  const char* field = table.myRowStarts[row];
  const char* end = table.myRowStarts[row + 1];
  for (int32_t c = 0; c < column; ++c) {
    field += std::strlen(field) + 1;
    if (field >= end) return nullptr;
  }
  return field;
}

// An empty cell counts as absent.
const char* OptionalText(const char* text) { return text && *text ? text : nullptr; }

// The bounds of a range cell; an empty or missing cell gives high < low.
void ReadRange(const char* cell, int64_t* low, int64_t* high) {
  *low = 1;
  *high = 0;
  if (cell && *cell) DYX_ValueListBounds(cell, low, high);
}

// The smallest offset from k on whose bit is set, or span when none up to span is.
uint32_t NextMarkedOffset(const uint64_t* offsets, uint32_t k, uint32_t span) {
  while (k < span) {
    uint64_t word = offsets[k >> 6] >> (k & 63);
    if (word) return std::min(span, k + uint32_t(__builtin_ctzll(word)));
    k = (k | 63) + 1;
  }
  return span;
}

// The code a failed call just reported, or the fallback when a quiet scope kept it out.
uint32_t LastErrorOr(uint32_t fallback) {
  uint32_t code = DYX_GetLastError();
  return code ? code : fallback;
}

}  // namespace

// One row of the export order table with its ranges read. Empty ranges have high < low.
struct ExportOrderRow {
  const char* myGroup = "";
  int32_t myGroupRun = -1;         // first row of this row's run of equal group names; -1 unknown
  int64_t myIndexLow = 1;
  int64_t myIndexHigh = 0;
  int64_t mySubLow = 1;
  int64_t mySubHigh = 0;
  const char* myValue = nullptr;   // null when the cell is empty
  const char* myMask = nullptr;

  void Read(const DYX_CsvFile& table, int32_t r) {
    const char* group = RowField(table, r, EXPORT_ORDER_GROUP);
    myGroup = group ? group : "";
    ReadRange(RowField(table, r, EXPORT_ORDER_INDEX), &myIndexLow, &myIndexHigh);
    ReadRange(RowField(table, r, EXPORT_ORDER_SUB), &mySubLow, &mySubHigh);
    myValue = OptionalText(RowField(table, r, EXPORT_ORDER_VALUE));
    myMask = OptionalText(RowField(table, r, EXPORT_ORDER_MASK));
  }
  bool HasIndexRange() const { return myIndexLow <= myIndexHigh; }
  // The rows follow each other in one group: the same name (the same run when both are known).
  bool SameGroup(const ExportOrderRow& other) const {
    if (myGroupRun >= 0 && other.myGroupRun >= 0) return myGroupRun == other.myGroupRun;
    return std::strcmp(myGroup, other.myGroup) == 0;
  }
  bool HasValue() const { return myValue != nullptr; }
  // Compared as 64-bit bounds: "0x1800..0x19FF" equals "6144..6655".
  bool SameRanges(const ExportOrderRow& other) const {
    return myIndexLow == other.myIndexLow && myIndexHigh == other.myIndexHigh && mySubLow == other.mySubLow &&
           mySubHigh == other.mySubHigh;
  }
  // Indexes are 16 bits and sub-entry positions 8 bits; anything else is damage, not a range to
  // run through (0..0x7FFFFFFFFFFFFFFF would never end).
  bool RangesValid() const {
    return (!HasIndexRange() || (myIndexLow >= 0 && myIndexHigh <= 0xFFFF)) &&
           (mySubHigh < mySubLow || (mySubLow >= 0 && mySubHigh <= 0xFF));
  }
};

bool IsConciseDcfForbiddenObject(uint32_t index) {
  return std::find(std::begin(kCommandObjects), std::end(kCommandObjects), index) != std::end(kCommandObjects);
}

namespace {

// Whether the rows make a sound table. Mirrors the walk of WriteAll and WriteGroup: a group's
// first row opens it, a later row with a value opens a nested bracket, and a row without a
// value whose ranges equal the innermost open bracket's closes it.
bool AreSoundRows(const ExportOrderRow* rows, int32_t count) {
  for (int32_t r = 0; r < count; ++r)
    if (!rows[r].RangesValid()) return false;
  const ExportOrderRow* open[kMaxExportOrderNesting];  // the head rows of the open brackets
  for (int32_t r = 0; r < count; ++r) {
    open[0] = &rows[r];
    if (!open[0]->HasIndexRange()) continue;  // WriteAll passes over rows without an index range
    uint32_t depth = 1;
    int32_t s = r + 1;
    for (; s < count && depth > 0; ++s) {
      const ExportOrderRow& row = rows[s];
      if (!row.SameGroup(*open[0])) break;
      if (row.HasValue()) {
        if (depth == kMaxExportOrderNesting) return false;
        open[depth++] = &row;
      } else if (row.SameRanges(*open[depth - 1])) {
        --depth;
      }
    }
    r = s - 1;
  }
  return true;
}

// The rows of the table with their ranges read (DYX_Alloc, freed by the caller), or null
// when the table is empty or memory runs out (reported).
ExportOrderRow* ReadRows(const DYX_CsvFile& table) {
  if (table.myRowCount <= 0) return nullptr;
  auto* rows = static_cast<ExportOrderRow*>(DYX_Alloc(sizeof(ExportOrderRow) * size_t(table.myRowCount)));
  if (!rows) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  for (int32_t r = 0; r < table.myRowCount; ++r) new (&rows[r]) ExportOrderRow();
  for (int32_t r = 0; r < table.myRowCount; ++r) {
    rows[r].Read(table, r);
    bool continues = r > 0 && std::strcmp(rows[r].myGroup, rows[r - 1].myGroup) == 0;
    rows[r].myGroupRun = continues ? rows[r - 1].myGroupRun : r;
  }
  return rows;
}

// Whether the table is sound, reading its rows once. Out of memory is reported and counts as
// not sound, with *outOfMemory set so that the caller keeps that code.
bool IsSoundTable(const DYX_CsvFile& table, bool* outOfMemory) {
  *outOfMemory = false;
  if (table.myRowCount <= 0) return true;
  ExportOrderRow* rows = ReadRows(table);
  if (!rows) {
    *outOfMemory = true;
    return false;
  }
  bool sound = AreSoundRows(rows, table.myRowCount);
  DYX_Free(rows);
  return sound;
}

}  // namespace

bool CheckObjectExportOrder(const DYX_CsvFile& table) {
  bool outOfMemory = false;
  if (IsSoundTable(table, &outOfMemory)) return true;
  if (!outOfMemory) DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}

namespace {

// Opens the table's file (a relative name is taken against the program's folder); its
// absolute name goes to path (DYX_PathCapacity bytes).
bool OpenExportOrder(const char* name, char* path, DYX_BinaryStream* stream) {
  const char* absolute = DYX_AbsolutePathA(name);
  if (!absolute) return false;  // reported by the path operation
  DYX_ACopy(path, DYX_PathCapacity, absolute);
  return stream->OpenReadA(path);  // reported with the name by the stream
}

// Parses the table from the stream and checks it; its rows go to *rows (owned by the caller;
// null for an empty table). Failures carry the file name as detail text; the table is empty
// after one.
bool ParseExportOrder(const char* path, const DYX_BinaryStream& stream, DYX_CsvFile* table, ExportOrderRow** rows) {
  *rows = nullptr;
  if (!table->Parse(stream, '\t')) {
    // The parser reported its code; the name tells the user which file is broken.
    uint32_t code = DYX_GetLastError();
    table->Clear();
    DYX_SetFileErrorA(code, path, false);
    return false;
  }
  if (table->myRowCount <= 0) return true;
  *rows = ReadRows(*table);
  if (!*rows) {
    table->Clear();
    return false;  // out of memory, reported
  }
  if (AreSoundRows(*rows, table->myRowCount)) return true;
  DYX_Free(*rows);
  *rows = nullptr;
  table->Clear();
  DYX_SetFileErrorA(RIV_LOC_ERR_CFG_NOT_VALID, path, true);
  return false;
}

}  // namespace

bool LoadObjectExportOrder(const char* name, DYX_CsvFile* table) {
  table->Clear();
  char path[DYX_PathCapacity];
  DYX_BinaryStream stream;
  if (!OpenExportOrder(name, path, &stream)) return false;
  ExportOrderRow* rows = nullptr;
  bool loaded = ParseExportOrder(path, stream, table, &rows);
  DYX_Free(rows);
  return loaded;
}

// --- Entries ---

void ConciseDcfEntry::Release() {
  if (myData != myInline) DYX_Free(myData);
  myData = nullptr;
  myBitLength = 0;
}

bool ConciseDcfEntry::Allocate(uint32_t bytes) {
  Release();
  myData = bytes <= sizeof myInline ? myInline : static_cast<uint8_t*>(DYX_Alloc(bytes));
  if (myData) return true;
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

bool ConciseDcfEntry::SameData(const ConciseDcfEntry& other) const {
  if (myBitLength != other.myBitLength) return false;
  uint32_t bytes = ByteCount();
  return bytes == 0 || std::memcmp(myData, other.myData, bytes) == 0;
}

// --- The device side ---

bool CanOpenDevice::WriteConciseDcf(CanOpenDevice* device, DYX_BinaryStream* stream, ConciseDcfWriter* writer,
                                    DYX_TextFile* log, uint32_t options) {
  if (!device || !stream || !writer) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  writer->myEntryCount = 0;
  writer->myStream = stream;
  writer->myLog = log;
  writer->myDevice = device;
  // Read on every call: the table is data beside the program, not built in.
  const DYX_CsvFile* table = writer->LoadTable(kObjectExportOrderFile);
  if (!table) return false;  // nothing written
  return writer->WriteTable(*table, options);
}

// --- The writer ---

// The answers of one description that hold for every node: those whose values all lie in
// the description's dictionary or the data type table, and those whose computed values
// ($NODEID defaults and limits, generated entries lie in the record itself) come out the
// same for another node id. Kept in an open-addressing table of keys beside blocks of
// answers that never move, so a kept answer stays where it is while the table grows.
class ConciseDcfWriter::SharedLookUps {
 public:
  SharedLookUps() = default;
  ~SharedLookUps() {
    for (Description* description : myDescriptions) delete description;
  }
  SharedLookUps(const SharedLookUps&) = delete;
  SharedLookUps& operator=(const SharedLookUps&) = delete;

  // The answers of the device's description; a description seen before under the same
  // address but with another dictionary or text starts afresh. Without memory for that,
  // nothing is kept (every answer is looked up).
  void Select(const EdsFile& eds) {
    if (myCurrent && myCurrent->Is(eds)) return;
    myCurrent = nullptr;
    for (int32_t i = 0; i < myDescriptions.Count(); ++i) {
      Description* known = myDescriptions[i];
      if (known->myEds != &eds) continue;
      if (known->Is(eds)) {
        myCurrent = known;
        return;
      }
      // The address now holds another description: the old one's answers go.
      delete known;
      myDescriptions.RemoveAt(i);
      break;
    }
    auto* added = new (std::nothrow) Description(eds);
    if (added && myDescriptions.Append(added))
      myCurrent = added;
    else
      delete added;
  }
  // The kept answer, or null when there is none.
  const EdsObjectInfo* Find(uint32_t index, int32_t position) const {
    return myCurrent ? myCurrent->Find(Key(index, position)) : nullptr;
  }
  // The index offsets of the group starting at a row of the writer's own table at which the
  // description has objects (span last), or null when not kept yet.
  const DYX_GrowingArray<uint32_t, 64>* GroupOffsets(int32_t first) const {
    if (!myCurrent || first >= myCurrent->myGroupOffsets.Count()) return nullptr;
    return myCurrent->myGroupOffsets[first];
  }
  void KeepGroupOffsets(int32_t first, const DYX_GrowingArray<uint32_t, 64>& offsets) {
    if (!myCurrent) return;
    auto& groups = myCurrent->myGroupOffsets;
    int32_t count = groups.Count();
    if (first >= count) {
      if (!groups.SetSize(first + 1)) return;  // not kept: found again next time
      for (int32_t i = count; i <= first; ++i) groups[i] = nullptr;
    }
    if (groups[first]) return;
    auto* copy = new (std::nothrow) DYX_GrowingArray<uint32_t, 64>();
    if (!copy || !copy->SetSize(offsets.Count())) {
      delete copy;
      return;
    }
    std::copy(offsets.begin(), offsets.end(), copy->begin());
    groups[first] = copy;
  }
  // The writer's table changed: what was found walking the old one goes.
  void ForgetTableFacts() {
    for (Description* description : myDescriptions) description->ForgetTableFacts();
  }

  // The look-ups of one DCF walk over the writer's own table come in the same order for every
  // node of a description: the first walk records them, later walks replay the answers that
  // hold for every node (and absent objects) without looking them up.
  void BeginWalk(bool ownTable) {
    myCursor = 0;
    myReplaying = ownTable && myCurrent && myCurrent->myStepsComplete;
    myRecording = ownTable && myCurrent && !myCurrent->myStepsComplete;
    if (myRecording) myCurrent->mySteps.Clear();
  }
  void EndWalk(bool complete) {
    if (myRecording) {
      myCurrent->myStepsComplete = complete;
      if (!complete) myCurrent->mySteps.Clear();
    }
    myReplaying = myRecording = false;
  }
  // The answer of the walk's next look-up when it is this one and is replayed (null for an
  // absent object); false when it must be looked up.
  bool Replay(uint32_t index, int32_t position, const EdsObjectInfo** answer) {
    if (!myReplaying) return false;
    const auto& steps = myCurrent->mySteps;
    if (myCursor >= steps.Count() || steps[myCursor].myKey != Key(index, position)) {
      myReplaying = false;  // another path through the table: the rest is looked up
      return false;
    }
    const Step& step = steps[myCursor++];
    if (step.myKind == kAskAgain) return false;
    *answer = step.myAnswer;
    return true;
  }
  void Record(uint32_t index, int32_t position, const EdsObjectInfo* answer) {
    if (!myRecording) return;
    Step step;
    step.myKey = Key(index, position);
    step.myAnswer = answer ? myCurrent->Find(step.myKey) : nullptr;
    step.myKind = !answer ? kAbsent : step.myAnswer ? kEveryNode : kAskAgain;
    if (!myCurrent->mySteps.Append(step)) myRecording = false;  // nothing kept: EndWalk sees it
  }
  // Keeps a copy of the answer for nodeId when it holds for every node (a value of the form
  // base + m x node id is the same for two node ids only when m is 0).
  void Keep(uint32_t index, int32_t position, const EdsObjectInfo& info, uint32_t nodeId) {
    if (!myCurrent) return;
    if (PointsInto(info)) {
      EdsObjectInfo other;
      uint32_t otherId = nodeId % kLastNodeId + 1;
      DYX_QuietScope quiet;
      if (!myCurrent->myEds->GetObjectInfo(&other, otherId, index, position, position >= 0, nullptr) ||
          !SameValues(info, other))
        return;
    }
    myCurrent->Store(Key(index, position), info);
  }

 private:
  // Whether a value lies inside the record (a value computed for the lookup).
  static bool Inside(const EdsObjectInfo& record, const uint8_t* value) {
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(&record);
    return value >= begin && value < begin + sizeof record;
  }
  static bool PointsInto(const EdsObjectInfo& info) {
    return Inside(info, info.myLowLimit) || Inside(info, info.myHighLimit) || Inside(info, info.myDefaultValue);
  }
  // Two answers name the same value: the same place outside, or equal computed bytes (the
  // computed values are 8 bytes).
  static bool SameValue(const EdsObjectInfo& a, const uint8_t* x, const EdsObjectInfo& b, const uint8_t* y) {
    if (x && y && Inside(a, x) && Inside(b, y)) return std::memcmp(x, y, 8) == 0;
    return x == y;
  }
  static bool SameValues(const EdsObjectInfo& a, const EdsObjectInfo& b) {
    return a.myBitLength == b.myBitLength && SameValue(a, a.myLowLimit, b, b.myLowLimit) &&
           SameValue(a, a.myHighLimit, b, b.myHighLimit) && SameValue(a, a.myDefaultValue, b, b.myDefaultValue);
  }
  // Index in bits 9-24, position + 1 in bits 0-8; 0 marks a free place of the table.
  static uint32_t Key(uint32_t index, int32_t position) { return (index << 9 | uint32_t(position + 1)) + 1; }

  // One look-up of a walk.
  enum StepKind : uint8_t { kAbsent, kEveryNode, kAskAgain };
  struct Step {
    uint32_t myKey = 0;
    StepKind myKind = kAskAgain;
    const EdsObjectInfo* myAnswer = nullptr;  // kept answer for kEveryNode
  };

  class Description {
   public:
    explicit Description(const EdsFile& eds)
        : myEds(&eds), myDictionary(eds.myDictionary), mySize(eds.myDictionarySize),
          myAdler32(eds.myCompressedText.myAdler32) {}
    ~Description() {
      DYX_Free(myKeys);
      DYX_Free(mySlots);
      for (EdsObjectInfo* block : myBlocks) delete[] block;
      ForgetTableFacts();
    }
    void ForgetTableFacts() {
      for (DYX_GrowingArray<uint32_t, 64>* offsets : myGroupOffsets) delete offsets;
      myGroupOffsets.Clear();
      mySteps.Clear();
      myStepsComplete = false;
    }
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    bool Is(const EdsFile& eds) const {
      return myEds == &eds && myDictionary == eds.myDictionary && mySize == eds.myDictionarySize &&
             myAdler32 == eds.myCompressedText.myAdler32;
    }
    const EdsObjectInfo* Find(uint32_t key) const {
      if (!myCapacity) return nullptr;
      for (uint32_t at = Home(key, myCapacity);; at = (at + 1) & (myCapacity - 1)) {
        if (myKeys[at] == key) return Answer(mySlots[at]);
        if (myKeys[at] == 0) return nullptr;
      }
    }
    // Out of memory: the answer is not kept.
    void Store(uint32_t key, const EdsObjectInfo& info) {
      if ((myCount + 1) * 2 > myCapacity && !Grow()) return;
      if (myCount % kBlock == 0) {
        auto* block = new (std::nothrow) EdsObjectInfo[kBlock];
        if (!block || !myBlocks.Append(block)) {
          delete[] block;
          return;
        }
      }
      EdsObjectInfo& copy = *Answer(myCount);
      copy = info;
      // Values computed into the answer are taken along into the copy.
      auto rebase = [&](const uint8_t* value) {
        if (!Inside(info, value)) return value;
        return reinterpret_cast<const uint8_t*>(&copy) + (value - reinterpret_cast<const uint8_t*>(&info));
      };
      copy.myLowLimit = rebase(info.myLowLimit);
      copy.myHighLimit = rebase(info.myHighLimit);
      copy.myDefaultValue = rebase(info.myDefaultValue);
      Place(key, myCount++);
    }

    const EdsFile* myEds;
    // By the first row of a group of the writer's table: its offsets, or null (owned).
    DYX_GrowingArray<DYX_GrowingArray<uint32_t, 64>*, 64> myGroupOffsets;
    DYX_GrowingArray<Step, 256> mySteps;  // the look-ups of a walk over the writer's table
    bool myStepsComplete = false;         // recorded by a walk that ran to its end

   private:
    static constexpr uint32_t kBlock = 64;
    static uint32_t Home(uint32_t key, uint32_t capacity) { return (key * 0x9E3779B1u) >> 7 & (capacity - 1); }
    EdsObjectInfo* Answer(uint32_t slot) const { return &myBlocks[int32_t(slot / kBlock)][slot % kBlock]; }
    void Place(uint32_t key, uint32_t slot) {
      uint32_t at = Home(key, myCapacity);
      while (myKeys[at] != 0) at = (at + 1) & (myCapacity - 1);
      myKeys[at] = key;
      mySlots[at] = slot;
    }
    bool Grow() {
      uint32_t capacity = myCapacity ? myCapacity * 2 : 256;
      auto* keys = static_cast<uint32_t*>(DYX_Alloc(capacity * sizeof(uint32_t)));
      auto* slots = static_cast<uint32_t*>(DYX_Alloc(capacity * sizeof(uint32_t)));
      if (!keys || !slots) {
        DYX_Free(keys);
        DYX_Free(slots);
        return false;
      }
      std::memset(keys, 0, capacity * sizeof(uint32_t));
      uint32_t* oldKeys = myKeys;
      uint32_t* oldSlots = mySlots;
      uint32_t oldCapacity = myCapacity;
      myKeys = keys;
      mySlots = slots;
      myCapacity = capacity;
      for (uint32_t i = 0; i < oldCapacity; ++i)
        if (oldKeys[i]) Place(oldKeys[i], oldSlots[i]);
      DYX_Free(oldKeys);
      DYX_Free(oldSlots);
      return true;
    }

    const uint8_t* myDictionary;
    uint32_t mySize;
    uint32_t myAdler32;
    uint32_t* myKeys = nullptr;    // myCapacity keys (0: free place)
    uint32_t* mySlots = nullptr;   // the answer of each key
    uint32_t myCapacity = 0;       // a power of two, at least twice the answers
    uint32_t myCount = 0;          // answers kept
    DYX_GrowingArray<EdsObjectInfo*, 16> myBlocks;  // kBlock answers each (new[], owned)
  };

  DYX_GrowingArray<Description*, 16> myDescriptions;  // owned
  Description* myCurrent = nullptr;  // the answers of the device's description, or null
  int32_t myCursor = 0;              // the next step of the walk replayed
  bool myReplaying = false;
  bool myRecording = false;
};

ConciseDcfWriter::~ConciseDcfWriter() {
  ReleaseTable();
  delete mySharedLookUps;
}

void ConciseDcfWriter::ForgetParsedTexts() {
  for (ParsedText& known : myParsedTexts) known.myText = nullptr;
}

void ConciseDcfWriter::ReleaseTable() {
  ForgetParsedTexts();
  if (mySharedLookUps) mySharedLookUps->ForgetTableFacts();
  delete myTable;
  myTable = nullptr;
  DYX_Free(myTableBytes);
  myTableBytes = nullptr;
  myTableSize = 0;
  DYX_Free(myTableRows);
  myTableRows = nullptr;
}

const DYX_CsvFile* ConciseDcfWriter::LoadTable(const char* name) {
  char path[DYX_PathCapacity];
  DYX_BinaryStream stream;
  if (!OpenExportOrder(name, path, &stream)) return nullptr;
  const uint32_t size = stream.Size();
  if (myTable && size == myTableSize && (size == 0 || std::memcmp(stream.Data(), myTableBytes, size) == 0))
    return myTable;
  ReleaseTable();
  myTable = new (std::nothrow) DYX_CsvFile();
  myTableBytes = static_cast<uint8_t*>(DYX_Alloc(size ? size : 1));
  if (!myTable || !myTableBytes) {
    ReleaseTable();
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!ParseExportOrder(path, stream, myTable, &myTableRows)) {
    ReleaseTable();
    return nullptr;
  }
  if (size) std::memcpy(myTableBytes, stream.Data(), size);
  myTableSize = size;
  return myTable;
}

bool ConciseDcfWriter::WriteTable(const DYX_CsvFile& table, uint32_t options) {
  if (!myStream || !myDevice) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // The rows are read once, checked and then written from; those of the writer's own table
  // were checked when it was read.
  ExportOrderRow* rows = nullptr;
  if (&table == myTable) {
    myRows = myTableRows;
  } else {
    ForgetParsedTexts();  // texts kept by address may belong to a table freed since
    rows = ReadRows(table);
    if (!rows && table.myRowCount > 0) return false;  // out of memory, reported
    if (!AreSoundRows(rows, table.myRowCount)) {
      DYX_Free(rows);
      DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
      return false;
    }
    myRows = rows;
  }
  myRowsTable = &table;
  ForgetLookUps();
  if (myDevice->myEds) {
    if (!mySharedLookUps) mySharedLookUps = new (std::nothrow) SharedLookUps();  // none: every answer looked up
    if (mySharedLookUps) mySharedLookUps->Select(*myDevice->myEds);
  }
  myEntryCount = 0;
  myOutputError = 0;
  myDepth = 0;
  uint32_t start = myStream->Position();
  if (mySharedLookUps) mySharedLookUps->BeginWalk(myRows == myTableRows && &table == myTable);
  bool written = myStream->WriteU32(0) && WriteAll(table, options);
  if (mySharedLookUps) mySharedLookUps->EndWalk(written && !myOutputError);
  DYX_Free(rows);
  myRows = nullptr;
  myRowsTable = nullptr;
  if (!written) return false;
  // The count goes where the DCF began; the position then returns behind the entries, so a
  // caller may go on writing.
  uint32_t end = myStream->Position();
  if (!myStream->Seek(0, int32_t(start))) return false;
  bool patched = myStream->WriteU32(myEntryCount);
  myStream->Seek(0, int32_t(end));
  // A DCF that lost an entry must never pass for the node's configuration. The loss was
  // reported where it happened; later lookups may have recorded other codes since.
  if (myOutputError) {
    if (!DYX_IsQuiet()) DYX_SetLastError(myOutputError);
    return false;
  }
  return patched;
}

bool ConciseDcfWriter::WriteAll(const DYX_CsvFile& table, uint32_t options) {
  if (!myStream || !myDevice) return true;  // nothing to write to, or nothing to write
  // The rows are read once for the whole run (WriteTable has read them already) instead of
  // once per index offset. Without memory for them nothing can be written: the DCF fails.
  ExportOrderRow* rows = nullptr;
  if (myRowsTable != &table && table.myRowCount > 0) {
    rows = ReadRows(table);
    if (!rows) {
      myOutputError = RIV_LOC_ERR_OUT_OF_MEMORY;  // reported
      return true;
    }
    myRows = rows;
    myRowsTable = &table;
  }
  DYX_GrowingArray<uint32_t, 64> ownOffsets;
  for (int32_t r = 0; r < table.myRowCount && !myOutputError; ++r) {
    const ExportOrderRow& first = RowAt(r);
    if (!first.HasIndexRange() || !first.RangesValid()) continue;  // an empty or bad cell
    const uint32_t span = uint32_t(first.myIndexHigh - first.myIndexLow);
    // An offset at which no row of the group names an object of the node writes nothing and
    // is passed over; the last one (span) still runs, as it decides where the table goes on.
    const DYX_GrowingArray<uint32_t, 64>* offsets =
        mySharedLookUps && myRows == myTableRows ? mySharedLookUps->GroupOffsets(r) : nullptr;
    if (!offsets) {
      if (!GroupOffsets(r, span, &ownOffsets)) {
        myOutputError = RIV_LOC_ERR_OUT_OF_MEMORY;  // reported
        break;
      }
      offsets = &ownOffsets;
      if (mySharedLookUps && myRows == myTableRows) mySharedLookUps->KeepGroupOffsets(r, ownOffsets);
    }
    int32_t last = r;
    for (uint32_t k : *offsets) {
      last = r;
      ForgetLookUps();
      WriteGroup(table, &last, k, options, true);
      if (myOutputError) break;
    }
    r = last;
  }
  if (rows) {
    DYX_Free(rows);
    myRows = nullptr;
    myRowsTable = nullptr;
  }
  return true;
}

const ExportOrderRow& ConciseDcfWriter::RowAt(int32_t r) const { return myRows[r]; }

bool ConciseDcfWriter::GroupOffsets(int32_t first, uint32_t span, DYX_GrowingArray<uint32_t, 64>* offsets) const {
  offsets->Clear();
  // A bit per offset 0..span: the offsets at which a row of the group names an object.
  uint64_t marks[kOffsetWords];
  std::memset(marks, 0, sizeof(uint64_t) * ((span >> 6) + 1));  // only the words up to the span are read
  const ExportOrderRow& head = RowAt(first);
  if (const EdsFile* eds = myDevice->myEds) {
    for (int32_t r = first; r < myRowsTable->myRowCount; ++r) {
      const ExportOrderRow& row = RowAt(r);
      if (!row.SameGroup(head)) break;
      if (!row.HasIndexRange() || row.myIndexLow < 0 || row.myIndexLow > 0xFFFF) continue;
      // The node's objects from the row's first index on.
      const uint32_t low = uint32_t(row.myIndexLow);
      for (uint32_t i = FirstObjectFrom(*eds, low); i < eds->ObjectCount(); ++i) {
        uint32_t k = eds->ObjectIndexAt(i) - low;
        if (k > span) break;
        marks[k >> 6] |= uint64_t(1) << (k & 63);
      }
    }
  }
  for (uint32_t k = NextMarkedOffset(marks, 0, span);; k = NextMarkedOffset(marks, k + 1, span)) {
    if (!offsets->Append(k)) return false;
    if (k == span) return true;
  }
}

bool ConciseDcfWriter::WriteGroup(const DYX_CsvFile& table, int32_t* row, uint32_t indexOffset, uint32_t options,
                                  bool write) {
  const int32_t first = *row;
  const ExportOrderRow& head = RowAt(first);
  // Only a bare default-filtering run (reset nodes) leaves whole brackets out.
  const bool bracketFilter = (options & 3) == CONCISE_DCF_SKIP_DEFAULTS;
  if (bracketFilter && head.HasValue() && write) {
    // A bracket around nothing but defaults would only disable and re-enable: leave it out.
    int32_t trialRow = first;
    if (!WriteGroup(table, &trialRow, indexOffset, options, false)) {
      *row = trialRow;
      return false;
    }
  }
  if (myDepth >= kMaxExportOrderNesting) {
    // Checked tables never nest this deep; an unchecked one is passed over here.
    *row = first;
    return false;
  }
  ++myDepth;
  bool result = false;
  int32_t r = first;
  for (; r < table.myRowCount && !myOutputError; ++r) {
    const ExportOrderRow& current = RowAt(r);
    if (!current.SameGroup(head)) break;
    // The trial asks whether anything but the bracket's own temporary value would be written.
    if (r == first && bracketFilter && !write) continue;
    if (r > first && current.HasValue()) {
      int32_t nested = r;
      result = WriteGroup(table, &nested, indexOffset, options, write) || result;
      r = nested;
      continue;
    }
    bool closing = r > first && current.SameRanges(head);
    if (WriteRow(current, head, indexOffset, options, write, closing, &result) == RowResult::GroupEnds) {
      --myDepth;
      *row = r;
      return result;
    }
  }
  --myDepth;
  *row = r > first ? r - 1 : first;
  return result;
}

ConciseDcfWriter::RowResult ConciseDcfWriter::WriteRow(const ExportOrderRow& row, const ExportOrderRow& head,
                                                       uint32_t indexOffset, uint32_t options, bool write,
                                                       bool closing, bool* result) {
  const RowResult absent = closing ? RowResult::GroupEnds : RowResult::Continue;
  // Rows of an unchecked table whose ranges are damaged name nothing.
  if (!row.HasIndexRange() || !row.RangesValid()) return absent;
  int64_t index = row.myIndexLow + int64_t(indexOffset);
  if (index < 0 || index > 0xFFFF) return absent;
  const EdsObjectInfo* object = LookUp(uint32_t(index), -1);
  if (!object) return absent;
  const bool structured = object->myValueKind == VALUE_KIND_STRUCTURED;
  const uint32_t subNumber = object->mySubNumber;
  // Positions at and beyond the sub-entry count are never found; a closing row still asks for
  // its position, since a miss there ends the group. A simple object is only its own
  // position 0: a range 0..254 names it once.
  int64_t low = row.mySubLow;
  int64_t high = row.mySubHigh;
  if (structured && !closing && high >= int64_t(subNumber)) high = int64_t(subNumber) - 1;
  if (!structured) {
    if (low > 0 || high < 0) return closing ? RowResult::GroupEnds : RowResult::Continue;
    low = high = 0;
  }
  for (int64_t p = low; p <= high; ++p) {
    // The object's own record stays valid until the next look-up, which a simple object
    // never makes.
    const EdsObjectInfo* info = object;
    if (structured) {
      info = LookUp(uint32_t(index), int32_t(p));
      if (!info) {
        if (closing) return RowResult::GroupEnds;
        continue;
      }
    }
    ConciseDcfEntry entry;
    // The closing row restores the real value, whatever the filter says.
    bool made = MakeEntry(*info, &entry, closing && write ? 0 : options, row.myValue, row.myMask);
    if (closing) {
      if (!made) return RowResult::GroupEnds;
      return CloseBracket(*info, entry, head, write, result);
    }
    if (!made) continue;
    if (write) Emit(entry);
    *result = true;
  }
  // A closing row ends its bracket even when it named no position of the object.
  return closing ? RowResult::GroupEnds : RowResult::Continue;
}

ConciseDcfWriter::RowResult ConciseDcfWriter::CloseBracket(const EdsObjectInfo& info, const ConciseDcfEntry& entry,
                                                           const ExportOrderRow& head, bool write, bool* result) {
  ConciseDcfEntry opened;
  if (!MakeEntry(info, &opened, 0, head.myValue, head.myMask)) return RowResult::GroupEnds;
  if (!entry.SameData(opened)) {
    // The real value differs from the temporary one: restore it (0x80000181 -> 0x181).
    if (write) Emit(entry);
    *result = true;
  } else if (!write) {
    *result = true;
  }
  return RowResult::GroupEnds;
}

const EdsObjectInfo* ConciseDcfWriter::LookUp(uint32_t index, int32_t position) {
  const EdsFile* eds = myDevice->myEds;
  if (!eds) return nullptr;
  const EdsObjectInfo* answer = nullptr;
  if (mySharedLookUps && mySharedLookUps->Replay(index, position, &answer)) return answer;
  answer = FindAnswer(index, position);
  if (mySharedLookUps) mySharedLookUps->Record(index, position, answer);
  return answer;
}

const EdsObjectInfo* ConciseDcfWriter::FindAnswer(uint32_t index, int32_t position) {
  const EdsFile* eds = myDevice->myEds;
  if (const EdsObjectInfo* shared = mySharedLookUps ? mySharedLookUps->Find(index, position) : nullptr)
    return shared;
  for (uint32_t i = 0; i < myLookupCount; ++i) {
    const LookUpEntry& known = myLookups[i];
    if (known.myIndex == index && known.myPosition == position) return known.myFound ? &known.myInfo : nullptr;
  }
  LookUpEntry* entry;
  if (myLookupCount < kLookUpSlots) {
    entry = &myLookups[myLookupCount++];
  } else {
    entry = &myLookups[myLookupNext];
    myLookupNext = (myLookupNext + 1) % kLookUpSlots;
  }
  entry->myIndex = index;
  entry->myPosition = position;
  // An object the description lacks is answered from its index list, without a failed
  // lookup; a sub-entry is asked for only of an object that is there.
  uint32_t at = position >= 0 ? 0 : FirstObjectFrom(*eds, index);
  entry->myFound = (position >= 0 || (at < eds->ObjectCount() && eds->ObjectIndexAt(at) == index)) &&
                   myDevice->GetObjectInfo(&entry->myInfo, index, position, position >= 0, nullptr);
  if (!entry->myFound) return nullptr;
  if (mySharedLookUps) mySharedLookUps->Keep(index, position, entry->myInfo, myDevice->myNodeId);
  return &entry->myInfo;
}

void ConciseDcfWriter::Emit(const ConciseDcfEntry& entry) {
  if (!LogEntry(entry)) return;
  WriteEntry(entry);
}

bool ConciseDcfWriter::MakeEntry(const EdsObjectInfo& info, ConciseDcfEntry* entry, uint32_t options,
                                 const char* valueText, const char* maskText) {
  entry->Release();
  valueText = OptionalText(valueText);
  maskText = OptionalText(maskText);
  // Requests and commands are never configuration, even when a table lists them.
  if (IsConciseDcfForbiddenObject(info.myIndex)) return false;
  if (info.myObjFlags & 1) return false;
  if (!IsWritableAccess(info.myAccessType)) return false;
  if (info.myDataType == DATATYPE_DOMAIN) return false;
  if (info.myIndex == kNmtStartup && !myDevice->myDownloadNmtStartupConfigFlag) return false;
  if (info.myIndex == kSlaveAssignment && info.mySubIndex < 128 &&
      !myDevice->myDownloadSlaveAssigmentFlags[info.mySubIndex])
    return false;
  entry->myIndex = info.myIndex;
  entry->mySubIndex = info.mySubIndex;

  const bool filter = (options & CONCISE_DCF_SKIP_DEFAULTS) &&
                      !((options & CONCISE_DCF_KEEP_COMM_DEFAULTS) && info.myIndex < kFirstApplicationObject);
  if (filter && !valueText && myDevice->IsDefaultValue(info.myIndex, info.mySubIndex)) return false;

  // The stored value, else the default the lookup computed into the caller's info record.
  const uint8_t* value = info.myDefaultValue;
  uint32_t bits = info.myBitLength;
  if (ParameterValue* stored = myDevice->FindStoredValue(ParameterKey(info.myIndex, info.mySubIndex))) {
    value = stored->myData;
    bits = stored->myBitLength;
  } else if (!value) {
    return false;
  }
  uint32_t bytes = ParameterByteCount(bits);
  if (!entry->Allocate(bytes)) {
    myOutputError = RIV_LOC_ERR_OUT_OF_MEMORY;
    return false;
  }
  if (bytes) std::memcpy(entry->myData, value, bytes);
  entry->myBitLength = bits;
  if (!valueText) return true;
  if (!ApplyValueText(info, entry, valueText, maskText)) return false;
  if (filter && info.myDefaultValue && info.myBitLength == entry->myBitLength &&
      (bytes == 0 || std::memcmp(entry->myData, info.myDefaultValue, bytes) == 0))
    return false;
  return true;
}

bool ConciseDcfWriter::ApplyValueText(const EdsObjectInfo& info, ConciseDcfEntry* entry, const char* valueText,
                                      const char* maskText) {
  const uint32_t bytes = entry->ByteCount();
  auto parse = [&](const char* text, uint8_t* out) {
    uint32_t parsedBits = 0;
    if (!ParseText(text, info.myDataType, out, &parsedBits)) return false;  // the parser reported it
    // The text must cover the whole value: "0" for a 32-bit object, not "ab" for "abcd".
    if (parsedBits < entry->myBitLength) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
    return true;
  };
  uint8_t parsed[kValueTextBits / 8] = {};
  if (!parse(valueText, parsed)) return false;
  if (!maskText) {
    // Only the value's own bytes are replaced; a longer text never writes past them.
    std::memcpy(entry->myData, parsed, bytes);
    return true;
  }
  uint8_t mask[kValueTextBits / 8] = {};
  if (!parse(maskText, mask)) return false;
  for (uint32_t i = 0; i < bytes; ++i)
    entry->myData[i] = uint8_t((parsed[i] & mask[i]) | (entry->myData[i] & ~mask[i]));
  return true;
}

bool ConciseDcfWriter::ParseText(const char* text, uint32_t dataType, uint8_t* out, uint32_t* bits) {
  // The table's few texts ("0x80000000") come back for every PDO of every node.
  for (const ParsedText& known : myParsedTexts) {
    if (known.myText != text || known.myDataType != dataType) continue;
    std::memcpy(out, known.myBytes, sizeof known.myBytes);
    *bits = known.myBits;
    return true;
  }
  char16_t wide[kValueTextUnits];
  DYX_Widen(wide, kValueTextUnits, text);
  *bits = kValueTextBits;
  if (!ParseValueText(dataType, wide, out, bits)) return false;
  if (*bits <= 8 * sizeof(ParsedText::myBytes)) {
    ParsedText& kept = myParsedTexts[myParsedTextNext];
    myParsedTextNext = (myParsedTextNext + 1) % kParsedTextSlots;
    kept.myText = text;
    kept.myDataType = dataType;
    kept.myBits = *bits;
    std::memcpy(kept.myBytes, out, sizeof kept.myBytes);
  }
  return true;
}

bool ConciseDcfWriter::WriteEntry(const ConciseDcfEntry& entry) {
  if (entry.myBitLength == 0) return true;
  const uint32_t bytes = entry.ByteCount();
  // The whole entry goes in with one write, so a failure never leaves half an entry behind.
  const uint32_t size = 7 + bytes;
  uint8_t small[7 + 8];
  uint8_t* record = size <= sizeof small ? small : static_cast<uint8_t*>(DYX_Alloc(size));
  if (!record) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    myOutputError = RIV_LOC_ERR_OUT_OF_MEMORY;
    return false;
  }
  DYX_WriteLe16(record, entry.myIndex);
  record[2] = entry.mySubIndex;
  DYX_WriteLe32(record + 3, bytes);
  std::memcpy(record + 7, entry.myData, bytes);
  bool written = myStream->Write(size, record);
  if (record != small) DYX_Free(record);
  if (!written) {
    myOutputError = LastErrorOr(RIV_LOC_ERR_OUT_OF_MEMORY);  // the stream reported it
    return false;
  }
  ++myEntryCount;
  return true;
}

bool ConciseDcfWriter::LogEntry(const ConciseDcfEntry& entry) {
  if (!myLog || entry.myBitLength == 0) return true;
  const uint32_t bytes = entry.ByteCount();
  char line[256];
  DYX_Format(line, sizeof line, "0x%X\t0x%X\t%d\t0x", unsigned(entry.myIndex), unsigned(entry.mySubIndex),
             int(bytes));
  // Most significant byte first, so the number reads as it is written: 0x00000181.
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t length = std::strlen(line);
  for (uint32_t i = bytes; i > 0 && length + 2 < sizeof line; --i) {
    line[length++] = kHex[entry.myData[i - 1] >> 4];
    line[length++] = kHex[entry.myData[i - 1] & 0xF];
  }
  line[length] = 0;
  if (!myLog->AppendLineA(line)) {
    myOutputError = LastErrorOr(RIV_LOC_ERR_OUT_OF_MEMORY);  // the listing reported it
    return false;
  }
  return true;
}
