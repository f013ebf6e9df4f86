// RIV_Application: the last framework level of the application chain; the application class
// derives from it and keeps these defaults where it has nothing to add.
#pragma once

#include "app/TEM_Application.h"

class RIV_Application : public TEM_Application {
 public:
  RIV_Application() = default;

  // RIV_LOC_ERR_NOT_IMPLEMENTED, false.
  bool StartUpload() override;
  bool StartDownload() override;
  bool SetupAfterCreate() override { return true; }
  void Tick() override {}
};
