// NumberText: the numbers typed into the views' cells and rows.
#include "views/NumberText.h"

namespace {

// Reads a whole number of its base (0x hexadecimal, leading-0 octal, else decimal) after an
// optional minus. False when the text is no such number; *fits is false when it needs more
// than 32 bits (the value is then cut, never used).
bool ReadNumberForm(const char16_t* text, bool* negative, bool* fits, uint32_t* value) {
  *negative = false;
  *fits = true;
  if (!text) return false;
  const char16_t* p = text;
  if (*p == u'-') {
    *negative = true;
    ++p;
  }
  uint32_t base = 10;
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == u'0' && p[1]) {
    base = 8;
    ++p;
  }
  if (!*p) return false;
  uint64_t result = 0;
  for (; *p; ++p) {
    uint32_t digit = 99;
    if (*p >= u'0' && *p <= u'9') digit = uint32_t(*p - u'0');
    else if (*p >= u'a' && *p <= u'f') digit = uint32_t(*p - u'a' + 10);
    else if (*p >= u'A' && *p <= u'F') digit = uint32_t(*p - u'A' + 10);
    if (digit >= base) return false;
    // 0x100000000 and above never wraps into a small value.
    if (*fits) result = result * base + digit;
    if (result > 0xFFFFFFFFull) *fits = false;
  }
  *value = uint32_t(result);
  return true;
}

}  // namespace

bool ParseNumberText(const char16_t* text, uint32_t* value) {
  bool negative, fits;
  uint32_t read = 0;
  if (!ReadNumberForm(text, &negative, &fits, &read) || negative || !fits) return false;
  *value = read;
  return true;
}

bool IsNumberForm(const char16_t* text) {
  bool negative, fits;
  uint32_t ignored;
  return ReadNumberForm(text, &negative, &fits, &ignored);
}
