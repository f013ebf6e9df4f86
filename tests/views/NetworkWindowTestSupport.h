// NetworkWindowTestSupport: the application with views that lay the network window out
// again whenever the application refreshes its tab, a frame with the window in it, and
// input driven through the window system's queue as a user gives it. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canopen/Application.h"
#include "canopen/ApplicationViews.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "app/RIV_LocString.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Menu.h"
#include "tests/canopen/ShellStubApplication.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/TestTexts.h"
#include "tests/views/UserFolders.h"
#include "views/NetworkWindow.h"

// The views as the network tab will serve them: a refresh lays the window out again.
class NetworkTestViews : public ApplicationViews {
 public:
  void AddLogMessage(const char16_t* line) override { myLog.emplace_back(line); }
  void RefreshCurrentTab(bool) override {
    ++myRefreshes;
    if (myWindow) myWindow->Layout(true);
  }
  void RefillObjectAccessTree() override {}
  void RefreshCatalog() override {}
  void OnOnlineStateChanged() override {}
  void RepaintNetwork() override {
    if (myWindow) myWindow->Layout(false);
  }
  void SetProgress(const char16_t*, int32_t, bool) override {}

  NetworkWindow* myWindow = nullptr;
  std::vector<std::u16string> myLog;
  int myRefreshes = 0;
};

class NetworkTestApplication : public ShellStubApplication {
 public:
  NetworkTestApplication() { myViews = &myTestViews; }
  NetworkTestViews myTestViews;
};

// The toolkit, a frame of 900 x 600 with a dialog, the application with the English table,
// and the network window filling the dialog.
class NetworkWindowFixture : public testing::Test {
 public:  // the tables of cases reach the fixture through a pointer
  void SetUp() override {
    DYX_SetLastError(0);
    myFolder = MakeTestUserFolders("views-netwin");
    ASSERT_FALSE(myFolder.empty());
    DYX_SetBaseDirectory(ZEK_BIN_DIR);  // the export order table lies beside the program
    ASSERT_TRUE(DYX_Localization::Create());
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    // The error tables' texts point into the table: into this one from now on.
    RIV_LocString::RefreshAll();
    ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    PLT_SetDialogScripting(true);
    PLT_TakeMessageBoxRecords();
    PLT_TakePopupMenuRecords();
    ASSERT_TRUE(GOW_System::Initialize());
    myFrame = MakeTestFrame(u"Network", 900, 600);
    myDialog = new GOW_Dialog();
    ASSERT_TRUE(myDialog->InitWindow(myFrame));
    myApp = std::make_unique<NetworkTestApplication>();
    ASSERT_TRUE(myApp->RegisterTypes());
    ASSERT_TRUE(myApp->LoadErrorTables());
    myOwner.myApplication = myApp.get();
  }
  void TearDown() override {
    myApp->myTestViews.myWindow = nullptr;
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    PumpMessages();
    myApp->myProject.Clear(false);
    myApp.reset();
    DYX_ReflectionRegistry::Destroy();
    PLT_SetDialogScripting(false);
    PLT_TakeMessageBoxRecords();
    PLT_TakePopupMenuRecords();
    FreeTestTexts();
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }

  // The window over the dialog, shown, after the project is filled.
  void Open() {
    myWindow = NetworkWindow::Create(myDialog, &myOwner, 0, 0, 880, 560);
    ASSERT_NE(myWindow, nullptr);
    myApp->myTestViews.myWindow = myWindow;
    myDialog->Show();
    Tick();
  }
  void Tick() {
    PumpMessages();
    GOW_System::ProcessInput();  // the dialog's components tick in it
  }
  // The simulator's digital I/O description, owned by the project.
  EdsFile* DigitalIo() {
    std::string path = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/DigitalIO.eds";
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    EXPECT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    if (eds) {
      EXPECT_TRUE(myApp->myProject.AdoptOutsideEds(eds));
    }
    return eds;
  }
  ConfigGroup* AddGroup(const char16_t* name) {
    auto* group = new ConfigGroup();
    group->myName.Assign(name);
    EXPECT_TRUE(myApp->myProject.myGroups.Append(group));
    return group;
  }
  CanOpenDevice* AddDevice(EdsFile* eds, uint32_t id, ConfigGroup* group) {
    CanOpenDevice* device = myApp->myProject.AddNode(nullptr, eds, id, group);
    EXPECT_NE(device, nullptr) << id;
    return device;
  }

  // The first item of a kind (for a device or node id: of that node; for a group line: of
  // that group), -1 none.
  int Find(int type, uint32_t nodeId = 0, int group = -1) const {
    const std::vector<NetworkItem>& items = myWindow->Items();
    for (size_t i = 0; i < items.size(); ++i) {
      const NetworkItem& item = items[i];
      if (item.myType != type) continue;
      if (nodeId && (!item.myDevice || item.myDevice->myNodeId != nodeId)) continue;
      if (group >= 0 && item.myGroupIndex != group) continue;
      return int(i);
    }
    return -1;
  }
  int FindNodeIdText(uint32_t nodeId) const {
    const std::vector<NetworkItem>& items = myWindow->Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].myNodeIdText && items[i].myDevice->myNodeId == nodeId) return int(i);
    return -1;
  }
  // The centre of an item in client coordinates.
  POINT Centre(int item) const {
    const NetworkItem& it = myWindow->Items()[size_t(item)];
    return POINT{(it.myLeft + it.myRight) / 2 - myWindow->myScrollX, (it.myTop + it.myBottom) / 2 - myWindow->myScrollY};
  }
  void Press(POINT p, bool right = false) {
    PLT_TestMouse(myWindow->myWindow, PLT_TEST_MOVE, p.x, p.y);
    PLT_TestMouse(myWindow->myWindow, right ? PLT_TEST_RIGHT_DOWN : PLT_TEST_LEFT_DOWN, p.x, p.y);
  }
  void Release(POINT p, bool right = false) {
    PLT_TestMouse(myWindow->myWindow, right ? PLT_TEST_RIGHT_UP : PLT_TEST_LEFT_UP, p.x, p.y);
  }
  void Click(POINT p, bool right = false, bool control = false) {
    if (control) PLT_TestKey(VK_CONTROL, true);
    Press(p, right);
    Release(p, right);
    Tick();
    if (control) {
      PLT_TestKey(VK_CONTROL, false);
      Tick();
    }
  }
  void Key(int vk) {
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
    Tick();
  }
  std::vector<uint32_t> Selected() const {
    std::vector<uint32_t> ids;
    const CanOpenConfig& project = myApp->myProject;
    for (int32_t i = 0; i < project.myNodes.Count(); ++i)
      if (project.myNodes[i]->mySelectedFlag) ids.push_back(project.myNodes[i]->myNodeId);
    return ids;
  }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < myApp->myProject.myNodes.Count(); ++i) ids.push_back(myApp->myProject.myNodes[i]->myNodeId);
    return ids;
  }
  uint32_t Snapshots() const { return myApp->myUndo.myPosition; }

  std::string myFolder;
  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
  std::unique_ptr<NetworkTestApplication> myApp;
  NetworkWindowOwner myOwner;
  NetworkWindow* myWindow = nullptr;
};
