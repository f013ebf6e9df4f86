// platform_demo: a window with the platform layer's pieces for looking at them and taking
// screenshots: a menu bar with images, the program's and the message icons, toolbar images,
// a hosted edit, tree (with device pictures), header, tab row and progress bar.
#include <string>

#include "platform/PLT_Edit.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Header.h"
#include "platform/PLT_ImageList.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_TabControl.h"
#include "platform/PLT_TreeView.h"
#include "platform/PLT_Window.h"

namespace {

// Shows one top-level window that mixes direct drawing with hosted child controls, all through
// Win32-style calls. main starts the platform, creates the window with its menu bar, then creates
// the controls and fills them by messages before the window is shown. DemoProc paints the images
// and icons straight onto the client area on WM_PAINT. The message loop runs until WM_CLOSE has
// posted the quit message.
HINSTANCE const kProgram = reinterpret_cast<HINSTANCE>(1);
const int kToolbarImages[] = {903, 904, 905, 906, 910, 911, 913, 912, 901, 902, 917, 916};

LRESULT DemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // A row of toolbar images, alpha-blended as the toolbar draws them.
    HDC memory = CreateCompatibleDC(dc);
    int x = 8;
    // Each paint loads the images anew. They are 16 pixels wide and stand 24 apart: the first
    // starts at 8 and the twelfth at 8 + 11 * 24 = 272, left of the edit control at 330.
    for (int id : kToolbarImages) {
      // Premultiplied first, as the toolbar's alpha bitmap preparation does.
      HBITMAP b = PLT_AsBitmap(LoadImage(kProgram, MAKEINTRESOURCE(uintptr_t(id)), IMAGE_BITMAP, 0, 0, 0));
      BITMAP bm;
      GetObject(b, sizeof(bm), &bm);
      auto* p = static_cast<uint8_t*>(bm.bmBits);
      // AC_SRC_ALPHA expects colours already multiplied by alpha. The loop takes four bytes per
      // pixel with alpha in the fourth, which stays unchanged, so the bitmaps must be 32 bits
      // deep. A colour byte of 200 with alpha 128 becomes 200 * 128 / 255 = 100, and alpha 0 gives
      // 0.
      for (int i = 0; i < bm.bmWidthBytes * bm.bmHeight; i += 4) {
        for (int c = 0; c < 3; ++c) p[i + c] = uint8_t(p[i + c] * p[i + 3] / 255);
      }
      SelectObject(memory, b);
      BLENDFUNCTION blend;
      blend.AlphaFormat = AC_SRC_ALPHA;
      AlphaBlend(dc, x, 8, 16, 16, memory, 0, 0, 16, 16, blend);
      SelectObject(memory, GetStockObject(NULL_BRUSH));
      DeleteObject(b);
      x += 24;
    }
    DeleteDC(memory);
    uintptr_t icons[] = {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING, IDI_ERROR, IDI_QUESTION};
    x = 8;
    for (uintptr_t id : icons) {
      DrawIconEx(dc, x, 34, LoadIcon(nullptr, id), 32, 32, 0, nullptr, DI_NORMAL);
      x += 40;
    }
    HICON program = LoadIcon(kProgram, 101);
    DrawIconEx(dc, 220, 34, program, 16, 16, 0, nullptr, DI_NORMAL);
    DrawIconEx(dc, 244, 34, program, 48, 48, 0, nullptr, DI_NORMAL);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // PostQuitMessage only queues WM_QUIT, so the close message still reaches DefWindowProc below;
  // main returns when its loop takes WM_QUIT from the queue.
  if (message == WM_CLOSE) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HBITMAP Bitmap(int id) { return PLT_AsBitmap(LoadImage(kProgram, MAKEINTRESOURCE(uintptr_t(id)), IMAGE_BITMAP, 0, 0, 0)); }

// Puts an item at the end of the menu: position 0xFFFF lies past the last item, so call order is
// display order. With bitmap 0 the MIIM_BITMAP flag is left out and the item has no image.
void AddItem(HMENU menu, UINT id, const char16_t* text, int bitmap, UINT state = 0) {
  MENUITEMINFO info;
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | (bitmap ? MIIM_BITMAP : 0);
  info.wID = id;
  info.fState = state;
  info.dwTypeData = const_cast<char16_t*>(text);
  info.hbmpItem = bitmap ? Bitmap(bitmap) : nullptr;
  InsertMenuItem(menu, 0xFFFF, TRUE, &info);
}

// The text after a tab is only the shortcut's label; no accelerators are set up here. DemoProc
// passes WM_COMMAND on to DefWindowProc, so choosing an item carries out nothing.
HMENU MakeMenuBar() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AddItem(file, 4096, u"&New\tCtrl+N", 903);
  AddItem(file, 4097, u"&Open...\tCtrl+O", 904);
  AddItem(file, 4116, u"&Save\tCtrl+S", 905);
  AddItem(file, 4117, u"Save &as...", 906);
  AppendMenu(file, MF_SEPARATOR, 0, nullptr);
  HMENU recent = CreatePopupMenu();
  AppendMenu(recent, MF_STRING, 4099, u"/home/engineer/projects/line3.kvt");
  AppendMenu(file, MF_POPUP, reinterpret_cast<uintptr_t>(recent), u"Recent files");
  AppendMenu(file, MF_SEPARATOR, 0, nullptr);
  AddItem(file, 4118, u"E&xit", 908);
  HMENU edit = CreatePopupMenu();
  AddItem(edit, 4119, u"&Undo\tCtrl+Z", 901, MFS_GRAYED);
  AddItem(edit, 4120, u"&Redo\tCtrl+Y", 902, MFS_GRAYED);
  HMENU online = CreatePopupMenu();
  AddItem(online, 4125, u"Select connection...", 909);
  AddItem(online, 4121, u"Connect", 910);
  AddItem(online, 4123, u"Upload", 913, MFS_GRAYED);
  AddItem(online, 4124, u"Download", 912, MFS_GRAYED);
  HMENU help = CreatePopupMenu();
  AddItem(help, 4127, u"&Help", 917);
  AddItem(help, 4129, u"&About", 916);
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), u"&File");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), u"&Edit");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(online), u"&Online");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(help), u"&Help");
  return bar;
}

// image is an index into the tree's image list, not a resource number. The returned handle serves
// as parent for later calls, so a parent has to be inserted before its children.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const char16_t* text, int image) {
  TVINSERTSTRUCT in;
  in.hParent = parent;
  in.item.mask = TVIF_TEXT | TVIF_IMAGE;
  in.item.pszText = const_cast<char16_t*>(text);
  in.item.iImage = image;
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv)) return 1;
  WNDCLASSEX wc;
  wc.lpfnWndProc = DemoProc;
  wc.hIcon = LoadIcon(kProgram, 101);
  wc.lpszClassName = u"PlatformDemo";
  RegisterClassEx(&wc);
  HWND top = CreateWindowEx(0, u"PlatformDemo", u"Platform pieces", WS_OVERLAPPEDWINDOW, 60, 60, 640, 480, nullptr,
                            nullptr, kProgram, nullptr);
  SetMenu(top, MakeMenuBar());

  HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, u"ZEK Drive 24", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                             330, 34, 280, 24, top, reinterpret_cast<HMENU>(uintptr_t(1)), nullptr, nullptr);
  HWND tree = CreateWindowEx(WS_EX_CLIENTEDGE, WC_TREEVIEW, nullptr,
                             WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 8, 96, 300, 300, top,
                             reinterpret_cast<HMENU>(uintptr_t(2)), nullptr, nullptr);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 4, 4);
  const int kTreeImages[] = {180, 113, 110, 170};
  // The order of adding fixes the indices given to Insert: 180 becomes 0, 113 becomes 1, 110
  // becomes 2 and 170 becomes 3. Reordering the array would change the tree's pictures.
  for (int id : kTreeImages) ImageList_Add(images, Bitmap(id), nullptr);
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  HTREEITEM repository = Insert(tree, TVI_ROOT, u"Repository", 0);
  HTREEITEM vendor = Insert(tree, repository, u"Tarvo", 1);
  HTREEITEM profile = Insert(tree, vendor, u"CiA 401 I/O modules", 1);
  Insert(tree, profile, u"DIO 16 1.02", 2);
  Insert(tree, profile, u"AIO 8 2.10", 2);
  HTREEITEM drives = Insert(tree, vendor, u"CiA 402 drives", 1);
  Insert(tree, drives, u"Servo 400 3.00", 2);
  Insert(tree, TVI_ROOT, u"Failed imports", 3);
  // Expanding comes after the inserts because an item without children has nothing to expand.
  for (HTREEITEM item : {repository, vendor, profile, drives}) SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));

  HWND tabs = CreateWindowEx(0, WC_TABCONTROL, nullptr, WS_CHILD | WS_VISIBLE | TCS_FOCUSNEVER, 320, 96, 300, 200,
                             top, nullptr, nullptr, nullptr);
  const char16_t* titles[] = {u"Network", u"Connections", u"Object dictionary"};
  for (int i = 0; i < 3; ++i) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char16_t*>(titles[i]);
    SendMessage(tabs, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  // TCM_ADJUSTRECT with FALSE shrinks the control's full rectangle to the page area beside the
  // tabs. It starts at 0, 0 because the header is a child of the tab control and is placed in its
  // coordinates.
  RECT area{0, 0, 300, 200};
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  HWND header = CreateWindowEx(0, WC_HEADER, nullptr, WS_CHILD | WS_VISIBLE | HDS_BUTTONS, area.left, area.top,
                               area.right - area.left, 24, tabs, nullptr, nullptr, nullptr);
  const char16_t* columns[] = {u"Node", u"Object", u"Value"};
  for (int i = 0; i < 3; ++i) {
    HDITEM item;
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    item.cxy = 90;
    item.pszText = const_cast<char16_t*>(columns[i]);
    item.fmt = HDF_STRING | (i == 0 ? HDF_SORTUP : 0);
    SendMessage(header, HDM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  HWND progress = CreateWindowEx(0, PROGRESS_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 320, 310, 300, 16, top, nullptr,
                                 nullptr, nullptr);
  // No range is set, so 62 is read against the default of 0 to 100.
  SendMessage(progress, PBM_SETPOS, 62, 0);
  (void)edit;
  ShowWindow(top, SW_SHOW);
  SetFocus(edit);
  // Selects from character 4 up to but not including 9 of "ZEK Drive 24", which is "Drive".
  SendMessage(edit, EM_SETSEL, 4, 9);
  MSG msg;
  for (;;) {
    // With no handles to wait for, only queued input ends the wait. The inner loop then empties
    // the queue, since the wait may not wake again for messages that were already there.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}
