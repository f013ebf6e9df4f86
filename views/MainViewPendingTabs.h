// The connection tab and the object dictionary tab until their contents exist: an empty page
// that keeps the layout values the main view saves for them, so that settings written now
// read the same once the real contents take their place.
#pragma once

#include <cstdint>

#include "views/MainViewTab.h"

// Stands in for the connection tab (PDO link list and its controller).
class PendingConnectionTab : public MainViewTab {
 public:
  bool Create(GOW_Container*) override { return true; }
  void Release() override {}
  void Refresh(bool) override {}
  void Update() override {}

  bool myCollapsedPdoParamsFlag = false;  // saved as myConnectionTab.myCollapsedPdoParamsFlag
  bool myCollapsedPdoAssignFlag = false;  // saved as myConnectionTab.myCollapsedPdoAssignFlag
  bool myLinkCobIdsFlag = false;          // saved as myConnectionTab.myLinkCobIdsFlag
};

// Stands in for the object dictionary tab (object access panel).
class PendingObjectAccessTab : public MainViewTab {
 public:
  bool Create(GOW_Container*) override { return true; }
  void Release() override {}
  void Refresh(bool) override {}
  void Update() override {}

  int32_t mySplitterPos = 200;  // saved as myObjectAccess.mySplitterPos
};
