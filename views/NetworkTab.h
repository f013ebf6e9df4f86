// NetworkTab: the content of the main view's first tab: the catalog of descriptions on the
// left, the network diagram in the middle and the property grid with the device parameter
// page on the right, side by side between two splitters. It keeps the selected devices the
// page edits, runs the catalog's context commands and turns the page's edits into the
// project's change path. The object lives as long as the main view; its components exist
// only while the tab is shown.
//
// Where the panes come from (one line each in NetworkTab::Create): the catalog
// (EdsCatalog::Create), the network window (CreateNetworkPane below) and the page (myPage,
// filled by the page's own code through NetworkTabPage). The catalog drops descriptions on
// the diagram through myDropTarget, which the tab answers from the network window's items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/DYX_GrowingArray.h"
#include "views/EdsCatalog.h"
#include "views/MainViewTab.h"
#include "views/NetworkWindow.h"

class Application;
class CanOpenDevice;
class EdsCatalog;
class GOW_Component;
class GOW_Container;
class GOW_Form;
class GOW_Splitter;
class NetworkTab;

// The device parameter page in the grid: its bound values, row contexts and button rows
// belong to the page's own code; the tab asks it for these steps at the right moments.
class NetworkTabPage {
 public:
  virtual ~NetworkTabPage() = default;
  // Clears the page state (device type 1, SYNC producer 0, every bound text and flag
  // empty) and the row-context tables.
  virtual void Reset() = 0;
  // Rebuilds the grid for the tab's selected devices (myCurrentDevice and mySelectedDevices).
  virtual void Build(GOW_Form* grid) = 0;
  // Rebuilds the PDO section of the grid.
  virtual void BuildPdoSection(GOW_Form* grid) = 0;
  // Forgets the PDO chosen in the PDO section (the selection changed).
  virtual void ForgetChosenPdo() = 0;
  // The clicked remove, up and down buttons of this tick (only the first counts); sets the
  // tab's page-rebuild and modified flags when the project changed.
  virtual void HandleButtons() = 0;
  // Why the page refused a value since the last call (empty: nothing), for the message box.
  virtual std::u16string TakeRefusal() = 0;
};

class NetworkTab : public MainViewTab, public CatalogDropTarget {
 public:
  explicit NetworkTab(Application* application);
  ~NetworkTab() override;

  // ---- MainViewTab ----
  // The three panes and their splitters in the page, then ReloadSelection; false when a
  // component cannot be created.
  bool Create(GOW_Container* page) override;
  // Keeps the catalog pane's width and the grid pane's width (from the right edge), forgets
  // the components and resets the page state.
  void Release() override;
  // The page and its PDO section are due a rebuild, the diagram is laid out again, the
  // catalog rebuilt and the selection reloaded.
  void Refresh(bool full) override;
  // Per tick: the project change the diagram asked for, the catalog's context command, a
  // changed selection, the page's buttons, the page rebuilds, the page's edits.
  void Update() override;
  void OnOnlineStateChanged() override;

  // ---- CatalogDropTarget, until the diagram answers itself ----
  GOW_Component* DropComponent() override { return myNetworkWindow; }
  void DropTargetAt(int x, int y, bool* onText, CanOpenDevice** device, ConfigGroup** group) override;
  void DragHover(int x, int y) override;
  HBITMAP DescriptionBitmap(const EdsFile* eds) override;

  // The page state cleared through the page.
  void ResetPageState();
  // The selected devices with a description, the first of them current (its description
  // selected in the catalog), then the page built.
  void ReloadSelection();
  // The catalog's context-menu entries for the item (only for a description entry).
  static bool OnCatalogContextMenu(class GOW_Tree* tree, class GOW_Menu* menu, struct GOW_TreeItem* item, void* data);
  // The change path: the application current, configuration changed and after-change, and
  // when both succeed an undo snapshot. False with the last error when a step failed.
  bool RunChangePath();
  // The diagram laid out again and redrawn (the node status changed).
  void RepaintNetwork();

  Application* myApplication = nullptr;
  CanOpenDevice* myCurrentDevice = nullptr;                // the first selected device, or null
  DYX_GrowingArray<CanOpenDevice*, 16> mySelectedDevices;  // selected, with a description, node-id order
  bool mySelectionChangedFlag = false;   // the diagram's selection changed
  bool myPageRebuildFlag = false;        // the device parameter page must be rebuilt
  bool myModifiedFlag = false;           // a page edit changed the project
  bool myPdoSectionRebuildFlag = false;  // the PDO section must be rebuilt
  bool myProjectChangedFlag = false;     // the diagram changed the project itself
  NetworkWindowOwner myWindowOwner;      // what the diagram reads and reports through
  std::unique_ptr<NetworkTabPage> myPage;  // the device parameter page; null until it exists
  CatalogDropTarget* myDropTarget = this;   // what the catalog drops descriptions on

  EdsCatalog* myCatalog = nullptr;          // the three panes and the splitters, while shown
  GOW_Component* myNetworkWindow = nullptr;
  GOW_Form* myGrid = nullptr;
  GOW_Splitter* mySplitter1 = nullptr;
  GOW_Splitter* mySplitter2 = nullptr;
  GOW_Container* myTabPage = nullptr;
  // The widths the user chose (what a drag left), saved; a smaller window fits the panes
  // into itself at every layout without changing them.
  int32_t myMainTabSplitter1Pos = 200;  // width of the catalog pane, logical pixels
  // The grid's first-start width shows the device page's labels and controls whole.
  int32_t myMainTabSplitter2Pos = 390;  // width of the grid pane, from the tab's right edge, logical
  uint32_t myPageBuilds = 0;            // device parameter pages built so far

  uint32_t PageBuildCount() const { return myPageBuilds; }

 private:
  void RunCatalogCommand(int command);
  // The grid pane's least width: what its page needs (the label column and the controls'
  // least width), at least the side panes' 20 pixels.
  int GridLeast() const;
  // The splitters' fit: the panes from the widths the user chose, fitted into the tab as it
  // is now (the catalog and the grid give way in proportion so that the diagram keeps its
  // useful width, never below their least widths). False while the tab has no size.
  static void FitPanes(GOW_Splitter* bar, void* data);
  bool FitPaneWidths(int widths[2]);
  // A page that needs another width than the last fit lays the tab out again.
  void FitToPage();
  // The message box of a refusal that the page or the diagram logged when it refused.
  void TellRefusal(std::u16string* why);
  int myOrigin = 0;  // the first splitter's position anchor: x = 0 + offset
  int myDiagramUseful = 0;       // the diagram's useful width (display pixels); a drag may lower it
  int myFittedGridLeast = -1;    // the grid's least width at the last fit
};

// The middle pane: the network window, reporting through the tab's owner record.
GOW_Component* CreateNetworkPane(GOW_Container* page, NetworkTab* tab);
