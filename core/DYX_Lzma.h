// DYX_Lzma: one-call LZMA compression of whole blocks (repository copies, descriptions in
// project files). A block is [5 property bytes][LZMA data] without a stored size and
// without an end marker; the caller stores the uncompressed size beside it.
#pragma once

#include <cstdint>

// Largest input DYX_LzmaCompress accepts (its bound still fits 32 bits).
inline constexpr uint32_t DYX_LzmaMaxInput = 0xBFFFFF00u;

// Room that always suffices for the block of n input bytes, incompressible data and the
// property bytes included: n + n/3 + 128. (n = 0 already needs 10 bytes.)
uint32_t DYX_LzmaBound(uint32_t n);

// Compresses n bytes into output, whose capacity is *outputSize; on success *outputSize
// becomes the block size. Capacity below DYX_LzmaBound(n): RIV_LOC_ERR_BUFFER_TOO_SMALL;
// an encoder failure: RIV_LOC_ERR_INTERNAL.
bool DYX_LzmaCompress(const uint8_t* input, uint32_t n, uint8_t* output, uint32_t* outputSize);

// Decodes a block into output, whose size *outputSize is the known uncompressed size;
// decoding stops where the block or the output ends (an end marker is accepted too). On
// success *outputSize becomes the number of bytes produced: the caller checks it against
// the size it expects. A damaged block: RIV_LOC_ERR_INTERNAL, false.
bool DYX_LzmaDecompress(uint32_t blockSize, const uint8_t* block, uint32_t* outputSize, uint8_t* output);
