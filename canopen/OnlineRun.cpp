// OnlineRun: the run's failure as a value and the steps every online operation shares.
#include "canopen/OnlineRun.h"

#include <utility>

#include "core/DYX_Format.h"
#include "client/ModuleConnection.h"
#include "canopen/OnlineHost.h"
#include "canopen/OperationStatus.h"

OnlineRun::OnlineRun(OnlineHost* host, ModuleClient client, OperationStatus* status)
    : myHost(host), myClient(std::move(client)), myStatus(status) {}

// ---- The failure ----

bool OnlineRun::Fail(const ModuleResult& result) {
  LogModuleFailure(result);
  myFailure = OnlineFailure::Of(result);
  return false;
}

bool OnlineRun::Fail(uint32_t code) {
  if (!DYX_IsQuiet()) DYX_Log(DYX_ErrorLogger, 3, "ERROR: %x", code);
  myFailure = OnlineFailure::Of(code);
  return false;
}

bool OnlineRun::Fail(const DYX_TakenError& error) {
  myFailure = OnlineFailure::Of(error);
  return false;
}

bool OnlineRun::FailWithLastError() {
  DYX_TakenError error;
  error.Take();
  return Fail(error);
}

// ---- The steps ----

bool OnlineRun::IsCancelled() {
  if (StopToken().stop_requested()) {
    // A cancel is no failure to log: the operation's end says it once.
    myFailure = OnlineFailure::Of(uint32_t(RIV_LOC_ERR_USER_ABORT));
    return true;
  }
  if (!ConnectionLost()) return false;
  Fail(uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
  return true;
}

bool OnlineRun::ConnectionLost() const {
  const std::shared_ptr<ModuleConnection>& connection = myClient.Connection();
  return !connection || !connection->IsOpen();
}

bool OnlineRun::WriteEntry(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                           uint32_t bitLength, bool* refused) {
  *refused = false;
  ModuleResult result = myClient.SdoDownload(nodeId, index, subIndex, data, bitLength);
  if (result.Ok()) return true;
  Fail(result);
  // A cancel seen between two segments is the user's, said once by the operation's end.
  if (FailedOnCancel()) return false;
  *refused = FailedOnRefusal();
  LogTransferFailure("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", nodeId, index, subIndex);
  return false;
}

bool OnlineRun::PassesOver(bool refused) {
  if (!refused || !myStatus || !myStatus->myContinue.load()) return false;
  ++myStatus->myPassedOver;
  return true;
}

WorkerWords TransferFailureWords(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex,
                                 const DYX_TakenError& error) {
  char16_t node[8];
  char16_t object[8];
  char16_t sub[8];
  DYX_FormatWide(node, 8, u"%d", nodeId);
  DYX_FormatWide(object, 8, u"%X", index);
  DYX_FormatWide(sub, 8, u"%02X", subIndex < 0 ? 0 : subIndex);
  // Without its text the line still names the error rather than losing the failure.
  constexpr WorkerWords::Otherwise kErrorAlone = WorkerWords::Otherwise::Error;
  return subIndex < 0 ? WorkerWords::WithError(key, {node, object}, error, kErrorAlone)
                      : WorkerWords::WithError(key, {node, object, sub}, error, kErrorAlone);
}

void OnlineRun::LogTransferFailure(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex) {
  // A cancel is no failure to log: it stays the run's, and the operation's end says it once.
  if (FailedOnCancel()) return;
  myHost->LogWords(TransferFailureWords(key, nodeId, index, subIndex, myFailure.Taken()));
  myFailure = OnlineFailure();
}

// ---- Progress ----

void OnlineRun::SetProgressText(const char* key, std::initializer_list<std::u16string> args) {
  myProgressText = WorkerWords::Of(key, args, WorkerWords::Otherwise::Key);
}

void OnlineRun::ShowProgress(int32_t percent) { myHost->ShowProgress(myProgressText, percent, false); }
