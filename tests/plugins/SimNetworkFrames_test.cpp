// The CAN frames the simulated bus records: SDO transfers with their command specifiers
// and toggles, aborts, silence, NMT, boot-ups and heartbeats, on the microsecond clock.
#include "SimNetworkTest.h"

using SimNetworkFramesTest = SimNetworkTest;

TEST_F(SimNetworkFramesTest, SegmentedUploadDecodesToItsTogglesAndData) {
  StartLog();
  Bytes name = Value(5, 0x1008, 0);  // "Simulated test slave", 20 bytes
  std::vector<LoggedFrame> frames = ReadLog();
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[0].id, 0x605u);
  EXPECT_FALSE(frames[0].received);
  EXPECT_EQ(frames[0].data, (Bytes{0x40, 0x08, 0x10, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(frames[1].id, 0x585u);
  EXPECT_TRUE(frames[1].received);
  EXPECT_EQ(frames[1].data, (Bytes{0x41, 0x08, 0x10, 0x00, 20, 0, 0, 0}));
  Bytes data;
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const LoggedFrame& request = frames[2 + 2 * k];
    const LoggedFrame& response = frames[3 + 2 * k];
    uint8_t toggle = k % 2;
    EXPECT_EQ(request.data[0], 0x60 | toggle << 4);
    EXPECT_EQ(response.data[0] >> 4 & 1, toggle);
    EXPECT_EQ(response.data[0] >> 5, 0) << "upload segment response";
    size_t unused = response.data[0] >> 1 & 7;
    bool last = response.data[0] & 1;
    EXPECT_EQ(last, k == 2);
    data.insert(data.end(), response.data.begin() + 1, response.data.end() - static_cast<ptrdiff_t>(unused));
    EXPECT_GE(request.deltaUs, 120u);
  }
  EXPECT_EQ(data, name);
  EXPECT_EQ(std::string(data.begin(), data.end()), "Simulated test slave");
}

TEST_F(SimNetworkFramesTest, ExpeditedTransfersAbortsAndSilence) {
  StartLog();
  Value(5, 0x2000, 0);
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(0x0123)), 0u);
  Bytes v;
  Read(5, 0x3000, 0, &v);
  Read(6, 0x1000, 0, &v);
  Value(1, 0x1F80, 0);  // the module's own node: no bus traffic
  std::vector<LoggedFrame> f = ReadLog();
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0].data, (Bytes{0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(f[1].data, (Bytes{0x4B, 0x00, 0x20, 0x00, 100, 0, 0, 0}));
  EXPECT_EQ(f[2].data, (Bytes{0x2B, 0x00, 0x20, 0x00, 0x23, 0x01, 0, 0}));
  EXPECT_EQ(f[3].data, (Bytes{0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(f[5].data, (Bytes{0x80, 0x00, 0x30, 0x00, 0x00, 0x00, 0x02, 0x06}));
  EXPECT_EQ(f[6].id, 0x606u) << "a request nobody answers";
  EXPECT_FALSE(f[6].received);
}

TEST_F(SimNetworkFramesTest, SegmentedDownloadAlternatesItsToggle) {
  StartLog();
  ASSERT_EQ(Write(5, 0x2005, 0, {1, 2, 3, 4, 5, 6, 7, 8}), 0u);
  std::vector<LoggedFrame> f = ReadLog();
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].data, (Bytes{0x21, 0x05, 0x20, 0x00, 8, 0, 0, 0}));
  EXPECT_EQ(f[1].data, (Bytes{0x60, 0x05, 0x20, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(f[2].data, (Bytes{0x00, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(f[3].data[0], 0x20);
  EXPECT_EQ(f[4].data, (Bytes{0x1D, 8, 0, 0, 0, 0, 0, 0})) << "toggle 1, 6 bytes unused, last";
  EXPECT_EQ(f[5].data[0], 0x30);
}

// The bits of a frame as a plain list: the fields of the frame, its CRC and its stuff bits
// done one after the other, to check the counting that does all three at once.
uint32_t ReferenceFrameBits(uint32_t id, const Bytes& data) {
  std::vector<int> bits = {0};  // start of frame
  auto put = [&bits](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(int((value >> i) & 1));
  };
  put(id, 11);
  put(0, 3);  // data frame, standard identifier, r0
  put(uint32_t(data.size()), 4);
  for (uint8_t byte : data) put(byte, 8);
  uint32_t crc = 0;
  for (int bit : bits) {
    bool top = (crc >> 14) & 1;
    crc = (crc << 1) & 0x7FFF;
    if (bool(bit) != top) crc ^= 0x4599;
  }
  put(crc, 15);
  size_t stuffed = bits.size();
  int run = 0, last = -1;
  for (size_t i = 0; i < bits.size(); ++i) {
    run = bits[i] == last ? run + 1 : 1;
    last = bits[i];
    if (run == 5) {
      ++stuffed;
      last = 1 - last;
      run = 1;
    }
  }
  return uint32_t(stuffed) + 13;
}

TEST(SimCanFrameBitsTest, FieldsCrcAndStuffBitsOfEachFrame) {
  struct Case {
    uint32_t myId;
    Bytes myData;
    uint32_t myBits;  // 0: as the reference says
  };
  const Case kCases[] = {
      {0x000, {}, 53},        // 34 zero bits, a stuff bit after every fifth: 6
      {0x555, {0x55}, 0},     // alternating: no stuff bit in the fields
      {0x605, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, 0},
      {0x585, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x03, 0x00}, 0},
      {0x7FF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {0x000, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {0x705, {0x05}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myId);
    uint32_t bits = SimCanFrameBits(c.myId, false, false, c.myData.data(), uint8_t(c.myData.size()));
    EXPECT_EQ(bits, c.myBits ? c.myBits : ReferenceFrameBits(c.myId, c.myData));
    // Never fewer than the unstuffed frame, never more than a stuff bit per four.
    uint32_t plain = 47 + 8 * uint32_t(c.myData.size());
    EXPECT_GE(bits, plain);
    EXPECT_LE(bits, plain + (plain - 13 - 1) / 4);
  }
  // An extended identifier adds 20 bits before stuffing; a remote frame has no data.
  uint8_t eight[8] = {};
  EXPECT_GE(SimCanFrameBits(0x1234567, true, false, eight, 8), 131u);
  uint32_t remote = SimCanFrameBits(0x100, false, true, eight, 8);
  EXPECT_GE(remote, 47u);
  EXPECT_LT(remote, SimCanFrameBits(0x100, false, false, eight, 8));
}

TEST_F(SimNetworkFramesTest, NmtBootUpAndHeartbeats) {
  ASSERT_EQ(Write(5, 0x1017, 0, Le16(100)), 0u);
  StartLog();
  ASSERT_EQ(Nmt(5, 6), 0u);
  Advance(750);
  std::vector<LoggedFrame> f = ReadLog();
  // The manager is the module's own node: its 0x1F82 write makes no SDO traffic. The
  // reset brought back 0x1017 = 0, so no heartbeats follow the boot.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].id, 0x000u);
  EXPECT_EQ(f[0].data, (Bytes{0x81, 5}));
  EXPECT_FALSE(f[0].received);
  EXPECT_EQ(f[1].id, 0x705u);
  EXPECT_EQ(f[1].data, Bytes{0x00}) << "boot-up";
  EXPECT_TRUE(f[1].received);
  EXPECT_EQ(f[1].deltaUs, 500'000u) << "the boot time";
  EXPECT_EQ(f[2].data, (Bytes{0x01, 5})) << "the master starts the slave";

  ASSERT_EQ(Write(5, 0x1017, 0, Le16(100)), 0u);
  StartLog();
  Advance(350);
  f = ReadLog();
  ASSERT_EQ(f.size(), 3u);
  for (const LoggedFrame& beat : f) {
    EXPECT_EQ(beat.id, 0x705u);
    EXPECT_EQ(beat.data, Bytes{0x05}) << "operational";
  }
  EXPECT_EQ(f[1].deltaUs, 100'000u);
}

TEST_F(SimNetworkFramesTest, ScanAsksEveryRequestedNode) {
  module->SetScanTimeUs(0);
  StartLog();
  Bytes scan = {0x5E, 0x02, 0x71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // nodes 1, 5, 6, 7
  ASSERT_EQ(Send(scan), (Bytes{0x5E, 0x02}));
  EXPECT_EQ(Send({0x60, 0x02}), (Bytes{0x60, 0x02, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<LoggedFrame> f = ReadLog();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].id, 0x605u);
  EXPECT_EQ(f[1].data, (Bytes{0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x03, 0x00}));
  EXPECT_EQ(f[2].id, 0x606u);
  EXPECT_EQ(f[3].id, 0x607u);
}

// A manager's boot-up as CiA 302 has it: only its NMT slaves (0x1F81 bit 0) are booted; a
// slave is configured from the concise DCF while it is pre-operational and started after
// that, one by one, all at once (0x1F80 bit 1) or not at all (0x1F80 bit 3); a slave that
// runs already is reset to its boot-up first, unless kept alive (0x1F81 bit 4).
TEST_F(SimNetworkFramesTest, TheManagerBootsItsSlavesAsItsStartUpAndAssignmentSay) {
  // One entry for node 5: 0x2001 = 3.
  const Bytes kDcf = {1, 0, 0, 0, 0x01, 0x20, 0x00, 1, 0, 0, 0, 0x03};
  struct Case {
    const char* myWhat;
    uint32_t myStartup;     // the manager's 0x1F80
    uint32_t myAssignment;  // its 0x1F81 sub 5
    bool myManagerAlone;    // the manager reset alone, else every node
    bool myPreOperational;  // node 5 sent to pre-operational before
    bool myConfigured;      // node 5 got its DCF entry
    Bytes myStart;          // the manager's start after the entry (empty: none)
    SimNmtState myState;
  };
  const Case kCases[] = {
      {"a slave", 0x01, 0x05, false, false, true, {0x01, 5}, SimNmtState::Operational},
      {"not a slave", 0x01, 0x00, false, false, false, {}, SimNmtState::PreOperational},
      {"slaves not started", 0x09, 0x05, false, false, true, {}, SimNmtState::PreOperational},
      {"slaves started at once", 0x03, 0x05, true, true, true, {0x01, 0}, SimNmtState::Operational},
      {"a running slave reset first", 0x01, 0x05, true, false, true, {0x01, 5}, SimNmtState::Operational},
      {"a running slave kept alive", 0x01, 0x15, true, false, false, {}, SimNmtState::Operational},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    ASSERT_TRUE(Load(kSimTestNetwork));
    Advance(1000);  // node 5 runs, started by the manager of the fixture
    ASSERT_EQ(State(5), SimNmtState::Operational);
    ASSERT_EQ(Write(5, 0x2001, 0, {0xFE}), 0u);
    ASSERT_EQ(Write(5, 0x1010, 1, {'s', 'a', 'v', 'e'}), 0u);
    ASSERT_EQ(Write(1, 0x1F22, 5, kDcf), 0u);
    ASSERT_EQ(Write(1, 0x1F80, 0, Le32(c.myStartup)), 0u);
    ASSERT_EQ(Write(1, 0x1F81, 5, Le32(c.myAssignment)), 0u);
    ASSERT_EQ(Write(1, 0x1010, 1, {'s', 'a', 'v', 'e'}), 0u);
    if (c.myPreOperational) {
      ASSERT_EQ(Nmt(5, 127), 0u);
    }
    StartLog();
    ASSERT_EQ(Nmt(c.myManagerAlone ? 1 : 128, 6), 0u);
    Advance(2000);
    std::vector<LoggedFrame> f = ReadLog();
    int entry = -1, start = -1, bootUp = -1, resetComm = -1;
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i].id == 0x605 && f[i].data.size() == 8 && f[i].data[1] == 0x01 && f[i].data[2] == 0x20) entry = int(i);
      if (f[i].id == 0x000 && f[i].data.size() == 2 && f[i].data[0] == 0x01) start = int(i);
      if (f[i].id == 0x000 && f[i].data == Bytes{0x82, 5}) resetComm = int(i);
      if (f[i].id == 0x705 && f[i].data == Bytes{0x00}) bootUp = int(i);
    }
    EXPECT_EQ(entry >= 0, c.myConfigured);
    EXPECT_EQ(Value(5, 0x2001, 0), Bytes{uint8_t(c.myConfigured ? 0x03 : 0xFE)});
    if (c.myConfigured) {
      EXPECT_GT(entry, bootUp) << "configured after its boot-up, while pre-operational";
    }
    EXPECT_EQ(start >= 0, !c.myStart.empty());
    if (start >= 0) {
      EXPECT_EQ(f[size_t(start)].data, c.myStart);
      EXPECT_GT(start, entry) << "started after its configuration";
    }
    EXPECT_EQ(resetComm >= 0, c.myManagerAlone && c.myConfigured && !c.myPreOperational);
    EXPECT_EQ(State(5), c.myState);
  }
}
