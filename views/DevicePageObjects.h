// DevicePageObjects: the objects, masks, labels and help ids the device parameter page and
// its handlers share, and the object helpers they read and store values with.
#pragma once

#include <cstdint>

class CanOpenDevice;
struct EdsObjectInfo;

inline constexpr uint16_t kConciseDcfObject = 0x1F22;     // manager: concise DCF per slave
inline constexpr uint16_t kNmtStartupObject = 0x1F80;
inline constexpr uint16_t kRevisionCheckObject = 0x1F87;  // shown as major.minor
inline constexpr uint16_t kBootTimeObject = 0x1F89;
inline constexpr uint16_t kSyncPeriodObject = 0x1006;
inline constexpr uint16_t kSyncWindowObject = 0x1007;

inline constexpr uint32_t kTypeUnsigned8 = 5;
inline constexpr uint32_t kTypeUnsigned16 = 6;
inline constexpr uint32_t kTypeUnsigned32 = 7;

// The slave-assignment boxes: the download flag (mask 0), then 0x1F81 bits 0, 2, 3, 4, 5, 7.
inline constexpr uint32_t kSlaveAssignmentMasks[7] = {0, 1, 4, 8, 16, 32, 128};
inline constexpr const char* kSlaveBitLabels[7] = {
    "LOC_PARAMETER_DOWNLOAD_SLAVE_ASSIGNMENT_1F81", "LOC_PARAMETER_NODE_IS_NMT_SLAVE",
    "LOC_PARAMETER_NODE_SHALL_BE_BOOTED",           "LOC_PARAMETER_NODE_IS_MANDATORY",
    "LOC_PARAMETER_NODE_SHALL_BE_RESET",            "LOC_PARAMETER_CHECK_SW_VERSION",
    "LOC_PARAMETER_RESTORE_FACTORY_DEFAULT"};
inline constexpr uint32_t kSlaveBitTips[7] = {3253, 3256, 3259, 3262, 3265, 3268, 3271};

// The identity checks 0x1F84 to 0x1F88.
inline constexpr const char* kIdentityLabels[5] = {
    "LOC_PARAMETER_DEVICE_TYPE_IDENTIFICATION", "LOC_PARAMETER_VENDOR_IDENTIFICATION", "LOC_PARAMETER_PRODUCT_CODE",
    "LOC_PARAMETER_REVISION_NUMBER", "LOC_PARAMETER_SERIAL_NUMBER"};
inline constexpr uint32_t kIdentityTips[5] = {3274, 3277, 3280, 3283, 3286};

// The manager's own NMT start-up boxes: the download flag (mask 0), then 0x1F80 bits 0..6.
inline constexpr uint32_t kNmtStartupMasks[8] = {0, 1, 2, 4, 8, 16, 32, 64};
inline constexpr const char* kNmtStartupLabels[8] = {
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_DOWNLOAD",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_DEVICE_NMT_MASTER",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_START_ALL_REMOTE_NODES",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_APPLICATION_DECIDE_TO_OPERATIONAL",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_MASTER_NOT_START_SLAVES",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_RESET_ALL_REMOTE_NODES",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_NODE_FLYING_MASTER",
    "LOC_PARAMETER_NMT_STARTUP_CONFIG_STOP_ALL_REMOTE_NODES"};
inline constexpr uint32_t kNmtStartupTips[8] = {3303, 3306, 3309, 3312, 3315, 3318, 3321, 3324};

// The device's lookup of an object or sub-index (-1: the object); a device without a
// description records RIV_LOC_ERR_NOT_FOUND without a log line.
bool PageObjectInfo(const CanOpenDevice* device, uint32_t index, int32_t subIndex, EdsObjectInfo* info);
// The limits of an object of at most 32 bits: the description's, else its data type's.
void PageObjectLimits(const EdsObjectInfo& info, uint32_t* low, uint32_t* high);
// Neither RO nor CONST (nor an unknown access).
bool PageIsWritable(uint32_t accessType);
// Stores a number with the size of the object's data type; a number the type cannot hold is
// refused (RIV_LOC_ERR_ILLEGAL), never cut.
bool PageStoreU32(CanOpenDevice* device, uint32_t index, uint32_t subIndex, uint32_t value);
