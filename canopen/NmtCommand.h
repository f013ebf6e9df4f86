// NmtCommand: the NMT requests (CiA 302) the application has the network's NMT master send
// by writing one byte to its object 0x1F82, and the objects involved.
#pragma once

#include <cstdint>

// The byte written to 0x1F82 sub k.
enum NmtCommandType : uint8_t {
  NmtCommandStart = 5,           // to operational
  NmtCommandResetNode = 6,
  NmtCommandPreOperational = 127,
};

// NMT start-up of a manager (bit 0 set: this node is the NMT master), read as u32.
inline constexpr uint16_t kNmtStartupObject = 0x1F80;
// NMT request: sub-index = the node id, or 128 for all nodes.
inline constexpr uint16_t kNmtRequestObject = 0x1F82;
inline constexpr uint8_t kNmtAllNodes = 128;
// The node id that addresses the manager module's own node.
inline constexpr uint8_t kModuleNodeId = 0;
