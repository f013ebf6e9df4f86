// ModuleConnection: sending, polling for the reply, and closing for every holder.
#include "client/ModuleConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Thread.h"

namespace {

// An empty poll that came back sooner than this did not wait for the reply: the connection
// then sleeps a little itself rather than polling again at once and taking a whole core.
constexpr auto kQuickPoll = std::chrono::microseconds(500);
constexpr auto kQuickPollPause = std::chrono::milliseconds(1);

std::atomic<ModuleConnection::SendObserver> theSendObserver{nullptr};

}  // namespace

void ModuleConnection::SetSendObserverForTest(SendObserver observer) { theSendObserver = observer; }

ModuleConnection::ModuleConnection(std::shared_ptr<PluginLibrary> plugin, const TEM_ConnectionApi& api,
                                   uint32_t handle)
    : myPlugin(std::move(plugin)), myApi(api), myHandle(handle) {}

bool ModuleConnection::Enter(const char* entryPoint) {
  std::lock_guard<std::mutex> lock(myStateLock);
  if (!myOpen) return false;
  myInside.push_back({std::this_thread::get_id(), std::chrono::steady_clock::now(), entryPoint});
  return true;
}

void ModuleConnection::Leave() {
  std::unique_lock<std::mutex> lock(myStateLock);
  const std::thread::id self = std::this_thread::get_id();
  auto found = std::find_if(myInside.begin(), myInside.end(), [self](const Inside& i) { return i.myThread == self; });
  if (found != myInside.end()) myInside.erase(found);
  if (myInside.empty()) myLeft.notify_all();
  // Its owner no longer waits for it and may have freed what it works for: it goes no
  // further.
  if (myAbandoned && DYX_IsThreadLeftBehind(self)) {
    lock.unlock();
    DYX_ParkLeftBehindThread();
  }
}

bool ModuleConnection::LeftBehindHere() const {
  std::lock_guard<std::mutex> lock(myStateLock);
  return myAbandoned && DYX_IsThreadLeftBehind(std::this_thread::get_id());
}

bool ModuleConnection::IsOpen() const {
  std::lock_guard<std::mutex> lock(myStateLock);
  return myOpen;
}

void ModuleConnection::Shut() {
  std::lock_guard<std::mutex> lock(myStateLock);
  myOpen = false;
}

bool ModuleConnection::Close(uint32_t timeoutMs) {
  Shut();
  return WaitLeft(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool ModuleConnection::WaitLeft(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(myStateLock);
  myOpen = false;
  // Those inside were left behind already: they are not waited for again.
  if (myAbandoned) return myInside.empty();
  if (myLeft.wait_until(lock, deadline, [this] { return myInside.empty(); })) return true;
  myAbandoned = true;
  for (const Inside& inside : myInside) DYX_LeaveThreadBehind(inside.myThread);
  return false;
}

const char* ModuleConnection::EntryPointInside() const {
  std::lock_guard<std::mutex> lock(myStateLock);
  return myInside.empty() ? "TEM_ReceiveData" : myInside.front().myEntryPoint;
}

uint32_t ModuleConnection::PluginError(uint32_t fallback) const {
  uint32_t code = myApi.myGetConnectionError ? myApi.myGetConnectionError() : 0;
  // A plug-in that cannot say what failed still failed: the host's code says what.
  return code ? code : fallback;
}

ModuleResult ModuleConnection::Send(const uint8_t* data, uint32_t length) {
  if (!myApi.mySendData) return ModuleResult::Of(ModuleOutcome::NoAnswer, kModuleErrNoSendEntryPoint);
  SendObserver observer = theSendObserver.load();
  if (observer && IsOpen()) observer(data, length);
  if (!Enter("TEM_SendData")) return ModuleResult::Of(ModuleOutcome::NotConnected);
  ModuleResult result;
  // A thread left behind meanwhile asks the plug-in nothing more: Leave parks it.
  if (!myApi.mySendData(myHandle, data, length) && !LeftBehindHere())
    result = ModuleResult::Of(ModuleOutcome::NoAnswer, PluginError(RIV_LOC_ERR_COMM_FAILED_SEND));
  Leave();
  return result;
}

ModuleResult ModuleConnection::Receive(uint8_t* buffer, uint32_t* count) {
  uint32_t capacity = *count;
  *count = 0;
  if (!myApi.myReceiveData) return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_CONNECTION_NOT_VALID);
  while (capacity > 0) {
    if (!Enter("TEM_ReceiveData")) return ModuleResult::Of(ModuleOutcome::NotConnected);
    uint32_t delivered = capacity;
    auto polled = std::chrono::steady_clock::now();
    bool received = myApi.myReceiveData(myHandle, buffer, &delivered);
    uint32_t error = received || LeftBehindHere() ? 0 : PluginError(RIV_LOC_ERR_COMM_FAILED_RECV);
    Leave();
    // A connection closed meanwhile has no reply to give, whatever the poll said.
    if (!IsOpen()) return ModuleResult::Of(ModuleOutcome::NotConnected);
    if (!received) return ModuleResult::Of(ModuleOutcome::NoAnswer, error);
    // More than the room offered is no reply the host can take.
    if (delivered > capacity) return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_COMM_FAILED_RECV);
    if (delivered > 0) {
      *count = delivered;
      return ModuleResult::Answered();
    }
    if (std::chrono::steady_clock::now() - polled < kQuickPoll)
      std::this_thread::sleep_for(kQuickPollPause);
    else
      std::this_thread::yield();
  }
  return ModuleResult::Answered();
}
