// Every way a reply of the manager module can be wrong, injected into the simulator's
// replies: each ends the call with how it went wrong (a malformed reply, the module's error
// with its code, the node's abort with its code, no answer with the link's code), never a
// crash, and the module answers the next call as before. The Line Listener's log commands.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

class ModuleRepliesTest : public ClientTest {
 protected:
  // Node 5's UNSIGNED8 at 0x2001, expected 8 bits.
  ModuleResult ReadByte(uint8_t* value) { return myClient.ReadObjectValue(5, 0x2001, 0, 8, value); }
};

struct ReplyFault {
  const char* myFault;
  ModuleOutcome myOutcome;
  uint32_t myCode;
};

constexpr ModuleOutcome kMalformed = ModuleOutcome::Malformed;

TEST_F(ModuleRepliesTest, EveryWrongReplyToAnUploadSaysHowItWentWrong) {
  const ReplyFault kFaults[] = {
      {"truncate 1", kMalformed, 0},        // no command word
      {"short-error 2", kMalformed, 0},     // an error reply without its code
      {"short-error 3", kMalformed, 0},
      {"short-error 4", kMalformed, 0},     // code 603 without its abort code
      {"short-error 7", kMalformed, 0},
      {"echo 605", kMalformed, 0},          // the echo of another command
      {"echo 0x8000", kMalformed, 0},       // another command's error
      {"truncate 4", kMalformed, 0},        // an upload segment without its header
      {"skip-segment", kMalformed, 0},      // segment number 1 first
      {"more 2", kMalformed, 0},
      {"split 3", kMalformed, 0},           // the first piece is the whole reply
      {"error 6", ModuleOutcome::ModuleError, 6},
      {"error 9", ModuleOutcome::ModuleError, 9},
      {"error 15", ModuleOutcome::ModuleError, 15},
      {"error 600", ModuleOutcome::ModuleError, 600},
      {"error 602", ModuleOutcome::ModuleError, 602},
      {"error 1000", ModuleOutcome::ModuleError, 1000},
      {"abort 0x06020000", ModuleOutcome::NodeAbort, 0x06020000},
      {"abort 0x08000024", ModuleOutcome::NodeAbort, 0x08000024},
      {"abort 0x06090033", ModuleOutcome::NodeAbort, 0x06090033},
      {"abort 0", ModuleOutcome::NodeAbort, 0},
  };
  for (const ReplyFault& f : kFaults) {
    SCOPED_TRACE(f.myFault);
    Control(std::string("fault ") + f.myFault + " command 604");
    uint8_t value = 0;
    ModuleResult result = ReadByte(&value);
    EXPECT_EQ(result.myOutcome, f.myOutcome);
    EXPECT_EQ(result.myCode, f.myCode);
    Control("fault clear");
    // The module is left as good as before: the next read succeeds.
    ASSERT_TRUE(ReadByte(&value).Ok());
    EXPECT_EQ(value, 7);
  }
}

TEST_F(ModuleRepliesTest, WrongRepliesToADownloadAndToTheLogStatusAreMalformed) {
  const uint8_t byte = 3;
  const char* kDownloadFaults[] = {"truncate 1", "split 1", "echo 604", "short-error 5"};
  for (const char* fault : kDownloadFaults) {
    SCOPED_TRACE(fault);
    Control(std::string("fault ") + fault + " command 605");
    EXPECT_EQ(myClient.SdoDownload(5, 0x2001, 0, &byte, 8).myOutcome, kMalformed);
    Control("fault clear");
  }
  ASSERT_TRUE(myClient.StartLineLog(false).Ok());
  Control("fault truncate 2 command 9");
  bool finished = true;
  EXPECT_EQ(myClient.GetLineLogStatus(&finished).myOutcome, kMalformed);
  EXPECT_FALSE(finished);
}

TEST_F(ModuleRepliesTest, NoAnswerKeepsTheLinksCodeAndAClosedConnectionSendsNothing) {
  // The plug-in's own reply time-out ends the wait; the client adds none.
  Control("clock real");
  Control("timeout 50");
  Control("fault no-reply command 604");
  uint8_t value = 0;
  ModuleResult result = ReadByte(&value);
  EXPECT_EQ(result.myOutcome, ModuleOutcome::NoAnswer);
  EXPECT_EQ(result.myCode, 0x10000003u);  // the simulator's time-out
  ASSERT_TRUE(ReadByte(&value).Ok());

  TakeSentRequests();
  myConnection->Close();
  EXPECT_EQ(ReadByte(&value).myOutcome, ModuleOutcome::NotConnected);
  EXPECT_EQ(ModuleClient(nullptr).ReadObjectValue(5, 0x2001, 0, 8, &value).myOutcome, ModuleOutcome::NotConnected);
}

TEST_F(ModuleRepliesTest, AStopSeenBeforeAnExchangeSendsNothing) {
  std::stop_source stop;
  ModuleClient client(myConnection, stop.get_token());
  uint8_t value = 0;
  ASSERT_TRUE(client.ReadObjectValue(5, 0x2001, 0, 8, &value).Ok());
  TakeSentRequests();
  stop.request_stop();
  EXPECT_EQ(client.ReadObjectValue(5, 0x2001, 0, 8, &value).myOutcome, ModuleOutcome::Cancelled);
  EXPECT_TRUE(TakeSentRequests().empty());
}

// ---- Segmented reads ----

// A module that answers every segment with "more" and no data: each segmented read (an
// upload into a fixed or a growing buffer, both identity texts, the log) calls the first
// such segment malformed instead of asking on until its caller gives up. The reads are
// stopped after a deadline, so that a read that never ends fails rather than hangs.
TEST_F(ModuleRepliesTest, AnEmptySegmentThatIsNotTheLastIsMalformedInEveryRead) {
  struct Case {
    const char* myName;
    const char* myFault;
    std::function<ModuleResult(const ModuleClient&)> myRead;
  };
  const Case kCases[] = {
      {"fixed upload", "object 5 0x2001 0",
       [](const ModuleClient& c) {
         uint8_t value = 0;
         return c.ReadObjectValue(5, 0x2001, 0, 8, &value);
       }},
      {"growing upload", "object 5 0x2000 0",
       [](const ModuleClient& c) {
         uint8_t* buffer = nullptr;
         uint32_t bits = 0;
         ModuleResult result = c.SdoUpload(5, 0x2000, 0, &buffer, &bits, 0, true);
         DYX_Free(buffer);
         return result;
       }},
      {"device name", "object 2 0x1008 0",
       [](const ModuleClient& c) {
         ModuleIdentityValue value;
         return c.ReadIdentityField(2, ModuleIdentityDeviceName, &value);
       }},
      {"software version", "object 2 0x100A 0",
       [](const ModuleClient& c) {
         ModuleIdentityValue value;
         return c.ReadIdentityField(2, ModuleIdentitySoftwareVersion, &value);
       }},
      {"log", "command 10",
       [](const ModuleClient& c) {
         uint32_t count = 0;
         uint8_t* buffer = nullptr;
         ModuleResult result = c.ReadLineLog(&count, &buffer);
         DYX_Free(buffer);
         return result;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myName);
    ASSERT_TRUE(myClient.StartLineLog(true).Ok());
    uint8_t value = 0;
    ASSERT_TRUE(ReadByte(&value).Ok());  // something in the log
    Control(std::string("fault empty-segment ") + c.myFault + " times 0");
    TakeSentRequests();
    std::stop_source stop;
    std::thread deadline([&stop] { WaitFor([&stop] { return stop.stop_requested(); }, std::chrono::seconds(10)); stop.request_stop(); });
    ModuleClient client(myConnection, stop.get_token());
    EXPECT_EQ(c.myRead(client).myOutcome, kMalformed);
    stop.request_stop();
    deadline.join();
    EXPECT_EQ(TakeSentRequests().size(), 1u);
    Control("fault clear");
    Control("advance 11000");  // the module forgets the transfer left open
    uint32_t count = 0;
    uint8_t* buffer = nullptr;
    myClient.ReadLineLog(&count, &buffer);  // the recording ends
    DYX_Free(buffer);
  }
}

// ---- Log commands ----

TEST_F(ModuleRepliesTest, ASingleRecordingFinishesAndReadsBackWhole) {
  ASSERT_TRUE(myClient.StartLineLog(false).Ok());
  ModuleResult again = myClient.StartLineLog(true);
  EXPECT_EQ(again.myOutcome, ModuleOutcome::ModuleError);
  EXPECT_EQ(again.myCode, 8u);  // already started
  bool finished = true;
  ASSERT_TRUE(myClient.GetLineLogStatus(&finished).Ok());
  EXPECT_FALSE(finished);
  for (int i = 0; i < 40; ++i) {
    uint8_t value;
    ASSERT_TRUE(ReadByte(&value).Ok());
  }
  Control("advance 6000");  // a single recording runs 5 s
  ASSERT_TRUE(myClient.GetLineLogStatus(&finished).Ok());
  EXPECT_TRUE(finished);

  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  ASSERT_TRUE(myClient.ReadLineLog(&count, &buffer).Ok());
  // At least 40 requests and 40 answers of node 5: 9 bytes of entry header and 8 data bytes
  // each (heartbeats may follow).
  EXPECT_GE(count, 80u * 17u);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(DYX_ReadLe32(buffer + 5), 0x605u);
  DYX_Free(buffer);
}

TEST_F(ModuleRepliesTest, ARepeatedLogCounterIsMalformedAndKeepsTheFirstSegment) {
  ASSERT_TRUE(myClient.StartLineLog(true).Ok());
  for (int i = 0; i < 40; ++i) {  // 1360 bytes: two segments
    uint8_t value;
    ASSERT_TRUE(ReadByte(&value).Ok());
  }
  Control("fault repeat-segment command 10");
  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  EXPECT_EQ(myClient.ReadLineLog(&count, &buffer).myOutcome, kMalformed);
  EXPECT_EQ(count, 1020u);
  EXPECT_NE(buffer, nullptr);
  DYX_Free(buffer);
}

}  // namespace
