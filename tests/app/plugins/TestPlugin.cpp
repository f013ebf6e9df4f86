// The host tests' connection plug-in. A file name that holds "hang_<entry>" (for example
// "hang_SelectLanguage.so") makes that entry point (TEM_ without its prefix) wait until the
// test releases it, 20 s at most; "crash_<entry>" makes it end the process. Variants, chosen
// when it is built:
//   TP_NO_INFO         no TEM_GetConnectionInfo: never listed
//   TP_NO_UPDATE       no TEM_UpdateConnection: a required entry point missing
//   TP_SEND_ADDR_ONLY  the older TEM_SendDataAddr in place of TEM_SendData
//   TP_NO_OPTIONAL     none of the optional entry points
//   TP_UNTERMINATED    a name and id that fill their buffers to the last unit
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/tem_connection.h"
#include "tests/app/plugins/TestPlugin.h"

namespace {

TestPluginState gState;
thread_local uint32_t tLastError = 0;

bool Fail() {
  tLastError = gState.myErrorCode;
  return false;
}

void Record(std::string call) {
  std::lock_guard<std::mutex> lock(gState.myLock);
  gState.myCalls.push_back(std::move(call));
}

// The library's own file name without its folder and ".so".
std::string OwnName() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OwnName), &info) || !info.dli_fname) return "unknown";
  std::string name = info.dli_fname;
  name = name.substr(name.rfind('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return name;
}

// Waits while the flag asks the call to hang, until the test releases it; after 20 s it
// returns all the same, so that a host that waits for it fails its test rather than
// hanging the suite.
void HangWhile(bool TestPluginState::*hangs) {
  std::unique_lock<std::mutex> lock(gState.myLock);
  gState.myWake.wait_for(lock, std::chrono::seconds(20), [&] { return !(gState.*hangs) || gState.myHangReleased; });
}

// Counts the entry point's call as inside the plug-in while it lives.
struct Inside {
  Inside() {
    std::lock_guard<std::mutex> lock(gState.myLock);
    ++gState.myInsideCalls;
  }
  ~Inside() {
    std::lock_guard<std::mutex> lock(gState.myLock);
    --gState.myInsideCalls;
    gState.myWake.notify_all();
  }
};

// The fault the file name asks for in this entry point: a hang until released, or a crash.
void FaultIn(const char* entry) {
  std::string own = OwnName();
  if (own.find(std::string("crash_") + entry) != std::string::npos) std::abort();
  if (own.find(std::string("hang_") + entry) == std::string::npos) return;
  std::unique_lock<std::mutex> lock(gState.myLock);
  ++gState.myInsideHang;
  ++gState.myHangsEntered;
  gState.myWake.wait_for(lock, std::chrono::seconds(20), [] { return gState.myHangReleased; });
  --gState.myInsideHang;
}

bool SendImpl(uint32_t handle, const uint8_t* data, uint32_t len) {
  Inside inside;
  FaultIn("SendData");
  Record("Send:" + std::to_string(len));
  std::lock_guard<std::mutex> lock(gState.myLock);
  if (!gState.mySendResult || handle != gState.myOpenHandle || len == 0) return Fail();
  gState.myNextDelivery = 0;
  gState.mySentAt = std::chrono::steady_clock::now();
  gState.myRequestByte = data[0];
  gState.myReplyPending = true;
  return true;
}

}  // namespace

extern "C" {

TEM_EXPORT TestPluginState* TESTPLUGIN_State() { return &gState; }

#ifndef TP_NO_INFO
TEM_EXPORT void TEM_GetConnectionInfo(char16_t name[TEM_CONNECTION_NAME_CHARS], char id[TEM_CONNECTION_ID_CHARS]) {
  Inside inside;
  FaultIn("GetConnectionInfo");
  HangWhile(&TestPluginState::myInfoHangs);
#ifdef TP_UNTERMINATED
  for (int i = 0; i < TEM_CONNECTION_NAME_CHARS; ++i) name[i] = u'N';
  std::memset(id, 'I', TEM_CONNECTION_ID_CHARS);
#else
  std::string own = OwnName();
  std::string display = "Plug-in " + own;
  for (size_t i = 0; i < display.size() && i < TEM_CONNECTION_NAME_CHARS - 1; ++i) name[i] = char16_t(display[i]);
  std::strncpy(id, own.c_str(), TEM_CONNECTION_ID_CHARS - 1);
#endif
}
#endif

TEM_EXPORT bool TEM_InitConnection(void) {
  Inside inside;
  FaultIn("InitConnection");
  Record("Init");
  HangWhile(&TestPluginState::myInitHangs);
  std::lock_guard<std::mutex> lock(gState.myLock);
  return gState.myInitResult;
}

TEM_EXPORT void TEM_ShutdownConnection(void) {
  Inside inside;
  FaultIn("ShutdownConnection");
  Record("Shutdown");
}

TEM_EXPORT uint32_t TEM_OpenConnection(uint32_t zero) {
  Inside inside;
  FaultIn("OpenConnection");
  Record("Open:" + std::to_string(zero));
  std::lock_guard<std::mutex> lock(gState.myLock);
  if (!gState.myOpenHandle) Fail();
  return gState.myOpenHandle;
}

TEM_EXPORT void TEM_CloseConnection(uint32_t handle) {
  Inside inside;
  FaultIn("CloseConnection");
  Record("Close:" + std::to_string(handle));
}

#ifdef TP_SEND_ADDR_ONLY
TEM_EXPORT bool TEM_SendDataAddr(uint32_t handle, const uint8_t* data, uint32_t len) {
  return SendImpl(handle, data, len);
}
#else
TEM_EXPORT bool TEM_SendData(uint32_t handle, const uint8_t* data, uint32_t len) {
  return SendImpl(handle, data, len);
}
#endif

TEM_EXPORT bool TEM_ReceiveData(uint32_t handle, uint8_t* buf, uint32_t* count) {
  Inside inside;
  FaultIn("ReceiveData");
  std::unique_lock<std::mutex> lock(gState.myLock);
  ++gState.myPolls;
  if (handle != gState.myOpenHandle || !gState.myReplyPending) return Fail();
  uint32_t capacity = *count;
  if (gState.myNextDelivery < gState.myDeliveries.size()) {
    int32_t delivery = gState.myDeliveries[gState.myNextDelivery++];
    if (delivery == TestPluginState::kFail) return Fail();
    if (delivery == TestPluginState::kAboveCapacity) {
      *count = capacity + 1;
      return true;
    }
    uint32_t n = uint32_t(delivery) < capacity ? uint32_t(delivery) : capacity;
    for (uint32_t i = 0; i < n; ++i) buf[i] = uint8_t(gState.myRequestByte + i);
    *count = n;
    return true;
  }
  auto due = gState.mySentAt + gState.myReplyDelay;
  if (std::chrono::steady_clock::now() < due && gState.myPollBlock.count() > 0)
    gState.myWake.wait_until(lock, std::min(due, std::chrono::steady_clock::now() + gState.myPollBlock));
  if (std::chrono::steady_clock::now() < due) {
    *count = 0;
    return true;
  }
  uint32_t n = gState.myReplySize < capacity ? gState.myReplySize : capacity;
  for (uint32_t i = 0; i < n; ++i) buf[i] = uint8_t(gState.myRequestByte + i);
  *count = n;
  gState.myReplyPending = false;
  return true;
}

#ifndef TP_NO_OPTIONAL
TEM_EXPORT uint32_t TEM_GetConnectionError(void) {
  Inside inside;
  FaultIn("GetConnectionError");
  return tLastError;
}

TEM_EXPORT const char16_t* TEM_GetConnectionErrorString(uint32_t code) {
  Inside inside;
  FaultIn("GetConnectionErrorString");
  return code == 0x20000001u ? u"The test plug-in refused." : nullptr;
}

TEM_EXPORT void TEM_SelectLanguage(uint32_t languageId) {
  Inside inside;
  FaultIn("SelectLanguage");
  Record("Language:" + std::to_string(languageId));
}

TEM_EXPORT void TEM_SetDebugFlags(uint32_t flags, const char* path) {
  Inside inside;
  FaultIn("SetDebugFlags");
  Record("Debug:" + std::to_string(flags) + ":" + (path ? path : "(null)"));
  // A log kept leaves the last error as it was, as older plug-ins do.
  std::lock_guard<std::mutex> lock(gState.myLock);
  if (!gState.myDebugResult) Fail();
}
#endif

TEM_EXPORT bool TEM_ShowConnectionConfig(void* parent) {
  Inside inside;
  FaultIn("ShowConnectionConfig");
  Record("Show");
  std::lock_guard<std::mutex> lock(gState.myLock);
  gState.myShowParent = parent;
  return gState.myShowResult || Fail();
}

TEM_EXPORT void TEM_ResizeConnectionConfig(void) {
  Inside inside;
  FaultIn("ResizeConnectionConfig");
  Record("Resize");
}

TEM_EXPORT void TEM_HideConnectionConfig(void) {
  Inside inside;
  FaultIn("HideConnectionConfig");
  Record("Hide");
}

TEM_EXPORT bool TEM_GetConnectionData(uint8_t* buf, uint32_t* size) {
  Inside inside;
  FaultIn("GetConnectionData");
  Record("GetData");
  std::lock_guard<std::mutex> lock(gState.myLock);
  if (!gState.myGetDataResult) return Fail();
  uint32_t capacity = *size;
  size_t n = gState.myBlock.size() < capacity ? gState.myBlock.size() : capacity;
  if (n) std::memcpy(buf, gState.myBlock.data(), n);
  *size = gState.myReportedSize >= 0 ? uint32_t(gState.myReportedSize) : uint32_t(n);
  return true;
}

TEM_EXPORT bool TEM_SetConnectionData(const uint8_t* data, uint32_t size) {
  Inside inside;
  FaultIn("SetConnectionData");
  Record("SetData:" + std::to_string(size));
  std::lock_guard<std::mutex> lock(gState.myLock);
  if (!gState.mySetDataResult) return Fail();
  gState.mySetData.assign(data, data + size);
  return true;
}

#ifndef TP_NO_UPDATE
TEM_EXPORT void TEM_UpdateConnection(void) {
  Inside inside;
  FaultIn("UpdateConnection");
  Record("Update");
}
#endif

}  // extern "C"
