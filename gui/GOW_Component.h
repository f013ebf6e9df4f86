// GOW_Component: the base of every toolkit object (GOW_Core) and of every widget: edges
// that are numbers or anchors on other integers, enabled and visible states, style bits,
// and the virtual interface through which the GUI system delivers ticks, input, painting
// and focus. There is no layout manager: a relayout re-reads the anchors.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "gui/GOW_Input.h"
#include "platform/PLT_Types.h"

class GOW_Component;
class GOW_Dialog;
struct GOW_Font;
struct NMHDR;

using GOW_ComponentArray = DYX_GrowingArray<GOW_Component*, 8>;

// What an object is. Kinds 0 and 1 are roots; every kind from 2 up is a component.
enum ComponentKindType : int {
  GOW_KIND_DIALOG = 0,
  GOW_KIND_POPUP_PANEL = 1,
  GOW_KIND_APPLICATION = 2,  // the views' own subclasses
  GOW_KIND_CONTAINER = 3,
  GOW_KIND_SPLITTER = 4,
  GOW_KIND_LABEL = 5,
  GOW_KIND_BUTTON = 6,
  GOW_KIND_PICTURE = 7,
  GOW_KIND_EDIT = 8,
  GOW_KIND_CHECK_BOX = 9,
  GOW_KIND_COMBO_BOX = 10,
  GOW_KIND_COMPONENT_LIST = 11,
  GOW_KIND_TEXT_LIST = 12,
  GOW_KIND_COMBO_LIST = 13,
  GOW_KIND_TOOLBAR = 15,
  GOW_KIND_TREE = 16,
  GOW_KIND_TAB_CONTROL = 17,
  GOW_KIND_FORM = 18,
  GOW_KIND_PROGRESS_BAR = 20,
  GOW_KIND_PATH_EDIT = 21,
};

// Bits of myStyle; bits from 0x10000 up belong to the individual classes.
enum ComponentStyleType : uint32_t {
  GOW_STYLE_HIDDEN = 0x1,            // create hidden
  GOW_STYLE_CLIENT_EDGE = 0x2,       // sunken border
  GOW_STYLE_ALWAYS_ENABLED = 0x10,
  GOW_STYLE_NO_AUTO_ANCHORS = 0x20,  // no automatic right and bottom anchors
  GOW_STYLE_FOCUS_ON_SHOW = 0x40,    // take the keyboard focus when shown
  GOW_STYLE_TOOLTIP = 0x100,         // has a tooltip id
  GOW_STYLE_HELP = 0x200,            // has a help id
  GOW_STYLE_NO_SCROLL = 0x1000,      // no scroll keys and no scroll bars
  GOW_STYLE_WINDOW_ON_SHOW = 0x2000, // the window is made when the component is first shown or focused
};

// The kind argument of GetIdAt: the style bit that enables that id.
enum TipKindType : uint32_t {
  GOW_TIP_TOOLTIP = 0x100,
  GOW_TIP_HELP = 0x200,
};

// Flags of CollectChildren.
enum CollectFlagsType : uint32_t {
  GOW_COLLECT_RECURSIVE = 0x1,
  GOW_COLLECT_HIDDEN = 0x2,
  GOW_COLLECT_DISABLED = 0x4,
};

// One edge's source: while mySource is set the edge is *mySource + myOffset, otherwise it
// keeps its stored value. Whoever sets an anchor guarantees that the source outlives the
// component.
struct GOW_Anchor {
  int* mySource = nullptr;
  int myOffset = 0;
};

// The base of dialogs, popup panels and components.
class GOW_Core {
 public:
  explicit GOW_Core(int kind) : myKind(kind) {}
  // Destroys the window if it is still there (its user data cleared first, so that its
  // procedure no longer reaches this half-destroyed object).
  virtual ~GOW_Core();
  GOW_Core(const GOW_Core&) = delete;
  GOW_Core& operator=(const GOW_Core&) = delete;

  virtual bool AddChild(GOW_Component* child) = 0;
  virtual void RemoveChild(GOW_Component* child) = 0;
  virtual bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) = 0;
  virtual GOW_Component* NextTabStop(GOW_Component* after) = 0;
  // For a root: the dialog that its components belong to (a popup panel gives its owner's
  // dialog). Null here; Attach takes a dialog root itself.
  virtual GOW_Dialog* OwnerDialog() { return nullptr; }

  int myKind = 0;                  //: ComponentKindType
  HWND myWindow = nullptr;         //: the window; its user data points back at this object
  GOW_Core* myParent = nullptr;    //: the container, component or dialog attached to; null for a root
  int myWidth = 0;                 //: size in pixels (a dialog: its client size); anchors point here
  int myHeight = 0;
};

// The base of every widget.
class GOW_Component : public GOW_Core {
 public:
  explicit GOW_Component(int kind) : GOW_Core(kind) {}
  // Runs DetachAndDestroy; a subclass's own clean-up runs before it (in its destructor).
  ~GOW_Component() override;

  bool AddChild(GOW_Component* child) override;                             // true, adds nothing
  void RemoveChild(GOW_Component* child) override;                          // nothing
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;   // true, adds nothing
  GOW_Component* NextTabStop(GOW_Component* after) override;                // null: itself; else the parent's (this)
  virtual void Tick() {}
  virtual void Move(int x, int y);
  virtual void Resize(int width, int height);
  virtual void SetBounds(int x, int y, int width, int height);
  virtual void Paint(HDC dc, const RECT* update);
  virtual void Show(bool visible);
  virtual void Enable(bool enabled);
  virtual void OnCommand(int code, int id);
  virtual LRESULT OnNotify(NMHDR* header);  // -1: not handled
  virtual void OnFocus(bool gained);
  virtual void UpdatePosition();
  virtual void OnMouse(int x, int y, int type, uint32_t state);  // MouseEventType, MouseStateType
  virtual bool OnKey(const GOW_KeyEvent& event);                 // true: handled
  virtual void Invalidate();
  virtual bool IsScrollable() { return false; }
  virtual bool CanTakeFocus() { return myEnabled && myVisible; }
  virtual bool WantsMouse() { return myEnabled && myVisible; }
  virtual bool PaintsItself() { return false; }
  virtual bool ShowsFocusCue() { return false; }
  virtual bool IsHotTracked() { return false; }
  virtual bool IsHollow() { return false; }
  virtual uint32_t GetIdAt(int x, int y, uint32_t kind);  // TipKindType
  // text: 1024 wide characters.
  virtual bool GetTooltipText(uint32_t id, char16_t* text);
  // Called by every class after it created its window (a child of the parent's window).
  virtual bool Attach(GOW_Core* parent, int x, int y, int width, int height, uint32_t style,
                      GOW_Font* font);
  // A WM_HSCROLL (bar 0) or WM_VSCROLL (bar 1) of a scrollable component's window, with the
  // message's wParam; the scrollable component handles it.
  virtual void OnScrollRequest(int bar, WPARAM request) {
    (void)bar;
    (void)request;
  }

  // The base clean-up of every component destructor: leaves the parent, the tooltip, the
  // focus, the pressed and hovered state and every queue, then destroys the window.
  void DetachAndDestroy();
  // Adds the TipKindType bits to myStyle and stores the id; a help id of 0 is refused.
  bool SetTipId(uint32_t kinds, uint32_t id);
  // Recomputes the four edges from the anchors and the size from the edges.
  void UpdateEdges();
  // Gives the keyboard focus to the component's window.
  void TakeFocus();
  // The focus leaves this component (hidden, disabled or destroyed): to the parent
  // component's window, else to the dialog window when the dialog is active, else the
  // dialog forgets its focused component.
  void MoveFocusAway();
  // True when other is this component or lies inside it (a child, a child's child...).
  bool Contains(const GOW_Component* other) const;
  // A component made with GOW_STYLE_WINDOW_ON_SHOW gets its window here (Show and TakeFocus
  // call it): a child of the parent's window at the component's edges, with the font, the
  // enabled state and whatever the class keeps for it (OnWindowMade). True when the window
  // exists; false with the last error when it cannot be made.
  bool MakeWindow();
  // The window that MakeWindow will make: GOW_STYLE_WINDOW_ON_SHOW in style keeps the class
  // and window styles instead of creating it. False when the window is to be made now.
  bool DeferWindow(uint32_t style, const char16_t* windowClass, DWORD windowStyle, DWORD exStyle);

  GOW_Dialog* myDialog = nullptr;  //: the owning dialog, found by Attach
  int myLeft = 0;                  //: edges in the parent's client coordinates
  int myTop = 0;
  int myRight = 0;
  int myBottom = 0;
  uint8_t myEnabled = 1;           //: the effective enabled state
  uint8_t myAlwaysEnabled = 0;     //: set by style 0x10
  uint8_t myVisible = 0;           //: the shown state
  uint32_t myStyle = 0;            //: ComponentStyleType bits
  GOW_Anchor myLeftAnchor;
  GOW_Anchor myTopAnchor;
  GOW_Anchor myRightAnchor;
  GOW_Anchor myBottomAnchor;
  uint32_t myTipId = 0;            //: the tooltip or help id GetIdAt answers

 protected:
  // The deferred window exists now: the class puts into it what the object kept meanwhile.
  virtual bool OnWindowMade() { return true; }

 private:
  // The window still to be made (GOW_STYLE_WINDOW_ON_SHOW); null class when there is none.
  const char16_t* myDeferredClass = nullptr;
  DWORD myDeferredStyle = 0;
  DWORD myDeferredExStyle = 0;
  GOW_Font* myDeferredFont = nullptr;
};
