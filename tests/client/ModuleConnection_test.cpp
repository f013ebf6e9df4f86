// The connection shared by the host and its workers: closing it ends an exchange in flight
// at its next poll and every later one before anything is sent, and tells whether a thread
// stayed inside the plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

}  // namespace
