// GOW_PopupPanel: a borderless top-most window that floats over a dialog without taking
// the activation, hosts components (a combo box's drop-down list) and closes itself when
// the user clicks or moves the focus elsewhere. At most one panel is open at a time.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

class GOW_PopupPanel : public GOW_Core {
 public:
  GOW_PopupPanel();
  // Resets the panel (its children are deleted), then destroys the window.
  ~GOW_PopupPanel() override;

  // A panel for the owner component, hidden and of size 0, owned by the owner's dialog
  // window; null with 0x80000001 or 0x90000003.
  static GOW_PopupPanel* Create(GOW_Component* owner);

  // The child's dialog is the panel's.
  bool AddChild(GOW_Component* child) override;
  // The last child takes the removed child's place.
  void RemoveChild(GOW_Component* child) override;
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  GOW_Component* NextTabStop(GOW_Component*) override { return nullptr; }
  GOW_Dialog* OwnerDialog() override { return myDialog; }

  // Places the panel in screen coordinates, fitted into the work area of the nearest
  // monitor, shows its children and, unless it is open already, opens it: the focus goes
  // into it and another open panel closes.
  void ShowAt(int x, int y, int width, int height);
  // False when the panel closed itself (it is reset; the owner deletes it); else every
  // child ticks.
  bool Tick();
  // The panel stops being the open one and is flagged closed; shown and not by focus loss
  // it is hidden, the focus going back to the owner (giveFocusBack) or the dialog when it
  // was inside. A panel closed by focus loss stays visible until its owner's tick.
  void Close(bool byFocusLoss, bool giveFocusBack);
  // Closed, unhooked, hidden, every child deleted; the closed flag is cleared.
  void Reset();
  // Whether the component is one of the panel's, at any depth.
  bool Contains(const GOW_Component* component) const;

  uint8_t myCreated = 1;
  uint8_t myShown = 0;
  int myOriginX = 0;               //: the client origin in screen coordinates, set when shown
  int myOriginY = 0;
  GOW_Dialog* myDialog = nullptr;  //: the owner's dialog, every child's dialog
  GOW_Component* myOwner = nullptr;
  GOW_ComponentArray myChildren;   //: owned
  uint8_t myClosed = 0;            //: the panel closed itself; cleared by Reset
  uint8_t myHooked = 0;            //: counted in the installed hooks' users

  // Closing from outside (the hooks, a menu about to open): no longer open; when shown,
  // the focus returns to the dialog if it was inside, the panel hides and is flagged closed.
  void CloseAtOnce();
  // Test view: how many panels hold the hooks (0: none installed).
  static int HookUsers();

 private:
  // When the dialog names one of the panel's children as focused though the focus is
  // elsewhere, it names the owner instead.
  void HandFocusMemoryToOwner();
  bool FocusInside() const;
  void Hook();
  void Unhook();
};
