// ModuleReport: a module call's result as the application's error codes.
#include "canopen/ModuleReport.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "eds/ValueText.h"
#include "config/CanOpenDevice.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/SdoAbortCode.h"

namespace {

thread_local ModuleResult tLastResult;

}  // namespace

uint32_t QmodModuleErrorToApplicationError(uint16_t moduleCode) {
  return uint32_t(moduleCode) + APP_ERR_MODULE_ERROR_OFFSET;
}

uint32_t ModuleResultError(const ModuleResult& result) {
  switch (result.myOutcome) {
    case ModuleOutcome::Answered: return 0;
    case ModuleOutcome::NotConnected: return RIV_LOC_ERR_NOT_CONNECTED;
    case ModuleOutcome::NoAnswer: return result.myCode;
    case ModuleOutcome::Malformed: return APP_ERR_INVALID_HARDWARE_RESPONSE;
    case ModuleOutcome::ModuleError: return QmodModuleErrorToApplicationError(uint16_t(result.myCode));
    case ModuleOutcome::NodeAbort: return SdoAbortCodeToError(result.myCode);
    case ModuleOutcome::Cancelled: return RIV_LOC_ERR_USER_ABORT;
    case ModuleOutcome::WrongSize: return CONFIG_ERR_DATA_MISMATCH;
    case ModuleOutcome::NoRoom: return RIV_LOC_ERR_BUFFER_TOO_SMALL;
    case ModuleOutcome::TooLarge: return VALUE_ERR_INVALID_DATA_LENGTH;
    case ModuleOutcome::OutOfMemory: return RIV_LOC_ERR_OUT_OF_MEMORY;
  }
  return RIV_LOC_ERR_INTERNAL;
}

bool ReportModuleResult(const ModuleResult& result) {
  tLastResult = result;
  switch (result.myOutcome) {
    case ModuleOutcome::Answered:
      return true;
    case ModuleOutcome::NodeAbort: {
      // "ERROR: %x (06020000)": the abort code is the detail its text shows.
      char16_t detail[16];
      DYX_FormatWide(detail, 16, u"%08X", result.myCode);
      DYX_SetFileError(ModuleResultError(result), detail, true);
      return false;
    }
    case ModuleOutcome::Cancelled:
      // A cancel is no failure to log: the operation's end says it once.
      DYX_RecordError(RIV_LOC_ERR_USER_ABORT);
      return false;
    default:
      DYX_ReportError(ModuleResultError(result));
      return false;
  }
}

ModuleResult LastModuleResult() { return tLastResult; }
