// TEM_CommDtmView: the connection set-up view. The connection plug-in draws its own
// configuration page into the area that fills the view above its Close button; the button,
// Escape and the window's close close the view, and closing it hides the plug-in's page
// (TEM_Application::CloseView).
#pragma once

#include "app/RIV_View.h"

class GOW_Container;

class TEM_CommDtmView : public RIV_View {
 public:
  explicit TEM_CommDtmView(TEM_Application* application);

  // The page area: a plain container that follows the dialog's width and the top of the
  // button row.
  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override { myPageArea = nullptr; }
  void Update() override {}
  // The widget the plug-in's page goes into (the page area's client), null while closed.
  void* PageWidget() const;

  GOW_Container* myPageArea = nullptr;  // owned by the dialog; null while closed
};
