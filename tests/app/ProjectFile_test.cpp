// The project file: the bytes written (header, checksum, scrambling), every older version
// read back, damaged files refused before anything changes, and saves that fail or are
// killed half-way leaving the previous file readable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/WaitFor.h"

extern char** environ;

namespace {

std::u16string Wide(const std::string& text) { return DYX_FromUtf8(text.c_str()); }

// The project's two file members as the object stream frames them.
TestBytes NameValue(const std::u16string& name) { return TestBytes().Wide(name, 32); }
TestBytes ValuesValue(const std::vector<uint32_t>& values) {
  TestBytes bytes;
  bytes.U32(uint32_t(values.size()));
  for (uint32_t v : values) bytes.U32(v);
  return bytes;
}

// The current layout: format number, the class header once, then each member framed.
TestBytes ProjectStream(const std::u16string& name, const std::vector<uint32_t>& values) {
  return TestBytes()
      .U32(1)
      .U16(2)
      .Name("myConfigName")
      .Name("myValues")
      .Framed(NameValue(name))
      .Framed(ValuesValue(values));
}

// The legacy layout of versions 1 and 2: no format number, every member named in front of
// its value.
TestBytes LegacyProjectStream(const std::u16string& name, const std::vector<uint32_t>& values) {
  return TestBytes()
      .U16(2)
      .Name("myConfigName")
      .Framed(NameValue(name))
      .Name("myValues")
      .Framed(ValuesValue(values));
}

// A project file of the version, before scrambling.
std::vector<uint8_t> ProjectFile(uint8_t version, const TestBytes& stream, uint8_t type = 5) {
  TestBytes file;
  file.U8('Q').U8('C').U8(version).U8(type);
  if (version >= 2) file.U32(TestAdler32(stream.myBytes.data(), stream.Size()));
  return file.Raw(stream.myBytes).myBytes;
}

class ProjectFileTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    myApp.RegisterAll();
    myFolder = NewTestFolder("project");
    myPath = myFolder + "/net.kvt";
    myWidePath = Wide(myPath);
  }
  void TearDown() override {
    DYX_TestFailStreamFileWrites(false);
    AppTest::TearDown();
  }

  void SetProject(const char16_t* name, std::vector<uint32_t> values) {
    myApp.myProject.myConfigName.Assign(name);
    myApp.myProject.myValues.Clear();
    for (uint32_t v : values) ASSERT_TRUE(myApp.myProject.myValues.Append(v));
  }
  std::vector<uint32_t> Values() const {
    return std::vector<uint32_t>(myApp.myProject.myValues.begin(), myApp.myProject.myValues.end());
  }

  TestApplication myApp;
  std::string myFolder;
  std::string myPath;
  std::u16string myWidePath;
};

TEST_F(ProjectFileTest, WrittenFileIsTheScrambledHeaderChecksumAndObjectStream) {
  SetProject(u"Net A", {1, 0x1234});
  myApp.myProject.mySelected = true;  // snapshots only: not in the file
  ASSERT_TRUE(myApp.WriteProjectFile(myWidePath.c_str()));

  std::vector<uint8_t> expected = ProjectFile(3, ProjectStream(u"Net A", {1, 0x1234}));
  std::vector<uint8_t> raw = ReadRaw(myPath);
  EXPECT_EQ(raw, Scrambled(expected));
  // The checksum of this content, pinned: a change of the layout shows here.
  EXPECT_EQ(DYX_ReadLe32(expected.data() + 4), 0x999C0A48u);
  EXPECT_FALSE(myApp.HasUnsavedChanges());
}

TEST_F(ProjectFileTest, EveryVersionReadsBackAndSavingWritesVersion3) {
  struct Case {
    uint8_t myVersion;
    bool myLegacyStream;
  };
  const Case cases[] = {{1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.myVersion));
    SetProject(u"old", {9});
    TestBytes stream = c.myLegacyStream ? LegacyProjectStream(u"Line 2", {5, 6, 7}) : ProjectStream(u"Line 2", {5, 6, 7});
    WriteRaw(myPath, Scrambled(ProjectFile(c.myVersion, stream)));

    ASSERT_TRUE(myApp.ReadProjectFile(myWidePath.c_str()));
    EXPECT_EQ(std::u16string(myApp.myProject.myConfigName.myText), u"Line 2");
    EXPECT_EQ(Values(), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_FALSE(myApp.HasUnsavedChanges());
    EXPECT_EQ(myApp.myUndo.myCount, 1u);  // the file's content is the first snapshot

    ASSERT_TRUE(myApp.WriteProjectFile(myWidePath.c_str()));
    std::vector<uint8_t> written = Scrambled(ReadRaw(myPath));
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(written[2], 3);
  }
}

TEST_F(ProjectFileTest, DamagedFileIsRefusedBeforeProjectOrFileChanges) {
  std::vector<uint8_t> good = ProjectFile(3, ProjectStream(u"Good", {1, 2}));
  std::vector<DamagedFile> cases = HeaderDamages(good, 0, 4, 20);
  cases.push_back({"last byte cut off", good, RIV_LOC_ERR_CFG_CHECKSUM_FAILED});
  cases.back().myFile.pop_back();
  cases.push_back({"three bytes", {'Q', 'C', 3}, RIV_LOC_ERR_FILE_EOF});
  cases.push_back({"checksum cut off", {'Q', 'C', 3, 5, 1, 0}, RIV_LOC_ERR_FILE_EOF});

  for (const DamagedFile& c : cases) {
    SCOPED_TRACE(c.myWhat);
    SetProject(u"Mine", {42});
    int32_t clears = myApp.myProject.myClears;
    std::vector<uint8_t> onDisk = Scrambled(c.myFile);
    WriteRaw(myPath, onDisk);
    DYX_SetLastError(0);

    EXPECT_FALSE(myApp.ReadProjectFile(myWidePath.c_str()));
    EXPECT_EQ(DYX_GetLastError(), c.myCode);
    EXPECT_EQ(myApp.myProject.myClears, clears);
    EXPECT_EQ(std::u16string(myApp.myProject.myConfigName.myText), u"Mine");
    EXPECT_EQ(Values(), std::vector<uint32_t>{42});
    EXPECT_EQ(ReadRaw(myPath), onDisk);
  }
}

TEST_F(ProjectFileTest, DamagedObjectStreamLeavesAnEmptyProject) {
  // The checksum holds, but the member count promises more than the stream has.
  TestBytes stream = TestBytes().U32(1).U16(40).Name("myConfigName");
  WriteRaw(myPath, Scrambled(ProjectFile(3, stream)));
  SetProject(u"Mine", {42});
  EXPECT_FALSE(myApp.ReadProjectFile(myWidePath.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
  EXPECT_TRUE(myApp.myProject.myValues.Count() == 0);
  EXPECT_FALSE(myApp.myProject.myLastKeepIdentity);
}

TEST_F(ProjectFileTest, FullDiskKeepsThePreviousFileAndTheChangesUnsaved) {
  SetProject(u"First", {1});
  ASSERT_TRUE(myApp.WriteProjectFile(myWidePath.c_str()));
  std::vector<uint8_t> first = ReadRaw(myPath);

  SetProject(u"Second", {2, 3});
  ASSERT_TRUE(myApp.HasUnsavedChanges());
  DYX_TestFailStreamFileWrites(true);
  EXPECT_FALSE(myApp.WriteProjectFile(myWidePath.c_str()));
  DYX_TestFailStreamFileWrites(false);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_WRITE_FILE);

  // The old file is whole, nothing else lies beside it, and the change still asks to be saved.
  EXPECT_EQ(ReadRaw(myPath), first);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(myFolder), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(myApp.HasUnsavedChanges());
  SetProject(u"x", {});
  ASSERT_TRUE(myApp.ReadProjectFile(myWidePath.c_str()));
  EXPECT_EQ(std::u16string(myApp.myProject.myConfigName.myText), u"First");
}

// A process that saves one of two projects in turn, as fast as it can, until it is killed.
TEST_F(ProjectFileTest, DISABLED_SaveLoopUntilKilled) {
  const char* target = std::getenv("ZEK_TEST_SAVE_TARGET");
  if (!target) GTEST_SKIP() << "ZEK_TEST_SAVE_TARGET names the file to save";
  std::u16string path = Wide(target);
  std::vector<uint32_t> big(20000, 0xA5A5A5A5);
  for (uint32_t round = 0;; ++round) {
    if (round % 2)
      SetProject(u"Odd", big);
    else
      SetProject(u"Even", {round});
    myApp.WriteProjectFile(path.c_str());
  }
}

TEST_F(ProjectFileTest, KillDuringSavesLeavesAReadableFile) {
  SetProject(u"Start", {1});
  ASSERT_TRUE(myApp.WriteProjectFile(myWidePath.c_str()));
  std::string filter = "--gtest_filter=ProjectFileTest.DISABLED_SaveLoopUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  setenv("ZEK_TEST_SAVE_TARGET", myPath.c_str(), 1);
  setenv("ZEK_TEST_FOLDER_PARENT", myFolder.c_str(), 1);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int kill = 0; kill < 5; ++kill) {
    SCOPED_TRACE(kill);
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    struct stat before {};
    ASSERT_EQ(stat(myPath.c_str(), &before), 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, environ), 0);
    // Once the child has put a saved file in place (a new file, however slowly it started),
    // a while longer that varies per round, so that the kill meets the saves at many points.
    const bool saved = WaitFor([&] {
      struct stat now {};
      return stat(myPath.c_str(), &now) == 0 && now.st_ino != before.st_ino;
    });
    if (saved) std::this_thread::sleep_for(std::chrono::milliseconds(37 * kill));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(saved) << "the child saved nothing";

    SetProject(u"x", {});
    ASSERT_TRUE(myApp.ReadProjectFile(myWidePath.c_str())) << DYX_GetLastError();
    std::u16string name(myApp.myProject.myConfigName.myText);
    EXPECT_TRUE(name == u"Start" || name == u"Odd" || name == u"Even");
  }
  posix_spawn_file_actions_destroy(&quiet);
  unsetenv("ZEK_TEST_SAVE_TARGET");
  unsetenv("ZEK_TEST_FOLDER_PARENT");
}

}  // namespace
