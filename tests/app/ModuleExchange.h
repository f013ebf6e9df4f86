// ModuleExchange: one request to the module and its reply over the application's current
// connection, as the tests drive the plug-in host: each failure recorded as the calling
// thread's last error (the link's code, or "not connected"); and the connection's handle.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DYX_Error.h"
#include "client/ModuleConnection.h"
#include "client/PluginLibrary.h"
#include "app/TEM_Application.h"
#include "app/TEM_ConnectionHost.h"

namespace module_exchange_detail {

inline bool Report(const ModuleResult& result) {
  if (result.Ok()) return true;
  DYX_ReportError(result.myOutcome == ModuleOutcome::NotConnected ? uint32_t(RIV_LOC_ERR_NOT_CONNECTED)
                                                                    : result.myCode);
  return false;
}

}  // namespace module_exchange_detail

// The open connection's handle; 0 while offline.
inline uint32_t ConnectionHandle(const TEM_Application* application) {
  std::shared_ptr<ModuleConnection> connection = application->CurrentConnection();
  return connection ? connection->Handle() : 0;
}

// One request (any thread; the plug-in's executor sends it). A plug-in that exports only the
// older send entry point: TEM_ErrNoSendEntryPoint.
inline bool SendData(TEM_Application* application, const uint8_t* data, uint32_t length) {
  const std::shared_ptr<PluginLibrary>& plugin = application->ConnectionPlugin();
  if (!plugin || !plugin->Api().mySendData) {
    DYX_ReportError(TEM_ErrNoSendEntryPoint);
    return false;
  }
  std::shared_ptr<ModuleConnection> connection = application->CurrentConnection();
  if (!connection) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  return module_exchange_detail::Report(connection->Send(data, length));
}

// Polls the plug-in until a delivery holds bytes; that delivery is the reply. In: *count =
// the buffer's capacity; out: the reply's size. A delivery above the capacity:
// RIV_LOC_ERR_COMM_FAILED_RECV; the connection closed meanwhile: RIV_LOC_ERR_NOT_CONNECTED.
inline bool ReceiveData(TEM_Application* application, uint8_t* buffer, uint32_t* count) {
  std::shared_ptr<ModuleConnection> connection = application->CurrentConnection();
  if (!connection) {
    *count = 0;
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  return module_exchange_detail::Report(connection->Receive(buffer, count));
}
