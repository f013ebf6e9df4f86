// EdsRepository: loads the repository copies at start-up, imports EDS files into the
// repository and removes them again.
#include "eds/EdsRepository.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Thread.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepositoryCopies.h"
#include "eds/EdsStoredCopy.h"
#include "eds/EdsValidation.h"

EdsRepository* gEdsRepository = nullptr;

namespace {

// The description takes the compressed text over; the source is left empty.
void TakeCompressedText(EdsCompressedText* target, EdsCompressedText* source) {
  target->Clear();
  target->myBuffer = source->myBuffer;
  target->myPackedSize = source->myPackedSize;
  target->myTextSize = source->myTextSize;
  target->myAdler32 = source->myAdler32;
  target->myBaseName = std::move(source->myBaseName);
  source->myBuffer = nullptr;
  source->Clear();
}

// The path of the description's copy in the repository folder (path buffer), or null;
// an empty folder is none.
const char16_t* CopyPathIn(const char16_t* folder, const EdsFile* eds) {
  if (!folder || !folder[0]) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  return EdsStoredCopyPath(eds, folder);
}

// EdsRepository::IsDamagedCopyOf for the repository in folder.
bool IsDamagedCopyIn(const char16_t* folder, const EdsFile* copy, const EdsFile* eds, const char16_t* path) {
  // An older copy has no checksum over its dictionary block: one flipped bit there reads
  // without complaint and changes an object record.
  if (!EdsSameDictionary(copy, eds)) return true;
  if (EdsSameIdentity(copy, eds, false)) {
    if (EdsSameIdentity(copy, eds, true)) return false;
    // Only the base name differs: the same text under another name is no damage, unless
    // the copy's own name is not the one its record gives.
    const char16_t* own = CopyPathIn(folder, copy);
    return !own || DYX_WCompare(own, path) != 0;
  }
  return true;
}

}  // namespace

EdsRepository::EdsRepository(const char16_t* folder) : myRefusals(std::make_unique<EdsRefusedCopies>()) {
  if (folder) myFolder.Assign(folder);
}

EdsRepository::~EdsRepository() {
  // The worker reads the reference data: it stops before they go.
  myLoader.reset();
  for (EdsFile* eds : myEdsFiles) EdsFile::Delete(eds);
  myEdsFiles.Clear();
  mySkippedCopies.DeleteAll();
  if (gEdsRepository == this) gEdsRepository = nullptr;
  if (gEdsReferenceData == this) gEdsReferenceData = nullptr;
}

bool EdsRepository::Create(const char16_t* folder, EdsLoadMode mode) {
  if (gEdsRepository) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  auto* repository = new (std::nothrow) EdsRepository(folder);
  if (!repository) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  gEdsRepository = repository;
  gEdsReferenceData = repository;
  if (repository->Load(mode)) return true;
  delete repository;  // clears both globals
  return false;
}

void EdsRepository::Destroy() { delete gEdsRepository; }

bool EdsRepository::ResolveFolder(bool create) {
  if (!myFolder.IsEmpty())
    return !create || DYX_DirectoryExists(myFolder.Str()) || DYX_CreateDirectories(nullptr, myFolder.Str(), false);
  const char16_t* folder = create ? DYX_CreateSpecialFolderPath(DYX_FOLDER_COMMON_APPDATA, EDS_REPOSITORY_SUBFOLDER)
                                  : DYX_SpecialFolderFilePathW(DYX_FOLDER_COMMON_APPDATA, EDS_REPOSITORY_SUBFOLDER, nullptr);
  return folder && myFolder.Assign(folder);
}

bool EdsRepository::Load(EdsLoadMode mode) {
  LoadReferenceData();  // missing reference files never stop the repository
  return LoadCopies(0, mode);
}

namespace {

// What a start spends reading copies before it leaves the rest to the worker.
constexpr std::chrono::milliseconds kStartReadingTime{1000};
// What one tick spends adding the copies the worker read.
constexpr std::chrono::milliseconds kAdoptTime{20};

}  // namespace

bool EdsRepository::LoadCopies(uint64_t budget, EdsLoadMode mode) {
  myLoader.reset();
  mySkippedCopies.DeleteAll();
  myLoadReported = false;
  // Without a folder the repository stays empty for this run.
  if (!ResolveFolder(true)) return true;
  char16_t pattern[DYX_PathCapacity];
  if (!DYX_FormatWide(pattern, DYX_PathCapacity, u"%ls/*.qeds", myFolder.Str())) return true;
  // A folder that exists but cannot be listed is a failure: its copies would be missed.
  DYX_DirectoryListingW listing;
  if (!DYX_ListDirectoryW(&listing, pattern)) return false;
  myRefusals->Load(myFolder.Str());

  // The copies that will be read: a file past the read limit is refused unread, and one
  // refused before and unchanged since is not read again.
  struct Copy {
    std::u16string myPath;
    std::u16string myName;
  };
  std::vector<Copy> copies;
  uint64_t bytes = 0;
  for (const DYX_DirectoryEntryW* entry : listing) {
    if (entry->myIsDirectory) continue;
    char16_t path[DYX_PathCapacity];
    if (!DYX_FormatWide(path, DYX_PathCapacity, u"%ls/%ls", myFolder.Str(), entry->myName.Str())) continue;
    Copy copy{path, entry->myName.Str()};
    EdsCopyStamp stamp;
    bool stamped = EdsStampCopy(path, &stamp);
    if (uint32_t error = stamped ? myRefusals->Find(copy.myName, stamp) : 0) {
      if (!SkipCopy(path, error, true)) return false;
      continue;
    }
    if (stamped && stamp.mySize <= DYX_StreamMaxFileSize) bytes += stamp.mySize;
    copies.push_back(std::move(copy));
  }
  // The copies together hold at most what one record of all their bytes could: each copy
  // read takes its share of what the ones before it left, so that many copies that each
  // claim what their own bound allows cannot add up to gigabytes.
  if (budget == 0) budget = EdsCopyMemoryBudget(bytes);
  myLoadBudget = budget;

  // Each copy is opened once: the start reads it on that file, or hands it to the worker.
  auto deadline = std::chrono::steady_clock::now() + kStartReadingTime;
  std::vector<EdsCopyLoader::Job> later;
  for (const Copy& copy : copies) {
    // A start reads what a second allows; an older copy, which is compiled anew, never.
    if (mode == EDS_LOAD_FOR_START && std::chrono::steady_clock::now() > deadline) {
      later.push_back({copy.myPath, copy.myName, -1});
      continue;
    }
    bool older = false;
    int fd = EdsOpenRepositoryCopy(copy.myPath.c_str(), &older);
    if (mode == EDS_LOAD_FOR_START && fd >= 0 && older) {
      if (later.size() >= EdsCopyLoader::kMaxOpenJobs) {
        close(fd);
        fd = -1;
      }
      later.push_back({copy.myPath, copy.myName, fd});
      continue;
    }
    EdsCopyRead read;
    EdsReadRepositoryCopy(copy.myPath.c_str(), fd, &budget, true, &read);
    if (!TakeCopy(copy.myPath.c_str(), copy.myName, &read)) return false;
  }
  if (!later.empty()) {
    auto loader = std::make_unique<EdsCopyLoader>();
    if (!loader->Start(std::move(later), budget)) return false;
    myLoader = std::move(loader);
  }
  myRefusals->Save(myFolder.Str());
  return true;
}

bool EdsRepository::TakeCopy(const char16_t* path, const std::u16string& name, EdsCopyRead* read) {
  if (read->myError == 0) {
    if (myEdsFiles.Append(read->myEds)) {
      read->Take();
      myRefusals->Forget(name);  // read now: whatever was said of it before is past
      return true;
    }
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  // A copy refused for itself stays refused while it is unchanged: the next start does not
  // read it again.
  if (EdsIsLastingRefusal(*read)) myRefusals->Remember(name, read->myStamp, read->myError);
  DYX_LogWide(DYX_ErrorLogger, 0, u"Skipped damaged repository copy %ls (error %x)", path, read->myError);
  return SkipCopy(path, read->myError);
}

bool EdsRepository::SkipCopy(const char16_t* path, uint32_t error, bool refusedBefore) {
  auto* skipped = new (std::nothrow) EdsSkippedCopy;
  if (skipped && skipped->myPath.Assign(path) && mySkippedCopies.Append(skipped)) {
    skipped->myError = error;
    skipped->myRefusedBefore = refusedBefore;
    return true;
  }
  delete skipped;
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

bool EdsRepository::TakeLoadReport() {
  if (myLoadReported || myLoader) return false;
  myLoadReported = true;
  return true;
}

std::u16string EdsSkippedCopyLine(const EdsSkippedCopy& skipped, const char16_t* reason) {
  const char16_t* name = DYX_FileNamePart(skipped.myPath.Str());
  return DYX_TextLine(skipped.myRefusedBefore ? "LOC_EDS_COPY_NOT_READ_AGAIN" : "LOC_EDS_COPY_NOT_READ",
                      {name, reason ? reason : u""});
}

uint32_t EdsRepository::AdoptLoadedCopies() {
  if (!myLoader) return 0;
  uint32_t added = 0;
  auto deadline = std::chrono::steady_clock::now() + kAdoptTime;
  while (std::chrono::steady_clock::now() < deadline) {
    std::unique_ptr<EdsLoadedCopy> done = myLoader->Take();
    if (!done) break;
    AdoptLoadedCopy(done.get(), &added);
  }
  if (myLoader->IsFinished()) myLoader.reset();
  myRefusals->Save(myFolder.Str());
  return added;
}

void EdsRepository::AdoptLoadedCopy(EdsLoadedCopy* done, uint32_t* added) {
  const char16_t* path = done->myPath.c_str();
  EdsCopyRead& read = done->myRead;
  // What the worker read must still be what the folder holds. A copy removed meanwhile is
  // the folder's to say, at the next start.
  EdsCopyStamp now;
  if (!EdsStampCopy(path, &now)) return;
  if (!(now == read.myStamp)) {
    // Written anew meanwhile: another instance converted it, or an import wrote it. What
    // the file holds now is read in place of what the worker read (a converted copy is of
    // the current format, and cheap to read); it replaces that read, within a copy's own
    // bound.
    EdsCopyRead again;
    uint64_t budget = EdsCopyMemoryBudget(now.mySize);
    EdsReadRepositoryCopy(path, -1, &budget, true, &again);
    EdsFile::Delete(read.Take());
    read.myEds = again.Take();
    read.myConverted = false;  // written over its file already when it had to be
    read.myError = again.myError;
    read.myOverBudget = again.myOverBudget;
    read.myStamp = again.myStamp;
  } else if (read.myEds && read.myConverted) {
    DYX_QuietScope quiet;  // a failed conversion costs nothing: the old copy stays readable
    EdsWriteStoredCopy(read.myEds, path, done->myPacked ? &done->myBlock : nullptr);
  }
  if (read.myError != 0) {
    DYX_QuietScope quiet;  // the skipped copy keeps its error in the list
    TakeCopy(path, done->myName, &read);
    return;
  }
  // An import may have added the same description meanwhile.
  if (FindDuplicate(read.myEds)) return;
  if (!myEdsFiles.Append(read.myEds)) return;
  read.Take();
  myRefusals->Forget(done->myName);
  ++*added;
}

EdsFile* EdsCompileFile(const char16_t* path, EdsDocument** document) {
  if (document) *document = nullptr;
  EdsCompressedText compressed;
  EdsDocument* loaded = EdsDocument::LoadFromFile(path, &compressed, document != nullptr, EDS_CHECK_ALL, ValidateEds);
  if (!loaded) return nullptr;
  EdsFile* eds = EdsFile::CreateFromDocument(loaded);
  if (document) {
    // A document kept although loading failed compiles to nothing; its messages say why.
    *document = loaded;
  } else {
    delete loaded;
  }
  if (!eds) return nullptr;
  TakeCompressedText(&eds->myCompressedText, &compressed);
  return eds;
}

bool EdsRepository::StoreCopy(const EdsFile* eds, const EdsPackedBlock* packed) const {
  return EdsStoreRepositoryCopy(myFolder.Str(), eds, packed);
}

bool EdsStoreRepositoryCopy(const char16_t* folder, const EdsFile* eds, const EdsPackedBlock* packed) {
  const char16_t* copy = CopyPathIn(folder, eds);
  DYX_String target;
  if (!copy || !target.Assign(copy)) return false;
  if (DYX_FileExists(target.Str())) {
    EdsFile* stored;
    {
      DYX_QuietScope quiet;  // a damaged copy is what this looks for; it is written anew
      stored = EdsReadStoredCopy(target.Str());
    }
    // An intact copy is kept: of this text it is what would be written, and of another
    // text (the same base name and Adler-32) it is another description's. A copy of this
    // text whose identity or dictionary differs from the one compiled from it (damage that
    // an older copy has no checksum against) is written anew.
    bool keep = stored && (!EdsSameText(stored, eds) || !IsDamagedCopyIn(folder, stored, eds, target.Str()));
    EdsFile::Delete(stored);
    if (keep) return true;
  }
  // Through a temporary file renamed over the damaged copy; a failure leaves it as it was.
  return EdsWriteStoredCopy(eds, target.Str(), packed);
}

bool EdsRepository::ImportEds(const char16_t* path, EdsDocument** document) {
  EdsFile* eds = EdsCompileFile(path, document);
  return eds && AddCompiledEds(eds, nullptr);
}

bool EdsRepository::AddCompiledEds(EdsFile* eds, const EdsPackedBlock* packed) {
  EdsFile* stored = nullptr;
  bool admitted = AdmitCompiledEds(eds, &stored);
  if (admitted) {
    // An import stores a copy for the next runs; one whose copy cannot be written is not
    // imported.
    if (StoreCopy(eds, packed)) return true;
    Withdraw(eds);
    return false;
  }
  // A duplicate's copy is written again only when it is damaged or missing.
  if (stored) {
    {
      DYX_QuietScope quiet;
      StoreCopy(stored, nullptr);
    }
    DYX_RecordError(EDS_ERR_ALREADY_IN_REPOSITORY);
  }
  return false;
}

bool EdsRepository::IsDamagedCopyOf(const EdsFile* copy, const EdsFile* eds, const char16_t* path) const {
  return IsDamagedCopyIn(myFolder.Str(), copy, eds, path);
}

void EdsRepository::RetireDamagedTwin(const EdsFile* eds, const std::vector<char>* text) {
  const char16_t* path = CopyPath(eds);
  DYX_String target;
  if (!path || !target.Assign(path)) return;
  EdsFile* copy;
  {
    DYX_QuietScope quiet;  // a missing or unreadable copy is simply written anew
    copy = DYX_FileExists(target.Str()) ? EdsReadStoredCopy(target.Str()) : nullptr;
  }
  bool sameText = copy && (text ? EdsHoldsText(copy, text->data(), uint32_t(text->size())) : EdsSameText(copy, eds));
  if (sameText && IsDamagedCopyOf(copy, eds, target.Str())) {
    // The description loaded from that copy carries its damage: it leaves the list (a
    // project that uses it keeps it), so that the one compiled now takes its place.
    for (int32_t i = 0; i < myEdsFiles.myCount;) {
      EdsFile* held = myEdsFiles[i];
      if (!EdsSameText(held, copy) || !EdsSameIdentity(held, copy) || !EdsSameDictionary(held, copy)) {
        ++i;
        continue;
      }
      myEdsFiles.RemoveAt(i);
      if (!myProjectHost || !myProjectHost->AdoptOutsideEds(held)) {
        if (myProjectHost) {
          myEdsFiles.InsertAt(held, i);  // the project cannot take it: it stays as it is
          ++i;
          continue;
        }
        EdsFile::Delete(held);
      }
    }
  }
  EdsFile::Delete(copy);
}

void EdsRepository::ForgetRefusal(const EdsFile* eds) {
  DYX_QuietScope quiet;  // a description without a copy path has nothing to forget
  const char16_t* path = CopyPath(eds);
  if (!path) return;
  myRefusals->Forget(DYX_FileNamePart(path));
  myRefusals->Save(myFolder.Str());
}

bool EdsRepository::AdmitCompiledEds(EdsFile* eds, EdsFile** stored) {
  // Its copy is written now, or found intact: a refusal of that copy recorded before is
  // past (the copy is read at the next start, whatever the record said of it).
  ForgetRefusal(eds);
  RetireDamagedTwin(eds);
  *stored = FindDuplicate(eds);
  if (*stored) {
    EdsFile::Delete(eds);
    DYX_RecordError(EDS_ERR_ALREADY_IN_REPOSITORY);
    return false;
  }
  // A description without a place for its copy (a path too long, no folder) is refused now.
  if (!CopyPath(eds)) {
    EdsFile::Delete(eds);
    return false;
  }
  if (myEdsFiles.Append(eds)) return true;
  EdsFile::Delete(eds);
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

void EdsRepository::Withdraw(EdsFile* eds) {
  uint32_t error = DYX_GetLastError();
  DYX_StaticString<256> detail = DYX_GetLastErrorText();
  int32_t at = myEdsFiles.IndexOf(eds);
  if (at >= 0) myEdsFiles.RemoveAt(at);
  EdsFile::Delete(eds);
  DYX_SetLastError(error, detail.Text());
}

namespace {

// Files of a batch taken at a time: their texts are held until their copies are stored.
constexpr uint32_t kBatchChunk = 64;
// Packing threads at most, the calling thread included.
constexpr uint32_t kMaxPackers = 8;

}  // namespace

// One file of a batch: its outcome, and for an imported one the text to pack. The packing
// threads touch only the file's own members, never the description in the list: they pack
// the text as it was read and the block of a copy of the description, and the text goes to
// the description once they are done.
struct EdsRepository::BatchFile {
  BatchFile() = default;
  ~BatchFile() { EdsFile::Delete(myOwnCopy); }
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;

  EdsImportResult* myResult = nullptr;
  EdsFile* myEds = nullptr;          // imported: held by the repository
  EdsFile* myDuplicateOf = nullptr;  // duplicate: the description held already
  std::vector<char> myText;          // imported: the text as it was read
  EdsFile* myOwnCopy = nullptr;      // imported: the copy of the description the block is packed from
  EdsCompressedText myPackedText;    // the text packed (its buffer and packed size)
  EdsPackedBlock myBlock;
  bool myTextPacked = false;         // written by the thread that packed it
  bool myBlockPacked = false;
};

namespace {

void Succeed(EdsImportResult* result, EdsImportOutcome outcome) {
  result->myOutcome = outcome;
  result->myError = outcome == EDS_IMPORT_DUPLICATE ? EDS_ERR_ALREADY_IN_REPOSITORY : 0;
  result->myErrorText.Assign(u"");
  result->mySystemError = 0;
}

void Fail(EdsImportResult* result) {
  result->myOutcome = EDS_IMPORT_FAILED;
  result->myError = DYX_GetLastError();
  result->myErrorText = DYX_GetLastErrorText();
  result->mySystemError = DYX_GetLastSystemError();
}

// The processors this process may run on (a container or taskset may allow fewer than
// the machine has).
size_t UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Packing jobs handed to worker threads while the calling thread goes on validating the
// next files; the calling thread joins in once it has handed over the last one.
class PackQueue {
 public:
  ~PackQueue() { Finish(); }

  void Push(std::function<void()> job) {
    StartWorkers();
    {
      std::lock_guard<std::mutex> lock(myMutex);
      myJobs.push_back(std::move(job));
    }
    myWake.notify_one();
  }
  // Runs the jobs left on the calling thread too and returns once all are done.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(myMutex);
      myClosed = true;
    }
    myWake.notify_all();
    Work();
    for (std::thread& thread : myThreads) thread.join();
    myThreads.clear();
  }

 private:
  void StartWorkers() {
    if (myStarted) return;
    myStarted = true;
    // The calling thread validates meanwhile and packs at the end: one worker fewer.
    size_t workers = std::min(UsableCores(), size_t(kMaxPackers)) - 1;
    for (size_t i = 0; i < workers; ++i) {
      try {
        myThreads.emplace_back([this] {
          DYX_SetThreadName("eds-pack");
          Work();
        });
      } catch (...) {
        break;  // fewer threads: the calling thread packs what is left
      }
    }
  }
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(myMutex);
        myWake.wait(lock, [this] { return myNext < myJobs.size() || myClosed; });
        if (myNext == myJobs.size()) return;
        job = std::move(myJobs[myNext++]);
      }
      job();
    }
  }

  std::mutex myMutex;
  std::condition_variable myWake;
  std::vector<std::function<void()>> myJobs;   // taken in order; myNext is the first not taken
  size_t myNext = 0;
  bool myClosed = false;
  bool myStarted = false;
  std::vector<std::thread> myThreads;
};

}  // namespace

// One file read, validated and compiled as ImportEds does it, its text kept for packing;
// the duplicate rule is applied at once, so later files see this one as ImportEds would.
void EdsRepository::ImportBatchFile(const char16_t* path, BatchFile* file) {
  DYX_SetLastError(0);
  DYX_BinaryStream stream;
  if (!stream.Open(path, DYX_STREAM_READ)) return Fail(file->myResult);
  const char* text = reinterpret_cast<const char*>(stream.Data());
  file->myText.assign(text, text + stream.Size());
  stream.Close();
  EdsCompressedText compressed;
  EdsDocument* document = EdsDocument::LoadFromText(path, file->myText.data(), uint32_t(file->myText.size()),
                                                    &compressed, false, false, EDS_CHECK_ALL, ValidateEds);
  if (!document) return Fail(file->myResult);
  EdsFile* eds = EdsFile::CreateFromDocument(document);
  delete document;
  if (!eds) return Fail(file->myResult);
  TakeCompressedText(&eds->myCompressedText, &compressed);
  ForgetRefusal(eds);
  // The text is packed later, on a worker: the twin's text is compared with it as read.
  RetireDamagedTwin(eds, &file->myText);
  if (EdsFile* stored = FindDuplicate(eds)) {
    EdsFile::Delete(eds);
    file->myDuplicateOf = stored;
    return Succeed(file->myResult, EDS_IMPORT_DUPLICATE);
  }
  // A description without a place for its copy (a path too long, no folder) is refused now.
  if (!CopyPath(eds)) {
    EdsFile::Delete(eds);
    return Fail(file->myResult);
  }
  if (!myEdsFiles.Append(eds)) {
    EdsFile::Delete(eds);
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return Fail(file->myResult);
  }
  file->myEds = eds;
  Succeed(file->myResult, EDS_IMPORT_IMPORTED);
}

// Stores the copies of a packed chunk in input order, and repairs those of duplicates.
void EdsRepository::StoreBatchCopies(BatchFile* files, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    BatchFile& file = files[i];
    if (file.myDuplicateOf) {
      // A duplicate of a file of this chunk is stored with it; one held before may need repair.
      bool inChunk = std::any_of(files, files + count, [&](const BatchFile& f) { return f.myEds == file.myDuplicateOf; });
      DYX_QuietScope quiet;
      if (!inChunk) StoreCopy(file.myDuplicateOf, nullptr);
      continue;
    }
    if (!file.myEds) continue;
    if (file.myTextPacked && file.myBlockPacked) {
      EdsCompressedText& text = file.myEds->myCompressedText;
      DYX_Free(text.myBuffer);
      text.myBuffer = std::exchange(file.myPackedText.myBuffer, nullptr);
      text.myPackedSize = file.myPackedText.myPackedSize;
      if (StoreCopy(file.myEds, &file.myBlock)) continue;
    } else {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    }
    // Without its packed text, or without a copy, the description is not imported.
    Fail(file.myResult);
    Withdraw(file.myEds);
    file.myEds = nullptr;
  }
}

// The LZMA copies of the texts and dictionary blocks are the slow part of an import and
// independent from file to file: worker threads make them while the next files are
// validated, each into the file's own buffers, so the bytes are those of a serial import.
void EdsRepository::ImportEdsFiles(const char16_t* const* paths, uint32_t count, EdsImportResult* results) {
  for (uint32_t first = 0; first < count; first += kBatchChunk) {
    uint32_t end = std::min(count, first + kBatchChunk);
    std::vector<BatchFile> files(end - first);
    {
      PackQueue queue;
      for (uint32_t i = first; i < end; ++i) {
        BatchFile* file = &files[i - first];
        file->myResult = &results[i];
        ImportBatchFile(paths[i], file);
        if (!file->myEds) continue;
        // Without a copy to pack from, the block is not packed and the file not imported.
        file->myOwnCopy = EdsCopyDescription(file->myEds);
        queue.Push([file] {
          file->myTextPacked =
              EdsDocument::PackText(file->myText.data(), uint32_t(file->myText.size()), &file->myPackedText);
        });
        if (file->myOwnCopy)
          queue.Push([file] { file->myBlockPacked = EdsPackDictionary(file->myOwnCopy, &file->myBlock); });
      }
      queue.Finish();
    }
    StoreBatchCopies(files.data(), files.size());
  }
}

bool EdsRepository::RemoveEds(EdsFile* eds) {
  int32_t at = myEdsFiles.IndexOf(eds);
  if (!eds || at < 0) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  // The project takes the description before anything is undone, so nodes never lose it.
  if (myProjectHost && !myProjectHost->AdoptOutsideEds(eds)) return false;
  const char16_t* copy = CopyPath(eds);
  if (copy) DYX_DeleteFile(copy, true);  // a failure is reported; the removal goes on
  myEdsFiles[at] = myEdsFiles[myEdsFiles.myCount - 1];
  myEdsFiles.SetSize(myEdsFiles.myCount - 1);
  if (!myProjectHost) EdsFile::Delete(eds);  // without a project nothing can use it
  return true;
}

EdsFile* EdsRepository::FindDuplicate(const EdsFile* eds) const {
  const EdsIdentityData& id = eds->myIdentity;
  for (EdsFile* stored : myEdsFiles) {
    const EdsIdentityData& other = stored->myIdentity;
    if (stored->myCompressedText.myAdler32 == eds->myCompressedText.myAdler32 &&
        other.myMatchData.myMatchFlags == id.myMatchData.myMatchFlags && other.myVendorId == id.myVendorId &&
        other.myProductCode == id.myProductCode && other.myFirmwareRevision == id.myFirmwareRevision &&
        stored->myFileVersion == eds->myFileVersion)
      return stored;
  }
  return nullptr;
}

EdsFile* EdsRepository::FindStored(uint32_t adler32, uint32_t vendorId, uint32_t productCode,
                                   uint32_t fileVersion) const {
  for (EdsFile* stored : myEdsFiles)
    if (stored->myCompressedText.myAdler32 == adler32 && stored->myIdentity.myVendorId == vendorId &&
        stored->myIdentity.myProductCode == productCode && stored->myFileVersion == fileVersion)
      return stored;
  return nullptr;
}

const char16_t* EdsRepository::CopyPath(const EdsFile* eds) const { return CopyPathIn(myFolder.Str(), eds); }

bool EdsImportFiles(const char16_t* folder, const char16_t* const* paths, uint32_t count, EdsImportResult* results) {
  EdsRepository* repository = gEdsRepository;
  bool own = repository == nullptr;
  if (own) {
    if (!EdsRepository::Create(folder)) return false;
    repository = gEdsRepository;
  } else if (folder && !repository->myFolder.Equals(folder)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  repository->ImportEdsFiles(paths, count, results);
  if (own) EdsRepository::Destroy();
  return true;
}

bool EdsCompileToCopy(const char16_t* edsPath, const char16_t* folder, DYX_String* copyPath) {
  EdsFile* eds = EdsCompileFile(edsPath);
  if (!eds) return false;
  DYX_String path;
  const char16_t* copy = EdsStoredCopyPath(eds, folder);
  bool ok = copy && path.Assign(copy) && EdsWriteStoredCopy(eds, path.Str());
  EdsFile* back = ok ? EdsReadStoredCopy(path.Str()) : nullptr;
  ok = back != nullptr;
  if (ok && !EdsSameDescription(eds, back)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    ok = false;
  }
  EdsFile::Delete(back);
  EdsFile::Delete(eds);
  if (ok && copyPath) ok = copyPath->Assign(path.Str());
  return ok;
}
