// EdsRuleTables: which sections an EDS of version 3.x or 4.0 holds and which keys each of
// them must, may or must not have, with the value type and limit of every key.
#include "eds/EdsValidation.h"

#include "eds/EdsObjectChecks.h"

namespace {

// Short names keep the tables readable: value types and presence rules.
constexpr EdsValueType kString = EDS_VALUE_STRING;
constexpr EdsValueType kTime = EDS_VALUE_TIME;
constexpr EdsValueType kDate = EDS_VALUE_DATE;
// Each row of this type below carries the limit 1.
constexpr EdsValueType kBoolean = EDS_VALUE_BOOLEAN;
constexpr EdsValueType kUnsigned = EDS_VALUE_UNSIGNED;

constexpr uint32_t kWarnIfMissing = EDS_KEY_REQUIRED_WARNING;
constexpr uint32_t kOptional = EDS_KEY_OPTIONAL;
// Used only in the 4.0 [DeviceInfo] table, for keys that the 3.x table still expects with a
// warning, such as BaudRate_100.
constexpr uint32_t kObsolete = EDS_KEY_OBSOLETE;
// The counterpart of kObsolete: used only in 3.x tables, for keys that belong to 4.0, such as
// LSS_Supported.
constexpr uint32_t kFuture = EDS_KEY_FUTURE;
// Required and non-empty: a missing key and an empty value are errors.
constexpr uint32_t kNonEmpty = EDS_KEY_NON_EMPTY | EDS_KEY_REQUIRED_ERROR;
// The bit 0x10 alone changes nothing: these behave like their low four bits.
constexpr uint32_t kWarnIfMissing10 = EDS_KEY_NON_EMPTY | EDS_KEY_REQUIRED_WARNING;
constexpr uint32_t kOptional10 = EDS_KEY_NON_EMPTY | EDS_KEY_OPTIONAL;
constexpr uint32_t kFuture10 = EDS_KEY_NON_EMPTY | EDS_KEY_FUTURE;

// The largest 32-bit value, so as a limit it excludes no number that fits in 32 bits.
constexpr uint32_t kAnyU32 = 0xFFFFFFFFu;

// [FileInfo]: EDSVersion only belongs to a 4.0 file; a 3.x file that names it is warned.
#define ZEK_FILE_INFO_RULES(edsVersionFlags)                                                  \
  {"FileName", kString, 0, kWarnIfMissing}, {"FileVersion", kUnsigned, 255, kNonEmpty},      \
      {"FileRevision", kUnsigned, 255, kNonEmpty}, {"EDSVersion", kString, 0, edsVersionFlags}, \
      {"Description", kString, 0, kWarnIfMissing}, {"CreationTime", kTime, 0, kWarnIfMissing},  \
      {"CreationDate", kDate, 0, kWarnIfMissing}, {"CreatedBy", kString, 0, kWarnIfMissing},    \
      {"ModificationTime", kTime, 0, kOptional}, {"ModificationDate", kDate, 0, kOptional},     \
      {"ModifiedBy", kString, 0, kOptional}, {                                                  \
    nullptr, EDS_VALUE_TEXT, 0, 0                                                               \
  }

// Both tables come from one macro, so a row changed there changes for both versions; only the
// presence rule of EDSVersion is passed in. The last row, with a null name, marks the end, because
// the section tables keep a bare pointer to the rows and no count.
constexpr EdsKeyRule kFileInfoRules3[] = {ZEK_FILE_INFO_RULES(kFuture)};
constexpr EdsKeyRule kFileInfoRules4[] = {ZEK_FILE_INFO_RULES(kWarnIfMissing)};
#undef ZEK_FILE_INFO_RULES

constexpr EdsKeyRule kDeviceInfoRules3[] = {
    {"VendorName", kString, 0, kWarnIfMissing},
    {"VendorNumber", kUnsigned, kAnyU32, kWarnIfMissing10},
    {"ProductName", kString, 0, kWarnIfMissing},
    {"ProductNumber", kUnsigned, kAnyU32, kWarnIfMissing10},
    {"ProductVersion", kUnsigned, 255, kWarnIfMissing10},
    {"ProductRevision", kUnsigned, 255, kWarnIfMissing10},
    {"OrderCode", kString, 0, kOptional},
    {"LMT_ManufacturerName", kString, 7, kWarnIfMissing},
    {"LMT_ProductName", kString, 7, kWarnIfMissing},
    {"BaudRate_10", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_20", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_50", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_100", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_125", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_250", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_500", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_800", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_1000", kBoolean, 1, kWarnIfMissing},
    {"SimpleBootUpMaster", kBoolean, 1, kWarnIfMissing},
    {"SimpleBootUpSlave", kBoolean, 1, kWarnIfMissing},
    {"ExtendedBootUpMaster", kBoolean, 1, kWarnIfMissing},
    {"ExtendedBootUpSlave", kBoolean, 1, kWarnIfMissing},
    {"Granularity", kUnsigned, 64, kWarnIfMissing10},
    {"DynamicChannelsSupported", kUnsigned, 15, kOptional10},
    {"GroupMessaging", kBoolean, 1, kFuture10},
    {"NrOfRXPDO", kUnsigned, 512, kFuture10},
    {"NrOfTXPDO", kUnsigned, 512, kFuture10},
    {"LSS_Supported", kBoolean, 1, kFuture},
    {"CompactPDO", kUnsigned, 63, kOptional10},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// Written out in full rather than shared with the 3.x table, so a change meant for both versions
// must be made twice. Against 3.x, seven expected keys become obsolete, RevisionNumber is added,
// and the four future keys become current: GroupMessaging is optional, LSS_Supported is expected
// with a warning, and NrOfRXPDO and NrOfTXPDO are required. A 4.0 file without NrOfRXPDO thus has
// an error, while a 3.x file may leave it out.
constexpr EdsKeyRule kDeviceInfoRules4[] = {
    {"VendorName", kString, 0, kWarnIfMissing},
    {"VendorNumber", kUnsigned, kAnyU32, kWarnIfMissing10},
    {"ProductName", kString, 0, kWarnIfMissing},
    {"ProductNumber", kUnsigned, kAnyU32, kWarnIfMissing10},
    {"ProductVersion", kUnsigned, 255, kObsolete},
    {"ProductRevision", kUnsigned, 255, kObsolete},
    {"RevisionNumber", kUnsigned, kAnyU32, kWarnIfMissing10},
    {"OrderCode", kString, 0, kOptional},
    {"LMT_ManufacturerName", kString, 7, kObsolete},
    {"LMT_ProductName", kString, 7, kObsolete},
    {"BaudRate_10", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_20", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_50", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_100", kBoolean, 1, kObsolete},
    {"BaudRate_125", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_250", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_500", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_800", kBoolean, 1, kWarnIfMissing},
    {"BaudRate_1000", kBoolean, 1, kWarnIfMissing},
    {"SimpleBootUpMaster", kBoolean, 1, kWarnIfMissing},
    {"SimpleBootUpSlave", kBoolean, 1, kWarnIfMissing},
    {"ExtendedBootUpMaster", kBoolean, 1, kObsolete},
    {"ExtendedBootUpSlave", kBoolean, 1, kObsolete},
    {"Granularity", kUnsigned, 64, kWarnIfMissing10},
    {"DynamicChannelsSupported", kUnsigned, 15, kOptional10},
    {"GroupMessaging", kBoolean, 1, kOptional10},
    {"NrOfRXPDO", kUnsigned, 512, kNonEmpty},
    {"NrOfTXPDO", kUnsigned, 512, kNonEmpty},
    {"LSS_Supported", kBoolean, 1, kWarnIfMissing},
    {"CompactPDO", kUnsigned, 63, kOptional10},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// Shared by both versions. [Tools] has no check function in the section tables, so this one row is
// all they state about its content.
constexpr EdsKeyRule kToolsRules[] = {
    {"Items", kUnsigned, 65535, kWarnIfMissing},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// Sections given flags 0 instead, [FileInfo], [DeviceInfo] and [MandatoryObjects], are not
// optional in either version.
constexpr uint32_t kSectionOptional = EDS_SECTION_OPTIONAL;
// [StandardDataTypes] is obsolete in a 4.0 file.
constexpr uint32_t kSectionOptionalObsolete = EDS_SECTION_OPTIONAL | EDS_SECTION_OBSOLETE;

// The two versions differ in the key tables of [FileInfo] and [DeviceInfo] and in the flags
// of [StandardDataTypes].
#define ZEK_SECTION_RULES(fileInfo, deviceInfo, standardTypesFlags)                             \
  {"FileInfo", fileInfo, nullptr, 0}, {"DeviceInfo", deviceInfo, CheckDeviceInfo, 0},            \
      {"Comments", kEdsCommentsRules, CheckComments, kSectionOptional},                          \
      {"StandardDataTypes", nullptr, CheckStandardDataTypes, standardTypesFlags},                \
      {"DummyUsage", nullptr, CheckDummyUsage, kSectionOptional},                                \
      {"MandatoryObjects", kEdsObjectListRules, CheckObjectList, 0},                             \
      {"OptionalObjects", kEdsObjectListRules, CheckObjectList, kSectionOptional},               \
      {"ManufacturerObjects", kEdsObjectListRules, CheckObjectList, kSectionOptional},           \
      {"Tools", kToolsRules, nullptr, kSectionOptional},                                         \
      {"SupportedModules", kEdsNrOfEntriesRules, CheckSupportedModules, kSectionOptional},       \
      {"DynamicChannels", nullptr, nullptr, kSectionOptional}, {                                 \
    nullptr, nullptr, nullptr, 0                                                                 \
  }

// The kEds... key tables named by the macro are defined further down. That order is harmless,
// since only their addresses are stored here and those are constants. A null key table or check
// function means the section has none; [DynamicChannels] has neither, so its row gives just its
// name and that it may be absent.
const EdsSectionRule kSectionRules3[] = {ZEK_SECTION_RULES(kFileInfoRules3, kDeviceInfoRules3, kSectionOptional)};
// [StandardDataTypes] keeps its optional bit next to the obsolete one, so a 4.0 file may still
// leave it out.
const EdsSectionRule kSectionRules4[] = {
    ZEK_SECTION_RULES(kFileInfoRules4, kDeviceInfoRules4, kSectionOptionalObsolete)};
#undef ZEK_SECTION_RULES

}  // namespace

// This table and the three after it stand outside the unnamed namespace and rely on a declaration
// in an included header: the section tables above use three of them before their definitions, and
// a const array without an earlier extern declaration would be local to this source file.
const EdsKeyRule kEdsNrOfEntriesRules[] = {
    {"NrOfEntries", kUnsigned, 65535, kOptional10},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// One table serves the mandatory, optional and manufacturer object lists, so a change here reaches
// all three. The limit 65535 is the largest 16-bit value.
const EdsKeyRule kEdsObjectListRules[] = {
    {"SupportedObjects", kUnsigned, 65535, kOptional10},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// Lines is optional even when [Comments] is present, so code that uses the count must cope with
// its absence.
const EdsKeyRule kEdsCommentsRules[] = {
    {"Lines", kUnsigned, 65535, kOptional10},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// OrderCode is expected with a warning here, while both [DeviceInfo] tables leave it optional.
const EdsKeyRule kEdsModuleInfoRules[] = {
    {"ProductName", kString, 0, kWarnIfMissing},
    {"ProductVersion", kUnsigned, 255, kWarnIfMissing},
    {"ProductRevision", kUnsigned, 255, kWarnIfMissing},
    {"OrderCode", kString, 0, kWarnIfMissing},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

// Returns a table with static lifetime that the caller must not free; the result is never null.
// Versions 0 to 3 get the 3.x rules, and 4 or any higher number gets the 4.0 rules, so an unknown
// version such as 5 is not refused here.
const EdsSectionRule* EdsSectionRules(uint32_t edsVersion) {
  return edsVersion <= 3 ? kSectionRules3 : kSectionRules4;
}
