// The settings file settings.dat, little-endian, scrambled on disk:
//   offset 0   "QS"
//   offset 2   u8 version: 4 written; 3 and 4 read
//   offset 3   u8 file type 5
//   offset 4   u32 Adler-32 (start value 1) of the bytes from offset 12 to the end
//   offset 8   u32 number of bytes from offset 12 to the end
//   offset 12  the settings as an object stream of "RIV_ApplicationSettingsBase" (version 3
//              in the legacy layout, without the format number)
//   then       u32 view record count; per record the view's type name (u16 length, bytes)
//              and a u32-length chunk holding its placement as an object stream (with the
//              format number in both versions)
// Also where the file lives, and how a file that cannot be read is kept aside.
#include "app/RIV_ApplicationDataManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "app/RIV_ApplicationSettingsBase.h"
#include "app/RIV_FileHeader.h"
#include "app/RIV_View.h"
#include "app/TEM_Application.h"

namespace {

constexpr char kSettingsMagic = 'S';
constexpr uint8_t kSettingsVersion = 4;
constexpr uint8_t kLegacySettingsVersion = 3;
constexpr uint32_t kSettingsChecksumOffset = 4;
constexpr uint32_t kSettingsContentOffset = 12;
// A view record's name is read into a buffer of this many bytes with its terminator: a name
// of 127 characters is the longest that reads back.
constexpr uint32_t kViewNameCapacity = 128;

void* ObjectOf(RIV_ApplicationSettingsBase* settings) { return dynamic_cast<void*>(settings); }
void* ObjectOf(RIV_View* view) { return dynamic_cast<void*>(view); }

// The first line of default.lng as a number in C notation: decimal, "0x" hexadecimal, or
// octal with a leading 0 ("01031" is 537); text after the number is ignored; no number is 0.
uint32_t ParseLanguageLine(const char16_t* line) {
  char narrow[256];
  DYX_Narrow(narrow, sizeof narrow, line);
  return uint32_t(std::strtoul(narrow, nullptr, 0));
}

}  // namespace

bool RIV_ApplicationDataManager::WriteSettings(DYX_BinaryStream* stream) {
  if (!mySettings) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  mySettings->PrepareStoredCopies();
  uint32_t start = stream->Position();
  if (!RIV_WriteFileHeader(stream, kSettingsMagic, kSettingsVersion, myFileType) || !stream->WriteU32(0) ||
      !stream->WriteU32(0))
    return false;
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_ApplicationSettingsBase", false);
  if (!type || !DYX_Serialize(DYX_REFLECT_FILE, stream, registry, ObjectOf(mySettings), type)) return false;
  uint32_t count = 0;
  for (RIV_View* view = myFirstView; view; view = view->myNext) ++count;
  if (!stream->WriteU32(count)) return false;
  for (RIV_View* view = myFirstView; view; view = view->myNext) {
    if (!stream->WriteAscii(view->TypeName())) return false;
    DYX_StreamChunk chunk(stream);
    if (!chunk.myOpen) return false;
    if (!DYX_Serialize(DYX_REFLECT_FILE, stream, registry, ObjectOf(view), view->myReflectionType)) return false;
    if (!chunk.End()) return false;
  }
  uint32_t end = stream->Position();
  uint32_t length = end - start - kSettingsContentOffset;
  uint32_t checksum = RIV_Adler32(stream->Data() + start + kSettingsContentOffset, length);
  return stream->Seek(0, int32_t(start + kSettingsChecksumOffset)) && stream->WriteU32(checksum) &&
         stream->WriteU32(length) && stream->Seek(0, int32_t(end));
}

bool RIV_ApplicationDataManager::ReadSettings(DYX_BinaryStream* stream) {
  if (!mySettings) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  gCurrentApplication = dynamic_cast<TEM_Application*>(this);
  uint8_t version;
  if (!RIV_ReadFileHeader(stream, kSettingsMagic, myFileType, kLegacySettingsVersion, kSettingsVersion, &version))
    return false;
  uint32_t stored, length;
  if (!stream->ReadU32(&stored) || !stream->ReadU32(&length)) return false;
  if (stream->Remaining() < length) {
    DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
    return false;
  }
  if (RIV_Adler32(stream->Data() + stream->Position(), length) != stored) {
    DYX_ReportError(RIV_LOC_ERR_CFG_CHECKSUM_FAILED);
    return false;
  }
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_ApplicationSettingsBase", false);
  if (!type) return false;
  mySettings->PrepareStoredCopies();
  bool ok;
  {
    RIV_LegacyLayoutScope legacy(registry, version == kLegacySettingsVersion);
    ok = DYX_Deserialize(DYX_REFLECT_FILE, stream, registry, ObjectOf(mySettings), type);
  }
  mySettings->RepairAfterRead();
  if (!ok || !ReadViewRecords(stream)) return false;
  SetLanguage(mySettings->myLanguageId);
  return true;
}

bool RIV_ApplicationDataManager::ReadViewRecords(DYX_BinaryStream* stream) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  uint32_t count;
  if (!stream->ReadU32(&count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    char name[kViewNameCapacity];
    uint32_t length;
    if (!stream->ReadAsciiInto(name, kViewNameCapacity) || !stream->ReadU32(&length)) return false;
    if (length > stream->Remaining()) {
      DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
      return false;
    }
    uint32_t end = stream->Position() + length;
    // Records of views that no longer exist are passed over by their length.
    RIV_View* view = myFirstView;
    while (view && std::strcmp(view->TypeName(), name) != 0) view = view->myNext;
    if (view && !DYX_Deserialize(DYX_REFLECT_FILE, stream, registry, ObjectOf(view), view->myReflectionType))
      return false;
    if (stream->Position() > end) {
      DYX_ReportError(RIV_LOC_ERR_FAILED_TO_READ_FILE);
      return false;
    }
    stream->myPosition = end;
  }
  return true;
}

// ---- TEM_Application: where the files live ----

namespace {

// settings.dat under the user's configuration folder, default.lng under the data folder;
// copied out of the shared path buffer.
bool SettingsFilePath(DYX_SpecialFolderType folder, const char16_t* fileName, char16_t* path) {
  const char16_t* built = DYX_SpecialFolderFilePathW(folder, DYX_ProductFolder, fileName);
  if (!built) return false;
  DYX_WCopy(path, DYX_PathCapacity, built);
  return true;
}

// Moves a settings file that could not be read out of the way, to "settings.dat.damaged"
// (or ".damaged-2" and up when that exists already): the file is kept for the user, and the
// settings written at exit do not replace it. False when it could not be moved.
bool KeepDamagedFile(const char16_t* path) {
  std::string from = DYX_ToUtf8(path);
  for (int n = 1; n < 100; ++n) {
    std::string to = from;
    to.append(".damaged");
    if (n > 1) to.append("-").append(std::to_string(n));
    std::u16string wide = DYX_FromUtf8(to.c_str());
    bool exists;
    {
      DYX_QuietScope quiet;  // looking is not failing
      exists = DYX_FileExists(wide.c_str());
    }
    if (exists) continue;
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  return false;
}

}  // namespace

void TEM_Application::ResetSettingsToDefaults() {
  mySettings->ResetToDefaults();
  for (RIV_View* view = myFirstView; view; view = view->myNext) {
    view->myViewX = view->myViewY = RIV_NotSet;
    view->myViewWidth = view->myViewHeight = RIV_NotSet;
    view->myViewMaximized = 0;
  }
}

bool TEM_Application::LoadSettings() {
  if (!mySettings) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  char16_t path[DYX_PathCapacity];
  if (!SettingsFilePath(DYX_FOLDER_LOCAL_APPDATA, u"settings.dat", path)) return false;
  // Whatever has the name is read: a folder, a named pipe or a device is refused like a
  // damaged file and kept aside, so that the settings of this run can be saved.
  bool taken;
  {
    DYX_QuietScope quiet;  // looking is not failing
    taken = DYX_FileExists(path) || DYX_DirectoryExists(path);
  }
  if (taken) {
    DYX_BinaryStream stream;
    bool ok = stream.Open(path, DYX_STREAM_READ | DYX_STREAM_SCRAMBLED) && ReadSettings(&stream);
    stream.Close();
    if (ok) return true;
    // A file that cannot be read never stops the start: the defaults apply, and the file is
    // kept aside (or, when it cannot be moved, not overwritten at exit). The read's failure
    // is what the caller learns.
    DYX_LastErrorKeeper keep;
    ResetSettingsToDefaults();
    myKeepSettingsFile = !KeepDamagedFile(path);
    SetLanguage(mySettings->myLanguageId);
    return false;
  }
  if (!SettingsFilePath(DYX_FOLDER_COMMON_APPDATA, u"default.lng", path)) return false;
  if (!DYX_FileExists(path)) return false;
  DYX_TextFile file;
  if (!file.Open(path, DYX_TEXT_DETECT, DYX_TEXT_OPEN_READ)) return false;
  char16_t line[256] = {};
  file.ReadLine(line, 256, 0);
  mySettings->myLanguageId = ParseLanguageLine(line);
  SetLanguage(mySettings->myLanguageId);
  return true;
}

bool TEM_Application::SaveSettings() {
  if (!mySettings) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (myKeepSettingsFile) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
    return false;
  }
  char16_t path[DYX_PathCapacity];
  if (!SettingsFilePath(DYX_FOLDER_LOCAL_APPDATA, u"settings.dat", path)) return false;
  DYX_BinaryStream stream;
  // The program's own file: a link planted at its name gives way, what it names stays.
  if (!stream.Open(path, DYX_STREAM_WRITE | DYX_STREAM_SCRAMBLED | DYX_STREAM_CREATE_FOLDERS | DYX_STREAM_OWN_FILE))
    return false;
  if (!WriteSettings(&stream)) {
    // The settings of the previous run stay: only the temporary copy goes.
    stream.Discard();
    return false;
  }
  return stream.Close();
}

bool TEM_Application::SaveAcceptedSettings() {
  if (SaveSettings()) return true;
  ShowError(0, nullptr, nullptr, 0);
  return false;
}

bool TEM_Application::SaveSettingsAtExit(bool endedBySignal) {
  if (SaveSettings()) return true;
  DYX_TakenError failure;
  failure.Take();
  // No window is left to show it after a signal: the standard error keeps it.
  DYX_LogFailureWide(u"The settings could not be written: %ls", GetErrorText(failure));
  if (!endedBySignal) {
    failure.Report();
    ShowError(0, nullptr, nullptr, 0);
  }
  return false;
}
