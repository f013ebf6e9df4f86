// Undo and redo: snapshots pushed only on a change, the ring of 100, undo of an unrecorded
// change, redo dropped by a new change, the values handed back, refusals while busy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "tests/app/AppTestSupport.h"

namespace {

class UndoRedoTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    myApp.RegisterAll();
    ASSERT_TRUE(myApp.ResetConfig());
  }

  // A change of the project: one more value.
  void Change(uint32_t value) { ASSERT_TRUE(myApp.myProject.myValues.Append(value)); }
  std::vector<uint32_t> Values() const {
    return std::vector<uint32_t>(myApp.myProject.myValues.begin(), myApp.myProject.myValues.end());
  }

  TestApplication myApp;
};

TEST_F(UndoRedoTest, PushingAnUnchangedProjectStoresNothing) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  EXPECT_EQ(myApp.myUndo.myCount, 1u);
  // The selection is carried by snapshots but is no change of its own.
  myApp.myProject.mySelected = true;
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  EXPECT_EQ(myApp.myUndo.myCount, 1u);
  Change(5);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  EXPECT_EQ(myApp.myUndo.myCount, 2u);
  EXPECT_EQ(myApp.myUndo.myPosition, 2u);
}

TEST_F(UndoRedoTest, UndoAndRedoRestoreEachStateAndItsSelection) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(1);
  myApp.myProject.mySelected = true;
  ASSERT_TRUE(myApp.PushUndoSnapshot(0));
  myApp.TakeCalls();

  ASSERT_TRUE(myApp.CanUndo());
  ASSERT_TRUE(myApp.Undo());
  EXPECT_TRUE(Values().empty());
  EXPECT_FALSE(myApp.myProject.mySelected);
  EXPECT_TRUE(myApp.myProject.myLastKeepIdentity);  // cleared as for a snapshot
  // The value stored with the state left is handed to the change path.
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"OnConfigChanged:0", "AfterConfigChanged:0"}));
  EXPECT_FALSE(myApp.CanUndo());
  EXPECT_TRUE(myApp.CanRedo());

  ASSERT_TRUE(myApp.Redo());
  EXPECT_EQ(Values(), std::vector<uint32_t>{1});
  EXPECT_TRUE(myApp.myProject.mySelected);
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"OnConfigChanged:0", "AfterConfigChanged:0"}));
  EXPECT_FALSE(myApp.CanRedo());
  EXPECT_FALSE(myApp.Redo());
}

TEST_F(UndoRedoTest, UndoWithOneSnapshotAndNoChangeDoesNothing) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  myApp.TakeCalls();
  DYX_SetLastError(0);
  EXPECT_FALSE(myApp.CanUndo());
  EXPECT_FALSE(myApp.Undo());
  EXPECT_EQ(DYX_GetLastError(), 0u);
  EXPECT_EQ(myApp.myUndo.myPosition, 1u);
  EXPECT_TRUE(myApp.TakeCalls().empty());
}

TEST_F(UndoRedoTest, UndoOfAnUnrecordedChangeRestoresTheCurrentSnapshot) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(1);
  ASSERT_TRUE(myApp.PushUndoSnapshot(0));
  Change(2);  // never recorded
  myApp.TakeCalls();

  ASSERT_TRUE(myApp.CanUndo());
  ASSERT_TRUE(myApp.Undo());
  EXPECT_EQ(Values(), std::vector<uint32_t>{1});
  EXPECT_EQ(myApp.myUndo.myPosition, 2u);
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"OnConfigChanged:1", "AfterConfigChanged:1"}));
}

TEST_F(UndoRedoTest, ANewChangeAfterUndoDropsTheRedoPart) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(1);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(2);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  ASSERT_TRUE(myApp.Undo());
  ASSERT_TRUE(myApp.Undo());
  ASSERT_TRUE(myApp.CanRedo());

  Change(7);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  EXPECT_FALSE(myApp.CanRedo());
  EXPECT_EQ(myApp.myUndo.myCount, 2u);
  EXPECT_EQ(myApp.myUndo.myPosition, 2u);
  ASSERT_TRUE(myApp.Undo());
  EXPECT_TRUE(Values().empty());
}

TEST_F(UndoRedoTest, AChangeThatCompletesTheLastOneJoinsItsStep) {
  struct Case {
    const char* what;
    bool history;      // a step recorded before the change
    bool undoneOnce;   // the change is amended while a redo part exists
  } cases[] = {
      {"after a recorded change", true, false},
      {"with a redo part, which stays", true, true},
      {"with no history yet: the first step", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(myApp.ResetConfig());
    if (c.history) {
      ASSERT_TRUE(myApp.PushUndoSnapshot(1));
      Change(1);
      ASSERT_TRUE(myApp.PushUndoSnapshot(0));
      Change(2);
      ASSERT_TRUE(myApp.PushUndoSnapshot(0));
      if (c.undoneOnce) {
        ASSERT_TRUE(myApp.Undo());
      }
    }
    const uint32_t count = myApp.myUndo.myCount;
    const uint32_t position = myApp.myUndo.myPosition;
    const std::vector<uint32_t> before = Values();
    Change(9);  // what the program adds because of the change recorded last
    ASSERT_TRUE(myApp.AmendUndoSnapshot(1));
    ASSERT_TRUE(myApp.AmendUndoSnapshot(1));  // nothing more changed: nothing more stored
    EXPECT_EQ(myApp.myUndo.myCount, c.history ? count : 1u);
    EXPECT_EQ(myApp.myUndo.myPosition, c.history ? position : 1u);
    EXPECT_EQ(myApp.myUndo.Current().myChecksum, myApp.ComputeConfigChecksum());
    EXPECT_EQ(myApp.CanRedo(), c.undoneOnce);
    if (!c.history) {
      EXPECT_FALSE(myApp.CanUndo());
      continue;
    }
    // One undo takes back the change together with what completed it.
    ASSERT_TRUE(myApp.Undo());
    std::vector<uint32_t> expected(before.begin(), before.end() - 1);
    EXPECT_EQ(Values(), expected);
    // Redo brings the completed change back whole.
    ASSERT_TRUE(myApp.Redo());
    expected = before;
    expected.push_back(9);
    EXPECT_EQ(Values(), expected);
  }
}

TEST_F(UndoRedoTest, TheRingKeepsTheLast100Snapshots) {
  // 101 states: the empty project and 100 changes; the oldest state is dropped.
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  for (uint32_t i = 1; i <= 100; ++i) {
    Change(i);
    ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  }
  EXPECT_EQ(myApp.myUndo.myCount, 100u);
  EXPECT_EQ(myApp.myUndo.myPosition, 100u);
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(myApp.Undo()) << i;
  EXPECT_FALSE(myApp.CanUndo());
  EXPECT_FALSE(myApp.Undo());
  EXPECT_EQ(Values(), std::vector<uint32_t>{1});  // the state after the first change
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(myApp.Redo()) << i;
  EXPECT_EQ(myApp.myProject.myValues.Count(), 100);
}

TEST_F(UndoRedoTest, NothingIsRecordedOrUndoneWhileAnUndoRuns) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(1);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  myApp.TakeCalls();
  // The change path inside the undo tries to push: refused, and the undo still succeeds.
  myApp.myPushDuringChange = true;
  ASSERT_TRUE(myApp.Undo());
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"OnConfigChanged:1", "AfterConfigChanged:1", "Push:0"}));
  EXPECT_EQ(myApp.myUndo.myCount, 2u);
  myApp.myPushDuringChange = false;

  myApp.myUndo.myBusy = true;
  for (auto operation : {&RIV_ApplicationDataManager::Undo, &RIV_ApplicationDataManager::Redo}) {
    DYX_SetLastError(0);
    EXPECT_FALSE((myApp.*operation)());
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  }
  DYX_SetLastError(0);
  EXPECT_FALSE(myApp.PushUndoSnapshot(1));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  myApp.myUndo.myBusy = false;
}

TEST_F(UndoRedoTest, ASnapshotThatFailsToReadLeavesAnEmptyProject) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(1);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  myApp.myUndo.At(0).mySize = 3;  // cut short
  EXPECT_FALSE(myApp.Undo());
  EXPECT_TRUE(Values().empty());
  EXPECT_FALSE(myApp.myUndo.myBusy);
}

TEST_F(UndoRedoTest, ResetAndReadingAFileEmptyTheHistory) {
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  Change(1);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  ASSERT_TRUE(myApp.ResetConfig());
  EXPECT_EQ(myApp.myUndo.myCount, 0u);
  EXPECT_FALSE(myApp.CanUndo());
  EXPECT_FALSE(myApp.HasUnsavedChanges());
  EXPECT_EQ(myApp.myProject.myLastClearMode, 1);
}

}  // namespace
