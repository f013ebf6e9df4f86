// DYX_Lzma: the one-call compress and decompress wrapper around the LZMA SDK.
#include "core/DYX_Lzma.h"

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>

#include "core/DYX_Error.h"

namespace {

constexpr uint32_t kPropsSize = LZMA_PROPS_SIZE;   // 5 property bytes lead every block
constexpr uint32_t kDictionarySize = 0x40000;       // 256 KiB: part of the stored block format
constexpr int kLevel = 9;

void* SdkAlloc(void*, size_t size) { return size ? std::malloc(size) : nullptr; }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc theSdkAlloc = {SdkAlloc, SdkFree};

}  // namespace

uint32_t DYX_LzmaBound(uint32_t n) {
  // Incompressible input grows: 0 bytes need 10, 10 need 21, 200 random bytes need 221.
  // A third on top of the input plus a fixed allowance covers every input.
  uint64_t bound = uint64_t(n) + n / 3 + 128;
  return bound > UINT32_MAX ? UINT32_MAX : uint32_t(bound);
}

bool DYX_LzmaCompress(const uint8_t* input, uint32_t n, uint8_t* output, uint32_t* outputSize) {
  if (n > DYX_LzmaMaxInput) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (*outputSize < DYX_LzmaBound(n)) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = kLevel;
  props.dictSize = kDictionarySize;
  props.numThreads = 1;
  SizeT propsSize = kPropsSize;
  SizeT destLen = *outputSize - kPropsSize;
  static const uint8_t kNothing = 0;
  SRes result = LzmaEncode(output + kPropsSize, &destLen, n ? input : &kNothing, n, &props, output, &propsSize,
                           0 /* no end marker: the caller stores the size */, nullptr, &theSdkAlloc, &theSdkAlloc);
  if (result != SZ_OK || propsSize != kPropsSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  *outputSize = uint32_t(destLen + kPropsSize);
  return true;
}

bool DYX_LzmaDecompress(uint32_t blockSize, const uint8_t* block, uint32_t* outputSize, uint8_t* output) {
  if (!block || blockSize < kPropsSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  SizeT destLen = *outputSize;
  SizeT srcLen = blockSize - kPropsSize;
  ELzmaStatus status;
  static uint8_t theNoOutput;
  // Decoding ends where the block or the output ends, whichever comes first; a stream
  // that carries an end marker ends there.
  SRes result = LzmaDecode(destLen ? output : &theNoOutput, &destLen, block + kPropsSize, &srcLen, block, kPropsSize,
                           LZMA_FINISH_ANY, &status, &theSdkAlloc);
  if (result != SZ_OK) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  *outputSize = uint32_t(destLen);
  return true;
}
