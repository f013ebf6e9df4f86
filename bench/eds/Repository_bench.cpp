// Repository speed and memory: importing the whole sample corpus (read, validate, compile,
// store a copy) into an empty repository, and reloading a repository of those copies at
// start-up. Memory is reported as counters: the peak resident size of the process and the
// heap the repository holds afterwards.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "tests/eds/EdsTestFiles.h"

namespace {

// The sample descriptions as wide paths.
std::vector<std::u16string> Corpus() {
  std::vector<std::u16string> files;
  for (const std::string& path : SampleFiles()) files.push_back(DYX_FromUtf8(path.c_str()));
  return files;
}

// False, with the benchmark skipped, when the private home could not be made.
bool HomeReady(benchmark::State& state, const ScopedDataHome& home) {
  if (!home.Path().empty()) return true;
  state.SkipWithError("no private folder");
  return false;
}

// Imports the corpus into a new repository and closes it again, leaving its copies in the
// private home; false, with the benchmark skipped, when the repository does not open.
bool StoreCorpusCopies(benchmark::State& state) {
  if (!EdsRepository::Create()) {
    state.SkipWithError("repository");
    return false;
  }
  for (const std::u16string& file : Corpus()) gEdsRepository->ImportEds(file.c_str());
  EdsRepository::Destroy();
  return true;
}

double PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss);
}

double HeapInUse() { return double(mallinfo2().uordblks); }

void BM_ImportCorpus(benchmark::State& state) {
  ScopedDataHome home("eds_repository_bench_");
  if (!HomeReady(state, home)) return;
  std::vector<std::u16string> files = Corpus();
  std::string folder = home.Path() + "/Tarvo";
  size_t imported = 0;
  double held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveTree(folder);
    double before = HeapInUse();
    state.ResumeTiming();
    if (!EdsRepository::Create()) {
      state.SkipWithError("repository");
      break;
    }
    imported = 0;
    for (const std::u16string& file : files) imported += gEdsRepository->ImportEds(file.c_str()) ? 1 : 0;
    state.PauseTiming();
    held = HeapInUse() - before;
    EdsRepository::Destroy();
    state.ResumeTiming();
  }
  state.counters["files"] = double(files.size());
  state.counters["imported"] = double(imported);
  state.counters["heap_held_KiB"] = held / 1024;
  state.counters["peak_rss_KiB"] = PeakResidentKiB();
}
BENCHMARK(BM_ImportCorpus)->Unit(benchmark::kMillisecond);

// The same import as one batch (as edscheck --import does it): the texts and dictionaries
// are packed on worker threads, one per usable processor (taskset limits them).
void BM_ImportCorpusBatch(benchmark::State& state) {
  ScopedDataHome home("eds_repository_bench_");
  if (!HomeReady(state, home)) return;
  std::vector<std::u16string> files = Corpus();
  std::vector<const char16_t*> paths;
  for (const std::u16string& file : files) paths.push_back(file.c_str());
  std::vector<EdsImportResult> results(files.size());
  std::string folder = home.Path() + "/Tarvo";
  size_t imported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveTree(folder);
    state.ResumeTiming();
    if (!EdsRepository::Create()) {
      state.SkipWithError("repository");
      break;
    }
    gEdsRepository->ImportEdsFiles(paths.data(), uint32_t(paths.size()), results.data());
    imported = size_t(gEdsRepository->myEdsFiles.myCount);
    state.PauseTiming();
    EdsRepository::Destroy();
    state.ResumeTiming();
  }
  state.counters["files"] = double(files.size());
  state.counters["imported"] = double(imported);
}
BENCHMARK(BM_ImportCorpusBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReloadRepository(benchmark::State& state) {
  ScopedDataHome home("eds_repository_bench_");
  if (!HomeReady(state, home) || !StoreCorpusCopies(state)) return;
  size_t loaded = 0;
  double held = 0;
  for (auto _ : state) {
    double before = HeapInUse();
    if (!EdsRepository::Create()) {
      state.SkipWithError("repository");
      break;
    }
    loaded = size_t(gEdsRepository->myEdsFiles.myCount);
    state.PauseTiming();
    held = HeapInUse() - before;
    state.ResumeTiming();
    EdsRepository::Destroy();
  }
  state.counters["descriptions"] = double(loaded);
  state.counters["heap_held_KiB"] = held / 1024;
  state.counters["peak_rss_KiB"] = PeakResidentKiB();
}
BENCHMARK(BM_ReloadRepository)->Unit(benchmark::kMillisecond);

// The copies alone, without the reference data every Create loads first.
void BM_ReloadCopiesOnly(benchmark::State& state) {
  ScopedDataHome home("eds_repository_bench_");
  if (!HomeReady(state, home) || !StoreCorpusCopies(state)) return;
  size_t loaded = 0;
  for (auto _ : state) {
    EdsRepository repository;
    repository.LoadCopies();
    loaded = size_t(repository.myEdsFiles.myCount);
  }
  state.counters["descriptions"] = double(loaded);
}
BENCHMARK(BM_ReloadCopiesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
