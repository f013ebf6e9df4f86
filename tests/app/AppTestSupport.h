// AppTestSupport: a small application for the framework tests: a project and settings of a
// few reflected members, a view that counts its calls, and an application whose later parts
// (menus, file dialogs, plug-in, summary) are scripted and recorded. Also a byte builder for
// files built by hand from their layouts.
//
// The test program has one environment: a private temporary folder as XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_DOCUMENTS_DIR and XDG_RUNTIME_DIR, the English table loaded, and dialog
// scripting on (no box or file dialog is ever shown).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "app/RIV_Application.h"
#include "app/RIV_Config.h"
#include "app/RIV_View.h"
#include "app/TEM_ApplicationSettings.h"
#include "platform/PLT_Types.h"

// The private folder of the test program.
std::string TestFolder();
// A fresh sub-folder of it.
std::string NewTestFolder(const char* name);

// Little-endian bytes in the order they are added.
class TestBytes {
 public:
  TestBytes& U8(uint8_t v) { myBytes.push_back(v); return *this; }
  TestBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  TestBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  TestBytes& I32(int32_t v) { return U32(uint32_t(v)); }
  TestBytes& Raw(const std::vector<uint8_t>& bytes) { myBytes.insert(myBytes.end(), bytes.begin(), bytes.end()); return *this; }
  TestBytes& Zeros(size_t count) { myBytes.insert(myBytes.end(), count, 0); return *this; }
  // u16 length and the bytes, as a stored name.
  TestBytes& Name(const std::string& name);
  // A fixed wide text of n units stored raw.
  TestBytes& Wide(const std::u16string& text, size_t units);
  // A u32 length and then the value: one framed member.
  TestBytes& Framed(const TestBytes& value) { return U32(uint32_t(value.myBytes.size())).Raw(value.myBytes); }
  size_t Size() const { return myBytes.size(); }

  std::vector<uint8_t> myBytes;
};

uint32_t TestAdler32(const uint8_t* data, size_t size);
// A file's bytes; writing makes the missing folders first.
std::vector<uint8_t> ReadRaw(const std::string& path);
void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes);
// One damaged file and the code reading it must fail with.
struct DamagedFile {
  std::string myWhat;
  std::vector<uint8_t> myFile;
  uint32_t myCode;
};
// The damage both files of the program refuse by their header and checksum, made from a good
// file: the second magic letter, the type byte, a version just below and just above the
// readable ones, one content byte at contentOffset changed.
std::vector<DamagedFile> HeaderDamages(const std::vector<uint8_t>& good, uint8_t versionBelow, uint8_t versionAbove,
                                       size_t contentOffset);
// The bytes as they lie on disk (scrambling and unscrambling are the same).
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes);

// The project of the tests: a name, a list of values, and a selection that only undo
// snapshots carry (not files, not the checksum).
class TestProject : public RIV_Config {
 public:
  void Clear(bool keepIdentity, int32_t mode) override;
  void* ConfigObject() override { return this; }

  DYX_StaticString<32> myConfigName;
  DYX_GrowingArray<uint32_t, 16> myValues;
  bool mySelected = false;
  int32_t myClears = 0;           // calls of Clear
  bool myLastKeepIdentity = false;
  int32_t myLastClearMode = -1;
};

// The settings of the tests: the shell's and one option of the application.
class TestSettings : public TEM_ApplicationSettings {
 public:
  void ResetToDefaults() override {
    TEM_ApplicationSettings::ResetToDefaults();
    myTestOption = 7;
  }
  uint32_t myTestOption = 7;
};

class TestApplication;

// A view that counts its calls; its placement record carries one member of its own.
class TestView : public RIV_View {
 public:
  TestView(TestApplication* application, const char* typeName, int32_t type = ViewTypeTool, uint32_t order = 10);

  bool RegisterSettingsFields() override;
  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override { ++myDestroyContents; }
  void Update() override { ++myUpdates; }
  bool FillPrintDocument(PrintDocument* document) override;

  int32_t myCreateContents = 0;
  int32_t myDestroyContents = 0;
  int32_t myUpdates = 0;
  bool myCreateFails = false;
  bool myFills = true;             // FillPrintDocument's answer
  int32_t myZoom = 100;            // the view's own saved member
};

// Records one line per call of the scripted parts (or of the shell's own, myRealShell), in order: "NewProject",
// "OpenProject:<name>", "SaveProject:<name>", "AskFileName:<open|save>", "ShowQuestion",
// "BuildMenu", "BuildToolbar", "UpdateCommandStates", "UpdateTitle", "Connect",
// "Disconnect", "StartUpload", "StartDownload", "WriteProjectSummary", "RemoveSummaryFolder",
// "OnConfigChanged:<0|1>", "AfterConfigChanged:<0|1>", "Cancel:<reason>".
class TestApplication : public RIV_Application {
 public:
  TestApplication();
  ~TestApplication() override;

  bool RegisterConfigTypes(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType* settingsType) override;
  bool OnConfigChanged(bool full) override;
  bool AfterConfigChanged(bool full) override;
  bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) override;
  void CancelOperation(int32_t reason) override;
  bool Connect() override;
  void Disconnect() override;
  bool StartUpload() override;
  bool StartDownload() override;
  bool BuildMenu() override;
  bool BuildToolbar() override;
  bool UpdateCommandStates() override;
  bool AskFileName(char16_t* buffer, bool open) override;
  bool NewProject() override;
  bool OpenProject(const char16_t* fileName) override;
  bool SaveProject(const char16_t* fileName) override;
  void UpdateTitle(const char16_t* fileName) override;
  int32_t ShowQuestion(const char16_t* caption, const char16_t* text) override;
  bool WriteProjectSummary(PrintDocument* document, char16_t* fileName) override;
  bool RemoveSummaryFolder() override;
  PrintDocument* NewPrintDocument() override;
  void DeletePrintDocument(PrintDocument* document) override;
  void UpdateConnection() override { ++myConnectionUpdates; }
  void SelectPluginLanguage(uint32_t lcid) override { myPluginLanguage = lcid; }
  void HideConnectionConfig() override { myCalls.push_back("HideConnectionConfig"); }
  void LogLine(const char16_t* line) override { myLogLines.emplace_back(line); }

  // The calls recorded since the last take.
  std::vector<std::string> TakeCalls();
  // Online with a connection of no plug-in (the window's state follows it), or offline.
  void SetOnlineForTest(bool online);
  // Registers the persistence types in a fresh registry.
  void RegisterAll();

  TestProject myProject;
  TestSettings myTestSettings;
  std::vector<std::string> myCalls;
  std::vector<std::u16string> myLogLines;  // the info log's lines
  std::u16string myFileAnswer;            // AskFileName's choice; empty: cancelled
  int32_t myQuestionAnswer = QuestionNo;  // ShowQuestion's answer
  bool myConnectSucceeds = true;
  bool myCommandStatesSucceed = true;
  bool myChangeSucceeds = true;           // OnConfigChanged's answer
  bool myPushDuringChange = false;        // AfterConfigChanged pushes a snapshot: "Push:<0|1>"
  int32_t myConnectionUpdates = 0;
  uint32_t myPluginLanguage = 0;
  char16_t mySummaryName[512] = u"/tmp/summary.html";
  // The menus, toolbar, file commands, title and question box of the shell itself run after
  // the call is recorded; the dialogs answer from the platform's script.
  bool myRealShell = false;
};

// The registry, the toolkit and the window class of the views for one test; the class's
// procedure queues a view's close request as the program's does.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The toolkit and the frame windows, for tests that open views.
  void StartWindows();
  // A main window for the application's main view.
  HWND MakeMainWindow(int x, int y, int width, int height);
  // The application's main view, its persistence types and a main window at (50, 40) of
  // 700 x 500 that reaches the view; then the shell's set-up of the main view.
  void StartShell(TestApplication* application, RIV_View* mainView);
  // The main view's dialog and the main window gone, and the queued messages with them.
  void EndShell(TestApplication* application);

  bool myWindows = false;
};

// Takes every queued message out of the queue; whether a WM_QUIT was among them.
bool TakeQueuedQuit();

// The window procedure of the view frames in the tests.
LRESULT TestViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
