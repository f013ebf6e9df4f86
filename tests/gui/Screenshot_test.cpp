// Screenshots: a dialog with several themed components drawn offscreen, checked by pixel
// probes, with the theme library present and absent. Each path is also saved as a PNG in
// /tmp for a person to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_TestImage.h"
#include "platform/PLT_Window.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"

namespace {

// A component that paints one theme element over its whole area, with an optional
// caption centred in it, as the toolkit's buttons, boxes and lists do.
class Swatch : public GOW_Component {
 public:
  Swatch(int element, uint32_t state, const char16_t* caption)
      : GOW_Component(GOW_KIND_APPLICATION), myElement(element), myState(state), myCaption(caption) {}
  bool PaintsItself() override { return true; }
  void Paint(HDC dc, const RECT*) override {
    DrawThemedElement(myHeight, 0, 0, dc, &myDialog->myThemes, myElement, myState, myWidth, myWindow);
    if (!myCaption) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    GOW_GetElementMargins(myElement, &myDialog->myThemes, &left, &top, &right, &bottom);
    RECT content{left, top, myWidth - right, myHeight - bottom};
    HGDIOBJ oldFont = SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor((myState & GOW_ELEMENT_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawText(dc, myCaption, -1, &content, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }

  int myElement;
  uint32_t myState;
  const char16_t* myCaption;
};

Swatch* AddSwatch(GOW_Dialog* dialog, int element, uint32_t state, int x, int y, int width, int height,
                  const char16_t* caption = nullptr) {
  auto* swatch = new Swatch(element, state, caption);
  swatch->myWindow = CreateWindowEx(0, gGuiSystem->myClassNames[GOW_CLASS_COMPONENT].myText, nullptr,
                                    WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height, dialog->myWindow, nullptr,
                                    nullptr, nullptr);
  EXPECT_TRUE(swatch->Attach(dialog, x, y, width, height, 0, nullptr));
  swatch->Show(true);
  return swatch;
}

// A captured window: 32-bit top-down pixels.
class Shot {
 public:
  explicit Shot(HWND window) : myBitmap(PLT_TestCaptureWindow(window)) {
    DIBSECTION dib;
    if (myBitmap && GetObject(myBitmap, sizeof(DIBSECTION), &dib) == int(sizeof(DIBSECTION))) {
      myBits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
      myWidth = dib.dsBm.bmWidth;
      myHeight = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
      myStride = dib.dsBm.bmWidthBytes;
    }
  }
  ~Shot() { DeleteObject(myBitmap); }
  bool Valid() const { return myBits != nullptr; }
  int Width() const { return myWidth; }
  int Height() const { return myHeight; }
  COLORREF At(int x, int y) const {
    const uint8_t* p = myBits + size_t(y) * size_t(myStride) + size_t(x) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  bool SavePng(const char16_t* path) const { return PLT_TestSaveBitmapPng(myBitmap, path); }

 private:
  HBITMAP myBitmap = nullptr;
  const uint8_t* myBits = nullptr;
  int myWidth = 0;
  int myHeight = 0;
  int myStride = 0;
};

// The swatches of the screenshot, in dialog coordinates.
struct Layout {
  Swatch* button;
  Swatch* disabledButton;
  Swatch* check;
  Swatch* edit;
  Swatch* combo;
  Swatch* listItem;
  Swatch* glyph;
  Swatch* toolbar;
};

class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    PLT_SetThemeLibraryAbsent(false);
    DYX_SetLastError(0);
  }
  void TearDown() override {
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    PLT_SetThemeLibraryAbsent(false);
    PumpMessagesThenPending();
  }
  // Starts the toolkit with the theme library present or absent and fills a dialog.
  Layout Build(bool themed) {
    PLT_SetThemeLibraryAbsent(!themed);
    EXPECT_TRUE(GOW_System::Initialize());
    EXPECT_EQ(GOW_IsThemeLoaded(), themed);
    myFrame = MakeTestFrame(u"Screenshot", 320, 200);
    myDialog = new GOW_Dialog;
    EXPECT_TRUE(myDialog->InitWindow(myFrame));
    Layout l;
    l.button = AddSwatch(myDialog, GOW_ELEMENT_PUSH_BUTTON, 0, 10, 10, 90, 28, u"Save");
    l.disabledButton = AddSwatch(myDialog, GOW_ELEMENT_PUSH_BUTTON, GOW_ELEMENT_DISABLED, 10, 46, 90, 28, u"Load");
    l.check = AddSwatch(myDialog, GOW_ELEMENT_CHECK_BOX, GOW_ELEMENT_CHECKED, 10, 84, 24, 24);
    l.edit = AddSwatch(myDialog, GOW_ELEMENT_EDIT_FRAME, 0, 120, 10, 130, 24);
    l.combo = AddSwatch(myDialog, GOW_ELEMENT_COMBO_BOX, 0, 120, 46, 130, 24, u"Node 1");
    l.listItem = AddSwatch(myDialog, GOW_ELEMENT_LIST_ITEM, GOW_ELEMENT_PRESSED, 120, 84, 130, 20);
    l.glyph = AddSwatch(myDialog, GOW_ELEMENT_TREE_GLYPH, 0, 270, 10, 17, 17);
    l.toolbar = AddSwatch(myDialog, GOW_ELEMENT_TOOLBAR_BUTTON, GOW_ELEMENT_CHECKED, 266, 40, 26, 26);
    myDialog->Show();
    PumpMessagesThenPending();
    return l;
  }

  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
};

TEST_F(ScreenshotTest, ClassicPathDrawsTheClassicEdgesAndFrames) {
  Layout l = Build(false);
  Shot shot(myDialog->myWindow);
  ASSERT_TRUE(shot.Valid());
  EXPECT_TRUE(shot.SavePng(u"/tmp/gui_classic.png"));
  ASSERT_EQ(shot.Width(), myDialog->myWidth);

  // Empty dialog area: the dialog class's window colour.
  EXPECT_EQ(shot.At(myDialog->myWidth - 5, myDialog->myHeight - 5), GetSysColor(COLOR_WINDOW));

  // Push button: raised soft edge, face inside (left of the centred caption).
  const Swatch* b = l.button;
  EXPECT_EQ(shot.At(b->myLeft, b->myTop), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(shot.At(b->myRight - 1, b->myBottom - 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(shot.At(b->myLeft + 6, b->myTop + b->myHeight / 2), GetSysColor(COLOR_BTNFACE));

  // Edit frame: sunken edge, the inside left to the window.
  const Swatch* e = l.edit;
  EXPECT_EQ(shot.At(e->myLeft, e->myTop), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(shot.At(e->myLeft + 1, e->myTop + 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(shot.At(e->myRight - 1, e->myBottom - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(shot.At(e->myLeft + e->myWidth / 2, e->myTop + e->myHeight / 2), GetSysColor(COLOR_WINDOW));

  // Combo box: sunken edge, then a raised drop-down button one scroll bar wide.
  const Swatch* c = l.combo;
  int buttonLeft = c->myRight - 2 - GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(shot.At(c->myLeft, c->myTop), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(shot.At(buttonLeft + 2, c->myTop + 4), GetSysColor(COLOR_BTNFACE));

  // Selected active list item: a 0x606060 outline without fill.
  const Swatch* li = l.listItem;
  EXPECT_EQ(shot.At(li->myLeft, li->myTop), RGB(0x60, 0x60, 0x60));
  EXPECT_EQ(shot.At(li->myLeft + li->myWidth / 2, li->myTop + li->myHeight / 2), GetSysColor(COLOR_WINDOW));

  // Closed tree glyph: grey box, black plus.
  const Swatch* g = l.glyph;
  EXPECT_EQ(shot.At(g->myLeft + 4, g->myTop + 4), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(shot.At(g->myLeft + 8, g->myTop + 6), RGB(0, 0, 0));

  // Checked toolbar button: drawn pushed, a sunken edge.
  const Swatch* t = l.toolbar;
  EXPECT_EQ(shot.At(t->myLeft, t->myTop), GetSysColor(COLOR_3DDKSHADOW));

  // Check box: a sunken box of the menu check size at the left, white inside.
  const Swatch* k = l.check;
  int checkTop = k->myTop + (k->myHeight - GetSystemMetrics(SM_CYMENUCHECK)) / 2;
  EXPECT_EQ(shot.At(k->myLeft, checkTop), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(shot.At(k->myLeft + 2, checkTop + 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(ScreenshotTest, ThemedPathDrawsWithTheDesktopStyle) {
  Layout l = Build(true);
  Shot shot(myDialog->myWindow);
  ASSERT_TRUE(shot.Valid());
  EXPECT_TRUE(shot.SavePng(u"/tmp/gui_themed.png"));
  ASSERT_EQ(shot.Width(), myDialog->myWidth);
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) ASSERT_NE(myDialog->myThemes.myHandles[e], nullptr) << e;

  EXPECT_EQ(shot.At(myDialog->myWidth - 5, myDialog->myHeight - 5), GetSysColor(COLOR_WINDOW));

  // Each element draws something of its own inside its rectangle, and not the classic
  // edge colours at its corner.
  struct Probe {
    const char* name;
    const Swatch* swatch;
  };
  const Probe kProbes[] = {{"button", l.button}, {"edit", l.edit}, {"combo", l.combo}, {"toolbar", l.toolbar}};
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.name);
    bool drawn = false;
    for (int y = p.swatch->myTop; y < p.swatch->myBottom && !drawn; ++y) {
      for (int x = p.swatch->myLeft; x < p.swatch->myRight && !drawn; ++x) {
        drawn = shot.At(x, y) != GetSysColor(COLOR_WINDOW);
      }
    }
    EXPECT_TRUE(drawn);
  }
  // The push button is partly transparent: its rounded corner shows the dialog's
  // background, and its top edge is the style's outline, darker than the button face,
  // where the classic button has its highlight.
  const Swatch* b = l.button;
  EXPECT_EQ(shot.At(b->myLeft, b->myTop), GetSysColor(COLOR_WINDOW));
  COLORREF outline = shot.At(b->myLeft + b->myWidth / 2, b->myTop);
  EXPECT_NE(outline, GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_LT(GetGValue(outline), GetGValue(GetSysColor(COLOR_BTNFACE)));
}

}  // namespace
