// BlockingPlugin: a connection plug-in built only for the tests, standing in front of another
// plug-in (the library "<its own file>.inner" beside it, never listed: the simulator in the
// tests) and passing every entry point on to it, until a test tells it to hold the calls of
// TEM_SendData or TEM_ReceiveData: then each such call stays inside it, as in a plug-in that
// hangs in an exchange, until the test lets them go (or 20 s have passed, so that a host that
// waits for them fails its test rather than hanging the suite). A call let go returns a
// failure without reaching the inner plug-in.
//
// The test's entry points: TPBLOCK_Control("hold send" | "hold receive" | "release") and
// TPBLOCK_Held(), the calls held right now. TEMSIM_Control is the inner plug-in's, passed on.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <cstring>
#include <string>

#include "plugins/tem_connection.h"

namespace {

// Plain locks with static initialisers: nothing here is destroyed when the process ends,
// so a call still held then keeps nobody waiting.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gWake = PTHREAD_COND_INITIALIZER;
bool gHoldSend = false;
bool gHoldReceive = false;
int gHeld = 0;
unsigned gRelease = 0;  // counts the releases: a held call waits for the next one

pthread_once_t gInnerOnce = PTHREAD_ONCE_INIT;
void* gInner = nullptr;

void LoadInner() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LoadInner), &info) || !info.dli_fname) return;
  std::string path = std::string(info.dli_fname) + ".inner";
  gInner = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <typename F>
F Inner(const char* name) {
  pthread_once(&gInnerOnce, LoadInner);
  return gInner ? reinterpret_cast<F>(dlsym(gInner, name)) : nullptr;
}

// Holds the calling thread while its entry point is held, until the next release (20 s at
// most); true when it was held.
bool HoldWhile(const bool* hold) {
  pthread_mutex_lock(&gLock);
  if (!*hold) {
    pthread_mutex_unlock(&gLock);
    return false;
  }
  ++gHeld;
  pthread_cond_broadcast(&gWake);
  unsigned release = gRelease;
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 20;
  while (gRelease == release)
    if (pthread_cond_timedwait(&gWake, &gLock, &until) != 0) break;
  --gHeld;
  pthread_mutex_unlock(&gLock);
  return true;
}

}  // namespace

extern "C" {

TEM_EXPORT bool TPBLOCK_Control(const char* command) {
  pthread_mutex_lock(&gLock);
  bool known = true;
  if (std::strcmp(command, "hold send") == 0) {
    gHoldSend = true;
  } else if (std::strcmp(command, "hold receive") == 0) {
    gHoldReceive = true;
  } else if (std::strcmp(command, "release") == 0) {
    gHoldSend = gHoldReceive = false;
    ++gRelease;
  } else {
    known = false;
  }
  pthread_cond_broadcast(&gWake);
  pthread_mutex_unlock(&gLock);
  return known;
}

TEM_EXPORT int TPBLOCK_Held() {
  pthread_mutex_lock(&gLock);
  int held = gHeld;
  pthread_mutex_unlock(&gLock);
  return held;
}

TEM_EXPORT bool TEMSIM_Control(const char* command) {
  auto control = Inner<bool (*)(const char*)>("TEMSIM_Control");
  return control && control(command);
}

TEM_EXPORT void TEM_GetConnectionInfo(char16_t name[TEM_CONNECTION_NAME_CHARS], char id[TEM_CONNECTION_ID_CHARS]) {
  if (auto info = Inner<TEM_GetConnectionInfoFn>("TEM_GetConnectionInfo")) info(name, id);
}

TEM_EXPORT bool TEM_InitConnection(void) {
  auto init = Inner<TEM_InitConnectionFn>("TEM_InitConnection");
  return init && init();
}

TEM_EXPORT void TEM_ShutdownConnection(void) { Inner<TEM_ShutdownConnectionFn>("TEM_ShutdownConnection")(); }

TEM_EXPORT uint32_t TEM_OpenConnection(uint32_t zero) {
  return Inner<TEM_OpenConnectionFn>("TEM_OpenConnection")(zero);
}

TEM_EXPORT void TEM_CloseConnection(uint32_t handle) { Inner<TEM_CloseConnectionFn>("TEM_CloseConnection")(handle); }

TEM_EXPORT bool TEM_SendData(uint32_t handle, const uint8_t* data, uint32_t len) {
  if (HoldWhile(&gHoldSend)) return false;
  return Inner<TEM_SendDataFn>("TEM_SendData")(handle, data, len);
}

TEM_EXPORT bool TEM_ReceiveData(uint32_t handle, uint8_t* buf, uint32_t* count) {
  if (HoldWhile(&gHoldReceive)) return false;
  return Inner<TEM_ReceiveDataFn>("TEM_ReceiveData")(handle, buf, count);
}

TEM_EXPORT uint32_t TEM_GetConnectionError(void) {
  auto error = Inner<TEM_GetConnectionErrorFn>("TEM_GetConnectionError");
  return error ? error() : 0;
}

TEM_EXPORT const char16_t* TEM_GetConnectionErrorString(uint32_t code) {
  auto text = Inner<TEM_GetConnectionErrorStringFn>("TEM_GetConnectionErrorString");
  return text ? text(code) : nullptr;
}

TEM_EXPORT bool TEM_ShowConnectionConfig(void* parent) {
  return Inner<TEM_ShowConnectionConfigFn>("TEM_ShowConnectionConfig")(parent);
}

TEM_EXPORT void TEM_ResizeConnectionConfig(void) {
  Inner<TEM_ResizeConnectionConfigFn>("TEM_ResizeConnectionConfig")();
}

TEM_EXPORT void TEM_HideConnectionConfig(void) { Inner<TEM_HideConnectionConfigFn>("TEM_HideConnectionConfig")(); }

TEM_EXPORT bool TEM_GetConnectionData(uint8_t* buf, uint32_t* size) {
  return Inner<TEM_GetConnectionDataFn>("TEM_GetConnectionData")(buf, size);
}

TEM_EXPORT bool TEM_SetConnectionData(const uint8_t* data, uint32_t size) {
  return Inner<TEM_SetConnectionDataFn>("TEM_SetConnectionData")(data, size);
}

TEM_EXPORT void TEM_UpdateConnection(void) { Inner<TEM_UpdateConnectionFn>("TEM_UpdateConnection")(); }

TEM_EXPORT void TEM_SelectLanguage(uint32_t languageId) {
  if (auto select = Inner<TEM_SelectLanguageFn>("TEM_SelectLanguage")) select(languageId);
}

}  // extern "C"
