// The start of the day: the program starts as its entry starts it, on a machine where it has
// never run: it takes the first instance name, loads the English texts, lists the plug-ins
// and loads the simulator as its connection, reads its (missing) settings, and shows its main
// window at the default size on the network tab, with an empty, unchanged project, offline.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "app/RIV_Entry.h"
#include "app/RIV_Language.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_ConnectionHost.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Mutex.h"
#include "platform/PLT_Placement.h"
#include "platform/PLT_Window.h"
#include "views/ViewsApplication.h"

namespace fs = std::filesystem;

void StepStart(WorkingDay& day) {
  ASSERT_FALSE(fs::exists(day.ConfigFolder() + "/settings.dat")) << "the day starts without settings";
  ASSERT_EQ(day.Start(), 1) << "the program did not start";
  day.Pass(3);
  ASSERT_TRUE(day.Running());
  EXPECT_TRUE(day.TakeMessageBoxes().empty());

  // The instance guard holds the first name, "ZEK CANopen_7", as a lock in the runtime folder.
  EXPECT_TRUE(fs::exists(day.RuntimeFolder() + "/ZEK CANopen_7.lock"));
  HANDLE again = CreateMutex(nullptr, FALSE, "ZEK CANopen_7");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the instance guard is not held";
  if (again) CloseHandle(again);

  // The language list from the shipped tables, English loaded.
  ASSERT_NE(gLanguageList, nullptr);
  ASSERT_NE(gLanguageList->myDefault, nullptr);
  EXPECT_EQ(gLanguageList->myDefault->myLcid, 1033u);
  EXPECT_EQ(DYX_ToUtf8(DYX_GetText("LOC_MAINVIEW_TAB_NETWORK")), "Network");

  // The simulator is the one plug-in found, loaded and chosen.
  ViewsApplication& app = day.App();
  ASSERT_EQ(app.myConnections.Count(), 1);
  EXPECT_EQ(DYX_ToUtf8(app.myConnections[0]->myName), "Simulated manager module");
  EXPECT_STREQ(app.myConnections[0]->myId, "SIMULATOR");
  EXPECT_NE(app.myConnectionModule, nullptr) << "no connection plug-in loaded";
  TEM_ApplicationSettings* settings = app.ShellSettings();
  EXPECT_STREQ(settings->mySelectedConnectionId.myText, "SIMULATOR");
  EXPECT_FALSE(app.IsConnected());

  // No saved place: the main window has the default size (less what the screen cannot hold
  // with the window's frame), its title names the product.
  ASSERT_NE(day.MainWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(day.MainWindow()));
  RECT window{};
  GetWindowRect(day.MainWindow(), &window);
  RECT frame{};
  PLT_GetFrameMargins(day.MainWindow(), &frame);
  MONITORINFO monitor;
  ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(day.MainWindow(), MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  EXPECT_EQ(window.right - window.left, std::min<LONG>(800, work.right - work.left - frame.left - frame.right));
  EXPECT_EQ(window.bottom - window.top, std::min<LONG>(600, work.bottom - work.top - frame.top - frame.bottom));
  char16_t title[256] = {};
  GetWindowText(day.MainWindow(), title, 256);
  EXPECT_NE(std::u16string(title).find(TEM_ProductTitle), std::u16string::npos) << DYX_ToUtf8(title);

  // The main view on the network tab; the project empty and unchanged.
  ASSERT_NE(day.Main().myDialog, nullptr);
  EXPECT_EQ(day.Main().CurrentTab(), MainViewTabNetwork);
  ASSERT_NE(day.Main().myNetworkTab.myCatalog, nullptr);
  EXPECT_EQ(app.myProject.myNodes.Count(), 0);
  EXPECT_FALSE(app.HasUnsavedChanges());
  day.Screenshot("01-start");
}
