// Throughput of the formatter on the kinds of texts the system formats most:
// hex object keys, value texts and log lines.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/DYX_Format.h"
#include "core/DYX_String.h"

// Each benchmark formats one fixed pattern over and over into a reused stack buffer, varying the
// number it prints, and hands the result to DoNotOptimize so that the work is not dropped as
// unused.
static void BM_FormatWideObjectKey(benchmark::State& state) {
  char16_t buf[64];
  uint32_t i = 0;
  for (auto _ : state) {
    // With i = 0x234 the masks give 0x1634 sub 52; the index stays within 0x1600 to 0x17FF and the
    // sub within 0 to 255.
    DYX_FormatWide(buf, 64, u"0x%04X sub %d: %ls", 0x1600u + (i & 0x1FF), int(i & 0xFF), u"Mapping entry");
    benchmark::DoNotOptimize(buf);
    ++i;
  }
}
BENCHMARK(BM_FormatWideObjectKey);

static void BM_FormatNarrowInt64(benchmark::State& state) {
  char buf[64];
  int64_t v = -1234567890123LL;
  for (auto _ : state) {
    DYX_Format(buf, 64, "%I64d..0x%I64X", v, v);
    benchmark::DoNotOptimize(buf);
    ++v;
  }
}
BENCHMARK(BM_FormatNarrowInt64);

static void BM_FormatDouble(benchmark::State& state) {
  char16_t buf[64];
  double v = 0.125;
  for (auto _ : state) {
    DYX_FormatWide(buf, 64, u"%g", v);
    benchmark::DoNotOptimize(buf);
    v += 1.5;
  }
}
BENCHMARK(BM_FormatDouble);

static void BM_FixedStringFormat(benchmark::State& state) {
  DYX_StaticString<256> s;
  int i = 0;
  for (auto _ : state) {
    // The mask wraps the node number from 127 back to 0.
    s.Format(u"Node %d (%hs) %ls", i++ & 127, "slave", u"Digital input module");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FixedStringFormat);
