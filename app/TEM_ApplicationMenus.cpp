// TEM_Application's menu bar and toolbar: both are built from a fixed table of rows plus the
// Tools entries (the views and the user commands merged by their order numbers), and both
// follow the online state: state bit 1 online, 2 offline, tested against a view's flags or a
// user command's state mask.
#include "app/TEM_Application.h"

#include <algorithm>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_ShortPath.h"
#include "app/RIV_View.h"
#include "app/TEM_ApplicationSettings.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Resources.h"

namespace {

// Which Connect row the table shows, or which online-dependent enabling a row has.
enum MenuRowStateType : uint8_t {
  RowAlways = 0,
  RowDisabledInitially = 1,  // Undo and Redo: enabled by the undo history on menu selection
  RowDisabledOnline = 2,
  RowDisabledOffline = 3,
  RowConnectOrDisconnect = 4,  // Connect offline, Disconnect online
};

// One row of the menu table: a text row, a separator (no text) or a placeholder.
struct MenuRow {
  int32_t myLevel;
  const char* myTextKey;  // null: a separator or a placeholder
  int32_t myId;           // 0 a top-level menu
  int32_t myImage;        // index of kMenuImages; 0 none
  MenuRowStateType myState;
  int32_t myAccelerator = 0;  // the key of the main view's Ctrl accelerator for it (SetupMainView); 0 none
};

constexpr int32_t kRecentFilesEntry = -1;        // the Recent files entry; its submenu lists them
constexpr int32_t kRecentFilesPlaceholder = -2;  // one entry per recent file at level 2
constexpr int32_t kToolsPlaceholder = -3;        // the views and user commands at level 1
// A recent file's entry shows at most this many characters of its path.
constexpr size_t kRecentFileChars = 60;

constexpr MenuRow kMenuRows[] = {
    {0, "RIV_LOC_MENU_FILE", 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_NEW", ShellCommandNew, 1, RowAlways, 'N'},
    {1, "RIV_LOC_MENU_OPEN", ShellCommandOpen, 2, RowAlways, 'O'},
    {1, "RIV_LOC_MENU_SAVE", ShellCommandSave, 3, RowAlways, 'S'},
    {1, "RIV_LOC_MENU_SAVEAS", ShellCommandSaveAs, 4, RowAlways},
    {1, nullptr, 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_RECENTFILES", kRecentFilesEntry, 0, RowAlways},
    {2, nullptr, kRecentFilesPlaceholder, 0, RowAlways},
    {1, nullptr, 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_EXIT", ShellCommandExit, 13, RowAlways},
    {0, "RIV_LOC_MENU_EDIT", 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_UNDO", ShellCommandUndo, 5, RowDisabledInitially, 'Z'},
    {1, "RIV_LOC_MENU_REDO", ShellCommandRedo, 6, RowDisabledInitially, 'Y'},
    {0, "RIV_LOC_MENU_ONLINE", 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_SELECTCON", ShellCommandSelectConnection, 7, RowDisabledOnline},
    {1, nullptr, 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_CONNECT", ShellCommandConnect, 8, RowConnectOrDisconnect},
    {1, nullptr, 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_UPLOAD", ShellCommandUpload, 10, RowDisabledOffline},
    {1, "RIV_LOC_MENU_DOWNLOAD", ShellCommandDownload, 11, RowDisabledOffline},
    {0, "RIV_LOC_MENU_TOOLS", 0, 0, RowAlways},
    {1, nullptr, kToolsPlaceholder, 0, RowAlways},
    {0, "RIV_LOC_MENU_HELP", 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_HELP", ShellCommandHelp, 14, RowAlways},
    {1, nullptr, 0, 0, RowAlways},
    {1, "RIV_LOC_MENU_ABOUT", ShellCommandAbout, 15, RowAlways},
};

// The menu's own images: index and bitmap resource. Index 9 is the Disconnect row's.
struct MenuImage {
  int32_t myIndex;
  int32_t myResource;
};
constexpr MenuImage kMenuImages[] = {{1, 903}, {2, 904}, {3, 905}, {4, 906},  {5, 901},   {6, 902},   {7, 909},
                                     {8, 910}, {9, 911}, {10, 913}, {11, 912}, {13, 908}, {14, 917}, {15, 916}};
constexpr int32_t kDisconnectImage = 9;
// The images of the Tools entries follow from this index on.
constexpr int32_t kFirstToolImage = 16;

// One row of the toolbar table; id 0 is a separator.
struct ToolbarRow {
  int32_t myId;
  int32_t myBitmap;
  const char* myTooltipKey;
  MenuRowStateType myState;
};
constexpr ToolbarRow kToolbarRows[] = {
    {ShellCommandNew, 903, "RIV_LOC_TOOLBAR_NEW", RowAlways},
    {ShellCommandOpen, 904, "RIV_LOC_TOOLBAR_OPEN", RowAlways},
    {ShellCommandSave, 905, "RIV_LOC_TOOLBAR_SAVE", RowAlways},
    {ShellCommandSaveAs, 906, "RIV_LOC_TOOLBAR_SAVEAS", RowAlways},
    {0, 0, nullptr, RowAlways},
    {ShellCommandConnect, 910, "RIV_LOC_TOOLBAR_CONNECT", RowDisabledOnline},
    {ShellCommandDisconnect, 911, "RIV_LOC_TOOLBAR_DISCONNECT", RowDisabledOffline},
    {0, 0, nullptr, RowAlways},
    {ShellCommandUpload, 913, "RIV_LOC_TOOLBAR_UPLOAD", RowDisabledOffline},
    {ShellCommandDownload, 912, "RIV_LOC_TOOLBAR_DOWNLOAD", RowDisabledOffline},
    {0, 0, nullptr, RowAlways},
};

// A separator of the toolbar is a gap between two groups of buttons.
constexpr int kToolbarSeparatorGap = 8;

bool RowEnabled(MenuRowStateType state, bool online) {
  switch (state) {
    case RowDisabledInitially:
      return false;
    case RowDisabledOnline:
      return !online;
    case RowDisabledOffline:
      return online;
    default:
      return true;
  }
}

// One entry of the Tools menu or a Tools button: a view or a user command.
struct ToolEntry {
  int32_t myId = 0;           // the command id
  int32_t myOrder = 0;
  const char16_t* myText = nullptr;
  const char16_t* myTooltip = nullptr;
  int32_t myBitmap = -1;      // resource id, -1 none
  int32_t myImage = -1;       // menu image index, -1 none
  bool myEnabled = false;
};

int32_t StateBit(bool online) { return online ? ViewFlagOnline : ViewFlagOffline; }

bool IsToolView(const RIV_View* view, const RIV_View* mainView) {
  return view != mainView && view->myType != ViewTypeFramework;
}

// The views (without the main view and the framework's own views) and the user commands,
// merged by order: the next view goes first unless the next user command's order is
// smaller, so a tie puts the view first. Menu images are numbered from 16: the user
// commands' with a bitmap first, in array order, then the views' in list order.
bool MergeToolEntries(TEM_Application* application, DYX_GrowingArray<ToolEntry, 16>* entries) {
  int32_t bit = StateBit(application->IsConnected());
  int32_t commandImages = 0;
  for (const RIV_UserCommand* command : application->myUserCommands)
    if (command->myBitmap != -1) ++commandImages;
  int32_t nextCommandImage = kFirstToolImage;
  int32_t nextViewImage = kFirstToolImage + commandImages;

  RIV_View* view = application->myFirstView;
  int32_t c = 0;
  for (;;) {
    while (view && !IsToolView(view, application->myMainView)) view = view->myNext;
    bool haveCommand = c < application->myUserCommands.Count();
    if (!view && !haveCommand) return true;
    ToolEntry entry;
    if (view && (!haveCommand || int64_t(view->myOrder) <= application->myUserCommands[c]->myOrder)) {
      entry.myId = ShellCommandOpenView + view->myId;
      entry.myOrder = int32_t(view->myOrder);
      entry.myText = view->myNameText.Text();
      entry.myTooltip = view->myTooltipText.Text();
      entry.myBitmap = view->myBitmap;
      if (view->myBitmap != -1) entry.myImage = nextViewImage++;
      entry.myEnabled = (view->myFlags & bit) != 0;
      view = view->myNext;
    } else {
      const RIV_UserCommand* command = application->myUserCommands[c++];
      entry.myId = RIV_UserCommandBase + command->myId;
      entry.myOrder = command->myOrder;
      entry.myText = command->myMenuText.Text();
      entry.myTooltip = command->myTooltipText.Text();
      entry.myBitmap = command->myBitmap;
      if (command->myBitmap != -1) entry.myImage = nextCommandImage++;
      entry.myEnabled = (command->myStateMask & bit) != 0;
    }
    if (!entries->Append(entry)) return false;
  }
}

bool AddMenuImages(GOW_Menu* menu, const DYX_GrowingArray<ToolEntry, 16>& tools) {
  for (const MenuImage& image : kMenuImages)
    if (!menu->AddBitmap(image.myIndex, MAKEINTRESOURCE(uintptr_t(image.myResource)))) return false;
  // In index order: the tool images are numbered by kind, not by their place in the merge.
  int32_t count = 0;
  for (const ToolEntry& entry : tools)
    if (entry.myImage != -1) ++count;
  for (int32_t index = kFirstToolImage; index < kFirstToolImage + count; ++index)
    for (const ToolEntry& entry : tools)
      if (entry.myImage == index && !menu->AddBitmap(index, MAKEINTRESOURCE(uintptr_t(entry.myBitmap)))) return false;
  return true;
}

// A path as a menu text: '&' marks a mnemonic in menu texts, so a literal one is doubled.
void MenuTextOfPath(const char16_t* path, char16_t* text, int32_t size) {
  int32_t out = 0;
  for (const char16_t* p = path; *p && out < size - 2; ++p) {
    if (*p == u'&') text[out++] = u'&';
    text[out++] = *p;
  }
  text[out] = 0;
}

// A recent file's entry shows a long path shortened in the middle (its folder's beginning and
// its file name stay), the whole path as the entry's tip.
bool AddRecentFileItems(GOW_Menu* menu, const TEM_Application* application, int32_t level) {
  for (int32_t i = 0; i < application->RecentFileCount(); ++i) {
    const char16_t* path = application->ShellSettings()->myRecentFiles[i].myText;
    std::u16string shown = DYX_ShortenPathMiddle(path, kRecentFileChars);
    char16_t text[2 * 512];
    MenuTextOfPath(shown.c_str(), text, 2 * 512);
    if (!menu->AddItem(text, ShellCommandRecentFile + i, level, -1, 0)) return false;
    if (shown != path && !menu->SetItemTip(ShellCommandRecentFile + i, path)) return false;
  }
  return true;
}

// Between two entries of different order numbers lies a separator.
bool AddToolItems(GOW_Menu* menu, const DYX_GrowingArray<ToolEntry, 16>& tools, int32_t level) {
  for (int32_t i = 0; i < tools.Count(); ++i) {
    const ToolEntry& entry = tools[i];
    if (i > 0 && tools[i - 1].myOrder != entry.myOrder && !menu->AddSeparator(level)) return false;
    if (!menu->AddItem(entry.myText, entry.myId, level, entry.myImage, entry.myEnabled ? 0u : uint32_t(GOW_MENU_DISABLED)))
      return false;
  }
  return true;
}

bool AddMenuRow(GOW_Menu* menu, const MenuRow& row, bool online, int32_t recentCount) {
  if (!row.myTextKey) return menu->AddSeparator(row.myLevel);
  const char* key = row.myTextKey;
  int32_t id = row.myId;
  int32_t image = row.myImage;
  if (row.myState == RowConnectOrDisconnect && online) {
    key = "RIV_LOC_MENU_DISCONNECT";
    id = ShellCommandDisconnect;
    image = kDisconnectImage;
  }
  bool enabled = RowEnabled(row.myState, online);
  // The Recent files entry only opens its submenu; without recent files it has none and is
  // disabled, so that choosing it cannot dispatch its id.
  if (id == kRecentFilesEntry) {
    id = 0;
    enabled = recentCount > 0;
  }
  // The accelerator shows at the item's right edge.
  char16_t text[512];
  GOW_Menu::TextWithAccelerator(DYX_GetText(key), GOW_MODIFIER_CONTROL, row.myAccelerator, text, 512);
  return menu->AddItem(text, id, row.myLevel, image ? image : -1, enabled ? 0u : uint32_t(GOW_MENU_DISABLED));
}

bool FillMenu(TEM_Application* application, GOW_Menu* menu) {
  DYX_GrowingArray<ToolEntry, 16> tools;
  if (!MergeToolEntries(application, &tools) || !AddMenuImages(menu, tools)) return false;
  for (const MenuRow& row : kMenuRows) {
    bool ok;
    if (row.myId == kRecentFilesPlaceholder)
      ok = AddRecentFileItems(menu, application, row.myLevel);
    else if (row.myId == kToolsPlaceholder)
      ok = AddToolItems(menu, tools, row.myLevel);
    else
      ok = AddMenuRow(menu, row, application->IsConnected(), application->RecentFileCount());
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool TEM_Application::BuildMenu() {
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_BAR);
  if (!menu) return false;
  if (!FillMenu(this, menu) || !menu->SetAsMenuBar(myMainWindow)) {
    // The window keeps the bar it had; the new one never reached it.
    DYX_LastErrorKeeper keep;
    menu->myWindow = nullptr;
    delete menu;
    return false;
  }
  delete myMenuBar;
  myMenuBar = menu;
  return true;
}

bool TEM_Application::BuildToolbar() {
  if (!myToolbar) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myToolbar->DeleteButtons();
  for (const ToolbarRow& row : kToolbarRows) {
    if (!row.myId) {
      myToolbar->myNextX += kToolbarSeparatorGap;
      continue;
    }
    uint32_t flags = RowEnabled(row.myState, IsConnected()) ? 0u : uint32_t(GOW_TOOLBAR_DISABLED);
    if (!myToolbar->AddResourceButton(flags, row.myId, row.myBitmap, DYX_GetText(row.myTooltipKey))) return false;
  }
  DYX_GrowingArray<ToolEntry, 16> tools;
  if (!MergeToolEntries(this, &tools)) return false;
  const ToolEntry* previous = nullptr;
  for (const ToolEntry& entry : tools) {
    if (entry.myBitmap == -1) continue;
    if (previous && previous->myOrder != entry.myOrder) myToolbar->myNextX += kToolbarSeparatorGap;
    previous = &entry;
    uint32_t flags = entry.myEnabled ? 0u : uint32_t(GOW_TOOLBAR_DISABLED);
    if (!myToolbar->AddResourceButton(flags, entry.myId, entry.myBitmap, entry.myTooltip)) return false;
  }
  return true;
}

bool TEM_Application::UpdateCommandStates() {
  if (!BuildMenu()) return false;
  if (!myToolbar) return true;
  const bool online = IsConnected();
  myToolbar->EnableButton(!online, ShellCommandConnect);
  myToolbar->EnableButton(online, ShellCommandDisconnect);
  myToolbar->EnableButton(online, ShellCommandUpload);
  myToolbar->EnableButton(online, ShellCommandDownload);
  int32_t bit = StateBit(online);
  for (RIV_View* view = myFirstView; view; view = view->myNext)
    if (IsToolView(view, myMainView)) myToolbar->EnableButton((view->myFlags & bit) != 0, ShellCommandOpenView + view->myId);
  for (const RIV_UserCommand* command : myUserCommands) {
    int32_t id = RIV_UserCommandBase + command->myId;
    DYX_QuietScope quiet;  // a command without a button is no failure
    if (!myToolbar->FindButton(id)) continue;
    myToolbar->EnableButton((command->myStateMask & bit) != 0, id);
  }
  return true;
}

void TEM_Application::UpdateEditMenu() {
  if (!myMenuBar) return;
  myMenuBar->EnableItem(ShellCommandUndo, CanUndo());
  myMenuBar->EnableItem(ShellCommandRedo, CanRedo());
}

bool TEM_Application::IsCommandEnabled(int32_t id) const {
  const bool online = IsConnected();
  const int32_t bit = StateBit(online);
  if (id == ShellCommandConnect) return !online;
  if (id == ShellCommandDisconnect) return online;
  for (const ToolbarRow& row : kToolbarRows)
    if (row.myId == id) return RowEnabled(row.myState, online);
  // Undo and Redo follow the undo history, which the commands ask themselves.
  for (const MenuRow& row : kMenuRows)
    if (row.myId == id && row.myState != RowDisabledInitially) return RowEnabled(row.myState, online);
  if (id >= ShellCommandOpenView && id < RIV_UserCommandBase) {
    for (const RIV_View* view = myFirstView; view; view = view->myNext)
      if (ShellCommandOpenView + view->myId == id && IsToolView(view, myMainView)) return (view->myFlags & bit) != 0;
    return true;
  }
  for (const RIV_UserCommand* command : myUserCommands)
    if (RIV_UserCommandBase + command->myId == id) return (command->myStateMask & bit) != 0;
  return true;
}
