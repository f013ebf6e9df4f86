// CSV tables: quoting, row ends, field lookup and the parse failures.
#include "core/DYX_Csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/DYX_Error.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }

  static bool Parse(DYX_CsvFile* csv, const std::string& bytes, char separator = ';') {
    return csv->ParseBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), separator);
  }
  // Every row's fields, read through Cell until it gives null.
  static Rows RowsOf(const DYX_CsvFile& csv) {
    DYX_QuietScope quiet;  // stepping past a row's end is how the row's end is found
    Rows rows;
    for (int32_t r = 0; r < csv.myRowCount; ++r) {
      rows.emplace_back();
      for (int32_t c = 0; const char* cell = csv.Cell(r, c); ++c) rows.back().push_back(cell);
    }
    return rows;
  }
};

TEST_F(CsvTest, ParsesQuotesAndRowEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    Rows rows;
  };
  const Case kCases[] = {
      {"quoted separator and doubled quote", "a;\"b;c\";\"d\"\"e\"", {{"a", "b;c", "d\"e"}}},
      {"two quotes are one quote character", "a;\"\"", {{"a", "\""}}},
      {"CR LF rows, final row end", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"CR and LF rows", "a\rb\nc", {{"a"}, {"b"}, {"c"}}},
      {"row ends inside quotes", "\"x\r\ny\";z", {{"x\r\ny", "z"}}},
      {"empty fields", "a;;b;", {{"a", "", "b", ""}}},
      {"empty row", "a\n\nb", {{"a"}, {""}, {"b"}}},
      {"rows of different lengths", "1;2;3\n4", {{"1", "2", "3"}, {"4"}}},
      {"empty data", "", {{""}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_CsvFile csv;
    ASSERT_TRUE(Parse(&csv, c.bytes));
    EXPECT_EQ(RowsOf(csv), c.rows);
    EXPECT_EQ(csv.myRowCount, int32_t(c.rows.size()));
    EXPECT_EQ(csv.myColumnCount, int32_t(c.rows[0].size()));
  }
}

TEST_F(CsvTest, RefusesMisplacedQuotesAndZeroBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t error;
  };
  const Case kCases[] = {
      {"quote inside a field", "a;x\"y", RIV_LOC_ERR_CSV_MISPLACED_QUOTE},
      {"text behind a closing quote", "\"a\"b;c", RIV_LOC_ERR_CSV_MISPLACED_QUOTE},
      {"zero byte", std::string("a;b\0c", 5), RIV_LOC_ERR_INCORRECT_STRING},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    DYX_CsvFile csv;
    EXPECT_FALSE(Parse(&csv, c.bytes));
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

TEST_F(CsvTest, CellOutsideTheTableGivesNull) {
  DYX_CsvFile csv;
  ASSERT_TRUE(Parse(&csv, "a;b\nc\n"));
  ASSERT_EQ(csv.myRowCount, 2);
  EXPECT_STREQ(csv.Cell(1, 0), "c");

  struct Case {
    int32_t row;
    int32_t column;
  };
  const Case kCases[] = {{2, 0}, {-1, 0}, {1, 1}, {0, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    DYX_SetLastError(0);
    EXPECT_EQ(csv.Cell(c.row, c.column), nullptr);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CSV_INVALID_INDEX);
  }
}

TEST_F(CsvTest, ReparsingDropsTheOldContents) {
  DYX_CsvFile csv;
  ASSERT_TRUE(Parse(&csv, "1\t2\t3\n4\t5\t6\n7\t8\t9", '\t'));
  EXPECT_EQ(RowsOf(csv), (Rows{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
  ASSERT_TRUE(Parse(&csv, "x;y", ';'));
  EXPECT_EQ(RowsOf(csv), (Rows{{"x", "y"}}));
}

TEST_F(CsvTest, LoadsAFile) {
  char pattern[] = "/tmp/zek_csv_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  {
    std::ofstream out(folder + "/Vendor_ID.csv", std::ios::binary);
    out << "Id;Name\r\n0x1;\"Acme; Inc.\"\r\n";
  }
  DYX_CsvFile csv;
  ASSERT_TRUE(csv.LoadA((folder + "/Vendor_ID.csv").c_str(), ';'));
  EXPECT_EQ(RowsOf(csv), (Rows{{"Id", "Name"}, {"0x1", "Acme; Inc."}}));

  DYX_CsvFile missing;
  EXPECT_FALSE(missing.LoadA((folder + "/none.csv").c_str(), ';'));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  std::filesystem::remove_all(folder);
}

}  // namespace
