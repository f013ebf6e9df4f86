// NmtCommand: the NMT requests (CiA 302) the application has the network's NMT master send
// by writing one byte to its object 0x1F82, and the objects involved.
#pragma once

#include <cstdint>

#include "canopen/OnlineJobs.h"

class OnlineRun;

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

// The command byte to 0x1F82 sub subIndex of the NMT master, over the run's client: the first
// manager whose 0x1F80 reads with bit 0 set; without one, or when that write fails, of node 0
// (the module's own node) with the failure logged. The managers: their node ids as the worker
// took them from the project when it started.
bool RequestNmt(OnlineRun& run, const ManagerIdList& managers, uint8_t subIndex, uint8_t command);
