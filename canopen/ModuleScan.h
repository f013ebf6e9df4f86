// ModuleScan: the manager module's presence scan as the scan thread and the status passes
// use it (start with a node bitmap, poll until done, fetch the bitmap of the nodes that
// answered), and the 16-byte node bitmap those commands carry.
#pragma once

#include <cstdint>

class Application;

// A node bitmap: bit (k mod 8) of byte k/8 stands for node id k+1 (k = 0 to 126). Bit 127
// (node id 128) is never set by us and never believed in a reply.
inline constexpr uint32_t kNodeBitmapBytes = 16;

bool NodeBitmapTest(const uint8_t* bitmap, uint32_t nodeId);
void NodeBitmapSet(uint8_t* bitmap, uint32_t nodeId);
// Clears bit 127 and returns how many node ids 1 to 127 are set.
uint32_t NodeBitmapBound(uint8_t* bitmap);

// Command 606 with the bitmap of the node ids to scan; the reply (room offered: 8 bytes, 32
// in a status pass) must be exactly 2 bytes.
bool ModuleScanStart(Application* application, const uint8_t* nodes, uint32_t replyRoom);
// Command 607; the reply must be exactly 3 bytes; *done from its flag.
bool ModuleScanStatus(Application* application, bool* done);
// Command 608; the reply must be exactly 18 bytes; found takes its bitmap, bit 127 cleared.
bool ModuleScanResult(Application* application, uint8_t* found);
