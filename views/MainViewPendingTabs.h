// The object dictionary tab until its content exists: an empty page that keeps the layout
// values the main view saves for it, so that settings written now read the same once the
// real content takes its place.
#pragma once

#include <cstdint>

#include "views/MainViewTab.h"

// Stands in for the object dictionary tab (object access panel).
class PendingObjectAccessTab : public MainViewTab {
 public:
  bool Create(GOW_Container*) override { return true; }
  void Release() override {}
  void Refresh(bool) override {}
  void Update() override {}

  int32_t mySplitterPos = 200;  // saved as myObjectAccess.mySplitterPos
};
