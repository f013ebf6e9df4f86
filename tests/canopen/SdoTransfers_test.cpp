// Segmented SDO download and upload through the application: the size checks and their
// errors, the failure report, and transfers of two threads interleaving under the module
// command lock. (The segments as sent and the growing buffer are the module client's
// tests.)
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

// Runs object transfers against node 5 and judges them by the returned flag, the last error, the
// requests sent and the log lines. Large values go into object 0x2000 by a download and come back
// through ReadBlock or a direct upload. Lengths are passed in bits while buffers are counted in
// bytes, hence the factors of 8. An upload's size argument works both ways: the room in the buffer
// going in, the bits received coming out.
class SdoTransfersTest : public SimulatorTest {
 protected:
  // Node 5's DOMAIN at 0x2000, read whole into a buffer that grows.
  std::vector<uint8_t> ReadBlock() {
    uint8_t* buffer = nullptr;
    uint32_t sizeBits = 0;
    // A null buffer of size 0 with growing allowed leaves the allocation to the upload. The block
    // then belongs to this caller, which copies it before DYX_Free.
    bool ok = myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true);
    std::vector<uint8_t> bytes;
    if (ok) bytes.assign(buffer, buffer + sizeBits / 8);
    DYX_Free(buffer);
    // EXPECT, not ASSERT: a fatal assertion needs a void function, and this one returns the bytes,
    // none after a failure.
    EXPECT_TRUE(ok) << std::hex << DYX_GetLastError();
    return bytes;
  }
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // Bytes step by 7 modulo 256 (1, 8, 15 up to 253, then 4), so the pattern repeats only after 256
  // bytes and a shift by any other distance shows.
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

TEST_F(SdoTransfersTest, AnObjectAbove65535BytesIsRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> value(65536);
  EXPECT_FALSE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 65536 * 8, false));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(VALUE_ERR_INVALID_DATA_LENGTH));
  EXPECT_TRUE(TakeSentRequests().empty());
  // The largest bit length there is does not wrap around to a small byte count.
  EXPECT_FALSE(myApp.SdoDownload(5, 0x2000, 0, value.data(), 0xFFFFFFFFu, false));
  // Adding 7 to round up to bytes would overflow 32 bits to 6, and 6 / 8 is 0: a length taken that
  // way would pass the size check.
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

  // The upload before left 1 here, so the room is set again. With 8 bytes free, the two received
  // fit, and only the expected length can refuse them.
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
  // The pointer must still be the caller's stack array: without leave to grow, the upload may not
  // swap in a block of its own.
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
    // The log keeps the lines of earlier cases, so each case counts from its own start.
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
      // Unreported, the error stays for the caller to read: 709 for reading the write-only object,
      // 710 for writing the read-only one.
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
      // The && keeps a failed upload's buffer from being read. A failure or a mismatch also ends
      // the loop through workerOk.
      workerOk = myApp.SdoUpload(5, 0x2000, 0, &buffer, &sizeBits, 0, true) &&
                 std::vector<uint8_t>(buffer, buffer + sizeBits / 8) == block;
      DYX_Free(buffer);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Below 200 the cast loses nothing, and each value differs from the one before, so a stale
    // reply fails the comparison.
    uint8_t value = uint8_t(i);
    ASSERT_TRUE(myApp.SdoDownload(5, 0x2001, 0, &value, 8, false));
    uint8_t back = 0;
    ASSERT_TRUE(myApp.ReadObjectValue(5, 0x2001, 0, 8, &back, false));
    ASSERT_EQ(back, value);
  }
  worker.join();
  // Read only after the join, so a plain bool is enough between the two threads.
  EXPECT_TRUE(workerOk);
}

}  // namespace
