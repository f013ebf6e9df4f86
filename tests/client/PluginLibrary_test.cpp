// The calls into a plug-in: on its own thread, one at a time and in order, each waited for
// at most its time. One that outruns it passes the plug-in over: nothing more is called in
// it and it is never unloaded; otherwise the library goes when the last holder lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/PluginLibrary.h"
#include "tests/support/WaitFor.h"

namespace {

// A call that does not return until released (20 s at most, so a test never hangs).
struct Hold {
  std::mutex myLock;
  std::condition_variable myWake;
  bool myEntered = false;
  bool myReleased = false;

  void Wait() {
    std::unique_lock<std::mutex> lock(myLock);
    myEntered = true;
    myWake.notify_all();
    myWake.wait_for(lock, std::chrono::seconds(20), [this] { return myReleased; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(myLock);
    return myWake.wait_for(lock, std::chrono::seconds(20), [this] { return myEntered; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(myLock);
      myReleased = true;
    }
    myWake.notify_all();
  }
};

int theModule = 0;

class PluginLibraryTest : public ::testing::Test {
 protected:
  std::shared_ptr<PluginLibrary> Make() {
    return std::make_shared<PluginLibrary>("Connections/p.so", &theModule, TEM_ConnectionApi(),
                                           [this](void* module) {
                                             EXPECT_EQ(module, &theModule);
                                             ++myUnloads;
                                           });
  }
  std::shared_ptr<std::atomic<int>> myCounter = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> myUnloads{0};
};

TEST_F(PluginLibraryTest, CallsRunInOrderOnThePluginsThreadAndTheLibraryGoesWithItsLastHolder) {
  std::shared_ptr<PluginLibrary> plugin = Make();
  std::vector<int> order;
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id callee;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(plugin->Call("TEM_UpdateConnection", 5000, [&, i] {
      order.push_back(i);
      callee = std::this_thread::get_id();
    }), PluginCallEnd::Returned);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(callee, caller);
  std::shared_ptr<PluginLibrary> holder = plugin;  // a worker's connection
  plugin.reset();
  EXPECT_EQ(myUnloads.load(), 0);
  holder.reset();
  EXPECT_EQ(myUnloads.load(), 1);
}

TEST_F(PluginLibraryTest, ACallThatOutrunsItsTimePassesThePluginOverForGood) {
  auto hold = std::make_shared<Hold>();
  {
    std::shared_ptr<PluginLibrary> plugin = Make();
    EXPECT_EQ(plugin->Call("TEM_SelectLanguage", 100, [hold] { hold->Wait(); }), PluginCallEnd::Overran);
    EXPECT_TRUE(plugin->IsPassedOver());
    EXPECT_EQ(plugin->PassedOverReason(), "Connections/p.so: TEM_SelectLanguage did not return within 100 ms");
    // Nothing more is called in it.
    auto counter = myCounter;
    EXPECT_EQ(plugin->Call("TEM_GetConnectionData", 100, [counter] { ++*counter; }), PluginCallEnd::PassedOver);
    EXPECT_EQ(plugin->Post("TEM_UpdateConnection", 100, [counter] { ++*counter; }), PluginCallEnd::PassedOver);
  }
  // Its call may still run in it: the library stays loaded.
  EXPECT_EQ(myUnloads.load(), 0);
  hold->Release();
  EXPECT_EQ(myCounter->load(), 0);
}

TEST_F(PluginLibraryTest, ACallQueuedBehindALongOneIsDroppedWithoutPassingThePluginOver) {
  std::shared_ptr<PluginLibrary> plugin = Make();
  auto hold = std::make_shared<Hold>();
  std::thread opener([&] {
    EXPECT_EQ(plugin->Call("TEM_OpenConnection", 20000, [hold] { hold->Wait(); }), PluginCallEnd::Returned);
  });
  ASSERT_TRUE(hold->WaitEntered());
  auto counter = myCounter;
  EXPECT_EQ(plugin->Call("TEM_GetConnectionErrorString", 50, [counter] { ++*counter; }), PluginCallEnd::Busy);
  EXPECT_FALSE(plugin->IsPassedOver());
  hold->Release();
  opener.join();
  // The dropped call never runs; the next one does.
  EXPECT_EQ(plugin->Call("TEM_GetConnectionErrorString", 5000, [counter] { *counter += 10; }),
            PluginCallEnd::Returned);
  EXPECT_EQ(myCounter->load(), 10);
}

TEST_F(PluginLibraryTest, APostedCallIsNeverWaitedForAndOneThatOutrunsItsTimeIsSeenByTheNext) {
  std::shared_ptr<PluginLibrary> plugin = Make();
  auto hold = std::make_shared<Hold>();
  EXPECT_EQ(plugin->Post("TEM_UpdateConnection", 100, [hold] { hold->Wait(); }), PluginCallEnd::Returned);
  ASSERT_TRUE(hold->WaitEntered());
  EXPECT_EQ(plugin->Post("TEM_UpdateConnection", 100, [] {}), PluginCallEnd::Busy);
  EXPECT_TRUE(WaitFor([&] { return plugin->Post("TEM_UpdateConnection", 100, [] {}) == PluginCallEnd::Overran; }));
  EXPECT_EQ(plugin->PassedOverReason(), "Connections/p.so: TEM_UpdateConnection did not return within 100 ms");
  plugin.reset();
  EXPECT_EQ(myUnloads.load(), 0);
  hold->Release();
}

}  // namespace
