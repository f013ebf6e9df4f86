// ToolViewFixture: the application with its shell stubbed, a main window, an EDS repository
// and the XDG folders in a private temporary folder, for tests that open the tool views and
// drive them tick by tick as the host does.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_View.h"
#include "platform/PLT_Gdi.h"
#include "canopen/ApplicationViews.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "tests/canopen/ShellStubApplication.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/TestTexts.h"
#include "tests/views/UserFolders.h"

// The text of the small slave description the import tests start from.
inline std::string ExportSlaveText() {
  // A file that cannot be opened reads as an empty text, with no error raised here.
  std::ifstream in(std::string(ZEK_SOURCE_DIR) + "/tests/views/fixtures/export_slave.eds", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records the info log and what the application asks of its views.
class RecordingViews : public ApplicationViews {
 public:
  void AddLogMessage(const char16_t* line) override {
    // The lock covers myLog alone, so a test that reads the log while another thread may still add
    // to it must hold myLock too.
    std::lock_guard<std::mutex> lock(myLock);
    myLog.emplace_back(line);
  }
  void RefreshCurrentTab(bool full) override { myCalls.push_back(full ? "RefreshCurrentTab:1" : "RefreshCurrentTab:0"); }
  void RefillObjectAccessTree() override { myCalls.push_back("RefillObjectAccessTree"); }
  void RefreshCatalog() override {
    // The call is recorded before the hook runs, so a hook that looks at myCalls already finds it
    // there. The hook is optional, and calling an empty std::function would throw.
    myCalls.push_back("RefreshCatalog");
    if (myOnRefreshCatalog) myOnRefreshCatalog();
  }
  void OnOnlineStateChanged() override {}
  void RepaintNetwork() override {}
  void SetProgress(const char16_t*, int32_t, bool) override {}

  std::mutex myLock;
  std::vector<std::u16string> myLog;
  std::vector<std::string> myCalls;
  std::function<void()> myOnRefreshCatalog;  // the views the application reaches
};

class ToolTestApplication : public ShellStubApplication {
 public:
  // Members are constructed before this body runs, so myViews points at a live recorder that the
  // application itself owns.
  ToolTestApplication() { myViews = &myRecorder; }
  RecordingViews myRecorder;
};

// The main window's view: nothing inside.
class EmptyMainView : public RIV_View {
 public:
  explicit EmptyMainView(TEM_Application* application)
      : RIV_View("MainView", nullptr, nullptr, application, ViewTypeMain, 0, -1) {}
  bool CreateContents(GOW_Core*) override { return true; }
  void Update() override {}
};

inline LRESULT ToolViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The view is stored only after CreateWindowEx has returned, so messages sent during creation
  // find null here and get the default handling.
  auto* view = reinterpret_cast<RIV_View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProc(hwnd, message, wParam, lParam);
  // Returning 0 keeps DefWindowProc from destroying the window. A tool view's close is only queued
  // and takes effect when Tick processes the deferred commands; the main window ignores the
  // request.
  if (message == WM_CLOSE) {
    if (hwnd != view->myApplication->myMainWindow)
      view->myApplication->PostDeferredCommand(view->myId, DeferredCommandCloseView, true);
    return 0;
  }
  if (message == WM_SIZE && view->myDialog) GOW_Dialog::FitToParent(view->myDialog);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class ToolViewFixture : public testing::Test {
 protected:
  // Derived fixtures construct their views in MakeViews, before the types are registered.
  virtual void MakeViews() {}

  // A failed ASSERT leaves this method at once, but GoogleTest still calls TearDown, which
  // therefore has to cope with a half-built fixture.
  void SetUp() override {
    myFolder = MakeTestUserFolders("views-tool");
    ASSERT_FALSE(myFolder.empty());
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    DYX_SetLastError(0);
    // The table is global and may already exist. Only a fixture that created it sets myOwnTable,
    // and only that one frees it in TearDown.
    if (!DYX_GlobalLocalization) {
      ASSERT_TRUE(DYX_Localization::Create());
      myOwnTable = true;
    }
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    PointTextHandlesAtTables();
    ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    PLT_SetDialogScripting(true);
    // The window class outlives each test because TearDown does not unregister it, and registering
    // the same name twice fails. The flag is set only after success.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEX wc;
      wc.lpfnWndProc = ToolViewWindowProc;
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      wc.lpszClassName = TEM_ViewWindowClass;
      ASSERT_NE(RegisterClassEx(&wc), 0);
      registered = true;
    }
    ASSERT_TRUE(GOW_System::Initialize());
    myApp = std::make_unique<ToolTestApplication>();
    myMain = std::make_unique<EmptyMainView>(myApp.get());
    MakeViews();
    ASSERT_TRUE(myApp->RegisterTypes());
    ASSERT_TRUE(myApp->LoadErrorTables());
    myApp->myMainView = myMain.get();
    myApp->myMainWindow = CreateWindowEx(0, TEM_ViewWindowClass, TEM_ProductTitle, WS_OVERLAPPEDWINDOW, 40, 40, 900,
                                         700, nullptr, nullptr, nullptr, nullptr);
    // Set before ShowWindow so that the messages from showing already reach the main view.
    SetWindowLongPtr(myApp->myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(myMain.get()));
    ShowWindow(myApp->myMainWindow, SW_SHOW);
    ASSERT_TRUE(myApp->SetupMainView());
    myRepositoryFolder = myFolder + "/Repository";
    ASSERT_TRUE(EdsRepository::Create(DYX_FromUtf8(myRepositoryFolder.c_str()).c_str()));
  }

  void TearDown() override {
    // Null when SetUp stopped before creating the application; then there are no views or windows
    // to close.
    if (myApp) {
      // The loop reads myNext after CloseView, so it relies on a closed view staying in the list.
      // The main view is left out because its dialog and window are destroyed separately below.
      for (RIV_View* view = myApp->myFirstView; view; view = view->myNext)
        if (view != myMain.get() && view->IsOpen()) myApp->CloseView(view->myId);
      if (myMain->myDialog) RIV_View::DestroyDialog(myMain.get());
      DestroyWindow(myApp->myMainWindow);
      // Messages left over from the closing are handled while the views still exist, since the
      // window procedure dereferences the view pointer.
      PumpMessages();
    }
    // The hook may capture a view that DestroyViews is about to free, so it goes first.
    if (myApp) myApp->myRecorder.myOnRefreshCatalog = nullptr;
    DestroyViews();
    myMain.reset();
    myApp.reset();
    EdsRepository::Destroy();
    GOW_System::Shutdown();
    DYX_ReflectionRegistry::Destroy();
    PLT_SetDialogScripting(false);
    if (myOwnTable) FreeTestTexts();
    // With an error code, a folder that cannot be removed does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }
  virtual void DestroyViews() {}

  // One host tick for the open views.
  void Tick() {
    // A WM_CLOSE handled here only queues its command, so the view still gets its tick below and
    // is closed at the end of the same host tick.
    PumpMessages();
    GOW_System::ProcessInput();
    for (RIV_View* view = myApp->myFirstView; view; view = view->myNext)
      if (view->IsOpen()) RIV_View::Tick(view);
    myApp->ProcessDeferredCommands();
  }

  // The name may hold sub-folders: "vendor/io16.eds" first creates myFolder/vendor. The temporary
  // stream closes at the end of its statement, so the file is complete when the path is returned.
  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = myFolder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string myFolder;
  std::string myRepositoryFolder;
  bool myOwnTable = false;
  // Declared before myMain, so that even without TearDown's resets the main view is destroyed
  // before the application it was given.
  std::unique_ptr<ToolTestApplication> myApp;
  std::unique_ptr<EmptyMainView> myMain;
};
