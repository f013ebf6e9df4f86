// RIV_ApplicationDataManager: the second level of the application chain: the project and the
// settings with their files, the undo history, the user commands, the language listeners and
// the error texts, and the virtual operations through which the framework asks the
// application about them.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "app/RIV_UndoHistory.h"
#include "app/RIV_UserCommand.h"
#include "app/RIV_ViewContainer.h"

class DYX_BinaryStream;
struct DYX_TakenError;
class DYX_ReflectionClassType;
class RIV_ApplicationSettingsBase;
class RIV_Config;
class RIV_View;
struct RIV_ErrorTableEntry;

// The type byte of both files of the program.
inline constexpr uint8_t RIV_FileType = 5;

// A language listener: called with the new LCID after every language change.
using RIV_LanguageCallback = void (*)(uint32_t lcid, void* userData);
struct RIV_LanguageListener {
  RIV_LanguageCallback myCallback = nullptr;
  void* myUserData = nullptr;
};

// The plug-in's text for an error code, or null.
using RIV_PluginErrorTextFn = const char16_t* (*)(uint32_t code);

class RIV_ApplicationDataManager : public RIV_ViewContainer {
 public:
  RIV_ApplicationDataManager() = default;
  // Frees the user commands and the undo history.
  ~RIV_ApplicationDataManager() override;

  // ---- Virtual operations ----
  // The error's text (code 0: the last error) in a message box; an empty text shows nothing.
  virtual void ShowError(uint32_t code, const char16_t* detail, RIV_View* owner, int32_t spare);
  // Appends a line as it stands to the application's info log; the framework alone keeps
  // none, and the line goes nowhere.
  virtual void LogLine(const char16_t* /*line*/) {}
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // Loads the language (or its fall-back), tells the listeners and the views, and follows
  // the help file.
  virtual void SetLanguage(uint32_t lcid);
  // Adds the project's and the settings' members (the application's schema).
  virtual bool RegisterConfigTypes(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType* settingsType) = 0;
  virtual bool RegisterSettingsTypes(DYX_ReflectionClassType* settingsType);
  // Stream flag bits the application adds to every project stream; reading: 1 while a
  // project file or snapshot is read, else 0.
  virtual uint32_t GetSerializationFlags(int32_t reading);
  virtual bool OnConfigChanged(bool full);
  virtual bool AfterConfigChanged(bool full) = 0;
  virtual void ShowMessageBox(const char16_t* text, RIV_View* owner, int32_t spare) = 0;
  virtual bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) = 0;
  // False rejects a project just read.
  virtual bool CheckLoadedConfig();
  virtual void OnConnectionStateChanged(bool online);
  virtual void CancelOperation(int32_t reason) = 0;
  // False ends the start-up silently.
  virtual bool ProcessCommandLine(const char* commandLine);
  // Creates the class type "RIV_Config" that streams the project (a plain class type here;
  // an application whose project type checks what it reads makes its own).
  virtual DYX_ReflectionClassType* CreateConfigType();

  // ---- User commands and language listeners ----
  bool AddUserCommand(const char* menuKey, const char* tooltipKey, int32_t id, RIV_UserCommandCallback callback,
                      int32_t bitmap, int32_t order, int32_t stateMask);
  void FreeUserCommands();
  bool AddLanguageListener(RIV_LanguageCallback callback, void* userData);

  // Whether the show-error operation shows the code (0: the last error): not 0, and not
  // RIV_LOC_ERR_USER_ABORT, which stands for a cancel.
  static bool IsShownError(uint32_t code);

  // ---- Error texts and help (the localisation runtime) ----
  // The text of the code (0: the last error) with its detail as "%ls (%ls)"; never null.
  const char16_t* GetErrorText(uint32_t code, const char16_t* detail);
  // The same of an error taken earlier (on this thread or another): its code with its detail
  // and the system's reason; "" for code 0.
  const char16_t* GetErrorText(const DYX_TakenError& error);
  bool LoadErrorTables();
  bool LoadHelpFileName();
  // Changes the plug-in's error-text function (null: none); returns once no thread is
  // inside the previous one any more, so the plug-in may be unloaded then.
  void SetPluginErrorText(RIV_PluginErrorTextFn function);

  // ---- Project and settings files ----
  // Registers the persistence types: "RIV_Config", "RIV_ApplicationSettingsBase" with
  // myLanguageId, the settings and project members, one placement type per view.
  bool RegisterTypes();
  bool WriteSettings(DYX_BinaryStream* stream);
  // Reads settings.dat's content into the settings and the views' placements; any failure
  // returns false at once.
  bool ReadSettings(DYX_BinaryStream* stream);
  // The project file's content. It does not make the project count as saved: the file is
  // written only when its stream closes, so the caller records that with MarkSaved(false)
  // once the close succeeded (WriteProjectFile does).
  bool WriteProject(DYX_BinaryStream* stream);
  // Checks magic, type, version and checksum before anything changes, then reads the
  // project; the content read is the saved state and the first undo snapshot.
  bool ReadProject(DYX_BinaryStream* stream);
  // The project file written through a temporary file and a rename: a failed save leaves
  // the previous file as it was. Success makes the project count as saved.
  bool WriteProjectFile(const char16_t* fileName);
  // The same file written as a copy (a recovery copy): the project's saved state stays as it
  // was. The program's own file: a link at its name gives way, what it names stays.
  bool WriteProjectCopy(const char16_t* fileName);
  // The project file opened (unscrambled) and read with ReadProject.
  bool ReadProjectFile(const char16_t* fileName);
  // Clears the project and reads it from the stream (snapshot: an undo record, else a
  // file); a failed read leaves the project empty.
  bool ReadConfigObject(DYX_BinaryStream* stream, bool snapshot);
  // New: an empty project, no undo history, the saved checksum of the empty project.
  bool ResetConfig();
  // The project as it stands is the saved state; push: also the first undo snapshot.
  bool MarkSaved(bool push);
  // The project as it stands has changes no file holds (a recovery copy read back): until it
  // is saved, HasUnsavedChanges is true whatever is changed or undone.
  void MarkUnsaved();
  // The checksum pass over the project (0 when it fails).
  uint32_t ComputeConfigChecksum();
  // The project differs from the saved state.
  bool HasUnsavedChanges();

  // ---- Undo and redo ----
  bool PushUndoSnapshot(int32_t userValue);
  // A change the program made because the change recorded last needed it (the PDO mapping
  // regenerated for it) joins that change's snapshot instead of becoming a step of its own:
  // the current snapshot is replaced by the project as it is now, the redo part stays.
  // With no snapshot yet it is pushed as the first one.
  bool AmendUndoSnapshot(int32_t userValue);
  bool Undo();
  bool Redo();
  bool CanUndo();
  bool CanRedo() const;

  // ---- The change path ----
  // Makes the application current, runs OnConfigChanged and AfterConfigChanged and, when
  // both succeed, pushes an undo snapshot with the value full.
  bool RunChangePath(bool full);

  DYX_String myHelpFileName;                          // empty without a help file
  RIV_Config* myConfig = nullptr;                     // the project, owned by the derived class
  RIV_ApplicationSettingsBase* mySettings = nullptr;  // the settings, owned by the derived class
  DYX_GrowingArray<RIV_UserCommand*, 8> myUserCommands;
  // The plug-in's error texts, or null. Any thread looks texts up (holding the lock shared
  // while it copies one); SetPluginErrorText changes it under the lock held exclusively.
  std::atomic<RIV_PluginErrorTextFn> myPluginErrorText{nullptr};
  std::shared_mutex myPluginErrorTextLock;
  RIV_UndoHistory myUndo;
  uint8_t myFileType = RIV_FileType;
  uint32_t mySavedChecksum = 0;                       // as last created, opened or saved
  DYX_GrowingArray<RIV_LanguageListener, 4> myLanguageListeners;
  const RIV_ErrorTableEntry* myApplicationErrorTable = nullptr;
  int32_t myApplicationErrorCount = 0;
  const RIV_ErrorTableEntry* myFrameworkErrorTable = nullptr;
  int32_t myFrameworkErrorCount = 0;

 private:
  bool RestoreSnapshot(RIV_UndoSnapshot& record, int32_t userValue);
  // The project serialised into snapshot (its data and size); false frees what was written.
  bool SerializeSnapshot(RIV_UndoSnapshot* snapshot);
  // A failure of the file's content without a detail gets the file's absolute name as its
  // detail (the code and the system's reason kept); false.
  static bool NameTheFile(const char16_t* fileName);
  // The project file through a temporary file and a rename; mode adds to the stream's mode.
  bool WriteProjectTo(const char16_t* fileName, uint32_t mode);
  // The plug-in's text for the code, copied into the calling thread's buffer; null for none.
  const char16_t* PluginErrorText(uint32_t code);
  // The code's text from the tables (the plug-in's, the unknown error's) with the detail.
  const char16_t* ErrorText(uint32_t code, const char16_t* detail);
  bool ReadViewRecords(DYX_BinaryStream* stream);
};

// Keeps the application's busy cursor up for a scope.
class RIV_BusyScope {
 public:
  explicit RIV_BusyScope(RIV_ApplicationDataManager* application) : myApplication(application) {
    myApplication->BeginBusy();
  }
  ~RIV_BusyScope() { myApplication->EndBusy(); }
  RIV_BusyScope(const RIV_BusyScope&) = delete;
  RIV_BusyScope& operator=(const RIV_BusyScope&) = delete;

 private:
  RIV_ApplicationDataManager* myApplication;
};

