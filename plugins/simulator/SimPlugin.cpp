// SimPlugin: the TEM_ entry points of the simulated manager module and the test-only
// TEMSIM_Control. One SimConnection per loaded library, created by TEM_InitConnection;
// the last error is kept per thread.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "../tem_connection.h"
#include "SimConnection.h"
#include "SimErrors.h"
#include "SimNetworkFactory.h"
#include "SimSetupPage.h"

namespace {

// Made by TEM_InitConnection and dropped by TEM_ShutdownConnection; every entry point works
// on a reference of its own, so a call still inside the connection (a host that shuts the
// plug-in down while one of its threads waits for a reply) keeps it alive to its end.
std::mutex gConnectionLock;
std::shared_ptr<SimConnection> gConnection;
thread_local uint32_t tLastError = 0;

std::shared_ptr<SimConnection> Connection() {
  std::lock_guard<std::mutex> lock(gConnectionLock);
  return gConnection;
}
SimSetupPage* gPage = nullptr;  // GUI thread only

constexpr char16_t kName[] = u"Simulated manager module";
constexpr char kId[] = "SIMULATOR";

template <typename T>
T Fail(uint32_t code, T result) {
  tLastError = code;
  return result;
}

// The program's folder: the one that holds Connections/, where this library lies.
std::string ProgramDir() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&TEM_InitConnection), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  for (int up = 0; up < 2; ++up) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash);
  }
  return path.empty() ? "/" : path;
}

}  // namespace

extern "C" {

TEM_EXPORT void TEM_GetConnectionInfo(char16_t name[TEM_CONNECTION_NAME_CHARS],
                                      char id[TEM_CONNECTION_ID_CHARS]) {
  if (name) memcpy(name, kName, sizeof(kName));
  if (id) memcpy(id, kId, sizeof(kId));
}

TEM_EXPORT bool TEM_InitConnection(void) {
  std::lock_guard<std::mutex> lock(gConnectionLock);
  if (!gConnection) gConnection = std::make_shared<SimConnection>(SimMakeNetwork, ProgramDir());
  return true;
}

TEM_EXPORT void TEM_ShutdownConnection(void) {
  // The page lives on the GUI thread and is gone by now: the host hides it first.
  std::shared_ptr<SimConnection> last;
  std::lock_guard<std::mutex> lock(gConnectionLock);
  last.swap(gConnection);
}

TEM_EXPORT uint32_t TEM_OpenConnection(uint32_t) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c) return Fail(kSimErrNotInitialised, 0u);
  uint32_t error = 0;
  uint32_t handle = c->Open(&error);
  return handle ? handle : Fail(error, 0u);
}

TEM_EXPORT void TEM_CloseConnection(uint32_t handle) {
  if (std::shared_ptr<SimConnection> c = Connection()) c->Close(handle);
}

TEM_EXPORT bool TEM_SendData(uint32_t handle, const uint8_t* data, uint32_t len) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c) return Fail(kSimErrNotInitialised, false);
  uint32_t error = 0;
  return c->Send(handle, data, len, &error) || Fail(error, false);
}

TEM_EXPORT bool TEM_ReceiveData(uint32_t handle, uint8_t* buf, uint32_t* count) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c) return Fail(kSimErrNotInitialised, false);
  uint32_t error = 0;
  return c->Receive(handle, buf, count, &error) || Fail(error, false);
}

TEM_EXPORT uint32_t TEM_GetConnectionError(void) { return tLastError; }

TEM_EXPORT const char16_t* TEM_GetConnectionErrorString(uint32_t code) { return SimErrorText(code); }

TEM_EXPORT bool TEM_ShowConnectionConfig(void* parent) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c) return Fail(kSimErrNotInitialised, false);
  delete gPage;
  gPage = SimSetupPage::Create(parent, *c);
  return gPage || Fail(kSimErrNoPage, false);
}

TEM_EXPORT void TEM_ResizeConnectionConfig(void) {
  if (gPage) gPage->FitParent();
}

TEM_EXPORT void TEM_HideConnectionConfig(void) {
  delete gPage;
  gPage = nullptr;
}

TEM_EXPORT bool TEM_GetConnectionData(uint8_t* buf, uint32_t* size) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c) return Fail(kSimErrNotInitialised, false);
  if (!buf || !size) return Fail(kSimErrSettings, false);
  std::string block = c->GetSettingsBlock();
  if (block.size() > *size) return Fail(kSimErrSettings, false);
  memcpy(buf, block.data(), block.size());
  *size = static_cast<uint32_t>(block.size());
  return true;
}

TEM_EXPORT bool TEM_SetConnectionData(const uint8_t* data, uint32_t size) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c) return Fail(kSimErrNotInitialised, false);
  uint32_t error = 0;
  return c->SetSettingsBlock(data, size, &error) || Fail(error, false);
}

TEM_EXPORT void TEM_UpdateConnection(void) {
  if (std::shared_ptr<SimConnection> c = Connection()) c->Update();
}

// The page's texts are English only; the language is accepted and not used.
TEM_EXPORT void TEM_SelectLanguage(uint32_t) {}

TEM_EXPORT void TEM_SetDebugFlags(uint32_t flags, const char* path) {
  std::shared_ptr<SimConnection> c = Connection();
  tLastError = c ? kSimOk : kSimErrNotInitialised;
  if (!c) return;
  std::string problem;
  uint32_t error = kSimOk;
  // The host reads the outcome as the last error (0: as asked) and logs a refusal; the
  // path and the system's reason go to standard error as well.
  if (!c->SetDebugLog(flags, path, &problem, &error)) {
    tLastError = error;
    std::fprintf(stderr, "Simulated manager module: no communication log: %s\n", problem.c_str());
  }
}

// Test-only: never called by the host. Scripts events and faults (SimControl.cpp).
TEM_EXPORT bool TEMSIM_Control(const char* command) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c || !command) return false;
  return c->Control(std::string_view(command, strnlen(command, 4097)));
}

// Test-only: never called by the host. A counter of the simulator ("bus-frames", "bus-bits",
// "awaiting-reply") into *value; false for an unknown name or without a network.
TEM_EXPORT bool TEMSIM_Query(const char* name, uint64_t* value) {
  std::shared_ptr<SimConnection> c = Connection();
  if (!c || !name || !value) return false;
  return c->Query(std::string_view(name, strnlen(name, 64)), value);
}

}  // extern "C"
