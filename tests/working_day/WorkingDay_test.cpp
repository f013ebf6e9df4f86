// One working day through the real program, from an empty repository to a downloaded and
// recorded network: every step drives the program as a user would and checks the files and
// the simulator's own state. The first fatal failure ends the day.
#include <gtest/gtest.h>

#include "tests/working_day/WorkingDay.h"

TEST(WorkingDay, FromAnEmptyRepositoryToADownloadedAndRecordedNetwork) {
  WorkingDay day;
  ASSERT_NO_FATAL_FAILURE(StepStart(day));
  ASSERT_NO_FATAL_FAILURE(StepImport(day));
  ASSERT_NO_FATAL_FAILURE(StepBuildNetwork(day));
  ASSERT_NO_FATAL_FAILURE(StepSetParameters(day));
  ASSERT_NO_FATAL_FAILURE(StepMapProcessData(day));
  ASSERT_NO_FATAL_FAILURE(StepCheck(day));
  ASSERT_NO_FATAL_FAILURE(StepSaveNewOpen(day));
  ASSERT_NO_FATAL_FAILURE(StepExport(day));
  ASSERT_NO_FATAL_FAILURE(StepOnline(day));
  ASSERT_NO_FATAL_FAILURE(StepExit(day));
}
