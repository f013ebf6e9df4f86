// ApplicationErrorTable: the texts of the application's own error codes (EDS findings,
// configuration checks, manager-module errors, SDO aborts, online refusals), searched
// before the framework's table when an error is shown.
#pragma once

#include <cstdint>

struct RIV_ErrorTableEntry;

// Application codes raised in this library and above; the codes of the descriptions, the
// value checks and the project model are named where they are raised.
enum ApplicationErrorType : uint32_t {
  APP_ERR_WIN_INIT = 1,                          // a window or the node status table's lock could not be set up
  APP_ERR_INVALID_HARDWARE_RESPONSE = 2,         // a malformed reply of the module
  APP_ERR_INVALID_CONFIG = 7,                    // a download refused by the configuration checker
  APP_ERR_RESET_NETWORK_SCAN_IN_PROGRESS = 733,  // an online operation refused while a scan runs
};

// A module error code c is reported as application code c + 97 (module code 6 gives 103).
inline constexpr uint32_t APP_ERR_MODULE_ERROR_OFFSET = 97;

// Hands out the table, made on the first call in ascending code order; every call gives the
// same entries. Always true.
bool GetApplicationErrorTable(const RIV_ErrorTableEntry** table, int32_t* count);
