// EdsRepositoryCopies: one repository copy read within a budget, the record of the copies
// that could not be read, and the worker that reads the copies a start leaves for later.
#include "eds/EdsRepositoryCopies.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <new>
#include <utility>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
#include "eds/EdsFile.h"

bool EdsStampCopy(const char16_t* path, EdsCopyStamp* stamp) {
  struct stat st;
  if (stat(DYX_ToUtf8(path).c_str(), &st) != 0) return false;
  stamp->myInode = uint64_t(st.st_ino);
  stamp->mySize = uint64_t(st.st_size);
  stamp->myModified = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  return true;
}

// ---- One copy ----

EdsCopyRead::~EdsCopyRead() { EdsFile::Delete(myEds); }

EdsFile* EdsCopyRead::Take() {
  EdsFile* eds = myEds;
  myEds = nullptr;
  return eds;
}

void EdsReadRepositoryCopy(const char16_t* path, uint64_t* budget, bool rewrite, EdsCopyRead* read) {
  // An older copy is compiled anew, which takes many times what it keeps: only its own
  // bound holds that, and what it keeps is charged afterwards, so that a copy that can be
  // converted is converted (once) whatever the copies before it hold.
  bool older = EdsIsOlderStoredCopy(path);
  EdsFile* eds;
  bool overBudget;
  uint64_t kept;
  {
    DYX_AllocationLimit limit(older ? UINT64_MAX : *budget);
    eds = new EdsFile;
    if (!eds) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    DYX_BinaryStream stream;
    if (eds && !(stream.Open(path, DYX_STREAM_READ) &&
                 EdsReadStoredRecord(eds, &stream, rewrite ? path : nullptr, &read->myConverted))) {
      EdsFile::Delete(eds);
      eds = nullptr;
    }
    stream.Close();
    // The copy's own bound lies within this limit: this one refuses only for what the
    // copies read before took.
    overBudget = limit.Refused();
    kept = limit.Held();
  }
  overBudget = overBudget || (eds && kept > *budget);
  if (overBudget) {
    DYX_SetFileError(RIV_LOC_ERR_FILE_TOO_LARGE, path, true);
  } else {
    *budget -= kept;
  }
  read->myEds = eds;
  read->myOverBudget = overBudget;
  read->myError = eds && !overBudget ? 0 : DYX_GetLastError();
  if (!read->myError && !eds) read->myError = RIV_LOC_ERR_INTERNAL;  // a failure always has a reason
}

bool EdsIsLastingRefusal(const EdsCopyRead& read) {
  if (read.myError == 0 || read.myOverBudget) return false;
  switch (read.myError) {
    case RIV_LOC_ERR_OUT_OF_MEMORY:
    case RIV_LOC_ERR_FAILED_TO_OPEN_FILE:
    case RIV_LOC_ERR_FAILED_TO_READ_FILE:
    case RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY:
      return false;
    default:
      return true;
  }
}

// ---- The record of refused copies ----

namespace {

constexpr const char kRecordHeader[] = "ZEK repository copies not read 1\n";
// A record larger than this, or with more entries, is not a record of ours.
constexpr uint64_t kMaxRecordBytes = 4u << 20;
constexpr size_t kMaxRecordEntries = 65536;

std::u16string RecordPath(const char16_t* folder) {
  return std::u16string(folder) + u"/" + EdsRefusedCopies::kFileName;
}

// "inode size modified error name": the numbers in decimal, the error in hexadecimal, the
// name in UTF-8 to the end of the line.
bool ParseEntry(const std::string& line, std::string* name, EdsCopyStamp* stamp, uint32_t* error) {
  unsigned long long inode = 0, size = 0;
  long long modified = 0;
  unsigned int code = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "%llu %llu %lld %x %n", &inode, &size, &modified, &code, &used) != 4 || used <= 0 ||
      size_t(used) >= line.size() || code == 0)
    return false;
  *name = line.substr(size_t(used));
  stamp->myInode = inode;
  stamp->mySize = size;
  stamp->myModified = modified;
  *error = code;
  return true;
}

}  // namespace

void EdsRefusedCopies::Load(const char16_t* folder) {
  myLoaded.clear();
  myKept.clear();
  std::u16string path = RecordPath(folder);
  DYX_QuietScope quiet;  // a missing or damaged record is an empty one
  EdsCopyStamp stamp;
  if (!EdsStampCopy(path.c_str(), &stamp) || stamp.mySize > kMaxRecordBytes) return;
  DYX_BinaryStream stream;
  if (!stream.Open(path.c_str(), DYX_STREAM_READ)) return;
  std::string text(reinterpret_cast<const char*>(stream.Data()), stream.Size());
  if (text.compare(0, sizeof kRecordHeader - 1, kRecordHeader) != 0) return;
  size_t at = sizeof kRecordHeader - 1;
  while (at < text.size() && myLoaded.size() < kMaxRecordEntries) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is no entry
    std::string name;
    Entry entry;
    if (ParseEntry(text.substr(at, end - at), &name, &entry.myStamp, &entry.myError))
      myLoaded[DYX_FromUtf8(name.c_str())] = entry;
    at = end + 1;
  }
}

uint32_t EdsRefusedCopies::Find(const std::u16string& name, const EdsCopyStamp& stamp) {
  auto found = myLoaded.find(name);
  if (found == myLoaded.end() || !(found->second.myStamp == stamp)) return 0;
  myKept[name] = found->second;
  return found->second.myError;
}

void EdsRefusedCopies::Remember(const std::u16string& name, const EdsCopyStamp& stamp, uint32_t error) {
  // A name that a line of the record cannot hold is not remembered.
  if (error == 0 || name.empty() || name.find_first_of(u"\r\n") != std::u16string::npos) return;
  myKept[name] = {stamp, error};
}

void EdsRefusedCopies::Save(const char16_t* folder) {
  if (myKept == myLoaded) return;
  std::u16string path = RecordPath(folder);
  DYX_QuietScope quiet;  // without the record the copies are read again; nothing is lost
  if (myKept.empty()) {
    DYX_DeleteFile(path.c_str(), false);
    myLoaded.clear();
    return;
  }
  std::string text = kRecordHeader;
  for (const auto& [name, entry] : myKept) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %" PRIu64 " %" PRId64 " %08X ", entry.myStamp.myInode,
                  entry.myStamp.mySize, entry.myStamp.myModified, entry.myError);
    text.append(numbers).append(DYX_ToUtf8(name.c_str())).append("\n");
  }
  DYX_BinaryStream stream;
  if (!stream.Open(path.c_str(), DYX_STREAM_WRITE)) return;
  if (!stream.Write(uint32_t(text.size()), text.data())) {
    stream.Discard();
    return;
  }
  if (stream.Close()) myLoaded = myKept;
}

// ---- The worker ----

EdsCopyLoader::~EdsCopyLoader() { Stop(); }

bool EdsCopyLoader::Start(std::vector<Job> jobs, uint64_t budget) {
  myJobs = std::move(jobs);
  myBudget = budget;
  try {
    myThread = std::thread([this] {
      DYX_SetThreadName("EdsCopies");
      Work();
    });
  } catch (...) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

void EdsCopyLoader::Work() {
  try {
    for (const Job& job : myJobs) {
      if (myStop.load()) break;
      auto done = std::make_unique<EdsLoadedCopy>();
      done->myPath = job.myPath;
      done->myName = job.myName;
      EdsStampCopy(job.myPath.c_str(), &done->myStamp);  // none leaves it zero
      DYX_SetLastError(0);
      EdsReadRepositoryCopy(job.myPath.c_str(), &myBudget, false, &done->myRead);
      // Packing is the slow part of a rewrite: the GUI thread only writes the bytes.
      if (done->myRead.myEds && done->myRead.myConverted)
        done->myPacked = EdsPackDictionary(done->myRead.myEds, &done->myBlock);
      std::lock_guard<std::mutex> lock(myLock);
      myDone.push_back(std::move(done));
    }
  } catch (const std::bad_alloc&) {
    // The copies not read yet are read at the next start.
  }
  std::lock_guard<std::mutex> lock(myLock);
  myWorkDone = true;
}

std::unique_ptr<EdsLoadedCopy> EdsCopyLoader::Take() {
  std::lock_guard<std::mutex> lock(myLock);
  if (myDone.empty()) return nullptr;
  std::unique_ptr<EdsLoadedCopy> done = std::move(myDone.front());
  myDone.pop_front();
  return done;
}

bool EdsCopyLoader::IsFinished() {
  std::lock_guard<std::mutex> lock(myLock);
  return myWorkDone && myDone.empty();
}

void EdsCopyLoader::Stop() {
  myStop.store(true);
  if (myThread.joinable()) myThread.join();
}
