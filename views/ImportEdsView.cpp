// ImportEdsView: layout, the open dialog's thread, the import batch, the toolbar commands
// and the catalog, viewer and message list kept in step.
#include "views/ImportEdsView.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string_view>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_ShortPath.h"
#include "core/DYX_Text.h"
#include "app/RIV_MemberOffset.h"
#include "app/TEM_Application.h"
#include "canopen/Application.h"
#include "eds/EdsFile.h"
#include "eds/EdsMessage.h"
#include "eds/EdsRepository.h"
#include "eds/EdsValidation.h"
#include "gui/GOW_Splitter.h"
#include "platform/PLT_Scale.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "views/EdsCatalogEntries.h"
#include "views/EdsImportBatch.h"
#include "views/EdsMessageRows.h"
#include "views/EdsViewer.h"

namespace {

// A path whose extension is not ".eds" is not taken as an EDS file.
constexpr uint32_t kErrorNotAnEdsFile = EDS_MSG_NOT_A_VALID_EDS_FILE;
constexpr int32_t kHelpContext = 6000;
constexpr int32_t kBitmap = 180;

// Toolbar buttons: id, image resource, tooltip key, enabled at creation.
struct ToolbarRow {
  int myId;
  int myImage;
  const char* myTooltipKey;
  bool myEnabled;
};
constexpr ToolbarRow kToolbar[] = {
    {ImportEdsCommandImport, 110, "LOC_IMPORTEDS_IMPORT_EDS", true},
    {ImportEdsCommandRemove, 111, "LOC_IMPORTEDS_REMOVE_EDS", false},
    {ImportEdsCommandExport, 112, "LOC_IMPORTEDS_EXPORT_EDS", false},
    {ImportEdsCommandBrowse, 113, "LOC_IMPORTEDS_BROWSE_EXPORT_FOLDER", true},
};

// Message list columns: title key and width in pixels (0: the rest of the width).
struct ColumnRow {
  const char* myTitleKey;
  int myWidth;
};
constexpr ColumnRow kColumns[] = {
    {"LOC_IMPORTEDS_COL_LINE", 50},
    {"LOC_IMPORTEDS_COL_SEV", 80},
    {"LOC_IMPORTEDS_COL_INFO", 0},
};

constexpr int kSplitterWidth = 4;
// The findings whose line and severity widen their columns as they are listed; later ones
// do when they are scrolled into view.
constexpr int kEagerFitFindings = 100;
// The findings whose texts the information column is made wide enough for: a description
// with more lists them all, the widest of the first ones setting the width.
constexpr int kMostFittedFindings = 2000;
// Saved pane sizes placed into a smaller window leave the text at least this much (logical).
constexpr int kTextUsefulWidth = 200;
constexpr int kTextUsefulHeight = 120;
// A failed file's shortened path keeps this much room at the catalog's right edge.
constexpr int kTextPadding = 8;
constexpr uint32_t kEntryKindMask = 3;
constexpr uint32_t kEntryKind = 2;
constexpr uint32_t kRepositoryBit = 4;

// The application's error text of a finding's code, with its argument as detail.
const char16_t* FindingText(uint32_t code, const char16_t* detail, void* application) {
  return static_cast<Application*>(application)->GetErrorText(code, detail);
}

bool IsEdsPath(const char16_t* path) { return DYX_HasExtension(path, u"eds"); }

// The repository's description of that serial; null when none is held (any more).
EdsFile* HeldEds(uint64_t serial) {
  for (EdsFile* eds : gEdsRepository->myEdsFiles)
    if (eds->mySerial == serial) return eds;
  return nullptr;
}

// The catalog's window takes files and folders dropped from the desktop; only one import
// view is open at a time, so its view and the tree's own procedure are kept here.
ImportEdsView* theDropView = nullptr;
WNDPROC theTreeProc = nullptr;

LRESULT CatalogDropProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_DROPFILES || !theDropView) return CallWindowProc(theTreeProc, hwnd, message, wParam, lParam);
  auto drop = reinterpret_cast<HDROP>(wParam);
  UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::u16string> paths;
  for (UINT i = 0; i < count; ++i) {
    char16_t path[512] = {};
    // A path longer than 511 characters is passed cut, and then refused as no folder or file.
    DragQueryFile(drop, i, path, 512);
    paths.emplace_back(path);
  }
  DragFinish(drop);
  if (paths.empty()) return 0;
  std::vector<const char16_t*> pointers;
  for (const std::u16string& path : paths) pointers.push_back(path.c_str());
  ImportEdsView* view = theDropView;
  view->myApplication->BeginBusy();
  bool ok = view->ImportDropped(pointers.data(), int(pointers.size()));
  view->myApplication->EndBusy();
  if (!ok) view->ShowError(0, nullptr);
  return 0;
}

// A file type filter as a value: its texts, each with its terminator; the string's own
// terminator ends the list. At most 64 texts, as the dialog reads.
std::u16string FilterCopy(const char16_t* filter) {
  std::u16string copy;
  int texts = 0;
  for (const char16_t* p = filter; p && *p && texts < 64; ++texts) {
    std::u16string_view text(p);
    copy.append(text);
    copy.push_back(u'\0');
    p += text.size() + 1;
  }
  return copy;
}

}  // namespace

// ---- The open dialog's thread ----

bool EdsOpenDialogThread::OnStart() {
  char16_t buffer[ImportEdsView::kOpenBufferLength] = {};
  OPENFILENAME ofn;
  ofn.hwndOwner = myOwner;
  ofn.lpstrFilter = myFilter.c_str();
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = DWORD(ImportEdsView::kOpenBufferLength);
  ofn.lpstrInitialDir = myInitialFolder;
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  ofn.lpstrDefExt = u"eds";
  if (!GetOpenFileName(&ofn)) {
    DYX_RecordError(CommDlgExtendedError() ? RIV_LOC_ERR_FAILED_TO_OPEN_FILE : RIV_LOC_ERR_USER_ABORT);
    return false;
  }
  // One file: its full path, the name at nFileOffset. Several: the folder, then each name,
  // each terminated, and an empty name at the end.
  size_t at = ofn.nFileOffset;
  if (at == 0 || at >= ImportEdsView::kOpenBufferLength) {
    DYX_RecordError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
    return false;
  }
  bool several = buffer[at - 1] == 0;
  size_t folderLength = several ? at - 1 : at;
  while (folderLength > 1 && buffer[folderLength - 1] == u'/') --folderLength;
  if (folderLength >= 512) {
    DYX_RecordError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  for (size_t i = 0; i < folderLength; ++i) myFolder[i] = buffer[i];
  myFolder[folderLength] = 0;
  while (at < ImportEdsView::kOpenBufferLength && buffer[at]) {
    std::u16string name(buffer + at);
    at += name.size() + 1;
    myFiles.push_back(std::move(name));
    if (!several) break;
  }
  return true;
}

// ---- The view ----

ImportEdsView::ImportEdsView(Application* application)
    : RIV_View("ImportEdsView", "LOC_IMPORTEDS_NAME", "LOC_IMPORTEDS_NAME", application, ViewTypeTool, 0, kBitmap),
      myOwner(application) {
  myHelpContext = kHelpContext;
}

ImportEdsView::~ImportEdsView() {
  myBatch.reset();
  myDialogThread.reset();
}

bool ImportEdsView::RegisterSettingsFields() {
  if (!DYX_RegisterStaticStringTypes()) return false;
  return myReflectionType->AddMemberOfType("int", "mySplitterPos", RIV_MemberOffset(this, &mySplitterPos)) &&
         myReflectionType->AddMemberOfType("int", "myLogSplitterPos", RIV_MemberOffset(this, &myLogSplitterPos)) &&
         myReflectionType->AddMemberOfType("DYX_StaticString<512>", "myPreviousDirectory",
                                           RIV_MemberOffset(this, &myPreviousDirectory));
}

bool ImportEdsView::CreateContents(GOW_Core* parent) {
  myToolbar = GOW_Toolbar::Create(parent);
  if (!myToolbar) return false;
  for (const ToolbarRow& row : kToolbar) {
    uint32_t flags = row.myEnabled ? 0u : uint32_t(GOW_TOOLBAR_DISABLED);
    if (!myToolbar->AddResourceButton(flags, row.myId, row.myImage, DYX_GetText(row.myTooltipKey))) return false;
  }
  int top = myToolbar->myHeight;
  // The bars' positions are kept in logical pixels and placed in the display's; placed into
  // a smaller window they give way so that the text keeps a useful part of it.
  const int bar = PLT_Scaled(kSplitterWidth);
  int catalogWidth = PLT_Scaled(mySplitterPos);
  int findingsHeight = PLT_Scaled(myLogSplitterPos);
  const int catalogLeast = PLT_Scaled(150), findingsLeast = PLT_Scaled(30);
  if (parent->myWidth > 0) GOW_FitPanes(parent->myWidth, bar + PLT_Scaled(kTextUsefulWidth), &catalogWidth, &catalogLeast, 1);
  if (parent->myHeight > 0)
    GOW_FitPanes(parent->myHeight, top + bar + PLT_Scaled(kTextUsefulHeight), &findingsHeight, &findingsLeast, 1);

  // The vertical bar keeps its distance from the left edge; the catalog fills the left side.
  myVerticalSplitter = GOW_Splitter::Create(parent, catalogWidth, top, bar, parent->myHeight - top,
                                            GOW_SPLITTER_VERTICAL, GOW_SPLITTER_KEEP_POSITION);
  if (!myVerticalSplitter) return false;
  myVerticalSplitter->myLeftAnchor = GOW_Anchor{&myOrigin, catalogWidth};
  myVerticalSplitter->myTopAnchor = GOW_Anchor{&myToolbar->myBottom, 0};
  myVerticalSplitter->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};
  myVerticalSplitter->SetLimits(&myOrigin, catalogLeast, &parent->myWidth, PLT_Scaled(50));

  myCatalog = GOW_Tree::Create(parent, catalogWidth);
  if (!myCatalog) return false;
  myCatalog->myTipCallback = FailedFileTip;
  myCatalog->myTipData = this;
  if (!myCatalog->SetTipId(GOW_TIP_TOOLTIP, 0)) return false;
  myFittedCatalogWidth = -1;
  DragAcceptFiles(myCatalog->myWindow, TRUE);
  theTreeProc = PLT_AsProc(SetWindowLongPtr(myCatalog->myWindow, GWLP_WNDPROC, PLT_FromProc(CatalogDropProc)));
  theDropView = this;
  myCatalog->myTopAnchor = GOW_Anchor{&myToolbar->myBottom, 0};
  myCatalog->myRightAnchor = GOW_Anchor{&myVerticalSplitter->myLeft, 0};
  myCatalog->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};

  // On the right: the text above, the findings below a bar kept at its distance from the bottom.
  int right = catalogWidth + bar;
  int barTop = parent->myHeight - findingsHeight;
  myLogSplitter = GOW_Splitter::Create(parent, right, barTop, parent->myWidth - right, bar,
                                       GOW_SPLITTER_HORIZONTAL, GOW_SPLITTER_KEEP_POSITION);
  if (!myLogSplitter) return false;
  myLogSplitter->myLeftAnchor = GOW_Anchor{&myVerticalSplitter->myRight, 0};
  myLogSplitter->myTopAnchor = GOW_Anchor{&parent->myHeight, -findingsHeight};
  myLogSplitter->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myLogSplitter->SetLimits(&myToolbar->myBottom, PLT_Scaled(30), &parent->myHeight, findingsLeast);

  myViewer = EdsViewer::Create(parent, this, right, top, parent->myWidth - right, barTop - top);
  if (!myViewer) return false;
  myViewer->myLeftAnchor = GOW_Anchor{&myVerticalSplitter->myRight, 0};
  myViewer->myTopAnchor = GOW_Anchor{&myToolbar->myBottom, 0};
  myViewer->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myViewer->myBottomAnchor = GOW_Anchor{&myLogSplitter->myTop, 0};

  myMessages = GOW_TextList::Create(parent, 3, parent->myWidth - right, findingsHeight, GOW_STYLE_CLIENT_EDGE);
  if (!myMessages) return false;
  myMessages->myLeftAnchor = GOW_Anchor{&myVerticalSplitter->myRight, 0};
  myMessages->myTopAnchor = GOW_Anchor{&myLogSplitter->myBottom, 0};
  myMessages->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myMessages->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};
  for (int column = 0; column < 3; ++column) {
    const ColumnRow& c = kColumns[column];
    myMessages->SetColumnTitle(column, DYX_GetText(c.myTitleKey));
    if (c.myWidth > 0) {
      // The line and the severity at their width, wider for a longer text (a translation's).
      myMessages->SetColumnWidth(column, GOW_WIDTH_AUTO_FIT, 0);
      myMessages->SetColumnMinimumWidth(column, PLT_Scaled(c.myWidth));
    } else {
      myMessages->SetColumnWidth(column, GOW_WIDTH_PERCENT, 100);
    }
  }
  SetEdsMessageCompares(myMessages);
  // A description with thousands of findings measures the rows that come into view, not all.
  myMessages->SetEagerFitRows(kEagerFitFindings);

  myToolbar->UpdatePosition();
  myVerticalSplitter->UpdatePosition();
  myCatalog->UpdatePosition();
  myLogSplitter->UpdatePosition();
  myViewer->UpdatePosition();
  myMessages->UpdatePosition();
  RefreshCatalog();
  mySelectionChanged = true;
  return true;
}

void ImportEdsView::OnLanguageChanged() {
  if (!myToolbar || !myMessages) return;
  for (const ToolbarRow& row : kToolbar) myToolbar->SetTooltip(row.myId, DYX_GetText(row.myTooltipKey));
  for (int column = 0; column < 3; ++column) myMessages->SetColumnTitle(column, DYX_GetText(kColumns[column].myTitleKey));
  RefreshCatalog();
  // The selected entry's findings are shown again in the new language at the next tick.
  mySelectionChanged = true;
}

void ImportEdsView::DestroyContents() {
  // A batch still running ends here: the files handed over stay imported, the rest are
  // dropped with the workers.
  if (myBatch) {
    myBatch.reset();
    myBatchStarted = false;
  }
  myFailedFiles.clear();
  myImportedCount = myFailedCount = 0;
  myDialogThread.reset();
  if (theDropView == this) theDropView = nullptr;
  if (myViewer) myViewer->Clear();
  // The bars keep their positions in their anchors' offsets.
  if (myVerticalSplitter) mySplitterPos = PLT_Logical(myVerticalSplitter->WantedOffset());
  if (myLogSplitter) myLogSplitterPos = PLT_Logical(-myLogSplitter->WantedOffset());
  myToolbar = nullptr;
  myVerticalSplitter = nullptr;
  myLogSplitter = nullptr;
  myCatalog = nullptr;
  myViewer = nullptr;
  myMessages = nullptr;
}

// ---- Showing a description ----

bool ImportEdsView::ShowEds(const EdsFile* eds, const char16_t* path) {
  if (!myViewer || !myMessages) return false;
  myViewer->Clear();
  myViewer->myCheckOptions = myOwner->myVeluntSettings.myVerifyEdsAgainstCodbFlag
                                 ? uint32_t(EDS_CHECK_ALL)
                                 : EDS_CHECK_ALL & ~uint32_t(EDS_CHECK_PROFILE_DATABASE);
  bool ok = true;
  if (eds) {
    ok = myViewer->LoadCompressed(eds->myCompressedText);
  } else if (path) {
    ok = myViewer->LoadFile(path);
  }
  // A description that could not be loaded shows an empty list.
  bool rows = ShowEdsMessages(myMessages, myViewer->Document(), FindingText, myOwner);
  FitFindingTexts();
  return ok && rows;
}

void ImportEdsView::FitFindingTexts() {
  // The information column takes the rest of the list's width, and at least its widest text:
  // a longer finding (or a longer translation) makes the list scroll sideways, not cut it.
  int widest = 0;
  GOW_TextMeasure measure(nullptr, nullptr);
  const int rows = std::min(myMessages->GetRowCount(), kMostFittedFindings);
  for (int row = 0; row < rows; ++row) {
    int width = 0;
    if (measure.Measure(myMessages->CellText(row, EDS_MESSAGE_COLUMN_INFO), -1, &width, nullptr) && width > widest)
      widest = width;
  }
  myMessages->SetColumnMinimumWidth(EDS_MESSAGE_COLUMN_INFO, widest ? widest + 2 * myMessages->myHorizontalMargin : 0);
}

// ---- The catalog ----

void ImportEdsView::RefreshCatalog() {
  if (!myCatalog || !gEdsRepository) return;
  myCatalog->SaveState();
  myCatalog->RemoveAll();
  myCatalog->InsertItem(nullptr, DYX_GetText("LOC_EDS_ROOT_REPOSITORY"), int(kCatalogRepositoryRoot),
                        GOW_TREE_INSERT_EXPANDED);
  std::vector<EdsFile*> repository(gEdsRepository->myEdsFiles.begin(), gEdsRepository->myEdsFiles.end());
  EdsCatalogSource source;
  source.myRepository = &repository;
  source.myVendorName = [](uint32_t vendorId) -> const char* {
    const VendorIdEntry* vendor = gEdsRepository ? gEdsRepository->FindVendor(vendorId) : nullptr;
    return vendor ? vendor->myName : nullptr;
  };
  source.myHideProfiles = myOwner->myVeluntSettings.myShowCiaProfiles == HideEdsProfile;
  // Folder values: kind 1 with the repository bit, numbered in order of creation.
  struct Folder {
    int myParent;
    std::u16string myName;
    int myValue;
  };
  std::vector<Folder> folders;
  auto folderOf = [&](const std::u16string& name, int parent) {
    for (const Folder& folder : folders)
      if (folder.myParent == parent && folder.myName == name) return folder.myValue;
    int value = int((uint32_t(folders.size() + 1) << 3) | kRepositoryBit | 1u);
    if (!myCatalog->InsertItemUnder(parent, name.c_str(), value, GOW_TREE_INSERT_EXPANDED | GOW_TREE_INSERT_SORTED))
      return parent;
    folders.push_back({parent, name, value});
    return value;
  };
  for (const EdsCatalogEntry& entry : BuildCatalogEntries(source)) {
    int parent = folderOf(entry.myVendor, int(kCatalogRepositoryRoot));
    if (!entry.myProfile.empty()) parent = folderOf(entry.myProfile, parent);
    myCatalog->InsertItemUnder(parent, entry.myLabel.c_str(), int(entry.myValue), GOW_TREE_INSERT_SORTED);
  }
  if (!myFailedFiles.empty()) {
    myCatalog->InsertItem(nullptr, DYX_GetText("LOC_EDS_ROOT_ERROR"), int(kCatalogProjectRoot),
                          GOW_TREE_INSERT_EXPANDED);
    for (size_t n = 0; n < myFailedFiles.size(); ++n) {
      myCatalog->InsertItemUnder(int(kCatalogProjectRoot), myFailedFiles[n].c_str(), int(FailedItemValue(uint32_t(n))),
                                 0);
    }
  }
  myCatalog->RestoreState();
  myFittedCatalogWidth = -1;
  FitFailedPaths();
}

void ImportEdsView::FitFailedPaths() {
  if (!myCatalog || myFailedFiles.empty() || myCatalog->myWidth == myFittedCatalogWidth) return;
  myFittedCatalogWidth = myCatalog->myWidth;
  GOW_TextMeasure measure(nullptr, myCatalog->myWindow);  // the tree shows the default font
  for (size_t n = 0; n < myFailedFiles.size(); ++n) {
    GOW_TreeItem* item = myCatalog->Root()->FindByValue(int(FailedItemValue(uint32_t(n))));
    int room = myCatalog->TextRoom(item) - PLT_Scaled(kTextPadding);
    if (room <= 0) continue;
    std::u16string shown = DYX_ShortenPathToFit(myFailedFiles[n], [&](const std::u16string& text) {
      int width = 0;
      measure.Measure(text.c_str(), int(text.size()), &width, nullptr);
      return width <= room;
    });
    if (shown != item->myText.Str()) myCatalog->SetItemText(item, shown.c_str());
  }
}

const char16_t* ImportEdsView::FailedFileOf(const GOW_TreeItem* item) const {
  if (!item) return nullptr;
  uint32_t value = uint32_t(item->myValue);
  if ((value & kEntryKindMask) != kEntryKind || (value & kRepositoryBit)) return nullptr;
  uint32_t n = value >> 3;
  return n < myFailedFiles.size() ? myFailedFiles[n].c_str() : nullptr;
}

bool ImportEdsView::FailedFileTip(GOW_Tree*, GOW_TreeItem* item, char16_t* text, void* data) {
  const char16_t* path = static_cast<ImportEdsView*>(data)->FailedFileOf(item);
  if (!path) return false;
  DYX_WCopy(text, 1024, path);
  return true;
}

EdsFile* ImportEdsView::SelectedEds() const {
  if (!myCatalog || !myCatalog->mySelected || !gEdsRepository) return nullptr;
  uint32_t value = uint32_t(myCatalog->mySelected->myValue);
  if ((value & kEntryKindMask) != kEntryKind || !(value & kRepositoryBit)) return nullptr;
  uint32_t position = value >> 3;
  if (position >= uint32_t(gEdsRepository->myEdsFiles.Count())) return nullptr;
  return gEdsRepository->myEdsFiles[int32_t(position)];
}

const char16_t* ImportEdsView::SelectedFailedFile() const {
  return myCatalog ? FailedFileOf(myCatalog->mySelected) : nullptr;
}

// ---- Gathering and running a batch ----

bool ImportEdsView::ImportFile(const char16_t* path) {
  if (!path || !IsEdsPath(path)) {
    DYX_RecordError(kErrorNotAnEdsFile);
    return false;
  }
  if (!myBatch) {
    myBatch.reset(new (std::nothrow) EdsImportBatch);
    if (!myBatch) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    myBatchStarted = false;
  }
  if (myBatchStarted) {
    // A batch handing over already takes no more files; the next one will.
    DYX_RecordError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  return myBatch->Add(path);
}

bool ImportEdsView::ImportFolder(const char16_t* folder) {
  size_t length = folder ? DYX_WLen(folder) : 0;
  if (length == 0 || length >= 500) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  std::u16string pattern(folder);
  bool endsInSeparator = pattern.back() == u'/' || pattern.back() == u'\\';
  pattern += endsInSeparator ? u"*" : u"/*";
  DYX_DirectoryListingW listing;
  if (!DYX_ListDirectoryW(&listing, pattern.c_str())) return false;
  std::u16string base(folder);
  if (!endsInSeparator) base += u'/';
  for (DYX_DirectoryEntryW* entry : listing) {
    std::u16string path = base + entry->myName.Str();
    if (path.size() > 511) {
      DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
      return false;
    }
    if (entry->myIsDirectory) {
      if (!ImportFolder(path.c_str())) return false;
    } else if (IsEdsPath(path.c_str()) && !ImportFile(path.c_str())) {
      return false;
    }
  }
  return true;
}

bool ImportEdsView::ImportDropped(const char16_t* const* paths, int count) {
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    if (DYX_WLen(paths[i]) > 511) {
      DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
      ok = false;
      break;
    }
    bool folder;
    {
      DYX_QuietScope quiet;
      folder = DYX_DirectoryExists(paths[i]);
    }
    ok = folder ? ImportFolder(paths[i]) : ImportFile(paths[i]);
  }
  // What was gathered before a failure still imports.
  bool finished = FinishImport();
  return ok && finished;
}

bool ImportEdsView::FinishImport() {
  if (!myBatch || myBatchStarted) return true;
  if (myBatch->Count() == 0) {
    myBatch.reset();
    EndBatch();
    return true;
  }
  if (myFailedCount == 0) myFailedFiles.clear();
  uint32_t workers = myBatchWorkers ? myBatchWorkers : EdsImportBatch::DefaultWorkers();
  if (!myBatch->Start(workers, gEdsRepository)) {
    myBatch.reset();
    return false;
  }
  myBatchStarted = true;
  if (myToolbar) myToolbar->EnableButton(false, ImportEdsCommandImport);
  return true;
}

// Hands one compiled file to the repository and counts it; false when none was ready.
bool ImportEdsView::TakeFile() {
  EdsImportBatch::File* file = myBatch->TakeReady();
  if (!file) return false;
  bool imported = false;
  uint32_t error = file->myError;
  if (file->myEds && gEdsRepository) {
    // The list takes the description now; a worker writes its copy (a duplicate's only
    // when the one stored is damaged).
    EdsFile* eds = file->myEds;
    EdsFile* stored = nullptr;
    file->myEds = nullptr;
    imported = gEdsRepository->AdmitCompiledEds(eds, &stored);
    error = imported ? 0 : DYX_GetLastError();
    myBatch->HandedOver(file, imported ? eds : nullptr);
    if (stored) myBatch->QueueRepair(stored);
  } else if (file->myEds) {
    error = RIV_LOC_ERR_INTERNAL;  // no repository to take it
  }
  if (imported) {
    ++myImportedCount;
  } else if (error != EDS_ERR_ALREADY_IN_REPOSITORY) {
    ++myFailedCount;
    std::u16string path = file->myPath.substr(0, 511);
    myFailedFiles.push_back(std::move(path));
  }
  return true;
}

void ImportEdsView::ContinueBatch() {
  if (!myBatch || !myBatchStarted) return;
  // The tick hands files over for at most the budget, so the window keeps ticking.
  auto start = std::chrono::steady_clock::now();
  auto budget = std::chrono::milliseconds(myBatchBudgetMs);
  while (TakeFile()) {
    if (std::chrono::steady_clock::now() - start >= budget) break;
  }
  if (!myBatch->IsDone()) return;
  // A description whose copy could not be written is not imported after all: the project
  // keeps it for a node that took it meanwhile, and the file is listed as failed.
  for (EdsImportBatch::FailedCopy& failed : myBatch->TakeFailedCopies()) {
    if (gEdsRepository) {
      DYX_QuietScope quiet;  // there is no copy to delete
      gEdsRepository->RemoveEds(HeldEds(failed.mySerial));
    }
    if (myImportedCount > 0) --myImportedCount;
    ++myFailedCount;
    myFailedFiles.push_back(failed.myPath.substr(0, 511));
  }
  myBatch.reset();
  myBatchStarted = false;
  EndBatch();
  if (myToolbar && !myDialogThread) myToolbar->EnableButton(true, ImportEdsCommandImport);
}

void ImportEdsView::EndBatch() {
  if (myImportedCount > 0) {
    // The project's refresh rebuilds this catalog too (through the application's views).
    myOwner->RefreshProject(false);
  } else if (myFailedCount > 0) {
    RefreshCatalog();
  }
  if (myCatalog) {
    if (myFailedCount > 0) {
      myCatalog->SelectByValue(int(FailedItemValue(myFailedCount - 1)));
    } else if (myImportedCount > 0 && gEdsRepository && gEdsRepository->myEdsFiles.Count() > 0) {
      myCatalog->SelectByValue(int(CatalogEntryValue(uint32_t(gEdsRepository->myEdsFiles.Count() - 1), true)));
    }
  }
  mySelectionChanged = true;
  myImportedCount = myFailedCount = 0;
}

// ---- The open dialog ----

bool ImportEdsView::ShowOpenDialog() {
  if (myDialogThread) return true;
  auto thread = std::make_unique<EdsOpenDialogThread>();
  bool previous;
  {
    DYX_QuietScope quiet;
    previous = !myPreviousDirectory.IsEmpty() && DYX_DirectoryExists(myPreviousDirectory.Text());
  }
  const char16_t* initial = previous ? myPreviousDirectory.Text()
                                     : DYX_SpecialFolderFilePathW(DYX_FOLDER_DOCUMENTS, DYX_ProductFolder, nullptr);
  DYX_FormatWide(thread->myInitialFolder, 512, u"%ls", initial ? initial : u"");
  thread->myFilter = FilterCopy(DYX_GetText("LOC_IMPORTEDS_FILEEXT"));
  thread->myOwner = myApplication ? myApplication->FrameWindowOf(this) : nullptr;
  if (!thread->Start("EdsOpenDialog")) return false;
  myDialogThread = std::move(thread);
  if (myToolbar) myToolbar->EnableButton(false, ImportEdsCommandImport);
  return true;
}

void ImportEdsView::CheckOpenDialog() {
  if (!myDialogThread || myDialogThread->State() != DYX_THREAD_FINISHED) return;
  std::unique_ptr<EdsOpenDialogThread> thread = std::move(myDialogThread);
  thread->Stop(true);
  if (thread->myErrorCode == 0) {
    myPreviousDirectory.Assign(thread->myFolder);
    for (const std::u16string& name : thread->myFiles) {
      std::u16string path = std::u16string(thread->myFolder) + u"/" + name;
      if (!ImportFile(path.c_str()) && DYX_GetLastError() != kErrorNotAnEdsFile) break;
    }
    if (!FinishImport()) ShowError(0, nullptr);
  } else if (thread->myErrorCode != RIV_LOC_ERR_USER_ABORT) {
    DYX_SetLastError(thread->myErrorCode, thread->myErrorText.Text());
    ShowError(0, nullptr);
  }
  if (myToolbar && !myBatchStarted) myToolbar->EnableButton(true, ImportEdsCommandImport);
}

// ---- Toolbar commands ----

void ImportEdsView::SetEntryButtons(bool enabled) {
  if (!myToolbar) return;
  myToolbar->EnableButton(enabled, ImportEdsCommandRemove);
  myToolbar->EnableButton(enabled, ImportEdsCommandExport);
}

void ImportEdsView::CreateExportFolder(bool* ok) {
  const char16_t* folder = myOwner->myVeluntSettings.myExportPath.Text();
  {
    DYX_QuietScope quiet;
    *ok = DYX_DirectoryExists(folder);
  }
  if (!*ok) *ok = folder[0] == u'/' && DYX_CreateDirectories(u"/", folder + 1, false);
  if (!*ok) myOwner->Log(u"%ls", DYX_GetText("LOC_EXPORT_FOLDER_NOT_CORRECT"));
}

void ImportEdsView::ExportSelected() {
  EdsFile* eds = SelectedEds();
  if (!eds) return;
  bool ok = false;
  CreateExportFolder(&ok);
  if (!ok) return;
  const char16_t* name = eds->myCompressedText.myBaseName.Str();
  const char16_t* args[] = {name};
  char16_t line[512];
  bool exported = eds->ExtractEdsText(myOwner->myVeluntSettings.myExportPath.Text());
  const char* key = exported ? "LOC_IMPORTEDS_EXPORT_OK" : "LOC_IMPORTEDS_EXPORT_FAILED";
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->FormatText(key, args, 1, line, 512)) {
    myOwner->LogLine(line);
  }
  if (exported && myToolbar) myToolbar->EnableButton(false, ImportEdsCommandExport);
}

void ImportEdsView::BrowseExportFolder() {
  bool ok = false;
  CreateExportFolder(&ok);
  if (ok && !DYX_ShellOpen(myOwner->myVeluntSettings.myExportPath.Text())) ShowError(0, nullptr);
}

void ImportEdsView::RemoveSelected() {
  EdsFile* eds = SelectedEds();
  SetEntryButtons(false);
  // While a batch runs its workers may be writing the entry's copy file, which the removal deletes.
  if (!eds || !gEdsRepository || IsImporting()) return;
  // The viewer may show the stored text of the entry that goes.
  if (myViewer) myViewer->Clear();
  if (!gEdsRepository->RemoveEds(eds)) {
    ShowError(0, nullptr);
    return;
  }
  myOwner->RefreshProject(false);
  mySelectionChanged = true;
}

void ImportEdsView::RunToolbarCommand(int command) {
  switch (command) {
    case ImportEdsCommandImport:
      if (!myBatch && !ShowOpenDialog()) ShowError(0, nullptr);
      break;
    case ImportEdsCommandRemove:
      RemoveSelected();
      break;
    case ImportEdsCommandExport:
      ExportSelected();
      break;
    case ImportEdsCommandBrowse:
      BrowseExportFolder();
      break;
    default:
      break;
  }
}

// ---- Selections ----

void ImportEdsView::FollowCatalogSelection() {
  if (!myCatalog) return;
  bool changed = myCatalog->mySelectionChanged != GOW_TREE_SELECTION_NONE || mySelectionChanged;
  if (!changed) return;
  mySelectionChanged = false;
  EdsFile* eds = SelectedEds();
  const char16_t* failed = eds ? nullptr : SelectedFailedFile();
  if (eds) {
    ShowEds(eds, nullptr);
  } else if (failed) {
    std::u16string path(failed);
    ShowEds(nullptr, path.c_str());
  } else {
    ShowEds(nullptr, nullptr);
  }
  SetEntryButtons(eds != nullptr && !IsImporting());
}

void ImportEdsView::FollowMessageSelection() {
  if (!myMessages || !myViewer || !myMessages->mySelectionChanged || myMessages->mySelectedRow < 0) return;
  const char16_t* text = myMessages->CellText(myMessages->mySelectedRow, EDS_MESSAGE_COLUMN_LINE);
  int line = 0;
  for (const char16_t* c = text; c && *c >= u'0' && *c <= u'9'; ++c) line = line * 10 + (*c - u'0');
  if (line > 0) myViewer->GoToLine(line - 1);
}

void ImportEdsView::Update() {
  CheckOpenDialog();
  ContinueBatch();
  if (myToolbar && myToolbar->myClickedId >= 0) RunToolbarCommand(myToolbar->myClickedId);
  FollowCatalogSelection();
  FollowMessageSelection();
  FitFailedPaths();
  if (myViewer) myViewer->StepScroll();
}
