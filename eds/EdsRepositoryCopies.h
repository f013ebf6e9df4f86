// EdsRepositoryCopies: reading the copies of a repository folder: one copy within the
// repository's memory budget, the record of the copies that could not be read (so that a
// start does not read them again while they are unchanged), and the worker thread that
// reads and converts the copies a start leaves for later.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eds/EdsStoredCopy.h"

class EdsFile;

// What tells a copy file from the same name written again: its inode, size, modification
// time and change time. The change time is the system's own (every write, rename or
// change of times sets it to the present), so a copy restored with its modification time
// kept still counts as changed.
struct EdsCopyStamp {
  uint64_t myInode = 0;
  uint64_t mySize = 0;
  int64_t myModified = 0;  // ns since the epoch
  int64_t myChanged = 0;   // ns since the epoch
  bool operator==(const EdsCopyStamp&) const = default;
};
// The stamp of the file at path (followed if a link); false when there is none.
bool EdsStampCopy(const char16_t* path, EdsCopyStamp* stamp);

// One copy read within a budget.
struct EdsCopyRead {
  EdsCopyRead() = default;
  ~EdsCopyRead();
  EdsCopyRead(const EdsCopyRead&) = delete;
  EdsCopyRead& operator=(const EdsCopyRead&) = delete;
  // The description, which the caller takes.
  EdsFile* Take();

  // Owned until taken; null when the copy did not read. An older copy converted but beyond
  // the budget keeps it for its rewrite only.
  EdsFile* myEds = nullptr;
  bool myConverted = false;          // an older copy, rebuilt from its text
  uint32_t myError = 0;              // why it is not to be added (0: it is)
  bool myOverBudget = false;         // the repository's budget refused it, not its own bound
  EdsCopyStamp myStamp;              // of the file as it was read; zero when none opened
};
// Reads the copy at path within *budget, which loses what the description keeps, opening
// the file once: fd is the copy opened already (the read takes it and closes it), or -1 to
// open path. A copy that would take what is left past it, or its own bound, is refused with
// RIV_LOC_ERR_FILE_TOO_LARGE. An older copy is rebuilt from its text within its own bound
// only, what it keeps charged afterwards, and with rewrite written over the file it was read
// from (never beside it), whether the budget then takes it or not.
void EdsReadRepositoryCopy(const char16_t* path, int fd, uint64_t* budget, bool rewrite, EdsCopyRead* read);
// Opens the copy at path for EdsReadRepositoryCopy and tells from its first bytes whether it
// holds a record of an older format version; -1 (errno set) when it cannot be opened.
int EdsOpenRepositoryCopy(const char16_t* path, bool* older);
// Whether a copy refused so is refused for as long as it stays unchanged: it is damaged, or
// beyond its own bound, or its text no longer passes the checks. Not a shortage of memory,
// a file that cannot be opened or read now, nor the budget that the other copies took.
bool EdsIsLastingRefusal(const EdsCopyRead& read);

// The copies of one folder that could not be read, by file name with their stamps, errors
// and the program version that refused them, kept in a small text file beside them
// (".refused-copies"). A copy is looked up by its name and stamp: one written again since,
// or refused by another program version, is read again. The record is a help, not a store:
// the files have the last word. A missing or damaged record is empty, one that cannot be
// written is no failure, and it is never written through a link planted at its name.
class EdsRefusedCopies {
 public:
  static constexpr const char16_t* kFileName = u".refused-copies";

  // Reads the record of folder; the copies it names are forgotten until Find finds them.
  // Entries of another program version are dropped.
  void Load(const char16_t* folder);
  // The error the copy was refused with while it is unchanged; 0 when it is not known.
  // A copy found stays in the record.
  uint32_t Find(const std::u16string& name, const EdsCopyStamp& stamp);
  // Remembers a copy refused now.
  void Remember(const std::u16string& name, const EdsCopyStamp& stamp, uint32_t error);
  // Takes the copy out of the record: it was read, or imported (written, or found intact).
  void Forget(const std::u16string& name);
  // Writes the record when it changed: the copies found and remembered since Load.
  void Save(const char16_t* folder);
  // The version a record entry names: this program's version and the copies' format.
  static std::string ProgramVersion();

 private:
  struct Entry {
    EdsCopyStamp myStamp;
    uint32_t myError = 0;
    bool operator==(const Entry&) const = default;
  };
  std::map<std::u16string, Entry> myLoaded;
  std::map<std::u16string, Entry> myKept;
  bool myStale = false;  // the file holds what the next Save must replace
};

// One copy the worker read, for the GUI thread to take.
struct EdsLoadedCopy {
  std::u16string myPath;
  std::u16string myName;   // in the folder
  EdsCopyRead myRead;      // with the stamp of the file as it was read
  EdsPackedBlock myBlock;  // a converted copy's dictionary, packed for its rewrite
  bool myPacked = false;
};

// A worker thread that reads the copies a start leaves for later, one after the other within
// the budget left to them, and converts the older ones; the GUI thread takes what it read in
// the folder's order. The worker reads the folder only: the list and the files are left to
// the GUI thread.
class EdsCopyLoader {
 public:
  struct Job {
    std::u16string myPath;
    std::u16string myName;  // in the folder
    int myFile = -1;        // the copy opened by the start already (the loader closes it), or -1
  };
  // Jobs that carry their open file at most: the rest are opened by the worker, so that a
  // folder of many older copies never holds many files open.
  static constexpr size_t kMaxOpenJobs = 64;
  EdsCopyLoader() = default;
  // Stops and waits for the worker; what was read and not taken is freed, and the files of
  // the jobs not read are closed.
  ~EdsCopyLoader();
  EdsCopyLoader(const EdsCopyLoader&) = delete;
  EdsCopyLoader& operator=(const EdsCopyLoader&) = delete;

  // Starts the worker; false (RIV_LOC_ERR_OUT_OF_MEMORY) when it cannot be started.
  bool Start(std::vector<Job> jobs, uint64_t budget);
  // The next copy read, or null when none is ready yet.
  std::unique_ptr<EdsLoadedCopy> Take();
  // Every copy has been read and taken.
  bool IsFinished();
  // Asks the worker to stop after the copy in hand and waits for it.
  void Stop();

 private:
  void Work();

  std::vector<Job> myJobs;
  uint64_t myBudget = 0;              // the worker's
  std::atomic<bool> myStop{false};
  std::mutex myLock;
  std::deque<std::unique_ptr<EdsLoadedCopy>> myDone;  // under myLock
  bool myWorkDone = false;                   // under myLock
  std::thread myThread;
};
