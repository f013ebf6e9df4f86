// TEM_SelectConnectionView: one row per listed plug-in with its display name; the choice
// among them (TEM_ConnectionChoice) loads and configures the plug-ins.
#include "app/TEM_SelectConnectionView.h"

#include "app/TEM_Application.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_TextList.h"

namespace {

constexpr int kListWidth = 200;
constexpr int kListHeight = 197;
constexpr COLORREF kGridColour = 0xE0E0E0;

bool Clicked(const GOW_Button* button) { return button && button->myClicked; }

}  // namespace

TEM_SelectConnectionView::TEM_SelectConnectionView(TEM_Application* application)
    : RIV_View("TEM_SelectConnectionView", "RIV_LOC_VIEW_SELECTCON", "RIV_LOC_VIEW_SELECTCON", application,
               ViewTypeFramework, 0, -1) {
  myPreferredWidth = 500;
  myPreferredHeight = 300;
  myFlags = (myFlags & ~ViewFlagResizable) | ViewFlagModal;
  myButtonMask = ViewButtonCancel | ViewButtonOk;
  AddCustomButton(this, &myConfigureButton, "RIV_LOC_VIEW_SELECTCON_CONFIG");
}

bool TEM_SelectConnectionView::CreateContents(GOW_Core* parent) {
  myList = GOW_TextList::Create(parent, 1, kListWidth, kListHeight, GOW_STYLE_NO_AUTO_ANCHORS);
  if (!myList) return false;
  myList->SetMetrics(2, 1, 2, kGridColour);
  myList->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myList->myBottomAnchor = GOW_Anchor{&parent->myHeight, -myButtonAreaHeight};
  myList->UpdatePosition();
  for (const TEM_ConnectionInfo* info : myApplication->myConnections) {
    GOW_TextListRow row;
    if (!myList->AddRow(&row, 0) || !myList->SetCellText(row, 0, info->myName)) return false;
  }
  int32_t initial = myChoice.Begin(myApplication);
  if (initial >= 0) myList->SetSelection(true, initial, false);
  myList->TakeFocus();
  return true;
}

void TEM_SelectConnectionView::Update() {
  bool ok = Clicked(myStandardButtons[ViewButtonSlotOk]);
  bool cancel = Clicked(myStandardButtons[ViewButtonSlotCancel]);
  int32_t row = myList ? myList->mySelectedRow : -1;
  if (ok && !myChoice.Ok(myApplication, row)) ShowError(0, nullptr);
  // The choice accepted (a plug-in that failed to load included: it stays the saved one)
  // is kept now, not only at the program's end.
  if (ok) myApplication->SaveAcceptedSettings();
  if (!ok && !cancel && Clicked(myConfigureButton)) {
    if (!myChoice.Configure(myApplication, row)) ShowError(0, nullptr);
    return;
  }
  if (cancel && !myChoice.Cancel(myApplication)) ShowError(0, nullptr);
  // The standard close handling closes the view after OK or Cancel.
}
