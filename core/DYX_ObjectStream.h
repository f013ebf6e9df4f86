// DYX_ObjectStream: the self-describing binary object stream (project files, settings,
// undo snapshots, connection data) and the checksum pass, both driven by the reflection
// descriptors of DYX_Reflection.h.
//
// Stream of one root object, little-endian, no padding:
//   u32 format number (1), then the root value.
// Value forms:
//   value type      its bytes as in memory
//   DYX_String      u8 present flag; present: u16 count, count UTF-16LE units
//   DYX_AsciiString u8 present flag; present: u16 length, length bytes
//   growing array   u32 count, then the elements
//   pointer         i32 tag: -1 null, -2 the object follows, n >= 0 the n-th shared object
//   class           at the class's first value in the stream: u16 member count and the
//                   member names (u16 length, bytes); then per member u32 length, value
// Legacy layout (format 0, read only): no format number; every class value is u16 count,
// then per member name, u32 length, value.
#pragma once

#include <cstdint>

class DYX_BinaryStream;
class DYX_ReflectionRegistry;
class DYX_ReflectionType;

// The running Adler-32 of the checksum pass. Process-wide, GUI thread only.
extern uint32_t DYX_ReflectionChecksum;

// Writes the format number and the object; the mask is bits | DYX_REFLECT_READ_WRITE.
bool DYX_Serialize(uint32_t bits, DYX_BinaryStream* stream, DYX_ReflectionRegistry* registry, const void* object,
                   DYX_ReflectionType* type);
// Reads into the existing object (members the stream lacks keep their values). Unless the
// registry's legacy flag is set, the stream must start with format number 1, else
// RIV_LOC_ERR_UNSUPPORTED_VERSION before anything changes. A failed read leaves the object
// partly read; the caller discards or resets it.
bool DYX_Deserialize(uint32_t bits, DYX_BinaryStream* stream, DYX_ReflectionRegistry* registry, void* object,
                     DYX_ReflectionType* type);
// The same with the descriptor found by name in the process-wide registry.
bool DYX_DeserializeByName(const char* typeName, uint32_t bits, DYX_BinaryStream* stream, void* object);
// Visits the object as the type registered as "RIV_Config" with ChecksumReflectedField; the
// mask is bits | DYX_REFLECT_VISIT.
bool DYX_VisitChecksum(uint32_t bits, const void* object);
// Continues DYX_ReflectionChecksum over the bytes; always true.
bool ChecksumReflectedField(const void* data, int32_t bytes, DYX_ReflectionType* type);
// The project checksum of a "RIV_Config" object: the running value started at 1 (the
// Adler-32 start value) and visited with DYX_REFLECT_CHECKSUM; 0 when the visit failed.
uint32_t DYX_ComputeChecksum(const void* object);
