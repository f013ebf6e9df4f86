// The import view's message list: one row per finding with its line, severity and text,
// runs on consecutive bytes collapsed, error rows in red, and the three column orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "gui/GOW_TextList.h"
#include "tests/gui/GuiTestProbe.h"
#include "tests/views/TestTexts.h"
#include "views/EdsMessageRows.h"

namespace {

// The code's number and its detail, so that a row names which finding it came from.
const char16_t* TestErrorText(uint32_t code, const char16_t* detail, void* data) {
  auto* buffer = static_cast<std::u16string*>(data);
  *buffer = u"E" + DYX_FromUtf8(std::to_string(code).c_str());
  if (detail) *buffer += u" (" + std::u16string(detail) + u")";
  return buffer->c_str();
}

class EdsMessageRowsTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    ASSERT_TRUE(DYX_Localization::Create());
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(ZEK_SOURCE_DIR "/data/Languages/English.loc"));
    PointTextHandlesAtTables();
    myList = GOW_TextList::Create(myDialog, 3, 380, 260, 0);
    ASSERT_NE(myList, nullptr);
    SetEdsMessageCompares(myList);
    // Five lines of ten bytes each; nothing is checked, the findings are added by hand.
    std::string text = "line 0...\nline 1...\nline 2...\nline 3...\nline 4...\n";
    myDocument = EdsDocument::LoadFromText(u"rows.eds", text.data(), uint32_t(text.size()), nullptr, false, true,
                                           0, nullptr);
    ASSERT_NE(myDocument, nullptr);
    myDocument->myMessages.Clear();
  }
  void TearDown() override {
    delete myDocument;
    FreeTestTexts();
    GuiFixture::TearDown();
  }
  void Add(uint32_t offset, uint32_t code, uint32_t severity, const char* narrow = nullptr) {
    if (narrow)
      ASSERT_TRUE(myDocument->AddMessageNarrow(myDocument->Text() + offset, code, narrow, severity));
    else
      ASSERT_TRUE(myDocument->AddMessage(myDocument->Text() + offset, code, nullptr, severity));
  }
  std::vector<std::u16string> Column(int column) const {
    std::vector<std::u16string> cells;
    for (int row = 0; row < myList->GetRowCount(); ++row) cells.emplace_back(myList->CellText(row, column));
    return cells;
  }

  GOW_TextList* myList = nullptr;
  EdsDocument* myDocument = nullptr;
  std::u16string myTextBuffer;
};

}  // namespace

TEST_F(EdsMessageRowsTest, ARunOfOneFindingOnConsecutiveBytesIsOneRow) {
  for (uint32_t offset = 10; offset < 50; ++offset) Add(offset, EDS_MSG_INVALID_ENTRY, EDS_SEVERITY_ERROR);
  Add(2, EDS_MSG_INVALID_VALUE, EDS_SEVERITY_WARNING);
  Add(3, EDS_MSG_INVALID_VALUE, EDS_SEVERITY_WARNING);  // consecutive: collapsed
  Add(5, EDS_MSG_INVALID_VALUE, EDS_SEVERITY_WARNING);  // a gap: a row of its own
  Add(6, EDS_MSG_LINE_TOO_LONG, EDS_SEVERITY_WARNING);  // another code: a row of its own
  ASSERT_TRUE(ShowEdsMessages(myList, myDocument, TestErrorText, &myTextBuffer));
  // The list starts sorted by line, then text.
  EXPECT_EQ(myList->mySortColumn, EDS_MESSAGE_COLUMN_LINE);
  EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_LINE), (std::vector<std::u16string>{u"1", u"1", u"1", u"2"}));
  EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_INFO), (std::vector<std::u16string>{u"E15", u"E43", u"E43", u"E19"}));
  EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_SEVERITY),
            (std::vector<std::u16string>{u"Warning", u"Warning", u"Warning", u"Error"}));
  // Only the error row is red.
  EXPECT_EQ(myList->myRows[3][EDS_MESSAGE_COLUMN_INFO].myColour, kEdsErrorRowColour);
  EXPECT_NE(myList->myRows[0][EDS_MESSAGE_COLUMN_INFO].myColour, kEdsErrorRowColour);

  // No document empties the list.
  ASSERT_TRUE(ShowEdsMessages(myList, nullptr, TestErrorText, &myTextBuffer));
  EXPECT_EQ(myList->GetRowCount(), 0);
}

TEST_F(EdsMessageRowsTest, ArgumentsFollowTheTextAndAnOverlongTextAddsNoRow) {
  Add(0, EDS_MSG_KEYNAME_UNKNOWN, EDS_SEVERITY_INFORMATION, "Vend\xF6rName");
  ASSERT_TRUE(myDocument->AddMessage(myDocument->Text() + 12, EDS_MSG_INVALID_VALUE,
                                     myDocument->AddText(u"0x1A00"), EDS_SEVERITY_WARNING));
  ASSERT_TRUE(ShowEdsMessages(myList, myDocument, TestErrorText, &myTextBuffer));
  EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_INFO),
            (std::vector<std::u16string>{u"E39 (Vend\u00F6rName)", u"E43 (0x1A00)"}));
  EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_SEVERITY), (std::vector<std::u16string>{u"Information", u"Warning"}));

  std::u16string longText(600, u'x');
  DYX_SetLastError(0);
  EXPECT_FALSE(AddEdsMessageRow(myList, EDS_SEVERITY_ERROR, 7, u"%ls", longText.c_str()));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_BUFFER_TOO_SMALL));
  EXPECT_EQ(myList->GetRowCount(), 2);
}

TEST_F(EdsMessageRowsTest, EachColumnSortsByItsKeyThenTheOthersAndAShownListStaysSorted) {
  ASSERT_TRUE(AddEdsMessageRow(myList, EDS_SEVERITY_ERROR, 12, u"beta"));
  ASSERT_TRUE(AddEdsMessageRow(myList, EDS_SEVERITY_INFORMATION, 120, u"alpha"));
  ASSERT_TRUE(AddEdsMessageRow(myList, EDS_SEVERITY_WARNING, 9, u"gamma"));
  ASSERT_TRUE(AddEdsMessageRow(myList, EDS_SEVERITY_ERROR, 12, u"alpha"));
  ASSERT_TRUE(AddEdsMessageRow(myList, EDS_SEVERITY_INFORMATION, 3, u"delta"));
  struct Case {
    int column;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> infos;
  };
  const Case cases[] = {
      // Lines as numbers (9 before 12 before 120), equal lines by text.
      {EDS_MESSAGE_COLUMN_LINE, {u"3", u"9", u"12", u"12", u"120"}, {u"delta", u"gamma", u"alpha", u"beta", u"alpha"}},
      // Information first, errors last; within one severity by line.
      {EDS_MESSAGE_COLUMN_SEVERITY, {u"3", u"120", u"9", u"12", u"12"}, {u"delta", u"alpha", u"gamma", u"alpha", u"beta"}},
      // Texts in code-unit order, equal texts by line.
      {EDS_MESSAGE_COLUMN_INFO, {u"12", u"120", u"12", u"3", u"9"}, {u"alpha", u"alpha", u"beta", u"delta", u"gamma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    myList->mySortColumn = c.column;
    myList->mySortAscending = 1;
    myList->SortRows(c.column, true);
    EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_LINE), c.lines);
    EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_INFO), c.infos);
  }

  // A list sorted by severity shows the next description's findings in that order.
  myList->mySortColumn = EDS_MESSAGE_COLUMN_SEVERITY;
  Add(0, EDS_MSG_INVALID_ENTRY, EDS_SEVERITY_ERROR);
  Add(20, EDS_MSG_INVALID_VALUE, EDS_SEVERITY_INFORMATION);
  Add(30, EDS_MSG_LINE_TOO_LONG, EDS_SEVERITY_WARNING);
  ASSERT_TRUE(ShowEdsMessages(myList, myDocument, TestErrorText, &myTextBuffer));
  EXPECT_EQ(Column(EDS_MESSAGE_COLUMN_INFO), (std::vector<std::u16string>{u"E43", u"E15", u"E19"}));
}
