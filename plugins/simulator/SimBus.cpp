// SimBus: the frames of each protocol exchange (CiA 301 SDO command specifiers).
#include "SimBus.h"

#include <algorithm>

#include "SimBytes.h"

void SimBus::Frame(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs) {
  if (!Recording()) return;
  SimCanFrame f;
  f.timeUs = std::max(atUs, myNowUs);
  if (myAny) f.timeUs = std::max(f.timeUs, myLastUs + kFrameTimeUs);
  f.id = id;
  f.length = std::min<uint8_t>(length, 8);
  std::copy(data, data + f.length, f.data);
  f.received = received;
  myLastUs = f.timeUs;
  myAny = true;
  mySink->OnFrame(f);
}

void SimBus::Frame(uint32_t id, bool received, std::initializer_list<uint8_t> data, uint64_t atUs) {
  Frame(id, received, data.begin(), static_cast<uint8_t>(data.size()), atUs);
}

namespace {

// The first four bytes of an SDO frame: command, index, sub-index.
void Head(uint8_t* f, uint8_t command, uint16_t index, uint8_t sub) {
  f[0] = command;
  SimWriteLe16(f + 1, index);
  f[3] = sub;
}

}  // namespace

bool SimBus::Aborted(uint32_t response, bool fromServer, uint16_t index, uint8_t sub, uint32_t abort) {
  if (!abort) return false;
  uint8_t f[8] = {};
  Head(f, 0x80, index, sub);
  SimWriteLe32(f + 4, abort);
  Frame(response, fromServer, f, 8);
  return true;
}

void SimBus::SdoUpload(uint8_t node, bool clientIsModule, bool serverIsModule, uint16_t index, uint8_t sub, bool answered,
                       uint32_t abort, const std::vector<uint8_t>& value) {
  if (!Recording()) return;
  const uint32_t request = 0x600u + node, response = 0x580u + node;
  const bool fromClient = !clientIsModule, fromServer = !serverIsModule;
  uint8_t f[8] = {};
  Head(f, 0x40, index, sub);  // initiate upload
  Frame(request, fromClient, f, 8);
  if (!answered || Aborted(response, fromServer, index, sub, abort)) return;
  std::fill(f, f + 8, 0);
  size_t n = value.size();
  if (n >= 1 && n <= 4) {  // expedited, size indicated: 0x43, 0x47, 0x4B, 0x4F
    Head(f, static_cast<uint8_t>(0x43 | ((4 - n) << 2)), index, sub);
    std::copy(value.begin(), value.end(), f + 4);
    Frame(response, fromServer, f, 8);
    return;
  }
  Head(f, 0x41, index, sub);  // segmented, size indicated
  SimWriteLe32(f + 4, static_cast<uint32_t>(n));
  Frame(response, fromServer, f, 8);
  uint8_t toggle = 0;
  size_t at = 0;
  do {
    uint8_t req[8] = {static_cast<uint8_t>(0x60 | toggle << 4)};
    Frame(request, fromClient, req, 8);
    size_t k = std::min<size_t>(7, n - at);
    bool last = at + k >= n;
    uint8_t seg[8] = {static_cast<uint8_t>(toggle << 4 | (7 - k) << 1 | (last ? 1 : 0))};
    std::copy(value.begin() + static_cast<ptrdiff_t>(at), value.begin() + static_cast<ptrdiff_t>(at + k), seg + 1);
    Frame(response, fromServer, seg, 8);
    at += k;
    toggle ^= 1;
    if (last) break;
  } while (true);
}

void SimBus::SdoDownload(uint8_t node, bool clientIsModule, bool serverIsModule, uint16_t index, uint8_t sub, bool answered,
                         uint32_t abort, const uint8_t* data, size_t size) {
  if (!Recording()) return;
  const uint32_t request = 0x600u + node, response = 0x580u + node;
  const bool fromClient = !clientIsModule, fromServer = !serverIsModule;
  const bool expedited = size >= 1 && size <= 4;
  uint8_t f[8] = {};
  if (expedited) {  // 0x23, 0x27, 0x2B, 0x2F
    Head(f, static_cast<uint8_t>(0x23 | ((4 - size) << 2)), index, sub);
    std::copy(data, data + size, f + 4);
  } else {
    Head(f, 0x21, index, sub);
    SimWriteLe32(f + 4, static_cast<uint32_t>(size));
  }
  Frame(request, fromClient, f, 8);
  if (!answered || Aborted(response, fromServer, index, sub, abort)) return;
  std::fill(f, f + 8, 0);
  Head(f, 0x60, index, sub);
  Frame(response, fromServer, f, 8);
  if (expedited) return;
  uint8_t toggle = 0;
  size_t at = 0;
  do {
    size_t k = std::min<size_t>(7, size - at);
    bool last = at + k >= size;
    uint8_t seg[8] = {static_cast<uint8_t>(toggle << 4 | (7 - k) << 1 | (last ? 1 : 0))};
    std::copy(data + at, data + at + k, seg + 1);
    Frame(request, fromClient, seg, 8);
    uint8_t ack[8] = {static_cast<uint8_t>(0x20 | toggle << 4)};
    Frame(response, fromServer, ack, 8);
    at += k;
    toggle ^= 1;
    if (last) break;
  } while (true);
}
