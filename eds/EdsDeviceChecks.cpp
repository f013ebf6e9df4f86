// EdsDeviceChecks: the handlers of the device-level sections ([DeviceInfo], [Comments],
// [StandardDataTypes], [DummyUsage], [SupportedModules]), the identity check with the
// vendor, profile and file name checks, and the default-value lookups of objects.
#include "eds/EdsValidation.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsObjectChecks.h"
#include "eds/EdsReferenceData.h"

namespace {

// The longest file name part compared with FileName.
constexpr size_t kMaxFileNameLength = 255;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The hexadecimal code behind a key name's prefix ("0x0007", "Dummy0007"); digits stop at
// the first other character, and a code past the flag table saturates at its size.
uint32_t DataTypeCodeOf(const char* digits) {
  uint32_t code = 0;
  for (const char* p = digits; IsHexDigit(*p); ++p) {
    uint32_t digit = *p <= '9' ? uint32_t(*p - '0') : uint32_t(DYX_ToLowerAscii(*p) - 'a' + 10);
    code = code * 16 + digit;
    if (code >= EdsDocument::kDataTypeFlagCount) return EdsDocument::kDataTypeFlagCount;
  }
  return code;
}

// Reads a data type flag key ("0x0007=1", "Dummy0007=1") as a boolean. False when the code
// is outside 1..607 (message 43) or the value is no number.
bool ReadDataTypeFlag(EdsKey* key, EdsDocument* document, uint32_t code) {
  if (code == 0 || code >= EdsDocument::kDataTypeFlagCount) {
    document->AddMessage(key->myName, EDS_MSG_INVALID_VALUE, AddLocalizedText(document, "LOC_ERROR_EDS_BAD_DATATYPE"),
                         EDS_SEVERITY_WARNING);
    return false;
  }
  if (key->myValueType == EDS_VALUE_TEXT) {
    key->myValueType = EDS_VALUE_BOOLEAN;
    CheckKeyOrInvalidate(key, document, 0, 0, 1);
  }
  return key->IsNumber();
}

// The numeric value of a key of the section, or fallback when it is absent or no number.
uint32_t NumberOr(EdsSection* section, const char* name, uint32_t fallback) {
  EdsKey* key = section ? section->PeekKey(name) : nullptr;
  return key && key->IsNumber() ? key->Low() : fallback;
}

// One identity field (vendor id, product code, revision number): the default of 0x1018
// sub subIndex, compared with the [DeviceInfo] key; the key alone when there is no default.
struct IdentityField {
  const char* myKeyName;        // VendorNumber, ProductNumber, RevisionNumber
  int32_t mySubIndex;           // of 0x1018
  const char* myMissingText;    // the text of message 40 when neither gives a value
  uint32_t myMissingSeverity;
};

constexpr IdentityField kVendorField = {"VendorNumber", 1, "LOC_ERROR_EDS_VENDOR_ID_MISSING", EDS_SEVERITY_ERROR};
constexpr IdentityField kProductField = {"ProductNumber", 2, "LOC_ERROR_EDS_PROD_CODE_MISSING", EDS_SEVERITY_WARNING};
constexpr IdentityField kRevisionField = {"RevisionNumber", 3, "LOC_ERROR_EDS_REVISION_MISSING_VER4",
                                          EDS_SEVERITY_WARNING};

uint32_t ReadIdentityField(EdsDocument* document, EdsSection* deviceInfo, const IdentityField& field) {
  EdsKey* key = deviceInfo->PeekKey(field.myKeyName);
  uint32_t value = 0xFFFFFFFFu;
  if (GetDefaultValue(field.mySubIndex, 0x1018, document, &value)) {
    if (!key || !key->IsNumber() || key->Low() == value) return value;
    char section[16];
    DYX_Format(section, sizeof section, "1018sub%X", uint32_t(field.mySubIndex));
    EdsKey* objectDefault = document->PeekSection(section)->PeekKey("DefaultValue");
    document->AddMessage(objectDefault->myText, EDS_MSG_ENTRY_MISMATCH,
                         document->AddFormattedText(u"%hs: 0x%X", field.myKeyName, key->Low()),
                         EDS_SEVERITY_WARNING);
    // A zero in the object stands for "not filled in": the key knows better.
    return value == 0 ? key->Low() : value;
  }
  if (key) return key->IsNumber() ? key->Low() : 0xFFFFFFFFu;
  document->AddMessage(deviceInfo->myName, EDS_MSG_REQUIRED_ENTRY_MISSING,
                       AddLocalizedText(document, field.myMissingText), field.myMissingSeverity);
  return 0xFFFFFFFFu;
}

// A version-3 file gives the revision as ProductVersion and ProductRevision.
uint32_t ReadRevisionVersion3(EdsDocument* document, EdsSection* deviceInfo) {
  EdsKey* version = deviceInfo->PeekKey("ProductVersion");
  EdsKey* revision = deviceInfo->PeekKey("ProductRevision");
  if (version && revision) {
    uint32_t high = version->IsNumber() ? version->Low() : 0;
    uint32_t low = revision->IsNumber() ? revision->Low() : 0;
    return high * 65536u + low;
  }
  document->AddMessage(deviceInfo->myName, EDS_MSG_REQUIRED_ENTRY_MISSING,
                       AddLocalizedText(document, "LOC_ERROR_EDS_REVISION_MISSING_VER3"), EDS_SEVERITY_WARNING);
  return 0xFFFFFFFFu;
}

// Two bits of the match flags for 0x1018 sub subIndex: 0 absent or unprocessed, 3 value
// known, 2 present without a value.
uint32_t IdentityMatch(EdsDocument* document, uint32_t subIndex, uint32_t value) {
  char name[16];
  DYX_Format(name, sizeof name, "1018sub%X", subIndex);
  EdsSection* section = document->PeekSection(name);
  if (!section || !section->myProcessed) return 0;
  return value != 0xFFFFFFFFu ? 3 : 2;
}

void CheckVendorName(EdsDocument* document, EdsSection* deviceInfo) {
  EdsKey* name = deviceInfo->PeekKey("VendorName");
  const EdsReferenceData* reference = EdsValidationReferenceData();
  if (!name || !reference) return;
  const VendorIdEntry* vendor = reference->FindVendor(document->myIdentity.myVendorId);
  if (!vendor || !vendor->myName || DYX_EqualsNoCase(vendor->myName, name->myText)) return;
  // The table's name is copied: the reference data need not outlive the document.
  document->AddMessage(name->myText, EDS_MSG_VENDOR_NAME_MISMATCH, document->AddFormattedText(u"%hs", vendor->myName),
                       EDS_SEVERITY_WARNING);
}

// The device profile in the low 16 bits of 0x1000's default ("0x00000191" is profile 401).
void CheckDeviceProfile(EdsDocument* document) {
  uint32_t deviceType = 0;
  if (GetDefaultValue(-1, 0x1000, document, &deviceType)) {
    uint32_t profile = deviceType & 0xFFFF;
    document->myDeviceProfile = profile;
    const char* place = document->PeekSection("1000")->PeekKey("DefaultValue")->myText;
    if (profile != 0 && !GetCiaProfileNameKey(profile))
      document->AddMessage(place, EDS_MSG_UNKNOWN_PROFILE, document->AddFormattedText(u"%u", profile),
                           EDS_SEVERITY_WARNING);
    if (profile == 0 && (deviceType >> 16) == 0xFFFF)
      document->AddMessage(place, EDS_MSG_MULTIPLE_LOGICAL_DEVICES_NOT_SUPPORTED, nullptr, EDS_SEVERITY_WARNING);
  }
  const EdsReferenceData* reference = EdsValidationReferenceData();
  if (!(document->myCheckOptions & EDS_CHECK_PROFILE_DATABASE) || !reference) return;
  DYX_QuietScope quiet;  // no databases at all is an expected answer
  document->myProfileDatabase = const_cast<CiaProfileDatabase*>(reference->GetProfileDatabase(document->myDeviceProfile));
}

// FileName "sample.eds" matches the files sample.eds and sample.v2.eds: the name without
// its last extension must be the start of the file's own name, ending there or at a ".".
void CheckFileName(EdsDocument* document, EdsSection* fileInfo) {
  EdsKey* key = fileInfo->PeekKey("FileName");
  if (!key) return;
  const char* dot = std::strrchr(key->myText, '.');
  size_t stemLength = dot ? size_t(dot - key->myText) : 0;
  const char16_t* ownName = DYX_FileNamePart(document->myPath.Str());
  std::string own = DYX_ToUtf8(ownName ? ownName : u"");
  if (own.size() > kMaxFileNameLength) own.resize(kMaxFileNameLength);
  bool match = own.size() >= stemLength && DYX_CompareNoCaseN(own.c_str(), key->myText, stemLength) == 0 &&
               (own.size() == stemLength || own[stemLength] == '.');
  if (match) return;
  document->AddMessage(key->myText, EDS_MSG_FILE_NAME_MISMATCH, document->AddText(ownName ? ownName : u""),
                       EDS_SEVERITY_WARNING);
}

}  // namespace

bool CheckDeviceInfo(EdsSection* section, EdsDocument* document, uint32_t) {
  document->myGranularity = int32_t(NumberOr(section, "Granularity", 8));
  document->myCompactPdo = NumberOr(section, "CompactPDO", 0);
  document->myGroupMessaging = NumberOr(section, "GroupMessaging", 0) != 0 ? 1 : 0;
  document->myLssSupported = NumberOr(section, "LSS_Supported", 0) != 0 ? 1 : 0;
  return true;
}

bool CheckComments(EdsSection* section, EdsDocument* document, uint32_t) {
  EdsKeyList lines;
  return ReadNumberedList(document, "Lines", section, "Line%d", EDS_VALUE_STRING, &lines, EDS_LIST_KEYS_NUMBERED);
}

bool CheckStandardDataTypes(EdsSection* section, EdsDocument* document, uint32_t) {
  for (EdsKey& key : section->myKeys) {
    if (key.myValueType == EDS_VALUE_REPEATED || DYX_CompareNoCaseN(key.myName, "0x", 2) != 0) continue;
    uint32_t code = DataTypeCodeOf(key.myName + 2);
    if (!ReadDataTypeFlag(&key, document, code)) continue;
    // A code the reset disabled (0, 23, 0x1C..0x3E, UNICODE_STRING before 4.0) stays disabled.
    if (key.Low() != 0 && !document->IsDataTypeEnabled(code)) {
      document->AddMessage(key.myName, EDS_MSG_DATATYPE_UNSUPPORTED,
                           AddLocalizedText(document, "LOC_ERROR_EDS_DATATYPE_CANT_BE_ENABLED"), EDS_SEVERITY_WARNING);
      continue;
    }
    document->myEnabledDataTypes[code] = key.Low() != 0 ? 1 : 0;
  }
  return true;
}

bool CheckDummyUsage(EdsSection* section, EdsDocument* document, uint32_t) {
  for (EdsKey& key : section->myKeys) {
    if (key.myValueType == EDS_VALUE_REPEATED || DYX_CompareNoCaseN(key.myName, "Dummy", 5) != 0) continue;
    uint32_t code = DataTypeCodeOf(key.myName + 5);
    if (!ReadDataTypeFlag(&key, document, code) || key.Low() == 0) continue;
    const char* problem = nullptr;
    if (!document->IsDataTypeEnabled(code))
      problem = "LOC_ERROR_EDS_DATATYPE_NOT_ENABLED";
    else if (code <= 31 && DataTypeBitSize(code) == 0)
      problem = "LOC_ERROR_EDS_VARIABLE_SIZE_DATATYPES_CANT_BE_PDO_MAPPED";
    if (problem) {
      document->AddMessage(key.myName, EDS_MSG_DATATYPE_UNSUPPORTED, AddLocalizedText(document, problem),
                           EDS_SEVERITY_WARNING);
      continue;
    }
    document->myDummyUsage[code] = 1;
  }
  return true;
}

bool CheckSupportedModules(EdsSection* section, EdsDocument* document, uint32_t) {
  EdsKey* countKey = section->PeekKey("NrOfEntries");
  uint32_t count = countKey && countKey->IsNumber() ? countKey->Low() : 0;
  if (count == 0) return true;
  document->AddMessage(countKey->myName, EDS_MSG_EXTENSION_MODULES_NOT_SUPPORTED, nullptr, EDS_SEVERITY_WARNING);
  char name[48];
  for (uint32_t module = 1; module <= count; ++module) {
    DYX_Format(name, sizeof name, "M%uModuleInfo", module);
    CheckSection(document, name, countKey->myName, kEdsModuleInfoRules, nullptr, 0);
    struct OptionalPart {
      const char* myFormat;
      const EdsKeyRule* myRules;
      EdsSectionHandler myHandler;
    };
    const OptionalPart kParts[] = {
        {"M%uComments", kEdsCommentsRules, CheckComments},
        {"M%uFixedObjects", kEdsNrOfEntriesRules, CheckModuleFixedObjects},
        {"M%uSubExtends", kEdsNrOfEntriesRules, CheckModuleSubExtends},
    };
    for (const OptionalPart& part : kParts) {
      DYX_Format(name, sizeof name, part.myFormat, module);
      if (document->PeekSection(name)) CheckSection(document, name, countKey->myName, part.myRules, part.myHandler, 0);
    }
  }
  return true;
}

bool CheckIdentity(EdsDocument* document) {
  EdsSection* deviceInfo = document->PeekSection("DeviceInfo");
  EdsSection* fileInfo = document->PeekSection("FileInfo");
  if (!deviceInfo || !fileInfo) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  EdsIdentityData& identity = document->myIdentity;
  identity.myVendorId = ReadIdentityField(document, deviceInfo, kVendorField);
  identity.myProductCode = ReadIdentityField(document, deviceInfo, kProductField);
  identity.myFirmwareRevision = document->myEdsVersion <= 3 ? ReadRevisionVersion3(document, deviceInfo)
                                                            : ReadIdentityField(document, deviceInfo, kRevisionField);

  char text[64];
  uint32_t flags = IdentityMatch(document, 1, identity.myVendorId);
  flags |= IdentityMatch(document, 2, identity.myProductCode) << 2;
  flags |= IdentityMatch(document, 3, identity.myFirmwareRevision) << 4;
  flags |= GetDefaultValueText(text, document, "1008") << 6;
  identity.myModuleName.Assign(text);
  flags |= GetDefaultValueText(text, document, "100A") << 8;
  identity.mySoftwareVer.Assign(text);
  identity.myMatchData.myMatchFlags = flags;

  document->myFileVersion = NumberOr(fileInfo, "FileVersion", 0) * 65536u + NumberOr(fileInfo, "FileRevision", 0);
  CheckVendorName(document, deviceInfo);
  CheckDeviceProfile(document);
  CheckFileName(document, fileInfo);
  return true;
}

bool GetDefaultValue(int32_t subIndex, uint32_t index, EdsDocument* document, uint32_t* value) {
  char name[24];
  if (subIndex < 0)
    DYX_Format(name, sizeof name, "%04X", index);
  else
    DYX_Format(name, sizeof name, "%04Xsub%X", index, uint32_t(subIndex));
  EdsSection* section = document->PeekSection(name);
  if (!section || !section->myProcessed) return false;
  EdsKey* key = section->PeekKey("DefaultValue");
  if (!key || key->myValueType == EDS_VALUE_EMPTY) return false;
  if (!key->IsNumber()) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  *value = key->Low();
  return true;
}

uint32_t GetDefaultValueText(char (&text)[64], EdsDocument* document, const char* sectionName) {
  text[0] = 0;
  EdsSection* section = document->PeekSection(sectionName);
  if (!section) return EDS_DEFAULT_TEXT_NO_SECTION;
  if (!section->myProcessed) return EDS_DEFAULT_TEXT_NONE;
  EdsKey* key = section->PeekKey("DefaultValue");
  if (!key || key->myValueType == EDS_VALUE_EMPTY || !key->myText[0]) return EDS_DEFAULT_TEXT_NONE;
  DYX_ACopy(text, sizeof text, key->myText);
  return EDS_DEFAULT_TEXT_FOUND;
}
