// TEM_CommDtmView: the set-up view's page area and its Close button.
#include "app/TEM_CommDtmView.h"

#include "gui/GOW_Dialog.h"
#include "platform/PLT_Window.h"

TEM_CommDtmView::TEM_CommDtmView(TEM_Application* application)
    : RIV_View("TEM_CommDtmView", "RIV_LOC_VIEW_SETUPCON", "RIV_LOC_VIEW_SETUPCON", application, ViewTypeFramework, 0,
               -1) {
  myPreferredWidth = 480;
  myPreferredHeight = 350;
  myFlags |= ViewFlagModal;
  // Without a button of its own the page would leave the user no way out but the window's
  // frame; Close is also what Escape presses.
  myButtonMask = ViewButtonClose;
}

bool TEM_CommDtmView::CreateContents(GOW_Core* parent) {
  myPageArea = GOW_Container::Create(parent, 0, parent->myWidth, parent->myHeight - myButtonAreaHeight,
                                     GOW_STYLE_NO_AUTO_ANCHORS);
  if (!myPageArea) return false;
  myPageArea->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myPageArea->myBottomAnchor = GOW_Anchor{&parent->myHeight, -myButtonAreaHeight};
  myPageArea->UpdatePosition();
  return true;
}

void* TEM_CommDtmView::PageWidget() const { return myPageArea ? PLT_ClientWidgetOf(myPageArea->myWindow) : nullptr; }
