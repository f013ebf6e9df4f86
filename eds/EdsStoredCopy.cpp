// EdsStoredCopy: writes a compiled description as one self-contained record and reads it
// back. Reading trusts nothing: every count, size and offset is checked against what the
// stream and the block hold before it is used, both LZMA blocks must decode to exactly the
// size stored beside them, and the dictionary block is validated before any lookup.
#include "eds/EdsStoredCopy.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Lzma.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsValidation.h"

namespace {

constexpr uint8_t kMagic[3] = {'Q', 'E', 'D'};

// A description's text and dictionary never exceed what a file read may hold; a larger
// size in a record is damage, and nothing of that size is allocated.
constexpr uint32_t kMaxStoredSize = DYX_StreamMaxFileSize;
// What a record may claim to decode, so that a small record cannot claim much memory (a
// block padded with zeros packs to almost nothing):
// - an LZMA block decodes to at most kMaxPackRatio times its size, plus kUnpackFloor (EDS
//   texts pack 3 to 20 times, dictionary blocks 1 to 5 times);
// - a dictionary holds, per object, its index and position table entries and a record
//   (generated PDO records take about 14 bytes, written ones about 100), and what the text
//   gives it (default values, limits and names come from the text).
constexpr uint64_t kMaxPackRatio = 256;
constexpr uint64_t kUnpackFloor = 64 * 1024;
constexpr uint64_t kBlockBytesPerObject = 6 + 512;

bool Damaged() {
  DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}

bool TooLarge() {
  DYX_ReportError(RIV_LOC_ERR_FILE_TOO_LARGE);
  return false;
}

bool UnpacksWithin(uint64_t decoded, uint64_t packed) { return decoded <= kMaxPackRatio * packed + kUnpackFloor; }

// Whether a record of these sizes may be stored and read: its text and block unpack within
// their bounds, and the block within what its objects and text can need.
bool SizesFit(uint32_t textSize, uint32_t packedText, uint32_t objectCount, uint32_t blockSize, uint32_t packedBlock) {
  return textSize <= kMaxStoredSize && blockSize <= kMaxStoredSize && UnpacksWithin(textSize, packedText) &&
         UnpacksWithin(blockSize, packedBlock) && blockSize <= kBlockBytesPerObject * objectCount + textSize;
}

// Charges what reading is about to allocate (none given: no budget).
bool Charge(EdsReadCharge charge, uint64_t bytes) { return !charge || charge(bytes); }

// An owned DYX_Alloc buffer freed on every path.
struct Buffer {
  explicit Buffer(uint32_t size) : myData(static_cast<uint8_t*>(DYX_Alloc(size ? size : 1))) {
    if (!myData) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  }
  ~Buffer() { DYX_Free(myData); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* Release() {
    uint8_t* data = myData;
    myData = nullptr;
    return data;
  }
  uint8_t* myData;
};

// ---- writing ----

bool WriteU16List(DYX_BinaryStream* stream, const DYX_GrowingArray<uint16_t, 16>& list) {
  if (!stream->WriteU32(uint32_t(list.myCount))) return false;
  for (int32_t i = 0; i < list.myCount; ++i)
    if (!stream->WriteU16(list[i])) return false;
  return true;
}

bool WriteText(const EdsFile& eds, DYX_BinaryStream* stream) {
  const EdsCompressedText& text = eds.myCompressedText;
  return stream->Write(3, kMagic) && stream->WriteU8(EDS_STORED_FORMAT_VERSION) &&
         stream->WriteWide(text.myBaseName.Str()) && stream->WriteU32(text.myAdler32) &&
         stream->WriteU32(text.myTextSize) && stream->WriteU32(text.myPackedSize) &&
         stream->Write(text.myPackedSize, text.myBuffer);
}

bool WriteFacts(const EdsFile& eds, DYX_BinaryStream* stream) {
  const EdsIdentityData& id = eds.myIdentity;
  return stream->WriteWide(eds.myProductName.Str()) && stream->WriteWide(eds.myVendorName.Str()) &&
         stream->WriteU32(id.myVendorId) && stream->WriteU32(id.myProductCode) &&
         stream->WriteU32(id.myFirmwareRevision) && stream->WriteU32(id.myMatchData.myMatchFlags) &&
         stream->Write(64, id.myModuleName.myText) && stream->Write(64, id.mySoftwareVer.myText) &&
         stream->WriteU32(eds.myFileVersion) && stream->WriteWide(eds.myDescription.Str()) &&
         stream->WriteU32(eds.myDeviceProfile) && WriteU16List(stream, eds.myRxPdoNumbers) &&
         WriteU16List(stream, eds.myTxPdoNumbers) && stream->WriteU32(eds.myCompactPdo) &&
         stream->WriteU32(eds.myGranularity) && stream->WriteU8(eds.myGroupMessaging) &&
         stream->WriteU8(eds.myLssSupported) && stream->WriteU8(eds.myHasMemoryOffsets) &&
         WriteU16List(stream, eds.myDummyTypes);
}

// The Adler-32 of the stream's bytes from start to its position.
uint32_t RecordChecksum(const DYX_BinaryStream& stream, uint32_t start) {
  return uint32_t(adler32(1, stream.Data() + start, stream.Position() - start));
}

// The whole record, with the dictionary block packed already, sealed by its checksum. A
// description whose sizes a reader would refuse is not written.
bool WriteRecord(const EdsFile& eds, DYX_BinaryStream* stream, const EdsPackedBlock& packed) {
  const EdsCompressedText& text = eds.myCompressedText;
  if (!SizesFit(text.myTextSize, text.myPackedSize, eds.myObjectCount, eds.myDictionarySize, packed.mySize))
    return TooLarge();
  uint32_t start = stream->Position();
  return WriteText(eds, stream) && WriteFacts(eds, stream) && stream->WriteU32(eds.myObjectCount) &&
         stream->WriteU32(eds.mySuppliedValueCount) && stream->WriteU32(eds.mySuppliedValueTable) &&
         stream->WriteU32(eds.mySubObjectNameCount) && stream->WriteU32(eds.mySubObjectNameTable) &&
         stream->WriteU32(eds.myDictionarySize) && stream->WriteU32(packed.mySize) &&
         stream->Write(packed.mySize, packed.myData) && stream->WriteU32(RecordChecksum(*stream, start));
}

// ---- reading ----

// A u32 count, then count u16 values; the count is checked against the bytes left before
// the list is sized.
bool ReadU16List(DYX_BinaryStream* stream, DYX_GrowingArray<uint16_t, 16>* list) {
  uint32_t count;
  if (!stream->ReadU32(&count)) return false;
  if (count > stream->Remaining() / 2) return Damaged();
  if (!list->SetSize(int32_t(count))) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!stream->ReadU16(&list->myItems[i])) return false;
  return true;
}

// A stored fixed 8-bit text must keep its terminator: 64 bytes hold at most 63 characters.
bool ReadFixedText(DYX_BinaryStream* stream, char (&text)[64]) {
  if (!stream->Read(text, 64)) return false;
  return text[63] == 0 || Damaged();
}

// Fields 3 to 7: base name, text facts and the packed text. The text is decoded once here
// so that a copy whose text is damaged is refused now rather than when it is exported.
bool ReadText(EdsFile* eds, DYX_BinaryStream* stream) {
  EdsCompressedText& text = eds->myCompressedText;
  text.Clear();
  uint32_t packedSize;
  if (!stream->ReadWide(&text.myBaseName) || !EdsMakeSafeBaseName(&text.myBaseName)) return false;
  if (!stream->ReadU32(&text.myAdler32) || !stream->ReadU32(&text.myTextSize) || !stream->ReadU32(&packedSize))
    return false;
  // Five LZMA property bytes come first in every packed block, even of an empty text.
  if (packedSize < 5 || packedSize > stream->Remaining() || text.myTextSize > kMaxStoredSize) return Damaged();
  if (!UnpacksWithin(text.myTextSize, packedSize)) return TooLarge();
  Buffer packed(packedSize);
  if (!packed.myData || !stream->Read(packed.myData, packedSize)) return false;
  text.myBuffer = packed.Release();
  text.myPackedSize = packedSize;
  return true;
}

// Decodes a block into output (size bytes of room): it must yield exactly size bytes. The
// block carries no end marker, so the decoder cannot tell a longer one; what the block
// holds beyond size is never used, and the text's Adler-32 and the dictionary's validation
// catch a block that decodes to something else.
bool DecodeExactly(const uint8_t* block, uint32_t blockSize, uint8_t* output, uint32_t size) {
  uint32_t produced = size;
  if (!DYX_LzmaDecompress(blockSize, block, &produced, output)) return Damaged();
  return produced == size || Damaged();
}

bool CheckText(const EdsCompressedText& text, EdsReadCharge charge) {
  if (!Charge(charge, text.myTextSize)) return false;
  Buffer decoded(text.myTextSize);
  if (!decoded.myData) return false;
  if (!DecodeExactly(text.myBuffer, text.myPackedSize, decoded.myData, text.myTextSize)) return false;
  uint32_t adler = uint32_t(adler32(1, decoded.myData, text.myTextSize));
  return adler == text.myAdler32 || Damaged();
}

// Fields 8 to 29.
bool ReadFacts(EdsFile* eds, DYX_BinaryStream* stream) {
  EdsIdentityData& id = eds->myIdentity;
  return stream->ReadWide(&eds->myProductName) && stream->ReadWide(&eds->myVendorName) &&
         stream->ReadU32(&id.myVendorId) && stream->ReadU32(&id.myProductCode) &&
         stream->ReadU32(&id.myFirmwareRevision) && stream->ReadU32(&id.myMatchData.myMatchFlags) &&
         ReadFixedText(stream, id.myModuleName.myText) && ReadFixedText(stream, id.mySoftwareVer.myText) &&
         stream->ReadU32(&eds->myFileVersion) && stream->ReadWide(&eds->myDescription) &&
         stream->ReadU32(&eds->myDeviceProfile) && ReadU16List(stream, &eds->myRxPdoNumbers) &&
         ReadU16List(stream, &eds->myTxPdoNumbers) && stream->ReadU32(&eds->myCompactPdo) &&
         stream->ReadU32(&eds->myGranularity) && stream->ReadU8(&eds->myGroupMessaging) &&
         stream->ReadU8(&eds->myLssSupported) && stream->ReadU8(&eds->myHasMemoryOffsets) &&
         ReadU16List(stream, &eds->myDummyTypes);
}

// A position table of count u32 entries at offset must lie inside the block; an empty
// table is stored with offset 0.
bool TableFits(uint32_t offset, uint32_t count, uint32_t blockSize) {
  if (count == 0) return offset == 0;
  return uint64_t(offset) + uint64_t(count) * 4 <= blockSize;
}

// Fields 30 to 37, then the dictionary block decoded and validated.
bool ReadDictionary(EdsFile* eds, DYX_BinaryStream* stream, EdsReadCharge charge) {
  uint32_t objectCount, suppliedCount, suppliedTable, namesCount, namesTable, blockSize, packedSize;
  if (!stream->ReadU32(&objectCount) || !stream->ReadU32(&suppliedCount) || !stream->ReadU32(&suppliedTable) ||
      !stream->ReadU32(&namesCount) || !stream->ReadU32(&namesTable) || !stream->ReadU32(&blockSize) ||
      !stream->ReadU32(&packedSize))
    return false;
  if (packedSize < 5 || packedSize > stream->Remaining() || blockSize > kMaxStoredSize) return Damaged();
  // The index table (2 bytes) and the record position table (4 bytes) of every object.
  if (uint64_t(objectCount) * 6 > blockSize || objectCount > 0x10000) return Damaged();
  if (!TableFits(suppliedTable, suppliedCount, blockSize) || !TableFits(namesTable, namesCount, blockSize))
    return Damaged();
  // A block larger than its objects and text can need, or than its packed bytes can hold,
  // is refused before it is allocated; the one kept counts against the reader's budget.
  const EdsCompressedText& text = eds->myCompressedText;
  if (!SizesFit(text.myTextSize, text.myPackedSize, objectCount, blockSize, packedSize)) return TooLarge();
  if (!Charge(charge, blockSize)) return false;

  Buffer block(blockSize);
  if (!block.myData || !DecodeExactly(stream->Data() + stream->Position(), packedSize, block.myData, blockSize))
    return false;
  if (!stream->Seek(1, int32_t(packedSize))) return false;

  DYX_Free(eds->myDictionary);
  eds->myDictionary = block.Release();
  eds->myDictionarySize = blockSize;
  eds->myObjectCount = objectCount;
  eds->mySuppliedValueCount = suppliedCount;
  eds->mySuppliedValueTable = suppliedTable;
  eds->mySubObjectNameCount = namesCount;
  eds->mySubObjectNameTable = namesTable;
  return eds->ValidatePackedBlock();
}

// An older record: the description is rebuilt from its stored text with all checks. The
// document takes some 10 bytes per text byte for a real description and up to 60 for a
// text made of findings; the most it holds at once is charged as it grows.
bool RebuildFromText(EdsFile* eds, EdsReadCharge charge) {
  DYX_AllocationLimit charged(UINT64_MAX, charge);
  EdsDocument* document = EdsDocument::LoadFromCompressed(eds->myCompressedText, false, EDS_CHECK_ALL, ValidateEds);
  bool ok = document && eds->Compile(document);
  delete document;
  return ok || (charged.Refused() ? TooLarge() : false);
}

}  // namespace

bool EdsMakeSafeBaseName(DYX_String* name) { return DYX_MakeSafeFileName(name); }

namespace {

// Bytes a file name may take in a folder, and what "_%08X.qeds" adds to the base name.
constexpr uint32_t kMaxFileNameBytes = 255;
constexpr uint32_t kCopySuffixBytes = 14;

// Cuts the text where its file-system name would pass maxBytes, never inside a character.
void CutToNameBytes(DYX_String* text, uint32_t maxBytes) {
  char16_t* units = text->myText;
  if (!units) return;
  uint32_t bytes = 0;
  for (size_t i = 0; units[i]; ++i) {
    bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    std::u16string one(units + i, pair ? 2 : 1);
    uint32_t size = uint32_t(DYX_ToUtf8(one.c_str()).size());
    if (bytes + size > maxBytes) {
      units[i] = 0;
      return;
    }
    bytes += size;
    if (pair) ++i;
  }
}

}  // namespace

const char16_t* EdsStoredCopyPath(const EdsFile* eds, const char16_t* folder) {
  DYX_String safe;
  if (!safe.Assign(eds->myCompressedText.myBaseName.Str()) || !EdsMakeSafeBaseName(&safe)) return nullptr;
  // A file name holds at most 255 bytes: a longer base name is stored, and found again,
  // under its beginning. The record keeps the whole name.
  CutToNameBytes(&safe, kMaxFileNameBytes - kCopySuffixBytes);
  char16_t path[DYX_PathCapacity];
  if (!DYX_FormatWide(path, DYX_PathCapacity, u"%ls/%ls_%08X.qeds", folder, safe.Str(),
                      eds->myCompressedText.myAdler32)) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return nullptr;
  }
  std::memcpy(DYX_PathBufferW, path, sizeof path);
  return DYX_PathBufferW;
}

namespace {

constexpr uint64_t kBudgetBytesPerRecordByte = 16;
constexpr uint64_t kBudgetFloor = 64u << 20;
// What an older record's rebuild holds at least per byte of its text: the text itself and
// the document and dictionary made of it. Real descriptions take 6 to 15 bytes (7 for most);
// 4 stays below every one, so that only a rebuild that could never fit its budget is refused
// by it, and refused before its text is decoded twice and parsed (48 MB of text in a record
// of 219 KB took half a second, and seconds under a sanitizer, only to be refused then).
constexpr uint64_t kRebuildBytesPerTextByte = 4;

bool IsOlderVersion(uint8_t version) {
  return version != EDS_STORED_FORMAT_VERSION && version != EDS_STORED_FORMAT_VERSION_UNSEALED;
}

bool ReadRecord(EdsFile* eds, DYX_BinaryStream* stream, const char16_t* rewritePath, bool* converted,
                EdsReadCharge charge, uint64_t budget) {
  uint32_t start = stream->Position();
  uint8_t head[4];
  if (!stream->Read(head, 4)) return false;
  if (std::memcmp(head, kMagic, 3) != 0) return Damaged();
  if (!ReadText(eds, stream)) return false;
  if (IsOlderVersion(head[3]) && uint64_t(eds->myCompressedText.myTextSize) * kRebuildBytesPerTextByte > budget)
    return TooLarge();
  // The text must match its Adler-32 whatever the version: an older record rebuilt from a
  // text that does not would be rewritten with a checksum that no reader accepts.
  if (!CheckText(eds->myCompressedText, charge)) return false;
  if (head[3] == EDS_STORED_FORMAT_VERSION_UNSEALED)
    return ReadFacts(eds, stream) && ReadDictionary(eds, stream, charge);
  if (head[3] == EDS_STORED_FORMAT_VERSION) {
    if (!ReadFacts(eds, stream) || !ReadDictionary(eds, stream, charge)) return false;
    // Every byte before the checksum counts: a changed name, id, list or flag is damage.
    uint32_t expected = RecordChecksum(*stream, start);
    uint32_t stored;
    if (!stream->ReadU32(&stored)) return false;
    return stored == expected || Damaged();
  }

  // Only fields 1 to 7 are common to every version; the rest is compiled anew.
  if (!RebuildFromText(eds, charge)) return false;
  if (converted) *converted = true;
  if (rewritePath) {
    DYX_String target;
    if (target.Assign(rewritePath)) EdsWriteStoredCopy(eds, target.Str());
  }
  return true;
}

}  // namespace

uint64_t EdsCopyMemoryBudget(uint64_t recordBytes) { return kBudgetBytesPerRecordByte * recordBytes + kBudgetFloor; }

bool EdsReadStoredRecord(EdsFile* eds, DYX_BinaryStream* stream, const char16_t* rewritePath, bool* converted,
                         EdsReadCharge charge) {
  if (converted) *converted = false;
  bool ok;
  bool refused;
  {
    uint64_t budget = EdsCopyMemoryBudget(stream->Remaining());
    DYX_AllocationLimit limit(budget);
    ok = ReadRecord(eds, stream, rewritePath, converted, charge, budget);
    refused = limit.Refused();
  }
  // What failed for a bound is no shortage of memory: the record claims too much.
  if (!ok && refused) DYX_ReportError(RIV_LOC_ERR_FILE_TOO_LARGE);
  return ok;
}

EdsPackedBlock::~EdsPackedBlock() { DYX_Free(myData); }

bool EdsPackDictionary(const EdsFile* eds, EdsPackedBlock* packed) {
  // The tables of the block already hold offsets, so the block is packed as it is.
  uint32_t room = DYX_LzmaBound(eds->myDictionarySize);
  Buffer buffer(room);
  if (!buffer.myData) return false;
  if (!DYX_LzmaCompress(eds->myDictionary, eds->myDictionarySize, buffer.myData, &room)) return false;
  DYX_Free(packed->myData);
  packed->myData = buffer.Release();
  packed->mySize = room;
  return true;
}

bool EdsWriteStoredCopy(const EdsFile* eds, const char16_t* path, const EdsPackedBlock* packed) {
  DYX_BinaryStream stream;
  // A copy is the program's own file: a link planted at its name gives way to it, and what
  // the link named stays as it was.
  if (!stream.Open(path, DYX_STREAM_WRITE | DYX_STREAM_OWN_FILE)) return false;
  bool written = packed ? WriteRecord(*eds, &stream, *packed) : eds->Write(&stream);
  if (!written) {
    stream.Discard();
    return false;
  }
  return stream.Close();
}

EdsFile* EdsReadNewStoredRecord(DYX_BinaryStream* stream, EdsReadCharge charge) {
  EdsFile* eds = new EdsFile;
  if (!eds) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (EdsReadStoredRecord(eds, stream, nullptr, nullptr, charge)) return eds;
  EdsFile::Delete(eds);
  return nullptr;
}

EdsFile* EdsReadStoredCopy(const char16_t* path) {
  DYX_BinaryStream stream;
  if (!stream.Open(path, DYX_STREAM_READ)) return nullptr;
  return EdsReadNewStoredRecord(&stream);
}

bool EdsIsOlderStoredCopy(const char16_t* path) {
  int fd = DYX_OpenRegularFile(DYX_ToUtf8(path).c_str());
  if (fd < 0) return false;
  uint8_t head[4];
  ssize_t n;
  do {
    n = read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0 && EdsIsOlderStoredHead(head, size_t(n));
}

bool EdsIsOlderStoredHead(const uint8_t* head, size_t size) {
  return size >= 4 && std::memcmp(head, kMagic, 3) == 0 && head[3] != EDS_STORED_FORMAT_VERSION &&
         head[3] != EDS_STORED_FORMAT_VERSION_UNSEALED;
}

// ---- EdsFile's stored-format members ----

bool EdsFile::Write(DYX_BinaryStream* stream) const {
  EdsPackedBlock packed;
  return EdsPackDictionary(this, &packed) && WriteRecord(*this, stream, packed);
}

bool EdsFile::Read(DYX_BinaryStream* stream, bool rewrite) {
  // An older copy is converted in place only where its repository copy really is: a copy
  // under another name would otherwise be loaded twice from then on.
  DYX_String rewritePath;
  bool converted = false;
  if (!EdsReadStoredRecord(this, stream, nullptr, &converted)) return false;
  if (!rewrite || !converted) return true;
  const char16_t* path = GetRepositoryPath();
  DYX_QuietScope quiet;  // a failed conversion costs nothing: the old copy stays readable
  if (path && rewritePath.Assign(path) && DYX_FileExists(rewritePath.Str()))
    EdsWriteStoredCopy(this, rewritePath.Str());
  return true;
}

const char16_t* EdsFile::GetRepositoryPath() const {
  const char16_t* folder = DYX_SpecialFolderFilePathW(DYX_FOLDER_COMMON_APPDATA, EDS_REPOSITORY_SUBFOLDER, nullptr);
  if (!folder) return nullptr;
  DYX_String copy;
  if (!copy.Assign(folder)) return nullptr;
  return EdsStoredCopyPath(this, copy.Str());
}

bool EdsFile::ExtractEdsText(const char16_t* folder) const {
  DYX_String safe;
  if (!safe.Assign(myCompressedText.myBaseName.Str()) || !EdsMakeSafeBaseName(&safe)) return false;
  char16_t path[DYX_PathCapacity];
  if (!DYX_FormatWide(path, DYX_PathCapacity, u"%ls/%ls.eds", folder, safe.Str())) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  // An existing file is never replaced, and its refusal leaves the last error as it was.
  {
    uint32_t code = DYX_GetLastError();
    DYX_StaticString<256> text = DYX_GetLastErrorText();
    bool exists = DYX_FileExists(path);
    DYX_SetLastError(code, text.Text());
    if (exists) return false;
  }
  Buffer text(myCompressedText.myTextSize);
  if (!text.myData) return false;
  uint32_t produced = myCompressedText.myTextSize;
  if (!myCompressedText.myBuffer ||
      !DYX_LzmaDecompress(myCompressedText.myPackedSize, myCompressedText.myBuffer, &produced, text.myData) ||
      produced != myCompressedText.myTextSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  DYX_BinaryStream stream;
  if (!stream.Open(path, DYX_STREAM_WRITE)) return false;
  if (!stream.Write(produced, text.myData)) {
    stream.Discard();
    return false;
  }
  return stream.Close();
}

namespace {

bool SameList(const DYX_GrowingArray<uint16_t, 16>& a, const DYX_GrowingArray<uint16_t, 16>& b) {
  return a.myCount == b.myCount && (a.myCount == 0 || std::memcmp(a.myItems, b.myItems, 2 * size_t(a.myCount)) == 0);
}

bool SameText(const DYX_String& a, const DYX_String& b) { return DYX_WCompare(a.Str(), b.Str()) == 0; }

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t size) {
  return size == 0 || (a && b && std::memcmp(a, b, size) == 0);
}

}  // namespace

bool EdsSameIdentity(const EdsFile* a, const EdsFile* b, bool withBaseName) {
  const EdsIdentityData& x = a->myIdentity;
  const EdsIdentityData& y = b->myIdentity;
  return (!withBaseName || SameText(a->myCompressedText.myBaseName, b->myCompressedText.myBaseName)) &&
         SameText(a->myProductName, b->myProductName) && SameText(a->myVendorName, b->myVendorName) &&
         x.myVendorId == y.myVendorId && x.myProductCode == y.myProductCode &&
         x.myFirmwareRevision == y.myFirmwareRevision && x.myMatchData.myMatchFlags == y.myMatchData.myMatchFlags &&
         std::memcmp(x.myModuleName.myText, y.myModuleName.myText, 64) == 0 &&
         std::memcmp(x.mySoftwareVer.myText, y.mySoftwareVer.myText, 64) == 0 &&
         a->myFileVersion == b->myFileVersion && SameText(a->myDescription, b->myDescription) &&
         a->myDeviceProfile == b->myDeviceProfile && SameList(a->myRxPdoNumbers, b->myRxPdoNumbers) &&
         SameList(a->myTxPdoNumbers, b->myTxPdoNumbers) && a->myCompactPdo == b->myCompactPdo &&
         a->myGranularity == b->myGranularity && a->myGroupMessaging == b->myGroupMessaging &&
         a->myLssSupported == b->myLssSupported && a->myHasMemoryOffsets == b->myHasMemoryOffsets &&
         SameList(a->myDummyTypes, b->myDummyTypes);
}

namespace {

// The description's EDS text decoded into text (its size allocated); false when it cannot be.
bool DecodeText(const EdsCompressedText& packed, Buffer* text) {
  uint32_t produced = packed.myTextSize;
  return text->myData && packed.myBuffer &&
         DYX_LzmaDecompress(packed.myPackedSize, packed.myBuffer, &produced, text->myData) &&
         produced == packed.myTextSize;
}

}  // namespace

bool EdsSameDictionary(const EdsFile* a, const EdsFile* b) {
  return a->myObjectCount == b->myObjectCount && a->myDictionarySize == b->myDictionarySize &&
         SameBytes(a->myDictionary, b->myDictionary, a->myDictionarySize) &&
         a->mySuppliedValueCount == b->mySuppliedValueCount && a->mySuppliedValueTable == b->mySuppliedValueTable &&
         a->mySubObjectNameCount == b->mySubObjectNameCount && a->mySubObjectNameTable == b->mySubObjectNameTable;
}

bool EdsSameText(const EdsFile* a, const EdsFile* b) {
  const EdsCompressedText& s = a->myCompressedText;
  const EdsCompressedText& t = b->myCompressedText;
  if (s.myAdler32 != t.myAdler32 || s.myTextSize != t.myTextSize || !s.myBuffer || !t.myBuffer) return false;
  if (s.myPackedSize == t.myPackedSize && std::memcmp(s.myBuffer, t.myBuffer, s.myPackedSize) == 0) return true;
  // Packed differently (another encoder): the texts themselves decide.
  Buffer x(s.myTextSize), y(t.myTextSize);
  return DecodeText(s, &x) && DecodeText(t, &y) && std::memcmp(x.myData, y.myData, s.myTextSize) == 0;
}

bool EdsHoldsText(const EdsFile* eds, const char* text, uint32_t size) {
  const EdsCompressedText& s = eds->myCompressedText;
  if (s.myTextSize != size || s.myAdler32 != uint32_t(adler32(1, reinterpret_cast<const Bytef*>(text), size)))
    return false;
  Buffer x(size);
  return DecodeText(s, &x) && std::memcmp(x.myData, text, size) == 0;
}

bool EdsSameDescription(const EdsFile* a, const EdsFile* b) {
  const EdsIdentityData& x = a->myIdentity;
  const EdsIdentityData& y = b->myIdentity;
  const EdsCompressedText& s = a->myCompressedText;
  const EdsCompressedText& t = b->myCompressedText;
  return a->myDeviceProfile == b->myDeviceProfile && x.myVendorId == y.myVendorId &&
         x.myProductCode == y.myProductCode && x.myFirmwareRevision == y.myFirmwareRevision &&
         x.myMatchData.myMatchFlags == y.myMatchData.myMatchFlags &&
         std::memcmp(x.myModuleName.myText, y.myModuleName.myText, 64) == 0 &&
         std::memcmp(x.mySoftwareVer.myText, y.mySoftwareVer.myText, 64) == 0 &&
         a->myFileVersion == b->myFileVersion && SameText(a->myVendorName, b->myVendorName) &&
         SameText(a->myProductName, b->myProductName) && SameText(a->myDescription, b->myDescription) &&
         SameList(a->myRxPdoNumbers, b->myRxPdoNumbers) && SameList(a->myTxPdoNumbers, b->myTxPdoNumbers) &&
         a->myCompactPdo == b->myCompactPdo && a->myGranularity == b->myGranularity &&
         a->myGroupMessaging == b->myGroupMessaging && a->myLssSupported == b->myLssSupported &&
         a->myHasMemoryOffsets == b->myHasMemoryOffsets && SameList(a->myDummyTypes, b->myDummyTypes) &&
         EdsSameDictionary(a, b) && s.myAdler32 == t.myAdler32 && s.myTextSize == t.myTextSize && s.myPackedSize == t.myPackedSize &&
         SameBytes(s.myBuffer, t.myBuffer, s.myPackedSize) && SameText(s.myBaseName, t.myBaseName);
}

namespace {

bool CopyString(const DYX_String& from, DYX_String* to) { return from.IsEmpty() || to->Assign(from.Str()); }

bool CopyList(const DYX_GrowingArray<uint16_t, 16>& from, DYX_GrowingArray<uint16_t, 16>* to) {
  if (from.myCount == 0) return true;
  if (!to->SetSize(from.myCount)) return false;
  std::memcpy(to->myItems, from.myItems, 2 * size_t(from.myCount));
  return true;
}

// A buffer of DYX_Alloc holding size bytes of from; true with null for none.
bool CopyBytes(const uint8_t* from, uint32_t size, uint8_t** to) {
  if (!from || size == 0) return true;
  *to = static_cast<uint8_t*>(DYX_Alloc(size));
  if (!*to) return false;
  std::memcpy(*to, from, size);
  return true;
}

}  // namespace

EdsFile* EdsCopyDescription(const EdsFile* eds) {
  EdsFile* copy = new EdsFile;
  if (copy) {
    copy->myDeviceProfile = eds->myDeviceProfile;
    copy->myIdentity = eds->myIdentity;
    copy->myFileVersion = eds->myFileVersion;
    copy->myCompactPdo = eds->myCompactPdo;
    copy->myGranularity = eds->myGranularity;
    copy->myGroupMessaging = eds->myGroupMessaging;
    copy->myLssSupported = eds->myLssSupported;
    copy->myHasMemoryOffsets = eds->myHasMemoryOffsets;
    copy->myObjectCount = eds->myObjectCount;
    copy->myDictionarySize = eds->myDictionarySize;
    copy->mySuppliedValueCount = eds->mySuppliedValueCount;
    copy->mySuppliedValueTable = eds->mySuppliedValueTable;
    copy->mySubObjectNameCount = eds->mySubObjectNameCount;
    copy->mySubObjectNameTable = eds->mySubObjectNameTable;
    const EdsCompressedText& text = eds->myCompressedText;
    EdsCompressedText& textCopy = copy->myCompressedText;
    textCopy.myPackedSize = text.myPackedSize;
    textCopy.myTextSize = text.myTextSize;
    textCopy.myAdler32 = text.myAdler32;
    if (CopyString(eds->myVendorName, &copy->myVendorName) && CopyString(eds->myProductName, &copy->myProductName) &&
        CopyString(eds->myDescription, &copy->myDescription) && CopyList(eds->myRxPdoNumbers, &copy->myRxPdoNumbers) &&
        CopyList(eds->myTxPdoNumbers, &copy->myTxPdoNumbers) && CopyList(eds->myDummyTypes, &copy->myDummyTypes) &&
        CopyBytes(eds->myDictionary, eds->myDictionarySize, &copy->myDictionary) &&
        CopyBytes(text.myBuffer, text.myPackedSize, &textCopy.myBuffer) &&
        CopyString(text.myBaseName, &textCopy.myBaseName))
      return copy;
  }
  EdsFile::Delete(copy);
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return nullptr;
}
