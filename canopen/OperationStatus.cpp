// OperationStatus: resetting the record and the progress percent.
#include "canopen/OperationStatus.h"

#include "client/ModuleConnection.h"

void OperationStatus::Reset() {
  myDone = 0;
  myTotal = 0;
  myError = 0;
  myRunning = false;
  myCancel = std::stop_source();
  myContinue = false;
  myPassedOver = 0;
  myConnection.reset();
}

uint32_t OperationStatus::Percent(uint32_t scale) const {
  uint32_t total = myTotal.load();
  if (total == 0) return 100;
  return uint32_t(uint64_t(myDone.load()) * scale / total);
}
