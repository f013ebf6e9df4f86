// Online: connect, scan, download, object access, Line Listener, upload, disconnect against the simulator.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

void StepOnline(WorkingDay& day) {
  (void)day;  // not written yet: the step does nothing so far
}
