// EdsProjectRecord: reading and writing descriptions, description references and parameter
// values in project files and undo snapshots. Nothing read is trusted: a description's body
// is read inside its own length, so a damaged record can never reach into what follows.
#include "eds/EdsProjectRecord.h"

#include <cstring>
#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "eds/EdsStoredCopy.h"

namespace {

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

EdsFile* LoadSlot(const void* object) {
  EdsFile* eds;
  std::memcpy(&eds, object, sizeof eds);
  return eds;
}

void StoreSlot(void* object, EdsFile* eds) { std::memcpy(object, &eds, sizeof eds); }

bool InSnapshot() { return (DYX_ReflectionContextMask & DYX_REFLECT_UNDO) != 0; }

// What a description decodes counts against the allocation budget of the object stream
// being read, like every object the stream makes.
bool ChargeStreamBudget(uint64_t bytes) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  return !registry || registry->ChargeRead(bytes);
}

// A stored record is read from a stream of exactly its body, so its reader stops at the
// body's end whatever the record claims.
EdsFile* ReadBody(DYX_BinaryStream* stream, uint32_t length) {
  uint32_t size = length;
  uint8_t* data = const_cast<uint8_t*>(stream->Data() + stream->Position());
  DYX_BinaryStream body;
  if (!body.OpenMemory(DYX_STREAM_READ, &size, &data)) return nullptr;
  return EdsReadNewStoredRecord(&body, ChargeStreamBudget);
}

// A node's description that the project's list lacks: RIV_LOC_ERR_CFG_NOT_VALID, its
// product name in the detail.
void RefuseUnlisted(const EdsFile* eds) {
  const char16_t* name = eds->myProductName.Str();
  const char16_t* args[1] = {name};
  char16_t detail[256];
  bool formatted;
  {
    DYX_QuietScope quiet;  // without the text the name alone says which description
    formatted = DYX_GlobalLocalization &&
                DYX_GlobalLocalization->FormatText("LOC_ERROR_PROJECT_DESCRIPTION_NOT_LISTED", args, 1, detail, 256);
  }
  DYX_SetFileError(RIV_LOC_ERR_CFG_NOT_VALID, formatted ? detail : name, true);
}

}  // namespace

// ---- "EdsFile *" ----

bool EdsFileReflection::Visit(const void*, DYX_ReflectionVisitor) { return true; }

bool EdsFileReflection::Write(DYX_BinaryStream* stream, const void* object) {
  const EdsFile* eds = LoadSlot(object);
  if (!eds) {
    static const uint8_t kZero[16] = {};
    return stream->Write(16, kZero);
  }
  if (!stream->WriteU32(eds->myIdentity.myVendorId) || !stream->WriteU32(eds->myIdentity.myProductCode) ||
      !stream->WriteU32(eds->myFileVersion) || !stream->WriteU32(eds->myCompressedText.myAdler32))
    return false;
  DYX_StreamChunk body(stream);
  if (!body.myOpen) return false;
  return eds->Write(stream) && body.End();
}

bool EdsFileReflection::Read(DYX_BinaryStream* stream, void* object) {
  StoreSlot(object, nullptr);
  uint32_t vendorId, productCode, fileVersion, adler32, length;
  if (!stream->ReadU32(&vendorId) || !stream->ReadU32(&productCode) || !stream->ReadU32(&fileVersion) ||
      !stream->ReadU32(&adler32))
    return false;
  if ((vendorId | productCode | fileVersion | adler32) == 0) return true;
  if (!stream->ReadU32(&length)) return false;
  if (length > stream->Remaining()) {
    stream->Seek(2, 0);
    DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
    return false;
  }
  EdsFile* stored = gEdsRepository ? gEdsRepository->FindStored(adler32, vendorId, productCode, fileVersion) : nullptr;
  if (stored) {
    StoreSlot(object, stored);
    return stream->Seek(1, int32_t(length));
  }
  if (!myHost) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  EdsFile* eds = ReadBody(stream, length);
  if (!eds) return false;
  // The project owns it from here on, so it is freed with the project whatever follows.
  if (!myHost->AdoptOutsideEds(eds)) {
    EdsFile::Delete(eds);
    return false;
  }
  StoreSlot(object, eds);
  return stream->Seek(1, int32_t(length));
}

// ---- "EdsFile * REFERENCE" ----

bool EdsFileReferenceReflection::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  const EdsFile* eds = LoadSlot(object);
  uint8_t words[16] = {};
  if (eds) {
    DYX_WriteLe32(words, eds->myIdentity.myVendorId);
    DYX_WriteLe32(words + 4, eds->myIdentity.myProductCode);
    DYX_WriteLe32(words + 8, eds->myFileVersion);
    DYX_WriteLe32(words + 12, eds->myCompressedText.myAdler32);
  }
  return visitor(words, int32_t(sizeof words), this);
}

uint32_t EdsFileReferenceReflection::HandleOf(EdsFile* eds) {
  if (!eds) return 0;
  int32_t at = myHandles.IndexOf(eds);
  if (at >= 0) return uint32_t(at) + 1;
  if (!myHandles.Append(eds)) return 0;
  return uint32_t(myHandles.myCount);
}

EdsFile* EdsFileReferenceReflection::FromHandle(uint32_t handle) const {
  if (handle == 0 || handle > uint32_t(myHandles.myCount)) return nullptr;
  EdsFile* eds = myHandles[int32_t(handle - 1)];
  // A handle outlives nothing: a description freed since the snapshot is not dereferenced.
  if (gEdsRepository && gEdsRepository->myEdsFiles.IndexOf(eds) >= 0) return eds;
  if (myHost && myHost->IsOutsideEds(eds)) return eds;
  return nullptr;
}

bool EdsFileReferenceReflection::Write(DYX_BinaryStream* stream, const void* object) {
  EdsFile* eds = LoadSlot(object);
  if (InSnapshot()) {
    uint32_t handle = HandleOf(eds);
    if (eds && handle == 0) return false;  // out of memory, reported
    return stream->WriteU32(handle);
  }
  DYX_GrowingArray<EdsFile*, 16>* list = myHost ? myHost->ProjectEdsFiles() : nullptr;
  int32_t at = eds && list ? list->IndexOf(eds) : -1;
  if (eds && at < 0) {
    // Written as none, the node would lose its description and everything that needs it.
    RefuseUnlisted(eds);
    return false;
  }
  return stream->WriteU32(at >= 0 ? uint32_t(at) : kNoPosition);
}

bool EdsFileReferenceReflection::Read(DYX_BinaryStream* stream, void* object) {
  uint32_t value;
  if (!stream->ReadU32(&value)) return false;
  if (InSnapshot()) {
    StoreSlot(object, FromHandle(value));
    return true;
  }
  DYX_GrowingArray<EdsFile*, 16>* list = myHost ? myHost->ProjectEdsFiles() : nullptr;
  // A position beyond the list (0xFFFFFFFF included) means no description.
  EdsFile* eds = list && value < uint32_t(list->myCount) ? (*list)[int32_t(value)] : nullptr;
  StoreSlot(object, eds);
  if (!eds && value != kNoPosition) {
    DYX_QuietScope quiet;  // out of memory only costs the report
    myUnresolved.Append(object);
  }
  return true;
}

// ---- "ParameterValue" ----

bool ParameterValueReflection::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  const auto* value = static_cast<const ParameterValue*>(object);
  uint32_t bytes = uint32_t((uint64_t(value->myBitLength) + 7) / 8);
  if (!visitor(&value->myKey, 4, this) || !visitor(&value->myBitLength, 4, this)) return false;
  return !value->myData || bytes == 0 || visitor(value->myData, int32_t(bytes), this);
}

bool ParameterValueReflection::Write(DYX_BinaryStream* stream, const void* object) {
  const auto* value = static_cast<const ParameterValue*>(object);
  uint32_t bytes = uint32_t((uint64_t(value->myBitLength) + 7) / 8);
  if (bytes && !value->myData) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  return stream->WriteU32(value->myKey) && stream->WriteU32(value->myBitLength) &&
         (bytes == 0 || stream->Write(bytes, value->myData));
}

bool ParameterValueReflection::Read(DYX_BinaryStream* stream, void* object) {
  auto* value = static_cast<ParameterValue*>(object);
  uint32_t key, bitLength;
  if (!stream->ReadU32(&key) || !stream->ReadU32(&bitLength)) return false;
  // The byte count is checked against the stream before a buffer of that size is made.
  uint64_t bytes = (uint64_t(bitLength) + 7) / 8;
  if (bytes > stream->Remaining()) {
    DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
    return false;
  }
  uint8_t* data = nullptr;
  if (bytes) {
    data = static_cast<uint8_t*>(DYX_Alloc(size_t(bytes)));
    if (!data) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    stream->Read(data, uint32_t(bytes));
  }
  DYX_Free(value->myData);
  value->myKey = key;
  value->myBitLength = bitLength;
  value->myData = data;
  return true;
}

void* ParameterValueReflection::NewInstance() {
  auto* value = new (std::nothrow) ParameterValue();
  if (!value) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return value;
}

void ParameterValueReflection::DeleteInstance(void* object) { delete static_cast<ParameterValue*>(object); }

// ---- registration ----

bool RegisterParameterValueType() {
  return DYX_KeepIfRegistered(new (std::nothrow) ParameterValueReflection("ParameterValue"));
}

bool RegisterEdsFileTypes(EdsProjectHost* host) {
  return DYX_KeepIfRegistered(new (std::nothrow) EdsFileReflection("EdsFile *", host)) &&
         DYX_KeepIfRegistered(new (std::nothrow) EdsFileReferenceReflection("EdsFile * REFERENCE", host));
}
