// NumberText: the numbers typed into the views' cells and rows.
#pragma once

#include <cstdint>

// A whole number as a user types it: decimal, 0x hexadecimal or 0-prefixed octal, all of it
// digits of its base and at most 32 bits (a larger value is refused, never wrapped).
bool ParseNumberText(const char16_t* text, uint32_t* value);
// Whether a text has the form of such a number, whatever its size, a leading minus allowed:
// "-1" and "4294967296" have it (they lie outside what ParseNumberText takes), "abc", "0x"
// and "09" (octal) have not.
bool IsNumberForm(const char16_t* text);
