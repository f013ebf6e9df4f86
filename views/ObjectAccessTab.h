// ObjectAccessTab: the main view's object dictionary tab, an object access panel embedded in
// the project (edits go into the project's values, with undo). The panel's splitter position
// is saved with the main view as "myObjectAccess.mySplitterPos".
#pragma once

#include <cstdint>

#include "gui/GOW_Dialog.h"
#include "views/MainViewTab.h"
#include "views/ObjectAccessPanel.h"

class ObjectAccessTab : public MainViewTab {
 public:
  ObjectAccessTab(Application* application, RIV_View* view) : myPanel(application, view) {}

  bool Create(GOW_Container* page) override { return myPanel.Create(page, true); }
  void Release() override { myPanel.Destroy(); }
  void Refresh(bool full) override {
    if (full) myPanel.FillTree(false);
    else myPanel.myFillPending = true;
  }
  void Update() override {
    if (myPanel.myFillPending) myPanel.FillTree(false);
    myPanel.Update();
  }
  // The tree and the page in the new language, the expanded items and the selection kept.
  bool RefreshTexts() override {
    myPanel.OnLanguageChanged();
    return true;
  }

  ObjectAccessPanel myPanel;
};
