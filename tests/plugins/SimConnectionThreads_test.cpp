// The transport under the host's threading: two threads exchanging under the host's
// module lock while the GUI thread's update runs beside them (run under ThreadSanitizer).
#include <atomic>
#include <mutex>
#include <thread>

#include "SimConnectionTest.h"

TEST_F(SimConnectionTest, ThreadsExchangeWhileUpdateRuns) {
  ASSERT_TRUE(connection.Control("clock real"));
  ASSERT_TRUE(connection.Control("latency 0"));
  fake->values[{1, 0x2000, 0}] = {0x11, 0x11, 0x11, 0x11};
  fake->values[{2, 0x2000, 0}] = {0x22, 0x22, 0x22, 0x22};
  std::mutex moduleLock;  // the host's: one exchange at a time
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  auto worker = [&](uint8_t node) {
    const uint8_t request[] = {0x5C, 0x02, node, 0x00, 0x20, 0x00};
    for (int i = 0; i < 500; ++i) {
      std::lock_guard lock(moduleLock);
      uint32_t err = 0;
      if (!connection.Send(handle, request, sizeof(request), &err)) {
        ++failures;
        continue;
      }
      uint8_t reply[1024];
      uint32_t count = 0;
      do {
        count = sizeof(reply);
        if (!connection.Receive(handle, reply, &count, &err)) break;
      } while (count == 0);
      if (count != 9 || reply[5] != node * 0x11) ++failures;
    }
  };
  std::thread update([&] {
    while (!stop) connection.Update();
  });
  std::thread control([&] {
    while (!stop) connection.Control("fault clear");
  });
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  stop = true;
  update.join();
  control.join();
  EXPECT_EQ(failures, 0);
}
