// TEM_StandardViews: the shell's own views held together by value: the Select connection
// view, the progress view, the connection set-up view and the About view. The application class holds one and so gives
// the shell its views (TEM_Application's view pointers point into it for its whole life).
#pragma once

#include "app/RIV_AboutView.h"
#include "app/TEM_CommDtmView.h"
#include "app/TEM_ProgressView.h"
#include "app/TEM_SelectConnectionView.h"

struct TEM_StandardViews {
  explicit TEM_StandardViews(TEM_Application* application);
  // The shell forgets its pointers into the views.
  ~TEM_StandardViews();
  TEM_StandardViews(const TEM_StandardViews&) = delete;
  TEM_StandardViews& operator=(const TEM_StandardViews&) = delete;

  TEM_Application* myApplication;
  TEM_SelectConnectionView mySelectConnectionView;
  TEM_ProgressView myProgressView;
  TEM_CommDtmView mySetupView;
  RIV_AboutView myAboutView;
};
