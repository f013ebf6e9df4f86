// ViewsApplication: the CANopen application together with the views it holds (the shell's
// standard views, the main view and the tool views) and the program's factory for it. It
// gives the application its views through the ApplicationViews interface.
//
// The views, one member each in the order they are listed.
#pragma once

#include "app/TEM_StandardViews.h"
#include "canopen/Application.h"
#include "canopen/ApplicationViews.h"
#include "views/ImportEdsView.h"
#include "views/LineListenerView.h"
#include "views/MainView.h"
#include "views/ObjectAccessView.h"
#include "views/OptionsView.h"

class ViewsApplication : public Application, public ApplicationViews {
 public:
  ViewsApplication();
  // The workers stop before the views they log to go.
  ~ViewsApplication() override;

  // The program's factory for the application host; null with RIV_LOC_ERR_OUT_OF_MEMORY.
  static TEM_Application* Create();

  // ---- ApplicationViews ----
  void AddLogMessage(const char16_t* line) override;
  void RefreshCurrentTab(bool full) override;
  void RefillObjectAccessTree() override;
  void RefreshCatalog() override;
  void OnOnlineStateChanged() override;
  void RepaintNetwork() override;
  void SetProgress(const char16_t* text, int32_t percent, bool done) override;

  TEM_StandardViews myStandardViews{this};
  MainView myMain{this};
  ImportEdsView myImportEds{this};
  ObjectAccessView myObjectAccess{this};
  LoggingView myLineListener{this};
  OptionsView myOptions{this};
};
