// DYX_Reflection: the registry, registration of descriptors and members, and the built-in
// types. The stream and visit operations of the descriptors are in DYX_ObjectStream.cpp.
#include "core/DYX_Reflection.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Memory.h"
#include "core/DYX_String.h"

// Process-wide, GUI thread only: set by every top-level stream or visit call.
uint32_t DYX_ReflectionContextMask = 0;

// Null until Create and again after the registry's destructor; the descriptor constructors and
// DYX_RegisterValueType report RIV_LOC_ERR_INTERNAL while it is null.
DYX_ReflectionRegistry* DYX_ReflectionRegistry::theInstance = nullptr;

namespace {

// The trailing space is part of each match, so a type whose name merely begins with "class" or
// "enum" keeps its full name.
constexpr const char* kTypeKeywords[] = {"const ", "class ", "struct ", "enum "};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The built-in value types, in registration order. "wchar_t" is a UTF-16 unit as files store
// it (2 bytes), not the 4-byte wchar_t of this platform.
struct BuiltinValue {
  const char* name;
  int32_t size;
};
// The table below writes these sizes as literals and NewInstance allocates by them, so a platform
// where they differ must not compile.
static_assert(sizeof(bool) == 1 && sizeof(float) == 4 && sizeof(double) == 8);
constexpr BuiltinValue kBuiltinValues[] = {
    {"char", 1},         {"unsigned char", 1},  {"signed char", 1}, {"wchar_t", 2},
    {"short", 2},        {"unsigned short", 2}, {"signed short", 2}, {"int", 4},
    {"unsigned int", 4}, {"signed int", 4},     {"bool", 1},        {"float", 4},
    {"double", 8},
};

struct StaticStringType {
  const char* name;
  int32_t size;
  uint8_t unitWidth;
};
// Sizes are in bytes, the last column is the width of one character; DYX_RegisterStaticStringTypes
// copies it to myTerminatorWidth.
constexpr StaticStringType kStaticStringTypes[] = {
    {"DYX_StaticString<32>", int32_t(sizeof(DYX_StaticString<32>)), 2},
    {"DYX_StaticString<128>", int32_t(sizeof(DYX_StaticString<128>)), 2},
    {"DYX_StaticString<512>", int32_t(sizeof(DYX_StaticString<512>)), 2},
    {"DYX_StaticAsciiString<64>", int32_t(sizeof(DYX_StaticAsciiString<64>)), 1},
};
// Proves that the fixed strings are bare character arrays without a length field or padding: 32
// units of 2 bytes and 64 units of 1 byte both give 64.
static_assert(sizeof(DYX_StaticString<32>) == 64 && sizeof(DYX_StaticAsciiString<64>) == 64);

}  // namespace

// Returns a pointer into the given name, not a copy, so the result lives only as long as the
// argument. Passes repeat until one strips nothing, since keywords may stand in any order: "struct
// const X" loses "struct " in the first pass and "const " in the second.
const char* DYX_StripTypeKeyword(const char* name) {
  if (!name) return "";
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const char* keyword : kTypeKeywords) {
      if (!StartsWith(name, keyword)) continue;
      name += std::strlen(keyword);
      stripped = true;
    }
  }
  return name;
}

// ---- DYX_ReflectionType ----

DYX_ReflectionType::DYX_ReflectionType(const char* name) {
  // A constructor cannot return failure. On every failure here the descriptor just stays out of
  // the registry, so whoever creates one passes it to DYX_KeepIfRegistered before using it.
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (!registry) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return;
  }
  const char* stripped = DYX_StripTypeKeyword(name);
  size_t length = std::strlen(stripped);
  // The descriptor owns a copy of its name, because callers may build the name in a local buffer,
  // as RegisterBuiltinTypes does for the pointer types.
  myName = static_cast<char*>(DYX_Alloc(length + 1));
  if (!myName) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return;
  }
  std::memcpy(myName, stripped, length + 1);
  // The result can be dropped: when the table is full, Register reports it and the descriptor
  // stays unregistered, which DYX_KeepIfRegistered notices.
  registry->Register(this);
}

// Does not touch the registry's table. A descriptor that is still registered belongs to the
// registry and must not be deleted elsewhere, or its slot would dangle.
DYX_ReflectionType::~DYX_ReflectionType() { DYX_Free(myName); }

void* DYX_ReflectionType::ReadNew(DYX_BinaryStream*) {
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
  return nullptr;
}

void* DYX_ReflectionType::NewInstance() {
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
  return nullptr;
}

void DYX_ReflectionType::DeleteInstance(void*) {}

// For derived constructors that find their arguments bad after the base constructor has already
// registered the object. It works there because nothing else has been registered since, so this
// descriptor is still the last one.
void DYX_ReflectionType::WithdrawRegistration() {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry) registry->Withdraw(this);
}

// Takes over the descriptor: true means the registry owns it, false means it is gone and the
// pointer must not be used. Null stands for a failed new, which no constructor could have
// reported.
bool DYX_KeepIfRegistered(DYX_ReflectionType* type) {
  if (!type) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry && registry->Contains(type)) return true;
  delete type;  // its constructor reported why
  return false;
}

// ---- DYX_ReflectionValueType ----

DYX_ReflectionValueType::DYX_ReflectionValueType(const char* name, int32_t size)
    : DYX_ReflectionType(name), mySize(size) {
  // The base constructor has registered the type by now, so a bad size has to be undone by
  // withdrawing it; DYX_KeepIfRegistered then deletes it.
  if (size > 0) return;
  DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
  WithdrawRegistration();
}

// The zeroed block comes from DYX_Alloc and has to be released through DeleteInstance, which uses
// DYX_Free, not with delete.
void* DYX_ReflectionValueType::NewInstance() {
  void* value = DYX_Alloc(size_t(mySize));
  if (!value) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  std::memset(value, 0, size_t(mySize));
  return value;
}

void DYX_ReflectionValueType::DeleteInstance(void* object) { DYX_Free(object); }

DYX_ReflectionType* DYX_RegisterValueType(const char* name, int32_t size) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (!registry) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  // The first registration of a name wins and the given size is not compared with it; a caller
  // that depends on the size checks it, as DYX_RegisterStaticStringTypes does.
  if (DYX_ReflectionType* existing = registry->Lookup(name)) return existing;
  auto* type = new (std::nothrow) DYX_ReflectionValueType(name, size);
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

// May be called again: names already registered are found and marked once more. On failure the
// types registered so far stay.
bool DYX_RegisterStaticStringTypes() {
  for (const StaticStringType& t : kStaticStringTypes) {
    auto* type = static_cast<DYX_ReflectionValueType*>(DYX_RegisterValueType(t.name, t.size));
    if (!type) return false;
    // Registered under a fixed string's name, it is one, whoever registered it first.
    if (type->mySize == t.size) type->myTerminatorWidth = t.unitWidth;
  }
  return true;
}

// ---- DYX_ReflectionClassType ----

DYX_ReflectionClassType::DYX_ReflectionClassType(const char* name, DYX_ReflectionNewFn newFn,
                                                 DYX_ReflectionDeleteFn deleteFn, int32_t instanceSize)
    : DYX_ReflectionType(name), myNew(newFn), myDelete(deleteFn), myInstanceSize(instanceSize) {}

// Frees the member array only; the descriptors the members point to belong to the registry.
DYX_ReflectionClassType::~DYX_ReflectionClassType() { DYX_Free(myMembers); }

bool DYX_ReflectionClassType::AddMember(const char* memberName, int32_t offset, DYX_ReflectionType* type,
                                        int32_t flags) {
  // The stored name is a u16-length string: a longer one could not be matched on reading.
  if (!memberName || !type || offset < 0 || std::strlen(memberName) > 0xFFFF) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // The array grows by one slot per member, and the old one is freed only after the copy, so
  // running out of memory leaves the members as they were. Members are assigned into raw memory
  // and freed without destructors, so DYX_ReflectionMember must stay a plain struct.
  auto* members =
      static_cast<DYX_ReflectionMember*>(DYX_Alloc(sizeof(DYX_ReflectionMember) * size_t(myMemberCount + 1)));
  if (!members) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < myMemberCount; ++i) members[i] = myMembers[i];
  members[myMemberCount] = DYX_ReflectionMember{memberName, type, offset, flags};
  DYX_Free(myMembers);
  myMembers = members;
  ++myMemberCount;
  return true;
}

bool DYX_ReflectionClassType::AddMemberOfType(const char* typeName, const char* memberName, int32_t offset,
                                              int32_t flags) {
  // The member's type must be registered before the member is added; DYX_FindType reports a
  // missing one by name.
  DYX_ReflectionType* type = DYX_FindType(DYX_ReflectionRegistry::Instance(), typeName, false);
  if (!type) return false;
  return AddMember(memberName, offset, type, flags);
}

bool DYX_ReflectionClassType::AddRetiredMember(const char* typeName, const char* memberName) {
  // No context takes a retired member part: it is neither written nor visited.
  if (!AddMemberOfType(typeName, memberName, 0, 0)) return false;
  // AddMember has just appended the member, so it is the last one.
  myMembers[myMemberCount - 1].myRetired = 1;
  return true;
}

// The instance size is only the lower bound; a member reaching further extends it. With an
// instance size of 16, a member at offset 24 whose type takes 8 bytes gives 32. The sum is formed
// in 64 bits and capped at INT32_MAX.
int32_t DYX_ReflectionClassType::InMemorySize() const {
  int32_t extent = myInstanceSize;
  for (int32_t i = 0; i < myMemberCount; ++i) {
    const DYX_ReflectionMember& member = myMembers[i];
    // A retired member has only a placeholder offset of 0, and asking a member of this same type
    // for its size would recurse without end.
    if (member.myRetired || member.myType == this) continue;
    int64_t end = int64_t(member.myOffset) + member.myType->InMemorySize();
    if (end > extent) extent = int32_t(end > INT32_MAX ? INT32_MAX : end);
  }
  return extent;
}

void* DYX_ReflectionClassType::NewInstance() {
  // A class may be registered without a creation function; it can then be described but not
  // created through its descriptor.
  if (!myNew) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  void* object = myNew();
  if (!object) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return object;
}

void DYX_ReflectionClassType::DeleteInstance(void* object) {
  if (object && myDelete) myDelete(object);
}

bool DYX_ReflectionClassType::TakesPart(const DYX_ReflectionMember& member) {
  // One shared bit is enough: flags 6 take part under mask 2 but not under mask 1. While the mask
  // is 0, no member takes part.
  return (uint32_t(member.myFlags) & DYX_ReflectionContextMask) != 0;
}

// ---- DYX_ReflectionPtrToType ----

DYX_ReflectionPtrToType::DYX_ReflectionPtrToType(const char* name, DYX_ReflectionType* pointee, bool owned)
    : DYX_ReflectionType(name), myPointee(pointee), myOwned(owned ? 1 : 0) {
  if (pointee) return;
  DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
  WithdrawRegistration();
}

// The pointee must be registered first. Unlike DYX_RegisterValueType this does not look for an
// existing name: a second registration adds another descriptor, while Lookup keeps returning the
// first.
DYX_ReflectionPtrToType* DYX_RegisterPointerType(const char* name, const char* pointeeTypeName, bool owned) {
  DYX_ReflectionType* pointee = DYX_FindType(DYX_ReflectionRegistry::Instance(), pointeeTypeName, false);
  if (!pointee) return nullptr;
  auto* type = new (std::nothrow) DYX_ReflectionPtrToType(name, pointee, owned);
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

// ---- DYX_ReflectionGrowingArrayType ----

DYX_ReflectionGrowingArrayType::DYX_ReflectionGrowingArrayType(const char* name, const char* elementTypeName,
                                                               const DYX_ReflectionArrayAccess* access)
    : DYX_ReflectionType(name), myAccess(access) {
  if (myIndex < 0) return;  // not registered: the base reported it
  myElement = DYX_FindType(DYX_ReflectionRegistry::Instance(), elementTypeName, false);
  if (!myElement || !access) {
    // A missing element type was already reported by DYX_FindType, so only the missing access
    // table is reported here.
    if (!access) DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    WithdrawRegistration();
    return;
  }
  // Elements are read and written in place in their slots: a value type must fill the slot
  // exactly (an "unsigned short" array has 2-byte slots) and a pointer type needs pointer slots.
  int32_t slot = access->myElementSize;
  // The casts give null for other kinds of descriptor, so an element that is neither a value nor a
  // pointer type passes without a slot check.
  auto* value = dynamic_cast<DYX_ReflectionValueType*>(myElement);
  bool fits = (!value || value->mySize == slot) &&
              (!dynamic_cast<DYX_ReflectionPtrToType*>(myElement) || slot == int32_t(sizeof(void*)));
  if (fits) return;
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
  WithdrawRegistration();
}

bool DYX_GrowingArrayTypeName(char* buffer, const char* elementTypeName, int n) {
  // The buffer must hold 256 bytes, as its size is not passed in. Element "int" with n = 64 gives
  // "DYX_GrowingArray<int,64>".
  return DYX_Format(buffer, 256, "DYX_GrowingArray<%hs,%d>", elementTypeName ? elementTypeName : "", n);
}

// ---- DYX_ReflectionRegistry ----

bool DYX_ReflectionRegistry::Create(bool registerBuiltins) {
  if (theInstance) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The instance must be set before the built-in types are registered, because descriptor
  // constructors find the registry through Instance().
  theInstance = new (std::nothrow) DYX_ReflectionRegistry();
  if (!theInstance) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (!registerBuiltins || theInstance->RegisterBuiltinTypes()) return true;
  Destroy();
  return false;
}

void DYX_ReflectionRegistry::Destroy() { delete theInstance; }

DYX_ReflectionRegistry::~DYX_ReflectionRegistry() {
  ResetStreamState();
  // Backwards, since pointer and array types are registered after the type they refer to and so go
  // before it.
  for (int32_t i = myTypeCount - 1; i >= 0; --i) {
    delete myTypes[i];
    myTypes[i] = nullptr;
  }
  myTypeCount = 0;
  // Lets Create run again and turns a repeated Destroy into a harmless delete of null.
  if (theInstance == this) theInstance = nullptr;
}

// The index is the slot in the table, which Contains and Withdraw rely on. Duplicate names are not
// refused here.
bool DYX_ReflectionRegistry::Register(DYX_ReflectionType* type) {
  if (myTypeCount >= myCapacity) {
    DYX_ReportError(RIV_LOC_ERR_TOO_MANY_TYPES);
    return false;
  }
  type->myIndex = myTypeCount;
  myTypes[myTypeCount++] = type;
  return true;
}

void DYX_ReflectionRegistry::Withdraw(DYX_ReflectionType* type) {
  // Only the descriptor registered last can be withdrawn: indexes of the others stay put.
  if (!Contains(type) || type->myIndex != myTypeCount - 1) return;
  myTypes[--myTypeCount] = nullptr;
  type->myIndex = -1;
}

// Reads the index from the descriptor itself, so the pointer must be null or point to a living
// object; comparing the slot then settles membership without a scan.
bool DYX_ReflectionRegistry::Contains(const DYX_ReflectionType* type) const {
  return type && type->myIndex >= 0 && type->myIndex < myTypeCount && myTypes[type->myIndex] == type;
}

// Stored names were stripped by the constructor, so both sides compare in the same form: "const
// char *" finds "char *". Only leading keywords go, which keeps pointer types apart from their
// value types.
DYX_ReflectionType* DYX_ReflectionRegistry::Lookup(const char* name) const {
  const char* stripped = DYX_StripTypeKeyword(name);
  for (int32_t i = 0; i < myTypeCount; ++i)
    if (std::strcmp(myTypes[i]->Name(), stripped) == 0) return myTypes[i];
  return nullptr;
}

bool DYX_ReflectionRegistry::RegisterBuiltinTypes() {
  for (const BuiltinValue& v : kBuiltinValues)
    if (!Lookup(v.name) && !DYX_KeepIfRegistered(new (std::nothrow) DYX_ReflectionValueType(v.name, v.size)))
      return false;
  if (!DYX_KeepIfRegistered(new (std::nothrow) DYX_ReflectionStringType("DYX_String"))) return false;
  if (!DYX_KeepIfRegistered(new (std::nothrow) DYX_ReflectionAsciiStringType("DYX_AsciiString"))) return false;
  // Shared pointers to the value types of the same name: a read allocates a zeroed value.
  for (const BuiltinValue& v : kBuiltinValues) {
    // The longest name, "unsigned short *", needs 17 bytes with its terminator.
    char name[32];
    if (!DYX_Format(name, sizeof name, "%hs *", v.name)) return false;
    if (!DYX_KeepIfRegistered(new (std::nothrow) DYX_ReflectionPtrToType(name, Lookup(v.name), false)))
      return false;
  }
  return true;
}

bool DYX_ReflectionRegistry::AddStreamObject(void* object) { return myStreamObjects.Append(object); }

// Compares addresses, not contents, and returns the position in the order of adding, or -1.
int32_t DYX_ReflectionRegistry::FindStreamObject(const void* object) const {
  for (int32_t i = 0; i < myStreamObjects.myCount; ++i)
    if (myStreamObjects.myItems[i] == object) return i;
  return -1;
}

// Returns to the state outside a stream: no format number and a read budget too large to run out
// in practice.
void DYX_ReflectionRegistry::ResetStreamState() {
  for (DYX_ReflectionSchema*& schema : mySchemaCache) {
    delete schema;
    schema = nullptr;
  }
  myStreamObjects.Clear();
  myFormatNumber = -1;
  myReadBudget = UINT64_MAX;
  myTextTooLong = 0;
}

void DYX_ReflectionRegistry::BeginStream(int32_t formatNumber) {
  // Must come first, since the reset clears the format number. It also lifts the read budget, so a
  // limit has to be set after this call.
  ResetStreamState();
  myFormatNumber = formatNumber;
}

bool DYX_ReflectionRegistry::ChargeRead(uint64_t bytes) {
  // Comparing before subtracting keeps the unsigned budget from wrapping. A refused charge takes
  // nothing: with 10 left, charging 4 leaves 6, and charging 7 then fails and still leaves 6.
  if (bytes <= myReadBudget) {
    myReadBudget -= bytes;
    return true;
  }
  DYX_ReportError(RIV_LOC_ERR_FAILED_TO_READ_FILE);
  return false;
}

// ---- Lookup ----

DYX_ReflectionType* DYX_FindType(DYX_ReflectionRegistry* registry, const char* name, bool quiet) {
  // A null registry counts as a miss, so callers can pass Instance() unchecked.
  DYX_ReflectionType* type = registry ? registry->Lookup(name) : nullptr;
  if (type) return type;
  // A quiet miss is only recorded; otherwise the error names the type in its stripped form, the
  // one the lookup compared.
  if (quiet)
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
  else
    DYX_SetFileErrorA(RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION, DYX_StripTypeKeyword(name), true);
  return nullptr;
}
