// The end of a view's module job begins, and its work ends one plug-in call limit later and a
// fraction of a millisecond either side of it (the module answers then), over and over: the
// job's end always comes back, and a job that ended delivers its output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "canopen/ModuleJob.h"
#include "tests/canopen/OnlineTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;

class ModuleJobEndTest : public ScriptedModuleTest {};

// One read of an 8-bit object, answered by the scripted module when the test says.
int ReadOnce(const ModuleClient& client) {
  uint8_t value = 0;
  ModuleResult result = client.ReadObjectValue(5, 0x2001, 0, 8, &value);
  return result.Ok() ? value : -1;
}

TEST_F(ModuleJobEndTest, AJobsEndNeverHangsWhenItsWorkEndsAtTheCallLimit) {
  constexpr auto kLimit = std::chrono::milliseconds(3);
  constexpr int kRounds = 8;
  myApp.myPluginCallTimeoutMs = uint32_t(kLimit.count());
  std::atomic<int64_t> answerAt{0};  // steady clock ticks
  ScriptedModule module(&myApp, [&](const std::vector<uint8_t>&) {
    std::this_thread::sleep_until(Clock::time_point(Clock::duration(answerAt.load())));
    return std::vector<uint8_t>{0x5C, 0x02, 0x00, 0x00, 0x00, 42};
  });
  // Every 20 us from 300 us before the limit to 300 us after it.
  for (int offsetUs = -300; offsetUs <= 300; offsetUs += 20) {
    SCOPED_TRACE(offsetUs);
    for (int round = 0; round < kRounds; ++round) {
      auto job = std::make_unique<ModuleJob<int>>(&myApp);
      const Clock::time_point started = Clock::now();
      answerAt = (started + 2 * kLimit + std::chrono::microseconds(offsetUs)).time_since_epoch().count();
      ASSERT_TRUE(job->Start("ObjectAccess", ReadOnce));
      std::this_thread::sleep_until(started + kLimit);
      // Every other round the tick takes the end first when it has come; then the job goes.
      if (round % 2) {
        int output = 0;
        if (job->TakeEnd(&output)) {
          EXPECT_EQ(output, 42);
        }
      }
      // The job's end, on a thread of its own so that a hang fails the test instead of the run.
      auto ended = std::make_shared<std::promise<void>>();
      std::future<void> done = ended->get_future();
      std::thread end([&job, ended] {
        job.reset();
        ended->set_value();
      });
      if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the job's end never came back (round " << round << ")";
        end.detach();
        ModuleJob<int>* running = job.release();  // its end still runs: not freed under it
        (void)running;
        return;
      }
      end.join();
    }
  }
  // A job that ended delivers its output.
  answerAt = Clock::now().time_since_epoch().count();
  ModuleJob<int> job(&myApp);
  ASSERT_TRUE(job.Start("ObjectAccess", ReadOnce));
  int output = 0;
  ASSERT_TRUE(WaitFor([&] { return job.TakeEnd(&output); }));
  EXPECT_EQ(output, 42);
}

}  // namespace
