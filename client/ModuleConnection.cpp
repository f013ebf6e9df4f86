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

int ModuleConnection::Enter(const char* entryPoint) {
  const std::thread::id self = std::this_thread::get_id();
  int place = kListed;
  for (int i = 0; i < kSlots; ++i) {
    std::thread::id none;
    if (mySlots[i].myThread.load(std::memory_order_relaxed) != none) continue;
    if (!mySlots[i].myThread.compare_exchange_strong(none, self)) continue;
    mySlots[i].myEntryPoint.store(entryPoint, std::memory_order_relaxed);
    place = i;
    break;
  }
  if (place == kListed) {
    std::lock_guard<std::mutex> lock(myStateLock);
    if (!myOpen.load()) return kRefused;
    myListed.push_back({self, entryPoint});
    return kListed;
  }
  if (myOpen.load()) return place;
  // Closed meanwhile: it does not go in.
  Leave(place);
  return kRefused;
}

bool ModuleConnection::Leave(int place) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(myStateLock, std::defer_lock);
  if (place == kListed) {
    lock.lock();
    auto found = std::find_if(myListed.begin(), myListed.end(), [self](const Listed& l) { return l.myThread == self; });
    if (found != myListed.end()) myListed.erase(found);
  } else {
    mySlots[place].myEntryPoint.store(nullptr, std::memory_order_relaxed);
    mySlots[place].myThread.store(std::thread::id());
  }
  if (myOpen.load()) return true;
  if (!lock.owns_lock()) lock.lock();
  myLeft.notify_all();
  // Its owner no longer waits for it and may have freed what it works for: it goes no
  // further.
  if (myAbandoned.load() && DYX_IsThreadLeftBehind(self)) {
    lock.unlock();
    DYX_ParkLeftBehindThread();
  }
  return false;
}

bool ModuleConnection::LeftBehindHere() const {
  return myAbandoned.load() && DYX_IsThreadLeftBehind(std::this_thread::get_id());
}

bool ModuleConnection::NoneInside() const {
  for (const Slot& slot : mySlots)
    if (slot.myThread.load() != std::thread::id()) return false;
  return myListed.empty();
}

bool ModuleConnection::IsOpen() const { return myOpen.load(); }

void ModuleConnection::Shut() { myOpen.store(false); }

bool ModuleConnection::Close(uint32_t timeoutMs) {
  Shut();
  return WaitLeft(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool ModuleConnection::WaitLeft(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(myStateLock);
  myOpen.store(false);
  // Those inside were left behind already: they are not waited for again.
  if (myAbandoned.load()) return NoneInside();
  if (myLeft.wait_until(lock, deadline, [this] { return NoneInside(); })) return true;
  // Set before the threads are named: one that comes back meanwhile finds both when it
  // takes the lock.
  myAbandoned.store(true);
  for (const Slot& slot : mySlots) {
    std::thread::id inside = slot.myThread.load();
    if (inside != std::thread::id()) DYX_LeaveThreadBehind(inside);
  }
  for (const Listed& listed : myListed) DYX_LeaveThreadBehind(listed.myThread);
  return false;
}

const char* ModuleConnection::EntryPointInside() const {
  for (const Slot& slot : mySlots)
    if (const char* entryPoint = slot.myEntryPoint.load(std::memory_order_relaxed)) return entryPoint;
  std::lock_guard<std::mutex> lock(myStateLock);
  return myListed.empty() ? "TEM_ReceiveData" : myListed.front().myEntryPoint;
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
  int place = Enter("TEM_SendData");
  if (place == kRefused) return ModuleResult::Of(ModuleOutcome::NotConnected);
  ModuleResult result;
  // A thread left behind meanwhile asks the plug-in nothing more: Leave parks it.
  if (!myApi.mySendData(myHandle, data, length) && !LeftBehindHere())
    result = ModuleResult::Of(ModuleOutcome::NoAnswer, PluginError(RIV_LOC_ERR_COMM_FAILED_SEND));
  Leave(place);
  return result;
}

ModuleResult ModuleConnection::Receive(uint8_t* buffer, uint32_t* count) {
  uint32_t capacity = *count;
  *count = 0;
  if (!myApi.myReceiveData) return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_CONNECTION_NOT_VALID);
  while (capacity > 0) {
    int place = Enter("TEM_ReceiveData");
    if (place == kRefused) return ModuleResult::Of(ModuleOutcome::NotConnected);
    uint32_t delivered = capacity;
    auto polled = std::chrono::steady_clock::now();
    bool received = myApi.myReceiveData(myHandle, buffer, &delivered);
    uint32_t error = received || LeftBehindHere() ? 0 : PluginError(RIV_LOC_ERR_COMM_FAILED_RECV);
    // A connection closed meanwhile has no reply to give, whatever the poll said.
    if (!Leave(place)) return ModuleResult::Of(ModuleOutcome::NotConnected);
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
