// Tests of the binary stream: reads and seeks at the edges, strings, chunks, scrambling,
// memory streams and whole-file saving that never destroys the last good copy.
#include "core/DYX_BinaryStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Sequence(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

// A read stream over a copy of the bytes, used in place.
struct MemoryReader {
  explicit MemoryReader(Bytes content) : bytes(std::move(content)), data(bytes.data()), size(uint32_t(bytes.size())) {
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  }
  Bytes bytes;
  uint8_t* data;
  uint32_t size;
  DYX_BinaryStream stream;
};

class BinaryStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    std::memcpy(mySavedBase, DYX_BaseDirectory, sizeof mySavedBase);
    char pattern[] = "/tmp/zek-stream-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myRoot = pattern;
    ASSERT_TRUE(DYX_SetBaseDirectory(myRoot.c_str()));
  }
  void TearDown() override {
    DYX_TestFailStreamFileWrites(false);
    DYX_TestFailAllocationsAfter(-1);
    std::memcpy(DYX_BaseDirectory, mySavedBase, sizeof mySavedBase);
    std::error_code ignored;
    fs::remove_all(myRoot, ignored);
  }
  std::u16string At(const std::string& relative) const { return DYX_FromUtf8((myRoot / relative).c_str()); }
  size_t FilesIn(const fs::path& folder) const {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  fs::path myRoot;
  char mySavedBase[DYX_PathCapacity];
};

TEST_F(BinaryStreamTest, ReadPastTheEndCopiesWhatIsLeftAndKeepsThePosition) {
  MemoryReader reader({1, 2, 3, 4, 5});
  uint8_t two[2];
  ASSERT_TRUE(reader.stream.Read(two, 2));
  uint8_t four[4] = {0, 0, 0, 0xEE};
  EXPECT_FALSE(reader.stream.Read(four, 4));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
  EXPECT_EQ(Bytes(four, four + 4), (Bytes{3, 4, 5, 0xEE}));
  EXPECT_EQ(reader.stream.Position(), 2u);
}

TEST_F(BinaryStreamTest, SeekClampsToTheSize) {
  struct Case {
    uint32_t from;
    int origin;
    int32_t offset;
    bool ok;
    uint32_t to;
    uint32_t error;
  };
  const Case kCases[] = {
      {0, 0, 4, true, 4, 0},
      {5, 1, 3, true, 8, 0},
      {5, 2, -2, true, 8, 0},
      {5, 2, 0, true, 10, 0},
      {5, 1, -10, false, 10, RIV_LOC_ERR_FILE_EOF},  // before the start: to the end
      {0, 0, 11, false, 10, RIV_LOC_ERR_FILE_EOF},
      {5, 3, 0, false, 5, RIV_LOC_ERR_ILLEGAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin << " offset " << c.offset);
    MemoryReader reader(Sequence(10));
    ASSERT_TRUE(reader.stream.Seek(0, int32_t(c.from)));
    DYX_SetLastError(0);
    EXPECT_EQ(reader.stream.Seek(c.origin, c.offset), c.ok);
    EXPECT_EQ(reader.stream.Position(), c.to);
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

TEST_F(BinaryStreamTest, LittleEndianValuesRoundTrip) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  {
    DYX_BinaryStream out;
    ASSERT_TRUE(out.OpenMemory(DYX_STREAM_WRITE, &size, &data));
    EXPECT_TRUE(out.WriteU8(0xA1) && out.WriteU16(0xB2C3) && out.WriteU32(0xD4E5F607) &&
                out.WriteU64(0x0102030405060708ull));
  }  // the destructor closes and hands the block over
  ASSERT_EQ(size, 15u);
  EXPECT_EQ(Bytes(data, data + 7), (Bytes{0xA1, 0xC3, 0xB2, 0x07, 0xF6, 0xE5, 0xD4}));
  DYX_BinaryStream in;
  ASSERT_TRUE(in.OpenMemory(DYX_STREAM_READ, &size, &data));
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  EXPECT_TRUE(in.ReadU8(&u8) && in.ReadU16(&u16) && in.ReadU32(&u32) && in.ReadU64(&u64));
  EXPECT_EQ(u8, 0xA1);
  EXPECT_EQ(u16, 0xB2C3);
  EXPECT_EQ(u32, 0xD4E5F607u);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_FALSE(in.ReadU8(&u8));
  in.Close();
  DYX_Free(data);
}

TEST_F(BinaryStreamTest, AWriteStreamSoughtBackKeepsItsSize) {
  std::u16string name = At("ten.bin");
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.Open(name.c_str(), DYX_STREAM_WRITE));
  Bytes ten = Sequence(10);
  ASSERT_TRUE(stream.Write(10, ten.data()));
  ASSERT_TRUE(stream.Seek(0, 0));
  const uint8_t four[4] = {0xF0, 0xF1, 0xF2, 0xF3};
  ASSERT_TRUE(stream.Write(4, four));
  ASSERT_TRUE(stream.Close());
  Bytes expected = ten;
  std::copy(four, four + 4, expected.begin());
  EXPECT_EQ(ReadBytes(myRoot / "ten.bin"), expected);
}

TEST_F(BinaryStreamTest, ChunkStoresTheLengthBehindItsPrefix) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  Bytes head = Sequence(8), body = Sequence(20);
  ASSERT_TRUE(stream.Write(8, head.data()));
  DYX_StreamChunk chunk(&stream);
  EXPECT_EQ(chunk.myStart, 8u);
  ASSERT_TRUE(stream.Write(12, body.data()));
  {
    DYX_StreamChunk inner(&stream);  // nested: 4 bytes of body inside
    ASSERT_TRUE(stream.Write(4, body.data() + 12));
    ASSERT_TRUE(inner.End());
  }
  // A patch written back inside the chunk; the count runs to the current position, so
  // the writer returns to the end before End.
  ASSERT_TRUE(stream.Seek(0, 12));
  ASSERT_TRUE(stream.Write(4, body.data()));
  ASSERT_TRUE(stream.Seek(2, 0));
  EXPECT_TRUE(chunk.End());
  EXPECT_EQ(stream.Position(), 32u);
  EXPECT_EQ(DYX_ReadLe32(stream.Data() + 8), 20u);
  EXPECT_EQ(DYX_ReadLe32(stream.Data() + 24), 4u);

  EXPECT_FALSE(chunk.End());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  DYX_SetLastError(0);
  ASSERT_TRUE(chunk.Begin());
  EXPECT_FALSE(chunk.Begin());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  stream.Close();
  DYX_Free(data);
}

TEST_F(BinaryStreamTest, StringsRoundTripWithTheirStoredLayout) {
  struct Case {
    const char* ascii;
    const char16_t* wide;
  };
  const Case kCases[] = {
      {"", u""},
      {"Vendor", u"Ger\u00E4t \U0001F600"},  // a pair of surrogates is two units
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ascii);
    uint32_t size = 0;
    uint8_t* data = nullptr;
    DYX_BinaryStream out;
    ASSERT_TRUE(out.OpenMemory(DYX_STREAM_WRITE, &size, &data));
    ASSERT_TRUE(out.WriteAscii(c.ascii));
    ASSERT_TRUE(out.WriteWide(c.wide));
    ASSERT_TRUE(out.Close());
    uint32_t asciiLength = uint32_t(std::strlen(c.ascii)), units = uint32_t(DYX_WLen(c.wide));
    ASSERT_EQ(size, 2 + asciiLength + 2 + 2 * units);
    if (size) {
      EXPECT_EQ(DYX_ReadLe16(data), asciiLength);
      EXPECT_EQ(DYX_ReadLe16(data + 2 + asciiLength), units);
      for (uint32_t i = 0; i < units; ++i) EXPECT_EQ(DYX_ReadLe16(data + 4 + asciiLength + 2 * i), c.wide[i]);
    }

    DYX_BinaryStream in;
    ASSERT_TRUE(in.OpenMemory(DYX_STREAM_READ, &size, &data));
    DYX_AsciiString ascii;
    DYX_String wide;
    EXPECT_TRUE(in.ReadAscii(&ascii));
    EXPECT_TRUE(in.ReadWide(&wide));
    EXPECT_STREQ(ascii.Str(), c.ascii);
    EXPECT_EQ(std::u16string(wide.Str()), std::u16string(c.wide));
    EXPECT_EQ(in.Remaining(), 0u);
    in.Close();
    DYX_Free(data);
  }
}

// The length is a u16: 65535 units or bytes are stored whole; a longer text is refused
// with nothing written, never stored with its length modulo 65536 (which would read back
// as a different text and shift everything behind it).
TEST_F(BinaryStreamTest, TextsLongerThanTheirLengthFieldAreRefused) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream out;
  ASSERT_TRUE(out.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  ASSERT_TRUE(out.WriteWide(std::u16string(65535, u'w').c_str()));
  ASSERT_TRUE(out.WriteAscii(std::string(65535, 'a').c_str()));
  const uint32_t whole = out.Size();
  EXPECT_EQ(whole, 2u + 2u * 65535u + 2u + 65535u);
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    DYX_SetLastError(0);
    EXPECT_FALSE(wide ? out.WriteWide(std::u16string(65537, u'w').c_str()) : out.WriteAscii(std::string(65536, 'a').c_str()));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(out.Size(), whole);
    EXPECT_EQ(out.Position(), whole);
  }
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(DYX_ReadLe16(data), 65535u);
  DYX_Free(data);
}

TEST_F(BinaryStreamTest, ReadAsciiIntoNeedsRoomForTheTerminator) {
  struct Case {
    uint16_t length;
    bool fits;
  };
  const Case kCases[] = {{63, true}, {64, false}, {0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    Bytes stored(2 + c.length, 'x');
    DYX_WriteLe16(stored.data(), c.length);
    stored.push_back(0x77);  // whatever follows
    MemoryReader reader(stored);
    char buffer[64];
    std::memset(buffer, 0x55, sizeof buffer);
    DYX_SetLastError(0);
    EXPECT_EQ(reader.stream.ReadAsciiInto(buffer, sizeof buffer), c.fits);
    if (c.fits) {
      EXPECT_EQ(std::strlen(buffer), c.length);
      EXPECT_EQ(reader.stream.Position(), 2u + c.length);
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
      EXPECT_EQ(reader.stream.Position(), 0u);  // back before the length
      DYX_AsciiString text;                      // a heap read still gets it
      EXPECT_TRUE(reader.stream.ReadAscii(&text));
      EXPECT_EQ(text.Length(), c.length);
    }
  }
}

TEST_F(BinaryStreamTest, ShortStringReadsStopBehindTheLength) {
  struct Case {
    const char* what;
    Bytes stored;
  };
  const Case kCases[] = {
      {"length only half there", {5}},
      {"three of ten bytes", {10, 0, 'a', 'b', 'c'}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    uint32_t afterLength = c.stored.size() >= 2 ? 2 : 0;
    {
      MemoryReader reader(c.stored);
      DYX_AsciiString text;
      DYX_SetLastError(0);
      EXPECT_FALSE(reader.stream.ReadAscii(&text));
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
      EXPECT_EQ(reader.stream.Position(), afterLength);
    }
    {
      MemoryReader reader(c.stored);
      DYX_String text;
      EXPECT_FALSE(reader.stream.ReadWide(&text));
      EXPECT_EQ(reader.stream.Position(), afterLength);
    }
    {
      MemoryReader reader(c.stored);
      char buffer[16];
      EXPECT_FALSE(reader.stream.ReadAsciiInto(buffer, sizeof buffer));
      EXPECT_EQ(reader.stream.Position(), afterLength);
      if (afterLength) {
        EXPECT_STREQ(buffer, "abc");
      }
    }
  }
}

TEST_F(BinaryStreamTest, ScramblingIsItsOwnInverseWithAPeriodOf256) {
  Bytes zeros(600, 0);
  DYX_Scramble(zeros.data(), uint32_t(zeros.size()));
  for (size_t i = 0; i < zeros.size(); ++i)
    ASSERT_EQ(zeros[i], uint8_t(DYX_ScrambleKey[i % 4] + i)) << i;
  // Key byte and addend repeat together every 256 bytes.
  EXPECT_EQ(zeros[256], zeros[0]);
  EXPECT_EQ(zeros[259], zeros[3]);
  EXPECT_EQ(zeros[512 + 5], zeros[5]);

  Bytes plain = Sequence(1000), buffer = plain;
  DYX_Scramble(buffer.data(), uint32_t(buffer.size()));
  EXPECT_NE(buffer, plain);
  DYX_Scramble(buffer.data(), uint32_t(buffer.size()));
  EXPECT_EQ(buffer, plain);
}

TEST_F(BinaryStreamTest, ScrambledFileRoundTrip) {
  std::u16string name = At("project.bin");
  Bytes plain = Sequence(300);
  {
    DYX_BinaryStream out;
    ASSERT_TRUE(out.Open(name.c_str(), DYX_STREAM_WRITE | DYX_STREAM_SCRAMBLED));
    ASSERT_TRUE(out.Write(uint32_t(plain.size()), plain.data()));
    ASSERT_TRUE(out.Close());
  }
  Bytes onDisk = ReadBytes(myRoot / "project.bin");
  Bytes expected = plain;
  DYX_Scramble(expected.data(), uint32_t(expected.size()));
  EXPECT_EQ(onDisk, expected);

  DYX_BinaryStream in;
  ASSERT_TRUE(in.Open(name.c_str(), DYX_STREAM_READ | DYX_STREAM_SCRAMBLED));
  ASSERT_EQ(in.Size(), plain.size());
  EXPECT_EQ(Bytes(in.Data(), in.Data() + in.Size()), plain);
}

TEST_F(BinaryStreamTest, ReadAndWriteTogetherRewritesTheFile) {
  WriteBytes(myRoot / "both.bin", {1, 2, 3});
  std::u16string name = At("both.bin");
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.Open(name.c_str(), DYX_STREAM_READ | DYX_STREAM_WRITE));
  EXPECT_EQ(stream.Size(), 3u);
  ASSERT_TRUE(stream.Seek(2, 0));
  ASSERT_TRUE(stream.WriteU8(4));
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(ReadBytes(myRoot / "both.bin"), (Bytes{1, 2, 3, 4}));

  // A missing file opens empty in this mode.
  std::u16string fresh = At("fresh.bin");
  ASSERT_TRUE(stream.Open(fresh.c_str(), DYX_STREAM_READ | DYX_STREAM_WRITE));
  EXPECT_EQ(stream.Size(), 0u);
  ASSERT_TRUE(stream.Close());
  EXPECT_TRUE(fs::exists(myRoot / "fresh.bin"));
}

TEST_F(BinaryStreamTest, AFailedSaveLeavesTheLastGoodCopy) {
  Bytes good = {'g', 'o', 'o', 'd'};
  WriteBytes(myRoot / "settings.dat", good);
  std::u16string name = At("settings.dat");
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.Open(name.c_str(), DYX_STREAM_WRITE | DYX_STREAM_SCRAMBLED));
  Bytes fresh = Sequence(100);
  ASSERT_TRUE(stream.Write(uint32_t(fresh.size()), fresh.data()));
  EXPECT_EQ(ReadBytes(myRoot / "settings.dat"), good);  // nothing touched before Close

  DYX_TestFailStreamFileWrites(true);
  EXPECT_FALSE(stream.Close());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
  EXPECT_EQ(std::u16string(DYX_GetLastErrorText().Text()), name);
  EXPECT_EQ(ReadBytes(myRoot / "settings.dat"), good);
  EXPECT_EQ(FilesIn(myRoot), 1u);  // the temporary file is gone
  EXPECT_FALSE(stream.IsOpen());

  // A save abandoned half-way leaves the file as it was too.
  DYX_TestFailStreamFileWrites(false);
  ASSERT_TRUE(stream.Open(name.c_str(), DYX_STREAM_WRITE));
  ASSERT_TRUE(stream.Write(uint32_t(fresh.size()), fresh.data()));
  stream.Discard();
  EXPECT_EQ(ReadBytes(myRoot / "settings.dat"), good);
  EXPECT_EQ(FilesIn(myRoot), 1u);
}

TEST_F(BinaryStreamTest, ASaveKeepsTheFilesPermissions) {
  WriteBytes(myRoot / "shared.bin", {1});
  chmod((myRoot / "shared.bin").c_str(), 0640);
  std::u16string name = At("shared.bin");
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.Open(name.c_str(), DYX_STREAM_WRITE));
  ASSERT_TRUE(stream.WriteU8(2));
  ASSERT_TRUE(stream.Close());
  struct stat st;
  ASSERT_EQ(stat((myRoot / "shared.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(myRoot / "shared.bin"), Bytes{2});
}

TEST_F(BinaryStreamTest, OpenFailuresNameTheFile) {
  fs::create_directory(myRoot / "folder");
  struct Case {
    const char* what;
    std::string name;
    uint32_t mode;
  };
  const Case kCases[] = {
      {"missing file", "none.bin", DYX_STREAM_READ},
      {"neither read nor write", "x.bin", 0},
      {"a folder read", "folder", DYX_STREAM_READ},
      {"a folder written", "folder", DYX_STREAM_WRITE},
      {"missing folder", "new/x.bin", DYX_STREAM_WRITE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    std::u16string name = At(c.name);
    DYX_BinaryStream stream;
    EXPECT_FALSE(stream.Open(name.c_str(), c.mode));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
    EXPECT_EQ(std::u16string(DYX_GetLastErrorText().Text()), name);
    EXPECT_FALSE(stream.IsOpen());
  }
}

// Where the system says why a file failed, its reason goes with the name. /sys refuses new
// files to every user, root included.
TEST_F(BinaryStreamTest, FailuresKeepTheSystemsReason) {
  fs::create_directory(myRoot / "folder");
  struct Case {
    const char* what;
    std::u16string name;
    uint32_t mode;
    uint32_t code;
    int reason;
  };
  const Case kCases[] = {
      {"missing file", At("none.bin"), DYX_STREAM_READ, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, ENOENT},
      {"a folder read", At("folder"), DYX_STREAM_READ, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, EISDIR},
      {"missing folder", At("new/x.bin"), DYX_STREAM_WRITE, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, ENOENT},
      {"a folder that takes no files", u"/sys/zek-test.bin", DYX_STREAM_WRITE, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, EACCES},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    DYX_BinaryStream stream;
    EXPECT_FALSE(stream.Open(c.name.c_str(), c.mode));
    EXPECT_EQ(DYX_GetLastError(), c.code);
    EXPECT_EQ(std::u16string(DYX_GetLastErrorText().Text()), c.name);
    EXPECT_EQ(DYX_GetLastSystemError(), c.reason);
  }
  // A failure without a system call behind it carries none.
  DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
  EXPECT_EQ(DYX_GetLastSystemError(), 0);
}

TEST_F(BinaryStreamTest, WriteWithFoldersCreatesThem) {
  DYX_BinaryStream stream;
  // A relative name lies below the base directory.
  ASSERT_TRUE(stream.Open(u"Export\\dcf\\node1.dcf", DYX_STREAM_WRITE | DYX_STREAM_CREATE_FOLDERS));
  ASSERT_TRUE(stream.WriteAscii("x"));
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(ReadBytes(myRoot / "Export/dcf/node1.dcf"), (Bytes{1, 0, 'x'}));
}

TEST_F(BinaryStreamTest, ReadOpenRefusesFilesOver100MiB) {
  {
    std::ofstream out(myRoot / "huge.bin", std::ios::binary);
  }
  fs::resize_file(myRoot / "huge.bin", DYX_StreamMaxFileSize + 1ull);  // sparse
  std::u16string name = At("huge.bin");
  DYX_BinaryStream stream;
  EXPECT_FALSE(stream.Open(name.c_str(), DYX_STREAM_READ));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_TOO_LARGE);
  EXPECT_EQ(std::u16string(DYX_GetLastErrorText().Text()), name);
}

TEST_F(BinaryStreamTest, OpenReadAReadsAnEmptyFile) {
  WriteBytes(myRoot / "empty.bin", {});
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenReadA((myRoot / "empty.bin").c_str()));
  EXPECT_EQ(stream.Size(), 0u);
  uint8_t byte;
  EXPECT_FALSE(stream.Read(&byte, 1));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
}

TEST_F(BinaryStreamTest, MemoryStreamModes) {
  Bytes block = Sequence(16);
  uint8_t* data = block.data();
  uint32_t size = uint32_t(block.size());

  // Read alone: the block is used in place, and a write that grows copies it first.
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  EXPECT_EQ(stream.Mode(), uint32_t(DYX_STREAM_READ | DYX_STREAM_MEMORY));
  EXPECT_EQ(stream.Data(), block.data());
  ASSERT_TRUE(stream.Seek(2, 0));
  ASSERT_TRUE(stream.WriteU32(7));
  EXPECT_NE(stream.Data(), block.data());
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(block, Sequence(16));
  EXPECT_EQ(data, block.data());  // slots untouched

  // Read and write: a copy is rewritten and handed back; the caller's block stays.
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_READ | DYX_STREAM_WRITE, &size, &data));
  ASSERT_TRUE(stream.WriteU8(0xEE));
  ASSERT_TRUE(stream.Close());
  ASSERT_NE(data, block.data());
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(data[0], 0xEE);
  EXPECT_EQ(block, Sequence(16));
  DYX_Free(data);

  EXPECT_FALSE(stream.OpenMemory(DYX_STREAM_WRITE | DYX_STREAM_SCRAMBLED, &size, &data));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_IMPLEMENTED);
}

TEST_F(BinaryStreamTest, WriteOutOfMemoryLeavesTheStreamUnchanged) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  Bytes first = Sequence(0x10000);  // exactly one growth step
  ASSERT_TRUE(stream.Write(uint32_t(first.size()), first.data()));
  const uint8_t* before = stream.Data();

  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(stream.WriteU8(1));
  EXPECT_FALSE(stream.WriteAscii("abc"));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(stream.Data(), before);
  EXPECT_EQ(stream.Size(), 0x10000u);
  EXPECT_EQ(stream.Position(), 0x10000u);
  EXPECT_EQ(stream.myCapacity, 0x10000u);

  ASSERT_TRUE(stream.WriteU8(1));
  EXPECT_EQ(stream.myCapacity, 0x20000u);
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(size, 0x10001u);
  EXPECT_EQ(Bytes(data, data + 0x10000), first);
  DYX_Free(data);
}

}  // namespace
