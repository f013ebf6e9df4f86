// ViewsBench: what each benchmark of the views sets up for itself and tears down at its end,
// so that nothing of one (texts, the reflection registry, the toolkit, a window, a
// repository) reaches the next: a private folder for every XDG variable, the English texts,
// the reflection registry, the toolkit, and a shown frame window with a dialog filling it.
// The window system itself (Qt's application, on the offscreen platform) is started once:
// as in the program, it lives as long as the process. Header only.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/RIV_LocString.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

inline bool StartViewsBenchWindowSystem() {
  static int argc = 1;
  static char name[] = "views_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return PLT_Initialize(argc, argv);
}

inline LRESULT ViewsBenchFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The base of a views benchmark's own set-up. The derived set-up's members go first (the
// contents of the window), then this: the dialog and its frame, the toolkit, the registry,
// the texts, the folder: last made first.
class ViewsBench {
 public:
  ViewsBench() = default;
  ViewsBench(const ViewsBench&) = delete;
  ViewsBench& operator=(const ViewsBench&) = delete;
  virtual ~ViewsBench() {
    delete myDialog;
    if (myFrame) DestroyWindow(myFrame);
    PLT_ProcessPending();
    if (myToolkit) GOW_System::Shutdown();
    if (myRegistry) DYX_ReflectionRegistry::Destroy();
    if (myTexts) {
      DYX_Localization::Destroy();
      DYX_QuietScope quiet;
      RIV_LocString::RefreshAll();
    }
    std::error_code ignored;
    if (!myFolder.empty()) std::filesystem::remove_all(myFolder, ignored);
  }

  // The folder, the English texts, the registry when asked for, the toolkit, and with a
  // title a shown frame window of that size with its dialog; false when any failed.
  bool StartBase(const char16_t* title, int width, int height, bool registry = false) {
    char pattern[] = "/tmp/views-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    myFolder = pattern;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
      std::string folder = myFolder + "/" + variable;
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      setenv(variable, folder.c_str(), 1);
    }
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    if (!DYX_GlobalLocalization) {
      if (!DYX_Localization::Create()) return false;
      myTexts = true;
      std::string table = std::string(ZEK_BIN_DIR) + "/Languages/English.loc";
      if (!DYX_GlobalLocalization->LoadTable(table.c_str())) return false;
      RIV_LocString::RefreshAll();
    }
    if (registry) {
      if (!DYX_ReflectionRegistry::Create()) return false;
      myRegistry = true;
    }
    if (!StartViewsBenchWindowSystem()) return false;
    if (!gGuiSystem) {
      if (!GOW_System::Initialize()) return false;
      myToolkit = true;
    }
    if (!title) return true;
    WNDCLASSEX wc;
    wc.lpfnWndProc = ViewsBenchFrameProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    char16_t className[64];
    if (!PLT_RegisterClassNumbered(wc, u"VIEWS_BENCH_FRAME", className, 64)) return false;
    myFrame = CreateWindowEx(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                             nullptr, nullptr, nullptr);
    if (!myFrame) return false;
    myDialog = new GOW_Dialog();
    return myDialog->InitWindow(myFrame);
  }

  std::string myFolder;
  GOW_Dialog* myDialog = nullptr;
  HWND myFrame = nullptr;

 private:
  bool myTexts = false;
  bool myRegistry = false;
  bool myToolkit = false;
};

// One benchmark's own set-up of type B (derived from ViewsBench): made and started (B::Start)
// when the benchmark begins, torn down when it ends. Null, and the benchmark skipped with an
// error, when the set-up failed.
template <typename B>
class OwnBench {
 public:
  explicit OwnBench(benchmark::State& state) : myBench(std::make_unique<B>()) {
    if (myBench->Start()) return;
    myBench.reset();
    state.SkipWithError("the benchmark's set-up failed");
  }
  B* get() const { return myBench.get(); }

 private:
  std::unique_ptr<B> myBench;
};
