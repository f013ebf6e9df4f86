// ConciseDcf: the concise DCF of one node (CiA 302), the list of object writes that a
// manager or the node itself applies by SDO, in the order and with the temporary values of
// the export order table beside the program; optionally a readable listing of the entries.
//
// Output, little-endian without padding: u32 entry count, then per entry u16 index,
// u8 sub-index, u32 data size in bytes and the data (least significant byte first).
//
// The writer runs on the GUI thread (a download's plan holds the bytes its worker sends): it
// keeps no static or shared mutable state, and every value buffer it uses is its own or the
// caller's.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "eds/EdsObjectInfo.h"

class CanOpenDevice;
class DYX_BinaryStream;
class DYX_CsvFile;
class DYX_TextFile;
struct ExportOrderRow;

// The export order table, relative to the program's folder.
inline constexpr char kObjectExportOrderFile[] = "ObjectExportOrder.txt";

// Options of the writer (bit mask).
enum ConciseDcfOptionType : uint32_t {
  CONCISE_DCF_ALL = 0,                 // every writable object
  CONCISE_DCF_SKIP_DEFAULTS = 1,       // leave out values equal to the description's default
  CONCISE_DCF_KEEP_COMM_DEFAULTS = 2,  // with bit 0: objects below 0x2000 are written anyway
};

// Columns of the export order table (TAB separated).
enum ExportOrderColumnType : int32_t {
  EXPORT_ORDER_GROUP = 0,   // group name; consecutive rows with the same name form a group
  EXPORT_ORDER_INDEX = 1,   // index range (value list; smallest and largest item taken)
  EXPORT_ORDER_SUB = 2,     // sub-entry positions, the same form (0 = a simple object itself)
  EXPORT_ORDER_VALUE = 3,   // optional temporary value text: opens a bracket
  EXPORT_ORDER_MASK = 4,    // optional mask text for the value
};

// Brackets nest at most this deep (a PDO needs two); a deeper table is refused as damaged,
// so a hostile table can never recurse the writer off its stack.
inline constexpr uint32_t kMaxExportOrderNesting = 32;

// True for the objects no concise DCF may ever contain, whatever the table says: the command
// objects, whose write makes a node act (store and restore 0x1010 and 0x1011, which the
// download runs itself; OS command 0x1023; a manager's configuration request 0x1F25, program
// control 0x1F51, NMT and node guarding requests 0x1F82 and 0x1F83).
bool IsConciseDcfForbiddenObject(uint32_t index);

// Reads and checks the export order table (a relative name is taken against the program's
// folder). Every failure carries the absolute file name as detail text: a missing or
// unreadable file RIV_LOC_ERR_FAILED_TO_OPEN_FILE / _FAILED_TO_READ_FILE, a misplaced quote
// or a zero byte the parser's code, and a damaged table (see CheckObjectExportOrder)
// RIV_LOC_ERR_CFG_NOT_VALID. The table is empty after a failure.
bool LoadObjectExportOrder(const char* name, DYX_CsvFile* table);
// A sound table: every index range that is not empty lies in 0..0xFFFF, every sub-entry range
// in 0..0xFF, and brackets nest at most kMaxExportOrderNesting deep. Otherwise
// RIV_LOC_ERR_CFG_NOT_VALID (logged), false.
bool CheckObjectExportOrder(const DYX_CsvFile& table);

// One entry while it is made; owns its data.
struct ConciseDcfEntry {
  ConciseDcfEntry() = default;
  ~ConciseDcfEntry() { Release(); }
  ConciseDcfEntry(const ConciseDcfEntry&) = delete;
  ConciseDcfEntry& operator=(const ConciseDcfEntry&) = delete;

  void Release();
  uint32_t ByteCount() const { return (myBitLength + 7) / 8; }
  // Same bit length and bytes.
  bool SameData(const ConciseDcfEntry& other) const;

  // Room for ByteCount() bytes: myInline up to 8 bytes, else a DYX_Alloc buffer (out of
  // memory: reported, false).
  bool Allocate(uint32_t bytes);

  uint16_t myIndex = 0;
  uint8_t mySubIndex = 0;
  uint8_t* myData = nullptr;   // ByteCount() bytes: myInline or a DYX_Alloc buffer (owned)
  uint32_t myBitLength = 0;
  uint8_t myInline[8] = {};    // the data of entries up to 64 bits
};

// The writer of one call (caller-owned; CanOpenDevice::WriteConciseDcf fills its fields).
// A writer reused for several nodes (the download writes every node with one) keeps the
// export order table it parsed last, and parses it again only when the file's bytes differ;
// it also keeps what it looked up in each description (by the description's address,
// dictionary and text checksum, so a description replaced meanwhile is looked up anew).
class ConciseDcfWriter {
 public:
  ConciseDcfWriter() = default;
  ~ConciseDcfWriter();
  ConciseDcfWriter(const ConciseDcfWriter&) = delete;
  ConciseDcfWriter& operator=(const ConciseDcfWriter&) = delete;

  // Reads the export order table (relative to the program's folder) as LoadObjectExportOrder
  // does, with its failures; the table stays the writer's. When the file holds the same
  // bytes as at the last call, the table parsed then is returned. Null on failure.
  const DYX_CsvFile* LoadTable(const char* name);
  // The entry count, the groups of the table and the patched count into the stream at its
  // position, after checking the table. False when the table is damaged, or when any entry,
  // listing line or the count could not be written (the last error tells why); the stream
  // then holds an incomplete DCF that the caller discards.
  bool WriteTable(const DYX_CsvFile& table, uint32_t options);
  // Runs every group once per index of its first row's index range; always true.
  bool WriteAll(const DYX_CsvFile& table, uint32_t options);
  // One group (or nested bracket) starting at *row for index offset indexOffset; *row ends
  // on the last row handled. write false is the trial pass that only asks whether the group
  // would produce an entry. True when it produced (or would produce) one. Runs within
  // WriteAll, which has read the table's rows.
  bool WriteGroup(const DYX_CsvFile& table, int32_t* row, uint32_t indexOffset, uint32_t options, bool write);
  // Makes the entry of one object or sub-entry: the device's value, overlaid by the value
  // text under the mask text when given. False when it is not to be written.
  bool MakeEntry(const EdsObjectInfo& info, ConciseDcfEntry* entry, uint32_t options, const char* valueText,
                 const char* maskText);
  // Writes and counts the entry (entries of 0 bits are ignored). A failed write leaves the
  // stream as it was, is not counted and fails the whole DCF.
  bool WriteEntry(const ConciseDcfEntry& entry);
  // Appends the entry's listing line: "0x%X\t0x%X\t%d\t0x" of index, sub-index and byte
  // count, then the data bytes as "%02X" from the last to the first (at most 255
  // characters). Nothing without a listing or for 0 bits.
  bool LogEntry(const ConciseDcfEntry& entry);

  uint32_t myEntryCount = 0;              // entries written so far
  DYX_BinaryStream* myStream = nullptr;   // the output
  DYX_TextFile* myLog = nullptr;          // the readable listing, or null
  CanOpenDevice* myDevice = nullptr;      // the node whose configuration is written
  uint32_t myOutputError = 0;             // the error that lost an entry or listing line; 0: none

 private:
  enum class RowResult { Continue, GroupEnds };
  // One row of a group: its entries, or the end of the group at a closing row.
  RowResult WriteRow(const ExportOrderRow& row, const ExportOrderRow& head, uint32_t indexOffset, uint32_t options,
                     bool write, bool closing, bool* result);
  // A closing row's entry against the bracket's temporary one: written only when different.
  RowResult CloseBracket(const EdsObjectInfo& info, const ConciseDcfEntry& entry, const ExportOrderRow& head,
                         bool write, bool* result);
  bool ApplyValueText(const EdsObjectInfo& info, ConciseDcfEntry* entry, const char* valueText,
                      const char* maskText);
  // ParseValueText of a text of the table (out: room for kValueTextBits); the values of up
  // to 64 bits are kept by the text's address, which stays while the table does.
  bool ParseText(const char* text, uint32_t dataType, uint8_t* out, uint32_t* bits);
  void ForgetParsedTexts();
  void Emit(const ConciseDcfEntry& entry);

  // A row of the table being written (read once per run into myRows).
  const ExportOrderRow& RowAt(int32_t r) const;
  // The index offsets (ascending) at which a row of the group starting at row first names an
  // object of the node, and the group's last offset (span) in any case. False when out of
  // memory (reported).
  static constexpr uint32_t kOffsetWords = 0x10000 / 64;
  bool GroupOffsets(int32_t first, uint32_t span, DYX_GrowingArray<uint32_t, 64>* offsets) const;
  // The description's information on an object (position -1) or on the sub-entry at a
  // position, or null when it has none. The rows of a group ask for the same objects again
  // at one index offset; the answers of the current offset are kept in myLookups.
  const EdsObjectInfo* LookUp(uint32_t index, int32_t position);
  const EdsObjectInfo* FindAnswer(uint32_t index, int32_t position);
  void ForgetLookUps() { myLookupCount = 0; }
  void ReleaseTable();

  uint32_t myDepth = 0;                           // brackets open in the current WriteGroup chain
  ExportOrderRow* myRows = nullptr;               // the rows of myRowsTable, read once
  const DYX_CsvFile* myRowsTable = nullptr;

  // The table of LoadTable with its file's bytes and its checked rows (all owned).
  DYX_CsvFile* myTable = nullptr;
  uint8_t* myTableBytes = nullptr;
  uint32_t myTableSize = 0;
  ExportOrderRow* myTableRows = nullptr;

  // Answers that do not depend on the node id, kept for the writer's life per description:
  // the nodes of one description ask the same questions.
  class SharedLookUps;
  SharedLookUps* mySharedLookUps = nullptr;       // owned, made on first use

  // One answer of LookUp.
  struct LookUpEntry {
    uint32_t myIndex = 0;
    int32_t myPosition = 0;
    bool myFound = false;
    EdsObjectInfo myInfo;
  };
  // A value text parsed before.
  struct ParsedText {
    const char* myText = nullptr;
    uint32_t myDataType = 0;
    uint32_t myBits = 0;
    uint8_t myBytes[8] = {};
  };
  static constexpr uint32_t kParsedTextSlots = 8;
  ParsedText myParsedTexts[kParsedTextSlots];
  uint32_t myParsedTextNext = 0;

  static constexpr uint32_t kLookUpSlots = 16;
  LookUpEntry myLookups[kLookUpSlots];
  uint32_t myLookupCount = 0;                     // entries of the current offset
  uint32_t myLookupNext = 0;                      // the entry replaced next when all are used
};
