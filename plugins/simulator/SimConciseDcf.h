// SimConciseDcf: a concise DCF as a CiA 302 manager stores it in 0x1F22: a u32 entry
// count, then per entry u16 index, u8 sub-index, u32 byte count and the data, all
// little-endian. Parsed strictly: every count against the bytes that remain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SimDcfEntry {
  uint16_t index = 0;
  uint8_t sub = 0;
  std::vector<uint8_t> data;
};

// False for a DCF whose entries run past its end or that has bytes after its last entry.
// An empty block is a valid DCF with no entries (the manager has nothing for that node).
bool SimParseConciseDcf(const uint8_t* data, size_t size, std::vector<SimDcfEntry>* entries);
