// SdoAbortCode: the CiA 301 SDO abort codes that a node can answer a transfer with, the
// application error code each one is reported as, and the key of its text.
#pragma once

#include <cstdint>

// One abort code of the map.
struct SdoAbortCodeRow {
  uint32_t myAbortCode;   // CiA 301, as carried in the abort frame
  uint32_t myErrorCode;   // the application code, 701 to 731
  const char* myKey;      // the key of its text
};

// An abort code outside the map ("LOC_ERROR_COP_UNKNOWN_ABORT_CODE").
inline constexpr uint32_t SDO_ERR_UNKNOWN_ABORT_CODE = 732;

// The map's rows, in ascending abort code order; *count receives their number (31).
const SdoAbortCodeRow* SdoAbortCodeRows(int32_t* count);
// The application code of an abort code: the first row of that abort code, else 732.
uint32_t SdoAbortCodeToError(uint32_t abortCode);

// Whether an application error is a node's refusal of one object: an SDO abort the node
// answered with (701 to 732), but not the SDO time-out (702), which says that it never
// answered.
bool IsSdoRefusal(uint32_t error);
// Whether the error is the answer that the object or its sub-index does not exist.
bool IsSdoNoSuchObject(uint32_t error);
