// GOW_TabControl: one page component per tab on the platform's tab control. A click on a
// tab switches pages one tick later, after the owner's switch callback may have vetoed it;
// ticks, enabling and placement go on to the pages, and Tab enters the visible page only.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_Component.h"

class GOW_TabControl;

// Asked before the page changes to the requested one; false keeps the current page.
using GOW_TabSwitchFn = bool (*)(GOW_TabControl* tabs, int requested, int current, void* data);

struct GOW_TabPage {
  GOW_Component* myPage = nullptr;
  DYX_String myTitle;
};

class GOW_TabControl : public GOW_Component {
 public:
  GOW_TabControl();
  // Deletes the pages and titles, then the component clean-up.
  ~GOW_TabControl() override;

  // A shown tab control of size 0 at (0, 0) that never takes the focus, with ragged-right
  // tabs; the owner anchors it. Null with 0x80000001 or 0x90000003.
  static GOW_TabControl* Create(GOW_Core* parent);
  // Appends a tab for the page, a component made with this tab control as its parent.
  // The first page is current, later ones hidden; every page fills the display area at
  // any size. False with 0x90000006 (the tab) or 0x80000001; the page stays the caller's.
  bool AddPage(const char16_t* title, GOW_Component* page);
  // The tab's title (a language change); false for an index without a page.
  bool SetPageTitle(int index, const char16_t* title);
  const char16_t* PageTitle(int index) const {
    return index >= 0 && index < myPages.Count() ? myPages[index]->myTitle.Str() : u"";
  }
  int PageCount() const { return myPages.Count(); }
  GOW_Component* Page(int index) const { return index >= 0 && index < myPages.Count() ? myPages[index]->myPage : nullptr; }

  bool AddChild(GOW_Component* child) override;
  void RemoveChild(GOW_Component* child) override;
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  // Null: the tab control; itself: into the current page; after a page: past the control.
  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  void UpdatePosition() override;
  // The pages follow; the tab control's own state stays.
  void Enable(bool enabled) override;
  LRESULT OnNotify(NMHDR* header) override;
  bool CanTakeFocus() override { return false; }

  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  DYX_GrowingArray<GOW_TabPage*, 8> myPages;  //: in tab order
  int myCurrentPage = -1;
  GOW_TabSwitchFn mySwitchCallback = nullptr;
  void* mySwitchData = nullptr;
  int myRequestedPage = -1;
  GOW_ComponentArray myChildren;              //: the components attached to it (the pages)

 private:
  // Hides the current page and shows the page at index. A focus that was inside the old
  // page goes to the new page's first component that can take it, or stays on the tab
  // control when it has none.
  void ShowPage(int index);
  void FocusFirstStopOf(GOW_Component* page);
  WNDPROC myControlProc = nullptr;
};
