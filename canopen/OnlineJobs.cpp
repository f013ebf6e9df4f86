// OnlineJobs: the managers' node ids, and a failure handed from one thread to another.
#include "canopen/OnlineJobs.h"

#include "core/DYX_Error.h"
#include "config/CanOpenConfig.h"

ManagerIdList ListManagerIds(const CanOpenConfig& project) {
  ManagerIdList managers;
  for (const CanOpenDevice* device : project.myNodes)
    if (device->IsManager() && IsValidNodeId(device->myNodeId)) managers.push_back(uint8_t(device->myNodeId));
  return managers;
}

void TakenError::Take() {
  myCode = DYX_GetLastError();
  myText = DYX_GetLastErrorText();
}

bool TakenError::Report() const {
  DYX_SetLastError(myCode, myText.Text());
  return false;
}
