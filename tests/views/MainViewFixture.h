// MainViewFixture: the program's application with its views on the offscreen platform, the
// main view open in a frame window of 900 x 700 (without the toolbar, which the tests do not
// need), its own temporary folders for every XDG variable, and the English texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_LocString.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/TestTexts.h"
#include "tests/views/UserFolders.h"
#include "views/ViewsApplication.h"

class MainViewFixture : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    myFolder = MakeTestUserFolders("views-main");
    ASSERT_FALSE(myFolder.empty());
    ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    if (!DYX_GlobalLocalization) {
      ASSERT_TRUE(DYX_Localization::Create());
    }
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    RIV_LocString::RefreshAll();
    ASSERT_TRUE(GOW_System::Initialize());
    myApp = std::make_unique<ViewsApplication>();
    ASSERT_TRUE(myApp->LoadErrorTables());
    myApp->myMainView = nullptr;  // no toolbar: the contents fill the dialog
    myFrame = MakeTestFrame(u"Main", 900, 700);
    ASSERT_TRUE(RIV_View::CreateDialog(&View(), myFrame));
    PumpMessages();
  }
  void TearDown() override {
    if (View().myDialog) {
      View().DestroyContents();
      RIV_View::DestroyDialog(&View());
    }
    myApp.reset();
    DestroyWindow(myFrame);
    PumpMessages();
    GOW_System::Shutdown();
    FreeTestTexts();
    DYX_ReflectionRegistry::Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }

  MainView& View() { return myApp->myMain; }
  // The input of the tick, then the main view's periodic work.
  void Tick() {
    PumpMessages();
    GOW_System::ProcessInput();
    if (View().myDialog) RIV_View::Tick(&View());
  }
  void ResizeFrame(int width, int height) {
    SetWindowPos(myFrame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    GOW_Dialog::FitToParent(nullptr);
    PumpMessages();
  }
  std::u16string LogLine(int row) { return View().myLogWindow->CellText(row, 0); }
  int LogRows() { return View().myLogWindow->GetRowCount(); }

  std::string myFolder;
  std::unique_ptr<ViewsApplication> myApp;
  HWND myFrame = nullptr;
};
