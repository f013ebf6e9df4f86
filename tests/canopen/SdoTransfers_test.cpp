// Segmented SDO download and upload through the simulator: the segments exactly as sent, the
// objects read back, the size checks, the failure report, and transfers of two threads
// interleaving under the module command lock.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/ValueText.h"
#include "canopen/ApplicationErrorTable.h"
#include "tests/canopen/OnlineTestSupport.h"

namespace {

class SdoTransfersTest : public SimulatorTest {
 protected:
  // Node 5's DOMAIN at 0x2000, read whole into a buffer that grows.
  std::vector<uint8_t> ReadBlock() {
    uint8_t* buffer = nullptr;
    uint32_t sizeBits = 0;
    bool ok = myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true);
    std::vector<uint8_t> bytes;
    if (ok) bytes.assign(buffer, buffer + sizeBits / 8);
    DYX_Free(buffer);
    EXPECT_TRUE(ok) << std::hex << DYX_GetLastError();
    return bytes;
  }
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

struct SegmentCase {
  uint32_t myBytes;
  std::vector<uint32_t> myDataBytes;  // per segment
};

TEST_F(SdoTransfersTest, AnObjectGoesOutIn980ByteSegmentsAndReadsBackWhole) {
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
    ASSERT_TRUE(myApp.SdoDownload(5, 0x2000, 0, value.data(), c.myBytes * 8, false)) << std::hex << DYX_GetLastError();
    std::vector<Request> segments = DownloadSegments(TakeSentRequests());
    ASSERT_EQ(segments.size(), c.myDataBytes.size());
    uint32_t offset = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
      const Request& s = segments[k];
      ASSERT_EQ(s.size(), 11 + c.myDataBytes[k]);
      EXPECT_EQ(DYX_ReadLe16(&s[2]), k);                            // segment number
      EXPECT_EQ(s[4], k + 1 < segments.size() ? 1 : 0);             // more flag
      EXPECT_EQ(s[5], 5);                                           // node id
      EXPECT_EQ(DYX_ReadLe16(&s[6]), 0x2000);                       // index
      EXPECT_EQ(s[8], 0);                                           // sub-index
      EXPECT_EQ(DYX_ReadLe16(&s[9]), c.myBytes);                    // total, in every segment
      EXPECT_TRUE(std::equal(s.begin() + 11, s.end(), value.begin() + offset));
      offset += c.myDataBytes[k];
    }
    EXPECT_EQ(ReadBlock(), value);
  }
}

TEST_F(SdoTransfersTest, TwelveBitsGoOutAsTwoBytes) {
  const uint8_t value[2] = {0xBC, 0x0A};
  ASSERT_TRUE(myApp.SdoDownload(5, 0x2002, 0, value, 12, false)) << std::hex << DYX_GetLastError();
  std::vector<Request> segments = DownloadSegments(TakeSentRequests());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0], (Request{0x5D, 0x02, 0, 0, 0, 5, 0x02, 0x20, 0, 2, 0, 0xBC, 0x0A}));
  uint16_t back = 0;
  ASSERT_TRUE(myApp.ReadObjectValue(5, 0x2002, 0, 16, reinterpret_cast<uint8_t*>(&back), false));
  EXPECT_EQ(back, 0x0ABC);
}

TEST_F(SdoTransfersTest, AnObjectAbove65535BytesIsRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> value(65536);
  EXPECT_FALSE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 65536 * 8, false));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(VALUE_ERR_INVALID_DATA_LENGTH));
  EXPECT_TRUE(TakeSentRequests().empty());
  // The largest bit length there is does not wrap around to a small byte count.
  EXPECT_FALSE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 0xFFFFFFFFu, false));
  EXPECT_TRUE(TakeSentRequests().empty());
  // 65535 bytes is the most a download carries.
  value.resize(65535, 0x5A);
  ASSERT_TRUE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 65535 * 8, false)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(DownloadSegments(TakeSentRequests()).size(), 67u);
  EXPECT_EQ(ReadBlock(), value);
}

TEST_F(SdoTransfersTest, AnUploadChecksItsSizeAgainstTheExpectedOne) {
  uint8_t bytes[8] = {};
  uint8_t* buffer = bytes;
  uint32_t sizeBits = 8;
  ASSERT_TRUE(myApp.SdoUpload(5, 0x2001, 0, &buffer, &sizeBits, 1, false));
  EXPECT_EQ(sizeBits, 1u);  // one byte answers an expected bit length of 1
  EXPECT_EQ(bytes[0], 7);

  sizeBits = 64;
  EXPECT_FALSE(myApp.SdoUpload(5, 0x2002, 0, &buffer, &sizeBits, 1, false));
  EXPECT_EQ(DYX_GetLastError(), 717u);  // two bytes for one bit

  sizeBits = 64;
  ASSERT_TRUE(myApp.SdoUpload(5, 0x2003, 0, &buffer, &sizeBits, 0, false));  // any length
  EXPECT_EQ(sizeBits, 24u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
}

TEST_F(SdoTransfersTest, AnObjectLargerThanAFixedBufferIsRefused) {
  std::vector<uint8_t> value = Pattern(2000);
  ASSERT_TRUE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 2000 * 8, false));
  uint8_t bytes[1024];
  uint8_t* buffer = bytes;
  uint32_t sizeBits = 1024 * 8;
  EXPECT_FALSE(myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, false));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer, bytes);
  // The module forgets the transfer left open, and the object reads whole afterwards.
  Control("advance 11000");
  EXPECT_EQ(ReadBlock(), value);
}

TEST_F(SdoTransfersTest, ARepeatedUploadSegmentIsErrorTwo) {
  std::vector<uint8_t> value = Pattern(3000);
  ASSERT_TRUE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 3000 * 8, false));
  Control("fault repeat-segment object 5 0x2000 0");
  uint8_t* buffer = nullptr;
  uint32_t sizeBits = 0;
  EXPECT_FALSE(myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true));
  EXPECT_EQ(DYX_GetLastError(), APP_ERR_INVALID_HARDWARE_RESPONSE);
  DYX_Free(buffer);
}

struct ReportCase {
  bool myUpload;
  bool myReport;
};

TEST_F(SdoTransfersTest, AFailureReportIsOneLogLineAndLeavesNoErrorBehind) {
  const ReportCase kCases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(std::string(c.myUpload ? "upload" : "download") + (c.myReport ? " reported" : ""));
    size_t before = LogLines().size();
    uint8_t bytes[4] = {1, 2, 3, 4};
    bool ok;
    if (c.myUpload) {
      uint8_t* buffer = bytes;
      uint32_t sizeBits = 8;
      ok = myApp.SdoUploadReported(5, 0x2005, 0, &buffer, &sizeBits, 8, false, c.myReport);  // write-only
    } else {
      ok = myApp.SdoDownload(5, 0x2004, 0, bytes, 32, c.myReport);  // read-only
    }
    EXPECT_FALSE(ok);
    std::vector<std::string> lines = LogLines();
    if (!c.myReport) {
      EXPECT_EQ(lines.size(), before);
      EXPECT_EQ(DYX_GetLastError(), c.myUpload ? 709u : 710u);
      continue;
    }
    EXPECT_EQ(DYX_GetLastError(), 0u);
    ASSERT_EQ(lines.size(), before + 1);
    std::string error = Utf8(DYX_GetText(c.myUpload ? "LOC_ERROR_COP_CANT_READ_WO_OBJECT" : "LOC_ERROR_COP_CANT_WRITE_RO_OBJECT"));
    std::string expected = c.myUpload ? "Node 5: reading object 2005 sub 00 failed: " + error + " (06010001)"
                                      : "Node 5: writing object 2004 sub 00 failed: " + error + " (06010002)";
    EXPECT_EQ(lines.back(), expected);
  }
}

TEST_F(SdoTransfersTest, TransfersOfTwoThreadsInterleaveSafely) {
  std::vector<uint8_t> block = Pattern(5000);
  ASSERT_TRUE(myApp.SdoDownload(5, 0x2000, 0, block.data(), 5000 * 8, false));
  bool workerOk = true;
  std::thread worker([&] {
    for (int i = 0; i < 30 && workerOk; ++i) {
      uint8_t* buffer = nullptr;
      uint32_t sizeBits = 0;
      workerOk = myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true) &&
                 std::vector<uint8_t>(buffer, buffer + sizeBits / 8) == block;
      DYX_Free(buffer);
    }
  });
  for (int i = 0; i < 200; ++i) {
    uint8_t value = uint8_t(i);
    ASSERT_TRUE(myApp.SdoDownload(5, 0x2001, 0, &value, 8, false));
    uint8_t back = 0;
    ASSERT_TRUE(myApp.ReadObjectValue(5, 0x2001, 0, 8, &back, false));
    ASSERT_EQ(back, value);
  }
  worker.join();
  EXPECT_TRUE(workerOk);
}

// ---- Objects above what the simulator's nodes hold ----

class LargeUploadTest : public AppTest {
 protected:
  OnlineApplication myApp;
};

// Answers every upload request with the next segment of the object (1019 bytes at most).
ScriptedModule::Answer UploadOf(const std::vector<uint8_t>* object, bool endless) {
  auto offset = std::make_shared<size_t>(0);
  auto segment = std::make_shared<uint16_t>(0);
  return [=](const std::vector<uint8_t>&) {
    size_t n = endless ? 1019 : std::min<size_t>(1019, object->size() - *offset);
    bool more = endless || *offset + n < object->size();
    std::vector<uint8_t> reply(5 + n, 0xEE);
    DYX_WriteLe16(&reply[0], 604);
    DYX_WriteLe16(&reply[2], *segment);
    reply[4] = more ? 1 : 0;
    if (!endless) std::copy(object->begin() + *offset, object->begin() + *offset + n, reply.begin() + 5);
    *offset += n;
    ++*segment;
    return reply;
  };
}

TEST_F(LargeUploadTest, AnUploadGrowsItsBufferIn256KiBSteps) {
  // 300,000 bytes into no buffer at all take two allocations (256 KiB, then 512 KiB); when
  // the second fails, the first buffer stays the caller's with the bytes received in it.
  struct Case {
    int myAllocations;
    bool myOk;
    uint32_t mySizeBits;
  };
  const Case kCases[] = {{2, true, 300000u * 8}, {1, false, 262144u * 8}};
  std::vector<uint8_t> object = Pattern(300000);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myAllocations);
    ScriptedModule module(&myApp, UploadOf(&object, false));
    uint8_t* buffer = nullptr;
    uint32_t sizeBits = 0;
    DYX_TestFailAllocationsAfter(c.myAllocations);
    bool ok = myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true);
    DYX_TestFailAllocationsAfter(-1);
    EXPECT_EQ(ok, c.myOk) << std::hex << DYX_GetLastError();
    if (!ok) {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    }
    EXPECT_EQ(sizeBits, c.mySizeBits);
    ASSERT_NE(buffer, nullptr);
    size_t held = ok ? object.size() : 1019 * 257;  // the segments that fit in 256 KiB
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + held), std::vector<uint8_t>(object.begin(), object.begin() + held));
    if (ok) {
      EXPECT_EQ(module.Requests(), (300000 + 1018) / 1019);
    }
    DYX_Free(buffer);
  }
}

TEST_F(LargeUploadTest, AnUploadThatNeverEndsStopsAt64MiB) {
  ScriptedModule module(&myApp, UploadOf(nullptr, true));
  uint8_t* buffer = nullptr;
  uint32_t sizeBits = 0;
  EXPECT_FALSE(myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true));
  EXPECT_EQ(DYX_GetLastError(), APP_ERR_INVALID_HARDWARE_RESPONSE);
  EXPECT_EQ(sizeBits, (64u << 20) * 8);
  EXPECT_EQ(module.Requests(), (64u << 20) / 1019 + 1);
  DYX_Free(buffer);
}

}  // namespace
