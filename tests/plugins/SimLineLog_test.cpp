// The CAN log: entry bytes, segments with their counter, entries cut across segments,
// the single recording's end, the cyclic recording's ring, and the log commands.
#include "SimLineLog.h"

#include <gtest/gtest.h>

#include "SimModuleTest.h"

namespace {

SimCanFrame Frame(uint64_t timeUs, uint32_t id, Bytes data, bool received = false) {
  SimCanFrame f;
  f.timeUs = timeUs;
  f.id = id;
  f.length = static_cast<uint8_t>(data.size());
  for (size_t i = 0; i < data.size(); ++i) f.data[i] = data[i];
  f.received = received;
  return f;
}

struct ReadResult {
  Bytes bytes;
  std::vector<uint8_t> counters;
  std::vector<size_t> sizes;
  bool endedCleanly = true;
};

ReadResult ReadAll(SimLineLog& log, uint64_t now) {
  ReadResult r;
  for (;;) {
    uint8_t counter;
    bool more;
    Bytes data;
    if (!log.ReadSegment(now, &counter, &more, &data)) {
      r.endedCleanly = false;
      return r;
    }
    r.counters.push_back(counter);
    r.sizes.push_back(data.size());
    r.bytes.insert(r.bytes.end(), data.begin(), data.end());
    if (!more) return r;
  }
}

}  // namespace

TEST(SimLineLog, EntriesCarryFlagsDeltaIdentifierAndData) {
  SimLineLog log;
  ASSERT_TRUE(log.Start(false, 1000));
  log.OnFrame(Frame(1250, 0x605, {0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0}));
  log.OnFrame(Frame(1400, 0x585, {0x43, 0x18, 0x10, 0x01, 0x78, 0x56, 0x34, 0x12}, true));
  SimCanFrame ext = Frame(71'583'000, 0x1ABCDE, {});
  ext.extended = true;
  ext.received = true;
  log.OnFrame(ext);
  ReadResult r = ReadAll(log, 2000);
  Bytes expected = {0x08, 0xFA, 0x00, 0x00, 0x00, 0x05, 0x06, 0x00, 0x00,  // sent, 250 us, 0x605
                    0x40, 0x18, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00,
                    0x88, 0x96, 0x00, 0x00, 0x00, 0x85, 0x05, 0x00, 0x00,  // received, 150 us, 0x585
                    0x43, 0x18, 0x10, 0x01, 0x78, 0x56, 0x34, 0x12,
                    0x80, 0xA0, 0x3F, 0x44, 0x04, 0xDE, 0xBC, 0x1A, 0x80};  // 29-bit, no data
  EXPECT_EQ(r.bytes, expected);
  EXPECT_EQ(log.GetState(), SimLineLog::State::Idle) << "a read to the end forgets the log";
}

TEST(SimLineLog, SegmentsCutEntriesAndTheCounterWrapsAfter255) {
  SimLineLog log(1u << 20);
  ASSERT_TRUE(log.Start(true, 0));
  // 11-byte entries do not divide a 1020-byte segment, so entries straddle segments.
  const size_t frames = 24000;
  for (size_t i = 0; i < frames; ++i)
    log.OnFrame(Frame(i, 0x700 + (i % 127) + 1, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
  ReadResult r = ReadAll(log, 0);
  ASSERT_TRUE(r.endedCleanly);
  ASSERT_EQ(r.bytes.size(), frames * 11);
  ASSERT_EQ(r.counters.size(), (frames * 11 + 1019) / 1020);
  for (size_t k = 0; k < r.counters.size(); ++k) {
    EXPECT_EQ(r.counters[k], k % 256) << k;
    if (k + 1 < r.sizes.size()) {
      EXPECT_EQ(r.sizes[k], 1020u) << k;
    }
  }
  EXPECT_EQ(r.counters[255], 255);
  EXPECT_EQ(r.counters[256], 0);
  // Every entry decodes in place, whatever segment boundary it crossed.
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* e = &r.bytes[i * 11];
    ASSERT_EQ(e[0], 0x02);
    ASSERT_EQ(e[9], static_cast<uint8_t>(i));
    ASSERT_EQ(e[10], static_cast<uint8_t>(i >> 8));
  }
}

TEST(SimLineLog, SingleRecordingFinishesAfterItsDurationOrWhenFull) {
  SimLineLog timed;
  timed.SetSingleDurationUs(5'000'000);
  ASSERT_TRUE(timed.Start(false, 100));
  timed.Tick(5'000'099);
  EXPECT_FALSE(timed.IsFinished());
  timed.Tick(5'000'100);
  EXPECT_TRUE(timed.IsFinished());
  timed.OnFrame(Frame(5'000'200, 0x181, {1}));
  EXPECT_EQ(ReadAll(timed, 5'000'300).bytes.size(), 0u) << "a finished recording takes no frames";

  SimLineLog small(30);  // room for three 10-byte entries
  ASSERT_TRUE(small.Start(false, 0));
  for (int i = 0; i < 4; ++i) small.OnFrame(Frame(i, 0x181, {static_cast<uint8_t>(i)}));
  EXPECT_TRUE(small.IsFinished());
  EXPECT_EQ(ReadAll(small, 10).bytes.size(), 30u);
}

TEST(SimLineLog, CyclicRecordingKeepsTheNewestEntriesAndNeverFinishes) {
  SimLineLog ring(30);
  ASSERT_TRUE(ring.Start(true, 0));
  for (int i = 0; i < 10; ++i) ring.OnFrame(Frame(i * 100, 0x181, {static_cast<uint8_t>(i)}));
  ring.Tick(100'000'000);
  EXPECT_FALSE(ring.IsFinished());
  ReadResult r = ReadAll(ring, 0);
  ASSERT_EQ(r.bytes.size(), 30u);
  EXPECT_EQ(r.bytes[9], 7);
  EXPECT_EQ(r.bytes[29], 9);
  EXPECT_EQ(r.bytes[1], 100) << "the oldest kept entry keeps its delta";
}

TEST(SimLineLog, AnUnfinishedReadStartsOverAfterTheExpiry) {
  SimLineLog log;
  log.SetReadExpiryUs(1000);
  ASSERT_TRUE(log.Start(false, 0));
  for (int i = 0; i < 300; ++i) log.OnFrame(Frame(i, 0x181, {1}));  // three segments
  uint8_t counter;
  bool more;
  Bytes data;
  ASSERT_TRUE(log.ReadSegment(10, &counter, &more, &data));
  ASSERT_TRUE(log.ReadSegment(20, &counter, &more, &data));
  EXPECT_EQ(counter, 1);
  log.Tick(1020);
  ASSERT_TRUE(log.ReadSegment(1030, &counter, &more, &data));
  EXPECT_EQ(counter, 0);
}

TEST_F(SimModuleTest, LogCommandsRecordTheBusAndReadItInSegments) {
  module.Log().SetSingleDurationUs(1'000'000);
  nodes.values[{4, 0x1000, 0}] = {0x91, 0x01, 0x0F, 0x00};
  ASSERT_EQ(Send({0x08, 0x00, 0x00}), (Bytes{0x08, 0x00}));
  for (int i = 0; i < 100; ++i) {
    now += 1000;
    Send(Upload(4, 0x1000, 0));  // one 10-byte entry each on the fake bus
  }
  EXPECT_EQ(Send({0x09, 0x00}), (Bytes{0x09, 0x00, 0x00}));
  now = 1'000'000;
  EXPECT_EQ(Send({0x09, 0x00}), (Bytes{0x09, 0x00, 0x01}));
  Bytes first = Send({0x0A, 0x00});
  ASSERT_EQ(first.size(), 4u + 1000);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x0A, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(first.begin() + 4, first.begin() + 14),
            (Bytes{0x01, 0xE8, 0x03, 0x00, 0x00, 0x04, 0x06, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Send({0x0A, 0x00}), (Bytes{0x0A, 0x80, 0x06, 0x00})) << "read to the end, the log is gone";
  EXPECT_EQ(Send({0x09, 0x00}), (Bytes{0x09, 0x80, 0x0B, 0x00}));
}

TEST_F(SimModuleTest, ReadingARunningRecordingStopsIt) {
  nodes.values[{4, 0x1000, 0}] = {0, 0, 0, 0};
  ASSERT_EQ(Send({0x08, 0x00, 0x01}), (Bytes{0x08, 0x00}));
  Send(Upload(4, 0x1000, 0));
  Send(Upload(4, 0x1000, 0));
  Bytes segment = Send({0x0A, 0x00});
  EXPECT_EQ(segment.size(), 4u + 20);
  EXPECT_EQ(Send({0x08, 0x00, 0x01}), (Bytes{0x08, 0x00})) << "a new recording may start";
}
