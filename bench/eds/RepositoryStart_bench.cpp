// The program's start with a repository of older copies (stored by an earlier format
// version, so that their dictionaries are compiled anew from their texts): how long the
// repository load keeps the start waiting at the first start and at the next one, how long
// until every description is in, and how many copies the first start left unconverted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "eds/EdsStoredCopy.h"
#include "tests/eds/EdsTestFiles.h"

namespace {

constexpr int kOlderCopies = 50;
// Manufacturer records of each description, 8 entries each, named and valued as varied as a
// vendor's: some 430 KB of text, a copy of some 130 KB as in a repository of vendor files.
constexpr int kRecords = 300;

// A name part that packs no better than a vendor's texts do.
std::string Varied(uint32_t* seed) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string word;
  for (int i = 0; i < 12; ++i) {
    *seed = *seed * 1103515245u + 12345u;
    word += kLetters[(*seed >> 16) % 36];
  }
  return word;
}

// A valid description of its own vendor product, large enough that compiling it takes
// what a large vendor file takes.
std::string LargeDescription(int number) {
  std::string text =
      "[FileInfo]\nFileName=large.eds\nFileVersion=1\nFileRevision=1\nEDSVersion=4.0\n"
      "Description=Large description " + std::to_string(number) +
      "\nCreationTime=09:05AM\nCreationDate=03-27-2008\nCreatedBy=Bench\nModificationTime=09:05AM\n"
      "ModificationDate=03-27-2008\nModifiedBy=Bench\n\n"
      "[DeviceInfo]\nVendorName=Bench Devices\nVendorNumber=0x12\nProductName=Large " + std::to_string(number) +
      "\nProductNumber=" + std::to_string(0x100 + number) +
      "\nRevisionNumber=1\nOrderCode=L1\nBaudRate_10=1\nBaudRate_20=1\nBaudRate_50=1\nBaudRate_125=1\n"
      "BaudRate_250=1\nBaudRate_500=1\nBaudRate_800=1\nBaudRate_1000=1\nSimpleBootUpMaster=0\n"
      "SimpleBootUpSlave=1\nGranularity=8\nDynamicChannelsSupported=0\nGroupMessaging=0\nNrOfRXPDO=0\n"
      "NrOfTXPDO=0\nLSS_Supported=0\n\n"
      "[DummyUsage]\nDummy0001=0\nDummy0002=0\nDummy0003=0\nDummy0004=0\nDummy0005=0\nDummy0006=0\n"
      "Dummy0007=0\n\n"
      "[MandatoryObjects]\nSupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018\n\n"
      "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
      "DefaultValue=0x00000191\nPDOMapping=0\n\n"
      "[1001]\nParameterName=Error register\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
      "DefaultValue=0\nPDOMapping=0\n\n"
      "[1018]\nParameterName=Identity object\nObjectType=0x9\nSubNumber=4\n\n"
      "[1018sub0]\nParameterName=Number of entries\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
      "DefaultValue=3\nPDOMapping=0\n\n"
      "[1018sub1]\nParameterName=Vendor-ID\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
      "DefaultValue=0x12\nPDOMapping=0\n\n"
      "[1018sub2]\nParameterName=Product code\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
      "DefaultValue=" + std::to_string(0x100 + number) + "\nPDOMapping=0\n\n"
      "[1018sub3]\nParameterName=Revision number\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
      "DefaultValue=1\nPDOMapping=0\n\n"
      "[OptionalObjects]\nSupportedObjects=0\n\n[ManufacturerObjects]\nSupportedObjects=" +
      std::to_string(kRecords) + "\n";
  std::string sections;
  uint32_t seed = uint32_t(number) * 7919u + 1u;
  for (int i = 0; i < kRecords; ++i) {
    char index[8];
    std::snprintf(index, sizeof index, "%04X", 0x2000 + i);
    text += std::to_string(i + 1) + "=0x" + index + "\n";
    sections += std::string("[") + index + "]\nParameterName=Record " + std::to_string(i) +
                "\nObjectType=0x9\nSubNumber=9\n\n[" + index +
                "sub0]\nParameterName=Highest sub-index supported\nObjectType=0x7\nDataType=0x0005\n"
                "AccessType=ro\nDefaultValue=8\nPDOMapping=0\n\n";
    for (int k = 1; k <= 8; ++k)
      sections += std::string("[") + index + "sub" + std::to_string(k) + "]\nParameterName=Value " +
                  std::to_string(k) + " " + Varied(&seed) + " " + Varied(&seed) +
                  "\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nLowLimit=0\nHighLimit=0x7FFFFFFF\n"
                  "DefaultValue=" + std::to_string(seed % 0x7FFFFFFF) + "\nPDOMapping=1\n\n";
  }
  return text + "\n" + sections;
}

// Imports the descriptions into a new repository in the private home and turns every copy
// into an older one; false, with the benchmark skipped, when that fails.
bool StoreOlderCopies(benchmark::State& state, const std::string& home) {
  std::string sources = home + "/sources";
  RemoveTree(sources);
  RemoveTree(home + "/Tarvo");
  if (mkdir(sources.c_str(), 0700) != 0 || !EdsRepository::Create()) {
    state.SkipWithError("repository");
    return false;
  }
  for (int i = 0; i < kOlderCopies; ++i) {
    std::string path = sources + "/large_" + std::to_string(i) + ".eds";
    std::string text = LargeDescription(i);
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file) std::fclose(file);
    if (!written || !gEdsRepository->ImportEds(DYX_FromUtf8(path.c_str()).c_str())) {
      EdsRepository::Destroy();
      state.SkipWithError("import");
      return false;
    }
  }
  EdsRepository::Destroy();
  std::string folder = home + "/Tarvo/ZEK CANopen/Repository";
  for (const std::string& name : ListFolder(folder, [](const std::string& n) { return n.ends_with(".qeds"); })) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "r+b");
    if (!file || std::fseek(file, 3, SEEK_SET) != 0 || std::fputc(11, file) == EOF) {
      if (file) std::fclose(file);
      state.SkipWithError("older copy");
      return false;
    }
    std::fclose(file);
  }
  return true;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The copies of the folder still stored by an older format version.
int OlderCopiesLeft(const std::string& folder) {
  int older = 0;
  for (const std::string& name : ListFolder(folder, [](const std::string& n) { return n.ends_with(".qeds"); })) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "rb");
    int version = file && std::fseek(file, 3, SEEK_SET) == 0 ? std::fgetc(file) : -1;
    if (file) std::fclose(file);
    older += version != EDS_STORED_FORMAT_VERSION ? 1 : 0;
  }
  return older;
}

struct StartFigures {
  double myStartMs = 0;       // what the start waited for
  double myAllInMs = 0;       // until every description was in the list
  int myLoadedAtStart = 0;
  int myLoaded = 0;
};

// One start as the program makes it (mode 1) or as the tools do (mode 0); the ticks that
// follow take what the worker reads, 50 ms apart, until it is done.
StartFigures Start(benchmark::State& state, EdsLoadMode mode) {
  StartFigures figures;
  auto begin = std::chrono::steady_clock::now();
  if (!EdsRepository::Create(nullptr, mode)) {
    state.SkipWithError("repository");
    return figures;
  }
  figures.myStartMs = Milliseconds(std::chrono::steady_clock::now() - begin);
  figures.myLoadedAtStart = gEdsRepository->myEdsFiles.myCount;
  while (gEdsRepository->IsLoading()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gEdsRepository->AdoptLoadedCopies();
  }
  figures.myAllInMs = Milliseconds(std::chrono::steady_clock::now() - begin);
  figures.myLoaded = gEdsRepository->myEdsFiles.myCount;
  EdsRepository::Destroy();
  return figures;
}

// Two starts with 50 older copies: the first finds them all older, the second what the
// first left. Arg 0: as the tools load (all before the load returns); arg 1: as the program
// starts (the older copies on a worker while the window shows).
void BM_StartWithOlderCopies(benchmark::State& state) {
  ScopedDataHome home("eds_repository_start_");
  if (home.Path().empty()) {
    state.SkipWithError("no private folder");
    return;
  }
  EdsLoadMode mode = state.range(0) ? EDS_LOAD_FOR_START : EDS_LOAD_NOW;
  StartFigures first, second;
  int olderLeft = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!StoreOlderCopies(state, home.Path())) break;
    state.ResumeTiming();
    first = Start(state, mode);
    olderLeft = OlderCopiesLeft(home.RepositoryFolder());
    second = Start(state, mode);
  }
  state.counters["older_copies"] = kOlderCopies;
  state.counters["first_start_ms"] = first.myStartMs;
  state.counters["first_all_in_ms"] = first.myAllInMs;
  state.counters["first_loaded_at_start"] = first.myLoadedAtStart;
  state.counters["first_loaded"] = first.myLoaded;
  state.counters["older_left_after_first"] = olderLeft;
  state.counters["second_start_ms"] = second.myStartMs;
  state.counters["second_loaded_at_start"] = second.myLoadedAtStart;
}
BENCHMARK(BM_StartWithOlderCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
