// DYX_CsvFile: a table of text fields parsed from a file with a given separator byte
// (';' for the vendor table, TAB for the object export order).
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"

class DYX_BinaryStream;

class DYX_CsvFile {
 public:
  DYX_CsvFile() = default;
  ~DYX_CsvFile();
  DYX_CsvFile(const DYX_CsvFile&) = delete;
  DYX_CsvFile& operator=(const DYX_CsvFile&) = delete;

  // Reads the file (UTF-8 name) whole and parses it.
  bool LoadA(const char* name, char separator);
  // Parses the bytes of the stream, dropping the old contents. A failed parse
  // (RIV_LOC_ERR_CSV_MISPLACED_QUOTE, RIV_LOC_ERR_INCORRECT_STRING for a zero byte) leaves
  // what was parsed so far; callers discard it.
  bool Parse(const DYX_BinaryStream& stream, char separator);
  // The same over a block of bytes.
  bool ParseBytes(const uint8_t* bytes, uint32_t count, char separator);
  // The field's text, or null: a row at or above the row count reports
  // RIV_LOC_ERR_CSV_INVALID_INDEX; a column past the row's last field records it quietly.
  const char* Cell(int32_t row, int32_t column) const;
  // Drops the contents.
  void Clear();

  int32_t myRowCount = 0;      // rows parsed
  int32_t myColumnCount = 0;   // fields of the first row
  char* myText = nullptr;      // every field, each ending in a zero byte
  // The first field of each row, followed by one end pointer.
  DYX_GrowingArray<char*, 256> myRowStarts;
};
