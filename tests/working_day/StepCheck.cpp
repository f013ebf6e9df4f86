// The check of the day: a COB-ID collision shows its problem in the network window, and undo clears it.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepCheck(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
