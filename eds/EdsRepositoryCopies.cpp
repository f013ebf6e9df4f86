// EdsRepositoryCopies: one repository copy read within a budget, the record of the copies
// that could not be read, and the worker that reads the copies a start leaves for later.
#include "eds/EdsRepositoryCopies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <new>
#include <utility>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
#include "eds/EdsFile.h"

namespace {

EdsCopyStamp StampOf(const struct stat& st) {
  EdsCopyStamp stamp;
  stamp.myInode = uint64_t(st.st_ino);
  stamp.mySize = uint64_t(st.st_size);
  stamp.myModified = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  stamp.myChanged = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
  return stamp;
}

}  // namespace

bool EdsStampCopy(const char16_t* path, EdsCopyStamp* stamp) {
  struct stat st;
  if (stat(DYX_ToUtf8(path).c_str(), &st) != 0) return false;
  *stamp = StampOf(st);
  return true;
}

// ---- One copy ----

EdsCopyRead::~EdsCopyRead() { EdsFile::Delete(myEds); }

EdsFile* EdsCopyRead::Take() {
  EdsFile* eds = myEds;
  myEds = nullptr;
  return eds;
}

namespace {

// Whether the open copy holds a record of an older format version, from its first bytes.
bool IsOlderCopy(int fd) {
  uint8_t head[4];
  ssize_t n;
  do {
    n = pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && EdsIsOlderStoredHead(head, size_t(n));
}

}  // namespace

int EdsOpenRepositoryCopy(const char16_t* path, bool* older) {
  int fd = DYX_OpenRegularFile(DYX_ToUtf8(path).c_str());
  *older = fd >= 0 && IsOlderCopy(fd);
  return fd;
}

void EdsReadRepositoryCopy(const char16_t* path, int fd, uint64_t* budget, bool rewrite, EdsCopyRead* read) {
  bool older = false;
  if (fd < 0)
    fd = EdsOpenRepositoryCopy(path, &older);
  else
    older = IsOlderCopy(fd);
  if (fd < 0) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, path, errno, true);
    read->myError = DYX_GetLastError();
    return;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) read->myStamp = StampOf(st);
  // An older copy is compiled anew, which takes many times what it keeps: only its own
  // bound holds that, and what it keeps is charged afterwards, so that a copy that can be
  // converted is converted (once) whatever the copies before it hold.
  EdsFile* eds;
  bool overBudget;
  uint64_t kept;
  {
    DYX_AllocationLimit limit(older ? UINT64_MAX : *budget);
    eds = new EdsFile;
    if (!eds) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    DYX_BinaryStream stream;
    bool opened = stream.OpenReadDescriptor(fd, path);  // takes fd
    if (eds && !(opened && EdsReadStoredRecord(eds, &stream, rewrite ? path : nullptr, &read->myConverted))) {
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

// Version 1 knew a copy by its modification time, which a restore sets back: its entries
// are not taken, so every copy they named is read again once.
constexpr const char kRecordHeader[] = "ZEK repository copies not read 2\n";
// A record larger than this, or with more entries, is not a record of ours.
constexpr uint64_t kMaxRecordBytes = 4u << 20;
constexpr size_t kMaxRecordEntries = 65536;

std::u16string RecordPath(const char16_t* folder) {
  return std::u16string(folder) + u"/" + EdsRefusedCopies::kFileName;
}

// "inode size modified changed error version name": the numbers in decimal, the error in
// hexadecimal, the program version without blanks, the name in UTF-8 to the end of the
// line.
bool ParseEntry(const std::string& line, std::string* name, EdsCopyStamp* stamp, uint32_t* error,
                std::string* version) {
  unsigned long long inode = 0, size = 0;
  long long modified = 0, changed = 0;
  unsigned int code = 0;
  char written[64] = {};
  int used = 0;
  if (std::sscanf(line.c_str(), "%llu %llu %lld %lld %x %63s %n", &inode, &size, &modified, &changed, &code, written,
                  &used) != 6 ||
      used <= 0 || size_t(used) >= line.size() || code == 0)
    return false;
  *name = line.substr(size_t(used));
  stamp->myInode = inode;
  stamp->mySize = size;
  stamp->myModified = modified;
  stamp->myChanged = changed;
  *error = code;
  *version = written;
  return true;
}

}  // namespace

void EdsRefusedCopies::Load(const char16_t* folder) {
  myLoaded.clear();
  myKept.clear();
  myStale = false;
  std::u16string path = RecordPath(folder);
  DYX_QuietScope quiet;  // a missing or damaged record is an empty one
  EdsCopyStamp stamp;
  if (!EdsStampCopy(path.c_str(), &stamp) || stamp.mySize > kMaxRecordBytes) return;
  DYX_BinaryStream stream;
  if (!stream.Open(path.c_str(), DYX_STREAM_READ)) return;
  std::string text(reinterpret_cast<const char*>(stream.Data()), stream.Size());
  // Another record (an earlier version's, or a damaged one) is replaced by the next Save.
  myStale = true;
  if (text.compare(0, sizeof kRecordHeader - 1, kRecordHeader) != 0) return;
  myStale = false;
  size_t at = sizeof kRecordHeader - 1;
  const std::string ours = ProgramVersion();
  while (at < text.size() && myLoaded.size() < kMaxRecordEntries) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is no entry
    std::string name, version;
    Entry entry;
    if (ParseEntry(text.substr(at, end - at), &name, &entry.myStamp, &entry.myError, &version)) {
      // What another program version refused, this one reads again: it may read it now.
      if (version == ours)
        myLoaded[DYX_FromUtf8(name.c_str())] = entry;
      else
        myStale = true;
    }
    at = end + 1;
  }
}

std::string EdsRefusedCopies::ProgramVersion() {
  // No blank may come into it: an entry's fields are parted by blanks.
  std::string version = DYX_ToUtf8(DYX_ProductVersion) + "/" + std::to_string(EDS_STORED_FORMAT_VERSION);
  for (char& c : version)
    if (c == ' ' || c == '\t') c = '_';
  return version;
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

void EdsRefusedCopies::Forget(const std::u16string& name) { myKept.erase(name); }

void EdsRefusedCopies::Save(const char16_t* folder) {
  if (myKept == myLoaded && !myStale) return;
  std::u16string path = RecordPath(folder);
  DYX_QuietScope quiet;  // without the record the copies are read again; nothing is lost
  if (myKept.empty()) {
    DYX_DeleteFile(path.c_str(), false);
    myLoaded.clear();
    myStale = false;
    return;
  }
  std::string text = kRecordHeader;
  const std::string version = ProgramVersion();
  for (const auto& [name, entry] : myKept) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %08X ",
                  entry.myStamp.myInode, entry.myStamp.mySize, entry.myStamp.myModified, entry.myStamp.myChanged,
                  entry.myError);
    text.append(numbers).append(version).append(" ").append(DYX_ToUtf8(name.c_str())).append("\n");
  }
  DYX_BinaryStream stream;
  // The program's own file: a link planted at its name gives way, what it names stays.
  if (!stream.Open(path.c_str(), DYX_STREAM_WRITE | DYX_STREAM_OWN_FILE)) return;
  if (!stream.Write(uint32_t(text.size()), text.data())) {
    stream.Discard();
    return;
  }
  if (stream.Close()) {
    myLoaded = myKept;
    myStale = false;
  }
}

// ---- The worker ----

EdsCopyLoader::~EdsCopyLoader() {
  Stop();
  for (Job& job : myJobs)
    if (job.myFile >= 0) close(job.myFile);
}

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
    for (Job& job : myJobs) {
      if (myStop.load()) break;
      auto done = std::make_unique<EdsLoadedCopy>();
      done->myPath = job.myPath;
      done->myName = job.myName;
      DYX_SetLastError(0);
      int fd = job.myFile;
      job.myFile = -1;  // the read takes it
      EdsReadRepositoryCopy(job.myPath.c_str(), fd, &myBudget, false, &done->myRead);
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
