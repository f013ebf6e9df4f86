// ObjectAccessView: the online tool that reads and writes single objects of the network's
// nodes through the manager module: an object access panel with Read and Write buttons and
// the generic access to any node, index and sub-index.
#pragma once

#include "app/RIV_View.h"
#include "views/ObjectAccessPanel.h"

class Application;

class ObjectAccessView : public RIV_View {
 public:
  explicit ObjectAccessView(Application* application);
  ~ObjectAccessView() override;

  // The panel's splitter position, saved as "myObjectAccess.mySplitterPos".
  bool RegisterSettingsFields() override;
  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override;
  void Update() override;
  // The buttons, the tree and the page follow the language.
  void OnLanguageChanged() override;

  ObjectAccessPanel myObjectAccess;
};
