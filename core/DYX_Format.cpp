// DYX_Format: our printf in the notation of the Windows C runtime, for 8-bit and UTF-16
// text. Integers are converted here; floating-point values go through the C library's
// snprintf under the C locale, so a decimal point is always '.'.
#include "core/DYX_Format.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "core/DYX_Error.h"

namespace {

// Collects output into a bounded buffer and counts the full length.
template <typename C>
struct Sink {
  C* buf;
  size_t size;
  size_t count = 0;

  void Put(C c) {
    if (count < size) buf[count] = c;
    ++count;
  }
  void Repeat(C c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
};

struct FieldFormat {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  int precision = -1;
};

enum class Size { Default, Char, Short, Long, LongLong, Int64, SizeT, Wide, Narrow };

// %s and %c take the function's own width, %S and %C the other one; 'h' always means
// 8-bit and 'l' or 'w' always wide.
bool WideArgument(bool otherWidth, Size sizeMod, bool wideFunction) {
  if (sizeMod == Size::Long || sizeMod == Size::Wide) return true;
  if (sizeMod == Size::Short) return false;
  return otherWidth ? !wideFunction : wideFunction;
}

template <typename C>
void PutPadded(Sink<C>& out, const FieldFormat& field, int length, auto&& emit) {
  int pad = field.width > length ? field.width - length : 0;
  if (!field.left) out.Repeat(C(' '), pad);
  emit();
  if (field.left) out.Repeat(C(' '), pad);
}

template <typename C>
void PutInteger(Sink<C>& out, FieldFormat field, uint64_t magnitude, bool negative, int base, bool upper, bool isSigned) {
  char digits[24];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  if (!(magnitude == 0 && field.precision == 0)) {
    do {
      digits[n++] = set[magnitude % unsigned(base)];
      magnitude /= unsigned(base);
    } while (magnitude);
  }
  char prefix[3] = {};
  int prefixLen = 0;
  if (isSigned) {
    if (negative) prefix[prefixLen++] = '-';
    else if (field.plus) prefix[prefixLen++] = '+';
    else if (field.space) prefix[prefixLen++] = ' ';
  }
  if (field.alt && n > 0 && !(n == 1 && digits[0] == '0')) {
    if (base == 16) {
      prefix[prefixLen++] = '0';
      prefix[prefixLen++] = upper ? 'X' : 'x';
    } else if (base == 8) {
      prefix[prefixLen++] = '0';
    }
  }
  int zeros = field.precision > n ? field.precision - n : 0;
  int body = prefixLen + zeros + n;
  if (field.zero && !field.left && field.precision < 0 && field.width > body) {
    zeros += field.width - body;
    body = field.width;
  }
  PutPadded(out, field, body, [&] {
    for (int i = 0; i < prefixLen; ++i) out.Put(C(prefix[i]));
    out.Repeat(C('0'), zeros);
    while (n > 0) out.Put(C(digits[--n]));
  });
}

// Formats a double with the C library in the C locale.
int FormatDouble(char* tmp, size_t size, const char* conversion, double value) {
  static thread_local locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  locale_t old = uselocale(cLocale);
  int n = std::snprintf(tmp, size, conversion, value);
  uselocale(old);
  return n;
}

template <typename C>
int VFormat(C* buf, size_t size, const C* format, va_list args) {
  Sink<C> out{buf, size};
  constexpr bool kWide = sizeof(C) == 2;
  for (const C* p = format; *p; ++p) {
    if (*p != C('%')) {
      out.Put(*p);
      continue;
    }
    ++p;
    FieldFormat field;
    for (;; ++p) {
      if (*p == C('-')) field.left = true;
      else if (*p == C('+')) field.plus = true;
      else if (*p == C(' ')) field.space = true;
      else if (*p == C('0')) field.zero = true;
      else if (*p == C('#')) field.alt = true;
      else break;
    }
    if (*p == C('*')) {
      field.width = va_arg(args, int);
      if (field.width < 0) {
        field.left = true;
        field.width = -field.width;
      }
      ++p;
    } else {
      while (*p >= C('0') && *p <= C('9')) field.width = field.width * 10 + int(*p++ - C('0'));
    }
    if (*p == C('.')) {
      ++p;
      field.precision = 0;
      if (*p == C('*')) {
        field.precision = va_arg(args, int);
        if (field.precision < 0) field.precision = -1;
        ++p;
      } else {
        while (*p >= C('0') && *p <= C('9')) field.precision = field.precision * 10 + int(*p++ - C('0'));
      }
    }
    Size sizeMod = Size::Default;
    if (*p == C('h')) {
      ++p;
      sizeMod = Size::Short;
      if (*p == C('h')) {
        ++p;
        sizeMod = Size::Char;
      }
    } else if (*p == C('l')) {
      ++p;
      sizeMod = Size::Long;
      if (*p == C('l')) {
        ++p;
        sizeMod = Size::LongLong;
      }
    } else if (*p == C('w')) {
      ++p;
      sizeMod = Size::Wide;
    } else if (*p == C('I')) {
      if (p[1] == C('6') && p[2] == C('4')) {
        p += 3;
        sizeMod = Size::Int64;
      } else if (p[1] == C('3') && p[2] == C('2')) {
        p += 3;
      } else {
        ++p;
        sizeMod = Size::SizeT;
      }
    } else if (*p == C('z') || *p == C('j') || *p == C('t')) {
      ++p;
      sizeMod = Size::SizeT;
      if (p[-1] == C('j')) sizeMod = Size::Int64;
    } else if (*p == C('L')) {
      ++p;
    }
    C conv = *p;
    switch (conv) {
      case C('%'):
        out.Put(C('%'));
        break;
      case C('d'):
      case C('i'): {
        int64_t v;
        switch (sizeMod) {
          case Size::Char: v = static_cast<signed char>(va_arg(args, int)); break;
          case Size::Short: v = static_cast<short>(va_arg(args, int)); break;
          case Size::Long: v = va_arg(args, long); break;
          case Size::LongLong: v = va_arg(args, long long); break;
          case Size::Int64: v = va_arg(args, int64_t); break;
          case Size::SizeT: v = va_arg(args, ptrdiff_t); break;
          default: v = va_arg(args, int); break;
        }
        uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        PutInteger(out, field, mag, v < 0, 10, false, true);
        break;
      }
      case C('u'):
      case C('x'):
      case C('X'):
      case C('o'): {
        uint64_t v;
        switch (sizeMod) {
          case Size::Char: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
          case Size::Short: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
          case Size::Long: v = va_arg(args, unsigned long); break;
          case Size::LongLong: v = va_arg(args, unsigned long long); break;
          case Size::Int64: v = va_arg(args, uint64_t); break;
          case Size::SizeT: v = va_arg(args, size_t); break;
          default: v = va_arg(args, unsigned); break;
        }
        int base = conv == C('u') ? 10 : (conv == C('o') ? 8 : 16);
        PutInteger(out, field, v, false, base, conv == C('X'), false);
        break;
      }
      case C('p'): {
        // Pointers print as 16 upper-case hex digits.
        uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        FieldFormat pointerField = field;
        pointerField.precision = int(2 * sizeof(void*));
        pointerField.alt = false;
        PutInteger(out, pointerField, v, false, 16, true, false);
        break;
      }
      case C('c'):
      case C('C'): {
        bool wideChar = WideArgument(conv == C('C'), sizeMod, kWide);
        unsigned v = va_arg(args, unsigned);
        C ch;
        if (wideChar)
          ch = kWide ? C(char16_t(v)) : C((v & 0xFFFF) < 256 ? char(v) : '?');
        else
          ch = C(static_cast<unsigned char>(v));
        PutPadded(out, field, 1, [&] { out.Put(ch); });
        break;
      }
      case C('s'):
      case C('S'): {
        bool wideText = WideArgument(conv == C('S'), sizeMod, kWide);
        if (wideText) {
          const char16_t* s = va_arg(args, const char16_t*);
          if (!s) s = u"(null)";
          // The precision bounds the reading too: "%.3ls" of an unterminated 3-unit buffer
          // never looks at a fourth unit.
          int len = 0;
          while ((field.precision < 0 || len < field.precision) && s[len]) ++len;
          PutPadded(out, field, len, [&] {
            for (int i = 0; i < len; ++i) out.Put(kWide ? C(s[i]) : C(s[i] < 256 ? char(s[i]) : '?'));
          });
        } else {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          int len = 0;
          while ((field.precision < 0 || len < field.precision) && s[len]) ++len;
          PutPadded(out, field, len, [&] {
            for (int i = 0; i < len; ++i) out.Put(C(static_cast<unsigned char>(s[i])));
          });
        }
        break;
      }
      case C('e'):
      case C('E'):
      case C('f'):
      case C('F'):
      case C('g'):
      case C('G'):
      case C('a'):
      case C('A'): {
        double v = va_arg(args, double);
        char conversion[32];
        int k = 0;
        conversion[k++] = '%';
        if (field.left) conversion[k++] = '-';
        if (field.plus) conversion[k++] = '+';
        if (field.space) conversion[k++] = ' ';
        if (field.zero) conversion[k++] = '0';
        if (field.alt) conversion[k++] = '#';
        k += std::snprintf(conversion + k, sizeof conversion - size_t(k), "%d", field.width);
        if (field.precision >= 0) k += std::snprintf(conversion + k, sizeof conversion - size_t(k), ".%d", field.precision);
        conversion[k++] = char(conv);
        conversion[k] = 0;
        char tmp[512];
        int n = FormatDouble(tmp, sizeof tmp, conversion, v);
        if (n < 0) return -1;
        if (size_t(n) >= sizeof tmp) {
          // Very wide fields or huge fixed-point values: format once more at full size.
          char* big = new char[size_t(n) + 1];
          FormatDouble(big, size_t(n) + 1, conversion, v);
          for (int i = 0; i < n; ++i) out.Put(C(big[i]));
          delete[] big;
        } else {
          for (int i = 0; i < n; ++i) out.Put(C(tmp[i]));
        }
        break;
      }
      default:
        // An unknown conversion, a truncated format or %n: the format is invalid.
        return -1;
    }
  }
  if (out.count > size_t(INT32_MAX)) return -1;
  if (out.count < size) buf[out.count] = 0;
  return int(out.count);
}

template <typename C>
bool BoundedFormat(C* buf, size_t size, const C* format, va_list args) {
  if (size == 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  int r = VFormat(buf, size, format, args);
  // One unsigned comparison: a negative count (invalid format) counts as overflow too.
  if (unsigned(r) < size) {
    buf[r] = 0;
    buf[size - 1] = 0;
    return true;
  }
  buf[0] = 0;
  DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
  return false;
}

}  // namespace

int DYX_VFormatCount(char* buf, size_t size, const char* format, va_list args) {
  return VFormat(buf, size, format, args);
}

int DYX_VFormatCountWide(char16_t* buf, size_t size, const char16_t* format, va_list args) {
  return VFormat(buf, size, format, args);
}

bool DYX_FormatV(char* buf, size_t size, const char* format, va_list args) {
  return BoundedFormat(buf, size, format, args);
}

bool DYX_FormatWideV(char16_t* buf, size_t size, const char16_t* format, va_list args) {
  return BoundedFormat(buf, size, format, args);
}

bool DYX_Format(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatV(buf, size, format, args);
  va_end(args);
  return ok;
}

bool DYX_FormatWide(char16_t* buf, size_t size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatWideV(buf, size, format, args);
  va_end(args);
  return ok;
}

const char* DYX_StaticFormatA(const char* format, ...) {
  static thread_local char buffer[256];
  va_list args;
  va_start(args, format);
  DYX_FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
