// The manager's concise DCFs in 0x1F22: refused when malformed, applied to the slave when
// the manager starts it at its boot-up.
#include "SimNetworkTest.h"

namespace {

// A concise DCF from entries of index, sub-index and data.
Bytes Dcf(std::initializer_list<std::tuple<uint16_t, uint8_t, Bytes>> entries) {
  Bytes b = {static_cast<uint8_t>(entries.size()), 0, 0, 0};
  for (const auto& [index, sub, data] : entries) {
    b.push_back(static_cast<uint8_t>(index));
    b.push_back(static_cast<uint8_t>(index >> 8));
    b.push_back(sub);
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

}  // namespace

TEST_F(SimNetworkTest, MalformedConciseDcfIsRefused) {
  Bytes good = Dcf({{0x2000, 0, {0xF4, 0x01}}});
  Bytes countTooHigh = good;
  countTooHigh[0] = 2;
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes dataPastEnd = good;
  dataPastEnd[7] = 3;
  const Bytes refused[] = {{1, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, countTooHigh, trailing, dataPastEnd,
                           {1, 0, 0, 0, 0, 0x20, 0}};
  for (const Bytes& dcf : refused) EXPECT_EQ(Write(1, 0x1F22, 5, dcf), 0x06090030u);
  EXPECT_EQ(Write(1, 0x1F22, 5, good), 0u);
  EXPECT_EQ(Write(1, 0x1F22, 5, {0, 0, 0, 0}), 0u) << "no entries";
  EXPECT_EQ(Write(1, 0x1F22, 5, {}), 0u) << "no DCF at all";
}

TEST_F(SimNetworkTest, UnsavedConciseDcfIsGoneAfterTheManagersReset) {
  ASSERT_EQ(Write(1, 0x1F22, 5, Dcf({{0x2000, 0, {0xF4, 0x01}}})), 0u);
  ASSERT_EQ(Nmt(1, 6), 0u);
  Advance(800);  // the manager's boot, then node 5's after the reset of its communication
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(100));
}

TEST_F(SimNetworkTest, ConciseDcfIsAppliedWhenTheManagerStartsTheSlave) {
  ASSERT_EQ(Write(1, 0x1F22, 5, Dcf({{0x2000, 0, {0xF4, 0x01}}, {0x2003, 0, {'n', 'e', 'w'}}})), 0u);
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(100)) << "held by the manager, not yet applied";
  ASSERT_EQ(Write(1, 0x1010, 1, {'s', 'a', 'v', 'e'}), 0u);  // or its reset forgets it
  ASSERT_EQ(Nmt(1, 6), 0u);                                  // the manager resets itself
  // Node 5 runs: once up (300 ms), the manager resets its communication, and configures and
  // starts it at its boot-up (500 ms later).
  Advance(300);
  EXPECT_EQ(State(5), SimNmtState::Booting);
  Advance(500);
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(500));
  EXPECT_EQ(Value(5, 0x2003, 0), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(State(5), SimNmtState::Operational);
}

TEST_F(SimNetworkTest, SlaveBootingAfterItsManagerIsConfiguredThen) {
  ASSERT_EQ(Write(1, 0x1F22, 5, Dcf({{0x2001, 0, {0x04}}})), 0u);
  ASSERT_EQ(Write(1, 0x1010, 1, {'s', 'a', 'v', 'e'}), 0u);
  ASSERT_EQ(Nmt(128, 6), 0u);
  Advance(300);  // the manager is up; node 5 still boots
  EXPECT_EQ(State(5), SimNmtState::Booting);
  Advance(200);
  EXPECT_EQ(Value(5, 0x2001, 0), Bytes{0x04}) << "the stored DCF survived the manager's reset";
}

TEST_F(SimNetworkTest, RefusedDcfEntryLeavesTheSlaveUnstarted) {
  ASSERT_EQ(Write(1, 0x1F22, 5, Dcf({{0x2000, 0, {0xFF, 0xFF}}, {0x2001, 0, {0x01}}})), 0u);
  ASSERT_EQ(Write(1, 0x1010, 1, {'s', 'a', 'v', 'e'}), 0u);
  ASSERT_EQ(Nmt(128, 6), 0u);
  Advance(500);
  EXPECT_EQ(State(5), SimNmtState::PreOperational);
  EXPECT_EQ(Value(5, 0x2001, 0), Bytes{0xFE}) << "nothing after the refused entry";
}
