// EdsImportBatch: the files of one import batch, compiled and packed on worker threads so
// that the GUI thread stays free while hundreds of files import. The GUI thread takes the
// finished files in the order they were added and admits them to the repository's list,
// which only the GUI thread changes; the workers then write the repository copies (each
// synced to disk, the slow part). A worker never reads what the GUI thread holds: it writes
// each copy from a description of its own, a copy made before the file was handed over (or
// by the GUI thread, for a repair), into the folder it was given at the start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "eds/EdsStoredCopy.h"

class EdsFile;
class EdsRepository;

class EdsImportBatch {
 public:
  // One file: compiled by a worker; ready once myReady is set.
  struct File {
    std::u16string myPath;
    EdsFile* myEds = nullptr;        // compiled description, null when compiling failed
    uint32_t myError = 0;            // why compiling failed
    std::u16string myErrorText;
    std::atomic<bool> myReady{false};

   private:
    friend class EdsImportBatch;
    // The workers' own, never read by the caller: a copy of the description to write the
    // repository copy from, and its dictionary block packed.
    EdsFile* myOwnCopy = nullptr;
    EdsPackedBlock myBlock;
    bool myPacked = false;
  };

  EdsImportBatch() = default;
  // Cancels and waits for the workers; descriptions never taken are freed.
  ~EdsImportBatch();
  EdsImportBatch(const EdsImportBatch&) = delete;
  EdsImportBatch& operator=(const EdsImportBatch&) = delete;

  // Adds a file before Start. Out of memory: RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool Add(const char16_t* path);
  // Starts up to workers threads (at least one) that write their copies into the
  // repository's folder, as it is now (none: no copy can be written); the files are
  // compiled in order of addition. A thread that cannot be started leaves the others to do
  // its share; none at all: RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool Start(uint32_t workers, const EdsRepository* repository);
  // The next file in order when it is ready (its description then belongs to the caller),
  // else null.
  File* TakeReady();
  // The caller has offered the description of a file taken to the repository: admitted is
  // the one that joined the list (a worker writes its copy, from the batch's own copy), or
  // null when none did.
  void HandedOver(File* file, const EdsFile* admitted);
  // A description whose copy could not be written: it is not imported.
  struct FailedCopy {
    uint64_t mySerial = 0;           // of the description admitted
    std::u16string myPath;
    uint32_t myError = 0;
  };
  // The copies of admitted descriptions that could not be written (once IsDone).
  std::vector<FailedCopy> TakeFailedCopies();
  // The description held for a duplicate: its copy is checked and written again when
  // damaged, from a copy of it taken now, unless this batch admitted it (its copy is being
  // written already).
  void QueueRepair(const EdsFile* stored);
  // Every file has been taken and every copy queued has been written.
  bool IsDone();
  size_t Count() const { return myFiles.size(); }
  size_t Taken() const { return myNextTaken; }
  // Workers stop compiling, write the copies queued and are waited for.
  void Cancel();

  // Worker threads for a batch: the usable processors less the GUI thread's, 1 to 4.
  static uint32_t DefaultWorkers();

 private:
  void Work();
  void Join();

  struct DeleteEds {
    void operator()(EdsFile* eds) const;
  };
  using OwnEds = std::unique_ptr<EdsFile, DeleteEds>;
  struct Copy {
    OwnEds myEds;                    // the workers' own copy of the description
    const EdsPackedBlock* myPacked;  // its block packed by the worker that compiled it, or null
    std::u16string myPath;           // of an import; empty for a repair
    uint64_t mySerial;               // of the description in the repository
  };
  bool AllTaken() const { return myNextTaken == myFiles.size(); }
  void WriteCopies();
  void PushCopy(Copy copy);
  void CloseCopies();

  std::vector<std::unique_ptr<File>> myFiles;
  std::vector<std::thread> myThreads;
  std::atomic<size_t> myNextToCompile{0};
  std::atomic<bool> myCancel{false};
  size_t myNextTaken = 0;
  std::u16string myFolder;            // the repository's, at the start; empty: none
  std::mutex myCopyLock;              // guards the four below
  std::condition_variable myCopyWake;
  std::deque<Copy> myCopies;          // queued by the GUI thread, written by the workers
  size_t myCopiesWriting = 0;
  bool myCopiesClosed = false;        // no more copies come; workers end when the queue is empty
  std::vector<FailedCopy> myFailedCopies;
  std::unordered_set<uint64_t> myAdmitted;  // serials; GUI thread only
};
