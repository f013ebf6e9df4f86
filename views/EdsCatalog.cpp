/*
 * Shows EDS descriptions as a tree of vendor and device profile folders, either below a project
 * and a repository root, with entries to drag onto a diagram, or as a repository tree that imports
 * files dropped from the desktop. Rebuild copies the description pointers into two lists and hangs
 * the entries made from them below folders created on demand. An entry's value holds its origin
 * and list position, through which GetEdsFile leads selection, tooltips and drags back to the
 * description. myAcceptsDrops chooses between the two behaviours, so Init sets it before the first
 * Rebuild. RebuildIfChanged compares a fingerprint of the inputs to avoid needless work.
 */
#include "views/EdsCatalog.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_Input.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_ImageList.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_TreeView.h"
#include "platform/PLT_Window.h"
#include "canopen/Application.h"
#include "views/EdsCatalogEntries.h"
#include "views/NetworkCommands.h"

namespace {

// The help topic of the catalog.
constexpr uint32_t kCatalogHelpTopic = 2000;
// The default device picture, used for a drag when the diagram has none of its own.
constexpr int kDefaultDevicePicture = 200;
// A press becomes a drag once the pointer moved this far (pixels, either direction).
constexpr int kDragThreshold = 4;
// Longest dropped path taken, in characters.
constexpr UINT kDroppedPathRoom = 512;

// From the lowest bit, an item value holds two bits of kind, one bit set for the repository, and a
// number from bit 3 on. Value 22, binary 10110, is an entry (2) of the repository (4) at position
// 2.
constexpr uint32_t kKindMask = 3;
constexpr uint32_t kKindFolder = 1;
constexpr uint32_t kKindEntry = 2;
constexpr uint32_t kRepositoryBit = 4;

// Orders folders by repository flag, then by name without regard to case.
bool FolderBefore(const EdsCatalog::Folder& a, bool repository, const std::u16string& name) {
  // Project folders come before repository folders, so one vendor can have a folder of each origin
  // without the two being taken for one.
  if (a.myRepository != repository) return !a.myRepository;
  return DYX_CompareNoCase(a.myName.c_str(), name.c_str()) < 0;
}

// Has to agree with the comparison in FolderBefore: GetProfileFolder finds a place by that order
// and then tests with this whether the folder there is the vendor's.
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) { return DYX_EqualsNoCase(a.c_str(), b.c_str()); }

// Handed to BuildCatalogEntries as a plain function pointer, hence the access through the global
// repository. Null means no repository or an unknown vendor.
const char* VendorTableName(uint32_t vendorId) {
  const VendorIdEntry* entry = gEdsRepository ? gEdsRepository->FindVendor(vendorId) : nullptr;
  return entry ? entry->myName : nullptr;
}

// Appends text to the tooltip buffer of 1024 characters, cutting what does not fit.
void Append(char16_t* buffer, size_t* used, const char16_t* text) {
  while (text && *text && *used < 1023) buffer[(*used)++] = *text++;
  // Since used stops at 1023, the terminator lands at the latest in the last of the 1024 places.
  // It is written even when nothing was appended.
  buffer[*used] = 0;
}

// A null b means the text takes one argument. If formatting fails or there is no localization, the
// first argument alone is returned, so the value still shows without its wording.
std::u16string FormatKey(const char* key, const char16_t* a, const char16_t* b) {
  const char16_t* args[2] = {a, b};
  char16_t buffer[512];
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->FormatText(key, args, b ? 2 : 1, buffer, 512)) return buffer;
  return a ? a : u"";
}

}  // namespace

EdsCatalog::~EdsCatalog() {
  // A catalog can go while a drag is under way; the picture is then taken off the screen and the
  // drag ended before its image list is destroyed.
  if (myDragImages) {
    ImageList_DragLeave(nullptr);
    ImageList_EndDrag();
    ImageList_Destroy(myDragImages);
  }
  // The tree's own procedure takes the window back before the window goes.
  if (myPreviousProc && myWindow) SetWindowLongPtr(myWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(myPreviousProc));
}

EdsCatalog* EdsCatalog::Create(bool repositoryFlavour, Application* application, GOW_Core* parent, uint32_t style) {
  auto* catalog = new (std::nothrow) EdsCatalog();
  if (!catalog) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    if (application) application->Log(u"%ls", application->GetErrorText(RIV_LOC_ERR_OUT_OF_MEMORY, nullptr));
    return nullptr;
  }
  // A failed Init ends in the destructor, which therefore has to cope with a catalog that has no
  // window or no replaced procedure.
  if (!catalog->Init(parent, style, repositoryFlavour, application)) {
    delete catalog;
    return nullptr;
  }
  return catalog;
}

bool EdsCatalog::Init(GOW_Core* parent, uint32_t style, bool repositoryFlavour, Application* application) {
  myApplication = application;
  if (!InitWindow(parent, 0, 0, 10, 10, style)) return false;
  if (repositoryFlavour) {
    // Needs the window that InitWindow made. From here on the window receives WM_DROPFILES, which
    // DropWndProc handles; other messages go on to the procedure saved here.
    DragAcceptFiles(myWindow, TRUE);
    myPreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(myWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EdsCatalog::DropWndProc)));
    myAcceptsDrops = true;
  }
  // Comes last because Rebuild reads myAcceptsDrops and myApplication to choose the roots and the
  // sources.
  Rebuild(false);
  return true;
}

// The result can be null: a repository tree without the error root has no item with the project
// root's value.
GOW_TreeItem* EdsCatalog::RootItem(bool repository) {
  return Root()->FindByValue(int(repository ? myRootValues[0] : myRootValues[1]));
}

// Builds a fingerprint of what the tree shows, as one string that is only ever compared whole.
// Whatever new input Rebuild comes to depend on has to be added here, or RebuildIfChanged will
// miss its changes.
std::u16string EdsCatalog::CatalogInputs(bool showErrorRoot) const {
  std::u16string inputs;
  auto add = [&inputs](const EdsFile* eds) {
    // The address counts too, because the lists hold pointers: a description replaced by an equal
    // one at another address must still cause a rebuild.
    uint64_t fields[] = {reinterpret_cast<uintptr_t>(eds), eds->myIdentity.myVendorId, eds->myIdentity.myProductCode,
                         eds->myIdentity.myFirmwareRevision, eds->myFileVersion, eds->myDeviceProfile};
    // A field becomes four 16-bit units, lowest first: 0x12345 gives 0x2345, 0x0001, 0, 0. The
    // fixed length needs no separator, while the names vary in length and so end in a zero.
    for (uint64_t field : fields)
      for (int shift = 0; shift < 64; shift += 16) inputs += char16_t((field >> shift) & 0xFFFF);
    inputs += eds->myVendorName.Str();
    inputs += u'\0';
    inputs += eds->myProductName.Str();
    inputs += u'\0';
  };
  if (gEdsRepository)
    for (EdsFile* eds : gEdsRepository->myEdsFiles) add(eds);
  // Marks the end of the repository part; without it, a description moving from the end of that
  // list to the start of the project's would go unnoticed.
  inputs += u'\1';
  if (!myAcceptsDrops && myApplication)
    for (EdsFile* eds : DistinctProjectDescriptions(myApplication->myProject.myNodes)) add(eds);
  inputs += showErrorRoot ? u'\2' : u'\3';
  inputs += myApplication && myApplication->myVeluntSettings.myShowCiaProfiles == HideEdsProfile ? u'\4' : u'\5';
  // With the texts included, a change of language rebuilds the tree even though no description
  // changed.
  for (const char* key : {"LOC_EDS_ROOT_PROJECT", "LOC_EDS_ROOT_REPOSITORY", "LOC_EDS_ROOT_ERROR",
                          "LOC_EDS_EDS_TREE_ENTRY", "LOC_EDS_EDS_TREE_ENTRY_NAME", "LOC_EDS_NO_PROFILE"}) {
    inputs += DYX_GetText(key);
    inputs += u'\0';
  }
  return inputs;
}

bool EdsCatalog::RebuildIfChanged(bool showErrorRoot) {
  // A tree without items is rebuilt whatever the fingerprint says, which also covers the first
  // call. The result tells whether a rebuild took place.
  if (Root() && Root()->myChildren.Count() && CatalogInputs(showErrorRoot) == myShownInputs) return false;
  Rebuild(showErrorRoot);
  return true;
}

void EdsCatalog::Rebuild(bool showErrorRoot) {
  myShownInputs = CatalogInputs(showErrorRoot);
  // The state has to be saved while the old items still exist; RestoreState applies it once the
  // new ones are all in.
  SaveState();
  RemoveAll();
  // The folders and the hovered item point at tree items that RemoveAll has just taken away, so
  // they must not outlive it.
  myFolders.clear();
  myHoveredItem = nullptr;
  myRootValues[0] = kCatalogRepositoryRoot;
  myRootValues[1] = kCatalogProjectRoot;
  if (myAcceptsDrops) {
    InsertItem(nullptr, DYX_GetText("LOC_EDS_ROOT_REPOSITORY"), int(kCatalogRepositoryRoot), GOW_TREE_INSERT_EXPANDED);
    // The error root can borrow the project root's value because this kind of tree lists no
    // project descriptions.
    if (showErrorRoot)
      InsertItem(nullptr, DYX_GetText("LOC_EDS_ROOT_ERROR"), int(kCatalogProjectRoot), GOW_TREE_INSERT_EXPANDED);
  } else {
    InsertItem(nullptr, DYX_GetText("LOC_EDS_ROOT_PROJECT"), int(kCatalogProjectRoot), GOW_TREE_INSERT_EXPANDED);
    InsertItem(nullptr, DYX_GetText("LOC_EDS_ROOT_REPOSITORY"), int(kCatalogRepositoryRoot), GOW_TREE_INSERT_EXPANDED);
  }
  // Entry values hold positions in these two lists, so the lists must stay unchanged until the
  // next Rebuild makes new values.
  myRepositoryList.clear();
  if (gEdsRepository)
    for (EdsFile* eds : gEdsRepository->myEdsFiles) myRepositoryList.push_back(eds);
  myProjectDescriptions.clear();
  if (!myAcceptsDrops && myApplication) myProjectDescriptions = DistinctProjectDescriptions(myApplication->myProject.myNodes);

  EdsCatalogSource source;
  source.myRepository = &myRepositoryList;
  source.myProject = myAcceptsDrops ? nullptr : &myProjectDescriptions;
  source.myVendorName = VendorTableName;
  source.myHideProfiles = myApplication && myApplication->myVeluntSettings.myShowCiaProfiles == HideEdsProfile;
  // The roots must be in place by now, since GetProfileFolder hangs new vendor folders below them.
  // An entry that cannot be added is left out and the rest still follow.
  for (const EdsCatalogEntry& entry : BuildCatalogEntries(source)) AddEdsEntry(entry);
  RestoreState();
}

// Returns the value of the folder an entry belongs in, creating the vendor and profile folders
// when they are missing. Zero means failure; it cannot be a folder's value, because the kind bits
// of a folder are never zero.
uint32_t EdsCatalog::GetProfileFolder(uint32_t profile, const std::u16string& vendorText, bool repository) {
  std::u16string vendor = vendorText.substr(0, 127);
  auto at = std::lower_bound(myFolders.begin(), myFolders.end(), vendor,
                             [repository](const Folder& f, const std::u16string& name) {
                               return FolderBefore(f, repository, name);
                             });
  // lower_bound gives the first folder that does not sort before the wanted one. That may be the
  // end, a folder of the other origin or a later vendor, and in these cases a new folder belongs
  // at this place.
  if (at == myFolders.end() || at->myRepository != repository || !SameIgnoringCase(at->myName, vendor)) {
    GOW_TreeItem* root = RootItem(repository);
    if (!root) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return 0;
    }
    Folder folder;
    folder.myName = vendor;
    folder.myRepository = repository;
    // The number is the count of folders so far plus one, not the sorted position, so later
    // insertions leave it valid. The first folder, if from the repository, gets 1 << 3 | 4 | 1 =
    // 13; from the project it would be 9.
    folder.myValue = uint32_t(myFolders.size() + 1) << 3 | (repository ? kRepositoryBit : 0) | kKindFolder;
    folder.myItem = InsertItem(root, vendor.c_str(), int(folder.myValue),
                               GOW_TREE_INSERT_EXPANDED | GOW_TREE_INSERT_SORTED);
    if (!folder.myItem) return 0;
    // Inserting at the place found keeps the list sorted for the next search. It can also move the
    // elements, so the reference below is taken only afterwards.
    at = myFolders.insert(at, folder);
  }
  const Folder& folder = *at;
  // With profiles hidden there is no second level, and entries hang directly below the vendor.
  if (myApplication && myApplication->myVeluntSettings.myShowCiaProfiles == HideEdsProfile) return folder.myValue;
  std::u16string profileText = CatalogProfileName(profile);
  GOW_TreeItem* vendorItem = folder.myItem;
  for (GOW_TreeItem* child : vendorItem->myChildren)
    if (std::u16string(child->myText.Text()) == profileText) return uint32_t(child->myValue);
  // Profile folders count from 1 below their vendor, so that none shares the vendor
  // folder's own value.
  uint32_t value = uint32_t(vendorItem->myChildren.Count() + 1) << 19 | folder.myValue;
  // Below vendor folder 13 the first profile folder gets 1 << 19 | 13 = 524301. Its low 19 bits
  // repeat the vendor's, so it still reads as a repository folder.
  GOW_TreeItem* item =
      InsertItem(vendorItem, profileText.c_str(), int(value), GOW_TREE_INSERT_EXPANDED | GOW_TREE_INSERT_SORTED);
  return item ? value : 0;
}

bool EdsCatalog::AddEdsEntry(const EdsCatalogEntry& entry) {
  uint32_t parentValue = GetProfileFolder(entry.myEds->myDeviceProfile, entry.myVendor, entry.myRepository);
  if (!parentValue) return false;
  GOW_TreeItem* parent = nullptr;
  // Only a value came back from GetProfileFolder, so the vendor's folder is looked up again for
  // its item. The value is either that folder's own, with profiles hidden, or that of a profile
  // folder below it.
  for (const Folder& folder : myFolders) {
    if (folder.myRepository != entry.myRepository || !SameIgnoringCase(folder.myName, entry.myVendor)) continue;
    parent = folder.myValue == parentValue ? folder.myItem : folder.myItem->FindByValue(int(parentValue));
    break;
  }
  if (!parent) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  return InsertItem(parent, entry.myLabel.c_str(), int(entry.myValue),
                    GOW_TREE_INSERT_EXPANDED | GOW_TREE_INSERT_SORTED) != nullptr;
}

// The value -1 asks for the selected item. No selection becomes 0, which is not an entry's kind,
// and so ends as not found, just like a folder.
EdsFile* EdsCatalog::GetEdsFile(int value) {
  uint32_t v = value == -1 ? (mySelected ? uint32_t(mySelected->myValue) : 0) : uint32_t(value);
  if ((v & kKindMask) == kKindEntry) {
    uint32_t position = (v >> 3) & 0xFFFF;
    const std::vector<EdsFile*>& list = (v & kRepositoryBit) ? myRepositoryList : myProjectDescriptions;
    // The check covers values kept from before a Rebuild that left the list shorter.
    if (position < list.size()) return list[position];
  }
  DYX_SetLastError(RIV_LOC_ERR_NOT_FOUND);
  return nullptr;
}

void EdsCatalog::SelectEdsFile(const EdsFile* eds) {
  int value = -1;
  // The repository list is searched only when there are no project descriptions. A description
  // that is not found leaves -1 as the value to select.
  if (!myProjectDescriptions.empty()) {
    auto at = std::find(myProjectDescriptions.begin(), myProjectDescriptions.end(), eds);
    if (at != myProjectDescriptions.end()) value = int(CatalogEntryValue(uint32_t(at - myProjectDescriptions.begin()), false));
  } else {
    auto at = std::find(myRepositoryList.begin(), myRepositoryList.end(), eds);
    if (at != myRepositoryList.end()) value = int(CatalogEntryValue(uint32_t(at - myRepositoryList.begin()), true));
  }
  if (!eds || !SelectByValue(value)) SelectByValue(-1);
}

// ---- Tooltips ----

uint32_t EdsCatalog::GetIdAt(int x, int y, uint32_t kind) {
  if (kind == GOW_TIP_HELP) return kCatalogHelpTopic;
  if (kind != GOW_TIP_TOOLTIP) return 0;
  // No tip while an entry is dragged: it would cover the drop targets.
  if (myDragState == 2) {
    myHoveredItem = nullptr;
    return 0;
  }
  TVHITTESTINFO info;
  info.pt = POINT{x, y};
  SendMessage(myWindow, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  // GetTooltipText relies on this item and ignores the id it is given, so the hit test has to run
  // first.
  myHoveredItem = (info.flags & TVHT_ONITEM) ? ItemOfHandle(info.hItem) : nullptr;
  // One is added so that an item with value 0 still gives an id different from 0, the answer for
  // no tip.
  return myHoveredItem ? uint32_t(myHoveredItem->myValue) + 1 : 0;
}

bool EdsCatalog::GetTooltipText(uint32_t, char16_t* text) {
  text[0] = 0;
  if (!myHoveredItem) return false;
  // Folders have no description and hovering over them is normal, so the failed lookup stays
  // quiet.
  DYX_QuietScope quiet;
  EdsFile* eds = GetEdsFile(myHoveredItem->myValue);
  if (!eds) return false;
  size_t used = 0;
  if (eds->myCompressedText.myBaseName.Text()[0]) {
    Append(text, &used, eds->myCompressedText.myBaseName.Text());
    Append(text, &used, u".eds\n");
  }
  if (eds->myDescription.Text()[0]) {
    Append(text, &used, eds->myDescription.Text());
    Append(text, &used, u"\n");
  }
  uint32_t product = eds->myIdentity.myProductCode;
  // All bits set stands for a product code that is not given; others show in hexadecimal without
  // leading zeros, 0x01A2 as 1A2. The revision below follows the same rule.
  if (product == 0xFFFFFFFFu) {
    Append(text, &used, DYX_GetText("LOC_NW_TOOLTIP_PRODUCT_CODE_NA"));
  } else {
    char16_t hex[16];
    DYX_FormatWide(hex, 16, u"%X", product);
    Append(text, &used, FormatKey("LOC_NW_TOOLTIP_PRODUCT_CODE", hex, nullptr).c_str());
  }
  Append(text, &used, u"\n");
  uint32_t revision = eds->myIdentity.myFirmwareRevision;
  std::u16string revisionText =
      revision == 0xFFFFFFFFu ? std::u16string(DYX_GetText("LOC_NW_TOOLTIP_SOFTWARE_REV_NA")) : CatalogVersionText(revision);
  Append(text, &used, FormatKey("LOC_NW_TOOLTIP_SOFTWARE_REV", u"", revisionText.c_str()).c_str());
  return true;
}

// ---- Dragging a description onto the diagram ----

HWND EdsCatalog::DropWindow() const {
  GOW_Component* target = myDropTarget ? myDropTarget->DropComponent() : nullptr;
  return target ? target->myWindow : nullptr;
}

void EdsCatalog::OnMouse(int x, int y, int type, uint32_t state) {
  if (type == GOW_MOUSE_LEFT_DOWN) myPressPoint = POINT{x, y};
  // A press becomes a drag as soon as the pointer moved away from it, also straight out of
  // the tree towards the diagram.
  if (type == GOW_MOUSE_MOVE && (state & GOW_MOUSE_STATE_LEFT) && myDragState == 1 &&
      (std::abs(x - myPressPoint.x) > kDragThreshold || std::abs(y - myPressPoint.y) > kDragThreshold)) {
    // Both distances are measured from the press: after a press at (100, 100), a move to (104,
    // 104) is still a click and one to (105, 100) starts the drag. If the drag cannot start, the
    // tree gets the move as usual.
    if (BeginDrag(x, y)) {
      myDragState = 2;
      return;
    }
  }
  GOW_Tree::OnMouse(x, y, type, state);
}

bool EdsCatalog::BeginDrag(int x, int y) {
  // Only the tree with a project root drags, and only entries; roots and folders have no
  // description to drop.
  if (myAcceptsDrops || !myDropTarget || !myPressedItem) return false;
  if ((uint32_t(myPressedItem->myValue) & kKindMask) != kKindEntry) return false;
  DYX_QuietScope quiet;
  EdsFile* eds = GetEdsFile(myPressedItem->myValue);
  if (!eds) return false;
  HBITMAP bitmap = myDropTarget->DescriptionBitmap(eds);
  HBITMAP own = nullptr;
  // Only the default picture loaded here is this method's to delete. A bitmap from the drop target
  // is used but left alone, which is why own is kept apart.
  if (!bitmap) {
    own = PLT_AsBitmap(LoadImage(GOW_System::ourInstance, MAKEINTRESOURCE(kDefaultDevicePicture), IMAGE_BITMAP, 0, 0,
                                 LR_CREATEDIBSECTION));
    bitmap = own;
  }
  BITMAP info;
  bool ok = bitmap && GetObject(bitmap, sizeof info, &info) == sizeof info && info.bmWidth > 0;
  if (ok) {
    // White becomes transparent, and the hot spot is the middle of the picture: 24, 16 for one of
    // 48 by 32.
    myDragImages = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 1);
    ok = myDragImages && ImageList_AddMasked(myDragImages, bitmap, RGB(255, 255, 255)) >= 0 &&
         ImageList_BeginDrag(myDragImages, 0, info.bmWidth / 2, info.bmHeight / 2);
  }
  // The image list holds its own copy of the picture by now, so the bitmap can go whether or not
  // the steps above succeeded.
  if (own) DeleteObject(own);
  if (ok) {
    POINT screen{x, y};
    ClientToScreen(myWindow, &screen);
    // Without a window, the image list functions take screen coordinates, so the picture can leave
    // the tree and cross other windows. DragOver converts its points for the same reason.
    ok = ImageList_DragEnter(nullptr, screen.x, screen.y);
  }
  if (!ok) {
    if (myDragImages) ImageList_Destroy(myDragImages);
    myDragImages = nullptr;
    DYX_SetLastError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // Set only once the drag is running; EndDrag treats a null here as nothing to drop.
  myDragged = eds;
  return true;
}

void EdsCatalog::DragOver(int x, int y) {
  POINT screen{x, y};
  ClientToScreen(myWindow, &screen);
  ImageList_DragMove(screen.x, screen.y);
  HWND target = DropWindow();
  RECT area;
  if (!target || !GetWindowRect(target, &area)) return;
  // The right and bottom edges lie outside, as usual for a window rectangle: with right at 800, x
  // = 799 still hovers and 800 does not.
  if (screen.x < area.left || screen.x >= area.right || screen.y < area.top || screen.y >= area.bottom) return;
  POINT client = screen;
  ScreenToClient(target, &client);
  myDropTarget->DragHover(client.x, client.y);
}

void EdsCatalog::EndDrag(int x, int y) {
  // The picture goes first, so that it does not stay on the screen while the drop changes the
  // project or an error is shown.
  if (myDragImages) {
    ImageList_DragLeave(nullptr);
    ImageList_EndDrag();
    ImageList_Destroy(myDragImages);
    myDragImages = nullptr;
  }
  // Cleared before the tests below, so a drag that ends outside the diagram leaves no description
  // behind for a later one.
  EdsFile* eds = myDragged;
  myDragged = nullptr;
  POINT screen{x, y};
  ClientToScreen(myWindow, &screen);
  HWND target = DropWindow();
  RECT area;
  if (!eds || !target || !GetWindowRect(target, &area)) return;
  if (screen.x < area.left || screen.x >= area.right || screen.y < area.top || screen.y >= area.bottom) return;
  POINT client = screen;
  ScreenToClient(target, &client);
  DropDescription(eds, client.x, client.y);
}

// Takes client coordinates of the diagram's window and needs myDropTarget to be set; EndDrag
// ensures this, as DropWindow gives no window without it.
bool EdsCatalog::DropDescription(EdsFile* eds, int x, int y) {
  bool onText = false;
  CanOpenDevice* device = nullptr;
  ConfigGroup* group = nullptr;
  myDropTarget->DropTargetAt(x, y, &onText, &device, &group);
  // A drop on a text is refused without a message, unlike a failure of the drop command, which is
  // shown.
  if (onText || !myApplication) return false;
  gCurrentApplication = myApplication;
  if (NetworkDropDescription(&myApplication->myProject, &myApplication->myConfigHost, eds, device, group)) return true;
  myApplication->ShowError(0, nullptr, nullptr, 0);
  return false;
}

// ---- Files dropped from the desktop ----

std::vector<std::u16string> EdsCatalog::CollectEdsFiles(const std::u16string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::u16string> files;
  // The error code variants keep the walk from throwing on an unreadable folder. An error ends the
  // loop, and the files found until then are still returned.
  std::error_code error;
  fs::recursive_directory_iterator it(fs::path(DYX_ToUtf8(folder.c_str())), fs::directory_options::skip_permission_denied,
                                      error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string extension = it->path().extension().string();
    if (DYX_EqualsNoCase(extension.c_str(), ".eds")) files.push_back(DYX_FromUtf8(it->path().string().c_str()));
  }
  // The order in which a file system lists its entries is not fixed; sorting makes the import
  // order repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Folders are replaced by the .eds files found below them, while a path that is no folder is
// passed on whatever its extension. Past the first test, every way through must reach EndBusy.
void EdsCatalog::ImportDroppedPaths(const std::vector<std::u16string>& paths) {
  if (paths.empty()) return;
  if (myApplication) myApplication->BeginBusy();
  std::vector<std::u16string> files;
  for (const std::u16string& path : paths) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(DYX_ToUtf8(path.c_str())), error)) {
      std::vector<std::u16string> found = CollectEdsFiles(path);
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(path);
    }
  }
  bool rebuild = false;
  // When set, this callback takes the place of the repository import, and its result decides
  // whether the tree is rebuilt.
  if (myImport) {
    rebuild = myImport(files);
  } else if (gEdsRepository && !files.empty()) {
    std::vector<const char16_t*> names;
    // These pointers borrow the strings in files, which must not change before the import returns.
    // The results share the same index, which the log below uses to name the file.
    for (const std::u16string& file : files) names.push_back(file.c_str());
    std::vector<EdsImportResult> results(files.size());
    gEdsRepository->ImportEdsFiles(names.data(), uint32_t(names.size()), results.data());
    DYX_LastErrorKeeper keep;  // the failures are logged, not left behind
    for (size_t i = 0; i < results.size() && myApplication; ++i) {
      if (results[i].myOutcome != EDS_IMPORT_FAILED) continue;
      // As the last error, so that the text gives the system's reason after the file.
      DYX_SetLastError(results[i].myError, results[i].myErrorText.Text(), results[i].mySystemError);
      myApplication->Log(u"%ls: %ls", files[i].c_str(), myApplication->GetErrorText(0, nullptr));
    }
    // Set even when some files failed, since others may have been added.
    rebuild = true;
  }
  if (rebuild) {
    Rebuild(false);
    if (myApplication) myApplication->RefreshProject(false);
  }
  if (myApplication) myApplication->EndBusy();
}

LRESULT EdsCatalog::DropWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* core = reinterpret_cast<GOW_Core*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // The cast gives null when the window has no object or one of another class; a file drop is then
  // passed on like any other message.
  auto* catalog = dynamic_cast<EdsCatalog*>(core);
  if (message == WM_DROPFILES && catalog) {
    auto drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::u16string> paths;
    UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char16_t name[kDroppedPathRoom] = {};
      if (DragQueryFile(drop, i, name, kDroppedPathRoom) > 0) paths.emplace_back(name);
    }
    // The paths have been copied by now, so the drop handle can be released before the import,
    // which may take long.
    DragFinish(drop);
    catalog->ImportDroppedPaths(paths);
    return 0;
  }
  // The tree's own procedure stands in when there is no catalog or no saved procedure.
  WNDPROC previous = catalog && catalog->myPreviousProc ? catalog->myPreviousProc : &GOW_Tree::WindowProc;
  return CallWindowProc(previous, hwnd, message, wParam, lParam);
}
