// The buttons at the bottom of a view: the standard buttons lined up from the right in the
// order help, close, apply, cancel, ok, and the custom buttons from the left; which of them
// Enter and Escape press; what their clicks do in the view's tick.
#include "app/RIV_View.h"

#include "core/DYX_Localization.h"
#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "app/RIV_Dialog.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Component.h"
#include "platform/PLT_Dialogs.h"

namespace {

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 10;     // between buttons, and to the dialog's side
constexpr int kBottomMargin = 3;   // below the buttons
constexpr int kButtonAreaHeight = kButtonHeight + 6;

struct StandardButtonRow {
  ViewButtonType myBit;
  const char* myTextKey;
  uint32_t myStyle;   // help, close and cancel stay usable while the view is disabled
};
// In the order of RIV_ViewBase::myStandardButtons, the rightmost first.
constexpr StandardButtonRow kStandardButtons[RIV_StandardButtonCount] = {
    {ViewButtonHelp, "RIV_LOC_VIEW_BUTTON_HELP", GOW_STYLE_ALWAYS_ENABLED},
    {ViewButtonClose, "RIV_LOC_VIEW_BUTTON_CLOSE", GOW_STYLE_ALWAYS_ENABLED},
    {ViewButtonApply, "RIV_LOC_VIEW_BUTTON_APPLY", 0},
    {ViewButtonCancel, "RIV_LOC_VIEW_BUTTON_CANCEL", GOW_STYLE_ALWAYS_ENABLED},
    {ViewButtonOk, "RIV_LOC_VIEW_BUTTON_OK", 0},
};
// The buttons that close the view, looked at in this order.
constexpr int kClosingSlots[] = {ViewButtonSlotClose, ViewButtonSlotOk, ViewButtonSlotCancel};

// The parent's height and width: the anchors of the bottom row.
int* HeightOf(GOW_Core* parent) { return &parent->myHeight; }
int* WidthOf(GOW_Core* parent) { return &parent->myWidth; }

// The button's top edge follows the parent's bottom edge (its right and bottom edges follow
// its own left and top, as every component's do).
void AnchorToBottom(GOW_Button* button, GOW_Core* parent) {
  button->myTopAnchor = GOW_Anchor{HeightOf(parent), -(kBottomMargin + button->myHeight)};
}

// The dialog's keys: Enter is Ok, else Close; Escape is Cancel or Close, whichever is
// usable (the progress view enables one of the two at a time).
uint32_t DialogKeyStyle(int32_t mask, ViewButtonType bit) {
  switch (bit) {
    case ViewButtonOk: return GOW_BUTTON_DEFAULT;
    case ViewButtonCancel: return GOW_BUTTON_CANCEL;
    case ViewButtonClose: return GOW_BUTTON_CANCEL | ((mask & ViewButtonOk) ? 0u : uint32_t(GOW_BUTTON_DEFAULT));
    default: return 0;
  }
}

bool CreateStandardButtons(RIV_View* view, GOW_Core* parent) {
  GOW_Button* previous = nullptr;
  for (int slot = 0; slot < RIV_StandardButtonCount; ++slot) {
    const StandardButtonRow& row = kStandardButtons[slot];
    if (!(view->myButtonMask & row.myBit)) continue;
    RIV_LocString text(row.myTextKey);
    uint32_t style = row.myStyle | DialogKeyStyle(view->myButtonMask, row.myBit);
    GOW_Button* button = GOW_Button::Create(parent, text.Text(), 0, kButtonWidth, kButtonHeight, style);
    if (!button) return false;
    view->myStandardButtons[slot] = button;
    AnchorToBottom(button, parent);
    int* rightNeighbour = previous ? &previous->myLeft : WidthOf(parent);
    button->myLeftAnchor = GOW_Anchor{rightNeighbour, -(kButtonGap + button->myWidth)};
    button->UpdatePosition();
    previous = button;
    view->myButtonAreaHeight = kButtonAreaHeight;
  }
  return true;
}

bool CreateCustomButtons(RIV_View* view, GOW_Core* parent) {
  GOW_Button* previous = nullptr;
  for (RIV_ViewCustomButton* custom : view->myCustomButtons) {
    GOW_Button* button = GOW_Button::Create(parent, custom->myText.Text(), kButtonGap, kButtonWidth, kButtonHeight, 0);
    if (!button) return false;
    *custom->mySlot = button;
    AnchorToBottom(button, parent);
    if (previous) button->myLeftAnchor = GOW_Anchor{&previous->myRight, kButtonGap};
    button->UpdatePosition();
    previous = button;
  }
  return true;
}

bool Clicked(const GOW_Button* button) { return button && button->myClicked; }

}  // namespace

void RIV_View::RefreshButtonTexts(RIV_View* view) {
  for (int slot = 0; slot < RIV_StandardButtonCount; ++slot) {
    GOW_Button* button = view->myStandardButtons[slot];
    if (button) button->SetText(DYX_GetText(kStandardButtons[slot].myTextKey));
  }
  for (RIV_ViewCustomButton* custom : view->myCustomButtons)
    if (*custom->mySlot) (*custom->mySlot)->SetText(custom->myText.Text());
}

bool RIV_View::CreateButtons(RIV_View* view, GOW_Core* parent) {
  return CreateStandardButtons(view, parent) && CreateCustomButtons(view, parent);
}

void RIV_View::TickButtons(RIV_View* view) {
  if (!view->myDialog) return;
  if (!(view->myFlags & ViewFlagOwnClose)) {
    for (int slot : kClosingSlots) {
      if (!Clicked(view->myStandardButtons[slot])) continue;
      view->myApplication->CloseView(view->myId);
      return;
    }
  }
  if (!Clicked(view->myStandardButtons[ViewButtonSlotHelp])) return;
  const DYX_String& helpFile = view->myDialog->myHelpFile;
  // Help that no program shows is said over the view.
  bool shown;
  if (helpFile.IsEmpty()) {
    shown = DYX_ShellOpen(view->myApplication->mySupportAddress);
  } else {
    uint32_t context = uint32_t(view->myHelpContext);
    shown = HtmlHelp(view->myDialog->myWindow, helpFile.Text(), context ? HH_HELP_CONTEXT : HH_DISPLAY_TOPIC,
                     context) != nullptr;
  }
  if (!shown) view->ShowError(0, nullptr);
}
