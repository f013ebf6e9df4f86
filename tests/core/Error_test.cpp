// The last error, quiet scopes and the logger with its sinks.
#include "core/DYX_Error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <thread>
#include <vector>

#include "core/DYX_String.h"

namespace {

struct RecordingSink : DYX_LogSink {
  explicit RecordingSink(int32_t threshold, std::vector<std::string>* lines) : DYX_LogSink(threshold), myLines(lines) {}
  void WriteWide(const char16_t* line) override { myLines->push_back(DYX_ToUtf8(line)); }
  void WriteAscii(const char* line) override { myLines->push_back(line); }
  std::vector<std::string>* myLines;
};

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override {
    delete DYX_ErrorLogger;
    DYX_ErrorLogger = nullptr;
  }
};

TEST_F(ErrorTest, ReportRecordsTheCodeAndEmptiesTheDetail) {
  DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"a.kvt", true);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_TRUE(DYX_GetLastErrorText() == u"a.kvt");
  DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  EXPECT_TRUE(DYX_GetLastErrorText().IsEmpty());
}

TEST_F(ErrorTest, FileErrorKeepsTheFirst255CharactersOfTheName) {
  std::u16string name(300, u'n');
  DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, name.c_str(), false);
  EXPECT_EQ(DYX_GetLastErrorText().Length(), 255);
}

TEST_F(ErrorTest, NestedQuietScopesMuteReportsUntilTheOutermostEnds) {
  DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, u"kept", false);
  {
    DYX_QuietScope outer;
    {
      DYX_QuietScope inner;
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    }
    EXPECT_TRUE(DYX_IsQuiet());
    DYX_SetFileError(RIV_LOC_ERR_INTERNAL, u"x", true);
    DYX_RecordError(RIV_LOC_ERR_INTERNAL);
  }
  EXPECT_FALSE(DYX_IsQuiet());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  EXPECT_TRUE(DYX_GetLastErrorText() == u"kept");
}

// Each thread reads its own last failure; the process-wide copy holds the latest of all.
TEST_F(ErrorTest, EveryThreadReadsItsOwnLastErrorAndTheProcessTheLatest) {
  DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, u"gui.kvt", false);
  uint32_t workerSaw = 0;
  std::thread worker([&] {
    DYX_ReportError(RIV_LOC_ERR_COMM_TIMEOUT);
    workerSaw = DYX_GetLastError();
  });
  worker.join();
  EXPECT_EQ(workerSaw, RIV_LOC_ERR_COMM_TIMEOUT);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  EXPECT_TRUE(DYX_GetLastErrorText() == u"gui.kvt");
  EXPECT_EQ(DYX_GetProcessLastError(), RIV_LOC_ERR_COMM_TIMEOUT);
  EXPECT_TRUE(DYX_GetProcessLastErrorText().IsEmpty());
}

// A quiet scope mutes its own thread only: a worker's real failure stays visible.
TEST_F(ErrorTest, QuietScopeMutesOnlyItsOwnThread) {
  DYX_QuietScope quiet;
  bool workerQuiet = true;
  uint32_t workerSaw = 0;
  std::thread worker([&] {
    workerQuiet = DYX_IsQuiet();
    DYX_ReportError(RIV_LOC_ERR_COMM_FAILED_SEND);
    workerSaw = DYX_GetLastError();
  });
  worker.join();
  EXPECT_FALSE(workerQuiet);
  EXPECT_EQ(workerSaw, RIV_LOC_ERR_COMM_FAILED_SEND);
  EXPECT_EQ(DYX_GetProcessLastError(), RIV_LOC_ERR_COMM_FAILED_SEND);
  DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(ErrorTest, EightBitFileNamesAreDecodedAsUtf8) {
  DYX_SetFileErrorA(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, "/home/j\xC3\xBCrgen/Stra\xC3\x9F" "e.kvt", false);
  EXPECT_TRUE(DYX_GetLastErrorText() == u"/home/j\u00FCrgen/Stra\u00DFe.kvt");
}

TEST_F(ErrorTest, SinksReceiveLinesAtOrAboveTheirThreshold) {
  std::vector<std::string> high, low;
  DYX_ErrorLogger = new DYX_Logger;
  DYX_ErrorLogger->AddSink(new RecordingSink(4, &high));
  DYX_ErrorLogger->AddSink(new RecordingSink(3, &low));
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, u"f.eds", true);
  DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);  // record-only: no line
  EXPECT_TRUE(high.empty());
  EXPECT_EQ(low, (std::vector<std::string>{"ERROR: 80000001\n", "ERROR: 80000004 (f.eds)\n"}));
}

TEST_F(ErrorTest, AnOverlongLogLineIsDroppedAndReported) {
  std::vector<std::string> lines;
  DYX_ErrorLogger = new DYX_Logger;
  DYX_ErrorLogger->AddSink(new RecordingSink(0, &lines));
  std::string fits(4094, 'a'), tooLong(4095, 'a');
  DYX_Log(DYX_ErrorLogger, 3, "%s", fits.c_str());
  DYX_Log(DYX_ErrorLogger, 3, "%s", tooLong.c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 4095u);
  EXPECT_EQ(lines[1], "ERROR: 80000006\n");
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
}

// What a scope's own calls record is forgotten at its end: the failure before it stays whole,
// the system's reason and the log line of the file error included.
TEST_F(ErrorTest, TheKeeperRestoresTheLastErrorWithItsReason) {
  std::vector<std::string> lines;
  DYX_ErrorLogger = new DYX_Logger;
  DYX_ErrorLogger->AddSink(new RecordingSink(0, &lines));
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"/ro/a.kvt", EACCES, true);
  {
    DYX_LastErrorKeeper keep;
    DYX_SetFileError(RIV_LOC_ERR_NOT_FOUND, u"other", false);
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    EXPECT_EQ(DYX_GetLastSystemError(), 0);
  }
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_TRUE(DYX_GetLastErrorText() == u"/ro/a.kvt");
  EXPECT_EQ(DYX_GetLastSystemError(), EACCES);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ERROR: 80000009 (/ro/a.kvt: Permission denied)\n");
}

TEST_F(ErrorTest, FrameworkKeysFollowTheirCodes) {
  EXPECT_STREQ(DYX_FrameworkErrorKey(0x80000000u), "RIV_LOC_ERR_NOT_IMPLEMENTED");
  EXPECT_STREQ(DYX_FrameworkErrorKey(0x80000019u), "RIV_LOC_ERR_CSV_INVALID_INDEX");
  EXPECT_EQ(DYX_FrameworkErrorKey(0x8000001Au), nullptr);
  EXPECT_EQ(DYX_FrameworkErrorKey(0x10000000u), nullptr);
}

}  // namespace
