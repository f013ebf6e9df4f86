// The info log: its cap, lines from other threads cut and shown at the next tick in order,
// texts never taken as formats, and its context menu.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Menu.h"
#include "tests/gui/GuiTestProbe.h"
#include "views/LogWindow.h"

// Each test gets a fresh log in the fixture's dialog and makes its own LogQueue, so no waiting
// line passes from one test to the next.
class InfoLogTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    myLog = LogWindow::Create(myDialog);
    ASSERT_NE(myLog, nullptr);
  }
  std::u16string Line(int row) { return myLog->CellText(row, 0); }
  LogWindow* myLog = nullptr;
};

TEST_F(InfoLogTest, KeepsAtMostOneThousandAndOneLinesDroppingTheOldest) {
  LogQueue queue;
  for (int i = 0; i < 1005; ++i) {
    std::string text = "line " + std::to_string(i);
    queue.Post(std::u16string(text.begin(), text.end()).c_str(), myLog);
  }
  ASSERT_EQ(myLog->GetRowCount(), 1001);
  EXPECT_EQ(Line(0), u"line 4");
  EXPECT_EQ(Line(1000), u"line 1004");
}

TEST_F(InfoLogTest, LinesFromAnotherThreadWaitForTheTickAndKeepTheirOrder) {
  LogQueue queue;
  // Longer than the 511 characters that a line from another thread keeps.
  std::u16string longLine(600, u'x');
  std::thread worker([&] {
    // Used as a format, this text would make %s and %n reach for arguments that nobody passed.
    queue.Post(u"first %s %n", myLog);
    queue.Post(longLine.c_str(), myLog);
    queue.Post(u"third", myLog);
  });
  worker.join();
  // Although the worker named the log, its lines only wait in the queue; the join before this
  // makes the count final.
  EXPECT_EQ(queue.Pending(), 3);
  EXPECT_EQ(myLog->GetRowCount(), 0);
  queue.Drain(myLog);
  EXPECT_EQ(queue.Pending(), 0);
  ASSERT_EQ(myLog->GetRowCount(), 3);
  EXPECT_EQ(Line(0), u"first %s %n");
  EXPECT_EQ(Line(1).size(), 511u);
  EXPECT_EQ(Line(2), u"third");
  // A second Drain finds the queue empty and must not show the lines again.
  queue.Drain(myLog);
  EXPECT_EQ(myLog->GetRowCount(), 3);
}

TEST_F(InfoLogTest, ManyWorkersLoseNoLineAndEachWorkerKeepsItsOrder) {
  LogQueue queue;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&queue, w] {
      for (int i = 0; i < 50; ++i) {
        // The text carries its worker and number: worker 2 at i = 37 posts "c37".
        std::u16string text{char16_t(u'a' + w), char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
        queue.Post(text.c_str(), nullptr);
      }
    });
  for (auto& worker : workers) worker.join();
  queue.Drain(myLog);
  ASSERT_EQ(myLog->GetRowCount(), 200);
  // The next number expected from each worker. Workers may interleave freely, but a lost, doubled
  // or swapped line breaks its own worker's count.
  int next[4] = {};
  for (int row = 0; row < 200; ++row) {
    std::u16string line = Line(row);
    int w = line[0] - u'a';
    EXPECT_EQ((line[1] - u'0') * 10 + (line[2] - u'0'), next[w]++);
  }
}

// What the start says before the main window (and its log) exists waits for the log, as
// much of it as the log keeps, the oldest lines dropped first.
TEST_F(InfoLogTest, LinesOfTheGuiThreadWithoutALogWaitForIt) {
  LogQueue queue;
  queue.Post(u"before the window", nullptr);
  EXPECT_EQ(queue.Pending(), 1);
  // Without a log to show it in, the line must stay queued rather than be dropped.
  queue.Drain(nullptr);
  EXPECT_EQ(queue.Pending(), 1);
  queue.Drain(myLog);
  ASSERT_EQ(myLog->GetRowCount(), 1);
  EXPECT_EQ(Line(0), u"before the window");

  myLog->ClearRows();
  for (int i = 0; i < 1005; ++i) {
    std::string text = "line " + std::to_string(i);
    queue.Post(std::u16string(text.begin(), text.end()).c_str(), nullptr);
  }
  EXPECT_EQ(queue.Pending(), 1001);
  queue.Drain(myLog);
  ASSERT_EQ(myLog->GetRowCount(), 1001);
  EXPECT_EQ(Line(0), u"line 4");
  EXPECT_EQ(Line(1000), u"line 1004");
}

TEST_F(InfoLogTest, ARightClickOffersClearLogAndChoosingItEmptiesTheLog) {
  struct Case {
    const char* what;
    UINT choice;  // 0: the menu is closed without a choice
    int rowsAfter;
  };
  const Case cases[] = {{"closed", 0, 3}, {"clear log", 1, 0}};
  myLog->Move(0, 0);
  myLog->Resize(300, 200);
  Start();
  PLT_SetDialogScripting(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    myLog->ClearRows();
    // Filled anew for each case, so the rows left depend on this case's choice alone.
    for (const char16_t* line : {u"one", u"two", u"three"}) myLog->AppendLine(line);
    // Discards earlier records, so that the count below covers this case's menu only.
    PLT_TakePopupMenuRecords();
    // The choice has to be set before the right click that brings up the menu.
    PLT_ScriptPopupMenuChoice(c.choice);
    PLT_TestMouse(myLog->myWindow, PLT_TEST_MOVE, 40, 30);
    PLT_TestMouse(myLog->myWindow, PLT_TEST_RIGHT_DOWN, 40, 30);
    PLT_TestMouse(myLog->myWindow, PLT_TEST_RIGHT_UP, 40, 30);
    Tick();
    std::vector<PLT_PopupMenuRecord> menus = PLT_TakePopupMenuRecords();
    ASSERT_EQ(menus.size(), 1u) << "the menu is shown, owned by the log's dialog";
    EXPECT_EQ(menus[0].owner, myDialog->myWindow);
    EXPECT_EQ(menus[0].chosen, c.choice);
    EXPECT_EQ(myLog->GetRowCount(), c.rowsAfter);
  }
  // Scripting was switched on by a free function, not through the fixture, so the test switches it
  // off itself.
  PLT_SetDialogScripting(false);
}
