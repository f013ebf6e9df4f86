// EdsImportBatch: the worker threads that compile a batch's files and the in-order hand-over.
#include "views/EdsImportBatch.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Thread.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "eds/EdsStoredCopy.h"

namespace {

constexpr uint32_t kMaxWorkers = 4;

}  // namespace

void EdsImportBatch::DeleteEds::operator()(EdsFile* eds) const { EdsFile::Delete(eds); }

EdsImportBatch::~EdsImportBatch() {
  Cancel();
  for (auto& file : myFiles) {
    EdsFile::Delete(file->myEds);
    EdsFile::Delete(file->myOwnCopy);
  }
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
  try {
    myFolder = repository ? repository->Folder() : u"";
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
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
    // repository's list is left to the GUI thread. The copy is written later from the
    // batch's own copy of the description: the caller's may have left the list by then.
    file.myEds = EdsCompileFile(file.myPath.c_str());
    if (file.myEds) {
      file.myPacked = EdsPackDictionary(file.myEds, &file.myBlock);
      file.myOwnCopy = EdsCopyDescription(file.myEds);
      if (!file.myOwnCopy) {
        EdsFile::Delete(file.myEds);
        file.myEds = nullptr;
      }
    }
    if (!file.myEds) {
      file.myError = DYX_GetLastError();
      file.myErrorText = DYX_GetLastErrorText().Text();
      if (!file.myError) file.myError = RIV_LOC_ERR_INTERNAL;
    }
    file.myReady.store(true, std::memory_order_release);
  }
}

void EdsImportBatch::WriteCopies() {
  for (;;) {
    std::optional<Copy> copy;
    {
      std::unique_lock<std::mutex> lock(myCopyLock);
      myCopyWake.wait(lock, [this] { return !myCopies.empty() || myCopiesClosed; });
      if (myCopies.empty()) return;
      copy.emplace(std::move(myCopies.front()));
      myCopies.pop_front();
      ++myCopiesWriting;
    }
    // An import whose copy cannot be written is not imported: the GUI thread takes it out
    // again once the batch is done. A repair that fails leaves the old copy.
    DYX_SetLastError(0);
    bool stored = EdsStoreRepositoryCopy(myFolder.c_str(), copy->myEds.get(), copy->myPacked);
    uint32_t error = stored ? 0 : DYX_GetLastError();
    copy->myEds.reset();
    std::lock_guard<std::mutex> lock(myCopyLock);
    if (!stored && !copy->myPath.empty())
      myFailedCopies.push_back(
          {copy->mySerial, std::move(copy->myPath), error ? error : RIV_LOC_ERR_FAILED_TO_WRITE_FILE});
    --myCopiesWriting;
  }
}

void EdsImportBatch::QueueRepair(const EdsFile* stored) {
  // Two workers must never write one copy at once.
  if (myAdmitted.count(stored->mySerial)) return;
  // The description stays the repository's: the worker checks and writes a copy of it. A
  // repair that cannot be made leaves the copy as it is.
  OwnEds own(EdsCopyDescription(stored));
  if (own) PushCopy({std::move(own), nullptr, std::u16string(), stored->mySerial});
}

void EdsImportBatch::HandedOver(File* file, const EdsFile* admitted) {
  // A file whose description compiled has the batch's own copy of it (Work).
  OwnEds own(file->myOwnCopy);
  file->myOwnCopy = nullptr;
  if (!admitted) return;
  myAdmitted.insert(admitted->mySerial);
  PushCopy({std::move(own), file->myPacked ? &file->myBlock : nullptr, file->myPath.empty() ? u"?" : file->myPath,
            admitted->mySerial});
}

void EdsImportBatch::PushCopy(Copy copy) {
  {
    std::lock_guard<std::mutex> lock(myCopyLock);
    myCopies.push_back(std::move(copy));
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
