// The outside corpus of real EDS files that only corpus tests and benchmarks read: the
// folder named by ZEK_SAMPLE_EDS_DIR, else ../shared/eds beside the source tree. A user's
// clone has no such folder; the corpus tests then skip and say which variable to set.
// Header only and free of GoogleTest, so that benchmarks include it too.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

// The folder of the sample descriptions.
inline std::string SampleEdsFolder() {
  const char* folder = std::getenv("ZEK_SAMPLE_EDS_DIR");
  if (folder && *folder) return folder;
  return ZEK_DEFAULT_SAMPLE_EDS_DIR;
}

// True when the folder exists.
inline bool SampleEdsFolderExists() {
  struct stat st;
  return stat(SampleEdsFolder().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a corpus test or benchmark did not run.
inline std::string SampleEdsMissingText() {
  return "corpus of sample EDS files not found at " + SampleEdsFolder() +
         "; set ZEK_SAMPLE_EDS_DIR to a folder of EDS files to run this corpus test";
}

// In a test body or SetUpTestSuite: skips (never fails) when the corpus is absent.
#define ZEK_SKIP_WITHOUT_SAMPLE_EDS()                                       \
  do {                                                                      \
    if (!SampleEdsFolderExists()) GTEST_SKIP() << SampleEdsMissingText(); \
  } while (0)
