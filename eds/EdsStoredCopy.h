// EdsStoredCopy: the stored form of a compiled description, the record that a repository
// copy ("<base name>_<Adler-32>.qeds") holds and that a project file embeds for every
// description its nodes use. EdsFile::Write, Read, GetRepositoryPath and ExtractEdsText are
// implemented here; the helpers below serve the repository and the developer tools.
//
// Record (little-endian; a wide string is a u16 unit count and the UTF-16 units):
//   "QED", u8 format version (13), base name, u32 text Adler-32, u32 text size,
//   u32 packed text size P1, P1 bytes LZMA text,
//   product name, vendor name, u32 vendor id, u32 product code, u32 revision,
//   u32 match flags, 64 bytes module name, 64 bytes software version, u32 file version,
//   description, u32 device profile, u32 r + r x u16 RPDO indexes, u32 t + t x u16 TPDO
//   indexes, u32 CompactPDO, u32 Granularity, u8 GroupMessaging, u8 LSS, u8 memory offsets,
//   u32 m + m x u16 dummy types, u32 object count, u32 supplied value count and table
//   offset, u32 sub-object name count and table offset, u32 block size, u32 packed block
//   size P2, P2 bytes LZMA dictionary block, u32 Adler-32 of every byte of the record
//   before it (version 13; version 12 ends with the block and is read as well).
// A record of another format version is read up to its text and rebuilt by compiling it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_Path.h"

class DYX_BinaryStream;
class DYX_String;
class EdsFile;

// The format version this build writes: version 12's fields, then the Adler-32 of the
// whole record before it, so that damage anywhere in it (identity fields and base name
// included) is found when it is read.
inline constexpr uint8_t EDS_STORED_FORMAT_VERSION = 13;
// The older version read field by field as well (its copies stay readable; they carry no
// checksum of their own).
inline constexpr uint8_t EDS_STORED_FORMAT_VERSION_UNSEALED = 12;
// The repository folder below the common application data folder.
inline constexpr const char16_t* EDS_REPOSITORY_SUBFOLDER = DYX_PRODUCT_FOLDER u"/Repository";

// Makes a base name read from outside (a copy, a project file, a file name) one harmless
// path component: '/', '\', control characters and DEL become '_', leading dots go, and an
// empty result becomes "_". Out of memory: false (reported).
bool EdsMakeSafeBaseName(DYX_String* name);

// The copy's path in folder: "<folder>/<safe base name>_<Adler-32 as %08X>.qeds", in the
// path buffer DYX_PathBufferW (copy it at once). A base name whose file name would pass
// 255 bytes is cut to fit (the record keeps it whole). Too long a path: null with
// RIV_LOC_ERR_PATH_TOO_COMPLEX.
const char16_t* EdsStoredCopyPath(const EdsFile* eds, const char16_t* folder);

// Charges memory that reading a record is about to allocate (its text and dictionary block,
// and what rebuilding an older record takes at most at once) against the reader's budget;
// false refuses the record, with the error reported.
using EdsReadCharge = bool (*)(uint64_t bytes);

// What reading records of this many bytes may hold at once: 16 bytes per byte read plus
// 64 MiB, room for the texts, blocks and rebuilt older records that real descriptions
// need (their records hold at most a tenth as many bytes as a rebuild takes), never the
// gigabytes that a small record of a padded text or block could claim. One record is read
// within it; the repository loads all its copies within it.
uint64_t EdsCopyMemoryBudget(uint64_t recordBytes);

// Reads one record into an empty description. When the record has an older format version
// and rewritePath is not null, the rebuilt description is written over the file at
// rewritePath (through a temporary file; a failure leaves the old file as it was). A
// damaged record: false with RIV_LOC_ERR_CFG_NOT_VALID (or the stream's error); the
// description is left partly filled for the caller to delete. *converted (when given) tells
// whether the record was of an older format version.
// A record whose text or dictionary block claims more than its packed bytes can hold, or a
// block more than its objects and text can need, is refused with RIV_LOC_ERR_FILE_TOO_LARGE
// before anything of that size is allocated; so is one whose reading (an older record's
// rebuild included) would hold more at once than EdsCopyMemoryBudget of the bytes left in
// the stream, or than a limit of the caller's allows; an older record whose text is more
// than a quarter of that budget (no rebuild of it could fit) is refused before its text is
// decoded. With charge given, what is decoded and the most a rebuild holds at once are
// charged first.
bool EdsReadStoredRecord(EdsFile* eds, DYX_BinaryStream* stream, const char16_t* rewritePath,
                         bool* converted = nullptr, EdsReadCharge charge = nullptr);
// Reads one record of the current or an older format version into a new description (an
// older one is rebuilt, never rewritten); null with the last error set.
EdsFile* EdsReadNewStoredRecord(DYX_BinaryStream* stream, EdsReadCharge charge = nullptr);

// A description's dictionary block LZMA-packed for its record. Packing touches nothing but
// the description's block and this buffer, so worker threads may pack several at once.
struct EdsPackedBlock {
  EdsPackedBlock() = default;
  ~EdsPackedBlock();
  EdsPackedBlock(const EdsPackedBlock&) = delete;
  EdsPackedBlock& operator=(const EdsPackedBlock&) = delete;

  uint8_t* myData = nullptr;   // owned (DYX_Alloc)
  uint32_t mySize = 0;
};
// Packs the dictionary block as EdsFile::Write stores it. False with the last error set.
bool EdsPackDictionary(const EdsFile* eds, EdsPackedBlock* packed);

// Writes the description as a copy file at path (a temporary file renamed over it, so a
// good copy is never lost to a failed write; a link at path gives way to it, never written
// through), with its block packed already when packed is given. False with the last error
// set.
bool EdsWriteStoredCopy(const EdsFile* eds, const char16_t* path, const EdsPackedBlock* packed = nullptr);
// Reads the copy file at path into a new description; null with the last error set.
EdsFile* EdsReadStoredCopy(const char16_t* path);
// Whether the file at path holds a record of an older format version, whose dictionary is
// compiled anew from its text when it is read: only its first four bytes are read (a file
// that is not regular is not opened). False for any other file, damaged ones included.
bool EdsIsOlderStoredCopy(const char16_t* path);
// The same judged from a file's first bytes (size of them, 4 needed).
bool EdsIsOlderStoredHead(const uint8_t* head, size_t size);

// True when both descriptions hold the same facts, texts, compressed text and dictionary
// block byte for byte, so that every lookup answers the same.
bool EdsSameDescription(const EdsFile* a, const EdsFile* b);
// True when both descriptions hold the same identity: the facts a record stores beside its
// dictionary (names, ids, PDO lists, flags, dummy types), and the base name unless
// withBaseName is false.
bool EdsSameIdentity(const EdsFile* a, const EdsFile* b, bool withBaseName = true);
// True when both hold the same compiled dictionary: object count, the block byte for byte
// and its tables of supplied values and sub-object names.
bool EdsSameDictionary(const EdsFile* a, const EdsFile* b);
// A new description that holds what eds holds (EdsSameDescription of the two is true), its own
// to whoever takes it: a worker thread that writes a copy works on one of these while the
// original lives in the repository. Null with RIV_LOC_ERR_OUT_OF_MEMORY reported.
EdsFile* EdsCopyDescription(const EdsFile* eds);
// True when both hold the same EDS text (its size, Adler-32 and bytes). False also when a
// text cannot be decoded.
bool EdsSameText(const EdsFile* a, const EdsFile* b);
// True when the description holds exactly this EDS text (for a text not packed yet).
bool EdsHoldsText(const EdsFile* eds, const char* text, uint32_t size);
