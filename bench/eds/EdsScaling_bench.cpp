// Reading and validating must take time about linear in the size of the text, whatever
// the text holds: generated descriptions of doubling size, each shape that once took time
// quadratic in its size, and the small text whose counts of 65535 ask for a quarter of a
// million findings. Compare the time per byte across the sizes of one shape (the
// complexity fit says it as "N").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/DYX_Path.h"
#include "eds/EdsDocument.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"

namespace {

const char kHead[] =
    "[FileInfo]\nFileName=scaling.eds\nFileVersion=1\nFileRevision=1\nEDSVersion=4.0\n\n"
    "[DeviceInfo]\nVendorName=Bench\nVendorNumber=1\nProductName=Scaling\nProductNumber=1\nRevisionNumber=1\n"
    "Granularity=8\nNrOfRXPDO=0\nNrOfTXPDO=0\nLSS_Supported=0\n\n";

// n manufacturer objects, each a RECORD of three sub-objects: a description as devices
// write them, only longer.
std::string ManyObjects(int n) {
  std::string text = kHead;
  text += "[ManufacturerObjects]\nSupportedObjects=" + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i + 1) + "=0x" + std::to_string(2000 + i % 8000) + "\n";
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "%d", 2000 + i % 8000);
    text += std::string("[") + name + "]\nParameterName=Record\nObjectType=0x9\nSubNumber=3\n\n";
    for (int s = 0; s < 3; ++s)
      text += std::string("[") + name + "sub" + std::to_string(s) + "]\nParameterName=Entry\nObjectType=0x7\n"
              "DataType=0x0007\nAccessType=rw\nDefaultValue=" + (s == 0 ? "2" : "0x1234") + "\nPDOMapping=1\n\n";
  }
  return text;
}

// One section of n keys: each new key is compared with the earlier ones of its section.
std::string ManyKeys(int n) {
  std::string text = kHead;
  text += "[Comments]\nLines=" + std::to_string(n) + "\n";
  for (int i = n; i >= 1; --i) text += "Line" + std::to_string(i) + "=comment\n";
  return text;
}

// n sections no rule knows, named in descending order: their findings arrive out of
// offset order.
std::string ManyUnknownSections(int n) {
  std::string text = kHead;
  char name[32];
  for (int i = n; i > 0; --i) {
    std::snprintf(name, sizeof name, "[S%08d]\nA=1\n", i);
    text += name;
  }
  return text;
}

// n empty lines: the line table alone.
std::string ManyLines(int n) { return kHead + std::string(size_t(n), '\n'); }

void Validate(benchmark::State& state, const std::string& text) {
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  EdsReferenceData reference;
  reference.LoadReferenceData();
  gEdsReferenceData = &reference;
  size_t messages = 0;
  for (auto _ : state) {
    EdsDocument* document = new EdsDocument;
    document->SetPath(u"/bench/scaling.eds");
    document->SetText(text.data(), uint32_t(text.size()));
    document->myCheckOptions = EDS_CHECK_ALL;
    benchmark::DoNotOptimize(document->Tokenize(ValidateEds));
    messages = size_t(document->myMessages.Count());
    delete document;
  }
  gEdsReferenceData = nullptr;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetComplexityN(int64_t(text.size()));
  state.counters["bytes"] = double(text.size());
  state.counters["findings"] = double(messages);
}

void BM_ScalingObjects(benchmark::State& state) { Validate(state, ManyObjects(int(state.range(0)))); }
BENCHMARK(BM_ScalingObjects)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ScalingKeysInOneSection(benchmark::State& state) { Validate(state, ManyKeys(int(state.range(0)))); }
BENCHMARK(BM_ScalingKeysInOneSection)
    ->RangeMultiplier(4)
    ->Range(1250, 80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ScalingUnknownSections(benchmark::State& state) {
  Validate(state, ManyUnknownSections(int(state.range(0))));
}
BENCHMARK(BM_ScalingUnknownSections)
    ->RangeMultiplier(4)
    ->Range(2000, 128000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ScalingLineFeeds(benchmark::State& state) { Validate(state, ManyLines(int(state.range(0)))); }
BENCHMARK(BM_ScalingLineFeeds)->RangeMultiplier(8)->Range(1 << 13, 1 << 22)->Unit(benchmark::kMillisecond)->Complexity();

// About 200 bytes whose counts ask for every line, object and module from 1 to 65535:
// a quarter of a million findings, each about a missing entry or section.
void BM_CountsOf65535(benchmark::State& state) {
  const std::string text =
      "[FileInfo]\nFileVersion=1\nFileRevision=1\n[DeviceInfo]\n[Comments]\nLines=65535\n"
      "[MandatoryObjects]\nSupportedObjects=65535\n[OptionalObjects]\nSupportedObjects=65535\n"
      "[ManufacturerObjects]\nSupportedObjects=65535\n[SupportedModules]\nNrOfEntries=65535\n";
  Validate(state, text);
}
BENCHMARK(BM_CountsOf65535)->Unit(benchmark::kMillisecond);

}  // namespace
