// The form: groups of label + control rows bound to variables, their layout and glyphs,
// the Tab order through expanded groups, and the state a rebuild keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_PathEdit.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Scale.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

// What a view keeps and binds its form's rows to.
struct Settings {
  char16_t names[240][32] = {};
  uint32_t numbers[240] = {};
  int choice = 2;
  uint8_t flag = 0;
};

const GOW_FormComboItem kChoices[] = {{u"slow", 1}, {u"medium", 2}, {u"fast", 3}};

}  // namespace

class FormTest : public GuiFixture {
 protected:
  GOW_Form* MakeForm() {
    GOW_Form* form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, myDialog);
    EXPECT_NE(form, nullptr);
    form->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    form->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    myDialog->Relayout();
    return form;
  }
  // Groups "General" (rows 0-9), "Timing" (10-19) and "Limits" (20-20+n).
  void Build(GOW_Form* form, int limitRows) {
    for (int i = 0; i < 20 + limitRows; ++i) {
      const char16_t* group = i < 10 ? u"General" : (i < 20 ? u"Timing" : u"Limits");
      char16_t label[32];
      DYX_FormatWide(label, 32, u"Value %d", i);
      if (i % 2) ASSERT_NE(form->AddEditRow(label, mySettings.names[i], 32, group, 0, nullptr, nullptr, 0), nullptr);
      else ASSERT_NE(form->AddNumberRow(label, &mySettings.numbers[i], 10, "0..1000", 0, nullptr, nullptr, group, 0, 0), nullptr);
    }
  }
  // The component's top in the form's client area.
  int TopInForm(GOW_Form* form, GOW_Component* c) {
    RECT r;
    GetWindowRect(c->myWindow, &r);
    POINT p{r.left, r.top};
    ScreenToClient(form->myWindow, &p);
    return p.y;
  }

  Settings mySettings;
};

TEST_F(FormTest, ARebuildKeepsCollapsedGroupsTheClampedScrollAndTheFocusedRow) {
  Start();
  GOW_Form* form = MakeForm();
  Build(form, 10);
  form->Refresh(true);
  ASSERT_EQ(form->GroupCount(), 3);
  form->ToggleGroup(1, true);  // "Timing" collapsed
  GOW_Component* focused = form->FindControl(mySettings.names[23]);
  ASSERT_NE(focused, nullptr);
  focused->TakeFocus();
  form->ScrollTo(GOW_SCROLL_VERTICAL, 100000);
  const int bottom = form->myScrollY;
  ASSERT_GT(bottom, 0);

  struct Case {
    const char* name;
    int limitRows;
    bool clamped;
    int removals;  // a page may empty its grid at several steps of one rebuild
  };
  // The same rows keep the position; fewer rows clamp it to the new end; emptying the
  // emptied form again keeps what the first emptying saved.
  const Case kCases[] = {{"same rows", 10, false, 1}, {"fewer rows", 4, true, 1}, {"emptied twice", 10, false, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = form->myScrollY;
    for (int k = 0; k < c.removals; ++k) form->RemoveAll(true);
    EXPECT_EQ(form->GroupCount(), 0);
    EXPECT_EQ(form->myContentHeight, 0);
    Build(form, c.limitRows);
    form->Refresh(true);
    Tick();
    EXPECT_EQ(form->Group(0)->myExpanded, 1);
    EXPECT_EQ(form->Group(1)->myExpanded, 0);
    EXPECT_FALSE(form->Group(1)->myList->myVisible);
    int largest = form->myContentHeight - form->myViewportHeight;
    EXPECT_EQ(form->myScrollY, c.clamped ? largest : before);
    if (c.clamped) {
      EXPECT_LT(largest, bottom);
    }
    GOW_Component* again = form->FindControl(mySettings.names[23]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(myDialog->myFocusedComponent, again);
    EXPECT_EQ(GetFocus(), again->myWindow);
  }
}

TEST_F(FormTest, GroupsStackBelowEachOtherAndTheGlyphTogglesThem) {
  Start();
  GOW_Form* form = MakeForm();
  Build(form, 2);
  form->Refresh(false);
  Tick();
  GOW_FormGroup* general = form->Group(0);
  GOW_FormGroup* timing = form->Group(1);
  EXPECT_EQ(TopInForm(form, general->myHeader), 0);
  EXPECT_EQ(TopInForm(form, general->myList), general->myHeaderHeight);
  EXPECT_EQ(TopInForm(form, timing->myHeader), general->myHeaderHeight + general->myListHeight);
  EXPECT_EQ(general->myHeader->myLeft, GOW_FORM_GLYPH_COLUMN);
  const int content = form->myContentHeight;
  // A press on the glyph left of "General" collapses it and pulls "Timing" up.
  int glyphY = general->myHeaderHeight / 2;
  PLT_TestMouse(form->myWindow, PLT_TEST_MOVE, 5, glyphY);
  Tick();
  EXPECT_EQ(form->myHotGlyph, 0);
  PLT_TestMouse(form->myWindow, PLT_TEST_LEFT_DOWN, 5, glyphY);
  PLT_TestMouse(form->myWindow, PLT_TEST_LEFT_UP, 5, glyphY);
  Tick();
  EXPECT_EQ(general->myExpanded, 0);
  EXPECT_FALSE(general->myList->myVisible);
  EXPECT_EQ(form->myContentHeight, content - general->myListHeight);
  EXPECT_EQ(TopInForm(form, timing->myHeader), general->myHeaderHeight);
  PLT_TestMouse(form->myWindow, PLT_TEST_MOVE, 100, glyphY);
  Tick();
  EXPECT_EQ(form->myHotGlyph, -1);
}

TEST_F(FormTest, TabWalksTheRowsOfExpandedGroupsThenLeavesTheForm) {
  Start();
  GOW_Form* form = MakeForm();
  form->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, -40};
  Probe* after = GuiFixture::Make(0, 0, 50, 20, "after", GOW_STYLE_NO_AUTO_ANCHORS);
  after->myTopAnchor = GOW_Anchor{&myDialog->myHeight, -30};
  after->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, -10};
  myDialog->Relayout();
  form->AddEditRow(u"A", mySettings.names[0], 32, u"One", 0, nullptr, nullptr, 0);
  form->AddCheckRow(u"Two", &mySettings.flag, u"B", 0, nullptr, nullptr, 0);
  form->AddEditRow(u"C", mySettings.names[1], 32, u"Three", 0, nullptr, nullptr, 0);
  form->Refresh(false);
  form->ToggleGroup(1, true);
  Tick();
  std::vector<GOW_Component*> order;
  form->FindControl(mySettings.names[0])->TakeFocus();
  for (int i = 0; i < 3; ++i) {
    order.push_back(myDialog->myFocusedComponent);
    PLT_TestKey(VK_TAB, true);
    PLT_TestKey(VK_TAB, false);
    Tick();
  }
  std::vector<GOW_Component*> expected = {form->FindControl(mySettings.names[0]),
                                          form->FindControl(mySettings.names[1]), after};
  EXPECT_EQ(order, expected);
  // Collapsing the group of the focused row takes the focus out of it: typing never goes
  // into a row nobody sees.
  form->FindControl(mySettings.names[1])->TakeFocus();
  form->ToggleGroup(2, true);
  EXPECT_EQ(GetFocus(), form->myWindow);
}

// A long form makes the windows of the rows in view only: a row far below gets its label's
// and control's windows when it comes into view. The headers' bold font outlives a rebuild.
TEST_F(FormTest, RowsGetTheirWindowsWhenTheyComeIntoView) {
  Start();
  GOW_Form* form = MakeForm();
  Build(form, 200);
  form->Refresh(false);
  Tick();
  auto rowsWithWindows = [&] {
    int made = 0;
    for (int g = 0; g < form->GroupCount(); ++g) {
      auto* list = static_cast<GOW_ComponentList*>(form->Group(g)->myList);
      for (GOW_ComponentListRow* row : list->myRows) made += row->myCells[1].myComponent->myWindow != nullptr;
    }
    return made;
  };
  GOW_Component* first = form->FindControl(&mySettings.numbers[0]);
  GOW_Component* last = form->FindControl(mySettings.names[219]);
  ASSERT_TRUE(first && last);
  EXPECT_TRUE(first->myWindow && first->myVisible);
  EXPECT_EQ(last->myWindow, nullptr);
  const int shown = rowsWithWindows();
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 60) << "rows far below the view have windows";
  form->ScrollTo(GOW_SCROLL_VERTICAL, form->myContentHeight);
  Tick();
  ASSERT_NE(last->myWindow, nullptr);
  EXPECT_TRUE(last->myVisible);
  EXPECT_FALSE(first->myVisible);
  EXPECT_LT(TopInForm(form, last), form->myViewportHeight);

  GOW_Font* bold = form->Group(0)->myHeader->myFont;
  form->RemoveAll(true);
  EXPECT_NE(gGuiSystem->myFonts.IndexOf(bold), -1) << "the bold font went with the headers";
  Build(form, 2);
  form->Refresh(true);
  EXPECT_EQ(form->Group(0)->myHeader->myFont, bold);
}

// The label column holds the widest label, also one far below the view; a rebuild with
// the same texts measures none of them again (a view rebuilds its page after every edit),
// and a new text is measured once.
TEST_F(FormTest, ARebuildKeepsTheLabelColumnWholeWithoutMeasuringTheLabelsAgain) {
  Start();
  GOW_Form* form = MakeForm();
  const char16_t* kLongest = u"The longest label of the form, far below the view";
  auto build = [&](const char16_t* lastLabel) {
    Build(form, 200);
    ASSERT_NE(form->AddEditRow(lastLabel, mySettings.names[239], 32, u"Limits", 0, nullptr, nullptr, 0), nullptr);
  };
  build(kLongest);
  form->Refresh(true);
  Tick();
  GOW_Label probe;
  probe.myFont = GOW_System::GetFont(0);
  probe.SetText(kLongest, false);
  const int longest = probe.myTextWidth + 2 * 4;
  EXPECT_GE(form->myLabelLeast, longest);

  struct Case {
    const char* name;
    const char16_t* lastLabel;
    uint64_t most;  // measured runs a rebuild may take
  };
  // The rows in view and the group headers measure their texts when they are laid out, as
  // the headers do at every rebuild: a few dozen at most, never the 221 labels.
  const Case kCases[] = {{"the same texts", kLongest, 40}, {"one new text", u"Another text", 41}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = GOW_TextMeasure::MeasuredRuns();
    form->RemoveAll(true);
    build(c.lastLabel);
    form->Refresh(true);
    Tick();
    EXPECT_LE(GOW_TextMeasure::MeasuredRuns() - before, c.most);
    auto* limits = static_cast<GOW_ComponentList*>(form->Group(2)->myList);
    auto* last = static_cast<GOW_Label*>(limits->myRows[limits->myRows.Count() - 1]->myCells[0].myComponent);
    EXPECT_EQ(last->myWindow, nullptr) << "the last row is far below the view";
    EXPECT_GE(form->myLabelLeast, last->myTextWidth + 2 * last->myHorizontalMargin);
  }
}

// Tab from the last row in view goes on to the row below it, in the same group or in a
// group whose list lies wholly below the view: the form scrolls the row in and the row
// gets its windows then.
TEST_F(FormTest, TabGoesOnToTheRowBelowTheViewAndScrollsItIn) {
  Start();
  struct Case {
    const char* name;
    int groups;
    int rowsPerGroup;
  };
  const Case kCases[] = {{"in the same group", 1, 40}, {"in the next group", 30, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GOW_Form* form = MakeForm();
    for (int i = 0; i < c.groups * c.rowsPerGroup; ++i) {
      char16_t group[16];
      DYX_FormatWide(group, 16, u"Group %d", i / c.rowsPerGroup);
      ASSERT_NE(form->AddEditRow(u"Name", mySettings.names[i], 32, group, 0, nullptr, nullptr, 0), nullptr);
    }
    form->Refresh(false);
    Tick();
    std::vector<GOW_Component*> controls;
    for (int g = 0; g < form->GroupCount(); ++g) {
      auto* list = static_cast<GOW_ComponentList*>(form->Group(g)->myList);
      for (GOW_ComponentListRow* row : list->myRows) controls.push_back(row->myCells[1].myComponent);
    }
    size_t below = 0;
    while (below < controls.size() && controls[below]->myVisible) ++below;
    ASSERT_GT(below, 0u);
    ASSERT_LT(below, controls.size());
    controls[below - 1]->TakeFocus();
    Tick();
    ASSERT_EQ(myDialog->myFocusedComponent, controls[below - 1]);
    PLT_TestKey(VK_TAB, true);
    PLT_TestKey(VK_TAB, false);
    Tick();
    GOW_Component* next = controls[below];
    EXPECT_EQ(myDialog->myFocusedComponent, next);
    ASSERT_NE(next->myWindow, nullptr);
    EXPECT_EQ(GetFocus(), next->myWindow);
    EXPECT_GT(form->myScrollY, 0);
    int top = TopInForm(form, next);
    EXPECT_GE(top, 0);
    EXPECT_LE(top + next->myHeight, form->myViewportHeight);
    delete form;
  }
}

// A rebuild that puts rows before the focused one keeps the focus on it and scrolls it into
// view: the focus never stays in a row nobody sees.
TEST_F(FormTest, ARebuildThatMovesTheFocusedRowBelowTheViewScrollsItIn) {
  Start();
  GOW_Form* form = MakeForm();
  Build(form, 2);
  form->Refresh(true);
  Tick();
  GOW_Component* focused = form->FindControl(mySettings.names[1]);
  ASSERT_TRUE(focused && focused->myVisible);
  focused->TakeFocus();
  form->RemoveAll(true);
  for (int i = 100; i < 140; ++i)
    ASSERT_NE(form->AddEditRow(u"Before", mySettings.names[i], 32, u"Added", 0, nullptr, nullptr, 0), nullptr);
  Build(form, 2);
  form->Refresh(true);
  Tick();
  GOW_Component* again = form->FindControl(mySettings.names[1]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(myDialog->myFocusedComponent, again);
  EXPECT_TRUE(again->myVisible);
  EXPECT_GT(form->myScrollY, 0);
  ASSERT_NE(again->myWindow, nullptr);
  EXPECT_EQ(GetFocus(), again->myWindow);
}

TEST_F(FormTest, RowsAreBoundToTheirVariables) {
  Start();
  GOW_Form* form = MakeForm();
  mySettings.choice = 7;  // no item has it: the first item shows
  GOW_ComboBox* combo =
      form->AddComboRow(u"Speed", &mySettings.choice, u"General", kChoices, 3, 0, nullptr, nullptr, 0);
  GOW_CheckBox* box = form->AddCheckRow(u"General", &mySettings.flag, u"Enabled", 0, nullptr, nullptr, 0);
  GOW_Edit* hex = form->AddNumberRow(u"COB-ID", &mySettings.numbers[0], 16, "0..0x7FF", 0, nullptr, nullptr,
                                     u"General", GOW_EDIT_RANGE_TOOLTIP, 0);
  GOW_Label* text = form->AddTextRow(u"General", u"Vendor", u"Example vendor");
  ASSERT_TRUE(combo && box && hex && text);
  form->Refresh(false);
  Tick();
  EXPECT_EQ(combo->mySelected->myKey, 1);
  EXPECT_EQ(hex->myValueKind, GOW_EDIT_HEXADECIMAL);
  EXPECT_TRUE(hex->myStyle & GOW_EDIT_RANGE_TOOLTIP);
  EXPECT_TRUE(hex->myStyle & GOW_EDIT_SELECT_ON_FOCUS);
  EXPECT_EQ(std::u16string(hex->Text()), u"0x0");
  EXPECT_EQ(std::u16string(text->myText.Str()), u"Example vendor");
  // A click on the check box sets the bound byte.
  PLT_TestMouse(box->myWindow, PLT_TEST_MOVE, 4, 4);
  PLT_TestMouse(box->myWindow, PLT_TEST_LEFT_DOWN, 4, 4);
  PLT_TestMouse(box->myWindow, PLT_TEST_LEFT_UP, 4, 4);
  Tick();
  EXPECT_EQ(mySettings.flag, 1);
  // Typing into the number row commits into the number.
  hex->TakeFocus();
  Tick();
  const struct {
    int vk;
    const char16_t* text;
  } kKeys[] = {{'0', u"0"}, {'X', u"x"}, {'1', u"1"}, {'A', u"a"}};
  for (const auto& k : kKeys) {
    PLT_TestKey(k.vk, true, k.text);
    PLT_TestKey(k.vk, false);
  }
  PLT_TestKey(VK_RETURN, true, u"\r");
  Tick();
  EXPECT_EQ(mySettings.numbers[0], 0x1Au);
}

TEST_F(FormTest, GroupNamesCompareExactlyAndAGivenComponentTakesNoRows) {
  Start();
  GOW_Form* form = MakeForm();
  GOW_FormGroup* lower = form->FindOrAddGroup(u"network", nullptr);
  GOW_FormGroup* upper = form->FindOrAddGroup(u"Network", nullptr);
  EXPECT_NE(lower, upper);
  EXPECT_EQ(form->FindOrAddGroup(u"network", nullptr), lower);
  Probe* own = Probe::Create(form, 0, 0, 100, 60, GOW_STYLE_HIDDEN | GOW_STYLE_NO_AUTO_ANCHORS, nullptr, "own");
  GOW_FormGroup* custom = form->FindOrAddGroup(u"Custom", own);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->myList, own);
  EXPECT_EQ(custom->myListHeight, 60);
  GOW_Label* control = GOW_Label::Create(form, u"x", 0, 0, 0, 0, 0, 0, 0);
  DYX_SetLastError(0);
  EXPECT_FALSE(form->AddRow(u"Label", &mySettings.flag, 0, u"Custom", 0, control));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  delete control;
  EXPECT_EQ(form->AddTextRow(u"Custom", u"Label", u"value"), nullptr);
  form->Refresh(false);
  Tick();
  EXPECT_TRUE(own->myVisible);
}

TEST_F(FormTest, LabelsStayWholeAndAFormNarrowerThanItsRowsScrollsSideways) {
  // At a width where the labels' share is too small, at one where the controls' is, and at
  // one where both fit; at the display's scale and at twice it.
  Start();
  for (double scale : {1.0, 2.0}) {
    PLT_SetTestDisplayScale(scale);
    GOW_Form* form = MakeForm();
    form->SetColumnWidth(0, 60);
    form->SetColumnWidth(1, 40);
    ASSERT_NE(form->AddEditRow(u"Download slave assignment (1F81h)", mySettings.names[0], 32, u"A group with a long name",
                               0, nullptr, nullptr, 0),
              nullptr);
    ASSERT_NE(form->AddComboRow(u"Mode", &mySettings.choice, u"Short", kChoices, 3, 0, nullptr, nullptr, 0), nullptr);
    form->Refresh(true);
    const int controlLeast = PLT_Scaled(GOW_FORM_CONTROL_LEAST);
    for (int width : {150, 300, 1000}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", width " << width);
      form->myRightAnchor = GOW_Anchor{};
      form->SetBounds(0, 0, width, 200);
      Tick();
      for (int g = 0; g < form->GroupCount(); ++g) {
        GOW_FormGroup* group = form->Group(g);
        GOW_Label* header = group->myHeader;
        EXPECT_GE(header->myWidth, header->myTextWidth + 2 * header->myHorizontalMargin) << "header " << g;
        auto* list = static_cast<GOW_ComponentList*>(group->myList);
        auto* label = static_cast<GOW_Label*>(list->myRows[0]->myCells[0].myComponent);
        EXPECT_GE(label->myWidth, label->myTextWidth + 2 * label->myHorizontalMargin) << "label " << g;
        EXPECT_GE(list->myRows[0]->myCells[1].myComponent->myWidth, controlLeast) << "control " << g;
      }
      EXPECT_EQ(form->myHBarShown != 0, form->myViewportWidth < form->NeededWidth());
    }
    delete form;
  }
  PLT_SetTestDisplayScale(0);
}

TEST_F(FormTest, TheControlColumnShowsEachControlsTextWholeUpToItsMost) {
  // A combo box whose last item is its widest, an edit and a text row with long texts, a row
  // of a fixed box and an edit stretched to the right edge less a button column: each gets
  // the width its text needs, also in a form narrower than that (which scrolls sideways); an
  // item wider than the column's most is cut at that most.
  Start();
  const std::u16string kLong = u"Remote request, event driven (manufacturer specific), every second SYNC once started";
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    PLT_SetTestDisplayScale(scale);
    GOW_Form* form = MakeForm();
    const GOW_FormComboItem items[] = {{u"off", 0}, {kLong.c_str(), 1}};
    GOW_ComboBox* combo = form->AddComboRow(u"Mode", &mySettings.choice, u"G", items, 2, 0, nullptr, nullptr, 0);
    DYX_WCopy(mySettings.names[0], 32, u"0x1FFFFFFF and a comment");
    GOW_Edit* edit = form->AddEditRow(u"Value", mySettings.names[0], 32, u"G", 0, nullptr, nullptr, 0);
    GOW_Label* text = form->AddTextRow(u"G", u"Result", kLong.c_str());
    GOW_FormGroup* group = form->FindOrAddGroup(u"G", nullptr);
    ASSERT_NE(group, nullptr);
    auto* box = GOW_Container::Create(group->myList, 0, 100, 24, GOW_STYLE_HIDDEN);
    ASSERT_NE(box, nullptr);
    GOW_Edit* inner = GOW_Edit::Create(0, GOW_EDIT_TEXT, box, 30, 0, 40, 0);
    ASSERT_NE(inner, nullptr);
    inner->SetText(kLong.c_str(), true);
    inner->myRightAnchor = GOW_Anchor{&box->myWidth, -60};
    ASSERT_TRUE(form->AddRow(u"Row", nullptr, 0, u"G", 0, box));
    ASSERT_TRUE(combo && edit && text);
    form->Refresh(true);
    // Narrower than the rows: the columns get their least widths and the form scrolls.
    form->myRightAnchor = GOW_Anchor{};
    form->SetBounds(0, 0, 200, 300);
    Tick();
    GOW_TextMeasure measure(nullptr, nullptr);
    auto width = [&](const char16_t* s) {
      int w = 0;
      measure.Measure(s, -1, &w, nullptr);
      return w;
    };
    const int edge = 2 * GetSystemMetrics(SM_CXEDGE);
    const int most = PLT_Scaled(GOW_FORM_CONTROL_MOST);
    struct Case {
      const char* name;
      int shown, need;
    } cases[] = {
        {"combo", combo->myWidth, std::min(most, width(kLong.c_str()) + GetSystemMetrics(SM_CXVSCROLL) + 6)},
        {"edit", edit->myWidth, width(mySettings.names[0]) + edge},
        {"text", text->myWidth, std::min(most, width(kLong.c_str()) + 2 * text->myHorizontalMargin)},
        {"row", box->myWidth, std::min(most, 30 + width(kLong.c_str()) + 60)},
    };
    for (const Case& c : cases) EXPECT_GE(c.shown, c.need) << c.name;
    EXPECT_LE(form->myControlLeast, most);
    EXPECT_TRUE(form->myHBarShown);
    delete form;

    // A path scrolls in its edit: however long, it leaves the column at its least.
    form = MakeForm();
    GOW_FormGroup* paths = form->FindOrAddGroup(u"Paths", nullptr);
    ASSERT_NE(paths, nullptr);
    char16_t path[512] = {};
    DYX_WCopy(path, 512, (u"/home/engineer/Documents/Projects/Line 4/Commissioning/2026-12-17/exports" + kLong).c_str());
    GOW_PathEdit* folder = GOW_PathEdit::Create(paths->myList, path, nullptr);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(form->AddRow(u"Folder", nullptr, 0, u"Paths", 0, folder));
    form->Refresh(true);
    EXPECT_EQ(form->myControlLeast, PLT_Scaled(GOW_FORM_CONTROL_LEAST));
    delete form;
  }
  PLT_SetTestDisplayScale(0);
}
