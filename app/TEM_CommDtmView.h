// TEM_CommDtmView: the connection set-up view. Its frame window is the set-up window in which
// the connection plug-in draws its own configuration page; the view makes no dialog and no
// buttons, and closing it hides the plug-in's page (TEM_Application::CloseView).
#pragma once

#include "app/RIV_View.h"

class TEM_CommDtmView : public RIV_View {
 public:
  explicit TEM_CommDtmView(TEM_Application* application)
      : RIV_View("TEM_CommDtmView", "RIV_LOC_VIEW_SETUPCON", "RIV_LOC_VIEW_SETUPCON", application, ViewTypeFramework, 0,
                 -1) {
    myPreferredWidth = 480;
    myPreferredHeight = 350;
    myFlags |= ViewFlagModal;
    myCreatesDialog = false;
  }

  bool CreateContents(GOW_Core*) override { return true; }
  void Update() override {}
};
