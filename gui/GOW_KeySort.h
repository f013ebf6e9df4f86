// GOW_KeySort: sorting rows by 64-bit keys in linear time, for the lists that sort tens of
// thousands to millions of rows by a number or by a text's first characters.
#pragma once

#include <cstdint>
#include <vector>

// One row to sort: its key and whatever names the row (a pointer or an index).
struct GOW_KeyedRow {
  uint64_t myKey;
  uint64_t myRow;
};

// Sorts the rows by key, ascending; rows of equal keys keep their order. A radix sort over
// the key's bytes, one pass for each byte in which the keys differ. scratch is working
// memory (resized as needed; keep it between sorts). Throws std::bad_alloc when memory runs
// out, with the rows unchanged.
void GOW_SortByKey(std::vector<GOW_KeyedRow>& rows, std::vector<GOW_KeyedRow>& scratch);

// A signed number as a key whose unsigned order is the number's order.
inline uint64_t GOW_SignedKey(int64_t value) { return uint64_t(value) ^ (uint64_t(1) << 63); }
