// ModuleCalls: the module's calls as the tests make them, over a client they are given (an
// operation's run's) or over the application's current connection: each failure recorded as
// the calling thread's last error (a node's abort with its code as detail, a cancel without a
// log line), as the tests read it; a failure to report logged in the program's words.
#pragma once

#include <cstdint>
#include <utility>

#include "core/DYX_Error.h"
#include "client/ModuleClient.h"
#include "canopen/Application.h"
#include "canopen/ModuleReport.h"
#include "canopen/OnlineRun.h"

class ModuleCalls {
 public:
  ModuleCalls(Application* application, ModuleClient client)
      : myApplication(application), myClient(std::move(client)) {}
  // Over the application's current connection.
  explicit ModuleCalls(Application* application)
      : ModuleCalls(application, ModuleClient(application->CurrentConnection())) {}

  bool StartLineLog(bool cyclic) { return Record(myClient.StartLineLog(cyclic)); }
  bool GetLineLogStatus(bool* finished) { return Record(myClient.GetLineLogStatus(finished)); }
  bool ReadLineLog(uint32_t* byteCount, uint8_t** buffer) { return Record(myClient.ReadLineLog(byteCount, buffer)); }
  // With report, a failure is logged with "LOC_FAILED_TO_DOWNLOAD_SUBOBJECT" and the last
  // error becomes 0.
  bool SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data, uint32_t bitLength,
                   bool report = false) {
    ModuleResult result = myClient.SdoDownload(nodeId, index, subIndex, data, bitLength);
    return Record(result) || Reported(report, result, "LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", nodeId, index, subIndex);
  }
  bool SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                 uint32_t expectedBits, bool mayGrow) {
    return Record(myClient.SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow));
  }
  // With report, a failure is logged with "LOC_FAILED_TO_UPLOAD_SUBOBJECT", last error 0.
  bool SdoUploadReported(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                         uint32_t expectedBits, bool mayGrow, bool report) {
    ModuleResult result = myClient.SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow);
    return Record(result) || Reported(report, result, "LOC_FAILED_TO_UPLOAD_SUBOBJECT", nodeId, index, subIndex);
  }
  bool ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength, uint8_t* buffer,
                       bool report = false) {
    ModuleResult result = myClient.ReadObjectValue(nodeId, index, subIndex, bitLength, buffer);
    return Record(result) || Reported(report, result, "LOC_FAILED_TO_UPLOAD_SUBOBJECT", nodeId, index, subIndex);
  }

 private:
  static bool Record(const ModuleResult& result) { return ReportModuleFailure(result); }
  bool Reported(bool report, const ModuleResult& result, const char* key, uint8_t nodeId, uint16_t index,
                uint8_t subIndex) {
    if (!report) return false;
    myApplication->LogWords(TransferFailureWords(key, nodeId, index, subIndex, ModuleResultTaken(result)));
    DYX_SetLastError(0);
    return false;
  }

  Application* myApplication;
  ModuleClient myClient;
};
