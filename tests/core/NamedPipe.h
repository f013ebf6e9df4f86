// NamedPipe: named pipes (FIFOs) for the tests that every file reader and writer refuses one
// without waiting on it, a watchdog that frees a reader or writer that does wait, so that
// such a test fails instead of hanging the suite, and the files that are not regular which
// those tests use.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "tests/support/WaitFor.h"

namespace namedpipe {

// A named pipe at path (anything there before is removed); false when none can be made.
inline bool Make(const std::string& path) {
  unlink(path.c_str());
  return mkfifo(path.c_str(), 0600) == 0;
}

// Runs use on a thread and tells whether it waited on the pipe at path. One that opens a
// pipe for reading waits there until a writer comes, one that opens it for writing until a
// reader comes, and nothing else opens this pipe: a use that has not returned by the
// deadline waited on it, however slowly a busy machine ran it up to then. The watchdog then
// frees it, so that the test fails instead of hanging: it opens the pipe for writing and
// closes it again at once, so that a waiting reader reads an empty file, and it holds the
// pipe open for reading, emptied, until use returns, so that a waiting writer can write.
// Until the deadline it opens nothing: its own end would let a reader or writer through
// that refuses the pipe, and a probe of its own would meet such a one's brief open.
inline bool WaitedOnPipe(const std::string& path, const std::function<void()>& use) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread user([&] {
    use();
    done.set_value();
  });
  const bool waited = finished.wait_for(kWaitDeadline) != std::future_status::ready;
  int readEnd = -1;
  while (waited && finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    if (readEnd < 0) readEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char drained[4096];
    while (readEnd >= 0 && read(readEnd, drained, sizeof drained) > 0) {
    }
  }
  user.join();
  if (readEnd >= 0) close(readEnd);
  return waited;
}

// The files that are not regular which the tests put where a file is read or written: a
// named pipe and a folder, each with what a refusal of it says.
struct SpecialFile {
  const char* what;
  bool (*make)(const std::string& path);  // false when it could not be made
  bool (*is)(const std::string& path);    // still there as made
  const char* reason;                     // the system's reason given when it is refused
};

inline const SpecialFile kSpecialFiles[] = {
    {"named pipe", [](const std::string& path) { return Make(path); },
     [](const std::string& path) {
       struct stat st;
       return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
     },
     "not a regular file"},
    {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; },
     [](const std::string& path) {
       struct stat st;
       return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
     },
     "Is a directory"},
};

}  // namespace namedpipe
