// GOW_Toolbar: adding image buttons, hover, press and click, check buttons, tooltips and
// painting.
#include "gui/GOW_Toolbar.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_DrawBitmap.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// A starting height only: InitWindow adds 2, giving an 18-pixel window, and AddButton grows it
// once an image needs more.
constexpr int kCreateHeight = 16;
// Around each image: 4 pixels before the first, 5 between images, 8 in height in all.
constexpr int kFirstGap = 4;
// Wide enough that neighbouring hover frames do not touch: an image over x 4 to 19 has its frame
// over 2 to 21, and the next image starts at 25 with its frame at 23.
constexpr int kButtonGap = 5;
// CentreY puts half of this above the image, so 4 pixels remain above and below in a toolbar grown
// to fit it.
constexpr int kVerticalRoom = 8;
// The hover frame reaches this far around an image.
constexpr int kFrame = 2;

// Also takes a half-built button: AddButton calls it when loading stopped early, so either image
// may still be null.
void FreeButton(GOW_ToolbarButton* button) {
  if (!button) return;
  if (button->myImage) DeleteObject(button->myImage);
  if (button->myDisabledImage) DeleteObject(button->myDisabledImage);
  delete button;
}

}  // namespace

GOW_Toolbar::GOW_Toolbar() : GOW_Component(GOW_KIND_TOOLBAR) {}

// Uses the static overload, which only frees; the member one would also ask for a repaint of a
// component that is going away.
GOW_Toolbar::~GOW_Toolbar() { DeleteButtons(myButtons); }

GOW_Toolbar* GOW_Toolbar::Create(GOW_Core* parent) {
  auto* toolbar = new (std::nothrow) GOW_Toolbar();
  if (!toolbar) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!toolbar->InitWindow(parent, kCreateHeight, GOW_STYLE_TOOLTIP)) {
    delete toolbar;
    return nullptr;
  }
  return toolbar;
}

bool GOW_Toolbar::InitWindow(GOW_Core* parent, int height, uint32_t style) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  myToolbarHeight = height;
  // The 2 extra pixels match the two edge lines that Paint draws in rows 0 and 1.
  if (!GOW_CreateComponentWindow(this, parent, GOW_CLASS_COMPONENT_FACE, 0, 0, parent->myWidth, height + 2, style)) {
    return false;
  }
  if (!Attach(parent, 0, 0, parent->myWidth, height + 2, style, nullptr)) return false;
  // The toolbar always spans its parent.
  myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  // Comes after the right anchor is set, so that the edges are worked out with it. The anchor
  // holds the address of the parent's width rather than its present value.
  UpdateEdges();
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

// ---- Buttons ----------------------------------------------------------------------------------

bool GOW_Toolbar::AddButton(int id, const char16_t* imageName, const char16_t* tooltip, uint32_t flags) {
  if (tooltip && !(myStyle & GOW_STYLE_TOOLTIP)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t source = (flags & GOW_TOOLBAR_RESOURCE) ? uint32_t(GOW_ALPHA_RESOURCE) : 0u;
  auto* button = new (std::nothrow) GOW_ToolbarButton();
  if (!button) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  // The disabled picture is a second bitmap made from the same source, loaded only when the first
  // load worked. Both must exist, because Paint picks one of them without a further check.
  button->myImage = GOW_System::LoadAlphaBitmap(source | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT, imageName, 0);
  button->myDisabledImage =
      button->myImage ? GOW_System::LoadAlphaBitmap(source | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_DISABLED | GOW_ALPHA_TO_32BIT,
                                                    imageName, 0)
                      : nullptr;
  if (!button->myImage || !button->myDisabledImage ||
      !GOW_BitmapSize(button->myImage, &button->myWidth, &button->myHeight) ||
      (tooltip && !button->myTooltip.Assign(tooltip))) {
    FreeButton(button);
    return false;
  }
  // From here on nothing but the append can fail. myNextX moves only after it, so a failed call
  // leaves the layout as it was.
  button->myId = id;
  button->myX = myNextX + kFirstGap;
  // Centred in the toolbar as it is now, as every relayout centres it: a button added to a
  // toolbar that has grown already lines up with the others at once.
  button->myY = CentreY(button->myHeight);
  button->myEnabled = !(flags & GOW_TOOLBAR_DISABLED);
  button->myCheckButton = (flags & GOW_TOOLBAR_CHECK) != 0;
  button->myHasTooltip = tooltip != nullptr;
  if (!myButtons.Append(button)) {
    FreeButton(button);
    return false;
  }
  // With 16-pixel images the first button sits at x 4 and myNextX becomes 21, so the second sits
  // at 25, leaving 5 free pixels after the first image.
  myNextX += button->myWidth + kButtonGap;
  // The toolbar grows to the tallest image plus its room.
  if (myHeight < button->myHeight + kVerticalRoom) {
    // A 24-pixel image needs 32, more than the initial 18, so the bottom edge is tied to 32 below
    // the top. Smaller images added later do not shrink it.
    myBottomAnchor = GOW_Anchor{&myTop, button->myHeight + kVerticalRoom};
    if (myParent && myParent->myKind == GOW_KIND_DIALOG) static_cast<GOW_Dialog*>(myParent)->Relayout();
    else if (myParent) static_cast<GOW_Component*>(myParent)->UpdatePosition();
  }
  Invalidate();
  return true;
}

bool GOW_Toolbar::AddResourceButton(uint32_t flags, int id, int resourceId, const char16_t* tooltip) {
  // A resource is named by its number in the pointer (as the program's resource table keys it).
  const auto* name = reinterpret_cast<const char16_t*>(uintptr_t(uint16_t(resourceId)));
  return AddButton(id, name, tooltip, flags | GOW_TOOLBAR_RESOURCE);
}

// Ids are not checked for uniqueness when added; with duplicates the first one inserted is found.
GOW_ToolbarButton* GOW_Toolbar::FindButton(int id) {
  for (GOW_ToolbarButton* button : myButtons) {
    if (button->myId == id) return button;
  }
  DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
  return nullptr;
}

bool GOW_Toolbar::SetTooltip(int id, const char16_t* text) {
  GOW_ToolbarButton* button = FindButton(id);
  // A button added without a tooltip cannot gain one here, as GetIdAt would go on skipping it.
  // Null text is stored as an empty string.
  if (!button || !button->myHasTooltip) return false;
  if (button->myTooltip.Assign(text ? text : u"")) return true;
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

bool GOW_Toolbar::IsButtonChecked(int id) {
  for (GOW_ToolbarButton* button : myButtons) {
    if (button->myId == id) return button->myChecked != 0;
  }
  DYX_ReportError(RIV_LOC_ERR_INTERNAL);
  return false;
}

// Searches for itself instead of using FindButton, so an unknown id records no error.
void GOW_Toolbar::EnableButton(bool enabled, int id) {
  for (GOW_ToolbarButton* button : myButtons) {
    if (button->myId != id) continue;
    if (button->myEnabled == uint8_t(enabled)) return;
    button->myEnabled = enabled;
    Invalidate();
    return;
  }
}

void GOW_Toolbar::DeleteButtons(GOW_ToolbarButtonArray& buttons) {
  for (GOW_ToolbarButton* button : buttons) FreeButton(button);
  buttons.Clear();
}

void GOW_Toolbar::DeleteButtons() {
  DeleteButtons(myButtons);
  // The press and hover pointers refer to buttons just freed, and Paint and OnMouse would still
  // use them if they were not cleared. The height stays as grown.
  myClickedId = -1;
  myPendingClickId = -1;
  myPressedButton = nullptr;
  myHoveredButton = nullptr;
  myNextX = 0;
  Invalidate();
}

// ---- Layout, input, tick ------------------------------------------------------------------------

int GOW_Toolbar::CentreY(int imageHeight) const {
  // An arithmetic shift halves a negative room towards minus infinity: -6 gives -3.
  return ((myHeight - imageHeight - kVerticalRoom) >> 1) + kVerticalRoom / 2;
}

void GOW_Toolbar::CentreButtons() {
  for (GOW_ToolbarButton* button : myButtons) button->myY = CentreY(button->myHeight);
}

void GOW_Toolbar::UpdatePosition() {
  // The base goes first because CentreY reads myHeight, which must be up to date before the images
  // are placed.
  GOW_Component::UpdatePosition();
  CentreButtons();
}

// Only x counts, so the strip above and below an image belongs to its button too. The right edge
// is inclusive: an image at 4 with width 16 answers for 4 to 20.
GOW_ToolbarButton* GOW_Toolbar::ButtonAt(int x) {
  for (GOW_ToolbarButton* button : myButtons) {
    if (button->myX <= x && x <= button->myX + button->myWidth) return button;
  }
  return nullptr;
}

void GOW_Toolbar::OnMouse(int x, int, int type, uint32_t state) {
  if (type == GOW_MOUSE_PASSED_ON) return;
  // Kept so that the end of the method can tell whether the hover changed; plain movement within
  // one button causes no repaint.
  GOW_ToolbarButton* previous = myHoveredButton;
  myHoveredButton = type == GOW_MOUSE_LEAVE ? nullptr : ButtonAt(x);
  if (type == GOW_MOUSE_LEFT_DOWN) {
    myPressedButton = myHoveredButton && myHoveredButton->myEnabled ? myHoveredButton : nullptr;
  }
  if (type == GOW_MOUSE_LEFT_UP) {
    // A click needs press and release on the same button. Dragging off and back with the mouse
    // button held still counts, since myPressedButton survives the move.
    if (myPressedButton && myPressedButton == myHoveredButton) {
      myPendingClickId = myPressedButton->myId;
      // Every button flips it; only check buttons show it.
      myPressedButton->myChecked = !myPressedButton->myChecked;
    }
    myPressedButton = nullptr;
  }
  // Drops a press whose release never arrived here, for example because it happened outside the
  // toolbar.
  if (!(state & GOW_MOUSE_STATE_LEFT)) myPressedButton = nullptr;
  if (previous != myHoveredButton || type == GOW_MOUSE_LEFT_DOWN || type == GOW_MOUSE_LEFT_UP) Invalidate();
}

void GOW_Toolbar::Tick() {
  // The click moves from pending to published here and is replaced at the next tick, so code
  // polling myClickedId sees it for exactly one tick, whenever the mouse event came.
  myClickedId = myPendingClickId;
  myPendingClickId = -1;
}

uint32_t GOW_Toolbar::GetIdAt(int x, int y, uint32_t kind) {
  if ((kind & GOW_TIP_TOOLTIP) && (myStyle & GOW_STYLE_TOOLTIP)) {
    for (int32_t i = 0; i < myButtons.Count(); ++i) {
      const GOW_ToolbarButton* b = myButtons[i];
      if (b->myX <= x && x <= b->myX + b->myWidth) {
        // The id is the index plus one, because 0 means no tip to the hover timer. A button
        // without a tooltip ends the search and leaves the answer to the base class.
        if (b->myHasTooltip) return uint32_t(i + 1);
        break;
      }
    }
  }
  return GOW_Component::GetIdAt(x, y, kind);
}

bool GOW_Toolbar::GetTooltipText(uint32_t id, char16_t* text) {
  if (id >= 1 && id <= uint32_t(myButtons.Count())) {
    // Turns the id back into an index. 1024 is the room in the caller's buffer, in characters.
    DYX_WCopy(text, 1024, myButtons[int32_t(id - 1)]->myTooltip.Str());
    return true;
  }
  return GOW_Component::GetTooltipText(id, text);
}

// ---- Painting ---------------------------------------------------------------------------------

void GOW_Toolbar::Paint(HDC dc, const RECT*) {
  RECT shadow{0, 0, myWidth, 1};
  RECT light{0, 1, myWidth, 2};
  FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
  FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  GOW_ToolbarButton* hovered = myHoveredButton;
  if (myEnabled && hovered && hovered->myEnabled) {
    // Gives 4 or 6, both states that the list item painter accepts. A pressed button loses its
    // frame while the pointer is off it, as only the hovered one is drawn here.
    uint32_t state = hovered == myPressedButton ? GOW_ELEMENT_HOT | GOW_ELEMENT_PRESSED : GOW_ELEMENT_HOT;
    DrawThemedElement(hovered->myHeight + 2 * kFrame, hovered->myY - kFrame, hovered->myX - kFrame, dc, themes,
                      GOW_ELEMENT_LIST_ITEM, state, hovered->myWidth + 2 * kFrame, myWindow);
  }
  for (GOW_ToolbarButton* button : myButtons) {
    bool enabled = myEnabled && button->myEnabled;
    // An enabled check button gets this face even without hover, so its checked state stays
    // visible. The image is drawn last, on top of the frames.
    if (button->myCheckButton && enabled) {
      uint32_t state = button->myChecked ? uint32_t(GOW_ELEMENT_CHECKED) : 0u;
      if (button == hovered) state |= button == myPressedButton ? GOW_ELEMENT_HOT | GOW_ELEMENT_PRESSED : GOW_ELEMENT_HOT;
      DrawThemedElement(button->myHeight + 2 * kFrame, button->myY - kFrame, button->myX - kFrame, dc, themes,
                        GOW_ELEMENT_TOOLBAR_BUTTON, state, button->myWidth + 2 * kFrame, myWindow);
    }
    GOW_DrawAlphaBitmap(dc, enabled ? button->myImage : button->myDisabledImage, button->myX, button->myY,
                        button->myWidth, button->myHeight);
  }
}
