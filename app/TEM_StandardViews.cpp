// TEM_StandardViews: links the shell's view pointers to the views held here.
#include "app/TEM_StandardViews.h"

#include "app/TEM_Application.h"

TEM_StandardViews::TEM_StandardViews(TEM_Application* application)
    : myApplication(application),
      mySelectConnectionView(application),
      myProgressView(application),
      mySetupView(application),
      myAboutView(application) {
  application->mySelectConnectionView = &mySelectConnectionView;
  application->myProgressView = &myProgressView;
  application->mySetupView = &mySetupView;
  application->myAboutView = &myAboutView;
  // The set-up page opens over the Select connection view.
  mySetupView.myParentView = &mySelectConnectionView;
}

TEM_StandardViews::~TEM_StandardViews() {
  if (myApplication->mySelectConnectionView == &mySelectConnectionView) myApplication->mySelectConnectionView = nullptr;
  if (myApplication->myProgressView == &myProgressView) myApplication->myProgressView = nullptr;
  if (myApplication->mySetupView == &mySetupView) myApplication->mySetupView = nullptr;
  if (myApplication->myAboutView == &myAboutView) myApplication->myAboutView = nullptr;
}
