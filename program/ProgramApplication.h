// ProgramApplication: the application the program runs until the CANopen application
// object and its main view can stand on their own: the framework's shell (menus, toolbar,
// file commands) with an empty project, the shell's settings and a main view that shows
// the main window with its menu bar and toolbar.
#pragma once

#include <cstdint>

#include "app/RIV_Application.h"
#include "app/RIV_Config.h"
#include "app/RIV_View.h"
#include "app/TEM_ApplicationSettings.h"

// A project without content.
class ProgramProject : public RIV_Config {
 public:
  void Clear(bool, int32_t) override {}
  void* ConfigObject() override { return this; }
};

// The main view: the main window's toolbar and an empty area below it.
class ProgramMainView : public RIV_View {
 public:
  explicit ProgramMainView(TEM_Application* application);
  bool CreateContents(GOW_Core*) override { return true; }
  void Update() override {}
};

class ProgramApplication : public RIV_Application {
 public:
  ProgramApplication();

  // The program's factory for the application host.
  static TEM_Application* Create();

  bool RegisterConfigTypes(DYX_ReflectionClassType*, DYX_ReflectionClassType*) override { return true; }
  bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) override;
  void CancelOperation(int32_t) override {}

  ProgramProject myProject;
  TEM_ApplicationSettings myShellSettings;
  ProgramMainView myMain;
};
