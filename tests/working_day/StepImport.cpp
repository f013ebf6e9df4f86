// The repository of the day, filled through the import view as a user fills it: the three
// descriptions of the simulated network chosen in the open dialog, a folder dropped on the
// view's catalog, then a second choice of a description already imported together with a
// broken one, which stays listed under the error root with its findings.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "views/EdsCatalog.h"
#include "views/EdsCatalogEntries.h"
#include "views/EdsViewer.h"
#include "views/ViewsApplication.h"

namespace fs = std::filesystem;

namespace {

// The products of the simulator's descriptions, in the order they are imported.
struct Description {
  const char* myFile;
  const char16_t* myProduct;
};
constexpr Description kSimulated[] = {
    {"Manager.eds", u"ZEK Simulated Manager"},
    {"DigitalIO.eds", u"ZEK Simulated Digital IO 8/8"},
    {"Drive.eds", u"ZEK Simulated Servo Drive"},
};

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The digital I/O module's description with the device type of an unknown data type: the
// finding is an error, so the description is not compiled.
void WriteBrokenEds(const std::string& source, const std::string& path) {
  std::string text = ReadText(source);
  size_t section = text.find("[1000]");
  size_t at = section == std::string::npos ? section : text.find("DataType=0x0007", section);
  ASSERT_TRUE(at != std::string::npos && at - section < 80) << "the device type of " << source << " has changed";
  text.replace(at, 15, "DataType=0x00FE");
  std::ofstream(path, std::ios::binary) << text;
}

// The 1-based number of the file's first line that starts with the text, 0 when none.
int LineOf(const std::string& path, const std::string& start) {
  std::istringstream lines(ReadText(path));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number)
    if (line.compare(0, start.size(), start) == 0) return number;
  return 0;
}

int RepositoryCopies(WorkingDay& day) {
  int count = 0;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(day.DataFolder() + "/Repository", ignored))
    if (entry.path().extension() == ".qeds") ++count;
  return count;
}

int RepositoryCount() { return gEdsRepository ? int(gEdsRepository->myEdsFiles.Count()) : -1; }

bool RepositoryHolds(const char16_t* product) {
  for (EdsFile* eds : gEdsRepository->myEdsFiles)
    if (std::u16string(eds->myProductName.Str()) == product) return true;
  return false;
}

// The view has no dialog running and no batch to hand over.
bool Idle(ImportEdsView& view) { return view.myDialog && !view.myDialogThread && !view.IsImporting(); }

// A click on the import button with the dialog answered by the paths; passes until the
// dialog was shown and the batch it started has ended.
void ImportThroughDialog(WorkingDay& day, ImportEdsView& view, const std::vector<std::string>& paths,
                         const std::string& expectedFolder) {
  PLT_TakeFileDialogRecords();
  day.AnswerFileDialog(paths);
  day.Click(view.myToolbar->myWindow, WorkingDay::ToolbarButtonPoint(view.myToolbar, ImportEdsCommandImport));
  std::vector<PLT_FileDialogRecord> dialogs;
  ASSERT_TRUE(day.PassUntil([&] {
    for (PLT_FileDialogRecord& record : PLT_TakeFileDialogRecords()) dialogs.push_back(std::move(record));
    return !dialogs.empty() && Idle(view);
  })) << "the import did not end: dialogs " << dialogs.size() << " thread " << bool(view.myDialogThread)
      << " importing " << view.IsImporting();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_TRUE(dialogs[0].flags & OFN_ALLOWMULTISELECT);
  EXPECT_EQ(DYX_ToUtf8(dialogs[0].initialDir.c_str()), expectedFolder);
  EXPECT_EQ(DYX_ToUtf8(dialogs[0].defaultExtension.c_str()), "eds");
  // The button is usable again once the batch has ended.
  EXPECT_TRUE(view.myToolbar->FindButton(ImportEdsCommandImport)->myEnabled);
}

// The labels of every item under the tree item, depth first.
void CollectLabels(const GOW_TreeItem* item, std::vector<std::u16string>* labels) {
  for (const GOW_TreeItem* child : item->myChildren) {
    labels->emplace_back(child->myText.Str());
    CollectLabels(child, labels);
  }
}

bool HasLabelWith(const GOW_TreeItem* item, const char16_t* part) {
  std::vector<std::u16string> labels;
  CollectLabels(item, &labels);
  for (const std::u16string& label : labels)
    if (label.find(part) != std::u16string::npos) return true;
  return false;
}

}  // namespace

void StepImport(WorkingDay& day) {
  ASSERT_TRUE(day.Running());
  ASSERT_EQ(RepositoryCount(), 0) << "the day starts with an empty repository";

  // The user's inbox: the simulator's three descriptions, a copy of one of them and a broken
  // one; and a folder with one more description in a sub-folder beside a file that is not one.
  std::string inbox = day.Path("inbox");
  fs::create_directories(inbox + "/again");
  for (const Description& d : kSimulated)
    fs::copy_file(std::string(ZEK_SOURCE_DIR "/data/Simulator/") + d.myFile, inbox + "/" + d.myFile);
  fs::copy_file(inbox + "/DigitalIO.eds", inbox + "/again/DigitalIO.eds");
  ASSERT_NO_FATAL_FAILURE(WriteBrokenEds(inbox + "/DigitalIO.eds", inbox + "/again/Broken.eds"));
  std::string dropped = day.Path("dropped");
  fs::create_directories(dropped + "/slaves");
  fs::copy_file(ZEK_SOURCE_DIR "/tests/views/fixtures/export_slave.eds", dropped + "/slaves/ExportSlave.eds");
  std::ofstream(dropped + "/readme.txt") << "Not a description.\n";

  // The import view, from its menu command.
  ImportEdsView& view = day.App().myImportEds;
  day.OpenViewCommand(view);
  ASSERT_TRUE(day.PassUntil([&] { return view.myDialog != nullptr; })) << "the import view did not open";
  HWND frame = day.FrameOf(view);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(view.myToolbar, nullptr);
  ASSERT_NE(view.myCatalog, nullptr);

  // 1. The three descriptions of the network, chosen together in the open dialog, which
  // starts in the user's documents folder.
  std::vector<std::string> three;
  for (const Description& d : kSimulated) three.push_back(inbox + "/" + d.myFile);
  ASSERT_NO_FATAL_FAILURE(ImportThroughDialog(day, view, three, day.DocumentsFolder()));
  EXPECT_TRUE(day.TakeMessageBoxes().empty());
  ASSERT_EQ(RepositoryCount(), 3);
  for (const Description& d : kSimulated) {
    SCOPED_TRACE(d.myFile);
    EXPECT_TRUE(RepositoryHolds(d.myProduct));
    EXPECT_TRUE(HasLabelWith(view.myCatalog->Root(), d.myProduct));
  }
  EXPECT_TRUE(day.PassUntil([&] { return RepositoryCopies(day) == 3; })) << "the stored copies were not written";
  // The last one imported is selected, and its text shown.
  ASSERT_TRUE(day.PassUntil([&] { return view.myCatalog->mySelected != nullptr; }));
  EXPECT_EQ(view.myCatalog->mySelected->myValue, int(CatalogEntryValue(2, true)));
  ASSERT_NE(view.myViewer->Document(), nullptr);
  EXPECT_GT(view.myViewer->LineCount(), 100);
  EXPECT_TRUE(view.myToolbar->FindButton(ImportEdsCommandRemove)->myEnabled);
  day.Screenshot("02-import-view", &view);

  // 2. A folder dropped on the catalog: the description in its sub-folder is imported, the
  // other file is left alone.
  day.DropFiles(view.myCatalog->myWindow, {dropped}, WorkingDay::TreeItemPoint(view.myCatalog, int(kCatalogRepositoryRoot)));
  ASSERT_TRUE(day.PassUntil([&] { return Idle(view) && RepositoryCount() == 4; })) << "the dropped folder was not imported";
  EXPECT_TRUE(day.TakeMessageBoxes().empty());

  // 3. A copy of a description already in the repository, with a broken one: the copy is
  // neither imported again nor counted as failed; the broken one stays under the error root,
  // selected, with its findings listed. The dialog starts where the last choice was made.
  ASSERT_NO_FATAL_FAILURE(
      ImportThroughDialog(day, view, {inbox + "/again/DigitalIO.eds", inbox + "/again/Broken.eds"}, inbox));
  EXPECT_TRUE(day.TakeMessageBoxes().empty());
  EXPECT_EQ(RepositoryCount(), 4);
  EXPECT_EQ(RepositoryCopies(day), 4);
  ASSERT_EQ(view.myFailedFiles.size(), 1u);
  EXPECT_EQ(DYX_ToUtf8(view.myFailedFiles[0].c_str()), inbox + "/again/Broken.eds");
  GOW_TreeItem* errorRoot = view.myCatalog->Root()->FindByValue(int(kCatalogProjectRoot));
  ASSERT_NE(errorRoot, nullptr) << "no error root";
  ASSERT_EQ(errorRoot->myChildren.Count(), 1);
  // The catalog shows the path shortened in the middle where it does not fit, the file name
  // whole; its tooltip the whole path.
  const std::string shown = DYX_ToUtf8(errorRoot->myChildren[0]->myText.Str());
  EXPECT_TRUE(shown.size() > 11 && shown.substr(shown.size() - 11) == "/Broken.eds") << shown;
  char16_t tip[1024];
  EXPECT_TRUE(view.myCatalog->GetTooltipText(uint32_t(errorRoot->myChildren[0]->myValue) + 1, tip));
  EXPECT_EQ(DYX_ToUtf8(tip), inbox + "/again/Broken.eds");
  ASSERT_TRUE(day.PassUntil([&] { return view.myCatalog->mySelected == errorRoot->myChildren[0]; }))
      << "the failed file is not selected";
  // Its findings: at least one error row, at the device type's line.
  ASSERT_TRUE(day.PassUntil([&] { return view.myMessages->GetRowCount() > 0; }));
  bool errorAtDeviceType = false;
  const std::string deviceTypeLine = std::to_string(LineOf(inbox + "/again/Broken.eds", "DataType=0x00FE"));
  for (int row = 0; row < view.myMessages->GetRowCount(); ++row) {
    std::string line = DYX_ToUtf8(view.myMessages->CellText(row, 0));
    std::string severity = DYX_ToUtf8(view.myMessages->CellText(row, 1));
    if (severity == "Error" && line == deviceTypeLine) errorAtDeviceType = true;
  }
  EXPECT_TRUE(errorAtDeviceType) << "no error row at the device type's data type";
  EXPECT_FALSE(view.myToolbar->FindButton(ImportEdsCommandRemove)->myEnabled);
  day.Screenshot("02-import-broken", &view);

  // The main view's catalog lists the repository too.
  EdsCatalog* catalog = day.Main().myNetworkTab.myCatalog;
  ASSERT_NE(catalog, nullptr);
  for (const Description& d : kSimulated) EXPECT_TRUE(HasLabelWith(catalog->Root(), d.myProduct)) << d.myFile;

  // The view is closed as the window manager's close button closes it; the project is
  // still empty and unchanged.
  PLT_TestClose(frame);
  ASSERT_TRUE(day.PassUntil([&] { return view.myDialog == nullptr; })) << "the import view did not close";
  EXPECT_EQ(day.App().myProject.myNodes.Count(), 0);
  EXPECT_FALSE(day.App().HasUnsavedChanges());
}
