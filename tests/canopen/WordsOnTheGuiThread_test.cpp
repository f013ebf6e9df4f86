// The words of the online workers are made on the GUI thread: the NMT command, the network
// scan and the status passes, and the download and upload with their failures, passed-over
// entries, cancel and lost connection hand the GUI thread what to say, and the lines and
// progress texts it makes of them are those the log always had, in the same order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "tests/canopen/TransferTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

// Turns the word watch on for the calling (GUI) thread while it lives.
class WordWatch {
 public:
  WordWatch() { DYX_WatchWordThreads(true); }
  ~WordWatch() { DYX_WatchWordThreads(false); }
  // A copy's destructor would switch the watch off while the original still lives.
  WordWatch(const WordWatch&) = delete;
  WordWatch& operator=(const WordWatch&) = delete;
};

// Uses the transfer tests' five-node network, since the cases need managers, a refusing node and
// running transfers.
class WordsOnTheGuiThreadTest : public TransferTest {
 protected:
  std::string Text(const char* key) { return Utf8(DYX_GetText(key)); }
  // Stops the status passes at once, so they add no lines to a case that does not ask for them.
  // The ASSERT leaves only this function, not the calling test.
  void Reconnect() {
    ASSERT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
    myApp.myNetworkStatus.Stop();
  }
};

// An expected line: whole, or its beginning when it ends in '*'.
bool LineMatches(const std::string& expected, const std::string& line) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "Node *" accepts any line that begins with "Node ".
  if (!expected.empty() && expected.back() == '*') return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
  return line == expected;
}

// Runs a table of cases against one application. Each case sets its faults, starts its worker
// under the word watch and ticks until the worker has ended. It then checks that no word was made
// off the GUI thread, that exactly the expected lines were added to the log, and what progress
// text came last.
TEST_F(WordsOnTheGuiThreadTest, NoWorkerMakesAWordAndTheLinesStayAsTheyWere) {
  struct Kind {
    const char* myWhat;
    std::function<void()> mySetUp;      // faults and settings
    std::function<bool()> myStart;      // on the GUI thread; true when started
    std::function<bool()> myRunning;    // as the GUI thread sees it, ticking
    std::vector<std::string> myLines;   // logged, in order
    std::string myProgress;             // the progress view's last text; empty: none shown
  };
  const std::string kPassedOverError = Text("LOC_PROGRESS_ERROR");
  auto operationRunning = [this] { return myApp.myStatus.myRunning.load(); };
  auto downloadToNetwork = [this](bool continuing) {
    myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
    myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = continuing;
  };
  const Kind kKinds[] = {
      {"NMT command: the masters and node 0 refuse the request",
       [this] {
         // All three targets refuse, yet one line is expected, for node 0: the refusals by
         // managers 1 and 2 leave no trace in the log.
         for (const char* node : {"1", "2", "0"})
           Control(std::string("fault abort 0x08000022 object ") + node + " 0x1F82 128");
       },
       [this] { return myApp.SetNetworkOperational(); }, [this] { return myApp.IsNmtCommandPending(); },
       {"Node 0: writing object 1F82 sub 80 failed: " + AbortText(0x08000022)}, ""},
      {"network scan: an identity read is refused",
       [this] { Control("fault abort 0x08000000 object 5 0x1018 1"); },
       [this] { return myApp.StartNetworkScan(); }, [this] { return myApp.IsScanRunning(); },
       {"Node 5: reading object 1018 sub 01 failed: " + AbortText(0x08000000), "Network scan finished after *"}, ""},
      {"status pass: an identity read is refused (polling logs nothing)",
       [this] {
         Control("fault abort 0x08000000 object 5 0x1018 1");
         myApp.SetPollingEnabled(true);
         myApp.Tick();  // the merge: the project's nodes are polled
         {
           // The table is shared with the status worker, hence the lock. Clearing the row makes
           // node 5 unknown again, so the pass has to read its identity and meets the fault.
           DYX_LockScope lock(myApp.myNetworkStatus.myTableLock);
           myApp.myNetworkStatus.ClearRow(5);
         }
       },
       [this] {
         myApp.myNetworkStatus.myInterval = 1;
         return myApp.myNetworkStatus.Start(myApp.CurrentConnection());
       },
       [this] {
         DYX_LockScope lock(myApp.myNetworkStatus.myTableLock);
         // Status passes repeat and have no end of their own, so the case counts as over once node
         // 5 is found, and only then asks them to stop.
         if (myApp.myNetworkStatus.myEntries[5].myState != NodeStatusFound) return true;
         myApp.myNetworkStatus.RequestStop();
         return false;
       },
       {}, ""},
      {"download: a node refuses the restore",
       [this] {
         myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
         myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = true;
         Control("fault abort 0x08000020 object 3 0x1011 1");
       },
       [this] { return myApp.StartDownload(); }, operationRunning,
       {"Node 3: writing object 1011 sub 01 failed: " + AbortText(0x08000020)}, Text("LOC_PROGRESS_ERROR")},
      {"download: a refused entry passed over",
       [&] {
         // With continuing on, the refusal is logged and counted and the download goes on to the
         // summary line. The last progress text is still the error text.
         downloadToNetwork(true);
         Control("fault abort 0x06090030 object 5 0x1017 0");
       },
       [this] { return myApp.StartDownload(); }, operationRunning,
       {"Node 5: writing object 1017 sub 00 failed: " + AbortText(0x06090030),
        "Entries refused by their nodes and passed over: 1."},
       kPassedOverError},
      {"upload: a node refuses a read",
       [this] {
         // Settings last from case to case, and the case before switched continuing on.
         myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = false;
         Control("fault abort 0x06010000 object 5 0x2002 0");
       },
       [this] { return myApp.StartUpload(); }, operationRunning,
       {"Node 5: reading object 2002 failed: " + AbortText(0x06010000)}, Text("LOC_PROGRESS_ERROR")},
      {"download: cancelled",
       [&] { downloadToNetwork(false); },
       [this] {
         // True for any request, so the cancel comes right after the first one is sent.
         CancelAfter([](const Request&) { return true; });
         return myApp.StartDownload();
       },
       operationRunning, {Text("LOC_PROGRESS_USERABORT")}, Text("LOC_PROGRESS_USERABORT")},
      {"download: the connection goes half-way",
       [&] {
         downloadToNetwork(false);
         ArmSendGate(20);
       },
       [this] {
         if (!myApp.StartDownload()) return false;
         // The worker is held in the gate while the connection is closed and let go only
         // afterwards. So the loss always falls in the middle of the transfer and does not depend
         // on timing.
         EXPECT_TRUE(WaitForSendGate());
         myApp.Disconnect();
         ReleaseSendGate();
         return true;
       },
       operationRunning, {"Node *", Utf8(myApp.GetErrorText(RIV_LOC_ERR_NOT_CONNECTED, nullptr))},
       Text("LOC_PROGRESS_ERROR")},
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.myWhat);
    // Needed after a case that went offline, so that the table's order can change freely.
    if (!myApp.IsOnline()) Reconnect();
    // Undoes what an earlier case may have changed, so each case starts with all nodes found.
    for (CanOpenDevice* device : myApp.myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_FOUND;
    kind.mySetUp();
    // Log and progress calls pile up over the cases; these counts mark where this case's own part
    // begins.
    size_t logBefore = LogLines().size();
    size_t progressBefore = myApp.myFakeViews.ProgressCalls().size();
    std::vector<std::string> offThread;
    {
      WordWatch watch;
      ASSERT_TRUE(kind.myStart()) << std::hex << DYX_GetLastError();
      // Ticking inside the wait matters: the GUI thread makes the words from what the worker hands
      // over, and some cases end only through what a tick sees.
      EXPECT_TRUE(WaitFor([&] {
        myApp.Tick();
        return !kind.myRunning();
      })) << "the worker never ended";
      // Both workers are finished before the last ticks, so nothing new can arrive while these
      // deliver what is still waiting.
      myApp.myNetworkStatus.Stop();
      myApp.myWorker.Join();
      for (int i = 0; i < 3; ++i) myApp.Tick();
      // Taken while the watch is still on; its destructor runs at the end of this block.
      offThread = DYX_TakeWordsOffThread();
    }
    EXPECT_TRUE(offThread.empty()) << ::testing::PrintToString(offThread);
    std::vector<std::string> log = LogLines();
    std::vector<std::string> lines(log.begin() + std::ptrdiff_t(logBefore), log.end());
    // Comparing the sizes first keeps the loop from indexing past the expected lines.
    bool match = lines.size() == kind.myLines.size();
    for (size_t i = 0; match && i < lines.size(); ++i) match = LineMatches(kind.myLines[i], lines[i]);
    EXPECT_TRUE(match) << ::testing::PrintToString(lines);
    std::vector<FakeViews::Progress> progress = myApp.myFakeViews.ProgressCalls();
    // An empty text asks for more than no final message: no progress call at all may have been
    // added.
    if (kind.myProgress.empty()) {
      EXPECT_EQ(progress.size(), progressBefore);
    } else {
      ASSERT_GT(progress.size(), progressBefore);
      EXPECT_EQ(Utf8(progress.back().myText), kind.myProgress);
      EXPECT_TRUE(progress.back().myDone);
    }
    // Clears faults and gate, which would otherwise reach into the next case.
    Control("fault clear");
    ArmSendGate(0);
  }
}

}  // namespace
