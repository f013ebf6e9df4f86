// ApplicationErrorTable: the application's codes with the keys of their texts, in ascending
// code order. The EDS findings and the SDO aborts take their keys from their own tables.
#include "canopen/ApplicationErrorTable.h"

#include "app/RIV_ErrorTable.h"
#include "canopen/SdoAbortCode.h"
#include "config/CanOpenConfig.h"
#include "eds/EdsMessage.h"
#include "eds/EdsRepository.h"
#include "eds/ValueText.h"

namespace {

constexpr RIV_ErrorCodeKey kGeneralCodes[] = {
    {APP_ERR_WIN_INIT, "LOC_ERROR_WIN_INIT"},
    {APP_ERR_INVALID_HARDWARE_RESPONSE, "LOC_ERROR_INVALID_HARDWARE_RESPONSE"},
    {CONFIG_ERR_TOO_MANY_NODES, "LOC_ERROR_TOO_MANY_NODES"},
    {EDS_ERR_ALREADY_IN_REPOSITORY, "LOC_ERROR_EDS_ALREADY_IN_REPOSITORY"},
    {APP_ERR_INVALID_CONFIG, "LOC_ERROR_INVALID_CONFIG"},
    {VALUE_ERR_INVALID_DATA_LENGTH, "LOC_ERROR_INVALID_DATA_LENGTH"},
    {VALUE_ERR_VALUE_TOO_SMALL, "LOC_ERROR_VALUE_TOO_SMALL"},
    {VALUE_ERR_VALUE_TOO_LARGE, "LOC_ERROR_VALUE_TOO_LARGE"},
    {VALUE_ERR_NO_WRITE_ACCESS, "LOC_ERROR_NO_WRITE_ACCESS"},
};

// Module error codes 6 to 15 and 600 to 602, plus 97. Module code 9 (106) has no text.
constexpr RIV_ErrorCodeKey kModuleCodes[] = {
    {103, "LOC_ERROR_QMOD_NO_DATA_AVAIL"},
    {104, "LOC_ERROR_QMOD_INVALID_COMMAND_LENGTH"},
    {105, "LOC_ERROR_QMOD_LOG_ALREADY_STARTED"},
    {107, "LOC_ERROR_QMOD_FILE_SYSTEM_ERROR"},
    {108, "LOC_ERROR_QMOD_INVALID_STATE"},
    {109, "LOC_ERROR_QMOD_PARAMETER_OUT_OF_RANGE"},
    {110, "LOC_ERROR_QMOD_INVALID_OFFSET"},
    {111, "LOC_ERROR_QMOD_INVALID_LENGTH"},
    {112, "LOC_ERROR_QMOD_INVALID_CONFIGURATION_IN_MODULE"},
    {697, "LOC_ERROR_QMOD_SDO_HANDLER_BUSY"},
    {698, "LOC_ERROR_QMOD_COMMAND_QUEUE_FULL"},
    {699, "LOC_ERROR_QMOD_COP_STACK_TIMEOUT"},
};

// The EDS findings run from 12 (not a valid EDS file) to 92; 13 and 14 have no text.
constexpr uint32_t kFirstEdsCode = EDS_MSG_NOT_A_VALID_EDS_FILE;
constexpr uint32_t kLastEdsCode = EDS_MSG_BIT_EXTENDED_SUBINDICES_NOT_SUPPORTED;

std::vector<RIV_ErrorCodeKey> ApplicationPairs() {
  std::vector<RIV_ErrorCodeKey> pairs(std::begin(kGeneralCodes), std::end(kGeneralCodes));
  for (uint32_t code = kFirstEdsCode; code <= kLastEdsCode; ++code)
    if (const char* key = EdsMessageTextKey(code)) pairs.push_back({code, key});
  pairs.insert(pairs.end(), std::begin(kModuleCodes), std::end(kModuleCodes));
  int32_t aborts = 0;
  const SdoAbortCodeRow* rows = SdoAbortCodeRows(&aborts);
  for (int32_t i = 0; i < aborts; ++i) pairs.push_back({rows[i].myErrorCode, rows[i].myKey});
  pairs.push_back({SDO_ERR_UNKNOWN_ABORT_CODE, "LOC_ERROR_COP_UNKNOWN_ABORT_CODE"});
  pairs.push_back({APP_ERR_RESET_NETWORK_SCAN_IN_PROGRESS, "LOC_ERROR_RESET_NETWORK_SCAN_IN_PROGRESS"});
  return pairs;
}

}  // namespace

bool GetApplicationErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) {
  static const RIV_ErrorTable application(ApplicationPairs());
  return application.HandOut(table, count);
}
