// The application's error table and the SDO abort map: every CiA 301 abort code maps to its
// code and text, the rows and gaps of the table, its texts in the shipped English table,
// and texts that follow a language change.
#include "canopen/ApplicationErrorTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "app/RIV_ApplicationDataManager.h"
#include "app/RIV_ErrorTable.h"
#include "app/RIV_FrameworkErrorTable.h"
#include "app/RIV_LocString.h"
#include "canopen/SdoAbortCode.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"

namespace {

// Maps each abort code in the list and compares the result, then checks the size of the map
// itself. The 31 mapped codes take the application codes 701 to 731 in sequence, and everything
// else falls to 732.
TEST(SdoAbortCode, EveryAbortCodeMapsToItsApplicationCode) {
  struct Case {
    uint32_t abort;
    uint32_t code;
  };
  // The last line of cases probes the edges of the map: 0x06090033 lies just past 0x06090032 in
  // the gap before 0x06090036, and 0x05040006 just past the last 0x0504 code. 711 is an
  // application code, not an abort code, so it must not map to itself.
  const Case kCases[] = {
      {0x05030000, 701}, {0x05040000, 702}, {0x05040001, 703}, {0x05040002, 704}, {0x05040003, 705},
      {0x05040004, 706}, {0x05040005, 707}, {0x06010000, 708}, {0x06010001, 709}, {0x06010002, 710},
      {0x06020000, 711}, {0x06040041, 712}, {0x06040042, 713}, {0x06040043, 714}, {0x06040047, 715},
      {0x06060000, 716}, {0x06070010, 717}, {0x06070012, 718}, {0x06070013, 719}, {0x06090011, 720},
      {0x06090030, 721}, {0x06090031, 722}, {0x06090032, 723}, {0x06090036, 724}, {0x060A0023, 725},
      {0x08000000, 726}, {0x08000020, 727}, {0x08000021, 728}, {0x08000022, 729}, {0x08000023, 730},
      {0x08000024, 731},
      // Outside the map: the unknown abort code.
      {0, 732}, {0x06090033, 732}, {0x06040044, 732}, {0x05040006, 732}, {0xFFFFFFFF, 732}, {711, 732},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.abort);
    EXPECT_EQ(SdoAbortCodeToError(c.abort), c.code);
  }
  // 701 to 731 makes 31 rows. A row added to the map without a case above fails here.
  int32_t count = 0;
  SdoAbortCodeRows(&count);
  EXPECT_EQ(count, 31);
}

// Fetches the application's table before each test. The language tables are global, so a test
// loads what it needs through LoadTables and TearDown drops them again.
class ApplicationErrorTable : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    // A fatal failure in SetUp skips the test body, so the tests can use myTable without checking
    // it.
    ASSERT_TRUE(GetApplicationErrorTable(&myTable, &myCount));
  }
  void TearDown() override {
    DYX_Localization::Destroy();
    DYX_QuietScope quiet;
    RIV_LocString::RefreshAll();
    // The folder name stays empty unless WriteTable ran, so nothing is removed for tests that
    // wrote no file.
    if (!myFolder.empty()) std::filesystem::remove_all(myFolder);
  }
  // Makes the tables and loads the given .loc files in order.
  void LoadTables(std::initializer_list<std::string> files) {
    if (!DYX_GlobalLocalization) {
      ASSERT_TRUE(DYX_Localization::Create());
    }
    // Earlier tables go first, so the files passed in are the whole set in force after the call.
    DYX_GlobalLocalization->UnloadAll();
    for (const std::string& file : files) {
      ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(file.c_str())) << file;
    }
    // Rows already fetched show the texts of the new tables only once their strings are refreshed.
    RIV_LocString::RefreshAll();
  }
  // The first call makes a temporary folder, and later calls of the same test add their files to
  // it.
  std::string WriteTable(const char* name, const std::string& bytes) {
    if (myFolder.empty()) {
      // mkdtemp replaces the X's in place, so this has to be a writable array; afterwards it holds
      // the real folder name.
      char pattern[] = "/tmp/zek_apperr_XXXXXX";
      EXPECT_NE(mkdtemp(pattern), nullptr);
      myFolder = pattern;
    }
    std::string path = myFolder + "/" + name;
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // caller loads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Gives a pointer into the table, or null for a code without a row.
  const RIV_ErrorTableEntry* Row(uint32_t code) const { return RIV_FindErrorEntry(myTable, myCount, code); }

  const RIV_ErrorTableEntry* myTable = nullptr;
  int32_t myCount = 0;
  std::string myFolder;
};

const std::string kEnglish = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";

TEST_F(ApplicationErrorTable, RowsAscendWithTheGapsThatHaveNoText) {
  // 1, 2, 4, 6..12, 15..92, 103..105, 107..112, 697..699, 701..733.
  EXPECT_EQ(myCount, 2 + 1 + 7 + 78 + 3 + 6 + 3 + 33);
  // Strictly ascending, so a duplicate code fails as well. The count above comes to 133.
  for (int32_t i = 1; i < myCount; ++i) EXPECT_LT(myTable[i - 1].myCode, myTable[i].myCode);
  // Mostly the codes right beside the ranges, such as 5 and 13 around 6..12, so a range that grows
  // by one at either end is caught.
  const uint32_t kWithoutRow[] = {0, 3, 5, 13, 14, 93, 97, 102, 106, 113, 600, 696, 700, 734, 0x80000004};
  for (uint32_t code : kWithoutRow) EXPECT_EQ(Row(code), nullptr) << code;

  struct Case {
    uint32_t code;
    const char* key;
  };
  // Samples, largely the ends of the ranges. They compare keys rather than texts, so no language
  // table has to be loaded.
  const Case kCases[] = {
      {1, "LOC_ERROR_WIN_INIT"},
      {2, "LOC_ERROR_INVALID_HARDWARE_RESPONSE"},
      {4, "LOC_ERROR_TOO_MANY_NODES"},
      {6, "LOC_ERROR_EDS_ALREADY_IN_REPOSITORY"},
      {7, "LOC_ERROR_INVALID_CONFIG"},
      {11, "LOC_ERROR_NO_WRITE_ACCESS"},
      {12, "LOC_ERROR_EDS_NOT_A_VALID_EDS_FILE"},
      {15, "LOC_ERROR_EDS_LINE_TOO_LONG"},
      {92, "LOC_ERROR_EDS_BIT_EXTENDED_SUBINDICES_NOT_SUPPORTED"},
      {103, "LOC_ERROR_QMOD_NO_DATA_AVAIL"},
      {107, "LOC_ERROR_QMOD_FILE_SYSTEM_ERROR"},
      {112, "LOC_ERROR_QMOD_INVALID_CONFIGURATION_IN_MODULE"},
      {697, "LOC_ERROR_QMOD_SDO_HANDLER_BUSY"},
      {699, "LOC_ERROR_QMOD_COP_STACK_TIMEOUT"},
      {701, "LOC_ERROR_COP_TOGGLE_BIT_NOT_ALTERED"},
      {711, "LOC_ERROR_COP_OBJECT_DOESNT_EXIST"},
      {717, "LOC_ERROR_COP_DATA_MISMATCH"},
      {731, "LOC_ERROR_COP_NO_DATA_AVAILABLE"},
      {732, "LOC_ERROR_COP_UNKNOWN_ABORT_CODE"},
      {733, "LOC_ERROR_RESET_NETWORK_SCAN_IN_PROGRESS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const RIV_ErrorTableEntry* row = Row(c.code);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->myText.Key(), c.key);
  }

  // A second call must hand out the same array, so row pointers kept from an earlier call still
  // belong to the current table.
  const RIV_ErrorTableEntry* again = nullptr;
  int32_t countAgain = 0;
  GetApplicationErrorTable(&again, &countAgain);
  EXPECT_EQ(again, myTable);
}

TEST_F(ApplicationErrorTable, EveryRowOfBothTablesHasAnEnglishText) {
  LoadTables({kEnglish});
  const RIV_ErrorTableEntry* framework = nullptr;
  int32_t frameworkCount = 0;
  GetFrameworkErrorTable(&framework, &frameworkCount);
  for (const auto& [table, count] : {std::pair{myTable, myCount}, std::pair{framework, frameworkCount}}) {
    for (int32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(table[i].myText.Key());
      EXPECT_NE(std::u16string(table[i].myText.Text()), u"");
      // Looking up the key shows that the shipped file really has an entry for it, which a
      // non-empty text alone would not tell.
      const DYX_LocEntry* entry = DYX_GlobalLocalization->FindEntry(table[i].myText.Key());
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->myPlaceholderCount, 0u) << "an error text takes no arguments";
    }
  }
}

TEST_F(ApplicationErrorTable, RowsFollowALanguageChangeWithoutRebuilding) {
  std::string english = WriteTable("en.loc", "LOC_ERROR_COP_OBJECT_DOESNT_EXIST\tObject does not exist.\n");
  std::string german = WriteTable("de.loc", "LOC_ERROR_COP_OBJECT_DOESNT_EXIST\tObjekt existiert nicht.\n");
  LoadTables({english});
  // 0x06020000 maps to 711, the row whose key both files define.
  const RIV_ErrorTableEntry* row = Row(SdoAbortCodeToError(0x06020000));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row->myText.Text()), u"Object does not exist.");
  // Both files hold the key and the German one, loaded last, wins. The row is deliberately not
  // fetched again: the old pointer must show the new text.
  LoadTables({english, german});
  EXPECT_EQ(std::u16string(row->myText.Text()), u"Objekt existiert nicht.");
}

// The application side with the real tables: what the user reads for an SDO abort and a
// module error.
class TableApplication : public RIV_ApplicationDataManager {
 public:
  void UpdateWindowsEnabled() override {}
  bool RegisterConfigTypes(DYX_ReflectionClassType*, DYX_ReflectionClassType*) override { return true; }
  bool AfterConfigChanged(bool) override { return true; }
  void ShowMessageBox(const char16_t*, RIV_View*, int32_t) override {}
  // The one override with real work: it hands the base class the table under test, while the
  // others are inert.
  bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) override {
    return GetApplicationErrorTable(table, count);
  }
  void CancelOperation(int32_t) override {}
};

TEST_F(ApplicationErrorTable, AnAbortShowsItsTextWithTheAbortCodeAsDetail) {
  LoadTables({kEnglish});
  TableApplication application;
  ASSERT_TRUE(application.LoadErrorTables());
  std::u16string unknown = DYX_GetText("RIV_LOC_ERR_UNKNOWN");

  // The code picks the row and the second argument is the detail. Asked for code 0, GetErrorText
  // reports this last error, with the detail in brackets after the text.
  DYX_SetLastError(SdoAbortCodeToError(0x06020000), u"06020000");
  EXPECT_EQ(std::u16string(application.GetErrorText(0, nullptr)),
            std::u16string(Row(711)->myText.Text()) + u" (06020000)");
  // An abort code outside the map gets the text of 732, but the detail still tells the user which
  // code arrived.
  DYX_SetLastError(SdoAbortCodeToError(0x12345678), u"12345678");
  EXPECT_EQ(std::u16string(application.GetErrorText(0, nullptr)),
            std::u16string(Row(732)->myText.Text()) + u" (12345678)");
  // Module code 9 becomes 106, which has no text of its own.
  EXPECT_EQ(std::u16string(application.GetErrorText(9 + APP_ERR_MODULE_ERROR_OFFSET, nullptr)), unknown);
  // An EDS finding shows its own text.
  EXPECT_EQ(std::u16string(application.GetErrorText(12, nullptr)), std::u16string(Row(12)->myText.Text()));
}

}  // namespace
