// The Line Listener view against the simulator: the recording's modes and polls on the
// test clock, the list it fills, closing during a recording, the saved file, and a log that
// does not parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/DYX_Error.h"
#include "gui/GOW_VirtualTextList.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Scale.h"
#include "platform/PLT_Window.h"
#include "tests/views_online/OnlineViewsFixture.h"

namespace {

// The module command word of a request.
uint16_t Command(const Request& request) { return request.size() >= 2 ? uint16_t(request[0] | request[1] << 8) : 0; }

}  // namespace

class LineListenerTest : public OnlineViewsTest {
 protected:
  void SetUp() override {
    OnlineViewsTest::SetUp();
    PLT_SetTestClock(true);
    ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
    Tick(&myLogging);
  }
  // A click on a toolbar button, then the view's ticks (with settle, until the command it
  // started has ended).
  void Press(int id, bool settle = true) {
    ClickLoggingButton(id);
    if (settle) Step();
  }
  // A tick of the view, and the ticks until the command it started on the worker has ended
  // and its end been shown.
  void Step() {
    Tick(&myLogging);
    ASSERT_TRUE(TickUntil(&myLogging, [this] { return !myLogging.IsCommandRunning(); })) << "the command did not end";
  }
  bool Enabled(int id) { return myLogging.Toolbar()->FindButton(id)->myEnabled != 0; }
  bool Checked(int id) { return myLogging.Toolbar()->FindButton(id)->myChecked != 0; }
  // Expedited reads of node 5 for the recording.
  void Traffic(int n) {
    for (int i = 0; i < n; ++i) {
      uint8_t value = 0;
      ASSERT_TRUE(myApp.ReadObjectValue(5, 0x2001, 0, 8, &value, false));
    }
  }
  // How many status polls went out since the last take.
  int Polls() {
    int polls = 0;
    for (const Request& r : TakeSentRequests()) polls += Command(r) == 9;
    return polls;
  }
  int Rows() { return myLogging.List()->GetRowCount(); }
};

TEST_F(LineListenerTest, ASingleRecordingFillsTheListWhenTheModuleHasFinished) {
  Press(LoggingView::kButtonLog);
  ASSERT_EQ(myLogging.Mode(), uint32_t(LoggingModeSingle));
  EXPECT_TRUE(Checked(LoggingView::kButtonLog));
  EXPECT_TRUE(Enabled(LoggingView::kButtonStop));
  EXPECT_FALSE(Enabled(LoggingView::kButtonSave));
  Traffic(3);
  TakeSentRequests();
  PLT_AdvanceTestClock(900);
  Step();
  EXPECT_EQ(Polls(), 0);  // one poll a second
  PLT_AdvanceTestClock(200);
  Step();
  EXPECT_EQ(Polls(), 1);
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeSingle));
  Control("advance 6000");  // the module's single recording runs 5 s
  PLT_AdvanceTestClock(1100);
  Step();
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeNone));
  ASSERT_GE(Rows(), 6);
  EXPECT_EQ(DYX_ToUtf8(myLogging.List()->CellText(0, 3)), "605 / 1541");
  EXPECT_NE(DYX_ToUtf8(myLogging.List()->CellText(1, 8)).find("SDO response of node 5"), std::string::npos);
  EXPECT_FALSE(Checked(LoggingView::kButtonLog));
  EXPECT_FALSE(Enabled(LoggingView::kButtonStop));
  EXPECT_TRUE(Enabled(LoggingView::kButtonSave));
}

// A click on a column's title orders the frames as the column's texts (or numbers) order
// them, equal ones by line; a second click turns the order round. The content sorts by the
// node its frame names (the hidden column).
TEST_F(LineListenerTest, TitleClicksOrderTheFramesByTheColumnWithEqualOnesByLine) {
  Press(LoggingView::kButtonLog);
  Traffic(3);
  Press(LoggingView::kButtonStop);
  GOW_VirtualTextList* list = myLogging.List();
  ASSERT_GE(Rows(), 6);
  struct Column {
    int shown;
    int key;      // the column whose text orders it
    bool number;
  };
  const Column kColumns[] = {{3, 3, false}, {1, 1, false}, {5, 5, true}, {8, 9, true}, {2, 2, true}, {0, 0, true}};
  for (const Column& c : kColumns) {
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(testing::Message() << "column " << c.shown << (ascending ? " ascending" : " descending"));
      if (list->mySortColumn != c.shown || list->mySortAscending != ascending) list->OnHeaderClick(c.shown);
      if (list->mySortAscending != ascending) list->OnHeaderClick(c.shown);
      Step();
      ASSERT_EQ(list->mySortColumn, c.shown);
      ASSERT_EQ(list->mySortAscending != 0, ascending);
      std::u16string previous;
      long previousLine = 0;
      for (int r = 0; r < Rows(); ++r) {
        std::u16string key = list->CellText(r, c.key);
        long line = std::stol(DYX_ToUtf8(list->CellText(r, 0)));
        if (r > 0) {
          long a = c.number ? std::stol(DYX_ToUtf8(previous.c_str())) : 0;
          long b = c.number ? std::stol(DYX_ToUtf8(key.c_str())) : 0;
          int order = c.number ? (a < b ? -1 : (a > b ? 1 : 0)) : previous.compare(key);
          order = order < 0 ? -1 : (order > 0 ? 1 : 0);
          if (!ascending) order = -order;
          EXPECT_LE(order, 0) << "row " << r;
          if (order == 0) {
            EXPECT_EQ(line > previousLine, ascending) << "row " << r;
          }
        }
        previous = key;
        previousLine = line;
      }
    }
  }
}

TEST_F(LineListenerTest, OnADisplayOfTwiceTheScaleTheColumnsAreTwiceAsWide) {
  // Widths in logical pixels: the time column (90), the CAN id (120) and the least width of
  // the line column (50).
  myApp.CloseView(myLogging.myId);
  PLT_SetTestDisplayScale(2.0);
  ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
  Tick(&myLogging);
  PLT_SetTestDisplayScale(0);
  GOW_VirtualTextList* list = myLogging.List();
  EXPECT_EQ(list->Column(2)->myWidthSpec, 180);
  EXPECT_EQ(list->Column(3)->myWidthSpec, 240);
  EXPECT_EQ(list->Column(0)->myMinimumWidth, 100);
}

TEST_F(LineListenerTest, ACyclicRecordingPollsEveryEightSecondsAndShowsFramesOnlyAfterStop) {
  Press(LoggingView::kButtonLogCyclic);
  ASSERT_EQ(myLogging.Mode(), uint32_t(LoggingModeCyclic));
  Traffic(2);
  TakeSentRequests();
  Control("advance 6000");
  for (int second = 0; second < 7; ++second) {
    PLT_AdvanceTestClock(1000);
    Step();
  }
  EXPECT_EQ(Polls(), 0);
  PLT_AdvanceTestClock(1100);
  Step();
  EXPECT_EQ(Polls(), 1);
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeCyclic));
  EXPECT_EQ(Rows(), 0);
  // Releasing the pressed-down button stops and fetches.
  Press(LoggingView::kButtonLogCyclic);
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeNone));
  EXPECT_GE(Rows(), 4);
}

TEST_F(LineListenerTest, ClosingDuringARecordingDrainsTheModuleAndKeepsTheFrames) {
  Press(LoggingView::kButtonLog);
  Traffic(1);
  Press(LoggingView::kButtonStop);
  int rows = Rows();
  ASSERT_GE(rows, 2);
  Press(LoggingView::kButtonLogCyclic);
  Traffic(1);
  // A cleared list on starting; the earlier frames are gone from it.
  EXPECT_EQ(Rows(), 0);
  size_t records = myLogging.Records().size();
  ASSERT_TRUE(myApp.CloseView(myLogging.myId));
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeNone));
  ASSERT_TRUE(TickUntil(&myLogging, [this] { return !myLogging.IsCommandRunning(); })) << "no end of the drain";
  // The module's log was read: a new recording starts without "already started".
  ASSERT_TRUE(myApp.StartLineLog(false));
  uint32_t count = 0;
  uint8_t* bytes = nullptr;
  ASSERT_TRUE(myApp.ReadLineLog(&count, &bytes));
  DYX_Free(bytes);
  ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
  Step();
  EXPECT_EQ(size_t(Rows()), records);
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeNone));
}

TEST_F(LineListenerTest, StoppingWithoutFramesLeavesSaveDisabled) {
  Press(LoggingView::kButtonLog);
  Press(LoggingView::kButtonStop);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(Enabled(LoggingView::kButtonSave));
}

TEST_F(LineListenerTest, TheSavedFileHoldsTheTitlesAndRowsAsTabSeparatedUtf16) {
  Press(LoggingView::kButtonLog);
  Traffic(2);
  Press(LoggingView::kButtonStop);
  ASSERT_GE(Rows(), 4);
  std::u16string path;
  ASSERT_TRUE(myLogging.SaveLogFile(&path));
  std::string name = DYX_ToUtf8(path.c_str());
  EXPECT_EQ(name.rfind(myExport + "/Line Listener Logs/Line Listener Data - ", 0), 0u) << name;
  std::ifstream file(name, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(uint8_t(raw[0]), 0xFF);
  EXPECT_EQ(uint8_t(raw[1]), 0xFE);
  std::u16string text;
  for (size_t i = 2; i + 1 < raw.size(); i += 2) text.push_back(char16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8));
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(u"\r\n", start)) != std::u16string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size());  // every line ends with CR LF
  ASSERT_EQ(lines.size(), size_t(Rows()) + 1);
  EXPECT_EQ(DYX_ToUtf8(lines[0].c_str()),
            "Line\tTx/Rx\tTime (us)\tCAN ID (hex / dec)\tRTR\tDLC\tData (hex)\tData (text)\tContent");
  std::string first = DYX_ToUtf8(lines[1].c_str());
  EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 8) << first;
  EXPECT_EQ(first.rfind("1\t", 0), 0u) << first;
  EXPECT_NE(first.find("605 / 1541"), std::string::npos) << first;
  // A folder that cannot be made fails the save with the file error.
  std::string blocker = myExport + "/blocked";
  std::ofstream(blocker) << "x";
  myApp.myVeluntSettings.myExportPath.Assign(DYX_FromUtf8(blocker.c_str()).c_str());
  EXPECT_FALSE(myLogging.SaveLogFile());
  EXPECT_NE(DYX_GetLastError(), 0u);
}

// Stop clicked while a status poll waits for its answer is handled when the poll has ended:
// the recording stops and its frames are fetched.
TEST_F(LineListenerTest, AClickWhileACommandRunsIsHandledAtItsEnd) {
  Press(LoggingView::kButtonLogCyclic);
  Traffic(2);
  Control("latency 100");  // on the module's clock, which moves only when told
  TakeSentRequests();
  PLT_AdvanceTestClock(8100);
  Tick(&myLogging);
  ASSERT_TRUE(TickUntil(&myLogging, [] { return SentRequestCount() > 0; }));
  Press(LoggingView::kButtonStop, false);
  Tick(&myLogging);
  EXPECT_TRUE(myLogging.IsCommandRunning());
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeCyclic));
  Control("latency 0");  // the answer comes
  Step();
  EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeNone));
  EXPECT_GE(Rows(), 4);
  EXPECT_TRUE(Enabled(LoggingView::kButtonSave));
}

// Each command of a recording against a module that does not answer it: the view keeps
// ticking while the module is silent, and the plug-in's time-out ends the command with its
// error shown, the recording over. Closed during a fetch, the view asks for no further
// segment and shows nothing.
TEST_F(LineListenerTest, ASilentModuleNeverHoldsTheGuiThread) {
  struct Case {
    const char* what;
    int command;  // the unanswered one
    bool closeDuringIt;
  } const kCases[] = {{"start", 8, false}, {"status poll", 9, false}, {"fetch", 10, false}, {"fetch, closed", 10, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (!myLogging.IsOpen()) {
      ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
      Step();
    }
    if (c.command != 8) {
      Press(LoggingView::kButtonLog);
      ASSERT_EQ(myLogging.Mode(), uint32_t(LoggingModeSingle));
      Traffic(1);
    }
    Control("fault no-reply command " + std::to_string(c.command) + " times 1");
    EXPECT_TRUE(TicksWhileTheModuleIsSilent(&myLogging, [&] {
      if (c.command == 8) Press(LoggingView::kButtonLog, false);
      if (c.command == 9) PLT_AdvanceTestClock(1100);
      if (c.command == 10) Press(LoggingView::kButtonStop, false);
    })) << "the GUI thread waited for the module";
    EXPECT_TRUE(myLogging.IsCommandRunning());
    if (c.closeDuringIt) {
      ASSERT_TRUE(myApp.CloseView(myLogging.myId));
    }
    TimeOut();
    Step();
    Control("fault clear");
    int reads = 0;
    for (const Request& r : TakeSentRequests()) reads += Command(r) == 10;
    EXPECT_EQ(reads, c.command == 10 ? 1 : 0);
    EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), c.closeDuringIt ? 0u : 1u);
    EXPECT_EQ(myLogging.Mode(), uint32_t(LoggingModeNone));
    if (myLogging.IsOpen()) {
      EXPECT_FALSE(Checked(LoggingView::kButtonLog));
      EXPECT_FALSE(Enabled(LoggingView::kButtonStop));
    }
    // The module took the command whose answer was lost: it ends its recording for the next.
    uint32_t count = 0;
    uint8_t* bytes = nullptr;
    myApp.ReadLineLog(&count, &bytes);
    DYX_Free(bytes);
    TakeSentRequests();
  }
}

// A module of the test's own in place of the simulator, for logs the simulator never records.
class LineListenerScriptedTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    EnsureEnglishTable();
    ASSERT_TRUE(myApp.LoadErrorTables());
    ASSERT_TRUE(myApp.RegisterTypes());
    StartWindows();
  }
  void TearDown() override {
    if (myLogging.IsOpen()) myApp.CloseView(myLogging.myId);
    AppTest::TearDown();
  }
  OnlineApplication myApp;
  LoggingView myLogging{&myApp};
};

TEST_F(LineListenerScriptedTest, ALogThatDoesNotParseKeepsTheFramesBeforeTheFault) {
  ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
  // One heartbeat entry, then an entry cut after its header.
  std::vector<uint8_t> log = {0x81, 10, 0, 0, 0, 0x05, 0x07, 0, 0, 0x05, 0x88, 1, 0, 0, 0, 0x85, 0x01, 0, 0, 1, 2};
  {
    ScriptedModule module(&myApp, [&](const std::vector<uint8_t>&) {
      std::vector<uint8_t> reply = {10, 0, 0, 0};
      for (uint8_t b : log) reply.push_back(b);
      return reply;
    });
    // The fetch runs on the view's worker; its end is shown by the view's tick.
    myLogging.StopLogging(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (myLogging.IsCommandRunning() && std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      RIV_View::Tick(&myLogging);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(myLogging.IsCommandRunning());
  }
  auto boxes = PLT_TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);  // the format error
  ASSERT_EQ(myLogging.Records().size(), 1u);
  ASSERT_EQ(myLogging.List()->GetRowCount(), 1);
  EXPECT_NE(DYX_ToUtf8(myLogging.List()->CellText(0, 8)).find("operational"), std::string::npos);
}
