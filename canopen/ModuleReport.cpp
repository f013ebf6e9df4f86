// ModuleReport: a module call's result as the application's error codes.
#include "canopen/ModuleReport.h"

#include "core/DYX_Format.h"
#include "eds/ValueText.h"
#include "config/CanOpenDevice.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/SdoAbortCode.h"

namespace {

// A node's abort code as the detail of its error: eight hexadecimal digits.
void FormatAbortDetail(uint32_t abortCode, char16_t* detail, int32_t capacity) {
  // The zero padding keeps all eight digits: abort code 0x06020000 gives "06020000", where a plain
  // %X would drop the leading zero.
  DYX_FormatWide(detail, capacity, u"%08X", abortCode);
}

}  // namespace

uint32_t QmodModuleErrorToApplicationError(uint16_t moduleCode) {
  // Widened before the addition, so a module code near 65535 carries into the upper half instead
  // of wrapping round to a small number.
  return uint32_t(moduleCode) + APP_ERR_MODULE_ERROR_OFFSET;
}

uint32_t ModuleResultError(const ModuleResult& result) {
  // What myCode means depends on the outcome: already an application code for NoAnswer, a module
  // error code for ModuleError, a raw SDO abort code for NodeAbort. The other cases ignore it.
  // With no default label, an outcome outside the list falls through to the internal error below.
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

DYX_TakenError ModuleResultTaken(const ModuleResult& result) {
  DYX_TakenError taken;
  taken.myCode = ModuleResultError(result);
  // The capacity is counted in characters, not bytes. Other outcomes get no detail, since their
  // myCode is not an abort code.
  if (result.myOutcome == ModuleOutcome::NodeAbort)
    FormatAbortDetail(result.myCode, taken.myText, int32_t(sizeof taken.myText / sizeof taken.myText[0]));
  return taken;
}

void LogModuleFailure(const ModuleResult& result) {
  if (result.Ok() || result.myOutcome == ModuleOutcome::Cancelled || DYX_IsQuiet()) return;
  if (result.myOutcome == ModuleOutcome::NodeAbort) {
    // Room for the eight digits and the terminator.
    char16_t detail[16];
    FormatAbortDetail(result.myCode, detail, 16);
    DYX_LogWide(DYX_ErrorLogger, 3, u"ERROR: %x (%ls)", ModuleResultError(result), detail);
    return;
  }
  DYX_Log(DYX_ErrorLogger, 3, "ERROR: %x", ModuleResultError(result));
}

bool ReportModuleFailure(const ModuleResult& result) {
  if (result.Ok()) return true;
  // A quiet scope silences the log and the last error, but the caller still learns from false that
  // the call failed.
  if (DYX_IsQuiet()) return false;
  LogModuleFailure(result);
  ModuleResultTaken(result).Report();
  return false;
}

bool IsModuleRefusal(const ModuleResult& result) {
  // The outcome is tested first because myCode may be mapped as an abort code only for NodeAbort.
  return result.myOutcome == ModuleOutcome::NodeAbort && IsSdoRefusal(SdoAbortCodeToError(result.myCode));
}
