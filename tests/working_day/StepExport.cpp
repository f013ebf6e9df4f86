// Exports of the day: DCF and concise DCF of two nodes, the project summary, and the options changed.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepExport(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
