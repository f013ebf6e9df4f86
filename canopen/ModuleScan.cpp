// ModuleScan: the three scan commands and the node bitmap.
#include "canopen/ModuleScan.h"

#include <bit>
#include <cstring>

#include "core/DYX_Text.h"
#include "config/CanOpenDevice.h"
#include "canopen/Application.h"
#include "canopen/QmodProtocol.h"

bool NodeBitmapTest(const uint8_t* bitmap, uint32_t nodeId) {
  // Without this check node id 0 would wrap k to 4294967295 and index far outside the 16 bytes.
  if (!IsValidNodeId(nodeId)) return false;
  uint32_t k = nodeId - 1;
  // Node id 10 gives k = 9: byte 1, bit 1.
  return (bitmap[k / 8] >> (k % 8)) & 1;
}

void NodeBitmapSet(uint8_t* bitmap, uint32_t nodeId) {
  if (!IsValidNodeId(nodeId)) return;
  uint32_t k = nodeId - 1;
  bitmap[k / 8] = uint8_t(bitmap[k / 8] | (1u << (k % 8)));
}

uint32_t NodeBitmapBound(uint8_t* bitmap) {
  // Changes the caller's bitmap, not a copy, so the bits left in it agree with the count returned,
  // at most 127.
  bitmap[kNodeBitmapBytes - 1] &= 0x7F;  // node id 128 does not exist
  uint32_t count = 0;
  for (uint32_t i = 0; i < kNodeBitmapBytes; ++i) count += uint32_t(std::popcount(bitmap[i]));
  return count;
}

namespace {

// One scan command with a fixed-length reply.
bool ScanExchange(Application* application, const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                  uint32_t room, uint32_t expectedLength) {
  // Goes in as the room offered and is compared afterwards as the length of the reply.
  uint32_t length = room;
  if (!application->ModuleTransaction(request, requestLength, reply, &length)) return false;
  // The callers' reply buffers are not initialised, so a shorter reply must fail here before its
  // missing bytes are read.
  if (length != expectedLength) return QmodReportInvalidReply();
  return true;
}

}  // namespace

bool ModuleScanStart(Application* application, const uint8_t* nodes, uint32_t replyRoom) {
  uint8_t request[kQmodScanStartRequestBytes];
  DYX_WriteLe16(request, QmodCommandScanStart);
  std::memcpy(request + 2, nodes, kNodeBitmapBytes);
  // Masks the request's copy; the caller's bitmap stays as it was. Bit 127 is the top bit of byte
  // 15.
  request[2 + kNodeBitmapBytes - 1] &= 0x7F;
  uint8_t reply[kQmodScanReplyRoom];
  // The room offered must not exceed the local buffer, whatever the caller asks for.
  if (replyRoom > sizeof reply) replyRoom = sizeof reply;
  return ScanExchange(application, request, sizeof request, reply, replyRoom, kQmodEchoReplyBytes);
}

bool ModuleScanStatus(Application* application, bool* done) {
  *done = false;
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, QmodCommandScanStatus);
  uint8_t reply[kQmodScanReplyRoom];
  // On failure *done stays false, so only the return value tells a failed poll from a scan still
  // running.
  if (!ScanExchange(application, request, sizeof request, reply, sizeof reply, kQmodStatusReplyBytes)) return false;
  *done = reply[2] != 0;
  return true;
}

bool ModuleScanResult(Application* application, uint8_t* found) {
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, QmodCommandScanResult);
  uint8_t reply[kQmodScanReplyRoom];
  if (!ScanExchange(application, request, sizeof request, reply, sizeof reply, kQmodScanResultReplyBytes))
    return false;
  // The bitmap follows the reply's first two bytes: 2 + 16 makes the 18 expected. On any failure
  // above, found is left untouched.
  std::memcpy(found, reply + 2, kNodeBitmapBytes);
  found[kNodeBitmapBytes - 1] &= 0x7F;
  return true;
}
