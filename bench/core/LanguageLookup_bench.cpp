// Text lookups in the language tables, as the views and the online workers make them: a
// key's text and a formatted line, from one thread and from four at once, over the table the
// program ships.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"

namespace {

// The program's English table, loaded once for every benchmark of the run.
DYX_Localization& Tables() {
  static DYX_Localization* tables = [] {
    auto* loaded = new DYX_Localization;
    std::string path = std::string(ZEK_SOURCE_DIR_FOR_BENCH) + "/data/Languages/English.loc";
    if (!loaded->LoadTable(path.c_str())) std::abort();
    return loaded;
  }();
  return *tables;
}

void BM_LanguageTextOfKey(benchmark::State& state) {
  DYX_Localization& tables = Tables();
  for (auto _ : state) {
    const DYX_LocEntry* entry = tables.FindEntry("LOC_PROGRESS_FINISHED");
    benchmark::DoNotOptimize(entry->myText.Str());
  }
}
BENCHMARK(BM_LanguageTextOfKey)->ThreadRange(1, 4)->UseRealTime();

void BM_LanguageFormattedLine(benchmark::State& state) {
  DYX_Localization& tables = Tables();
  const char16_t* args[] = {u"5", u"2002", u"00", u"SDO abort: unsupported access to an object. (06010000)"};
  char16_t line[512];
  for (auto _ : state) benchmark::DoNotOptimize(tables.FormatText("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", args, 4, line, 512));
}
BENCHMARK(BM_LanguageFormattedLine)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
