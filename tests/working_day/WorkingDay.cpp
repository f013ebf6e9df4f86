// WorkingDay: the program of the working day run in process, its loop pass by pass, the
// user's input queued on the window system and the dialogs answered from a script.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/RIV_Entry.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_TestImage.h"
#include "platform/PLT_TreeView.h"
#include "platform/PLT_Window.h"
#include "tests/support/WaitFor.h"
#include "views/ViewsApplication.h"

namespace fs = std::filesystem;

namespace {

// The longest wait of one pass for input, in place of the main loop's 50 ms timer.
constexpr DWORD kPassWaitMs = 5;

// The program's per-user sub-folder under each special folder.
constexpr const char* kUserSubFolder = "/Tarvo/ZEK CANopen";

// The simulator's network of the day: the manager module, two digital I/O modules and two
// drives. Node 5 is the one the project does not know until the scan finds it.
constexpr const char* kNetwork =
    "; The simulated network of the working day.\n"
    "[Module]\nNodeId=1\n\n"
    "[Node 1]\nEDS=Manager.eds\n\n"
    "[Node 2]\nEDS=DigitalIO.eds\nSerialNumber=0x00001002\n\n"
    "[Node 3]\nEDS=Drive.eds\nSerialNumber=0x00001003\n\n"
    "[Node 4]\nEDS=DigitalIO.eds\nSerialNumber=0x00001004\n\n"
    "[Node 5]\nEDS=Drive.eds\nSerialNumber=0x00001005\n";

// What the program asked the desktop to open, in order.
std::vector<std::string> theShellOpens;

bool RecordShellOpen(const char16_t* target) {
  theShellOpens.push_back(DYX_ToUtf8(target));
  return true;
}

std::string MakeFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  return path;
}

}  // namespace

WorkingDay::WorkingDay() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/working-day-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "no temporary root under " << pattern;
    return;
  }
  myRoot = pattern;
  setenv("HOME", MakeFolder(Path("home")).c_str(), 1);
  setenv("XDG_CONFIG_HOME", MakeFolder(Path("config")).c_str(), 1);
  setenv("XDG_DATA_HOME", MakeFolder(Path("data")).c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", MakeFolder(Path("documents")).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", MakeFolder(Path("run")).c_str(), 1);
  setenv("XDG_CACHE_HOME", MakeFolder(Path("cache")).c_str(), 1);

  // The simulator's network beside its descriptions; the plug-in reads ZEK_SIM_NETWORK first.
  MakeFolder(Path("sim"));
  for (const char* name : {"Manager.eds", "DigitalIO.eds", "Drive.eds"})
    fs::copy_file(std::string(ZEK_SOURCE_DIR "/data/Simulator/") + name, Path("sim/") + name);
  std::ofstream(Path("sim/Network.ini")) << kNetwork;
  setenv("ZEK_SIM_NETWORK", Path("sim/Network.ini").c_str(), 1);

  // The program folder is the build's: Languages/, CiA/, ObjectExportOrder.txt, Connections/.
  RIV_SetProgramFolder(ZEK_BIN_DIR);
  PLT_SetDialogScripting(true);
  DYX_SetShellOpenHook(RecordShellOpen);
  theShellOpens.clear();
  PLT_TakeMessageBoxRecords();
  PLT_TakeFileDialogRecords();
  DYX_SetLastError(0);
}

WorkingDay::~WorkingDay() {
  Finish();
  PLT_SetDialogScripting(false);
  DYX_SetShellOpenHook(nullptr);
  unsetenv("ZEK_SIM_NETWORK");
  RIV_SetProgramFolder(nullptr);
  if (myRoot.empty() || getenv("ZEK_DAY_KEEP")) return;
  std::error_code ignored;
  fs::remove_all(myRoot, ignored);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string WorkingDay::Path(const std::string& name) const { return myRoot + "/" + name; }
std::string WorkingDay::ConfigFolder() const { return Path("config") + kUserSubFolder; }
std::string WorkingDay::DataFolder() const { return Path("data") + kUserSubFolder; }
std::string WorkingDay::DocumentsFolder() const { return Path("documents") + kUserSubFolder; }
std::string WorkingDay::RuntimeFolder() const { return Path("run"); }

int WorkingDay::Start() {
  // The program's entry, up to its loop.
  if (!RIV_AcquireInstanceGuard()) return -2;
  RIV_ApplicationHost::SetApplicationFactory(ViewsApplication::Create);
  myStarted = true;
  int started = InitApplication("");
  if (started != 1) myQuit = true;
  return started;
}

void WorkingDay::Finish() {
  if (!myStarted || myFinished) return;
  myFinished = true;
  // After the loop: the settings written, then the shut-down (as the program's entry). A day
  // that stopped early ends the program the same way.
  if (gApplication) gApplication->SaveSettings();
  ShutdownApplication();
  // The main window goes with the process in the real program; here it goes now, its view
  // forgotten first, and the loop's last messages with it.
  if (HWND window = gMainWindow) {
    SetWindowLongPtr(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    gMainWindow = nullptr;
  }
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PLT_ProcessPending();
}

ViewsApplication& WorkingDay::App() { return *static_cast<ViewsApplication*>(gApplication); }
MainView& WorkingDay::Main() { return App().myMain; }
HWND WorkingDay::MainWindow() const { return gMainWindow; }
HWND WorkingDay::FrameOf(RIV_View& view) { return gApplication ? gApplication->FrameWindowOf(&view) : nullptr; }

void WorkingDay::Pass(int count) {
  for (int i = 0; i < count && Running(); ++i) {
    // The loop's wait, for input or the timer; the timer is shortened to kPassWaitMs so that
    // a day of a few thousand passes takes seconds, while workers and the window system get
    // their time as they do in the program.
    bool input = MsgWaitForMultipleObjects(0, nullptr, FALSE, kPassWaitMs, QS_ALLINPUT) == WAIT_OBJECT_0;
    int code = 0;
    bool ticked = false;
    if (DYX_RunMessageLoopPass(input, &code, &ticked)) {
      myQuit = true;
      myQuitCode = code;
      return;
    }
    // Only painting was handled: the tick follows when the timer fires.
    if (!ticked && DYX_RunMessageLoopPass(false, &code, &ticked)) {
      myQuit = true;
      myQuitCode = code;
      return;
    }
  }
}

bool WorkingDay::PassUntil(const std::function<bool()>& done, int maxPasses) {
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  for (int i = 0; maxPasses > 0 ? i < maxPasses : std::chrono::steady_clock::now() < until; ++i) {
    if (done()) return true;
    if (!Running()) return false;
    Pass();
  }
  return done();
}

void WorkingDay::Click(HWND window, POINT client, bool right) {
  PLT_TestMouse(window, PLT_TEST_MOVE, client.x, client.y);
  PLT_TestMouse(window, right ? PLT_TEST_RIGHT_DOWN : PLT_TEST_LEFT_DOWN, client.x, client.y);
  PLT_TestMouse(window, right ? PLT_TEST_RIGHT_UP : PLT_TEST_LEFT_UP, client.x, client.y);
  Pass();
}

void WorkingDay::DoubleClick(HWND window, POINT client) {
  PLT_TestMouse(window, PLT_TEST_MOVE, client.x, client.y);
  PLT_TestMouse(window, PLT_TEST_LEFT_DOWN, client.x, client.y);
  PLT_TestMouse(window, PLT_TEST_LEFT_UP, client.x, client.y);
  PLT_TestMouse(window, PLT_TEST_LEFT_DOUBLE, client.x, client.y);
  PLT_TestMouse(window, PLT_TEST_LEFT_UP, client.x, client.y);
  Pass();
}

void WorkingDay::Drag(HWND from, POINT a, HWND to, POINT b) {
  // The way is taken on the screen: a window dragged along (a splitter bar) moves under
  // the pointer, so each point is turned into its window's coordinates when it is reached.
  POINT sa = a, sb = b;
  ClientToScreen(from, &sa);
  ClientToScreen(to, &sb);
  PLT_TestMouse(from, PLT_TEST_MOVE, a.x, a.y);
  PLT_TestMouse(from, PLT_TEST_LEFT_DOWN, a.x, a.y);
  Pass();
  // A few steps on the way, so that the drag starts before the pointer arrives.
  for (int step = 1; step <= 4; ++step) {
    HWND window = step == 4 ? to : from;
    POINT p{sa.x + (sb.x - sa.x) * step / 4, sa.y + (sb.y - sa.y) * step / 4};
    ScreenToClient(window, &p);
    PLT_TestMouse(window, PLT_TEST_MOVE, p.x, p.y);
    Pass();
  }
  POINT end = sb;
  ScreenToClient(to, &end);
  PLT_TestMouse(to, PLT_TEST_LEFT_UP, end.x, end.y);
  Pass();
}

void WorkingDay::Type(std::u16string_view text) {
  for (char16_t c : text) {
    char16_t typed[2] = {c, 0};
    int vk = (c >= u'a' && c <= u'z') ? int(c - u'a' + 'A') : int(c);
    PLT_TestKey(vk, true, typed);
    PLT_TestKey(vk, false);
  }
  Pass();
}

void WorkingDay::Key(UINT vk, bool ctrl, bool shift) {
  if (ctrl) PLT_TestKey(VK_CONTROL, true);
  if (shift) PLT_TestKey(VK_SHIFT, true);
  PLT_TestKey(int(vk), true);
  PLT_TestKey(int(vk), false);
  if (shift) PLT_TestKey(VK_SHIFT, false);
  if (ctrl) PLT_TestKey(VK_CONTROL, false);
  Pass();
}

void WorkingDay::DropFiles(HWND window, const std::vector<std::string>& paths, POINT client) {
  std::vector<std::u16string> names;
  for (const std::string& path : paths) names.push_back(DYX_FromUtf8(path.c_str()));
  std::vector<const char16_t*> pointers;
  for (const std::u16string& name : names) pointers.push_back(name.c_str());
  PLT_TestDesktopDrop(window, pointers.data(), int(pointers.size()), client.x, client.y);
  Pass();
}

void WorkingDay::Command(UINT id) {
  PostMessage(gMainWindow, WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
  Pass();
}

void WorkingDay::OpenViewCommand(RIV_View& view) { Command(UINT(ShellCommandOpenView + view.myId)); }

POINT WorkingDay::ToolbarButtonPoint(GOW_Toolbar* toolbar, int id) {
  GOW_ToolbarButton* button = toolbar ? toolbar->FindButton(id) : nullptr;
  EXPECT_NE(button, nullptr) << "no toolbar button " << id;
  if (!button) return POINT{-1, -1};
  return POINT{button->myX + button->myWidth / 2, button->myY + button->myHeight / 2};
}

POINT WorkingDay::TreeItemPoint(GOW_Tree* tree, GOW_TreeItem* item) {
  EXPECT_TRUE(tree && item && item->myHandle) << "no tree item to point at";
  if (!tree || !item || !item->myHandle) return POINT{-1, -1};
  // The control reads the item from the rectangle it fills.
  RECT rect{};
  HTREEITEM handle = item->myHandle;
  static_assert(sizeof handle <= sizeof rect);
  std::memcpy(static_cast<void*>(&rect), &handle, sizeof handle);
  EXPECT_TRUE(SendMessage(tree->myWindow, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
  return POINT{rect.left + 8, (rect.top + rect.bottom) / 2};
}

POINT WorkingDay::TreeItemPoint(GOW_Tree* tree, int value) {
  return TreeItemPoint(tree, tree ? tree->Root()->FindByValue(value) : nullptr);
}

void WorkingDay::AnswerFileDialog(const std::string& path) { AnswerFileDialog(std::vector<std::string>{path}); }

void WorkingDay::AnswerFileDialog(const std::vector<std::string>& paths) {
  std::vector<std::u16string> answer;
  for (const std::string& path : paths) answer.push_back(DYX_FromUtf8(path.c_str()));
  PLT_ScriptFileDialogAnswer(answer);
}

void WorkingDay::AnswerMessageBox(int button) { PLT_ScriptMessageBoxAnswer(button); }

std::vector<std::string> WorkingDay::TakeMessageBoxes() {
  std::vector<std::string> boxes;
  for (const PLT_MessageBoxRecord& box : PLT_TakeMessageBoxRecords())
    boxes.push_back(DYX_ToUtf8(box.text.c_str()) + "|" + DYX_ToUtf8(box.caption.c_str()) + "|" +
                    std::to_string(box.type));
  return boxes;
}

std::vector<std::string> WorkingDay::TakeShellOpens() { return std::exchange(theShellOpens, {}); }

uint32_t WorkingDay::ProjectChecksum() { return App().ComputeConfigChecksum(); }

void WorkingDay::Screenshot(const std::string& name, RIV_View* view) {
  const char* folder = getenv("ZEK_DAY_SCREENS");
  if (!folder || !*folder || !Running()) return;
  HWND window = view ? FrameOf(*view) : gMainWindow;
  if (!window) {
    ADD_FAILURE() << "no window to take as " << name;
    return;
  }
  Pass();
  PLT_ProcessPending();
  fs::create_directories(folder);
  HBITMAP shot = PLT_TestCaptureWindow(window);
  std::string path = std::string(folder) + "/" + name + ".png";
  EXPECT_TRUE(shot && PLT_TestSaveBitmapPng(shot, DYX_FromUtf8(path.c_str()).c_str())) << path;
  if (shot) DeleteObject(shot);
}
