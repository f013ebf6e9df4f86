// ImportEdsView: the tool view of the machine's EDS repository: imports EDS files (chosen
// in the open dialog, or files and folders dropped on its catalog), removes and exports
// entries, opens the export folder, and shows the selected description's text with every
// finding in a sortable list; picking a finding scrolls the text to its line.
//
// A batch of files is compiled on worker threads (EdsImportBatch) and handed to the
// repository by the GUI thread tick by tick, so the window stays live through hundreds of
// files. Files that fail stay listed under the catalog's error root for the batch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_String.h"
#include "core/DYX_Thread.h"
#include "app/RIV_View.h"

class Application;
class EdsFile;
class EdsImportBatch;
class EdsViewer;
class GOW_Splitter;
class GOW_TextList;
class GOW_Toolbar;
class GOW_Tree;
struct GOW_TreeItem;

// The toolbar's buttons.
enum ImportEdsCommandType : int {
  ImportEdsCommandImport = 0,
  ImportEdsCommandRemove = 1,
  ImportEdsCommandExport = 2,
  ImportEdsCommandBrowse = 3,
};

// The multi-select open dialog, run on a short-lived worker so that the tick goes on while
// it is open. Its result is read only after the thread has finished.
class EdsOpenDialogThread : public DYX_Thread {
 public:
  ~EdsOpenDialogThread() override { Stop(true); }
  // The dialog: the chosen names into myFiles; cancelled: RIV_LOC_ERR_USER_ABORT; a dialog
  // error: RIV_LOC_ERR_FAILED_TO_OPEN_FILE.
  bool OnStart() override;

  // In, made by the GUI thread: the folder the dialog opens in, the file type filter (its
  // description and pattern texts, each terminated) and the owner window.
  char16_t myInitialFolder[512] = {};
  std::u16string myFilter;
  HWND myOwner = nullptr;
  // Out: the folder of the selection and the names in it.
  char16_t myFolder[512] = {};
  std::vector<std::u16string> myFiles;
};

class ImportEdsView : public RIV_View {
 public:
  // Item values of failed files under the catalog's error root: (n x 8) + 2 for the n-th.
  static constexpr uint32_t FailedItemValue(uint32_t n) { return n * 8 + 2; }
  static constexpr size_t kOpenBufferLength = 4096;  // characters the open dialog may return

  explicit ImportEdsView(Application* application);
  ~ImportEdsView() override;

  bool RegisterSettingsFields() override;
  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override;
  // The toolbar's tips, the column titles, the catalog and the findings follow the language.
  void OnLanguageChanged() override;
  void Update() override;

  // Shows a repository entry's stored text, or a file by its path, with its findings; both
  // null: the viewer and the list are emptied.
  bool ShowEds(const EdsFile* eds, const char16_t* path);
  // The catalog anew, with the files that failed in this batch under the error root.
  void RefreshCatalog();
  // Adds a file to the batch being gathered; a path whose extension is not ".eds" (in any
  // case) is refused with error 12.
  bool ImportFile(const char16_t* path);
  // Adds every ".eds" file of the folder and its subfolders to the batch. A folder path of
  // 500 characters or more, or an entry of more than 511: RIV_LOC_ERR_BUFFER_TOO_SMALL.
  bool ImportFolder(const char16_t* folder);
  // The batch gathered is complete: its workers start; the ticks that follow hand the files
  // to the repository and end it (EndBatch). An empty batch ends at once.
  bool FinishImport();
  // Files and folders dropped on the catalog: each imported, then the batch finished.
  bool ImportDropped(const char16_t* const* paths, int count);
  // Starts the open dialog's thread; the import button stays off until it has ended.
  bool ShowOpenDialog();
  // A batch is being gathered or handed over.
  bool IsImporting() const { return myBatch != nullptr; }

  // Per-tick steps of Update, in order.
  void CheckOpenDialog();
  void ContinueBatch();
  void RunToolbarCommand(int command);
  void FollowCatalogSelection();
  void FollowMessageSelection();
  // The failed files' items show their paths shortened in the middle to the catalog's width
  // (their tooltips the whole path); again whenever that width changed.
  void FitFailedPaths();
  // The information column at least as wide as the widest finding's text.
  void FitFindingTexts();

  // Saved with the settings.
  int32_t mySplitterPos = 300;             //: the vertical splitter's distance from the left
  int32_t myLogSplitterPos = 200;          //: the message list's height above the bottom (about seven rows)
  DYX_StaticString<512> myPreviousDirectory;  //: folder of the last files chosen

  Application* myOwner = nullptr;
  GOW_Toolbar* myToolbar = nullptr;
  GOW_Splitter* myVerticalSplitter = nullptr;
  GOW_Splitter* myLogSplitter = nullptr;
  GOW_Tree* myCatalog = nullptr;           //: the repository, and the failed files under the error root
  EdsViewer* myViewer = nullptr;
  GOW_TextList* myMessages = nullptr;
  std::vector<std::u16string> myFailedFiles;  //: failed in the current batch, at most 511 characters each
  uint32_t myImportedCount = 0;
  uint32_t myFailedCount = 0;
  std::unique_ptr<EdsOpenDialogThread> myDialogThread;  //: null while no dialog runs
  std::unique_ptr<EdsImportBatch> myBatch;              //: null while no batch runs
  bool myBatchStarted = false;
  uint32_t myBatchWorkers = 0;             //: 0: EdsImportBatch::DefaultWorkers
  uint32_t myBatchBudgetMs = 20;           //: hand-over time per tick; 0 hands over one file per tick
  bool mySelectionChanged = false;
  int myOrigin = 0;                        //: the fixed edge the vertical splitter's position counts from
  int myFittedCatalogWidth = -1;           //: the catalog width the failed paths were shortened for

 private:
  void EndBatch();
  bool TakeFile();
  void CreateExportFolder(bool* ok);
  void ExportSelected();
  void BrowseExportFolder();
  void RemoveSelected();
  void SetEntryButtons(bool enabled);
  EdsFile* SelectedEds() const;
  const char16_t* SelectedFailedFile() const;
  // The failed file an item of the catalog stands for, null for any other item.
  const char16_t* FailedFileOf(const GOW_TreeItem* item) const;
  static bool FailedFileTip(GOW_Tree* tree, GOW_TreeItem* item, char16_t* text, void* data);
};
