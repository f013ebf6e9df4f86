// RIV_ApplicationSettingsBase: the root of the per-user settings that settings.dat holds
// (the registered type "RIV_ApplicationSettingsBase"): the language, and whatever the
// shell and the application add in their derived classes.
#pragma once

#include <cstdint>

inline constexpr uint32_t RIV_DefaultLanguageId = 1033;

class RIV_ApplicationSettingsBase {
 public:
  RIV_ApplicationSettingsBase() = default;
  virtual ~RIV_ApplicationSettingsBase() = default;
  RIV_ApplicationSettingsBase(const RIV_ApplicationSettingsBase&) = default;
  RIV_ApplicationSettingsBase& operator=(const RIV_ApplicationSettingsBase&) = default;

  // Every member back to its default; a settings file that could not be read leaves no
  // half-read values behind. Derived classes reset their own members and call the base.
  virtual void ResetToDefaults() { myLanguageId = RIV_DefaultLanguageId; }
  // After a read, whole or not: what is stored raw and may be damaged is made safe to use
  // (a fixed text gets its terminating zero, a stored bool byte other than 0 becomes 1).
  virtual void RepairAfterRead() {}
  // Before a read or a write: a member other threads read is not read or written by the file
  // itself but through a stored copy that this fills from the member (and RepairAfterRead
  // publishes back), so that the file's plain byte access never touches the shared member.
  virtual void PrepareStoredCopies() {}

  uint32_t myLanguageId = RIV_DefaultLanguageId;  // LCID of the chosen language, as asked for
};
