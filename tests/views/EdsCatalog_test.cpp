// The catalog of descriptions: its roots, vendor and profile folders, entries dragged onto
// the network diagram to add a node or to give a node its description (each through the
// change path, so undo brings the project back), and EDS files and folders dropped from the
// desktop imported into the repository, folders with all their subfolders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "platform/PLT_TreeView.h"
#include "tests/views/MainViewFixture.h"
#include "views/EdsCatalog.h"
#include "views/EdsCatalogEntries.h"
#include "views/NetworkTab.h"
#include "gui/GOW_Form.h"

namespace {

std::string SimulatorEds(const char* name) { return std::string(ZEK_SOURCE_DIR) + "/data/Simulator/" + name; }

// Each entry of the tree as its path of texts from the root, depth first.
void CollectPaths(const GOW_TreeItem* item, const std::string& prefix, std::vector<std::string>* out) {
  for (const GOW_TreeItem* child : item->myChildren) {
    std::string path = prefix + (prefix.empty() ? "" : "/") + DYX_ToUtf8(child->myText.Text());
    if (child->myChildren.Count() == 0) out->push_back(path);
    CollectPaths(child, path, out);
  }
}

// A diagram that answers with a chosen node (or none) under every point.
class FakeDiagram : public CatalogDropTarget {
 public:
  GOW_Component* DropComponent() override { return myComponent; }
  void DropTargetAt(int, int, bool* onText, CanOpenDevice** device, ConfigGroup** group) override {
    *onText = myOnText;
    *device = myDevice;
    *group = nullptr;
  }
  void DragHover(int, int) override { ++myHovers; }
  HBITMAP DescriptionBitmap(const EdsFile*) override { return nullptr; }
  GOW_Component* myComponent = nullptr;
  CanOpenDevice* myDevice = nullptr;
  bool myOnText = false;
  int myHovers = 0;
};

}  // namespace

class EdsCatalogTest : public MainViewFixture {
 protected:
  void SetUp() override {
    MainViewFixture::SetUp();
    std::string repository = myFolder + "/Repository";
    std::filesystem::create_directory(repository);
    ASSERT_TRUE(EdsRepository::Create(DYX_FromUtf8(repository.c_str()).c_str()));
    ASSERT_TRUE(myApp->RegisterTypes());
  }
  EdsCatalog* Catalog() { return View().myNetworkTab.myCatalog; }
  void Import(const char* name) { ASSERT_TRUE(gEdsRepository->ImportEds(DYX_FromUtf8(SimulatorEds(name).c_str()).c_str())); }
  std::vector<std::string> Paths(EdsCatalog* catalog) {
    std::vector<std::string> paths;
    CollectPaths(catalog->Root(), "", &paths);
    return paths;
  }
  std::string EntryPath(const EdsFile* eds, bool hideProfiles) {
    std::string label = DYX_ToUtf8(eds->myProductName.Text()) + " (V" +
                        DYX_ToUtf8(CatalogVersionText(eds->myFileVersion).c_str()) + ", Rev. " +
                        DYX_ToUtf8(CatalogVersionText(eds->myIdentity.myFirmwareRevision).c_str()) + ")";
    std::string vendor = DYX_ToUtf8(eds->myVendorName.Text());
    if (hideProfiles) return vendor + "/" + label;
    return vendor + "/" + DYX_ToUtf8(CatalogProfileName(eds->myDeviceProfile).c_str()) + "/" + label;
  }
  // The repository's first description used by a node of the project at id 3.
  CanOpenDevice* AddNodeWith(EdsFile* eds, uint32_t nodeId) {
    CanOpenDevice* device = myApp->myProject.AddNode(&myApp->myConfigHost, eds, nodeId, nullptr);
    EXPECT_NE(device, nullptr);
    return device;
  }
  // The node is the diagram's only selected node, and the page shows it.
  void ExpectAloneSelectedWithItsPage(CanOpenDevice* node) {
    for (int32_t i = 0; i < myApp->myProject.myNodes.Count(); ++i)
      EXPECT_EQ(myApp->myProject.myNodes[i]->mySelectedFlag, myApp->myProject.myNodes[i] == node) << i;
    NetworkTab& tab = View().myNetworkTab;
    EXPECT_EQ(tab.myCurrentDevice, node);
    ASSERT_NE(tab.myGrid, nullptr);
    EXPECT_GT(tab.myGrid->myGroups.Count(), 0);
  }
  // A point on the item's text, in the tree's client coordinates.
  POINT ItemCentre(EdsCatalog* catalog, int value) {
    GOW_TreeItem* item = catalog->Root()->FindByValue(value);
    EXPECT_NE(item, nullptr);
    RECT rect{};
    HTREEITEM handle = item ? item->myHandle : nullptr;
    static_assert(sizeof handle <= sizeof rect);
    std::memcpy(static_cast<void*>(&rect), &handle, sizeof handle);  // the message reads the item from it
    SendMessage(catalog->myWindow, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    return POINT{rect.left + 8, (rect.top + rect.bottom) / 2};
  }
};

TEST_F(EdsCatalogTest, DescriptionsHangUnderTheirRootVendorAndProfile) {
  Import("DigitalIO.eds");
  Import("Drive.eds");
  EdsFile* io = gEdsRepository->myEdsFiles[0];
  AddNodeWith(io, 3);
  View().RefreshCurrentTab(true);
  std::string project = DYX_ToUtf8(DYX_GetText("LOC_EDS_ROOT_PROJECT"));
  std::string repository = DYX_ToUtf8(DYX_GetText("LOC_EDS_ROOT_REPOSITORY"));
  std::vector<std::string> expected = {project + "/" + EntryPath(io, false)};
  for (EdsFile* eds : gEdsRepository->myEdsFiles) expected.push_back(repository + "/" + EntryPath(eds, false));
  std::vector<std::string> paths = Paths(Catalog());
  std::sort(expected.begin() + 1, expected.end());
  std::sort(paths.begin() + 1, paths.end());
  EXPECT_EQ(paths, expected);

  // The selected node's description is selected under the project root.
  myApp->myProject.myNodes[0]->mySelectedFlag = true;
  View().RefreshCurrentTab(true);
  Tick();
  EXPECT_EQ(Catalog()->GetSelectedEds(), io);
  EXPECT_EQ(Catalog()->mySelected->myValue, int(CatalogEntryValue(0, false)));
  // A description no node uses has no project entry: nothing is selected.
  Catalog()->SelectEdsFile(gEdsRepository->myEdsFiles[1]);
  Tick();
  EXPECT_EQ(Catalog()->GetSelectedEds(), nullptr);

  myApp->myVeluntSettings.myShowCiaProfiles = HideEdsProfile;
  Catalog()->Rebuild(false);
  paths = Paths(Catalog());
  EXPECT_EQ(paths[0], project + "/" + EntryPath(io, true));
}

TEST_F(EdsCatalogTest, AnEntryDraggedOntoTheDiagramAddsANodeThroughTheChangePath) {
  Import("DigitalIO.eds");
  AddNodeWith(gEdsRepository->myEdsFiles[0], 1);
  View().RefreshCurrentTab(true);
  EdsCatalog* catalog = Catalog();
  uint32_t snapshots = myApp->myUndo.myCount;
  // The user presses on the repository entry and lets go over the diagram's middle.
  POINT from = ItemCentre(catalog, int(CatalogEntryValue(0, true)));
  RECT target;
  GetWindowRect(View().myNetworkTab.myNetworkWindow->myWindow, &target);
  POINT to{(target.left + target.right) / 2, (target.top + target.bottom) / 2};
  ScreenToClient(catalog->myWindow, &to);
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, from.x, from.y);
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_DOWN, from.x, from.y);
  Tick();
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, (from.x + to.x) / 2, from.y);
  Tick();
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, to.x, to.y);
  Tick();
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_UP, to.x, to.y);
  Tick();
  ASSERT_EQ(myApp->myProject.myNodes.Count(), 2);
  ExpectAloneSelectedWithItsPage(myApp->myProject.myNodes[1]);
  EXPECT_EQ(myApp->myProject.myNodes[1]->myNodeId, 2u);  // the lowest free id
  EXPECT_EQ(myApp->myProject.myNodes[1]->myEds, gEdsRepository->myEdsFiles[0]);
  EXPECT_FALSE(myApp->myProblemListValid.load());
  EXPECT_EQ(myApp->myUndo.myCount, snapshots + 1);

  // Let go outside the diagram: nothing happens.
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_DOWN, from.x, from.y);
  Tick();
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, from.x, from.y + 40);
  Tick();
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_UP, from.x, from.y + 40);
  Tick();
  EXPECT_EQ(myApp->myProject.myNodes.Count(), 2);
}

TEST_F(EdsCatalogTest, ANodeAddedFromTheMenuIsSelectedAloneAndShowsItsPage) {
  Import("DigitalIO.eds");
  CanOpenDevice* first = AddNodeWith(gEdsRepository->myEdsFiles[0], 1);
  first->mySelectedFlag = true;
  View().RefreshCurrentTab(true);
  Tick();
  ASSERT_EQ(View().myNetworkTab.myCurrentDevice, first);
  EdsCatalog* catalog = Catalog();
  POINT entry = ItemCentre(catalog, int(CatalogEntryValue(0, true)));
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, entry.x, entry.y);
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_DOWN, entry.x, entry.y);
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_UP, entry.x, entry.y);
  Tick();
  ASSERT_EQ(catalog->GetSelectedEds(), gEdsRepository->myEdsFiles[0]);
  // The menu's "Add node" (command 0, which a scripted menu cannot choose) as the catalog
  // publishes it for one tick.
  catalog->myContextCommand = 0;
  RIV_View::Tick(&View());
  catalog->myContextCommand = -1;
  ASSERT_EQ(myApp->myProject.myNodes.Count(), 2);
  ExpectAloneSelectedWithItsPage(myApp->myProject.myNodes[1]);
}

TEST_F(EdsCatalogTest, AnEntryDroppedOnANodeGivesItThatDescriptionOnce) {
  Import("DigitalIO.eds");
  Import("Drive.eds");
  EdsFile* io = gEdsRepository->myEdsFiles[0];
  EdsFile* drive = gEdsRepository->myEdsFiles[1];
  CanOpenDevice* node = AddNodeWith(io, 4);
  ASSERT_TRUE(myApp->PushUndoSnapshot(true));
  View().RefreshCurrentTab(true);
  FakeDiagram diagram;
  diagram.myComponent = View().myNetworkTab.myNetworkWindow;
  diagram.myDevice = node;
  Catalog()->myDropTarget = &diagram;
  uint32_t snapshots = myApp->myUndo.myCount;
  EXPECT_TRUE(Catalog()->DropDescription(io, 5, 5));  // it has it already
  EXPECT_EQ(myApp->myUndo.myCount, snapshots);
  EXPECT_TRUE(Catalog()->DropDescription(drive, 5, 5));
  EXPECT_EQ(node->myEds, drive);
  EXPECT_EQ(myApp->myUndo.myCount, snapshots + 1);
  diagram.myOnText = true;
  EXPECT_FALSE(Catalog()->DropDescription(io, 5, 5));
  EXPECT_EQ(node->myEds, drive);
  EXPECT_EQ(myApp->myProject.myNodes.Count(), 1);
  // Undo brings the first description back.
  ASSERT_TRUE(myApp->Undo());
  ASSERT_EQ(myApp->myProject.myNodes.Count(), 1);
  EXPECT_EQ(myApp->myProject.myNodes[0]->myEds->myIdentity.myProductCode, io->myIdentity.myProductCode);
}

TEST_F(EdsCatalogTest, AFolderDroppedOnTheRepositoryCatalogImportsItsEdsFilesRecursively) {
  std::string drop = myFolder + "/drop";
  std::filesystem::create_directories(drop + "/sub/deeper");
  std::filesystem::copy_file(SimulatorEds("DigitalIO.eds"), drop + "/sub/DigitalIO.EDS");
  std::filesystem::copy_file(SimulatorEds("Drive.eds"), drop + "/sub/deeper/drive.Eds");
  std::filesystem::copy_file(SimulatorEds("Manager.eds"), drop + "/notes.txt");
  EdsCatalog* catalog = EdsCatalog::Create(true, myApp.get(), View().myContentParent, 0);
  ASSERT_NE(catalog, nullptr);
  std::u16string name = DYX_FromUtf8(drop.c_str());
  const char16_t* names[1] = {name.c_str()};
  PLT_TestDesktopDrop(catalog->myWindow, names, 1, 5, 5);
  Tick();
  ASSERT_EQ(gEdsRepository->myEdsFiles.Count(), 2);
  EXPECT_EQ(Paths(catalog).size(), 2u);
  // A single file dropped is imported as it is; one already there stays once.
  std::u16string file = DYX_FromUtf8(SimulatorEds("Manager.eds").c_str());
  std::u16string again = DYX_FromUtf8((drop + "/sub/DigitalIO.EDS").c_str());
  const char16_t* files[2] = {file.c_str(), again.c_str()};
  PLT_TestDesktopDrop(catalog->myWindow, files, 2, 5, 5);
  Tick();
  EXPECT_EQ(gEdsRepository->myEdsFiles.Count(), 3);
  EXPECT_EQ(Paths(catalog).size(), 3u);
  // A named pipe dropped is refused at once, and the log says why.
  std::string pipe = drop + "/pipe.eds";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::u16string pipeName = DYX_FromUtf8(pipe.c_str());
  const char16_t* pipes[1] = {pipeName.c_str()};
  PLT_TestDesktopDrop(catalog->myWindow, pipes, 1, 5, 5);
  Tick();
  EXPECT_EQ(gEdsRepository->myEdsFiles.Count(), 3);
  bool said = false;
  for (int row = 0; row < LogRows(); ++row) said = said || LogLine(row).find(pipeName + u": not a regular file)") != std::u16string::npos;
  EXPECT_TRUE(said);
  delete catalog;
}

TEST_F(EdsCatalogTest, AnEntryBeingDraggedShowsNoTooltipOverTheOtherEntries) {
  Import("DigitalIO.eds");
  Import("Drive.eds");
  View().RefreshCurrentTab(true);
  EdsCatalog* catalog = Catalog();
  POINT from = ItemCentre(catalog, int(CatalogEntryValue(0, true)));
  POINT over = ItemCentre(catalog, int(CatalogEntryValue(1, true)));
  EXPECT_EQ(catalog->GetIdAt(over.x, over.y, GOW_TIP_TOOLTIP), CatalogEntryValue(1, true) + 1);
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, from.x, from.y);
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_DOWN, from.x, from.y);
  Tick();
  PLT_TestMouse(catalog->myWindow, PLT_TEST_MOVE, over.x, over.y);
  Tick();
  ASSERT_EQ(catalog->myDragState, 2);
  EXPECT_EQ(catalog->GetIdAt(over.x, over.y, GOW_TIP_TOOLTIP), 0u);
  char16_t text[1024];
  EXPECT_FALSE(catalog->GetTooltipText(1, text));
  PLT_TestMouse(catalog->myWindow, PLT_TEST_LEFT_UP, from.x, from.y);
  Tick();
  EXPECT_EQ(catalog->GetIdAt(over.x, over.y, GOW_TIP_TOOLTIP), CatalogEntryValue(1, true) + 1);
}
