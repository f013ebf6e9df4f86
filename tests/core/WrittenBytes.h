// WrittenBytes: what a writer puts into a memory stream, for the tests of stored records
// and project files in every test program. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"

// The bytes write(&stream) puts into a memory stream; opening the stream, the write and
// closing the stream are each expected to succeed.
template <class Write>
std::vector<uint8_t> WrittenBytes(Write write) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  EXPECT_TRUE(write(&stream));
  EXPECT_TRUE(stream.Close());
  std::vector<uint8_t> bytes(data, data + size);
  DYX_Free(data);
  return bytes;
}
