// The project persistence schema: the object stream a project writes (byte for byte), the
// members each stream takes (file, undo snapshot, checksum), round trips, and projects read
// from damaged or hostile streams: refused with a clear error, never used half-checked, and
// always clearable afterwards.
#include "config/ProjectSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestNetwork.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"
#include "config/ParameterValue.h"
#include "eds/EdsFile.h"
#include "eds/EdsStoredCopy.h"
#include "tests/core/WrittenBytes.h"

namespace {

// The detail texts of a refused project.
const char kSchemaTexts[] =
    "LOC_ERROR_PROJECT_NODE_ID_RANGE\tNode id %1 is outside 1 to 127.\n"
    "LOC_ERROR_PROJECT_NODE_ID_REPEATED\tNode id %1 is used by more than one node.\n"
    "LOC_ERROR_PROJECT_LIST_DAMAGED\tThe project list %1 is damaged.\n"
    "LOC_ERROR_PROJECT_NODE_LIST_DAMAGED\tThe list %1 of node %2 is damaged.\n"
    "LOC_ERROR_PROJECT_VALUES_DROPPED\t%1 values dropped, the first at %3 of node %2.\n"
    "LOC_ERROR_PROJECT_DESCRIPTION_MISSING\t%1 nodes without their description, the first node %2 (%3).\n";

// Little-endian bytes built field by field.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    myBytes.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
  Bytes& Fill(size_t count, uint8_t v) {
    myBytes.insert(myBytes.end(), count, v);
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& bytes) {
    myBytes.insert(myBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& Raw(const Bytes& bytes) { return Raw(bytes.myBytes); }
  // A member name of a class header: u16 length, the 8-bit bytes.
  Bytes& Name(const char* name) {
    U16(uint16_t(std::strlen(name)));
    for (const char* p = name; *p; ++p) U8(uint8_t(*p));
    return *this;
  }
  // A class header: u16 count, the names.
  Bytes& Header(std::initializer_list<const char*> names) {
    U16(uint16_t(names.size()));
    for (const char* name : names) Name(name);
    return *this;
  }
  // A member value: u32 length, the value.
  Bytes& Framed(const Bytes& value) { return U32(uint32_t(value.myBytes.size())).Raw(value); }
  // DYX_StaticString<32>: 32 UTF-16LE units, zero tail included.
  Bytes& Wide32(const char16_t* text) {
    size_t n = 0;
    for (; text[n]; ++n) U16(text[n]);
    return Fill((32 - n) * 2, 0);
  }
  // DYX_StaticAsciiString<64>: 64 bytes, zero tail included.
  Bytes& Ascii64(const char* text) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i) U8(uint8_t(text[i]));
    return Fill(64 - n, 0);
  }
  // DYX_String: present flag, u16 count, the units.
  Bytes& String(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    U8(1).U16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) U16(text[i]);
    return *this;
  }

  std::vector<uint8_t> myBytes;
};

// The first offset where two streams differ, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i)
    if (actual[i] != expected[i])
      return "offset " + std::to_string(i) + ": " + std::to_string(actual[i]) + " != " + std::to_string(expected[i]);
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

// The stored description record, as the description writes it (its own format is tested
// with the description code).
std::vector<uint8_t> StoredRecord(const EdsFile* eds) {
  return WrittenBytes([eds](DYX_BinaryStream* stream) { return eds->Write(stream); });
}

std::vector<uint8_t> Save(const CanOpenConfig& project, uint32_t bits) {
  return WrittenBytes([&](DYX_BinaryStream* stream) { return WriteProjectObject(bits, stream, &project); });
}

bool Load(const std::vector<uint8_t>& bytes, CanOpenConfig* project, uint32_t bits) {
  uint32_t size = uint32_t(bytes.size());
  uint8_t* data = const_cast<uint8_t*>(bytes.data());
  DYX_BinaryStream stream;
  if (!stream.OpenMemory(DYX_STREAM_READ, &size, &data)) return false;
  return ReadProjectObject(bits, &stream, project);
}

ProjectRootType* ProjectRoot() {
  return dynamic_cast<ProjectRootType*>(DYX_ReflectionRegistry::Instance()->Lookup("RIV_Config"));
}

// Reads a project file with the reader's log pointed at log for this read only.
bool LoadLogged(const std::vector<uint8_t>& bytes, CanOpenConfig* project, ConfigHost* log) {
  ProjectRootType* root = ProjectRoot();
  if (!root) return false;
  root->myReadLog = log;
  bool read = Load(bytes, project, DYX_REFLECT_FILE);
  root->myReadLog = nullptr;
  return read;
}

bool Contains(const std::vector<uint8_t>& bytes, const char* text) {
  std::string haystack(bytes.begin(), bytes.end());
  return haystack.find(text) != std::string::npos;
}

std::string LastErrorText() { return Narrow(DYX_GetLastErrorText().myText); }

// What the golden project holds per node; the same table drives building and expecting.
struct ValueSpec {
  uint16_t myIndex;
  uint8_t mySubIndex;
  std::vector<uint8_t> myData;  // whole bytes; bit length = 8 x size
};
struct NameSpec {
  uint16_t myIndex;
  uint8_t mySubIndex;
  const char16_t* myName;
};
struct NodeSpec {
  uint32_t myNodeId;
  bool mySecondDescription;   // description B instead of A
  int myGroup;                // 0 or 1
  const char16_t* myName;
  uint32_t myVendor, myProduct, myRevision, myMatchFlags;
  const char* myModuleName;
  const char* mySoftwareVersion;
  CanOpenDeviceType myType;
  bool myNmtFlag;
  bool myAllSlaveFlags;       // every 0x1F81 / concise DCF flag set; otherwise only [3] and [127]
  std::vector<ValueSpec> myValues;   // in key order
  std::vector<NameSpec> myNames;     // in key order
  std::vector<uint16_t> myLocked;    // ascending
  bool mySelected;
};

const NodeSpec kGoldenNodes[] = {
    {1, false, 0, u"Left drive", 0x5A5A, 0x200, 0x00010000, 0x3F, "IO-A", "1.0", CanOpenDeviceSlave, true, true,
     {{0x2000, 0, {0x34, 0x12}}, {0x2001, 0, {'x', 'y'}}}, {{0x2000, 0, u"Speed"}}, {}, false},
    {2, false, 1, u"Right drive", 0x5A5A, 0x200, 0x00010000, 0x3F, "IO-A", "1.0", CanOpenDeviceSlave, false, false,
     {{0x1017, 0, {0xF4, 0x01}}}, {}, {0x1800, 0x1A00}, true},
    {5, true, 0, u"Panel", 0x5A5A, 0x300, 0x00020000, 0x0F, "PNL", "", CanOpenDeviceManager, true, true,
     {{0x2000, 0, {0x07, 0x00}}, {0x1800, 2, {0x01}}}, {{0x1800, 2, u"Tx type"}}, {0x1A00}, false},
};

uint32_t Key(uint16_t index, uint8_t subIndex) { return uint32_t(index) | (uint32_t(subIndex) << 16); }

class ProjectSchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!DYX_ReflectionRegistry::Instance()) {
      ASSERT_TRUE(DYX_ReflectionRegistry::Create());
      theOwnsRegistry = true;
    }
    if (!DYX_ReflectionRegistry::Instance()->Lookup("CanOpenDevice")) {
      ASSERT_NE(RegisterProjectSchema(), nullptr);
    }
    char pattern[] = "/tmp/project_schema_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    theFolder = pattern;
    theTable = theFolder + "/ProjectSchema.loc";
    FILE* f = std::fopen(theTable.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kSchemaTexts, f);
    std::fclose(f);
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(theTable.c_str()));
  }
  static void TearDownTestSuite() {
    DYX_GlobalLocalization->UnloadTable(theTable.c_str());
    unlink(theTable.c_str());
    rmdir(theFolder.c_str());
    if (theOwnsRegistry) DYX_ReflectionRegistry::Destroy();
    theOwnsRegistry = false;
  }
  void SetUp() override { DYX_SetLastError(0); }

  EdsFile* DescriptionA() { return myNet.Slave(); }
  // As in the program, the project owns the descriptions the repository does not hold: the
  // test network's descriptions made so far go to the project.
  void HandDescriptionsToProject() {
    for (auto& entry : myNet.myDescriptions) ASSERT_TRUE(myNet.myConfig.AdoptOutsideEds(entry.second));
    myNet.myDescriptions.clear();
  }
  EdsFile* DescriptionB() {
    TestEdsOptions options;
    options.myBaseName = "test_panel";
    options.myProductName = "Test Panel";
    options.myProductCode = 0x300;
    options.myRevision = 0x00020000;
    return myNet.FromText(TestEdsText(options), "test_panel");
  }

  // Two groups, three nodes with descriptions, values, names and locks (kGoldenNodes).
  void BuildGolden() {
    CanOpenConfig& config = myNet.myConfig;
    config.myConfigName.Assign(u"Line 4");
    config.myPdoMappingChangeInProgressFlag = true;
    ASSERT_NE(DescriptionA(), nullptr);
    ASSERT_NE(DescriptionB(), nullptr);
    ASSERT_NE(myNet.Add(DescriptionA(), 9), nullptr);  // creates "Group 1"; removed again below
    auto* second = new ConfigGroup;
    second->myName.Assign(u"Cabinet B");
    ASSERT_TRUE(config.myGroups.Append(second));
    config.DeleteNode(0, &myNet.myHost);
    for (const NodeSpec& want : kGoldenNodes) {
      EdsFile* eds = want.mySecondDescription ? DescriptionB() : DescriptionA();
      CanOpenDevice* d = config.AddNode(&myNet.myHost, eds, want.myNodeId, config.myGroups[want.myGroup]);
      ASSERT_NE(d, nullptr);
      d->myName.Assign(want.myName);
      d->myIdentityData = EdsIdentityData();
      d->myIdentityData.myVendorId = want.myVendor;
      d->myIdentityData.myProductCode = want.myProduct;
      d->myIdentityData.myFirmwareRevision = want.myRevision;
      d->myIdentityData.myMatchData.myMatchFlags = want.myMatchFlags;
      d->myIdentityData.myModuleName.Assign(want.myModuleName);
      d->myIdentityData.mySoftwareVer.Assign(want.mySoftwareVersion);
      d->myDeviceType = want.myType;
      d->myDownloadNmtStartupConfigFlag = want.myNmtFlag;
      for (int k = 0; k < 128; ++k) {
        d->myDownloadSlaveAssigmentFlags[k] = want.myAllSlaveFlags || k == 3;
        d->myDownloadConciseDcfFlags[k] = want.myAllSlaveFlags || k == 127;
      }
      // Only the table's values: the ones the description supplied go again.
      while (d->myParamValues.Count()) {
        uint32_t key = d->myParamValues[0]->myKey;
        d->ResetValue(ParameterKeyIndex(key), ParameterKeySubIndex(key));
      }
      for (const ValueSpec& v : want.myValues)
        ASSERT_TRUE(d->SetValue(v.myIndex, v.mySubIndex, v.myData.data(), uint32_t(v.myData.size() * 8)));
      ASSERT_EQ(d->myParamValues.Count(), int32_t(want.myValues.size()));
      for (const NameSpec& n : want.myNames) ASSERT_TRUE(d->SetObjectName(n.myIndex, n.mySubIndex, n.myName));
      for (uint16_t index : want.myLocked) ASSERT_TRUE(d->myLockedObjects.InsertSortedUnique(index));
      d->mySelectedFlag = want.mySelected;
    }
    ASSERT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 2, 5}));
  }

  // The file stream of the golden project, from the stream rules alone.
  std::vector<uint8_t> ExpectedGoldenStream() {
    const CanOpenConfig& config = myNet.myConfig;
    Bytes s;
    s.U32(1);  // format number
    // The root's class header: its five members in member order.
    s.Header({"myProjectEdsFiles", "myConfigName", "myGroups", "myNodes", "myPdoMappingChangeInProgressFlag"});

    // 1. myProjectEdsFiles: u32 count, then each description: identity words, length, record.
    Bytes descriptions;
    descriptions.U32(uint32_t(config.myProjectEdsFiles.Count()));
    EXPECT_EQ(config.myProjectEdsFiles.Count(), 2);
    for (const EdsFile* eds : config.myProjectEdsFiles) {
      std::vector<uint8_t> record = StoredRecord(eds);
      descriptions.U32(eds->myIdentity.myVendorId)
          .U32(eds->myIdentity.myProductCode)
          .U32(eds->myFileVersion)
          .U32(eds->myCompressedText.myAdler32)
          .U32(uint32_t(record.size()))
          .Raw(record);
    }
    s.Framed(descriptions);

    // 2. myConfigName: 64 raw bytes.
    s.Framed(Bytes().Wide32(u"Line 4"));

    // 3. myGroups: count, then tag -2 and the group (its header at the first one).
    Bytes groups;
    groups.U32(2);
    groups.I32(-2).Header({"myName"}).Framed(Bytes().Wide32(u"Group 1"));  // shared index 0
    groups.I32(-2).Framed(Bytes().Wide32(u"Cabinet B"));                    // shared index 1
    s.Framed(groups);

    // 4. myNodes: count, then tag -2 and each node; the headers of the device, identity and
    // name override classes come with their first value in the stream.
    Bytes nodes;
    nodes.U32(3);
    bool firstNode = true, firstName = true;
    for (const NodeSpec& want : kGoldenNodes) {
      nodes.I32(-2);
      if (firstNode)
        nodes.Header({"myName", "myNodeId", "myGroup", "myIdentityData", "myDeviceType",
                      "myDownloadNmtStartupConfigFlag", "myDownloadSlaveAssigmentFlags", "myDownloadConciseDcfFlags",
                      "myEds", "myParamValues", "myParameterNames", "myLockedObjects"});  // no mySelectedFlag
      nodes.Framed(Bytes().Wide32(want.myName));
      nodes.Framed(Bytes().U32(want.myNodeId));
      nodes.Framed(Bytes().I32(want.myGroup));  // the group's shared-table index
      Bytes identity;
      if (firstNode)
        identity.Header({"myVendorId", "myProductCode", "myFirmwareRevision", "myMatchData.myMatchFlags",
                         "myModuleName", "mySoftwareVer"});
      identity.Framed(Bytes().U32(want.myVendor))
          .Framed(Bytes().U32(want.myProduct))
          .Framed(Bytes().U32(want.myRevision))
          .Framed(Bytes().U32(want.myMatchFlags))
          .Framed(Bytes().Ascii64(want.myModuleName))
          .Framed(Bytes().Ascii64(want.mySoftwareVersion));
      nodes.Framed(identity);
      nodes.Framed(Bytes().U32(uint32_t(want.myType)));
      nodes.Framed(Bytes().U8(want.myNmtFlag ? 1 : 0));
      Bytes assignment, concise;
      for (int k = 0; k < 128; ++k) {
        assignment.U8(want.myAllSlaveFlags || k == 3 ? 1 : 0);
        concise.U8(want.myAllSlaveFlags || k == 127 ? 1 : 0);
      }
      nodes.Framed(assignment).Framed(concise);
      // The description reference: its position in myProjectEdsFiles.
      const EdsFile* eds = want.mySecondDescription ? DescriptionB() : DescriptionA();
      nodes.Framed(Bytes().U32(uint32_t(config.myProjectEdsFiles.IndexOf(const_cast<EdsFile*>(eds)))));
      Bytes values;
      values.U32(uint32_t(want.myValues.size()));
      for (const ValueSpec& v : want.myValues) {
        // Owned pointer: tag -2, then key, bit length and the data bytes.
        values.I32(-2).U32(Key(v.myIndex, v.mySubIndex)).U32(uint32_t(v.myData.size() * 8)).Raw(v.myData);
      }
      nodes.Framed(values);
      Bytes names;
      names.U32(uint32_t(want.myNames.size()));
      for (const NameSpec& n : want.myNames) {
        names.I32(-2);
        if (firstName) names.Header({"myObject.myId", "myName"});
        firstName = false;
        names.Framed(Bytes().U32(Key(n.myIndex, n.mySubIndex))).Framed(Bytes().String(n.myName));
      }
      nodes.Framed(names);
      Bytes locked;
      locked.U32(uint32_t(want.myLocked.size()));
      for (uint16_t index : want.myLocked) locked.U16(index);
      nodes.Framed(locked);
      firstNode = false;
    }
    s.Framed(nodes);

    // 5. myPdoMappingChangeInProgressFlag: one byte.
    s.Framed(Bytes().U8(1));
    return s.myBytes;
  }

  static inline bool theOwnsRegistry = false;
  static inline std::string theFolder;
  static inline std::string theTable;
  TestNetwork myNet;
};

// ---------------------------------------------------------------------------------------
// The stream of a project

TEST_F(ProjectSchemaTest, FileStreamOfSmallProjectMatchesTheSchemaByteForByte) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  std::vector<uint8_t> actual = Save(myNet.myConfig, DYX_REFLECT_FILE);
  std::vector<uint8_t> expected = ExpectedGoldenStream();
  EXPECT_EQ(actual, expected) << FirstDifference(actual, expected);
}

TEST_F(ProjectSchemaTest, SaveLoadSaveGivesIdenticalBytesAndChecksum) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  const std::vector<uint8_t> first = Save(myNet.myConfig, DYX_REFLECT_FILE);
  const uint32_t checksum = DYX_ComputeChecksum(&myNet.myConfig);
  ASSERT_NE(checksum, 0u);

  // Read back into another project: the descriptions are not in the repository, so the
  // project takes its own copies of them.
  CanOpenConfig loaded;
  ASSERT_TRUE(Load(first, &loaded, DYX_REFLECT_FILE)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(loaded.myEdsFilesOutsideRepository.Count(), 2);
  ASSERT_EQ(loaded.myNodes.Count(), 3);
  EXPECT_EQ(loaded.myGroups.Count(), 2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CanOpenDevice* node = loaded.myNodes[i];
    EXPECT_EQ(node->myNodeId, kGoldenNodes[i].myNodeId);
    EXPECT_EQ(node->myGroup, loaded.myGroups[kGoldenNodes[i].myGroup]);
    EXPECT_TRUE(loaded.IsEdsOutsideRepository(node->myEds));
    EXPECT_FALSE(node->mySelectedFlag);  // files do not carry the selection
  }
  EXPECT_EQ(loaded.myNodes[0]->myEds, loaded.myNodes[1]->myEds);
  EXPECT_NE(loaded.myNodes[0]->myEds, loaded.myNodes[2]->myEds);
  EXPECT_EQ(Narrow(loaded.myNodes[0]->FindNameOverride(0x2000)), "Speed");

  EXPECT_EQ(Save(loaded, DYX_REFLECT_FILE), first);
  EXPECT_EQ(DYX_ComputeChecksum(&loaded), checksum);
}

TEST_F(ProjectSchemaTest, SnapshotRoundTripRestoresSelectionAndKeepsDescriptions) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  EdsFile* a = DescriptionA();
  ASSERT_NO_FATAL_FAILURE(HandDescriptionsToProject());
  const std::vector<uint8_t> snapshot = Save(myNet.myConfig, DYX_REFLECT_UNDO);
  ASSERT_TRUE(Load(snapshot, &myNet.myConfig, DYX_REFLECT_UNDO)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(myNet.myConfig.myProjectEdsFiles.Count(), 2);  // kept, not read
  ASSERT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 2, 5}));
  EXPECT_EQ(myNet.Node(1)->myEds, a);  // the very same description object
  EXPECT_TRUE(myNet.Node(2)->mySelectedFlag);
  EXPECT_EQ(Save(myNet.myConfig, DYX_REFLECT_UNDO), snapshot);
}

TEST_F(ProjectSchemaTest, EachStreamTakesOnlyItsMembers) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  struct Case {
    uint32_t bits;
    bool descriptions;  // myProjectEdsFiles written
    bool selection;     // mySelectedFlag written
  };
  const Case kCases[] = {
      {DYX_REFLECT_FILE, true, false},
      {DYX_REFLECT_UNDO, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    std::vector<uint8_t> bytes = Save(myNet.myConfig, c.bits);
    EXPECT_EQ(Contains(bytes, "myProjectEdsFiles"), c.descriptions);
    EXPECT_EQ(Contains(bytes, "mySelectedFlag"), c.selection);
    EXPECT_TRUE(Contains(bytes, "myParamValues"));
  }

  // The checksum visits neither: the selection and the description list leave it alone,
  // and a changed selection leaves the file alone too.
  CanOpenConfig& config = myNet.myConfig;
  const uint32_t checksum = DYX_ComputeChecksum(&config);
  const std::vector<uint8_t> file = Save(config, DYX_REFLECT_FILE);
  for (CanOpenDevice* node : config.myNodes) node->mySelectedFlag = !node->mySelectedFlag;
  EXPECT_EQ(DYX_ComputeChecksum(&config), checksum);
  EXPECT_EQ(Save(config, DYX_REFLECT_FILE), file);
  DYX_GrowingArray<EdsFile*, 16> kept;
  for (EdsFile* eds : config.myProjectEdsFiles) kept.Append(eds);
  config.myProjectEdsFiles.Clear();
  EXPECT_EQ(DYX_ComputeChecksum(&config), checksum);
  for (EdsFile* eds : kept) config.myProjectEdsFiles.Append(eds);

  // Every other member does count, even a byte of a name's zero tail.
  struct Change {
    const char* name;
    std::function<void(CanOpenConfig&)> apply;
  };
  const Change kChanges[] = {
      {"name tail", [](CanOpenConfig& p) { p.myNodes[0]->myName.myText[30] = u'!'; }},
      {"value byte", [](CanOpenConfig& p) { p.myNodes[0]->myParamValues[0]->myData[0] ^= 1; }},
      {"download flag", [](CanOpenConfig& p) { p.myNodes[1]->myDownloadConciseDcfFlags[5] = true; }},
      {"locked object", [](CanOpenConfig& p) { p.myNodes[2]->myLockedObjects[0] = 0x1A01; }},
      {"group name", [](CanOpenConfig& p) { p.myGroups[1]->myName.Assign(u"Cabinet C"); }},
      {"mapping flag", [](CanOpenConfig& p) { p.myPdoMappingChangeInProgressFlag = false; }},
      {"a node's description", [](CanOpenConfig& p) { p.myNodes[0]->myEds = p.myNodes[2]->myEds; }},
  };
  uint32_t previous = checksum;
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    change.apply(config);
    uint32_t changed = DYX_ComputeChecksum(&config);
    EXPECT_NE(changed, checksum);
    EXPECT_NE(changed, previous);  // this change alone counts
    EXPECT_NE(changed, 0u);
    previous = changed;
  }
}

// A file stores a node's group as its place among the groups: a node moved between two
// groups of one name (as "Group 2" twice after deleting "Group 1" and adding a group) is
// written differently, so it is a change that undo and the unsaved-changes question see.
TEST_F(ProjectSchemaTest, ANodeMovedBetweenTwoGroupsOfOneNameChangesTheChecksum) {
  CanOpenConfig& config = myNet.myConfig;
  ASSERT_NE(myNet.Add(DescriptionA(), 1), nullptr);
  auto* twin = new ConfigGroup;
  twin->myName = config.myGroups[0]->myName;
  ASSERT_TRUE(config.myGroups.Append(twin));
  const uint32_t before = DYX_ComputeChecksum(&config);
  const std::vector<uint8_t> file = Save(config, DYX_REFLECT_FILE);
  myNet.Node(1)->myGroup = twin;
  EXPECT_NE(Save(config, DYX_REFLECT_FILE), file);
  EXPECT_NE(DYX_ComputeChecksum(&config), before);
  myNet.Node(1)->myGroup = config.myGroups[0];
  EXPECT_EQ(DYX_ComputeChecksum(&config), before);
}

TEST_F(ProjectSchemaTest, NodeWithoutDescriptionStoresNoPositionAndReadsBackEmpty) {
  CanOpenDevice* empty = myNet.Add(nullptr, 4);
  ASSERT_NE(empty, nullptr);
  std::vector<uint8_t> bytes = Save(myNet.myConfig, DYX_REFLECT_FILE);
  // The reference is the last 4-byte member before the values: find it by its framing.
  Bytes reference;
  reference.U32(4).U32(0xFFFFFFFFu).U32(4).U32(0);  // myEds = none, then no values
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), reference.myBytes.begin(), reference.myBytes.end()), bytes.end());
  CanOpenConfig loaded;
  ASSERT_TRUE(Load(bytes, &loaded, DYX_REFLECT_FILE));
  ASSERT_EQ(loaded.myNodes.Count(), 1);
  EXPECT_EQ(loaded.myNodes[0]->myEds, nullptr);
  EXPECT_EQ(loaded.myProjectEdsFiles.Count(), 0);
}

// ---------------------------------------------------------------------------------------
// Projects refused after reading

TEST_F(ProjectSchemaTest, NodeIdsOutsideTheNetworkOrRepeatedAreRefused) {
  struct Case {
    std::vector<uint32_t> ids;  // stored in this order
    const char* detail;
  };
  const Case kCases[] = {
      {{0}, "Node id 0 is outside 1 to 127."},
      {{128}, "Node id 128 is outside 1 to 127."},
      {{3, 0xFFFFFFFFu}, "Node id 4294967295 is outside 1 to 127."},
      {{3, 3}, "Node id 3 is used by more than one node."},
      {{127, 1, 127}, "Node id 127 is used by more than one node."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.detail);
    TestNetwork net;
    for (size_t i = 0; i < c.ids.size(); ++i) ASSERT_NE(net.Add(nullptr, uint32_t(10 + i)), nullptr);
    // The writer stores whatever the nodes hold.
    for (size_t i = 0; i < c.ids.size(); ++i) net.myConfig.myNodes[int32_t(i)]->myNodeId = c.ids[i];
    std::vector<uint8_t> bytes = Save(net.myConfig, DYX_REFLECT_FILE);
    for (size_t i = 0; i < c.ids.size(); ++i) net.myConfig.myNodes[int32_t(i)]->myNodeId = uint32_t(10 + i);

    CanOpenConfig loaded;
    DYX_SetLastError(0);
    EXPECT_FALSE(Load(bytes, &loaded, DYX_REFLECT_FILE));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
    EXPECT_EQ(LastErrorText(), c.detail);
    // The refused project is a new, empty one.
    EXPECT_EQ(loaded.myNodes.Count(), 0);
    EXPECT_EQ(loaded.myGroups.Count(), 0);
    EXPECT_EQ(Narrow(loaded.myConfigName.myText), "");  // no name given
  }
}

TEST_F(ProjectSchemaTest, StoredNodesOutOfOrderAreReadInIdOrder) {
  ASSERT_NE(myNet.Add(nullptr, 4), nullptr);
  ASSERT_NE(myNet.Add(nullptr, 9), nullptr);
  std::swap(myNet.myConfig.myNodes.myItems[0], myNet.myConfig.myNodes.myItems[1]);
  std::vector<uint8_t> bytes = Save(myNet.myConfig, DYX_REFLECT_FILE);
  std::swap(myNet.myConfig.myNodes.myItems[0], myNet.myConfig.myNodes.myItems[1]);
  CanOpenConfig loaded;
  ASSERT_TRUE(Load(bytes, &loaded, DYX_REFLECT_FILE));
  ASSERT_EQ(loaded.myNodes.Count(), 2);
  EXPECT_EQ(loaded.myNodes[0]->myNodeId, 4u);
  EXPECT_EQ(loaded.GetNode(9), loaded.myNodes[1]);
}

// Streams written by hand: a root that names only groups and nodes, and devices that name
// only the members a case needs (members a stream lacks keep their constructed values).
struct HandStream {
  Bytes s;
  bool groupHeader = true, deviceHeader = true, valueHeaderless = true;

  HandStream() { s.U32(1).Header({"myGroups", "myNodes"}); }
  static Bytes Group(bool header, const char16_t* name) {
    Bytes g;
    g.I32(-2);
    if (header) g.Header({"myName"});
    return g.Framed(Bytes().Wide32(name));
  }
  // A device of id, group tag, NMT flag byte and values (owned -2 tags, key, 16 bits, data).
  static Bytes Device(bool header, uint32_t id, int32_t groupTag, uint8_t flagByte,
                      std::vector<uint32_t> valueKeys = {}) {
    Bytes d;
    d.I32(-2);
    if (header) d.Header({"myNodeId", "myGroup", "myDownloadNmtStartupConfigFlag", "myParamValues"});
    d.Framed(Bytes().U32(id)).Framed(Bytes().I32(groupTag)).Framed(Bytes().U8(flagByte));
    Bytes values;
    values.U32(uint32_t(valueKeys.size()));
    for (uint32_t key : valueKeys) values.I32(-2).U32(key).U32(16).U16(0xBEEF);
    return d.Framed(values);
  }
};

TEST_F(ProjectSchemaTest, HostileStreamsAreRefusedAndLeaveAClearableProject) {
  struct Case {
    const char* name;
    Bytes groups;  // the myGroups value
    Bytes nodes;   // the myNodes value
    uint32_t error;
    const char* detail;  // null: not checked
  };
  using H = HandStream;
  const Case kCases[] = {
      // Shared index 0 is a group: a device slot must not take it.
      {"node slot names a group", Bytes().U32(1).Raw(H::Group(true, u"G")), Bytes().U32(1).I32(0),
       RIV_LOC_ERR_FAILED_TO_READ_FILE, nullptr},
      // Index 1 is node 1 (numbered after the group): a group pointer must not take it.
      {"group pointer names a device", Bytes().U32(1).Raw(H::Group(true, u"G")),
       Bytes().U32(2).Raw(H::Device(true, 1, 0, 1)).Raw(H::Device(false, 2, 1, 1)),
       RIV_LOC_ERR_FAILED_TO_READ_FILE, nullptr},
      // The same device twice would be freed twice.
      {"node listed twice", Bytes().U32(1).Raw(H::Group(true, u"G")),
       Bytes().U32(2).Raw(H::Device(true, 1, 0, 1)).I32(1), RIV_LOC_ERR_CFG_NOT_VALID,
       "The project list myNodes is damaged."},
      {"node listed a thousand times", Bytes().U32(1).Raw(H::Group(true, u"G")),
       [] {
         Bytes nodes;
         nodes.U32(1001).Raw(H::Device(true, 1, 0, 1));
         for (int i = 0; i < 1000; ++i) nodes.I32(1);
         return nodes;
       }(),
       RIV_LOC_ERR_CFG_NOT_VALID, "The project list myNodes is damaged."},
      {"group listed twice", Bytes().U32(2).Raw(H::Group(true, u"G")).I32(0), Bytes().U32(0),
       RIV_LOC_ERR_CFG_NOT_VALID, "The project list myGroups is damaged."},
      // A group only a device names belongs to no list.
      {"group outside the list", Bytes().U32(0),
       Bytes().U32(1).I32(-2).Header({"myNodeId", "myGroup"}).Framed(Bytes().U32(1)).Framed(H::Group(true, u"G")),
       RIV_LOC_ERR_CFG_NOT_VALID, "The project list myGroups is damaged."},
      {"null node", Bytes().U32(0), Bytes().U32(1).I32(-1), RIV_LOC_ERR_CFG_NOT_VALID,
       "The project list myNodes is damaged."},
      {"null group", Bytes().U32(1).I32(-1), Bytes().U32(0), RIV_LOC_ERR_CFG_NOT_VALID,
       "The project list myGroups is damaged."},
      {"value key twice", Bytes().U32(1).Raw(H::Group(true, u"G")),
       Bytes().U32(1).Raw(H::Device(true, 7, 0, 1, {0x2000, 0x2000})), RIV_LOC_ERR_CFG_NOT_VALID,
       "The list myParamValues of node 7 is damaged."},
      {"owned value by number", Bytes().U32(0),
       Bytes().U32(1).I32(-2).Header({"myNodeId", "myParamValues"}).Framed(Bytes().U32(1)).Framed(
           Bytes().U32(1).I32(0)),
       RIV_LOC_ERR_INTERNAL, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HandStream stream;
    stream.s.Framed(c.groups).Framed(c.nodes);
    CanOpenConfig project;
    DYX_SetLastError(0);
    EXPECT_FALSE(Load(stream.s.myBytes, &project, DYX_REFLECT_FILE));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    if (c.detail) {
      EXPECT_EQ(LastErrorText(), c.detail);
    }
    EXPECT_EQ(project.myNodes.Count(), 0);
    EXPECT_EQ(project.myGroups.Count(), 0);
    project.Clear(false);  // and again: nothing left to free twice
  }
}

TEST_F(ProjectSchemaTest, DamagedRawFieldsAreReadAsValidValues) {
  HandStream stream;
  stream.s.Framed(Bytes().U32(1).Raw(HandStream::Group(true, u"G")));
  // A flag byte of 2 and values stored out of key order.
  stream.s.Framed(Bytes().U32(1).Raw(HandStream::Device(true, 7, 0, 2, {0x2001, 0x2000})));
  CanOpenConfig project;
  ASSERT_TRUE(Load(stream.s.myBytes, &project, DYX_REFLECT_FILE)) << std::hex << DYX_GetLastError();
  ASSERT_EQ(project.myNodes.Count(), 1);
  const CanOpenDevice* node = project.myNodes[0];
  unsigned char flagByte;
  std::memcpy(&flagByte, &node->myDownloadNmtStartupConfigFlag, 1);
  EXPECT_EQ(flagByte, 1);
  EXPECT_TRUE(node->myDownloadNmtStartupConfigFlag);
  ASSERT_EQ(node->myParamValues.Count(), 2);
  EXPECT_EQ(node->myParamValues[0]->myKey, 0x2000u);
  EXPECT_NE(node->FindStoredValue(0x2001), nullptr);
  EXPECT_EQ(node->myGroup, project.myGroups[0]);
}

TEST_F(ProjectSchemaTest, TruncatedStreamsFailCleanlyAndTheProjectRecovers) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  const std::vector<uint8_t> bytes = Save(myNet.myConfig, DYX_REFLECT_FILE);
  CanOpenConfig project;
  // Every cut in the part after the descriptions, and every 97th byte inside them.
  const size_t nodesStart = bytes.size() > 2000 ? bytes.size() - 2000 : 0;
  for (size_t cut = 1; cut < bytes.size(); cut += cut < nodesStart ? 97 : 1) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    DYX_SetLastError(0);
    ASSERT_FALSE(Load(part, &project, DYX_REFLECT_FILE));
    EXPECT_NE(DYX_GetLastError(), 0u);
    EXPECT_EQ(project.myNodes.Count(), 0);
    EXPECT_EQ(project.myEdsFilesOutsideRepository.Count(), 0);
  }
  ASSERT_TRUE(Load(bytes, &project, DYX_REFLECT_FILE));
  EXPECT_EQ(Save(project, DYX_REFLECT_FILE), bytes);
}

TEST_F(ProjectSchemaTest, DamagedBytesNeverGiveAnInconsistentProject) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  const std::vector<uint8_t> bytes = Save(myNet.myConfig, DYX_REFLECT_FILE);
  const size_t nodesStart = bytes.size() > 2000 ? bytes.size() - 2000 : 0;
  CanOpenConfig project;
  for (size_t at = 0; at < bytes.size(); at += at < nodesStart ? 61 : 1) {
    for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      SCOPED_TRACE(std::to_string(at) + " ^ " + std::to_string(mask));
      std::vector<uint8_t> damaged = bytes;
      damaged[at] ^= mask;
      if (!Load(damaged, &project, DYX_REFLECT_FILE)) {
        EXPECT_EQ(project.myNodes.Count(), 0);
        continue;
      }
      // Whatever was taken holds the model's invariants.
      uint32_t previous = 0;
      for (const CanOpenDevice* node : project.myNodes) {
        EXPECT_GT(node->myNodeId, previous);
        EXPECT_LE(node->myNodeId, 127u);
        previous = node->myNodeId;
        EXPECT_TRUE(node->myGroup == nullptr || project.myGroups.IndexOf(node->myGroup) >= 0);
      }
    }
  }
  project.Clear(false);
  ASSERT_TRUE(Load(bytes, &project, DYX_REFLECT_FILE));
}

// A project file written elsewhere (or damaged) may store values its descriptions refuse:
// each goes, the default applies, and the read reports them with one line. Values the
// description takes load as before.
TEST_F(ProjectSchemaTest, StoredValuesTheDescriptionRefusesAreDroppedAndReportedOnce) {
  struct Case {
    const char* name;
    uint32_t key;
    std::vector<uint8_t> data;  // bit length = 8 x size
    bool kept;
  };
  const Case kCases[] = {
      {"a COB-ID of 8 bits", Key(0x1800, 1), {0x81}, false},
      {"a heartbeat time of 64 bits", Key(0x1017, 0), {1, 2, 3, 4, 5, 6, 7, 8}, false},
      {"the read-only device type", Key(0x1000, 0), {0x91, 0x01, 0x0F, 0x00}, false},
      {"an object the description lacks", Key(0x3000, 0), {1, 0}, false},
      {"a key beyond index and sub-index", 0x01002000u, {1, 0}, false},
      {"a 16-bit value of a 16-bit object", Key(0x2000, 0), {0x34, 0x12}, true},
      {"a text of any length", Key(0x2001, 0), {'h', 'e', 'l', 'l', 'o'}, true},
  };
  ASSERT_NE(myNet.Add(DescriptionA(), 7), nullptr);
  CanOpenDevice* node = myNet.Node(7);
  while (node->myParamValues.Count()) {
    uint32_t key = node->myParamValues[0]->myKey;
    node->ResetValue(ParameterKeyIndex(key), ParameterKeySubIndex(key));
  }
  // Stored as a foreign file would store them, past SetValue's checks.
  for (const Case& c : kCases) {
    ParameterValue* value = CreateParameterValue(c.key, c.data.data(), uint32_t(c.data.size() * 8));
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(node->myParamValues.InsertSortedByKey(value, int32_t(c.key))) << c.name;
  }
  const std::vector<uint8_t> file = Save(myNet.myConfig, DYX_REFLECT_FILE);

  ProjectRootType* root = ProjectRoot();
  ASSERT_NE(root, nullptr);
  FakeConfigHost log;
  CanOpenConfig loaded;
  ASSERT_TRUE(LoadLogged(file, &loaded, &log)) << std::hex << DYX_GetLastError();
  ASSERT_EQ(loaded.myNodes.Count(), 1);
  const CanOpenDevice* back = loaded.myNodes[0];
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(back->FindStoredValue(c.key) != nullptr, c.kept);
  }
  // Every reader now sees the defaults: the TPDO's own COB-ID, the description's device type.
  EXPECT_EQ(back->GetValueU32(0x1800, 1), back->GetDefaultU32(0x1800, 1));
  EXPECT_EQ(back->GetValueU32(0x1000, 0), 0u);
  EXPECT_EQ(root->myDroppedValueCount, 5u);
  EXPECT_EQ(log.LogLines(), std::vector<std::string>{"5 values dropped, the first at [1000,00] of node 7."});

  // A snapshot holds what the program stored itself: it is read as it is.
  const std::vector<uint8_t> snapshot = Save(myNet.myConfig, DYX_REFLECT_UNDO);
  ASSERT_TRUE(Load(snapshot, &myNet.myConfig, DYX_REFLECT_UNDO));
  EXPECT_EQ(myNet.Node(7)->myParamValues.Count(), int32_t(std::size(kCases)));
}

// ---------------------------------------------------------------------------------------
// The project's description list

// An undo snapshot does not carry the list: whatever the project's list was before, the
// snapshot's nodes decide it afterwards, and a file written then holds every description a
// node uses (the lost description of an undone delete).
TEST_F(ProjectSchemaTest, AnUndoSnapshotLeavesTheDescriptionListToTheNodesItRestores) {
  EdsFile* a = DescriptionA();
  EdsFile* b = DescriptionB();
  ASSERT_TRUE(a && b);
  ASSERT_NO_FATAL_FAILURE(HandDescriptionsToProject());
  CanOpenConfig& config = myNet.myConfig;
  struct Case {
    const char* name;
    std::function<void()> before;  // the project of the snapshot
    std::function<void()> edit;    // what the snapshot undoes
    std::vector<EdsFile*> listed;  // the list after the undo
  };
  const Case kCases[] = {
      {"a delete",
       [&] { ASSERT_NE(myNet.Add(a, 1), nullptr); ASSERT_NE(myNet.Add(b, 2), nullptr); },
       [&] { config.DeleteNode(config.FindNodeSlot(2), &myNet.myHost); ASSERT_TRUE(config.RebuildProjectEdsFiles()); },
       {a, b}},
      {"an add", [&] { ASSERT_NE(myNet.Add(a, 1), nullptr); }, [&] { ASSERT_NE(myNet.Add(b, 2), nullptr); }, {a}},
      {"a new description",
       [&] { ASSERT_NE(myNet.Add(a, 1), nullptr); },
       [&] { myNet.Node(1)->SetEds(&myNet.myHost, b, &config); },
       {a}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    config.Clear(true);
    config.myProjectEdsFiles.Clear();
    ASSERT_NO_FATAL_FAILURE(c.before());
    const std::vector<uint8_t> snapshot = Save(config, DYX_REFLECT_UNDO);
    ASSERT_NO_FATAL_FAILURE(c.edit());
    ASSERT_TRUE(Load(snapshot, &config, DYX_REFLECT_UNDO)) << std::hex << DYX_GetLastError();
    std::vector<EdsFile*> listed(config.myProjectEdsFiles.begin(), config.myProjectEdsFiles.end());
    std::vector<EdsFile*> expected = c.listed;
    std::sort(expected.begin(), expected.end(), std::less<EdsFile*>());
    EXPECT_EQ(listed, expected);
    // The file holds each node's description: read back, every node has its own again.
    CanOpenConfig loaded;
    ASSERT_TRUE(Load(Save(config, DYX_REFLECT_FILE), &loaded, DYX_REFLECT_FILE)) << std::hex << DYX_GetLastError();
    ASSERT_EQ(loaded.myNodes.Count(), config.myNodes.Count());
    for (int32_t i = 0; i < config.myNodes.Count(); ++i) {
      ASSERT_NE(loaded.myNodes[i]->myEds, nullptr) << "node " << config.myNodes[i]->myNodeId;
      EXPECT_TRUE(EdsSameDescription(loaded.myNodes[i]->myEds, config.myNodes[i]->myEds));
    }
    EXPECT_EQ(loaded.myProjectEdsFiles.Count(), int32_t(expected.size()));
  }
  config.Clear(false);
}

// A list that already holds the nodes' descriptions keeps its order through a snapshot and a
// save (a project file's order is not the list's sorting); one that does not is built anew
// before the save, so that the file holds each description a node uses and no other.
TEST_F(ProjectSchemaTest, ASaveBringsTheDescriptionListInLineWithTheNodes) {
  EdsFile* a = DescriptionA();
  EdsFile* b = DescriptionB();
  ASSERT_TRUE(a && b);
  ASSERT_NO_FATAL_FAILURE(HandDescriptionsToProject());
  CanOpenConfig& config = myNet.myConfig;
  ASSERT_NE(myNet.Add(a, 1), nullptr);
  ASSERT_NE(myNet.Add(b, 2), nullptr);
  EdsFile* first = config.myProjectEdsFiles[1];
  EdsFile* second = config.myProjectEdsFiles[0];
  config.myProjectEdsFiles[0] = first;  // the other order, as a file may hold it
  config.myProjectEdsFiles[1] = second;
  ASSERT_TRUE(Load(Save(config, DYX_REFLECT_UNDO), &config, DYX_REFLECT_UNDO));
  Save(config, DYX_REFLECT_FILE);
  EXPECT_EQ(config.myProjectEdsFiles[0], first);
  EXPECT_EQ(config.myProjectEdsFiles[1], second);

  // Node 2's description missing from the list, one no node uses in it.
  config.myProjectEdsFiles.Clear();
  ASSERT_TRUE(config.myProjectEdsFiles.Append(a));
  ASSERT_TRUE(config.myProjectEdsFiles.Append(a));
  EXPECT_FALSE(config.ProjectEdsFilesMatchNodes());
  CanOpenConfig loaded;
  ASSERT_TRUE(Load(Save(config, DYX_REFLECT_FILE), &loaded, DYX_REFLECT_FILE)) << std::hex << DYX_GetLastError();
  EXPECT_TRUE(config.ProjectEdsFilesMatchNodes());
  EXPECT_EQ(loaded.myProjectEdsFiles.Count(), 2);
  ASSERT_EQ(loaded.myNodes.Count(), 2);
  ASSERT_NE(loaded.myNodes[1]->myEds, nullptr);
  EXPECT_TRUE(EdsSameDescription(loaded.myNodes[1]->myEds, b));
}

// A node whose stored position names no description of the file (beyond the list) opens
// without one, and the read says so once, naming the first such node; a node stored without
// a description is not one of them.
TEST_F(ProjectSchemaTest, NodesWhoseDescriptionTheFileLacksAreReportedOnce) {
  EdsFile* a = DescriptionA();
  EdsFile* b = DescriptionB();
  ASSERT_TRUE(a && b);
  CanOpenConfig& config = myNet.myConfig;
  ASSERT_NE(myNet.Add(a, 3), nullptr);
  ASSERT_NE(myNet.Add(b, 4), nullptr);
  ASSERT_NE(myNet.Add(b, 5), nullptr);
  ASSERT_NE(myNet.Add(nullptr, 6), nullptr);
  myNet.Node(4)->myName.Assign(u"Left drive");
  std::vector<uint8_t> file = Save(config, DYX_REFLECT_FILE);
  // Each reference follows the node's 128 concise DCF flags (all set for a new node).
  Bytes prefix;
  prefix.U32(128).Fill(128, 1).U32(4);
  const uint32_t positionOfB = uint32_t(config.myProjectEdsFiles.IndexOf(b));
  int patched = 0;
  for (auto at = file.begin();
       (at = std::search(at, file.end(), prefix.myBytes.begin(), prefix.myBytes.end())) != file.end(); ++at) {
    uint8_t* reference = &*(at + std::ptrdiff_t(prefix.myBytes.size()));
    if (DYX_ReadLe32(reference) != positionOfB) continue;
    DYX_WriteLe32(reference, 7);
    ++patched;
  }
  ASSERT_EQ(patched, 2);

  ProjectRootType* root = ProjectRoot();
  ASSERT_NE(root, nullptr);
  FakeConfigHost log;
  CanOpenConfig loaded;
  ASSERT_TRUE(LoadLogged(file, &loaded, &log)) << std::hex << DYX_GetLastError();
  ASSERT_EQ(loaded.myNodes.Count(), 4);
  EXPECT_NE(loaded.GetNode(3)->myEds, nullptr);
  EXPECT_EQ(loaded.GetNode(4)->myEds, nullptr);
  EXPECT_EQ(loaded.GetNode(5)->myEds, nullptr);
  EXPECT_EQ(root->myMissingDescriptionCount, 2u);
  EXPECT_EQ(log.LogLines(), std::vector<std::string>{"2 nodes without their description, the first node 4 (Left drive)."});

  // An intact file reports nothing.
  log.myCalls.clear();
  CanOpenConfig intact;
  ASSERT_TRUE(LoadLogged(Save(config, DYX_REFLECT_FILE), &intact, &log));
  EXPECT_EQ(root->myMissingDescriptionCount, 0u);
  EXPECT_TRUE(log.LogLines().empty());
}

// No name given is kept as such: an unnamed project is written without a name, whatever the
// language, and an older file that holds the word for an unnamed project (in the language it
// was saved in) reads as unnamed. A name the user gave stays, and so does what an undo
// snapshot holds.
TEST_F(ProjectSchemaTest, TheWordForAnUnnamedProjectReadsAsNoName) {
  class OtherLanguages : public FakeConfigHost {
   public:
    std::vector<std::u16string> UntitledWords() override { return {u"Unbenannt", u"Sans titre"}; }
  };
  struct Case {
    const char16_t* stored;
    bool otherLanguages;    // the host knows the program's other languages
    uint32_t stream;
    const char16_t* read;
  };
  const Case kCases[] = {
      {u"", false, DYX_REFLECT_FILE, u""},
      {u"Untitled network", false, DYX_REFLECT_FILE, u""},  // the loaded language's word
      {u"Unbenannt", true, DYX_REFLECT_FILE, u""},
      {u"Sans titre", true, DYX_REFLECT_FILE, u""},
      {u"Unbenannt", false, DYX_REFLECT_FILE, u"Unbenannt"},  // a language the program has not
      {u"Line 4", true, DYX_REFLECT_FILE, u"Line 4"},
      {u"Unbenannt", true, DYX_REFLECT_UNDO, u"Unbenannt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.stored) + (c.stream == DYX_REFLECT_UNDO ? " (snapshot)" : ""));
    CanOpenConfig written;
    written.myConfigName.Assign(c.stored);
    OtherLanguages others;
    FakeConfigHost english;
    ProjectRootType* root = ProjectRoot();
    ASSERT_NE(root, nullptr);
    root->myReadLog = c.otherLanguages ? static_cast<ConfigHost*>(&others) : &english;
    CanOpenConfig loaded;
    bool read = Load(Save(written, c.stream), &loaded, c.stream);
    root->myReadLog = nullptr;
    ASSERT_TRUE(read) << std::hex << DYX_GetLastError();
    EXPECT_EQ(std::u16string(loaded.myConfigName.Text()), c.read);
  }
  // A new project has no name, and none is written for it.
  CanOpenConfig unnamed;
  EXPECT_EQ(std::u16string(unnamed.myConfigName.Text()), u"");
  const std::vector<uint8_t> file = Save(unnamed, DYX_REFLECT_FILE);
  CanOpenConfig loaded;
  loaded.myConfigName.Assign(u"Before");
  ASSERT_TRUE(Load(file, &loaded, DYX_REFLECT_FILE));
  EXPECT_EQ(std::u16string(loaded.myConfigName.Text()), u"");
}

// A save keeps the description records it wrote and writes them again; a description that
// is not the same any more (another text name, another dictionary at the same address, as
// when one is freed and another made in its place) is written anew.
TEST_F(ProjectSchemaTest, SavingAgainWritesEachDescriptionAsItIsNow) {
  ASSERT_NO_FATAL_FAILURE(BuildGolden());
  const std::vector<uint8_t> first = Save(myNet.myConfig, DYX_REFLECT_FILE);
  EXPECT_EQ(first, ExpectedGoldenStream());
  EXPECT_EQ(Save(myNet.myConfig, DYX_REFLECT_FILE), first);
  EdsFile* a = DescriptionA();
  struct Change {
    const char* name;
    std::function<void(EdsFile*)> apply;
  };
  const Change kChanges[] = {
      {"another text name", [](EdsFile* eds) { eds->myCompressedText.myBaseName.Assign(u"renamed"); }},
      {"another dictionary byte", [](EdsFile* eds) { eds->myDictionary[eds->myDictionarySize - 1] ^= 0x5A; }},
  };
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    change.apply(a);
    std::vector<uint8_t> expected = ExpectedGoldenStream();
    EXPECT_NE(expected, first);
    std::vector<uint8_t> again = Save(myNet.myConfig, DYX_REFLECT_FILE);
    EXPECT_EQ(again, expected) << FirstDifference(again, expected);
  }
}

// ---------------------------------------------------------------------------------------
// Registration

TEST_F(ProjectSchemaTest, RegistrationDeclaresTheStreamFlagsOfEachMember) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  struct Case {
    const char* type;
    const char* member;
    int32_t flags;
  };
  const Case kCases[] = {
      {"RIV_Config", "myProjectEdsFiles", 0x20},
      {"RIV_Config", "myNodes", -1},
      {"CanOpenDevice", "mySelectedFlag", 0x10},
      {"CanOpenDevice", "myEds", -1},
      {"ParameterNameOverride", "myObject.myId", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.member);
    auto* type = dynamic_cast<DYX_ReflectionClassType*>(registry->Lookup(c.type));
    ASSERT_NE(type, nullptr);
    const DYX_ReflectionMember* found = nullptr;
    for (int32_t i = 0; i < type->myMemberCount; ++i)
      if (std::strcmp(type->myMembers[i].myName, c.member) == 0) found = &type->myMembers[i];
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->myFlags, c.flags);
  }
  for (const char* name : {"bool [128]", "CanOpenDeviceType", "EdsCatalogShowProfileType", "DownloadOptionsType",
                           "DYX_StaticString<512>", "EdsFile *", "EdsFile * REFERENCE", "ParameterValue *",
                           "DYX_GrowingArray<CanOpenDevice *,16>"})
    EXPECT_NE(registry->Lookup(name), nullptr) << name;
}

TEST_F(ProjectSchemaTest, RegistrationFailsWhenAMemberTypeIsMissing) {
  // A registry of its own, lacking the value types that the project types need.
  DYX_ReflectionRegistry* shared = DYX_ReflectionRegistry::Instance();
  ASSERT_NE(shared, nullptr);
  // The registry is process-wide: this case only runs when the suite made it.
  if (!theOwnsRegistry) GTEST_SKIP() << "registry owned elsewhere";
  DYX_ReflectionRegistry::Destroy();
  ASSERT_TRUE(DYX_ReflectionRegistry::Create());
  ProjectRootType* root = CreateProjectRootType();
  ASSERT_NE(root, nullptr);
  DYX_SetLastError(0);
  EXPECT_FALSE(RegisterProjectTypes(root));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION);
  DYX_ReflectionRegistry::Destroy();
  ASSERT_TRUE(DYX_ReflectionRegistry::Create());
  ASSERT_NE(RegisterProjectSchema(), nullptr);
}

}  // namespace
