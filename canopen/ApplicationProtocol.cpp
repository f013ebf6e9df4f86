// Application: the module calls the views' jobs still make through the application.
#include "canopen/Application.h"

#include <thread>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Thread.h"
#include "client/ModuleClient.h"
#include "canopen/ModuleReport.h"

// Kept for the views' jobs until they take their client.

namespace {

// The connection a job's thread talks over.
struct ThreadBinding {
  bool myBound = false;
  std::shared_ptr<ModuleConnection> myConnection;
};
thread_local ThreadBinding tBinding;

bool StopRequestedOfThisThread() { return DYX_Thread::CurrentStopRequested(); }

ModuleClient ClientOfThisThread(const Application* application) {
  return ModuleClient(tBinding.myBound ? tBinding.myConnection : application->CurrentConnection(),
                      StopRequestedOfThisThread);
}

// The result as the calling thread's last error (a node's abort with its code as detail, a
// cancel without a log line); true when the reply arrived.
bool RecordResult(const ModuleResult& result) {
  if (result.Ok()) return true;
  if (DYX_IsQuiet()) return false;
  LogModuleFailure(result);
  ModuleResultTaken(result).Report();
  return false;
}

// The busy cursor for a scope, when the calling thread is the GUI thread.
class BusyScope {
 public:
  explicit BusyScope(Application* application)
      : myApplication(std::this_thread::get_id() == application->myGuiThread ? application : nullptr) {
    if (myApplication) myApplication->BeginBusy();
  }
  ~BusyScope() {
    if (myApplication) myApplication->EndBusy();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Application* myApplication;
};

}  // namespace

void Application::BindThread(std::shared_ptr<ModuleConnection> connection) {
  tBinding.myBound = true;
  tBinding.myConnection = std::move(connection);
}

void Application::UnbindThread() { tBinding = ThreadBinding(); }

bool Application::StartLineLog(bool cyclic) {
  BusyScope busy(this);
  return RecordResult(ClientOfThisThread(this).StartLineLog(cyclic));
}

bool Application::GetLineLogStatus(bool* finished) {
  BusyScope busy(this);
  return RecordResult(ClientOfThisThread(this).GetLineLogStatus(finished));
}

bool Application::ReadLineLog(uint32_t* byteCount, uint8_t** buffer) {
  BusyScope busy(this);
  return RecordResult(ClientOfThisThread(this).ReadLineLog(byteCount, buffer));
}

bool Application::SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                              uint32_t bitLength, bool report) {
  if (RecordResult(ClientOfThisThread(this).SdoDownload(nodeId, index, subIndex, data, bitLength))) return true;
  if (!report) return false;
  char16_t node[8];
  char16_t object[8];
  char16_t sub[8];
  DYX_FormatWide(node, 8, u"%d", nodeId);
  DYX_FormatWide(object, 8, u"%X", index);
  DYX_FormatWide(sub, 8, u"%02X", subIndex);
  LogWords(WorkerWords::WithLastError("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", {node, object, sub},
                                      WorkerWords::Otherwise::Error));
  DYX_SetLastError(0);
  return false;
}

bool Application::SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                            uint32_t expectedBits, bool mayGrow) {
  return RecordResult(
      ClientOfThisThread(this).SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow));
}
