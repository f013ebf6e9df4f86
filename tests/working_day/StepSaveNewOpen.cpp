// The working day, step 7: the project saved under a name of its own through File › Save As,
// emptied by File › New and read back by File › Open gives the same project: the same
// checksum, the same summary page byte for byte, the file's name in the title, nothing left
// unsaved.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigGroup.h"
#include "app/PrintDocument.h"
#include "app/RIV_FileHeader.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_ProjectSummary.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "views/NetworkWindow.h"
#include "views/ViewsApplication.h"

namespace {

std::string Utf8(const char16_t* text) { return DYX_ToUtf8(text ? text : u""); }

std::string Title(WorkingDay& day) {
  char16_t text[1024] = {};
  GetWindowText(day.MainWindow(), text, 1024);
  return Utf8(text);
}

std::string ExpectedTitle(const char16_t* shown) { return Utf8(shown) + " - " + Utf8(TEM_ProductTitle); }

// The summary page of the project as it stands, written by the program's own page writer
// with the main view's content. The page carries the moment it was made in its date row and
// its name; both pages of this step are written for one fixed moment, so that they compare
// byte for byte.
std::vector<uint8_t> SummaryPage(WorkingDay& day, const std::string& name) {
  PrintDocument* document = day.App().NewPrintDocument();
  EXPECT_NE(document, nullptr);
  if (!document) return {};
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 11;
  moment.tm_mday = 16;
  moment.tm_hour = 20;
  std::string path = day.Path(name);
  bool written = day.Main().FillPrintDocument(document) &&
                 TEM_WriteSummaryPage(DYX_FromUtf8(path.c_str()).c_str(), document, moment);
  day.App().DeletePrintDocument(document);
  EXPECT_TRUE(written) << std::hex << DYX_GetLastError();
  return ReadFileBytes(path);
}

// The node ids with their names and groups, for a readable message when the project that
// comes back differs.
std::string Outline(WorkingDay& day) {
  const CanOpenConfig& project = day.App().myProject;
  std::string text = Utf8(project.myConfigName.myText);
  for (const CanOpenDevice* device : project.myNodes) {
    text += "; " + std::to_string(device->myNodeId) + " " + Utf8(device->myName.myText);
    if (device->myGroup) text += " in " + Utf8(device->myGroup->myName.myText);
  }
  return text;
}

// The devices the network window draws.
int DiagramDevices(WorkingDay& day) {
  auto* window = static_cast<NetworkWindow*>(day.Main().myNetworkTab.myNetworkWindow);
  if (!window) return -1;
  int count = 0;
  for (const NetworkItem& item : window->Items()) count += item.myType == NETWORK_ITEM_DEVICE;
  return count;
}

// The saved file: "QC", version 3, type 5 and the Adler-32 of everything after offset 8,
// all of it scrambled on disk.
void ExpectProjectFileHeader(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 8u) << path;
  DYX_Scramble(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(bytes[0], 'Q');
  EXPECT_EQ(bytes[1], 'C');
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 5);
  uint32_t stored = DYX_ReadLe32(bytes.data() + 4);
  EXPECT_EQ(stored, RIV_Adler32(bytes.data() + 8, uint32_t(bytes.size() - 8)));
}

}  // namespace

void StepSaveNewOpen(WorkingDay& day) {
  ViewsApplication& app = day.App();
  const std::string file = day.Path("projects/day.kvt");
  std::filesystem::create_directories(day.Path("projects"));
  PLT_TakeFileDialogRecords();
  day.TakeMessageBoxes();

  // The day's work so far was never saved.
  ASSERT_TRUE(app.HasUnsavedChanges());
  const uint32_t checksum = day.ProjectChecksum();
  const std::string outline = Outline(day);

  // File › New with unsaved work asks first; Cancel keeps everything as it was.
  day.AnswerMessageBox(IDCANCEL);
  day.Command(ShellCommandNew);
  day.Pass(2);
  std::vector<std::string> boxes = day.TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find('|')), Utf8(DYX_GetText("RIV_LOC_CONFIG_NEEDS_SAVE")));
  EXPECT_EQ(day.ProjectChecksum(), checksum);
  EXPECT_EQ(Outline(day), outline);

  // File › Save As: the save dialog offers project files and gets the day's file.
  day.AnswerFileDialog(file);
  day.Command(ShellCommandSaveAs);
  day.Pass(2);
  std::vector<PLT_FileDialogRecord> dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].save);
  EXPECT_EQ(Utf8(dialogs[0].defaultExtension.c_str()), "kvt");
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  ASSERT_NO_FATAL_FAILURE(ExpectProjectFileHeader(file));
  EXPECT_FALSE(app.HasUnsavedChanges());
  EXPECT_EQ(day.ProjectChecksum(), checksum);
  EXPECT_EQ(Title(day), ExpectedTitle(u"day.kvt"));
  TEM_ApplicationSettings* settings = app.ShellSettings();
  ASSERT_GT(settings->myRecentFiles.Count(), 0);
  EXPECT_EQ(Utf8(settings->myRecentFiles[0].myText), file);
  // The summary of the saved project (named after its file now), to compare after the open.
  const std::vector<uint8_t> page = SummaryPage(day, "summary-before.html");
  ASSERT_FALSE(page.empty());

  // File › New: nothing unsaved, so no question; an empty untitled project.
  day.Command(ShellCommandNew);
  day.Pass(2);
  EXPECT_TRUE(day.TakeMessageBoxes().empty());
  EXPECT_EQ(app.myProject.myNodes.Count(), 0);
  EXPECT_NE(day.ProjectChecksum(), checksum);
  EXPECT_FALSE(app.HasUnsavedChanges());
  EXPECT_EQ(Title(day), ExpectedTitle(DYX_GetText("RIV_LOC_UNTITLED")));
  EXPECT_EQ(DiagramDevices(day), 0);

  // File › Open of the saved file: the same project as before the save.
  day.AnswerFileDialog(file);
  day.Command(ShellCommandOpen);
  day.Pass(2);
  dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_TRUE(day.TakeMessageBoxes().empty()) << "the open reported an error";
  EXPECT_EQ(Outline(day), outline);
  EXPECT_EQ(day.ProjectChecksum(), checksum);
  EXPECT_FALSE(app.HasUnsavedChanges());
  EXPECT_EQ(Title(day), ExpectedTitle(u"day.kvt"));
  EXPECT_EQ(DiagramDevices(day), app.myProject.myNodes.Count());
  EXPECT_TRUE(SummaryPage(day, "summary-after.html") == page) << "the summary page differs after the open";
  day.Screenshot("07-reopened");
}
