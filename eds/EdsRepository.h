// EdsRepository: the process-wide store of accepted device descriptions (one compiled
// description per ".qeds" copy in the repository folder) together with the reference data
// the description code looks things up in. Imports EDS files (validate, compile, refuse
// duplicates, store a copy) and removes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "eds/EdsReferenceData.h"

class EdsCopyLoader;
class EdsDocument;
class EdsFile;
class EdsRefusedCopies;
struct EdsCopyRead;
struct EdsCopyStamp;
struct EdsImportResult;
struct EdsLoadedCopy;
struct EdsPackedBlock;

// Application code: the description is in the repository already (text key
// "LOC_ERROR_EDS_ALREADY_IN_REPOSITORY").
inline constexpr uint32_t EDS_ERR_ALREADY_IN_REPOSITORY = 6;

// What the description code needs of the project above it (implemented by the project
// layer; the description layer cannot reach it directly).
class EdsProjectHost {
 public:
  virtual ~EdsProjectHost() = default;
  // Takes ownership of a description that the repository no longer holds (removed from it)
  // or never held (read from a project file), so that nodes using it keep it. False (with
  // the last error set) when it could not be taken; the caller keeps it then.
  virtual bool AdoptOutsideEds(EdsFile* eds) = 0;
  // The descriptions of the project being read or written (its myProjectEdsFiles), which
  // node references count in; null when there is no project.
  virtual DYX_GrowingArray<EdsFile*, 16>* ProjectEdsFiles() = 0;
  // True when the description is one the project owns outside the repository.
  virtual bool IsOutsideEds(const EdsFile* eds) = 0;
};

// How Load reads the copies.
enum EdsLoadMode : uint32_t {
  // All of them before it returns, older copies converted (the tools, the tests).
  EDS_LOAD_NOW = 0,
  // For a start that must not wait for them: the copies of the current format that a second
  // allows; the rest, older copies always, a worker thread reads and converts meanwhile, and
  // AdoptLoadedCopies adds their descriptions at the ticks that follow.
  EDS_LOAD_FOR_START = 1,
};

// One repository copy that Load skipped.
struct EdsSkippedCopy {
  DYX_String myPath;        // the copy file
  uint32_t myError = 0;     // why: the last error of the failed read
  bool myRefusedBefore = false;  // not read: refused so before, and unchanged since
};

class EdsRepository : public EdsReferenceData {
 public:
  // A repository in folder; null means the standard folder ("Tarvo/ZEK CANopen/Repository"
  // below the common application data folder). Nothing is loaded yet.
  explicit EdsRepository(const char16_t* folder = nullptr);
  // Frees the descriptions and the reference data; clears gEdsRepository and
  // gEdsReferenceData when they point at it.
  ~EdsRepository();
  EdsRepository(const EdsRepository&) = delete;
  EdsRepository& operator=(const EdsRepository&) = delete;

  // Creates gEdsRepository (in folder, null: the standard one) and loads it. One exists
  // already: RIV_LOC_ERR_INTERNAL; a failed Load frees it again. False on failure.
  static bool Create(const char16_t* folder = nullptr, EdsLoadMode mode = EDS_LOAD_NOW);
  // Deletes gEdsRepository (at shut-down); none is fine.
  static void Destroy();

  // The reference data, then every "*.qeds" copy of the folder (names in case-insensitive
  // order). A damaged copy, or one beyond the memory budget (LoadCopies), is skipped
  // (listed in mySkippedCopies with its error); an older copy is converted in place, once.
  // A folder that cannot be created leaves the repository empty. False when the folder
  // exists but cannot be listed, or memory runs out.
  bool Load(EdsLoadMode mode = EDS_LOAD_NOW);
  // The copies only (Load without the reference data), all read within the memory budget
  // (0: EdsCopyMemoryBudget of the bytes of the copies that will be read: files within the
  // read limit, not those refused before and unchanged since): a copy that would take the
  // copies held past it is skipped with RIV_LOC_ERR_FILE_TOO_LARGE and stays on disk (an
  // older one is converted within its own bound all the same, once). A copy
  // refused for itself (damaged, beyond its own bound) is remembered beside the copies and
  // not read again while it is unchanged and this program version refused it. Each copy is
  // opened once. A load still reading copies from the last one stops it first.
  bool LoadCopies(uint64_t budget = 0, EdsLoadMode mode = EDS_LOAD_NOW);
  // GUI thread, at every tick while IsLoading: adds the descriptions of the copies the
  // worker of an EDS_LOAD_FOR_START load read since (for about 20 ms at most), writes the
  // older ones converted over their files, and skips those that did not read. A copy
  // written or replaced meanwhile (another instance converted it, an import wrote it) is
  // read again at once, as it is now; one removed meanwhile is left to the next start; a
  // description that an import added meanwhile is not added twice. The number of
  // descriptions added.
  uint32_t AdoptLoadedCopies();
  // Copies of the last load are still being read or wait for AdoptLoadedCopies.
  bool IsLoading() const { return myLoader != nullptr; }
  // True once per load, when it is complete (every copy read or skipped): the caller then
  // says which copies mySkippedCopies holds, and why. False before, and after that once.
  bool TakeLoadReport();

  // Loads and validates the EDS file with all checks, compiles it, refuses a duplicate
  // (last error EDS_ERR_ALREADY_IN_REPOSITORY, recorded quietly), writes its copy and adds
  // it. A description whose copy cannot be written is not imported (false with the
  // error): an import always leaves its copy for the next run. With document given, the loaded document (validation messages included, also
  // of a file that failed) is handed to the caller, who deletes it; null when none loaded.
  // A duplicate means that an intact copy of the same text is stored: a damaged or missing
  // copy of it is written again, from the description this repository holds.
  bool ImportEds(const char16_t* path, EdsDocument** document = nullptr);
  // The repository's half of ImportEds for a description compiled elsewhere (EdsCompileFile,
  // which may run on a worker thread), with its dictionary block packed already (or null):
  // the duplicate rule, the copy and the list. Takes the description in every case; a
  // duplicate's is deleted (last error EDS_ERR_ALREADY_IN_REPOSITORY, recorded quietly).
  bool AddCompiledEds(EdsFile* eds, const EdsPackedBlock* packed);
  // AddCompiledEds without the copy: true when the description joined the list; a duplicate
  // is deleted and *stored names the description held (false, last error 6), and one
  // without a place for its copy (a path too long, no folder) is deleted (false). The
  // caller then writes the copy of the one or the other with StoreCopy, and withdraws an
  // admitted description whose copy could not be written.
  bool AdmitCompiledEds(EdsFile* eds, EdsFile** stored);
  // Writes the description's copy unless an intact copy of the same text is stored there;
  // an intact copy of another text (same base name and Adler-32) is never replaced. Reads
  // only the description, the block and the folder (see EdsStoreRepositoryCopy). True when
  // an intact copy is there.
  bool StoreCopy(const EdsFile* eds, const EdsPackedBlock* packed) const;
  // Takes a description admitted just now out of the list again and frees it (its copy
  // could not be written); the last error stays.
  void Withdraw(EdsFile* eds);
  // Whether a copy read from path, holding the same text as eds, is damaged: its identity or
  // its dictionary differs from the one compiled from the text (a base name only when the
  // copy's own name is not the one its record gives).
  bool IsDamagedCopyOf(const EdsFile* copy, const EdsFile* eds, const char16_t* path) const;
  // Before eds is admitted: when the copy at its path holds its text with a damaged
  // identity or dictionary, the description loaded from that copy leaves the list (to the project host,
  // which keeps it for nodes that use it; freed without a host), so that the import takes
  // its place and its copy is written anew. A description whose text is not packed yet (a
  // batch packs it later) gives its text as it was read.
  void RetireDamagedTwin(const EdsFile* eds, const std::vector<char>* text = nullptr);
  // ImportEds for several files, one result per file (see EdsImportResult), with the same
  // outcome, descriptions, order and copies as importing them one after the other; the
  // texts and dictionary blocks are packed on worker threads meanwhile, from the texts as
  // read and copies of the descriptions, and the texts are given to the descriptions after.
  // Until then a description of the batch is not the damaged twin of a later file's copy.
  void ImportEdsFiles(const char16_t* const* paths, uint32_t count, EdsImportResult* results);
  // Deletes the description's copy and hands the description to the project host (which
  // keeps it for the nodes that use it); without a host it is freed. A description not in
  // the repository: RIV_LOC_ERR_NOT_FOUND, false.
  bool RemoveEds(EdsFile* eds);

  // The repository description equal to eds by the duplicate rule (same text Adler-32,
  // identity match flags, vendor id, product code, revision and file version), or null.
  EdsFile* FindDuplicate(const EdsFile* eds) const;
  // The repository description with that text Adler-32, vendor id, product code and file
  // version (the identity a project stores beside each description), or null.
  EdsFile* FindStored(uint32_t adler32, uint32_t vendorId, uint32_t productCode, uint32_t fileVersion) const;
  // The path of the description's copy in this repository's folder (path buffer), or null.
  const char16_t* CopyPath(const EdsFile* eds) const;
  const char16_t* Folder() const { return myFolder.Str(); }

  DYX_GrowingArray<EdsFile*, 256> myEdsFiles;       // owned; load order, then import order
  DYX_GrowingArray<EdsSkippedCopy*, 16> mySkippedCopies;  // copies the last Load skipped
  EdsProjectHost* myProjectHost = nullptr;          // not owned; set by the project layer
  DYX_String myFolder;                              // the repository folder, without a trailing '/'
  uint64_t myLoadBudget = 0;                        // what the last load allowed its copies to hold

 private:
  bool ResolveFolder(bool create);
  // A copy read: its description joins the list, or the copy is skipped (and remembered
  // when it is refused for itself). False when memory runs out.
  bool TakeCopy(const char16_t* path, const std::u16string& name, EdsCopyRead* read);
  bool SkipCopy(const char16_t* path, uint32_t error, bool refusedBefore = false);
  // An import has its copy in place: the record of refused copies forgets that name.
  void ForgetRefusal(const EdsFile* eds);
  // One copy the worker read, on the GUI thread.
  void AdoptLoadedCopy(EdsLoadedCopy* done, uint32_t* added);
  // The steps of ImportEdsFiles for one chunk of files.
  struct BatchFile;
  void ImportBatchFile(const char16_t* path, BatchFile* file);
  void StoreBatchCopies(BatchFile* files, size_t count);

  std::unique_ptr<EdsRefusedCopies> myRefusals;  // the copies of the folder that could not be read
  std::unique_ptr<EdsCopyLoader> myLoader;       // reading the copies a start left for later
  bool myLoadReported = true;                    // TakeLoadReport said the last load complete
};

// EdsRepository::StoreCopy for the repository in folder (empty: the copy has no place), from
// the folder and the description alone: a worker thread given a copy of each writes while
// the GUI thread changes the repository.
bool EdsStoreRepositoryCopy(const char16_t* folder, const EdsFile* eds, const EdsPackedBlock* packed);

// The info log's line for a copy the last load skipped, with the words of its error
// (reason: the error's text).
std::u16string EdsSkippedCopyLine(const EdsSkippedCopy& skipped, const char16_t* reason);

// The process-wide repository, null before Create and after Destroy.
extern EdsRepository* gEdsRepository;

// Compiles one EDS file as the import does (load, validate with all checks, compile,
// attach the compressed text) without storing it anywhere. With document given, the loaded
// document is handed over as by ImportEds. Null with the last error set.
EdsFile* EdsCompileFile(const char16_t* path, EdsDocument** document = nullptr);

// Outcome of one file of EdsImportFiles.
enum EdsImportOutcome : uint32_t {
  EDS_IMPORT_IMPORTED = 0,
  EDS_IMPORT_DUPLICATE = 1,   // already in the repository (last error 6)
  EDS_IMPORT_FAILED = 2,      // see myError and myErrorText
};
struct EdsImportResult {
  EdsImportOutcome myOutcome = EDS_IMPORT_FAILED;
  uint32_t myError = 0;                 // the last error of a failed import
  DYX_StaticString<256> myErrorText;    // its detail text
  int mySystemError = 0;                // and the system's reason (DYX_GetLastSystemError)
};

// Imports the files into the repository in folder (null: the standard one), one result per
// file. Uses gEdsRepository when it lives in that folder; else a repository is created for
// the call and freed afterwards (another repository in another folder: RIV_LOC_ERR_ILLEGAL).
// False only when the repository could not be set up; per-file failures are in results.
bool EdsImportFiles(const char16_t* folder, const char16_t* const* paths, uint32_t count, EdsImportResult* results);

// The round trip of one EDS file: compiles it (EdsCompileFile), writes its copy into
// folder under its repository name, reads the copy back and compares it with the compiled
// description (a difference: RIV_LOC_ERR_INTERNAL). The copy's path goes to copyPath when
// given. False with the last error set.
bool EdsCompileToCopy(const char16_t* edsPath, const char16_t* folder, DYX_String* copyPath = nullptr);
