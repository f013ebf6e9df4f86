// Every way a reply of the manager module can be wrong, injected into the simulator's
// replies: each is a clear error (2 for a malformed reply, the module's code + 97, a mapped
// SDO abort with its code as detail), never a crash; and the plug-in's own failures keep
// their codes.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"
#include "canopen/ApplicationErrorTable.h"
#include "tests/canopen/OnlineTestSupport.h"

namespace {

class ModuleRepliesTest : public SimulatorTest {
 protected:
  // Node 5's UNSIGNED8 at 0x2001, expected 8 bits.
  bool ReadByte(uint8_t* value) {
    uint8_t* buffer = value;
    uint32_t sizeBits = 8;
    return myApp.SdoUpload(5, 0x2001, 0, &buffer, &sizeBits, 8, false);
  }
  std::string LastDetail() { return DYX_ToUtf8(DYX_GetLastErrorText().Text()); }
};

struct ReplyFault {
  const char* myFault;
  uint32_t myError;
  const char* myDetail;
};

TEST_F(ModuleRepliesTest, EveryWrongReplyToAnUploadIsItsOwnClearError) {
  const ReplyFault kFaults[] = {
      {"truncate 1", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},        // no command word
      {"short-error 2", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},     // an error reply without its code
      {"short-error 3", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},
      {"short-error 4", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},     // code 603 without its abort code
      {"short-error 7", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},
      {"echo 605", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},          // the echo of another command
      {"echo 0x8000", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},       // another command's error
      {"truncate 4", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},        // an upload segment without its header
      {"skip-segment", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},      // segment number 1 first
      {"more 2", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},
      {"split 3", APP_ERR_INVALID_HARDWARE_RESPONSE, ""},           // the first piece is the whole reply
      {"error 6", 103, ""},
      {"error 9", 106, ""},                                         // a code without a text of its own
      {"error 15", 112, ""},
      {"error 600", 697, ""},
      {"error 602", 699, ""},
      {"error 1000", 1097, ""},
      {"abort 0x06020000", 711, "06020000"},
      {"abort 0x08000024", 731, "08000024"},
      {"abort 0x06090033", 732, "06090033"},                        // outside the map
      {"abort 0", 732, "00000000"},
  };
  for (const ReplyFault& f : kFaults) {
    SCOPED_TRACE(f.myFault);
    Control(std::string("fault ") + f.myFault + " command 604");
    DYX_SetLastError(0);
    uint8_t value = 0;
    EXPECT_FALSE(ReadByte(&value));
    EXPECT_EQ(DYX_GetLastError(), f.myError);
    EXPECT_EQ(LastDetail(), f.myDetail);
    Control("fault clear");
    // The module is left as good as before: the next read succeeds.
    ASSERT_TRUE(ReadByte(&value)) << std::hex << DYX_GetLastError();
    EXPECT_EQ(value, 7);
  }
}

TEST_F(ModuleRepliesTest, AnAbortReadsAsTheAbortsTextWithItsCode) {
  uint32_t value;
  EXPECT_FALSE(myApp.ReadObjectValue(5, 0x3000, 0, 32, reinterpret_cast<uint8_t*>(&value), false));
  EXPECT_EQ(DYX_GetLastError(), 711u);
  std::string text = Utf8(myApp.GetErrorText(0, nullptr));
  EXPECT_EQ(text, Utf8(DYX_GetText("LOC_ERROR_COP_OBJECT_DOESNT_EXIST")) + " (06020000)");

  EXPECT_FALSE(myApp.ReadObjectValue(5, 0x2005, 0, 8, reinterpret_cast<uint8_t*>(&value), false));
  EXPECT_EQ(DYX_GetLastError(), 709u);  // write-only
  EXPECT_EQ(LastDetail(), "06010001");
}

TEST_F(ModuleRepliesTest, WrongRepliesToADownloadAndToTheLogStatusAreErrorTwo) {
  const uint8_t byte = 3;
  const char* kDownloadFaults[] = {"truncate 1", "split 1", "echo 604", "short-error 5"};
  for (const char* fault : kDownloadFaults) {
    SCOPED_TRACE(fault);
    Control(std::string("fault ") + fault + " command 605");
    EXPECT_FALSE(myApp.SdoDownload(5, 0x2001, 0, &byte, 8, false));
    EXPECT_EQ(DYX_GetLastError(), APP_ERR_INVALID_HARDWARE_RESPONSE);
    Control("fault clear");
  }
  ASSERT_TRUE(myApp.StartLineLog(false));
  Control("fault truncate 2 command 9");
  bool finished = true;
  EXPECT_FALSE(myApp.GetLineLogStatus(&finished));
  EXPECT_EQ(DYX_GetLastError(), APP_ERR_INVALID_HARDWARE_RESPONSE);
  EXPECT_FALSE(finished);
}

TEST_F(ModuleRepliesTest, APluginFailureKeepsThePluginsCode) {
  // The plug-in's own reply time-out ends the wait; the host adds none.
  Control("clock real");
  Control("timeout 50");
  Control("fault no-reply command 604");
  uint8_t value = 0;
  EXPECT_FALSE(ReadByte(&value));
  EXPECT_EQ(DYX_GetLastError(), 0x10000003u);  // the simulator's time-out
  ASSERT_TRUE(ReadByte(&value));

  myApp.Disconnect();
  EXPECT_FALSE(ReadByte(&value));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_CONNECTED);
}

// ---- Log commands ----

// Traffic for the log: n expedited uploads of node 5.
void MakeTraffic(Application& app, int n) {
  for (int i = 0; i < n; ++i) {
    uint8_t value;
    ASSERT_TRUE(ModuleCalls(&app).ReadObjectValue(5, 0x2001, 0, 8, &value));
  }
}

TEST_F(ModuleRepliesTest, ASingleRecordingFinishesAndReadsBackWhole) {
  ASSERT_TRUE(myApp.StartLineLog(false));
  EXPECT_FALSE(myApp.StartLineLog(true));
  EXPECT_EQ(DYX_GetLastError(), 105u);  // already started
  bool finished = true;
  ASSERT_TRUE(myApp.GetLineLogStatus(&finished));
  EXPECT_FALSE(finished);
  MakeTraffic(myApp, 40);
  Control("advance 6000");  // a single recording runs 5 s
  ASSERT_TRUE(myApp.GetLineLogStatus(&finished));
  EXPECT_TRUE(finished);

  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  ASSERT_TRUE(myApp.ReadLineLog(&count, &buffer)) << std::hex << DYX_GetLastError();
  // At least 40 requests and 40 answers of node 5: 9 bytes of entry header and 8 data bytes
  // each (heartbeats may follow).
  EXPECT_GE(count, 80u * 17u);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(DYX_ReadLe32(buffer + 5), 0x605u);
  DYX_Free(buffer);
  EXPECT_EQ(myApp.myBusyCount, 0);
}

TEST_F(ModuleRepliesTest, ARepeatedLogCounterIsErrorTwoAndKeepsTheFirstSegment) {
  ASSERT_TRUE(myApp.StartLineLog(true));
  MakeTraffic(myApp, 40);  // 1360 bytes: two segments
  Control("fault repeat-segment command 10");
  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  EXPECT_FALSE(myApp.ReadLineLog(&count, &buffer));
  EXPECT_EQ(DYX_GetLastError(), APP_ERR_INVALID_HARDWARE_RESPONSE);
  EXPECT_EQ(count, 1020u);
  EXPECT_NE(buffer, nullptr);
  DYX_Free(buffer);
  EXPECT_EQ(myApp.myBusyCount, 0);
}

// ---- Replies the simulator cannot give (the rest are the module client's tests) ----

TEST_F(ScriptedModuleTest, RunningOutOfMemoryDuringALogReadLeavesNoBuffer) {
  uint32_t k = 0;
  ScriptedModule module(&myApp, [&](const std::vector<uint8_t>&) {
    uint32_t n = k++;
    return LogReadReply(uint8_t(n), n < 100, 1020, 1);
  });
  DYX_TestFailAllocationsAfter(1);  // the first 64 KiB, not the second
  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  EXPECT_FALSE(myApp.ReadLineLog(&count, &buffer));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
