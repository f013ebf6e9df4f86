// EdsIdentityData: the identity of a device as a description gives it or as a node reports
// it (vendor id, product code, revision, device name, software version).
#pragma once

#include <cstdint>

#include "core/DYX_String.h"

// Two bits per identity field: 0 the object is absent, 2 present without a usable value,
// 3 value known and compared. Fields: 0 vendor, 1 product, 2 revision, 3 module name,
// 4 software version.
struct EdsIdentityMatchData {
  uint32_t myMatchFlags = 0;
};

struct EdsIdentityData {
  uint32_t myVendorId = 0xFFFFFFFFu;          // 0x1018 sub 1; all ones when not given
  uint32_t myProductCode = 0xFFFFFFFFu;       // 0x1018 sub 2; all ones when not given
  uint32_t myFirmwareRevision = 0xFFFFFFFFu;  // 0x1018 sub 3; all ones when not given
  EdsIdentityMatchData myMatchData;           // which fields are known
  DYX_StaticAsciiString<64> myModuleName;     // 0x1008 manufacturer device name
  DYX_StaticAsciiString<64> mySoftwareVer;    // 0x100A manufacturer software version
};
