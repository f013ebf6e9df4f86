// EdsImportBatch: the worker threads that compile a batch's files and the in-order hand-over.
#include "views/EdsImportBatch.h"

#include <sched.h>

#include <algorithm>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Thread.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"

namespace {

constexpr uint32_t kMaxWorkers = 4;

}  // namespace

EdsImportBatch::~EdsImportBatch() {
  Cancel();
  for (auto& file : myFiles) EdsFile::Delete(file->myEds);
}

bool EdsImportBatch::Add(const char16_t* path) {
  try {
    auto file = std::make_unique<File>();
    file->myPath = path;
    myFiles.push_back(std::move(file));
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

uint32_t EdsImportBatch::DefaultWorkers() {
  cpu_set_t set;
  uint32_t cores = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = uint32_t(CPU_COUNT(&set));
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxWorkers);
}

bool EdsImportBatch::Start(uint32_t workers, const EdsRepository* repository) {
  myRepository = repository;
  workers = std::max(1u, std::min(workers, uint32_t(std::max<size_t>(myFiles.size(), 1))));
  for (uint32_t i = 0; i < workers; ++i) {
    try {
      myThreads.emplace_back([this] {
        DYX_SetThreadName("EdsImport");
        Work();
        WriteCopies();
      });
    } catch (...) {
      break;  // the threads started share the files
    }
  }
  if (!myThreads.empty()) return true;
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

void EdsImportBatch::Work() {
  while (!myCancel.load()) {
    size_t at = myNextToCompile.fetch_add(1);
    if (at >= myFiles.size()) return;
    File& file = *myFiles[at];
    DYX_SetLastError(0);
    // Reading, checking, compiling and packing touch only this file's buffers; the
    // repository's list is left to the GUI thread.
    file.myEds = EdsCompileFile(file.myPath.c_str());
    if (file.myEds) {
      file.myPacked = EdsPackDictionary(file.myEds, &file.myBlock);
    } else {
      file.myError = DYX_GetLastError();
      file.myErrorText = DYX_GetLastErrorText().Text();
      if (!file.myError) file.myError = RIV_LOC_ERR_INTERNAL;
    }
    file.myReady.store(true, std::memory_order_release);
  }
}

void EdsImportBatch::WriteCopies() {
  for (;;) {
    Copy copy;
    {
      std::unique_lock<std::mutex> lock(myCopyLock);
      myCopyWake.wait(lock, [this] { return !myCopies.empty() || myCopiesClosed; });
      if (myCopies.empty()) return;
      copy = myCopies.front();
      myCopies.pop_front();
      ++myCopiesWriting;
    }
    // An import whose copy cannot be written is not imported: the GUI thread takes it out
    // again once the batch is done. A repair that fails leaves the old copy.
    DYX_SetLastError(0);
    bool stored = myRepository && myRepository->StoreCopy(copy.myEds, copy.myPacked);
    std::lock_guard<std::mutex> lock(myCopyLock);
    if (!stored && !copy.myPath.empty()) {
      uint32_t error = DYX_GetLastError();
      myFailedCopies.push_back({const_cast<EdsFile*>(copy.myEds), copy.myPath, error ? error : RIV_LOC_ERR_FAILED_TO_WRITE_FILE});
    }
    --myCopiesWriting;
  }
}

void EdsImportBatch::QueueRepair(const EdsFile* stored) {
  // Two workers must never write one copy at once.
  if (myAdmitted.count(stored)) return;
  PushCopy(stored, nullptr, std::u16string());
}

void EdsImportBatch::QueueCopy(const EdsFile* eds, const EdsPackedBlock* packed, const std::u16string& path) {
  myAdmitted.insert(eds);
  PushCopy(eds, packed, path.empty() ? u"?" : path);
}

void EdsImportBatch::PushCopy(const EdsFile* eds, const EdsPackedBlock* packed, const std::u16string& path) {
  {
    std::lock_guard<std::mutex> lock(myCopyLock);
    myCopies.push_back({eds, packed, path});
  }
  myCopyWake.notify_one();
}

std::vector<EdsImportBatch::FailedCopy> EdsImportBatch::TakeFailedCopies() {
  std::lock_guard<std::mutex> lock(myCopyLock);
  std::vector<FailedCopy> failed;
  failed.swap(myFailedCopies);
  return failed;
}

void EdsImportBatch::CloseCopies() {
  {
    std::lock_guard<std::mutex> lock(myCopyLock);
    myCopiesClosed = true;
  }
  myCopyWake.notify_all();
}

bool EdsImportBatch::IsDone() {
  if (!AllTaken()) return false;
  {
    std::lock_guard<std::mutex> lock(myCopyLock);
    if (!myCopies.empty() || myCopiesWriting > 0) return false;
  }
  Join();
  return true;
}

EdsImportBatch::File* EdsImportBatch::TakeReady() {
  if (AllTaken()) return nullptr;
  File* file = myFiles[myNextTaken].get();
  if (!file->myReady.load(std::memory_order_acquire)) return nullptr;
  ++myNextTaken;
  return file;
}

void EdsImportBatch::Cancel() {
  myCancel.store(true);
  Join();
}

// The copies queued are written before the workers end: their descriptions are in the list.
void EdsImportBatch::Join() {
  CloseCopies();
  for (std::thread& thread : myThreads) {
    if (thread.joinable()) thread.join();
  }
  myThreads.clear();
}
