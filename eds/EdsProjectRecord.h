// EdsProjectRecord: the reflection descriptors through which a project file carries its
// descriptions ("EdsFile *": identity words and the whole stored record), nodes refer to
// them ("EdsFile * REFERENCE": a number) and parameter values are stored compactly
// ("ParameterValue": key, bit length, data bytes).
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Reflection.h"

class EdsFile;
class EdsProjectHost;

// One stored parameter value of a node.
struct ParameterValue {
  ParameterValue() = default;
  ~ParameterValue() { DYX_Free(myData); }
  ParameterValue(const ParameterValue&) = delete;
  ParameterValue& operator=(const ParameterValue&) = delete;

  uint32_t myKey = 0;          // index in the low 16 bits, sub-index in the high 16 bits
  uint8_t* myData = nullptr;   // (bit length + 7) / 8 bytes, little-endian as on the bus (DYX_Alloc, owned)
  uint32_t myBitLength = 0;
};

// "EdsFile *": an element of the project's description list. Stored as vendor id, product
// code, file version and text Adler-32 (u32 each), then a u32 length and the stored record;
// a null description as the four words 0 alone. Reading reuses an equal repository
// description and skips the record; otherwise the record is read into a new description
// that the project host takes over. Descriptions take no part in the checksum.
class EdsFileReflection : public DYX_ReflectionType {
 public:
  EdsFileReflection(const char* name, EdsProjectHost* host) : DYX_ReflectionType(name), myHost(host) {}

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  uint32_t MinimumStreamSize() const override { return 16; }

  EdsProjectHost* myHost = nullptr;  // not owned
};

// "EdsFile * REFERENCE": a node's description as one u32. In a project file it is the
// position in the project's description list (0xFFFFFFFF for none); in an undo snapshot it
// is a handle of this process (0 for none), never a pointer value. A description the list
// does not hold is never written as none: the write fails with RIV_LOC_ERR_CFG_NOT_VALID.
// The checksum covers the words that identify the description in a file (vendor id,
// product code, file version, text Adler-32; all 0 for none), so a node that changes its
// description changes the checksum.
class EdsFileReferenceReflection : public DYX_ReflectionType {
 public:
  EdsFileReferenceReflection(const char* name, EdsProjectHost* host) : DYX_ReflectionType(name), myHost(host) {}

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  uint32_t MinimumStreamSize() const override { return 4; }

  // The snapshot handle of a description (1 and up), assigned on first use; 0 for null or
  // when out of memory (reported).
  uint32_t HandleOf(EdsFile* eds);
  // The description of a handle while it is still alive (in the repository or owned by
  // the project), else null.
  EdsFile* FromHandle(uint32_t handle) const;

  EdsProjectHost* myHost = nullptr;          // not owned
  DYX_GrowingArray<EdsFile*, 64> myHandles;  // handle n is myHandles[n - 1]
  // The members read from a project file whose position named no description of the list
  // (beyond it, or a record stored empty): they read as none. The reader of the project
  // empties it before a read and reports them after it.
  DYX_GrowingArray<const void*, 16> myUnresolved;
};

// "ParameterValue": key u32, bit length u32, then (bit length + 7) / 8 data bytes.
class ParameterValueReflection : public DYX_ReflectionType {
 public:
  explicit ParameterValueReflection(const char* name) : DYX_ReflectionType(name) {}

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  // A record with no data and bit length 0.
  void* NewInstance() override;
  void DeleteInstance(void* object) override;
  uint32_t MinimumStreamSize() const override { return 8; }
};

// Registers "ParameterValue". False on failure (reported).
bool RegisterParameterValueType();
// Registers "EdsFile *" and "EdsFile * REFERENCE" with the project host they report to.
// False on failure (reported).
bool RegisterEdsFileTypes(EdsProjectHost* host);
