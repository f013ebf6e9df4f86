// DYX_String: heap texts and the hex text converters.
#include "core/DYX_String.h"

#include "core/DYX_Memory.h"

namespace {

template <typename C>
C* AllocText(size_t units) {
  void* p = DYX_Alloc(units * sizeof(C));
  if (!p) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return static_cast<C*>(p);
}

template <typename C>
size_t TextLength(const C* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Shared by both heap strings: the own buffer changes nothing, null frees, else a new
// buffer receives exactly `length` units and the old one is released afterwards.
template <typename C>
bool AssignText(C*& field, const C* text, int length) {
  if (text == field && text) return true;
  if (!text) {
    DYX_Free(field);
    field = nullptr;
    return true;
  }
  size_t n = length < 0 ? TextLength(text) : size_t(length);
  C* buffer = AllocText<C>(n + 1);
  if (!buffer) return false;
  for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  DYX_Free(field);
  field = buffer;
  return true;
}

template <typename C>
bool EqualTexts(const C* a, const C* b) {
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

DYX_String::~DYX_String() { DYX_Free(myText); }

DYX_String& DYX_String::operator=(DYX_String&& other) noexcept {
  if (this != &other) {
    DYX_Free(myText);
    myText = other.myText;
    other.myText = nullptr;
  }
  return *this;
}

int DYX_String::Length() const { return myText ? int(TextLength(myText)) : 0; }

bool DYX_String::Assign(const char16_t* text, int length) { return AssignText(myText, text, length); }

void DYX_String::Clear() {
  DYX_Free(myText);
  myText = nullptr;
}

bool DYX_String::FormatV(const char16_t* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int n = DYX_VFormatCountWide(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  char16_t* buffer = AllocText<char16_t>(size_t(n) + 1);
  if (!buffer) return false;
  DYX_VFormatCountWide(buffer, size_t(n) + 1, format, args);
  buffer[n] = 0;
  // The old text is released only now: it may have been one of the arguments.
  DYX_Free(myText);
  myText = buffer;
  return true;
}

bool DYX_String::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = FormatV(format, args);
  va_end(args);
  return ok;
}

bool DYX_String::AssignApplicationName() {
  char16_t name[32];
  DYX_Widen(name, 32, DYX_ApplicationName);
  return Assign(name);
}

bool DYX_String::Equals(const char16_t* text) const { return EqualTexts<char16_t>(myText, text); }

DYX_AsciiString::~DYX_AsciiString() { DYX_Free(myText); }

DYX_AsciiString& DYX_AsciiString::operator=(DYX_AsciiString&& other) noexcept {
  if (this != &other) {
    DYX_Free(myText);
    myText = other.myText;
    other.myText = nullptr;
  }
  return *this;
}

int DYX_AsciiString::Length() const { return myText ? int(TextLength(myText)) : 0; }

bool DYX_AsciiString::Assign(const char* text, int length) { return AssignText(myText, text, length); }

void DYX_AsciiString::Clear() {
  DYX_Free(myText);
  myText = nullptr;
}

bool DYX_AsciiString::Equals(const char* text) const { return EqualTexts<char>(myText, text); }

bool DYX_BytesToHexText(char16_t* out, const uint8_t* bytes, int count) {
  // 85 bytes need 85 * 3 - 1 = 254 characters plus the terminator: the most 256 units hold.
  if (count > 85 || count < 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  int k = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out[k++] = u' ';
    out[k++] = kDigits[bytes[i] >> 4];
    out[k++] = kDigits[bytes[i] & 0x0F];
  }
  out[k] = 0;
  return true;
}

bool DYX_HexTextToBytes(const char16_t* text, uint8_t* bytes, int* count) {
  const char16_t* p = text;
  for (int i = 0; i < *count; ++i) {
    while (*p >= 1 && *p <= 32) ++p;
    if (*p == 0) {
      *count = i;
      return true;
    }
    int high = HexValue(p[0]);
    int low = high < 0 ? -1 : HexValue(p[1]);
    if (low < 0) {
      *count = i;
      DYX_ReportError(RIV_LOC_ERR_INCORRECT_STRING);
      return false;
    }
    bytes[i] = uint8_t(high << 4 | low);
    p += 2;
  }
  // After `count` bytes the text must end right there; even a trailing blank is too much.
  if (*p != 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  return true;
}
