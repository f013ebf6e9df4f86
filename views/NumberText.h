// NumberText: the unsigned 32-bit numbers typed into the views' cells and rows, read with the
// one reading of typed values (ParseEnteredValueText), so that a cell takes what an object's
// value edit takes.
#pragma once

#include <cstdint>

// A whole number as a user types it (blanks around it, a "+", decimal, 0x hexadecimal or 0b
// binary) of at most 32 bits: a larger or negative one is refused, never wrapped ("-0" is
// 0), and so is one written with a 0 before more digits ("014", never octal).
bool ParseNumberText(const char16_t* text, uint32_t* value);
// Whether a text has the form of such a number, whatever its size or sign: "-1" and
// "4294967296" have it (they lie outside what ParseNumberText takes), "abc", "0x", "12abc"
// and "014" (a leading 0) have not.
bool IsNumberForm(const char16_t* text);
// Whether a text is a decimal number written with a 0 before more digits ("014", "-09"):
// refused for that, with DYX_NumberSpellings to say how to write it.
bool HasLeadingZero(const char16_t* text);
