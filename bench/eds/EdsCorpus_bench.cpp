// Reading and validating the sample descriptions: the whole corpus per iteration, reported
// in bytes per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DYX_Path.h"
#include "eds/EdsDocument.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"
#include "tests/eds/EdsTestFiles.h"

namespace {

struct CorpusFile {
  std::u16string myPath;
  std::string myText;
};

// Every file of the corpus folder but hidden ones, read whole.
std::vector<CorpusFile> LoadCorpus() {
  std::vector<CorpusFile> files;
  for (const std::string& name : SampleFolderNames()) {
    std::ifstream in(SampleFolder() + "/" + name, std::ios::binary);
    CorpusFile file;
    file.myPath.assign(name.begin(), name.end());
    file.myText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.push_back(std::move(file));
  }
  return files;
}

// Tokenizing, every rule check and the profile comparison, as an import does it.
void BM_ValidateCorpus(benchmark::State& state) {
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  EdsReferenceData reference;
  reference.LoadReferenceData();
  gEdsReferenceData = &reference;
  const std::vector<CorpusFile> corpus = LoadCorpus();
  if (corpus.empty()) state.SkipWithError(SampleEdsMissingText().c_str());
  int64_t bytes = 0;
  for (const CorpusFile& file : corpus) bytes += int64_t(file.myText.size());
  for (auto _ : state) {
    for (const CorpusFile& file : corpus) {
      EdsDocument* document = new EdsDocument;
      document->SetPath(file.myPath.c_str());
      document->SetText(file.myText.data(), uint32_t(file.myText.size()));
      document->myCheckOptions = EDS_CHECK_ALL;
      benchmark::DoNotOptimize(document->Tokenize(ValidateEds));
      delete document;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  gEdsReferenceData = nullptr;
}
BENCHMARK(BM_ValidateCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
