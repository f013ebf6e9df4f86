// Segmented SDO download and upload: the segments exactly as sent, the objects read back,
// the size checks, transfers of two threads interleaving on the plug-in's executor,
// and the growing buffer of a long upload or log read with its limit of 64 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "tests/client/ClientTestSupport.h"

namespace {

// The tests on this fixture write through myClient, look at the raw requests taken with
// TakeSentRequests, and read the object back. The plain TEST cases further down need replies of
// their own making, so they put a ScriptedConnection in the simulator's place.
class SdoTransfersTest : public ClientTest {
 protected:
  // Node 5's DOMAIN at 0x2000, read whole into a buffer that grows.
  std::vector<uint8_t> ReadBlock() {
    // A null buffer with no room and a last argument of true makes the upload allocate. The memory
    // is then the caller's, and a failed upload can leave some too, so it is freed whatever the
    // outcome.
    uint8_t* buffer = nullptr;
    uint32_t sizeBits = 0;
    ModuleResult result = myClient.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true);
    std::vector<uint8_t> bytes;
    if (result.Ok()) bytes.assign(buffer, buffer + sizeBits / 8);
    DYX_Free(buffer);
    // ASSERT_TRUE returns without a value, which a function returning a vector cannot do, so a
    // failure is only recorded here.
    EXPECT_TRUE(result.Ok()) << int(result.myOutcome);
    return bytes;
  }
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // The values repeat every 256 bytes, and neither 980 nor 1019 is a multiple of that, so a
  // segment stored one place off does not compare equal.
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

struct SegmentCase {
  uint32_t myBytes;
  std::vector<uint32_t> myDataBytes;  // per segment
};

TEST_F(SdoTransfersTest, AnObjectGoesOutIn980ByteSegmentsAndReadsBackWhole) {
  // An empty object still takes one segment, with a header and no data. The pair 980 and 981 shows
  // the boundary: one byte more starts a second segment, and the first then carries the more flag.
  const SegmentCase kCases[] = {
      {0, {0}},
      {980, {980}},
      {981, {980, 1}},
      {1960, {980, 980}},
      {2500, {980, 980, 540}},
  };
  for (const SegmentCase& c : kCases) {
    SCOPED_TRACE(c.myBytes);
    std::vector<uint8_t> value = Pattern(c.myBytes);
    ASSERT_TRUE(myClient.SdoDownload(5, 0x2000, 0, value.data(), c.myBytes * 8).Ok());
    std::vector<Request> segments = DownloadSegments(TakeSentRequests());
    // This has to stop the test on a mismatch, because the loop indexes myDataBytes by segment.
    ASSERT_EQ(segments.size(), c.myDataBytes.size());
    uint32_t offset = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
      const Request& s = segments[k];
      // The header takes 11 bytes: command 2, segment number 2, more flag 1, node 1, index 2,
      // sub-index 1 and total 2.
      ASSERT_EQ(s.size(), 11 + c.myDataBytes[k]);
      EXPECT_EQ(DYX_ReadLe16(&s[2]), k);                 // segment number
      EXPECT_EQ(s[4], k + 1 < segments.size() ? 1 : 0);  // more flag
      EXPECT_EQ(s[5], 5);                                // node id
      EXPECT_EQ(DYX_ReadLe16(&s[6]), 0x2000);            // index
      EXPECT_EQ(s[8], 0);                                // sub-index
      EXPECT_EQ(DYX_ReadLe16(&s[9]), c.myBytes);         // total, in every segment
      EXPECT_TRUE(std::equal(s.begin() + 11, s.end(), value.begin() + offset));
      offset += c.myDataBytes[k];
    }
    EXPECT_EQ(ReadBlock(), value);
  }
}

TEST_F(SdoTransfersTest, TwelveBitsGoOutAsTwoBytes) {
  const uint8_t value[2] = {0xBC, 0x0A};
  ASSERT_TRUE(myClient.SdoDownload(5, 0x2002, 0, value, 12).Ok());
  std::vector<Request> segments = DownloadSegments(TakeSentRequests());
  ASSERT_EQ(segments.size(), 1u);
  // The command word 0x025D is 605, low byte first. Twelve bits round up to two bytes, and that 2
  // is what the total field holds.
  EXPECT_EQ(segments[0], (Request{0x5D, 0x02, 0, 0, 0, 5, 0x02, 0x20, 0, 2, 0, 0xBC, 0x0A}));
  uint8_t back[2] = {};
  ASSERT_TRUE(myClient.ReadObjectValue(5, 0x2002, 0, 16, back).Ok());
  EXPECT_EQ(DYX_ReadLe16(back), 0x0ABC);
}

TEST_F(SdoTransfersTest, AnObjectAbove65535BytesIsRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> value(65536);
  // The total travels in a 16-bit field, so 65536 would not fit in it.
  EXPECT_EQ(myClient.SdoDownload(5, 0x2000, 0, value.data(), 65536 * 8).myOutcome, ModuleOutcome::TooLarge);
  EXPECT_TRUE(TakeSentRequests().empty());
  // The largest bit length there is does not wrap around to a small byte count.
  EXPECT_EQ(myClient.SdoDownload(5, 0x2000, 0, value.data(), 0xFFFFFFFFu).myOutcome, ModuleOutcome::TooLarge);
  // Rounding up by adding 7 in 32 bits would turn 0xFFFFFFFF into 6, which is zero whole bytes and
  // would pass the limit.
  EXPECT_TRUE(TakeSentRequests().empty());
  // 65535 bytes is the most a download carries.
  value.resize(65535, 0x5A);
  ASSERT_TRUE(myClient.SdoDownload(5, 0x2000, 0, value.data(), 65535 * 8).Ok());
  // 66 full segments carry 64,680 bytes, and the remaining 855 need one more.
  EXPECT_EQ(DownloadSegments(TakeSentRequests()).size(), 67u);
  EXPECT_EQ(ReadBlock(), value);
}

TEST_F(SdoTransfersTest, AnUploadChecksItsSizeAgainstTheExpectedOneAndItsRoom) {
  uint8_t bytes[8] = {};
  uint8_t* buffer = bytes;
  // sizeBits goes in as the room in the buffer and comes back as the size of the answer, so it is
  // set again before each later call.
  uint32_t sizeBits = 8;
  ASSERT_TRUE(myClient.SdoUpload(5, 0x2001, 0, &buffer, &sizeBits, 1, false).Ok());
  EXPECT_EQ(sizeBits, 1u);  // one byte answers an expected bit length of 1
  EXPECT_EQ(bytes[0], 7);

  sizeBits = 64;
  // The object has two bytes, while an expected length of 1 bit allows just one.
  EXPECT_EQ(myClient.SdoUpload(5, 0x2002, 0, &buffer, &sizeBits, 1, false).myOutcome, ModuleOutcome::WrongSize);

  sizeBits = 64;
  ASSERT_TRUE(myClient.SdoUpload(5, 0x2003, 0, &buffer, &sizeBits, 0, false).Ok());  // any length
  EXPECT_EQ(sizeBits, 24u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");

  std::vector<uint8_t> value = Pattern(2000);
  ASSERT_TRUE(myClient.SdoDownload(5, 0x2000, 0, value.data(), 2000 * 8).Ok());
  uint8_t room[1024];
  buffer = room;
  sizeBits = 1024 * 8;
  EXPECT_EQ(myClient.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, false).myOutcome, ModuleOutcome::NoRoom);
  // Without leave to grow, the upload must not swap the caller's buffer for one of its own.
  EXPECT_EQ(buffer, room);
}

TEST_F(SdoTransfersTest, TransfersOfTwoThreadsInterleaveSafely) {
  std::vector<uint8_t> block = Pattern(5000);
  ASSERT_TRUE(myClient.SdoDownload(5, 0x2000, 0, block.data(), 5000 * 8).Ok());
  // Only the worker writes this flag, and the test reads it after the join, so it needs no lock.
  bool workerOk = true;
  std::thread worker([&] {
    ModuleClient client(myConnection);
    for (int i = 0; i < 30 && workerOk; ++i) {
      uint8_t* buffer = nullptr;
      uint32_t sizeBits = 0;
      // The buffer is compared only after a successful upload, when the pointer and size are both
      // valid.
      workerOk = client.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true).Ok() &&
                 std::vector<uint8_t>(buffer, buffer + sizeBits / 8) == block;
      DYX_Free(buffer);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The worker reads another object, so both sides know what to expect. Successive values
    // differ, so a reply left over from the round before would show.
    uint8_t value = uint8_t(i);
    ASSERT_TRUE(myClient.SdoDownload(5, 0x2001, 0, &value, 8).Ok());
    uint8_t back = 0;
    ASSERT_TRUE(myClient.ReadObjectValue(5, 0x2001, 0, 8, &back).Ok());
    ASSERT_EQ(back, value);
  }
  worker.join();
  EXPECT_TRUE(workerOk);
}

// ---- Objects and logs above what the simulator holds ----

// Answers every upload request with the next segment of the object (1019 bytes at most).
ScriptedConnection::Answer UploadOf(const std::vector<uint8_t>* object, bool endless) {
  // The position lives behind shared pointers because std::function may copy the lambda, and all
  // copies must go on from the same place.
  auto offset = std::make_shared<size_t>(0);
  auto segment = std::make_shared<uint16_t>(0);
  return [=](const std::vector<uint8_t>&) {
    // An endless upload never touches object, which may then be null.
    size_t n = endless ? 1019 : std::min<size_t>(1019, object->size() - *offset);
    bool more = endless || *offset + n < object->size();
    std::vector<uint8_t> reply(5 + n, 0xEE);
    DYX_WriteLe16(&reply[0], 604);
    DYX_WriteLe16(&reply[2], *segment);
    reply[4] = more ? 1 : 0;
    if (!endless) std::copy(object->begin() + *offset, object->begin() + *offset + n, reply.begin() + 5);
    *offset += n;
    // The number is 16 bits wide and wraps to 0 after 65535. The endless upload gets that far,
    // with 65,858 requests.
    ++*segment;
    return reply;
  };
}

TEST(GrowingTransfersTest, AnUploadGrowsItsBufferIn256KiBStepsAndKeepsItWhenTheNextStepFails) {
  // 300,000 bytes into no buffer at all take two allocations (256 KiB, then 512 KiB); when
  // the second fails, the first buffer stays the caller's with the bytes received in it.
  struct Case {
    int myAllocations;
    ModuleOutcome myOutcome;
    uint32_t mySizeBits;
  };
  // On success the size is that of the object; when memory runs out it is the room of the buffer
  // kept, 262,144 bytes, not the bytes received.
  const Case kCases[] = {{2, ModuleOutcome::Answered, 300000u * 8}, {1, ModuleOutcome::OutOfMemory, 262144u * 8}};
  std::vector<uint8_t> object = Pattern(300000);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myAllocations);
    // A new module for each case starts again at segment 0.
    ScriptedConnection module(UploadOf(&object, false));
    uint8_t* buffer = nullptr;
    uint32_t sizeBits = 0;
    DYX_TestFailAllocationsAfter(c.myAllocations);
    ModuleResult result = module.Client().SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true);
    DYX_TestFailAllocationsAfter(-1);
    EXPECT_EQ(result.myOutcome, c.myOutcome);
    EXPECT_EQ(sizeBits, c.mySizeBits);
    ASSERT_NE(buffer, nullptr);
    // 257 segments make 261,883 bytes; a 258th would reach 262,902 and pass 262,144.
    size_t held = result.Ok() ? object.size() : 1019 * 257;  // the segments that fit in 256 KiB
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + held), std::vector<uint8_t>(object.begin(), object.begin() + held));
    if (result.Ok()) {
      EXPECT_EQ(module.Requests(), (300000u + 1018) / 1019);
    }
    DYX_Free(buffer);
  }
}

TEST(GrowingTransfersTest, AnUploadOrALogThatNeverEndsStopsAt64MiB) {
  {
    // The inner block ends this module before the next one is made, since only one can be
    // registered at a time.
    ScriptedConnection module(UploadOf(nullptr, true));
    uint8_t* buffer = nullptr;
    uint32_t sizeBits = 0;
    EXPECT_EQ(module.Client().SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true).myOutcome, ModuleOutcome::Malformed);
    EXPECT_EQ(sizeBits, (64u << 20) * 8);
    // 65,857 whole segments fit in 64 MiB with 581 bytes to spare, so the request after them
    // brings the one that does not.
    EXPECT_EQ(module.Requests(), (64u << 20) / 1019 + 1);
    DYX_Free(buffer);
  }
  uint32_t k = 0;
  ScriptedConnection module([&](const std::vector<uint8_t>&) { return LogReadReply(uint8_t(k++), true, 1020, 0); });
  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  EXPECT_EQ(module.Client().ReadLineLog(&count, &buffer).myOutcome, ModuleOutcome::Malformed);
  EXPECT_LE(count, 64u << 20);
  // The log's count is only held to within 64 KiB of the limit, unlike the exact size checked for
  // the upload.
  EXPECT_GT(count, (64u << 20) - 65536);
  DYX_Free(buffer);
}

TEST(GrowingTransfersTest, TheLogCounterWrapsFrom255To0) {
  const uint32_t kSegments = 300;
  uint32_t k = 0;
  ScriptedConnection module([&](const std::vector<uint8_t>&) {
    uint32_t n = k++;
    // Counter and fill are both the low byte of n, so segment 299 carries 43 in each. The more
    // flag drops on that segment, the last of 300.
    return LogReadReply(uint8_t(n), n + 1 < kSegments, 1020, uint8_t(n));
  });
  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  ASSERT_TRUE(module.Client().ReadLineLog(&count, &buffer).Ok());
  EXPECT_EQ(count, kSegments * 1020);
  // Segment 299 (counter 43 after the wrap) landed at its place.
  EXPECT_EQ(buffer[299 * 1020], uint8_t(299));
  DYX_Free(buffer);
}

TEST(GrowingTransfersTest, RunningOutOfMemoryDuringALogReadLeavesNoBuffer) {
  uint32_t k = 0;
  ScriptedConnection module([&](const std::vector<uint8_t>&) {
    uint32_t n = k++;
    // The 101 segments offered need 103,020 bytes. 64 of them fit in the first 64 KiB, so the 65th
    // forces the allocation that fails.
    return LogReadReply(uint8_t(n), n < 100, 1020, 1);
  });
  DYX_TestFailAllocationsAfter(1);  // the first 64 KiB, not the second
  uint32_t count = 0;
  uint8_t* buffer = nullptr;
  ModuleResult result = module.Client().ReadLineLog(&count, &buffer);
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(result.myOutcome, ModuleOutcome::OutOfMemory);
  // Unlike the growing upload, a log read gives back nothing when memory runs out, so there is
  // nothing to free here.
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
