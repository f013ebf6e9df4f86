// DYX_CsvFile: the parser of separated text (quotes, doubled quotes, CR/LF/CR LF row ends)
// and the field lookup.
#include "core/DYX_Csv.h"

#include <cstring>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

DYX_CsvFile::~DYX_CsvFile() { Clear(); }

void DYX_CsvFile::Clear() {
  DYX_Free(myText);
  myText = nullptr;
  myRowStarts.Clear();
  myRowCount = 0;
  myColumnCount = 0;
}

bool DYX_CsvFile::LoadA(const char* name, char separator) {
  DYX_BinaryStream stream;
  if (!stream.OpenReadA(name)) return false;  // reported by the stream
  bool ok = Parse(stream, separator);
  stream.Close();
  return ok;
}

bool DYX_CsvFile::Parse(const DYX_BinaryStream& stream, char separator) {
  return ParseBytes(stream.Data(), stream.Size(), separator);
}

bool DYX_CsvFile::ParseBytes(const uint8_t* bytes, uint32_t count, char separator) {
  Clear();
  // Every field byte is stored at most once and every field end replaces at least one
  // separator or row-end byte, so n bytes never need more than n+1.
  myText = static_cast<char*>(DYX_Alloc(size_t(count) + 1));
  if (!myText) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (!myRowStarts.Append(myText)) return false;
  const auto sep = static_cast<uint8_t>(separator);
  auto isBoundary = [&](uint8_t b) { return b == sep || b == '\r' || b == '\n'; };
  char* out = myText;
  bool quoted = false;
  bool endedWithRowEnd = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    endedWithRowEnd = false;
    if (b == 0) {
      *out = 0;
      DYX_ReportError(RIV_LOC_ERR_INCORRECT_STRING);
      return false;
    }
    if (b == '"') {
      // Two quotes in a row are one quote character, inside and outside quotes: a;"" gives "
      if (i + 1 < count && bytes[i + 1] == '"') {
        *out++ = '"';
        ++i;
        continue;
      }
      bool placed = quoted ? (i + 1 == count || isBoundary(bytes[i + 1])) : (i == 0 || isBoundary(bytes[i - 1]));
      if (!placed) {
        *out = 0;
        DYX_ReportError(RIV_LOC_ERR_CSV_MISPLACED_QUOTE);
        return false;
      }
      quoted = !quoted;
      continue;
    }
    if (quoted || !isBoundary(b)) {
      *out++ = char(b);
      continue;
    }
    *out++ = 0;
    if (b == sep) continue;
    if (b == '\r' && i + 1 < count && bytes[i + 1] == '\n') ++i;
    if (!myRowStarts.Append(out)) return false;
    endedWithRowEnd = true;
  }
  *out++ = 0;
  // After a final row end the start appended there already serves as the end pointer.
  if (!endedWithRowEnd && !myRowStarts.Append(out)) return false;
  myRowCount = myRowStarts.Count() - 1;
  myColumnCount = 0;
  if (myRowCount > 0)
    for (const char* p = myRowStarts[0]; p < myRowStarts[1]; p += std::strlen(p) + 1) ++myColumnCount;
  return true;
}

const char* DYX_CsvFile::Cell(int32_t row, int32_t column) const {
  if (row < 0 || row >= myRowCount || column < 0) {
    DYX_ReportError(RIV_LOC_ERR_CSV_INVALID_INDEX);
    return nullptr;
  }
  const char* p = myRowStarts[row];
  const char* end = myRowStarts[row + 1];
  for (int32_t c = 0; c < column && p < end; ++c) p += std::strlen(p) + 1;
  if (p >= end) {
    // Rows may be shorter than the first one; asking past their end is an expected answer.
    DYX_RecordError(RIV_LOC_ERR_CSV_INVALID_INDEX);
    return nullptr;
  }
  return p;
}
