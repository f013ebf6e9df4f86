// The working day, step 8: the options set through the options view, the DCF and concise
// DCF of nodes 2 and 3 exported through the network window's context menu, and the project
// summary written and handed to the desktop's opener, with every text the user typed
// escaped in the page.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "config/CanOpenDevice.h"
#include "config/ConciseDcf.h"
#include "app/RIV_View.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_PathEdit.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/working_day/ParameterInput.h"
#include "views/LogWindow.h"
#include "views/MainView.h"
#include "views/NetworkCommands.h"
#include "views/NetworkWindow.h"
#include "views/OptionsView.h"
#include "views/ViewsApplication.h"

namespace {

// Texts with every character that means something in HTML, typed by the user as the
// project's name and a node's name (each within the 31 characters a name holds).
constexpr char16_t kProjectName[] = u"Plant <A> & \"B\" 'C'";
constexpr char kProjectNameEscaped[] = "Plant &lt;A&gt; &amp; &quot;B&quot; &#39;C&#39;";
constexpr char16_t kNodeName[] = u"<i>IO 1</i> & \"x\" 'y'";
constexpr char kNodeNameEscaped[] = "&lt;i&gt;IO 1&lt;/i&gt; &amp; &quot;x&quot; &#39;y&#39;";

std::string Utf8(const char16_t* text) { return DYX_ToUtf8(text ? text : u""); }
std::u16string Wide(const std::string& text) { return DYX_FromUtf8(text.c_str()); }

// A page written in UTF-16LE with its byte-order mark, as UTF-8.
std::string ReadUtf16Page(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) return {};
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(bytes[i] | (bytes[i + 1] << 8));
  return Utf8(text.c_str());
}

std::string Formatted(const char* key, const char16_t* argument) {
  char16_t text[1024] = {};
  const char16_t* arguments[1] = {argument};
  DYX_GlobalLocalization->FormatText(key, arguments, 1, text, 1024);
  return Utf8(text);
}

POINT CentreOf(const GOW_Component* component) { return POINT{component->myWidth / 2, component->myHeight / 2}; }

// ---- The options view ----

// A choice from a combo box as the user makes it: the face clicked, then the item's row in
// the drop-down.
void ChooseComboItem(WorkingDay& day, GOW_ComboBox* combo, int key) {
  ASSERT_TRUE(dayinput::Choose(day, combo, key)) << "the drop-down did not open or lacks the item";
  day.Pass(2);
  EXPECT_EQ(combo->myList, nullptr) << "the drop-down stayed open";
}

void SetCheckBox(WorkingDay& day, GOW_CheckBox* box, bool on) {
  ASSERT_NE(box, nullptr);
  if (bool(box->myChecked) != on) day.Click(box->myWindow, CentreOf(box));
  day.Pass(2);
  EXPECT_EQ(bool(box->myChecked), on);
}

// Opens the options from the Tools menu and sets the export folder, the download to the
// network with the nodes reset to their defaults first, and a summary of every object; OK.
void ChangeOptions(WorkingDay& day, const std::string& exportFolder) {
  ViewsApplication& app = day.App();
  OptionsView& options = app.myOptions;
  ASSERT_TRUE(PLT_TestChooseMenuBarItem(app.myMainWindow, UINT(ShellCommandOpenView + options.myId)));
  day.Pass(3);
  ASSERT_TRUE(options.IsOpen());
  ASSERT_NE(options.myForm, nullptr);
  GOW_Form* form = options.myForm;
  VeluntSettings& edited = options.mySettings;

  auto* folder = static_cast<GOW_PathEdit*>(form->FindControl(edited.myExportPath.myText));
  ASSERT_NE(folder, nullptr);
  day.Click(folder->myWindow, CentreOf(folder));
  day.Key('A', true);
  day.Type(Wide(exportFolder));
  day.Key(VK_RETURN);
  day.Pass(2);
  EXPECT_EQ(Utf8(edited.myExportPath.myText), exportFolder);

  // The online step downloads with these: straight into every node (the manager is one of
  // them), the nodes restored to their defaults ("load", 0x1011) and reset before, and the
  // written nodes told to store their parameters ("save", 0x1010) after, which every
  // download does.
  auto* target = static_cast<GOW_ComboBox*>(form->FindControl(&options.myDownloadOption));
  ASSERT_NE(target, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseComboItem(day, target, DownloadToNetwork));
  EXPECT_EQ(options.myDownloadOption, int(DownloadToNetwork));
  ASSERT_NO_FATAL_FAILURE(SetCheckBox(
      day, static_cast<GOW_CheckBox*>(form->FindControl(&edited.myResetToDefaultPriorToConfigDownload)), true));
  ASSERT_NO_FATAL_FAILURE(
      SetCheckBox(day, static_cast<GOW_CheckBox*>(form->FindControl(&edited.myPrintAllObjectsFlag)), true));
  day.Screenshot("08-options", &options);

  GOW_Button* ok = options.myStandardButtons[ViewButtonSlotOk];
  ASSERT_NE(ok, nullptr);
  day.Click(ok->myWindow, CentreOf(ok));
  day.Pass(3);
  EXPECT_FALSE(options.IsOpen());

  const VeluntSettings& settings = app.myVeluntSettings;
  EXPECT_EQ(Utf8(settings.myExportPath.myText), exportFolder);
  EXPECT_EQ(settings.myDownloadOption, DownloadToNetwork);
  EXPECT_TRUE(settings.myResetToDefaultPriorToConfigDownload);
  EXPECT_TRUE(settings.myPrintAllObjectsFlag);
  EXPECT_TRUE(std::filesystem::is_directory(exportFolder)) << "the path edit makes the folder it names";
}

// ---- The network window ----

NetworkWindow* Diagram(WorkingDay& day) {
  if (day.Main().CurrentTab() != MainViewTabNetwork) dayinput::ShowTab(day, MainViewTabNetwork);
  return dayinput::Diagram(day);
}

// The first item of the diagram that passes the test, in client coordinates; false when
// there is none.
template <typename Test>
bool ItemCentre(NetworkWindow* window, Test test, POINT* centre) {
  for (const NetworkItem& item : window->Items()) {
    if (!test(item)) continue;
    *centre = POINT{(item.myLeft + item.myRight) / 2 - window->myScrollX, (item.myTop + item.myBottom) / 2 - window->myScrollY};
    return true;
  }
  return false;
}

// The device's picture scrolled into the diagram's view, as a user scrolls to it; its centre.
POINT DeviceCentre(WorkingDay& day, uint32_t nodeId) {
  POINT centre{-1, -1};
  EXPECT_NO_FATAL_FAILURE(dayinput::ShowDevice(day, nodeId, &centre)) << "no device " << nodeId << " in the diagram";
  return centre;
}

// What the configuration writer makes of the device with the options: the concise DCF's
// bytes and the text listing's.
void WriterOutput(WorkingDay& day, CanOpenDevice* device, uint32_t options, std::vector<uint8_t>* dcf,
                  std::vector<uint8_t>* listing) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  std::string listingPath = day.Path("expected-" + std::to_string(device->myNodeId) + ".txt");
  DYX_BinaryStream stream;
  DYX_TextFile text;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  ASSERT_TRUE(text.Open(Wide(listingPath).c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE));
  ConciseDcfWriter writer;
  EXPECT_TRUE(CanOpenDevice::WriteConciseDcf(device, &stream, &writer, &text, options)) << std::hex << DYX_GetLastError();
  EXPECT_TRUE(text.Close());
  EXPECT_TRUE(stream.Close());
  dcf->assign(data, data + size);
  DYX_Free(data);
  *listing = ReadFileBytes(listingPath);
}

// Right click on the node's picture (which selects it alone), then "Export DCF" in the menu.
void ExportNode(WorkingDay& day, uint32_t nodeId, const std::string& folder) {
  ViewsApplication& app = day.App();
  NetworkWindow* window = Diagram(day);
  ASSERT_NE(window, nullptr);
  PLT_TakePopupMenuRecords();
  PLT_ScriptPopupMenuChoice(NETWORK_COMMAND_EXPORT_DCF);
  day.Click(window->myWindow, DeviceCentre(day, nodeId), true);
  day.Pass(2);
  std::vector<PLT_PopupMenuRecord> menus = PLT_TakePopupMenuRecords();
  ASSERT_EQ(menus.size(), 1u) << "no context menu on node " << nodeId;
  EXPECT_EQ(menus[0].chosen, UINT(NETWORK_COMMAND_EXPORT_DCF));
  EXPECT_TRUE(day.TakeMessageBoxes().empty()) << "the export of node " << nodeId << " reported an error";

  CanOpenDevice* device = app.myProject.GetNode(nodeId);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->mySelectedFlag);
  std::u16string dcfPath, listingPath;
  ExportDcfPaths(Wide(folder).c_str(), *device, &dcfPath, &listingPath);
  ASSERT_TRUE(std::filesystem::is_regular_file(Utf8(dcfPath.c_str()))) << Utf8(dcfPath.c_str());
  ASSERT_TRUE(std::filesystem::is_regular_file(Utf8(listingPath.c_str()))) << Utf8(listingPath.c_str());
  std::vector<uint8_t> dcf, listing;
  const VeluntSettings& settings = app.myVeluntSettings;
  ASSERT_NO_FATAL_FAILURE(WriterOutput(
      day, device, ExportDcfOptions(settings.myExcludeDefaultFromDcf, settings.myResetToDefaultPriorToConfigDownload),
      &dcf, &listing));
  EXPECT_GT(dcf.size(), 4u);
  EXPECT_TRUE(ReadFileBytes(Utf8(dcfPath.c_str())) == dcf) << "concise DCF of node " << nodeId;
  EXPECT_TRUE(ReadFileBytes(Utf8(listingPath.c_str())) == listing) << "DCF listing of node " << nodeId;
  // The info log names the file written.
  LogWindow* log = day.Main().myLogWindow;
  ASSERT_NE(log, nullptr);
  ASSERT_GT(log->GetRowCount(), 0);
  EXPECT_EQ(Utf8(log->CellText(log->GetRowCount() - 1, 0)), Formatted("LOC_EXPORTDCF_EXPORT_OK", dcfPath.c_str()));
}

// ---- Names the user types, and the summary ----

// A click on the text item starts its in-place edit with the text selected; what is typed
// replaces it and Enter commits it.
template <typename Test>
void RenameInPlace(WorkingDay& day, Test test, const char16_t* text) {
  NetworkWindow* window = Diagram(day);
  ASSERT_NE(window, nullptr);
  POINT centre{};
  ASSERT_TRUE(ItemCentre(window, test, &centre));
  ASSERT_NO_FATAL_FAILURE(dayinput::ShowInDiagram(day, [&](POINT* p) { return ItemCentre(window, test, p); }, &centre));
  day.Click(window->myWindow, centre);
  day.Pass(2);
  ASSERT_GE(window->EditedItem(), 0) << "no edit started";
  day.Type(text);
  day.Key(VK_RETURN);
  day.Pass(3);
}

// The summary command; the page the opener was given, as text.
std::string RunSummary(WorkingDay& day) {
  day.TakeShellOpens();
  day.Command(ShellCommandProjectSummary);
  day.Pass(2);
  EXPECT_TRUE(day.TakeMessageBoxes().empty()) << "the summary reported an error";
  std::vector<std::string> opened = day.TakeShellOpens();
  EXPECT_EQ(opened.size(), 1u);
  if (opened.size() != 1) return {};
  std::filesystem::path page = opened[0];
  EXPECT_EQ(page.extension(), ".html");
  EXPECT_TRUE(std::filesystem::is_regular_file(page.parent_path() / "logo.gif"));
  return ReadUtf16Page(page.string());
}

}  // namespace

void StepExport(WorkingDay& day) {
  ViewsApplication& app = day.App();
  const std::string exportFolder = day.Path("export");
  day.TakeMessageBoxes();

  ASSERT_NO_FATAL_FAILURE(ChangeOptions(day, exportFolder));

  for (uint32_t nodeId : {2u, 3u}) ASSERT_NO_FATAL_FAILURE(ExportNode(day, nodeId, exportFolder));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(exportFolder)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"2_IO 1.dcf.bin", "2_IO 1.dcf.txt", "3_Axis.dcf.bin", "3_Axis.dcf.txt"}));

  // The user's own texts, typed into the diagram, reach the page only escaped.
  const uint32_t checksum = day.ProjectChecksum();
  const std::u16string projectName = app.myProject.myConfigName.myText;
  const std::u16string nodeName = app.myProject.GetNode(2)->myName.myText;
  ASSERT_NO_FATAL_FAILURE(
      RenameInPlace(day, [](const NetworkItem& item) { return item.myProjectName; }, kProjectName));
  ASSERT_NO_FATAL_FAILURE(RenameInPlace(day, [](const NetworkItem& item) {
    return item.myType == NETWORK_ITEM_CENTRED_TEXT && item.myDevice->myNodeId == 2;
  }, kNodeName));
  EXPECT_EQ(std::u16string(app.myProject.myConfigName.myText), kProjectName);
  EXPECT_EQ(std::u16string(app.myProject.GetNode(2)->myName.myText), kNodeName);

  std::string page = RunSummary(day);
  ASSERT_FALSE(page.empty());
  day.Screenshot("08-summary");
  EXPECT_NE(page.find(kProjectNameEscaped), std::string::npos);
  EXPECT_NE(page.find(kNodeNameEscaped), std::string::npos);
  EXPECT_EQ(page.find("<A>"), std::string::npos);
  EXPECT_EQ(page.find("<i>IO 1"), std::string::npos);
  EXPECT_EQ(page.find("\"B\""), std::string::npos);
  // Every object of every node with the option set above.
  EXPECT_NE(page.find(Formatted("LOC_PRINT_TITLE_ALL_OBJECTS", u"2")), std::string::npos);

  // Undo takes both names back: the project is the one opened from the file again.
  day.Command(ShellCommandUndo);
  day.Pass(2);
  day.Command(ShellCommandUndo);
  day.Pass(2);
  EXPECT_EQ(std::u16string(app.myProject.myConfigName.myText), projectName);
  EXPECT_EQ(std::u16string(app.myProject.GetNode(2)->myName.myText), nodeName);
  EXPECT_EQ(day.ProjectChecksum(), checksum);
  EXPECT_FALSE(app.HasUnsavedChanges());
}
