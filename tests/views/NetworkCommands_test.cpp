// The network window's edits on the project: each runs the change path (configuration
// changed, after change, undo snapshot), deletes rebuild the description list, refused
// edits change nothing, and exports stay inside their folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/ConfigHost.h"
#include "config/ConciseDcf.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "eds/EdsRepository.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "tests/support/LongTexts.h"
#include "tests/views/OfflineConfigHost.h"
#include "tests/views/TestTexts.h"
#include "views/NetworkCommands.h"

namespace {

// Counts the change path's steps; the model's other calls do nothing.
class CountingHost : public OfflineConfigHost {
 public:
  // Counts the call and reports success. A test reads the counter to tell whether an edit reached
  // this last step.
  bool PushUndoSnapshot() override {
    ++mySnapshots;
    return true;
  }
  bool OnConfigChanged(bool) override {
    // The call is counted before the result is returned, so a change that then fails still shows
    // as one call.
    ++myChanges;
    return myChangeSucceeds;
  }
  bool AfterConfigChanged(bool) override {
    ++myAfterChanges;
    return true;
  }
  int myChanges = 0, myAfterChanges = 0, mySnapshots = 0;
  // Set to false, it makes the configuration change fail, and the edit under test must then stop
  // before the after-change step and the snapshot.
  bool myChangeSucceeds = true;
};

// Each UTF-16 unit is cut to one char, so this holds for ASCII text only; the paths and names
// compared here are ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

class NetworkCommandsTest : public testing::Test {
 public:  // the cases of the table below reach the fixture through a pointer
  // Each test starts with two groups and nodes 3, 5 and 9, all in group 0. Group 1 stays empty, so
  // it can be the target of a move or be deleted without touching a node.
  void SetUp() override {
    // mkdtemp writes the folder's final name over the six X's, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/views-commands-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
    ASSERT_TRUE(DYX_Localization::Create());
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    PointTextHandlesAtTables();
    for (int g = 0; g < 2; ++g) ASSERT_TRUE(myConfig.myGroups.Append(new ConfigGroup()));
    for (uint32_t id : {3u, 5u, 9u}) Add(id, myConfig.myGroups[0]);
  }
  void TearDown() override {
    FreeTestTexts();
    // With an error_code the removal reports a failure there instead of throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }
  // Puts a new device into the project in node-id order. The check is an EXPECT because an ASSERT
  // returns without a value and cannot stand in a function that returns a pointer.
  CanOpenDevice* Add(uint32_t id, ConfigGroup* group) {
    auto* device = new CanOpenDevice();
    device->myNodeId = id;
    device->myGroup = group;
    EXPECT_TRUE(myConfig.InsertNodeSorted(device, id));
    return device;
  }
  // Makes exactly these nodes the selection: command 6 clears what was selected, then each flag is
  // set directly. Each id must be in the project, since the node found is used without a null
  // check.
  void Select(std::initializer_list<uint32_t> ids) {
    NetworkSelect(&myConfig, 6);
    for (uint32_t id : ids) myConfig.GetNode(id)->mySelectedFlag = true;
  }
  // Gives the node ids in the project's own order, so a comparison with it checks the sorting as
  // well as the content.
  std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < myConfig.myNodes.Count(); ++i) ids.push_back(myConfig.myNodes[i]->myNodeId);
    return ids;
  }
  CanOpenConfig myConfig;
  CountingHost myHost;
  std::string myFolder;
};

// The cases run in this order on one project and build on each other. The groups go from 2 to 3
// and back to 2, deleting node 5 leaves 3 and 9, both move to group 1, and 9 becomes 42. A new
// case has to fit this chain and the final checks below.
TEST_F(NetworkCommandsTest, EveryEditRunsTheChangePathOnce) {
  struct Case {
    const char* name;
    std::function<bool(NetworkCommandsTest*)> edit;
  } cases[] = {
      {"add group", [](NetworkCommandsTest* t) { return NetworkAddGroup(&t->myConfig, &t->myHost); }},
      {"delete selected",
       [](NetworkCommandsTest* t) {
         t->Select({5});
         return NetworkDeleteSelected(&t->myConfig, &t->myHost);
       }},
      {"delete group",
       [](NetworkCommandsTest* t) { return NetworkDeleteGroup(&t->myConfig, &t->myHost, t->myConfig.myGroups[1]); }},
      {"move",
       [](NetworkCommandsTest* t) {
         t->Select({3, 9});
         return NetworkMoveSelectedTo(&t->myConfig, &t->myHost, t->myConfig.myGroups[1]);
       }},
      {"node id",
       [](NetworkCommandsTest* t) {
         return NetworkCommitNodeId(&t->myConfig, &t->myHost, t->myConfig.GetNode(9), u"42");
       }},
  };
  for (const Case& c : cases) {
    // A fresh host sets the counters back to 0, so the expected 1 is the count of this edit alone.
    myHost = CountingHost();
    ASSERT_TRUE(c.edit(this)) << c.name;
    EXPECT_EQ(myHost.myChanges, 1) << c.name;
    EXPECT_EQ(myHost.myAfterChanges, 1) << c.name;
    EXPECT_EQ(myHost.mySnapshots, 1) << c.name;
  }
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 42}));
  EXPECT_EQ(myConfig.myGroups.Count(), 2);
  EXPECT_EQ(myConfig.GetNode(3)->myGroup, myConfig.myGroups[1]);
}

TEST_F(NetworkCommandsTest, NoSnapshotWhenTheChangeFailsOrNothingChanged) {
  // The host refuses the change only after node 3 has left the project. The delete returns false,
  // yet the node does not come back, which is why the last line expects 5 and 9.
  myHost.myChangeSucceeds = false;
  Select({3});
  EXPECT_FALSE(NetworkDeleteSelected(&myConfig, &myHost));
  EXPECT_EQ(myHost.myAfterChanges, 0);
  EXPECT_EQ(myHost.mySnapshots, 0);

  // The new host succeeds again, so the refusals below come from the commands themselves and not
  // from a failing change.
  myHost = CountingHost();
  NetworkSelect(&myConfig, 6);
  EXPECT_FALSE(NetworkDeleteSelected(&myConfig, &myHost));
  Select({5});
  EXPECT_FALSE(NetworkMoveSelectedTo(&myConfig, &myHost, myConfig.myGroups[0]));  // already there
  EXPECT_FALSE(NetworkCommitNodeId(&myConfig, &myHost, myConfig.GetNode(5), u"9"));  // taken
  // 127 is the highest CANopen node id, so 128 is the first one refused for its range.
  EXPECT_FALSE(NetworkCommitNodeId(&myConfig, &myHost, myConfig.GetNode(5), u"128"));
  // A refused edit returns before it tells the host anything, so not even the first step is
  // counted.
  EXPECT_EQ(myHost.myChanges, 0);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{5, 9}));
}

// Command 5 selects every node, 6 clears the selection and 7 inverts it. From nothing selected, 5
// changes all three nodes and a second 5 changes none; 7 then turns all three off, which leaves 6
// nothing to do.
TEST_F(NetworkCommandsTest, SelectionCommandsReportWhetherAnythingChanged) {
  Select({});
  EXPECT_TRUE(NetworkSelect(&myConfig, 5));
  EXPECT_FALSE(NetworkSelect(&myConfig, 5));
  EXPECT_TRUE(NetworkSelect(&myConfig, 7));
  EXPECT_FALSE(NetworkSelect(&myConfig, 6));
  // With only node 5 selected, inverting must turn it off and turn 3 and 9 on, which tells command
  // 7 apart from a plain clear.
  myConfig.GetNode(5)->mySelectedFlag = true;
  EXPECT_TRUE(NetworkSelect(&myConfig, 7));
  EXPECT_FALSE(myConfig.GetNode(5)->mySelectedFlag);
  EXPECT_TRUE(myConfig.GetNode(3)->mySelectedFlag);
}

TEST_F(NetworkCommandsTest, ExportNamesStayInsideTheFolder) {
  CanOpenDevice* device = myConfig.GetNode(5);
  device->myName.Assign(u"a/../../x");
  std::u16string dcf, listing;
  std::u16string folder(myFolder.begin(), myFolder.end());
  ExportDcfPaths(folder.c_str(), *device, &dcf, &listing);
  // Both slashes of the name become underscores, so what was a climb through parent folders is one
  // file name. The dots may stay, because they no longer form a path part of their own.
  EXPECT_EQ(Narrow(dcf), myFolder + "/5_a_.._.._x.dcf.bin");
  EXPECT_EQ(Narrow(listing), myFolder + "/5_a_.._.._x.dcf.txt");
  device->myName.Assign(u"..");
  // The folder ends in a slash this time, and the path must still have just one there. Behind "5_"
  // the name ".." is harmless and kept, so the three dots are two of the name and one of
  // ".dcf.bin".
  ExportDcfPaths((folder + u"/").c_str(), *device, &dcf, &listing);
  EXPECT_EQ(Narrow(dcf), myFolder + "/5_...dcf.bin");
}

// The texts that build the exported files' names are patterns, not words: the test language
// whose every word is a third longer names the files as English does.
TEST_F(NetworkCommandsTest, ExportedFilesAreNamedAlikeInALongerLanguage) {
  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  // Without this check the test would also pass with the English table still in use.
  ASSERT_EQ(DYX_ToUtf8(DYX_GetText("LOC_EXPORTDCF_EXPORT_OK")).find("Configuration exported"), std::string::npos)
      << "the longer table is the one loaded last";
  CanOpenDevice* device = myConfig.GetNode(5);
  device->myName.Assign(u"Drive");
  std::u16string dcf, listing;
  ExportDcfPaths(std::u16string(myFolder.begin(), myFolder.end()).c_str(), *device, &dcf, &listing);
  EXPECT_EQ(Narrow(dcf), myFolder + "/5_Drive.dcf.bin");
  EXPECT_EQ(Narrow(listing), myFolder + "/5_Drive.dcf.txt");
}

TEST_F(NetworkCommandsTest, ExportWritesTheWritersBytesIntoAFolderItMakes) {
  DYX_SetBaseDirectory(ZEK_BIN_DIR);  // the export order table lies beside the program
  std::string fixture = std::string(ZEK_SOURCE_DIR) + "/tests/views/fixtures/export_slave.eds";
  EdsFile* eds = EdsCompileFile(std::u16string(fixture.begin(), fixture.end()).c_str());
  ASSERT_NE(eds, nullptr);
  CanOpenDevice* device = myConfig.GetNode(3);
  // The device only borrows the description here; the test deletes it itself at the end.
  device->myEds = eds;
  device->myName.Assign(u"Drive");
  Select({3});

  std::string sub = myFolder + "/new/export";
  std::u16string folder(sub.begin(), sub.end());
  std::vector<std::u16string> written;
  // A folder that cannot be made (a file stands in its way) fails and writes nothing.
  std::ofstream(myFolder + "/blocker") << "x";
  std::string blocked = myFolder + "/blocker/sub";
  EXPECT_FALSE(NetworkExportDcf(&myConfig, std::u16string(blocked.begin(), blocked.end()).c_str(), 0, &written));
  EXPECT_TRUE(written.empty());

  EXPECT_TRUE(NetworkExportDcf(&myConfig, folder.c_str(), ExportDcfOptions(false, false), &written));
  // The list names the binary file only, although the text listing is written beside it.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(Narrow(written[0]), sub + "/3_Drive.dcf.bin");

  uint8_t* data = nullptr;
  uint32_t size = 0;
  {
    DYX_BinaryStream stream;
    ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
    ConciseDcfWriter writer;
    // Writing the same device straight into memory gives the reference that the exported file must
    // match byte for byte.
    ASSERT_TRUE(CanOpenDevice::WriteConciseDcf(device, &stream, &writer, nullptr, 0));
    EXPECT_TRUE(stream.Close());
  }
  // The bytes are copied before the stream's buffer is freed, and size is read only after the
  // stream has been closed.
  std::vector<uint8_t> expected(data, data + size);
  DYX_Free(data);
  std::ifstream file(sub + "/3_Drive.dcf.bin", std::ios::binary);
  // The extra parentheses around the first iterator keep this line from being read as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, expected);
  // A concise DCF opens with a 32-bit entry count, so more than 4 bytes shows that entries follow
  // it.
  EXPECT_GT(bytes.size(), 4u);
  EXPECT_TRUE(std::filesystem::exists(sub + "/3_Drive.dcf.txt"));
  // The pointer is taken out before the description is deleted, so the project never holds a
  // dangling one when the fixture destroys it.
  device->myEds = nullptr;
  EdsFile::Delete(eds);
}

// The first argument sets bit 1. Bit 2 joins it when the second is false, giving 1 + 2 = 3; with
// the first false and the second true nothing is set.
TEST(ExportOptionsTest, DefaultsLeftOutDependOnTheResetSetting) {
  EXPECT_EQ(ExportDcfOptions(false, true), 0u);
  EXPECT_EQ(ExportDcfOptions(true, true), 1u);
  EXPECT_EQ(ExportDcfOptions(true, false), 3u);
}

TEST_F(NetworkCommandsTest, ContextMenusFollowTheSelectionAndTheNodeCount) {
  // Collects the ids of the enabled entries in menu order; greyed entries are left out, so an
  // empty result does not mean an empty menu.
  auto enabled = [](const std::vector<NetworkMenuEntry>& menu) {
    std::vector<int> ids;
    for (const NetworkMenuEntry& entry : menu)
      if (entry.myEnabled) ids.push_back(entry.myId);
    return ids;
  };
  Select({});
  EXPECT_EQ(enabled(NetworkContextMenu(myConfig, false)), (std::vector<int>{1}));
  EXPECT_EQ(enabled(NetworkContextMenu(myConfig, true)), (std::vector<int>{4, 1}));
  Select({5});
  EXPECT_EQ(enabled(NetworkContextMenu(myConfig, false)), (std::vector<int>{2, 3, 1, 8}));

  EdsFile eds;
  EXPECT_EQ(enabled(CatalogContextMenu(myConfig, &eds)), (std::vector<int>{0}));
  // Ids 10 to 133 are 124 new nodes, which with 3, 5 and 9 make the full 127. The ids above 127
  // serve only to reach that count.
  for (uint32_t id = 10; id <= 133 && myConfig.myNodes.Count() < 127; ++id) Add(id, myConfig.myGroups[1]);
  ASSERT_EQ(myConfig.myNodes.Count(), 127);
  // A full project still has its catalog menu but nothing enabled in it, while a null description
  // gives no entries at all.
  EXPECT_TRUE(enabled(CatalogContextMenu(myConfig, &eds)).empty());
  EXPECT_TRUE(CatalogContextMenu(myConfig, nullptr).empty());
}
