// GOW_TabControl: the tabs, the page switch one tick after the click with the owner's
// veto, and the pages placed in the display area.
#include "gui/GOW_TabControl.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_TabControl.h"
#include "platform/PLT_Window.h"

namespace {

// The display area is measured for a control of this size; the pages' anchors keep the
// same margins at any size.
constexpr int kMeasureSize = 100;

WNDPROC theTabClassProc = nullptr;

}  // namespace

GOW_TabControl::GOW_TabControl() : GOW_Component(GOW_KIND_TAB_CONTROL) {}

GOW_TabControl::~GOW_TabControl() {
  for (GOW_TabPage* page : myPages) delete page;
  myPages.Clear();
  // Each child leaves the list as it goes (RemoveChild).
  while (myChildren.Count() > 0) {
    int32_t count = myChildren.Count();
    GOW_Component* child = myChildren[count - 1];
    delete child;
    if (myChildren.Count() == count) myChildren.RemoveAt(count - 1);
  }
  if (myWindow && myControlProc) SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(myControlProc));
}

GOW_TabControl* GOW_TabControl::Create(GOW_Core* parent) {
  auto* tabs = new (std::nothrow) GOW_TabControl();
  if (!tabs) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    delete tabs;
    return nullptr;
  }
  tabs->myWindow = CreateWindowEx(0, WC_TABCONTROL, nullptr,
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TCS_FOCUSNEVER | TCS_RAGGEDRIGHT, 0,
                                  0, 0, 0, parent->myWindow, nullptr, GOW_System::ourInstance, nullptr);
  if (!tabs->myWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    delete tabs;
    return nullptr;
  }
  if (!tabs->Attach(parent, 0, 0, 0, 0, 0, gGuiSystem->myDefaultFont)) {
    delete tabs;
    return nullptr;
  }
  tabs->myControlProc = PLT_AsProc(SetWindowLongPtr(tabs->myWindow, GWLP_WNDPROC, PLT_FromProc(WindowProc)));
  if (!theTabClassProc) theTabClassProc = tabs->myControlProc;
  tabs->Show(true);
  return tabs;
}

LRESULT GOW_TabControl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* tabs = reinterpret_cast<GOW_TabControl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  WNDPROC control = tabs && tabs->myControlProc ? tabs->myControlProc : theTabClassProc;
  if (!tabs || !control) {
    return control ? CallWindowProc(control, hwnd, message, wParam, lParam)
                   : DefWindowProc(hwnd, message, wParam, lParam);
  }
  // A click on a tab never takes the focus from where it is.
  if (message == WM_MOUSEACTIVATE) return MA_ACTIVATE;
  LRESULT result = 0;
  if (GOW_System::HandleCommonMessage(hwnd, message, wParam, lParam, &result) && result > 0) return result;
  return CallWindowProc(control, hwnd, message, wParam, lParam);
}

bool GOW_TabControl::SetPageTitle(int index, const char16_t* title) {
  if (index < 0 || index >= myPages.Count()) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  GOW_TabPage* record = myPages[index];
  if (!record->myTitle.Assign(title ? title : u"")) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  TCITEM item;
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char16_t*>(record->myTitle.Str());
  return SendMessage(myWindow, TCM_SETITEM, WPARAM(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

bool GOW_TabControl::AddPage(const char16_t* title, GOW_Component* page) {
  if (!page || page->myParent != this) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  auto* record = new (std::nothrow) GOW_TabPage();
  if (!record || !record->myTitle.Assign(title ? title : u"") || !myPages.Append(record)) {
    delete record;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  TCITEM item;
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char16_t*>(record->myTitle.Str());
  int index = int(SendMessage(myWindow, TCM_INSERTITEM, WPARAM(myPages.Count() - 1), reinterpret_cast<LPARAM>(&item)));
  if (index < 0) {
    myPages.RemoveAt(myPages.Count() - 1);
    delete record;
    DYX_ReportError(GOW_ERR_INSERT_ITEM);
    return false;
  }
  record->myPage = page;
  if (myCurrentPage < 0) {
    myCurrentPage = index;
    SendMessage(myWindow, TCM_SETCURSEL, WPARAM(index), 0);
  } else {
    page->Show(false);
  }
  RECT area{0, 0, kMeasureSize, kMeasureSize};
  SendMessage(myWindow, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  page->myLeftAnchor = GOW_Anchor{};
  page->myTopAnchor = GOW_Anchor{};
  page->myLeft = area.left;
  page->myTop = area.top;
  page->myRightAnchor = GOW_Anchor{&myWidth, area.right - kMeasureSize};
  page->myBottomAnchor = GOW_Anchor{&myHeight, area.bottom - kMeasureSize};
  page->UpdatePosition();
  return true;
}

void GOW_TabControl::ShowPage(int index) {
  GOW_Component* old = myCurrentPage >= 0 && myCurrentPage < myPages.Count() ? myPages[myCurrentPage]->myPage : nullptr;
  // Hiding the old page hands a focus inside it to the tab control (Show).
  bool focusInside = old && myDialog && old->Contains(myDialog->myFocusedComponent);
  if (old) old->Show(false);
  myCurrentPage = index;
  GOW_Component* page = myPages[index]->myPage;
  page->Show(true);
  if (focusInside) FocusFirstStopOf(page);
}

void GOW_TabControl::FocusFirstStopOf(GOW_Component* page) {
  // The first shown, enabled component of the page that can take the focus takes it as it
  // stands. No Tab move is made: in some components that opens an editor (the link list
  // opens its first number cell and scrolls sideways to it), which a click on a tab never asks.
  GOW_ComponentArray shown;
  if (!page->CollectChildren(shown, GOW_COLLECT_RECURSIVE)) return;
  for (GOW_Component* component : shown) {
    if (component->CanTakeFocus()) {
      component->TakeFocus();
      return;
    }
  }
}

bool GOW_TabControl::AddChild(GOW_Component* child) { return GOW_AppendChild(myChildren, child); }

void GOW_TabControl::RemoveChild(GOW_Component* child) {
  GOW_RemoveChildFrom(myChildren, child);
  // A page deleted by its owner leaves its tab without a page: the tab goes with it.
  for (int32_t i = 0; i < myPages.Count(); ++i) {
    if (myPages[i]->myPage != child) continue;
    delete myPages[i];
    myPages.RemoveAt(i);
    if (myWindow) SendMessage(myWindow, TCM_DELETEITEM, WPARAM(i), 0);
    if (myRequestedPage == i) myRequestedPage = -1;
    else if (myRequestedPage > i) --myRequestedPage;
    if (myCurrentPage == i) {
      myCurrentPage = -1;
      if (myPages.Count() > 0) {
        ShowPage(0);
        if (myWindow) SendMessage(myWindow, TCM_SETCURSEL, 0, 0);
      }
    } else if (myCurrentPage > i) {
      --myCurrentPage;
    }
    break;
  }
}

bool GOW_TabControl::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  return GOW_CollectChildrenOf(myChildren, out, flags);
}

GOW_Component* GOW_TabControl::NextTabStop(GOW_Component* after) {
  if (!after) return this;
  if (after == this) {
    GOW_Component* page = myCurrentPage >= 0 ? myPages[myCurrentPage]->myPage : nullptr;
    if (page) return page->NextTabStop(nullptr);
  }
  return myParent ? myParent->NextTabStop(this) : nullptr;
}

LRESULT GOW_TabControl::OnNotify(NMHDR* header) {
  if (!header) return -1;
  if (header->code == TCN_SELCHANGING) return 0;
  if (header->code != TCN_SELCHANGE) return -1;
  int index = int(SendMessage(myWindow, TCM_GETCURSEL, 0, 0));
  if (index >= 0 && index < myPages.Count() && index != myCurrentPage) myRequestedPage = index;
  return 0;
}

void GOW_TabControl::Tick() {
  if (myRequestedPage >= 0) {
    int requested = myRequestedPage;
    myRequestedPage = -1;
    if (requested < myPages.Count() && requested != myCurrentPage) {
      if (!mySwitchCallback || mySwitchCallback(this, requested, myCurrentPage, mySwitchData)) {
        ShowPage(requested);
      } else {
        // The control shows the current tab again; it sends no notice for that.
        SendMessage(myWindow, TCM_SETCURSEL, WPARAM(myCurrentPage), 0);
      }
    }
  }
  for (int32_t i = 0; i < myPages.Count(); ++i) myPages[i]->myPage->Tick();
}

void GOW_TabControl::UpdatePosition() {
  GOW_Component::UpdatePosition();
  GOW_RedrawFreeze freeze(myDialog, myWindow);
  for (int32_t i = 0; i < myPages.Count(); ++i) myPages[i]->myPage->UpdatePosition();
}

void GOW_TabControl::Enable(bool enabled) {
  for (int32_t i = 0; i < myPages.Count(); ++i) {
    if (!myPages[i]->myPage->myAlwaysEnabled) myPages[i]->myPage->Enable(enabled);
  }
}
