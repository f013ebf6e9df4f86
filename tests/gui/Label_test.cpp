// Labels: measured size, several lines and word wrapping, alignment and link clicks.
#include <gtest/gtest.h>

#include "core/DYX_Text.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

// Checks label geometry against sizes measured at run time with the toolkit's default font, so the
// expectations hold whatever font is in use. The helpers read live toolkit and label state, which
// means they work only after the fixture's SetUp. Most tests create a label and read its computed
// fields directly; the link test also sends mouse input and steps the tick.
int TextWidth(const char16_t* text) {
  GOW_TextMeasure measure(gGuiSystem->myDefaultFont);
  int width = 0;
  measure.Measure(text, -1, &width, nullptr);
  return width;
}

int LineCount(const GOW_Label* label) {
  // Integer division drops a remainder smaller than a line. With 16-pixel lines and a margin of 2,
  // content heights of 34 and 36 both give 2 lines.
  return (label->myContentHeight - label->myVerticalMargin) / label->myLineHeight;
}

}  // namespace

using LabelTest = GuiFixture;

TEST_F(LabelTest, APlainLabelFitsItsTextAndNeverScrolls) {
  GOW_Label* label = GOW_Label::Create(myDialog, u"Node name", 10, 10, 0, 0, 0, 3, 2);
  ASSERT_NE(label, nullptr);
  // Width and height were passed as 0, so the label takes its size from the text plus a margin on
  // both sides. A 16-pixel font gives a height of 16 + 4 + 4 = 24.
  EXPECT_EQ(label->myWidth, TextWidth(u"Node name") + 2 * 3);
  EXPECT_EQ(label->myHeight, gGuiSystem->myDefaultFont->myHeight + 2 * 2 + 4);
  EXPECT_TRUE(label->myStyle & GOW_STYLE_NO_SCROLL);
  EXPECT_TRUE(label->IsHollow());
  EXPECT_FALSE(label->CanTakeFocus());

  GOW_Label* empty = GOW_Label::Create(myDialog, u"", 10, 40, 0, 20, 0, 0, 0);
  ASSERT_NE(empty, nullptr);
  // Even without text the measured width stays at 1, never 0.
  EXPECT_EQ(empty->myTextWidth, 1);
}

TEST_F(LabelTest, SeveralLinesMeasureToTheWidestLineAndCountEachLine) {
  GOW_Label* label = GOW_Label::Create(myDialog, u"A\nBB", 10, 10, 150, 80, GOW_LABEL_MULTI_LINE, 0, 0);
  ASSERT_NE(label, nullptr);
  Start();
  EXPECT_EQ(label->myContentWidth, TextWidth(u"BB"));
  // With zero margins the content height is exactly the lines. Two of them must fit the 80-pixel
  // height for the bar to stay hidden, while eight overflow it once a line is taller than 10
  // pixels.
  EXPECT_EQ(label->myContentHeight, 2 * label->myLineHeight);
  EXPECT_FALSE(label->myVBarShown);

  // More lines than fit show the vertical bar.
  ASSERT_TRUE(label->SetText(u"1\n2\n3\n4\n5\n6\n7\n8", true));
  EXPECT_EQ(label->myContentHeight, 8 * label->myLineHeight);
  EXPECT_TRUE(label->myVBarShown);
}

TEST_F(LabelTest, WrappingKeepsWordsWholeAndBreaksLongWords) {
  const int margin = 2;
  struct Case {
    const char16_t* text;
    int width;  // of the viewport
    int lines;
  };
  const int oneChar = TextWidth(u"W");
  const Case cases[] = {
      {u"aa bb cc", TextWidth(u"aa bb ") + 1, 2},   // "aa bb " then "cc"
      {u"aa bb cc", TextWidth(u"aa bb cc") + 1, 1},
      {u"aa\nbb", 1000, 2},                          // a line feed ends a line
      {u"WWWWWWWWWW", TextWidth(u"WWW") + 1, 4},     // 3 + 3 + 3 + 1, broken between characters
      {u"WWWWW", oneChar - 1, 5},                    // narrower than one character: one per line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << DYX_ToUtf8(c.text) << " in " << c.width);
    // The margins are added on both sides so that the viewport comes out as exactly c.width; the
    // 1000 case makes a label 1004 wide.
    GOW_Label* label = GOW_Label::Create(myDialog, c.text, 0, 0, c.width + 2 * margin, 400,
                                         GOW_LABEL_WORD_WRAP, margin, margin);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->myViewportWidth, c.width);
    EXPECT_EQ(LineCount(label), c.lines);
    delete label;
  }
}

TEST_F(LabelTest, TheTextIsPlacedByTheAlignmentBits) {
  const int width = TextWidth(u"Mid");
  struct Case {
    uint32_t style;
    int x, y;  // relative to the margins, in a 200 x 60 viewport
  };
  const int line = gGuiSystem->myDefaultFont->myHeight;
  // Style 0 means left aligned and vertically centred; top and bottom need their own bits. With a
  // 16-pixel line, y is (60 - 16) / 2 = 22, and myTextY becomes 24 with the top margin.
  const Case cases[] = {
      {0, 0, (60 - line) / 2},
      {GOW_LABEL_ALIGN_CENTER | GOW_LABEL_ALIGN_TOP, (200 - width) / 2, 0},
      {GOW_LABEL_ALIGN_RIGHT | GOW_LABEL_ALIGN_BOTTOM, 200 - width, 60 - line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The extra 8 and 4 are the margins, 4 left and right and 2 above and below, which leaves the
    // 200 x 60 viewport the cases assume.
    GOW_Label* label = GOW_Label::Create(myDialog, u"Mid", 0, 0, 200 + 8, 60 + 4, c.style, 4, 2);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->myTextX, 4 + c.x);
    EXPECT_EQ(label->myTextY, 2 + c.y);
    delete label;
  }
}

TEST_F(LabelTest, ALinkLabelPublishesAClickForOneTick) {
  GOW_Label* link = GOW_Label::Create(myDialog, u"Open folder", 10, 10, 0, 0, GOW_LABEL_LINK, 0, 0);
  GOW_Label* plain = GOW_Label::Create(myDialog, u"Plain", 10, 40, 0, 0, 0, 0, 0);
  ASSERT_NE(link, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(link->myFont->myStyle & GOW_FONT_UNDERLINE);
  Start();
  // Both labels are clicked before the same Tick, so the plain label's 0 comes from its missing
  // link style and not from a click still waiting.
  PLT_TestMouse(plain->myWindow, PLT_TEST_LEFT_DOWN, 3, 3);
  PLT_TestMouse(plain->myWindow, PLT_TEST_LEFT_UP, 3, 3);
  PLT_TestMouse(link->myWindow, PLT_TEST_LEFT_DOWN, 3, 3);
  PLT_TestMouse(link->myWindow, PLT_TEST_LEFT_UP, 3, 3);
  Tick();  // the pump hands the press on, then the tick publishes it
  EXPECT_EQ(link->myClicked, 1);
  EXPECT_EQ(plain->myClicked, 0);
  Tick();
  // The count is cleared by the following tick, so code that polls myClicked has to read it in
  // each tick or lose the click.
  EXPECT_EQ(link->myClicked, 0);
}
