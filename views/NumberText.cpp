// NumberText: the numbers typed into the views' cells and rows.
#include "views/NumberText.h"

bool ParseNumberText(const char16_t* text, uint32_t* value) {
  if (!text || !text[0]) return false;
  uint32_t base = 10;
  const char16_t* p = text;
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    base = 16;
    p += 2;
    if (!*p) return false;
  } else if (p[0] == u'0' && p[1]) {
    base = 8;
    ++p;
  }
  uint64_t result = 0;
  for (; *p; ++p) {
    uint32_t digit;
    if (*p >= u'0' && *p <= u'9') digit = uint32_t(*p - u'0');
    else if (*p >= u'a' && *p <= u'f') digit = uint32_t(*p - u'a' + 10);
    else if (*p >= u'A' && *p <= u'F') digit = uint32_t(*p - u'A' + 10);
    else return false;
    if (digit >= base) return false;
    result = result * base + digit;
    // 0x100000000 and above never wraps into a small value.
    if (result > 0xFFFFFFFFull) return false;
  }
  *value = uint32_t(result);
  return true;
}
