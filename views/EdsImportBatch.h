// EdsImportBatch: the files of one import batch, compiled and packed on worker threads so
// that the GUI thread stays free while hundreds of files import. The GUI thread takes the
// finished files in the order they were added and hands them to the repository, which only
// the GUI thread touches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eds/EdsStoredCopy.h"

class EdsFile;

class EdsImportBatch {
 public:
  // One file: compiled by a worker; ready once myReady is set.
  struct File {
    std::u16string myPath;
    EdsFile* myEds = nullptr;        // compiled description, null when compiling failed
    EdsPackedBlock myBlock;          // its dictionary block, packed beside it
    bool myPacked = false;
    uint32_t myError = 0;            // why compiling failed
    std::u16string myErrorText;
    std::atomic<bool> myReady{false};
  };

  EdsImportBatch() = default;
  // Cancels and waits for the workers; descriptions never taken are freed.
  ~EdsImportBatch();
  EdsImportBatch(const EdsImportBatch&) = delete;
  EdsImportBatch& operator=(const EdsImportBatch&) = delete;

  // Adds a file before Start. Out of memory: RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool Add(const char16_t* path);
  // Starts up to workers threads (at least one); the files are compiled in order of
  // addition. A thread that cannot be started leaves the others to do its share; none at
  // all: RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool Start(uint32_t workers);
  // The next file in order when it is ready (its description then belongs to the caller),
  // else null.
  File* TakeReady();
  // Every file has been taken.
  bool IsDone() const { return myNextTaken == myFiles.size(); }
  size_t Count() const { return myFiles.size(); }
  size_t Taken() const { return myNextTaken; }
  // Workers stop after their current file and are waited for.
  void Cancel();

  // Worker threads for a batch: the usable processors less the GUI thread's, 1 to 4.
  static uint32_t DefaultWorkers();

 private:
  void Work();
  void Join();

  std::vector<std::unique_ptr<File>> myFiles;
  std::vector<std::thread> myThreads;
  std::atomic<size_t> myNextToCompile{0};
  std::atomic<bool> myCancel{false};
  size_t myNextTaken = 0;
};
