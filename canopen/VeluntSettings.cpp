// VeluntSettings: the application's settings with their defaults and their members in the
// settings schema.
#include "canopen/VeluntSettings.h"

#include <cstring>

#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_MemberOffset.h"

namespace {

static_assert(sizeof(EdsCatalogShowProfileType) == 4 && sizeof(DownloadOptionsType) == 4);
static_assert(sizeof(bool) == 1);

}  // namespace

VeluntSettings::VeluntSettings() { SetOwnDefaults(); }

VeluntSettings::VeluntSettings(const VeluntSettings& other) : TEM_ApplicationSettings(other) { CopyOwnMembers(other); }

VeluntSettings& VeluntSettings::operator=(const VeluntSettings& other) {
  if (this == &other) return *this;
  TEM_ApplicationSettings::operator=(other);
  CopyOwnMembers(other);
  return *this;
}

void VeluntSettings::CopyOwnMembers(const VeluntSettings& other) {
  myExportPath = other.myExportPath;
  myShowCiaProfiles = other.myShowCiaProfiles;
  myVerifyEdsAgainstCodbFlag = other.myVerifyEdsAgainstCodbFlag;
  myExcludeDefaultFromDcf = other.myExcludeDefaultFromDcf;
  myDownloadOption = other.myDownloadOption;
  myResetToDefaultPriorToConfigDownload = other.myResetToDefaultPriorToConfigDownload;
  myContinueDownloadAfterErrorResponse = other.myContinueDownloadAfterErrorResponse;
  myBootTime = other.myBootTime;
  myDisabledCobIdValue = other.myDisabledCobIdValue;
  SetPollingEnabled(other.IsPollingEnabled());
  myPrintAllObjectsFlag = other.myPrintAllObjectsFlag;
}

void VeluntSettings::ResetToDefaults() {
  TEM_ApplicationSettings::ResetToDefaults();
  SetOwnDefaults();
}

void VeluntSettings::RepairAfterRead() {
  TEM_ApplicationSettings::RepairAfterRead();
  myExportPath.myText[511] = 0;
  // bool members are single bytes in the file; a damaged byte 0x02 reads as true.
  bool* flags[] = {&myVerifyEdsAgainstCodbFlag,          &myExcludeDefaultFromDcf,
                   &myResetToDefaultPriorToConfigDownload, &myContinueDownloadAfterErrorResponse,
                   &myStoredPollingFlag,                  &myPrintAllObjectsFlag};
  for (bool* flag : flags) {
    unsigned char byte;
    std::memcpy(&byte, flag, 1);
    byte = byte ? 1 : 0;
    std::memcpy(flag, &byte, 1);
  }
  SetPollingEnabled(myStoredPollingFlag);
}

void VeluntSettings::PrepareStoredCopies() {
  TEM_ApplicationSettings::PrepareStoredCopies();
  myStoredPollingFlag = IsPollingEnabled();
}

void VeluntSettings::SetOwnDefaults() {
  myShowCiaProfiles = ShowEdsProfileName;
  myVerifyEdsAgainstCodbFlag = false;
  myExcludeDefaultFromDcf = true;
  myDownloadOption = DownloadToNetwork;
  myResetToDefaultPriorToConfigDownload = true;
  myContinueDownloadAfterErrorResponse = false;
  myBootTime = kDefaultBootTime;
  myDisabledCobIdValue = kDefaultDisabledCobIdValue;
  SetPollingEnabled(true);
  myPrintAllObjectsFlag = false;
  // The export folder last of the texts; a folder that cannot be named leaves it empty.
  DYX_QuietScope quiet;
  myExportPath.Assign(DYX_SpecialFolderFilePathW(DYX_FOLDER_DOCUMENTS, DYX_ProductFolder, u"Export"));
}

bool VeluntSettings::RegisterSettingsMembers(DYX_ReflectionClassType* settingsType) {
  if (!settingsType) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!DYX_RegisterStaticStringTypes() || !DYX_RegisterValueType("EdsCatalogShowProfileType", 4) ||
      !DYX_RegisterValueType("DownloadOptionsType", 4))
    return false;
  struct Row {
    const char* myType;
    const char* myName;
    const void* myMember;
  };
  const Row rows[] = {
      {"DYX_StaticString<512>", "myExportPath", &myExportPath},
      {"EdsCatalogShowProfileType", "myShowCiaProfiles", &myShowCiaProfiles},
      {"bool", "myVerifyEdsAgainstCodbFlag", &myVerifyEdsAgainstCodbFlag},
      {"bool", "myExcludeDefaultFromDcf", &myExcludeDefaultFromDcf},
      {"DownloadOptionsType", "myDownloadOption", &myDownloadOption},
      {"bool", "myResetToDefaultPriorToConfigDownload", &myResetToDefaultPriorToConfigDownload},
      {"bool", "myContinueDownloadAfterErrorResponse", &myContinueDownloadAfterErrorResponse},
      {"unsigned int", "myBootTime", &myBootTime},
      {"unsigned int", "myDisabledCobIdValue", &myDisabledCobIdValue},
      {"bool", "myUpdateDeviceStatusWhileOnlineFlag", &myStoredPollingFlag},
      {"bool", "myPrintAllObjectsFlag", &myPrintAllObjectsFlag},
  };
  for (const Row& row : rows)
    if (!settingsType->AddMemberOfType(row.myType, row.myName, RIV_MemberOffset(this, row.myMember))) return false;
  return true;
}
