#include "views/MainView.h"

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Splitter.h"
#include "platform/PLT_Scale.h"
#include "gui/GOW_TabControl.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_MemberOffset.h"
#include "canopen/Application.h"
#include "views/NetworkWindow.h"
#include "views/ProjectSummaryContent.h"

namespace {

// The splitter between tabs and log: 4 pixels high, kept 60 pixels from the tab control's
// top and from the area's bottom.
constexpr int kInfoBarHeight = 4;
constexpr int kInfoSplitterMargin = 60;
// A saved log height placed into a lower window gives way so that the tabs keep this much.
constexpr int kTabsUsefulHeight = 200;

// Titles and help ids of the three tab pages (0: none).
struct TabPageInfo {
  const char* myTitleKey;
  uint32_t myHelpId;
};
constexpr TabPageInfo kTabPages[MainViewTabCount] = {
    {"LOC_MAINVIEW_TAB_NETWORK", 0},
    {"LOC_MAINVIEW_TAB_CONNECTION", 4000},
    {"LOC_MAINVIEW_TAB_OBJECTDICT", 5000},
};

}  // namespace

MainView::MainView(Application* application)
    : RIV_View("MainView", "LOC_MAINVIEW_NAME", "LOC_MAINVIEW_NAME", application, ViewTypeMain, 0, -1),
      myOwner(application),
      myNetworkTab(application),
      myObjectAccess(application, this) {
  myFlags = ViewFlagOnline | ViewFlagOffline | ViewFlagResizable;
  myConnectionTab.Attach(&application->myProject, &application->myConfigHost,
                         &application->myVeluntSettings.myDisabledCobIdValue);
}

bool MainView::FillPrintDocument(PrintDocument* document) {
  // The heading names the project as the diagram does.
  const std::u16string name = ShownProjectName(&myOwner->myProject, myOwner->myCurrentFileName);
  return FillProjectSummary(document, &myOwner->myProject, myOwner->myVeluntSettings.myPrintAllObjectsFlag,
                            name.c_str());
}

bool MainView::RegisterSettingsFields() {
  DYX_ReflectionClassType* type = myReflectionType;
  return type->AddMemberOfType("int", "myInfoSplitterPos", RIV_MemberOffset(this, &myInfoSplitterPos)) &&
         type->AddMemberOfType("int", "myNetworkTab.myMainTabSplitter1Pos",
                               RIV_MemberOffset(this, &myNetworkTab.myMainTabSplitter1Pos)) &&
         type->AddMemberOfType("int", "myNetworkTab.myMainTabSplitter2Pos",
                               RIV_MemberOffset(this, &myNetworkTab.myMainTabSplitter2Pos)) &&
         type->AddMemberOfType("bool", "myConnectionTab.myCollapsedPdoParamsFlag",
                               RIV_MemberOffset(this, &myConnectionTab.myCollapsedPdoParamsFlag)) &&
         type->AddMemberOfType("bool", "myConnectionTab.myCollapsedPdoAssignFlag",
                               RIV_MemberOffset(this, &myConnectionTab.myCollapsedPdoAssignFlag)) &&
         type->AddMemberOfType("bool", "myConnectionTab.myLinkCobIdsFlag",
                               RIV_MemberOffset(this, &myConnectionTab.myLinkCobIdsFlag)) &&
         type->AddMemberOfType("int", "myObjectAccess.mySplitterPos",
                               RIV_MemberOffset(this, &myObjectAccess.myPanel.mySplitterPos));
}

bool MainView::CreateContents(GOW_Core* parent) {
  myContentParent = parent;
  // The splitter hangs from the bottom edge, so it keeps its distance when the window grows;
  // that distance is kept in logical pixels and placed in the display's.
  int logHeight = PLT_Scaled(myInfoSplitterPos);
  myInfoSplitter = GOW_Splitter::Create(parent, 0, parent->myHeight - logHeight, parent->myWidth,
                                        PLT_Scaled(kInfoBarHeight), GOW_SPLITTER_HORIZONTAL,
                                        GOW_SPLITTER_KEEP_POSITION);
  if (!myInfoSplitter) return false;
  myInfoSplitter->myTopAnchor = GOW_Anchor{&parent->myHeight, -logHeight};
  myInfoSplitter->SetWantedOffset(-logHeight);
  // Fitted at every layout: a lower window takes from the log, down to its least height,
  // so that the tabs keep their useful height; the height the user chose comes back.
  myInfoSplitter->myFit = FitLog;
  myInfoSplitter->myFitData = parent;
  myInfoSplitter->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};

  myLogWindow = LogWindow::Create(parent);
  if (!myLogWindow) return false;
  myLogWindow->myStyle |= GOW_STYLE_NO_AUTO_ANCHORS;
  myLogWindow->myTopAnchor = GOW_Anchor{&myInfoSplitter->myBottom, 0};
  myLogWindow->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myLogWindow->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};

  myTabControl = GOW_TabControl::Create(parent);
  if (!myTabControl) return false;
  myTabControl->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  myTabControl->myBottomAnchor = GOW_Anchor{&myInfoSplitter->myTop, 0};
  const int margin = PLT_Scaled(kInfoSplitterMargin);
  if (!myInfoSplitter->SetLimits(&myTabControl->myTop, margin, &parent->myHeight, margin))
    DYX_SetLastError(0);  // an area too low for the limits keeps the bar where it is
  myTabControl->mySwitchCallback = OnTabChange;
  myTabControl->mySwitchData = this;

  for (int i = 0; i < MainViewTabCount; ++i) {
    GOW_Container* page = GOW_Container::Create(myTabControl, 0, 10, 10, 0);
    if (!page) return false;
    if (kTabPages[i].myHelpId && !page->SetTipId(GOW_TIP_HELP, kTabPages[i].myHelpId)) return false;
    if (!myTabControl->AddPage(DYX_GetText(kTabPages[i].myTitleKey), page)) {
      delete page;
      return false;
    }
  }
  if (GOW_Component* component = dynamic_cast<GOW_Component*>(parent)) component->UpdatePosition();
  else if (myDialog) myDialog->Relayout();
  auto* first = static_cast<GOW_Container*>(myTabControl->Page(MainViewTabNetwork));
  if (!myTabs[MainViewTabNetwork]->Create(first)) return false;
  myTabIndex = MainViewTabNetwork;
  return true;
}

void MainView::DestroyContents() {
  for (MainViewTab* tab : myTabs) tab->Release();
  if (myInfoSplitter) myInfoSplitterPos = PLT_Logical(-myInfoSplitter->WantedOffset());
  myInfoSplitter = nullptr;
  myLogWindow = nullptr;
  myTabControl = nullptr;
  myContentParent = nullptr;
}

void MainView::FitLog(GOW_Splitter* bar, void* data) {
  auto* parent = static_cast<GOW_Core*>(data);
  if (parent->myHeight <= 0) return;
  int logHeight = -bar->WantedOffset();
  const int logLeast = PLT_Scaled(kInfoSplitterMargin);
  GOW_FitPanes(parent->myHeight, PLT_Scaled(kInfoBarHeight) + PLT_Scaled(kTabsUsefulHeight), &logHeight, &logLeast, 1);
  bar->myTopAnchor.myOffset = -logHeight;
}

bool MainView::OnTabChange(GOW_TabControl*, int requested, int current, void* view) {
  return static_cast<MainView*>(view)->ChangeTab(requested, current);
}

bool MainView::ChangeTab(int requested, int current) {
  if (!myTabControl) return false;
  auto* page = static_cast<GOW_Container*>(myTabControl->Page(requested));
  bool built = requested < 0 || requested >= MainViewTabCount || (page && myTabs[requested]->Create(page));
  if (!built) {
    DYX_StaticString<256> reason;
    reason.Assign(myOwner->GetErrorText(DYX_GetLastError(), nullptr));
    // A page the failed build left half filled is emptied again.
    if (page) GOW_DeleteChildren(page->myChildren);
    char16_t text[512];
    const char16_t* args[1] = {reason.Text()};
    if (!DYX_GlobalLocalization || !DYX_GlobalLocalization->FormatText("LOC_MAINVIEW_TAB_CAN_NOT_CHANGE", args, 1, text, 512))
      return false;
    AddLogMessage(text);
    return false;
  }
  if (page) page->UpdatePosition();
  myTabIndex = requested;
  if (current >= 0 && current < MainViewTabCount) {
    myTabs[current]->Release();
    if (auto* old = static_cast<GOW_Container*>(myTabControl->Page(current))) GOW_DeleteChildren(old->myChildren);
  }
  return true;
}

void MainView::OnLanguageChanged() {
  if (!myTabControl) return;
  for (int i = 0; i < MainViewTabCount; ++i) myTabControl->SetPageTitle(i, DYX_GetText(kTabPages[i].myTitleKey));
  if (myTabIndex < 0 || myTabIndex >= MainViewTabCount) return;
  auto* page = static_cast<GOW_Container*>(myTabControl->Page(myTabIndex));
  if (!page || myTabs[myTabIndex]->RefreshTexts()) return;
  // The content is made again as it stands (Release hands the live layout to Create); the
  // saved members keep what they held, as the rebuild is no close of the view.
  const int32_t kept[] = {myNetworkTab.myMainTabSplitter1Pos, myNetworkTab.myMainTabSplitter2Pos,
                          myObjectAccess.myPanel.mySplitterPos};
  myTabs[myTabIndex]->Release();
  GOW_DeleteChildren(page->myChildren);
  bool built = myTabs[myTabIndex]->Create(page);
  myNetworkTab.myMainTabSplitter1Pos = kept[0];
  myNetworkTab.myMainTabSplitter2Pos = kept[1];
  myObjectAccess.myPanel.mySplitterPos = kept[2];
  if (!built) {
    GOW_DeleteChildren(page->myChildren);
    return;
  }
  page->UpdatePosition();
}

void MainView::AddLogMessage(const char16_t* text) { myLogQueue.Post(text, myLogWindow); }

void MainView::Update() {
  myLogQueue.Drain(myLogWindow);
  if (myDialog && myTabIndex >= 0 && myTabIndex < MainViewTabCount) myTabs[myTabIndex]->Update();
}

void MainView::RefreshCurrentTab(bool full) {
  if (!myDialog || myTabIndex < 0 || myTabIndex >= MainViewTabCount) return;
  myTabs[myTabIndex]->Refresh(full);
}

void MainView::OnOnlineStateChanged() {
  if (!myDialog || myTabIndex < 0 || myTabIndex >= MainViewTabCount) return;
  myTabs[myTabIndex]->OnOnlineStateChanged();
}
