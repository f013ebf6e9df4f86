// The memory a hostile object stream can make the reader allocate: 4 MB of pointer tags,
// each of which would create an object of 1 KB (a class header of no members makes every
// later value 0 bytes). Without a bound that is 1 GB; the read budget refuses the stream
// within a small multiple of its size. Reported: the reader's peak resident memory above
// what the process held before.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_GrowingArray.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"

namespace {

struct Big {
  DYX_StaticString<512> myText;
};
struct BigList {
  ~BigList() { myBigs.DeleteAll(); }
  DYX_GrowingArray<Big*, 4> myBigs;
};

DYX_ReflectionClassType* BigListType() {
  static DYX_ReflectionClassType* type = [] {
    if (!DYX_ReflectionRegistry::Instance()) DYX_ReflectionRegistry::Create();
    DYX_RegisterStaticStringTypes();
    auto* big = DYX_RegisterClassType<Big>("Big");
    big->AddMemberOfType("DYX_StaticString<512>", "myText", int32_t(offsetof(Big, myText)));
    DYX_RegisterPointerType("Big *", "Big", true);
    DYX_RegisterGrowingArrayType<Big*, 4>("Big *");
    auto* list = DYX_RegisterClassType<BigList>("BigList");
    list->AddMemberOfType("DYX_GrowingArray<Big *,4>", "myBigs", int32_t(offsetof(BigList, myBigs)));
    return list;
  }();
  return type;
}

void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}

// Format 1, the list's header, then count pointer tags of which only the first carries the
// (empty) class header of Big.
std::vector<uint8_t> EmptyObjects(uint32_t count) {
  std::vector<uint8_t> b;
  Put32(&b, 1);
  Put16(&b, 1);
  Put16(&b, 6);
  for (char c : std::string("myBigs")) b.push_back(uint8_t(c));
  Put32(&b, 4 + 4 * count + 2);
  Put32(&b, count);
  Put32(&b, uint32_t(-2));
  Put16(&b, 0);
  for (uint32_t i = 1; i < count; ++i) Put32(&b, uint32_t(-2));
  return b;
}

// VmHWM of /proc/self/status in KiB; writing 5 to /proc/self/clear_refs starts it anew.
long PeakKib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}
bool ResetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}
long CurrentKib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

void BM_HostileStreamPeakMemory(benchmark::State& state) {
  DYX_ReflectionClassType* type = BigListType();
  std::vector<uint8_t> stream = EmptyObjects(uint32_t(state.range(0)));
  bool refused = false;
  long peakAbove = 0;
  for (auto _ : state) {
    if (!ResetPeak()) state.SkipWithError("cannot reset the peak of resident memory");
    long before = CurrentKib();
    {
      uint32_t size = uint32_t(stream.size());
      uint8_t* data = stream.data();
      DYX_BinaryStream in;
      in.OpenMemory(DYX_STREAM_READ, &size, &data);
      BigList back;
      refused = !DYX_Deserialize(DYX_REFLECT_FILE, &in, DYX_ReflectionRegistry::Instance(), &back, type);
    }
    long above = PeakKib() - before;
    if (above > peakAbove) peakAbove = above;
  }
  state.counters["stream_MB"] = double(stream.size()) / 1e6;
  state.counters["peak_MB"] = double(peakAbove) * 1024 / 1e6;
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_HostileStreamPeakMemory)->Arg(1 << 20)->Arg(1 << 18)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
