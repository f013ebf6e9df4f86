// HeartbeatRules: the consumer time rule and heartbeat-replaces-guarding, read from the
// project as it is.
#include "config/HeartbeatRules.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "core/DYX_Error.h"
#include "eds/EdsObjectInfo.h"

namespace {

// The consumer time of a heartbeat entry, bits 0-15.
constexpr uint32_t kConsumerTimeMask = 0xFFFFu;

CanOpenDevice* FindNode(const CanOpenConfig* config, uint32_t nodeId) {
  if (!IsValidNodeId(nodeId)) return nullptr;
  DYX_QuietScope quiet;
  return config->GetNode(nodeId);
}

// The sub-index count of the node's consumer heartbeat object, 0 when it has none.
uint32_t ConsumerSubNumber(const CanOpenDevice* node) {
  EdsObjectInfo info;
  if (!node->GetObjectInfo(&info, kConsumerHeartbeatObject, -1, false, nullptr)) return 0;
  return info.mySubNumber;
}

}  // namespace

ConsumerRaisePlan PlanConsumerTimeRaises(const CanOpenConfig* config, const std::vector<uint32_t>& consumers,
                                         const std::vector<uint32_t>& producers, uint32_t interval,
                                         uint32_t highLimit) {
  ConsumerRaisePlan plan;
  const uint32_t raised = uint32_t(std::min<uint64_t>(uint64_t(interval) * 11 / 10, highLimit));
  for (uint32_t consumer : consumers) {
    CanOpenDevice* node = FindNode(config, consumer);
    if (!node) {
      plan.myRefusal = ConsumerRaiseRefusal::MissingConsumer;
      plan.myMissingNodeId = consumer;
      plan.myRaises.clear();
      return plan;
    }
    uint32_t subNumber = ConsumerSubNumber(node);
    for (uint32_t k = 1; k < subNumber; ++k) {
      uint32_t entry = node->GetValueU32(kConsumerHeartbeatObject, k);
      uint32_t producer = HeartbeatProducerOf(entry);
      if (!producer || std::find(producers.begin(), producers.end(), producer) == producers.end() ||
          (entry & kConsumerTimeMask) > interval)
        continue;
      plan.myRaises.push_back({node, k, (entry & ~kConsumerTimeMask) | raised});
    }
  }
  if (!plan.myRaises.empty() && raised > kConsumerTimeMask) {
    plan.myRefusal = ConsumerRaiseRefusal::TooLarge;
    plan.myRaises.clear();
  }
  return plan;
}

std::vector<GuardingClear> HeartbeatGuardingClears(const DYX_GrowingArray<CanOpenDevice*, 16>& nodes,
                                                   const DYX_GrowingArray<CanOpenDevice*, 16>& managers) {
  std::vector<GuardingClear> clears;
  for (int32_t i = 0; i < nodes.Count(); ++i) {
    CanOpenDevice* device = nodes[i];
    if (device->IsManager() || !IsValidNodeId(device->myNodeId)) continue;
    const uint32_t node = device->myNodeId;
    const bool producesHeartbeat = device->GetValueU32(kProducerHeartbeatObject, 0) != 0;
    bool anyManagerHasSlave = false;
    for (int32_t m = 0; m < managers.Count(); ++m) {
      bool isSlave = (managers[m]->GetValueU32(kSlaveAssignmentObject, node) & 1u) != 0;
      if (isSlave) anyManagerHasSlave = true;
      if (producesHeartbeat || !isSlave)
        clears.push_back({managers[m], kSlaveAssignmentObject, node, ~kSlaveAssignmentFlagsMask});
    }
    if (producesHeartbeat || !anyManagerHasSlave) {
      clears.push_back({device, kGuardTimeObject, 0, 0xFFFFFFFFu});
      clears.push_back({device, kLifeTimeFactorObject, 0, 0xFFFFFFFFu});
    }
  }
  return clears;
}
