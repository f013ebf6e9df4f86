// SimModuleTest: the module engine over the fake network, with raw request and reply bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SimFakeNodes.h"
#include "SimModule.h"

using Bytes = std::vector<uint8_t>;

// One request and the reply it must get.
struct SimReplyCase {
  const char* what;
  Bytes request;
  Bytes reply;
};

// A 604 request, and one 605 segment.
inline Bytes SimUploadRequest(uint8_t node, uint16_t index, uint8_t sub) {
  return {0x5C, 0x02, node, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), sub};
}
inline Bytes SimDownloadRequest(uint16_t segment, uint8_t more, uint8_t node, uint16_t index, uint8_t sub,
                      uint16_t total, const Bytes& data) {
  const uint8_t header[] = {0x5D, 0x02, static_cast<uint8_t>(segment), static_cast<uint8_t>(segment >> 8), more,
                            node, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), sub,
                            static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
  Bytes r(sizeof(header) + data.size());
  std::copy(header, header + sizeof(header), r.begin());
  std::copy(data.begin(), data.end(), r.begin() + sizeof(header));
  return r;
}

class SimModuleTest : public testing::Test {
 protected:
  SimFakeNodes nodes;
  SimModule module{nodes};
  uint64_t now = 0;

  SimReply Exchange(const Bytes& request) { return module.Handle(request.data(), request.size(), now); }
  Bytes Send(const Bytes& request) { return Exchange(request).bytes; }
  // Sends each request in order and checks its reply.
  void ExpectReplies(const std::vector<SimReplyCase>& cases) {
    for (const SimReplyCase& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(Send(c.request), c.reply);
    }
  }

  static Bytes Upload(uint8_t node, uint16_t index, uint8_t sub) { return SimUploadRequest(node, index, sub); }
  static Bytes Download(uint16_t segment, uint8_t more, uint8_t node, uint16_t index, uint8_t sub,
                        uint16_t total, const Bytes& data) {
    return SimDownloadRequest(segment, more, node, index, sub, total, data);
  }
  static Bytes Pattern(size_t n, uint8_t seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
  }
  // Data of a segmented upload reply (behind its 5-byte header).
  static Bytes UploadData(const Bytes& reply) { return Bytes(reply.begin() + 5, reply.end()); }
};
