// RIV_StandaloneWindow: the window procedure of the main window and of every view's frame
// window: project files dropped, sizing, activation, the busy cursor, help, and the close
// and command requests that it queues for the next tick.
#include "app/RIV_Entry.h"

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_View.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Component.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

// A project file name: "x.kvt" at least, the extension in any case.
constexpr size_t kShortestProjectName = 5;

bool IsProjectFileName(const char16_t* name) {
  size_t length = DYX_WLen(name);
  return length >= kShortestProjectName && length < size_t(DYX_PathCapacity) &&
         DYX_EqualsNoCase(name + length - 4, u".kvt");
}

void OnDropFiles(HDROP drop) {
  char16_t name[DYX_PathCapacity];
  bool found = RIV_FirstProjectFileOfDrop(drop, name) >= 0;
  DragFinish(drop);
  if (!found || !gApplication) return;
  // Opening asks about unsaved changes and shows its own failure.
  gApplication->OpenDroppedFile(name);
}

void OnSize(HWND hwnd, RIV_View* view) {
  bool visible = IsWindowVisible(hwnd);
  if (visible) SendMessage(hwnd, WM_SETREDRAW, FALSE, 0);
  TEM_Application* application = view->myApplication;
  if (gGuiSystem) {
    if (view->myDialog) {
      GOW_Dialog::FitToParent(view->myDialog);
    } else {
      // A view without a dialog fits whatever dialogs live.
      for (GOW_Dialog* dialog : gGuiSystem->myDialogs) GOW_Dialog::FitToParent(dialog);
    }
  }
  // After the dialogs: the plug-in's page fills the set-up view's page area at its new size.
  if (application && application->HasConnectionPlugin()) application->ResizeConnectionConfig();
  if (visible) {
    SendMessage(hwnd, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

LRESULT OnMainWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, RIV_View* view, bool* handled) {
  TEM_Application* application = view->myApplication;
  *handled = true;
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      if (application) {
        application->PostDeferredCommand(0, DeferredCommandExit, false);
      } else {
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_MENUSELECT:
      if (application) application->UpdateEditMenu();
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) <= 1 && lParam == 0 && application) {
        application->PostDeferredCommand(LOWORD(wParam), DeferredCommandExecute, false);
        return 0;
      }
      break;
    default:
      break;
  }
  *handled = false;
  return 0;
}

}  // namespace

int RIV_FirstProjectFileOfDrop(HDROP drop, char16_t* name) {
  UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    name[0] = 0;
    DragQueryFile(drop, i, name, DYX_PathCapacity);
    if (IsProjectFileName(name)) return int(i);
  }
  name[0] = 0;
  return -1;
}

LRESULT StandaloneWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DROPFILES) {
    OnDropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  auto* view = reinterpret_cast<RIV_View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProc(hwnd, message, wParam, lParam);
  TEM_Application* application = view->myApplication;
  switch (message) {
    case WM_SIZE:
      OnSize(hwnd, view);
      return 0;
    case WM_ACTIVATE:
      // Activated other than by a click: the focus goes back where the user left it.
      if (wParam == WA_ACTIVE && view->myDialog && view->myDialog->myFocusedComponent) {
        SetFocus(view->myDialog->myFocusedComponent->myWindow);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (application && application->myBusyCount > 0) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return 1;
      }
      break;
    case WM_HELP:
      if (view->myDialog && !view->myDialog->myHelpFile.IsEmpty()) {
        if (!HtmlHelp(hwnd, view->myDialog->myHelpFile.Str(), HH_DISPLAY_TOPIC, 0)) view->ShowError(0, nullptr);
        return 1;
      }
      break;
    default:
      break;
  }
  if (application && hwnd == application->myMainWindow) {
    bool handled = false;
    LRESULT result = OnMainWindowMessage(hwnd, message, wParam, lParam, view, &handled);
    if (handled) return result;
  } else if (message == WM_CLOSE && application) {
    application->PostDeferredCommand(view->myId, DeferredCommandCloseView, true);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}
