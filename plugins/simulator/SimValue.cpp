// SimValue: data type table, EDS number text and limit comparison.
#include "SimValue.h"

#include <charconv>
#include <cstring>

namespace {

// CiA 301 data types by code; the sizes are what an SDO transfer of the value carries.
constexpr SimType kTypes[] = {
    {0x0001, 1, SimTypeKind::Unsigned},  // BOOLEAN
    {0x0002, 1, SimTypeKind::Signed},    // INTEGER8
    {0x0003, 2, SimTypeKind::Signed},    // INTEGER16
    {0x0004, 4, SimTypeKind::Signed},    // INTEGER32
    {0x0005, 1, SimTypeKind::Unsigned},  // UNSIGNED8
    {0x0006, 2, SimTypeKind::Unsigned},  // UNSIGNED16
    {0x0007, 4, SimTypeKind::Unsigned},  // UNSIGNED32
    {0x0008, 4, SimTypeKind::Real},      // REAL32
    {0x0009, 0, SimTypeKind::Bytes},     // VISIBLE_STRING
    {0x000A, 0, SimTypeKind::Bytes},     // OCTET_STRING
    {0x000B, 0, SimTypeKind::Bytes},     // UNICODE_STRING
    {0x000C, 6, SimTypeKind::Unsigned},  // TIME_OF_DAY
    {0x000D, 6, SimTypeKind::Unsigned},  // TIME_DIFFERENCE
    {0x000F, 0, SimTypeKind::Bytes},     // DOMAIN
    {0x0010, 3, SimTypeKind::Signed},    // INTEGER24
    {0x0011, 8, SimTypeKind::Real},      // REAL64
    {0x0012, 5, SimTypeKind::Signed},    // INTEGER40
    {0x0013, 6, SimTypeKind::Signed},    // INTEGER48
    {0x0014, 7, SimTypeKind::Signed},    // INTEGER56
    {0x0015, 8, SimTypeKind::Signed},    // INTEGER64
    {0x0016, 3, SimTypeKind::Unsigned},  // UNSIGNED24
    {0x0018, 5, SimTypeKind::Unsigned},  // UNSIGNED40
    {0x0019, 6, SimTypeKind::Unsigned},  // UNSIGNED48
    {0x001A, 7, SimTypeKind::Unsigned},  // UNSIGNED56
    {0x001B, 8, SimTypeKind::Unsigned},  // UNSIGNED64
};

// Matches the seven characters in either letter case: setting bit 0x20 turns 'N' (0x4E) into 'n'
// (0x6E), the form held in word.
bool IsNodeId(std::string_view term) {
  if (term.size() != 7 || term[0] != '$') return false;
  const char* word = "nodeid";
  for (size_t i = 0; i < 6; ++i)
    if ((term[i + 1] | 0x20) != word[i]) return false;
  return true;
}

// An integer literal: decimal, 0x-hexadecimal or 0-octal, with an optional sign.
bool ParseInteger(std::string_view t, int64_t* value) {
  bool negative = !t.empty() && t[0] == '-';
  // The sign goes before the prefix is looked at, so "-0x10" gives -16. A second sign is refused,
  // because from_chars reads no sign into an unsigned number.
  if (negative || (!t.empty() && t[0] == '+')) t.remove_prefix(1);
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  } else if (t.size() > 1 && t[0] == '0') {
    // "017" gives 15. A lone "0" stays decimal, and "08" is refused because 8 is no octal digit.
    base = 8;
    t.remove_prefix(1);
  }
  uint64_t u = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), u, base);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return false;
  if (negative) {
    // The magnitude may reach 2^63, the lowest int64_t. The unsigned subtraction below wraps to
    // the two's complement; a positive number above 2^63-1 keeps its bits, so 0xFFFFFFFFFFFFFFFF
    // is stored as -1.
    if (u > (uint64_t{1} << 63)) return false;
    *value = static_cast<int64_t>(0 - u);
  } else {
    *value = static_cast<int64_t>(u);
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether v fits n bytes as a signed or as an unsigned number (hexadecimal text gives
// the two's complement: 0xFFFF is -1 for INTEGER16).
bool Fits(int64_t v, uint8_t n) {
  // Eight bytes hold every int64_t, and the shift by 64 below would be undefined. For two bytes
  // the range is -32768 to 65535.
  if (n >= 8) return true;
  int64_t low = -(int64_t{1} << (8 * n - 1));
  int64_t high = (int64_t{1} << (8 * n)) - 1;
  return v >= low && v <= high;
}

int64_t SignExtend(uint64_t raw, uint8_t n) {
  if (n >= 8) return static_cast<int64_t>(raw);
  // For two bytes sign is 0x8000: 0xFFFF becomes 0x7FFF, less 0x8000 is -1, while 5 becomes 0x8005
  // and then 5 again. The mask first drops any bits above the type's width.
  uint64_t sign = uint64_t{1} << (8 * n - 1);
  raw &= (sign << 1) - 1;
  return static_cast<int64_t>((raw ^ sign) - sign);
}

uint64_t ReadLe(const uint8_t* p, uint8_t n) {
  uint64_t v = 0;
  // Each byte is widened before the shift; as an int it could not be shifted by 32 or more.
  for (uint8_t i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

double RealOf(uint64_t raw, uint8_t n) {
  if (n == 4) {
    uint32_t bits = static_cast<uint32_t>(raw);
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  double d;
  memcpy(&d, &raw, 8);
  return d;
}

}  // namespace

SimType SimTypeOf(uint16_t code) {
  for (const SimType& t : kTypes)
    if (t.code == code) return t;
  return {code, 0, SimTypeKind::Bytes};
}

// Sets present only just before a successful return for non-blank text, so a refused text leaves
// it false even when the node id flag was already set.
bool SimParseEdsNumber(std::string_view text, const SimType& type, SimNumber* number) {
  *number = SimNumber();
  text = Trim(text);
  if (text.empty()) return true;  // no number: not present
  if (type.kind == SimTypeKind::Real) {
    double d = 0;
    // The whole text must be one decimal real: "$NODEID" or "0x10" is refused here.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (type.bytes == 4) {
      // Narrowing comes before the bits are taken, since RealOf reads a four-byte value as a
      // float: 1.5 is stored as 0x3FC00000.
      float f = static_cast<float>(d);
      uint32_t bits;
      memcpy(&bits, &f, 4);
      number->raw = bits;
    } else {
      memcpy(&number->raw, &d, 8);
    }
    number->present = true;
    return true;
  }
  int64_t sum = 0;
  while (!text.empty()) {
    // The search starts at 1, so a leading '+' stays the term's sign. "$NODEID+0x180" splits into
    // "$NODEID" and "0x180".
    size_t plus = text.find('+', 1);
    std::string_view term = Trim(text.substr(0, plus));
    text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
    if (IsNodeId(term)) {
      // The flag can stand for one node id only, so a second one is refused.
      if (number->plusNodeId) return false;
      number->plusNodeId = true;
      continue;
    }
    int64_t v;
    if (!ParseInteger(term, &v)) return false;
    sum += v;
  }
  if (type.bytes > 0 && !Fits(sum, type.bytes)) return false;
  number->present = true;
  number->raw = static_cast<uint64_t>(sum);
  return true;
}

bool SimEncodeDefault(std::string_view text, const SimType& type, uint8_t nodeId, std::vector<uint8_t>* bytes) {
  if (type.bytes == 0) {
    bytes->assign(text.begin(), text.end());
    return true;
  }
  SimNumber n;
  // Blank text parses with raw 0, so a type of fixed size gets zero bytes.
  if (!SimParseEdsNumber(text, type, &n)) return false;
  SimEncodeNumber(n, type, nodeId, bytes);
  return true;
}

void SimEncodeNumber(const SimNumber& number, const SimType& type, uint8_t nodeId, std::vector<uint8_t>* bytes) {
  // For node 5, "$NODEID+0x180" gives 0x185, written to an UNSIGNED16 as 85 01.
  uint64_t raw = number.raw + (number.plusNodeId ? nodeId : 0);
  bytes->resize(type.bytes);
  for (uint8_t i = 0; i < type.bytes; ++i) (*bytes)[i] = static_cast<uint8_t>(raw >> (8 * i));
}

// The value must hold type.bytes readable bytes. The limit's present flag is not looked at: an
// absent limit compares as 0, so the caller checks it first.
int SimCompareWithLimit(const uint8_t* value, const SimType& type, const SimNumber& limit, uint8_t nodeId) {
  uint64_t raw = ReadLe(value, type.bytes);
  uint64_t bound = limit.raw + (limit.plusNodeId ? nodeId : 0);
  switch (type.kind) {
    case SimTypeKind::Signed: {
      // Both sides are extended from the type's width, so a limit of 0xFFFF counts as -1 for
      // INTEGER16.
      int64_t v = SignExtend(raw, type.bytes), b = SignExtend(bound, type.bytes);
      return v < b ? -1 : v > b ? 1 : 0;
    }
    case SimTypeKind::Real: {
      double v = RealOf(raw, type.bytes), b = RealOf(bound, type.bytes);
      return v < b ? -1 : v > b ? 1 : 0;
    }
    default:
      // Cuts a limit written as a negative number to the type's width: -1 becomes 255 for
      // UNSIGNED8.
      if (type.bytes < 8) bound &= (uint64_t{1} << (8 * type.bytes)) - 1;
      return raw < bound ? -1 : raw > bound ? 1 : 0;
  }
}
