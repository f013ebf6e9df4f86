// ModuleConnection: exchanges handed to the plug-in's executor and waited for, and closing
// for every holder.
#include "client/ModuleConnection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/DYX_Error.h"

namespace {

// Process-wide, shared by every connection; atomic because it can be set on one thread while
// Submit loads it on another. Null means nobody is told.
std::atomic<ModuleConnection::SendObserver> theSendObserver{nullptr};

}  // namespace

void ModuleConnection::SetSendObserverForTest(SendObserver observer) { theSendObserver = observer; }

ModuleConnection::ModuleConnection(std::shared_ptr<PluginLibrary> plugin, const TEM_ConnectionApi& api,
                                   uint32_t handle, uint32_t callLimitMs)
    : myPlugin(std::move(plugin)), myApi(api), myHandle(handle), myCallLimitMs(callLimitMs) {
  // Without a plug-in the connection builds a library of its own from the bare api, so every
  // exchange takes the same path through an executor. The executor is then kept as a plain pointer
  // into whichever of the two libraries this object holds.
  if (!myPlugin) myOwnLibrary = std::make_shared<PluginLibrary>("module", nullptr, api, nullptr);
  myExecutor = &(myPlugin ? myPlugin : myOwnLibrary)->Executor();
}

ModuleConnection::~ModuleConnection() { Close(); }

// The session's address is its identity: Submit puts the same pointer into each exchange, and the
// executor is told here that no more will come under it.
ModuleConnection::Session::~Session() { myConnection.myExecutor->EndSession(this); }

void ModuleConnection::Close() { myExecutor->Close(myOpen); }

ModuleResult ModuleConnection::Exchange(const uint8_t* request, uint32_t length, uint8_t* reply, uint32_t* count,
                                        const std::stop_token& stop, const Session* session, bool watched) const {
  Request one;
  one.myData = request;
  one.myLength = length;
  one.myReply = reply;
  one.myRoom = *count;
  *count = 0;
  ModuleResult result = Submit(&one, 1, true, true, stop, session, watched);
  *count = one.myCount;
  return result;
}

// All requests travel as the parts of one PluginExchange, so the executor gets them in a single
// Run. Each request receives its own result, and the return value tells how the run ended.
ModuleResult ModuleConnection::ExchangeAll(Request* requests, size_t count, const std::stop_token& stop) const {
  return Submit(requests, count, true, true, stop, nullptr, false);
}

ModuleResult ModuleConnection::Send(const uint8_t* data, uint32_t length) const {
  Request one;
  one.myData = data;
  one.myLength = length;
  return Submit(&one, 1, true, false, {}, nullptr, false);
}

// A reply without a request: the send entry point is not needed and no observer is told. The empty
// stop token means this wait cannot be cancelled.
ModuleResult ModuleConnection::Receive(uint8_t* buffer, uint32_t* count) const {
  Request one;
  one.myReply = buffer;
  one.myRoom = *count;
  *count = 0;
  ModuleResult result = Submit(&one, 1, false, true, {}, nullptr, false);
  *count = one.myCount;
  return result;
}

// The executor works on copies held by a shared exchange, never on the caller's memory. A stopped
// wait can therefore return, and the caller's stack buffers vanish, while the executor still holds
// the exchange.
ModuleResult ModuleConnection::Submit(Request* requests, size_t count, bool send, bool receive,
                                      const std::stop_token& stop, const Session* session, bool watched) const {
  // Gives every request the same outcome and a count of 0, so a caller reading the requests one by
  // one finds no stale values.
  auto refuse = [&](const ModuleResult& result) {
    for (size_t i = 0; i < count; ++i) {
      requests[i].myCount = 0;
      requests[i].myResult = result;
    }
    return result;
  };
  if (send && !myApi.mySendData) return refuse(ModuleResult::Of(ModuleOutcome::NoAnswer, kModuleErrNoSendEntryPoint));
  if (receive && !myApi.myReceiveData)
    return refuse(ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_CONNECTION_NOT_VALID));
  if (!IsOpen()) return refuse(ModuleResult::Of(ModuleOutcome::NotConnected));
  if (stop.stop_requested()) return refuse(ModuleResult::Of(ModuleOutcome::Cancelled));
  // Loaded once, so the call below and the exchange use the same observer even if it is replaced
  // meanwhile.
  SendObserver observer = send ? theSendObserver.load() : nullptr;
  if (observer) observer(requests[0].myData, requests[0].myLength);
  std::shared_ptr<PluginExchange> exchange;
  try {
    exchange = std::make_shared<PluginExchange>();
    exchange->myParts.resize(count);
    for (size_t i = 0; i < count; ++i) {
      PluginExchange::Part& part = exchange->myParts[i];
      if (send) part.myRequest.assign(requests[i].myData, requests[i].myData + requests[i].myLength);
      part.myReply.resize(receive ? requests[i].myRoom : 0);
    }
  } catch (const std::bad_alloc&) {
    return refuse(ModuleResult::Of(ModuleOutcome::OutOfMemory));
  }
  exchange->mySend = send ? myApi.mySendData : nullptr;
  exchange->myReceive = receive ? myApi.myReceiveData : nullptr;
  exchange->myError = myApi.myGetConnectionError;
  exchange->myHandle = myHandle;
  exchange->myLimitMs = myCallLimitMs;
  exchange->myOpen = myOpen;
  exchange->mySession = session;
  exchange->myWatched = watched;
  exchange->myObserver = observer;
  ModuleResult result = myExecutor->Run(exchange, stop);
  // The executor wrote the replies before it said the exchange was done, and writes nothing
  // after. A wait that stopped leaves every request cancelled.
  for (size_t i = 0; i < count; ++i) {
    const PluginExchange::Part& part = exchange->myParts[i];
    Request& request = requests[i];
    request.myCount = 0;
    // After a cancelled wait the part is not consulted, since the executor may still be writing
    // it.
    request.myResult = result.myOutcome == ModuleOutcome::Cancelled ? result : part.myResult;
    if (!request.myResult.Ok() || !receive) continue;
    // Bounded by the caller's room: with room 8 and a part count of 12, 8 bytes are copied.
    request.myCount = std::min(part.myCount, request.myRoom);
    if (request.myCount) std::memcpy(request.myReply, part.myReply.data(), request.myCount);
  }
  return result;
}
