// The framework's error table, in code order: the framework codes with the keys that the
// core names them by, then the application and communication codes.
#include "app/RIV_FrameworkErrorTable.h"

#include "app/RIV_ErrorTable.h"
#include "core/DYX_Error.h"

namespace {

// The key of each of these codes is its name.
#define RIV_CODE_KEY(code) {code, #code}
// 0x10000020 and 0x10000021 have no text, nor has the main loop's end (0x8000001A).
constexpr RIV_ErrorCodeKey kApplicationCodes[] = {
    RIV_CODE_KEY(RIV_LOC_ERR_USER_ABORT),
    RIV_CODE_KEY(RIV_LOC_ERR_FDT_ABORT),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_INIT_CONNECTION_FAILED),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_TIMEOUT),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_MODULE_NOT_FOUND),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_MODULE_IN_USE),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_MODULE_BUSY),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_FAILED_SEND),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_FAILED_RECV),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_CRC_INCORRECT),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_MODULE_RESPONDED_WITH_ERROR),
    RIV_CODE_KEY(RIV_LOC_ERR_INVALID_FDT_STATE),
    RIV_CODE_KEY(RIV_LOC_ERR_CONNECTION_NOT_INITIALIZED),
    RIV_CODE_KEY(RIV_LOC_ERR_NOT_CONNECTED),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_CONNECT),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_DISCONNECT),
    RIV_CODE_KEY(RIV_LOC_ERR_TRANSACTION_FAILED),
    RIV_CODE_KEY(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS),
    RIV_CODE_KEY(RIV_LOC_ERR_DTM_TYPES_DIFFER),
    RIV_CODE_KEY(RIV_LOC_ERR_DTM_UNKNOWN_CHILD),
    RIV_CODE_KEY(RIV_LOC_ERR_INSUFFICIENT_USER_PERMISSIONS),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_LOCK_DATA_SET),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_UNLOCK_DATA_SET),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_SHOW_GUI),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_PRINT),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_TO_RUN_FUNCTION),
    RIV_CODE_KEY(RIV_LOC_ERR_CFG_NOT_VALID),
    RIV_CODE_KEY(RIV_LOC_ERR_CFG_NOT_FOR_THIS_CONFIGURATOR),
    RIV_CODE_KEY(RIV_LOC_ERR_CFG_CHECKSUM_FAILED),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_WINDOWS_INIT),
    RIV_CODE_KEY(RIV_LOC_ERR_FAILED_WINDOWS_FUNC),
    RIV_CODE_KEY(RIV_LOC_ERR_CONNECTION_NOT_VALID),
    RIV_CODE_KEY(RIV_LOC_ERR_COMM_NO_DEVICES_FOUND),
};
#undef RIV_CODE_KEY

std::vector<RIV_ErrorCodeKey> FrameworkPairs() {
  std::vector<RIV_ErrorCodeKey> pairs;
  for (uint32_t code = RIV_LOC_ERR_NOT_IMPLEMENTED; code <= RIV_LOC_ERR_CSV_INVALID_INDEX; ++code)
    pairs.push_back({code, DYX_FrameworkErrorKey(code)});
  pairs.insert(pairs.end(), std::begin(kApplicationCodes), std::end(kApplicationCodes));
  return pairs;
}

}  // namespace

bool GetFrameworkErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) {
  static const RIV_ErrorTable framework(FrameworkPairs());
  return framework.HandOut(table, count);
}
