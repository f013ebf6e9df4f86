// The simulator's own EDS reader: objects, sub-objects written out or compact, types,
// defaults with $NODEID, limits, and clear errors for broken descriptions.
#include "SimEds.h"

#include <gtest/gtest.h>

#include "SimNetworkTest.h"

namespace {

const char* kLists = "[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n";

std::string WithObject(const std::string& objectSections) {
  return std::string(kLists) + "[1000]\nDataType=0x0007\nAccessType=ro\nDefaultValue=0\n" + objectSections;
}

}  // namespace

TEST(SimEds, ReadsTheTestSlave) {
  SimEdsDictionary eds;
  std::string problem;
  ASSERT_TRUE(eds.Parse(kSimSlaveEds, &problem)) << problem;
  struct Case {
    uint16_t index;
    uint8_t sub;
    uint8_t bytes;
    bool readable, writable, mappable;
  };
  const Case cases[] = {
      {0x1000, 0, 4, true, false, false}, {0x1018, 0, 1, true, false, false}, {0x1018, 2, 4, true, false, false},
      {0x1010, 0, 1, true, false, false}, {0x1010, 1, 4, true, true, false},  {0x2000, 0, 2, true, true, true},
      {0x2001, 0, 1, true, true, false},  {0x2002, 0, 4, false, true, false}, {0x2003, 0, 0, true, true, false},
      {0x2005, 0, 8, true, true, true},   {0x2006, 3, 1, true, true, false},  {0x2007, 0, 4, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << int(c.sub));
    int pos = eds.Find(c.index, c.sub);
    ASSERT_GE(pos, 0);
    const SimEdsEntry& e = eds.Entries()[static_cast<size_t>(pos)];
    EXPECT_EQ(e.type.bytes, c.bytes);
    EXPECT_EQ(e.readable, c.readable);
    EXPECT_EQ(e.writable, c.writable);
    EXPECT_EQ(e.pdoMappable, c.mappable);
  }
  EXPECT_EQ(eds.Find(0x2006, 4), -1);
  EXPECT_TRUE(eds.HasObject(0x2006));
  EXPECT_FALSE(eds.HasObject(0x2009));
}

TEST(SimEds, NumbersAsEdsFilesWriteThem) {
  struct Case {
    const char* text;
    uint16_t type;
    uint8_t node;
    Bytes bytes;
  };
  const Case cases[] = {
      {"0x180", 0x0007, 5, {0x80, 0x01, 0, 0}},
      {"$NODEID+0x180", 0x0007, 5, {0x85, 0x01, 0, 0}},
      {"0x600 + $nodeid", 0x0007, 127, {0x7F, 0x06, 0, 0}},
      {"017", 0x0005, 1, {15}},
      {"-2", 0x0003, 1, {0xFE, 0xFF}},
      {"0xFFFF", 0x0003, 1, {0xFF, 0xFF}},
      {"", 0x0006, 1, {0, 0}},
      {"1", 0x0001, 1, {1}},
      {"-1.5", 0x0011, 1, {0, 0, 0, 0, 0, 0, 0xF8, 0xBF}},
      {"0x010203", 0x0016, 1, {3, 2, 1}},
      {"text", 0x0009, 1, {'t', 'e', 'x', 't'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes bytes;
    ASSERT_TRUE(SimEncodeDefault(c.text, SimTypeOf(c.type), c.node, &bytes));
    EXPECT_EQ(bytes, c.bytes);
  }
  const char* refused[] = {"256", "-129", "0x", "12abc", "$NODEID+$NODEID", "1.5"};
  for (const char* text : refused) {
    Bytes bytes;
    EXPECT_FALSE(SimEncodeDefault(text, SimTypeOf(0x0002), 1, &bytes)) << text;
  }
}

TEST(SimEds, BrokenDescriptionsGiveClearErrors) {
  struct Case {
    const char* what;
    std::string text;
    const char* problem;
  };
  const Case cases[] = {
      {"no lists", "[1000]\nDataType=7\n", "no object lists"},
      {"listed without a section", kLists, "has no section"},
      {"no count", "[MandatoryObjects]\n1=0x1000\n", "SupportedObjects"},
      {"count beyond the entries", "[MandatoryObjects]\nSupportedObjects=2\n1=0x1000\n[1000]\nDataType=7\nAccessType=ro\n",
       "lacks entry 2"},
      {"no data type", std::string(kLists) + "[1000]\nAccessType=ro\n", "DataType"},
      {"bad access", std::string(kLists) + "[1000]\nDataType=7\nAccessType=maybe\n", "AccessType"},
      {"default too large", std::string(kLists) + "[1000]\nDataType=5\nAccessType=ro\nDefaultValue=256\n",
       "DefaultValue"},
      {"bad limit", std::string(kLists) + "[1000]\nDataType=5\nAccessType=rw\nHighLimit=lots\n", "limit"},
      {"unknown object type", std::string(kLists) + "[1000]\nObjectType=0x3\nDataType=7\nAccessType=ro\n",
       "ObjectType"},
      {"record without subs", std::string(kLists) + "[1000]\nObjectType=0x9\nSubNumber=2\n", "no sub-objects"},
      {"compact beyond 254",
       WithObject("[1001]\nObjectType=0x8\nCompactSubObj=255\nDataType=5\nAccessType=rw\n") +
           "[OptionalObjects]\nSupportedObjects=1\n1=0x1001\n",
       "CompactSubObj"},
      {"listed twice", std::string(kLists) + "[OptionalObjects]\nSupportedObjects=1\n1=0x1000\n" +
                           "[1000]\nDataType=7\nAccessType=ro\n",
       "listed twice"},
      {"not INI", "[MandatoryObjects\n", "section"},
      {"key outside a section", "SupportedObjects=1\n", "neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimEdsDictionary eds;
    std::string problem;
    EXPECT_FALSE(eds.Parse(c.text, &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(SimEds, DefaultNetworkDescriptionsRead) {
  for (const char* name : {"Manager.eds", "DigitalIO.eds", "Drive.eds"}) {
    SimEdsDictionary eds;
    std::string problem;
    EXPECT_TRUE(eds.Load(std::string(ZEK_SOURCE_DIR) + "/data/Simulator/" + name, &problem)) << problem;
  }
}
