// WorkingDay: the driver of the working-day test. It runs the real program in this process
// on the window system of the test run (offscreen unless QT_QPA_PLATFORM names another):
// the instance guard, the application of the program's own factory, its start-up with an
// empty command line, its main window, and the passes of its main loop. The user's input
// arrives through the window system's input queue, file dialogs and message boxes answer
// from the platform's script, and every user folder lies in a fresh temporary root that
// goes with the driver.
//
// The steps of the day, one function each, in the order WorkingDay_test.cpp calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PLT_Types.h"

class GOW_Toolbar;
class GOW_Tree;
struct GOW_TreeItem;
class MainView;
class RIV_View;
class ViewsApplication;

class WorkingDay {
 public:
  // The temporary root with the user's folders (XDG_*, HOME), the simulator's network in
  // <root>/sim made the plug-in's network, dialog scripting on and the desktop's opener
  // recorded instead of started. Nothing runs yet.
  WorkingDay();
  // Ends a program still running (as after its loop), then removes the root (kept when
  // ZEK_DAY_KEEP is set, for a look at the files of a failed day).
  ~WorkingDay();
  WorkingDay(const WorkingDay&) = delete;
  WorkingDay& operator=(const WorkingDay&) = delete;

  // <root>/<name>.
  std::string Path(const std::string& name) const;
  // Where the program keeps its per-user files: settings.dat and the repository.
  std::string ConfigFolder() const;   // $XDG_CONFIG_HOME/Tarvo/ZEK CANopen
  std::string DataFolder() const;     // $XDG_DATA_HOME/Tarvo/ZEK CANopen
  std::string DocumentsFolder() const;  // $XDG_DOCUMENTS_DIR/Tarvo/ZEK CANopen
  std::string RuntimeFolder() const;  // $XDG_RUNTIME_DIR

  // ---- The program's run ----
  // The program starts as its entry starts it: the instance guard, the application factory
  // of the views, InitApplication with an empty command line (which creates the main
  // window). InitApplication's result: 1 running, 0 failed, -1 ended; -2 when the guard
  // found every name taken.
  int Start();
  bool Running() const { return myStarted && !myQuit; }
  // The main loop met WM_QUIT (the main view was closed); its code.
  bool Quit() const { return myQuit; }
  int QuitCode() const { return myQuitCode; }
  // What the program's entry does after its loop: the settings written, the application
  // shut down; then the main window, which the program leaves to the process, destroyed so
  // that nothing of the run outlives the test. Safe to call twice.
  void Finish();

  ViewsApplication& App();
  MainView& Main();
  HWND MainWindow() const;
  // The frame window of an open view, null when it is closed.
  HWND FrameOf(RIV_View& view);

  // Passes of the main loop: its wait for input (at most 5 ms here, in place of the 50 ms
  // timer), every queued message (posted, sent, the window system's input) handled, then the
  // host tick. A pass that meets WM_QUIT stops the passes.
  void Pass(int count = 1);
  // Passes until done() holds (checked before each pass); whether it holds. A wait for what
  // a worker or the clock brings gives up at the deadline however slowly the machine runs;
  // one for what the GUI thread's own passes bring, and may never bring, after maxPasses.
  bool PassUntil(const std::function<bool()>& done, int maxPasses = 0);

  // ---- Queued input, as the user's mouse and keyboard arrive; each is followed by a pass ----
  void Click(HWND window, POINT client, bool right = false);
  void DoubleClick(HWND window, POINT client);
  // Press at a in `from`, move to b in `to` (both client points as they are before the
  // press) and release there.
  void Drag(HWND from, POINT a, HWND to, POINT b);
  // Each character as a key press with its text, on the window with the keyboard focus.
  void Type(std::u16string_view text);
  void Key(UINT vk, bool ctrl = false, bool shift = false);
  // Files dropped from the desktop's file manager on a window at a client point.
  void DropFiles(HWND window, const std::vector<std::string>& paths, POINT client);
  // A menu or toolbar command as the main window receives it (WM_COMMAND), then a pass.
  void Command(UINT id);
  // The command of the Tools menu that opens the view.
  void OpenViewCommand(RIV_View& view);

  // Where a user points at a component's parts, in the component window's client coordinates.
  static POINT ToolbarButtonPoint(GOW_Toolbar* toolbar, int id);  // the button's centre
  static POINT TreeItemPoint(GOW_Tree* tree, GOW_TreeItem* item);  // on the item's text
  static POINT TreeItemPoint(GOW_Tree* tree, int value);           // the first item of the value

  // ---- Scripted dialogs ----
  void AnswerFileDialog(const std::string& path);
  void AnswerFileDialog(const std::vector<std::string>& paths);
  void AnswerMessageBox(int button);
  // The boxes shown since the last take, as "text|caption|type" (type in decimal).
  std::vector<std::string> TakeMessageBoxes();
  // What the program asked the desktop to open since the last take (nothing is started).
  std::vector<std::string> TakeShellOpens();

  // The checksum the program computes over its project.
  uint32_t ProjectChecksum();
  // With ZEK_DAY_SCREENS naming a folder: the main window (or the open view's frame) as
  // <folder>/<name>.png after a pass that paints it. Nothing otherwise.
  void Screenshot(const std::string& name, RIV_View* view = nullptr);

 private:
  std::string myRoot;
  bool myStarted = false;
  bool myFinished = false;
  bool myQuit = false;
  int myQuitCode = 0;
};

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The steps of the day.
void StepStart(WorkingDay& day);
void StepImport(WorkingDay& day);
void StepBuildNetwork(WorkingDay& day);
void StepSetParameters(WorkingDay& day);
void StepMapProcessData(WorkingDay& day);
void StepCheck(WorkingDay& day);
void StepSaveNewOpen(WorkingDay& day);
void StepExport(WorkingDay& day);
void StepOnline(WorkingDay& day);
void StepExit(WorkingDay& day);
