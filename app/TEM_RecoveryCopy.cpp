// TEM_RecoveryCopy: writing a recovery copy whole and renaming it into place, claiming the
// oldest one under a lock, and the application's two operations: keeping unsaved work at an
// end by a signal and offering it at the next start.
#include "app/TEM_RecoveryCopy.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/TEM_Application.h"
#include "app/TEM_ProjectSummary.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Mutex.h"

namespace {

constexpr const char16_t* kRecoverySubFolder = DYX_PRODUCT_FOLDER u"/Recovery";
constexpr const char* kProjectName = "project.kvt";
constexpr const char* kOriginName = "origin";
// The hidden folder a copy is written in before it is renamed into place.
constexpr const char* kWritingPrefix = ".writing-";
// A folder name that another end took in the same second (a pid reused) gets "-2" up to this.
constexpr int kMaxNameTries = 9;

std::atomic<int> theWrites{0};  // numbers this process's writing folders

bool FolderError(const std::string& path, int reason) {
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, DYX_FromUtf8(path.c_str()).c_str(), reason, false);
  return false;
}

// The Recovery folder, made when missing: private, a real folder of the user's own.
bool MakeRecoveryFolder(std::string* folder) {
  // Every level above it (the product folder of the user's data) as the program makes it.
  if (!DYX_CreateSpecialFolderPath(DYX_FOLDER_COMMON_APPDATA, DYX_ProductFolder)) return false;
  *folder = DYX_ToUtf8(TEM_RecoveryCopy::Folder().c_str());
  if (folder->empty()) return false;
  if (PLT_MakePrivateFolder(*folder)) return true;
  DYX_SetFileErrorA(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, PLT_LockProblem().c_str(), false);
  return false;
}

// The origin file: the path of the project's own file in UTF-8, written as the program's own
// file (a link at its name gives way).
bool WriteOrigin(const std::string& folder, const char16_t* origin) {
  std::string bytes = DYX_ToUtf8(origin ? origin : u"");
  DYX_BinaryStream stream;
  std::u16string path = DYX_FromUtf8((folder + "/" + kOriginName).c_str());
  if (!stream.Open(path.c_str(), DYX_STREAM_WRITE | DYX_STREAM_OWN_FILE)) return false;
  if (!stream.Write(uint32_t(bytes.size()), bytes.data())) {
    stream.Discard();
    return false;
  }
  return stream.Close();
}

// The path the origin file of the folder holds; empty when it has none or cannot be read.
std::u16string ReadOrigin(int folder) {
  int fd = openat(folder, kOriginName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return u"";
  std::string bytes;
  char chunk[512];
  ssize_t got;
  // A path is at most 511 characters: more is no origin of ours.
  while ((got = read(fd, chunk, sizeof chunk)) > 0 && bytes.size() < 4 * DYX_PathCapacity) bytes.append(chunk, size_t(got));
  close(fd);
  if (got < 0 || bytes.size() >= 4 * DYX_PathCapacity || bytes.find('\0') != std::string::npos) return u"";
  return DYX_FromUtf8(bytes.c_str());
}

// "yyyymmdd-HHMMSS" of the local time now.
std::string StampNow() {
  std::time_t clock = std::time(nullptr);
  std::tm now{};
  localtime_r(&clock, &now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &now);
  return stamp;
}

// Renames the written folder into place under the first free name of this end.
bool Publish(const std::string& folder, const std::string& writing) {
  std::string base = folder + "/" + StampNow() + "-" + std::to_string(getpid());
  for (int n = 1; n <= kMaxNameTries; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    // The name holds this process's id, so no other end takes it at the same time; one left
    // by an earlier process of the same id is passed by, never replaced.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0) continue;
    if (rename(writing.c_str(), name.c_str()) == 0) {
      // The new name reaches the disk before the session ends the machine.
      int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        fsync(fd);
        close(fd);
      }
      return true;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) return FolderError(name, errno);
  }
  return FolderError(base, EEXIST);
}

// The pid in a writing folder's name (".writing-<pid>-<n>"), 0 when it has none.
pid_t WriterOf(const std::string& name) {
  if (name.rfind(kWritingPrefix, 0) != 0) return 0;
  const char* digits = name.c_str() + std::strlen(kWritingPrefix);
  char* end = nullptr;
  long pid = std::strtol(digits, &end, 10);
  return end != digits && *end == '-' && pid > 0 ? pid_t(pid) : 0;
}

bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The names of the copies in the folder, oldest first; what a writer that is gone left
// half-written goes on the way.
std::vector<std::string> CopiesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (name[0] != '.') {
      names.push_back(name);
      continue;
    }
    pid_t writer = WriterOf(name);
    if (writer && writer != getpid() && ProcessIsGone(writer)) TEM_RemovePrivateFolder(DYX_FromUtf8(path.c_str()).c_str());
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::u16string TEM_RecoveryCopy::Folder() {
  const char16_t* folder = DYX_SpecialFolderFilePathW(DYX_FOLDER_COMMON_APPDATA, kRecoverySubFolder, nullptr);
  return folder ? folder : u"";
}

bool TEM_RecoveryCopy::Write(const char16_t* origin, const std::function<bool(const char16_t* path)>& writeProject) {
  std::string folder;
  if (!MakeRecoveryFolder(&folder)) return false;
  std::string writing = folder + "/" + kWritingPrefix + std::to_string(getpid()) + "-" + std::to_string(++theWrites);
  if (mkdir(writing.c_str(), 0700) != 0) return FolderError(writing, errno);
  std::u16string project = DYX_FromUtf8((writing + "/" + kProjectName).c_str());
  bool written = WriteOrigin(writing, origin) && writeProject(project.c_str()) && Publish(folder, writing);
  if (written) return true;
  DYX_LastErrorKeeper keep;  // the write's failure, not the clean-up's
  TEM_RemovePrivateFolder(DYX_FromUtf8(writing.c_str()).c_str());
  return false;
}

bool TEM_RecoveryCopy::ClaimOldest() {
  Release();
  std::string folder = DYX_ToUtf8(Folder().c_str());
  if (folder.empty()) return false;
  for (const std::string& name : CopiesIn(folder)) {
    std::string path = folder + "/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Another start offers it now.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    // Answered and removed by another start while this one waited for the lock: the folder
    // at the name is gone, or another one.
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    // A start that removed the project and was ended before the folder went: answered.
    if (fstatat(fd, kProjectName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
      TEM_RemovePrivateFolder(DYX_FromUtf8(path.c_str()).c_str());
      close(fd);
      continue;
    }
    myLock = fd;
    myFolder = path;
    myName = name;
    myOrigin = ReadOrigin(fd);
    return true;
  }
  return false;
}

std::u16string TEM_RecoveryCopy::ProjectPath() const { return DYX_FromUtf8((myFolder + "/" + kProjectName).c_str()); }

std::u16string TEM_RecoveryCopy::EndedAt() const {
  // "20261218-055959-4711": the date and time of the end.
  const std::string& n = myName;
  if (n.size() < 15 || n[8] != '-') return DYX_FromUtf8(n.c_str());
  std::string when = n.substr(0, 4) + "-" + n.substr(4, 2) + "-" + n.substr(6, 2) + " " + n.substr(9, 2) + ":" +
                     n.substr(11, 2) + ":" + n.substr(13, 2);
  return DYX_FromUtf8(when.c_str());
}

void TEM_RecoveryCopy::Remove() {
  if (myLock < 0) return;
  // Removed while it is held: a start that waits for the lock then finds the folder gone.
  TEM_RemovePrivateFolder(DYX_FromUtf8(myFolder.c_str()).c_str());
  Release();
}

void TEM_RecoveryCopy::Release() {
  if (myLock >= 0) close(myLock);
  myLock = -1;
  myFolder.clear();
  myName.clear();
  myOrigin.clear();
}

// ---- The application's operations ----

bool TEM_Application::KeepUnsavedWorkAtEnd() {
  if (!myEndedBySignal || !HasUnsavedChanges()) return true;
  if (TEM_RecoveryCopy::Write(myCurrentFileName, [this](const char16_t* path) { return WriteProjectCopy(path); }))
    return true;
  DYX_TakenError failure;
  failure.Take();
  // No window is left to show it: the standard error keeps it.
  DYX_LogFailureWide(u"The unsaved changes could not be kept as a recovery copy: %ls", GetErrorText(failure));
  return false;
}

void TEM_Application::OfferRecoveryCopy() {
  TEM_RecoveryCopy copy;
  if (!copy.ClaimOldest()) return;
  const std::u16string& origin = copy.Origin();
  const char16_t* shown = origin.empty() ? DYX_GetText("RIV_LOC_UNTITLED") : DYX_FileNamePart(origin.c_str());
  std::u16string question = DYX_TextLine("RIV_LOC_RECOVERY_QUESTION", {copy.EndedAt().c_str(), shown});
  int answer = MessageBox(myMainWindow, question.c_str(), DYX_GetText("RIV_LOC_RECOVERY_CAPTION"),
                          MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
  // Closed unanswered (the program is ending): kept for the next start.
  if (answer != IDYES && answer != IDNO) return;
  if (answer == IDYES && !RestoreRecoveryCopy(copy.ProjectPath().c_str(), origin.c_str())) {
    // Kept: the next start offers it again, and No then drops it.
    ShowError(0, nullptr, nullptr, 0);
    return;
  }
  copy.Remove();
}

bool TEM_Application::RestoreRecoveryCopy(const char16_t* path, const char16_t* origin) {
  if (!ReadProjectFile(path)) {
    // As a failed open: a new untitled project, the read's failure kept for the caller.
    DYX_QuietScope quiet;
    NewProject();
    return false;
  }
  // Changes no file holds, under the name of the project's own file: Save writes there.
  MarkUnsaved();
  UpdateTitle(origin);
  UpdateCommandStates();
  RunChangePath(true);
  return true;
}
