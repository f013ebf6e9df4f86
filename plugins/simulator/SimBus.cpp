// SimBus: the frames of each protocol exchange (CiA 301 SDO command specifiers).
#include "SimBus.h"

#include <algorithm>

#include "SimBytes.h"

namespace {

// The fields of a frame that bit stuffing covers, most significant bit first, and the CRC
// computed over them as they go in.
class FrameBits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  // The CRC goes in as it stands once the fields above it are in.
  void PutCrc() { Put(myCrc, 15); }
  uint32_t Stuffed() const { return myCount; }

 private:
  void Bit(uint32_t bit) {
    // CAN's CRC-15, polynomial 0x4599, over the unstuffed bits from the start of frame.
    uint32_t next = bit ^ ((myCrc >> 14) & 1);
    myCrc = (myCrc << 1) & 0x7FFF;
    if (next) myCrc ^= 0x4599;
    // After five equal bits the sender adds one of the other level, which starts a new run.
    ++myCount;
    if (myRun > 0 && bit == myLast) {
      if (++myRun == 5) {
        ++myCount;
        myLast = bit ^ 1;
        myRun = 1;
      }
      return;
    }
    myLast = bit;
    myRun = 1;
  }

  uint32_t myCrc = 0;
  uint32_t myCount = 0;
  uint32_t myLast = 0;
  int myRun = 0;
};

// CRC delimiter, acknowledge slot and delimiter, seven bits of end of frame, three of
// intermission: never stuffed.
constexpr uint32_t kFrameTailBits = 1 + 1 + 1 + 7 + 3;

}  // namespace

uint32_t SimCanFrameBits(uint32_t id, bool extended, bool remote, const uint8_t* data, uint8_t length) {
  if (length > 8) length = 8;
  FrameBits bits;
  bits.Put(0, 1);  // start of frame
  if (extended) {
    bits.Put(id >> 18, 11);
    bits.Put(1, 1);  // substitute remote request
    bits.Put(1, 1);  // identifier extension
    bits.Put(id & 0x3FFFF, 18);
    bits.Put(remote ? 1 : 0, 1);
    bits.Put(0, 2);  // r1, r0
  } else {
    bits.Put(id & 0x7FF, 11);
    bits.Put(remote ? 1 : 0, 1);
    bits.Put(0, 2);  // identifier extension, r0
  }
  bits.Put(length, 4);
  if (!remote)
    for (uint8_t i = 0; i < length; ++i) bits.Put(data[i], 8);
  bits.PutCrc();
  return bits.Stuffed() + kFrameTailBits;
}

void SimBus::Frame(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs) {
  ++myFrames;
  myBits += SimCanFrameBits(id, false, false, data, length);
  Record(id, received, data, length, atUs);
}

void SimBus::Beat(uint32_t id, bool received, uint8_t state, uint64_t atUs) { Cyclic(id, received, &state, 1, atUs); }

bool SimBus::Cyclic(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs, bool remote) {
  if (!Recording()) return true;
  if (myAny && myLastUs + kFrameTimeUs > std::max(atUs, myNowUs) + kMaxBacklogUs) return false;
  Record(id, received, data, length, atUs, remote);
  return true;
}

void SimBus::Record(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs, bool remote) {
  if (!Recording()) return;
  SimCanFrame f;
  f.timeUs = std::max(atUs, myNowUs);
  if (myAny) f.timeUs = std::max(f.timeUs, myLastUs + kFrameTimeUs);
  f.id = id;
  f.length = std::min<uint8_t>(length, 8);
  std::copy(data, data + f.length, f.data);
  f.received = received;
  f.remote = remote;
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
