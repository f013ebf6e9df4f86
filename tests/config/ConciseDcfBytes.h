// ConciseDcfBytes: a device's concise DCF as the tests read it: written into memory, and its
// entries read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "config/CanOpenDevice.h"
#include "config/ConciseDcf.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"

// One entry of a concise DCF.
struct DcfEntry {
  uint32_t index = 0;
  uint32_t sub = 0;
  std::vector<uint8_t> data;
  // The first four bytes, little endian.
  uint32_t Value() const {
    uint32_t v = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i) v |= uint32_t(data[i]) << (8 * i);
    return v;
  }
  bool operator==(const DcfEntry& o) const { return index == o.index && sub == o.sub && data == o.data; }
};

inline void PrintTo(const DcfEntry& e, std::ostream* os) {
  char text[64];
  std::snprintf(text, sizeof text, "%04X/%u =", e.index, e.sub);
  *os << text;
  for (uint8_t b : e.data) {
    std::snprintf(text, sizeof text, " %02X", b);
    *os << text;
  }
}

// The device's concise DCF with options, through writer (a fresh one when null). False when
// the writer or the stream failed; *bytes then holds what was written.
inline bool WriteDeviceConciseDcf(CanOpenDevice* device, std::vector<uint8_t>* bytes, uint32_t options = CONCISE_DCF_ALL,
                                  ConciseDcfWriter* writer = nullptr) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  bool ok = false;
  {
    DYX_BinaryStream stream;
    if (!stream.OpenMemory(DYX_STREAM_WRITE, &size, &data)) return false;
    ConciseDcfWriter own;
    ok = CanOpenDevice::WriteConciseDcf(device, &stream, writer ? writer : &own, nullptr, options);
    ok = stream.Close() && ok;
  }
  bytes->assign(data, data + size);
  DYX_Free(data);
  return ok;
}

// The entries of a concise DCF; fails the test when the count or a size does not match the
// bytes.
inline std::vector<DcfEntry> ParseDcf(const std::vector<uint8_t>& bytes) {
  std::vector<DcfEntry> entries;
  EXPECT_GE(bytes.size(), 4u);
  if (bytes.size() < 4) return entries;
  uint32_t count = DYX_ReadLe32(bytes.data());
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 7 > bytes.size()) {
      ADD_FAILURE() << "entry " << i << " runs past the end";
      return entries;
    }
    DcfEntry e;
    e.index = DYX_ReadLe16(&bytes[at]);
    e.sub = bytes[at + 2];
    uint32_t size = DYX_ReadLe32(&bytes[at + 3]);
    at += 7;
    if (size > bytes.size() - at) {
      ADD_FAILURE() << "data of entry " << i << " runs past the end";
      return entries;
    }
    e.data.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
    at += size;
    entries.push_back(e);
  }
  EXPECT_EQ(at, bytes.size()) << "bytes behind the last counted entry";
  return entries;
}
