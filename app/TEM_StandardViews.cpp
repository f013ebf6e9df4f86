// TEM_StandardViews: links the shell's view pointers to the views held here.
#include "app/TEM_StandardViews.h"

#include "app/TEM_Application.h"

TEM_StandardViews::TEM_StandardViews(TEM_Application* application)
    : myApplication(application), myProgressView(application), mySetupView(application), myAboutView(application) {
  application->myProgressView = &myProgressView;
  application->myAboutView = &myAboutView;
}

TEM_StandardViews::~TEM_StandardViews() {
  if (myApplication->myProgressView == &myProgressView) myApplication->myProgressView = nullptr;
  if (myApplication->myAboutView == &myAboutView) myApplication->myAboutView = nullptr;
}
