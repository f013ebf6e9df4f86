// ConciseDcf: the concise DCF writer. The export order table decides which objects are
// written and in which order, and brackets temporary values around them (a PDO disabled while
// its mapping is rewritten, enabled again by the bracket's closing row).
#include "config/ConciseDcf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "config/CanOpenDevice.h"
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
constexpr uint32_t kStoreParameters = 0x1010;
constexpr uint32_t kRestoreDefaults = 0x1011;
constexpr uint32_t kNmtStartup = 0x1F80;
constexpr uint32_t kSlaveAssignment = 0x1F81;
constexpr uint32_t kRequestNmt = 0x1F82;
constexpr uint32_t kRequestGuarding = 0x1F83;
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

bool IsReadOnlyAccess(uint32_t access) { return access == ACCESS_CODE_RO || access == ACCESS_CODE_CONST; }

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
  return index == kRequestNmt || index == kRequestGuarding || index == kStoreParameters || index == kRestoreDefaults;
}

namespace {

// Whether the table is sound. Mirrors the walk of WriteAll and WriteGroup: a group's first row
// opens it, a later row with a value opens a nested bracket, and a row without a value whose
// ranges equal the innermost open bracket's closes it.
bool IsSoundTable(const DYX_CsvFile& table) {
  ExportOrderRow row;
  for (int32_t r = 0; r < table.myRowCount; ++r) {
    row.Read(table, r);
    if (!row.RangesValid()) return false;
  }
  ExportOrderRow open[kMaxExportOrderNesting];  // the head rows of the open brackets
  for (int32_t r = 0; r < table.myRowCount; ++r) {
    open[0].Read(table, r);
    if (!open[0].HasIndexRange()) continue;  // WriteAll passes over rows without an index range
    uint32_t depth = 1;
    int32_t s = r + 1;
    for (; s < table.myRowCount && depth > 0; ++s) {
      row.Read(table, s);
      if (std::strcmp(row.myGroup, open[0].myGroup) != 0) break;
      if (row.HasValue()) {
        if (depth == kMaxExportOrderNesting) return false;
        open[depth++] = row;
      } else if (row.SameRanges(open[depth - 1])) {
        --depth;
      }
    }
    r = s - 1;
  }
  return true;
}

}  // namespace

bool CheckObjectExportOrder(const DYX_CsvFile& table) {
  if (IsSoundTable(table)) return true;
  DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}

bool LoadObjectExportOrder(const char* name, DYX_CsvFile* table) {
  table->Clear();
  const char* absolute = DYX_AbsolutePathA(name);
  if (!absolute) return false;  // reported by the path operation
  char path[DYX_PathCapacity];
  DYX_ACopy(path, sizeof path, absolute);
  DYX_BinaryStream stream;
  if (!stream.OpenReadA(path)) return false;  // reported with the name by the stream
  if (!table->Parse(stream, '\t')) {
    // The parser reported its code; the name tells the user which file is broken.
    uint32_t code = DYX_GetLastError();
    table->Clear();
    DYX_SetFileErrorA(code, path, false);
    return false;
  }
  if (!IsSoundTable(*table)) {
    table->Clear();
    DYX_SetFileErrorA(RIV_LOC_ERR_CFG_NOT_VALID, path, true);
    return false;
  }
  return true;
}

// --- Entries ---

void ConciseDcfEntry::Release() {
  DYX_Free(myData);
  myData = nullptr;
  myBitLength = 0;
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
  DYX_CsvFile table;
  if (!LoadObjectExportOrder(kObjectExportOrderFile, &table)) return false;  // nothing written
  return writer->WriteTable(table, options);
}

// --- The writer ---

bool ConciseDcfWriter::WriteTable(const DYX_CsvFile& table, uint32_t options) {
  if (!myStream || !myDevice) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (!CheckObjectExportOrder(table)) return false;
  myEntryCount = 0;
  myOutputError = 0;
  myDepth = 0;
  uint32_t start = myStream->Position();
  if (!myStream->WriteU32(0)) return false;
  WriteAll(table, options);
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
  // The rows are read once for the whole run instead of once per index offset. Without
  // memory for that, every call reads its rows itself.
  ExportOrderRow* rows = nullptr;
  if (myRowsTable != &table && table.myRowCount > 0) {
    rows = static_cast<ExportOrderRow*>(DYX_Alloc(sizeof(ExportOrderRow) * size_t(table.myRowCount)));
    if (rows) {
      for (int32_t r = 0; r < table.myRowCount; ++r) {
        ExportOrderRow* row = new (&rows[r]) ExportOrderRow();
        row->Read(table, r);
      }
      myRows = rows;
      myRowsTable = &table;
    }
  }
  for (int32_t r = 0; r < table.myRowCount && !myOutputError; ++r) {
    ExportOrderRow first = RowAt(table, r);
    if (!first.HasIndexRange() || !first.RangesValid()) continue;  // an empty or bad cell
    const uint32_t span = uint32_t(first.myIndexHigh - first.myIndexLow);
    uint64_t offsets[kOffsetWords];
    MarkGroupOffsets(table, r, span, offsets);
    // An offset at which no row of the group names an object of the node writes nothing and
    // is passed over; the last one still runs, as it decides where the table goes on.
    int32_t last = r;
    for (uint32_t k = NextMarkedOffset(offsets, 0, span);; k = NextMarkedOffset(offsets, k + 1, span)) {
      last = r;
      WriteGroup(table, &last, k, options, true);
      if (k == span || myOutputError) break;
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

ExportOrderRow ConciseDcfWriter::RowAt(const DYX_CsvFile& table, int32_t r) const {
  if (myRowsTable == &table && r >= 0 && r < table.myRowCount) return myRows[r];
  ExportOrderRow row;
  row.Read(table, r);
  return row;
}

void ConciseDcfWriter::MarkGroupOffsets(const DYX_CsvFile& table, int32_t first, uint32_t span,
                                        uint64_t* offsets) const {
  std::memset(offsets, 0, sizeof(uint64_t) * kOffsetWords);
  const EdsFile* eds = myDevice->myEds;
  if (!eds) return;
  const ExportOrderRow head = RowAt(table, first);
  for (int32_t r = first; r < table.myRowCount; ++r) {
    ExportOrderRow row = RowAt(table, r);
    if (std::strcmp(row.myGroup, head.myGroup) != 0) break;
    if (!row.HasIndexRange() || row.myIndexLow < 0 || row.myIndexLow > 0xFFFF) continue;
    // The node's objects from the row's first index on, by bisection of the sorted list.
    const uint32_t low = uint32_t(row.myIndexLow);
    uint32_t begin = 0, end = eds->ObjectCount();
    while (begin < end) {
      uint32_t middle = begin + (end - begin) / 2;
      if (eds->ObjectIndexAt(middle) < low)
        begin = middle + 1;
      else
        end = middle;
    }
    for (uint32_t i = begin; i < eds->ObjectCount(); ++i) {
      uint32_t k = eds->ObjectIndexAt(i) - low;
      if (k > span) break;
      offsets[k >> 6] |= uint64_t(1) << (k & 63);
    }
  }
}

bool ConciseDcfWriter::WriteGroup(const DYX_CsvFile& table, int32_t* row, uint32_t indexOffset, uint32_t options,
                                  bool write) {
  const int32_t first = *row;
  const ExportOrderRow head = RowAt(table, first);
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
    const ExportOrderRow current = RowAt(table, r);
    if (std::strcmp(current.myGroup, head.myGroup) != 0) break;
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
  EdsObjectInfo object;
  if (!myDevice->GetObjectInfo(&object, uint32_t(index), -1, false, nullptr)) return absent;
  bool structured = object.myValueKind == VALUE_KIND_STRUCTURED;
  // Positions at and beyond the sub-entry count are never found; a closing row still asks for
  // its position, since a miss there ends the group.
  int64_t high = row.mySubHigh;
  if (structured && !closing && high >= int64_t(object.mySubNumber)) high = int64_t(object.mySubNumber) - 1;
  for (int64_t p = row.mySubLow; p <= high; ++p) {
    EdsObjectInfo subEntry;
    const EdsObjectInfo* info = &object;
    if (structured) {
      if (!myDevice->GetObjectInfo(&subEntry, uint32_t(index), int32_t(p), true, nullptr)) {
        if (closing) return RowResult::GroupEnds;
        continue;
      }
      info = &subEntry;
    } else if (p != 0) {
      continue;  // a simple object is only its own position 0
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
  if (IsReadOnlyAccess(info.myAccessType)) return false;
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
  entry->myData = static_cast<uint8_t*>(DYX_Alloc(bytes ? bytes : 1));
  if (!entry->myData) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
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
    char16_t wide[kValueTextUnits];
    DYX_Widen(wide, kValueTextUnits, text);
    uint32_t parsedBits = kValueTextBits;
    if (!ParseValueText(info.myDataType, wide, out, &parsedBits)) return false;  // the parser reported it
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

bool ConciseDcfWriter::WriteEntry(const ConciseDcfEntry& entry) {
  if (entry.myBitLength == 0) return true;
  const uint32_t bytes = entry.ByteCount();
  // The whole entry goes in with one write, so a failure never leaves half an entry behind.
  const uint32_t size = 7 + bytes;
  uint8_t* record = static_cast<uint8_t*>(DYX_Alloc(size));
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
  DYX_Free(record);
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
