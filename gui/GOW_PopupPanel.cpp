// GOW_PopupPanel: the panel window, its children, placement in the work area, opening
// (one at a time), closing by the owner, by focus loss or from outside, and resetting.
#include "gui/GOW_PopupPanel.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_PopupHooks.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

GOW_PopupPanel* OpenPanel() { return static_cast<GOW_PopupPanel*>(gOpenPopupPanel); }

}  // namespace

GOW_PopupPanel::GOW_PopupPanel() : GOW_Core(GOW_KIND_POPUP_PANEL) {}

GOW_PopupPanel::~GOW_PopupPanel() {
  Reset();
  myChildren.Clear();
}

GOW_PopupPanel* GOW_PopupPanel::Create(GOW_Component* owner) {
  if (!owner || !owner->myDialog || !owner->myDialog->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return nullptr;
  }
  auto* panel = new (std::nothrow) GOW_PopupPanel();
  if (!panel) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  panel->myOwner = owner;
  panel->myDialog = owner->myDialog;
  DWORD exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | GOW_PopupNoActivateStyle();
  if (gGuiSystem->myXpComposited) exStyle |= WS_EX_COMPOSITED;
  panel->myWindow = CreateWindowEx(exStyle, gGuiSystem->myClassNames[GOW_CLASS_PANEL].myText, nullptr,
                                   WS_POPUP | WS_BORDER | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                   owner->myDialog->myWindow, nullptr, GOW_System::ourInstance, nullptr);
  if (!panel->myWindow) {
    delete panel;
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return nullptr;
  }
  SetWindowLongPtr(panel->myWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
  return panel;
}

// ---- Children ---------------------------------------------------------------------------------

bool GOW_PopupPanel::AddChild(GOW_Component* child) {
  child->myDialog = myDialog;
  return GOW_AppendChild(myChildren, child);
}

void GOW_PopupPanel::RemoveChild(GOW_Component* child) { GOW_RemoveChildFrom(myChildren, child); }

bool GOW_PopupPanel::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  return GOW_CollectChildrenOf(myChildren, out, flags);
}

bool GOW_PopupPanel::Contains(const GOW_Component* component) const {
  for (const GOW_Core* c = component; c; c = c->myParent) {
    if (c == this) return true;
  }
  return false;
}

bool GOW_PopupPanel::FocusInside() const {
  // The keyboard focus itself, not the dialog's remembered component: when the focus went
  // from the panel to a window that is no component (another panel), the dialog still names
  // the component that had it last, and taking the focus back would close that panel.
  for (HWND w = GetFocus(); w; w = GetAncestor(w, GA_PARENT)) {
    if (w == myWindow) return true;
  }
  return false;
}

// ---- Showing ----------------------------------------------------------------------------------

void GOW_PopupPanel::ShowAt(int x, int y, int width, int height) {
  // Fitted into the work area: never larger, never sticking out (a rectangle past the
  // right or bottom edge moves back, and never left of or above the area).
  RECT wanted{x, y, x + width, y + height};
  MONITORINFO monitor;
  HMONITOR nearest = MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (nearest && GetMonitorInfo(nearest, &monitor)) work = monitor.rcWork;
  if (width > work.right - work.left) width = work.right - work.left;
  if (height > work.bottom - work.top) height = work.bottom - work.top;
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;

  SetWindowPos(myWindow, HWND_TOP, x, y, width, height, SWP_NOACTIVATE);
  POINT origin{0, 0};
  ClientToScreen(myWindow, &origin);
  myOriginX = origin.x;
  myOriginY = origin.y;
  RECT client;
  GetClientRect(myWindow, &client);
  myWidth = client.right;
  myHeight = client.bottom;
  for (int32_t i = 0; i < myChildren.Count(); ++i) {
    myChildren[i]->UpdatePosition();
    myChildren[i]->Show(true);
  }
  if (OpenPanel() == this) return;

  GOW_Component* target = nullptr;
  for (GOW_Component* child : myChildren) {
    if (child->CanTakeFocus()) {
      target = child;
      break;
    }
  }
  ShowWindow(myWindow, SW_SHOWNA);
  if (target) target->TakeFocus();
  else SetFocus(myWindow);
  myClosed = 0;
  if (GOW_PopupPanel* other = OpenPanel()) {
    other->myShown = 0;
    ShowWindow(other->myWindow, SW_HIDE);
    if (other->FocusInside()) {
      if (other->myOwner) other->myOwner->TakeFocus();
      else other->myDialog->RestoreFocus();
    }
    other->myClosed = 1;
  }
  gOpenPopupPanel = this;
  myShown = 1;
  if (!myHooked) Hook();
}

bool GOW_PopupPanel::Tick() {
  if (myClosed) {
    Reset();
    return false;
  }
  for (int32_t i = 0; i < myChildren.Count(); ++i) myChildren[i]->Tick();
  return true;
}

// ---- Closing ----------------------------------------------------------------------------------

void GOW_PopupPanel::Close(bool byFocusLoss, bool giveFocusBack) {
  if (OpenPanel() == this) gOpenPopupPanel = nullptr;
  if (myShown && !byFocusLoss) {
    if (FocusInside()) {
      if (giveFocusBack && myOwner) myOwner->TakeFocus();
      else myDialog->RestoreFocus();
    }
    myShown = 0;
    ShowWindow(myWindow, SW_HIDE);
  } else if (!byFocusLoss) {
    if (giveFocusBack && myOwner) myOwner->TakeFocus();
    else myDialog->RestoreFocus();
  }
  // Closing by focus loss moves no focus: the focus is on its way to another window.
  myClosed = 1;
}

void GOW_PopupPanel::CloseAtOnce() {
  if (OpenPanel() == this) gOpenPopupPanel = nullptr;
  if (myShown) {
    if (FocusInside()) myDialog->RestoreFocus();
    myShown = 0;
    ShowWindow(myWindow, SW_HIDE);
  }
  HandFocusMemoryToOwner();
  myClosed = 1;
}

void GOW_PopupPanel::HandFocusMemoryToOwner() {
  // A child the dialog still names as focused, though the focus has gone elsewhere (another
  // program, another window), must not pull the focus back into the panel. The dialog names
  // the component the panel belongs to instead: the control the user was in, which takes the
  // keyboard again when the window is activated again.
  if (myDialog && myDialog->myFocusedComponent && Contains(myDialog->myFocusedComponent) && !FocusInside()) {
    myDialog->myFocusedComponent = myOwner && myOwner->myDialog == myDialog ? myOwner : nullptr;
  }
}

void GOW_PopupPanel::Reset() {
  if (OpenPanel() == this) gOpenPopupPanel = nullptr;
  if (myHooked) Unhook();
  if (myShown) {
    if (FocusInside()) myDialog->RestoreFocus();
    myShown = 0;
    if (myWindow) ShowWindow(myWindow, SW_HIDE);
  }
  HandFocusMemoryToOwner();
  GOW_DeleteChildren(myChildren);
  myClosed = 0;
}

// ---- Hooks ------------------------------------------------------------------------------------

void GOW_PopupPanel::Hook() {
  myHooked = 1;
  GOW_AddPopupHookUser();
}

void GOW_PopupPanel::Unhook() {
  myHooked = 0;
  GOW_RemovePopupHookUser();
}

int GOW_PopupPanel::HookUsers() { return GOW_PopupHookUsers(); }
