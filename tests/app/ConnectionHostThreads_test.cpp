// The plug-in host shared by threads: workers exchanging requests one at a time (the
// plug-in's executor makes the calls) while the GUI thread ticks the plug-in and looks up
// its error texts, and error texts looked up while the GUI thread switches plug-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/ConnectionHostFixture.h"
#include "tests/support/WaitFor.h"

namespace {

class ConnectionHostThreads : public ConnectionHostTest {};

TEST_F(ConnectionHostThreads, ExchangesOfSeveralWorkersStayWholeWhileTheGuiThreadTicks) {
  constexpr int kWorkers = 4;
  constexpr int kExchanges = 50;
  TestPluginState* a = InstallHeld("A");
  a->myReplyDelay = std::chrono::microseconds(200);
  a->myPollBlock = std::chrono::microseconds(100);
  ASSERT_TRUE(ListSelectConnect("A"));

  std::mutex moduleLock;  // a send and its receive together, as one exchange
  std::atomic<int> wrong{0};
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kExchanges; ++i) {
        uint8_t request[3] = {uint8_t(w * kExchanges + i), 1, 2};
        uint8_t reply[16];
        uint32_t count = sizeof reply;
        std::lock_guard<std::mutex> lock(moduleLock);
        if (!SendData(&myApp, request, sizeof request) || !ReceiveData(&myApp, reply, &count) || count != 4 ||
            reply[0] != request[0] || reply[3] != uint8_t(request[0] + 3))
          ++wrong;
      }
      --running;
    });
  }
  const bool ended = WaitFor([&] {
    myApp.UpdateConnection();
    EXPECT_EQ(std::u16string(myApp.GetErrorText(0x20000001u, nullptr)), u"The test plug-in refused.");
    return running.load() == 0;
  });
  // Joining a worker that never ends would hang the run; left joinable, it ends the program.
  ASSERT_TRUE(ended) << running.load() << " workers never finished their exchanges";
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  myApp.Disconnect();
}

TEST_F(ConnectionHostThreads, ErrorTextsLookedUpWhilePluginsAreSwitched) {
  InstallHeld("A");
  InstallHeld("B");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::u16string text = myApp.GetErrorText(0x20000001u, nullptr);
      // The plug-in's text, or the unknown-error text while none is loaded.
      if (text.empty()) ADD_FAILURE() << "an empty text";
      ++lookups;
    }
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(myApp.SelectConnection(i % 2 ? "A" : "B"));
  EXPECT_TRUE(WaitFor([&] { return lookups.load() >= 100; }));
  done = true;
  reader.join();
}

}  // namespace
