// TEM_Application: the standalone shell, the third level of the application chain: the main
// window and its views, the command dispatcher with the deferred command queue that window
// procedures fill, the busy cursor, message boxes and the set-up of the main view.
//
// The menus and file commands and the summary writer give their bodies to the pure operations
// below; the connection plug-in host's operations are in TEM_ConnectionHost.cpp. The
// application class derives from RIV_Application.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/DYX_GrowingArray.h"
#include "app/DeferredCommand.h"
#include "app/RIV_ApplicationDataManager.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_ConnectionHost.h"
#include "platform/PLT_Theme.h"
#include "platform/PLT_Types.h"

class DYX_Lock;
class GOW_Menu;
class GOW_Toolbar;
class RIV_View;
class TEM_CommDtmView;

// The command ids of the shell.
enum ShellCommandType : int32_t {
  ShellCommandNew = 4096,
  ShellCommandOpen = 4097,
  ShellCommandOpenDropped = 4098,
  ShellCommandRecentFile = 4099,  // 4099 + i for recent file i
  ShellCommandSave = 4116,
  ShellCommandSaveAs = 4117,
  ShellCommandExit = 4118,
  ShellCommandUndo = 4119,
  ShellCommandRedo = 4120,
  ShellCommandConnect = 4121,
  ShellCommandDisconnect = 4122,
  ShellCommandUpload = 4123,
  ShellCommandDownload = 4124,
  ShellCommandSelectConnection = 4125,
  ShellCommandHelp = 4127,
  ShellCommandAbout = 4129,
  ShellCommandOpenView = 4130,        // 4130 + view id, below RIV_UserCommandBase
  ShellCommandProjectSummary = 61472, // RIV_UserCommandBase + UserCommandProjectSummary
};
// The highest id of the user-command range.
inline constexpr int32_t RIV_LastUserCommandId = 61473;

// Answers of ShowQuestion.
enum QuestionAnswerType : int32_t {
  QuestionYes = 1,
  QuestionNo = 2,
  QuestionCancel = 4,
};

// The title of the main window after the file name.
inline constexpr const char16_t* TEM_ProductTitle = u"Corrin Configuration Manager - CANopen";
// The page the Help command opens when no help file is known.
inline constexpr const char16_t* TEM_DefaultSupportAddress = u"https://zek-canopen.example/support";
// The longest a desktop opener shows the busy cursor: one that finds no program gives up
// within about 5 s; one that started a browser may run until the browser ends.
inline constexpr uint32_t TEM_OpenerBusyMs = 15000;
// The frame windows of the views (and the main window) are of this class.
inline constexpr const char16_t* TEM_ViewWindowClass = u"ZekStandaloneBaseWindow";

// One open view window other than the main window.
struct TEM_ViewWindow {
  RIV_View* myView = nullptr;
  HWND myWindow = nullptr;
};

class TEM_Application : public RIV_ApplicationDataManager {
 public:
  TEM_Application() = default;
  // Unloads the plug-in (its page hidden, its connection closed first), frees the plug-in
  // list, the deferred queue and its lock, the window list and the user commands.
  ~TEM_Application() override;

  // The shell's settings (recent files, connection data, plug-in id, view placements). Every
  // application of this shell keeps one; the derived class hands it over here, so the type
  // is known at the only place that sets it.
  void UseSettings(TEM_ApplicationSettings* settings) { mySettings = settings; }
  TEM_ApplicationSettings* ShellSettings() const { return static_cast<TEM_ApplicationSettings*>(mySettings); }
  // The recent files that have a command id: never more than the shell keeps, so that the
  // ids 4099 + i stay below Save's.
  int32_t RecentFileCount() const;

  // ---- Virtual operations of the chain ----
  void UpdateWindowsEnabled() override;
  void BeginBusy() override;
  void EndBusy() override;
  // The base's language change, then the plug-in's.
  void SetLanguage(uint32_t lcid) override;
  // Registers the shell's settings members (recent files, connection data, plug-in id).
  bool RegisterSettingsTypes(DYX_ReflectionClassType* settingsType) override;
  bool AfterConfigChanged(bool full) override;
  // An error box over the owner view's frame (or the main window) while every view is disabled.
  void ShowMessageBox(const char16_t* text, RIV_View* owner, int32_t spare) override;
  // Opens the loaded plug-in's connection; without a plug-in RIV_LOC_ERR_CONNECTION_NOT_VALID.
  // Connected already: the connection stays, true.
  virtual bool Connect();
  // Closes the connection for every holder (every exchange queued or in progress ends at
  // once as "not connected"), tells the application it is offline and the plug-in to close
  // its handle, after the call it may be in; one stuck there past myPluginCallTimeoutMs
  // passes the plug-in over. The windows stay alive meanwhile while the main view is open.
  virtual void Disconnect();
  // Whether a connection is open: read from the connection itself, on any thread. The
  // window's online state (menus, toolbar, commands) and the application's follow it.
  bool IsConnected() const;
  // Whether the command may run now (the menus and toolbar enable it): a command of the
  // other online state is not.
  bool IsCommandEnabled(int32_t id) const;
  virtual bool StartUpload() = 0;
  virtual bool StartDownload() = 0;
  virtual bool SetupAfterCreate() = 0;
  virtual void Tick() = 0;

  // ---- Menus and toolbar (TEM_ApplicationMenus.cpp) ----
  // A new menu bar from the menu table, the recent files, the views and the user commands,
  // set on the main window; any failure keeps the previous bar and returns false.
  virtual bool BuildMenu();
  // The toolbar emptied and filled again from the toolbar table, the views and the user
  // commands with a bitmap.
  virtual bool BuildToolbar();
  // The menu bar rebuilt for the online state, the toolbar buttons enabled to match.
  virtual bool UpdateCommandStates();
  // Undo and Redo of the menu bar enabled by the undo history (the main window's menu
  // selection).
  void UpdateEditMenu();
  // ---- File commands (TEM_ApplicationFiles.cpp) ----
  // A file name into buffer (512 characters) from the open or save dialog; cancelled:
  // RIV_LOC_ERR_USER_ABORT, false.
  virtual bool AskFileName(char16_t* buffer, bool open);
  // An empty untitled project: menus, then the change path with its first snapshot.
  virtual bool NewProject();
  // Reads the project file; a failure leaves a new untitled project and keeps the open's
  // error as the last error.
  virtual bool OpenProject(const char16_t* fileName);
  // Writes the project file (through a temporary file); the title and the recent files
  // follow only a written file.
  virtual bool SaveProject(const char16_t* fileName);
  // Opens a file dropped on the main window (command 4098) and shows a failure.
  bool OpenDroppedFile(const char16_t* fileName);
  // The name (made absolute, cut to 511 characters) becomes the first recent file.
  void AddRecentFile(const char16_t* fileName);
  // A given name (null: keep) becomes the current file; the main window's title follows.
  virtual void UpdateTitle(const char16_t* fileName);
  // A Yes/No/Cancel box; QuestionAnswerType.
  virtual int32_t ShowQuestion(const char16_t* caption, const char16_t* text);
  // ---- The summary writer (TEM_ProjectSummary.cpp) ----
  // Writes the filled summary as "<yymmdd HHMMSS>.html" in this instance's private summary
  // folder (made on the first summary), the logo beside it, and the page's path into
  // fileName (512 characters).
  virtual bool WriteProjectSummary(struct PrintDocument* document, char16_t* fileName);
  // The logo as "logo.gif" in the folder; one there already stays.
  bool WriteLogo(const char16_t* folder);
  // The Exit command's clean-up: this instance's summary folder and its files go; other
  // instances' folders stay. True.
  virtual bool RemoveSummaryFolder();
  // The empty summary the main view fills, and its release.
  virtual struct PrintDocument* NewPrintDocument();
  virtual void DeletePrintDocument(struct PrintDocument* document);
  // ---- The connection plug-in host (TEM_ConnectionHost.cpp) ----
  // Every call into the plug-in but its page's runs on the plug-in's executor (its one
  // thread, exchanges included), and the GUI thread waits for it at most
  // myPluginCallTimeoutMs (the open myPluginOpenTimeoutMs, the windows alive): one that has
  // not returned by then passes the plug-in over for the rest of the run, with the reason as
  // the last error, logged; the program goes on offline.
  // Every tick: the watchdog (a call of the executor, an exchange's included, that has run
  // past its limit passes the plug-in over, and the reason is shown) and, while connected,
  // the plug-in's periodic call (queued, never waited for); the plug-in's language, and the
  // end of its set-up page. Each does nothing without a plug-in (or without the optional
  // entry point).
  virtual void UpdateConnection();
  virtual void SelectPluginLanguage(uint32_t lcid);
  virtual void HideConnectionConfig();
  // Lists the plug-ins of Connections/ beside the program into myConnections, in file name
  // order without regard to case; a library that does not load, lacks
  // TEM_GetConnectionInfo or does not return from it within myPluginCallTimeoutMs is
  // passed over. A missing folder: RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY.
  bool EnumerateConnections();
  // Loads the plug-in of the id (an empty saved id: the first listed); the one loaded
  // already only gives its settings block. False: RIV_LOC_ERR_CONNECTION_NOT_VALID (no such
  // plug-in, an entry point missing, its initialisation refused, or a start call not
  // returned within myPluginCallTimeoutMs, which also refuses it for the rest of the run)
  // or RIV_LOC_ERR_FAILED_TO_OPEN_FILE, with no plug-in loaded after an unload.
  // A choice the user did not make (userChoice false: the start-up trying the listed ones in
  // turn) loads the plug-in for the run and leaves the saved choice as it is.
  bool SelectConnection(const char* id, bool userChoice = true);
  // The id of the plug-in loaded now; empty without one.
  const std::string& LoadedConnectionId() const { return myLoadedConnectionId; }
  // At start-up: the saved plug-in, else each listed one in order; false (with the first
  // failure's error) when none loads, the saved choice kept.
  bool SelectSavedConnection();
  // The open connection (null while offline); any thread. A worker takes it when it starts
  // and talks over it alone: once it closes, its exchanges end as "not connected".
  std::shared_ptr<ModuleConnection> CurrentConnection() const;
  // Test hook: the connection the module protocol talks over from now on (a test's own
  // module, or a spy in front of the plug-in); the one replaced is not closed.
  void ReplaceConnectionForTest(std::shared_ptr<ModuleConnection> connection);
  // The loaded plug-in, or null.
  const std::shared_ptr<PluginLibrary>& ConnectionPlugin() const { return myPlugin; }
  // Whether the last error is a plug-in's pass-over whose reason the info log says already
  // (an error box shows it without a second log line).
  bool IsPassOverSaid() const;
  // Opens the set-up view with the plug-in's page in it (nothing to show without a plug-in).
  bool ShowConnectionConfig();
  // The set-up window changed size (every WM_SIZE of a shell window while a plug-in is loaded).
  void ResizeConnectionConfig();
  // The page widget the plug-in draws into: the set-up view's page area, null without one.
  void* ConnectionPageWidget() const;
  // The saved block of the selected id to the plug-in, and the plug-in's block into the saved
  // ones. A failed pull keeps the block saved before.
  bool PushConnectionData();
  bool PullConnectionData();
  // The plug-in listed with the id, or null.
  const TEM_ConnectionInfo* FindConnection(const char* id) const;
  // A plug-in is loaded.
  bool HasConnectionPlugin() const { return myPlugin != nullptr; }

  // ---- Commands ----
  // Queues a request for the next tick; noDuplicate: a request of the same kind and value
  // already queued is enough.
  bool PostDeferredCommand(int32_t value, DeferredCommandType kind, bool noDuplicate);
  // Runs every queued request in order (and those queued meanwhile), then the toolbar's
  // clicked button, then the plug-in's periodic call. Once per host tick.
  void ProcessDeferredCommands();
  // Runs one command; false: failed with the last error set, the caller shows it.
  bool ExecuteCommand(int32_t id);
  bool ExecuteOrShowError(int32_t id);
  bool OnUploadCommand();
  bool OnDownloadCommand();
  // Once, when the main window exists: the queue's lock, the summary command, the
  // language listener, the standard views' parent, the accelerators, the main view's
  // dialog, the first project and file drops.
  bool SetupMainView();
  // The language listener of the shell: menus, toolbar and every window title anew.
  static void OnLanguageSwitched(uint32_t lcid, void* application);

  // ---- Settings file ----
  // Reads settings.dat from the user's configuration folder; without it, the first line of
  // default.lng chooses the language. A file that cannot be read leaves the defaults, is
  // moved aside as "settings.dat.damaged" and never stops the start. True when read.
  bool LoadSettings();
  // Writes settings.dat through a temporary file: a failure leaves the previous file.
  bool SaveSettings();
  // SaveSettings when the user accepts settings (OK in the options, in the connection
  // choice): a failure is said at once, in a message box with the system's reason.
  bool SaveAcceptedSettings();
  // After the main loop: SaveSettings; a failure goes to the error log with its reason,
  // and to a message box unless a termination signal ends the program (no one would read
  // it). False when not written.
  bool SaveSettingsAtExit(bool endedBySignal);
  // Every setting and every view placement back to its default.
  void ResetSettingsToDefaults();

  // ---- Recovery copies (TEM_RecoveryCopy.cpp) ----
  // After the main loop: when a termination signal ended the program (myEndedBySignal) and
  // the project has unsaved changes, they are written as a recovery copy into the user's data
  // folder (never over the user's file), with the name of the project's file. A copy that
  // cannot be written is said on the standard error and in the error log, with the system's
  // reason. False only then.
  bool KeepUnsavedWorkAtEnd();
  // Once the main window is shown: the oldest recovery copy that no other instance holds is
  // offered ("restore the unsaved changes of ...?"). Yes opens it as a changed project under
  // its file's name, so that Save writes where the user expects; No drops it. Answered either
  // way, it is removed; a box closed unanswered (the program ending) keeps it for the next
  // start. One copy per start: each instance started offers its own.
  void OfferRecoveryCopy();

  // ---- Views ----
  // Opens the view in its own frame window (or brings an open one to the front); the
  // frame window, or null with the last error set.
  HWND OpenView(RIV_View* view);
  // Records the placement and closes the view; the main view ends the main loop.
  bool CloseView(int32_t viewId);
  RIV_View* FindView(int32_t viewId);
  // Where a view opens: its saved position (else centred over its owner window when it has
  // one, else 20 right of and 30 below the main window's corner, or of (0, 0, 800, 600)
  // without one) and saved size (at least the smallest window size; else its preferred size,
  // else the main window's less 40 by 50), fitted into the work area with its frame; with
  // fitted, whether that size had to shrink to fit.
  RECT InitialViewRect(const RIV_View* view, bool* fitted = nullptr);
  // The window a view opens over and stays in front of: for a view that disables it (a modal
  // view: its parent's frame, else the main window; a non-modal view with a parent: the
  // parent's frame), else null.
  HWND OwnerWindowOf(const RIV_View* view);
  // Undoes the disabling that opening the view caused.
  void ReleaseViewDisabling(RIV_View* view);
  // The frame window of an open view (the main window for the main view), or null.
  HWND FrameWindowOf(const RIV_View* view);

  // The standard views the shell opens itself; set by the application that holds them.
  RIV_View* mySelectConnectionView = nullptr;
  RIV_View* myProgressView = nullptr;
  RIV_View* myAboutView = nullptr;
  TEM_CommDtmView* mySetupView = nullptr;       // hosts the plug-in's page above its Close button

  int32_t myBusyCount = 0;
  HWND myMainWindow = nullptr;
  GOW_Toolbar* myToolbar = nullptr;             // the main view's toolbar; null without its dialog
  GOW_Menu* myMenuBar = nullptr;                // the main window's menu bar, owned; null before the first build
  RIV_View* myMainView = nullptr;
  HWND mySetupWindow = nullptr;                 // the plug-in's configuration host, or null
  char16_t myCurrentFileName[512] = {};         // empty for an untitled project
  DYX_GrowingArray<DeferredCommand, 8> myDeferredCommands;
  DYX_Lock* myDeferredLock = nullptr;           // created by SetupMainView
  DYX_GrowingArray<TEM_ViewWindow, 8> myWindowList;
  HCURSOR mySavedCursor = nullptr;              // what the wait cursor replaced
  const char16_t* myDroppedFileName = nullptr;  // for ShellCommandOpenDropped
  char16_t mySummaryFolder[512] = {};           // this instance's summary folder; empty before the first summary
  bool mySummaryKept = false;                   // a page no program could show: the folder stays at exit
  bool myKeepSettingsFile = false;              // a damaged settings file could not be moved aside
  bool myEndedBySignal = false;                 // the exit a termination signal asked for has run
  const char16_t* mySupportAddress = TEM_DefaultSupportAddress;  // opened by Help without a help file
  DYX_GrowingArray<TEM_ConnectionInfo*, 4> myConnections;  // the plug-ins found, in listing order
  HMODULE myConnectionModule = nullptr;         // the loaded plug-in's library, or null (GUI thread)
  uint32_t myPluginCallTimeoutMs = TEM_PluginCallTimeoutMs;
  uint32_t myPluginOpenTimeoutMs = TEM_PluginOpenTimeoutMs;
  // The plug-ins passed over for the run (they stay loaded), by path, with why.
  std::map<std::string, std::string> myPassedOverReasons;
  uint64_t myOpenersSeen = 0;                   // desktop openers started, as the tick saw last
  bool myOpenerBusy = false;                    // the busy cursor is on for a running opener
  DWORD myOpenerBusySince = 0;                  // the tick count when the last opener was seen starting

  // Opens the target with the desktop's opener; when no program can be started for it the
  // user is told so (a summary page is kept and where it lies is said). Always true: the user was told.
  bool OpenWithDesktop(const char16_t* target);
  // No program could show the target (its opener was missing or ended with a failure): in
  // the info log and in a box.
  void SayNoProgramFor(const char16_t* target);
  // The busy cursor while a desktop opener the program started runs (it may look for a
  // program for seconds before it fails), for at most TEM_OpenerBusyMs after the last one
  // started; called by the tick before the failed openers are said.
  void FollowShellOpeners();

 private:
  void RemoveWindowOf(RIV_View* view);
  // The open view's contents, accelerators and dialog go; its window stays.
  void CloseDialogOf(RIV_View* view);
  // The frame window's normal (restored) rectangle as the view's saved placement, with
  // whether it is maximised (the size and the maximised state only for a resizable view; a
  // fixed one reopens at its preferred size).
  void RecordPlacement(RIV_View* view, HWND window);
  bool AskAboutUnsavedChanges(int32_t id, bool* drop);
  // The recovery copy's project read as a changed project named by origin (empty: untitled);
  // a copy that cannot be read leaves a new untitled project and false, its error kept.
  bool RestoreRecoveryCopy(const char16_t* path, const char16_t* origin);
  // True when a user command with a callback has the id; its result goes to *result.
  bool RunUserCommand(int32_t id, bool* result);
  bool RunShellCommand(int32_t id);
  bool RunProjectSummary();
  bool AskAndOpen();
  bool AskAndSave();
  bool RunConnect();
  bool RunDisconnect();
  bool RunHelp();
  bool StartTransfer(bool upload);
  // Hides a shown page (closing the set-up view while the views live), closes an open
  // connection, shuts the plug-in down and lets it go (unloaded once no worker holds it).
  void UnloadConnection(bool viewsAlive);
  // The plug-in's error code for its failed call (fallback when it cannot say) as last error.
  void ReportPluginError(uint32_t code, uint32_t fallback);
  // Asks the plug-in just loaded for its communication log at path; a log it cannot keep is
  // written to the info log with its reason and the path. False: the call did not return.
  bool SwitchComLogOn(TEM_SetDebugFlagsFn setDebugFlags, const char16_t* path);
  // A plug-in that crashed or did not return while listed: passed over for the run, the
  // reason recorded as the last error, logged, and said in the info log at the next tick.
  void PassedOverWhileListed(const std::string& reason);
  void TellPassedOver(const std::string& reason);
  void LogPassedOver();
  // Runs call in the loaded plug-in within myPluginCallTimeoutMs (keepWindowsAlive: the
  // GUI thread dispatches its messages meanwhile); false when it did not return (the
  // plug-in is then passed over, the reason the last error).
  bool CallPlugin(const char* entryPoint, std::function<void()> call, bool keepWindowsAlive = false);
  // The loaded plug-in did not return from a call: it is passed over for the rest of the
  // run (offline, its page gone, never called again, never unloaded), the reason recorded
  // as the last error and logged.
  void PassOverPlugin();
  // Closes the open connection for every holder and tells the plug-in; the application is
  // not told.
  void CloseModuleConnection();
  // The open connection, no longer the current one.
  std::shared_ptr<ModuleConnection> TakeConnection();
  // The plug-in closes the handle of the connection just closed, after the call it may be
  // in; one that stays in its call past the limit passes it over with its reason.
  void FinishClose(const std::shared_ptr<ModuleConnection>& connection);
  // A close request for the main window came while a connect runs: said once, the busy
  // cursor on until the connect ends.
  void SayCloseWaitsForConnect();
  // The pass-over's reason for the info log, said at the next tick; a reason said already
  // is not said again.
  void SayPassedOver(const std::string& reason);

  std::shared_ptr<PluginLibrary> myPlugin;               // the loaded plug-in; GUI thread
  std::string myLoadedConnectionId;                      // its id; empty without one
  // An error line the info log says at the next tick (a pass-over, the saved plug-in that
  // did not start for this run).
  struct PendingLine {
    uint32_t myCode = 0;
    std::string myDetail;
  };
  std::vector<PendingLine> myPendingLines;               // lines the info log has not said yet
  std::set<std::string> mySaidPassOvers;                 // reasons said or queued for the log
  bool myConnecting = false;                             // a connect runs (its call pumps the windows)
  bool myCloseWaitSaid = false;                          // that the close waits for it was said
  mutable std::mutex myModuleConnectionLock;
  std::shared_ptr<ModuleConnection> myModuleConnection;  // the open connection, under the lock
};

// The application being called (set by the tick, the readers and the change path); other
// subsystems read it to reach the project and must accept null.
extern TEM_Application* gCurrentApplication;
