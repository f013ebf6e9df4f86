// QmodProtocol: judging a reply and mapping the module's error codes.
#include "canopen/QmodProtocol.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/SdoAbortCode.h"

uint32_t QmodModuleErrorToApplicationError(uint16_t moduleCode) {
  return uint32_t(moduleCode) + APP_ERR_MODULE_ERROR_OFFSET;
}

namespace {

thread_local QmodOutcome tOutcome = QmodOutcome::Answered;

}  // namespace

QmodOutcome QmodLastOutcome() { return tOutcome; }

void QmodSetOutcome(QmodOutcome outcome) { tOutcome = outcome; }

bool QmodReportInvalidReply() {
  tOutcome = QmodOutcome::Malformed;
  DYX_ReportError(APP_ERR_INVALID_HARDWARE_RESPONSE);
  return false;
}

namespace {

// An error reply of at least 4 bytes: the module's code, or for an SDO abort the abort code
// as the detail ("ERROR: %x (06020000)").
bool ReportModuleError(const uint8_t* reply, uint32_t length) {
  uint16_t moduleCode = DYX_ReadLe16(reply + 2);
  if (moduleCode != QmodErrorSdoAbort) {
    tOutcome = QmodOutcome::ModuleError;
    DYX_ReportError(QmodModuleErrorToApplicationError(moduleCode));
    return false;
  }
  if (length < kQmodAbortReplyBytes) return QmodReportInvalidReply();
  uint32_t abortCode = DYX_ReadLe32(reply + 4);
  char16_t detail[16];
  DYX_FormatWide(detail, 16, u"%08X", abortCode);
  tOutcome = QmodOutcome::NodeAbort;
  DYX_SetFileError(SdoAbortCodeToError(abortCode), detail, true);
  return false;
}

}  // namespace

bool QmodJudgeReply(uint16_t command, const uint8_t* reply, uint32_t length) {
  if (length < 2) return QmodReportInvalidReply();
  uint16_t word = DYX_ReadLe16(reply);
  if (word == command) return true;
  if (word == (command | kQmodErrorReplyFlag) && length >= kQmodErrorReplyBytes)
    return ReportModuleError(reply, length);
  return QmodReportInvalidReply();
}
