// NamedPipe: named pipes (FIFOs) for the tests that every file reader and writer refuses one
// without waiting on it, a watchdog that frees a reader or writer that does wait, so that
// such a test fails instead of hanging the suite, and the files that are not regular which
// those tests use.
#pragma once

#include <fcntl.h>
#include <poll.h>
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

// Runs use on a thread and tells whether it waited on the pipe at path. One that opens a
// pipe for reading waits there until a writer comes, one that opens it for writing until a
// reader comes: once a second has passed without it returning, the watchdog opens the pipe
// for writing, which succeeds only while a reader holds it, and closes it again at once, so
// that a waiting reader reads an empty file; and it opens the pipe for reading and keeps it
// open until use returns, so that a waiting writer can write. A writer that came shows as
// data or a hang-up on that end. One that never holds the pipe is waited for as long as it
// takes.
inline bool WaitedOnPipe(const std::string& path, const std::function<void()>& use) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread user([&] {
    use();
    done.set_value();
  });
  bool waited = false;
  int readEnd = -1;
  auto wait = std::chrono::seconds(1);
  while (finished.wait_for(wait) != std::future_status::ready) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      waited = true;
      close(fd);
    }
    if (readEnd < 0) readEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    wait = std::chrono::seconds(1) / 10;
  }
  user.join();
  if (readEnd >= 0) {
    pollfd end{readEnd, POLLIN, 0};
    if (poll(&end, 1, 0) > 0 && (end.revents & (POLLIN | POLLHUP))) waited = true;
    close(readEnd);
  }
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
