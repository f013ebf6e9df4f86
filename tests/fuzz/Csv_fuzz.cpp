// CSV tables (vendor table, object export order): parsing with both separators in use, and
// every cell of what was parsed.
#include <cstddef>
#include <cstdint>

#include "core/DYX_Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFF0u) return 0;
  const char kSeparators[] = {';', '\t'};
  size_t total = 0;
  for (char separator : kSeparators) {
    DYX_CsvFile csv;
    if (!csv.ParseBytes(data, uint32_t(size), separator)) continue;
    for (int32_t row = 0; row <= csv.myRowCount; ++row)
      for (int32_t column = 0; column <= csv.myColumnCount + 1; ++column)
        if (const char* cell = csv.Cell(row, column)) total += size_t(cell[0]);
  }
  return total == size_t(-1);
}
