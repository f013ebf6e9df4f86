// The scrollable component: when each bar shows, clamped scrolling, a hidden bar left
// alone, and scrolling by the platform bar, keys and the wheel.
#include <gtest/gtest.h>

#include "gui/GOW_ScrollableComponent.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

// A scrollable component whose content size the test sets.
class Scroller : public GOW_ScrollableComponent {
 public:
  Scroller() : GOW_ScrollableComponent(GOW_KIND_APPLICATION) {}
  static Scroller* Create(GOW_Core* parent, int width, int height, uint32_t style = 0) {
    auto* s = new Scroller();
    if (!s->CreateScrollWindow(parent, GOW_CLASS_COMPONENT, 10, 10, width, height, style) ||
        !s->Attach(parent, 10, 10, width, height, style, nullptr)) {
      delete s;
      return nullptr;
    }
    s->Show(true);
    return s;
  }
  void SetContent(int width, int height) {
    myContentWidth = width;
    myContentHeight = height;
    UpdateScrollBars();
  }
  void OnScrolled(uint32_t what) override {
    myScrolledBits |= what;
    GOW_ScrollableComponent::OnScrolled(what);
  }
  uint32_t myScrolledBits = 0;
};

}  // namespace

class ScrollableComponentTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    myScroller = Scroller::Create(myDialog, 200, 100);
    ASSERT_NE(myScroller, nullptr);
    Start();
  }
  Scroller* myScroller = nullptr;
};

TEST_F(ScrollableComponentTest, ABarShowsWhenTheContentIsOnePixelLargerAndMayBringTheOther) {
  const int vbar = GetSystemMetrics(SM_CXVSCROLL);
  const int hbar = GetSystemMetrics(SM_CYHSCROLL);
  struct Case {
    int contentWidth, contentHeight;
    bool horizontal, vertical;
    int viewportWidth, viewportHeight;
  };
  const Case cases[] = {
      {200, 100, false, false, 200, 100},             // exactly the viewport: no bar
      {150, 101, false, true, 200 - vbar, 100},       // one pixel taller: vertical
      {200, 101, true, true, 200 - vbar, 100 - hbar}, // the vertical bar narrows the view: both
      {201, 50, true, false, 200, 100 - hbar},        // one pixel wider: horizontal
      {201, 100, true, true, 200 - vbar, 100 - hbar}, // the horizontal bar lowers the view: both
      {201, 100 - hbar, true, false, 200, 100 - hbar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.contentWidth << " x " << c.contentHeight);
    myScroller->SetContent(c.contentWidth, c.contentHeight);
    EXPECT_EQ(bool(myScroller->myHBarShown), c.horizontal);
    EXPECT_EQ(bool(myScroller->myVBarShown), c.vertical);
    EXPECT_EQ(myScroller->myViewportWidth, c.viewportWidth);
    EXPECT_EQ(myScroller->myViewportHeight, c.viewportHeight);
    // The platform's client area is the viewport: the bars the window shows are ours.
    RECT client;
    GetClientRect(myScroller->myWindow, &client);
    EXPECT_EQ(client.right, c.viewportWidth);
    EXPECT_EQ(client.bottom, c.viewportHeight);
  }
}

TEST_F(ScrollableComponentTest, ScrollToClampsAndLeavesAHiddenBarAlone) {
  myScroller->SetContent(150, 1000);
  ASSERT_TRUE(myScroller->myVBarShown);
  ASSERT_FALSE(myScroller->myHBarShown);
  myScroller->ScrollTo(GOW_SCROLL_VERTICAL, 5000);
  EXPECT_EQ(myScroller->myScrollY, 1000 - 100);
  SCROLLINFO info;
  info.fMask = SIF_POS;
  GetScrollInfo(myScroller->myWindow, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 900);
  myScroller->ScrollTo(GOW_SCROLL_VERTICAL, -40);
  EXPECT_EQ(myScroller->myScrollY, 0);

  myScroller->myScrolledBits = 0;
  myScroller->ScrollTo(GOW_SCROLL_HORIZONTAL, 30);
  EXPECT_EQ(myScroller->myScrollX, 0);
  EXPECT_EQ(myScroller->myScrolledBits, 0u);

  // Shrinking the content pulls the position back inside it; losing the bar resets it.
  myScroller->ScrollTo(GOW_SCROLL_VERTICAL, 900);
  myScroller->SetContent(150, 300);
  EXPECT_EQ(myScroller->myScrollY, 200);
  myScroller->SetContent(150, 80);
  EXPECT_FALSE(myScroller->myVBarShown);
  EXPECT_EQ(myScroller->myScrollY, 0);
}

TEST_F(ScrollableComponentTest, EnsureVisibleScrollsTheLeastNeeded) {
  myScroller->SetContent(150, 1000);
  myScroller->EnsureVisible(GOW_SCROLL_VERTICAL, 50, 90);  // in view already
  EXPECT_EQ(myScroller->myScrollY, 0);
  myScroller->EnsureVisible(GOW_SCROLL_VERTICAL, 300, 340);  // below: its end at the bottom
  EXPECT_EQ(myScroller->myScrollY, 240);
  myScroller->EnsureVisible(GOW_SCROLL_VERTICAL, 100, 120);  // above: its start at the top
  EXPECT_EQ(myScroller->myScrollY, 100);
  myScroller->ScrollToPercent(50.0f);
  EXPECT_EQ(myScroller->myScrollY, 450);
}

TEST_F(ScrollableComponentTest, ThePlatformBarKeysAndWheelScroll) {
  myScroller->SetContent(150, 1000);
  PLT_TestScrollClick(myScroller->myWindow, SB_VERT, SB_PAGEDOWN);
  EXPECT_EQ(myScroller->myScrollY, 100);
  PLT_TestScrollClick(myScroller->myWindow, SB_VERT, SB_LINEDOWN);
  EXPECT_EQ(myScroller->myScrollY, 100 + GOW_SCROLL_LINE);
  PLT_TestScrollDrag(myScroller->myWindow, SB_VERT, 600);
  EXPECT_EQ(myScroller->myScrollY, 600);
  PLT_TestScrollClick(myScroller->myWindow, SB_VERT, SB_BOTTOM);
  EXPECT_EQ(myScroller->myScrollY, 900);

  myScroller->TakeFocus();
  struct KeyCase {
    int vk;
    int expected;
  };
  const KeyCase keys[] = {{VK_HOME, 0}, {VK_NEXT, 100}, {VK_DOWN, 122}, {VK_UP, 100}, {VK_END, 900}, {VK_PRIOR, 800}};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.vk);
    PLT_TestKey(k.vk, true);
    PLT_TestKey(k.vk, false);
    Tick();
    EXPECT_EQ(myScroller->myScrollY, k.expected);
    EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 0);  // consumed on down and up
  }

  PLT_TestMouse(myScroller->myWindow, PLT_TEST_MOVE, 20, 20);
  PLT_TestMouse(myScroller->myWindow, PLT_TEST_WHEEL, 20, 20, -2 * 120);  // two notches towards the user
  Tick();
  EXPECT_EQ(myScroller->myScrollY, 800 + 2 * GOW_SCROLL_LINE);
}

TEST_F(ScrollableComponentTest, WithoutScrollBarsOnlyTheViewportFollowsTheSize) {
  Scroller* plain = Scroller::Create(myDialog, 120, 60, GOW_STYLE_NO_SCROLL);
  ASSERT_NE(plain, nullptr);
  plain->SetContent(500, 500);
  EXPECT_FALSE(plain->myHBarShown);
  EXPECT_FALSE(plain->myVBarShown);
  EXPECT_EQ(plain->myViewportWidth, 120);
  EXPECT_EQ(plain->myViewportHeight, 60);
  plain->TakeFocus();
  PLT_TestKey(VK_NEXT, true);
  Tick();
  EXPECT_EQ(plain->myScrollY, 0);
  EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 1);  // left to the application
}
