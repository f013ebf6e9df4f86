// The words a worker hands over reach the log and the progress view in the order handed
// over, every percent step included: a progress text queued when it changes, its steps
// recorded without a lock in between, log lines among them, and more steps than the GUI
// thread takes between two deliveries.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "canopen/ApplicationViews.h"
#include "canopen/ProgressSteps.h"
#include "core/DYX_Text.h"
#include "tests/canopen/ShellStubApplication.h"

namespace {

// Records the log lines and progress calls as one sequence.
class SequenceViews : public ApplicationViews {
 public:
  void AddLogMessage(const char16_t* line) override { Add("log " + DYX_ToUtf8(line)); }
  void RefreshCurrentTab(bool) override {}
  void RefillObjectAccessTree() override {}
  void RefreshCatalog() override {}
  void OnOnlineStateChanged() override {}
  void RepaintNetwork() override {}
  void SetProgress(const char16_t* text, int32_t percent, bool done) override {
    Add("progress " + DYX_ToUtf8(text) + " " + std::to_string(percent) + (done ? " done" : ""));
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(myLock);
    return myCalls;
  }

 private:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(myLock);
    myCalls.push_back(std::move(call));
  }
  std::mutex myLock;
  std::vector<std::string> myCalls;
};

// Keys no language table has: their words are the keys themselves.
const char* const kTextKeys[] = {"TEST_STEP_TEXT_A", "TEST_STEP_TEXT_B", "TEST_STEP_TEXT_C"};

TEST(WorkerWordsOrder, EveryStepTextAndLineIsDeliveredInTheOrderHandedOver) {
  struct Case {
    const char* myWhat;
    int myTexts;
    int mySteps;         // per text
    bool myDelivering;   // the GUI thread delivers while the worker runs, else once at its end
  };
  const Case kCases[] = {
      {"few steps, delivered as they come", 6, 40, true},
      {"few steps, delivered at the end", 6, 40, false},
      {"more steps than are kept between two deliveries", 2, 3000, false},
      {"many steps, delivered as they come", 3, 3000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    ShellStubApplication app;
    SequenceViews views;
    app.myViews = &views;
    std::vector<std::string> expected;
    for (int t = 0; t < c.myTexts; ++t) {
      const std::string key = kTextKeys[t % 3];
      for (int p = 0; p <= c.mySteps; ++p) {
        expected.push_back("progress " + key + " " + std::to_string(p));
        if (p % 7 == 3) expected.push_back("log TEST_STEP_LINE");
      }
    }
    expected.push_back("progress TEST_STEP_END 100 done");
    std::atomic<bool> ended{false};
    std::thread worker([&] {
      for (int t = 0; t < c.myTexts; ++t) {
        // The worker keeps its text as the download does, and hands it over at every step.
        WorkerWords text = WorkerWords::Of(kTextKeys[t % 3], {u"node"}, WorkerWords::Otherwise::Key);
        for (int p = 0; p <= c.mySteps; ++p) {
          app.ShowProgress(text, p, false);
          if (p % 7 == 3) app.LogWords(WorkerWords::Of("TEST_STEP_LINE", {}, WorkerWords::Otherwise::Key));
        }
      }
      app.ShowProgress(WorkerWords::Of("TEST_STEP_END", {}, WorkerWords::Otherwise::Key), 100, true);
      ended = true;
    });
    while (c.myDelivering && !ended.load()) app.DeliverWords();
    worker.join();
    app.DeliverWords();
    EXPECT_EQ(views.Calls(), expected);
    app.myViews = nullptr;
  }
}

// A step is recorded without its text only for the text queued last, still running.
TEST(ProgressSteps, AStepIsRecordedOnlyForTheProgressTextQueuedLast) {
  const WorkerWords kept = WorkerWords::Of("TEST_STEP_TEXT_A", {u"5"});
  struct Case {
    const char* myWhat;
    WorkerWords myStep;
    bool myDone;          // the kept text ended its operation
    bool myOtherQueued;   // another text was numbered after it
    bool myRecorded;
  };
  WorkerWords withError = kept;
  withError.myWithError = true;
  const Case kCases[] = {
      {"the same text", WorkerWords::Of("TEST_STEP_TEXT_A", {u"5"}), false, false, true},
      {"another argument", WorkerWords::Of("TEST_STEP_TEXT_A", {u"6"}), false, false, false},
      {"another key", WorkerWords::Of("TEST_STEP_TEXT_B", {u"5"}), false, false, false},
      {"what to show otherwise differs", WorkerWords::Of("TEST_STEP_TEXT_A", {u"5"}, WorkerWords::Otherwise::Key),
       false, false, false},
      {"a text with an error", withError, false, false, false},
      {"the kept text was done", WorkerWords::Of("TEST_STEP_TEXT_A", {u"5"}), true, false, false},
      {"another text numbered since", WorkerWords::Of("TEST_STEP_TEXT_A", {u"5"}), false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    ProgressSteps steps;
    EXPECT_FALSE(steps.Record(kept, 1)) << "nothing queued yet";
    steps.Keep(kept, steps.Number(), c.myDone);
    if (c.myOtherQueued) steps.Number();
    EXPECT_EQ(steps.Record(c.myStep, 2), c.myRecorded);
    EXPECT_EQ(steps.Recorded(), c.myRecorded ? 1u : 0u);
  }
}

}  // namespace
