// Tests of the compressed blocks: the block layout, round trips of every kind of input
// within the bound, and damaged blocks refused without harm.
#include "core/DYX_Lzma.h"

#include <gtest/gtest.h>
#include <lzma/LzmaEnc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/DYX_Error.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes in every run, so a failing input can be produced again.
// Random bytes hardly compress, which makes the block larger than its input.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// About 40 KB of description text of the usual shape: a header and many object sections
// whose names and values differ in a few characters each.
Bytes SampleEds() {
  std::string text =
      "[FileInfo]\r\nFileName=fixture.eds\r\nFileVersion=1\r\nEDSVersion=4.0\r\n\r\n"
      "[DeviceInfo]\r\nVendorName=Fixture Devices\r\nVendorNumber=0x12\r\nProductNumber=0x34\r\n\r\n";
  char section[256];
  // The first section, index 0x2000 or 8192, reads "Analogue input 1", data type 0x0007 (5 + 8192
  // % 3), access rw, default value 344 (57344 % 1000) and PDO mapping 0. Everything follows from
  // the index, so the text is the same in every run.
  for (unsigned index = 0x2000; index < 0x2000 + 250; ++index) {
    std::snprintf(section, sizeof section,
                  "[%X]\r\nParameterName=Analogue input %u\r\nObjectType=0x7\r\nDataType=0x%04X\r\n"
                  "AccessType=%s\r\nDefaultValue=%u\r\nPDOMapping=%u\r\n\r\n",
                  index, index - 0x1FFF, 5 + index % 3, index % 2 ? "ro" : "rw", index * 7 % 1000, index % 2);
    text += section;
  }
  return Bytes(text.begin(), text.end());
}

// Compresses into exactly the bound's room; the block is cut to its size.
Bytes Compress(const Bytes& input) {
  Bytes block(DYX_LzmaBound(uint32_t(input.size())));
  // Goes in as the room in the block and comes back as the bytes used.
  uint32_t size = uint32_t(block.size());
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // the caller goes on.
  EXPECT_TRUE(DYX_LzmaCompress(input.data(), uint32_t(input.size()), block.data(), &size));
  EXPECT_LE(size, block.size());
  block.resize(size);
  return block;
}

// Clears the last error before each test, so that a check for 0 or for a certain code is not met
// by what an earlier test left behind.
class LzmaTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
};

TEST_F(LzmaTest, BlocksStartWithTheFixedProperties) {
  // lc 3, lp 0, pb 2 -> 0x5D; dictionary 0x40000 little-endian.
  const Bytes kProperties = {0x5D, 0x00, 0x00, 0x04, 0x00};
  // The properties do not depend on the data: even an empty input gives a block that starts with
  // these five bytes.
  for (const Bytes& input : {Bytes{}, Bytes{'h', 'e', 'l', 'l', 'o'}, SampleEds()}) {
    SCOPED_TRACE(input.size());
    Bytes block = Compress(input);
    ASSERT_GE(block.size(), 5u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 5), kProperties);
  }
}

TEST_F(LzmaTest, EveryKindOfInputRoundTripsWithinTheBound) {
  struct Case {
    const char* what;
    Bytes input;
  };
  const Case kCases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"ten bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"200 random", RandomBytes(200, 1)},
      {"1000 random", RandomBytes(1000, 2)},
      {"100000 random", RandomBytes(100000, 3)},
      {"1 MiB of zeros", Bytes(1 << 20, 0)},
      {"EDS text", SampleEds()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes block = Compress(c.input);
    Bytes output(c.input.size() + 16, 0xCC);  // more room than needed: decoding stops at the data
    // Goes in as the number of bytes wanted, which is the input's size and not the larger size of
    // the output, and comes back as the number written.
    uint32_t produced = uint32_t(c.input.size());
    ASSERT_TRUE(DYX_LzmaDecompress(uint32_t(block.size()), block.data(), &produced, output.data()));
    EXPECT_EQ(produced, c.input.size());
    EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), output.begin()));
  }
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(LzmaTest, TheBoundCoversIncompressibleInputOfEverySmallSize) {
  std::vector<uint32_t> sizes;
  for (uint32_t n = 0; n <= 40; ++n) sizes.push_back(n);
  // Sizes at and next to powers of two, besides every size up to 40, where the fixed cost of a
  // block weighs most against its data.
  for (uint32_t n : {63u, 64u, 127u, 128u, 200u, 255u, 256u, 257u, 511u, 1000u, 4096u, 65537u}) sizes.push_back(n);
  for (uint32_t n : sizes) {
    Bytes input = RandomBytes(n, n + 100);
    Bytes block(DYX_LzmaBound(n));
    uint32_t size = uint32_t(block.size());
    ASSERT_TRUE(DYX_LzmaCompress(input.data(), n, block.data(), &size)) << n;
  }
}

TEST_F(LzmaTest, CompressRefusesRoomBelowTheBound) {
  // The bound is pinned to a number, because the room used below is exactly one byte less.
  EXPECT_EQ(DYX_LzmaBound(1000), 1461u);
  Bytes input = RandomBytes(1000, 7);
  Bytes block(1461);
  // 1000 random bytes would need little more than 1000, so 1460 would most likely do. The room is
  // measured against the bound all the same, and after a refusal the size is still what the caller
  // passed.
  uint32_t size = 1460;
  EXPECT_FALSE(DYX_LzmaCompress(input.data(), 1000, block.data(), &size));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 1460u);
}

TEST_F(LzmaTest, AStreamWithAnEndMarkerIsAcceptedToo) {
  Bytes input = SampleEds();
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 9;
  props.dictSize = 0x40000;
  props.numThreads = 1;
  // The library takes its allocator as a pair of functions; lambdas without captures convert to
  // them.
  ISzAlloc alloc = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }};
  Bytes block(DYX_LzmaBound(uint32_t(input.size())));
  // The block is laid out by hand as DYX_LzmaCompress lays it out: 5 bytes of properties, then the
  // data, so the encoder gets the room behind the first 5 bytes. The 1 in the call asks for the
  // end marker.
  SizeT destLen = block.size() - 5, propsSize = 5;
  ASSERT_EQ(LzmaEncode(block.data() + 5, &destLen, input.data(), input.size(), &props, block.data(), &propsSize,
                       1, nullptr, &alloc, &alloc),
            SZ_OK);
  block.resize(destLen + 5);
  // The marker ends the data even where the output has room to spare.
  Bytes output(input.size() + 100);
  // Asks for 100 bytes more than there are, so the right count can only come from the marker.
  uint32_t produced = uint32_t(output.size());
  ASSERT_TRUE(DYX_LzmaDecompress(uint32_t(block.size()), block.data(), &produced, output.data()));
  EXPECT_EQ(produced, input.size());
  EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
}

TEST_F(LzmaTest, DamagedBlocksAreRefused) {
  Bytes good = Compress(SampleEds());
  struct Case {
    const char* what;
    Bytes block;
  };
  Bytes badProperties = good;
  // The byte packs (pb * 5 + lp) * 9 + lc, which is at most 224; 0xFF is 255.
  badProperties[0] = 0xFF;  // lc/lp/pb beyond their ranges
  Bytes badFirstByte = good;
  badFirstByte[5] = 0x80;  // the range coder's first byte is always 0
  const Case kCases[] = {
      {"shorter than the properties", {0x5D, 0x00, 0x00}},
      {"bad properties", badProperties},
      {"bad first data byte", badFirstByte},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    // Large enough for the undamaged data, so a refusal cannot be blamed on missing room.
    Bytes output(SampleEds().size());
    uint32_t produced = uint32_t(output.size());
    EXPECT_FALSE(DYX_LzmaDecompress(uint32_t(c.block.size()), c.block.data(), &produced, output.data()));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  }
}

TEST_F(LzmaTest, ATruncatedBlockProducesLessThanExpected) {
  Bytes input = SampleEds();
  Bytes block = Compress(input);
  block.resize(block.size() / 2);
  Bytes output(input.size());
  uint32_t produced = uint32_t(output.size());
  // Both outcomes are allowed: the decoder may hand over what it got before the input ran out, or
  // fail. A caller that needs the whole data must therefore compare the count with the size it
  // expects, even after success.
  if (DYX_LzmaDecompress(uint32_t(block.size()), block.data(), &produced, output.data())) {
    EXPECT_LT(produced, input.size());  // the caller's size check catches it
  } else {
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  }
}

TEST_F(LzmaTest, CorruptedBlocksNeverOverrunTheOutput) {
  Bytes input = SampleEds();
  Bytes good = Compress(input);
  // A fixed seed, so that a round that fails does so again in the next run.
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    Bytes block = good;
    // Changes 1 to 8 bytes, depending on the round, and starts at byte 5 so that the properties
    // stay valid and the damage reaches the decoder. The XOR value lies between 1 and 255 and
    // never 0, so each step alters its byte.
    for (int flips = 0; flips < 1 + round % 8; ++flips) block[5 + random() % (block.size() - 5)] ^= uint8_t(1 + random() % 255);
    // Has no spare room, so that a write past the expected size would leave the vector, where a
    // memory checker can see it.
    Bytes output(input.size());
    uint32_t produced = uint32_t(output.size());
    DYX_SetLastError(0);
    if (DYX_LzmaDecompress(uint32_t(block.size()), block.data(), &produced, output.data())) {
      // Damaged data may still decode to wrong bytes without an error; what must hold is that the
      // count stays within the room given.
      EXPECT_LE(produced, input.size());
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
    }
  }
}

}  // namespace
