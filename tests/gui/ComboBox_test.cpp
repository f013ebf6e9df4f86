// The combo box: committing a choice to the binding with the veto, sorting, the size and
// place of the drop-down, choosing by mouse and keys, and items with images.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_ComboList.h"
#include "gui/GOW_PopupPanel.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"
#include "BitmapFiles.h"
#include "GuiTestProbe.h"

namespace {

struct Callbacks {
  bool allow = true;
  int changes = 0;
  int closes = 0;
  int boundSeen = -1;
  int* bound = nullptr;
};

bool OnChange(GOW_ComboBox*, void* data) {
  auto* c = static_cast<Callbacks*>(data);
  ++c->changes;
  if (c->bound) c->boundSeen = *c->bound;
  return c->allow;
}

void OnClose(GOW_ComboBox*, void* data) { ++static_cast<Callbacks*>(data)->closes; }

std::u16string TextOf(const GOW_ComboItem* item) { return item ? std::u16string(item->Text()) : u"(none)"; }

}  // namespace

class ComboBoxTest : public GuiFixture {
 protected:
  GOW_ComboBox* Make(uint32_t style = 0, int width = 160) {
    GOW_ComboBox* combo = GOW_ComboBox::Create(style, width, myDialog);
    EXPECT_NE(combo, nullptr);
    combo->Move(20, 20);
    combo->myChangeCallback = OnChange;
    combo->myChangeData = &myCallbacks;
    combo->myCloseCallback = OnClose;
    combo->myCloseData = &myCallbacks;
    return combo;
  }
  void Fill(GOW_ComboBox* combo, std::initializer_list<const char16_t*> texts) {
    int key = 100;
    for (const char16_t* text : texts) ASSERT_NE(combo->AddItem(key++, -1, text), nullptr);
  }
  void Key(int vk) {
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
    Tick();
  }
  void ClickFace(GOW_ComboBox* combo) {
    PLT_TestMouse(combo->myWindow, PLT_TEST_MOVE, 10, 5);
    PLT_TestMouse(combo->myWindow, PLT_TEST_LEFT_DOWN, 10, 5);
    PLT_TestMouse(combo->myWindow, PLT_TEST_LEFT_UP, 10, 5);
    Tick();
  }
  // A release over item i of the open list chooses it.
  void ClickItem(GOW_ComboBox* combo, int i) {
    GOW_ComboList* list = combo->myList;
    ASSERT_NE(list, nullptr);
    int y = i * list->myItemHeight - list->myScrollY + list->myItemHeight / 2;
    PLT_TestMouse(list->myWindow, PLT_TEST_MOVE, 10, y);
    PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_DOWN, 10, y);
    PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_UP, 10, y);
    Tick();
  }

  Callbacks myCallbacks;
};

TEST_F(ComboBoxTest, AChoiceIsCommittedToTheBindingOrVetoedBackToTheFace) {
  GOW_ComboBox* combo = Make();
  Fill(combo, {u"Manager", u"Network", u"Both"});
  int bound = 100;
  combo->myBoundKey = &bound;
  myCallbacks.bound = &bound;
  Start();
  combo->TakeFocus();
  EXPECT_EQ(combo->myCommitted, combo->Item(0));

  Key(VK_DOWN);
  EXPECT_EQ(combo->myChanged, 1);
  EXPECT_EQ(bound, 101);
  EXPECT_EQ(myCallbacks.boundSeen, 101);  // the callback sees the new value in place
  EXPECT_EQ(combo->myCommitted, combo->Item(1));
  Tick();
  EXPECT_EQ(combo->myChanged, 0);

  myCallbacks.allow = false;
  Key(VK_END);
  EXPECT_EQ(myCallbacks.boundSeen, 102);
  EXPECT_EQ(bound, 101);
  EXPECT_EQ(combo->mySelected, combo->Item(1));
  EXPECT_EQ(combo->myCommitted, combo->Item(1));

  // Bound to a bool, a nonzero key is true.
  uint8_t flag = 0;
  combo->myBoundKey = nullptr;
  combo->myBoundBool = &flag;
  myCallbacks.allow = true;
  Key(VK_HOME);
  EXPECT_EQ(flag, 1);  // key 100
  int key = 0;
  ASSERT_TRUE(combo->GetBoundKey(&key));
  EXPECT_EQ(key, 1);
  combo->myBoundBool = nullptr;
  DYX_SetLastError(0);
  EXPECT_FALSE(combo->GetBoundKey(&key));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
}

TEST_F(ComboBoxTest, KeysOnTheFaceStepThroughTheItemsWithinBounds) {
  GOW_ComboBox* combo = Make();
  for (int i = 0; i < 12; ++i) combo->AddItem(-1, -1, (u"Item " + std::u16string(1, char16_t(u'A' + i))).c_str());
  EXPECT_EQ(combo->Item(7)->myKey, 7);  // key -1 takes the index
  Start();
  combo->TakeFocus();
  struct Case {
    int vk, expected;
  };
  const Case cases[] = {{VK_NEXT, 5}, {VK_NEXT, 10}, {VK_NEXT, 11}, {VK_UP, 10}, {VK_PRIOR, 5},
                        {VK_HOME, 0}, {VK_UP, 0}, {VK_END, 11}, {VK_DOWN, 11}};
  for (const Case& c : cases) {
    Key(c.vk);
    EXPECT_EQ(combo->IndexOf(combo->mySelected), c.expected) << c.vk;
  }
  Key('Q');
  EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 2);  // down and up: not the combo box's
}

TEST_F(ComboBoxTest, SortedCombosDropDownInTextOrNumberOrder) {
  struct Case {
    uint32_t style;
    std::initializer_list<const char16_t*> added;
    std::vector<std::u16string> shown;
  };
  const Case cases[] = {
      {GOW_COMBO_SORT_TEXT, {u"b", u"A", u"c"}, {u"A", u"b", u"c"}},
      {GOW_COMBO_SORT_NUMBER, {u"10", u"9", u"0x8"}, {u"0x8", u"9", u"10"}},
      {GOW_COMBO_SORT_NUMBER, {u"010 octal", u"9", u"-1"}, {u"-1", u"010 octal", u"9"}},  // 010 is 8
      {0, {u"b", u"A", u"c"}, {u"b", u"A", u"c"}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    GOW_ComboBox* combo = Make(c.style);
    Fill(combo, c.added);
    ClickFace(combo);
    ASSERT_NE(combo->myPanel, nullptr);
    for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(TextOf(combo->Item(int(i))), c.shown[i]);
    delete combo;
  }
}

TEST_F(ComboBoxTest, TheDropDownHoldsWholeItemsUpToItsLimitAndTheWorkArea) {
  BitmapFiles files;
  std::u16string icon = files.Write32("icon18.bmp", 12, 18, 0xFF30A030, 0xFF104010);
  ASSERT_LE(gGuiSystem->myDefaultFont->myHeight, 18);
  struct Case {
    int items;
    int roomAbove, roomBelow;  // a work area this far above and below the face; 0: the screen's
    int shown;
    bool above;  // placed above the face
  };
  // 140 pixels of room around the face: whole items in half of it, 70 / 18 = 3; below the
  // face there is no room for them, so the list opens above it.
  const Case cases[] = {{100, 0, 0, 12, false}, {5, 0, 0, 5, false}, {100, 100, 40, 3, true}, {100, 20, 500, 12, false}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " items, room " << c.roomAbove << "/" << c.roomBelow);
    GOW_ComboBox* combo = Make();
    ASSERT_EQ(combo->AddImage(GOW_System::LoadAlphaBitmap(GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT, icon.c_str(), 0)), 0);
    for (int i = 0; i < c.items; ++i) combo->AddItem(-1, -1, (u"\u00A40\u00A4 node " + std::u16string(1, char16_t(u'0' + i % 10))).c_str());
    EXPECT_EQ(combo->ItemHeight(), 18);
    EXPECT_EQ(combo->myDropLimit, 200);
    RECT face;
    GetWindowRect(combo->myWindow, &face);
    RECT work{face.left - 300, face.top - c.roomAbove, face.right + 600, face.bottom + c.roomBelow};
    if (c.roomAbove || c.roomBelow) PLT_SetTestWorkArea(&work);
    combo->SelectByKey(c.items - 1);
    ClickFace(combo);
    PLT_SetTestWorkArea(nullptr);
    GOW_PopupPanel* panel = combo->myPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->myHeight, c.shown * 18);
    EXPECT_EQ(combo->myList->myVBarShown, c.items > c.shown);
    EXPECT_GE(panel->myWidth, combo->myWidth);
    if (c.above) EXPECT_LE(panel->myOriginY + panel->myHeight, face.top);
    else EXPECT_GE(panel->myOriginY, face.bottom);
    // The selected item scrolled to the top as far as it goes.
    EXPECT_EQ(combo->myList->myScrollY, (c.items - c.shown) * 18);
    EXPECT_EQ(combo->myList->myHotItem, c.items - 1);
    delete combo;
  }
}

TEST_F(ComboBoxTest, ChoosingFromTheListCommitsAndClosingWithoutAChoiceCallsBack) {
  GOW_ComboBox* combo = Make();
  Fill(combo, {u"none", u"sync", u"event"});
  Start();
  ClickFace(combo);
  ASSERT_NE(combo->myPanel, nullptr);
  EXPECT_EQ(gOpenPopupPanel, combo->myPanel);
  ClickItem(combo, 2);
  EXPECT_EQ(combo->myPanel, nullptr);  // closed by the choice and deleted by the tick
  EXPECT_EQ(combo->mySelected, combo->Item(2));
  EXPECT_EQ(combo->myChanged, 1);
  EXPECT_EQ(myCallbacks.changes, 1);
  EXPECT_EQ(myCallbacks.closes, 0);

  // The selected item again is no change; closing without a change calls the close callback.
  ClickFace(combo);
  ClickItem(combo, 2);
  EXPECT_EQ(combo->myChanged, 0);
  EXPECT_EQ(myCallbacks.changes, 1);
  EXPECT_EQ(myCallbacks.closes, 1);
  EXPECT_EQ(combo->myClosedThisTick, 1);

  // A click on the face of the open drop-down closes it.
  ClickFace(combo);
  ASSERT_NE(combo->myPanel, nullptr);
  ClickFace(combo);
  EXPECT_EQ(combo->myPanel, nullptr);
  EXPECT_EQ(myCallbacks.closes, 2);
}

TEST_F(ComboBoxTest, ReselectingCountsAsAChangeWithItsStyle) {
  GOW_ComboBox* combo = Make(GOW_COMBO_RESELECT);
  Fill(combo, {u"one", u"two"});
  Start();
  ClickFace(combo);
  ClickItem(combo, 0);
  EXPECT_EQ(combo->myChanged, 1);
  EXPECT_EQ(myCallbacks.changes, 1);
}

TEST_F(ComboBoxTest, KeysInTheOpenListMoveTheHotItemAndChoose) {
  GOW_ComboBox* combo = Make();
  Fill(combo, {u"one", u"two", u"three", u"four"});
  Start();
  ClickFace(combo);
  ASSERT_NE(combo->myList, nullptr);
  EXPECT_EQ(combo->myDialog->myFocusedComponent, combo->myList);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(combo->myList->myHotItem, 2);
  Key(VK_RETURN);
  Tick();
  EXPECT_EQ(combo->myPanel, nullptr);
  EXPECT_EQ(combo->mySelected, combo->Item(2));
  EXPECT_EQ(combo->myDialog->myFocusedComponent, combo);  // back on the face

  ClickFace(combo);
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  Tick();
  EXPECT_EQ(combo->myPanel, nullptr);
  EXPECT_EQ(combo->mySelected, combo->Item(2));
  EXPECT_EQ(myCallbacks.closes, 1);
}

TEST_F(ComboBoxTest, AnItemWithAnImageDrawsTextImageText) {
  BitmapFiles files;
  std::u16string icon = files.Write32("icon.bmp", 10, 10, 0xFF0000FF, 0xFF0000FF);  // pure blue
  GOW_ComboBox* combo = Make(0, 220);
  ASSERT_EQ(combo->AddImage(GOW_System::LoadAlphaBitmap(GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT, icon.c_str(), 0)), 0);
  GOW_ComboItem* item = combo->AddItem(1, -1, u"Node\u00A40\u00A4ready");
  ASSERT_NE(item, nullptr);
  GOW_TextMeasure measure(nullptr);
  int node = 0, ready = 0;
  measure.Measure(u"Node", -1, &node, nullptr);
  measure.Measure(u"ready", -1, &ready, nullptr);
  EXPECT_EQ(combo->MeasureItem(item), 2 + node + 1 + 10 + 1 + ready + 1);

  Start();
  PumpMessages();
  HBITMAP shot = PLT_TestCaptureWindow(combo->myWindow);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  // The face draws the item from (1, 1), its segments from 2 pixels in.
  const int imageX = 1 + 2 + node + 1;
  const COLORREF blue = RGB(0, 0, 255);
  EXPECT_EQ(GetPixel(dc, imageX + 5, combo->myHeight / 2), blue);
  EXPECT_NE(GetPixel(dc, imageX - 2, combo->myHeight / 2), blue);
  EXPECT_NE(GetPixel(dc, imageX + 12, combo->myHeight / 2), blue);
  DeleteDC(dc);
  DeleteObject(shot);

  struct Bad {
    const char16_t* text;
    uint32_t error;
  };
  const Bad bad[] = {
      {u"a\u00A4x\u00A4b", RIV_LOC_ERR_INCORRECT_STRING},  // not a number
      {u"a\u00A43\u00A4", RIV_LOC_ERR_ILLEGAL},            // image 3 of one
      {u"open\u00A40", RIV_LOC_ERR_INCORRECT_STRING},      // never closed
      {u"\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4"
       u"\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4\u00A40\u00A4x",
       RIV_LOC_ERR_INCORRECT_STRING},  // 17 segments
  };
  for (const Bad& b : bad) {
    GOW_ComboItem* malformed = combo->AddItem(9, -1, b.text);
    EXPECT_EQ(combo->MeasureItem(malformed), -1);
    RECT rect{0, 0, 100, 20};
    HDC paint = CreateCompatibleDC(nullptr);
    DYX_SetLastError(0);
    EXPECT_FALSE(combo->DrawItem(paint, malformed, rect, 0));
    EXPECT_EQ(DYX_GetLastError(), b.error);
    DeleteDC(paint);
  }
}

TEST_F(ComboBoxTest, SelectingAMissingKeyChangesNothingAndRemovingAllClosesTheDropDown) {
  GOW_ComboBox* combo = Make();
  Fill(combo, {u"a", u"b"});
  DYX_SetLastError(0);
  EXPECT_FALSE(combo->SelectByKey(999));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(GOW_ERR_SET_TEXT));
  EXPECT_EQ(combo->mySelected, combo->Item(0));
  ASSERT_TRUE(combo->SelectByKey(101));
  EXPECT_EQ(combo->myCommitted, combo->Item(1));
  Start();
  ClickFace(combo);
  ASSERT_NE(combo->myPanel, nullptr);
  combo->RemoveAllItems();
  EXPECT_EQ(combo->myPanel, nullptr);
  EXPECT_EQ(combo->mySelected, nullptr);
  EXPECT_EQ(myCallbacks.closes, 1);
  EXPECT_EQ(gOpenPopupPanel, nullptr);
  // A change without any item to commit reports it.
  combo->myChangePending = 1;
  DYX_SetLastError(0);
  Tick();
  EXPECT_EQ(DYX_GetLastError(), uint32_t(GOW_ERR_NO_SELECTION));
  // Disabling closes an open drop-down too.
  Fill(combo, {u"x"});
  ClickFace(combo);
  ASSERT_NE(combo->myPanel, nullptr);
  combo->Enable(false);
  EXPECT_EQ(combo->myPanel, nullptr);
  EXPECT_EQ(myCallbacks.closes, 2);
}

TEST_F(ComboBoxTest, AClickOutsideTheDropDownClosesItAndLeavesNoHookBehind) {
  GOW_ComboBox* first = Make();
  Fill(first, {u"one", u"two"});
  GOW_ComboBox* second = Make();
  second->Move(20, 80);
  Fill(second, {u"three", u"four"});
  Start();
  ClickFace(first);
  ASSERT_NE(first->myPanel, nullptr);
  EXPECT_EQ(GOW_PopupPanel::HookUsers(), 1);
  // A press on the dialog far from the panel.
  PLT_TestMouse(myDialog->myWindow, PLT_TEST_LEFT_DOWN, 350, 250);
  PLT_TestMouse(myDialog->myWindow, PLT_TEST_LEFT_UP, 350, 250);
  Tick();
  EXPECT_EQ(first->myPanel, nullptr);
  EXPECT_EQ(first->myClosedThisTick, 1);
  EXPECT_EQ(myCallbacks.closes, 1);
  EXPECT_EQ(GOW_PopupPanel::HookUsers(), 0);
  EXPECT_EQ(gOpenPopupPanel, nullptr);

  // Opening the second combo box's drop-down closes the first's.
  ClickFace(first);
  ASSERT_NE(first->myPanel, nullptr);
  ClickFace(second);
  Tick();
  EXPECT_EQ(first->myPanel, nullptr);
  ASSERT_NE(second->myPanel, nullptr);
  EXPECT_EQ(gOpenPopupPanel, second->myPanel);
  ClickItem(second, 1);
  EXPECT_EQ(second->mySelected, second->Item(1));
  EXPECT_EQ(GOW_PopupPanel::HookUsers(), 0);
}

TEST_F(ComboBoxTest, TheDropDownIsAsWideAsItsWidestItemWithinTheScreen) {
  Start();
  GOW_ComboBox* combo = Make(0, 60);
  Fill(combo, {u"Short", u"Read input 1h to 8h of the second module [6000,01]", u"Mid length item"});
  int widest = 0;
  for (int i = 0; i < combo->ItemCount(); ++i) widest = std::max(widest, combo->MeasureItem(combo->Item(i)));
  ASSERT_GT(widest, 60);
  ClickFace(combo);
  ASSERT_NE(combo->myPanel, nullptr);
  EXPECT_GE(combo->myPanel->myWidth, widest);
  EXPECT_GE(combo->myList->myViewportWidth, widest);
  // A screen narrower than the widest item bounds it.
  combo->RemoveAllItems();
  Fill(combo, {std::u16string(300, u'W').c_str()});
  RECT face;
  GetWindowRect(combo->myWindow, &face);
  RECT work{face.left, face.top - 300, face.left + 400, face.bottom + 300};
  PLT_SetTestWorkArea(&work);
  ClickFace(combo);
  PLT_SetTestWorkArea(nullptr);
  ASSERT_NE(combo->myPanel, nullptr);
  EXPECT_LE(combo->myPanel->myWidth, 400);
  delete combo;
}
