// ModuleConnection: one open connection to the manager module through a plug-in, shared by
// the host and every worker that talks over it for as long as it does. Its exchanges run on
// the plug-in's executor (client/PluginExecutor.h), one at a time and in the order they come;
// a caller only submits an exchange and waits for it with its stop token, so no caller is
// ever inside the plug-in. Closing it (going offline, another plug-in, the program's end)
// ends every exchange queued or in progress as "not connected" at once, and no request is
// sent over it any more. The plug-in's library stays loaded while anyone holds the
// connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "client/ModuleResult.h"
#include "client/PluginLibrary.h"

// Recorded when the plug-in exports only the older send entry point, which is never called;
// the code has no text of its own.
inline constexpr uint32_t kModuleErrNoSendEntryPoint = 0x10000021u;

class ModuleConnection {
 public:
  // The connection of handle (from the plug-in's TEM_OpenConnection); exchanges call the
  // send, receive and error entry points of api, which are the plug-in's own unless a test
  // puts its own in their place, each call within callLimitMs. plugin may be null for such a
  // test module: the connection then has an executor of its own.
  ModuleConnection(std::shared_ptr<PluginLibrary> plugin, const TEM_ConnectionApi& api, uint32_t handle,
                   uint32_t callLimitMs = kPluginCallLimitMs);
  // Closes it (nobody holds it any more).
  ~ModuleConnection();
  ModuleConnection(const ModuleConnection&) = delete;
  ModuleConnection& operator=(const ModuleConnection&) = delete;

  // Exchanges that run back to back: while one of them has begun, no other exchange over
  // the plug-in comes between them (the log read's segments). It ends when it goes; its
  // owner never waits on anything but its own exchanges meanwhile.
  class Session {
   public:
    explicit Session(const ModuleConnection& connection) : myConnection(connection) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    const ModuleConnection& myConnection;
  };

  // One request and its reply. In: *count = the room in reply; out: the reply's size (0 on
  // failure); the first delivery that holds bytes is the whole reply. The plug-in's own
  // time-out ends the wait (NoAnswer with its error), as does a send it refuses (NoAnswer
  // with its error, or the host's "failed to send"; no send entry point:
  // kModuleErrNoSendEntryPoint) or a delivery above the room ("failed to receive");
  // NotConnected once the connection is closed, also while it waits; Cancelled at once when
  // stop is asked for. With a session, it runs in that session. watched: the caller makes
  // its exchanges back to back (an operation's): it looks for a reply due within a
  // millisecond before it sleeps.
  ModuleResult Exchange(const uint8_t* request, uint32_t length, uint8_t* reply, uint32_t* count,
                        const std::stop_token& stop = {}, const Session* session = nullptr,
                        bool watched = false) const;
  // Several requests one after the other, with no other exchange between them (the reads
  // of a node's identity), handed over and waited for once: each is sent once the one
  // before has its reply. The run stops at the first that gets no answer (its send or its
  // receive failed, the connection closed): the ones after it are not sent. Each request's
  // result is its own (Answered with myCount bytes of reply in myReply, or how it failed; a
  // request not sent is NotConnected, or Cancelled when stop ended the wait). Returns
  // Answered, or how the run ended.
  struct Request {
    const uint8_t* myData = nullptr;
    uint32_t myLength = 0;
    uint8_t* myReply = nullptr;
    uint32_t myRoom = 0;
    uint32_t myCount = 0;   // out
    ModuleResult myResult;  // out
  };
  ModuleResult ExchangeAll(Request* requests, size_t count, const std::stop_token& stop = {}) const;
  // A request alone, and a reply alone, as Exchange makes them (the host's tests).
  ModuleResult Send(const uint8_t* data, uint32_t length) const;
  ModuleResult Receive(uint8_t* buffer, uint32_t* count) const;

  // Closes the connection for every holder: every exchange of it ends at once as "not
  // connected" and none is sent any more. The plug-in is not told: the host does that.
  void Close();
  bool IsOpen() const { return myOpen->load(); }

  uint32_t Handle() const { return myHandle; }
  const std::shared_ptr<PluginLibrary>& Plugin() const { return myPlugin; }
  const TEM_ConnectionApi& Api() const { return myApi; }
  // Test hook: observer sees every request before it goes to the plug-in (null: none): on the
  // thread that submits it, and the later requests of a run (ExchangeAll) on the plug-in's
  // thread right before each is sent; process-wide, set while no exchange runs. A request on
  // a connection already closed, or after one of its run that got no answer, is not sent
  // and not seen.
  using SendObserver = void (*)(const uint8_t* data, uint32_t length);
  static void SetSendObserverForTest(SendObserver observer);

 private:
  // The requests (count of them) handed to the executor, with a send and a receive each as
  // asked, and waited for.
  ModuleResult Submit(Request* requests, size_t count, bool send, bool receive, const std::stop_token& stop,
                      const Session* session, bool watched) const;

  std::shared_ptr<PluginLibrary> myPlugin;
  TEM_ConnectionApi myApi;
  uint32_t myHandle;
  uint32_t myCallLimitMs;
  std::shared_ptr<PluginLibrary> myOwnLibrary;  // a test module's executor
  PluginExecutor* myExecutor;
  // Shared with its exchanges: false once closed.
  std::shared_ptr<std::atomic<bool>> myOpen = std::make_shared<std::atomic<bool>>(true);
};
