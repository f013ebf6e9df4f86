// EdsCatalog: the tree of device descriptions, grouped by vendor and (unless the settings
// hide them) by CiA device profile. The project flavour, in the network tab, shows the
// descriptions the project's nodes use and the repository; an entry dragged onto the
// network diagram adds a node or gives a node that description. The repository flavour, in
// the import view, shows the repository and takes EDS files and folders dropped from the
// desktop's file manager, which it imports (folders recursively). Hovering an entry shows
// its file, description, product code and revision.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/GOW_Tree.h"
#include "platform/PLT_Types.h"

class Application;
class CanOpenDevice;
class EdsFile;
struct ConfigGroup;

// What the catalog needs of the network diagram it drops descriptions on.
class CatalogDropTarget {
 public:
  virtual ~CatalogDropTarget() = default;
  // The diagram's component, or null while there is none.
  virtual GOW_Component* DropComponent() = 0;
  // What lies under the point (the diagram's client coordinates): a text item (*onText),
  // a device (*device), a group line or a group's connector (*group), else the bus or empty
  // space (all left clear).
  virtual void DropTargetAt(int x, int y, bool* onText, CanOpenDevice** device, ConfigGroup** group) = 0;
  // The pointer passes over the diagram while dragging: the node under it is highlighted.
  virtual void DragHover(int x, int y) = 0;
  // The picture the diagram draws for a node with this description (owned by the diagram;
  // null: the catalog's default picture).
  virtual HBITMAP DescriptionBitmap(const EdsFile* eds) = 0;
};

// Imports dropped EDS files into the repository; true when the catalog is to be rebuilt.
using EdsCatalogImportFn = std::function<bool(const std::vector<std::u16string>& files)>;

class EdsCatalog : public GOW_Tree {
 public:
  // Folder and entry values: bits 0-1 the kind, bit 2 the repository, bits 3-18 the folder
  // number or the entry's position, bits 19 and up a profile folder's place below its vendor.
  struct Folder {
    std::u16string myName;   // the vendor text, at most 127 characters
    uint32_t myValue = 0;
    bool myRepository = false;
    GOW_TreeItem* myItem = nullptr;
  };

  EdsCatalog() = default;
  ~EdsCatalog() override;

  // A new catalog in parent (Init done); null with the last error (out of memory logged).
  static EdsCatalog* Create(bool repositoryFlavour, Application* application, GOW_Core* parent, uint32_t style);
  // The tree window; the repository flavour takes dropped files. Fills the tree.
  bool Init(GOW_Core* parent, uint32_t style, bool repositoryFlavour, Application* application);
  // Refills the tree, keeping expansion, selection and scroll position. The import
  // view's catalog may show a root for the files that failed to import.
  void Rebuild(bool showErrorRoot);
  // Rebuild, but only when what the tree shows may differ from the last rebuild: other
  // descriptions (or others in their places), profile folders shown or hidden, another
  // language. A project change that keeps every node's description rebuilds nothing.
  // True when it rebuilt.
  bool RebuildIfChanged(bool showErrorRoot);
  // The description behind an entry's value (-1: the selected item), or null
  // (RIV_LOC_ERR_NOT_FOUND, recorded quietly).
  EdsFile* GetEdsFile(int value);
  EdsFile* GetSelectedEds() { return GetEdsFile(-1); }
  // Selects the description's entry; nothing selected when it has none.
  void SelectEdsFile(const EdsFile* eds);
  // The value of the folder that takes an entry of that vendor and profile (created when
  // missing); 0 when it cannot be made.
  uint32_t GetProfileFolder(uint32_t profile, const std::u16string& vendor, bool repository);
  // Imports what a drop brought: each path a folder (every ".eds" in it and below, in any
  // case) or a file. Then the tree is rebuilt.
  void ImportDroppedPaths(const std::vector<std::u16string>& paths);
  // The ".eds" files (extension in any case) of a folder and its subfolders, sorted; a
  // link to a folder is not followed.
  static std::vector<std::u16string> CollectEdsFiles(const std::u16string& folder);
  // A description dropped at the point of the diagram (its client coordinates): on a node it
  // becomes the node's description, elsewhere (a group, the bus, empty space) a node with
  // the lowest free id is added; nothing on a text. The change path follows; a failure is
  // shown. True when the project changed or already had it.
  bool DropDescription(EdsFile* eds, int x, int y);

  uint32_t GetIdAt(int x, int y, uint32_t kind) override;
  bool GetTooltipText(uint32_t id, char16_t* text) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool BeginDrag(int x, int y) override;
  void DragOver(int x, int y) override;
  void EndDrag(int x, int y) override;

  // The replaced window procedure of the repository flavour: dropped files are imported.
  static LRESULT DropWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  std::vector<Folder> myFolders;             // sorted: repository flag, then name without case
  Application* myApplication = nullptr;
  uint32_t myRootValues[2] = {7, 3};          // repository root, project (or error) root
  GOW_TreeItem* myHoveredItem = nullptr;      // set by GetIdAt
  std::vector<EdsFile*> myRepositoryList;     // the repository's descriptions at the last rebuild
  std::vector<EdsFile*> myProjectDescriptions;// distinct descriptions of the nodes (project flavour)
  std::u16string myShownInputs;               // what the last rebuild showed, as CatalogInputs gives it
  bool myAcceptsDrops = false;                // repository flavour
  CatalogDropTarget* myDropTarget = nullptr;  // the diagram (project flavour)
  EdsCatalogImportFn myImport;                // null: straight into the repository

 private:
  bool AddEdsEntry(const struct EdsCatalogEntry& entry);
  // Everything a rebuild shows, in one comparable text: each description's place and
  // identity, the flavour's roots and options, and the texts of the current language.
  std::u16string CatalogInputs(bool showErrorRoot) const;
  GOW_TreeItem* RootItem(bool repository);
  HWND DropWindow() const;
  WNDPROC myPreviousProc = nullptr;
  HIMAGELIST myDragImages = nullptr;
  POINT myPressPoint{};
  EdsFile* myDragged = nullptr;
};
