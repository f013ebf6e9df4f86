// Application: the manager-module command protocol, forwarded to the calling thread's module
// client (over the connection and with the stop the thread was bound to, else over the
// current connection): its result becomes the thread's last error, the Line Listener's
// commands show the busy cursor when the GUI thread calls them, and a failed transfer can
// be logged (in words the GUI thread makes).
#include "canopen/Application.h"

#include <thread>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Thread.h"
#include "client/ModuleClient.h"
#include "canopen/ModuleReport.h"
#include "canopen/SdoAbortCode.h"

namespace {

// The connection and the stop the calling thread's module calls are bound to.
struct ThreadBinding {
  bool myBound = false;
  std::shared_ptr<ModuleConnection> myConnection;
  ModuleClient::Stopped myStopped;
};
thread_local ThreadBinding tBinding;

// The busy cursor for a scope, when the calling thread is the GUI thread: the cursor and
// its count are that thread's, and a worker shows its work in its own way.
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

bool StopRequestedOfThisThread() { return DYX_Thread::CurrentStopRequested(); }

}  // namespace

// ---- The calling thread's client ----

void Application::BindThread(std::shared_ptr<ModuleConnection> connection, ModuleClient::Stopped stopped) {
  tBinding.myBound = true;
  tBinding.myConnection = std::move(connection);
  tBinding.myStopped = std::move(stopped);
}

void Application::BindThread(std::shared_ptr<ModuleConnection> connection) {
  BindThread(std::move(connection), StopRequestedOfThisThread);
}

void Application::UnbindThread() { tBinding = ThreadBinding(); }

ModuleClient Application::Client() const {
  if (tBinding.myBound) return ModuleClient(tBinding.myConnection, tBinding.myStopped);
  return ModuleClient(CurrentConnection(), StopRequestedOfThisThread);
}

// ---- Transaction ----

bool Application::ModuleTransaction(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                    uint32_t* replyLength) {
  return ReportModuleResult(Client().Transaction(request, requestLength, reply, replyLength));
}

bool Application::LastFailureWasRefusal() {
  ModuleResult last = LastModuleResult();
  return last.myOutcome == ModuleOutcome::NodeAbort && IsSdoRefusal(SdoAbortCodeToError(last.myCode));
}

bool Application::LastFailureWasCancel() { return LastModuleResult().myOutcome == ModuleOutcome::Cancelled; }

// ---- Log commands ----

bool Application::StartLineLog(bool cyclic) {
  BusyScope busy(this);
  return ReportModuleResult(Client().StartLineLog(cyclic));
}

bool Application::GetLineLogStatus(bool* finished) {
  BusyScope busy(this);
  return ReportModuleResult(Client().GetLineLogStatus(finished));
}

bool Application::ReadLineLog(uint32_t* byteCount, uint8_t** buffer) {
  BusyScope busy(this);
  return ReportModuleResult(Client().ReadLineLog(byteCount, buffer));
}

// ---- SDO ----

bool Application::SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                              uint32_t bitLength, bool report) {
  bool ok = ReportModuleResult(Client().SdoDownload(nodeId, index, subIndex, data, bitLength));
  if (!ok && report) LogTransferFailure("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", nodeId, index, subIndex);
  return ok;
}

bool Application::SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                            uint32_t expectedBits, bool mayGrow) {
  return ReportModuleResult(Client().SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow));
}

bool Application::SdoUploadReported(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer,
                                    uint32_t* sizeBits, uint32_t expectedBits, bool mayGrow, bool report) {
  if (SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow)) return true;
  if (report) LogTransferFailure("LOC_FAILED_TO_UPLOAD_SUBOBJECT", nodeId, index, subIndex);
  return false;
}

bool Application::ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength,
                                  uint8_t* buffer, bool report) {
  uint32_t sizeBits = bitLength;
  return SdoUploadReported(nodeId, index, subIndex, &buffer, &sizeBits, bitLength, false, report);
}

// ---- Failure report ----

// "Node %1, object %2 sub %3: %4" in the key's words ("Node %1, object %2: %3" for the object
// itself, subIndex -1), to the info log; the failure counts as reported, so the last error
// becomes 0 and the caller adds no second line. The numbers are the worker's, the words the
// GUI thread's.
void Application::LogTransferFailure(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex) {
  char16_t node[8];
  char16_t object[8];
  char16_t sub[8];
  DYX_FormatWide(node, 8, u"%d", nodeId);
  DYX_FormatWide(object, 8, u"%X", index);
  DYX_FormatWide(sub, 8, u"%02X", subIndex < 0 ? 0 : subIndex);
  // Without its text the line still names the error rather than losing the failure.
  constexpr WorkerWords::Otherwise kErrorAlone = WorkerWords::Otherwise::Error;
  LogWords(subIndex < 0 ? WorkerWords::WithLastError(key, {node, object}, kErrorAlone)
                        : WorkerWords::WithLastError(key, {node, object, sub}, kErrorAlone));
  DYX_SetLastError(0);
}
