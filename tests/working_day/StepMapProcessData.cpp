// Process data of the day: link rows, a user COB-ID with its relation kept, and a lock, in the connection tab.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepMapProcessData(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
