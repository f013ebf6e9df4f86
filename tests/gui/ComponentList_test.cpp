// Component lists: components placed in their cells by column alignment, rows out of
// view hidden, the Tab order through the rows, sorting whole rows, and components that
// leave their cells.
#include <gtest/gtest.h>

#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

int CompareByName(const void* a, const void* b, void*) {
  const auto* x = static_cast<const Probe*>(static_cast<const GOW_ComponentListRow*>(a)->myCells[0].myComponent);
  const auto* y = static_cast<const Probe*>(static_cast<const GOW_ComponentListRow*>(b)->myCells[0].myComponent);
  return x->myName.compare(y->myName);
}

}  // namespace

class ComponentListTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    myList = GOW_ComponentList::Create(myDialog, 2, 10, 200, GOW_STYLE_NO_AUTO_ANCHORS);
    ASSERT_NE(myList, nullptr);
    myList->Resize(2 * 100 + 3 * 2, 200);  // two columns of 100 at 50 % each
    myList->SetColumnWidth(0, GOW_WIDTH_PERCENT, 50);
    myList->SetColumnWidth(1, GOW_WIDTH_PERCENT, 50);
    myList->LayoutColumns(true);
  }
  // A row of a label-like probe of height h in column 0 and a control probe in column 1.
  std::pair<Probe*, Probe*> AddRow(const char* name, int height, int controlLeft = 0, int controlWidth = 40) {
    Probe* label = Make(3, 0, 60, height, name, 0, myList);
    Probe* control = Make(controlLeft, 0, controlWidth, height - 4, name, 0, myList);
    GOW_Component* row[2] = {label, control};
    EXPECT_TRUE(myList->AddRow(row, 2));
    return {label, control};
  }
  GOW_ComponentList* myList = nullptr;
};

TEST_F(ComponentListTest, ComponentsArePlacedInTheirCellsByTheColumnAlignment) {
  ASSERT_EQ(myList->Column(0)->myActualWidth, 100);
  auto first = AddRow("a", 24, 5, 40);
  auto second = AddRow("b", 30, 5, 40);
  // Row 0 starts one spacing down; row 1 after row 0's height and another spacing.
  EXPECT_EQ(first.first->myTop, 2);
  EXPECT_EQ(first.first->myBottom, 2 + 24);
  EXPECT_EQ(second.first->myTop, 2 + 24 + 2);
  EXPECT_EQ(second.second->myBottom, 2 + 24 + 2 + 30);  // each spans its row's height
  EXPECT_EQ(myList->myContentHeight, 2 + 24 + 2 + 30 + 2);
  const int columnLeft = 2 + 100 + 2;
  struct Case {
    int alignment;
    int left, right;
  };
  const Case cases[] = {
      {GOW_ALIGN_LEFT, columnLeft + 5, columnLeft + 100},    // from its offset to the column's edge
      {1, columnLeft + 5, columnLeft + 45},                   // its own width from its offset
      {GOW_ALIGN_CENTER, columnLeft + 30, columnLeft + 70},   // centred at its own width
      {GOW_ALIGN_RIGHT, columnLeft + 55, columnLeft + 95},    // its offset taken from the right
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    myList->SetColumnAlignment(1, c.alignment);
    myList->OnScrolled(GOW_SCROLLED_VIEWPORT);
    EXPECT_EQ(first.second->myLeft, c.left);
    EXPECT_EQ(first.second->myRight, c.right);
  }
  // A wider component than its column is clipped to it.
  Probe* wide = Make(0, 0, 300, 20, "wide", 0, myList);
  GOW_Component* row[2] = {nullptr, wide};
  ASSERT_TRUE(myList->AddRow(row, 2));
  EXPECT_EQ(wide->myLeft, columnLeft);
  EXPECT_EQ(wide->myRight, columnLeft + 100);
}

TEST_F(ComponentListTest, RowsOutOfViewAreHiddenAndComeBackWhenScrolledTo) {
  std::vector<std::pair<Probe*, Probe*>> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(AddRow("r", 28));
  Start();
  Tick();
  ASSERT_TRUE(myList->myVBarShown);
  EXPECT_TRUE(rows[0].first->myVisible);
  EXPECT_FALSE(rows[11].first->myVisible);
  myList->ScrollTo(GOW_SCROLL_VERTICAL, myList->myContentHeight);
  EXPECT_FALSE(rows[0].first->myVisible);
  EXPECT_TRUE(rows[11].first->myVisible);
  EXPECT_EQ(rows[11].first->myBottom, myList->myViewportHeight - 2);
}

TEST_F(ComponentListTest, TabWalksTheRowsComponentsAndTheListTakesNoFocus) {
  auto a = AddRow("a", 24);
  auto b = AddRow("b", 24);
  b.first->Show(false);
  Start();
  EXPECT_FALSE(myList->CanTakeFocus());
  EXPECT_EQ(myList->NextTabStop(nullptr), myList);
  EXPECT_EQ(myList->NextTabStop(myList), a.first);
  EXPECT_EQ(myList->NextTabStop(a.first), a.second);
  EXPECT_EQ(myList->NextTabStop(a.second), b.second);  // the hidden label is skipped
  GOW_ComponentArray all;
  ASSERT_TRUE(myList->CollectChildren(all, GOW_COLLECT_HIDDEN));
  EXPECT_EQ(all.Count(), 4);
  myList->Enable(false);
  EXPECT_FALSE(a.second->myEnabled);
}

TEST_F(ComponentListTest, SortingMovesWholeRowsAndKeepsTheSelection) {
  auto c = AddRow("c", 20);
  auto a = AddRow("a", 30);
  auto b = AddRow("b", 25);
  myList->SetColumnCompare(0, CompareByName, nullptr);
  myList->SetSelection(false, 0, false);  // row "c"
  Start();
  Tick();
  EXPECT_EQ(myList->myRows[0]->myCells[0].myComponent, a.first);
  EXPECT_EQ(myList->myRows[2]->myCells[1].myComponent, c.second);
  EXPECT_EQ(myList->mySelectedRow, 2);
  // The rows lie one after the other in their new order.
  EXPECT_EQ(a.first->myTop, 2);
  EXPECT_EQ(b.first->myTop, 2 + 30 + 2);
  EXPECT_EQ(c.second->myTop, 2 + 30 + 2 + 25 + 2);
}

TEST_F(ComponentListTest, AListMadeHiddenPlacesItsRowsWhenShown) {
  // As a form makes its groups: hidden, no scroll bars, placed by its owner.
  GOW_ComponentList* group = GOW_ComponentList::Create(myDialog, 2, 10, 100, GOW_STYLE_HIDDEN | GOW_STYLE_NO_SCROLL);
  ASSERT_NE(group, nullptr);
  group->Resize(2 * 100 + 3 * 2, 100);
  Probe* label = Make(0, 0, 60, 20, "label", 0, group);
  Probe* control = Make(0, 0, 40, 20, "control", 0, group);
  GOW_Component* row[2] = {label, control};
  ASSERT_TRUE(group->AddRow(row, 2));
  group->Show(true);
  EXPECT_EQ(group->Column(0)->myActualWidth, 100);
  EXPECT_EQ(control->myLeft, 2 + 100 + 2);
  EXPECT_EQ(control->myRight, 2 + 100 + 2 + 100);
  EXPECT_TRUE(control->myVisible);
}

TEST_F(ComponentListTest, AComponentDeletedByItsOwnerLeavesItsCellEmpty) {
  auto a = AddRow("a", 24);
  delete a.second;
  EXPECT_EQ(myList->myRows[0]->myCells[1].myComponent, nullptr);
  Start();
  Tick();  // ticking and placing skip the empty cell
  myList->ClearRows();
  EXPECT_EQ(myList->GetRowCount(), 0);
}

TEST_F(ComponentListTest, AClickOnARowsLabelSelectsTheRow) {
  AddRow("a", 24);
  // A label does not take the mouse itself: the list hears the press on it.
  GOW_Label* label = GOW_Label::Create(myList, u"Node id", 3, 0, 60, 24, 0, 4, 2);
  Probe* control = Make(0, 0, 40, 20, "control", 0, myList);
  GOW_Component* row[2] = {label, control};
  ASSERT_TRUE(myList->AddRow(row, 2));
  Start();
  PLT_TestMouse(label->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
  PLT_TestMouse(label->myWindow, PLT_TEST_LEFT_UP, 5, 5);
  Tick();
  EXPECT_EQ(myList->mySelectedRow, 1);
  EXPECT_EQ(myList->mySelectionChanged, 1);
}
