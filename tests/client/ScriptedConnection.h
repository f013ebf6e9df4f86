// ScriptedConnection: a module of the test's own behind a connection: each request is
// answered by the function, with the request as a plug-in would receive it; no reply text
// (an empty reply) is delivered as a time-out. One at a time in a test program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/ModuleClient.h"
#include "client/ModuleConnection.h"

// A log read reply (command 10): counter, more flag and n data bytes of value fill.
std::vector<uint8_t> LogReadReply(uint8_t counter, bool more, uint32_t n, uint8_t fill);

class ScriptedConnection {
 public:
  using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)>;

  explicit ScriptedConnection(Answer answer);
  ~ScriptedConnection();
  ScriptedConnection(const ScriptedConnection&) = delete;
  ScriptedConnection& operator=(const ScriptedConnection&) = delete;

  uint32_t Requests() const { return myRequests; }
  const std::shared_ptr<ModuleConnection>& Connection() const { return myConnection; }
  ModuleClient Client() const { return ModuleClient(myConnection); }

  Answer myAnswer;
  std::vector<uint8_t> myReply;
  bool myPending = false;
  uint32_t myRequests = 0;

 private:
  std::shared_ptr<ModuleConnection> myConnection;
};
