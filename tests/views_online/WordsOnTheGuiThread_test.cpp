// The words of the views' module work are made on the GUI thread: an object access read or
// write and a Line Listener command that fail hand the GUI thread their failure, and the
// lines it logs are those the log always had.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "canopen/ModuleReport.h"
#include "tests/views_online/OnlineViewsFixture.h"

namespace {

class WordsOfTheViewsTest : public OnlineViewsTest {
 protected:
  std::string ErrorLine(const std::string& text) { return Utf8(DYX_GetText("LOC_ERROR")) + ": " + text; }
  // The object access view open at node 5's object 0x2002.
  void OpenAtObject() { OpenAccessAtObject(); }
  void OpenLogging() {
    if (myLogging.IsOpen()) return;
    ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
    Tick(&myLogging);
  }
};

TEST_F(WordsOfTheViewsTest, NoJobMakesAWordAndTheLinesStayAsTheyWere) {
  struct Kind {
    const char* myWhat;
    std::function<void()> mySetUp;   // the view open, the fault set
    std::function<bool()> myStart;   // on the GUI thread
    RIV_View* myView;
    std::function<bool()> myRunning;
    std::vector<std::string> myLines;
    size_t myBoxes;                  // error boxes shown
  };
  ObjectAccessPanel& panel = myAccess.myObjectAccess;
  const Kind kKinds[] = {
      {"object access: a refused write",
       [&] {
         OpenAtObject();
         Control("fault abort 0x06090030 object 5 0x2002 0");
         DYX_WCopy(panel.myValueText, 256, u"5");
       },
       [&] { return panel.WriteValue(); }, &myAccess, [&] { return panel.IsTransferRunning(); },
       {"Node 5: writing object 2002 sub 00 failed: " + AbortText(0x06090030)}, 0},
      {"object access: a refused read",
       [&] {
         OpenAtObject();
         Control("fault abort 0x06010000 object 5 0x2002 0");
       },
       [&] { return panel.ReadValue(); }, &myAccess, [&] { return panel.IsTransferRunning(); },
       {ErrorLine(AbortText(0x06010000))}, 1},
      {"Line Listener: the module refuses the start",
       [&] {
         OpenLogging();
         Control("fault error 601 command 8 times 1");
       },
       [&] {
         myLogging.StartLogging(LoggingModeSingle);
         return myLogging.IsCommandRunning();
       },
       &myLogging, [&] { return myLogging.IsCommandRunning(); },
       {ErrorLine(Utf8(myApp.GetErrorText(QmodModuleErrorToApplicationError(601), nullptr)))}, 1},
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.myWhat);
    kind.mySetUp();
    PLT_TakeMessageBoxRecords();
    size_t logBefore = LogLines().size();
    DYX_WatchWordThreads(true);
    EXPECT_TRUE(kind.myStart()) << std::hex << DYX_GetLastError();
    EXPECT_TRUE(TickUntil(kind.myView, [&] { return !kind.myRunning(); })) << "the job never ended";
    Tick(kind.myView);
    std::vector<std::string> offThread = DYX_TakeWordsOffThread();
    DYX_WatchWordThreads(false);
    EXPECT_TRUE(offThread.empty()) << ::testing::PrintToString(offThread);
    std::vector<std::string> log = LogLines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(logBefore), log.end()), kind.myLines);
    EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), kind.myBoxes);
    Control("fault clear");
  }
}

}  // namespace
