// TEM_ConnectionData: the saved settings block of a connection plug-in and its stream form.
#include "app/TEM_ConnectionData.h"

#include <cstring>
#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

namespace {

// The array of owned records: reading replaces the records held, and the ones held are
// deleted first so that none is lost track of.
class ConnectionDataArrayType : public DYX_ReflectionGrowingArrayType {
 public:
  ConnectionDataArrayType(const char* name)
      : DYX_ReflectionGrowingArrayType(name, "TEM_ConnectionData *",
                                       &DYX_GrowingArrayAccess<TEM_ConnectionData*, 4>::kAccess) {}

  bool Read(DYX_BinaryStream* stream, void* object) override {
    TEM_FreeConnectionData(static_cast<TEM_ConnectionDataArray*>(object));
    return DYX_ReflectionGrowingArrayType::Read(stream, object);
  }
};

}  // namespace

TEM_ConnectionData::~TEM_ConnectionData() { DYX_Free(myData); }

bool TEM_ConnectionData::SetBlock(const uint8_t* data, uint32_t size) {
  if (size > TEM_ConnectionDataMaxSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint8_t* copy = nullptr;
  if (size > 0) {
    copy = static_cast<uint8_t*>(DYX_Alloc(size));
    if (!copy) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    std::memcpy(copy, data, size);
  }
  DYX_Free(myData);
  myData = copy;
  mySize = size;
  return true;
}

void TEM_FreeConnectionData(TEM_ConnectionDataArray* array) {
  array->DeleteAll();
}

bool TEM_ConnectionDataType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  auto* record = static_cast<const TEM_ConnectionData*>(object);
  if (!visitor(record->myId.myText, int32_t(sizeof record->myId.myText), this)) return false;
  return visitor(record->myData, int32_t(record->mySize), this);
}

bool TEM_ConnectionDataType::Read(DYX_BinaryStream* stream, void* object) {
  auto* record = static_cast<TEM_ConnectionData*>(object);
  if (!stream->ReadAsciiInto(record->myId.myText, sizeof record->myId.myText)) return false;
  // The field is compared and written up to its first zero: the rest stays zero.
  record->myId.Assign(record->myId.myText);
  uint32_t size;
  if (!stream->ReadU32(&size)) return false;
  if (size > TEM_ConnectionDataMaxSize) {
    DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
    return false;
  }
  if (size > stream->Remaining()) {
    DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
    return false;
  }
  if (!record->SetBlock(stream->Data() + stream->Position(), size)) return false;
  return stream->Seek(1, int32_t(size));
}

bool TEM_ConnectionDataType::Write(DYX_BinaryStream* stream, const void* object) {
  auto* record = static_cast<const TEM_ConnectionData*>(object);
  return stream->WriteAscii(record->myId.myText) && stream->WriteU32(record->mySize) &&
         stream->Write(record->mySize, record->myData);
}

void* TEM_ConnectionDataType::NewInstance() {
  auto* record = new (std::nothrow) TEM_ConnectionData();
  if (!record) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return record;
}

void TEM_ConnectionDataType::DeleteInstance(void* object) { delete static_cast<TEM_ConnectionData*>(object); }

bool TEM_RegisterConnectionDataTypes() {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (!registry) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!registry->Lookup("TEM_ConnectionData") && !DYX_KeepIfRegistered(new (std::nothrow) TEM_ConnectionDataType()))
    return false;
  if (!registry->Lookup("TEM_ConnectionData *") &&
      !DYX_RegisterPointerType("TEM_ConnectionData *", "TEM_ConnectionData", true))
    return false;
  char name[256];
  if (!DYX_GrowingArrayTypeName(name, "TEM_ConnectionData *", 4)) return false;
  if (registry->Lookup(name)) return true;
  return DYX_KeepIfRegistered(new (std::nothrow) ConnectionDataArrayType(name));
}
