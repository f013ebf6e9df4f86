// DYX_Text: small helpers over zero-terminated 8-bit and UTF-16 texts: lengths, copies,
// widening, the one case-insensitive comparison (an ASCII fold), UTF-8 for system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

size_t DYX_WLen(const char16_t* text);
int DYX_WCompare(const char16_t* a, const char16_t* b);
// Copies at most size-1 units and terminates (size > 0).
void DYX_WCopy(char16_t* dest, size_t size, const char16_t* src);
void DYX_ACopy(char* dest, size_t size, const char* src);
// Widens 8-bit text byte by byte into dest (size units with terminator), cut to fit.
void DYX_Widen(char16_t* dest, size_t size, const char* src);
// Narrows UTF-16 units to their low bytes.
void DYX_Narrow(char* dest, size_t size, const char16_t* src);

inline char DYX_ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline char16_t DYX_ToLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
// Case-insensitive comparison of names: ASCII letters folded to lower case, other units as
// they are; the result orders like strcmp on the folded units.
int DYX_CompareNoCase(const char* a, const char* b);
int DYX_CompareNoCase(const char16_t* a, const char16_t* b);
int DYX_CompareNoCaseN(const char* a, const char* b, size_t n);
bool DYX_EqualsNoCase(const char* a, const char* b);
bool DYX_EqualsNoCase(const char16_t* a, const char16_t* b);

// UTF-8 to UTF-16 and back, for names and paths of the system. A byte that is no part of
// valid UTF-8 (a stray or missing continuation byte, an overlong form, an encoded
// surrogate) becomes the lone surrogate U+DC00 + byte, and turns back into that byte, so a
// path of any bytes survives the way through UTF-16: every file a listing names can be
// opened. Other lone surrogates become U+FFFD.
std::string DYX_ToUtf8(const char16_t* text);
std::u16string DYX_FromUtf8(const char* text);

// Little-endian helpers for every multi-byte value in files and frames.
inline uint16_t DYX_ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t DYX_ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t DYX_ReadLe64(const uint8_t* p) {
  return uint64_t(DYX_ReadLe32(p)) | (uint64_t(DYX_ReadLe32(p + 4)) << 32);
}
inline void DYX_WriteLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void DYX_WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void DYX_WriteLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
