// The connection shared by the host and its workers: every exchange runs on the plug-in's
// executor, and the callers only wait for it. Closing ends every exchange in flight or queued
// at once and every later one before anything is sent; a caller that stops waiting leaves at
// once; only a call that overruns its limit passes the plug-in over, with its reason.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "tests/client/ClientTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  myConnection->Close();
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
  EXPECT_TRUE(TakeSentRequests().empty());
}

// A run of requests handed over at once goes out one after the other, each with its own
// reply; the first that gets no answer ends the run, and the ones after it are not sent.
TEST_F(ModuleConnectionTest, ARunOfRequestsStopsAtTheFirstThatGetsNoAnswer) {
  Control("clock real");
  Control("timeout 50");
  // The second request (the node's 0x2002) gets no reply at all, once.
  Control("fault no-reply object 5 0x2002 0");
  const uint16_t kObjects[] = {0x2001, 0x2002, 0x2003};
  uint8_t requests[3][6];
  uint8_t replies[3][64];
  ModuleConnection::Request run[3];
  for (int i = 0; i < 3; ++i) {
    requests[i][0] = 0x5C;  // 604: upload
    requests[i][1] = 0x02;
    requests[i][2] = 5;
    requests[i][3] = uint8_t(kObjects[i]);
    requests[i][4] = uint8_t(kObjects[i] >> 8);
    requests[i][5] = 0;
    run[i].myData = requests[i];
    run[i].myLength = sizeof requests[i];
    run[i].myReply = replies[i];
    run[i].myRoom = sizeof replies[i];
  }
  TakeSentRequests();
  ModuleResult result = myConnection->ExchangeAll(run, 3);
  EXPECT_EQ(result.myOutcome, ModuleOutcome::NoAnswer);
  EXPECT_TRUE(run[0].myResult.Ok());
  EXPECT_GE(run[0].myCount, 5u);
  EXPECT_EQ(run[1].myResult.myOutcome, ModuleOutcome::NoAnswer);
  EXPECT_EQ(run[2].myResult.myOutcome, ModuleOutcome::NotConnected);
  EXPECT_EQ(run[2].myCount, 0u);
  EXPECT_EQ(TakeSentRequests().size(), 2u);
  // The same run again, answered whole.
  EXPECT_TRUE(myConnection->ExchangeAll(run, 3).Ok());
  for (const ModuleConnection::Request& request : run) EXPECT_TRUE(request.myResult.Ok());
  EXPECT_EQ(TakeSentRequests().size(), 3u);
}

// A plug-in whose send or receive does not come back until released (20 s at most, so that a
// test never hangs), or whose receive answers "nothing yet" at once for ever (a slow module).
struct Plug {
  std::mutex myLock;
  std::condition_variable myWake;
  int myInside = 0;
  int myCalls = 0;
  bool myReleased = false;
  std::thread::id myCaller;

  void Hold() {
    std::unique_lock<std::mutex> lock(myLock);
    ++myInside;
    ++myCalls;
    myCaller = std::this_thread::get_id();
    myWake.notify_all();
    myWake.wait_for(lock, std::chrono::seconds(20), [this] { return myReleased; });
    --myInside;
    myWake.notify_all();
  }
  bool WaitInside() {
    std::unique_lock<std::mutex> lock(myLock);
    return myWake.wait_for(lock, std::chrono::seconds(20), [this] { return myInside > 0; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(myLock);
      myReleased = true;
    }
    myWake.notify_all();
  }
  bool WaitOut() {
    std::unique_lock<std::mutex> lock(myLock);
    return myWake.wait_for(lock, std::chrono::seconds(20), [this] { return myInside == 0; });
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(myLock);
    myInside = 0;
    myCalls = 0;
    myReleased = false;
  }
};
Plug thePlug;

bool AnswerSend(uint32_t, const uint8_t*, uint32_t) { return true; }
bool HoldSend(uint32_t, const uint8_t*, uint32_t) {
  thePlug.Hold();
  return false;
}
bool HoldReceive(uint32_t, uint8_t*, uint32_t* count) {
  thePlug.Hold();
  *count = 0;
  return false;
}
bool NothingYet(uint32_t, uint8_t*, uint32_t* count) {
  {
    std::lock_guard<std::mutex> lock(thePlug.myLock);
    ++thePlug.myCalls;
  }
  *count = 0;
  return true;
}

constexpr uint32_t kLimitMs = 300;

std::shared_ptr<PluginLibrary> HeldPlugin(TEM_SendDataFn send, TEM_ReceiveDataFn receive) {
  thePlug.Reset();
  TEM_ConnectionApi api;
  api.mySendData = send;
  api.myReceiveData = receive;
  return std::make_shared<PluginLibrary>("Connections/p.so", nullptr, api, nullptr);
}

// An exchange on its own thread, with its result and how long its wait took.
struct Waiter {
  Waiter(std::shared_ptr<ModuleConnection> connection, std::stop_token stop = {}) {
    myThread = std::thread([this, connection, stop] {
      uint8_t request[2] = {0x09, 0x00};
      uint8_t reply[8];
      uint32_t count = sizeof reply;
      myResult = connection->Exchange(request, sizeof request, reply, &count, stop);
      myEnded = Clock::now();
      myDone = true;
    });
  }
  ~Waiter() {
    if (myThread.joinable()) myThread.join();
  }
  std::thread myThread;
  std::atomic<bool> myDone{false};
  ModuleResult myResult;
  Clock::time_point myEnded;
};

// Whatever a plug-in does in its send or receive, the thread inside it is the executor's, no
// caller's: closing ends every exchange at once, the one in progress and those queued
// behind it, and does not pass the plug-in over; the call that stays inside past its limit
// does, once, with its entry point as the reason, and the executor's thread alone stays in it.
TEST(ModuleConnectionExecutor, ClosingEndsEveryWaiterAtOnceAndOnlyTheOverrunPassesThePluginOver) {
  struct Case {
    const char* myName;
    TEM_SendDataFn mySend;
    TEM_ReceiveDataFn myReceive;
    const char* myEntryPoint;
  };
  const Case kCases[] = {
      {"stuck in send", HoldSend, HoldReceive, "TEM_SendData"},
      {"stuck in receive", AnswerSend, HoldReceive, "TEM_ReceiveData"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myName);
    std::shared_ptr<PluginLibrary> plugin = HeldPlugin(c.mySend, c.myReceive);
    auto connection = std::make_shared<ModuleConnection>(plugin, plugin->Api(), 1, kLimitMs);
    std::vector<std::unique_ptr<Waiter>> waiters;
    waiters.push_back(std::make_unique<Waiter>(connection));
    ASSERT_TRUE(thePlug.WaitInside());
    EXPECT_NE(thePlug.myCaller, waiters[0]->myThread.get_id());
    // Queued behind the stuck one: more than any fixed number of callers.
    for (int i = 0; i < 12; ++i) waiters.push_back(std::make_unique<Waiter>(connection));
    const Clock::time_point closed = Clock::now();
    connection->Close();
    for (const auto& waiter : waiters) {
      ASSERT_TRUE(WaitFor([&] { return waiter->myDone.load(); }));
      EXPECT_EQ(waiter->myResult.myOutcome, ModuleOutcome::NotConnected);
      EXPECT_LT(waiter->myEnded - closed, std::chrono::milliseconds(kLimitMs));
    }
    EXPECT_FALSE(plugin->IsPassedOver());
    // Only the watchdog passes it over, once its call has run past the limit.
    ASSERT_TRUE(WaitFor([&] { return plugin->Watch(); }));
    EXPECT_EQ(plugin->PassedOverReason(),
              std::string("Connections/p.so: ") + c.myEntryPoint + " did not return within " + std::to_string(kLimitMs) + " ms");
    EXPECT_EQ(PluginExecutor::CallsLeftBehind(), 1);
    // The library's end does not wait for the call; nothing more is called once it returns.
    waiters.clear();
    connection.reset();
    plugin.reset();
    thePlug.Release();
    EXPECT_TRUE(thePlug.WaitOut());
    EXPECT_TRUE(WaitFor([] { return PluginExecutor::CallsLeftBehind() == 0; }));
    EXPECT_EQ(thePlug.myCalls, 1);
  }
}

// A caller that stops waiting leaves at once, whatever the plug-in does, and passes nothing
// over: a plug-in whose calls each return stays in use, and one that is stuck is passed over
// by its own call's limit only.
TEST(ModuleConnectionExecutor, AWaiterThatStopsLeavesAtOnceAndPassesNothingOver) {
  struct Case {
    const char* myName;
    TEM_ReceiveDataFn myReceive;
    bool myStuck;
  };
  const Case kCases[] = {{"slow module", NothingYet, false}, {"stuck receive", HoldReceive, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myName);
    std::shared_ptr<PluginLibrary> plugin = HeldPlugin(AnswerSend, c.myReceive);
    auto connection = std::make_shared<ModuleConnection>(plugin, plugin->Api(), 1, kLimitMs);
    std::stop_source stop;
    auto waiter = std::make_unique<Waiter>(connection, stop.get_token());
    ASSERT_TRUE(WaitFor([] {
      std::lock_guard<std::mutex> lock(thePlug.myLock);
      return thePlug.myCalls > 2 || thePlug.myInside > 0;
    }));
    const Clock::time_point stopped = Clock::now();
    stop.request_stop();
    ASSERT_TRUE(WaitFor([&] { return waiter->myDone.load(); }));
    EXPECT_EQ(waiter->myResult.myOutcome, ModuleOutcome::Cancelled);
    EXPECT_LT(waiter->myEnded - stopped, std::chrono::milliseconds(kLimitMs / 2));
    EXPECT_FALSE(plugin->IsPassedOver());
    if (!c.myStuck) {
      // The executor stops polling the exchange nobody waits for, and the plug-in whose calls
      // each returned stays in use.
      auto calls = [] {
        std::lock_guard<std::mutex> lock(thePlug.myLock);
        return thePlug.myCalls;
      };
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int after = calls();
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * kLimitMs));
      EXPECT_EQ(calls(), after);
      EXPECT_FALSE(plugin->Watch());
      continue;
    }
    EXPECT_TRUE(WaitFor([&] { return plugin->Watch(); }));
    waiter.reset();
    connection.reset();
    plugin.reset();
    thePlug.Release();
    EXPECT_TRUE(thePlug.WaitOut());
  }
}

}  // namespace
