// HeartbeatRules: what a node's new heartbeat interval asks of the rest of the network: the
// consumers that watch it wait longer than it sends, and heartbeat replaces node guarding.
// The rules say what to change; the caller stores it and reports what a node refuses.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DYX_GrowingArray.h"

class CanOpenConfig;
class CanOpenDevice;

// One consumer heartbeat entry (0x1016) to raise: the node, its sub-index and the new entry.
struct ConsumerTimeRaise {
  CanOpenDevice* myNode = nullptr;
  uint32_t mySubIndex = 0;
  uint32_t myEntry = 0;
};

enum class ConsumerRaiseRefusal : uint8_t {
  None,
  MissingConsumer,   // a consumer is no node of the project: myMissingNodeId
  TooLarge,          // the raised time does not fit the 16-bit field of the entry
};

struct ConsumerRaisePlan {
  ConsumerRaiseRefusal myRefusal = ConsumerRaiseRefusal::None;
  uint32_t myMissingNodeId = 0;
  std::vector<ConsumerTimeRaise> myRaises;   // in node, then sub-index order; empty when refused
};

// A consumer must wait longer than its producer sends: when the producers' heartbeat
// interval becomes interval, every entry of the consumer nodes that watches one of the
// producers with a time not above it gets interval x 1.1 (500 -> 550), at most highLimit
// (the producer object's). A consumer that is no node, or a raised time above 65535, refuses
// the interval before anything is raised.
ConsumerRaisePlan PlanConsumerTimeRaises(const CanOpenConfig* config, const std::vector<uint32_t>& consumers,
                                         const std::vector<uint32_t>& producers, uint32_t interval,
                                         uint32_t highLimit);

// Bits of one object of a device to clear.
struct GuardingClear {
  CanOpenDevice* myDevice = nullptr;
  uint32_t myIndex = 0;
  uint32_t mySubIndex = 0;
  uint32_t myMask = 0;
};

// Heartbeat replaces guarding. For each of the nodes that is no manager: when it produces a
// heartbeat, no manager guards it (the guard time and retry factor of every manager's slave
// assignment entry 0x1F81 for it are cleared, the flags stay) and it guards nothing itself
// (its guard time 0x100C and life time factor 0x100D are cleared). Without a heartbeat, a
// manager that does not take it as its slave keeps no guarding for it, and a node that no
// manager takes guards nothing. In the order the caller is to clear them.
std::vector<GuardingClear> HeartbeatGuardingClears(const DYX_GrowingArray<CanOpenDevice*, 16>& nodes,
                                                   const DYX_GrowingArray<CanOpenDevice*, 16>& managers);
