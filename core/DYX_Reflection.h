// DYX_Reflection: the process-wide registry of type descriptors through which persistent
// classes declare their members once (name, byte offset, type, contexts), and the
// descriptors themselves. The object stream and the checksum pass (DYX_ObjectStream.h)
// walk objects through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/DYX_Error.h"
#include "core/DYX_GrowingArray.h"

class DYX_BinaryStream;
class DYX_ReflectionType;

// Receives the bytes of every visited value; false stops the whole visit.
using DYX_ReflectionVisitor = bool (*)(const void* data, int32_t bytes, DYX_ReflectionType* type);

// The registry holds at most this many descriptors.
inline constexpr int32_t DYX_ReflectionCapacity = 256;

// Context bits: the mask of a top-level call is the caller's bits OR ReadWrite (reading and
// writing) or OR Visit (visiting); a member takes part when its flags share a bit with it.
enum DYX_ReflectionContext : uint32_t {
  DYX_REFLECT_READ_WRITE = 0x1,
  DYX_REFLECT_VISIT = 0x2,
  DYX_REFLECT_UNDO = 0x10,      // undo and redo snapshots
  DYX_REFLECT_FILE = 0x20,      // the project file
  DYX_REFLECT_CHECKSUM = 0x40,  // the change checksum
};
// Member flags of a member that takes part in every context.
inline constexpr int32_t DYX_REFLECT_EVERY_CONTEXT = -1;

// The mask of the top-level call in progress. GUI thread only: top-level calls never overlap.
extern uint32_t DYX_ReflectionContextMask;

// The name without any leading "const ", "class ", "struct " and "enum " (repeatedly);
// keywords further in stay: "class DYX_GrowingArray<class X *,16>" -> "DYX_GrowingArray<class X *,16>".
const char* DYX_StripTypeKeyword(const char* name);

// Abstract base of every descriptor. Constructing one registers it in the process-wide
// registry; the registry owns and deletes it. A descriptor that could not be registered
// (no registry, full table, out of memory) is detected with DYX_ReflectionRegistry::Contains
// and deleted by the code that made it.
class DYX_ReflectionType {
 public:
  explicit DYX_ReflectionType(const char* name);
  virtual ~DYX_ReflectionType();
  DYX_ReflectionType(const DYX_ReflectionType&) = delete;
  DYX_ReflectionType& operator=(const DYX_ReflectionType&) = delete;

  // Makes and reads a new object, for descriptors that create their own instances when a
  // pointer to them is read. The base reports RIV_LOC_ERR_INTERNAL and returns null.
  virtual void* ReadNew(DYX_BinaryStream* stream);
  virtual bool Visit(const void* object, DYX_ReflectionVisitor visitor) = 0;
  virtual bool Read(DYX_BinaryStream* stream, void* object) = 0;
  virtual bool Write(DYX_BinaryStream* stream, const void* object) = 0;

  // A new object in its default state, for pointer reads; the base reports
  // RIV_LOC_ERR_INTERNAL and returns null (the type cannot be made from a stream).
  virtual void* NewInstance();
  // Destroys an object made by NewInstance (or by ReadNew: descriptors that create their own
  // instances override it too). The base does nothing.
  virtual void DeleteInstance(void* object);
  // The fewest stream bytes one value takes; an array count is checked against it before
  // the array is sized.
  virtual uint32_t MinimumStreamSize() const { return 0; }
  // Reads past one stored value without keeping it, registering what it defines as Read
  // would: class headers, and shared objects (as numbers that later references resolve to
  // null, since the reader keeps no such object). The base reads the value into a scratch
  // object of the type and drops it.
  virtual bool Skim(DYX_BinaryStream* stream);
  // Bytes one object of the type takes in memory (0 when unknown); what reading charges
  // against the stream's allocation budget for each object it makes.
  virtual int32_t InMemorySize() const { return 0; }

  const char* Name() const { return myName ? myName : ""; }

  char* myName = nullptr;               // registered name, leading keywords stripped
  int32_t myIndex = -1;                 // slot in the type table and the schema cache; -1 unregistered
  uint8_t myCreatesOwnInstances = 0;    // 1: pointer reads call ReadNew

 protected:
  // Takes a descriptor that its derived constructor found unusable out of the registry again.
  void WithdrawRegistration();
};

// A plain value of mySize bytes kept as raw little-endian memory: numbers, enumerations with
// a fixed underlying type, fixed strings, fixed arrays. Its in-memory form must have no
// padding: the bytes go to files and into the checksum as they are.
class DYX_ReflectionValueType : public DYX_ReflectionType {
 public:
  DYX_ReflectionValueType(const char* name, int32_t size);

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  // Zero-filled memory of the value's size (DYX_Alloc), freed by DeleteInstance.
  void* NewInstance() override;
  void DeleteInstance(void* object) override;
  uint32_t MinimumStreamSize() const override { return uint32_t(mySize); }
  bool Skim(DYX_BinaryStream* stream) override;
  int32_t InMemorySize() const override { return mySize; }

  int32_t mySize = 0;
  // Fixed strings: the width of their last unit (2 for DYX_StaticString, 1 for
  // DYX_StaticAsciiString), which reading sets to zero so that a stored string that fills
  // all N units still ends within the value; 0 for other values.
  uint8_t myTerminatorWidth = 0;
};

// One entry of a class's member table.
struct DYX_ReflectionMember {
  const char* myName = nullptr;            // stored in streams; a literal that outlives the registry
  DYX_ReflectionType* myType = nullptr;
  int32_t myOffset = 0;                    // byte offset of the member in the object
  int32_t myFlags = DYX_REFLECT_EVERY_CONTEXT;  // contexts the member takes part in
  uint8_t myRetired = 0;                   // 1: the objects no longer hold it (AddRetiredMember)
};

// Makes and destroys the objects of a class for pointer reads.
using DYX_ReflectionNewFn = void* (*)();
using DYX_ReflectionDeleteFn = void (*)(void* object);

template <typename T>
void* DYX_ReflectionNew() {
  return new (std::nothrow) T();
}
template <typename T>
void DYX_ReflectionDelete(void* object) {
  delete static_cast<T*>(object);
}

// An object whose listed members are handled one by one, in member order.
class DYX_ReflectionClassType : public DYX_ReflectionType {
 public:
  // Without a factory the class can be a root or a member but not the pointee of a pointer
  // read. instanceSize is sizeof the class (0: taken from the registered members' extent).
  DYX_ReflectionClassType(const char* name, DYX_ReflectionNewFn newFn = nullptr,
                          DYX_ReflectionDeleteFn deleteFn = nullptr, int32_t instanceSize = 0);
  ~DYX_ReflectionClassType() override;

  // Appends a member; the table grows by one record. Out of memory: RIV_LOC_ERR_OUT_OF_MEMORY.
  bool AddMember(const char* memberName, int32_t offset, DYX_ReflectionType* type,
                 int32_t flags = DYX_REFLECT_EVERY_CONTEXT);
  // Finds the member's type by name (not quiet: an unknown name fails with
  // RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION), then AddMember.
  bool AddMemberOfType(const char* typeName, const char* memberName, int32_t offset,
                       int32_t flags = DYX_REFLECT_EVERY_CONTEXT);
  // Declares a member that older streams hold and the objects no longer do, with the type
  // it was stored as: it is never written or visited, and its stored values are skimmed
  // (Skim), so that the class headers and shared objects they define keep their meaning
  // for the rest of the stream. A stored member without any declaration can only be
  // skipped by its length, and what it defined is then unknown to the reader.
  bool AddRetiredMember(const char* typeName, const char* memberName);

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  void* NewInstance() override;
  void DeleteInstance(void* object) override;
  // The u16 member count of a class header (or of every legacy value) at least.
  uint32_t MinimumStreamSize() const override { return 2; }
  bool Skim(DYX_BinaryStream* stream) override;
  // sizeof the class when registered with it, else the extent of its members.
  int32_t InMemorySize() const override;

  // True when the member takes part in the top-level call in progress.
  static bool TakesPart(const DYX_ReflectionMember& member);

  DYX_ReflectionMember* myMembers = nullptr;  // DYX_Alloc'ed, in registration order
  int32_t myMemberCount = 0;
  DYX_ReflectionNewFn myNew = nullptr;
  DYX_ReflectionDeleteFn myDelete = nullptr;
  int32_t myInstanceSize = 0;                 // sizeof the class, 0 when not given
};

// Registers a class whose pointer reads make a T with its default constructor.
template <typename T>
DYX_ReflectionClassType* DYX_RegisterClassType(const char* name);

// A pointer field to an object of the pointee type. Owned: the object belongs to the holder
// and is written in place every time. Shared: written once per stream, by number afterwards.
class DYX_ReflectionPtrToType : public DYX_ReflectionType {
 public:
  DYX_ReflectionPtrToType(const char* name, DYX_ReflectionType* pointee, bool owned);

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  uint32_t MinimumStreamSize() const override { return 4; }  // the i32 tag
  bool Skim(DYX_BinaryStream* stream) override;
  int32_t InMemorySize() const override { return int32_t(sizeof(void*)); }

  DYX_ReflectionType* myPointee = nullptr;
  uint8_t myOwned = 0;
};

// How a growing array descriptor reaches one DYX_GrowingArray<T,N> instantiation.
struct DYX_ReflectionArrayAccess {
  int32_t myElementSize;                              // sizeof(T)
  int32_t (*myCount)(const void* array);
  bool (*mySetSize)(void* array, int32_t count);      // reports its own failure
  void* (*myElement)(void* array, int32_t index);
};

template <typename T, int N>
struct DYX_GrowingArrayAccess {
  using Array = DYX_GrowingArray<T, N>;
  static int32_t Count(const void* array) { return static_cast<const Array*>(array)->myCount; }
  static bool SetSize(void* array, int32_t count) { return static_cast<Array*>(array)->SetSize(count); }
  static void* Element(void* array, int32_t index) { return static_cast<Array*>(array)->myItems + index; }
  static constexpr DYX_ReflectionArrayAccess kAccess = {int32_t(sizeof(T)), Count, SetSize, Element};
};

// A DYX_GrowingArray<T,N> field: u32 count, then the elements through the element descriptor.
class DYX_ReflectionGrowingArrayType : public DYX_ReflectionType {
 public:
  // The element descriptor is found by name (not quiet). When it is missing, or is a value
  // or pointer type of another size than the access's elements (RIV_LOC_ERR_INTERNAL), the
  // descriptor withdraws from the registry (Contains false).
  DYX_ReflectionGrowingArrayType(const char* name, const char* elementTypeName,
                                 const DYX_ReflectionArrayAccess* access);

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  uint32_t MinimumStreamSize() const override { return 4; }  // the u32 count
  bool Skim(DYX_BinaryStream* stream) override;
  int32_t InMemorySize() const override { return int32_t(sizeof(DYX_GrowingArray<void*, 1>)); }

  DYX_ReflectionType* myElement = nullptr;
  const DYX_ReflectionArrayAccess* myAccess = nullptr;
};

// Registers "DYX_GrowingArray<%hs,%d>" of the element type's name and N, for example
// DYX_RegisterGrowingArrayType<ConfigGroup*, 16>("ConfigGroup *") registers
// "DYX_GrowingArray<ConfigGroup *,16>". A value element type must be sizeof(T) bytes.
// Null on failure (reported).
template <typename T, int N>
DYX_ReflectionGrowingArrayType* DYX_RegisterGrowingArrayType(const char* elementTypeName);

// A DYX_String field: u8 present flag, then u16 count and the UTF-16LE units.
class DYX_ReflectionStringType : public DYX_ReflectionType {
 public:
  explicit DYX_ReflectionStringType(const char* name) : DYX_ReflectionType(name) {}
  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  uint32_t MinimumStreamSize() const override { return 1; }
  bool Skim(DYX_BinaryStream* stream) override;
  int32_t InMemorySize() const override { return int32_t(sizeof(void*)); }
};

// A DYX_AsciiString field: u8 present flag, then u16 length and the bytes.
class DYX_ReflectionAsciiStringType : public DYX_ReflectionType {
 public:
  explicit DYX_ReflectionAsciiStringType(const char* name) : DYX_ReflectionType(name) {}
  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  uint32_t MinimumStreamSize() const override { return 1; }
  bool Skim(DYX_BinaryStream* stream) override;
  int32_t InMemorySize() const override { return int32_t(sizeof(void*)); }
};

// Per class and stream: the stored members in stream order; null where a stored name
// matches no member (a member that does not take part, or is retired, is skimmed).
struct DYX_ReflectionSchema {
  DYX_GrowingArray<const DYX_ReflectionMember*, 16> myMembers;
};

// The one registry of the process: the type table and the state of the top-level stream
// call in progress (schema cache, shared objects, format). GUI thread only.
class DYX_ReflectionRegistry {
 public:
  // Creates the registry and registers the built-in descriptors (registerBuiltins false
  // leaves it empty, for tests). One already present: RIV_LOC_ERR_INTERNAL; out of memory:
  // RIV_LOC_ERR_OUT_OF_MEMORY; any failure destroys it again. False on failure.
  static bool Create(bool registerBuiltins = true);
  // The registry, null before Create and after Destroy.
  static DYX_ReflectionRegistry* Instance() { return theInstance; }
  // Deletes the registry with every descriptor (at shut-down).
  static void Destroy();
  ~DYX_ReflectionRegistry();
  DYX_ReflectionRegistry(const DYX_ReflectionRegistry&) = delete;
  DYX_ReflectionRegistry& operator=(const DYX_ReflectionRegistry&) = delete;

  // The built-in value, string and pointer descriptors; a value type whose name is
  // registered already is kept as it is.
  bool RegisterBuiltinTypes();
  bool Contains(const DYX_ReflectionType* type) const;
  // The first descriptor registered under the stripped name, or null; records nothing.
  DYX_ReflectionType* Lookup(const char* name) const;

  // Appends an object met through a shared pointer in the current stream.
  bool AddStreamObject(void* object);
  // The object's number in the current stream, -1 when it has not been met.
  int32_t FindStreamObject(const void* object) const;
  // Frees the schema cache, empties the shared-object table, format number -1.
  void ResetStreamState();
  // The start of a top-level call: nothing left from a previous stream.
  void BeginStream(int32_t formatNumber);
  // Charges memory that reading is about to allocate against the budget of the top-level
  // read in progress (DYX_Deserialize: a small multiple of the stream's size). Beyond it
  // the stream is refused: RIV_LOC_ERR_FAILED_TO_READ_FILE, false. Without a top-level read
  // nothing is bounded.
  bool ChargeRead(uint64_t bytes);

  DYX_ReflectionSchema* mySchemaCache[DYX_ReflectionCapacity] = {};
  DYX_ReflectionType* myTypes[DYX_ReflectionCapacity] = {};
  int32_t myTypeCount = 0;
  int32_t myCapacity = DYX_ReflectionCapacity;
  DYX_GrowingArray<void*, 4096> myStreamObjects;  // shared objects in order of first meeting
  uint8_t myLegacyFlag = 0;     // the next read is the legacy per-object layout (format 0)
  int32_t myFormatNumber = -1;  // of the top-level call in progress: 1, 0 legacy, -1 none
  uint64_t myReadBudget = UINT64_MAX;  // bytes reading may still allocate
  uint8_t myTextTooLong = 0;    // a text of the write in progress was too long to store

 private:
  DYX_ReflectionRegistry() = default;
  friend class DYX_ReflectionType;
  bool Register(DYX_ReflectionType* type);
  void Withdraw(DYX_ReflectionType* type);

  static DYX_ReflectionRegistry* theInstance;
};

// The first descriptor registered under the stripped name (exact, case-sensitive).
// Missing and quiet: records RIV_LOC_ERR_NOT_FOUND without text or log. Missing and not
// quiet: records RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION with the name and logs it.
DYX_ReflectionType* DYX_FindType(DYX_ReflectionRegistry* registry, const char* name, bool quiet);

// A value type of size bytes under the name, unless the name is registered already (then
// that descriptor is returned as it is). Null on failure (reported).
DYX_ReflectionType* DYX_RegisterValueType(const char* name, int32_t size);

// The same for a C++ type stored raw: it must be trivially copyable without padding.
template <typename T>
DYX_ReflectionType* DYX_RegisterValueTypeOf(const char* name) {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T> ||
                    std::is_same_v<T, bool>,
                "a value type is stored as raw memory and must have no padding");
  return DYX_RegisterValueType(name, int32_t(sizeof(T)));
}

// "DYX_StaticString<32>", "DYX_StaticString<128>", "DYX_StaticString<512>" (2N bytes) and
// "DYX_StaticAsciiString<64>" (N bytes), each unless registered already.
bool DYX_RegisterStaticStringTypes();

// Deletes a descriptor that did not land in the registry; true when it did. A null
// descriptor (a failed new) reports RIV_LOC_ERR_OUT_OF_MEMORY.
bool DYX_KeepIfRegistered(DYX_ReflectionType* type);

template <typename T>
DYX_ReflectionClassType* DYX_RegisterClassType(const char* name) {
  auto* type = new (std::nothrow)
      DYX_ReflectionClassType(name, DYX_ReflectionNew<T>, DYX_ReflectionDelete<T>, int32_t(sizeof(T)));
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

// Registers a pointer type to the descriptor registered as pointeeTypeName (found not
// quietly). Null on failure (reported).
DYX_ReflectionPtrToType* DYX_RegisterPointerType(const char* name, const char* pointeeTypeName, bool owned);

// Builds the registry name of a growing array type into a 256-byte buffer.
bool DYX_GrowingArrayTypeName(char* buffer, const char* elementTypeName, int n);

template <typename T, int N>
DYX_ReflectionGrowingArrayType* DYX_RegisterGrowingArrayType(const char* elementTypeName) {
  char name[256];
  if (!DYX_GrowingArrayTypeName(name, elementTypeName, N)) return nullptr;
  auto* type = new (std::nothrow)
      DYX_ReflectionGrowingArrayType(name, elementTypeName, &DYX_GrowingArrayAccess<T, N>::kAccess);
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}
