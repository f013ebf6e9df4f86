// NodeBitmap: the 16-byte node bitmap that the module's presence scan takes and gives: bit
// (k mod 8) of byte k/8 stands for node id k+1 (k = 0 to 126). Bit 127 (node id 128) is
// never set by us and never believed in a reply.
#pragma once

#include <cstdint>

inline constexpr uint32_t kNodeBitmapBytes = 16;

// Node ids 1 to 127; any other id is no bit of the map.
bool NodeBitmapTest(const uint8_t* bitmap, uint32_t nodeId);
void NodeBitmapSet(uint8_t* bitmap, uint32_t nodeId);
// Clears bit 127 and returns how many node ids 1 to 127 are set.
uint32_t NodeBitmapBound(uint8_t* bitmap);
