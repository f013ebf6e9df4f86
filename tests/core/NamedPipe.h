// NamedPipe: named pipes (FIFOs) for the tests that every file reader refuses one without
// waiting for a writer, and a watchdog that frees a reader that does wait, so that such a
// test fails instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace namedpipe {

// A named pipe at path (anything there before is removed); false when none can be made.
inline bool Make(const std::string& path) {
  unlink(path.c_str());
  return mkfifo(path.c_str(), 0600) == 0;
}

// Runs read on a thread and tells whether it waited on the pipe at path. A reader that
// opens a pipe for reading waits there until a writer comes: once a second has passed
// without the reader returning, the watchdog opens the pipe for writing, which succeeds
// only while a reader holds it open, and closes it again at once, so the waiting reader
// reads an empty file and returns. A reader that never holds the pipe is waited for as
// long as it takes.
inline bool WaitedOnPipe(const std::string& path, const std::function<void()>& read) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread reader([&] {
    read();
    done.set_value();
  });
  bool waited = false;
  auto wait = std::chrono::seconds(1);
  while (finished.wait_for(wait) != std::future_status::ready) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      waited = true;
      close(fd);
    }
    wait = std::chrono::seconds(1) / 10;
  }
  reader.join();
  return waited;
}

}  // namespace namedpipe
