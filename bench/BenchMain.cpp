// The main of every benchmark program: runs the benchmarks the command line selects with the
// usual reporters, and exits non-zero when any of them reported an error, so that a program
// run whole never reads as a success while a figure is missing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Passes everything to the reporter the flags chose, counting the runs that failed.
class FailureCounter : public benchmark::BenchmarkReporter {
 public:
  explicit FailureCounter(benchmark::BenchmarkReporter* display) : myDisplay(display) {}

  bool ReportContext(const Context& context) override { return myDisplay->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) myFailed.push_back(run.benchmark_name() + ": " + run.error_message);
    myDisplay->ReportRuns(runs);
  }
  void Finalize() override { myDisplay->Finalize(); }

  const std::vector<std::string>& Failed() const { return myFailed; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> myDisplay;
  std::vector<std::string> myFailed;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FailureCounter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& failed : reporter.Failed()) std::fprintf(stderr, "benchmark failed: %s\n", failed.c_str());
  return reporter.Failed().empty() ? 0 : 1;
}
