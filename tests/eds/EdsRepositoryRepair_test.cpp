// The repository keeps its copies sound: a damaged or missing copy is written again when its
// description is imported again, an intact copy of another text is never replaced, an older
// copy whose text fails its checksum is refused rather than rewritten, a folder that cannot
// be listed fails the load, and a batch import stores exactly what importing the files one
// by one stores.
#include "eds/EdsRepository.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsMessage.h"
#include "eds/EdsRepositoryCopies.h"
#include "eds/EdsStoredCopy.h"
#include "tests/eds/EdsTestSupport.h"
#include "tests/eds/StoredRecordLayout.h"

namespace {

std::vector<std::string> Copies(const std::string& folder) {
  return ListFolder(folder, [](const std::string& name) { return name.ends_with(".qeds"); });
}

class EdsRepositoryRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(myHome.Path().empty());
    ASSERT_TRUE(EdsRepository::Create());
    std::string fixtures = myHome.Path() + "/fixtures";
    ASSERT_EQ(mkdir(fixtures.c_str(), 0700), 0);
    myFixtures = WriteFixtureDescriptions(fixtures);
    for (const std::string& path : myFixtures) ASSERT_TRUE(gEdsRepository->ImportEds(Wide(path).c_str()));
    DYX_SetLastError(0);
  }
  void TearDown() override { EdsRepository::Destroy(); }

  // The copy of the first description: the first fixture's, as it was imported first and
  // its copy's name comes first when the folder is read again.
  std::string FirstCopy() const {
    return Narrow(EdsStoredCopyPath(gEdsRepository->myEdsFiles[0], Wide(myFolder).c_str()));
  }
  void Restart() {
    EdsRepository::Destroy();
    ASSERT_TRUE(EdsRepository::Create());
  }
  // Imports the file again, alone or as a batch of one; it must be imported.
  void ImportAgain(const char16_t* path, bool batch) {
    DYX_SetLastError(0);
    if (batch) {
      EdsImportResult result;
      gEdsRepository->ImportEdsFiles(&path, 1, &result);
      EXPECT_EQ(result.myOutcome, EDS_IMPORT_IMPORTED) << std::hex << result.myError;
    } else {
      EXPECT_TRUE(gEdsRepository->ImportEds(path)) << std::hex << DYX_GetLastError();
    }
  }
  // The repository's descriptions of the text with this Adler-32.
  static std::vector<const EdsFile*> Described(uint32_t adler) {
    std::vector<const EdsFile*> found;
    for (const EdsFile* eds : gEdsRepository->myEdsFiles)
      if (eds->myCompressedText.myAdler32 == adler) found.push_back(eds);
    return found;
  }

  ScopedDataHome myHome{"eds_repair_"};
  const std::string myFolder = myHome.RepositoryFolder();
  std::vector<std::string> myFixtures;
};

// Damaged by a crash or a full disk: the description is gone after the next start, and
// importing its file again brings it back for good.
TEST_F(EdsRepositoryRepairTest, ImportingAgainWritesADamagedCopyAnew) {
  struct Case {
    const char* what;
    size_t keep;  // bytes of the copy left; SIZE_MAX: the file is deleted
  };
  const Case kCases[] = {{"truncated", 2000}, {"cut in half", 0}, {"emptied", 1}, {"deleted", SIZE_MAX}};
  const size_t count = myFixtures.size();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string copy = FirstCopy();
    std::vector<uint8_t> good = ReadFileBytes(copy);
    ASSERT_GT(good.size(), 100u);
    if (c.keep == SIZE_MAX) {
      ASSERT_EQ(unlink(copy.c_str()), 0);
    } else {
      size_t keep = c.keep == 0 ? good.size() / 2 : c.keep == 1 ? 0 : std::min(c.keep, good.size() - 1);
      WriteFileBytes(copy, std::vector<uint8_t>(good.begin(), good.begin() + long(keep)));
    }
    Restart();
    ASSERT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), count - 1);

    DYX_SetLastError(0);
    ASSERT_TRUE(gEdsRepository->ImportEds(Wide(myFixtures[0]).c_str())) << std::hex << DYX_GetLastError();
    EXPECT_EQ(ReadFileBytes(copy), good);
    Restart();
    EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), count);
    EXPECT_EQ(gEdsRepository->mySkippedCopies.myCount, 0);
  }
}

// Where every identity field of a record lies (its first byte; for a text or a list its
// first unit or element), found by walking it.
struct IdentityOffsets {
  size_t myBaseName = 0, myProductName = 0, myVendorName = 0, myVendorId = 0, myProductCode = 0, myRevision = 0;
  size_t myMatchFlags = 0, myModuleName = 0, mySoftwareVersion = 0, myFileVersion = 0, myDescription = 0;
  size_t myDeviceProfile = 0, myRpdos = 0, myTpdos = 0, myCompactPdo = 0, myGranularity = 0, myGroupMessaging = 0;
  size_t myLss = 0, myMemoryOffsets = 0, myDummyTypes = 0;
};

IdentityOffsets WalkIdentity(const std::vector<uint8_t>& record) {
  IdentityOffsets o;
  size_t at = 4;
  // A text or a list: its count, then its units or elements; the offset is its first one.
  auto counted = [&](size_t* field, size_t countBytes) {
    size_t count = countBytes == 2 ? size_t(DYX_ReadLe16(record.data() + at)) : size_t(DYX_ReadLe32(record.data() + at));
    *field = at + countBytes;
    at += countBytes + 2 * count;
  };
  auto fixed = [&](size_t* field, size_t bytes) {
    *field = at;
    at += bytes;
  };
  counted(&o.myBaseName, 2);
  at += 12 + size_t(DYX_ReadLe32(record.data() + at + 8));  // Adler-32, text size, packed size and text
  counted(&o.myProductName, 2);
  counted(&o.myVendorName, 2);
  fixed(&o.myVendorId, 4);
  fixed(&o.myProductCode, 4);
  fixed(&o.myRevision, 4);
  fixed(&o.myMatchFlags, 4);
  fixed(&o.myModuleName, 64);
  fixed(&o.mySoftwareVersion, 64);
  fixed(&o.myFileVersion, 4);
  counted(&o.myDescription, 2);
  fixed(&o.myDeviceProfile, 4);
  counted(&o.myRpdos, 4);
  counted(&o.myTpdos, 4);
  fixed(&o.myCompactPdo, 4);
  fixed(&o.myGranularity, 4);
  fixed(&o.myGroupMessaging, 1);
  fixed(&o.myLss, 1);
  fixed(&o.myMemoryOffsets, 1);
  counted(&o.myDummyTypes, 4);
  return o;
}

// A description with every identity field filled: texts, both PDO lists, dummy types.
std::string IdentityFixture() {
  std::string text = Replace(PdoEds(), "NrOfRXPDO=0", "NrOfRXPDO=1");
  text = Replace(std::move(text), "Compiler fixture", "Identity fixture");
  return text + "\n[DummyUsage]\nDummy0005=1\nDummy0007=1\n";
}

// A copy of the older version (no checksum of its own) whose identity was damaged in any
// field loads without complaint; importing its file again, alone or in a batch, finds the
// damage, writes the copy anew under its own name and puts the right description in its
// place, for this run and after the next start.
TEST_F(EdsRepositoryRepairTest, ImportingAgainRepairsEveryIdentityFieldOfAnOlderCopy) {
  struct Case {
    const char* what;
    size_t IdentityOffsets::*field;
    uint8_t flip;
  };
  const Case kCases[] = {
      {"base name", &IdentityOffsets::myBaseName, 0x02},
      {"product name", &IdentityOffsets::myProductName, 0x01},
      {"vendor name", &IdentityOffsets::myVendorName, 0x01},
      {"vendor id", &IdentityOffsets::myVendorId, 0x01},
      {"product code", &IdentityOffsets::myProductCode, 0x80},
      {"revision", &IdentityOffsets::myRevision, 0x01},
      {"match flags", &IdentityOffsets::myMatchFlags, 0x01},
      {"module name", &IdentityOffsets::myModuleName, 0x20},
      {"software version", &IdentityOffsets::mySoftwareVersion, 0x41},
      {"file version", &IdentityOffsets::myFileVersion, 0x04},
      {"description", &IdentityOffsets::myDescription, 0x01},
      {"device profile", &IdentityOffsets::myDeviceProfile, 0x02},
      {"RPDO list", &IdentityOffsets::myRpdos, 0x01},
      {"TPDO list", &IdentityOffsets::myTpdos, 0x01},
      {"CompactPDO", &IdentityOffsets::myCompactPdo, 0x10},
      {"Granularity", &IdentityOffsets::myGranularity, 0x01},
      {"GroupMessaging", &IdentityOffsets::myGroupMessaging, 0x01},
      {"LSS flag", &IdentityOffsets::myLss, 0x01},
      {"memory offsets flag", &IdentityOffsets::myMemoryOffsets, 0x01},
      {"dummy types", &IdentityOffsets::myDummyTypes, 0x08},
  };
  std::string fixture = WriteFileIn(myHome.Path() + "/fixtures", "identity_fixture.eds", IdentityFixture());
  std::u16string wide = Wide(fixture);
  ASSERT_TRUE(gEdsRepository->ImportEds(wide.c_str()));
  EdsFile* right = EdsCompileFile(wide.c_str());
  ASSERT_NE(right, nullptr);
  ASSERT_GT(right->myRxPdoNumbers.myCount, 0);
  ASSERT_GT(right->myTxPdoNumbers.myCount, 0);
  ASSERT_GT(right->myDummyTypes.myCount, 0);
  const std::string copy = Narrow(EdsStoredCopyPath(right, Wide(myFolder).c_str()));
  const std::vector<uint8_t> good = ReadFileBytes(copy);
  ASSERT_EQ(good[3], EDS_STORED_FORMAT_VERSION);
  const std::vector<std::string> copies = Copies(myFolder);
  const size_t count = copies.size();
  const uint32_t adler = right->myCompressedText.myAdler32;
  auto described = [adler] { return Described(adler); };
  auto repaired = [&]() {
    EXPECT_EQ(ReadFileBytes(copy), good);
    EXPECT_EQ(Copies(myFolder), copies);  // nothing written under a damaged name
    ASSERT_EQ(described().size(), 1u);
    EXPECT_TRUE(EdsSameDescription(described()[0], right));
  };
  for (bool batch : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (batch ? ", batch import" : ", single import"));
      std::vector<uint8_t> older(good.begin(), good.end() - 4);
      older[3] = EDS_STORED_FORMAT_VERSION_UNSEALED;
      older[WalkIdentity(older).*c.field] ^= c.flip;
      WriteFileBytes(copy, older);
      Restart();
      ASSERT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), count);  // the damage goes unseen
      ASSERT_EQ(described().size(), 1u);
      ASSERT_FALSE(EdsSameIdentity(described()[0], right));

      ImportAgain(wide.c_str(), batch);
      repaired();
      Restart();
      EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), count);
      repaired();
    }
  }
  EdsFile::Delete(right);
}

// The description read from a record in memory, or null.
EdsFile* ReadRecordBytes(std::vector<uint8_t> bytes) {
  DYX_QuietScope quiet;
  uint32_t size = uint32_t(bytes.size());
  uint8_t* data = bytes.data();
  DYX_BinaryStream stream;
  return stream.OpenMemory(DYX_STREAM_READ, &size, &data) ? EdsReadNewStoredRecord(&stream) : nullptr;
}

// One flipped bit in the dictionary block of a copy of the older version (which has no
// checksum over it) changes an object record and still reads; importing its file again,
// alone or in a batch, finds the damage and writes the copy anew, and the right
// description takes the damaged one's place, for this run and after the next start.
TEST_F(EdsRepositoryRepairTest, ImportingAgainRepairsAFlippedBitInTheDictionaryOfAnOlderCopy) {
  const std::u16string wide = Wide(myFixtures[1]);
  EdsFile* right = EdsCompileFile(wide.c_str());
  ASSERT_NE(right, nullptr);
  const std::string copy = Narrow(EdsStoredCopyPath(right, Wide(myFolder).c_str()));
  const std::vector<uint8_t> good = ReadFileBytes(copy);
  ASSERT_EQ(good[3], EDS_STORED_FORMAT_VERSION);
  std::vector<uint8_t> older(good.begin(), good.end() - 4);
  older[3] = EDS_STORED_FORMAT_VERSION_UNSEALED;
  // The last bit, from the block's end back, whose flip still reads but changes the
  // dictionary: the last object records are packed last.
  const size_t block = Walk(older).myPackedBlock + 5;  // behind the LZMA properties
  std::vector<uint8_t> damaged;
  for (size_t at = older.size(); at-- > block && damaged.empty();) {
    for (uint8_t bit = 1; bit != 0 && damaged.empty(); bit = uint8_t(bit << 1)) {
      std::vector<uint8_t> flipped = older;
      flipped[at] ^= bit;
      EdsFile* read = ReadRecordBytes(flipped);
      if (read && EdsSameIdentity(read, right) && !EdsSameDictionary(read, right)) damaged = flipped;
      EdsFile::Delete(read);
    }
  }
  ASSERT_FALSE(damaged.empty()) << "no flip of the block reads";
  const uint32_t adler = right->myCompressedText.myAdler32;
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch import" : "single import");
    WriteFileBytes(copy, damaged);
    Restart();
    ASSERT_EQ(Described(adler).size(), 1u);
    ASSERT_FALSE(EdsSameDictionary(Described(adler)[0], right));  // the damage goes unseen

    ImportAgain(wide.c_str(), batch);
    for (int start = 0; start < 2; ++start) {
      EXPECT_EQ(ReadFileBytes(copy), good);
      ASSERT_EQ(Described(adler).size(), 1u);
      EXPECT_TRUE(EdsSameDescription(Described(adler)[0], right));
      Restart();
    }
  }
  EdsFile::Delete(right);
}

// A duplicate means that an intact copy of the same text is stored: a damaged one is
// repaired although the description itself is refused as already there.
TEST_F(EdsRepositoryRepairTest, DuplicateImportRepairsTheStoredCopy) {
  std::string copy = FirstCopy();
  std::vector<uint8_t> good = ReadFileBytes(copy);
  WriteFileBytes(copy, std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 3)));
  EXPECT_FALSE(gEdsRepository->ImportEds(Wide(myFixtures[0]).c_str()));
  EXPECT_EQ(DYX_GetLastError(), EDS_ERR_ALREADY_IN_REPOSITORY);
  EXPECT_EQ(ReadFileBytes(copy), good);
}

// Two texts whose copies share a name (same base name and Adler-32): the one stored first
// keeps its copy.
TEST_F(EdsRepositoryRepairTest, IntactCopyOfAnotherTextIsNeverReplaced) {
  std::string copy = FirstCopy();
  std::string other = Narrow(EdsStoredCopyPath(gEdsRepository->myEdsFiles[1], Wide(myFolder).c_str()));
  std::vector<uint8_t> otherBytes = ReadFileBytes(other);
  WriteFileBytes(copy, otherBytes);
  Restart();
  DYX_SetLastError(0);
  EXPECT_TRUE(gEdsRepository->ImportEds(Wide(myFixtures[0]).c_str())) << std::hex << DYX_GetLastError();
  EXPECT_EQ(ReadFileBytes(copy), otherBytes);
}

// An older record is rebuilt from its text; a text that does not match its stored
// Adler-32 is refused, so the copy is skipped and left as it was, never rewritten with a
// checksum no reader would accept.
TEST_F(EdsRepositoryRepairTest, OlderCopyWhoseTextFailsItsChecksumIsRefused) {
  std::string copy = FirstCopy();
  std::vector<uint8_t> bytes = ReadFileBytes(copy);
  ASSERT_GT(bytes.size(), 16u);
  bytes[3] = 11;
  bytes[Walk(bytes).myAdler] ^= 0x5A;  // the text's Adler-32, where every version keeps it
  WriteFileBytes(copy, bytes);

  DYX_SetLastError(0);
  EXPECT_EQ(EdsReadStoredCopy(Wide(copy).c_str()), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
  Restart();
  EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), myFixtures.size() - 1);
  ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
  EXPECT_EQ(gEdsRepository->mySkippedCopies[0]->myError, RIV_LOC_ERR_CFG_NOT_VALID);
  EXPECT_EQ(ReadFileBytes(copy), bytes);
}

// A copy refused for itself is remembered beside the copies: the next start does not read
// it again while it is unchanged. What the record says gives way to the file: a copy
// restored in place with its time kept (as a backup tool or "cp -p" restores it) is read
// again at the next start, an import of its text takes it out of the record at once, and
// a record written by another program version is read again by this one.
TEST_F(EdsRepositoryRepairTest, ARefusedCopyIsSkippedOnlyWhileTheRecordStillTellsTheTruth) {
  enum class Then { Restore, RestoreAndImport, RestoreAndImportInABatch, ImportDamaged, OtherVersion };
  struct Case {
    const char* what;
    Then then;
  };
  const Case kCases[] = {
      {"restored in place with its time kept", Then::Restore},
      {"restored, then its text imported again", Then::RestoreAndImport},
      {"restored, then its text imported again in a batch", Then::RestoreAndImportInABatch},
      {"its text imported again while it is damaged", Then::ImportDamaged},
      {"refused by another program version", Then::OtherVersion},
  };
  const std::string record = myFolder + "/.refused-copies";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string copy = FirstCopy();
    std::vector<uint8_t> older = ReadFileBytes(copy);
    ASSERT_GT(older.size(), 16u);
    older[3] = 11;
    std::vector<uint8_t> damaged = older;
    damaged[Walk(older).myAdler] ^= 0x5A;  // the text's Adler-32
    WriteFileBytes(copy, older);
    struct stat before;
    ASSERT_EQ(stat(copy.c_str(), &before), 0);
    // Damaged where it lies, its times untouched (as a failing disk damages it).
    WriteFileBytes(copy, damaged);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    Restart();
    ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
    EXPECT_EQ(gEdsRepository->mySkippedCopies[0]->myError, RIV_LOC_ERR_CFG_NOT_VALID);
    EXPECT_FALSE(gEdsRepository->mySkippedCopies[0]->myRefusedBefore);
    ASSERT_TRUE(DYX_FileExists(Wide(record).c_str()));
    // Unchanged: not read again.
    Restart();
    ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
    EXPECT_TRUE(gEdsRepository->mySkippedCopies[0]->myRefusedBefore);

    switch (c.then) {
      case Then::Restore:
      case Then::RestoreAndImport:
      case Then::RestoreAndImportInABatch: {
        // The same file, the same size, its times set back to those of the good copy.
        WriteFileBytes(copy, older);
        ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        if (c.then == Then::Restore) break;
        ImportAgain(Wide(myFixtures[0]).c_str(), c.then == Then::RestoreAndImportInABatch);
        EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), myFixtures.size());
        EXPECT_FALSE(DYX_FileExists(Wide(record).c_str()));
        break;
      }
      case Then::ImportDamaged:
        ImportAgain(Wide(myFixtures[0]).c_str(), false);
        EXPECT_FALSE(DYX_FileExists(Wide(record).c_str()));
        break;
      case Then::OtherVersion: {
        std::vector<uint8_t> text = ReadFileBytes(record);
        std::string lines(text.begin(), text.end());
        std::string ours = " " + EdsRefusedCopies::ProgramVersion() + " ";
        size_t at = lines.find(ours);
        ASSERT_NE(at, std::string::npos) << lines;
        lines.replace(at, ours.size(), " 0.9/12 ");
        WriteFileBytes(record, std::string_view(lines));
        Restart();
        // Read again, and refused again: now by this version.
        ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
        EXPECT_FALSE(gEdsRepository->mySkippedCopies[0]->myRefusedBefore);
        text = ReadFileBytes(record);
        EXPECT_NE(std::string(text.begin(), text.end()).find(ours), std::string::npos);
        WriteFileBytes(copy, older);
        break;
      }
    }
    Restart();
    EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), myFixtures.size());
    EXPECT_EQ(gEdsRepository->mySkippedCopies.myCount, 0);
    EXPECT_EQ(ReadFileBytes(copy)[3], EDS_STORED_FORMAT_VERSION);
    EXPECT_FALSE(DYX_FileExists(Wide(record).c_str()));
  }
}

// The record is the program's own file: a link planted at its name gives way to the record,
// and the file it named stays as it was.
TEST_F(EdsRepositoryRepairTest, TheRecordIsNeverWrittenThroughALink) {
  std::string victim = myHome.Path() + "/victim.txt";
  WriteFileBytes(victim, std::string_view("victim"));
  ASSERT_EQ(symlink(victim.c_str(), (myFolder + "/.refused-copies").c_str()), 0);
  std::string copy = FirstCopy();
  std::vector<uint8_t> bytes = ReadFileBytes(copy);
  bytes[3] = 11;
  bytes[Walk(bytes).myAdler] ^= 0x5A;
  WriteFileBytes(copy, bytes);
  Restart();
  ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
  std::vector<uint8_t> kept = ReadFileBytes(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "victim");
  struct stat st;
  ASSERT_EQ(lstat((myFolder + "/.refused-copies").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  Restart();
  ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
  EXPECT_TRUE(gEdsRepository->mySkippedCopies[0]->myRefusedBefore);
}

// A copy is the program's own file too: an import whose copy name holds a planted link
// writes the copy in the link's place, and the file the link named stays as it was.
TEST_F(EdsRepositoryRepairTest, ACopyIsNeverWrittenThroughALink) {
  std::string copy = FirstCopy();
  std::string victim = myHome.Path() + "/victim.txt";
  WriteFileBytes(victim, std::string_view("victim"));
  ASSERT_EQ(unlink(copy.c_str()), 0);
  Restart();
  ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
  ImportAgain(Wide(myFixtures[0]).c_str(), false);
  std::vector<uint8_t> kept = ReadFileBytes(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "victim");
  struct stat st;
  ASSERT_EQ(lstat(copy.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  Restart();
  EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), myFixtures.size());
}

// The folder exists but cannot be listed (here: no file descriptor is left to open it).
TEST_F(EdsRepositoryRepairTest, LoadFailsWhenTheFolderCannotBeListed) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit none = old;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  bool loaded = gEdsRepository->LoadCopies();
  uint32_t error = DYX_GetLastError();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(error, RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY);
}

// Enough distinct files for several chunks of a batch, duplicates of earlier ones, files
// the validation refuses and one that does not exist.
std::vector<std::string> BatchFiles(const std::string& folder, const std::vector<std::string>& fixtures) {
  std::vector<FixtureDescription> descriptions = FixtureDescriptions();
  std::vector<std::string> paths;
  for (int i = 0; i < 70; ++i) {
    const FixtureDescription& fixture = descriptions[size_t(i) % descriptions.size()];
    std::string text = Replace(fixture.myText, "fixture\n", ("fixture " + std::to_string(i) + "\n").c_str());
    paths.push_back(WriteFileIn(folder, fixture.myName + "_" + std::to_string(i) + ".eds", text));
    if (i % 17 == 3) paths.push_back(paths[paths.size() - 2]);                  // the same file again
    if (i % 23 == 5) paths.push_back(fixtures[size_t(i) % fixtures.size()]);   // imported before
  }
  paths.push_back(WriteFileIn(folder, "no_file_info.eds", "[DeviceInfo]\nVendorName=x\n"));
  paths.push_back(folder + "/missing.eds");
  return paths;
}

TEST_F(EdsRepositoryRepairTest, BatchImportOnWorkerThreadsStoresWhatSerialImportStores) {
  std::string source = myHome.Path() + "/batch";
  ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
  std::vector<std::string> paths = BatchFiles(source, myFixtures);
  std::vector<std::u16string> wide;
  for (const std::string& path : paths) wide.push_back(Wide(path));
  std::vector<const char16_t*> pointers;
  for (const std::u16string& path : wide) pointers.push_back(path.c_str());

  // Both start from a copy of the same repository folder.
  std::string serialFolder = myHome.Path() + "/serial", batchFolder = myHome.Path() + "/batch repository";
  for (const std::string& folder : {serialFolder, batchFolder}) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& name : Copies(myFolder))
      WriteFileBytes(folder + "/" + name, ReadFileBytes(myFolder + "/" + name));
  }
  EdsRepository serial(Wide(serialFolder).c_str()), batch(Wide(batchFolder).c_str());
  ASSERT_TRUE(serial.LoadCopies());
  ASSERT_TRUE(batch.LoadCopies());
  EdsReferenceData* reference = gEdsReferenceData;

  gEdsReferenceData = &serial;
  std::vector<EdsImportResult> one(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    DYX_SetLastError(0);
    bool imported = serial.ImportEds(pointers[i]);
    one[i].myError = imported ? 0 : DYX_GetLastError();
  }
  gEdsReferenceData = &batch;
  std::vector<EdsImportResult> many(paths.size());
  batch.ImportEdsFiles(pointers.data(), uint32_t(pointers.size()), many.data());
  gEdsReferenceData = reference;

  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(many[i].myError, one[i].myError);
    EdsImportOutcome outcome = one[i].myError == 0                               ? EDS_IMPORT_IMPORTED
                               : one[i].myError == EDS_ERR_ALREADY_IN_REPOSITORY ? EDS_IMPORT_DUPLICATE
                                                                                 : EDS_IMPORT_FAILED;
    EXPECT_EQ(many[i].myOutcome, outcome);
  }
  EXPECT_EQ(many[many.size() - 2].myError, uint32_t(EDS_MSG_NOT_A_VALID_EDS_FILE));
  EXPECT_EQ(many[many.size() - 1].myError, RIV_LOC_ERR_FAILED_TO_OPEN_FILE);

  ASSERT_EQ(batch.myEdsFiles.myCount, serial.myEdsFiles.myCount);
  for (int32_t i = 0; i < batch.myEdsFiles.myCount; ++i)
    EXPECT_TRUE(EdsSameDescription(batch.myEdsFiles[i], serial.myEdsFiles[i])) << i;
  std::vector<std::string> copies = Copies(serialFolder);
  EXPECT_GT(copies.size(), 64u);
  ASSERT_EQ(Copies(batchFolder), copies);
  for (const std::string& name : copies)
    EXPECT_EQ(ReadFileBytes(batchFolder + "/" + name), ReadFileBytes(serialFolder + "/" + name)) << name;
}

// The batch's packing threads work on the file's own text and a copy of its description:
// a later file of the batch whose place holds a damaged copy of the same text (the first
// file's record renamed to it) looks through the list for that copy's description while
// the first file's text is being packed (or is packed already, with files between them),
// and finds none there. The first file stays imported with its copy, the last is its
// duplicate.
TEST_F(EdsRepositoryRepairTest, ABatchPacksFromItsOwnCopiesWhileALaterFileLooksForADamagedTwin) {
  std::string source = myHome.Path() + "/twins";
  ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
  std::string text = Replace(FixtureDescriptions()[0].myText, "fixture\n", "fixture twin\n");
  std::vector<std::u16string> paths = {Wide(WriteFileIn(source, "a.eds", text))};
  for (int i = 0; i < 40; ++i) {
    std::string marked = "fixture " + std::to_string(i) + "\n";
    std::string other = Replace(FixtureDescriptions()[0].myText, "fixture\n", marked.c_str());
    paths.push_back(Wide(WriteFileIn(source, "between" + std::to_string(i) + ".eds", other)));
  }
  paths.push_back(Wide(WriteFileIn(source, "b.eds", text)));
  EdsFile* first = EdsCompileFile(paths[0].c_str());
  EdsFile* second = EdsCompileFile(paths.back().c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::u16string renamed = EdsStoredCopyPath(second, gEdsRepository->Folder());
  ASSERT_TRUE(EdsWriteStoredCopy(first, renamed.c_str()));
  const int32_t count = gEdsRepository->myEdsFiles.myCount;

  std::vector<const char16_t*> pointers;
  for (const std::u16string& path : paths) pointers.push_back(path.c_str());
  std::vector<EdsImportResult> results(paths.size());
  gEdsRepository->ImportEdsFiles(pointers.data(), uint32_t(pointers.size()), results.data());
  for (size_t i = 0; i + 1 < results.size(); ++i)
    EXPECT_EQ(results[i].myOutcome, EDS_IMPORT_IMPORTED) << i << std::hex << " " << results[i].myError;
  EXPECT_EQ(results.back().myOutcome, EDS_IMPORT_DUPLICATE) << std::hex << results.back().myError;
  ASSERT_EQ(gEdsRepository->myEdsFiles.myCount, count + int32_t(paths.size()) - 1);
  EXPECT_TRUE(EdsSameDescription(gEdsRepository->myEdsFiles[count], first));
  std::u16string own = EdsStoredCopyPath(first, gEdsRepository->Folder());
  EdsFile* copy = EdsReadStoredCopy(own.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(EdsSameDescription(copy, first));
  EdsFile::Delete(copy);
  EdsFile::Delete(second);
  EdsFile::Delete(first);
}

}  // namespace
