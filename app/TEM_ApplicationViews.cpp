// TEM_Application's views: opening a view in its own frame window with the owner windows it
// disables, closing it with its placement recorded, and the window list.
#include "app/TEM_Application.h"

#include "core/DYX_Error.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_View.h"
#include "app/RIV_WorkArea.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Placement.h"
#include "platform/PLT_Window.h"

namespace {

// The rectangle that a view without saved placement opens relative to.
constexpr RECT kDefaultReference{0, 0, 800, 600};
// A view first opened lies this far right of and below the main window's top-left corner,
// and this much narrower and lower than it.
constexpr LONG kDefaultOffsetX = 20;
constexpr LONG kDefaultOffsetY = 30;
constexpr LONG kDefaultShrinkX = 40;
constexpr LONG kDefaultShrinkY = 50;

void RaiseCount(RIV_View* view) { ++view->myDisabledCount; }

// A count that is 0 already records RIV_LOC_ERR_INTERNAL and stays 0.
void LowerCount(RIV_View* view) {
  if (view->myDisabledCount > 0) {
    --view->myDisabledCount;
    return;
  }
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
}

// The window's normal (restored) rectangle in screen coordinates, whatever its state now,
// and whether it is maximised. The placement keeps the rectangle relative to the work area
// of the window's monitor (the primary one when it has none).
bool NormalScreenRect(HWND window, RECT* rect, bool* maximised) {
  WINDOWPLACEMENT placement;
  if (!GetWindowPlacement(window, &placement)) return false;
  *rect = placement.rcNormalPosition;
  MONITORINFO monitor;
  if (GetMonitorInfo(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
    OffsetRect(rect, monitor.rcWork.left, monitor.rcWork.top);
  *maximised = placement.showCmd == SW_SHOWMAXIMIZED;
  return true;
}

// Raised and activated, so that the keyboard (Escape, Enter, Tab) reaches it again.
void BringToFront(HWND window) {
  if (!window) return;
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
}

// The view's dialog becomes the toolkit's active one; a keyboard focus in another window
// is dropped first (its loss would leave no dialog active).
void ActivateDialogOf(RIV_View* view, HWND frame) {
  if (!gGuiSystem || !view || !view->myDialog) return;
  HWND focus = GetFocus();
  if (focus && GetAncestor(focus, GA_ROOT) != frame) SetFocus(nullptr);
  GOW_System::SetActiveDialog(view->myDialog);
}

}  // namespace

RIV_View* TEM_Application::FindView(int32_t viewId) {
  for (RIV_View* view = myFirstView; view; view = view->myNext)
    if (view->myId == viewId) return view;
  return nullptr;
}

HWND TEM_Application::FrameWindowOf(const RIV_View* view) {
  if (view && view == myMainView) return myMainWindow;
  for (const TEM_ViewWindow& entry : myWindowList)
    if (entry.myView == view) return entry.myWindow;
  return nullptr;
}

HWND TEM_Application::OwnerWindowOf(const RIV_View* view) {
  if (view->myFlags & ViewFlagModal) {
    HWND owner = view->myParentView ? FrameWindowOf(view->myParentView) : nullptr;
    return owner ? owner : myMainWindow;
  }
  return view->myParentView ? FrameWindowOf(view->myParentView) : nullptr;
}

HWND TEM_Application::OpenView(RIV_View* view) {
  // A view shows once: an open one comes to the front.
  if (HWND open = FrameWindowOf(view); open && view != myMainView) {
    BringToFront(open);
    ActivateDialogOf(view, open);
    return open;
  }
  if (view->myDialog) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  // A saved or default size the work area could not hold is noted: see RecordPlacement.
  RECT rect = InitialViewRect(view, &view->myOpenedFitted);

  bool resizable = (view->myFlags & ViewFlagResizable) != 0;
  // A view that disables the window it belongs to is owned by it: transient for it, so that
  // the window manager keeps it in front of it.
  HWND owner = OwnerWindowOf(view);
  DWORD style;
  if (view->myFlags & ViewFlagModal) {
    for (RIV_View* other = myFirstView; other; other = other->myNext)
      if (other != view) RaiseCount(other);
    style = resizable ? WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX : WS_CAPTION | WS_SYSMENU;
  } else {
    for (RIV_View* ancestor = view->myParentView; ancestor; ancestor = ancestor->myParentView) RaiseCount(ancestor);
    style = resizable ? WS_OVERLAPPEDWINDOW : WS_CAPTION | WS_SYSMENU;
  }
  UpdateWindowsEnabled();

  HWND window = CreateWindowEx(WS_EX_APPWINDOW, TEM_ViewWindowClass, view->myNameText.Text(), style, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr,
                               nullptr);
  if (!window) {
    ReleaseViewDisabling(view);
    DYX_ReportError(RIV_LOC_ERR_FAILED_WINDOWS_INIT);
    return nullptr;
  }
  TEM_ViewWindow entry;
  entry.myView = view;
  entry.myWindow = window;
  if (!myWindowList.Append(entry)) {
    DestroyWindow(window);
    ReleaseViewDisabling(view);
    return nullptr;
  }
  if (!RIV_View::CreateDialog(view, window)) {
    myWindowList.RemoveAt(myWindowList.Count() - 1);
    DestroyWindow(window);
    ReleaseViewDisabling(view);
    return nullptr;
  }
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  ShowWindow(window, resizable && view->myViewMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  return window;
}

RECT TEM_Application::InitialViewRect(const RIV_View* view, bool* fitted) {
  RECT reference;
  if (!myMainWindow || !GetWindowRect(myMainWindow, &reference)) reference = kDefaultReference;
  LONG width = view->myViewWidth, height = view->myViewHeight;
  if (!RIV_IsSet(width) || !RIV_IsSet(height)) {
    width = RIV_IsSet(view->myPreferredWidth) ? view->myPreferredWidth : reference.right - reference.left - kDefaultShrinkX;
    height =
        RIV_IsSet(view->myPreferredHeight) ? view->myPreferredHeight : reference.bottom - reference.top - kDefaultShrinkY;
  } else {
    RIV_GrowToMinimumSize(&width, &height);
  }
  RECT rect;
  RECT owner;
  if (RIV_IsSet(view->myViewX) && RIV_IsSet(view->myViewY)) {
    rect.left = view->myViewX;
    rect.top = view->myViewY;
  } else if (HWND ownerWindow = OwnerWindowOf(view); ownerWindow && GetWindowRect(ownerWindow, &owner)) {
    // Over the middle of the window it belongs to, where the user looks.
    rect.left = owner.left + (owner.right - owner.left - width) / 2;
    rect.top = owner.top + (owner.bottom - owner.top - height) / 2;
  } else {
    rect.left = reference.left + kDefaultOffsetX;
    rect.top = reference.top + kDefaultOffsetY;
  }
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  ClampToWorkArea(&rect);
  if (fitted) *fitted = rect.right - rect.left != width || rect.bottom - rect.top != height;
  return rect;
}

void TEM_Application::ReleaseViewDisabling(RIV_View* view) {
  if (view->myFlags & ViewFlagModal) {
    for (RIV_View* other = myFirstView; other; other = other->myNext)
      if (other != view) LowerCount(other);
    // The window it was opened over comes forward: its parent's when that is open (a modal
    // view over another, as the set-up page over the Select connection list), else the main
    // window. Raising the main window over an open parent would hide that parent behind it.
    HWND owner = view->myParentView && view->myParentView != myMainView ? FrameWindowOf(view->myParentView) : nullptr;
    RIV_View* ownerView = owner ? view->myParentView : myMainView;
    if (!owner) owner = myMainWindow;
    BringToFront(owner);
    ActivateDialogOf(ownerView, owner);
    UpdateWindowsEnabled();
    return;
  }
  if (!view->myParentView) return;
  for (RIV_View* ancestor = view->myParentView; ancestor; ancestor = ancestor->myParentView) LowerCount(ancestor);
  HWND parentFrame = FrameWindowOf(view->myParentView);
  BringToFront(parentFrame);
  ActivateDialogOf(view->myParentView, parentFrame);
  UpdateWindowsEnabled();
}

bool TEM_Application::CloseView(int32_t viewId) {
  RIV_View* view = FindView(viewId);
  if (!view) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  HWND frame = FrameWindowOf(view);
  // A second close of a view (its close button and its window's close in one tick) must not
  // undo the disabling twice: that would enable windows another modal view holds disabled.
  if (!frame && !view->myDialog && view != myMainView && myMainView) return true;
  ReleaseViewDisabling(view);
  // The plug-in's set-up page lives in the set-up view's window, which has no dialog.
  bool setupPage = mySetupWindow && frame == mySetupWindow;
  if (view->myDialog || setupPage) RecordPlacement(view, setupPage ? mySetupWindow : frame);
  if (setupPage) {
    RemoveWindowOf(view);
    HideConnectionConfig();  // the plug-in takes its page out before the area goes
    if (view->myDialog) CloseDialogOf(view);
    DestroyWindow(mySetupWindow);
    mySetupWindow = nullptr;
    return true;
  }
  if (view->myDialog) {
    CloseDialogOf(view);
    RemoveWindowOf(view);
  }
  if (view == myMainView || !myMainView) {
    PostQuitMessage(0);  // the main window stays; it goes with the process
    return true;
  }
  if (frame) {
    RemoveWindowOf(view);
    DestroyWindow(frame);
  }
  return true;
}

void TEM_Application::CloseDialogOf(RIV_View* view) {
  view->DestroyContents();
  view->myAccelerators.DeleteAll();
  RIV_View::DestroyDialog(view);
}

void TEM_Application::RemoveWindowOf(RIV_View* view) {
  for (int32_t i = 0; i < myWindowList.Count(); ++i) {
    if (myWindowList[i].myView != view) continue;
    myWindowList.RemoveAt(i);
    return;
  }
}

void TEM_Application::RecordPlacement(RIV_View* view, HWND window) {
  if (!window) return;
  RECT rect;
  bool maximised = false;
  if (!NormalScreenRect(window, &rect, &maximised)) {
    // Without a placement: the window shown normally, as it then lies.
    ShowWindow(window, SW_SHOWNORMAL);
    if (!GetWindowRect(window, &rect)) return;
  }
  view->myViewX = rect.left;
  view->myViewY = rect.top;
  bool resizable = (view->myFlags & ViewFlagResizable) != 0;
  // A size that was only shrunk to fit a smaller work area (a smaller screen, a larger
  // scale) is not the user's choice: unless the user sized the window, the size saved before
  // stays (none for the default size), and a larger screen shows the whole window again.
  bool keepSize = resizable && view->myOpenedFitted && !PLT_IsSizedByUser(window);
  view->myOpenedFitted = false;
  if (!keepSize) {
    view->myViewWidth = resizable ? rect.right - rect.left : RIV_NotSet;
    view->myViewHeight = resizable ? rect.bottom - rect.top : RIV_NotSet;
  }
  view->myViewMaximized = resizable && maximised ? 1 : 0;
}
