// The real project model through the framework's project file and undo: groups, nodes and
// values come back as saved, the selection travels with undo but not into the file, and a
// file of this program's project reads into a fresh application.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Text.h"
#include "config/CanOpenDevice.h"
#include "config/ParameterValue.h"
#include "tests/canopen/CanopenTestApplication.h"

namespace {

class ProjectThroughFrameworkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    myApp.RegisterAll();
    ASSERT_TRUE(myApp.ResetConfig());
    myPath = DYX_FromUtf8((NewTestFolder("real") + "/network.kvt").c_str());
  }
  void TearDown() override {
    myApp.myNetwork.Clear(false);
    AppTest::TearDown();
  }

  // Two groups and three nodes without descriptions; node 5 holds a value.
  void BuildNetwork() {
    CanOpenConfig& net = myApp.myNetwork;
    net.myConfigName.Assign(u"Line 7");
    ASSERT_NE(net.AddNode(nullptr, nullptr, 5, nullptr), nullptr);
    auto* second = new ConfigGroup();
    second->myName.Assign(u"Drives");
    ASSERT_TRUE(net.myGroups.Append(second));
    ASSERT_NE(net.AddNode(nullptr, nullptr, 9, second), nullptr);
    ASSERT_NE(net.AddNode(nullptr, nullptr, 2, second), nullptr);
    uint32_t data = 0x12345678;
    ParameterValue* value = CreateParameterValue(ParameterKey(0x2000, 1), reinterpret_cast<const uint8_t*>(&data), 32);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(net.GetNode(5)->myParamValues.InsertSortedByKey(value, int32_t(value->myKey)));
  }

  std::vector<uint32_t> NodeIds(const CanOpenConfig& net) const {
    std::vector<uint32_t> ids;
    for (const CanOpenDevice* device : net.myNodes) ids.push_back(device->myNodeId);
    return ids;
  }

  CanopenTestApplication myApp;
  std::u16string myPath;
};

TEST_F(ProjectThroughFrameworkTest, ASavedProjectReadsBackIntoAFreshApplication) {
  BuildNetwork();
  ASSERT_TRUE(myApp.WriteProjectFile(myPath.c_str()));
  EXPECT_FALSE(myApp.HasUnsavedChanges());

  CanopenTestApplication other;
  ASSERT_TRUE(other.ReadProjectFile(myPath.c_str()));
  const CanOpenConfig& net = other.myNetwork;
  EXPECT_EQ(std::u16string(net.myConfigName.myText), u"Line 7");
  EXPECT_EQ(NodeIds(net), (std::vector<uint32_t>{2, 5, 9}));
  ASSERT_EQ(net.myGroups.Count(), 2);
  EXPECT_EQ(net.GetNode(9)->myGroup, net.myGroups[1]);
  EXPECT_EQ(net.GetNode(5)->myGroup, net.myGroups[0]);
  ASSERT_EQ(net.GetNode(5)->myParamValues.Count(), 1);
  EXPECT_EQ(net.GetNode(5)->myParamValues[0]->myKey, ParameterKey(0x2000, 1));
  EXPECT_FALSE(other.HasUnsavedChanges());
  EXPECT_EQ(other.myUndo.myCount, 1u);
  other.myNetwork.Clear(false);
}

TEST_F(ProjectThroughFrameworkTest, UndoRestoresNodesAndSelectionWhichTheFileDoesNotHold) {
  BuildNetwork();
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  uint32_t before = myApp.ComputeConfigChecksum();
  myApp.myNetwork.GetNode(9)->mySelectedFlag = true;
  EXPECT_EQ(myApp.ComputeConfigChecksum(), before);  // the selection is no change
  myApp.myNetwork.DeleteNode(myApp.myNetwork.FindNodeSlot(2), nullptr);
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));

  ASSERT_TRUE(myApp.Undo());
  EXPECT_EQ(NodeIds(myApp.myNetwork), (std::vector<uint32_t>{2, 5, 9}));
  EXPECT_FALSE(myApp.myNetwork.GetNode(9)->mySelectedFlag);
  ASSERT_TRUE(myApp.Redo());
  EXPECT_EQ(NodeIds(myApp.myNetwork), (std::vector<uint32_t>{5, 9}));
  EXPECT_TRUE(myApp.myNetwork.GetNode(9)->mySelectedFlag);
}

TEST_F(ProjectThroughFrameworkTest, ADamagedNodeListIsRefusedWithItsReasonAndLeavesANewProject) {
  BuildNetwork();
  // Node 9 renumbered to 200 in a stream whose checksum holds: the project's own checks refuse it.
  myApp.myNetwork.GetNode(9)->myNodeId = 200;
  ASSERT_TRUE(myApp.WriteProjectFile(myPath.c_str()));
  myApp.myNetwork.GetNode(200)->myNodeId = 9;
  EXPECT_FALSE(myApp.ReadProjectFile(myPath.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
  EXPECT_EQ(myApp.myNetwork.myNodes.Count(), 0);
}

}  // namespace
