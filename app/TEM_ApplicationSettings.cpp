// TEM_ApplicationSettings: the shell's settings members and their registration.
#include "app/TEM_ApplicationSettings.h"

#include <new>

#include "core/DYX_Reflection.h"
#include "app/RIV_MemberOffset.h"

TEM_ApplicationSettings::~TEM_ApplicationSettings() { TEM_FreeConnectionData(&myConnectionSettings); }

TEM_ApplicationSettings::TEM_ApplicationSettings(const TEM_ApplicationSettings& other)
    : RIV_ApplicationSettingsBase(other) {
  *this = other;
}

TEM_ApplicationSettings& TEM_ApplicationSettings::operator=(const TEM_ApplicationSettings& other) {
  if (this == &other) return *this;
  RIV_ApplicationSettingsBase::operator=(other);
  if (myRecentFiles.SetSize(other.myRecentFiles.Count()))
    for (int32_t i = 0; i < other.myRecentFiles.Count(); ++i) myRecentFiles[i] = other.myRecentFiles[i];
  TEM_FreeConnectionData(&myConnectionSettings);
  for (const TEM_ConnectionData* record : other.myConnectionSettings) {
    auto* copy = new (std::nothrow) TEM_ConnectionData();
    if (!copy) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      continue;
    }
    copy->myId = record->myId;
    if (copy->SetBlock(record->myData, record->mySize) && myConnectionSettings.Append(copy)) continue;
    delete copy;
  }
  mySelectedConnectionId = other.mySelectedConnectionId;
  return *this;
}

void TEM_ApplicationSettings::RepairAfterRead() {
  RIV_ApplicationSettingsBase::RepairAfterRead();
  // A file may list more than the shell keeps; the most recent ones stay.
  if (myRecentFiles.Count() > TEM_MaxRecentFiles) myRecentFiles.SetSize(TEM_MaxRecentFiles);
  for (DYX_StaticString<512>& name : myRecentFiles) name.myText[511] = 0;
  mySelectedConnectionId.myText[63] = 0;
}

void TEM_ApplicationSettings::ResetToDefaults() {
  RIV_ApplicationSettingsBase::ResetToDefaults();
  myRecentFiles.Clear();
  TEM_FreeConnectionData(&myConnectionSettings);
  mySelectedConnectionId.Assign("");
}

bool TEM_ApplicationSettings::RegisterMembers(DYX_ReflectionClassType* settingsType) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (!registry || !settingsType) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!DYX_RegisterStaticStringTypes()) return false;
  char name[256];
  if (!DYX_GrowingArrayTypeName(name, "DYX_StaticString<512>", 4)) return false;
  if (!registry->Lookup(name) && !DYX_RegisterGrowingArrayType<DYX_StaticString<512>, 4>("DYX_StaticString<512>"))
    return false;
  if (!TEM_RegisterConnectionDataTypes()) return false;
  return settingsType->AddMemberOfType(name, "myRecentFiles", RIV_MemberOffset(this, &myRecentFiles)) &&
         settingsType->AddMemberOfType("DYX_GrowingArray<TEM_ConnectionData *,4>", "myConnectionSettings",
                                       RIV_MemberOffset(this, &myConnectionSettings)) &&
         settingsType->AddMemberOfType("DYX_StaticAsciiString<64>", "mySelectedConnectionId",
                                       RIV_MemberOffset(this, &mySelectedConnectionId));
}
