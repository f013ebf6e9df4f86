// Description reference data: the profile databases found in the CiA folder, the vendor
// table, the object display data with its fallbacks and refusals, the number ranges and the
// profile names.
#include "eds/EdsReferenceData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/CiaProfileDatabase.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsStoredCopy.h"
#include "eds/EdsValidation.h"
#include "tests/core/NamedPipe.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Collects the lines the failure reports log.
class RecordingSink : public DYX_LogSink {
 public:
  explicit RecordingSink(std::string* lines) : DYX_LogSink(0), myLines(lines) {}
  void WriteWide(const char16_t* line) override { *myLines += DYX_ToUtf8(line); }
  void WriteAscii(const char* line) override { *myLines += line; }
  std::string* myLines;
};

const std::string kCodbLine = "1000::x:mandatory::VAR:c:UNSIGNED32:c:ro:c::::::::::::\n";

// Runs each test in a program folder of its own and gives the old one back afterwards.
class EdsReferenceDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    mySavedBase = DYX_BaseDirectory;
    ASSERT_FALSE(myFolder.empty());
    fs::create_directory(myFolder + "/CiA");
    ASSERT_TRUE(DYX_SetBaseDirectory(myFolder.c_str()));
  }
  void TearDown() override { DYX_SetBaseDirectory(mySavedBase.c_str()); }

  void Write(const std::string& name, const std::string& text) { WriteFileIn(myFolder, name, text); }
  void WriteBaseDatabases() {
    Write("CiA/v301.codb", kCodbLine);
    Write("CiA/v301mpdo.codb", "# nothing yet\n");
    Write("CiA/v302.codb", "1F80::x:optional::VAR:c:UNSIGNED32:c:rw:c::::::::::::\n");
  }

  TempFolder myTemp{"zek-reference-"};
  const std::string myFolder = myTemp.Path();
  std::string mySavedBase;
};

// ---- Profile databases ----

TEST_F(EdsReferenceDataTest, DeviceProfileFilesNeedAProfileNumberInTheirName) {
  WriteBaseDatabases();
  for (const char* name : {"CiA/v401.codb", "CiA/V450.CODB", "CiA/v499.codb", "CiA/v4ab.codb", "CiA/v500.codb",
                           "CiA/v399.codb", "CiA/v401.codb.bak", "CiA/v4.codb"})
    Write(name, "6000::x:optional::VAR:c:UNSIGNED8:c:ro:c::::::::::::\n");
  fs::create_directory(myFolder + "/CiA/v402.codb");

  EdsReferenceData data;
  ASSERT_TRUE(data.LoadProfileDatabases());
  ASSERT_EQ(data.myProfileDatabases.Count(), 4);
  const CiaProfileDatabase* base = data.myProfileDatabases[0];
  EXPECT_EQ(base->myProfileNumber, 0u);
  EXPECT_NE(base->ObjectEntry(0x1000), nullptr);
  EXPECT_NE(base->ObjectEntry(0x1F80), nullptr);  // all three base files go into the base
  struct Case {
    uint32_t profile;
    uint32_t found;
  };
  const Case kCases[] = {{401, 401}, {450, 450}, {499, 499}, {402, 0}, {0, 0}, {301, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.profile);
    const CiaProfileDatabase* database = data.GetProfileDatabase(c.profile);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->myProfileNumber, c.found);
  }
  const CiaProfileDatabase* profile = data.GetProfileDatabase(401);
  EXPECT_EQ(profile->ObjectEntry(0x1000), base->ObjectEntry(0x1000));  // read over the base
  EXPECT_NE(profile->ObjectEntry(0x6000), nullptr);
}

TEST_F(EdsReferenceDataTest, AMissingBaseFileLeavesNoDatabases) {
  Write("CiA/v301.codb", kCodbLine);
  Write("CiA/v302.codb", kCodbLine);
  Write("CiA/v401.codb", kCodbLine);
  EdsReferenceData data;
  EXPECT_FALSE(data.LoadProfileDatabases());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_EQ(data.myProfileDatabases.Count(), 0);
  DYX_SetLastError(0);
  EXPECT_EQ(data.GetProfileDatabase(401), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
}

// ---- Vendor table ----

TEST_F(EdsReferenceDataTest, VendorTableTakesRowsWithHexadecimalIdsOnly) {
  Write("CiA/Vendor_ID.csv",
        "Vendor ID;Name\r\n1B;Vendor B\r\n0x1C;Prefixed\r\n0;Unassigned\r\n2;Two\r\na;Ten\r\nzz;Junk\r\n"
        ";No id\r\n100000000;Too big\r\n5\r\nFFFFFFFF;Top\r\n");
  EdsReferenceData data;
  ASSERT_TRUE(data.LoadVendorTable());
  struct Case {
    uint32_t id;
    const char* name;  // null = no row
  };
  const Case kCases[] = {{0x1B, "Vendor B"}, {0x1C, nullptr}, {0, nullptr}, {2, "Two"}, {0xA, "Ten"},
                         {5, nullptr},        {0xFFFFFFFF, "Top"}, {0x100000000ull & 0xFFFFFFFF, nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const VendorIdEntry* entry = data.FindVendor(c.id);
    if (!c.name) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->myName, c.name);
  }
  ASSERT_EQ(data.myVendors.Count(), 4);
  for (int32_t i = 1; i < data.myVendors.Count(); ++i)
    EXPECT_LT(data.myVendors[i - 1].myVendorId, data.myVendors[i].myVendorId);
}

TEST_F(EdsReferenceDataTest, MissingVendorFileLeavesAnEmptyTable) {
  EdsReferenceData data;
  EXPECT_FALSE(data.LoadVendorTable());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_EQ(data.FindVendor(2), nullptr);
}

// ---- Object display data ----

TEST_F(EdsReferenceDataTest, ObjectDataLookupFallsBackOnTheFirstSection) {
  Write("ObjectData.txt",
        "// display data\n"
        "\n"
        "[301]\n"
        "1000\t0\t*UNSIGNED32\tHEX\n"
        "  1003\t1..254\tUNSIGNED32\thex\t0x12345678901234567890   // a comment\n"
        "1005\t\tUNSIGNED32\tBIN\n"
        "1400..15FF\t1\tUNSIGNED32\tDEC\t$NODEID+0x200\n"
        "1400..15FF\t2\tUNSIGNED8\n"
        "[401]\n"
        "6000\t1..8\tUNSIGNED8\tbin\n"
        "6200\t0\tREAL32\tWHATEVER\t1.5\n");
  EdsReferenceData data;
  ASSERT_TRUE(data.LoadObjectData());
  ASSERT_EQ(data.myObjectDataSections.Count(), 2);

  struct Case {
    uint32_t index, sub, profile;
    bool found;
    uint32_t type, format;
    uint8_t required;
    const char* defaultValue;
  };
  const Case kCases[] = {
      {0x1000, 0, 301, true, DATATYPE_UNSIGNED32, VALUE_DISPLAY_HEXADECIMAL, 1, ""},
      {0x1003, 7, 301, true, DATATYPE_UNSIGNED32, VALUE_DISPLAY_HEXADECIMAL, 0, "0x1234567890123"},
      {0x1003, 0, 301, false, 0, 0, 0, nullptr},
      {0x1005, 0, 0, true, DATATYPE_UNSIGNED32, VALUE_DISPLAY_BINARY, 0, ""},     // empty sub-range = 0
      {0x1500, 1, 401, true, DATATYPE_UNSIGNED32, VALUE_DISPLAY_DECIMAL, 0, "$NODEID+0x200"},
      {0x1500, 2, 401, true, DATATYPE_UNSIGNED8, VALUE_DISPLAY_AUTOMATIC, 0, ""},
      {0x6000, 3, 401, true, DATATYPE_UNSIGNED8, VALUE_DISPLAY_BINARY, 0, ""},
      {0x6200, 0, 401, true, DATATYPE_REAL32, VALUE_DISPLAY_AUTOMATIC, 0, "1.5"},
      {0x6000, 3, 402, false, 0, 0, 0, nullptr},  // no [402]: only [301] is searched
      {0x6000, 3, 0, false, 0, 0, 0, nullptr},
      {0x1000, 0, 402, true, DATATYPE_UNSIGNED32, VALUE_DISPLAY_HEXADECIMAL, 1, ""},
      {0x1600, 1, 301, false, 0, 0, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << c.sub << std::dec << " profile " << c.profile);
    DYX_SetLastError(0);
    const ObjectDataEntry* entry = data.FindObjectData(c.index, c.sub, c.profile);
    if (!c.found) {
      EXPECT_EQ(entry, nullptr);
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->myDataType, c.type);
    EXPECT_EQ(entry->myDisplayFormat, c.format);
    EXPECT_EQ(entry->myRequiredType, c.required);
    EXPECT_STREQ(entry->myDefaultValue.Text(), c.defaultValue);
  }
}

TEST_F(EdsReferenceDataTest, DamagedObjectDataRowsAreRefusedAndTheRestLoads) {
  struct Case {
    const char* what;
    const char* row;
    uint32_t error;
  };
  const Case kCases[] = {
      {"sub-ranges out of order", "1800..19FF\t1\tUNSIGNED8", RIV_LOC_ERR_ILLEGAL},
      {"index range overlapping the last one", "1900\t3\tUNSIGNED8", RIV_LOC_ERR_ILLEGAL},
      {"index below the last range", "1000\t0\tUNSIGNED8", RIV_LOC_ERR_ILLEGAL},
      {"fewer than three fields", "2000\t0", RIV_LOC_ERR_INTERNAL},
      {"unknown data type", "2000\t0\tUNSIGNED12", RIV_LOC_ERR_INTERNAL},
      {"index range backwards", "2010..2000\t0\tUNSIGNED8", RIV_LOC_ERR_ILLEGAL},
      {"sub-index above 255", "2000\t256\tUNSIGNED8", RIV_LOC_ERR_ILLEGAL},
      {"index with a prefix", "0x2000\t0\tUNSIGNED8", RIV_LOC_ERR_ILLEGAL},
  };
  std::string logged;
  DYX_ErrorLogger = new DYX_Logger;
  DYX_ErrorLogger->AddSink(new RecordingSink(&logged));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Write("ObjectData.txt", std::string("[301]\n1800..19FF\t2\tUNSIGNED32\n") + c.row + "\n3000\t0\tUNSIGNED16\n");
    logged.clear();
    EdsReferenceData data;
    EXPECT_TRUE(data.LoadObjectData());
    char expected[32];
    std::snprintf(expected, sizeof expected, "ERROR: %x\n", c.error);
    EXPECT_EQ(logged, expected);
    ASSERT_EQ(data.myObjectDataSections.Count(), 1);
    const ObjectDataSection* section = data.myObjectDataSections[0];
    ASSERT_EQ(section->myRanges.Count(), 2);
    EXPECT_EQ(section->myRanges[0]->myEntries.Count(), 1);
    EXPECT_NE(data.FindObjectData(0x3000, 0, 301), nullptr);
  }
  delete DYX_ErrorLogger;
  DYX_ErrorLogger = nullptr;
}

TEST_F(EdsReferenceDataTest, ObjectDataSectionsOutOfOrderStopTheReading) {
  struct Case {
    const char* what;
    const char* text;
    int32_t sections;
  };
  const Case kCases[] = {
      {"row before any section", "1000\t0\tUNSIGNED8\n[301]\n1001\t0\tUNSIGNED8\n", 0},
      {"section number not ascending", "[401]\n6000\t0\tUNSIGNED8\n[301]\n1000\t0\tUNSIGNED8\n", 1},
      {"section number repeated", "[301]\n[301]\n", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Write("ObjectData.txt", c.text);
    DYX_SetLastError(0);
    EdsReferenceData data;
    EXPECT_FALSE(data.LoadObjectData());
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
    EXPECT_EQ(data.myObjectDataSections.Count(), c.sections);
  }
}

TEST_F(EdsReferenceDataTest, MissingReferenceFilesLeaveTheDataUsable) {
  EdsReferenceData data;
  data.LoadReferenceData();
  EXPECT_EQ(data.myProfileDatabases.Count(), 0);
  EXPECT_EQ(data.myVendors.Count(), 0);
  EXPECT_EQ(data.myObjectDataSections.Count(), 0);
  EXPECT_NE(data.myNumberLocale, locale_t(0));
  DYX_SetLastError(0);
  EXPECT_EQ(data.FindObjectData(0x1000, 0, 0), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  EXPECT_EQ(data.FindVendor(1), nullptr);
  EXPECT_EQ(data.GetProfileDatabase(0), nullptr);
}

// Every reader of descriptions and their reference data refuses a named pipe at once,
// where opening it would wait for a writer forever (at start-up, for the reference data).
TEST_F(EdsReferenceDataTest, ReadersRefuseANamedPipeWithoutWaiting) {
  struct Case {
    const char* reader;
    const char* name;  // made a named pipe in the program folder
    bool (*refuses)(const std::string& path);
  };
  const Case kCases[] = {
      {"profile database", "CiA/v301.codb",
       [](const std::string&) {
         EdsReferenceData data;
         return !data.LoadProfileDatabases() && data.myProfileDatabases.Count() == 0;
       }},
      {"vendor table", "CiA/Vendor_ID.csv",
       [](const std::string&) {
         EdsReferenceData data;
         return !data.LoadVendorTable() && DYX_GetLastError() == RIV_LOC_ERR_FAILED_TO_OPEN_FILE;
       }},
      {"object data", "ObjectData.txt",
       [](const std::string&) {
         EdsReferenceData data;
         return !data.LoadObjectData() && DYX_GetLastError() == RIV_LOC_ERR_FAILED_TO_OPEN_FILE;
       }},
      {"EDS file", "device.eds",
       [](const std::string& path) {
         EdsCompressedText compressed;
         std::u16string wide = DYX_FromUtf8(path.c_str());
         EdsDocument* document = EdsDocument::LoadFromFile(wide.c_str(), &compressed, false, EDS_CHECK_ALL, ValidateEds);
         delete document;
         return !document && DYX_GetLastError() == RIV_LOC_ERR_FAILED_TO_OPEN_FILE;
       }},
      {"repository copy", "device_12345678.qeds",
       [](const std::string& path) {
         EdsFile* eds = EdsReadStoredCopy(DYX_FromUtf8(path.c_str()).c_str());
         EdsFile::Delete(eds);
         return !eds && DYX_GetLastError() == RIV_LOC_ERR_FAILED_TO_OPEN_FILE;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reader);
    WriteBaseDatabases();
    std::string path = myFolder + "/" + c.name;
    ASSERT_TRUE(namedpipe::Make(path));
    bool refused = false;  // decided on the reader's thread, which has its own last error
    EXPECT_FALSE(namedpipe::WaitedOnPipe(path, [&] { refused = c.refuses(path); })) << "waited for a writer";
    EXPECT_TRUE(refused);
    fs::remove(path);
  }
}

TEST_F(EdsReferenceDataTest, ShippedReferenceFilesLoad) {
  ASSERT_TRUE(DYX_SetBaseDirectory((std::string(ZEK_SOURCE_DIR) + "/data").c_str()));
  EdsReferenceData data;
  data.LoadReferenceData();
  ASSERT_GE(data.myProfileDatabases.Count(), 3);  // the base, 401, 402
  const CiaProfileDatabase* base = data.GetProfileDatabase(0);
  const CiaProfileEntry* deviceType = CiaProfileDatabase::GetEntry(0x1000, -1, base);
  ASSERT_NE(deviceType, nullptr);
  EXPECT_STREQ(deviceType->myFields[CIA_FIELD_MANDATORY], "mandatory");
  EXPECT_EQ(deviceType->myDataType, uint32_t(DATATYPE_UNSIGNED32));
  EXPECT_EQ(data.GetProfileDatabase(401)->myProfileNumber, 401u);
  EXPECT_EQ(data.GetProfileDatabase(402)->myProfileNumber, 402u);
  EXPECT_GT(data.myVendors.Count(), 0);
  const ObjectDataEntry* entry = data.FindObjectData(0x1000, 0, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->myDataType, uint32_t(DATATYPE_UNSIGNED32));
}

// ---- Number ranges ----

TEST(ParseNumberRange, HexadecimalAndDecimalRanges) {
  struct Case {
    const char* text;
    bool decimal;
    bool ok;
    uint32_t low, high;
  };
  const Case kCases[] = {
      {"1A00", false, true, 0x1A00, 0x1A00},  {"1800..19ff", false, true, 0x1800, 0x19FF},
      {"1800.19FF", false, true, 0x1800, 0x19FF}, {"1800....19FF", false, true, 0x1800, 0x19FF},
      {"FFFF", false, true, 0xFFFF, 0xFFFF},  {"10000", false, false, 0, 0},
      {"", false, false, 0, 0},                {"", true, true, 0, 0},
      {"1..254", true, true, 1, 254},          {"255", true, true, 255, 255},
      {"256", true, false, 0, 0},              {"1A", true, false, 0, 0},
      {"5..3", true, false, 0, 0},             {"3..3", true, true, 3, 3},
      {"1..", true, false, 0, 0},              {"..1", true, false, 0, 0},
      {"1..2x", true, false, 0, 0},            {" 1", true, false, 0, 0},
      {"99999999999999999999", true, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" decimal " << c.decimal);
    DYX_SetLastError(0);
    uint32_t low = 77, high = 77;
    EXPECT_EQ(ParseNumberRange(c.text, c.decimal, &low, &high), c.ok);
    if (c.ok) {
      EXPECT_EQ(low, c.low);
      EXPECT_EQ(high, c.high);
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
    }
  }
}

// ---- Profile names ----

TEST_F(EdsReferenceDataTest, ProfileNamesComeFromTheLanguageTables) {
  Write("names.loc", "LOC_CIA_PROFILE_402\tDrives and motion control\nLOC_CIA_PROFILE_401\tGeneric I/O modules\n");
  bool created = false;
  if (!DYX_GlobalLocalization) created = DYX_Localization::Create();
  ASSERT_NE(DYX_GlobalLocalization, nullptr);
  std::string table = myFolder + "/names.loc";
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));

  EXPECT_EQ(GetCiaProfileName(403), nullptr);
  EXPECT_EQ(GetCiaProfileName(301), nullptr);
  ASSERT_NE(GetCiaProfileName(402), nullptr);
  EXPECT_EQ(DYX_ToUtf8(GetCiaProfileName(402)), "Drives and motion control");
  EXPECT_EQ(DYX_ToUtf8(GetCiaProfileName(401)), "Generic I/O modules");
  const uint32_t kNumbers[] = {401, 402, 404, 405, 406, 408, 410, 412, 413, 414, 415, 416, 417,
                               418, 419, 420, 421, 422, 423, 424, 425, 426, 430, 433, 434, 436,
                               437, 443, 444, 445, 446, 447, 450, 452, 453, 454, 455, 457};
  for (uint32_t number : kNumbers) {
    SCOPED_TRACE(number);
    ASSERT_NE(GetCiaProfileNameKey(number), nullptr);
    EXPECT_EQ(std::string(GetCiaProfileNameKey(number)), "LOC_CIA_PROFILE_" + std::to_string(number));
  }
  EXPECT_EQ(GetCiaProfileNameKey(400), nullptr);
  EXPECT_EQ(GetCiaProfileNameKey(458), nullptr);

  DYX_GlobalLocalization->UnloadTable(table.c_str());
  if (created) DYX_Localization::Destroy();
}

}  // namespace
