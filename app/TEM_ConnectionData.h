// TEM_ConnectionData: one connection plug-in's saved settings block, kept per plug-in id in
// the settings, with its reflection type "TEM_ConnectionData", the owned pointer type and
// the array of them that settings.dat stores.
//
// Stream form (little-endian):
//   u16 id length L (up to the id's first zero), L id bytes, u32 block size n, n bytes.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"

// A plug-in's block holds at most this many bytes.
inline constexpr uint32_t TEM_ConnectionDataMaxSize = 65536;

struct TEM_ConnectionData {
  TEM_ConnectionData() = default;
  ~TEM_ConnectionData();
  TEM_ConnectionData(const TEM_ConnectionData&) = delete;
  TEM_ConnectionData& operator=(const TEM_ConnectionData&) = delete;

  // Replaces the block with a copy of size bytes (at most TEM_ConnectionDataMaxSize:
  // RIV_LOC_ERR_INTERNAL above). Out of memory: RIV_LOC_ERR_OUT_OF_MEMORY, block unchanged.
  bool SetBlock(const uint8_t* data, uint32_t size);

  uint8_t* myData = nullptr;           // the block (DYX_Alloc), owned; null when empty
  uint32_t mySize = 0;                 // bytes of the block
  DYX_StaticAsciiString<64> myId;      // the plug-in id the block belongs to
};

using TEM_ConnectionDataArray = DYX_GrowingArray<TEM_ConnectionData*, 4>;

// Deletes every record of the array and empties it.
void TEM_FreeConnectionData(TEM_ConnectionDataArray* array);

// "TEM_ConnectionData": the record in its stream form.
class TEM_ConnectionDataType : public DYX_ReflectionType {
 public:
  TEM_ConnectionDataType() : DYX_ReflectionType("TEM_ConnectionData") {}

  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;
  // The id goes into its 64-byte field: a stored length of 64 or more is refused
  // (RIV_LOC_ERR_BUFFER_TOO_SMALL); a block above 65536 bytes is refused with
  // RIV_LOC_ERR_CFG_NOT_VALID before anything is allocated.
  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  void* NewInstance() override;
  void DeleteInstance(void* object) override;
  uint32_t MinimumStreamSize() const override { return 6; }  // u16 length and u32 size
};

// Registers "TEM_ConnectionData", its owned pointer type "TEM_ConnectionData *" and
// "DYX_GrowingArray<TEM_ConnectionData *,4>", each unless registered already. The array
// type deletes the records an array holds before it reads the stored ones into it.
bool TEM_RegisterConnectionDataTypes();
