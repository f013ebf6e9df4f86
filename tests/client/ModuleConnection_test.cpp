// The connection shared by the host and its workers: closing it ends an exchange in flight
// at its next poll and every later one before anything is sent, and tells whether a thread
// stayed inside the plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/DYX_Thread.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

class ModuleConnectionTest : public ClientTest {};

TEST_F(ModuleConnectionTest, ClosingEndsAnExchangeInFlightAndEverySendAfterIt) {
  // The module never answers, and its time-out never comes on the manual clock: only the
  // close ends the wait.
  Control("fault no-reply command 604 times 0");
  std::atomic<bool> ended{false};
  ModuleResult result;
  std::thread worker([&] {
    uint8_t value = 0;
    result = myClient.ReadObjectValue(5, 0x2001, 0, 8, &value);
    ended = true;
  });
  ASSERT_TRUE(WaitFor([&] { return !TakeSentRequests().empty(); }));
  EXPECT_TRUE(myConnection->Close(5000));  // nobody stays inside the plug-in
  EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
  worker.join();
  EXPECT_EQ(result.myOutcome, ModuleOutcome::NotConnected);
  EXPECT_FALSE(myConnection->IsOpen());
  // Nothing more reaches the module over it.
  Control("fault clear");
  uint8_t request[2] = {0x09, 0x00};
  EXPECT_EQ(myConnection->Send(request, sizeof request).myOutcome, ModuleOutcome::NotConnected);
  uint32_t count = 8;
  uint8_t reply[8];
  EXPECT_EQ(myConnection->Receive(reply, &count).myOutcome, ModuleOutcome::NotConnected);
  EXPECT_EQ(count, 0u);
}

// A plug-in whose receive does not come back until released.
std::mutex theHoldLock;
std::condition_variable theHoldWake;
bool theHeld = false;
bool theReleased = false;

bool HeldSend(uint32_t, const uint8_t*, uint32_t) { return true; }
bool HeldReceive(uint32_t, uint8_t*, uint32_t* count) {
  std::unique_lock<std::mutex> lock(theHoldLock);
  theHeld = true;
  theHoldWake.notify_all();
  theHoldWake.wait_for(lock, std::chrono::seconds(20), [] { return theReleased; });
  *count = 0;
  return true;
}

// A thread that stays inside the plug-in past the close's wait is left behind: the close
// says so, and when the plug-in lets it go it comes back no further than the connection, so
// that it touches nothing its owner may have freed meanwhile.
TEST(ModuleConnectionHold, AThreadThatStaysInsideThePluginIsLeftBehindByTheClose) {
  TEM_ConnectionApi api;
  api.mySendData = HeldSend;
  api.myReceiveData = HeldReceive;
  auto connection = std::make_shared<ModuleConnection>(nullptr, api, 1);
  std::atomic<bool> returned{false};
  std::thread worker([connection, &returned] {
    uint8_t reply[8];
    uint32_t length = sizeof reply;
    uint8_t request[2] = {0x09, 0x00};
    ModuleClient(connection).Transaction(request, sizeof request, reply, &length);
    returned = true;
  });
  {
    std::unique_lock<std::mutex> lock(theHoldLock);
    ASSERT_TRUE(theHoldWake.wait_for(lock, std::chrono::seconds(20), [] { return theHeld; }));
  }
  EXPECT_FALSE(connection->Close(50));
  EXPECT_STREQ(connection->EntryPointInside(), "TEM_ReceiveData");
  EXPECT_TRUE(DYX_IsThreadLeftBehind(worker.get_id()));
  {
    std::lock_guard<std::mutex> lock(theHoldLock);
    theReleased = true;
  }
  theHoldWake.notify_all();
  // It has left the plug-in once nobody is inside, and parks on its way out.
  EXPECT_TRUE(WaitFor([&] { return connection->Close(50); }));
  EXPECT_FALSE(returned.load());
  worker.detach();
}

// A plug-in whose receive holds every caller until released, counting those it holds.
struct Holder {
  std::mutex myLock;
  std::condition_variable myWake;
  int myHeld = 0;
  bool myReleased = false;
};
Holder theHolder;

bool HoldingReceive(uint32_t, uint8_t*, uint32_t* count) {
  std::unique_lock<std::mutex> lock(theHolder.myLock);
  ++theHolder.myHeld;
  theHolder.myWake.notify_all();
  theHolder.myWake.wait_for(lock, std::chrono::seconds(20), [] { return theHolder.myReleased; });
  --theHolder.myHeld;
  *count = 0;
  return true;
}

// Any number of threads may be inside the plug-in at once, also more than the connection
// keeps track of without taking a lock: the close waits for every one of them, and leaves
// behind every one that stays inside past its wait.
TEST(ModuleConnectionHold, TheCloseWaitsForEveryThreadInsideAndLeavesBehindThoseThatStay) {
  struct Case {
    int myThreads;
    bool myComeBackInTime;
  };
  const Case kCases[] = {{1, true}, {8, true}, {13, true}, {1, false}, {8, false}, {13, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.myThreads << " threads, back in time: " << c.myComeBackInTime);
    {
      std::lock_guard<std::mutex> lock(theHolder.myLock);
      theHolder.myReleased = false;
    }
    TEM_ConnectionApi api;
    api.mySendData = HeldSend;
    api.myReceiveData = HoldingReceive;
    auto connection = std::make_shared<ModuleConnection>(nullptr, api, 1);
    std::atomic<int> notConnected{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < c.myThreads; ++i)
      threads.emplace_back([connection, &notConnected] {
        uint8_t reply[8];
        uint32_t count = sizeof reply;
        if (connection->Receive(reply, &count).myOutcome == ModuleOutcome::NotConnected) ++notConnected;
      });
    {
      std::unique_lock<std::mutex> lock(theHolder.myLock);
      ASSERT_TRUE(theHolder.myWake.wait_for(lock, std::chrono::seconds(20),
                                            [&] { return theHolder.myHeld == c.myThreads; }));
    }
    auto release = [] {
      {
        std::lock_guard<std::mutex> lock(theHolder.myLock);
        theHolder.myReleased = true;
      }
      theHolder.myWake.notify_all();
    };
    if (c.myComeBackInTime) {
      // Let go once the close has begun: it waits until the last one is out.
      std::thread releaser([connection, release] {
        WaitFor([&] { return !connection->IsOpen(); });
        release();
      });
      EXPECT_TRUE(connection->Close(20000));
      releaser.join();
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(notConnected.load(), c.myThreads);
      continue;
    }
    EXPECT_FALSE(connection->Close(50));
    EXPECT_STREQ(connection->EntryPointInside(), "TEM_ReceiveData");
    for (const std::thread& thread : threads) EXPECT_TRUE(DYX_IsThreadLeftBehind(thread.get_id()));
    release();
    // Each comes back out of the plug-in and parks there.
    EXPECT_TRUE(WaitFor([&] { return connection->Close(50); }));
    EXPECT_EQ(notConnected.load(), 0);
    for (std::thread& thread : threads) thread.detach();
  }
}

}  // namespace
