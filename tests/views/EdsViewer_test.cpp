// The EDS text viewer: loading from a file and from a stored copy, the text shown byte for
// byte, the eased scroll to a picked line, and the boxes of the findings as painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsDocument.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_TestImage.h"
#include "tests/gui/GuiTestProbe.h"
#include "views/EdsViewer.h"

namespace {

// A small description: enough lines to scroll, a key with a value, and a byte above 0x7F.
std::string LongText(int lines) {
  std::string text = "[FileInfo]\r\nFileName=viewer.eds\r\nDescription=Temp 20\xB0" "C\r\n";
  for (int i = 3; i < lines; ++i) text += ";comment line " + std::to_string(i) + "\r\n";
  return text;
}

class EdsViewerTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "views-viewer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    myFolder = pattern;
    myViewer = EdsViewer::Create(myDialog, nullptr, 0, 0, 380, 260);
    ASSERT_NE(myViewer, nullptr);
    Start();
  }
  void TearDown() override {
    GuiFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }
  std::u16string Write(const std::string& name, const std::string& bytes) {
    std::string path = myFolder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return DYX_FromUtf8(path.c_str());
  }
  // The extent of a text in the viewer's font, as the viewer measures what it draws.
  int Extent(const std::u16string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, myViewer->myFont->myFont);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return int(size.cx);
  }
  // Loads the text from a file; the viewer then has no pending scroll.
  void Load(const std::string& text) { ASSERT_TRUE(myViewer->LoadFile(Write("viewer.eds", text).c_str())); }
  int32_t AddFinding(uint32_t offset, uint32_t severity) {
    EdsDocument* document = myViewer->Document();
    EXPECT_TRUE(document->AddMessage(document->Text() + offset, EDS_MSG_INVALID_VALUE, nullptr, severity));
    for (int32_t i = 0; i < document->myMessages.Count(); ++i) {
      if (document->myMessages[i].myOffset == offset && document->myMessages[i].myCode == EDS_MSG_INVALID_VALUE)
        return i;
    }
    return -1;
  }

  std::string myFolder;
  EdsViewer* myViewer = nullptr;
};

}  // namespace

TEST_F(EdsViewerTest, ShowsEveryByteAsTheCharacterOfItsCodeWithOneLinePerLineFeed) {
  Load(LongText(50));
  const char16_t* text = myViewer->Text();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::u16string(text).find(u"Temp 20\u00B0C\r\n"), std::u16string::npos);
  EXPECT_EQ(myViewer->LineCount(), 50);
  // The content is as high as its lines and as wide as the widest as drawn (line ends not
  // shown).
  EXPECT_EQ(myViewer->myContentHeight, EdsViewer::kTopMargin + 50 * myViewer->myLineHeight);
  EXPECT_EQ(myViewer->myContentWidth, EdsViewer::kLeftMargin + Extent(u"Description=Temp 20\u00B0C"));
  EXPECT_TRUE(myViewer->myVBarShown);
}

TEST_F(EdsViewerTest, AStoredCopyShowsTheSameTextAndADamagedOneLeavesTheViewerEmpty) {
  std::string bytes = LongText(20);
  EdsCompressedText stored;
  ASSERT_TRUE(EdsDocument::CompressText(bytes.data(), uint32_t(bytes.size()), u"dir/viewer.eds", true, &stored));
  ASSERT_TRUE(myViewer->LoadCompressed(stored));
  std::u16string fromCopy = myViewer->Text();
  int32_t copyMessages = myViewer->Document()->myMessages.Count();
  Load(bytes);
  EXPECT_EQ(fromCopy, std::u16string(myViewer->Text()));
  EXPECT_EQ(copyMessages, myViewer->Document()->myMessages.Count());

  // A recorded size the block does not unpack to is refused, and nothing stays shown.
  stored.myTextSize += 7;
  EXPECT_FALSE(myViewer->LoadCompressed(stored));
  EXPECT_EQ(myViewer->Document(), nullptr);
  EXPECT_EQ(myViewer->Text(), nullptr);
  EXPECT_EQ(myViewer->LineCount(), 0);

  // So does a file that does not exist.
  Load(bytes);
  EXPECT_FALSE(myViewer->LoadFile(DYX_FromUtf8((myFolder + "/missing.eds").c_str()).c_str()));
  EXPECT_EQ(myViewer->Document(), nullptr);
}

TEST_F(EdsViewerTest, GoingToALineScrollsInThirtyEasedStepsToAQuarterPageAboveIt) {
  myViewer->myLineHeight = 15;
  Load(LongText(300));
  myViewer->myViewportHeight = 400;
  struct Case {
    int32_t line;
    int32_t target;
  };
  for (Case c : {Case{100, 1400}, Case{3, 0}, Case{7, 5}, Case{150, 2150}}) {
    SCOPED_TRACE(c.line);
    int32_t start = myViewer->myScrollY;
    myViewer->GoToLine(c.line);
    EXPECT_EQ(myViewer->myScrollTarget, c.target);
    EXPECT_EQ(myViewer->myHighlightedLine, c.line);
    for (int step = 1; step <= 30; ++step) {
      myViewer->StepScroll();
      if (step == 15) {
        EXPECT_NEAR(myViewer->myScrollY, start + (c.target - start) / 2, 1);
      }
      if (step == 29 && c.target != start) {
        EXPECT_NE(myViewer->myScrollY, c.target);
      }
    }
    EXPECT_EQ(myViewer->myScrollY, c.target);
    myViewer->StepScroll();  // a finished scroll stays where it ended
    EXPECT_EQ(myViewer->myScrollY, c.target);
  }
}

TEST_F(EdsViewerTest, AFindingsBoxCoversItsWordAndOnlyItsCharacterAtABlankOrControlByte) {
  Load(LongText(30));
  const int lh = myViewer->myLineHeight;
  // Line 2 is "Description=Temp 20°C\r\n" and starts at offset 33. A box starts at the
  // measured advance of the text before it and is as wide as what it covers (a control
  // byte, not drawn, as a blank).
  const std::u16string text = u"Description=Temp 20\u00B0C";
  struct Case {
    uint32_t offset;
    int column;
    int width;  // in characters; 0 for the carriage return
  };
  for (Case c : {Case{33 + 12, 12, 9},   // at "Temp": the rest of the line
                 Case{33 + 16, 16, 1},   // at the blank between "Temp" and "20"
                 Case{33 + 21, 21, 0}}) {  // at the carriage return
    SCOPED_TRACE(c.offset);
    int32_t message = AddFinding(c.offset, EDS_SEVERITY_WARNING);
    ASSERT_GE(message, 0);
    RECT box;
    ASSERT_TRUE(myViewer->GetMessageBox(message, &box));
    EXPECT_EQ(box.left, EdsViewer::kLeftMargin + Extent(text.substr(0, size_t(c.column))));
    EXPECT_EQ(box.right - box.left, c.width ? Extent(text.substr(size_t(c.column), size_t(c.width))) : Extent(u" "));
    EXPECT_EQ(box.top, EdsViewer::kTopMargin + 2 * lh);
    EXPECT_EQ(box.bottom - box.top, lh);
  }
  RECT none;
  EXPECT_FALSE(myViewer->GetMessageBox(myViewer->Document()->myMessages.Count(), &none));
}

TEST_F(EdsViewerTest, ATextThatStopsTokenizingIsShownWithItsErrorBoxedInRedAndThePickedLineHighlighted) {
  // A control byte outside a key line stops reading: the document is kept with finding 12.
  Load("[FileInfo]\nFileName=x.eds\n\x01\n[DeviceInfo]\nVendorName=Fixture\n");
  EdsDocument* document = myViewer->Document();
  int32_t stop = -1;
  for (int32_t i = 0; i < document->myMessages.Count(); ++i) {
    if (document->myMessages[i].myCode == EDS_MSG_NOT_A_VALID_EDS_FILE) stop = i;
  }
  ASSERT_GE(stop, 0);
  EXPECT_EQ(myViewer->LineCount(), 5);  // the lines behind the stop are shown too
  RECT box;
  ASSERT_TRUE(myViewer->GetMessageBox(stop, &box));
  EXPECT_EQ(box.top, EdsViewer::kTopMargin + 2 * myViewer->myLineHeight);
  EXPECT_EQ(box.right - box.left, Extent(u" "));  // the control byte, as a blank

  myViewer->GoToLine(4);
  InvalidateRect(myViewer->myWindow, nullptr, TRUE);
  PumpMessagesThenPending();
  HBITMAP shot = PLT_TestCaptureWindow(myViewer->myWindow);
  ASSERT_NE(shot, nullptr);
  DIBSECTION dib;
  ASSERT_EQ(GetObject(shot, sizeof(DIBSECTION), &dib), int(sizeof(DIBSECTION)));
  auto at = [&](int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(dib.dsBm.bmBits) + size_t(y) * size_t(dib.dsBm.bmWidthBytes) +
                       size_t(x) * 4;
    return RGB(p[2], p[1], p[0]);
  };
  // The capture holds the client area: the box and the end of the highlighted line.
  EXPECT_EQ(at((box.left + box.right) / 2, (box.top + box.bottom) / 2), RGB(255, 0, 0));
  int lineTop = EdsViewer::kTopMargin + 4 * myViewer->myLineHeight - myViewer->myScrollY;
  EXPECT_EQ(at(myViewer->myViewportWidth - 3, lineTop + myViewer->myLineHeight / 2), RGB(224, 224, 240));
  EXPECT_EQ(at(myViewer->myViewportWidth - 3, lineTop - 2), GetSysColor(COLOR_WINDOW));
  DeleteObject(shot);
}

// This test also runs at twice the scale (QT_SCALE_FACTOR=2, its own entry of the suite):
// a finding far into a line is boxed on the characters the font draws there, by pixels, at
// the start of the line and scrolled sideways.
TEST_F(EdsViewerTest, AFindingAtColumn70IsBoxedOnItsCharactersByPixels) {
  std::string line = "Description=";
  while (line.size() < 69) line += "mi";
  line.resize(69);
  // The finding at column 70 covers "Wrong"; the tab after it ends the box.
  line += " Wrong\tzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
  Load("[FileInfo]\r\n" + line + "\r\n");
  myViewer->Document()->myMessages.Clear();  // this finding alone
  int32_t message = AddFinding(12 + 70, EDS_SEVERITY_ERROR);
  ASSERT_GE(message, 0);
  // A window wide enough for the finding, too narrow for the whole line.
  SetWindowPos(myFrame, nullptr, 0, 0, 760, 300, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  GOW_Dialog::FitToParent(nullptr);
  myViewer->myRightAnchor = GOW_Anchor{&myDialog->myWidth, -200};
  myViewer->UpdatePosition();
  for (int scroll : {0, 100}) {
    SCOPED_TRACE(scroll);
    myViewer->ScrollTo(GOW_SCROLL_HORIZONTAL, scroll);
    ASSERT_EQ(myViewer->myScrollX, scroll);
    InvalidateRect(myViewer->myWindow, nullptr, TRUE);
    PumpMessagesThenPending();
    HBITMAP shot = PLT_TestCaptureWindow(myViewer->myWindow);
    ASSERT_NE(shot, nullptr);
    DIBSECTION dib;
    ASSERT_EQ(GetObject(shot, sizeof(DIBSECTION), &dib), int(sizeof(DIBSECTION)));
    RECT client;
    GetClientRect(myViewer->myWindow, &client);
    const int scale = dib.dsBm.bmWidth / client.right;  // device pixels per pixel
    ASSERT_GE(scale, 1);
    auto at = [&](int x, int y) {
      const uint8_t* p = static_cast<const uint8_t*>(dib.dsBm.bmBits) + size_t(y) * size_t(dib.dsBm.bmWidthBytes) +
                         size_t(x) * 4;
      return RGB(p[2], p[1], p[0]);
    };
    auto red = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80; };
    auto ink = [](COLORREF c) { return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110; };
    // The band of the line (line 1), in device pixels.
    const int top = (EdsViewer::kTopMargin + myViewer->myLineHeight - myViewer->myScrollY) * scale;
    const int bottom = top + myViewer->myLineHeight * scale;
    const int width = myViewer->myViewportWidth * scale;
    int boxLeft = -1, boxRight = -1;
    for (int x = 0; x < width; ++x)
      if (red(at(x, top + 1))) {
        if (boxLeft < 0) boxLeft = x;
        boxRight = x;
      }
    ASSERT_GE(boxLeft, 0) << "no box";
    std::vector<bool> inked(size_t(width), false);
    for (int x = 0; x < width; ++x)
      for (int y = top; y < bottom && !inked[size_t(x)]; ++y) inked[size_t(x)] = ink(at(x, y));
    auto anyInk = [&](int from, int to) {  // [from, to)
      bool any = false;
      for (int x = std::max(0, from); x < std::min(width, to); ++x) any = any || inked[size_t(x)];
      return any;
    };
    // The blank before "Wrong" and the tab after it are ink-free; "Wrong" starts within the
    // box's first character and reaches into its last; the text before it lies further left.
    // The box's edges are whole pixels, the glyphs' may be fractions: one pixel of slack.
    const int advance = myViewer->myCharWidth * scale;
    EXPECT_FALSE(anyInk(boxLeft - 3 * scale, boxLeft - scale)) << boxLeft;
    EXPECT_TRUE(anyInk(boxLeft, boxLeft + advance)) << boxLeft;
    EXPECT_TRUE(anyInk(boxRight + 1 - advance, boxRight + 1)) << boxRight;
    EXPECT_FALSE(anyInk(boxRight + 1 + scale, boxRight + 1 + 3 * scale)) << boxRight;
    EXPECT_TRUE(anyInk(0, boxLeft - advance));
    DeleteObject(shot);
  }
}
