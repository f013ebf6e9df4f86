// VeluntSettings: the per-user settings of the CANopen application: the shell's (language,
// recent files, connection plug-in and its data) and the options of export, EDS handling,
// download and online work. Stored in settings.dat member by member under these names, so a
// member missing from an older file keeps its default.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/DYX_String.h"
#include "app/TEM_ApplicationSettings.h"
// kDefaultDisabledCobIdValue, the default of a switched-off PDO's COB-ID: the generator
// that writes it and these settings share one value.
#include "config/PdoGenerator.h"

class DYX_ReflectionClassType;

// Whether the EDS catalog groups descriptions in profile folders.
enum EdsCatalogShowProfileType : uint32_t {
  ShowEdsProfileName = 0,
  HideEdsProfile = 1,
};

// Where a download writes each node's concise DCF.
enum DownloadOptionsType : uint32_t {
  DownloadToManager = 0,            // into the managers only
  DownloadToNetwork = 1,            // directly into each node
  DownloadToManagerAndNetwork = 2,  // both
};

inline constexpr uint32_t kDefaultBootTime = 2000;  // ms after an NMT reset of the network

class VeluntSettings : public TEM_ApplicationSettings {
 public:
  // Every default; the export folder is "Tarvo/ZEK CANopen/Export" in the documents folder.
  VeluntSettings();
  // A copy for the options view, assigned back whole when the user accepts.
  VeluntSettings(const VeluntSettings& other);
  VeluntSettings& operator=(const VeluntSettings& other);

  void ResetToDefaults() override;
  void RepairAfterRead() override;
  void PrepareStoredCopies() override;

  // Adds the eleven members below to the settings type in this order (their value types
  // registered first where missing). The offsets are taken from this object.
  bool RegisterSettingsMembers(DYX_ReflectionClassType* settingsType);

  // The user's status polling setting is read by the status thread while the GUI thread may
  // change it (the options view) or read and write the settings file: every access goes
  // through these, and the file reads and writes its stored copy. Online operations pause
  // polling without touching it.
  bool IsPollingEnabled() const {
    return std::atomic_ref<bool>(const_cast<bool&>(myUpdateDeviceStatusWhileOnlineFlag)).load();
  }
  void SetPollingEnabled(bool on) { std::atomic_ref<bool>(myUpdateDeviceStatusWhileOnlineFlag).store(on); }

  DYX_StaticString<512> myExportPath;                  // DCF exports, Line Listener logs, object values
  EdsCatalogShowProfileType myShowCiaProfiles = ShowEdsProfileName;
  bool myVerifyEdsAgainstCodbFlag = false;             // check imports against the profile databases
  bool myExcludeDefaultFromDcf = true;                 // leave default values out of concise DCFs
  DownloadOptionsType myDownloadOption = DownloadToNetwork;
  bool myResetToDefaultPriorToConfigDownload = true;   // restore defaults and reset before a download
  bool myContinueDownloadAfterErrorResponse = false;   // go on after a failed write or read
  uint32_t myBootTime = kDefaultBootTime;              // 1 to 65000, enforced by the options view
  uint32_t myDisabledCobIdValue = kDefaultDisabledCobIdValue;
  bool myUpdateDeviceStatusWhileOnlineFlag = true;     // poll node presence and identity online
  bool myPrintAllObjectsFlag = false;                  // the summary lists every object

 private:
  // The polling flag as the settings file reads and writes it, under the flag's stored name:
  // filled from the flag before a read or a write, published to it after a read.
  bool myStoredPollingFlag = true;

  void SetOwnDefaults();
  void CopyOwnMembers(const VeluntSettings& other);
};
