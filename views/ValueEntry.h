// ValueEntry: a value the user typed for an object, checked so that what reaches the project
// or a device is the value typed (a decimal number against the limits as the number it is, an
// empty text as no value rather than 0), and the lines that say why a value was refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eds/ValueText.h"  // IsBlankText, for the views that read numbers themselves

// A line's sub-index when the refused value has none of its own: the lines name the object
// alone ("object 1016h"), as for a row that stands for several of its sub-indices.
inline constexpr uint32_t kValueEntryNoSubIndex = 0xFFFFFFFFu;

// Parses and checks a typed text for an object of the data type with its limits (null: the
// data type's): ParseEnteredValueText, then CheckValueLimits. True with the value's bytes and
// bits; on refusal false with the last error set and *why the line that names the object and
// says why its old value stays. bytes receives at most maxBits bits (variable-length types).
bool CheckEnteredValue(uint32_t dataType, const char16_t* text, const uint8_t* low, const uint8_t* high,
                       uint32_t index, uint32_t subIndex, uint32_t maxBits, std::vector<uint8_t>* bytes,
                       uint32_t* bits, std::u16string* why);

// "No value was entered for object <index>h sub-index <sub>h; the old value stays." (without
// the sub-index for kValueEntryNoSubIndex).
std::u16string EmptyValueLine(uint32_t index, uint32_t subIndex);
// "The value <text> lies outside <low>..<high> of object <index>h sub-index <sub>h; ..."
// (without the sub-index for kValueEntryNoSubIndex, as every line here).
std::u16string OutOfRangeValueLine(const char16_t* text, const char16_t* low, const char16_t* high, uint32_t index,
                                   uint32_t subIndex);
// The same for the unsigned numbers the pages read themselves, the limits in decimal or (for
// COB-IDs) hexadecimal.
std::u16string OutOfRangeValueLine(const char16_t* text, uint32_t low, uint32_t high, bool hexadecimal,
                                   uint32_t index, uint32_t subIndex);
// "The text <text> is no value of object <index>h sub-index <sub>h; the old value stays."
std::u16string InvalidValueLine(const char16_t* text, uint32_t index, uint32_t subIndex);
// "The number 014 begins with a 0, which could mean octal: write 14, or 0x0E, for object
// <index>h sub-index <sub>h; ..." (DYX_NumberSpellings).
std::u16string LeadingZeroValueLine(const char16_t* text, uint32_t index, uint32_t subIndex);

// A whole number the pages read themselves (decimal, 0x hexadecimal or 0b binary, as every
// typed number is read) that must lie in low..high. True with *value; else false with the
// line that says why: an emptied field (EmptyValueLine), a text that is no number
// (InvalidValueLine), a number written with a leading 0 (LeadingZeroValueLine), or a number
// outside the limits, a negative one and one beyond 32 bits included (OutOfRangeValueLine,
// the limits in hexadecimal when asked).
bool CheckEnteredNumber(const char16_t* text, uint32_t low, uint32_t high, bool hexadecimal, uint32_t index,
                        uint32_t subIndex, uint32_t* value, std::u16string* why);

// What a refusal calls an object's value edit: "value of object <index>h sub-index <sub>h".
std::u16string ValueFieldName(uint32_t index, uint32_t subIndex);

// A number in decimal, as a refusal's line names it.
std::u16string DecimalText(uint64_t value);

// The info log's line of a refusal, as object access writes it: "Error: <why>".
std::u16string RefusalLogLine(const std::u16string& why);
