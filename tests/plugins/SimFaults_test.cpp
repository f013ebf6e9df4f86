// Fault injection: every kind of wrong reply, applied once to the next matching reply,
// to one command or one object, a number of times or until cleared.
#include "SimModuleTest.h"

namespace {

SimFault Fault(SimFaultKind kind, uint32_t value = 0) {
  SimFault f;
  f.kind = kind;
  f.value = value;
  return f;
}

}  // namespace

TEST_F(SimModuleTest, EachFaultChangesTheNextReplyOnce) {
  nodes.values[{5, 0x1018, 1}] = {0x78, 0x56, 0x34, 0x12};
  const Bytes clean = {0x5C, 0x02, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12};
  struct Case {
    const char* what;
    SimFault fault;
    Bytes reply;
  };
  const Case cases[] = {
      {"module error", Fault(SimFaultKind::ModuleError, 9), {0x5C, 0x82, 0x09, 0x00}},
      {"abort outside the known table", Fault(SimFaultKind::Abort, 0x06090033),
       {0x5C, 0x82, 0x5B, 0x02, 0x33, 0x00, 0x09, 0x06}},
      {"error reply of 3 bytes", Fault(SimFaultKind::ShortError, 3), {0x5C, 0x82, 0x5B}},
      {"abort reply without its whole code", Fault(SimFaultKind::ShortError, 6),
       {0x5C, 0x82, 0x5B, 0x02, 0x00, 0x00}},
      {"segment number skipped", Fault(SimFaultKind::SkipSegment),
       {0x5C, 0x02, 0x01, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}},
      {"more flag 2", Fault(SimFaultKind::More, 2), {0x5C, 0x02, 0x00, 0x00, 0x02, 0x78, 0x56, 0x34, 0x12}},
      {"cut to one byte", Fault(SimFaultKind::Truncate, 1), {0x5C}},
      {"echo of another command", Fault(SimFaultKind::Echo, 605),
       {0x5D, 0x02, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(module.Faults().Add(c.fault));
    EXPECT_EQ(Send(Upload(5, 0x1018, 1)), c.reply);
    EXPECT_EQ(Send(Upload(5, 0x1018, 1)), clean);
  }
}

TEST_F(SimModuleTest, RefusalsLeaveTheCommandUndoneOtherFaultsDoNot) {
  module.Faults().Add(Fault(SimFaultKind::Abort, 0x08000000));
  Send(Download(0, 0, 2, 0x2000, 0, 1, {7}));
  EXPECT_EQ(nodes.downloads, 0);
  module.Faults().Add(Fault(SimFaultKind::NoReply));
  SimReply lost = Exchange(Download(0, 0, 2, 0x2000, 0, 1, {7}));
  EXPECT_TRUE(lost.none);
  EXPECT_EQ(nodes.downloads, 1) << "a lost reply does not undo the write";
}

TEST_F(SimModuleTest, SplitAndNoReplyAreForTheTransport) {
  module.Faults().Add(Fault(SimFaultKind::Split, 3));
  SimReply split = Exchange({0x08, 0x00, 0x00});
  EXPECT_EQ(split.splitAt, 0u) << "a 2-byte reply cannot be split after 3 bytes";
  module.Faults().Add(Fault(SimFaultKind::Split, 1));
  split = Exchange({0x09, 0x00});
  EXPECT_EQ(split.bytes, (Bytes{0x09, 0x00, 0x00}));
  EXPECT_EQ(split.splitAt, 1u);
  EXPECT_EQ(Exchange({0x09, 0x00}).splitAt, 0u);
}

TEST_F(SimModuleTest, RepeatedSegmentWaitsForASecondSegmentAndHoldsTheTransfer) {
  Bytes value = Pattern(2500);
  nodes.values[{6, 0x2000, 0}] = value;
  nodes.values[{6, 0x1000, 0}] = {1, 2, 3, 4};
  module.Faults().Add(Fault(SimFaultKind::RepeatSegment));
  EXPECT_EQ(Send(Upload(6, 0x1000, 0)).size(), 9u) << "a one-segment upload has nothing to repeat";
  Bytes s0 = Send(Upload(6, 0x2000, 0));
  Bytes again = Send(Upload(6, 0x2000, 0));
  EXPECT_EQ(again, s0);
  Bytes s1 = Send(Upload(6, 0x2000, 0));
  EXPECT_EQ(s1[2], 1) << "the transfer resumes where it was";
  EXPECT_EQ(Bytes(s1.begin() + 5, s1.end()), Bytes(value.begin() + 1019, value.begin() + 2038));
}

TEST_F(SimModuleTest, LogReadFaultsChangeTheCounterAndFlag) {
  nodes.values[{4, 0x1000, 0}] = {0, 0, 0, 0};
  Send({0x08, 0x00, 0x01});
  for (int i = 0; i < 300; ++i) Send(Upload(4, 0x1000, 0));  // 3000 bytes: three segments
  module.Faults().Add(Fault(SimFaultKind::RepeatSegment));
  Bytes s0 = Send({0x0A, 0x00});
  EXPECT_EQ(Send({0x0A, 0x00}), s0) << "the second reply repeats counter 0";
  module.Faults().Add(Fault(SimFaultKind::SkipSegment));
  EXPECT_EQ(Send({0x0A, 0x00})[2], 2);
  module.Faults().Add(Fault(SimFaultKind::More, 7));
  EXPECT_EQ(Send({0x0A, 0x00})[3], 7);
}

TEST_F(SimModuleTest, ScopedFaultsWaitForTheirCommandOrObject) {
  nodes.values[{5, 0x1018, 1}] = {1, 0, 0, 0};
  nodes.values[{5, 0x1018, 2}] = {2, 0, 0, 0};
  SimFault byCommand = Fault(SimFaultKind::ModuleError, 11);
  byCommand.scope = SimFaultScope::Command;
  byCommand.command = 607;
  SimFault byObject = Fault(SimFaultKind::Abort, 0x06020000);
  byObject.scope = SimFaultScope::Object;
  byObject.node = 5;
  byObject.index = 0x1018;
  byObject.sub = 2;
  byObject.times = 2;
  module.Faults().Add(byCommand);
  module.Faults().Add(byObject);
  module.SetScanTimeUs(0);
  Send({0x5E, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Send(Upload(5, 0x1018, 1))[1], 0x02) << "another object is untouched";
  EXPECT_EQ(Send({0x5F, 0x02}), (Bytes{0x5F, 0x82, 0x0B, 0x00}));
  EXPECT_EQ(Send({0x5F, 0x02}), (Bytes{0x5F, 0x02, 0x01}));
  EXPECT_EQ(Send(Upload(5, 0x1018, 2))[1], 0x82);
  EXPECT_EQ(Send(Upload(5, 0x1018, 2))[1], 0x82);
  EXPECT_EQ(Send(Upload(5, 0x1018, 2))[1], 0x02) << "used up after two replies";
}

TEST_F(SimModuleTest, FaultWithoutCountLastsUntilCleared) {
  SimFault f = Fault(SimFaultKind::Truncate, 1);
  f.times = 0;
  module.Faults().Add(f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send({0x09, 0x00}).size(), 1u);
  module.Faults().Clear();
  EXPECT_EQ(Send({0x09, 0x00}).size(), 4u);
}

TEST_F(SimModuleTest, ScanRunningHoldsTheScanStatusNotDoneUntilCleared) {
  module.SetScanTimeUs(0);
  SimFault f = Fault(SimFaultKind::ScanRunning);
  f.times = 0;
  module.Faults().Add(f);
  EXPECT_EQ(Send({0x5F, 0x02}), (Bytes{0x5F, 0x82, 0x0B, 0x00})) << "an error reply stays as it is";
  ASSERT_EQ(Send({0x5E, 0x02, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), (Bytes{0x5E, 0x02}));
  for (int i = 0; i < 3; ++i) {
    now += 1'000'000;
    EXPECT_EQ(Send({0x5F, 0x02}), (Bytes{0x5F, 0x02, 0x00})) << "poll " << i;
  }
  module.Faults().Clear();
  EXPECT_EQ(Send({0x5F, 0x02}), (Bytes{0x5F, 0x02, 0x01}));
}
