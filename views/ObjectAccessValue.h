// ObjectAccessValue: what the object access panel does with values apart from its widgets:
// the test of a value text while it is typed, the keys of its caches, the default file of a
// DOMAIN, and DOMAIN files read and written with their sizes checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest DOMAIN the manager module transfers (bytes); a larger file is refused before
// anything is sent.
inline constexpr uint32_t kObjectAccessMaxDomainBytes = 65535;
// The most bits a value text may parse into.
inline constexpr uint32_t kObjectAccessMaxValueBits = 4096;

// Whether a text can begin a value of the data type in the value edit, so that typing on at
// its end can make one the commit reads: a number's text is "0x" and hexadecimal digits, "0b"
// and binary digits with blanks, or after blanks and a sign a leading-0 octal or decimal
// number, then blanks; a real's text "0x" and its bit pattern, or after blanks and a sign
// digits with one point and an exponent (e, E, d or D) with a sign right after it;
// OCTET_STRING hexadecimal digits and blanks; other types must parse. Whether the number fits
// the type or the object is the commit's business: "256" can begin an UNSIGNED8 (the commit
// says why it is refused), "12a", "1,5" and "1e3" cannot begin one.
bool ObjectAccessTextFits(uint32_t dataType, const char16_t* text);
// A change of the value edit's text from before to after: taken when it only removed
// characters or when the text up to the end of what was typed or pasted can begin a value;
// otherwise false with the line that says what cannot stand there.
bool ObjectAccessKeyFits(uint32_t dataType, const char16_t* before, const char16_t* after, std::u16string* why);

// Cache key: node id << 24 | sub-index << 16 | index.
inline uint32_t ObjectAccessKey(uint32_t nodeId, uint32_t index, uint32_t subIndex) {
  return nodeId << 24 | (subIndex & 0xFF) << 16 | (index & 0xFFFF);
}

// "<export folder>/object<node>_<index>sub<sub>.bin".
std::u16string ObjectAccessDefaultFileName(const char16_t* exportFolder, uint32_t nodeId, uint32_t index,
                                           uint32_t subIndex);

// The bits an upload of the type must return: the type's size, 0 (any length) for the
// variable-length types and codes above 27.
uint32_t ObjectAccessExpectedBits(uint32_t dataType);

// The whole file into bytes; a file above 65,535 bytes is refused before it is read
// (VALUE_ERR_INVALID_DATA_LENGTH), one that cannot be read with the file error.
bool ReadDomainFile(const char16_t* path, std::vector<uint8_t>* bytes);
// Writes the bytes as the file, creating its missing folders; a failure leaves any
// earlier file as it was.
bool WriteDomainFile(const char16_t* path, const uint8_t* bytes, uint32_t count);
