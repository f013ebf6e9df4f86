// DYX_ValueList: splitting value lists into items and ranges, and reading their numbers
// independently of the locale.
#include "core/DYX_ValueList.h"

#include <cstring>

namespace {

// At most this many characters of each number count.
constexpr size_t kMaxNumberLength = 255;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

int64_t ParseNumber(const char* begin, const char* end) {
  char text[kMaxNumberLength + 1];
  size_t n = size_t(end - begin);
  if (n > kMaxNumberLength) n = kMaxNumberLength;
  std::memcpy(text, begin, n);
  text[n] = 0;
  return DYX_ParseInt64(text);
}

// One item of a list: [*low, *high]; a plain number has low == high. False for an empty item.
bool ParseItem(const char* begin, const char* end, int64_t* low, int64_t* high) {
  if (begin == end) return false;
  const char* firstDot = static_cast<const char*>(std::memchr(begin, '.', size_t(end - begin)));
  if (!firstDot) {
    *low = *high = ParseNumber(begin, end);
    return true;
  }
  // "a..b": the lower bound before the first dot, the upper one after the last.
  const char* lastDot = end - 1;
  while (*lastDot != '.') --lastDot;
  *low = ParseNumber(begin, firstDot);
  *high = ParseNumber(lastDot + 1, end);
  return true;
}

// Calls visit(low, high) for every non-empty item; stops when it returns true.
template <typename Visit>
bool ForEachItem(const char* list, Visit visit) {
  if (!list) return false;
  const char* p = list;
  for (;;) {
    const char* end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    int64_t low, high;
    if (ParseItem(p, end, &low, &high) && visit(low, high)) return true;
    if (!*end) return false;
    p = end + 1;
  }
}

}  // namespace

int64_t DYX_ParseInt64(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  // Accumulate the magnitude unsigned; out of range saturates like strtoll: 0x8000000000000000 -> INT64_MAX.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  uint64_t value = 0;
  bool overflow = false;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    if (value > (limit - uint64_t(d)) / uint64_t(base))
      overflow = true;
    else
      value = value * uint64_t(base) + uint64_t(d);
  }
  if (overflow) return negative ? INT64_MIN : INT64_MAX;
  return negative ? int64_t(0 - value) : int64_t(value);
}

bool DYX_ValueListContains(const char* list, int64_t value) {
  return ForEachItem(list, [&](int64_t low, int64_t high) { return value >= low && value <= high; });
}

bool DYX_ValueListBounds(const char* list, int64_t* minimum, int64_t* maximum) {
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  ForEachItem(list, [&](int64_t low, int64_t high) {
    if (low < lo) lo = low;
    if (high > hi) hi = high;
    return false;
  });
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return true;
}
