#include "views/NetworkTab.h"

#include <algorithm>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_Splitter.h"
#include "platform/PLT_Scale.h"
#include "app/TEM_Application.h"
#include "config/CanOpenConfig.h"
#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "canopen/Application.h"
#include "views/NetworkCommands.h"
#include "views/NetworkTabDevicePage.h"
#include "views/NetworkWindow.h"

namespace {

// Help and tooltip ids of the panes.
constexpr uint32_t kCatalogHelpId = 1000;
constexpr uint32_t kGridHelpId = 3000;
// Splitters are 4 pixels thick; the side panes keep at least 20 pixels, the diagram 30.
constexpr int kBar = 4;
constexpr int kSidePaneMinimum = 20;
constexpr int kMiddlePaneMinimum = 30;
// Saved pane widths placed into a narrower tab (a smaller window, a larger scale) give way
// so that the diagram keeps at least this much.
constexpr int kDiagramUseful = 150;
// The catalog gives way to the grid's page only down to this while the tab has room for the
// diagram's least: its entries stay readable (their ends behind its own sideways scroll).
constexpr int kCatalogReadable = 100;

// Fills the pane between the anchors given, full height.
void AnchorPane(GOW_Component* pane, GOW_Container* page, int* left, int* right) {
  pane->myLeftAnchor = GOW_Anchor{left, 0};
  pane->myTop = 0;
  pane->myRightAnchor = GOW_Anchor{right, 0};
  pane->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};
}

}  // namespace

GOW_Component* CreateNetworkPane(GOW_Container* page, NetworkTab* tab) {
  tab->myWindowOwner.myApplication = tab->myApplication;
  return NetworkWindow::Create(page, &tab->myWindowOwner, 0, 0, 10, 10);
}

NetworkTab::NetworkTab(Application* application)
    : myApplication(application), myPage(MakeNetworkTabDevicePage(this)) {
  ResetPageState();
}

NetworkTab::~NetworkTab() = default;

bool NetworkTab::Create(GOW_Container* page) {
  myTabPage = page;
  int width = page->myWidth;
  // The positions are kept in logical pixels and placed in the display's.
  const int bar = PLT_Scaled(kBar);
  const int side = PLT_Scaled(kSidePaneMinimum), middle = PLT_Scaled(kMiddlePaneMinimum);
  const int catalogWidth = PLT_Scaled(myMainTabSplitter1Pos);
  const int gridWidth = PLT_Scaled(myMainTabSplitter2Pos);
  myDiagramUseful = PLT_Scaled(kDiagramUseful);
  mySplitter1 = GOW_Splitter::Create(page, catalogWidth, 0, bar, page->myHeight, GOW_SPLITTER_VERTICAL,
                                     GOW_SPLITTER_KEEP_POSITION);
  mySplitter2 = GOW_Splitter::Create(page, width - gridWidth, 0, bar, page->myHeight, GOW_SPLITTER_VERTICAL,
                                     GOW_SPLITTER_KEEP_POSITION);
  if (!mySplitter1 || !mySplitter2) return false;
  mySplitter1->myLeftAnchor = GOW_Anchor{&myOrigin, catalogWidth};
  mySplitter1->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};
  mySplitter1->SetWantedOffset(catalogWidth);
  // The grid keeps its width when the tab is resized: the bar hangs from the right edge.
  mySplitter2->myLeftAnchor = GOW_Anchor{&page->myWidth, -gridWidth};
  mySplitter2->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};
  mySplitter2->SetWantedOffset(-gridWidth);

  myCatalog = EdsCatalog::Create(false, myApplication, page, GOW_STYLE_NO_AUTO_ANCHORS);
  if (!myCatalog) return false;
  myCatalog->SetTipId(GOW_TIP_TOOLTIP | GOW_TIP_HELP, kCatalogHelpId);
  myCatalog->myDropTarget = myDropTarget;
  if (!myCatalog->EnableContextMenu(OnCatalogContextMenu, this)) return false;
  AnchorPane(myCatalog, page, &myOrigin, &mySplitter1->myLeft);

  myNetworkWindow = CreateNetworkPane(page, this);
  if (!myNetworkWindow) return false;
  AnchorPane(myNetworkWindow, page, &mySplitter1->myRight, &mySplitter2->myLeft);

  myGrid = GOW_Form::Create(GOW_STYLE_NO_AUTO_ANCHORS, page);
  if (!myGrid) return false;
  myGrid->SetTipId(GOW_TIP_HELP, kGridHelpId);
  myGrid->SetColumnWidth(0, 60);
  myGrid->SetColumnWidth(1, 40);
  AnchorPane(myGrid, page, &mySplitter2->myRight, &page->myWidth);

  // Catalog and grid keep 20 pixels, the diagram 30; the grid keeps what its page needs as
  // long as the tab has room for it (FitPanes).
  if (!mySplitter1->SetLimits(&myOrigin, side, &mySplitter2->myLeft, middle) ||
      !mySplitter2->SetLimits(&mySplitter1->myRight, middle, &page->myWidth, side))
    DYX_SetLastError(0);  // a tab too narrow for the limits keeps the bars where they are
  // The panes are fitted at every layout of the tab, from the widths the user chose.
  mySplitter1->myFit = mySplitter2->myFit = FitPanes;
  mySplitter1->myFitData = mySplitter2->myFitData = this;
  page->UpdatePosition();
  ReloadSelection();
  return true;
}

int NetworkTab::GridLeast() const {
  const int side = PLT_Scaled(kSidePaneMinimum);
  if (!myGrid || !myGrid->GroupCount()) return side;
  // The page's label column and its controls' least width, its borders and a vertical bar.
  int need = myGrid->NeededWidth() + myGrid->myBorderX + myGrid->myVBarWidth;
  return need > side ? need : side;
}

void NetworkTab::FitPanes(GOW_Splitter* bar, void* data) {
  auto* tab = static_cast<NetworkTab*>(data);
  int widths[2];
  if (!tab->FitPaneWidths(widths)) return;
  // Both bars take their places at once: each bar's limits read the other's edges, which
  // must not be those of the last size of the tab.
  tab->mySplitter1->myLeftAnchor.myOffset = widths[0];
  tab->mySplitter2->myLeftAnchor.myOffset = -widths[1];
  GOW_Splitter* other = bar == tab->mySplitter1 ? tab->mySplitter2 : tab->mySplitter1;
  other->UpdateEdges();
}

bool NetworkTab::FitPaneWidths(int widths[2]) {
  if (!myTabPage || !mySplitter1 || !mySplitter2) return false;
  const int available = myTabPage->myWidth;
  if (available <= 0) return false;
  const int bar = PLT_Scaled(kBar);
  const int side = PLT_Scaled(kSidePaneMinimum), middle = PLT_Scaled(kMiddlePaneMinimum);
  widths[0] = mySplitter1->WantedOffset();
  widths[1] = -mySplitter2->WantedOffset();
  // A width the user dragged to is what the user wants: a diagram dragged narrower than its
  // useful width keeps that width at the next resize rather than squeezing the side panes.
  if (mySplitter1->myDragging || mySplitter2->myDragging) {
    int diagram = available - widths[0] - widths[1] - 2 * bar;
    myDiagramUseful = std::clamp(diagram, middle, PLT_Scaled(kDiagramUseful));
  }
  // The second width is the bar's distance from the right edge: the grid pane and the bar.
  const int gridLeast = GridLeast() + bar;
  // The grid pane is never narrower than its page needs while the tab has room for it: the
  // catalog and the diagram give way first; the drag of the bar stops there too (its
  // maximum is the tab's width - margin - 4).
  const int room = available - side - bar - middle;
  mySplitter2->myMaximumMargin = std::max(side, std::min(gridLeast, room) - 4);
  if (widths[1] < gridLeast) widths[1] = gridLeast;
  // The catalog and the grid give way so that the diagram keeps its useful width, the
  // catalog not below a readable width (nor below what the user chose); in a tab too narrow
  // for that the diagram goes down to its least, and only then the catalog to its own.
  const int readable[2] = {std::min(widths[0], PLT_Scaled(kCatalogReadable)), gridLeast};
  GOW_FitPanes(available, 2 * bar + myDiagramUseful, widths, readable, 2);
  const int least[2] = {side, gridLeast};
  GOW_FitPanes(available, 2 * bar + middle, widths, least, 2);
  return true;
}

void NetworkTab::FitToPage() {
  const int least = GridLeast();
  if (least == myFittedGridLeast || !myTabPage) return;
  myFittedGridLeast = least;
  myTabPage->UpdatePosition();
}

void NetworkTab::Release() {
  // What the user chose is kept, not what a smaller window left of it.
  if (mySplitter1) myMainTabSplitter1Pos = PLT_Logical(mySplitter1->WantedOffset());
  if (mySplitter2) myMainTabSplitter2Pos = PLT_Logical(-mySplitter2->WantedOffset());
  myCatalog = nullptr;
  myNetworkWindow = nullptr;
  myGrid = nullptr;
  mySplitter1 = nullptr;
  mySplitter2 = nullptr;
  myTabPage = nullptr;
  myFittedGridLeast = -1;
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
  if (myCurrentDevice && myCatalog) myCatalog->SelectEdsFile(myCurrentDevice->myEds);
  if (myPage && myGrid) myPage->Build(myGrid);
  FitToPage();
}

void NetworkTab::Refresh(bool) {
  myPageRebuildFlag = true;
  myPdoSectionRebuildFlag = true;
  // The diagram's items point at devices: laid out again from the project as it is now.
  if (myNetworkWindow) static_cast<NetworkWindow*>(myNetworkWindow)->Layout(true);
  // The catalog only when what it lists changed: most edits keep every node's description.
  if (myCatalog) myCatalog->RebuildIfChanged(false);
  ReloadSelection();
}

void NetworkTab::DropTargetAt(int x, int y, bool* onText, CanOpenDevice** device, ConfigGroup** group) {
  *onText = false;
  *device = nullptr;
  *group = nullptr;
  auto* window = static_cast<NetworkWindow*>(myNetworkWindow);
  int index = window ? window->ItemAt(x, y) : -1;
  if (index < 0) return;
  const NetworkItem& item = window->Items()[size_t(index)];
  *onText = item.myType == NETWORK_ITEM_TEXT || item.myType == NETWORK_ITEM_CENTRED_TEXT;
  if (item.myType == NETWORK_ITEM_DEVICE) *device = item.myDevice;
  if (item.myType == NETWORK_ITEM_GROUP_LINE) *group = item.myGroup;
}

void NetworkTab::DragHover(int x, int y) {
  if (myNetworkWindow) myNetworkWindow->OnMouse(x, y, GOW_MOUSE_MOVE, 0);
}

HBITMAP NetworkTab::DescriptionBitmap(const EdsFile* eds) {
  if (!myNetworkWindow || !eds) return nullptr;
  return static_cast<NetworkWindow*>(myNetworkWindow)->DeviceBitmap(eds->myIdentity);
}

void NetworkTab::RepaintNetwork() {
  if (myNetworkWindow) static_cast<NetworkWindow*>(myNetworkWindow)->Layout(false);
}

void NetworkTab::OnOnlineStateChanged() { RepaintNetwork(); }

bool NetworkTab::RunChangePath() {
  gCurrentApplication = myApplication;
  return RunConfigChangePath(&myApplication->myConfigHost, true);
}

bool NetworkTab::OnCatalogContextMenu(GOW_Tree* tree, GOW_Menu* menu, GOW_TreeItem* item, void* data) {
  auto* tab = static_cast<NetworkTab*>(data);
  DYX_QuietScope quiet;
  EdsFile* eds = static_cast<EdsCatalog*>(tree)->GetEdsFile(item->myValue);
  if (!eds) return false;
  for (const NetworkMenuEntry& entry : CatalogContextMenu(tab->myApplication->myProject, eds)) {
    uint32_t flags = entry.myEnabled ? 0u : uint32_t(GOW_MENU_DISABLED);
    if (!menu->AddItem(DYX_GetText(entry.myKey), entry.myId, 0, -1, flags)) return false;
    if (entry.mySeparatorAfter && !menu->AddSeparator(0)) return false;
  }
  return true;
}

void NetworkTab::TellRefusal(std::u16string* why) {
  if (why->empty()) return;
  // Taken first: a tick that runs while the box is open finds nothing more to tell.
  std::u16string text;
  text.swap(*why);
  myApplication->ShowMessageBox(text.c_str(), nullptr, 0);
}

void NetworkTab::RunCatalogCommand(int command) {
  EdsFile* eds = myCatalog ? myCatalog->GetSelectedEds() : nullptr;
  if (!eds) return;
  CanOpenConfig* project = &myApplication->myProject;
  gCurrentApplication = myApplication;
  bool ok = true;
  if (command == 0) {
    // A new node with the lowest free id in the default group; the change path follows.
    ok = NetworkDropDescription(project, &myApplication->myConfigHost, eds, nullptr, nullptr);
  } else if (command == 1) {
    // Moving a description into the repository changes nothing undo would restore.
    ok = project->AddEdsToRepository(eds) && RunConfigChangePath(&myApplication->myConfigHost, false);
  }
  if (!ok) myApplication->ShowError(0, nullptr, nullptr, 0);
}

void NetworkTab::Update() {
  // The diagram reports through its owner record.
  myProjectChangedFlag = myProjectChangedFlag || myWindowOwner.myProjectChangedFlag;
  mySelectionChangedFlag = mySelectionChangedFlag || myWindowOwner.mySelectionChangedFlag;
  myWindowOwner.myProjectChangedFlag = myWindowOwner.mySelectionChangedFlag = false;
  if (myProjectChangedFlag) {
    myProjectChangedFlag = false;
    // The diagram's own rename: its in-place edit, which Tab may have moved on to the next
    // text already, stays open through the refresh that follows.
    auto* window = static_cast<NetworkWindow*>(myNetworkWindow);
    if (window) window->myOwnChangeRunning = true;
    bool ok = RunChangePath();
    if (window && myNetworkWindow == window) window->myOwnChangeRunning = false;
    if (!ok) myApplication->ShowError(0, nullptr, nullptr, 0);
  }
  // A refusal was logged when the edit refused its text; the box comes now, after the edit
  // has finished with its key.
  TellRefusal(&myWindowOwner.myRefusal);
  if (myPage) {
    std::u16string why = myPage->TakeRefusal();
    TellRefusal(&why);
  }
  if (myCatalog && myCatalog->myContextCommand >= 0) RunCatalogCommand(myCatalog->myContextCommand);
  if (mySelectionChangedFlag) {
    if (myPage) myPage->ForgetChosenPdo();
    ReloadSelection();
    mySelectionChangedFlag = false;
  }
  if (myPage && myCurrentDevice && !myPageRebuildFlag) myPage->HandleButtons();
  // A page edit that changed the project runs the change path first: its refresh builds the
  // page (clearing the rebuild flags), so an edit builds it once. A change path that failed
  // before the refresh leaves the flags for the build below.
  if (myModifiedFlag) {
    myModifiedFlag = false;
    if (!RunChangePath()) myApplication->ShowError(0, nullptr, nullptr, 0);
  }
  if (myPageRebuildFlag) {
    myPageRebuildFlag = false;
    if (myPage && myGrid) myPage->Build(myGrid);
  }
  if (myPdoSectionRebuildFlag) {
    myPdoSectionRebuildFlag = false;
    if (myPage && myGrid) myPage->BuildPdoSection(myGrid);
  }
  FitToPage();
}
