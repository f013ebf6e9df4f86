// TEM_SelectConnectionView: the list of the connection plug-ins found in Connections/. OK
// selects the chosen one; Configure selects it at once and opens its set-up page on top;
// Cancel after a Configure of another plug-in loads the one selected before again.
#pragma once

#include "app/RIV_View.h"
#include "app/TEM_ConnectionHost.h"

class GOW_TextList;

class TEM_SelectConnectionView : public RIV_View {
 public:
  explicit TEM_SelectConnectionView(TEM_Application* application);

  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override { myList = nullptr; }
  void Update() override;

  GOW_TextList* myList = nullptr;
  GOW_Button* myConfigureButton = nullptr;
  TEM_ConnectionChoice myChoice;  // the rows selected when the view opened and by Configure
};
