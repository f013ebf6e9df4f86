// ScriptedConnection: the test's module behind the plug-in's send and receive entry points.
#include "tests/client/ScriptedConnection.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// The module of the running test. The plug-in's executor calls it: a call still in progress
// when the test's module goes (a waiter that stopped waiting for it) finishes first, and
// one that comes later finds none.
std::mutex theScriptedLock;
ScriptedConnection* theScripted = nullptr;

bool ScriptedSend(uint32_t, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> lock(theScriptedLock);
  if (!theScripted) return false;
  ++theScripted->myRequests;
  theScripted->myReply = theScripted->myAnswer(std::vector<uint8_t>(data, data + length));
  theScripted->myPending = true;
  return true;
}

// A reply is delivered whole; none at all fails the receive as a plug-in's time-out does.
bool ScriptedReceive(uint32_t, uint8_t* buffer, uint32_t* count) {
  std::lock_guard<std::mutex> lock(theScriptedLock);
  if (!theScripted) return false;
  if (!theScripted->myPending || theScripted->myReply.empty() || theScripted->myReply.size() > *count) {
    theScripted->myPending = false;
    return false;
  }
  std::copy(theScripted->myReply.begin(), theScripted->myReply.end(), buffer);
  *count = uint32_t(theScripted->myReply.size());
  theScripted->myPending = false;
  return true;
}

}  // namespace

ScriptedConnection::ScriptedConnection(Answer answer) : myAnswer(std::move(answer)) {
  std::lock_guard<std::mutex> lock(theScriptedLock);
  theScripted = this;
  TEM_ConnectionApi api;
  api.mySendData = ScriptedSend;
  api.myReceiveData = ScriptedReceive;
  myConnection = std::make_shared<ModuleConnection>(nullptr, api, 1);
}

ScriptedConnection::~ScriptedConnection() {
  std::lock_guard<std::mutex> lock(theScriptedLock);
  theScripted = nullptr;
}

std::vector<uint8_t> LogReadReply(uint8_t counter, bool more, uint32_t n, uint8_t fill) {
  std::vector<uint8_t> reply(4 + n, fill);
  reply[0] = 10;
  reply[1] = 0;
  reply[2] = counter;
  reply[3] = more ? 1 : 0;
  return reply;
}
