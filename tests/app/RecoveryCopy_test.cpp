// Recovery copies in the user's data folder: each write makes a folder of its own, complete
// before it can be seen; a claim takes the oldest copy no other claim holds; what a writer
// killed half-way or a start ended after its answer left goes; a copy that cannot be written
// leaves nothing.
#include "app/TEM_RecoveryCopy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "tests/app/AppTestSupport.h"

namespace fs = std::filesystem;

namespace {

class RecoveryCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    mySavedData = data ? data : "";
    myData = NewTestFolder("recovery");
    setenv("XDG_DATA_HOME", myData.c_str(), 1);
    myFolder = myData + "/Tarvo/ZEK CANopen/Recovery";
  }
  void TearDown() override { setenv("XDG_DATA_HOME", mySavedData.c_str(), 1); }

  // A copy whose project file holds the text.
  static bool WriteCopy(const char16_t* origin, const std::string& project) {
    return TEM_RecoveryCopy::Write(origin, [&project](const char16_t* path) {
      WriteRaw(DYX_ToUtf8(path), std::vector<uint8_t>(project.begin(), project.end()));
      return true;
    });
  }
  static std::string ProjectOf(const TEM_RecoveryCopy& copy) {
    std::vector<uint8_t> bytes = ReadRaw(DYX_ToUtf8(copy.ProjectPath().c_str()));
    return std::string(bytes.begin(), bytes.end());
  }
  // The names in the Recovery folder, hidden ones included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (!fs::is_directory(myFolder)) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(myFolder)) names.push_back(entry.path().filename());
    return names;
  }

  std::string mySavedData;
  std::string myData;
  std::string myFolder;
};

TEST_F(RecoveryCopyTest, EachEndWritesACopyOfItsOwnThatOneClaimAtATimeHolds) {
  // Three ends within the same second: three copies, none over another.
  ASSERT_TRUE(WriteCopy(u"/home/u/first.kvt", "first"));
  ASSERT_TRUE(WriteCopy(u"", "second"));
  ASSERT_TRUE(WriteCopy(u"/home/u/caf\u00e9 third.kvt", "third"));
  EXPECT_EQ(Entries().size(), 3u);
  struct stat st;
  ASSERT_EQ(stat(myFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the user's projects: private

  // Each claim takes the oldest that no other holds.
  TEM_RecoveryCopy a, b, c, d;
  ASSERT_TRUE(a.ClaimOldest());
  ASSERT_TRUE(b.ClaimOldest());
  ASSERT_TRUE(c.ClaimOldest());
  EXPECT_FALSE(d.ClaimOldest());
  EXPECT_EQ(ProjectOf(a), "first");
  EXPECT_EQ(a.Origin(), u"/home/u/first.kvt");
  EXPECT_EQ(ProjectOf(b), "second");
  EXPECT_EQ(b.Origin(), u"");
  EXPECT_EQ(ProjectOf(c), "third");
  EXPECT_EQ(c.Origin(), u"/home/u/caf\u00e9 third.kvt");
  // "yyyy-mm-dd HH:MM:SS"
  std::u16string when = a.EndedAt();
  ASSERT_EQ(when.size(), 19u) << DYX_ToUtf8(when.c_str());
  EXPECT_EQ(when[4], u'-');
  EXPECT_EQ(when[10], u' ');
  EXPECT_EQ(when[13], u':');

  // Answered: gone for every later claim. Let go unanswered: claimed again.
  a.Remove();
  b.Release();
  c.Remove();
  EXPECT_EQ(Entries().size(), 1u);
  ASSERT_TRUE(d.ClaimOldest());
  EXPECT_EQ(ProjectOf(d), "second");
  d.Remove();
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(a.ClaimOldest());
}

TEST_F(RecoveryCopyTest, WhatAWriterKilledHalfWayOrAnEndedAnswerLeftGoesAtTheNextClaim) {
  ASSERT_TRUE(WriteCopy(u"/p/kept.kvt", "kept"));
  // A writer whose process is gone: its hidden folder goes. One of a process alive stays.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  std::string dead = myFolder + "/.writing-" + std::to_string(gone) + "-1";
  std::string alive = myFolder + "/.writing-" + std::to_string(getppid()) + "-1";
  WriteRaw(dead + "/project.kvt", {'x'});
  WriteRaw(alive + "/project.kvt", {'y'});
  // A start removed the project of the copy it answered and was ended before the folder.
  fs::create_directories(myFolder + "/00000000-000000-1");
  WriteRaw(myFolder + "/00000000-000000-1/origin", {'/', 'x'});

  TEM_RecoveryCopy copy;
  ASSERT_TRUE(copy.ClaimOldest());
  EXPECT_EQ(ProjectOf(copy), "kept");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_FALSE(fs::exists(myFolder + "/00000000-000000-1"));
  copy.Remove();
  fs::remove_all(alive);
}

TEST_F(RecoveryCopyTest, ACopyThatCannotBeWrittenLeavesNothingAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> block;
    bool projectWritten;
    uint32_t error;
  };
  const Case kCases[] = {
      {"a file where the product folder would be",
       [this] { WriteRaw(myData + "/Tarvo/ZEK CANopen", {'x'}); }, true, RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY},
      {"a link where the Recovery folder would be",
       [this] {
         fs::create_directories(myData + "/Tarvo/ZEK CANopen");
         fs::create_directories(myData + "/elsewhere");
         fs::create_directory_symlink(myData + "/elsewhere", myFolder);
       },
       true, RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY},
      {"the project cannot be written", [] {}, false, RIV_LOC_ERR_FAILED_TO_WRITE_FILE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(myData);
    fs::create_directories(myData);
    c.block();
    DYX_SetLastError(0);
    bool written = TEM_RecoveryCopy::Write(u"/p/x.kvt", [&c](const char16_t*) {
      if (c.projectWritten) return true;
      DYX_ReportError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
      return false;
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    if (fs::is_directory(myFolder) && !fs::is_symlink(myFolder)) {
      EXPECT_TRUE(Entries().empty());
    }
    if (fs::exists(myData + "/elsewhere")) {
      EXPECT_TRUE(fs::is_empty(myData + "/elsewhere"));
    }
    TEM_RecoveryCopy copy;
    EXPECT_FALSE(copy.ClaimOldest());
  }
}

}  // namespace
