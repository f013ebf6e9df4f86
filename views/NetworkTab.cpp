#include "views/NetworkTab.h"

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Splitter.h"
#include "app/TEM_Application.h"
#include "canopen/Application.h"
#include "views/NetworkCommands.h"

namespace {

// Help and tooltip ids of the panes.
constexpr uint32_t kCatalogHelpId = 1000;
constexpr uint32_t kGridHelpId = 3000;
// Splitters are 4 pixels thick; the side panes keep at least 20 pixels, the diagram 30.
constexpr int kBar = 4;
constexpr int kSidePaneMinimum = 20;
constexpr int kMiddlePaneMinimum = 30;

// Fills the pane between the anchors given, full height.
void AnchorPane(GOW_Component* pane, GOW_Container* page, int* left, int* right) {
  pane->myLeftAnchor = GOW_Anchor{left, 0};
  pane->myTop = 0;
  pane->myRightAnchor = GOW_Anchor{right, 0};
  pane->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};
}

}  // namespace

GOW_Component* CreateNetworkPane(GOW_Container* page, NetworkTab*) {
  return GOW_Container::Create(page, 0, 10, 10, GOW_STYLE_CLIENT_EDGE | GOW_STYLE_NO_AUTO_ANCHORS);
}

NetworkTab::NetworkTab(Application* application) : myApplication(application) { ResetPageState(); }

NetworkTab::~NetworkTab() = default;

bool NetworkTab::Create(GOW_Container* page) {
  myTabPage = page;
  int width = page->myWidth;
  mySplitter1 = GOW_Splitter::Create(page, myMainTabSplitter1Pos, 0, kBar, page->myHeight, GOW_SPLITTER_VERTICAL,
                                     GOW_SPLITTER_KEEP_POSITION);
  mySplitter2 = GOW_Splitter::Create(page, width - myMainTabSplitter2Pos, 0, kBar, page->myHeight,
                                     GOW_SPLITTER_VERTICAL, GOW_SPLITTER_KEEP_POSITION);
  if (!mySplitter1 || !mySplitter2) return false;
  mySplitter1->myLeftAnchor = GOW_Anchor{&myOrigin, myMainTabSplitter1Pos};
  mySplitter1->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};
  // The grid keeps its width when the tab is resized: the bar hangs from the right edge.
  mySplitter2->myLeftAnchor = GOW_Anchor{&page->myWidth, -myMainTabSplitter2Pos};
  mySplitter2->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};

  GOW_Component* catalog = GOW_Container::Create(page, 0, 10, 10, GOW_STYLE_CLIENT_EDGE | GOW_STYLE_NO_AUTO_ANCHORS);
  if (!catalog) return false;
  catalog->SetTipId(GOW_TIP_TOOLTIP | GOW_TIP_HELP, kCatalogHelpId);
  AnchorPane(catalog, page, &myOrigin, &mySplitter1->myLeft);

  myNetworkWindow = CreateNetworkPane(page, this);
  if (!myNetworkWindow) return false;
  AnchorPane(myNetworkWindow, page, &mySplitter1->myRight, &mySplitter2->myLeft);

  myGrid = GOW_Form::Create(GOW_STYLE_NO_AUTO_ANCHORS, page);
  if (!myGrid) return false;
  myGrid->SetTipId(GOW_TIP_HELP, kGridHelpId);
  myGrid->SetColumnWidth(0, 60);
  myGrid->SetColumnWidth(1, 40);
  AnchorPane(myGrid, page, &mySplitter2->myRight, &page->myWidth);

  // Catalog and grid keep 20 pixels, the diagram 30.
  if (!mySplitter1->SetLimits(&myOrigin, kSidePaneMinimum, &mySplitter2->myLeft, kMiddlePaneMinimum) ||
      !mySplitter2->SetLimits(&mySplitter1->myRight, kMiddlePaneMinimum, &page->myWidth, kSidePaneMinimum))
    DYX_SetLastError(0);  // a tab too narrow for the limits keeps the bars where they are
  page->UpdatePosition();
  ReloadSelection();
  return true;
}

void NetworkTab::Release() {
  if (mySplitter1) myMainTabSplitter1Pos = mySplitter1->myLeft;
  if (mySplitter2 && myTabPage) myMainTabSplitter2Pos = myTabPage->myWidth - mySplitter2->myLeft;
  myCatalog = nullptr;
  myNetworkWindow = nullptr;
  myGrid = nullptr;
  mySplitter1 = nullptr;
  mySplitter2 = nullptr;
  myTabPage = nullptr;
  ResetPageState();
}

void NetworkTab::ResetPageState() {
  if (myPage) myPage->Reset();
}

void NetworkTab::ReloadSelection() {
  ResetPageState();
  mySelectedDevices.Clear();
  myApplication->myProject.GetSelectedNodes(&mySelectedDevices, true);
  myCurrentDevice = mySelectedDevices.Count() > 0 ? mySelectedDevices[0] : nullptr;
  if (myPage && myGrid) myPage->Build(myGrid);
}

void NetworkTab::Refresh(bool) {
  myPageRebuildFlag = true;
  myPdoSectionRebuildFlag = true;
  RepaintNetwork();
  ReloadSelection();
}

void NetworkTab::RepaintNetwork() {
  if (myNetworkWindow) myNetworkWindow->Invalidate();
}

void NetworkTab::OnOnlineStateChanged() { RepaintNetwork(); }

bool NetworkTab::RunChangePath() {
  gCurrentApplication = myApplication;
  return RunConfigChangePath(&myApplication->myConfigHost, true);
}

void NetworkTab::RunCatalogCommand(int) {}

bool NetworkTab::OnCatalogContextMenu(GOW_Tree*, GOW_Menu*, GOW_TreeItem*, void*) { return false; }

void NetworkTab::Update() {
  if (myProjectChangedFlag) {
    myProjectChangedFlag = false;
    if (!RunChangePath()) myApplication->ShowError(0, nullptr, nullptr, 0);
  }
  if (mySelectionChangedFlag) {
    if (myPage) myPage->ForgetChosenPdo();
    ReloadSelection();
    mySelectionChangedFlag = false;
  }
  if (myPage && myCurrentDevice && !myPageRebuildFlag) myPage->HandleButtons();
  if (myPageRebuildFlag) {
    myPageRebuildFlag = false;
    if (myPage && myGrid) myPage->Build(myGrid);
  }
  if (myPdoSectionRebuildFlag) {
    myPdoSectionRebuildFlag = false;
    if (myPage && myGrid) myPage->BuildPdoSection(myGrid);
  }
  if (myModifiedFlag) {
    myModifiedFlag = false;
    if (!RunChangePath()) myApplication->ShowError(0, nullptr, nullptr, 0);
  }
}
