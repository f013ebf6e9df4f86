// The stored description record: every fixture and every accepted corpus file compiles, stores and reads back
// with identical lookups; older records are rebuilt from their text; damaged and hostile
// records are refused with a clear error; base names never leave their folder.
#include "eds/EdsStoredCopy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Lzma.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/core/WrittenBytes.h"
#include "tests/eds/EdsTestSupport.h"
#include "tests/eds/StoredRecordLayout.h"

namespace {

// A fixture description, compiled once for the whole suite.
struct Sample {
  std::string myPath;
  EdsFile* myEds;
};

// A record in memory.
std::vector<uint8_t> Record(const EdsFile* eds) {
  return WrittenBytes([eds](DYX_BinaryStream* stream) { return eds->Write(stream); });
}

// Reads a record from memory; the description on success (caller deletes), else null.
EdsFile* ReadRecord(std::vector<uint8_t> bytes, uint32_t* positionAfter = nullptr) {
  uint32_t size = uint32_t(bytes.size());
  uint8_t* data = bytes.data();
  DYX_BinaryStream stream;
  EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  EdsFile* eds = new EdsFile;
  bool ok = eds->Read(&stream, false);
  if (positionAfter) *positionAfter = stream.Position();
  if (ok) return eds;
  EdsFile::Delete(eds);
  return nullptr;
}

std::vector<uint8_t> BlockOf(const EdsFile* eds) {
  return std::vector<uint8_t>(eds->myDictionary, eds->myDictionary + eds->myDictionarySize);
}

// Every object and sub-entry of a gives the same answer in b, for two node ids.
void ExpectSameLookups(const EdsFile* a, const EdsFile* b) {
  ASSERT_EQ(a->ObjectCount(), b->ObjectCount());
  for (uint32_t i = 0; i < a->ObjectCount(); ++i) {
    uint16_t index = a->ObjectIndexAt(i);
    SCOPED_TRACE(index);
    for (uint32_t node : {1u, 5u}) {
      EdsObjectInfo x, y;
      char16_t nameX[256] = {}, nameY[256] = {};
      ASSERT_TRUE(a->GetObjectInfo(&x, node, index, -1, false, nameX));
      ASSERT_TRUE(b->GetObjectInfo(&y, node, index, -1, false, nameY));
      EXPECT_EQ(Narrow(nameX), Narrow(nameY));
      uint32_t subs = x.mySubNumber;
      for (uint32_t p = 0; p < subs && p < 255; ++p) {
        SCOPED_TRACE(p);
        EdsObjectInfo s, t;
        char16_t nameS[256] = {}, nameT[256] = {};
        bool okS = a->GetObjectInfo(&s, node, index, int32_t(p), true, nameS);
        bool okT = b->GetObjectInfo(&t, node, index, int32_t(p), true, nameT);
        ASSERT_EQ(okS, okT);
        if (!okS) continue;
        EXPECT_EQ(s.mySubIndex, t.mySubIndex);
        EXPECT_EQ(s.myDataType, t.myDataType);
        EXPECT_EQ(s.myAccessType, t.myAccessType);
        EXPECT_EQ(s.myBitLength, t.myBitLength);
        EXPECT_EQ(s.myDefaultValue == nullptr, t.myDefaultValue == nullptr);
        uint32_t bytes = (s.myBitLength + 7) / 8;
        if (s.myDefaultValue && t.myDefaultValue && bytes <= 8) {
          EXPECT_EQ(0, std::memcmp(s.myDefaultValue, t.myDefaultValue, bytes));
        }
        EXPECT_EQ(Narrow(nameS), Narrow(nameT));
      }
    }
  }
}

// XDG_DATA_HOME points at a private folder for the whole suite; the fixture descriptions are
// written there and compiled once with the reference data beside the test program.
class EdsStoredCopyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    theHome = std::make_unique<ScopedDataHome>("eds_stored_copy_");
    ASSERT_FALSE(theHome->Path().empty());
    ASSERT_TRUE(EdsRepository::Create());
    std::string folder = theHome->Path() + "/fixtures";
    mkdir(folder.c_str(), 0700);
    for (const std::string& path : WriteFixtureDescriptions(folder)) {
      EdsFile* eds = EdsCompileFile(Wide(path).c_str());
      if (eds) theSamples.push_back({path, eds});
    }
  }
  static void TearDownTestSuite() {
    for (Sample& sample : theSamples) EdsFile::Delete(sample.myEds);
    theSamples.clear();
    EdsRepository::Destroy();
    theHome.reset();
  }
  void SetUp() override {
    DYX_SetLastError(0);
    ASSERT_EQ(theSamples.size(), FixtureDescriptions().size()) << "a fixture description did not compile";
  }
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }

  // The smallest fixture: damage tests walk every offset of it.
  static const Sample& Smallest() {
    const Sample* best = &theSamples[0];
    for (const Sample& s : theSamples)
      if (s.myEds->myCompressedText.myTextSize < best->myEds->myCompressedText.myTextSize) best = &s;
    return *best;
  }

  // A record of the description reads back from memory as the same description.
  static void ExpectRoundTrip(const EdsFile* eds) {
    std::vector<uint8_t> record = Record(eds);
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ(0, std::memcmp(record.data(), "QED", 3));
    EXPECT_EQ(record[3], EDS_STORED_FORMAT_VERSION);
    uint32_t after = 0;
    EdsFile* back = ReadRecord(record, &after);
    ASSERT_NE(back, nullptr) << std::hex << DYX_GetLastError();
    EXPECT_EQ(after, record.size());
    EXPECT_TRUE(EdsSameDescription(eds, back));
    ExpectSameLookups(eds, back);
    EdsFile::Delete(back);
  }

  static inline std::unique_ptr<ScopedDataHome> theHome;
  static inline std::vector<Sample> theSamples;
};

// ---------------------------------------------------------------------------------------
// Round trips

TEST_F(EdsStoredCopyTest, EveryFixtureReadsBackWithIdenticalLookups) {
  for (const Sample& sample : theSamples) {
    SCOPED_TRACE(sample.myPath);
    ExpectRoundTrip(sample.myEds);
  }
}

// Corpus test: every accepted file of the outside sample folder.
TEST_F(EdsStoredCopyTest, EveryAcceptedCorpusFileReadsBackWithIdenticalLookups) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  int compiled = 0;
  for (const std::string& path : SampleFiles()) {
    SCOPED_TRACE(path);
    EdsFile* eds = EdsCompileFile(Wide(path).c_str());
    if (!eds) continue;
    ++compiled;
    ExpectRoundTrip(eds);
    EdsFile::Delete(eds);
  }
  EXPECT_GE(compiled, 10) << "too few sample files compile";
}

TEST_F(EdsStoredCopyTest, CopyFilesRoundTripThroughTheRepositoryName) {
  for (const Sample& sample : theSamples) {
    SCOPED_TRACE(sample.myPath);
    std::string folder = theHome->Path() + "/copies";
    mkdir(folder.c_str(), 0700);
    DYX_String copy;
    ASSERT_TRUE(EdsCompileToCopy(Wide(sample.myPath).c_str(), Wide(folder).c_str(), &copy));
    char expected[32];
    std::snprintf(expected, sizeof expected, "_%08X.qeds", sample.myEds->myCompressedText.myAdler32);
    EXPECT_TRUE(Narrow(copy.Str()).ends_with(expected)) << Narrow(copy.Str());
    EXPECT_EQ(Narrow(copy.Str()).rfind('/'), folder.size());
  }
}

TEST_F(EdsStoredCopyTest, TwoRecordsInOneStreamEachStopBehindItself) {
  std::vector<uint8_t> first = Record(theSamples[0].myEds);
  std::vector<uint8_t> both = first;
  std::vector<uint8_t> second = Record(theSamples[1].myEds);
  both.insert(both.end(), second.begin(), second.end());
  uint32_t size = uint32_t(both.size());
  uint8_t* data = both.data();
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  EdsFile a, b;
  ASSERT_TRUE(a.Read(&stream, false));
  EXPECT_EQ(stream.Position(), first.size());
  ASSERT_TRUE(b.Read(&stream, false));
  EXPECT_EQ(stream.Position(), both.size());
  EXPECT_TRUE(EdsSameDescription(&b, theSamples[1].myEds));
}

TEST_F(EdsStoredCopyTest, EmptyTablesStoreZeroCountsAndOffsets) {
  bool seen = false;
  for (const Sample& sample : theSamples) {
    if (sample.myEds->mySuppliedValueCount || sample.myEds->mySubObjectNameCount) continue;
    seen = true;
    std::vector<uint8_t> record = Record(sample.myEds);
    Layout l = Walk(record);
    EXPECT_EQ(Le32(record, l.mySuppliedCount), 0u);
    EXPECT_EQ(Le32(record, l.mySuppliedTable), 0u);
    EXPECT_EQ(Le32(record, l.myNamesCount), 0u);
    EXPECT_EQ(Le32(record, l.myNamesTable), 0u);
  }
  EXPECT_TRUE(seen) << "no sample without supplied values and sub-object names";
}

// ---------------------------------------------------------------------------------------
// Older format versions

TEST_F(EdsStoredCopyTest, OlderVersionIsRebuiltFromItsTextAndItsCopyRewritten) {
  const EdsFile* original = Smallest().myEds;
  std::vector<uint8_t> record = Record(original);
  Layout l = Walk(record);
  // An older record shares only the fields up to the packed text; what follows is unknown.
  std::vector<uint8_t> old(record.begin(), record.begin() + long(l.myRxCount));
  old[3] = 11;
  old.push_back(0xEE);

  const char16_t* path = original->GetRepositoryPath();
  ASSERT_NE(path, nullptr);
  std::string copy = Narrow(path);
  ASSERT_TRUE(DYX_CreateSpecialFolderPath(DYX_FOLDER_COMMON_APPDATA, EDS_REPOSITORY_SUBFOLDER));
  WriteFileBytes(copy, old);

  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.Open(Wide(copy).c_str(), DYX_STREAM_READ));
  EdsFile rebuilt;
  ASSERT_TRUE(rebuilt.Read(&stream, true)) << std::hex << DYX_GetLastError();
  stream.Close();
  ExpectSameLookups(original, &rebuilt);
  EXPECT_EQ(rebuilt.myCompressedText.myAdler32, original->myCompressedText.myAdler32);

  std::vector<uint8_t> converted = ReadFileBytes(copy);
  ASSERT_GE(converted.size(), 4u);
  EXPECT_EQ(0, std::memcmp(converted.data(), "QED\x0D", 4));
  EdsFile* again = ReadRecord(converted);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(EdsSameDescription(again, &rebuilt));
  EdsFile::Delete(again);
  unlink(copy.c_str());
}

TEST_F(EdsStoredCopyTest, OlderVersionWithoutRewriteLeavesNoFile) {
  const EdsFile* original = Smallest().myEds;
  std::vector<uint8_t> record = Record(original);
  record[3] = 3;
  EdsFile* rebuilt = ReadRecord(record);
  ASSERT_NE(rebuilt, nullptr);
  ExpectSameLookups(original, rebuilt);
  EdsFile::Delete(rebuilt);
  EXPECT_FALSE(DYX_FileExists(original->GetRepositoryPath()));
}

// An older record whose rebuild could never fit its budget (48 MB of text packed into a
// record of 219 KB, a finding of the fuzzer) is refused as too large before its text is
// decoded: at once, never after decoding it twice and parsing it. One of a real description
// is still rebuilt (above).
TEST_F(EdsStoredCopyTest, AnOlderRecordWhoseRebuildCouldNeverFitIsRefusedBeforeItsTextIsDecoded) {
  std::vector<uint8_t> record = ReadFileBytes(std::string(ZEK_SOURCE_DIR) +
                                              "/tests/fuzz/regressions/EdsStoredCopy/"
                                              "older-record-whose-rebuild-takes-gigabytes.qeds");
  ASSERT_GT(record.size(), 16u);
  ASSERT_EQ(record[3], 11u);  // an older format version
  DYX_SetLastError(0);
  DYX_TestTakeLargestAllocation();
  EXPECT_EQ(ReadRecord(record), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_TOO_LARGE);
  EXPECT_LT(DYX_TestTakeLargestAllocation(), record.size()) << "the text was decoded";
}

// ---------------------------------------------------------------------------------------
// Damaged and hostile records

TEST_F(EdsStoredCopyTest, TruncatedRecordsAreRefusedAtEveryOffset) {
  std::vector<uint8_t> record = Record(Smallest().myEds);
  for (size_t length = 0; length < record.size(); ++length) {
    SCOPED_TRACE(length);
    DYX_SetLastError(0);
    std::vector<uint8_t> cut(record.begin(), record.begin() + long(length));
    EXPECT_EQ(ReadRecord(cut), nullptr);
    uint32_t error = DYX_GetLastError();
    EXPECT_TRUE(error == RIV_LOC_ERR_CFG_NOT_VALID || error == RIV_LOC_ERR_FILE_EOF) << std::hex << error;
  }
}

TEST_F(EdsStoredCopyTest, DamagedFieldsAreRefusedWithCfgNotValid) {
  const EdsFile* eds = nullptr;
  for (const Sample& s : theSamples)
    if (s.myEds->myRxPdoNumbers.myCount && (!eds || s.myEds->myDictionarySize < eds->myDictionarySize)) eds = s.myEds;
  ASSERT_NE(eds, nullptr);
  const std::vector<uint8_t> record = Record(eds);
  const Layout l = Walk(record);
  const uint32_t block = Le32(record, l.myBlockSize);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;  // stored as u32 at `at`
  };
  const Case kCases[] = {
      {"magic", 0, 0x0C445145},  // "EQD": the first two letters swapped
      {"text Adler-32", l.myAdler, Le32(record, l.myAdler) ^ 1},
      {"text size one more than the text", l.myTextSize, Le32(record, l.myTextSize) + 1},
      {"text size one less than the text", l.myTextSize, Le32(record, l.myTextSize) - 1},
      {"text size beyond any file", l.myTextSize, 0xFFFFFFF0u},
      {"packed text past the end", l.myPackedText, 0x7FFFFFFFu},
      {"packed text smaller than its properties", l.myPackedText, 2},
      {"RPDO count past the end", l.myRxCount, 0x7FFFFFFFu},
      {"dummy count past the end", l.myDummyCount, 0x40000000u},
      {"object count beyond the block", l.myObjectCount, block / 6 + 1},
      {"supplied table offset equal to the block size", l.mySuppliedTable, block},
      {"supplied count without room", l.mySuppliedCount, block},
      {"sub-object name table past the end", l.myNamesTable, block - 2},
      {"sub-object names counted past the end", l.myNamesCount, 0x40000001u},
      {"block size one more than decoded", l.myBlockSize, block + 1},
      {"block size one less than decoded", l.myBlockSize, block - 1},
      {"block size beyond any file", l.myBlockSize, 0xFFFFFFFFu},
      {"packed block past the end", l.myPackedBlockSize, Le32(record, l.myPackedBlockSize) + 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    std::vector<uint8_t> bad = record;
    SetLe32(bad, c.at, c.value);
    if (c.at == l.myNamesTable && Le32(bad, l.myNamesCount) == 0) SetLe32(bad, l.myNamesCount, 1);
    EXPECT_EQ(ReadRecord(Sealed(bad)), nullptr);
    uint32_t error = DYX_GetLastError();
    EXPECT_TRUE(error == RIV_LOC_ERR_CFG_NOT_VALID || error == RIV_LOC_ERR_FILE_EOF) << std::hex << error;
  }
}

// Every single bit changed anywhere in a record is found when it is read: the identity
// fields and the base name as well as the text and the block. (A changed version byte
// gives a record read as another version, which yields the same description.) A record of
// the older version, which has no checksum of its own, still reads.
TEST_F(EdsStoredCopyTest, EveryChangedBitOfARecordIsFound) {
  const EdsFile* eds = Smallest().myEds;
  const std::vector<uint8_t> record = Record(eds);
  size_t unnoticed = 0;
  std::string first;
  for (size_t at = 0; at < record.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bad = record;
      bad[at] ^= uint8_t(1u << bit);
      EdsFile* back = ReadRecord(bad);
      if (!back) continue;
      if (!EdsSameDescription(eds, back) && !unnoticed++)
        first = "byte " + std::to_string(at) + " bit " + std::to_string(bit);
      EdsFile::Delete(back);
    }
  }
  EXPECT_EQ(unnoticed, 0u) << "first at " << first << " of " << record.size() << " bytes";

  std::vector<uint8_t> older(record.begin(), record.end() - 4);
  older[3] = EDS_STORED_FORMAT_VERSION_UNSEALED;
  EdsFile* back = ReadRecord(older);
  ASSERT_NE(back, nullptr) << std::hex << DYX_GetLastError();
  EXPECT_TRUE(EdsSameDescription(eds, back));
  EdsFile::Delete(back);
}

// A record that stays small because its text or block packs to almost nothing cannot claim
// memory: what a record may decode is bounded by its packed bytes and, for the block, by
// what its objects and text can need. Beyond that it is refused before anything of that
// size is asked for; a few padding bytes within the bounds still read.
TEST_F(EdsStoredCopyTest, PaddedRecordsAreRefusedBeforeTheirSizeIsAllocated) {
  const EdsFile* eds = Smallest().myEds;
  const std::vector<uint8_t> record = Record(eds);
  constexpr size_t kBound = 1 << 20;  // the most one read of this record may ask for at once
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t error;  // 0: the record reads
  };
  const Case kCases[] = {
      {"block padded with 16 MiB of zeros", WithPaddedBlock(record, eds, 16 << 20), RIV_LOC_ERR_FILE_TOO_LARGE},
      {"block padded with 4 MiB of zeros", WithPaddedBlock(record, eds, 4 << 20), RIV_LOC_ERR_FILE_TOO_LARGE},
      {"text padded with 16 MiB of line ends", WithPaddedText(record, eds, 16 << 20), RIV_LOC_ERR_FILE_TOO_LARGE},
      {"block padded with 64 zero bytes", WithPaddedBlock(record, eds, 64), 0},
      {"text padded with 64 line ends", WithPaddedText(record, eds, 64), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    DYX_TestTakeLargestAllocation();
    EdsFile* back = ReadRecord(c.bytes);
    EXPECT_LE(DYX_TestTakeLargestAllocation(), kBound);
    EXPECT_EQ(back != nullptr, c.error == 0) << std::hex << DYX_GetLastError();
    if (c.error) {
      EXPECT_EQ(DYX_GetLastError(), c.error);
    }
    EdsFile::Delete(back);
  }
}

TEST_F(EdsStoredCopyTest, UnterminatedFixedTextIsRefused) {
  std::vector<uint8_t> record = Record(Smallest().myEds);
  Layout l = Walk(record);
  std::memset(record.data() + l.myModuleName, 'A', 64);
  EXPECT_EQ(ReadRecord(Sealed(record)), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
}

TEST_F(EdsStoredCopyTest, HostileBlocksAreRefusedBeforeAnyLookup) {
  const EdsFile* eds = Smallest().myEds;
  const std::vector<uint8_t> record = Record(eds);
  const std::vector<uint8_t> block = BlockOf(eds);
  ASSERT_GE(eds->ObjectCount(), 2u);
  const size_t positions = 2 * eds->ObjectCount();
  struct Case {
    const char* what;
    size_t at;        // u32 (or u16 when wide is false) written into the block
    uint32_t value;
    bool wide;
  };
  const uint32_t size = uint32_t(block.size());
  const Case kCases[] = {
      {"first record offset equal to the block size", positions, size, true},
      {"first record offset past the block", positions, size + 100, true},
      {"last record offset at the last byte", positions + 4 * (eds->ObjectCount() - 1), size - 1, true},
      {"indexes out of order", 0, 0xFFFF, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    std::vector<uint8_t> bad = block;
    if (c.wide)
      DYX_WriteLe32(bad.data() + c.at, c.value);
    else
      DYX_WriteLe16(bad.data() + c.at, uint16_t(c.value));
    EXPECT_EQ(ReadRecord(WithBlock(record, bad)), nullptr);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
  }
  // The block unchanged but packed anew reads: the harness itself is sound.
  EdsFile* same = ReadRecord(WithBlock(record, block));
  ASSERT_NE(same, nullptr);
  EdsFile::Delete(same);
}

TEST_F(EdsStoredCopyTest, HostileBaseNamesStayOnePathComponent) {
  struct Case {
    std::u16string stored;
    std::string safe;
  };
  const Case kCases[] = {
      {u"../../evil", "_.._evil"},
      {u"/etc/passwd", "_etc_passwd"},
      {u"..", "_"},
      {u"a\\b", "a_b"},
      {u"x\ny", "x_y"},
      {u".hidden", "hidden"},
      {u"", "_"},
  };
  const EdsFile* eds = Smallest().myEds;
  std::string folder = theHome->Path() + "/extract";
  mkdir(folder.c_str(), 0700);
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.stored.c_str()));
    // The record with the base name replaced.
    std::vector<uint8_t> record = Record(eds);
    size_t oldUnits = DYX_ReadLe16(record.data() + 4);
    std::vector<uint8_t> name(2 + 2 * c.stored.size());
    DYX_WriteLe16(name.data(), uint16_t(c.stored.size()));
    for (size_t i = 0; i < c.stored.size(); ++i) DYX_WriteLe16(name.data() + 2 + 2 * i, c.stored[i]);
    record.erase(record.begin() + 4, record.begin() + 4 + long(2 + 2 * oldUnits));
    record.insert(record.begin() + 4, name.begin(), name.end());

    EdsFile* back = ReadRecord(Sealed(record));
    ASSERT_NE(back, nullptr) << std::hex << DYX_GetLastError();
    EXPECT_EQ(Narrow(back->myCompressedText.myBaseName.Str()), c.safe);
    std::string copy = Narrow(back->GetRepositoryPath());
    std::string repository = theHome->RepositoryFolder() + "/";
    EXPECT_EQ(copy.substr(0, repository.size()), repository);
    EXPECT_EQ(copy.find('/', repository.size()), std::string::npos);
    ASSERT_TRUE(back->ExtractEdsText(Wide(folder).c_str()));
    std::string extracted = folder + "/" + c.safe + ".eds";
    EXPECT_EQ(ReadFileBytes(extracted).size(), eds->myCompressedText.myTextSize);
    unlink(extracted.c_str());
    EdsFile::Delete(back);
  }
}

// ---------------------------------------------------------------------------------------
// Export of the EDS text

TEST_F(EdsStoredCopyTest, ExtractWritesTheImportedTextAndNeverReplacesAFile) {
  const Sample& sample = Smallest();
  std::string folder = theHome->Path() + "/export";
  mkdir(folder.c_str(), 0700);
  ASSERT_TRUE(sample.myEds->ExtractEdsText(Wide(folder).c_str()));
  std::string path = folder + "/" + Narrow(sample.myEds->myCompressedText.myBaseName.Str()) + ".eds";
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(sample.myPath));

  WriteFileBytes(path, {'k', 'e', 'e', 'p'});
  DYX_SetLastError(0x1234);
  EXPECT_FALSE(sample.myEds->ExtractEdsText(Wide(folder).c_str()));
  EXPECT_EQ(DYX_GetLastError(), 0x1234u);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  unlink(path.c_str());
}

TEST_F(EdsStoredCopyTest, WriteFailsCleanlyWhenMemoryRunsOut) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(Smallest().myEds->Write(&stream));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  stream.Close();
  DYX_Free(data);
}

}  // namespace
