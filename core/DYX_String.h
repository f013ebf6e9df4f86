// DYX_String: heap texts (UTF-16 and 8-bit), fixed-capacity texts stored raw in files,
// and the hex text converters.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"

// A heap UTF-16 text; null means no text. Texts move between strings only through Assign.
class DYX_String {
 public:
  DYX_String() = default;
  ~DYX_String();
  DYX_String(const DYX_String&) = delete;
  DYX_String& operator=(const DYX_String&) = delete;
  DYX_String(DYX_String&& other) noexcept : myText(other.myText) { other.myText = nullptr; }
  DYX_String& operator=(DYX_String&& other) noexcept;

  int Length() const;
  // length -1 copies up to the terminator. The string's own buffer changes nothing.
  // Out of memory keeps the old text and reports RIV_LOC_ERR_OUT_OF_MEMORY.
  bool Assign(const char16_t* text, int length = -1);
  bool Format(const char16_t* format, ...);
  bool FormatV(const char16_t* format, va_list args);
  bool AssignApplicationName();
  bool Equals(const char16_t* text) const;
  void Clear();

  // The text, null when there is none; Str() gives u"" instead of null.
  const char16_t* Text() const { return myText; }
  const char16_t* Str() const { return myText ? myText : u""; }
  bool IsEmpty() const { return !myText || !myText[0]; }

  char16_t* myText = nullptr;
};

// A heap 8-bit text; null means no text.
class DYX_AsciiString {
 public:
  DYX_AsciiString() = default;
  ~DYX_AsciiString();
  DYX_AsciiString(const DYX_AsciiString&) = delete;
  DYX_AsciiString& operator=(const DYX_AsciiString&) = delete;
  DYX_AsciiString(DYX_AsciiString&& other) noexcept : myText(other.myText) { other.myText = nullptr; }
  DYX_AsciiString& operator=(DYX_AsciiString&& other) noexcept;

  int Length() const;
  bool Assign(const char* text, int length = -1);
  bool Equals(const char* text) const;
  void Clear();

  const char* Text() const { return myText; }
  const char* Str() const { return myText ? myText : ""; }

  char* myText = nullptr;
};

// The application's name as it appears in titles and folder names.
inline constexpr const char* DYX_ApplicationName = "ZEK CANopen";

// N UTF-16 units inline, zero-terminated, zero-filled behind the text after Assign and
// Format, so the 2N raw bytes depend on the text alone. Stored raw in files.
template <int N>
struct DYX_StaticString {
  static_assert(N > 1);
  char16_t myText[N] = {};

  // Copies at most N-1 units, then zero-fills; a longer text is cut silently.
  void Assign(const char16_t* text) {
    int i = 0;
    if (text)
      for (; i < N - 1 && text[i]; ++i) myText[i] = text[i];
    for (; i < N; ++i) myText[i] = 0;
  }
  void AssignAscii(const char* text) {
    int i = 0;
    if (text)
      for (; i < N - 1 && text[i]; ++i) myText[i] = char16_t(static_cast<unsigned char>(text[i]));
    for (; i < N; ++i) myText[i] = 0;
  }
  // On overflow the string is empty and all zero, RIV_LOC_ERR_BUFFER_TOO_SMALL.
  bool FormatV(const char16_t* format, va_list args) {
    bool ok = DYX_FormatWideV(myText, N, format, args);
    for (int i = int(DYX_WLen(myText)); i < N; ++i) myText[i] = 0;
    return ok;
  }
  bool Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatV(format, args);
    va_end(args);
    return ok;
  }
  // On overflow the text is cut back to its previous end; no zero fill.
  bool AppendFormat(const char16_t* format, ...) {
    int len = Length();
    va_list args;
    va_start(args, format);
    bool ok = DYX_FormatWideV(myText + len, size_t(N - len), format, args);
    va_end(args);
    if (!ok) myText[len] = 0;
    return ok;
  }
  int Length() const { return int(DYX_WLen(myText)); }
  const char16_t* Text() const { return myText; }
  bool IsEmpty() const { return myText[0] == 0; }
  bool operator==(const char16_t* text) const { return DYX_WCompare(myText, text ? text : u"") == 0; }
};

// The same rules for N bytes of 8-bit text.
template <int N>
struct DYX_StaticAsciiString {
  static_assert(N > 1);
  char myText[N] = {};

  void Assign(const char* text) {
    int i = 0;
    if (text)
      for (; i < N - 1 && text[i]; ++i) myText[i] = text[i];
    for (; i < N; ++i) myText[i] = 0;
  }
  bool FormatV(const char* format, va_list args) {
    bool ok = DYX_FormatV(myText, N, format, args);
    for (int i = int(std::strlen(myText)); i < N; ++i) myText[i] = 0;
    return ok;
  }
  bool Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatV(format, args);
    va_end(args);
    return ok;
  }
  bool AppendFormat(const char* format, ...) {
    int len = Length();
    va_list args;
    va_start(args, format);
    bool ok = DYX_FormatV(myText + len, size_t(N - len), format, args);
    va_end(args);
    if (!ok) myText[len] = 0;
    return ok;
  }
  int Length() const { return int(std::strlen(myText)); }
  const char* Text() const { return myText; }
  bool IsEmpty() const { return myText[0] == 0; }
};

// Each byte as two upper-case hex digits, pairs separated by one blank, into a buffer of
// 256 units. More than 85 bytes: nothing written, RIV_LOC_ERR_BUFFER_TOO_SMALL, false.
bool DYX_BytesToHexText(char16_t* out, const uint8_t* bytes, int count);
// Reads at most *count bytes of hex pairs (blanks and control characters between pairs are
// skipped); *count becomes the number read. See the implementation for the failure rules.
bool DYX_HexTextToBytes(const char16_t* text, uint8_t* bytes, int* count);
