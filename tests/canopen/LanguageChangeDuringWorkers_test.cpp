// A language change while a worker words its failure: every OK of the options view loads the
// language tables again, while the NMT command's worker, the network scan and the download
// and upload look texts up for their failure lines and their end (the cancel). Each line
// logged is whole, in the language before the change or the one after it, and so is the
// progress view's end text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "tests/canopen/LanguageSwitch.h"
#include "tests/canopen/TransferTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

// One kind of worker that fails: the faults that make it fail, how it is started, and
// whether it is still running as the GUI thread sees it.
struct WorkerKind {
  const char* myWhat;
  std::vector<std::string> myFaults;
  std::function<bool()> myStart;
  std::function<bool()> myRunning;
  bool myShowsProgress;  // a download or upload: its end is shown in the progress view
  size_t myEndLines;     // lines the GUI thread logs after the worker's (the scan's summary)
};

// What a run of a kind left: the lines logged meanwhile and the last progress text.
struct RunResult {
  std::vector<std::string> myLines;
  std::string myProgress;
};

class LanguageChangeDuringWorkersTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    myLanguages.Install(&myApp);
  }
  void TearDown() override {
    myLanguages.Remove();
    TransferTest::TearDown();
  }

  // Runs the kind to its end; with change, the GUI thread changes the language again and
  // again meanwhile, ticking between, as the user clicking OK in the options view would.
  RunResult Run(const WorkerKind& kind, bool change) {
    for (const std::string& fault : kind.myFaults) Control(fault);
    for (CanOpenDevice* device : myApp.myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_FOUND;
    size_t logBefore = LogLines().size();
    size_t progressBefore = myApp.myFakeViews.ProgressCalls().size();
    EXPECT_TRUE(kind.myStart()) << std::hex << DYX_GetLastError();
    auto running = [&] {
      if (!kind.myShowsProgress) return kind.myRunning();
      std::vector<FakeViews::Progress> progress = myApp.myFakeViews.ProgressCalls();
      return progress.size() == progressBefore || !progress.back().myDone;
    };
    auto tick = [this] { myApp.Tick(); };
    if (change) {
      EXPECT_TRUE(myLanguages.ChangeWhile(running, tick)) << "the worker never ended";
    } else {
      EXPECT_TRUE(WaitFor([&] {
        tick();
        return !running();
      })) << "the worker never ended";
    }
    if (kind.myShowsProgress) myApp.WaitForWorkerEnd();
    for (int i = 0; i < 3; ++i) tick();  // lines queued by the end's tick
    Control("fault clear");
    RunResult result;
    std::vector<std::string> log = LogLines();
    result.myLines.assign(log.begin() + std::ptrdiff_t(logBefore), log.end());
    EXPECT_GE(result.myLines.size(), kind.myEndLines);
    result.myLines.resize(result.myLines.size() - std::min(result.myLines.size(), kind.myEndLines));
    if (kind.myShowsProgress) result.myProgress = LastProgress();
    return result;
  }

  LanguageSwitch myLanguages;
};

TEST_F(LanguageChangeDuringWorkersTest, EachFailureLineIsWholeInOneLanguage) {
  const WorkerKind kKinds[] = {
      {"NMT command: the master and node 0 refuse the request",
       {"fault abort 0x08000022 object 1 0x1F82 128", "fault abort 0x08000022 object 2 0x1F82 128",
        "fault abort 0x08000022 object 0 0x1F82 128"},
       [this] { return myApp.SetNetworkOperational(); }, [this] { return myApp.IsNmtCommandPending(); }, false, 0},
      {"network scan: an identity read is refused",
       {"fault abort 0x08000000 object 5 0x1018 1"},
       [this] { return myApp.StartNetworkScan(); }, [this] { return myApp.IsScanRunning(); }, false, 1},
      {"download: a node refuses the restore",
       {"fault abort 0x08000020 object 3 0x1011 1"},
       [this] { return myApp.StartDownload(); }, nullptr, true, 0},
      {"upload: a node refuses a read",
       {"fault abort 0x06010000 object 5 0x2002 0"},
       [this] { return myApp.StartUpload(); }, nullptr, true, 0},
      {"download: cancelled, its end logs the cancel",
       {},
       [this] {
         CancelAfter([](const Request&) { return true; });
         return myApp.StartDownload();
       },
       nullptr, true, 0},
  };
  constexpr int kRounds = 8;
  for (const WorkerKind& kind : kKinds) {
    SCOPED_TRACE(kind.myWhat);
    // The run's lines in each language, without a change.
    myLanguages.Set(LanguageSwitch::kEnglish);
    RunResult english = Run(kind, false);
    myLanguages.Set(LanguageSwitch::kOther);
    RunResult other = Run(kind, false);
    ASSERT_EQ(english.myLines.size(), 1u);
    ASSERT_EQ(other.myLines.size(), 1u);
    ASSERT_NE(english.myLines[0], other.myLines[0]);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      RunResult changed = Run(kind, true);
        ASSERT_EQ(changed.myLines.size(), 1u);
      EXPECT_TRUE(changed.myLines[0] == english.myLines[0] || changed.myLines[0] == other.myLines[0])
          << changed.myLines[0];
      EXPECT_TRUE(changed.myProgress == english.myProgress || changed.myProgress == other.myProgress)
          << changed.myProgress;
    }
  }
}

}  // namespace
