// DYX_ObjectStream: Visit, Read and Write of every reflection descriptor, the top-level
// stream calls and the checksum pass. Reading trusts nothing: every count and length is
// checked against the bytes left before anything is allocated.
#include "core/DYX_ObjectStream.h"

#include <bit>
#include <cstring>
#include <string>
#include <zlib.h>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"

// Value types go to streams and the checksum as raw memory, which is little-endian only here.
static_assert(std::endian::native == std::endian::little, "value types are stored as little-endian memory");

uint32_t DYX_ReflectionChecksum = 1;

namespace {

constexpr int32_t kTagNull = -1;
constexpr int32_t kTagObjectFollows = -2;
// The format number of the current layout; 0 is the legacy layout, which has none.
constexpr uint32_t kFormatNumber = 1;

// What a top-level read may allocate: kReadBudgetFactor bytes per stream byte plus
// kReadBudgetFloor. A stream of 4 bytes per pointer tag could otherwise make an object of
// any size for each of them (a 4 MB stream, 1 GB of objects); real project streams take a
// fraction of this budget.
constexpr uint64_t kReadBudgetFactor = 16;
constexpr uint64_t kReadBudgetFloor = 16u << 20;
// Every allocation costs at least this much besides its own bytes.
constexpr uint64_t kAllocationOverhead = 16;

const void* At(const void* object, int32_t offset) { return static_cast<const uint8_t*>(object) + offset; }
void* At(void* object, int32_t offset) { return static_cast<uint8_t*>(object) + offset; }

// Claims beyond the data: the position goes to the end, as when skipping past it.
bool FailPastEnd(DYX_BinaryStream* stream) {
  stream->myPosition = stream->Size();
  DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
  return false;
}

bool ReadI32(DYX_BinaryStream* stream, int32_t* value) {
  uint32_t raw;
  if (!stream->ReadU32(&raw)) return false;
  *value = int32_t(raw);
  return true;
}

// Reads a stored member name and finds the first participating member of that exact name
// (case-sensitive), else the first member of that name that does not take part (retired,
// or outside the context), which is then skimmed. *member stays null for a name the class
// lacks, and for a name already matched in this list (taken): a damaged stream naming a
// member twice cannot read it twice.
bool ReadStoredName(DYX_BinaryStream* stream, const DYX_ReflectionClassType* type,
                    const DYX_ReflectionMember* const* taken, int32_t takenCount,
                    const DYX_ReflectionMember** member) {
  *member = nullptr;
  uint16_t length;
  if (!stream->ReadU16(&length)) return false;
  if (length > stream->Remaining()) return FailPastEnd(stream);
  const char* name = reinterpret_cast<const char*>(stream->Data() + stream->Position());
  for (int32_t i = 0; i < type->myMemberCount; ++i) {
    const DYX_ReflectionMember& candidate = type->myMembers[i];
    if (std::strlen(candidate.myName) != length || std::memcmp(candidate.myName, name, length) != 0) continue;
    bool takesPart = DYX_ReflectionClassType::TakesPart(candidate);
    if (!*member || (takesPart && !DYX_ReflectionClassType::TakesPart(**member))) *member = &candidate;
    if (takesPart) break;
  }
  for (int32_t i = 0; *member && i < takenCount; ++i)
    if (taken[i] == *member) *member = nullptr;
  stream->myPosition += length;
  return true;
}

// Reads one length-framed member value: into the object when the member takes part, else
// (a retired or context-excluded member, or no object at all: a class value being skimmed)
// skimmed through its type; a name without a member is passed over by its length. Whatever
// the member's reader consumes, reading goes on at the value's start plus its stored
// length, so a schema difference or a damaged value cannot shift what follows; a reader
// that consumed more than the length read damaged data.
bool ReadFramedMember(DYX_BinaryStream* stream, const DYX_ReflectionMember* member, void* object) {
  uint32_t length;
  if (!stream->ReadU32(&length)) return false;
  if (length > stream->Remaining()) return FailPastEnd(stream);
  uint32_t start = stream->Position();
  if (member) {
    bool ok = object && DYX_ReflectionClassType::TakesPart(*member)
                  ? member->myType->Read(stream, At(object, member->myOffset))
                  : member->myType->Skim(stream);
    if (!ok) return false;
    if (stream->Position() < start || stream->Position() - start > length) {
      DYX_ReportError(RIV_LOC_ERR_FAILED_TO_READ_FILE);
      return false;
    }
  }
  stream->myPosition = start + length;  // within the data: checked above
  return true;
}

bool ReadSchema(DYX_BinaryStream* stream, DYX_ReflectionClassType* type, DYX_ReflectionSchema** result) {
  uint16_t count;
  if (!stream->ReadU16(&count)) return false;
  // Every stored name takes at least its u16 length.
  if (uint32_t(count) * 2 > stream->Remaining()) return FailPastEnd(stream);
  auto* schema = new (std::nothrow) DYX_ReflectionSchema();
  if (!schema) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (!schema->myMembers.SetSize(count)) {
    delete schema;
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (ReadStoredName(stream, type, schema->myMembers.myItems, i, &schema->myMembers.myItems[i])) continue;
    delete schema;
    return false;
  }
  *result = schema;
  return true;
}

bool WriteSchema(DYX_BinaryStream* stream, DYX_ReflectionClassType* type, DYX_ReflectionSchema** result) {
  auto* schema = new (std::nothrow) DYX_ReflectionSchema();
  if (!schema) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < type->myMemberCount; ++i) {
    if (!DYX_ReflectionClassType::TakesPart(type->myMembers[i])) continue;
    if (schema->myMembers.Append(&type->myMembers[i])) continue;
    delete schema;
    return false;
  }
  // The header lists the members in member order; each name fits a u16 (AddMember checks).
  bool ok = schema->myMembers.myCount <= 0xFFFF && stream->WriteU16(uint16_t(schema->myMembers.myCount));
  for (int32_t i = 0; ok && i < schema->myMembers.myCount; ++i) ok = stream->WriteAscii(schema->myMembers[i]->myName);
  if (!ok) {
    if (schema->myMembers.myCount > 0xFFFF) DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    delete schema;
    return false;
  }
  *result = schema;
  return true;
}

// The legacy layout names the members in front of every value of the class.
bool ReadLegacyClass(DYX_BinaryStream* stream, DYX_ReflectionClassType* type, void* object) {
  uint16_t count;
  if (!stream->ReadU16(&count)) return false;
  // Every entry takes at least a u16 name length and a u32 value length.
  if (uint32_t(count) * 6 > stream->Remaining()) return FailPastEnd(stream);
  DYX_GrowingArray<const DYX_ReflectionMember*, 16> taken;
  if (!taken.SetSize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadStoredName(stream, type, taken.myItems, i, &taken.myItems[i])) return false;
    if (!ReadFramedMember(stream, taken.myItems[i], object)) return false;
  }
  return true;
}

// A class value into the object, or skimmed when object is null.
bool ReadClassValue(DYX_BinaryStream* stream, DYX_ReflectionClassType* type, void* object);

// Names the member whose value was a text too long to store, so that the failed save says
// which field to shorten ("CanOpenDevice.myDescription"); the innermost class names it.
void NameTooLongMember(DYX_ReflectionRegistry* registry, const DYX_ReflectionClassType* type,
                       const DYX_ReflectionMember* member) {
  if (!registry->myTextTooLong) return;
  registry->myTextTooLong = 0;
  std::string field = std::string(type->Name()) + "." + member->myName;
  DYX_SetFileErrorA(RIV_LOC_ERR_BUFFER_TOO_SMALL, field.c_str(), true);
}

DYX_ReflectionRegistry* StreamRegistry(const DYX_ReflectionType* type) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry && registry->Contains(type)) return registry;
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
  return nullptr;
}

void StorePointer(void* field, void* value) { std::memcpy(field, &value, sizeof value); }
void* LoadPointer(const void* field) {
  void* value;
  std::memcpy(&value, field, sizeof value);
  return value;
}

}  // namespace

// ---- every type ----

bool DYX_ReflectionType::Skim(DYX_BinaryStream* stream) {
  // A type that knows no cheaper way reads the value into a scratch object and drops it.
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry && !registry->ChargeRead(uint64_t(InMemorySize()) + kAllocationOverhead)) return false;
  if (myCreatesOwnInstances) {
    void* object = ReadNew(stream);
    if (!object) return false;
    DeleteInstance(object);
    return true;
  }
  void* object = NewInstance();
  if (!object) return false;
  bool ok = Read(stream, object);
  DeleteInstance(object);
  return ok;
}

// ---- value types ----

bool DYX_ReflectionValueType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  return visitor(object, mySize, this);
}

bool DYX_ReflectionValueType::Read(DYX_BinaryStream* stream, void* object) {
  if (!stream->Read(object, uint32_t(mySize))) return false;
  // A fixed string that fills all N units would have no terminator: the last unit is zero
  // once read, whatever the stream held, so Length() never runs past the value.
  if (myTerminatorWidth && mySize >= myTerminatorWidth)
    std::memset(static_cast<uint8_t*>(object) + mySize - myTerminatorWidth, 0, myTerminatorWidth);
  return true;
}

bool DYX_ReflectionValueType::Skim(DYX_BinaryStream* stream) {
  if (uint32_t(mySize) > stream->Remaining()) return FailPastEnd(stream);
  stream->myPosition += uint32_t(mySize);
  return true;
}

bool DYX_ReflectionValueType::Write(DYX_BinaryStream* stream, const void* object) {
  return stream->Write(uint32_t(mySize), object);
}

// ---- classes ----

bool DYX_ReflectionClassType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  if (!visitor(object, 0, this)) return false;
  for (int32_t i = 0; i < myMemberCount; ++i) {
    const DYX_ReflectionMember& member = myMembers[i];
    if (TakesPart(member) && !member.myType->Visit(At(object, member.myOffset), visitor)) return false;
  }
  return true;
}

bool DYX_ReflectionClassType::Read(DYX_BinaryStream* stream, void* object) {
  return ReadClassValue(stream, this, object);
}

bool DYX_ReflectionClassType::Skim(DYX_BinaryStream* stream) { return ReadClassValue(stream, this, nullptr); }

namespace {

bool ReadClassValue(DYX_BinaryStream* stream, DYX_ReflectionClassType* type, void* object) {
  DYX_ReflectionRegistry* registry = StreamRegistry(type);
  if (!registry) return false;
  if (registry->myFormatNumber == 0) return ReadLegacyClass(stream, type, object);
  // The header comes with the class's first value only; it is cached before any member is
  // read, so nested values of the same class find it, and so does a value read after one
  // that was skimmed.
  DYX_ReflectionSchema*& cached = registry->mySchemaCache[type->myIndex];
  if (!cached && !ReadSchema(stream, type, &cached)) return false;
  const DYX_ReflectionSchema* schema = cached;
  for (int32_t i = 0; i < schema->myMembers.myCount; ++i)
    if (!ReadFramedMember(stream, schema->myMembers[i], object)) return false;
  return true;
}

}  // namespace

bool DYX_ReflectionClassType::Write(DYX_BinaryStream* stream, const void* object) {
  DYX_ReflectionRegistry* registry = StreamRegistry(this);
  if (!registry) return false;
  DYX_ReflectionSchema*& cached = registry->mySchemaCache[myIndex];
  if (!cached && !WriteSchema(stream, this, &cached)) return false;
  const DYX_ReflectionSchema* schema = cached;
  for (int32_t i = 0; i < schema->myMembers.myCount; ++i) {
    const DYX_ReflectionMember* member = schema->myMembers[i];
    DYX_StreamChunk chunk(stream);
    if (!chunk.myOpen) return false;
    if (!member->myType->Write(stream, At(object, member->myOffset))) {
      NameTooLongMember(registry, this, member);
      return false;
    }
    if (!chunk.End()) return false;
  }
  return true;
}

// ---- pointers ----

bool DYX_ReflectionPtrToType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  const void* target = LoadPointer(object);
  return !target || myPointee->Visit(target, visitor);
}

// A tag other than null or "object follows" numbers an object the stream read before.
// Numbers refer to shared objects only: an owned pointer is always written in place.
static bool CheckSharedReference(DYX_ReflectionRegistry* registry, int32_t tag, bool owned) {
  if (owned) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (tag < 0 || tag >= registry->myStreamObjects.myCount) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_TO_READ_FILE);
    return false;
  }
  return true;
}

bool DYX_ReflectionPtrToType::Read(DYX_BinaryStream* stream, void* object) {
  DYX_ReflectionRegistry* registry = StreamRegistry(this);
  if (!registry) return false;
  int32_t tag;
  if (!ReadI32(stream, &tag)) return false;
  if (tag == kTagNull) {
    StorePointer(object, nullptr);
    return true;
  }
  if (tag != kTagObjectFollows) {
    if (!CheckSharedReference(registry, tag, myOwned)) return false;
    StorePointer(object, registry->myStreamObjects[tag]);
    return true;
  }
  // Each object costs its real size, not the 4 bytes of its tag.
  if (!registry->ChargeRead(uint64_t(myPointee->InMemorySize()) + kAllocationOverhead)) return false;
  void* created = nullptr;
  bool ok;
  if (myPointee->myCreatesOwnInstances) {
    created = myPointee->ReadNew(stream);
    if (!created) return false;
    StorePointer(object, created);
    ok = true;
  } else {
    created = myPointee->NewInstance();
    if (!created) return false;
    StorePointer(object, created);
    ok = myPointee->Read(stream, created);
  }
  if (ok && (myOwned || registry->AddStreamObject(created))) return true;
  // A new object that failed is destroyed rather than left in the field: an array cut back
  // to the elements read would otherwise lose (leak) it.
  StorePointer(object, nullptr);
  myPointee->DeleteInstance(created);
  return false;
}

bool DYX_ReflectionPtrToType::Skim(DYX_BinaryStream* stream) {
  DYX_ReflectionRegistry* registry = StreamRegistry(this);
  if (!registry) return false;
  int32_t tag;
  if (!ReadI32(stream, &tag)) return false;
  if (tag == kTagNull) return true;
  if (tag != kTagObjectFollows) return CheckSharedReference(registry, tag, myOwned);
  if (!myPointee->Skim(stream)) return false;
  // The object keeps its number; the reader holds no such object, so a later reference to
  // it reads as null. The slot costs what a pointer tag may cost.
  return myOwned || (registry->ChargeRead(sizeof(void*)) && registry->AddStreamObject(nullptr));
}

bool DYX_ReflectionPtrToType::Write(DYX_BinaryStream* stream, const void* object) {
  DYX_ReflectionRegistry* registry = StreamRegistry(this);
  if (!registry) return false;
  void* target = LoadPointer(object);
  if (!target) return stream->WriteU32(uint32_t(kTagNull));
  if (!myOwned) {
    int32_t index = registry->FindStreamObject(target);
    if (index >= 0) return stream->WriteU32(uint32_t(index));
  }
  if (!stream->WriteU32(uint32_t(kTagObjectFollows)) || !myPointee->Write(stream, target)) return false;
  // Numbered after its own contents, in the order a reader completes them.
  return myOwned || registry->AddStreamObject(target);
}

// ---- growing arrays ----

bool DYX_ReflectionGrowingArrayType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  if (!visitor(object, 0, this)) return false;
  void* array = const_cast<void*>(object);
  int32_t count = myAccess->myCount(array);
  for (int32_t i = 0; i < count; ++i)
    if (!myElement->Visit(myAccess->myElement(array, i), visitor)) return false;
  return true;
}

bool DYX_ReflectionGrowingArrayType::Read(DYX_BinaryStream* stream, void* object) {
  uint32_t count;
  if (!stream->ReadU32(&count)) return false;
  // The count is checked before the array is sized: each element takes at least its
  // smallest form (4 bytes for a pointer tag), and at least a byte even when it could take none.
  uint32_t smallest = myElement->MinimumStreamSize();
  if (smallest == 0) smallest = 1;
  if (count > uint32_t(INT32_MAX) || count > stream->Remaining() / smallest) return FailPastEnd(stream);
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry && !registry->ChargeRead(uint64_t(count) * uint64_t(myAccess->myElementSize) + kAllocationOverhead))
    return false;
  if (!myAccess->mySetSize(object, int32_t(count))) return false;
  for (int32_t i = 0; i < int32_t(count); ++i) {
    if (myElement->Read(stream, myAccess->myElement(object, i))) continue;
    myAccess->mySetSize(object, i);  // keep the elements read
    return false;
  }
  return true;
}

bool DYX_ReflectionGrowingArrayType::Skim(DYX_BinaryStream* stream) {
  uint32_t count;
  if (!stream->ReadU32(&count)) return false;
  uint32_t smallest = myElement->MinimumStreamSize();
  if (smallest == 0) smallest = 1;
  if (count > stream->Remaining() / smallest) return FailPastEnd(stream);
  for (uint32_t i = 0; i < count; ++i)
    if (!myElement->Skim(stream)) return false;
  return true;
}

bool DYX_ReflectionGrowingArrayType::Write(DYX_BinaryStream* stream, const void* object) {
  void* array = const_cast<void*>(object);
  int32_t count = myAccess->myCount(array);
  if (!stream->WriteU32(uint32_t(count))) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!myElement->Write(stream, myAccess->myElement(array, i))) return false;
  return true;
}

// ---- strings ----

namespace {

// A stored string is a u16 count: a longer text cannot be stored whole, and storing the
// count modulo 65536 would lose the rest silently. The class writing it names the member.
bool CheckStorableLength(int length) {
  if (length <= 0xFFFF) return true;
  DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
  if (DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance()) registry->myTextTooLong = 1;
  return false;
}

// Reads the present flag. *present false: the stream holds no text.
bool ReadPresentFlag(DYX_BinaryStream* stream, bool* present) {
  uint8_t flag;
  if (!stream->ReadU8(&flag)) return false;
  if (flag > 1) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_TO_READ_FILE);
    return false;
  }
  *present = flag == 1;
  return true;
}

// Checks the u16 count ahead against the bytes behind it (unitSize bytes per unit) before
// the stream's string reader allocates, and charges the text; the position stays before the
// count.
bool CheckStoredCount(DYX_BinaryStream* stream, uint32_t unitSize) {
  uint16_t count;
  if (!stream->ReadU16(&count)) return false;
  if (uint32_t(count) * unitSize > stream->Remaining()) return FailPastEnd(stream);
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry && !registry->ChargeRead((uint64_t(count) + 1) * unitSize + kAllocationOverhead)) return false;
  stream->myPosition -= 2;
  return true;
}

// Passes over a stored string: the present flag, then the u16 count and the units.
bool SkimString(DYX_BinaryStream* stream, uint32_t unitSize) {
  bool present;
  if (!ReadPresentFlag(stream, &present)) return false;
  if (!present) return true;
  uint16_t count;
  if (!stream->ReadU16(&count)) return false;
  if (uint32_t(count) * unitSize > stream->Remaining()) return FailPastEnd(stream);
  stream->myPosition += uint32_t(count) * unitSize;
  return true;
}

}  // namespace

bool DYX_ReflectionStringType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  const auto* text = static_cast<const DYX_String*>(object);
  if (!text->myText) return true;
  return visitor(text->myText, int32_t(text->Length()) * 2, this);
}

bool DYX_ReflectionStringType::Read(DYX_BinaryStream* stream, void* object) {
  auto* text = static_cast<DYX_String*>(object);
  bool present;
  if (!ReadPresentFlag(stream, &present)) return false;
  if (!present) {
    text->Clear();
    return true;
  }
  return CheckStoredCount(stream, 2) && stream->ReadWide(text);
}

bool DYX_ReflectionStringType::Skim(DYX_BinaryStream* stream) { return SkimString(stream, 2); }

bool DYX_ReflectionStringType::Write(DYX_BinaryStream* stream, const void* object) {
  const auto* text = static_cast<const DYX_String*>(object);
  if (!text->myText) return stream->WriteU8(0);
  return CheckStorableLength(text->Length()) && stream->WriteU8(1) && stream->WriteWide(text->myText);
}

bool DYX_ReflectionAsciiStringType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  const auto* text = static_cast<const DYX_AsciiString*>(object);
  if (!text->myText) return true;
  return visitor(text->myText, int32_t(text->Length()), this);
}

bool DYX_ReflectionAsciiStringType::Read(DYX_BinaryStream* stream, void* object) {
  auto* text = static_cast<DYX_AsciiString*>(object);
  bool present;
  if (!ReadPresentFlag(stream, &present)) return false;
  if (!present) {
    text->Clear();
    return true;
  }
  return CheckStoredCount(stream, 1) && stream->ReadAscii(text);
}

bool DYX_ReflectionAsciiStringType::Skim(DYX_BinaryStream* stream) { return SkimString(stream, 1); }

bool DYX_ReflectionAsciiStringType::Write(DYX_BinaryStream* stream, const void* object) {
  const auto* text = static_cast<const DYX_AsciiString*>(object);
  if (!text->myText) return stream->WriteU8(0);
  return CheckStorableLength(text->Length()) && stream->WriteU8(1) && stream->WriteAscii(text->myText);
}

// ---- top-level calls ----

bool DYX_Serialize(uint32_t bits, DYX_BinaryStream* stream, DYX_ReflectionRegistry* registry, const void* object,
                   DYX_ReflectionType* type) {
  if (!stream || !registry || !type || !object) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  registry->BeginStream(int32_t(kFormatNumber));
  DYX_ReflectionContextMask = bits | DYX_REFLECT_READ_WRITE;
  bool ok = stream->WriteU32(kFormatNumber) && type->Write(stream, object);
  registry->ResetStreamState();
  return ok;
}

bool DYX_Deserialize(uint32_t bits, DYX_BinaryStream* stream, DYX_ReflectionRegistry* registry, void* object,
                     DYX_ReflectionType* type) {
  if (!stream || !registry || !type || !object) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  int32_t format = 0;
  if (!registry->myLegacyFlag) {
    uint32_t number;
    if (!stream->ReadU32(&number)) return false;
    if (number != kFormatNumber) {
      DYX_ReportError(RIV_LOC_ERR_UNSUPPORTED_VERSION);
      return false;
    }
    format = int32_t(kFormatNumber);
  }
  registry->BeginStream(format);
  registry->myReadBudget = kReadBudgetFactor * stream->Remaining() + kReadBudgetFloor;
  DYX_ReflectionContextMask = bits | DYX_REFLECT_READ_WRITE;
  bool ok = type->Read(stream, object);
  registry->ResetStreamState();
  return ok;
}

bool DYX_DeserializeByName(const char* typeName, uint32_t bits, DYX_BinaryStream* stream, void* object) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, typeName, false);
  if (!type) return false;
  return DYX_Deserialize(bits, stream, registry, object, type);
}

bool DYX_VisitChecksum(uint32_t bits, const void* object) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_Config", false);
  if (!type) return false;
  if (!object) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  registry->BeginStream(int32_t(kFormatNumber));
  DYX_ReflectionContextMask = bits | DYX_REFLECT_VISIT;
  bool ok = type->Visit(object, ChecksumReflectedField);
  registry->ResetStreamState();
  return ok;
}

bool ChecksumReflectedField(const void* data, int32_t bytes, DYX_ReflectionType*) {
  // zlib answers adler32(x, null, 0) with the start value 1, not x: nothing to add anyway.
  if (bytes <= 0 || !data) return true;
  DYX_ReflectionChecksum = uint32_t(adler32(DYX_ReflectionChecksum, static_cast<const Bytef*>(data), uInt(bytes)));
  return true;
}

uint32_t DYX_ComputeChecksum(const void* object) {
  DYX_ReflectionChecksum = 1;  // the Adler-32 start value
  return DYX_VisitChecksum(DYX_REFLECT_CHECKSUM, object) ? DYX_ReflectionChecksum : 0;
}
