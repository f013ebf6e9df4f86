// The link list's window on the offscreen platform: rows with problems painted in their
// colours, the expand heading toggling the parameter columns, a click opening the cell's
// choice list and a choice reaching the controller, a number typed into a cell kept when
// Enter moves the edit box on, the open edit box's frame, the context menu, and tooltips
// found by their ids; entered from another tab, the list shows from its first column with no
// editor open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LinkNetwork.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_TabControl.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_TabControl.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/KeySequence.h"
#include "tests/platform/MessagePump.h"
#include "views/PdoLinkList.h"

using linknet::LinkTest;

namespace {

// Nodes 5 and 7 with two links between them, and a dialog filling a frame of the fixture's
// width.
class LinkWindowTest : public LinkTest {
 protected:
  explicit LinkWindowTest(int frameWidth) : myFrameWidth(frameWidth) {}
  void SetUp() override {
    LinkTest::SetUp();
    ASSERT_TRUE(GOW_System::Initialize());
    myFrame = MakeTestFrame(u"links", myFrameWidth, 400);
    myDialog = new GOW_Dialog();
    ASSERT_TRUE(myDialog->InitWindow(myFrame));
    EdsFile* eds = Generator();
    ASSERT_NE(eds, nullptr);
    for (uint32_t id : {5u, 7u}) ASSERT_NE(Add(eds, id), nullptr);
    Attach();
    Link(5, 0x2010, 7, 0x2010);
    Link(5, 0x2011, 7, 0x2011);
  }
  void TearDown() override {
    myTab.Clear();
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    PumpMessages();
    LinkTest::TearDown();
  }
  void Tick() {
    PumpMessages();
    GOW_System::ProcessInput();
    myTab.ProcessPendingChanges();
    PumpMessages();
  }

  int myFrameWidth;
  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
};

class ConnectListWindowTest : public LinkWindowTest {
 protected:
  ConnectListWindowTest() : LinkWindowTest(1100) {}
  void SetUp() override {
    LinkWindowTest::SetUp();
    ASSERT_TRUE(myTab.CreatePage(myDialog, 1080, 380));
    myList = myTab.myList;
    ASSERT_NE(myList, nullptr);
    myDialog->Show();
    Tick();
  }
  // The colour (COLORREF) of the list's pixel at client (x, y).
  COLORREF PixelAt(int x, int y) {
    HBITMAP shot = PLT_TestCaptureWindow(myList->myWindow);
    EXPECT_NE(shot, nullptr);
    if (!shot) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return colour;
  }
  // A click as the user gives it, on a cell's middle.
  void ClickCell(int row, int column, bool right = false) {
    int left = 0, top = 0, right_ = 0, bottom = 0;
    myList->GetCellRect(row, column, &left, &top, &right_, &bottom, false);
    int x = (left + right_) / 2, y = (top + bottom) / 2;
    PLT_TestMouse(myList->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(myList->myWindow, right ? PLT_TEST_RIGHT_DOWN : PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(myList->myWindow, right ? PLT_TEST_RIGHT_UP : PLT_TEST_LEFT_UP, x, y);
    Tick();
  }
  void Key(int vk, const char16_t* text = nullptr) {
    PLT_TestKey(vk, true, text);
    PLT_TestKey(vk, false);
    Tick();
  }
  // The middle of a row in the expand column, where nothing but the row's fill is drawn.
  void RowPoint(int row, int* x, int* y) {
    int left = 0, top = 0, right = 0, bottom = 0;
    myList->GetCellRect(row, kColExpand, &left, &top, &right, &bottom, false);
    *x = (left + right) / 2;
    *y = (top + bottom) / 2;
  }

  ConnectList* myList = nullptr;
};

TEST_F(ConnectListWindowTest, RowsWithProblemsArePaintedInTheirColours) {
  ASSERT_GE(myTab.myLinks.myVisibleRows.Count(), 3);
  myTab.myLinks.myVisibleRows[0].myStatus = PDOLINK_ERR_COBID_IN_USE;
  myTab.myLinks.myVisibleRows[1].myStatus = PDOLINK_WARN_INCOMPLETE_ROW;
  myList->Invalidate();
  Tick();
  struct Case {
    int row;
    COLORREF colour;
  };
  const Case cases[] = {{0, 0x0000F0}, {1, 0x00F0F0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    int x = 0, y = 0;
    RowPoint(c.row, &x, &y);
    EXPECT_EQ(PixelAt(x, y), c.colour);
  }
}

TEST_F(ConnectListWindowTest, TheExpandHeadingTogglesTheParameterColumns) {
  ASSERT_TRUE(myTab.myCollapsedPdoParamsFlag);
  EXPECT_TRUE(myList->Column(kColTransmissionType)->myHidden);
  myList->OnHeaderClick(kColExpand);
  EXPECT_FALSE(myTab.myCollapsedPdoParamsFlag);
  for (int column = kColTransmissionType; column <= kColCobId; ++column)
    EXPECT_FALSE(myList->Column(column)->myHidden) << column;
  EXPECT_TRUE(myList->Column(kColTpdo)->myHidden) << "the assignment columns keep their own state";
  EXPECT_EQ(DYX_ToUtf8(myList->Column(kColExpand)->myTitle.Str()), ">");
  myList->OnHeaderClick(kColExpand);
  EXPECT_TRUE(myList->Column(kColSyncStart)->myHidden);
}

TEST_F(ConnectListWindowTest, AClickOpensTheCellsChoicesAndAChoiceReachesTheController) {
  int32_t blank = myTab.myLinks.myVisibleRows.Count() - 1;
  int left = 0, top = 0, right = 0, bottom = 0;
  myList->GetCellRect(blank, kColSourceNode, &left, &top, &right, &bottom, false);
  myList->OnMouse((left + right) / 2, (top + bottom) / 2, GOW_MOUSE_LEFT_DOWN, 0);
  ASSERT_NE(myList->myCombo, nullptr);
  EXPECT_TRUE(myList->myCombo->myVisible);
  ASSERT_EQ(myList->myCombo->ItemCount(), 3);  // nodes 5 and 7, and "no node"
  myList->myCombo->ChooseFromList(myList->myCombo->Item(0));
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_TRUE(myTab.myLinks.myVisibleRows[blank].HasSourceNode());
  EXPECT_EQ(myTab.myLinks.myVisibleRows.Count(), blank + 2) << "a new blank row follows";
  EXPECT_FALSE(myList->myCombo->myVisible);
}

TEST_F(ConnectListWindowTest, EnterKeepsTheNumberTypedIntoACellWhenTheEditBoxMovesOn) {
  myList->OnHeaderClick(kColExpand);
  ASSERT_FALSE(myTab.myCollapsedPdoParamsFlag);
  ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColCobId));
  ClickCell(0, kColCobId);
  ASSERT_TRUE(myList->myEdit->myVisible);
  PLT_TestKey(VK_CONTROL, true);
  Key('A');  // the old text selected, to be typed over
  PLT_TestKey(VK_CONTROL, false);
  for (char16_t c : std::u16string(u"0x300")) Key(c == u'x' ? 'X' : int(c), std::u16string(1, c).c_str());
  ASSERT_EQ(std::u16string(myList->myEdit->Text()), u"0x300");
  // Enter commits and opens the row's next number cell at once; the text must not be lost
  // on the way (nor a click on another cell lose it).
  Key(VK_RETURN, u"\r");
  Tick();
  EXPECT_EQ(myTab.myLinks.myVisibleRows[0].myCobId, 0x300u);
  EXPECT_EQ(myTab.myLinks.myVisibleRows[0].CobIdValue(), 0x300u);
}

TEST_F(ConnectListWindowTest, NumbersTypedAheadOfTabOrEnterGoToTheNextNumberCell) {
  myList->OnHeaderClick(kColExpand);
  ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColEventTimer));
  ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColInhibitTime));
  struct Case {
    const char16_t* keys;  // each cell opens with its old text, the caret at its end
    uint32_t eventTimer;
    uint32_t inhibitTime;
  };
  const Case kCases[] = {
      {u"\b\b\b\b\b250\t\b\b\b\b\b100\r", 250, 100},
      {u"\b\b\b\b\b260\r\b\b\b\b\b110\r", 260, 110},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(DYX_ToUtf8(c.keys));
    ClickCell(0, kColEventTimer);
    ASSERT_TRUE(myList->myEdit->myVisible);
    QueueKeySequence(c.keys);  // all within one tick
    for (int i = 0; i < 6; ++i) Tick();
    const PdoLink& link = myTab.myLinks.myVisibleRows[0];
    EXPECT_EQ(link.GetColumnValue(uint32_t(kColEventTimer)), c.eventTimer);
    EXPECT_EQ(link.GetColumnValue(uint32_t(kColInhibitTime)), c.inhibitTime);
    // Enter moved the edit box on once more, to the COB-ID, where it stays open.
    EXPECT_TRUE(myList->myEdit->myVisible);
    EXPECT_EQ(myTab.myEdits.myEditColumn, kColCobId);
  }
}

// Tab and Enter open the next number cell with its whole text selected, so what is typed
// replaces it: "0x6D0" typed after Tab into a COB-ID cell showing 0x218 is 0x6D0, never 0x21806D0.
TEST_F(ConnectListWindowTest, TabAndEnterOpenTheNextCellWithItsTextSelected) {
  myList->OnHeaderClick(kColExpand);
  ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColInhibitTime));
  ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColCobId));
  for (const char16_t* keys : {u"30\t0x6D0\r", u"31\r0x6D1\r"}) {
    SCOPED_TRACE(DYX_ToUtf8(keys));
    ASSERT_TRUE(myTab.myEdits.CommitEdit(0, kColCobId, u"0x218"));
    Tick();
    ClickCell(0, kColInhibitTime);
    ASSERT_TRUE(myList->myEdit->myVisible);
    QueueKeySequence(u"\b\b\b\b\b");
    Tick();
    QueueKeySequence(keys);
    for (int i = 0; i < 6; ++i) Tick();
    const PdoLink& link = myTab.myLinks.myVisibleRows[0];
    EXPECT_EQ(link.GetColumnValue(uint32_t(kColInhibitTime)), keys[1] == u'0' ? 30u : 31u);
    EXPECT_EQ(link.CobIdValue(), keys[1] == u'0' ? 0x6D0u : 0x6D1u);
  }
}

TEST_F(ConnectListWindowTest, AnEmptiedNumberCellKeepsItsValueAndSaysWhy) {
  myList->OnHeaderClick(kColExpand);
  int column = kColSyncId;
  while (column <= kColInhibitTime && !myTab.myEdits.CanEditNumber(0, column)) ++column;
  ASSERT_LE(column, kColInhibitTime) << "no number cell of row 0 can be edited";
  uint32_t old = myTab.myLinks.myVisibleRows[0].GetColumnValue(uint32_t(column));
  ClickCell(0, column);
  ASSERT_TRUE(myList->myEdit->myVisible);
  PLT_TestKey(VK_CONTROL, true);
  Key('A');
  PLT_TestKey(VK_CONTROL, false);
  Key(VK_BACK, u"\b");
  ASSERT_EQ(std::u16string(myList->myEdit->Text()), u"");
  Key(VK_RETURN, u"\r");
  Tick();
  EXPECT_EQ(myTab.myLinks.myVisibleRows[0].GetColumnValue(uint32_t(column)), old);
  EXPECT_EQ(DYX_ToUtf8(myList->myEdit->Text()), std::to_string(old)) << "the cell shows the value it keeps";
  // Said as every page says a refusal: the line that names the cell in the info log, the box
  // at the list's next tick.
  ASSERT_EQ(myHost.myLog.size(), 2u);
  EXPECT_EQ(myHost.myLog[0].rfind("Error: No value was entered in the cell \"", 0), 0u) << myHost.myLog[0];
  EXPECT_NE(myHost.myLog[0].find("\" of the link from node "), std::string::npos) << myHost.myLog[0];
  EXPECT_EQ(myHost.myLog[1], "box: " + myHost.myLog[0].substr(7));
}

TEST_F(ConnectListWindowTest, ObjectColumnsFitTheirTextAndANarrowListScrollsSideways) {
  myList->OnHeaderClick(kColExpand);  // the parameter columns shown
  ASSERT_FALSE(myTab.myCollapsedPdoParamsFlag);
  myList->myRightAnchor = GOW_Anchor{};
  myList->myBottomAnchor = GOW_Anchor{};
  myList->SetBounds(0, 0, 700, 380);
  Tick();
  // The widest object text of each side, as the cells draw it.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
  for (int column : {kColSourceObject, kColDestinationObject}) {
    SCOPED_TRACE(column);
    int widest = 0;
    for (int32_t row = 0; row < myTab.myLinks.myVisibleRows.Count(); ++row) {
      char16_t text[256];
      myTab.GetCellText(row, column, text, false);
      SIZE size{};
      GetTextExtentPoint32(dc, text, int(std::u16string(text).size()), &size);
      widest = std::max(widest, int(size.cx));
    }
    ASSERT_GT(widest, 0);
    int left = 0, top = 0, right = 0, bottom = 0;
    myList->GetCellRect(0, column, &left, &top, &right, &bottom, false);
    // The text, its indent and the cell's drop-down button fit.
    EXPECT_GE(right - left, widest + 5 + GetSystemMetrics(SM_CXVSCROLL));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_GT(myList->myContentWidth, myList->myViewportWidth);
  EXPECT_TRUE(myList->myHBarShown);
}

// The open edit box draws its frame over the cell, as the form's and the tree's editors do:
// its edges are not the field's colour, for a number and for an object's name.
TEST_F(ConnectListWindowTest, TheOpenEditBoxDrawsItsFrame) {
  myList->OnHeaderClick(kColExpand);
  Tick();
  ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColEventTimer));
  const COLORREF field = GetSysColor(COLOR_WINDOW);
  for (int column : {kColEventTimer, kColDestinationObject}) {
    SCOPED_TRACE(column);
    if (column == kColEventTimer) ClickCell(0, column);
    else myList->OnCommand(CONNECT_CMD_RENAME, 0, column);
    Tick();
    const GOW_Edit* edit = myList->myEdit;
    ASSERT_TRUE(edit->myVisible);
    const int middleX = (edit->myLeft + edit->myRight) / 2, middleY = (edit->myTop + edit->myBottom) / 2;
    ASSERT_EQ(PixelAt(middleX, middleY + 1), field) << "the field inside";
    EXPECT_NE(PixelAt(edit->myLeft, middleY), field) << "left edge";
    EXPECT_NE(PixelAt(middleX, edit->myTop), field) << "top edge";
    myList->EndEdit();
    Tick();
  }
}

TEST_F(ConnectListWindowTest, RenamingOpensTheEditBoxWithTheObjectsNameNotItsChoices) {
  for (int column : {kColSourceObject, kColDestinationObject}) {
    SCOPED_TRACE(column);
    myList->OnCommand(CONNECT_CMD_RENAME, 0, column);
    EXPECT_TRUE(myList->myEdit->myVisible);
    EXPECT_FALSE(myList->myCombo->myVisible);
    EXPECT_NE(std::u16string(myList->myEdit->Text()), u"");
    myList->EndEdit();
  }
}

TEST_F(ConnectListWindowTest, AnOpenEditorStaysOverItsCellWhenTheColumnsChange) {
  // Showing or hiding columns moves the cells; the editor moves with its cell at once, so a
  // value typed next goes to the cell the user sees it over.
  struct Case {
    const char* name;
    bool paramsShownBefore;
    int command;  // what changes the columns
    int column;   // the edited cell's column in row 0
  };
  const Case cases[] = {
      {"object name, parameters shown (>)", false, CONNECT_CMD_SHOW_PARAMS, kColDestinationObject},
      {"object name, parameters hidden (<)", true, CONNECT_CMD_SHOW_PARAMS, kColDestinationObject},
      {"node choice, parameters shown (>)", false, CONNECT_CMD_SHOW_PARAMS, kColDestinationNode},
      {"node choice, parameters hidden (<)", true, CONNECT_CMD_SHOW_PARAMS, kColDestinationNode},
      {"object name, assignment columns toggled", false, CONNECT_CMD_SHOW_ASSIGN, kColDestinationObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!myTab.myCollapsedPdoParamsFlag != c.paramsShownBefore) myList->OnHeaderClick(kColExpand);
    Tick();
    ASSERT_EQ(!myTab.myCollapsedPdoParamsFlag, c.paramsShownBefore);
    bool combo = c.column == kColDestinationNode;
    if (combo) myList->BeginEdit(0, c.column);
    else myList->OnCommand(CONNECT_CMD_RENAME, 0, c.column);
    GOW_Component* editor = combo ? static_cast<GOW_Component*>(myList->myCombo) : myList->myEdit;
    ASSERT_TRUE(editor->myVisible);
    int before = editor->myLeft;
    myList->OnCommand(c.command, -1, -1);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "at once" : "after a tick");
      int left = 0, top = 0, right = 0, bottom = 0;
      myList->GetCellRect(0, c.column, &left, &top, &right, &bottom, false);
      EXPECT_NE(left, before) << "the case moves no cell";
      EXPECT_TRUE(editor->myVisible);
      EXPECT_EQ(editor->myLeft, left);
      EXPECT_EQ(editor->myRight, right);
      EXPECT_EQ(editor->myTop, top);
      Tick();
    }
    myList->EndEdit();
  }
}

TEST_F(ConnectListWindowTest, TheContextMenuOpensOverARowAndItsChoiceIsCarriedOut) {
  PLT_SetDialogScripting(true);
  PLT_TakePopupMenuRecords();
  ASSERT_TRUE(myTab.myLinkCobIdsFlag);
  PLT_ScriptPopupMenuChoice(CONNECT_CMD_KEEP_RELATION);
  ClickCell(0, kColSourceObject, true);
  std::vector<PLT_PopupMenuRecord> menus = PLT_TakePopupMenuRecords();
  PLT_SetDialogScripting(false);
  ASSERT_EQ(menus.size(), 1u) << "the menu did not open";
  EXPECT_EQ(menus[0].chosen, UINT(CONNECT_CMD_KEEP_RELATION));
  // The items that a key does in the list too show that key at their right edge.
  ASSERT_GE(menus[0].texts.size(), 3u);
  EXPECT_EQ(menus[0].texts[0], u"Map next object\tIns");
  EXPECT_EQ(menus[0].texts[1], u"Delete mapping\tDel");
  EXPECT_EQ(menus[0].texts[2].find(u'\t'), std::u16string::npos);
  EXPECT_FALSE(myTab.myLinkCobIdsFlag);
}

TEST_F(ConnectListWindowTest, TooltipsAreFoundByTheCellUnderThePointer) {
  int left = 0, top = 0, right = 0, bottom = 0;
  myList->GetCellRect(0, kColSourceObject, &left, &top, &right, &bottom, false);
  uint32_t id = myList->GetIdAt((left + right) / 2, (top + bottom) / 2, GOW_TIP_TOOLTIP);
  ASSERT_NE(id, 0u);
  char16_t text[1024];
  ASSERT_TRUE(myList->GetTooltipText(id, text));
  std::string tip = DYX_ToUtf8(text);
  EXPECT_NE(tip.find("2010"), std::string::npos) << tip;
  // Below the last row there is no tip.
  EXPECT_EQ(myList->GetIdAt((left + right) / 2, 370, GOW_TIP_TOOLTIP), 0u);
}


// The list on the second page of a tab control, made when that tab is chosen, as the main
// view makes it; the first page holds a field.
class ConnectListTabPageTest : public LinkWindowTest {
 protected:
  // Narrower than the parameter columns need: the list has a sideways scroll bar.
  ConnectListTabPageTest() : LinkWindowTest(600) {}
  void SetUp() override {
    LinkWindowTest::SetUp();
    myTabs = GOW_TabControl::Create(myDialog);
    ASSERT_NE(myTabs, nullptr);
    myTabs->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    myTabs->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    for (GOW_Container*& page : myPages) {
      page = GOW_Container::Create(myTabs, 0, 10, 10, 0);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(myTabs->AddPage(u"page", page));
    }
    myField = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, myPages[0], 10, 10, 100, 0);
    ASSERT_NE(myField, nullptr);
    // Made when chosen, let go of and emptied when left.
    myTabs->mySwitchCallback = [](GOW_TabControl*, int requested, int current, void* data) {
      auto* test = static_cast<ConnectListTabPageTest*>(data);
      if (requested == 1 && !test->myTab.Create(test->myPages[1])) return false;
      if (current == 1) {
        test->myTab.Release();
        GOW_DeleteChildren(test->myPages[1]->myChildren);
      }
      return true;
    };
    myTabs->mySwitchData = this;
    myDialog->Show();
    myDialog->Relayout();
    Tick();
  }
  void ClickTab(int index) {
    RECT r{};
    ASSERT_TRUE(SendMessage(myTabs->myWindow, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)));
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    PLT_TestMouse(myTabs->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(myTabs->myWindow, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(myTabs->myWindow, PLT_TEST_LEFT_UP, x, y);
    for (int i = 0; i < 3; ++i) Tick();
  }

  GOW_TabControl* myTabs = nullptr;
  GOW_Container* myPages[2] = {};
  GOW_Edit* myField = nullptr;
};

// Chosen while the keyboard is in the other page, the tab gives the keyboard to the list as
// it stands: no number cell opens, and the list is not scrolled sideways to one (which hid
// the source columns), with the parameter columns shown or not.
TEST_F(ConnectListTabPageTest, EnteredFromAnotherTabTheListShowsFromItsFirstColumnWithNoEditorOpen) {
  for (bool parameters : {true, false}) {
    SCOPED_TRACE(parameters ? "parameter columns shown" : "parameter columns hidden");
    myTab.myCollapsedPdoParamsFlag = parameters ? 0 : 1;
    ClickTab(0);
    ASSERT_EQ(myTabs->myCurrentPage, 0);
    myField->TakeFocus();
    Tick();
    ASSERT_EQ(GetFocus(), myField->myWindow);
    ClickTab(1);
    ASSERT_EQ(myTabs->myCurrentPage, 1);
    ConnectList* list = myTab.myList;
    ASSERT_NE(list, nullptr);
    if (parameters) {
      ASSERT_TRUE(myTab.myEdits.CanEditNumber(0, kColEventTimer));
      ASSERT_TRUE(list->myHBarShown) << "the case needs a list wider than its view";
    }
    EXPECT_EQ(list->myScrollX, 0);
    EXPECT_FALSE(list->myEdit->myVisible);
    EXPECT_FALSE(list->myCombo->myVisible);
    EXPECT_EQ(GetFocus(), list->myWindow);
  }
}

}  // namespace
