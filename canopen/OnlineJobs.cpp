// OnlineJobs: the managers' node ids.
#include "canopen/OnlineJobs.h"

#include "config/CanOpenConfig.h"

ManagerIdList ListManagerIds(const CanOpenConfig& project) {
  ManagerIdList managers;
  // A manager without a valid node id is skipped before the cast to a byte; the list may end up
  // empty.
  for (const CanOpenDevice* device : project.myNodes)
    if (device->IsManager() && IsValidNodeId(device->myNodeId)) managers.push_back(uint8_t(device->myNodeId));
  return managers;
}
