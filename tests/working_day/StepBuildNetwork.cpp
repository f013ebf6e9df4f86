// The day's network: the manager and two slaves in the first group, a second group with a drive, built through the catalog and the network window, each step undone and redone.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepBuildNetwork(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
