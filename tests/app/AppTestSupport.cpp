// AppTestSupport: the test application, its project, settings and views, and the test
// program's environment.
#include "tests/app/AppTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <zlib.h>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_MemberOffset.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

// Gives the application tests a private environment, byte and file helpers, and an application
// that records the framework's calls. The global environment redirects the XDG folders and loads
// the English table once for the run, while the fixture makes a new type registry for each test.
// Many TestApplication overrides log themselves in myCalls, then answer from a flag or, with
// myRealShell set, pass the call to TEM_Application. Tests with windows call StartWindows first,
// because it registers the window class; StartShell then joins application, view and window, and
// EndShell takes them down.
std::string theFolder;
int theFolderCount = 0;

// The private folder, the XDG variables and the English table of the whole program.
class AppTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A child process of a test makes its folder inside the parent's, which removes it.
    const char* parent = std::getenv("ZEK_TEST_FOLDER_PARENT");
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // string.
    std::string pattern = std::string(parent ? parent : "/tmp") + "/zek_app_tests_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    theFolder = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
      std::string folder = theFolder + "/" + name;
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // private, as the runtime folder must be
      // The last argument replaces a value the user's session has set, so whatever is looked up
      // through these variables lands in the private folder.
      setenv(name, folder.c_str(), 1);
    }
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    ASSERT_TRUE(DYX_Localization::Create());
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    PLT_SetDialogScripting(true);
  }
  void TearDown() override {
    PLT_SetDialogScripting(false);
    DYX_Localization::Destroy();
    // The error_code form does not throw, so a file that cannot be removed does not fail the run.
    std::error_code ignored;
    std::filesystem::remove_all(theFolder, ignored);
  }
};

// The initializer registers the environment before the tests run. GoogleTest owns the object and
// deletes it; the pointer exists only to carry the call.
[[maybe_unused]] ::testing::Environment* const theEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppTestEnvironment);

std::string Narrow(const char16_t* text) { return DYX_ToUtf8(text ? text : u""); }

// A stand-in for the summary the main view fills.
int theDummyDocument = 0;

}  // namespace

std::string TestFolder() { return theFolder; }

// The counter runs through the whole process, so the same name asked for twice gives two folders,
// such as "a_1" and "a_2".
std::string NewTestFolder(const char* name) {
  std::string folder = theFolder + "/" + name + "_" + std::to_string(++theFolderCount);
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes a 16-bit byte count and then the bytes without a terminator; the count limits a name to
// 65535 bytes.
TestBytes& TestBytes::Name(const std::string& name) {
  U16(uint16_t(name.size()));
  myBytes.insert(myBytes.end(), name.begin(), name.end());
  return *this;
}

// Fills a field of exactly the given units: "ab" in 4 units is a, b, 0, 0. A longer text is cut,
// and one that fills the field has no terminator.
TestBytes& TestBytes::Wide(const std::u16string& text, size_t units) {
  for (size_t i = 0; i < units; ++i) U16(i < text.size() ? text[i] : 0);
  return *this;
}

// The inner call returns Adler-32's start value, 1, which is also the result for empty data.
uint32_t TestAdler32(const uint8_t* data, size_t size) {
  return uint32_t(adler32(adler32(0, nullptr, 0), data, uInt(size)));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream creates the file but not its folders, so these come first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Works on its own copy, so the caller keeps the plain bytes for comparison.
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes) {
  DYX_Scramble(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// Each case is a full copy of the good file with one byte replaced, paired with the error code
// expected for it. The good file must be longer than 3 bytes and than contentOffset, as the
// positions are not checked.
std::vector<DamagedFile> HeaderDamages(const std::vector<uint8_t>& good, uint8_t versionBelow, uint8_t versionAbove,
                                       size_t contentOffset) {
  std::vector<DamagedFile> cases;
  auto add = [&](const char* what, size_t at, uint8_t value, uint32_t code) {
    cases.push_back({what, good, code});
    cases.back().myFile[at] = value;
  };
  add("wrong magic", 1, 'X', RIV_LOC_ERR_CFG_NOT_VALID);
  // Adding 1 always changes the byte; 255 wraps to 0.
  add("another program's file type", 3, uint8_t(good[3] + 1), RIV_LOC_ERR_CFG_NOT_FOR_THIS_CONFIGURATOR);
  add("version below the readable ones", 2, versionBelow, RIV_LOC_ERR_UNSUPPORTED_VERSION);
  add("version above the readable ones", 2, versionAbove, RIV_LOC_ERR_UNSUPPORTED_VERSION);
  // Flipping one bit guarantees a different byte, whatever the content: 0x00 becomes 0x10.
  add("a content byte changed", contentOffset, uint8_t(good[contentOffset] ^ 0x10), RIV_LOC_ERR_CFG_CHECKSUM_FAILED);
  return cases;
}

// ---- project, view ----

void TestProject::Clear(bool keepIdentity, int32_t mode) {
  // The arguments are only recorded for the test to check; the name, values and selection are
  // emptied whatever keepIdentity says.
  ++myClears;
  myLastKeepIdentity = keepIdentity;
  myLastClearMode = mode;
  myConfigName.Assign(u"");
  myValues.Clear();
  mySelected = false;
}

TestView::TestView(TestApplication* application, const char* typeName, int32_t type, uint32_t order)
    : RIV_View(typeName, "RIV_LOC_VIEW_BUTTON_HELP", "RIV_LOC_VIEW_BUTTON_CLOSE", application, type, order, -1) {}

bool TestView::RegisterSettingsFields() {
  // The field is registered by its offset within this view, so renaming or retyping myZoom means
  // changing the strings too.
  return myReflectionType->AddMemberOfType("int", "myZoom", RIV_MemberOffset(this, &myZoom));
}

bool TestView::CreateContents(GOW_Core*) {
  // Counted before the outcome is chosen, so failed attempts are included.
  ++myCreateContents;
  if (!myCreateFails) return true;
  DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
  return false;
}

bool TestView::FillPrintDocument(PrintDocument*) {
  if (myFills) return true;
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

// ---- application ----

TestApplication::TestApplication() {
  myConfig = &myProject;
  UseSettings(&myTestSettings);
}

TestApplication::~TestApplication() = default;

bool TestApplication::RegisterConfigTypes(DYX_ReflectionClassType* projectType,
                                          DYX_ReflectionClassType* settingsType) {
  if (!settingsType->AddMemberOfType("unsigned int", "myTestOption",
                                     RIV_MemberOffset(&myTestSettings, &myTestSettings.myTestOption)))
    return false;
  // The string and array types are registered before the project's members below refer to them by
  // name.
  if (!DYX_RegisterStaticStringTypes()) return false;
  // The array type may already be in the registry, so it is registered only when the lookup finds
  // nothing.
  if (!DYX_ReflectionRegistry::Instance()->Lookup("DYX_GrowingArray<unsigned int,16>") &&
      !DYX_RegisterGrowingArrayType<uint32_t, 16>("unsigned int"))
    return false;
  // The chain stops at the first member that fails. Of these three, only mySelected carries the
  // undo flag.
  return projectType->AddMemberOfType("DYX_StaticString<32>", "myConfigName",
                                      RIV_MemberOffset(&myProject, &myProject.myConfigName)) &&
         projectType->AddMemberOfType("DYX_GrowingArray<unsigned int,16>", "myValues",
                                      RIV_MemberOffset(&myProject, &myProject.myValues)) &&
         projectType->AddMemberOfType("bool", "mySelected", RIV_MemberOffset(&myProject, &myProject.mySelected),
                                      DYX_REFLECT_UNDO);
}

bool TestApplication::OnConfigChanged(bool full) {
  myCalls.push_back(std::string("OnConfigChanged:") + (full ? "1" : "0"));
  return myChangeSucceeds;
}

bool TestApplication::AfterConfigChanged(bool full) {
  myCalls.push_back(std::string("AfterConfigChanged:") + (full ? "1" : "0"));
  // Tries an undo snapshot in the middle of a change and logs whether it was accepted, as "Push:1"
  // or "Push:0".
  if (myPushDuringChange) myCalls.push_back(std::string("Push:") + (PushUndoSnapshot(1) ? "1" : "0"));
  return true;
}

bool TestApplication::GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) {
  *table = nullptr;
  *count = 0;
  return true;
}

void TestApplication::CancelOperation(int32_t reason) { myCalls.push_back("Cancel:" + std::to_string(reason)); }

bool TestApplication::Connect() {
  myCalls.push_back("Connect");
  // Success goes online through the same helper tests call directly; failure leaves the connection
  // alone and sets the error.
  if (myConnectSucceeds) {
    SetOnlineForTest(true);
    return true;
  }
  DYX_ReportError(RIV_LOC_ERR_FAILED_TO_CONNECT);
  return false;
}

void TestApplication::SetOnlineForTest(bool online) {
  // Online here means holding a connection object. It is built with a null first argument and a
  // default entry point table, so no plug-in is loaded; going offline replaces it with null.
  ReplaceConnectionForTest(online ? std::make_shared<ModuleConnection>(nullptr, TEM_ConnectionApi(), 1) : nullptr);
}

void TestApplication::Disconnect() {
  myCalls.push_back("Disconnect");
  SetOnlineForTest(false);
  DYX_ReportError(RIV_LOC_ERR_FAILED_TO_DISCONNECT);  // what a plug-in might add
}

bool TestApplication::StartUpload() {
  myCalls.push_back("StartUpload");
  return true;
}

bool TestApplication::StartDownload() {
  myCalls.push_back("StartDownload");
  return true;
}

bool TestApplication::BuildMenu() {
  myCalls.push_back("BuildMenu");
  // The qualified name calls the base class directly; a plain call would come back to this
  // override.
  if (myRealShell) return TEM_Application::BuildMenu();
  return true;
}

bool TestApplication::BuildToolbar() {
  myCalls.push_back("BuildToolbar");
  if (myRealShell) return TEM_Application::BuildToolbar();
  return true;
}

bool TestApplication::UpdateCommandStates() {
  myCalls.push_back("UpdateCommandStates");
  if (myRealShell) return TEM_Application::UpdateCommandStates();
  if (myCommandStatesSucceed) return true;
  DYX_ReportError(RIV_LOC_ERR_FAILED_WINDOWS_FUNC);
  return false;
}

bool TestApplication::AskFileName(char16_t* buffer, bool open) {
  myCalls.push_back(std::string("AskFileName:") + (open ? "open" : "save"));
  if (myRealShell) return TEM_Application::AskFileName(buffer, open);
  // Emptied first, so an abandoned question leaves no old name in the buffer, which must have room
  // for 512 units.
  buffer[0] = 0;
  if (myFileAnswer.empty()) {
    DYX_ReportError(RIV_LOC_ERR_USER_ABORT);
    return false;
  }
  DYX_WCopy(buffer, 512, myFileAnswer.c_str());
  return true;
}

bool TestApplication::NewProject() {
  myCalls.push_back("NewProject");
  if (myRealShell) return TEM_Application::NewProject();
  ResetConfig();
  // The name is cleared before the change path runs, so anything it calls already sees an unnamed
  // project.
  myCurrentFileName[0] = 0;
  return RunChangePath(true);
}

bool TestApplication::OpenProject(const char16_t* fileName) {
  myCalls.push_back("OpenProject:" + Narrow(fileName));
  if (myRealShell) return TEM_Application::OpenProject(fileName);
  // The current name changes only after a successful read. A failed read falls back to NewProject,
  // so the log then shows both calls and the project ends empty and unnamed.
  if (ReadProjectFile(fileName)) {
    DYX_WCopy(myCurrentFileName, 512, fileName);
    return true;
  }
  DYX_QuietScope quiet;  // the open's failure stays the last error
  NewProject();
  return false;
}

bool TestApplication::SaveProject(const char16_t* fileName) {
  myCalls.push_back("SaveProject:" + Narrow(fileName));
  if (myRealShell) return TEM_Application::SaveProject(fileName);
  // A failed write returns before the name is copied, so the project keeps its former file name.
  if (!WriteProjectFile(fileName)) return false;
  DYX_WCopy(myCurrentFileName, 512, fileName);
  return true;
}

void TestApplication::UpdateTitle(const char16_t* fileName) {
  myCalls.push_back("UpdateTitle");
  if (myRealShell) TEM_Application::UpdateTitle(fileName);
}

int32_t TestApplication::ShowQuestion(const char16_t* caption, const char16_t* text) {
  myCalls.push_back("ShowQuestion");
  if (myRealShell) return TEM_Application::ShowQuestion(caption, text);
  return myQuestionAnswer;
}

bool TestApplication::WriteProjectSummary(PrintDocument*, char16_t* fileName) {
  myCalls.push_back("WriteProjectSummary");
  DYX_WCopy(fileName, 512, mySummaryName);
  return true;
}

bool TestApplication::RemoveSummaryFolder() {
  myCalls.push_back("RemoveSummaryFolder");
  return true;
}

// The pointer is only a non-null token for an int and must never be used as a document;
// DeletePrintDocument therefore frees nothing.
PrintDocument* TestApplication::NewPrintDocument() { return reinterpret_cast<PrintDocument*>(&theDummyDocument); }

void TestApplication::DeletePrintDocument(PrintDocument*) {}

std::vector<std::string> TestApplication::TakeCalls() {
  std::vector<std::string> calls;
  // The swap empties the log, so the next call returns only what happened since this one.
  calls.swap(myCalls);
  return calls;
}

// A failed assertion leaves only this function; the caller goes on with the test already marked as
// failed.
void TestApplication::RegisterAll() { ASSERT_TRUE(RegisterTypes()); }

// ---- fixture ----

LRESULT TestViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<RIV_View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Messages sent while the window is being created arrive before StartShell has stored the view,
  // and take the default path.
  if (!view) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE:
      // Closing is queued, not done here: the main window asks for the program's exit, another
      // window for its view to close. Returning 0 keeps the default handling from destroying the
      // window at once.
      if (hwnd == view->myApplication->myMainWindow)
        view->myApplication->PostDeferredCommand(0, DeferredCommandExit, false);
      else
        view->myApplication->PostDeferredCommand(view->myId, DeferredCommandCloseView, true);
      return 0;
    case WM_COMMAND:
      // A menu command of the main window is queued, as the program's window does it.
      if (hwnd == view->myApplication->myMainWindow && HIWORD(wParam) <= 1 && lParam == 0) {
        // The high word is 0 for a menu and 1 for an accelerator, and a zero lParam rules out a
        // control's notification; the low word is the command's id.
        view->myApplication->PostDeferredCommand(LOWORD(wParam), DeferredCommandExecute, false);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SIZE:
      // A resize can come before the view has its dialog.
      if (view->myDialog) GOW_Dialog::FitToParent(view->myDialog);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void AppTest::SetUp() {
  // The last error and the message box records outlive a test, so both are cleared before the next
  // one looks at them.
  DYX_SetLastError(0);
  ASSERT_TRUE(DYX_ReflectionRegistry::Create());
  PLT_TakeMessageBoxRecords();
}

void AppTest::TearDown() {
  // Only tests that got through StartWindows have a window system to shut down.
  if (myWindows) GOW_System::Shutdown();
  DYX_ReflectionRegistry::Destroy();
  PLT_TakeMessageBoxRecords();
}

void AppTest::StartWindows() {
  // The window class stays registered for the whole process, while the window system is started
  // again for each test; the static flag keeps the class from being registered twice.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = TestViewWindowProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = TEM_ViewWindowClass;
    ASSERT_NE(RegisterClassEx(&wc), 0);
    registered = true;
  }
  ASSERT_TRUE(GOW_System::Initialize());
  // Reached only when every assertion above held, so TearDown does not shut down a system that
  // failed to start.
  myWindows = true;
}

HWND AppTest::MakeMainWindow(int x, int y, int width, int height) {
  HWND window = CreateWindowEx(0, TEM_ViewWindowClass, TEM_ProductTitle, WS_OVERLAPPEDWINDOW, x, y, width, height,
                               nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  return window;
}

// The view is stored in the window before SetupMainView, so messages sent during the set-up
// already find it. StartWindows must have run, or the window class is unknown.
void AppTest::StartShell(TestApplication* application, RIV_View* mainView) {
  application->myMainView = mainView;
  application->RegisterAll();
  application->myMainWindow = MakeMainWindow(50, 40, 700, 500);
  SetWindowLongPtr(application->myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(mainView));
  ASSERT_TRUE(application->SetupMainView());
}

void AppTest::EndShell(TestApplication* application) {
  // The dialog goes while its parent window still exists. A set-up that failed early may have left
  // no view or dialog.
  if (application->myMainView && application->myMainView->myDialog) RIV_View::DestroyDialog(application->myMainView);
  DestroyWindow(application->myMainWindow);
  // A quit message left in the queue would end the message loop of a later test.
  TakeQueuedQuit();
}

bool TakeQueuedQuit() {
  bool quit = false;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  return quit;
}
