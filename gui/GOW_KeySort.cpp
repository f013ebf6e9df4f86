// GOW_KeySort: the radix sort by key.
#include "gui/GOW_KeySort.h"

#include <cstring>

void GOW_SortByKey(std::vector<GOW_KeyedRow>& rows, std::vector<GOW_KeyedRow>& scratch) {
  const size_t n = rows.size();
  if (n < 2) return;
  // One pass counts every byte of every key.
  static thread_local uint32_t counts[8][256];
  std::memset(counts, 0, sizeof counts);
  for (const GOW_KeyedRow& r : rows) {
    uint64_t key = r.myKey;
    for (int b = 0; b < 8; ++b, key >>= 8) ++counts[b][key & 0xFF];
  }
  scratch.resize(n);
  GOW_KeyedRow* from = rows.data();
  GOW_KeyedRow* to = scratch.data();
  for (int b = 0; b < 8; ++b) {
    uint32_t* count = counts[b];
    // A byte that every key shares orders nothing.
    if (count[(from[0].myKey >> (8 * b)) & 0xFF] == n) continue;
    uint32_t start[256];
    uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      start[v] = sum;
      sum += count[v];
    }
    for (size_t i = 0; i < n; ++i) to[start[(from[i].myKey >> (8 * b)) & 0xFF]++] = from[i];
    GOW_KeyedRow* swap = from;
    from = to;
    to = swap;
  }
  if (from != rows.data()) rows.swap(scratch);
}
