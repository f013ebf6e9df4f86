// The EDS import view driven as a user drives it: the open dialog's batch with imported,
// failed and duplicate files, cancelling, folders dropped, the batch handed over across
// ticks, Remove and Export with their log lines, and a finding picked in the list.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "eds/EdsMessage.h"
#include "eds/EdsStoredCopy.h"
#include "platform/PLT_Window.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "tests/views/ToolViewFixture.h"
#include "views/EdsCatalogEntries.h"
#include "views/EdsImportBatch.h"
#include "views/EdsMessageRows.h"
#include "views/EdsViewer.h"
#include "platform/PLT_Scale.h"
#include "views/ImportEdsView.h"
#include "tests/support/LongTexts.h"

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A valid description of its own product number (in the device information and the
// identity object alike).
std::string Product(int number) {
  std::string code = "0x" + std::to_string(300 + number);
  return Replace(Replace(ExportSlaveText(), "ProductNumber=0x300", "ProductNumber=" + code), "DefaultValue=0x300",
                 "DefaultValue=" + code);
}

// A description with error findings: a data type and an access type that do not exist.
std::string Broken() {
  return Replace(ExportSlaveText(), "DataType=0x0007\nAccessType=ro\nDefaultValue=0x00000000",
                 "DataType=0x0099\nAccessType=xx\nDefaultValue=0x00000000");
}

std::u16string U16(const std::string& text) { return DYX_FromUtf8(text.c_str()); }

}  // namespace

class ImportEdsViewTest : public ToolViewFixture {
 protected:
  void MakeViews() override {
    myView = std::make_unique<ImportEdsView>(myApp.get());
    myApp->myRecorder.myOnRefreshCatalog = [this] { myView->RefreshCatalog(); };
  }
  void DestroyViews() override { myView.reset(); }

  void Open() {
    ASSERT_NE(myApp->OpenView(myView.get()), nullptr) << std::hex << DYX_GetLastError();
    Tick();
  }
  // Ticks a millisecond apart until the dialog and the batch are over (at most 20 s).
  int TickUntilIdle() {
    int ticks = 0;
    while ((myView->myDialogThread || myView->IsImporting()) && ticks < 20000) {
      Tick();
      Sleep(1);
      ++ticks;
    }
    Tick();
    return ticks;
  }
  bool Enabled(int command) {
    GOW_ToolbarButton* button = myView->myToolbar->FindButton(command);
    return button && button->myEnabled;
  }
  int RepositoryCount() { return gEdsRepository->myEdsFiles.Count(); }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (const std::u16string& line : myApp->myRecorder.myLog) lines.push_back(DYX_ToUtf8(line.c_str()));
    return lines;
  }

  std::unique_ptr<ImportEdsView> myView;
};

TEST_F(ImportEdsViewTest, ABatchImportsTheNewFileListsTheFailedOneAndSelectsItAndSkipsTheDuplicate) {
  std::string known = WriteFile("in/known.eds", Product(1));
  std::string fresh = WriteFile("in/fresh.eds", Product(2));
  std::string broken = WriteFile("in/broken.eds", Broken());
  ASSERT_TRUE(gEdsRepository->ImportEds(U16(known).c_str()));
  Open();
  EXPECT_TRUE(Enabled(ImportEdsCommandImport));
  EXPECT_FALSE(Enabled(ImportEdsCommandRemove));
  EXPECT_FALSE(Enabled(ImportEdsCommandExport));

  PLT_TakeFileDialogRecords();
  PLT_ScriptFileDialogAnswer({U16(known), U16(fresh), U16(broken)});
  myView->RunToolbarCommand(ImportEdsCommandImport);
  EXPECT_FALSE(Enabled(ImportEdsCommandImport));  // one dialog at a time
  TickUntilIdle();

  EXPECT_EQ(RepositoryCount(), 2);
  ASSERT_EQ(myView->myFailedFiles.size(), 1u);
  EXPECT_EQ(myView->myFailedFiles[0], U16(broken));
  EXPECT_EQ(DYX_ToUtf8(myView->myPreviousDirectory.Text()), myFolder + "/in");
  EXPECT_TRUE(Enabled(ImportEdsCommandImport));

  // The failed file is selected under the error root, shown with its findings.
  ASSERT_NE(myView->myCatalog->mySelected, nullptr);
  EXPECT_EQ(myView->myCatalog->mySelected->myValue, int(ImportEdsView::FailedItemValue(0)));
  ASSERT_NE(myView->myCatalog->mySelected->myParent, nullptr);
  EXPECT_EQ(myView->myCatalog->mySelected->myParent->myValue, int(kCatalogProjectRoot));
  ASSERT_NE(myView->myViewer->Document(), nullptr);
  EXPECT_GT(myView->myMessages->GetRowCount(), 0);
  EXPECT_FALSE(Enabled(ImportEdsCommandRemove));

  // The dialog as the user saw it: several .eds files from the documents folder.
  std::vector<PLT_FileDialogRecord> dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_TRUE(dialogs[0].flags & OFN_ALLOWMULTISELECT);
  EXPECT_EQ(dialogs[0].defaultExtension, u"eds");
  EXPECT_EQ(DYX_ToUtf8(dialogs[0].initialDir.c_str()), myFolder + "/XDG_DOCUMENTS_DIR/Tarvo/ZEK CANopen");
  ASSERT_GE(dialogs[0].filters.size(), 2u);
  EXPECT_EQ(dialogs[0].filters[1], u"*.eds");

  // The next dialog starts where the files were chosen.
  PLT_ScriptFileDialogAnswer({});
  myView->RunToolbarCommand(ImportEdsCommandImport);
  TickUntilIdle();
  dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(DYX_ToUtf8(dialogs[0].initialDir.c_str()), myFolder + "/in");
}

TEST_F(ImportEdsViewTest, CancellingTheDialogImportsNothingAndEnablesImportAgain) {
  Open();
  PLT_TakeMessageBoxRecords();
  PLT_ScriptFileDialogAnswer({});
  myView->RunToolbarCommand(ImportEdsCommandImport);
  EXPECT_FALSE(Enabled(ImportEdsCommandImport));
  TickUntilIdle();
  EXPECT_TRUE(Enabled(ImportEdsCommandImport));
  EXPECT_EQ(RepositoryCount(), 0);
  EXPECT_TRUE(myView->myFailedFiles.empty());
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());  // a cancel is no error
}

// The dialog's thread is given its words: it makes none, and the dialog offers the file type
// filter whole, as the language names it.
TEST_F(ImportEdsViewTest, TheDialogsThreadMakesNoWordAndOffersTheWholeFilter) {
  std::string fresh = WriteFile("in/fresh.eds", Product(2));
  Open();
  PLT_TakeFileDialogRecords();
  PLT_ScriptFileDialogAnswer({U16(fresh)});
  DYX_WatchWordThreads(true);
  myView->RunToolbarCommand(ImportEdsCommandImport);
  TickUntilIdle();
  std::vector<std::string> offThread = DYX_TakeWordsOffThread();
  DYX_WatchWordThreads(false);
  EXPECT_TRUE(offThread.empty()) << ::testing::PrintToString(offThread);
  EXPECT_EQ(RepositoryCount(), 1);
  std::vector<std::u16string> filter;
  for (const char16_t* p = DYX_GetText("LOC_IMPORTEDS_FILEEXT"); *p; p += filter.back().size() + 1)
    filter.emplace_back(p);
  std::vector<PLT_FileDialogRecord> dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].filters, filter);
}

TEST_F(ImportEdsViewTest, AFolderDroppedImportsEveryEdsFileOfItsSubfoldersWhateverTheCaseOfTheExtension) {
  WriteFile("drop/a.eds", Product(1));
  WriteFile("drop/sub/b.EDS", Product(2));
  WriteFile("drop/sub/deeper/c.Eds", Product(3));
  WriteFile("drop/readme.txt", Product(4));
  WriteFile("drop/sub/d.eds.bak", Product(5));
  std::string single = WriteFile("single.eds", Product(6));
  Open();
  std::u16string folder = U16(myFolder + "/drop/");
  std::u16string file = U16(single);
  const char16_t* dropped[] = {folder.c_str(), file.c_str()};
  PLT_TestDropFiles(myView->myCatalog->myWindow, dropped, 2, 20, 20);
  Tick();  // the drop arrives with the window messages
  EXPECT_TRUE(myView->IsImporting());
  TickUntilIdle();
  EXPECT_EQ(RepositoryCount(), 4);
  EXPECT_TRUE(myView->myFailedFiles.empty());
  // The last one imported is selected and can be removed or exported.
  ASSERT_NE(myView->myCatalog->mySelected, nullptr);
  EXPECT_EQ(myView->myCatalog->mySelected->myValue, int(CatalogEntryValue(3, true)));
  EXPECT_TRUE(Enabled(ImportEdsCommandRemove));
  EXPECT_TRUE(Enabled(ImportEdsCommandExport));

  // A dropped file that is not an EDS is refused with error 12.
  std::u16string text = U16(myFolder + "/drop/readme.txt");
  EXPECT_FALSE(myView->ImportFile(text.c_str()));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_NOT_A_VALID_EDS_FILE));
}

// A file whose name is no UTF-8 (a Latin-1 "é" here) imports like any other, dropped alone
// or inside a folder: its path keeps its bytes on the way through the framework.
TEST_F(ImportEdsViewTest, AFileWhoseNameIsNoUtf8Imports) {
  std::string single = WriteFile("latin/caf\xE9.eds", Product(1));
  WriteFile("latin/folder/\xFF\xFEslave.eds", Product(2));
  Open();
  std::u16string file = U16(single);
  std::u16string folder = U16(myFolder + "/latin/folder");
  const char16_t* dropped[] = {file.c_str(), folder.c_str()};
  PLT_TakeMessageBoxRecords();
  PLT_TestDropFiles(myView->myCatalog->myWindow, dropped, 2, 20, 20);
  Tick();
  TickUntilIdle();
  EXPECT_EQ(RepositoryCount(), 2);
  EXPECT_TRUE(myView->myFailedFiles.empty());
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  std::vector<std::string> bases;
  for (EdsFile* eds : gEdsRepository->myEdsFiles) bases.push_back(DYX_ToUtf8(eds->myCompressedText.myBaseName.Str()));
  EXPECT_EQ(bases, (std::vector<std::string>{"caf\xE9", "\xFF\xFEslave"}));
}

TEST_F(ImportEdsViewTest, ABatchIsHandedOverAcrossTicksAndClosingTheViewMidwayKeepsWhatWasTaken) {
  for (int i = 0; i < 6; ++i) WriteFile("many/f" + std::to_string(i) + ".eds", Product(i));
  Open();
  myView->myBatchBudgetMs = 0;  // one file per tick
  std::u16string folder = U16(myFolder + "/many");
  ASSERT_TRUE(myView->ImportFolder(folder.c_str()));
  ASSERT_TRUE(myView->FinishImport());
  EXPECT_FALSE(Enabled(ImportEdsCommandImport));
  // Each tick takes one file, so the window was live between them.
  for (int ticks = 0; RepositoryCount() < 3 && ticks < 5000; ++ticks) {
    Tick();
    Sleep(1);
  }
  EXPECT_EQ(RepositoryCount(), 3);
  EXPECT_TRUE(myView->IsImporting());
  myApp->CloseView(myView->myId);
  EXPECT_FALSE(myView->IsImporting());
  EXPECT_EQ(RepositoryCount(), 3);
}

// A file whose copy cannot be written (a folder stands where the copy goes) is not imported:
// the batch lists it as failed and the repository does not keep it.
TEST_F(ImportEdsViewTest, AFileWhoseCopyCannotBeWrittenIsListedAsFailedAndNotKept) {
  std::string text = Product(7);
  std::string path = WriteFile("in/blocked.eds", text);
  std::string good = WriteFile("in/good.eds", Product(8));
  char name[64];
  std::snprintf(name, sizeof name, "/blocked_%08X.qeds",
                uint32_t(adler32(1, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))));
  std::filesystem::create_directories(DYX_ToUtf8(gEdsRepository->Folder()) + name);
  Open();
  PLT_ScriptFileDialogAnswer({U16(path), U16(good)});
  myView->RunToolbarCommand(ImportEdsCommandImport);
  TickUntilIdle();
  EXPECT_EQ(RepositoryCount(), 1);
  ASSERT_EQ(myView->myFailedFiles.size(), 1u);
  EXPECT_EQ(myView->myFailedFiles[0], U16(path));
}

// The workers write each copy from a description of their own: the first file's entry is
// withdrawn (freed) while its copy waits in the queue, and the files after it are admitted
// meanwhile (one of them may take its memory); its copy is still the first file's. One
// worker, which compiles the other files before it writes any copy.
TEST_F(ImportEdsViewTest, ABatchWritesEachCopyFromItsOwnDescriptionWhileTheEntryLeavesTheRepository) {
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) paths.push_back(WriteFile("in/p" + std::to_string(i) + ".eds", Product(i)));
  EdsImportBatch batch;
  for (const std::string& path : paths) ASSERT_TRUE(batch.Add(U16(path).c_str()));
  ASSERT_TRUE(batch.Start(1, gEdsRepository));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto take = [&]() -> EdsImportBatch::File* {
    EdsImportBatch::File* file = nullptr;
    while (!(file = batch.TakeReady()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return file;
  };
  auto admit = [&](EdsImportBatch::File* file) -> EdsFile* {
    EdsFile* eds = file->myEds;
    file->myEds = nullptr;
    EdsFile* stored = nullptr;
    bool admitted = gEdsRepository->AdmitCompiledEds(eds, &stored);
    EXPECT_TRUE(admitted) << std::hex << DYX_GetLastError();
    batch.HandedOver(file, admitted ? eds : nullptr);
    return admitted ? eds : nullptr;
  };
  EdsImportBatch::File* first = take();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->myEds, nullptr);
  EdsFile* entry = admit(first);
  ASSERT_NE(entry, nullptr);
  gEdsRepository->Withdraw(entry);
  for (size_t i = 1; i < paths.size(); ++i) {
    EdsImportBatch::File* file = take();
    ASSERT_NE(file, nullptr) << i;
    admit(file);
  }
  while (!batch.IsDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(batch.IsDone());
  EXPECT_TRUE(batch.TakeFailedCopies().empty());
  EXPECT_EQ(RepositoryCount(), 7);

  EdsFile* compiled = EdsCompileFile(U16(paths[0]).c_str());
  ASSERT_NE(compiled, nullptr);
  std::u16string copyPath = gEdsRepository->CopyPath(compiled);
  EdsFile* copy = EdsReadStoredCopy(copyPath.c_str());
  ASSERT_NE(copy, nullptr) << DYX_ToUtf8(copyPath.c_str());
  EXPECT_TRUE(EdsSameDescription(copy, compiled));
  EdsFile::Delete(copy);
  EdsFile::Delete(compiled);
}

TEST_F(ImportEdsViewTest, ExportWritesTheSelectedTextOnceAndRemoveTakesTheEntryAwayEachWithItsLogLine) {
  std::string path = WriteFile("in/slave.eds", Product(1));
  ASSERT_TRUE(gEdsRepository->ImportEds(U16(path).c_str()));
  std::string exportFolder = myFolder + "/export/here";
  myApp->myVeluntSettings.myExportPath.Assign(U16(exportFolder).c_str());
  Open();
  ASSERT_TRUE(myView->myCatalog->SelectByValue(int(CatalogEntryValue(0, true))));
  myView->mySelectionChanged = true;
  Tick();
  EXPECT_TRUE(Enabled(ImportEdsCommandExport));
  EXPECT_NE(myView->myViewer->Text(), nullptr);

  myView->RunToolbarCommand(ImportEdsCommandExport);
  std::ifstream exported(exportFolder + "/slave.eds", std::ios::binary);
  std::stringstream bytes;
  bytes << exported.rdbuf();
  EXPECT_EQ(bytes.str(), Product(1));
  EXPECT_FALSE(Enabled(ImportEdsCommandExport));
  // A second export never replaces the file it wrote.
  myView->RunToolbarCommand(ImportEdsCommandExport);
  EXPECT_EQ(Log(), (std::vector<std::string>{"slave.eds exported to the export folder.",
                                             "slave.eds could not be exported to the export folder."}));

  myView->RunToolbarCommand(ImportEdsCommandRemove);
  Tick();
  EXPECT_EQ(RepositoryCount(), 0);
  EXPECT_FALSE(Enabled(ImportEdsCommandRemove));
  EXPECT_EQ(myView->myViewer->Text(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(myRepositoryFolder));

  // An export folder that cannot be made is reported in the log.
  myApp->myVeluntSettings.myExportPath.Assign(U16(path + "/inside-a-file").c_str());
  myView->RunToolbarCommand(ImportEdsCommandBrowse);
  EXPECT_EQ(Log().back(), DYX_ToUtf8(DYX_GetText("LOC_EXPORT_FOLDER_NOT_CORRECT")));
}

TEST_F(ImportEdsViewTest, PickingAFindingScrollsTheTextToItsLineAndTheSplittersAreKept) {
  std::string broken = WriteFile("broken.eds", Broken());
  Open();
  std::u16string path = U16(broken);
  const char16_t* dropped[] = {path.c_str()};
  ASSERT_TRUE(myView->ImportDropped(dropped, 1));
  TickUntilIdle();
  ASSERT_GT(myView->myMessages->GetRowCount(), 0);
  myView->myMessages->SetSelection(false, 0, false);
  myView->myMessages->mySelectionChanged = 1;
  myView->FollowMessageSelection();
  int line = std::stoi(DYX_ToUtf8(myView->myMessages->CellText(0, EDS_MESSAGE_COLUMN_LINE)));
  EXPECT_EQ(myView->myViewer->myHighlightedLine, line - 1);

  // Where the user dragged the bars to.
  myView->myVerticalSplitter->SetWantedOffset(240);
  myView->myLogSplitter->SetWantedOffset(-150);
  myApp->CloseView(myView->myId);
  EXPECT_EQ(myView->mySplitterPos, 240);
  EXPECT_EQ(myView->myLogSplitterPos, 150);
}

TEST_F(ImportEdsViewTest, OnADisplayOfTwiceTheScaleThePanesKeepTheirLookAndTheBarsAreKeptLogical) {
  // Positions that fit the view's window at twice the scale.
  PLT_SetTestDisplayScale(2.0);
  myView->mySplitterPos = 150;
  myView->myLogSplitterPos = 100;
  Open();
  ASSERT_NE(myView->myVerticalSplitter, nullptr);
  GOW_Core* area = myView->myLogSplitter->myParent;
  EXPECT_EQ(myView->myVerticalSplitter->myLeft, 300);
  EXPECT_EQ(myView->myVerticalSplitter->myWidth, 8);
  EXPECT_EQ(area->myHeight - myView->myLogSplitter->myTop, 200);
  // The line and severity columns' widths (at least; a longer text widens them).
  EXPECT_EQ(myView->myMessages->Column(0)->myMinimumWidth, 100);
  EXPECT_EQ(myView->myMessages->Column(1)->myMinimumWidth, 160);
  myApp->CloseView(myView->myId);
  Tick();
  PLT_SetTestDisplayScale(0);
  EXPECT_EQ(myView->mySplitterPos, 150);
  EXPECT_EQ(myView->myLogSplitterPos, 100);
}

TEST_F(ImportEdsViewTest, TheFindingsGetAUsefulHeightAndSavedPanesPlacedIntoASmallerWindowLeaveTheTextRoom) {
  // At first start the list shows several findings; sizes saved in a large window (or at a
  // smaller scale) give way in a small one, so the text keeps 200 x 120 logical pixels.
  struct Case {
    double scale;
    int width, height;      // the view's window; 0: its default
    int catalog, findings;  // saved, logical
  };
  const Case cases[] = {{1.0, 0, 0, 300, 200}, {2.0, 1600, 1200, 300, 200}, {1.0, 560, 400, 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << "x, " << c.width << " x " << c.height);
    PLT_SetTestDisplayScale(c.scale);
    myView->myPreferredWidth = c.width ? c.width : RIV_NotSet;
    myView->myPreferredHeight = c.height ? c.height : RIV_NotSet;
    myView->mySplitterPos = c.catalog;
    myView->myLogSplitterPos = c.findings;
    Open();
    GOW_TextList* list = myView->myMessages;
    EXPECT_GE(list->myViewportHeight, 6 * list->myRowHeight) << "six rows of findings";
    EXPECT_GE(myView->myViewer->myWidth, PLT_Scaled(200));
    EXPECT_GE(myView->myViewer->myHeight, PLT_Scaled(120));
    EXPECT_GE(myView->myVerticalSplitter->myLeft, PLT_Scaled(150));
    myApp->CloseView(myView->myId);
    Tick();
  }
  PLT_SetTestDisplayScale(0);
}

TEST_F(ImportEdsViewTest, AFailedFilesLongPathIsShortenedInTheMiddleToTheCatalogWithTheWholePathAsItsTip) {
  std::string deep = WriteFile("received from the customer/plant two/line B/drives and conveyors/not quite a description.eds",
                               Broken());
  Open();
  const std::u16string path = U16(deep);
  const char16_t* dropped[] = {path.c_str()};
  ASSERT_TRUE(myView->ImportDropped(dropped, 1));
  TickUntilIdle();
  ASSERT_EQ(myView->myFailedFiles.size(), 1u);
  GOW_Tree* tree = myView->myCatalog;
  GOW_TreeItem* item = tree->Root()->FindByValue(int(ImportEdsView::FailedItemValue(0)));
  ASSERT_NE(item, nullptr);
  for (int width : {400, 300}) {
    SCOPED_TRACE(width);
    myView->myVerticalSplitter->myLeftAnchor.myOffset = width;
    myView->myDialog->Relayout();
    Tick();
    std::u16string shown = item->myText.Str();
    const std::u16string name = u"/not quite a description.eds";
    ASSERT_GT(shown.size(), name.size());
    EXPECT_EQ(shown.substr(shown.size() - name.size()), name) << "the file name stays whole";
    EXPECT_NE(shown.find(u'\u2026'), std::u16string::npos);
    int textWidth = 0;
    GOW_TextMeasure(nullptr, tree->myWindow).Measure(shown.c_str(), int(shown.size()), &textWidth, nullptr);
    EXPECT_LE(textWidth, tree->TextRoom(item));
  }
  char16_t tip[1024];
  EXPECT_TRUE(tree->GetTooltipText(uint32_t(item->myValue) + 1, tip));
  EXPECT_EQ(std::u16string(tip), path);
}


TEST_F(ImportEdsViewTest, WithTextsAThirdLongerEveryFindingIsWholeAlsoInASmallWindow) {
  // A broken description's errors and the simulated drive's information finding, in the test
  // language whose texts are a third longer, in the view at its first size and in a small
  // one, at the display's scale and at twice it: every cell whole (the list scrolls sideways
  // where its window is too narrow).
  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  PointTextHandlesAtTables();
  const std::u16string files[] = {U16(WriteFile("broken.eds", Broken())),
                                  U16(std::string(ZEK_SOURCE_DIR) + "/data/Simulator/Drive.eds")};
  struct Case {
    double scale;
    int width;  // logical; 0: the view's first size
  };
  for (const Case& c : {Case{1.0, 0}, Case{1.0, 480}, Case{2.0, 0}, Case{2.0, 480}}) {
    SCOPED_TRACE(testing::Message() << c.scale << "x, width " << c.width);
    PLT_SetTestDisplayScale(c.scale);
    myView->myPreferredWidth = c.width ? PLT_Scaled(c.width) : RIV_NotSet;
    Open();
    for (const std::u16string& file : files) {
      ASSERT_TRUE(myView->ShowEds(nullptr, file.c_str()));
      Tick();
      GOW_TextList* list = myView->myMessages;
      ASSERT_GT(list->GetRowCount(), 0);
      GOW_TextMeasure measure(nullptr, nullptr);
      for (int column : {EDS_MESSAGE_COLUMN_LINE, EDS_MESSAGE_COLUMN_SEVERITY, EDS_MESSAGE_COLUMN_INFO}) {
        const int room = list->Column(column)->myActualWidth - 2 * list->myHorizontalMargin;
        for (int row = 0; row < list->GetRowCount(); ++row) {
          int width = 0;
          measure.Measure(list->CellText(row, column), -1, &width, nullptr);
          EXPECT_LE(width, room) << DYX_ToUtf8(list->CellText(row, column));
        }
      }
    }
    myApp->CloseView(myView->myId);
    Tick();
  }
  PLT_SetTestDisplayScale(0);
}
