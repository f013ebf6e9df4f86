// The row a key or the program scrolls to is in view whole, also when bringing it into view
// widens a column that fits its text and the horizontal scroll bar that then appears takes
// room from the rows: the Line Listener's frame list after End and after Page Down, and a
// text list that measures its rows as they come into view. Also run at twice the scale.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Localization.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_VirtualTextList.h"
#include "platform/PLT_Window.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/TestTexts.h"
#include "views/LineListenerView.h"

namespace {

constexpr uint32_t kRecords = 60;
// The last rows decode to texts far wider than the list: the content column grows when
// they come into view, and the horizontal bar appears only then.
constexpr uint32_t kFirstLongRecord = kRecords - 4;

void RowTexts(uint32_t record, GOW_VirtualRow* row, void* data) {
  auto* texts = static_cast<std::u16string*>(data);
  texts[0] = std::u16string(u"row ") + char16_t(u'0' + record / 10) + char16_t(u'0' + record % 10);
  texts[1] = record >= kFirstLongRecord ? std::u16string(160, u'W') : u"short";
  row->myTexts[0] = texts[0].c_str();
  row->myTexts[8] = texts[1].c_str();
}

uint64_t RowKey(uint32_t record, int, void*) { return record; }

}  // namespace

class ScrolledListEndTest : public testing::Test {
 public:  // the cases of the table below name the fixture's makers
  void SetUp() override {
    ASSERT_TRUE(LoadEnglishTexts(ZEK_SOURCE_DIR));
    ASSERT_TRUE(GOW_System::Initialize());
    // Wide enough for the short rows of every column, too narrow for the long ones.
    myFrame = MakeTestFrame(u"Lists", 1000, 400);
    myDialog = new GOW_Dialog();
    ASSERT_TRUE(myDialog->InitWindow(myFrame));
    myDialog->Show();
    PumpMessages();
  }
  void TearDown() override {
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    PumpMessages();
    FreeTestTexts();
  }
  void Tick() {
    PumpMessages();
    GOW_System::ProcessInput();
    PumpMessages();
  }
  void Key(HWND window, int vk) {
    SetFocus(window);
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
    Tick();
  }
  // The row lies whole in the rows the list shows (its scroll position and viewport, in
  // content coordinates), and the viewport is the room the window has below the header and
  // above a shown scroll bar.
  static void ExpectWholeInView(GOW_ListBase* list, int row) {
    int top = 0, height = 0;
    list->GetRowExtent(row, &top, &height);
    RECT client{};
    GetClientRect(list->myWindow, &client);
    SCOPED_TRACE("row " + std::to_string(row) + " at " + std::to_string(top) + ", " + std::to_string(height) +
                 " high; shown from " + std::to_string(list->myScrollY) + ", " + std::to_string(list->myViewportHeight) +
                 " high");
    EXPECT_GE(top, list->myScrollY);
    EXPECT_LE(top + height, list->myScrollY + list->myViewportHeight);
    EXPECT_EQ(list->myHeaderHeight + list->myViewportHeight, int(client.bottom));
  }

  // The Line Listener's frame list over the records.
  GOW_ListBase* FrameList() {
    GOW_VirtualTextList* frames = LoggingView::CreateFrameList(myDialog);
    if (!frames) return nullptr;
    frames->SetSource(RowTexts, RowKey, myTexts);
    return frames->SetRecordCount(kRecords) ? frames : nullptr;
  }
  // A text list that measures its rows' texts only as they come into view, as the import
  // view's findings do: a line number and a text that fits its column.
  GOW_ListBase* FindingsList() {
    GOW_TextList* findings =
        GOW_TextList::Create(myDialog, 2, myDialog->myWidth, myDialog->myHeight, GOW_STYLE_CLIENT_EDGE);
    if (!findings) return nullptr;
    findings->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    findings->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    findings->SetEagerFitRows(10);
    for (int column : {0, 1}) {
      GOW_ListColumnSpec spec;
      spec.myTitle = column ? u"Text" : u"Line";
      spec.myWidthMode = column ? GOW_WIDTH_AUTO_FIT : GOW_WIDTH_PIXELS;
      spec.myWidth = 60;
      if (!findings->SetColumn(spec, column)) return nullptr;
    }
    for (uint32_t i = 0; i < kRecords; ++i) {
      GOW_TextListRow added;
      const std::u16string text = i >= kFirstLongRecord ? std::u16string(160, u'W') : u"short";
      if (!findings->AddRow(&added, 0) || !findings->SetCellText(added, 0, u"1") ||
          !findings->SetCellText(added, 1, text.c_str()))
        return nullptr;
    }
    findings->UpdatePosition();
    return findings;
  }

  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
  std::u16string myTexts[2];
};

TEST_F(ScrolledListEndTest, TheRowAKeyOrTheProgramScrollsToIsInViewWholeWhenTheBarAppears) {
  struct Case {
    const char* what;
    GOW_ListBase* (ScrolledListEndTest::*make)();
    int key;  // pressed until the last row is selected
  };
  const Case kCases[] = {
      {"Line Listener: End", &ScrolledListEndTest::FrameList, VK_END},
      {"Line Listener: Page Down", &ScrolledListEndTest::FrameList, VK_NEXT},
      {"a text list that measures the rows it shows (the import view's findings): End",
       &ScrolledListEndTest::FindingsList, VK_END},
  };
  const int last = int(kRecords) - 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GOW_ListBase* list = (this->*c.make)();
    ASSERT_NE(list, nullptr);
    Tick();
    ASSERT_FALSE(list->myHBarShown) << "the short rows fit";
    list->SetSelection(true, 0, false);
    for (int presses = 0; list->mySelectedRow < last && presses < int(kRecords); ++presses) Key(list->myWindow, c.key);
    ASSERT_EQ(list->mySelectedRow, last);
    ExpectWholeInView(list, last);
    GOW_DeleteChildren(myDialog->myChildren);
    Tick();
  }
}
