// The project file (.kvt) of RIV_ApplicationDataManager, little-endian, scrambled on disk:
//   offset 0  "QC"
//   offset 2  u8 version: 3 written; 1, 2 and 3 read
//   offset 3  u8 file type 5
//   offset 4  u32 Adler-32 (start value 1) of the bytes from offset 8 to the end; absent in
//             version 1, whose object stream starts at offset 4
//   offset 8  the project as an object stream of "RIV_Config" (versions 1 and 2 in the
//             legacy layout, without the format number)
// Also the project's clearing, reading into place, the saved checksum and the project checksum.
#include "app/RIV_ApplicationDataManager.h"

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"
#include "app/RIV_Config.h"
#include "app/RIV_FileHeader.h"
#include "app/TEM_Application.h"

namespace {

constexpr char kProjectMagic = 'C';
constexpr uint8_t kProjectVersion = 3;
constexpr uint8_t kOldestProjectVersion = 1;
constexpr uint8_t kFirstVersionWithChecksum = 2;
constexpr uint8_t kFirstVersionWithFormatNumber = 3;
constexpr uint32_t kProjectChecksumOffset = 4;
constexpr uint32_t kProjectStreamOffset = 8;

// A project file that cannot be created is a failed save: the open's failure is told as a
// failed write, with the file's name and the system's reason kept.
bool SaveFailed() {
  if (DYX_GetLastError() != RIV_LOC_ERR_FAILED_TO_OPEN_FILE) return false;
  DYX_StaticString<256> name = DYX_GetLastErrorText();
  DYX_SetLastError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE, name.Text(), DYX_GetLastSystemError());
  return false;
}

}  // namespace

uint32_t RIV_ApplicationDataManager::ComputeConfigChecksum() {
  if (!myConfig) return 0;
  DYX_ReflectionChecksum = 1;  // the Adler-32 start value
  if (!DYX_VisitChecksum(GetSerializationFlags(0) | DYX_REFLECT_CHECKSUM, myConfig->ConfigObject())) return 0;
  return DYX_ReflectionChecksum;
}

bool RIV_ApplicationDataManager::HasUnsavedChanges() { return ComputeConfigChecksum() != mySavedChecksum; }

bool RIV_ApplicationDataManager::WriteProject(DYX_BinaryStream* stream) {
  if (!myConfig) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t start = stream->Position();
  if (!RIV_WriteFileHeader(stream, kProjectMagic, kProjectVersion, myFileType) || !stream->WriteU32(0)) return false;
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_Config", false);
  if (!type) return false;
  if (!DYX_Serialize(GetSerializationFlags(0) | DYX_REFLECT_FILE, stream, registry, myConfig->ConfigObject(), type))
    return false;
  uint32_t end = stream->Position();
  uint32_t checksum = RIV_Adler32(stream->Data() + start + kProjectStreamOffset, end - start - kProjectStreamOffset);
  return stream->Seek(0, int32_t(start + kProjectChecksumOffset)) && stream->WriteU32(checksum) &&
         stream->Seek(0, int32_t(end));
}

bool RIV_ApplicationDataManager::ReadProject(DYX_BinaryStream* stream) {
  uint8_t version;
  if (!RIV_ReadFileHeader(stream, kProjectMagic, myFileType, kOldestProjectVersion, kProjectVersion, &version))
    return false;
  if (version >= kFirstVersionWithChecksum) {
    uint32_t stored;
    if (!stream->ReadU32(&stored)) return false;
    // Everything behind the checksum to the end: a truncated file fails here, before the
    // project or its history changes.
    if (RIV_Adler32(stream->Data() + stream->Position(), stream->Remaining()) != stored) {
      DYX_ReportError(RIV_LOC_ERR_CFG_CHECKSUM_FAILED);
      return false;
    }
  }
  myUndo.Empty();
  {
    RIV_LegacyLayoutScope legacy(DYX_ReflectionRegistry::Instance(), version < kFirstVersionWithFormatNumber);
    if (!ReadConfigObject(stream, false)) return false;
  }
  if (!CheckLoadedConfig()) return false;
  return MarkSaved(true);
}

bool RIV_ApplicationDataManager::ReadConfigObject(DYX_BinaryStream* stream, bool snapshot) {
  if (!myConfig) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t flags = GetSerializationFlags(1) | (snapshot ? DYX_REFLECT_UNDO : DYX_REFLECT_FILE);
  gCurrentApplication = dynamic_cast<TEM_Application*>(this);
  myConfig->Clear(snapshot, 0);
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_Config", false);
  if (type && DYX_Deserialize(flags, stream, registry, myConfig->ConfigObject(), type)) return true;
  // The reason outlives the clearing, which may record errors of its own.
  DYX_LastErrorKeeper keep;
  myConfig->Clear(false, 0);
  return false;
}

bool RIV_ApplicationDataManager::ResetConfig() {
  if (!myConfig) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myUndo.Empty();
  myConfig->Clear(false, 1);
  mySavedChecksum = ComputeConfigChecksum();
  return true;
}

bool RIV_ApplicationDataManager::MarkSaved(bool push) {
  mySavedChecksum = ComputeConfigChecksum();
  if (push) return PushUndoSnapshot(1);
  return mySavedChecksum != 0;
}

namespace {

// No project checksum has it: an Adler-32's low half stays below 65521.
constexpr uint32_t kNoSavedState = 0xFFFFFFFFu;

}  // namespace

bool RIV_ApplicationDataManager::WriteProjectTo(const char16_t* fileName, uint32_t mode) {
  DYX_BinaryStream stream;
  if (!stream.Open(fileName, DYX_STREAM_WRITE | DYX_STREAM_SCRAMBLED | mode)) return SaveFailed();
  if (!WriteProject(&stream)) {
    // The previous file stays: only the temporary copy goes.
    stream.Discard();
    return NameTheFile(fileName);
  }
  return stream.Close();
}

bool RIV_ApplicationDataManager::WriteProjectFile(const char16_t* fileName) {
  return WriteProjectTo(fileName, 0) && MarkSaved(false);
}

bool RIV_ApplicationDataManager::WriteProjectCopy(const char16_t* fileName) {
  return WriteProjectTo(fileName, DYX_STREAM_OWN_FILE);
}

void RIV_ApplicationDataManager::MarkUnsaved() { mySavedChecksum = kNoSavedState; }

bool RIV_ApplicationDataManager::ReadProjectFile(const char16_t* fileName) {
  DYX_BinaryStream stream;
  if (!stream.Open(fileName, DYX_STREAM_READ | DYX_STREAM_SCRAMBLED)) return false;
  bool ok = ReadProject(&stream);
  stream.Close();
  return ok || NameTheFile(fileName);
}

bool RIV_ApplicationDataManager::NameTheFile(const char16_t* fileName) {
  // What the content's readers report (an end of file, a checksum, a wrong header) does not
  // know the file; the user must see which one it was.
  if (DYX_IsQuiet() || DYX_GetLastError() == 0 || !DYX_GetLastErrorText().IsEmpty()) return false;
  const char16_t* absolute;
  {
    DYX_QuietScope quiet;
    absolute = DYX_AbsolutePathW(fileName);
  }
  DYX_SetLastError(DYX_GetLastError(), absolute ? absolute : fileName, DYX_GetLastSystemError());
  return false;
}
