// GOW_Button: sizing to the text, clicks by mouse and key, and painting.
#include "gui/GOW_Button.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_DrawBitmap.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// Room around a text that the button keeps when it sizes itself: 4 pixels on each side.
constexpr int kTextPadding = 8;

}  // namespace

GOW_Button::GOW_Button() : GOW_Component(GOW_KIND_BUTTON) {}

GOW_Button::~GOW_Button() { FreeImages(); }

void GOW_Button::FreeImages() {
  if (myImage) DeleteObject(myImage);
  if (myDisabledImage) DeleteObject(myDisabledImage);
  myImage = nullptr;
  myDisabledImage = nullptr;
}

GOW_Button* GOW_Button::Create(GOW_Core* parent, const char16_t* text, int x, int width, int height,
                               uint32_t style) {
  auto* button = new (std::nothrow) GOW_Button();
  if (!button) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!button->InitWindow(parent, text, x, 0, width, height, style)) {
    delete button;
    return nullptr;
  }
  return button;
}

bool GOW_Button::InitWindow(GOW_Core* parent, const char16_t* text, int x, int y, int width, int height,
                            uint32_t style) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  if (!(style & GOW_BUTTON_KEEP_SIZE)) {
    int textWidth = 0;
    int textHeight = 0;
    GOW_TextMeasure measure(gGuiSystem->myDefaultFont, parent->myWindow);
    measure.Measure(text ? text : u"", -1, &textWidth, &textHeight);
    if (width < textWidth + kTextPadding) width = textWidth + kTextPadding;
    if (height < textHeight + kTextPadding) height = textHeight + kTextPadding;
  }
  if (!GOW_CreateComponentWindow(this, parent, GOW_CLASS_COMPONENT, x, y, width, height, 0) ||
      !Attach(parent, x, y, width, height, style, gGuiSystem->myDefaultFont)) {
    return false;
  }
  if (!SetText(text)) return false;
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

bool GOW_Button::SetText(const char16_t* text) {
  if (!text) text = u"";
  if (myText.Equals(text)) return true;
  if (!myText.Assign(text)) return false;
  myTextLength = myText.Length();
  Invalidate();
  return true;
}

bool GOW_Button::SetImage(const char16_t* resourceName) {
  HBITMAP image = GOW_System::LoadAlphaBitmap(GOW_ALPHA_RESOURCE | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT,
                                              resourceName, 0);
  if (!image) return false;
  HBITMAP disabled = GOW_System::LoadAlphaBitmap(
      GOW_ALPHA_RESOURCE | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_DISABLED | GOW_ALPHA_TO_32BIT, resourceName, 0);
  if (!disabled) {
    DeleteObject(image);
    return false;
  }
  FreeImages();
  myImage = image;
  myDisabledImage = disabled;
  Invalidate();
  return true;
}

void GOW_Button::Tick() {
  myClicked = myPendingClick;
  myPendingClick = 0;
}

void GOW_Button::Enable(bool enabled) { GOW_EnableAndRedraw(this, enabled); }

void GOW_Button::OnMouse(int, int, int type, uint32_t state) {
  if (type == GOW_MOUSE_LEFT_DOWN) {
    Invalidate();
    return;
  }
  if (type != GOW_MOUSE_LEFT_UP) return;
  // Only a release on the button the press went down on is a click.
  if (state & GOW_MOUSE_STATE_PRESSED_HERE) myPendingClick = 1;
  Invalidate();
}

bool GOW_Button::OnKey(const GOW_KeyEvent& event) {
  if (event.myVk != VK_RETURN && event.myVk != VK_SPACE) return false;
  if (event.myDown) myPendingClick = 1;
  return true;
}

void GOW_Button::Paint(HDC dc, const RECT*) {
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  uint32_t state = 0;
  if (gGuiSystem && gGuiSystem->myHoveredComponent == this) {
    state |= GOW_ELEMENT_HOT;
    if (gGuiSystem->myPressedComponent == this) state |= GOW_ELEMENT_PRESSED;
  }
  if (!myEnabled) state |= GOW_ELEMENT_DISABLED;
  DrawThemedElement(myHeight, 0, 0, dc, themes, GOW_ELEMENT_PUSH_BUTTON, state, myWidth, myWindow);
  int left = 0, top = 0, right = 0, bottom = 0;
  GOW_GetElementMargins(GOW_ELEMENT_PUSH_BUTTON, themes, &left, &top, &right, &bottom);
  RECT content{left + 1, top + 1, myWidth - right - 1, myHeight - bottom - 1};
  HBITMAP image = myEnabled ? myImage : myDisabledImage;
  if (image) {
    int w = 0, h = 0;
    GOW_BitmapSize(image, &w, &h);
    GOW_DrawAlphaBitmap(dc, image, (myWidth - w) / 2, (myHeight - h) / 2, w, h);
  } else if (myTextLength > 0) {
    HGDIOBJ oldFont = SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(myEnabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawText(dc, myText.Str(), myTextLength, &content, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  bool focused = gGuiSystem && gGuiSystem->myKeyboardCues && myVisible && myEnabled && myDialog &&
                 gGuiSystem->myActiveDialog == myDialog && myDialog->myFocusedComponent == this;
  if (focused) DrawFocusRect(dc, &content);
}
