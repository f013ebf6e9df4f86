// DYX_Text: helpers over zero-terminated 8-bit and UTF-16 texts.
#include "core/DYX_Text.h"

#include <type_traits>

size_t DYX_WLen(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int DYX_WCompare(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

void DYX_WCopy(char16_t* dest, size_t size, const char16_t* src) {
  if (size == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < size && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
}

void DYX_ACopy(char* dest, size_t size, const char* src) {
  if (size == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < size && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
}

void DYX_Widen(char16_t* dest, size_t size, const char* src) {
  if (size == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < size && src[i]; ++i) dest[i] = char16_t(static_cast<unsigned char>(src[i]));
  dest[i] = 0;
}

void DYX_Narrow(char* dest, size_t size, const char16_t* src) {
  if (size == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < size && src[i]; ++i) dest[i] = char(src[i] & 0xFF);
  dest[i] = 0;
}

template <typename C>
static int CompareFolded(const C* a, const C* b, size_t n) {
  if (!a) a = reinterpret_cast<const C*>(u"");
  if (!b) b = reinterpret_cast<const C*>(u"");
  for (size_t i = 0; i < n; ++i) {
    using U = std::make_unsigned_t<C>;
    U x = U(DYX_ToLowerAscii(a[i])), y = U(DYX_ToLowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

int DYX_CompareNoCase(const char* a, const char* b) { return CompareFolded(a, b, size_t(-1)); }
int DYX_CompareNoCase(const char16_t* a, const char16_t* b) { return CompareFolded(a, b, size_t(-1)); }
int DYX_CompareNoCaseN(const char* a, const char* b, size_t n) { return CompareFolded(a, b, n); }
bool DYX_EqualsNoCase(const char* a, const char* b) { return DYX_CompareNoCase(a, b) == 0; }
bool DYX_EqualsNoCase(const char16_t* a, const char16_t* b) { return DYX_CompareNoCase(a, b) == 0; }

namespace {

// A byte b of a name that is no UTF-8 (0x80..0xFF) stands in UTF-16 as the lone low
// surrogate U+DC00 + b, which no valid text holds, so the name's bytes come back unchanged.
constexpr uint32_t kEscapedByteBase = 0xDC00;
constexpr uint32_t kEscapedByteFirst = 0xDC80;
constexpr uint32_t kEscapedByteLast = 0xDCFF;

}  // namespace

std::string DYX_ToUtf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= kEscapedByteFirst && c <= kEscapedByteLast) {
      out += char(c - kEscapedByteBase);  // a byte that was no UTF-8, given back as it was
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string DYX_FromUtf8(const char* text) {
  std::u16string out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p;
    int extra = 0;
    uint32_t least = 0;  // the smallest code point of the sequence's length: shorter is no UTF-8
    if (c < 0x80) {
      out += char16_t(c);
      ++p;
      continue;
    }
    if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; least = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; least = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; least = 0x10000; }
    bool ok = extra > 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (p[k] & 0x3F);
    }
    // Only the shortest form of a scalar value is UTF-8: an overlong form, an encoded
    // surrogate or a value above U+10FFFF is escaped byte by byte like any other.
    ok = ok && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
      out += char16_t(kEscapedByteBase + *p);
      ++p;
      continue;
    }
    p += 1 + extra;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}
