#include "views/ViewsApplication.h"

#include <new>

#include "core/DYX_Error.h"

ViewsApplication::ViewsApplication() {
  myMainView = &myMain;
  // The Line Listener and object access views stay usable during a download: only the
  // main window is disabled while the progress view shows.
  myStandardViews.myProgressView.myFlags &= ~ViewFlagModal;
  myViews = this;
}

ViewsApplication::~ViewsApplication() {
  EndOnlineWork();
  myViews = nullptr;
}

TEM_Application* ViewsApplication::Create() {
  auto* application = new (std::nothrow) ViewsApplication;
  if (!application) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return application;
}

void ViewsApplication::AddLogMessage(const char16_t* line) { myMain.AddLogMessage(line); }

void ViewsApplication::RefreshCurrentTab(bool full) { myMain.RefreshCurrentTab(full); }

void ViewsApplication::RefillObjectAccessTree() {
  if (myObjectAccess.IsOpen()) myObjectAccess.myObjectAccess.FillTree(false);
  // The main view's tab refills when it is next current.
  myMain.myObjectAccess.myPanel.myFillPending = true;
}

void ViewsApplication::RefreshCatalog() { myImportEds.RefreshCatalog(); }

void ViewsApplication::OnOnlineStateChanged() { myMain.OnOnlineStateChanged(); }

void ViewsApplication::RepaintNetwork() { myMain.myNetworkTab.RepaintNetwork(); }

void ViewsApplication::SetProgress(const char16_t* text, int32_t percent, bool done) {
  TEM_ProgressView::SetProgress(text, &myStandardViews.myProgressView, percent, done);
}
