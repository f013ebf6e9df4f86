// The repository: importing descriptions (the fixtures, and the outside corpus when present), refusing duplicates, reloading after a
// restart, skipping damaged copies, converting older ones and removing descriptions.
#include "eds/EdsRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/EdsStoredCopy.h"
#include "tests/core/WrittenBytes.h"
#include "tests/eds/EdsTestSupport.h"
#include "tests/eds/StoredRecordLayout.h"
#include "tests/support/WaitFor.h"

namespace {

// The copy files in a folder, sorted.
std::vector<std::string> Copies(const std::string& folder) {
  return ListFolder(folder, [](const std::string& name) { return name.ends_with(".qeds"); });
}

// A project that keeps what the repository hands it.
class FakeProject : public EdsProjectHost {
 public:
  ~FakeProject() override {
    for (EdsFile* eds : myOutside) EdsFile::Delete(eds);
  }
  bool AdoptOutsideEds(EdsFile* eds) override {
    myOutside.push_back(eds);
    return true;
  }
  DYX_GrowingArray<EdsFile*, 16>* ProjectEdsFiles() override { return nullptr; }
  bool IsOutsideEds(const EdsFile* eds) override {
    return std::find(myOutside.begin(), myOutside.end(), eds) != myOutside.end();
  }
  std::vector<EdsFile*> myOutside;
};

// Every test gets its own XDG_DATA_HOME and a repository created in it.
class EdsRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(myHome.Path().empty());
    ASSERT_TRUE(EdsRepository::Create());
    DYX_SetLastError(0);
  }
  void TearDown() override { EdsRepository::Destroy(); }

  // Imports files; the paths that were accepted.
  std::vector<std::string> Import(const std::vector<std::string>& paths) {
    std::vector<std::string> accepted;
    for (const std::string& path : paths)
      if (gEdsRepository->ImportEds(Wide(path).c_str())) accepted.push_back(path);
    return accepted;
  }
  // Writes the fixture descriptions beside the repository and imports them; every one must
  // be accepted.
  std::vector<std::string> ImportFixtures() {
    std::string folder = myHome.Path() + "/fixtures";
    mkdir(folder.c_str(), 0700);
    std::vector<std::string> paths = WriteFixtureDescriptions(folder);
    std::vector<std::string> accepted = Import(paths);
    EXPECT_EQ(accepted, paths) << "a fixture description was refused: " << std::hex << DYX_GetLastError();
    return accepted;
  }
  // Each imported description has its copy in the repository folder, and nothing else is there.
  void ExpectOneCopyPerDescription(size_t count) {
    ASSERT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), count);
    std::vector<std::string> copies = Copies(myFolder);
    EXPECT_EQ(copies.size(), count);
    for (EdsFile* eds : gEdsRepository->myEdsFiles) {
      char name[600];
      std::string base(eds->myCompressedText.myBaseName.Str(), eds->myCompressedText.myBaseName.Str() +
                                                                   eds->myCompressedText.myBaseName.Length());
      std::snprintf(name, sizeof name, "%s_%08X.qeds", base.c_str(), eds->myCompressedText.myAdler32);
      EXPECT_NE(std::find(copies.begin(), copies.end(), name), copies.end()) << name;
    }
  }

  ScopedDataHome myHome{"eds_repository_"};
  const std::string myFolder = myHome.RepositoryFolder();
};

TEST_F(EdsRepositoryTest, CreateTwiceIsRefused) {
  EXPECT_FALSE(EdsRepository::Create());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_NE(gEdsRepository, nullptr);
  EXPECT_EQ(static_cast<EdsReferenceData*>(gEdsRepository), gEdsReferenceData);
}

TEST_F(EdsRepositoryTest, ImportingStoresOneCopyPerDescription) {
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_EQ(accepted.size(), FixtureDescriptions().size());
  ExpectOneCopyPerDescription(accepted.size());
}

// Corpus test: every accepted file of the outside sample folder.
TEST_F(EdsRepositoryTest, ImportingTheCorpusStoresOneCopyPerDescription) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  std::vector<std::string> accepted = Import(SampleFiles());
  ASSERT_GE(accepted.size(), 10u);
  ExpectOneCopyPerDescription(accepted.size());
}

TEST_F(EdsRepositoryTest, SecondImportOfTheSameTextIsRefusedWithErrorSix) {
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_FALSE(accepted.empty());
  const std::string& path = accepted[0];
  std::string renamed = myHome.Path() + "/another name.eds";
  WriteFileBytes(renamed, ReadFileBytes(path));
  struct Case {
    const char* what;
    std::string path;
  };
  const Case kCases[] = {{"the same file", path}, {"the same text under another name", renamed}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    EXPECT_FALSE(gEdsRepository->ImportEds(Wide(c.path).c_str()));
    EXPECT_EQ(DYX_GetLastError(), EDS_ERR_ALREADY_IN_REPOSITORY);
    EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size());
    EXPECT_EQ(Copies(myFolder).size(), accepted.size());
  }
}

TEST_F(EdsRepositoryTest, ChangedTextOfTheSameDeviceIsNoDuplicate) {
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_FALSE(accepted.empty());
  std::vector<uint8_t> text = ReadFileBytes(accepted[0]);
  const char comment[] = "; changed\n";
  text.insert(text.end(), comment, comment + sizeof comment - 1);
  std::string changed = myHome.Path() + "/changed.eds";
  WriteFileBytes(changed, text);
  EXPECT_TRUE(gEdsRepository->ImportEds(Wide(changed).c_str())) << std::hex << DYX_GetLastError();
  EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size() + 1);
}

TEST_F(EdsRepositoryTest, RestartReloadsTheSameDescriptions) {
  ImportFixtures();
  std::vector<std::vector<uint8_t>> before;
  std::vector<EdsFile*> imported;
  for (EdsFile* eds : gEdsRepository->myEdsFiles) imported.push_back(eds);
  int32_t count = gEdsRepository->myEdsFiles.myCount;

  // The old repository stays alive for the comparison while a new one loads the folder.
  EdsRepository* old = gEdsRepository;
  gEdsRepository = nullptr;
  EdsRepository reloaded;
  ASSERT_TRUE(reloaded.Load());
  EXPECT_TRUE(reloaded.mySkippedCopies.myCount == 0);
  ASSERT_EQ(reloaded.myEdsFiles.myCount, count);
  for (EdsFile* eds : imported) {
    EdsFile* again = reloaded.FindDuplicate(eds);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(EdsSameDescription(eds, again));
  }
  gEdsRepository = old;
}

TEST_F(EdsRepositoryTest, DamagedCopiesAreSkippedAndTheRestLoads) {
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_GE(accepted.size(), 2u);
  std::vector<std::string> copies = Copies(myFolder);
  std::vector<uint8_t> good = ReadFileBytes(myFolder + "/" + copies[0]);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> kCases = {
      {"empty.qeds", {}},
      {"garbage.QEDS", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'p', 'y'}},
      {"truncated.qeds", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
  };
  for (const Case& c : kCases) WriteFileBytes(myFolder + "/" + c.name, c.bytes);
  mkdir((myFolder + "/folder.qeds").c_str(), 0700);

  EdsRepository::Destroy();
  ASSERT_TRUE(EdsRepository::Create());
  EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size());
  ASSERT_EQ(size_t(gEdsRepository->mySkippedCopies.myCount), std::size(kCases));
  for (const EdsSkippedCopy* skipped : gEdsRepository->mySkippedCopies) {
    SCOPED_TRACE(std::string(skipped->myPath.Str(), skipped->myPath.Str() + skipped->myPath.Length()));
    EXPECT_TRUE(skipped->myError == RIV_LOC_ERR_CFG_NOT_VALID || skipped->myError == RIV_LOC_ERR_FILE_EOF)
        << std::hex << skipped->myError;
  }
}

// Copies that stay small because their block packs to almost nothing cannot claim memory
// at start-up: each is skipped as too large before its size is asked for.
TEST_F(EdsRepositoryTest, PaddedCopiesAreSkippedWithoutClaimingTheirSize) {
  ImportFixtures();
  const size_t count = size_t(gEdsRepository->myEdsFiles.myCount);
  const EdsFile* eds = gEdsRepository->myEdsFiles[0];
  std::vector<uint8_t> record = WrittenBytes([eds](DYX_BinaryStream* stream) { return eds->Write(stream); });
  std::vector<uint8_t> padded = WithPaddedBlock(record, eds, 2 << 20);
  for (int i = 0; i < 10; ++i) WriteFileBytes(myFolder + "/padded" + std::to_string(i) + "_00000000.qeds", padded);
  EdsRepository::Destroy();
  DYX_TestTakeLargestAllocation();
  ASSERT_TRUE(EdsRepository::Create());
  EXPECT_LE(DYX_TestTakeLargestAllocation(), size_t(1) << 20);
  EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), count);
  ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 10);
  for (const EdsSkippedCopy* skipped : gEdsRepository->mySkippedCopies) EXPECT_EQ(skipped->myError, RIV_LOC_ERR_FILE_TOO_LARGE);
}

// Copies that each stay within their own bound still count against the budget of the
// repository as a whole: once what the copies read hold would pass it, the next ones are
// skipped as too large and stay on disk, so that many copies cannot add up to gigabytes.
TEST_F(EdsRepositoryTest, CopiesBeyondTheRepositoryBudgetAreSkippedAndKept) {
  // 1026 objects (generated PDOs), the block padded to what they can need: some 530 KB.
  std::string path = WriteFileIn(myHome.Path(), "many_pdos.eds", Replace(PdoEds(), "NrOfTXPDO=6", "NrOfTXPDO=511"));
  EdsFile* many = EdsCompileFile(Wide(path).c_str());
  ASSERT_NE(many, nullptr) << std::hex << DYX_GetLastError();
  const uint32_t blockSize = 518 * many->myObjectCount;
  std::vector<uint8_t> padded =
      WithPaddedBlock(WrittenBytes([&](DYX_BinaryStream* stream) { return many->Write(stream); }), many,
                      blockSize - many->myDictionarySize);
  EdsFile::Delete(many);
  for (int i = 0; i < 10; ++i) WriteFileBytes(myFolder + "/many" + std::to_string(i) + "_00000000.qeds", padded);
  const std::vector<std::string> copies = Copies(myFolder);

  const uint64_t kBudget = 4u << 20;
  EdsRepository bounded(Wide(myFolder).c_str());
  ASSERT_TRUE(bounded.LoadCopies(kBudget));
  EXPECT_GE(bounded.myEdsFiles.myCount, 1);
  EXPECT_LE(uint64_t(bounded.myEdsFiles.myCount) * blockSize, kBudget);
  EXPECT_EQ(bounded.myEdsFiles.myCount + bounded.mySkippedCopies.myCount, 10);
  for (const EdsSkippedCopy* skipped : bounded.mySkippedCopies) EXPECT_EQ(skipped->myError, RIV_LOC_ERR_FILE_TOO_LARGE);
  EXPECT_EQ(Copies(myFolder), copies);

  // The budget of ten such copies' bytes holds them all.
  EdsRepository whole(Wide(myFolder).c_str());
  ASSERT_TRUE(whole.LoadCopies());
  EXPECT_EQ(whole.myEdsFiles.myCount, 10);
}

// Turns the copy at path into an older one, whose dictionary is compiled anew when it is read.
void MakeOlder(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 4u);
  bytes[3] = 11;
  WriteFileBytes(path, bytes);
}

// The memory budget of a load counts the bytes that will be read: a file past the read
// limit (here a sparse one of 4 GB, which takes no disk) is refused unread, and neither it
// nor a folder lifts the budget of the older copies beside it.
TEST_F(EdsRepositoryTest, TheLoadBudgetCountsOnlyTheCopiesThatWillBeRead) {
  std::vector<std::string> accepted = ImportFixtures();
  uint64_t bytes = 0;
  for (const std::string& name : Copies(myFolder)) {
    MakeOlder(myFolder + "/" + name);
    bytes += ReadFileBytes(myFolder + "/" + name).size();
  }
  std::string sparse = myFolder + "/sparse_00000000.qeds";
  int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  bool made = ftruncate(fd, off_t(4) << 30) == 0;
  close(fd);
  if (!made) GTEST_SKIP() << "no sparse file of 4 GB can be made here";
  ASSERT_EQ(mkdir((myFolder + "/folder.qeds").c_str(), 0700), 0);

  EdsRepository repository(Wide(myFolder).c_str());
  ASSERT_TRUE(repository.LoadCopies());
  EXPECT_EQ(repository.myLoadBudget, EdsCopyMemoryBudget(bytes));
  EXPECT_EQ(size_t(repository.myEdsFiles.myCount), accepted.size());
  ASSERT_EQ(repository.mySkippedCopies.myCount, 1);
  EXPECT_EQ(repository.mySkippedCopies[0]->myError, RIV_LOC_ERR_FILE_TOO_LARGE);
}

// An older copy is converted within its own bound, whatever the copies read before it hold:
// a load whose budget cannot take the descriptions still writes their copies in the current
// format, once, so that the next load reads them as they are rather than compiling them again.
TEST_F(EdsRepositoryTest, OlderCopiesAreConvertedOnceEvenWhenTheBudgetCannotTakeThem) {
  std::vector<std::string> accepted = ImportFixtures();
  for (const std::string& name : Copies(myFolder)) MakeOlder(myFolder + "/" + name);
  EdsRepository bounded(Wide(myFolder).c_str());
  ASSERT_TRUE(bounded.LoadCopies(1));
  EXPECT_EQ(bounded.myEdsFiles.myCount, 0);
  ASSERT_EQ(size_t(bounded.mySkippedCopies.myCount), accepted.size());
  for (const EdsSkippedCopy* skipped : bounded.mySkippedCopies) EXPECT_EQ(skipped->myError, RIV_LOC_ERR_FILE_TOO_LARGE);
  for (const std::string& name : Copies(myFolder))
    EXPECT_EQ(ReadFileBytes(myFolder + "/" + name)[3], EDS_STORED_FORMAT_VERSION) << name;
  // Refused for the budget, not for themselves: nothing to remember.
  EXPECT_FALSE(DYX_FileExists(Wide(myFolder + "/.refused-copies").c_str()));
  EdsRepository whole(Wide(myFolder).c_str());
  ASSERT_TRUE(whole.LoadCopies());
  EXPECT_EQ(size_t(whole.myEdsFiles.myCount), accepted.size());
}

// A start does not wait for older copies: it loads the copies of the current format, and a
// worker converts the older ones meanwhile. The ticks add their descriptions and write the
// copies in the current format, once; the next start loads them all at once. A copy removed
// meanwhile is not added (nor written again), nor one whose description an import added.
TEST_F(EdsRepositoryTest, AStartLeavesOlderCopiesToAWorkerAndConvertsThemOnce) {
  struct Case {
    const char* what;
    bool removed;   // the first older copy is deleted right after the start
    bool imported;  // its description is imported right after the start
  };
  const Case kCases[] = {{"converted", false, false}, {"removed meanwhile", true, false},
                         {"imported meanwhile", false, true}};
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_GE(accepted.size(), 3u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EdsRepository::Destroy();
    RemoveTree(myFolder);
    ASSERT_TRUE(EdsRepository::Create());
    ASSERT_EQ(Import(accepted), accepted);
    // The fixtures' copies in the folder's order: the first two become older ones.
    std::vector<std::string> copies = Copies(myFolder);
    MakeOlder(myFolder + "/" + copies[0]);
    MakeOlder(myFolder + "/" + copies[1]);
    EdsRepository::Destroy();

    ASSERT_TRUE(EdsRepository::Create(nullptr, EDS_LOAD_FOR_START));
    EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size() - 2);
    ASSERT_TRUE(gEdsRepository->IsLoading());
    if (c.removed) {
      ASSERT_EQ(unlink((myFolder + "/" + copies[0]).c_str()), 0);
    }
    size_t imported = 0;
    if (c.imported) {
      for (const std::string& path : accepted) {
        EdsFile* eds = EdsCompileFile(Wide(path).c_str());
        ASSERT_NE(eds, nullptr);
        std::string name = Narrow(EdsStoredCopyPath(eds, Wide(myFolder).c_str()));
        EdsFile::Delete(eds);
        if (name != myFolder + "/" + copies[0]) continue;
        ASSERT_TRUE(gEdsRepository->ImportEds(Wide(path).c_str()));
        imported = 1;
      }
      ASSERT_EQ(imported, 1u);
    }
    ASSERT_TRUE(WaitFor([] {
      gEdsRepository->AdoptLoadedCopies();
      return !gEdsRepository->IsLoading();
    }));
    EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size() - (c.removed ? 1 : 0));
    EXPECT_EQ(gEdsRepository->mySkippedCopies.myCount, 0);
    EXPECT_EQ(Copies(myFolder).size(), accepted.size() - (c.removed ? 1 : 0));
    for (const std::string& name : Copies(myFolder))
      EXPECT_EQ(ReadFileBytes(myFolder + "/" + name)[3], EDS_STORED_FORMAT_VERSION) << name;

    EdsRepository::Destroy();
    ASSERT_TRUE(EdsRepository::Create(nullptr, EDS_LOAD_FOR_START));
    EXPECT_FALSE(gEdsRepository->IsLoading());
    EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size() - (c.removed ? 1 : 0));
  }
}

// Instances of the program that start together over the same older copies each convert
// them, and each rename of a converted copy replaces a file that the others' workers read
// already: each instance reads such a copy again (now converted), and every one ends with
// every description.
TEST_F(EdsRepositoryTest, RepositoriesStartedTogetherOverTheSameOlderCopiesEachHoldThemAll) {
  constexpr int kCopies = 50;
  std::string sources = myHome.Path() + "/sources";
  ASSERT_EQ(mkdir(sources.c_str(), 0700), 0);
  for (int i = 0; i < kCopies; ++i) {
    std::string path = sources + "/copy_" + std::to_string(i) + ".eds";
    WriteFileBytes(path, Replace(Eds({}, "", ""), "Compiler fixture", ("Copy " + std::to_string(i)).c_str()));
    ASSERT_TRUE(gEdsRepository->ImportEds(Wide(path).c_str())) << std::hex << DYX_GetLastError();
  }
  std::vector<std::string> copies = Copies(myFolder);
  ASSERT_EQ(copies.size(), size_t(kCopies));
  std::vector<std::vector<uint8_t>> older;
  for (const std::string& name : copies) {
    MakeOlder(myFolder + "/" + name);
    older.push_back(ReadFileBytes(myFolder + "/" + name));
  }
  for (int instances : {2, 3}) {
    SCOPED_TRACE(std::to_string(instances) + " instances");
    for (size_t i = 0; i < copies.size(); ++i) WriteFileBytes(myFolder + "/" + copies[i], older[i]);
    std::vector<std::unique_ptr<EdsRepository>> started;
    for (int i = 0; i < instances; ++i) {
      started.push_back(std::make_unique<EdsRepository>(Wide(myFolder).c_str()));
      ASSERT_TRUE(started.back()->LoadCopies(0, EDS_LOAD_FOR_START));
    }
    ASSERT_TRUE(WaitFor([&] {
      bool loading = false;
      for (auto& repository : started) {
        repository->AdoptLoadedCopies();
        loading = loading || repository->IsLoading();
      }
      return !loading;
    }));
    for (auto& repository : started) {
      EXPECT_EQ(repository->myEdsFiles.myCount, kCopies);
      EXPECT_EQ(repository->mySkippedCopies.myCount, 0);
    }
    for (const std::string& name : copies)
      EXPECT_EQ(ReadFileBytes(myFolder + "/" + name)[3], EDS_STORED_FORMAT_VERSION) << name;
  }
}

// Once per load, when every copy is read or skipped, the repository says which copies it
// did not read and why: a damaged one, and one not read again because the record refused
// it before; the words name the file and the reason.
TEST_F(EdsRepositoryTest, ALoadSaysOnceWhichCopiesItDidNotReadAndWhy) {
  ImportFixtures();
  std::vector<std::string> copies = Copies(myFolder);
  ASSERT_GE(copies.size(), 3u);
  WriteFileBytes(myFolder + "/" + copies[0], std::string_view("QED\x0d damaged"));
  MakeOlder(myFolder + "/" + copies[1]);  // read by the worker of a start
  EdsRepository::Destroy();
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "the next start" : "the first start");
    ASSERT_TRUE(EdsRepository::Create(nullptr, EDS_LOAD_FOR_START));
    if (gEdsRepository->IsLoading()) {
      EXPECT_FALSE(gEdsRepository->TakeLoadReport());
    }
    ASSERT_TRUE(WaitFor([] {
      gEdsRepository->AdoptLoadedCopies();
      return !gEdsRepository->IsLoading();
    }));
    EXPECT_TRUE(gEdsRepository->TakeLoadReport());
    EXPECT_FALSE(gEdsRepository->TakeLoadReport());
    ASSERT_EQ(gEdsRepository->mySkippedCopies.myCount, 1);
    const EdsSkippedCopy& skipped = *gEdsRepository->mySkippedCopies[0];
    EXPECT_EQ(Narrow(skipped.myPath.Str()), myFolder + "/" + copies[0]);
    EXPECT_EQ(skipped.myRefusedBefore, again);
    bool ownTables = !DYX_GlobalLocalization;
    if (ownTables) {
      ASSERT_TRUE(DYX_Localization::Create());
      EXPECT_TRUE(DYX_GlobalLocalization->LoadTable(ZEK_SOURCE_DIR "/data/Languages/English.loc"));
    }
    std::string line = Narrow(EdsSkippedCopyLine(skipped, u"the reason").c_str());
    if (ownTables) DYX_Localization::Destroy();
    EXPECT_NE(line.find(copies[0]), std::string::npos) << line;
    EXPECT_NE(line.find("the reason"), std::string::npos) << line;
    EdsRepository::Destroy();
  }
  ASSERT_TRUE(EdsRepository::Create());
}

TEST_F(EdsRepositoryTest, OlderCopyIsConvertedWhenLoaded) {
  ImportFixtures();
  std::vector<std::string> copies = Copies(myFolder);
  ASSERT_FALSE(copies.empty());
  std::string path = myFolder + "/" + copies[0];
  ASSERT_NO_FATAL_FAILURE(MakeOlder(path));
  int32_t count = gEdsRepository->myEdsFiles.myCount;

  EdsRepository::Destroy();
  ASSERT_TRUE(EdsRepository::Create());
  EXPECT_EQ(gEdsRepository->myEdsFiles.myCount, count);
  std::vector<uint8_t> converted = ReadFileBytes(path);
  ASSERT_GE(converted.size(), 4u);
  EXPECT_EQ(converted[3], EDS_STORED_FORMAT_VERSION);
  EXPECT_EQ(Copies(myFolder).size(), copies.size());
}

TEST_F(EdsRepositoryTest, RemovalDeletesTheCopyAndHandsTheDescriptionToTheProject) {
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_GE(accepted.size(), 2u);
  FakeProject project;
  gEdsRepository->myProjectHost = &project;
  EdsFile* removed = gEdsRepository->myEdsFiles[0];
  ASSERT_TRUE(gEdsRepository->RemoveEds(removed));
  gEdsRepository->myProjectHost = nullptr;

  ASSERT_EQ(project.myOutside.size(), 1u);
  EXPECT_EQ(project.myOutside[0], removed);  // nodes keep the very object
  EXPECT_EQ(gEdsRepository->myEdsFiles.IndexOf(removed), -1);
  EXPECT_EQ(Copies(myFolder).size(), accepted.size() - 1);
  EXPECT_FALSE(DYX_FileExists(EdsStoredCopyPath(removed, Wide(myFolder).c_str())));

  DYX_SetLastError(0);
  EXPECT_FALSE(gEdsRepository->RemoveEds(removed));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);

  EdsRepository::Destroy();
  ASSERT_TRUE(EdsRepository::Create());
  EXPECT_EQ(size_t(gEdsRepository->myEdsFiles.myCount), accepted.size() - 1);
  EXPECT_EQ(gEdsRepository->FindDuplicate(removed), nullptr);
}

// A base name whose copy name would pass 255 bytes is stored under its beginning (never cut
// inside a character) and found again after a restart; the record keeps the whole name.
TEST_F(EdsRepositoryTest, ALongBaseNameIsStoredUnderANameThatFitsAndFoundAgain) {
  struct Case {
    const char* what;
    std::string base;
    std::string stored;  // the base name in the copy's name
  };
  std::string two;  // 125 two-byte characters, 250 bytes
  for (int i = 0; i < 125; ++i) two += "\xC3\xA9";
  const std::string emoji = "\xF0\x9F\x98\x80";
  const Case kCases[] = {
      {"250 ASCII characters", std::string(250, 'a'), std::string(241, 'a')},
      {"125 two-byte characters", two, two.substr(0, 240)},
      {"a four-byte character at the cut", std::string(239, 'b') + emoji, std::string(239, 'b')},
  };
  std::string folder = myHome.Path() + "/long";
  mkdir(folder.c_str(), 0700);
  const std::vector<FixtureDescription> fixtures = FixtureDescriptions();
  ASSERT_GE(fixtures.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.what);
    std::string path = WriteFileIn(folder, c.base + ".eds", fixtures[i].myText);
    ASSERT_TRUE(gEdsRepository->ImportEds(Wide(path).c_str())) << std::hex << DYX_GetLastError();
    EdsFile* eds = gEdsRepository->myEdsFiles[gEdsRepository->myEdsFiles.myCount - 1];
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%08X.qeds", eds->myCompressedText.myAdler32);
    std::vector<std::string> copies = Copies(myFolder);
    EXPECT_NE(std::find(copies.begin(), copies.end(), c.stored + suffix), copies.end());

    // After a restart: the description with its whole name, at the same copy.
    EdsRepository reloaded;
    ASSERT_TRUE(reloaded.Load());
    EdsFile* again = reloaded.FindDuplicate(eds);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Narrow(again->myCompressedText.myBaseName.Str()), c.base);
    EXPECT_EQ(Narrow(reloaded.CopyPath(again)), myFolder + "/" + c.stored + suffix);
    EXPECT_FALSE(gEdsRepository->ImportEds(Wide(path).c_str()));
    EXPECT_EQ(DYX_GetLastError(), EDS_ERR_ALREADY_IN_REPOSITORY);
  }
  EXPECT_EQ(Copies(myFolder).size(), std::size(kCases));
}

// A description whose copy cannot be stored (its path would pass 511 characters) is not
// imported: the import fails with the reason and nothing is added or written.
TEST_F(EdsRepositoryTest, ADescriptionWhoseCopyCannotBeStoredIsNotImported) {
  std::string deep = myHome.Path() + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  EdsRepository repository(Wide(deep).c_str());
  ASSERT_TRUE(repository.Load());
  std::string folder = myHome.Path() + "/named";
  mkdir(folder.c_str(), 0700);
  std::string path = WriteFileIn(folder, std::string(120, 'n') + ".eds", FixtureDescriptions()[0].myText);
  std::u16string wide = Wide(path);
  EXPECT_FALSE(repository.ImportEds(wide.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_PATH_TOO_COMPLEX);
  EXPECT_EQ(repository.myEdsFiles.myCount, 0);
  EdsImportResult result;
  const char16_t* paths[] = {wide.c_str()};
  repository.ImportEdsFiles(paths, 1, &result);
  EXPECT_EQ(result.myOutcome, EDS_IMPORT_FAILED);
  EXPECT_EQ(result.myError, RIV_LOC_ERR_PATH_TOO_COMPLEX);
  EXPECT_EQ(repository.myEdsFiles.myCount, 0);
  EXPECT_TRUE(Copies(deep).empty());
}

TEST_F(EdsRepositoryTest, ImportFilesReportsEachOutcome) {
  std::vector<std::string> accepted = ImportFixtures();
  ASSERT_FALSE(accepted.empty());
  EdsRepository::Destroy();
  RemoveTree(myFolder);

  std::string folder = myHome.Path() + "/tool repository";
  std::string missing = myHome.Path() + "/missing.eds";
  std::u16string a = Wide(accepted[0]), b = Wide(missing);
  const char16_t* paths[] = {a.c_str(), a.c_str(), b.c_str()};
  EdsImportResult results[3];
  ASSERT_TRUE(EdsImportFiles(Wide(folder).c_str(), paths, 3, results));
  EXPECT_EQ(results[0].myOutcome, EDS_IMPORT_IMPORTED);
  EXPECT_EQ(results[1].myOutcome, EDS_IMPORT_DUPLICATE);
  EXPECT_EQ(results[1].myError, EDS_ERR_ALREADY_IN_REPOSITORY);
  EXPECT_EQ(results[2].myOutcome, EDS_IMPORT_FAILED);
  EXPECT_EQ(results[2].myError, RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_EQ(gEdsRepository, nullptr);  // the call's own repository is gone again
  EXPECT_EQ(Copies(folder).size(), 1u);
  EXPECT_TRUE(Copies(myFolder).empty());
  ASSERT_TRUE(EdsRepository::Create());  // for TearDown
}

}  // namespace
