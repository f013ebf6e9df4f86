// The start of the day: the program starts as its entry starts it and shows its main window
// on the network tab, with the simulator as its connection and an empty, unchanged project.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include "views/ViewsApplication.h"

void StepStart(WorkingDay& day) {
  ASSERT_EQ(day.Start(), 1) << "the program did not start";
  day.Pass(3);
  ASSERT_TRUE(day.Running());
  EXPECT_TRUE(day.TakeMessageBoxes().empty());

  ASSERT_NE(day.MainWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(day.MainWindow()));
  ASSERT_NE(day.Main().myDialog, nullptr);
  EXPECT_EQ(day.Main().CurrentTab(), MainViewTabNetwork);
  EXPECT_NE(day.App().myConnectionModule, nullptr) << "no connection plug-in loaded";
  EXPECT_FALSE(day.App().myOnline);
  EXPECT_FALSE(day.App().HasUnsavedChanges());
  day.Screenshot("01-start");
}
