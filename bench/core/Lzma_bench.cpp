// Compressing and decompressing a block of EDS text of about 100 KB, as the repository
// copies and the descriptions in project files do.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/DYX_Lzma.h"
#include "tests/core/SampleEdsFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two profile descriptions back to back: about 100 KB of typical EDS text.
const Bytes& EdsText() {
  static const Bytes text = [] {
    Bytes all;
    for (const char* name : {"/kacanopen_CiA_profile_401.eds", "/kacanopen_CiA_profile_402.eds"}) {
      // A file that cannot be opened adds no bytes, so the text is empty when neither file is
      // there, and the benchmarks test for that before they start.
      std::ifstream in(SampleEdsFolder() + name, std::ios::binary);
      all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }();
  return text;
}

void BM_LzmaCompressEds(benchmark::State& state) {
  const Bytes& input = EdsText();
  // An empty input would also make the ratio below divide by zero.
  if (input.empty()) return state.SkipWithError(SampleEdsMissingText().c_str());
  Bytes block(DYX_LzmaBound(uint32_t(input.size())));
  uint32_t size = 0;
  for (auto _ : state) {
    // The size goes in as the capacity of the block and comes out as the compressed length, so it
    // is set anew each time; otherwise the second pass would be offered only the length the first
    // one produced.
    size = uint32_t(block.size());
    if (!DYX_LzmaCompress(input.data(), uint32_t(input.size()), block.data(), &size)) state.SkipWithError("compress failed");
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
  state.counters["input_bytes"] = double(input.size());
  // Compressed over original size: 25000 bytes from 100000 give 0.25, so smaller is better.
  state.counters["ratio"] = double(size) / double(input.size());
}
BENCHMARK(BM_LzmaCompressEds)->Unit(benchmark::kMillisecond);

void BM_LzmaDecompressEds(benchmark::State& state) {
  const Bytes& input = EdsText();
  if (input.empty()) return state.SkipWithError(SampleEdsMissingText().c_str());
  Bytes block(DYX_LzmaBound(uint32_t(input.size())));
  uint32_t blockSize = uint32_t(block.size());
  // Compressed once, outside the timed loop; from here on blockSize is the compressed length, not
  // the capacity.
  if (!DYX_LzmaCompress(input.data(), uint32_t(input.size()), block.data(), &blockSize)) {
    state.SkipWithError("compress failed");
    return;
  }
  Bytes output(input.size());
  for (auto _ : state) {
    uint32_t produced = uint32_t(output.size());
    if (!DYX_LzmaDecompress(blockSize, block.data(), &produced, output.data()) || produced != input.size())
      state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(output.data());
  }
  // Counts the bytes of the decompressed text, not of the block, so the rate can be set beside
  // that of compressing.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_LzmaDecompressEds)->Unit(benchmark::kMicrosecond);

}  // namespace
