// TEM_Application: the shell's defaults of the chain's operations, the busy cursor, the
// error box and the set-up of the main view.
#include "app/TEM_Application.h"

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_View.h"
#include "app/TEM_ApplicationSettings.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

// Gives the shell's own bodies for the chain's operations and prepares the main view. The disabled
// counts of the views decide which windows take input: ShowMessageBox raises and lowers them, and
// UpdateWindowsEnabled carries them to the main window and to those in myWindowList. SetupMainView
// needs myMainView set beforehand; the accelerators it adds lead back into the application's
// commands, and the listener it registers renews menus, toolbar and titles on a language switch.
TEM_Application* gCurrentApplication = nullptr;

TEM_Application::~TEM_Application() {
  // False for viewsAlive: the derived application's own members are already destroyed when this
  // base destructor runs.
  UnloadConnection(false);
  myConnections.DeleteAll();
  delete myMenuBar;
  myMenuBar = nullptr;
  DYX_Lock::Destroy(myDeferredLock);
  myDeferredLock = nullptr;
  // Another application may be the current one, and its pointer must stay.
  if (gCurrentApplication == this) gCurrentApplication = nullptr;
}

void TEM_Application::UpdateWindowsEnabled() {
  if (myMainWindow && myMainView) {
    bool enabled = myMainView->myDisabledCount == 0;
    EnableWindow(myMainWindow, enabled);
    // The toolbar is drawn as the window it belongs to: a disabled window's buttons take no
    // click, and look it.
    if (myToolbar && (myToolbar->myEnabled != 0) != enabled) {
      myToolbar->Enable(enabled);
      myToolbar->Invalidate();
    }
  }
  for (const TEM_ViewWindow& entry : myWindowList) EnableWindow(entry.myWindow, entry.myView->myDisabledCount == 0);
}

void TEM_Application::BeginBusy() {
  // Calls nest: after two begins, the first end takes the count from 2 to 1 and the wait cursor
  // stays; the second restores the old one.
  if (++myBusyCount != 1) return;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (!mySavedCursor) mySavedCursor = previous;
}

void TEM_Application::EndBusy() {
  // A surplus end is ignored. At -1 the next begin would reach 0, not 1, and show no wait cursor.
  if (myBusyCount <= 0) return;
  if (--myBusyCount != 0) return;
  SetCursor(mySavedCursor);
  mySavedCursor = nullptr;
}

void TEM_Application::SetLanguage(uint32_t lcid) {
  RIV_ApplicationDataManager::SetLanguage(lcid);
  SelectPluginLanguage(lcid);
}

bool TEM_Application::RegisterSettingsTypes(DYX_ReflectionClassType* settingsType) {
  return ShellSettings()->RegisterMembers(settingsType);
}

bool TEM_Application::AfterConfigChanged(bool) { return true; }

namespace {

// Every view's disabled count one up, or one down (never below 0: a count that is 0
// already records RIV_LOC_ERR_INTERNAL and stays).
void ChangeEveryDisabledCount(RIV_View* first, int delta, const RIV_View* except) {
  for (RIV_View* view = first; view; view = view->myNext) {
    if (view == except) continue;
    if (delta > 0) {
      ++view->myDisabledCount;
    } else if (view->myDisabledCount > 0) {
      --view->myDisabledCount;
    } else {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    }
  }
}

}  // namespace

void TEM_Application::ShowMessageBox(const char16_t* text, RIV_View* owner, int32_t) {
  // Counting, rather than setting a flag, keeps earlier disabling: a view at 1 behind a modal view
  // goes to 2 here and back to 1 afterwards, so it stays disabled.
  ChangeEveryDisabledCount(myFirstView, +1, nullptr);
  UpdateWindowsEnabled();
  HWND window = owner ? FrameWindowOf(owner) : nullptr;
  // An owner that is not open has no frame window, so the box falls back to the main window.
  if (!window) window = myMainWindow;
  const char16_t* caption = u"";
  // Errors can be shown without loaded texts; the caption then stays empty.
  if (DYX_GlobalLocalization) {
    DYX_LocEntry* const* slot = DYX_GlobalLocalization->SearchIndex("RIV_LOC_ERROR");
    if (slot) caption = (*slot)->myText.Str();
  }
  MessageBox(window, text, caption, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
  ChangeEveryDisabledCount(myFirstView, -1, nullptr);
  UpdateWindowsEnabled();
  // The zeros are ignored because of the two flags; only the stacking order and activation change.
  if (window) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

void UndoAccelerator(RIV_View* view) { view->myApplication->Undo(); }
void RedoAccelerator(RIV_View* view) { view->myApplication->Redo(); }
void NewAccelerator(RIV_View* view) { view->myApplication->ExecuteOrShowError(ShellCommandNew); }
void OpenAccelerator(RIV_View* view) { view->myApplication->ExecuteOrShowError(ShellCommandOpen); }
void SaveAccelerator(RIV_View* view) { view->myApplication->ExecuteOrShowError(ShellCommandSave); }

}  // namespace

bool TEM_Application::SetupMainView() {
  if (!myMainView) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!myDeferredLock) myDeferredLock = DYX_Lock::Create();
  if (!myDeferredLock) return false;
  if (!AddUserCommand("RIV_LOC_MENU_PROJECTSUMMARY", "RIV_LOC_MENU_PROJECTSUMMARY", UserCommandProjectSummary, nullptr,
                      918, 99, ViewFlagOnline | ViewFlagOffline))
    return false;
  if (!AddLanguageListener(OnLanguageSwitched, this)) return false;
  // The parent determines which window these views open over (OwnerWindowOf).
  if (mySelectConnectionView) mySelectConnectionView->myParentView = myMainView;
  if (myProgressView) myProgressView->myParentView = myMainView;
  // Ctrl+Z and Ctrl+Y show nothing when they fail; the others show the error.
  if (!RIV_View::AddAccelerator(myMainView, NewAccelerator, 'N') ||
      !RIV_View::AddAccelerator(myMainView, OpenAccelerator, 'O') ||
      !RIV_View::AddAccelerator(myMainView, SaveAccelerator, 'S') ||
      !RIV_View::AddAccelerator(myMainView, UndoAccelerator, 'Z') ||
      !RIV_View::AddAccelerator(myMainView, RedoAccelerator, 'Y'))
    return false;
  // Comes before the first project because myToolbar is null without this dialog.
  if (!RIV_View::CreateDialog(myMainView, myMainWindow)) return false;
  // A failed open falls back to a new project and shows nothing here.
  if (ShellSettings()->myRecentFiles.Count() > 0)
    OpenProject(ShellSettings()->myRecentFiles[0].myText);
  else
    NewProject();
  DragAcceptFiles(myMainWindow, TRUE);
  return true;
}

// The main window is not in myWindowList, so its title goes through UpdateTitle, and only when
// menu and toolbar were both rebuilt; the other titles change regardless.
void TEM_Application::OnLanguageSwitched(uint32_t, void* userData) {
  auto* application = static_cast<TEM_Application*>(userData);
  if (application->BuildMenu() && application->BuildToolbar()) application->UpdateTitle(application->myCurrentFileName);
  for (const TEM_ViewWindow& entry : application->myWindowList)
    SetWindowText(entry.myWindow, entry.myView->myNameText.Text());
}
