// ModuleConnection: one open connection to the manager module through a plug-in, shared by
// the host and every worker that talks over it for as long as it does. Closing it (going
// offline, another plug-in, the program's end) ends every exchange: no request is sent over
// it any more, and a thread waiting for a reply stops at its next poll with "not
// connected". The plug-in's library stays loaded while anyone holds the connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>
#include <memory>
#include <mutex>

#include "client/ModuleResult.h"
#include "client/PluginLibrary.h"

// Recorded when the plug-in exports only the older send entry point, which is never called;
// the code has no text of its own.
inline constexpr uint32_t kModuleErrNoSendEntryPoint = 0x10000021u;

class ModuleConnection {
 public:
  // The connection of handle (from the plug-in's TEM_OpenConnection); exchanges call the
  // send, receive and error entry points of api, which are the plug-in's own unless a test
  // puts its own in their place. plugin may be null for such a test module.
  ModuleConnection(std::shared_ptr<PluginLibrary> plugin, const TEM_ConnectionApi& api, uint32_t handle);
  ModuleConnection(const ModuleConnection&) = delete;
  ModuleConnection& operator=(const ModuleConnection&) = delete;

  // One request, whole. NoAnswer with the plug-in's error (or the host's code for a send:
  // failed to send; no send entry point) when it was not taken; NotConnected once closed.
  ModuleResult Send(const uint8_t* data, uint32_t length);
  // Polls for the reply until a delivery holds bytes; that delivery is the whole reply. In:
  // *count = the room in buffer; out: the reply's size (0 on failure). The plug-in's own
  // time-out ends the wait (NoAnswer with its error); a delivery above the room is NoAnswer
  // with "failed to receive"; closing the connection ends it at the next poll
  // (NotConnected). An empty poll that came back at once is followed by a 1 ms pause.
  ModuleResult Receive(uint8_t* buffer, uint32_t* count);

  // Closes the connection for every holder: no exchange starts any more and one in progress
  // ends at its next poll. Waits up to timeoutMs for the threads inside the plug-in's send or
  // receive to leave it; false when one has not (the plug-in does not return): such threads
  // are left behind, each parks when it comes back. True when none is left in it, so the
  // plug-in may be told to close the handle.
  bool Close(uint32_t timeoutMs);
  // Close in two steps: Shut closes without waiting; WaitLeft waits until deadline, with
  // Close's result and its leaving behind.
  void Shut();
  bool WaitLeft(std::chrono::steady_clock::time_point deadline);
  // The entry point a thread is inside ("TEM_ReceiveData", "TEM_SendData"); the receive's
  // name when none is.
  const char* EntryPointInside() const;
  bool IsOpen() const;

  uint32_t Handle() const { return myHandle; }
  const std::shared_ptr<PluginLibrary>& Plugin() const { return myPlugin; }
  const TEM_ConnectionApi& Api() const { return myApi; }
  // Test hook: observer sees every request on the sending thread before it goes to the
  // plug-in (null: none); process-wide, set while no exchange runs. A request on a
  // connection already closed is refused without reaching the plug-in and is not seen.
  using SendObserver = void (*)(const uint8_t* data, uint32_t length);
  static void SetSendObserverForTest(SendObserver observer);

  // The module command lock: one request/reply exchange at a time over this connection.
  // Re-entrant, so a caller may hold it across several exchanges (the log read across its
  // segments). The node status table lock may be held while taking it, never the reverse.
  std::recursive_mutex& ModuleLock() { return myModuleLock; }

 private:
  // Where a thread inside the plug-in is kept: one of the slots, the list of those that
  // found every slot taken, or nowhere because the connection was closed.
  static constexpr int kSlots = 8;
  static constexpr int kListed = -1;
  static constexpr int kRefused = -2;
  // A thread enters the plug-in's send or receive: kRefused once the connection is closed.
  int Enter(const char* entryPoint);
  // It has come back; true while the connection is open. Once it is closed a close may wait
  // for the thread or have left it behind: it is told, and a thread left behind parks here.
  bool Leave(int place);
  // The calling thread, inside the plug-in, was left behind by a close.
  bool LeftBehindHere() const;
  // No thread is inside the plug-in; under myStateLock.
  bool NoneInside() const;
  // The plug-in's error for the failed call on this thread, else fallback.
  uint32_t PluginError(uint32_t fallback) const;

  std::shared_ptr<PluginLibrary> myPlugin;
  TEM_ConnectionApi myApi;
  uint32_t myHandle;
  std::recursive_mutex myModuleLock;
  // An exchange takes no lock of its own while the connection is open: a thread entering
  // takes a free slot and then looks at myOpen; a close clears myOpen and then looks at the
  // slots (both sequentially consistent), so either the thread sees the close and does not
  // go in, or the close sees the thread and waits for it. Once closed, a thread coming back
  // takes myStateLock, under which the close waits and leaves threads behind.
  struct Slot {
    std::atomic<std::thread::id> myThread{};        // none: free
    std::atomic<const char*> myEntryPoint{nullptr};  // set once the slot is taken
  };
  static_assert(std::atomic<std::thread::id>::is_always_lock_free);
  Slot mySlots[kSlots];
  std::atomic<bool> myOpen{true};
  std::atomic<bool> myAbandoned{false};  // a close gave up on the threads inside: they park on return
  mutable std::mutex myStateLock;
  std::condition_variable myLeft;
  // The threads inside that found every slot taken, with their entry points (under
  // myStateLock).
  struct Listed {
    std::thread::id myThread;
    const char* myEntryPoint;
  };
  std::vector<Listed> myListed;
};
