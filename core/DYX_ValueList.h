// DYX_ValueList: lists of values and ranges such as "1,0x10..0x1F,7", used by EDS limits
// and export overrides. Numbers are signed 64-bit: decimal, 0x hexadecimal, 0 octal.
#pragma once

#include <cstdint>

// True when the value equals an item or lies in a range item (bounds included).
bool DYX_ValueListContains(const char* list, int64_t value);
// The smallest item or lower bound and the largest item or upper bound (either out may be
// null). An empty list gives INT64_MAX and INT64_MIN. Always true.
bool DYX_ValueListBounds(const char* list, int64_t* minimum, int64_t* maximum);
// A number in the C notation (leading blanks, sign, 0x hex, leading 0 octal), saturated to
// the signed 64-bit range; reading stops at the first character that is no digit.
int64_t DYX_ParseInt64(const char* text);
