// MainView: the view of the main window. Below the toolbar a tab control with the network,
// connection and object dictionary tabs, and under a horizontal splitter the info log, which
// any thread may append to. It switches tabs (building a tab's content only while it is
// shown), routes project refreshes and the per-tick work to the current tab, and keeps the
// layout values saved with the view.
//
// The tabs' contents: myTabs holds one MainViewTab per tab, set in the constructor (one line
// each).
#pragma once

#include <cstdint>

#include "app/RIV_View.h"
#include "views/ConnectionTab.h"
#include "views/LogWindow.h"
#include "views/NetworkTab.h"
#include "views/ObjectAccessTab.h"

class Application;
class GOW_Container;
class GOW_Splitter;
class GOW_TabControl;

enum MainViewTabIndex : int32_t {
  MainViewTabNetwork = 0,
  MainViewTabConnection = 1,
  MainViewTabObjectDictionary = 2,
  MainViewTabCount = 3,
};

class MainView : public RIV_View {
 public:
  explicit MainView(Application* application);

  // The saved layout: the info splitter, the network tab's splitters, the connection tab's
  // flags and the object dictionary tab's splitter.
  bool RegisterSettingsFields() override;
  // Splitter, log and tab control in parent (the area below the toolbar); the network tab
  // is built at once and current.
  bool CreateContents(GOW_Core* parent) override;
  // The tabs keep their layout values; the splitter's distance from the bottom is kept.
  void DestroyContents() override;
  // Lines other threads queued go into the log, then the current tab's periodic work.
  void Update() override;
  // The tab titles follow the language, and the current tab's content is made again in it
  // (the layout values and the selection live outside the content and stay).
  void OnLanguageChanged() override;
  // The project summary's content: nodes, links, COB-IDs and every node's parameters.
  bool FillPrintDocument(PrintDocument* document) override;

  // The tab control's switch callback: builds the new tab's content; when that fails the
  // reason is logged and the current tab stays (false).
  static bool OnTabChange(GOW_TabControl* tabs, int requested, int current, void* view);
  // Any thread: on the GUI thread the line is appended now (dropped while the view is
  // closed); elsewhere it is queued for the next tick, cut to 511 characters.
  void AddLogMessage(const char16_t* text);
  // The configuration changed or the project was refreshed: the current tab catches up.
  void RefreshCurrentTab(bool full);
  // The connection opened or closed: the current tab is told.
  void OnOnlineStateChanged();
  int32_t CurrentTab() const { return myTabIndex; }

  Application* myOwner = nullptr;
  NetworkTab myNetworkTab;
  ObjectAccessTab myObjectAccess;
  TextMap myConnectionTab;
  // The content of each tab, in tab order.
  MainViewTab* myTabs[MainViewTabCount] = {&myNetworkTab, &myConnectionTab, &myObjectAccess};
  int32_t myTabIndex = MainViewTabNetwork;
  LogWindow* myLogWindow = nullptr;       // null while closed
  GOW_Splitter* myInfoSplitter = nullptr; // null while closed
  GOW_TabControl* myTabControl = nullptr; // null while closed
  GOW_Core* myContentParent = nullptr;    // the area below the toolbar, while open
  int32_t myInfoSplitterPos = 110;        // the splitter's distance from the bottom of the area
  LogQueue myLogQueue;                    // lines from other threads, made on the GUI thread

 private:
  bool ChangeTab(int requested, int current);
  // The info splitter's fit (data: the content area): the log height the user chose, given
  // back to the tabs as far as they need it in a lower window.
  static void FitLog(GOW_Splitter* bar, void* data);
};
