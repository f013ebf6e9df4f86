// Repository speed and memory: importing the whole sample corpus (read, validate, compile,
// store a copy) into an empty repository, and reloading a repository of those copies at
// start-up. Memory is reported as counters: the peak resident size of the process and the
// heap the repository holds afterwards.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "eds/EdsRepository.h"

namespace {

std::vector<std::u16string> Corpus() {
  std::vector<std::u16string> files;
  std::string folder = ZEK_SHARED_DIR "/eds";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.ends_with(".eds") || name.ends_with(".dcf")) {
      std::string path = folder + "/" + name;
      files.emplace_back(path.begin(), path.end());
    }
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

void RemoveTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    unlink(path.c_str());
    return;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") RemoveTree(path + "/" + name);
  }
  closedir(dir);
  rmdir(path.c_str());
}

// A private XDG_DATA_HOME for the benchmark's repositories.
std::string PrivateHome() {
  char pattern[] = "/tmp/eds_repository_bench_XXXXXX";
  std::string home = mkdtemp(pattern) ? pattern : "/tmp";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  return home;
}

double PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss);
}

double HeapInUse() { return double(mallinfo2().uordblks); }

void BM_ImportCorpus(benchmark::State& state) {
  std::string home = PrivateHome();
  std::vector<std::u16string> files = Corpus();
  std::string folder = home + "/Tarvo";
  size_t imported = 0;
  double held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveTree(folder);
    double before = HeapInUse();
    state.ResumeTiming();
    if (!EdsRepository::Create()) state.SkipWithError("repository");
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
  RemoveTree(home);
}
BENCHMARK(BM_ImportCorpus)->Unit(benchmark::kMillisecond);

void BM_ReloadRepository(benchmark::State& state) {
  std::string home = PrivateHome();
  if (!EdsRepository::Create()) state.SkipWithError("repository");
  for (const std::u16string& file : Corpus()) gEdsRepository->ImportEds(file.c_str());
  EdsRepository::Destroy();
  size_t loaded = 0;
  double held = 0;
  for (auto _ : state) {
    double before = HeapInUse();
    if (!EdsRepository::Create()) state.SkipWithError("repository");
    loaded = size_t(gEdsRepository->myEdsFiles.myCount);
    state.PauseTiming();
    held = HeapInUse() - before;
    state.ResumeTiming();
    EdsRepository::Destroy();
  }
  state.counters["descriptions"] = double(loaded);
  state.counters["heap_held_KiB"] = held / 1024;
  state.counters["peak_rss_KiB"] = PeakResidentKiB();
  RemoveTree(home);
}
BENCHMARK(BM_ReloadRepository)->Unit(benchmark::kMillisecond);

// The copies alone, without the reference data every Create loads first.
void BM_ReloadCopiesOnly(benchmark::State& state) {
  std::string home = PrivateHome();
  if (!EdsRepository::Create()) state.SkipWithError("repository");
  for (const std::u16string& file : Corpus()) gEdsRepository->ImportEds(file.c_str());
  EdsRepository::Destroy();
  size_t loaded = 0;
  for (auto _ : state) {
    EdsRepository repository;
    repository.LoadCopies();
    loaded = size_t(repository.myEdsFiles.myCount);
  }
  state.counters["descriptions"] = double(loaded);
  RemoveTree(home);
}
BENCHMARK(BM_ReloadCopiesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
