// QmodProtocol: judging a reply, and the node bitmap.
#include "client/QmodProtocol.h"

#include <bit>

#include "core/DYX_Text.h"
#include "client/NodeBitmap.h"

ModuleResult QmodJudgeReply(uint16_t command, const uint8_t* reply, uint32_t length) {
  if (length < 2) return ModuleResult::Of(ModuleOutcome::Malformed);
  uint16_t word = DYX_ReadLe16(reply);
  if (word == command) return ModuleResult::Answered();
  // For command 604 (0x025C) the error word is 0x825C. The length check keeps the read at offset 2
  // inside the reply.
  if (word != (command | kQmodErrorReplyFlag) || length < kQmodErrorReplyBytes)
    return ModuleResult::Of(ModuleOutcome::Malformed);
  uint16_t moduleCode = DYX_ReadLe16(reply + 2);
  if (moduleCode != QmodErrorSdoAbort) return ModuleResult::Of(ModuleOutcome::ModuleError, moduleCode);
  // With 4 to 7 bytes the abort code at offset 4 would be cut off, so it is not read.
  if (length < kQmodAbortReplyBytes) return ModuleResult::Of(ModuleOutcome::Malformed);
  return ModuleResult::Of(ModuleOutcome::NodeAbort, DYX_ReadLe32(reply + 4));
}

// ---- Node bitmap ----

namespace {

bool IsBitmapNode(uint32_t nodeId) { return nodeId >= 1 && nodeId <= 127; }

}  // namespace

bool NodeBitmapTest(const uint8_t* bitmap, uint32_t nodeId) {
  if (!IsBitmapNode(nodeId)) return false;
  // Node 1 is bit 0 of byte 0; node 10 gives k = 9, so byte 1, bit 1.
  uint32_t k = nodeId - 1;
  return (bitmap[k / 8] >> (k % 8)) & 1;
}

void NodeBitmapSet(uint8_t* bitmap, uint32_t nodeId) {
  if (!IsBitmapNode(nodeId)) return;
  uint32_t k = nodeId - 1;
  bitmap[k / 8] = uint8_t(bitmap[k / 8] | (1u << (k % 8)));
}

uint32_t NodeBitmapBound(uint8_t* bitmap) {
  // The top bit is cleared in the caller's own bitmap before counting, so the result is at most
  // 127.
  bitmap[kNodeBitmapBytes - 1] &= 0x7F;  // node id 128 does not exist
  uint32_t count = 0;
  for (uint32_t i = 0; i < kNodeBitmapBytes; ++i) count += uint32_t(std::popcount(bitmap[i]));
  return count;
}
