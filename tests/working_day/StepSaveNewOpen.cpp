// Save, New and Open: the project saved, a new one, and the saved one opened again with the same checksum and summary.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepSaveNewOpen(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
