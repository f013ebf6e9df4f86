// ObjectAccessValue: what the object access panel does with values apart from its widgets:
// the keys of its caches, the default file of a DOMAIN, and DOMAIN files read and written
// with their sizes checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest DOMAIN the manager module transfers (bytes); a larger file is refused before
// anything is sent.
inline constexpr uint32_t kObjectAccessMaxDomainBytes = 65535;
// The most bits a value text may parse into.
inline constexpr uint32_t kObjectAccessMaxValueBits = 4096;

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
