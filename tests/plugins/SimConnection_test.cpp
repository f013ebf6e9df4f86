// The transport: latency, the reply time-out, deliveries in parts, stale replies, buffer
// and handle checks, and opening with its network.
#include "SimConnectionTest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/core/NamedPipe.h"

// The clock is manual, so time passes only through "advance". A poll before the reply is due
// succeeds with no bytes; a poll with no request outstanding fails. The two outcomes must stay
// distinct, since a caller goes on polling after the first.
TEST_F(SimConnectionTest, ReplyComesWholeAfterTheLatency) {
  ASSERT_TRUE(connection.Control("latency 5"));
  ASSERT_TRUE(Send({0x08, 0x00, 0x00}));
  Bytes got;
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty()) << "in flight";
  ASSERT_TRUE(connection.Control("advance 4"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(connection.Control("advance 1"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got, (Bytes{0x08, 0x00}));
  EXPECT_FALSE(Poll(&got)) << "one reply per request";
  EXPECT_EQ(error, kSimErrFailedReceive);
}

TEST_F(SimConnectionTest, MicrosecondLatencyTakesThePlaceOfTheSettingUntilTheSettingIsSetAgain) {
  ASSERT_TRUE(connection.Control("latency 5"));
  // 1,500 us lies between two whole milliseconds of the manual clock: the reply is still due after
  // the first advance and there after the second. The 5 ms set before would have held it back at
  // both.
  ASSERT_TRUE(connection.Control("latency-us 1500"));
  ASSERT_TRUE(Send({0x08, 0x00, 0x00}));
  Bytes got;
  ASSERT_TRUE(connection.Control("advance 1"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty()) << "in flight at 1,000 us";
  ASSERT_TRUE(connection.Control("advance 1"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got, (Bytes{0x08, 0x00}));
  // Setting the millisecond latency again is what ends the microsecond one. Had 1,500 us stayed in
  // force, the reply would have come within the 2 ms advanced below.
  ASSERT_TRUE(connection.Control("latency 3"));
  ASSERT_TRUE(Send({0x08, 0x00, 0x00}));
  ASSERT_TRUE(connection.Control("advance 2"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty()) << "the setting's 3 ms again";
}

TEST_F(SimConnectionTest, BusLatencyIsTheTimeOfTheExchangesOwnFrames) {
  // Each access of the fake network puts 1,500 bits on the bus: at 1 Mbit/s an upload's
  // reply comes after 1.5 ms; a scan command puts nothing on the bus and comes at once.
  fake->values[{5, 0x1000, 0}] = {1, 2, 3, 4};
  // Far longer than the bus time, so a reply after 2 ms shows that the setting is not in use.
  ASSERT_TRUE(connection.Control("latency 50"));
  ASSERT_TRUE(connection.Control("latency-bus 1000000"));
  ASSERT_TRUE(Send({0x5C, 0x02, 5, 0x00, 0x10, 0}));
  Bytes got;
  ASSERT_TRUE(connection.Control("advance 1"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty()) << "in flight at 1,000 us";
  ASSERT_TRUE(connection.Control("advance 1"));
  ASSERT_TRUE(Poll(&got));
  // Five bytes come before the data in an upload's reply, and the object holds four: 5 + 4 = 9.
  EXPECT_EQ(got.size(), 9u);
  ASSERT_TRUE(Send({0x5F, 0x02}));
  ASSERT_TRUE(Poll(&got));
  EXPECT_FALSE(got.empty()) << "no frame, no wait";
  uint64_t bits = 0;
  ASSERT_TRUE(connection.Query("bus-bits", &bits));
  // The count is still that of the one upload, so the scan command added nothing to it.
  EXPECT_EQ(bits, SimFakeNodes::kFrameBits);
  EXPECT_FALSE(connection.Query("bus-time", &bits));
  // A bit rate of 0 turns the bus timing off. At 1 Mbit/s this same upload would have been
  // answered within the 2 ms below.
  ASSERT_TRUE(connection.Control("latency-bus 0"));
  ASSERT_TRUE(Send({0x5C, 0x02, 5, 0x00, 0x10, 0}));
  ASSERT_TRUE(connection.Control("advance 2"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty()) << "the setting's 50 ms again";
}

// The limit itself counts as too late: at 2,999 ms the poll still succeeds with nothing, at 3,000
// ms it fails. The time-out also ends the request, so the next poll gives a different error.
TEST_F(SimConnectionTest, NoReplyFailsAtTheTimeOut) {
  ASSERT_TRUE(connection.Control("timeout 3000"));
  ASSERT_TRUE(connection.Control("fault no-reply"));
  ASSERT_TRUE(Send({0x09, 0x00}));
  Bytes got;
  ASSERT_TRUE(connection.Control("advance 2999"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(connection.Control("advance 1"));
  EXPECT_FALSE(Poll(&got));
  EXPECT_EQ(error, kSimErrTimeout);
  EXPECT_FALSE(Poll(&got));
  EXPECT_EQ(error, kSimErrFailedReceive) << "nothing is outstanding after a time-out";
}

TEST_F(SimConnectionTest, ReplySlowerThanTheTimeOutIsATimeOut) {
  ASSERT_TRUE(connection.Control("latency 200"));
  ASSERT_TRUE(connection.Control("timeout 100"));
  ASSERT_TRUE(Send({0x09, 0x00}));
  // One jump passes both the time-out at 100 ms and the arrival at 200 ms before anyone polls. The
  // time-out must win, or the outcome would depend on how often the caller polls.
  ASSERT_TRUE(connection.Control("advance 250"));
  Bytes got;
  EXPECT_FALSE(Poll(&got));
  EXPECT_EQ(error, kSimErrTimeout);
}

TEST_F(SimConnectionTest, SplitReplyComesInTwoDeliveries) {
  ASSERT_TRUE(connection.Control("latency 0"));
  // The number is the length of the first delivery: of the four bytes 09 80 0B 00, one comes first
  // and the other three with the next poll.
  ASSERT_TRUE(connection.Control("fault split 1"));
  ASSERT_TRUE(Send({0x09, 0x00}));
  Bytes got;
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got, (Bytes{0x09}));
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got, (Bytes{0x80, 0x0B, 0x00}));
}

TEST_F(SimConnectionTest, SendDropsTheUnreadReplyOfTheRequestBefore) {
  ASSERT_TRUE(connection.Control("latency 0"));
  // Two of the four bytes are read below, so 0B 00 is still waiting when the next request goes
  // out. Delivered late, it would be taken for the start of the new reply.
  ASSERT_TRUE(connection.Control("fault split 2"));
  ASSERT_TRUE(Send({0x09, 0x00}));
  Bytes got;
  ASSERT_TRUE(Poll(&got));
  ASSERT_TRUE(Send({0x08, 0x00, 0x00}));
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got, (Bytes{0x08, 0x00})) << "no rest of the earlier reply";
  // Here the earlier reply is wholly unread. The four bytes that follow in one poll also show that
  // the split no longer applies.
  ASSERT_TRUE(Send({0x09, 0x00}));
  ASSERT_TRUE(Send({0x60, 0x02}));
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got, (Bytes{0x60, 0x82, 0x0B, 0x00}));
}

TEST_F(SimConnectionTest, ReplyLargerThanTheBufferFails) {
  ASSERT_TRUE(connection.Control("latency 0"));
  ASSERT_TRUE(Send({0x09, 0x00}));
  Bytes got;
  // The reply has four bytes. With room for three the call fails and delivers no shortened reply,
  // which a caller couldn't tell from a whole one.
  EXPECT_FALSE(Poll(&got, 3));
  EXPECT_EQ(error, kSimErrReplyTooLong);
}

TEST_F(SimConnectionTest, BadCallsFailWithTheirErrors) {
  uint8_t byte = 0;
  uint32_t count = 1;
  Bytes big(65537);
  struct Case {
    const char* what;
    std::function<bool()> call;
    uint32_t error;
  };
  // The order matters, as all cases share one connection: "close" must come after those that need
  // it open and before the two that need it closed. Close itself reports nothing, so its entry
  // returns false by hand and expects the error left by the case before it.
  const Case cases[] = {
      {"send without bytes", [&] { return connection.Send(handle, &byte, 0, &error); }, kSimErrFailedSend},
      {"send of null", [&] { return connection.Send(handle, nullptr, 4, &error); }, kSimErrFailedSend},
      {"send of 65537 bytes", [&] { return connection.Send(handle, big.data(), 65537, &error); }, kSimErrFailedSend},
      {"send to another handle", [&] { return connection.Send(handle + 1, &byte, 1, &error); }, kSimErrNotConnected},
      {"receive without a request", [&] { return connection.Receive(handle, &byte, &count, &error); },
       kSimErrFailedReceive},
      {"receive without a count", [&] { return connection.Receive(handle, &byte, nullptr, &error); },
       kSimErrFailedReceive},
      {"close", [&] { connection.Close(handle); return false; }, kSimErrFailedReceive},
      {"send after close", [&] { return connection.Send(handle, &byte, 1, &error); }, kSimErrNotConnected},
      {"receive after close", [&] { return connection.Receive(handle, &byte, &count, &error); }, kSimErrNotConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(error, c.error);
  }
}

// A second Open is refused with handle 0 and leaves the first connection open. After a close the
// new handle differs from the old one, so a caller still holding the old one can be told apart.
TEST_F(SimConnectionTest, OneConnectionAtATimeWithANewHandleEachTime) {
  EXPECT_EQ(connection.Open(&error), 0u);
  EXPECT_EQ(error, kSimErrAlreadyOpen);
  connection.Close(handle);
  uint32_t second = connection.Open(&error);
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, handle);
}

TEST_F(SimConnectionTest, NetworkStaysLoadedAcrossReconnects) {
  SimFakeNodes* first = fake;
  connection.Close(handle);
  ASSERT_NE(connection.Open(&error), 0u);
  // Only the factory sets this pointer, so finding it unchanged stands for the network not having
  // been loaded again.
  EXPECT_EQ(fake, first);
  EXPECT_EQ(loadedPath, "/opt/zek/Simulator/Network.ini") << "the default network";
}

TEST_F(SimConnectionTest, NetworkFileIsTheTestsThenTheUsersThenTheDefault) {
  connection.Close(handle);
  SimSettings s = connection.GetSettings();
  s.networkFile = "mine/Plant.ini";
  connection.SetSettings(s);
  // The assignment keeps the fixture's handle current, so that the Close further down reaches the
  // connection opened here.
  ASSERT_NE(handle = connection.Open(&error), 0u);
  EXPECT_EQ(loadedPath, "/opt/zek/mine/Plant.ini") << "relative to the program folder";
  connection.Close(handle);
  // The user's file is still set, so this load shows the variable outranking it. An absolute path
  // is used as it is, without the program folder in front.
  setenv("ZEK_SIM_NETWORK", "/tmp/test-net.ini", 1);
  ASSERT_NE(handle = connection.Open(&error), 0u);
  // The environment belongs to the whole process: left set, the variable would choose the network
  // of later tests too.
  unsetenv("ZEK_SIM_NETWORK");
  EXPECT_EQ(loadedPath, "/tmp/test-net.ini");
}

TEST_F(SimConnectionTest, NetworkThatDoesNotLoadRefusesTheConnection) {
  connection.Close(handle);
  SimSettings s = connection.GetSettings();
  s.bootTimeMs = 500;  // a new boot time reloads the network
  connection.SetSettings(s);
  // Set only now, because SetUp had to open a connection first. The factory reads it at the next
  // load, which the changed boot time brings about.
  factoryError = kSimErrNetworkInvalid;
  EXPECT_EQ(connection.Open(&error), 0u);
  EXPECT_EQ(error, kSimErrNetworkInvalid);
  EXPECT_EQ(connection.NetworkProblem(), "no such file");
}

TEST_F(SimConnectionTest, ControlRefusesMalformedCommands) {
  // Several entries sit just past a width: 65536 needs 17 bits, 0x10000 likewise, 0x1FFFFFFFF
  // needs 33, and node 128 is one above the highest CANopen id. Others leave out a field or add
  // one too many.
  const char* refused[] = {
      "",
      "   ",
      "clock sideways",
      "advance",
      "advance 0x",
      "advance 600001",
      "timeout 0",
      "latency -1",
      "fault",
      "fault sparkle",
      "fault error",
      "fault error 65536",
      "fault short-error 8",
      "fault abort 0x1FFFFFFFF",
      "fault no-reply object 128 0x1000 0",
      "fault no-reply object 5 0x1000",
      "fault no-reply times",
      "fault no-reply command 0x10000",
      "fault no-reply extra",
      "fault scan-running 1",
      "frobnicate 5",
      "a b c d e f g h i j k l m n o p q",
  };
  for (const char* c : refused) EXPECT_FALSE(connection.Control(c)) << c;
  EXPECT_FALSE(connection.Control(std::string(5000, 'a')));
  // The space ends the hex escape, so the string holds a control byte with value 1 inside an
  // otherwise well-formed command.
  EXPECT_FALSE(connection.Control(std::string("latency\x01 5")));
  // Numbers may be decimal or hex: 604 is 0x025C, the 5C 02 that opens the upload requests above,
  // low byte first. A count of 0 is accepted after "times", while the word without a number is
  // refused.
  const char* accepted[] = {
      "fault abort 0x06090033 object 5 0x1018 1 times 2",
      "fault skip-segment command 604",
      "fault echo 0x025D times 0",
      "fault scan-running times 0",
      "fault clear",
      "clock real",
      "latency 0",
      "expiry 100",
      "logtime 1000",
  };
  for (const char* c : accepted) EXPECT_TRUE(connection.Control(c)) << c;
}

TEST_F(SimConnectionTest, DebugLogRecordsEveryExchange) {
  // An array, not a pointer to a literal, since mkdtemp writes the chosen name over the X's.
  char dir[] = "/tmp/zek-sim-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/_comlog.txt";
  connection.SetDebugLog(6, path.c_str());
  ASSERT_TRUE(connection.Control("latency 0"));
  ASSERT_TRUE(Send({0x08, 0x00, 0x00}));
  Bytes got;
  ASSERT_TRUE(Poll(&got));
  // Logging ends before the file is read, so its text can't change under the reader.
  connection.SetDebugLog(0, nullptr);
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[256] = {};
  size_t n = fread(text, 1, sizeof(text) - 1, f);
  fclose(f);
  std::string log(text, n);
  // Searched for, not compared whole, so whatever stands before these words on their line doesn't
  // matter.
  EXPECT_NE(log.find("send 08 00 00\n"), std::string::npos) << log;
  EXPECT_NE(log.find("receive 08 00\n"), std::string::npos) << log;
  remove(path.c_str());
  rmdir(dir);
}

// The log's path taken by a named pipe (a reader that never comes would keep the program
// from starting) or a folder: the log is refused at once and says why, the pipe or folder
// stays, and the exchanges go on without a log.
TEST_F(SimConnectionTest, DebugLogRefusesAFileThatIsNotRegularWithoutWaiting) {
  char dir[] = "/tmp/zek-sim-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/_comlog.txt";
  for (const namedpipe::SpecialFile& special : namedpipe::kSpecialFiles) {
    SCOPED_TRACE(special.what);
    ASSERT_TRUE(special.make(path));
    // Starts as true so that the false checked below must come from SetDebugLog having run and
    // refused.
    bool logging = true;
    std::string problem;
    EXPECT_FALSE(namedpipe::WaitedOnPipe(path, [&] { logging = connection.SetDebugLog(6, path.c_str(), &problem); }))
        << "waited for a reader";
    EXPECT_FALSE(logging);
    EXPECT_EQ(problem, path + " is not a regular file");
    EXPECT_TRUE(special.is(path));
    ASSERT_TRUE(connection.Control("latency 0"));
    ASSERT_TRUE(Send({0x08, 0x00, 0x00}));
    Bytes got;
    ASSERT_TRUE(Poll(&got));
    EXPECT_FALSE(got.empty());
    // Clears the path for the next kind of special file; remove_all takes a folder as well as a
    // pipe.
    std::filesystem::remove_all(path);
  }
  std::filesystem::remove_all(dir);
}
