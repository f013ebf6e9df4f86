// The simulator's own EDS reader: objects, sub-objects written out or compact, types,
// defaults with $NODEID, limits, and clear errors for broken descriptions.
#include "SimEds.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "SimNetworkTest.h"
#include "SimNode.h"
#include "tests/core/SampleEdsFolder.h"

namespace {

// Lists 0x1000 without describing it. Alone it is therefore a broken description; the tests add
// the section, sound or faulty, that they need.
const char* kLists = "[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n";

// Puts a sound 0x1000 in front of the given sections. Their objects are not listed by this, so the
// caller also appends a list naming them; lists may follow the sections they refer to.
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
    // Find gives -1 for a missing entry, which the cast below would turn into a huge index, so the
    // test stops here first.
    ASSERT_GE(pos, 0);
    const SimEdsEntry& e = eds.Entries()[static_cast<size_t>(pos)];
    EXPECT_EQ(e.type.bytes, c.bytes);
    EXPECT_EQ(e.readable, c.readable);
    EXPECT_EQ(e.writable, c.writable);
    EXPECT_EQ(e.pdoMappable, c.mappable);
  }
  // An object can exist without the sub-object asked for: 0x2006 is known but has no sub 4, while
  // 0x2009 isn't there at all.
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
  // Values come out low byte first and as wide as their type. On node 5, $NODEID+0x180 is 0x185,
  // so 85 01 00 00; on node 127, 0x600 + 127 is 0x67F. A leading 0 means octal, so 017 is 15.
  // 0xFFFF is accepted for a signed 16-bit type as the bit pattern of -1, and an empty default
  // gives zeros.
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
  // All are tried as a signed 8-bit integer: -129 is one below its lowest value, 256 doesn't fit
  // eight bits even unsigned, and a fraction is no integer. $NODEID may appear once only.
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
  // Each problem is a fragment that the message must contain, so the wording around it can change
  // without breaking the test.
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

// A real device holds a value inside its limits from its start. An object without
// DefaultValue starts at 0 where its limits allow it, else at the nearer limit; one with a
// default starts there.
TEST(SimEds, AnObjectWithoutDefaultStartsInsideItsLimits) {
  // The last list names all seven objects, as WithObject lists only 0x1000. An object added here
  // needs its own numbered line there and a higher SupportedObjects.
  const std::string text = WithObject(
      "[2000]\nDataType=0x0007\nAccessType=rw\nLowLimit=16\nHighLimit=2500000\n"          // EPOS2 0x2212 sub 1
      "[2001]\nDataType=0x0003\nAccessType=rw\nLowLimit=-100\nHighLimit=-10\n"            // 0 above the range
      "[2002]\nDataType=0x0006\nAccessType=rw\nLowLimit=0\nHighLimit=50\n"                // 0 inside
      "[2003]\nDataType=0x0007\nAccessType=rw\nLowLimit=$NODEID+0x180\nHighLimit=0x1FF\n"  // node-relative
      "[2004]\nDataType=0x0008\nAccessType=rw\nLowLimit=1.5\nHighLimit=2.5\n"             // a real
      "[2005]\nDataType=0x0005\nAccessType=rw\nDefaultValue=7\nLowLimit=5\nHighLimit=9\n"  // its default
      "[2006]\nDataType=0x0005\nAccessType=rw\nHighLimit=9\n") +
      "[OptionalObjects]\nSupportedObjects=0\n[ManufacturerObjects]\nSupportedObjects=7\n1=0x2000\n2=0x2001\n"
      "3=0x2002\n4=0x2003\n5=0x2004\n6=0x2005\n7=0x2006\n";
  SimEdsDictionary eds;
  std::string problem;
  ASSERT_TRUE(eds.Parse(text, &problem)) << problem;
  struct Case {
    uint16_t index;
    uint8_t node;
    Bytes start;
  };
  // 0x2001 must be negative, so it starts at its high limit: -10 is 0xFFF6, stored F6 FF. The low
  // limit of 0x2003 on node 5 is 5 + 0x180 = 0x185, below its high limit of 0x1FF. 0x2006 has only
  // a high limit, which 0 satisfies.
  const Case cases[] = {
      {0x2000, 1, {16, 0, 0, 0}},     {0x2001, 1, {0xF6, 0xFF}},  {0x2002, 1, {0, 0}},
      {0x2003, 5, {0x85, 1, 0, 0}},   {0x2004, 1, {0, 0, 0xC0, 0x3F}},  // 1.5f
      {0x2005, 1, {7}},               {0x2006, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index);
    int pos = eds.Find(c.index, 0);
    ASSERT_GE(pos, 0);
    Bytes start;
    // The node id is needed even without a default, because a limit may be written relative to it.
    SimStartValue(eds.Entries()[size_t(pos)], c.node, &start);
    EXPECT_EQ(start, c.start);
  }
}

namespace {

// The .eds files of the folder.
std::vector<std::string> EdsFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  // A folder that can't be opened gives an empty list, not an error, so callers must check that
  // they found something.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // The length test comes first: on a shorter name size() - 4 would wrap round and substr
      // would throw. It also leaves out a file called just ".eds".
      if (name.size() > 4 && name.substr(name.size() - 4) == ".eds") files.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  return files;
}

// Every object of the description that has limits starts, on a node of any id, at a value
// inside them (read through the node where it may be read).
void ExpectStartValuesInsideTheLimits(const std::shared_ptr<const SimEdsDictionary>& eds) {
  // The lowest and highest CANopen node ids and one between them, since defaults and limits may
  // contain $NODEID and shift with it.
  for (uint8_t nodeId : {uint8_t(1), uint8_t(64), uint8_t(127)}) {
    // Four empty values: the node is given no identity of its own.
    const std::optional<uint32_t> identity[4];
    SimNode node(nodeId, eds, 0, identity);
    for (const SimEdsEntry& e : eds->Entries()) {
      SCOPED_TRACE(testing::Message() << "node " << int(nodeId) << std::hex << " object " << e.index << " sub "
                                      << int(e.sub));
      // Passes over entries without a fixed size and those without limits, which leave nothing to
      // compare.
      if (e.type.bytes == 0 || (!e.low.present && !e.high.present)) continue;
      Bytes value;
      // A readable object is checked through the node, as an upload would see it. One that can
      // only be written can't be read back, so its start value is worked out directly.
      if (e.readable) {
        ASSERT_EQ(node.Read(e.index, e.sub, value), 0u);
      } else {
        SimStartValue(e, nodeId, &value);
      }
      // The comparison gets a bare pointer and the type, not a length, so the size must be right
      // before the bytes are read.
      ASSERT_EQ(value.size(), e.type.bytes);
      if (e.low.present) {
        // The result is negative, zero or positive as the value lies below, at or above the limit,
        // so a value equal to a limit passes on either side.
        EXPECT_GE(SimCompareWithLimit(value.data(), e.type, e.low, nodeId), 0);
      }
      if (e.high.present) {
        EXPECT_LE(SimCompareWithLimit(value.data(), e.type, e.high, nodeId), 0);
      }
    }
  }
}

}  // namespace

// Every object of the descriptions the simulator ships and of the project's fixtures starts
// inside its limits: an upload of a node just started brings back nothing a download would be
// refused.
TEST(SimEds, EveryShippedAndFixtureObjectStartsInsideItsLimits) {
  // Each pair is a name and a description's text. An empty text means that the name is a path to
  // load.
  std::vector<std::pair<std::string, std::string>> descriptions = {{"kSimSlaveEds", kSimSlaveEds},
                                                                    {"kSimManagerEds", kSimManagerEds}};
  for (const char* folder : {"/data/Simulator", "/tests/views/fixtures"})
    for (const std::string& file : EdsFilesIn(std::string(ZEK_SOURCE_DIR) + folder)) descriptions.push_back({file, ""});
  // Without this a wrong folder would add no files and the test would pass having checked only the
  // two texts.
  ASSERT_GE(descriptions.size(), 7u);  // the two texts, three shipped files, two fixtures
  for (const auto& [name, text] : descriptions) {
    SCOPED_TRACE(name);
    auto eds = std::make_shared<SimEdsDictionary>();
    std::string problem;
    ASSERT_TRUE(text.empty() ? eds->Load(name, &problem) : eds->Parse(text, &problem)) << problem;
    ExpectStartValuesInsideTheLimits(eds);
  }
}

// The same for the real devices' descriptions of the corpus that the simulator reads (an
// EPOS2 among them, whose 0x2212 sub 1 has limits and no default).
TEST(SimEds, EveryCorpusObjectTheSimulatorReadsStartsInsideItsLimits) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  // Counts the files that were read, so that a corpus in which each one is refused fails the test
  // instead of passing unchecked.
  int read = 0;
  for (const std::string& file : EdsFilesIn(SampleEdsFolder())) {
    SCOPED_TRACE(file);
    auto eds = std::make_shared<SimEdsDictionary>();
    std::string problem;
    if (!eds->Load(file, &problem)) continue;  // the simulator's reader is stricter than the program's
    ++read;
    ExpectStartValuesInsideTheLimits(eds);
  }
  EXPECT_GT(read, 0);
}
