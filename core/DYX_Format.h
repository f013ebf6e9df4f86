// DYX_Format: printf-style formatting in the notation of the Windows C runtime, for
// 8-bit and UTF-16 text: %ls wide text, %hs 8-bit text, %s the function's own width,
// %c a character of the function's width (%lc wide, %hc 8-bit), %I64d/%I64u/%I64x/%I64X
// 64-bit integers, %lld/%llu too, %d %i %u %x %X %o %p %e %f %g %%, with flags, width and
// precision (also '*'). Numbers always use the C locale.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into buf of size units. Returns the full length of the text, or -1 when the format
// is invalid. When the text fits (length < size) it is terminated; when it does not, the
// buffer holds the first size units without a terminator. buf may be null when size is 0.
int DYX_VFormatCount(char* buf, size_t size, const char* format, va_list args);
int DYX_VFormatCountWide(char16_t* buf, size_t size, const char16_t* format, va_list args);

// Bounded formatting: true when the whole text and its terminator fit. Otherwise the first
// unit becomes zero and RIV_LOC_ERR_BUFFER_TOO_SMALL is reported (also for size 0, where
// nothing is written).
bool DYX_FormatV(char* buf, size_t size, const char* format, va_list args);
bool DYX_FormatWideV(char16_t* buf, size_t size, const char16_t* format, va_list args);
bool DYX_Format(char* buf, size_t size, const char* format, ...);
bool DYX_FormatWide(char16_t* buf, size_t size, const char16_t* format, ...);

// Formats into a 256-byte buffer of the calling thread and returns it; a text of 256 bytes
// or more leaves it empty and reports RIV_LOC_ERR_BUFFER_TOO_SMALL. Copy before the next call.
const char* DYX_StaticFormatA(const char* format, ...);
