// EdsFile: the compiled form of one device description: its identity, the facts of its
// DeviceInfo section and its whole object dictionary packed into one block of records,
// with the lookups everything else asks it (object information, defaults, mappable objects).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsIdentityData.h"
#include "eds/EdsObjectInfo.h"
#include "eds/MappableObjectTable.h"

class DYX_BinaryStream;
class EdsDocument;

// Identity fields; each has two bits in the match flags (field 0 bits 0-1, ...).
enum IdentityFieldType : uint32_t {
  IDENTITY_FIELD_VENDOR = 0,
  IDENTITY_FIELD_PRODUCT = 1,
  IDENTITY_FIELD_REVISION = 2,
  IDENTITY_FIELD_MODULE_NAME = 3,
  IDENTITY_FIELD_SOFTWARE_VERSION = 4,
};
// The two bits of a field.
enum IdentityMatchFlagType : uint32_t {
  IDENTITY_FLAG_ABSENT = 0,   // the object is absent
  IDENTITY_FLAG_PRESENT = 2,  // present without a usable value
  IDENTITY_FLAG_KNOWN = 3,    // value known and compared
};
// Match modes.
enum IdentityMatchModeType : uint32_t {
  IDENTITY_MATCH_EXACT = 0,           // the online identity check: whole revision
  IDENTITY_MATCH_MAJOR_REVISION = 1,  // choosing a description for a node: upper 16 bits of the revision
  IDENTITY_MATCH_PRODUCT = 2,         // the same product: vendor and product only
};

// How well identity b matches identity a: 0 no match, higher = more fields equal. Only a's
// flags decide which fields are compared.
uint32_t EdsIdentityMatch(const EdsIdentityData& a, uint32_t mode, const EdsIdentityData& b);
// The two bits of a field / sets both bits of a field.
uint32_t EdsIdentityGetMatchFlag(uint32_t flags, uint32_t field);
void EdsIdentitySetMatchRequired(uint32_t* flags, uint32_t field);

// One supplied value: a PDO parameter value the validation generated for an object the
// description leaves out. The value for node n is the bytes (little-endian) + multiplier x n.
struct EdsSuppliedValue {
  uint16_t myIndex = 0;
  uint8_t mySubIndex = 0;
  uint8_t myBitLength = 0;
  int8_t myMultiplier = 0;
  const uint8_t* myBytes = nullptr;  // (bit length + 7) / 8 bytes inside the dictionary
};

// The packed dictionary block (little-endian throughout):
//   offset 0:               object count x u16 object indexes, ascending
//   object count x 2:       object count x u32 offsets of the objects' packed records
//   then:                   the packed records (each with its sub-records)
//   mySuppliedValueTable:   supplied-value records, then count x u32 offsets of them
//   mySubObjectNameTable:   sub-object-name records, then count x u32 offsets of them
// Every position table holds offsets into the block, never pointers, so the block is stored
// as it is. A block from outside goes through ValidatePackedBlock before any lookup.
class EdsFile {
 public:
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  EdsFile() = default;
  ~EdsFile();
  EdsFile(const EdsFile&) = delete;
  EdsFile& operator=(const EdsFile&) = delete;

  // Frees the record and everything it owns; null is fine.
  static void Delete(EdsFile* eds);

  // This description's own number, given when it is made and to no other in this run: whoever
  // must find it again later names it by this, never by its address, which a description
  // made after this one is freed may have.
  const uint64_t mySerial = NextSerial();

  // --- Compiling (EdsCompiler.cpp) ---
  // A new compiled description of a document, or null: a document with errors gives last
  // error 12 (not logged), out of memory RIV_LOC_ERR_OUT_OF_MEMORY.
  static EdsFile* CreateFromDocument(EdsDocument* document);
  // Fills this empty description from the document; false with the last error set.
  // myCompressedText is left to the caller.
  bool Compile(EdsDocument* document);

  // --- Stored format (written with the repository copies) ---
  bool Write(DYX_BinaryStream* stream) const;
  bool Read(DYX_BinaryStream* stream, bool rewrite);
  const char16_t* GetRepositoryPath() const;
  bool ExtractEdsText(const char16_t* folder) const;

  // Checks a dictionary block taken from outside (myDictionary, myDictionarySize,
  // myObjectCount and the two table offsets and counts set): the tables lie inside the
  // block, the indexes ascend, every record, sub-record, name (back-references included),
  // supplied value and sub-object name lies inside the block and is terminated, and the
  // sub-object names ascend. False with RIV_LOC_ERR_CFG_NOT_VALID reported. Lookups on a
  // block that passed never read outside it.
  bool ValidatePackedBlock() const;

  // --- Lookups ---
  // Object (subIndex -1) or sub-index information for a node id. With byPosition the
  // sub-index counts positions in the object's sub-entry list. name: 256 units or null.
  // Absent: false with RIV_LOC_ERR_NOT_FOUND recorded (not logged).
  bool GetObjectInfo(EdsObjectInfo* info, uint32_t nodeId, uint32_t index, int32_t subIndex, bool byPosition,
                     char16_t* name) const;
  // The default value bytes of an object for a node id with their bit length, or null (bit
  // length 0). A computed default is copied into storage (8 bytes) when given, else into a
  // buffer of the calling thread that its next call overwrites.
  const uint8_t* GetDefaultValue(uint32_t index, int32_t subIndex, uint32_t nodeId, uint32_t* bitLength,
                                 uint8_t* storage = nullptr) const;
  // The default of 0x1F80 sub 0 as a number; 0 (RIV_LOC_ERR_NOT_FOUND recorded) without one.
  uint64_t GetNmtStartup(uint32_t nodeId) const;
  // Keys index | sub-index << 16 of every object or sub-index that may be mapped into an
  // RPDO (receive) or a TPDO. False when the list cannot grow.
  bool ListMappableObjects(DYX_GrowingArray<uint32_t, 256>* list, bool receive) const;
  // Dummy types, then every object and sub-index whose mapping bit is set, with image offsets.
  bool BuildMappableObjectTable(MappableObjectTable* table) const;

  // The object count and the i-th object index / record offset (i below the count).
  uint32_t ObjectCount() const { return myObjectCount; }
  uint16_t ObjectIndexAt(uint32_t i) const;
  uint32_t RecordOffsetAt(uint32_t i) const;
  // The i-th supplied value (i below mySuppliedValueCount).
  EdsSuppliedValue SuppliedValueAt(uint32_t i) const;

  uint32_t myDeviceProfile = 0;            // low 16 bits of the default of 0x1000
  EdsIdentityData myIdentity;
  uint32_t myFileVersion = 0;              // FileVersion << 16 | FileRevision
  DYX_String myVendorName;                 // DeviceInfo VendorName
  DYX_String myProductName;                // DeviceInfo ProductName (the default node name)
  DYX_String myDescription;                // FileInfo Description, empty text when absent
  DYX_GrowingArray<uint16_t, 16> myRxPdoNumbers;  // RPDO communication indexes defined or declared
  DYX_GrowingArray<uint16_t, 16> myTxPdoNumbers;  // the same for TPDOs
  uint32_t myCompactPdo = 0;               // DeviceInfo CompactPDO bit mask
  uint32_t myGranularity = 8;              // 0 = the mapping cannot be changed
  uint8_t myGroupMessaging = 0;
  uint8_t myLssSupported = 0;
  uint8_t myHasMemoryOffsets = 0;          // a mappable object carries TARVO_MemoryOffset
  uint32_t myObjectCount = 0;
  uint8_t* myDictionary = nullptr;         // the packed block (DYX_Alloc, owned)
  uint32_t myDictionarySize = 0;           // bytes of the block in use
  DYX_GrowingArray<uint16_t, 16> myDummyTypes;  // data types enabled for dummy mapping, ascending
  uint32_t mySuppliedValueCount = 0;
  uint32_t mySuppliedValueTable = 0;       // block offset of their position table; 0 when none
  uint32_t mySubObjectNameCount = 0;
  uint32_t mySubObjectNameTable = 0;       // block offset of their position table; 0 when none
  EdsCompressedText myCompressedText;      // the EDS text as imported

 private:
  static uint64_t NextSerial();
};

// Bits and bytes of a data type (0 above 27), its limits as 8 little-endian bytes (null
// above 27), and the value kind of a type in an object of a code (RIV_LOC_ERR_INTERNAL and 0
// for an unknown code).
uint32_t GetDataTypeBitSize(uint32_t dataType);
uint32_t GetDataTypeByteSize(uint32_t dataType);
const uint8_t* GetDataTypeMinimum(uint32_t dataType);
const uint8_t* GetDataTypeMaximum(uint32_t dataType);
uint32_t GetValueKind(uint32_t dataType, uint32_t objectCode);

// A default text of the object data that starts with "$NODEID" (any letter case): the
// multiplier (the decimal digits of "*m" right behind it, else 1) and the text behind it
// with one '+' skipped ("$NODEID+0x180" -> 1, "0x180"). Any other text: 0 and the text.
const char* SplitNodeIdDefault(const char* text, int32_t* multiplier);

// Localised names of an object code, an access code and a data type; null (with
// RIV_LOC_ERR_NOT_FOUND) for an object code above 5 or an access code above 6. A data type
// above 27 is named as reserved.
const char16_t* GetObjectTypeName(uint32_t objectCode);
const char16_t* GetAccessTypeName(uint32_t accessCode);
const char16_t* GetDataTypeName(uint32_t dataType);
