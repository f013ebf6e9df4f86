// GOW_Component: attaching to a parent and a dialog, anchored edges, placement, showing,
// enabling, focus hand-over and the clean-up every widget runs when it is destroyed.
#include "gui/GOW_Component.h"

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"

namespace {

bool IsComponent(const GOW_Core* object) { return object && object->myKind >= GOW_KIND_APPLICATION; }

}  // namespace

GOW_Core::~GOW_Core() {
  if (!myWindow) return;
  SetWindowLongPtr(myWindow, GWLP_USERDATA, 0);
  DestroyWindow(myWindow);
  myWindow = nullptr;
}

GOW_Component::~GOW_Component() { DetachAndDestroy(); }

// ---- Children and Tab order (a leaf has none) ------------------------------------------------

bool GOW_Component::AddChild(GOW_Component*) { return true; }

void GOW_Component::RemoveChild(GOW_Component*) {}

bool GOW_Component::CollectChildren(GOW_ComponentArray&, uint32_t) { return true; }

GOW_Component* GOW_Component::NextTabStop(GOW_Component* after) {
  if (!after) return this;
  return myParent ? myParent->NextTabStop(this) : nullptr;
}

// ---- Attaching -------------------------------------------------------------------------------

bool GOW_Component::Attach(GOW_Core* parent, int x, int y, int width, int height, uint32_t style,
                           GOW_Font* font) {
  if (myWindow) {
    SetWindowLongPtr(myWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (font) SendMessage(myWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font->myFont), FALSE);
  } else {
    // A deferred window takes the font when it is made (the shared font outlives it).
    myDeferredFont = font;
  }
  GOW_Core* root = parent;
  while (root && root->myParent) root = root->myParent;
  GOW_Dialog* dialog = nullptr;
  if (root && root->myKind == GOW_KIND_DIALOG) dialog = static_cast<GOW_Dialog*>(root);
  else if (root && root->myKind == GOW_KIND_POPUP_PANEL) dialog = root->OwnerDialog();
  if (!dialog) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myDialog = dialog;
  myParent = parent;
  // A child the parent could not take would never be deleted with it (AddChild reported).
  if (!parent->AddChild(this)) return false;
  myLeft = x;
  myTop = y;
  myRight = x + width;
  myBottom = y + height;
  myWidth = width < 0 ? 0 : width;
  myHeight = height < 0 ? 0 : height;
  myStyle = style;
  if (!(style & GOW_STYLE_NO_AUTO_ANCHORS)) {
    // Right and bottom follow the own left and top, so moving keeps the size.
    myRightAnchor = GOW_Anchor{&myLeft, width};
    myBottomAnchor = GOW_Anchor{&myTop, height};
    UpdateEdges();
  }
  if (style & GOW_STYLE_ALWAYS_ENABLED) {
    myAlwaysEnabled = 1;
    Enable(true);
  } else {
    Enable(gGuiSystem && gGuiSystem->mySystemEnabled);
  }
  return true;
}

bool GOW_Component::SetTipId(uint32_t kinds, uint32_t id) {
  if ((kinds & GOW_TIP_HELP) && id == 0) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myStyle |= kinds & (GOW_TIP_TOOLTIP | GOW_TIP_HELP);
  myTipId = id;
  return true;
}

// ---- Edges and placement ------------------------------------------------------------------------

void GOW_Component::UpdateEdges() {
  if (myLeftAnchor.mySource) myLeft = *myLeftAnchor.mySource + myLeftAnchor.myOffset;
  if (myTopAnchor.mySource) myTop = *myTopAnchor.mySource + myTopAnchor.myOffset;
  if (myRightAnchor.mySource) myRight = *myRightAnchor.mySource + myRightAnchor.myOffset;
  if (myBottomAnchor.mySource) myBottom = *myBottomAnchor.mySource + myBottomAnchor.myOffset;
  // An edge anchored past its opposite edge gives size 0, never a negative size.
  myWidth = myRight > myLeft ? myRight - myLeft : 0;
  myHeight = myBottom > myTop ? myBottom - myTop : 0;
}

void GOW_Component::UpdatePosition() {
  UpdateEdges();
  if (!myWindow) return;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
  if (!myVisible || (myDialog && myDialog->myFreeze)) flags |= SWP_NOREDRAW;
  SetWindowPos(myWindow, nullptr, myLeft, myTop, myWidth, myHeight, flags);
}

void GOW_Component::SetBounds(int x, int y, int width, int height) {
  if (x == myLeft && y == myTop && x + width == myRight && y + height == myBottom) return;
  myLeft = x;
  myTop = y;
  myRight = x + width;
  myBottom = y + height;
  myWidth = width < 0 ? 0 : width;
  myHeight = height < 0 ? 0 : height;
  // The parent places its children (and this one's window) in one pass.
  if (IsComponent(myParent)) {
    static_cast<GOW_Component*>(myParent)->UpdatePosition();
  } else if (myParent && myParent->myKind == GOW_KIND_DIALOG) {
    static_cast<GOW_Dialog*>(myParent)->Relayout();
  } else {
    UpdatePosition();
  }
}

void GOW_Component::Move(int x, int y) { SetBounds(x, y, myWidth, myHeight); }

void GOW_Component::Resize(int width, int height) {
  if (myRightAnchor.mySource == &myLeft) myRightAnchor.myOffset = width;
  if (myBottomAnchor.mySource == &myTop) myBottomAnchor.myOffset = height;
  SetBounds(myLeft, myTop, width, height);
}

// ---- States ---------------------------------------------------------------------------------------

bool GOW_Component::DeferWindow(uint32_t style, const char16_t* windowClass, DWORD windowStyle, DWORD exStyle) {
  if (!(style & GOW_STYLE_WINDOW_ON_SHOW) || !windowClass) return false;
  myDeferredClass = windowClass;
  myDeferredStyle = windowStyle;
  myDeferredExStyle = exStyle;
  return true;
}

bool GOW_Component::MakeWindow() {
  if (myWindow) return true;
  if (!myDeferredClass || !myParent) return false;
  if (IsComponent(myParent) && !static_cast<GOW_Component*>(myParent)->MakeWindow()) return false;
  HWND window = myParent->myWindow
                    ? CreateWindowEx(myDeferredExStyle, myDeferredClass, nullptr, myDeferredStyle, myLeft, myTop,
                                     myWidth, myHeight, myParent->myWindow, nullptr, GOW_System::ourInstance, nullptr)
                    : nullptr;
  if (!window) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  myWindow = window;
  myDeferredClass = nullptr;
  SetWindowLongPtr(myWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (myDeferredFont) SendMessage(myWindow, WM_SETFONT, reinterpret_cast<WPARAM>(myDeferredFont->myFont), FALSE);
  if (!myEnabled) EnableWindow(myWindow, FALSE);
  return OnWindowMade();
}

void GOW_Component::Show(bool visible) {
  if (myVisible == uint8_t(visible)) return;
  if (visible && !myWindow && myDeferredClass && !MakeWindow()) return;
  myVisible = visible;
  // A hidden window keeps the keyboard focus it has: typing would go on into a component
  // nobody sees (a field of a page behind another tab, of a collapsed group).
  if (!visible && myDialog && Contains(myDialog->myFocusedComponent)) MoveFocusAway();
  if (myWindow) ShowWindow(myWindow, visible ? SW_SHOWNA : SW_HIDE);
  if (visible && (myStyle & GOW_STYLE_FOCUS_ON_SHOW)) TakeFocus();
}

void GOW_Component::Enable(bool enabled) {
  bool systemEnabled = gGuiSystem && gGuiSystem->mySystemEnabled;
  bool effective = enabled && (myAlwaysEnabled || systemEnabled);
  if (myEnabled == uint8_t(effective)) return;
  myEnabled = effective;
  if (!effective && myDialog && myDialog->myFocusedComponent == this) MoveFocusAway();
  if (myWindow) EnableWindow(myWindow, effective ? TRUE : FALSE);
}

void GOW_Component::TakeFocus() {
  if (!myWindow) MakeWindow();
  if (myWindow) SetFocus(myWindow);
}

void GOW_Component::MoveFocusAway() {
  if (IsComponent(myParent)) {
    SetFocus(myParent->myWindow);
    return;
  }
  if (!myDialog) return;
  if (gGuiSystem && gGuiSystem->myActiveDialog == myDialog) {
    SetFocus(myDialog->myWindow);
    return;
  }
  myDialog->myFocusedComponent = nullptr;
}

bool GOW_Component::Contains(const GOW_Component* other) const {
  for (const GOW_Core* c = other; c; c = c->myParent) {
    if (c == this) return true;
  }
  return false;
}

void GOW_Component::Invalidate() {
  if (!myVisible) return;
  if (IsHollow()) {
    // A hollow component shows its parent's background: that has to be drawn again too.
    if (!myParent || !myParent->myWindow) return;
    RECT rect{myLeft, myTop, myRight, myBottom};
    InvalidateRect(myParent->myWindow, &rect, TRUE);
    return;
  }
  if (myWindow) InvalidateRect(myWindow, nullptr, FALSE);
}

// ---- Default slots ------------------------------------------------------------------------------

void GOW_Component::Paint(HDC, const RECT*) {}

void GOW_Component::OnCommand(int, int) {}

LRESULT GOW_Component::OnNotify(NMHDR*) { return -1; }

void GOW_Component::OnFocus(bool) {}

void GOW_Component::OnMouse(int, int, int, uint32_t) {}

bool GOW_Component::OnKey(const GOW_KeyEvent&) { return false; }

uint32_t GOW_Component::GetIdAt(int, int, uint32_t kind) { return (myStyle & kind) ? myTipId : 0; }

bool GOW_Component::GetTooltipText(uint32_t id, char16_t* text) {
  return myDialog && myDialog->LookupTooltipText(id, this, text);
}

// ---- Clean-up -------------------------------------------------------------------------------------

void GOW_Component::DetachAndDestroy() {
  // Leaves the parent before the window goes.
  if (myParent) myParent->RemoveChild(this);
  if (myDialog && myDialog->myFocusedComponent == this) {
    myDialog->myFocusedComponent = nullptr;
    MoveFocusAway();
  }
  // No queued event, pressed, hovered or tooltip state may refer to it afterwards.
  GOW_System::ForgetComponent(this);
  myParent = nullptr;
  if (!myWindow) return;
  SetWindowLongPtr(myWindow, GWLP_USERDATA, 0);
  DestroyWindow(myWindow);
  myWindow = nullptr;
}
