// CiA profile databases: reading of ".codb" files, entries shared with the base database and
// between alias indexes, the list helpers, and the comparison of an object section with its
// entry.
#include "eds/CiaProfileDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// A database line: 23 fields, index 2000 unless given, every other field empty unless given.
std::string CodbLine(std::initializer_list<std::pair<int, const char*>> fields) {
  std::vector<std::string> all(23);
  all[0] = "2000";
  for (const auto& [number, text] : fields) all[size_t(number)] = text;
  std::string line;
  for (size_t i = 0; i < all.size(); ++i) line += (i ? ":" : "") + all[i];
  return line;
}

class CiaProfileDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    ASSERT_FALSE(myFolder.empty());
  }

  std::u16string Write(const char* name, const std::string& text) {
    return Wide(WriteFileIn(myFolder, name, text));
  }
  bool Load(const std::string& text, CiaProfileDatabase* database, const CiaProfileDatabase* base = nullptr) {
    return CiaProfileDatabase::LoadFile(Write("test.codb", text).c_str(), database, base);
  }

  TempFolder myTemp{"zek-codb-"};
  const std::string myFolder = myTemp.Path();
};

TEST_F(CiaProfileDatabaseTest, LinesNeedTwentyThreeFieldsAndATwentyFourthColonEndsTheLast) {
  std::string shortLine = CodbLine({{0, "1000"}});
  shortLine.erase(shortLine.rfind(':'));  // 22 fields
  std::string longLine = CodbLine({{0, "1001"}, {21, "y"}, {22, "c:extra"}});           // 24 fields
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(shortLine + "\n" + longLine + "\n", &database));
  EXPECT_EQ(database.ObjectEntry(0x1000), nullptr);
  const CiaProfileEntry* entry = database.ObjectEntry(0x1001);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->myFields[CIA_FIELD_PDO_MAPPING], "y");
}

TEST_F(CiaProfileDatabaseTest, EvenFieldsModifyTheFieldBeforeThem) {
  struct Case {
    const char* modifier;
    const char* result;  // null = no requirement
  };
  const Case kCases[] = {
      {"", nullptr}, {"n", ""}, {"d[ro,rw]", "ro,rw"}, {"d[]", ""}, {"d[", ""}, {"default", nullptr}, {"c", "ro"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.modifier);
    CiaProfileDatabase database;
    ASSERT_TRUE(Load(CodbLine({{9, "ro"}, {10, c.modifier}}) + "\n", &database));
    const CiaProfileEntry* entry = database.ObjectEntry(0x2000);
    ASSERT_NE(entry, nullptr);
    if (c.result)
      EXPECT_STREQ(entry->myFields[CIA_FIELD_ACCESS_TYPE], c.result);
    else
      EXPECT_EQ(entry->myFields[CIA_FIELD_ACCESS_TYPE], nullptr);
  }
}

TEST_F(CiaProfileDatabaseTest, LayoutOfLinesCommentsAndTheLastLineWithoutLineFeed) {
  std::string text = "# comment\r\n\r\n   " + CodbLine({{0, "1000"}, {3, "mandatory"}, {5, "VAR"}, {6, "c"}}) +
                     "   \r\n\t" + CodbLine({{0, "1000"}, {1, "0"}, {7, "UNSIGNED8"}, {8, "c"}}) + "\n" +
                     CodbLine({{0, "1001"}, {7, "UNSIGNED16,more"}, {8, "c"}});
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(text, &database));
  const CiaProfileEntry* object = database.ObjectEntry(0x1000);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->myFields[CIA_FIELD_MANDATORY], "mandatory");
  EXPECT_STREQ(object->myFields[CIA_FIELD_OBJECT_TYPE], "VAR");
  ASSERT_EQ(object->mySubEntries.Count(), 1);
  EXPECT_EQ(object->mySubEntries[0]->myDataType, uint32_t(DATATYPE_UNSIGNED8));
  // A file whose last line lacks the line feed still has that line's object.
  const CiaProfileEntry* last = database.ObjectEntry(0x1001);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->myDataType, uint32_t(DATATYPE_UNSIGNED16));
  EXPECT_STREQ(last->myFields[CIA_FIELD_DATA_TYPE], "UNSIGNED16,more");
}

TEST_F(CiaProfileDatabaseTest, MalformedLinesAreDropped) {
  std::string text = CodbLine({{0, "XYZ"}}) + "\n" +                  // index is no number
                     CodbLine({{0, "10000"}}) + "\n" +                // index above 0xFFFF
                     CodbLine({{0, "3000"}, {1, "0"}}) + "\n" +       // sub-object of an unknown object
                     CodbLine({{0, "2000"}}) + "\n" +
                     CodbLine({{0, "2000"}, {1, "100"}}) + "\n";      // sub-index above 0xFF
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(text, &database));
  EXPECT_EQ(database.myEntries.Count(), 0x2001);
  EXPECT_EQ(database.ObjectEntry(0x3000), nullptr);
  EXPECT_EQ(database.ObjectEntry(0x2000)->mySubEntries.Count(), 0);
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(CiaProfileDatabaseTest, AliasSharesTheEntryAndBadAliasesAreReported) {
  std::string text = CodbLine({{0, "6000"}, {5, "ARRAY"}, {6, "c"}}) + "\n" + "$6001=6000\n";
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(text, &database));
  EXPECT_EQ(database.ObjectEntry(0x6001), database.ObjectEntry(0x6000));
  EXPECT_EQ(database.ObjectEntry(0x6000)->myReferenceCount, 2);

  const char* kBadAliases[] = {"$6002=7000", "$60020=6000", "$6002:6000", "$6002="};
  for (const char* alias : kBadAliases) {
    SCOPED_TRACE(alias);
    DYX_SetLastError(0);
    CiaProfileDatabase other;
    ASSERT_TRUE(Load(text + alias + "\n", &other));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
    EXPECT_EQ(other.ObjectEntry(0x6002), nullptr);
  }
}

TEST_F(CiaProfileDatabaseTest, SubIndexLineOfAnAliasMakesAPrivateCopy) {
  std::string text = CodbLine({{0, "6000"}}) + "\n" + CodbLine({{0, "6000"}, {1, "1"}, {7, "UNSIGNED8"}}) + "\n" +
                     "$6001=6000\n" + CodbLine({{0, "6001"}, {1, "2"}, {7, "UNSIGNED16"}, {8, "c"}}) + "\n";
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(text, &database));
  const CiaProfileEntry* original = database.ObjectEntry(0x6000);
  const CiaProfileEntry* alias = database.ObjectEntry(0x6001);
  ASSERT_NE(alias, original);
  EXPECT_EQ(original->mySubEntries.Count(), 2);  // sub 1 only (slot 0 empty)
  EXPECT_EQ(original->myReferenceCount, 1);
  ASSERT_EQ(alias->mySubEntries.Count(), 3);
  EXPECT_EQ(alias->mySubEntries[1], original->mySubEntries[1]);  // shared sub-entry
  EXPECT_EQ(alias->mySubEntries[1]->myReferenceCount, 2);
  EXPECT_EQ(alias->mySubEntries[2]->myDataType, uint32_t(DATATYPE_UNSIGNED16));
}

TEST_F(CiaProfileDatabaseTest, ProfileDatabaseSharesTheBaseAndLeavesItUnchanged) {
  CiaProfileDatabase base;
  ASSERT_TRUE(Load(CodbLine({{0, "1000"}, {3, "mandatory"}}) + "\n" +
                       CodbLine({{0, "1000"}, {1, "0"}, {7, "UNSIGNED8"}}) + "\n" + CodbLine({{0, "1001"}}) + "\n",
                   &base));
  const CiaProfileEntry* baseObject = base.ObjectEntry(0x1000);
  {
    CiaProfileDatabase profile;
    profile.myProfileNumber = 401;
    ASSERT_TRUE(Load(CodbLine({{0, "1000"}, {1, "1"}, {7, "UNSIGNED32"}, {8, "c"}}) + "\n" + CodbLine({{0, "6000"}}) + "\n",
                     &profile, &base));
    EXPECT_EQ(profile.ObjectEntry(0x1001), base.ObjectEntry(0x1001));
    EXPECT_EQ(base.ObjectEntry(0x1001)->myReferenceCount, 2);
    const CiaProfileEntry* copy = profile.ObjectEntry(0x1000);
    ASSERT_NE(copy, baseObject);
    EXPECT_STREQ(copy->myFields[CIA_FIELD_MANDATORY], "mandatory");
    ASSERT_EQ(copy->mySubEntries.Count(), 2);
    EXPECT_EQ(copy->mySubEntries[0], baseObject->mySubEntries[0]);
    EXPECT_EQ(copy->mySubEntries[1]->myDataType, uint32_t(DATATYPE_UNSIGNED32));
    EXPECT_EQ(base.ObjectEntry(0x1000), baseObject);
    EXPECT_EQ(baseObject->mySubEntries.Count(), 1);
    EXPECT_NE(profile.ObjectEntry(0x6000), nullptr);
    EXPECT_EQ(base.ObjectEntry(0x6000), nullptr);
  }
  // The profile database gave its references back.
  EXPECT_EQ(base.ObjectEntry(0x1001)->myReferenceCount, 1);
  EXPECT_EQ(baseObject->mySubEntries[0]->myReferenceCount, 1);
}

TEST_F(CiaProfileDatabaseTest, LaterFilesReplaceEarlierLines) {
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(CodbLine({{7, "UNSIGNED8"}, {8, "c"}}) + "\n", &database));
  ASSERT_TRUE(Load(CodbLine({{7, "UNSIGNED16"}, {8, "c"}}) + "\n", &database));
  EXPECT_EQ(database.ObjectEntry(0x2000)->myDataType, uint32_t(DATATYPE_UNSIGNED16));
  EXPECT_EQ(database.myTextBuffers.Count(), 2);
}

TEST_F(CiaProfileDatabaseTest, GetEntryByIndexAndSubIndex) {
  CiaProfileDatabase database;
  ASSERT_TRUE(Load(CodbLine({{0, "1000"}}) + "\n" + CodbLine({{0, "1003"}}) + "\n" +
                       CodbLine({{0, "1003"}, {1, "0"}, {7, "UNSIGNED8"}}) + "\n" +
                       CodbLine({{0, "1003"}, {1, "2"}, {7, "UNSIGNED32"}}) + "\n",
                   &database));
  const CiaProfileEntry* object = database.ObjectEntry(0x1000);
  const CiaProfileEntry* array = database.ObjectEntry(0x1003);
  struct Case {
    uint32_t index;
    int32_t sub;
    const CiaProfileEntry* expected;
  };
  const Case kCases[] = {
      {0x1000, -1, object},
      {0x1000, 0, object},  // an object without sub-entries answers for its sub-index 0
      {0x1000, 1, nullptr},
      {0x1003, -1, array},
      {0x1003, 0, array->mySubEntries[0]},
      {0x1003, 1, nullptr},  // gap
      {0x1003, 2, array->mySubEntries[2]},
      {0x1003, 3, nullptr},
      {0x1001, -1, nullptr},
      {0x9000, -1, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << c.sub);
    DYX_SetLastError(0);
    EXPECT_EQ(CiaProfileDatabase::GetEntry(c.index, c.sub, &database), c.expected);
    EXPECT_EQ(DYX_GetLastError(), c.expected ? 0u : uint32_t(RIV_LOC_ERR_NOT_FOUND));
  }
  EXPECT_EQ(CiaProfileDatabase::GetEntry(0x1000, -1, nullptr), nullptr);
}

TEST_F(CiaProfileDatabaseTest, MissingFileFailsItsLoad) {
  CiaProfileDatabase database;
  EXPECT_FALSE(CiaProfileDatabase::LoadFile(Wide(myFolder + "/none.codb").c_str(), &database,
                                            nullptr));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
}

TEST_F(CiaProfileDatabaseTest, MemoryFailureAtAnyPointEndsTheLoadCleanly) {
  std::string text = CodbLine({{0, "1000"}}) + "\n" + CodbLine({{0, "1000"}, {1, "1"}}) + "\n" + "$1001=1000\n" +
                     CodbLine({{0, "1001"}, {1, "2"}}) + "\n";
  std::u16string file = Write("oom.codb", text);
  CiaProfileDatabase base;
  ASSERT_TRUE(CiaProfileDatabase::LoadFile(file.c_str(), &base, nullptr));
  bool sawFailure = false;
  for (int successes = 0; successes < 40; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    CiaProfileDatabase database;
    DYX_TestFailAllocationsAfter(successes);
    bool ok = CiaProfileDatabase::LoadFile(file.c_str(), &database, &base);
    DYX_TestFailAllocationsAfter(-1);
    if (!ok) {
      sawFailure = true;
      EXPECT_NE(DYX_GetLastError(), 0u);
    }
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_EQ(base.ObjectEntry(0x1000)->myReferenceCount, 1);
}

// ---- List helpers ----

TEST(CiaProfileLists, ListContainsToken) {
  struct Case {
    const char* list;
    const char* token;
    bool contains;
  };
  const Case kCases[] = {
      {"ro,rw", "RW", true}, {"ro, rw ", "rw", true}, {"ro", "r", false}, {"rww", "rw", false},
      {"ARRAY,RECORD", "record", true}, {"VAR", "ILLEGAL TYPE", false}, {",", "ro", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.list << " / " << c.token);
    EXPECT_EQ(ListContainsToken(c.list, c.token), c.contains);
  }
}

TEST(CiaProfileLists, RangeListContains) {
  struct Case {
    const char* list;
    int64_t value;
    int32_t multiplier;
    bool contains;
  };
  const Case kCases[] = {
      {"$NODEID+0x180", 0x180, 1, true},
      {"$NODEID+0x180", 0x180, 0, false},  // a plain number is not node-relative
      {"$nodeid + 5", 5, 1, true},
      {"$NODEID", 0, 0, true},             // "$NODEID" without "+" is a plain 0
      {"0..10", 5, 0, true},
      {"0..10", 5, 1, true},               // ranges take node-relative values too
      {"0..10", 11, 0, false},
      {"0x10...0x20", 0x20, 0, true},
      {"-10..10", -5, 0, true},
      {"1, 2 ,3", 2, 0, true},
      {"1,2,3", 4, 0, false},
      {"010", 8, 0, true},                 // octal
      {"5,$NODEID+0x200", 0x200, 1, true},
      {"5", 5, 2, false},                  // only multipliers 0 and 1 can match an item
      {"5..", 5, 0, false},
      {"", 0, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.list << " / " << c.value << " * " << c.multiplier);
    EXPECT_EQ(RangeListContains(c.value, c.multiplier, c.list), c.contains);
  }
}

TEST(CiaProfileLists, ParseRangeItemReadsItemsAndRangeStarts) {
  const char* cursor = "$NODEID+0x80..0xFF, 7";
  int64_t value = 0;
  bool relative = false, rangeStart = false;
  ASSERT_TRUE(ParseRangeItem(&cursor, &value, &relative, &rangeStart));
  EXPECT_EQ(value, 0x80);
  EXPECT_TRUE(relative);
  EXPECT_TRUE(rangeStart);
  ASSERT_TRUE(ParseRangeItem(&cursor, &value, &relative, &rangeStart));
  EXPECT_EQ(value, 0xFF);
  EXPECT_FALSE(rangeStart);
  ASSERT_TRUE(ParseRangeItem(&cursor, &value, &relative, &rangeStart));
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(relative);
  EXPECT_FALSE(ParseRangeItem(&cursor, &value, &relative, &rangeStart));
}

// ---- CompareObject ----

// One key of the object section under comparison.
struct SectionKey {
  CiaCompareKeyType slot;
  const char* name;
  const char* text;
  EdsValueType type;
  int64_t value = 0;
  int32_t multiplier = 0;
};

struct ExpectedMessage {
  uint32_t code;
  const char* argument;
  const char* place;  // a key name, "=" + key name for its value, or "section"
};

struct CompareCase {
  const char* what;
  std::string line;
  std::vector<SectionKey> keys;
  std::vector<ExpectedMessage> messages;
};

class CiaCompareObjectTest : public CiaProfileDatabaseTest {
 protected:
  // Runs the comparison on a document whose text holds the section name and the keys, each
  // name and value terminated as the tokenizer leaves them.
  void Run(const CompareCase& c) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    CiaProfileDatabase database;
    ASSERT_TRUE(Load(c.line + "\n", &database));
    const CiaProfileEntry* entry = database.ObjectEntry(0x2000);
    ASSERT_NE(entry, nullptr);

    std::string text("2000", 5);
    std::vector<size_t> nameOffsets, valueOffsets;
    for (const SectionKey& key : c.keys) {
      nameOffsets.push_back(text.size());
      text += key.name + std::string(1, '\0');
      valueOffsets.push_back(text.size());
      text += key.text + std::string(1, '\0');
    }
    EdsDocument document;
    ASSERT_TRUE(document.SetText(text.data(), uint32_t(text.size())));
    std::vector<EdsKey> keys(c.keys.size());
    const EdsKey* slots[CIA_KEY_COUNT] = {};
    for (size_t i = 0; i < c.keys.size(); ++i) {
      keys[i].myName = document.myText + nameOffsets[i];
      keys[i].myText = document.myText + valueOffsets[i];
      keys[i].myValueType = c.keys[i].type;
      keys[i].myValue = c.keys[i].value;
      keys[i].myMultiplier = c.keys[i].multiplier;
      slots[c.keys[i].slot] = &keys[i];
    }
    EXPECT_TRUE(CiaProfileDatabase::CompareObject(entry, slots, &document, document.myText));

    ASSERT_EQ(document.myMessages.Count(), int32_t(c.messages.size()));
    for (const ExpectedMessage& expected : c.messages) {
      SCOPED_TRACE(expected.argument);
      uint32_t offset = 0;
      std::string place = expected.place;
      for (size_t i = 0; i < c.keys.size(); ++i) {
        if (place == c.keys[i].name) offset = uint32_t(nameOffsets[i]);
        if (place == std::string("=") + c.keys[i].name) offset = uint32_t(valueOffsets[i]);
      }
      bool found = false;
      for (const EdsMessage& message : document.myMessages) {
        std::string argument = message.IsNarrow() ? message.NarrowArgument() : DYX_ToUtf8(message.WideArgument());
        if (message.myCode == expected.code && argument == expected.argument && message.myOffset == offset &&
            message.Severity() == EDS_SEVERITY_WARNING)
          found = true;
      }
      EXPECT_TRUE(found);
    }
  }
};

TEST_F(CiaCompareObjectTest, ComparesEachKeyWithItsField) {
  const SectionKey kVar{CIA_KEY_OBJECT_TYPE, "ObjectType", "0x7", EDS_VALUE_UNSIGNED, 7};
  const SectionKey kArray{CIA_KEY_OBJECT_TYPE, "ObjectType", "8", EDS_VALUE_UNSIGNED, 8};
  const SectionKey kMapped{CIA_KEY_PDO_MAPPING, "PDOMapping", "1", EDS_VALUE_BOOLEAN, 1};
  const SectionKey kNotMapped{CIA_KEY_PDO_MAPPING, "PDOMapping", "0", EDS_VALUE_BOOLEAN, 0};
  const CompareCase kCases[] = {
      {"absent ObjectType means VAR", CodbLine({{5, "VAR"}, {6, "c"}}), {}, {}},
      {"absent ObjectType where an array is required", CodbLine({{5, "ARRAY,RECORD"}, {6, "c"}}), {},
       {{EDS_MSG_ENTRY_REQUIRED_ACCORDING_TO_DB, "ObjectType", "section"}}},
      {"ObjectType in the list", CodbLine({{5, "ARRAY,RECORD"}, {6, "c"}}), {kArray}, {}},
      {"ObjectType not in the list", CodbLine({{5, "ARRAY,RECORD"}, {6, "c"}}), {kVar},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "ARRAY,RECORD", "=ObjectType"}}},
      {"ObjectType not allowed", CodbLine({{5, "VAR"}, {6, "n"}}), {kVar},
       {{EDS_MSG_ENTRY_NOT_ALLOWED_ACCORDING_TO_DB, "ObjectType", "ObjectType"}}},
      {"no requirement", CodbLine({{5, "ARRAY"}, {6, ""}}), {kVar}, {}},
      {"PDOMapping=1 where it must not", CodbLine({{21, "n"}, {22, "c"}}), {kMapped},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "0", "=PDOMapping"}}},
      {"PDOMapping=0 where it must not", CodbLine({{21, "n"}, {22, "c"}}), {kNotMapped}, {}},
      {"absent PDOMapping where it must not", CodbLine({{21, "n"}, {22, "c"}}), {}, {}},
      {"PDOMapping=0 where it must", CodbLine({{21, "y"}, {22, "c"}}), {kNotMapped},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "1", "=PDOMapping"}}},
      {"absent PDOMapping where it must", CodbLine({{21, "y"}, {22, "c"}}), {},
       {{EDS_MSG_ENTRY_REQUIRED_ACCORDING_TO_DB, "PDOMapping", "section"}}},
      {"DataType equal", CodbLine({{7, "UNSIGNED16"}, {8, "c"}}),
       {{CIA_KEY_DATA_TYPE, "DataType", "0x0006", EDS_VALUE_UNSIGNED, 6}}, {}},
      {"DataType differs", CodbLine({{7, "UNSIGNED16"}, {8, "c"}}),
       {{CIA_KEY_DATA_TYPE, "DataType", "0x0007", EDS_VALUE_UNSIGNED, 7}},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "0x6", "=DataType"}}},
      {"DataType the database cannot name", CodbLine({{7, "SOMETHING"}, {8, "c"}}),
       {{CIA_KEY_DATA_TYPE, "DataType", "0x0007", EDS_VALUE_UNSIGNED, 7}}, {}},
      {"AccessType in the list", CodbLine({{9, "ro,const"}, {10, "c"}}),
       {{CIA_KEY_ACCESS_TYPE, "AccessType", "RO", EDS_VALUE_STRING}}, {}},
      {"AccessType not in the list", CodbLine({{9, "ro,const"}, {10, "c"}}),
       {{CIA_KEY_ACCESS_TYPE, "AccessType", "rw", EDS_VALUE_STRING}},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "ro,const", "=AccessType"}}},
      {"node-relative default", CodbLine({{19, "$NODEID+0x180"}, {20, "c"}}),
       {{CIA_KEY_DEFAULT_VALUE, "DefaultValue", "$NODEID+0x180", EDS_VALUE_UNSIGNED, 0x180, 1}}, {}},
      {"plain default where a node-relative one is required", CodbLine({{19, "$NODEID+0x180"}, {20, "c"}}),
       {{CIA_KEY_DEFAULT_VALUE, "DefaultValue", "0x180", EDS_VALUE_UNSIGNED, 0x180, 0}},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "$NODEID+0x180", "=DefaultValue"}}},
      {"default as text read as a number", CodbLine({{19, "16"}, {20, "c"}}),
       {{CIA_KEY_DEFAULT_VALUE, "DefaultValue", "0x10", EDS_VALUE_STRING}}, {}},
      {"low limit in a range", CodbLine({{15, "0..10"}, {16, "c"}}),
       {{CIA_KEY_LOW_LIMIT, "LowLimit", "5", EDS_VALUE_UNSIGNED, 5}}, {}},
      {"high limit outside", CodbLine({{17, "0..10"}, {18, "c"}}),
       {{CIA_KEY_HIGH_LIMIT, "HighLimit", "11", EDS_VALUE_UNSIGNED, 11}},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "0..10", "=HighLimit"}}},
      {"high limit required", CodbLine({{17, "100"}, {18, "c"}}), {},
       {{EDS_MSG_ENTRY_REQUIRED_ACCORDING_TO_DB, "HighLimit", "section"}}},
      {"high limit empty", CodbLine({{17, "100"}, {18, "c"}}), {{CIA_KEY_HIGH_LIMIT, "HighLimit", "", EDS_VALUE_EMPTY}},
       {{EDS_MSG_ENTRY_DOESNT_MATCH_DB, "100", "=HighLimit"}}},
      {"',' asks for nothing when absent", CodbLine({{15, ","}, {16, "c"}}), {}, {}},
      {"',' takes any value and an empty one", CodbLine({{15, ","}, {16, "c"}}),
       {{CIA_KEY_LOW_LIMIT, "LowLimit", "", EDS_VALUE_EMPTY}}, {}},
      {"SubNumber required", CodbLine({{11, "3"}, {12, "c"}}), {},
       {{EDS_MSG_ENTRY_REQUIRED_ACCORDING_TO_DB, "SubNumber", "section"}}},
      {"SubNumber is not compared", CodbLine({{11, "3"}, {12, "c"}}),
       {{CIA_KEY_SUB_NUMBER, "SubNumber", "5", EDS_VALUE_UNSIGNED, 5}}, {}},
      {"keys without a field are not looked at", CodbLine({}),
       {{CIA_KEY_OBJ_FLAGS, "ObjFlags", "1", EDS_VALUE_UNSIGNED, 1},
        {CIA_KEY_COMPACT_SUB_OBJ, "CompactSubObj", "1", EDS_VALUE_UNSIGNED, 1}},
       {}},
  };
  for (const CompareCase& c : kCases) Run(c);
}

}  // namespace
