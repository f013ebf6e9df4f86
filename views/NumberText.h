// NumberText: the numbers typed into the views' cells and rows.
#pragma once

#include <cstdint>

// A whole number as a user types it: decimal, 0x hexadecimal or 0-prefixed octal, all of it
// digits of its base and at most 32 bits (a larger value is refused, never wrapped).
bool ParseNumberText(const char16_t* text, uint32_t* value);
