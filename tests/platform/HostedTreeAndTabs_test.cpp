// The tree and tab controls hosted in layer windows, image lists with the drag image, and
// files dropped from the desktop on a hosted tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_ImageList.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_TabControl.h"
#include "platform/PLT_TreeView.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

std::vector<UINT> gCodes;
std::vector<WPARAM> gActions;
UINT gRefuse = 0;
std::vector<std::u16string> gDropped;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    gCodes.push_back(hdr->code);
    if (hdr->code == TVN_SELCHANGED || hdr->code == TVN_ITEMEXPANDING) {
      gActions.push_back(reinterpret_cast<NMTREEVIEW*>(lParam)->action);
    }
    return hdr->code == gRefuse ? TRUE : FALSE;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

WNDPROC gTreeOriginal = nullptr;
LRESULT DropProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_DROPFILES) return CallWindowProc(gTreeOriginal, hwnd, message, wParam, lParam);
  auto drop = reinterpret_cast<HDROP>(wParam);
  for (UINT i = 0; i < DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
    char16_t name[512];
    DragQueryFile(drop, i, name, 512);
    gDropped.push_back(name);
  }
  DragFinish(drop);
  return 0;
}

class HostedTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    gCodes.clear();
    gActions.clear();
    gRefuse = 0;
    gDropped.clear();
    WNDCLASSEX wc;
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_TREE_PARENT", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"Tree", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 320, nullptr,
                           nullptr, nullptr, nullptr);
    myTree = CreateWindowEx(WS_EX_CLIENTEDGE, WC_TREEVIEW, nullptr,
                            WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 200, 300, myTop,
                            reinterpret_cast<HMENU>(uintptr_t(4)), nullptr, nullptr);
    ASSERT_NE(myTree, nullptr);
    myRoot = Insert(nullptr, u"Repository", 7);
    myVendor = Insert(myRoot, u"Vendor", 9);
    myEntry = Insert(myVendor, u"Drive 1.0", 10);
    Insert(myVendor, u"Analog 2.1", 14, TVI_SORT);
    SendMessage(myTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(myRoot));
    PumpMessages();
    gCodes.clear();
  }
  void TearDown() override {
    DestroyWindow(myTop);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }

  HTREEITEM Insert(HTREEITEM parent, const char16_t* text, LPARAM value, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCT in;
    in.hParent = parent ? parent : TVI_ROOT;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<char16_t*>(text);
    in.item.lParam = value;
    return reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
  }

  RECT RowOf(HTREEITEM item, bool text) {
    // The item goes in where the rectangle comes back, as the message asks.
    RECT r;
    std::memcpy(static_cast<void*>(&r), &item, sizeof(item));
    SendMessage(myTree, TVM_GETITEMRECT, text, reinterpret_cast<LPARAM>(&r));
    return r;
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myTree = nullptr;
  HTREEITEM myRoot = nullptr;
  HTREEITEM myVendor = nullptr;
  HTREEITEM myEntry = nullptr;
};

TEST_F(HostedTreeTest, ItemsAreFoundByTheirRelationsAndSortedInsertsFindTheirPlace) {
  EXPECT_EQ(SendMessage(myTree, TVM_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), myRoot);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(myEntry))), myVendor);
  auto first = reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(myVendor)));
  TVITEM item;
  char16_t text[32];
  item.mask = TVIF_TEXT | TVIF_PARAM;
  item.hItem = first;
  item.pszText = text;
  item.cchTextMax = 32;
  ASSERT_TRUE(SendMessage(myTree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::u16string(text), u"Analog 2.1");
  EXPECT_EQ(item.lParam, 14);
  // A deleted item's handle finds nothing afterwards.
  SendMessage(myTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(myVendor));
  item.hItem = myEntry;
  EXPECT_FALSE(SendMessage(myTree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(SendMessage(myTree, TVM_GETCOUNT, 0, 0), 1);
}

TEST_F(HostedTreeTest, AFillKeepsItsOrderAndExpansionAndATreeDestroyedBeforeAPassFreesIt) {
  SendMessage(myTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  HTREEITEM a = Insert(nullptr, u"A", 1);
  HTREEITEM b = Insert(nullptr, u"B", 2);
  Insert(b, u"B1", 3);
  SendMessage(myTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b));
  SendMessage(myTree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(a));  // opens, then closes again
  SendMessage(myTree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
  HTREEITEM first = Insert(nullptr, u"Z", 4, TVI_FIRST);
  // Read without a pass of the loop: the order is the order of the requests.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), first);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(first))), a);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(a))), b);
  TVITEM state;
  state.mask = TVIF_STATE;
  state.hItem = b;
  SendMessage(myTree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_TRUE(state.state & TVIS_EXPANDED);
  state.hItem = a;
  SendMessage(myTree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_FALSE(state.state & TVIS_EXPANDED);

  // Items appended and never shown go with the tree (the leak checker sees to the rest).
  for (int i = 0; i < 20; ++i) Insert(Insert(nullptr, u"Kept back", 100 + i), u"Child", 200 + i);
  DestroyWindow(myTree);
  myTree = nullptr;
}

TEST_F(HostedTreeTest, TheUsersExpansionAsksTheParentAndTheProgramsDoesNot) {
  RECT row = RowOf(myVendor, true);
  int indent = int(SendMessage(myTree, TVM_GETINDENT, 0, 0));
  TVHITTESTINFO hit;
  hit.pt = POINT{row.left - indent / 2, (row.top + row.bottom) / 2};
  ASSERT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), myVendor);
  EXPECT_EQ(hit.flags, TVHT_ONITEMBUTTON);
  // A refused click on the button leaves the vendor closed.
  gRefuse = TVN_ITEMEXPANDING;
  PLT_TestMouse(myTree, PLT_TEST_LEFT_DOWN, hit.pt.x, hit.pt.y);
  PLT_TestMouse(myTree, PLT_TEST_LEFT_UP, hit.pt.x, hit.pt.y);
  PumpMessages();
  TVITEM state;
  state.mask = TVIF_STATE;
  state.hItem = myVendor;
  SendMessage(myTree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_FALSE(state.state & TVIS_EXPANDED);
  EXPECT_EQ(gCodes, std::vector<UINT>{TVN_ITEMEXPANDING});
  // Accepted, it opens and says so.
  gRefuse = 0;
  gCodes.clear();
  PLT_TestMouse(myTree, PLT_TEST_LEFT_DOWN, hit.pt.x, hit.pt.y);
  PLT_TestMouse(myTree, PLT_TEST_LEFT_UP, hit.pt.x, hit.pt.y);
  PumpMessages();
  SendMessage(myTree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_TRUE(state.state & TVIS_EXPANDED);
  EXPECT_EQ(gCodes, (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  gCodes.clear();
  SendMessage(myTree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(myVendor));
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(HostedTreeTest, SelectionChangesSayWhoMadeThem) {
  SendMessage(myTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(myRoot));
  RECT row = RowOf(myVendor, true);
  PLT_TestMouse(myTree, PLT_TEST_LEFT_DOWN, row.left + 4, row.top + 3);
  PLT_TestMouse(myTree, PLT_TEST_LEFT_UP, row.left + 4, row.top + 3);
  PumpMessages();
  EXPECT_EQ(GetFocus(), myTree);
  PLT_TestKey(VK_UP, true);
  PLT_TestKey(VK_UP, false);
  PumpMessages();
  EXPECT_EQ(gActions, (std::vector<WPARAM>{TVC_UNKNOWN, TVC_BYMOUSE, TVC_BYKEYBOARD}));
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_CARET, 0)), myRoot);
}

// The column is as wide as the rows in view need (and a few hundred after them): a row far
// down with a long text widens it, and so lets the view scroll to the text's end, once it
// comes into view.
TEST_F(HostedTreeTest, TheColumnFitsTheRowsInViewAndWidensForALongerOneScrolledIn) {
  SendMessage(myTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const std::u16string longText(80, u'W');
  HTREEITEM longItem = nullptr;
  for (int i = 0; i < 600; ++i) {
    HTREEITEM item = Insert(nullptr, i == 550 ? longText.c_str() : u"Item", i);
    if (i == 550) longItem = item;
  }
  PumpMessages();
  auto contentWidth = [&] {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    GetScrollInfo(myTree, SB_HORZ, &info);
    return info.nMax + 1;
  };
  RECT first = RowOf(reinterpret_cast<HTREEITEM>(SendMessage(myTree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), true);
  EXPECT_GE(contentWidth(), first.right);
  EXPECT_LT(contentWidth(), 300);  // the long row is far below: not measured yet
  SendMessage(myTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(longItem));
  PumpMessages();
  RECT row = RowOf(longItem, true);
  ASSERT_LT(row.top, row.bottom);
  EXPECT_GT(row.right, 300);
  EXPECT_GE(contentWidth(), row.right);
}

TEST_F(HostedTreeTest, FilesDroppedFromTheDesktopArriveAsOneDropMessage) {
  const char16_t* names[] = {u"/data/a.eds", u"/data/folder"};
  PLT_TestDesktopDrop(myTree, names, 2, 20, 20);
  PumpMessages();
  EXPECT_TRUE(gDropped.empty());  // the tree takes no files yet
  gTreeOriginal = PLT_AsProc(SetWindowLongPtr(myTree, GWLP_WNDPROC, PLT_FromProc(DropProc)));
  DragAcceptFiles(myTree, TRUE);
  PLT_TestDesktopDrop(myTree, names, 2, 20, 20);
  PumpMessages();
  EXPECT_EQ(gDropped, (std::vector<std::u16string>{u"/data/a.eds", u"/data/folder"}));
}

TEST_F(HostedTreeTest, TabsSwitchOnAClickTheParentAllows) {
  HWND tabs = CreateWindowEx(0, WC_TABCONTROL, nullptr, WS_CHILD | WS_VISIBLE | TCS_FOCUSNEVER, 0, 0, 400, 200,
                             myTop, nullptr, nullptr, nullptr);
  const char16_t* titles[] = {u"Network", u"Connections", u"Objects"};
  for (int i = 0; i < 3; ++i) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char16_t*>(titles[i]);
    EXPECT_EQ(SendMessage(tabs, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item)), i);
  }
  RECT area{0, 0, 100, 100};
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, 10);
  EXPECT_LT(area.right, 100);
  RECT second;
  SendMessage(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  gCodes.clear();
  gRefuse = TCN_SELCHANGING;
  PLT_TestMouse(tabs, PLT_TEST_LEFT_DOWN, second.left + 5, second.top + 5);
  PLT_TestMouse(tabs, PLT_TEST_LEFT_UP, second.left + 5, second.top + 5);
  PumpMessages();
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  gRefuse = 0;
  PLT_TestMouse(tabs, PLT_TEST_LEFT_DOWN, second.left + 5, second.top + 5);
  PLT_TestMouse(tabs, PLT_TEST_LEFT_UP, second.left + 5, second.top + 5);
  PumpMessages();
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(gCodes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGING, TCN_SELCHANGE}));
  gCodes.clear();
  EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 2, 0), 1);
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(HostedTreeTest, TheDragImageFollowsThePointerOverTwoWindows) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 24;
  info.bmiHeader.biHeight = 24;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HIMAGELIST list = ImageList_Create(24, 24, ILC_COLOR24 | ILC_MASK, 1, 1);
  ASSERT_EQ(ImageList_AddMasked(list, bitmap, RGB(255, 255, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 4, 6));
  HWND second = CreateWindowEx(0, myClass, u"Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 40, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
  POINT at;
  EXPECT_FALSE(PLT_TestDragImagePosition(&at));
  ASSERT_TRUE(ImageList_DragEnter(nullptr, 100, 100));
  ASSERT_TRUE(PLT_TestDragImagePosition(&at));
  EXPECT_EQ(at.x, 96);
  EXPECT_EQ(at.y, 94);
  // Over the second window, its point relative to that window's corner.
  RECT r;
  GetWindowRect(second, &r);
  ImageList_DragMove(r.left + 50, r.top + 60);
  ASSERT_TRUE(PLT_TestDragImagePosition(&at));
  EXPECT_EQ(at.x, r.left + 46);
  EXPECT_EQ(at.y, r.top + 54);
  ImageList_DragLeave(nullptr);
  EXPECT_FALSE(PLT_TestDragImagePosition(&at));
  ImageList_EndDrag();
  ImageList_Destroy(list);
  DeleteObject(bitmap);
  DestroyWindow(second);
}

}  // namespace
