// ModuleConnection: exchanges handed to the plug-in's executor and waited for, and closing
// for every holder.
#include "client/ModuleConnection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/DYX_Error.h"

namespace {

std::atomic<ModuleConnection::SendObserver> theSendObserver{nullptr};

}  // namespace

void ModuleConnection::SetSendObserverForTest(SendObserver observer) { theSendObserver = observer; }

ModuleConnection::ModuleConnection(std::shared_ptr<PluginLibrary> plugin, const TEM_ConnectionApi& api,
                                   uint32_t handle, uint32_t callLimitMs)
    : myPlugin(std::move(plugin)), myApi(api), myHandle(handle), myCallLimitMs(callLimitMs) {
  if (!myPlugin) myOwnLibrary = std::make_shared<PluginLibrary>("module", nullptr, api, nullptr);
  myExecutor = &(myPlugin ? myPlugin : myOwnLibrary)->Executor();
}

ModuleConnection::~ModuleConnection() { Close(); }

ModuleConnection::Session::~Session() { myConnection.myExecutor->EndSession(this); }

void ModuleConnection::Close() { myExecutor->Close(myOpen); }

ModuleResult ModuleConnection::Exchange(const uint8_t* request, uint32_t length, uint8_t* reply, uint32_t* count,
                                        const std::stop_token& stop, const Session* session, bool watched) const {
  return Submit(request, length, true, reply, count, true, stop, session, watched);
}

ModuleResult ModuleConnection::Send(const uint8_t* data, uint32_t length) const {
  return Submit(data, length, true, nullptr, nullptr, false, {}, nullptr, false);
}

ModuleResult ModuleConnection::Receive(uint8_t* buffer, uint32_t* count) const {
  return Submit(nullptr, 0, false, buffer, count, true, {}, nullptr, false);
}

ModuleResult ModuleConnection::Submit(const uint8_t* request, uint32_t length, bool send, uint8_t* reply,
                                      uint32_t* count, bool receive, const std::stop_token& stop,
                                      const Session* session, bool watched) const {
  const uint32_t room = count ? *count : 0;
  if (count) *count = 0;
  if (send && !myApi.mySendData) return ModuleResult::Of(ModuleOutcome::NoAnswer, kModuleErrNoSendEntryPoint);
  if (receive && !myApi.myReceiveData) return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_CONNECTION_NOT_VALID);
  if (!IsOpen()) return ModuleResult::Of(ModuleOutcome::NotConnected);
  if (stop.stop_requested()) return ModuleResult::Of(ModuleOutcome::Cancelled);
  if (SendObserver observer = theSendObserver.load(); observer && send) observer(request, length);
  std::shared_ptr<PluginExchange> exchange;
  try {
    exchange = std::make_shared<PluginExchange>();
    if (send) exchange->myRequest.assign(request, request + length);
    exchange->myReply.resize(room);
  } catch (const std::bad_alloc&) {
    return ModuleResult::Of(ModuleOutcome::OutOfMemory);
  }
  exchange->mySend = send ? myApi.mySendData : nullptr;
  exchange->myReceive = receive ? myApi.myReceiveData : nullptr;
  exchange->myError = myApi.myGetConnectionError;
  exchange->myHandle = myHandle;
  exchange->myLimitMs = myCallLimitMs;
  exchange->myOpen = myOpen;
  exchange->mySession = session;
  exchange->myWatched = watched;
  ModuleResult result = myExecutor->Run(exchange, stop);
  // The executor wrote the reply before it said the exchange was done, and writes nothing
  // after.
  if (result.Ok() && count) {
    const uint32_t received = std::min(exchange->myCount, room);
    if (received) std::memcpy(reply, exchange->myReply.data(), received);
    *count = received;
  }
  return result;
}
