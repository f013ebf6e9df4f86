// EdsRepository: loads the repository copies at start-up, imports EDS files into the
// repository and removes them again.
#include "eds/EdsRepository.h"

#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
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

}  // namespace

EdsRepository::EdsRepository(const char16_t* folder) {
  if (folder) myFolder.Assign(folder);
}

EdsRepository::~EdsRepository() {
  for (EdsFile* eds : myEdsFiles) EdsFile::Delete(eds);
  myEdsFiles.Clear();
  mySkippedCopies.DeleteAll();
  if (gEdsRepository == this) gEdsRepository = nullptr;
  if (gEdsReferenceData == this) gEdsReferenceData = nullptr;
}

bool EdsRepository::Create(const char16_t* folder) {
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
  if (repository->Load()) return true;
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

bool EdsRepository::Load() {
  LoadReferenceData();  // missing reference files never stop the repository
  return LoadCopies();
}

bool EdsRepository::LoadCopies() {
  mySkippedCopies.DeleteAll();
  // Without a folder the repository stays empty for this run.
  if (!ResolveFolder(true)) return true;
  char16_t pattern[DYX_PathCapacity];
  if (!DYX_FormatWide(pattern, DYX_PathCapacity, u"%ls/*.qeds", myFolder.Str())) return true;
  DYX_DirectoryListingW listing;
  if (!DYX_ListDirectoryW(&listing, pattern)) return true;
  for (const DYX_DirectoryEntryW* entry : listing) {
    if (entry->myIsDirectory) continue;
    char16_t path[DYX_PathCapacity];
    if (!DYX_FormatWide(path, DYX_PathCapacity, u"%ls/%ls", myFolder.Str(), entry->myName.Str())) continue;
    if (!LoadCopy(path)) return false;
  }
  return true;
}

// One copy: false only when memory runs out; a copy that does not read is recorded and
// skipped.
bool EdsRepository::LoadCopy(const char16_t* path) {
  EdsFile* eds = new EdsFile;
  if (!eds) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  DYX_BinaryStream stream;
  // An older copy is rewritten over the very file it was read from, never beside it.
  bool ok = stream.Open(path, DYX_STREAM_READ) && EdsReadStoredRecord(eds, &stream, path);
  stream.Close();
  if (ok) {
    if (myEdsFiles.Append(eds)) return true;
    EdsFile::Delete(eds);
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  EdsFile::Delete(eds);
  uint32_t error = DYX_GetLastError();
  DYX_LogWide(DYX_ErrorLogger, 0, u"Skipped damaged repository copy %ls (error %x)", path, error);
  auto* skipped = new (std::nothrow) EdsSkippedCopy;
  if (skipped && skipped->myPath.Assign(path) && mySkippedCopies.Append(skipped)) {
    skipped->myError = error;
    return true;
  }
  delete skipped;
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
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

bool EdsRepository::ImportEds(const char16_t* path, EdsDocument** document) {
  EdsFile* eds = EdsCompileFile(path, document);
  if (!eds) return false;
  if (FindDuplicate(eds)) {
    EdsFile::Delete(eds);
    DYX_RecordError(EDS_ERR_ALREADY_IN_REPOSITORY);
    return false;
  }
  // The copy is a convenience for later runs: failing to write it does not stop the import.
  const char16_t* copy = CopyPath(eds);
  if (copy) {
    DYX_String target;
    // Two different texts may share base name and Adler-32; the other's copy is kept.
    if (target.Assign(copy) && !DYX_FileExists(target.Str())) EdsWriteStoredCopy(eds, target.Str());
  }
  if (myEdsFiles.Append(eds)) return true;
  EdsFile::Delete(eds);
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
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

const char16_t* EdsRepository::CopyPath(const EdsFile* eds) const {
  if (myFolder.IsEmpty()) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  return EdsStoredCopyPath(eds, myFolder.Str());
}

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
  for (uint32_t i = 0; i < count; ++i) {
    EdsImportResult& result = results[i];
    DYX_SetLastError(0);
    if (repository->ImportEds(paths[i])) {
      result.myOutcome = EDS_IMPORT_IMPORTED;
      result.myError = 0;
      result.myErrorText.Assign(u"");
      continue;
    }
    result.myError = DYX_GetLastError();
    result.myErrorText = DYX_GetLastErrorText();
    result.myOutcome = result.myError == EDS_ERR_ALREADY_IN_REPOSITORY ? EDS_IMPORT_DUPLICATE : EDS_IMPORT_FAILED;
  }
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
