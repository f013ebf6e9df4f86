// EdsCompiler: the writer of packed object records. Turns the object sections of a
// validated EDS document into the dictionary block of an EdsFile, names coded by template
// and back-reference. EdsFile::Compile and EdsFile::CreateFromDocument drive it.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"

class EdsDocument;
class EdsFile;

// Writes into the description's dictionary block; the block's size field is the write
// position, and the block grows (zero-filled) whenever a write needs more room, so no EDS
// text can make it overflow.
class PackedWriter {
 public:
  PackedWriter(EdsFile* eds, EdsDocument* document) : myEds(eds), myDocument(document) {}
  PackedWriter(const PackedWriter&) = delete;
  PackedWriter& operator=(const PackedWriter&) = delete;

  // Allocates the block, zero-filled, with room for capacity bytes (grown later as needed).
  bool Start(uint32_t capacity);
  // Makes room for n more bytes at the write position (zero-filled).
  bool Reserve(uint32_t n);
  bool PutU8(uint8_t value);
  bool PutU16(uint16_t value);
  bool PutU32(uint32_t value);
  bool PutBytes(const uint8_t* bytes, uint32_t count);
  // An unsigned number in 7-bit groups, least significant first, bit 7 set in all but the last.
  bool PutVarint(uint32_t value);
  // Writes the coded name of text; *nameFlags receives header bits 0-2. number is the
  // record's sub-index (-1: none) that a first or second number in the name may stand for.
  bool PutName(const char* text, int32_t number, uint32_t* nameFlags);
  // PutName, then the name flags into the header word of the record at recordOffset.
  bool PutNameFlags(const char* text, int32_t number, uint32_t recordOffset);
  // Writes the record of object index (subIndex -1) or of one sub-index, with its
  // sub-records; *counter is the running image offset. *recordOffset gets its block offset.
  bool PutObject(uint32_t index, int32_t subIndex, uint32_t* counter, uint32_t* recordOffset);

  uint32_t Position() const;

 private:
  bool PutGeneratedPdoRecord(uint32_t index);
  bool PutValuePart(class EdsSection* section, uint32_t index, int32_t subIndex, uint32_t dataType,
                    uint32_t elementKind, uint32_t headerOffset);
  bool PutNumberValue(struct EdsKey* key, uint32_t dataType, const uint8_t* typeLimit, bool isDefault,
                      uint32_t* mode);
  bool PutObjectDataDefault(uint32_t index, int32_t subIndex, uint32_t dataType, uint32_t* mode);
  bool PutStructuredRecord(class EdsSection* section, uint32_t index, uint32_t headerOffset, uint32_t* counter);
  int32_t FindTemplate(const char* text, bool* found) const;

  EdsFile* myEds;
  EdsDocument* myDocument;
  uint32_t myCapacity = 0;                   // bytes allocated for the block
  DYX_GrowingArray<uint32_t, 256> myNameTable;  // block offsets of name templates, sorted by text
};

// Inserts an index into an ascending list; an index already there is not added again.
bool AddObjectIndex(DYX_GrowingArray<uint16_t, 256>* list, uint32_t index);
