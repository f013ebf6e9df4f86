// GOW_Dialog: the host of one view's components. A child window that fills its parent's
// client area, owns its components, popup menus, theme handles and one tracking tooltip,
// keeps the focused component and the Tab order, and relays its children out when the
// parent changes size. GOW_Container: a plain component holding child components.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_Component.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Types.h"

class GOW_Dialog;
class GOW_Menu;

// The popup menus a dialog owns are deleted through this base: the menu class derives
// from it, its one virtual operation being the deleting destructor.
class GOW_OwnedMenu {
 public:
  virtual ~GOW_OwnedMenu() = default;
};

// One open redraw freeze of a dialog (a stack object). Only the outermost freeze switches
// redrawing of its window off, and on leaving back on with one invalidation of the whole
// window; while any is open, components move their windows without redrawing.
class GOW_RedrawFreeze {
 public:
  // window: the window whose redrawing the outermost freeze switches off (the dialog
  // window, or a container's). A null dialog freezes nothing.
  GOW_RedrawFreeze(GOW_Dialog* dialog, HWND window);
  ~GOW_RedrawFreeze();
  GOW_RedrawFreeze(const GOW_RedrawFreeze&) = delete;
  GOW_RedrawFreeze& operator=(const GOW_RedrawFreeze&) = delete;

 private:
  GOW_Dialog* myDialog = nullptr;
  HWND myWindow = nullptr;
  GOW_RedrawFreeze* myPrevious = nullptr;  //: the freeze that was innermost before this one
};

class GOW_Dialog : public GOW_Core {
 public:
  GOW_Dialog();
  // Hides the cues, gives the focus back to the parent window when active, deletes the
  // children and menus, leaves the live dialogs, closes the themes, destroys the windows.
  ~GOW_Dialog() override;

  bool AddChild(GOW_Component* child) override;   // false (0x80000001) when memory runs out
  // The last child takes the removed child's place, so the child order changes.
  void RemoveChild(GOW_Component* child) override;
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  // Null after: the first visible child's NextTabStop (null); otherwise the same for the
  // first visible child after `after`; null past the last (no wrap-around).
  GOW_Component* NextTabStop(GOW_Component* after) override;
  GOW_Dialog* OwnerDialog() override { return this; }
  // The id written in decimal is a key of the language tables; its text goes into text
  // (1024 wide characters). False when the lookup yields no text.
  virtual bool LookupTooltipText(uint32_t id, GOW_Component* component, char16_t* text);

  // Creates the dialog window filling the parent and its tooltip. 0x90000003 without a
  // parent or when a window cannot be made, 0x90000001 when the window theme cannot be
  // set, 0x80000001 out of memory.
  bool InitWindow(HWND parent);
  // Relays out, shows the window and focuses the first tab stop; once only.
  void Show();
  // Resizes one dialog (null: every live dialog) to its parent's client area and relays
  // it out; nothing for a minimised parent.
  static void FitToParent(GOW_Dialog* dialog);
  // UpdatePosition of each child in child order, under one freeze.
  void Relayout();
  // Active: the dialog window takes the focus (which hands it on); else the focused
  // component is forgotten.
  void RestoreFocus();
  // The Tab move from the focused component (or from none); Shift does not reverse it. True
  // when a tab stop followed the component; after the last one the focus wraps round to the
  // dialog's first tab stop, or with wrap false stays where it is.
  static bool FocusNext(GOW_Component* focused, GOW_Dialog* dialog, bool wrap = true);
  // The dialog's own keys, for an Enter or Escape that no component took: Enter presses
  // the first shown and enabled button of style GOW_BUTTON_DEFAULT (not from a text field,
  // where Enter moves on to the next field), Escape the first of style GOW_BUTTON_CANCEL
  // (on key down). False when the dialog has no such button (the key is then the
  // application's).
  bool PressKeyButton(const GOW_KeyEvent& event);
  // Popup menus only: the dialog owns the menu and deletes it with itself; a menu bar is
  // refused (0x80000003). Defined with the menus.
  bool AttachMenu(GOW_Menu* menu);
  // Reopens the eight theme handles and the transparency flags (on every theme change).
  static void LoadThemes(GOW_Dialog* dialog);
  // F1 on the dialog: its help file at its help id (the default topic for id 0); nothing
  // without a help file.
  void ShowHelp();
  // Replaces the help file (null or empty: no help) and the help id.
  bool SetHelp(const char16_t* file, uint32_t id);

  HWND myParentWindow = nullptr;              //: the window the dialog fills
  HWND myTopWindow = nullptr;                 //: first non-child window from the parent up
  GOW_RedrawFreeze* myFreeze = nullptr;       //: innermost open freeze; null while redrawing
  GOW_Component* myFocusedComponent = nullptr;  //: has or last had the focus here
  GOW_DialogThemes myThemes;                  //: one handle per ThemeElementType
  DYX_String myHelpFile;                      //: help file for F1; empty = no help
  uint32_t myHelpId = 0;                      //: help context id; 0 = the default topic
  GOW_ComponentArray myChildren;              //: direct children, in creation order
  DYX_GrowingArray<GOW_OwnedMenu*, 8> myMenus;  //: attached popup menus, owned
  uint8_t myShown = 0;                        //: 1 once Show has run
  HWND myTooltipWindow = nullptr;             //: the dialog's tracking tooltip

 private:
  void DeleteChildren();
};

// Bits of a container's style from 0x10000 up: none; 0x2 gives it a client edge.
class GOW_Container : public GOW_Component {
 public:
  GOW_Container();
  // Deletes the children, then the component clean-up.
  ~GOW_Container() override;

  // A container at x 0 in a dialog or container; null with 0x80000001 or 0x90000003.
  static GOW_Container* Create(GOW_Core* parent, int y, int width, int height, uint32_t style);
  // A child window of the plain component class in the parent's window.
  virtual bool InitWindow(GOW_Core* parent, int x, int y, int width, int height, uint32_t style);

  bool AddChild(GOW_Component* child) override;
  void RemoveChild(GOW_Component* child) override;
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  // Null after: the container itself; otherwise the next visible child, and past the
  // last the parent's NextTabStop (this).
  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  // Passes the state on to every child that is not always enabled; keeps its own.
  void Enable(bool enabled) override;
  // Its own edges and window, then each child's, under one freeze.
  void UpdatePosition() override;
  bool CanTakeFocus() override { return false; }

  GOW_ComponentArray myChildren;  //: direct children, in creation order
};

// The shared parts of dialog and container child handling.
bool GOW_AppendChild(GOW_ComponentArray& children, GOW_Component* child);
void GOW_RemoveChildFrom(GOW_ComponentArray& children, GOW_Component* child);
bool GOW_CollectChildrenOf(const GOW_ComponentArray& children, GOW_ComponentArray& out, uint32_t flags);
// Deletes every child, the last first; each leaves the array itself as it goes.
void GOW_DeleteChildren(GOW_ComponentArray& children);
