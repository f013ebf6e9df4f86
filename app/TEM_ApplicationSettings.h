// TEM_ApplicationSettings: the settings the shell keeps for itself: the recent project
// files, the chosen connection plug-in and each plug-in's saved settings block.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "app/RIV_ApplicationSettingsBase.h"
#include "app/TEM_ConnectionData.h"

class DYX_ReflectionClassType;

// The shell keeps this many recent files.
inline constexpr int32_t TEM_MaxRecentFiles = 4;

class TEM_ApplicationSettings : public RIV_ApplicationSettingsBase {
 public:
  TEM_ApplicationSettings() = default;
  // Deletes the connection data records.
  ~TEM_ApplicationSettings() override;
  // Copies with their own connection data records; a record that cannot be copied for
  // want of memory is left out (RIV_LOC_ERR_OUT_OF_MEMORY recorded).
  TEM_ApplicationSettings(const TEM_ApplicationSettings& other);
  TEM_ApplicationSettings& operator=(const TEM_ApplicationSettings& other);

  void ResetToDefaults() override;
  void RepairAfterRead() override;

  // Adds the shell's members to the settings type in their stored order (myRecentFiles,
  // myConnectionSettings, mySelectedConnectionId), registering their types first where
  // the registry lacks them. The offsets are taken from this object.
  bool RegisterMembers(DYX_ReflectionClassType* settingsType);

  DYX_GrowingArray<DYX_StaticString<512>, 4> myRecentFiles;  // most recent first, at most 4
  TEM_ConnectionDataArray myConnectionSettings;               // one block per plug-in id, owned
  DYX_StaticAsciiString<64> mySelectedConnectionId;           // id of the chosen plug-in; empty: none yet
};
