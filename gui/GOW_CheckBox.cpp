// GOW_CheckBox: toggling by click and key with the owner's veto, and painting.
#include "gui/GOW_CheckBox.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// Where Create puts a box, and the room it adds around the check mark.
constexpr int kBoxX = 5;
constexpr int kBoxPadding = 4;
// The theme element sits this far right in the box.
constexpr int kElementX = 2;

}  // namespace

GOW_CheckBox::GOW_CheckBox() : GOW_Component(GOW_KIND_CHECK_BOX) {}

GOW_CheckBox* GOW_CheckBox::Create(GOW_Core* parent, bool checked, int y, uint32_t style) {
  auto* box = new (std::nothrow) GOW_CheckBox();
  if (!box) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  int width = GetSystemMetrics(SM_CXMENUCHECK) + kBoxPadding;
  int height = GetSystemMetrics(SM_CYMENUCHECK) + kBoxPadding;
  if (!box->InitWindow(parent, checked, kBoxX, y, width, height, style)) {
    delete box;
    return nullptr;
  }
  return box;
}

bool GOW_CheckBox::InitWindow(GOW_Core* parent, bool checked, int x, int y, int width, int height,
                              uint32_t style) {
  if (style & GOW_CHECK_THREE_STATE) myMode = 3;
  else if (style & GOW_CHECK_DISPLAY_ONLY) myMode = 0;
  else myMode = 1;
  myBoxWidth = width;
  if (!GOW_CreateComponentWindow(this, parent, GOW_CLASS_HOLLOW, x, y, width, height,
                                 style & GOW_STYLE_WINDOW_ON_SHOW))
    return false;
  if (!Attach(parent, x, y, width, height, style, gGuiSystem->myDefaultFont)) return false;
  SetState(checked ? GOW_CHECKED : GOW_UNCHECKED);
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

void GOW_CheckBox::SetState(int state) {
  myState = state;
  myChecked = state == GOW_CHECKED;
  if (myBoundBool) *myBoundBool = myChecked;
  Invalidate();
}

void GOW_CheckBox::Toggle() {
  const int oldState = myState;
  const uint8_t oldChecked = myChecked;
  if (myMode == 3) myState = (myState + 1) % 3;
  else if (myMode == 1) myState = myState == GOW_UNCHECKED ? GOW_CHECKED : GOW_UNCHECKED;
  myChecked = myState == GOW_CHECKED;
  if (myBoundBool) *myBoundBool = myChecked;
  if (myVeto && !myVeto(this, myVetoData)) {
    myState = oldState;
    myChecked = oldChecked;
    if (myBoundBool) *myBoundBool = oldChecked;
  }
  Invalidate();
}

void GOW_CheckBox::Enable(bool enabled) { GOW_EnableAndRedraw(this, enabled); }

void GOW_CheckBox::OnMouse(int x, int y, int type, uint32_t state) {
  if (type == GOW_MOUSE_PASSED_ON) return;
  if (type == GOW_MOUSE_LEFT_DOWN) {
    // Held, the box follows the mouse even outside, so a release elsewhere is seen.
    SetCapture(myWindow);
    Invalidate();
  }
  uint8_t inside = x >= 0 && x < myWidth && y >= 0 && y < myHeight;
  if (type == GOW_MOUSE_LEAVE) inside = 0;
  if (inside != myInside) {
    myInside = inside;
    Invalidate();
  }
  if (type != GOW_MOUSE_LEFT_UP) return;
  if (GetCapture() == myWindow) ReleaseCapture();
  if ((state & GOW_MOUSE_STATE_PRESSED_HERE) && myInside) {
    Toggle();
    return;
  }
  Invalidate();
}

bool GOW_CheckBox::OnKey(const GOW_KeyEvent& event) {
  if (event.myVk != VK_RETURN && event.myVk != VK_SPACE) return false;
  if (event.myDown) Toggle();
  return true;
}

void GOW_CheckBox::Paint(HDC dc, const RECT*) {
  uint32_t state = 0;
  if (myState == GOW_CHECKED) state |= GOW_ELEMENT_CHECKED;
  if (myState == GOW_MIXED) state |= GOW_ELEMENT_MIXED;
  bool hovered = gGuiSystem && gGuiSystem->myHoveredComponent == this;
  bool pressed = gGuiSystem && gGuiSystem->myPressedComponent == this;
  if (hovered) state |= GOW_ELEMENT_HOT;
  if (myInside && pressed) state |= GOW_ELEMENT_PRESSED;
  if (!myEnabled) state |= GOW_ELEMENT_DISABLED;
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  DrawThemedElement(myHeight, 0, kElementX, dc, themes, GOW_ELEMENT_CHECK_BOX, state, myWidth - kElementX, myWindow);
  bool focused = gGuiSystem && gGuiSystem->myKeyboardCues && myVisible && myEnabled && myDialog &&
                 gGuiSystem->myActiveDialog == myDialog && myDialog->myFocusedComponent == this;
  if (!focused) return;
  int checkHeight = GetSystemMetrics(SM_CYMENUCHECK);
  RECT focus{0, (myHeight - checkHeight) / 2, myBoxWidth, (myHeight - checkHeight) / 2 + checkHeight};
  DrawFocusRect(dc, &focus);
}
