// Parameters of the day: heartbeat producer and consumer, the manager's slave assignment, SYNC and a TPDO's transmission, set through the device parameter page.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepSetParameters(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
