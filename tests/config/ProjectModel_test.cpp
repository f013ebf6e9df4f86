// The project model: node ids and names of new nodes, groups, the managers' per-slave
// entries and the heartbeat consumer entries kept in step when nodes are added, duplicated,
// renumbered and deleted, choosing the best description, and clearing the project.
#include "config/CanOpenConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestNetwork.h"
#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"

namespace {

// Sub-index k of this object belongs to the slave with node id k, so a renumbered slave needs its
// value moved to another sub-index.
constexpr uint32_t kSlaveAssignment = 0x1F81;
// Entries here are found by position, not by node id. The producer's id sits inside the value, so
// renumbering has to rewrite values in place.
constexpr uint32_t kHeartbeat = 0x1016;

// Puts the producer's node id in bits 16-23 and the time in the low 16 bits: Entry(5, 100) is
// 0x00050064. A time above 0xFFFF would spill into the producer id.
uint32_t Entry(uint32_t producer, uint32_t time) { return (producer << 16) | time; }

class ProjectModelTest : public ::testing::Test {
 protected:
  // The last error is kept outside the fixture, so a code left by an earlier test could otherwise
  // be taken for this one's.
  void SetUp() override { DYX_SetLastError(0); }

  // Node 1 the manager, 5 and 6 fixture slaves, 7 a slave of another description with five
  // consumer heartbeat entries.
  void BuildNetwork() {
    // The helper must return void, because a failing ASSERT_ leaves the function with a plain
    // return.
    ASSERT_NE(myNet.Add(myNet.Manager(), 1), nullptr);
    ASSERT_NE(myNet.Add(myNet.Slave(), 5), nullptr);
    ASSERT_NE(myNet.Add(myNet.Slave(), 6), nullptr);
    TestEdsOptions other;
    other.myBaseName = "other_slave";
    other.myProductName = "Other Slave";
    other.myProductCode = 0x300;
    // Gives node 7 a sub-index 5 as its last entry, which the renumbering test uses to check that
    // the search reaches the end of a longer list.
    other.myHeartbeatEntries = 5;
    ASSERT_NE(myNet.Add(myNet.FromText(TestEdsText(other), "other_slave"), 7), nullptr);
    // The pointer stays usable while node 1 is in the project, so tests that delete nodes must
    // leave node 1 alone if they read myManager afterwards.
    myManager = myNet.Node(1);
    ASSERT_TRUE(myManager->IsManager());
  }
  // Distinct per-slave values for node id k in every manager object: object index + k.
  void SetSlaveValues(uint32_t k) {
    // The value tells both its object and its first sub-index. After a move from 5 to 9, finding
    // object + 5 at sub-index 9 proves the old value was carried over and not worked out afresh.
    for (uint16_t object : kManagerSlaveObjects) ASSERT_TRUE(myManager->SetValueU32(object, k, object + k));
  }

  TestNetwork myNet;
  // Null until BuildNetwork has run. SetSlaveValues dereferences it, so BuildNetwork must come
  // first.
  CanOpenDevice* myManager = nullptr;
};

// ---------------------------------------------------------------------------------------
// Adding nodes: ids, names, groups

TEST_F(ProjectModelTest, AddNodeTakesLowestFreeIdOrRefusesTakenAndInvalidIds) {
  struct Case {
    const char* name;
    std::vector<uint32_t> present;
    // 0 asks for the lowest free id; another value is asked for exactly, with no fallback when it
    // can't be had.
    uint32_t requested;
    uint32_t expectedId;  // 0: refused
    uint32_t expectedError;
  };
  // With 1, 2 and 4 present the lowest free id is 3, and with 1 to 3 present it is 4. The rows
  // with 127 and 128 mark both sides of the upper limit.
  const Case kCases[] = {
      {"gap at 3", {1, 2, 4}, 0, 3, 0},
      {"empty project", {}, 0, 1, 0},
      {"gap at 1", {2, 3}, 0, 1, 0},
      {"run ends", {1, 2, 3}, 0, 4, 0},
      {"given id", {1}, 127, 127, 0},
      {"taken id", {1, 2}, 2, 0, RIV_LOC_ERR_ALREADY_EXISTS},
      {"id 128", {}, 128, 0, RIV_LOC_ERR_ILLEGAL},
      {"id 255", {}, 255, 0, RIV_LOC_ERR_ILLEGAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new network for each row keeps ids taken in one case from blocking the next.
    TestNetwork net;
    for (uint32_t id : c.present) ASSERT_NE(net.Add(nullptr, id), nullptr);
    // Cleared after the preparing adds, so the code read below can come only from the add under
    // test.
    DYX_SetLastError(0);
    CanOpenDevice* device = net.Add(nullptr, c.requested);
    if (c.expectedId == 0) {
      EXPECT_EQ(device, nullptr);
      EXPECT_EQ(DYX_GetLastError(), c.expectedError);
      EXPECT_EQ(net.NodeIds(), c.present);  // the project is as it was
      continue;
    }
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->myNodeId, c.expectedId);
    // A new node is put in its place by id and not just appended: in the first case 3 must land
    // between 2 and 4.
    std::vector<uint32_t> ids = net.NodeIds();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  }
}

TEST_F(ProjectModelTest, FullNetworkRefusesAnotherNodeWithTooManyNodes) {
  // Takes the whole valid range by explicit id, so the following request for a free id has nothing
  // left to find.
  for (uint32_t id = 1; id <= 127; ++id) ASSERT_NE(myNet.Add(nullptr, id), nullptr);
  EXPECT_EQ(myNet.Add(nullptr, 0), nullptr);
  // A full network has its own error code, distinct from the one for asking for a single id that
  // is taken.
  EXPECT_EQ(DYX_GetLastError(), CONFIG_ERR_TOO_MANY_NODES);
  EXPECT_EQ(myNet.myConfig.myNodes.Count(), 127);
}

TEST_F(ProjectModelTest, NewNodesGetUniqueNamesRegardlessOfCase) {
  EdsFile* slave = myNet.Slave();
  ASSERT_NE(slave, nullptr);
  struct Case {
    EdsFile* eds;
    const char* renameFirstTo;  // applied to node 1 before the add, or null
    const char* expected;
  };
  // The rows share one network and build on each other, so their order matters. Names from a
  // description are numbered with " #2", names of nodes without one with " 2".
  const Case kCases[] = {
      {slave, nullptr, "Test Slave"},
      {slave, nullptr, "Test Slave #2"},
      {slave, nullptr, "Test Slave #3"},
      {nullptr, nullptr, "Empty node"},
      {nullptr, nullptr, "Empty node 2"},
      // Node 1 renamed in upper case still collides: the next free number follows.
      {slave, "TEST SLAVE", "Test Slave #4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    // The first add took id 1, so node 1 is the one called "Test Slave". If names were compared
    // with case, "Test Slave" would look free after this and the last row would get it without a
    // number.
    if (c.renameFirstTo) myNet.Node(1)->myName.AssignAscii(c.renameFirstTo);
    CanOpenDevice* device = myNet.Add(c.eds);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Narrow(device->myName.Text()), c.expected);
  }
}

// A product name too long for " #n" in 31 characters is shortened, so the numbered names of
// its nodes still differ ("%1 #%2": 28 characters of the name leave room for " #2").
TEST_F(ProjectModelTest, NumberedNamesOfALongProductNameStillDiffer) {
  struct Case {
    const char* productName;
    std::vector<std::string> names;
  };
  // The first name has 29 characters and fits as it is, but " #2" would make 32, so it is cut to
  // 28. The second, cut to 28, ends in a blank; dropping that gives 27 characters and 30 with the
  // number.
  const Case kCases[] = {
      {"Servo drive of the long range", {"Servo drive of the long range", "Servo drive of the long rang #2",
                                         "Servo drive of the long rang #3"}},
      // Cut at 31 first; a blank left at the end of the cut goes too.
      {"Analogue input module of 32 channels",
       {"Analogue input module of 32 cha", "Analogue input module of 32 #2", "Analogue input module of 32 #3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.productName);
    TestNetwork net;
    TestEdsOptions o;
    o.myBaseName = "long_name";
    o.myProductName = c.productName;
    EdsFile* eds = net.FromText(TestEdsText(o), "long_name");
    ASSERT_NE(eds, nullptr);
    std::vector<std::string> names;
    // The nodes are added to one project in turn, so the first gets the bare name and numbering
    // starts at 2.
    for (size_t i = 0; i < c.names.size(); ++i) {
      CanOpenDevice* device = net.Add(eds);
      ASSERT_NE(device, nullptr);
      names.push_back(Narrow(device->myName.Text()));
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(ProjectModelTest, NewNodesGoToTheGivenOrTheLastGroupAndTheFirstGroupIsMadeOnce) {
  CanOpenDevice* first = myNet.Add(nullptr);
  ASSERT_NE(first, nullptr);
  // The project had no group, so the first add had to make one; the node must point to that same
  // object.
  ASSERT_EQ(myNet.myConfig.myGroups.Count(), 1);
  EXPECT_EQ(Narrow(myNet.myConfig.myGroups[0]->myName.Text()), "Group 1");
  EXPECT_EQ(first->myGroup, myNet.myConfig.myGroups[0]);

  // Made with new because the project's list holds pointers. The test does not delete it after
  // handing it over.
  ConfigGroup* second = new ConfigGroup();
  second->myName.AssignAscii("Second");
  ASSERT_TRUE(myNet.myConfig.myGroups.Append(second));
  EXPECT_EQ(myNet.Add(nullptr)->myGroup, second);  // none given: the last group
  // AddNode is called directly here to name a group. The first group is chosen because the last
  // one would be taken anyway if the argument were ignored.
  CanOpenDevice* inFirst = myNet.myConfig.AddNode(&myNet.myHost, nullptr, 0, myNet.myConfig.myGroups[0]);
  ASSERT_NE(inFirst, nullptr);
  EXPECT_EQ(inFirst->myGroup, myNet.myConfig.myGroups[0]);
  // Still two: a group is created when the project has none, not with further adds.
  EXPECT_EQ(myNet.myConfig.myGroups.Count(), 2);
}

TEST_F(ProjectModelTest, AddNodeAppliesSuppliedValuesAndRebuildsTheDescriptionList) {
  CanOpenDevice* device = myNet.Add(myNet.Slave(), 5);
  ASSERT_NE(device, nullptr);
  // The description supplies the TPDO COB-ID 0x80000180 + node id, not valid until used.
  EXPECT_EQ(device->GetValueU32(0x1800, 1), 0x80000185u);
  // The supplied value, 0x80000180 + 5, is stored in the node as a set value and does not count as
  // the object's default.
  EXPECT_FALSE(device->IsDefaultValue(0x1800, 1));
  ASSERT_EQ(myNet.myConfig.myProjectEdsFiles.Count(), 1);
  // The list holds the shared description itself, not a copy, so comparing pointers is enough.
  EXPECT_EQ(myNet.myConfig.myProjectEdsFiles[0], myNet.Slave());
  ASSERT_NE(myNet.Add(myNet.Slave(), 6), nullptr);
  EXPECT_EQ(myNet.myConfig.myProjectEdsFiles.Count(), 1);  // each description once
}

TEST_F(ProjectModelTest, SlaveAddedToTheOnlyManagerIsAssignedToIt) {
  struct Case {
    const char* name;
    int managers;
    bool assigned;
  };
  // Assignment happens when there is exactly one manager. With two, the choice would be ambiguous,
  // so neither gets an entry.
  const Case kCases[] = {{"no manager", 0, false}, {"one manager", 1, true}, {"two managers", 2, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestNetwork net;
    // Managers take ids 1 and 2, clear of the slave's id 9. With no manager, the case checks just
    // that the slave can be added.
    for (int i = 0; i < c.managers; ++i) ASSERT_NE(net.Add(net.Manager(), uint32_t(1 + i)), nullptr);
    ASSERT_NE(net.Add(net.Slave(), 9), nullptr);
    for (int i = 0; i < c.managers; ++i) {
      CanOpenDevice* manager = net.Node(uint32_t(1 + i));
      EXPECT_EQ(manager->GetValueU32(kSlaveAssignment, 9), c.assigned ? 1u : 0u);
      // An unassigned slave's entry must stay at its default, so reading 0 is not enough: a stored
      // 0 would fail here.
      EXPECT_EQ(manager->IsDefaultValue(kSlaveAssignment, 9), !c.assigned);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Renumbering, deleting and duplicating keep what names the node in step

TEST_F(ProjectModelTest, RenumberingMovesManagerEntriesAndRewritesHeartbeatEntries) {
  BuildNetwork();
  SetSlaveValues(5);
  // Node 6 keeps its id and serves as the control: its entries must come through the move of node
  // 5 unchanged.
  SetSlaveValues(6);
  CanOpenDevice* six = myNet.Node(6);
  CanOpenDevice* seven = myNet.Node(7);
  ASSERT_TRUE(six->SetValueU32(kHeartbeat, 1, Entry(5, 100)));
  ASSERT_TRUE(six->SetValueU32(kHeartbeat, 2, Entry(7, 50)));
  // Bits 24-31 are filled on purpose. The producer must be recognised in spite of them, and the
  // rewritten entry must come out without them.
  ASSERT_TRUE(myManager->SetValueU32(kHeartbeat, 3, 0xAB000000u | Entry(5, 0x200)));
  ASSERT_TRUE(seven->SetValueU32(kHeartbeat, 5, Entry(5, 300)));  // its last entry
  CanOpenDevice* five = myNet.Node(5);
  // Set to a known state so that the reset is visible: what was found online under id 5 says
  // nothing about id 9.
  five->myOnlineState = DEVICE_ONLINE_FOUND;

  ASSERT_TRUE(myNet.myConfig.ChangeNodeId(five, 9));

  // The node moves from second place to the end, since the list stays sorted by id. The pointer
  // five still refers to the same node.
  EXPECT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 6, 7, 9}));
  EXPECT_EQ(five->myNodeId, 9u);
  EXPECT_EQ(five->myOnlineState, uint32_t(DEVICE_ONLINE_UNKNOWN));
  struct HeartbeatCase {
    CanOpenDevice* node;
    uint32_t sub;
    uint32_t expected;
  };
  const HeartbeatCase kHeartbeats[] = {
      {six, 1, Entry(9, 100)},
      {six, 2, Entry(7, 50)},                // names another node: unchanged
      {myManager, 3, Entry(9, 0x200)},       // time kept, bits 24-31 cleared
      {seven, 5, Entry(9, 300)},
  };
  for (const HeartbeatCase& c : kHeartbeats) {
    SCOPED_TRACE(testing::Message() << "node " << c.node->myNodeId << " sub " << c.sub);
    EXPECT_EQ(c.node->GetValueU32(kHeartbeat, c.sub), c.expected);
  }
  for (uint16_t object : kManagerSlaveObjects) {
    SCOPED_TRACE(testing::Message() << std::hex << object);
    // The move has two halves: the value arrives at sub-index 9, and sub-index 5 goes back to its
    // default, so no entry is left for an id without a node.
    EXPECT_EQ(myManager->GetValueU32(object, 9), object + 5u);
    EXPECT_TRUE(myManager->IsDefaultValue(object, 5));
    EXPECT_EQ(myManager->GetValueU32(object, 6), object + 6u);  // other slaves untouched
  }
}

TEST_F(ProjectModelTest, RenumberingGivesTheSuppliedNodeRelativeValuesTheNewIdUnlessTheUserChangedThem) {
  BuildNetwork();
  CanOpenDevice* five = myNet.Node(5);
  // The RPDO's COB-ID was set by the user; the TPDO's is still what the description gave
  // node 5 (0x80000180 + node id).
  ASSERT_TRUE(five->SetValueU32(0x1400, 1, 0x80000321));
  ASSERT_TRUE(myNet.myConfig.ChangeNodeId(five, 9));
  // 0x80000180 + 9. The stored value still equalled what the description gives for node 5, so it
  // follows the id; the user's 0x80000321 did not, and stays.
  EXPECT_EQ(five->GetValueU32(0x1800, 1), 0x80000189u);
  EXPECT_EQ(five->GetValueU32(0x1400, 1), 0x80000321u);
  EXPECT_EQ(myNet.Node(6)->GetValueU32(0x1800, 1), 0x80000186u);  // other nodes keep theirs
}

TEST_F(ProjectModelTest, RenumberingRefusesInvalidAndTakenIdsWithoutChange) {
  BuildNetwork();
  SetSlaveValues(5);
  struct Case {
    uint32_t newId;
    uint32_t error;
  };
  // One row for each way to be refused: below the range, above it, and an id held by another node.
  const Case kCases[] = {{0, RIV_LOC_ERR_ILLEGAL}, {128, RIV_LOC_ERR_ILLEGAL}, {6, RIV_LOC_ERR_ALREADY_EXISTS}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.newId);
    DYX_SetLastError(0);
    EXPECT_FALSE(myNet.myConfig.ChangeNodeId(myNet.Node(5), c.newId));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 5, 6, 7}));
    // The manager's entry is still under 5, so a refusal must come before any entry is moved.
    EXPECT_EQ(myManager->GetValueU32(kManagerSlaveObjects[0], 5), kManagerSlaveObjects[0] + 5u);
  }
  // Id 5 is in use, but by the node itself, so an unchanged id must succeed and not be refused as
  // taken.
  EXPECT_TRUE(myNet.myConfig.ChangeNodeId(myNet.Node(5), 5));  // the same id: nothing to do
  EXPECT_FALSE(myNet.myConfig.ChangeNodeId(nullptr, 9));
}

TEST_F(ProjectModelTest, RenumberingDownMovesTheNodeToItsSortedPlace) {
  BuildNetwork();
  // The opposite direction to the move from 5 to 9: node 7 has to pass 6 and 5 and settle right
  // after the manager.
  ASSERT_TRUE(myNet.myConfig.ChangeNodeId(myNet.Node(7), 2));
  EXPECT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 2, 5, 6}));
}

TEST_F(ProjectModelTest, DeletingANodeRemovesItsManagerEntriesAndHeartbeatEntries) {
  BuildNetwork();
  SetSlaveValues(5);
  SetSlaveValues(6);
  CanOpenDevice* six = myNet.Node(6);
  ASSERT_TRUE(six->SetValueU32(kHeartbeat, 1, Entry(5, 100)));
  ASSERT_TRUE(six->SetValueU32(kHeartbeat, 2, Entry(7, 50)));
  ASSERT_TRUE(myManager->SetValueU32(kHeartbeat, 1, Entry(5, 20)));
  // Drops the calls logged while the network was built, so the list compared below holds those of
  // the deletion alone.
  myNet.myHost.myCalls.clear();

  // DeleteNode takes a position in the node list, not a node id, so the id goes through
  // FindNodeSlot first.
  myNet.myConfig.DeleteNode(myNet.myConfig.FindNodeSlot(5), &myNet.myHost);

  EXPECT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 6, 7}));
  for (uint16_t object : kManagerSlaveObjects) {
    EXPECT_TRUE(myManager->IsDefaultValue(object, 5));
    EXPECT_EQ(myManager->GetValueU32(object, 6), object + 6u);
  }
  EXPECT_TRUE(six->IsDefaultValue(kHeartbeat, 1));
  // Removed entries return to their default in place. Entry 2 is not moved up to fill the gap left
  // by entry 1.
  EXPECT_EQ(six->GetValueU32(kHeartbeat, 2), Entry(7, 50));
  EXPECT_TRUE(myManager->IsDefaultValue(kHeartbeat, 1));
  // The order is part of the check: the row is cleared while the lock is held, and the lock is
  // released afterwards.
  EXPECT_EQ(myNet.myHost.myCalls,
            (std::vector<std::string>{"TryLockNodeStatus", "ClearNodeStatusRow:5", "UnlockNodeStatus"}));
}

TEST_F(ProjectModelTest, DeletingANodeLeavesABusyStatusRowAlone) {
  BuildNetwork();
  // Makes the host's try-lock fail, as if the status table were in use elsewhere.
  myNet.myHost.myStatusLockFree = false;
  myNet.myHost.myCalls.clear();
  myNet.myConfig.DeleteNode(myNet.myConfig.FindNodeSlot(6), &myNet.myHost);
  // No unlock may follow a failed try, as the lock was never obtained. The node is deleted all the
  // same.
  EXPECT_EQ(myNet.myHost.myCalls, (std::vector<std::string>{"TryLockNodeStatus"}));
  EXPECT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 5, 7}));
}

TEST_F(ProjectModelTest, HeartbeatReferencesWithoutTimeOrOnlyDefaultAreNotRemoved) {
  BuildNetwork();
  CanOpenDevice* six = myNet.Node(6);
  ASSERT_TRUE(six->SetValueU32(kHeartbeat, 1, Entry(5, 0)));  // no time: not a consumer entry
  // The result tells whether something was removed. Entry(5, 0) is 0x00050000: it names node 5 but
  // has time 0, so it is left as it was.
  EXPECT_FALSE(myNet.myConfig.RemoveHeartbeatReferences(5));
  EXPECT_EQ(six->GetValueU32(kHeartbeat, 1), Entry(5, 0));
  ASSERT_TRUE(six->SetValueU32(kHeartbeat, 1, Entry(5, 10)));
  // The same entry with a time of 10 does count, which shows that the time alone made the
  // difference.
  EXPECT_TRUE(myNet.myConfig.RemoveHeartbeatReferences(5));
  EXPECT_FALSE(myNet.myConfig.RemoveHeartbeatReferences(0));
  EXPECT_FALSE(myNet.myConfig.RemoveHeartbeatReferences(99));  // no such node
}

TEST_F(ProjectModelTest, DuplicatingCopiesSettingsAndManagerEntriesButNotPdoValues) {
  BuildNetwork();
  CanOpenDevice* five = myNet.Node(5);
  SetSlaveValues(5);
  // The argument order differs from SetValueU32: sub-index, value, type, then object. This sets
  // object 0x2000, sub-index 0, to 77.
  ASSERT_TRUE(five->SetTypedValue(0, 77, 6 /*UNSIGNED16*/, 0x2000));
  ASSERT_TRUE(five->SetValueU32(0x1800, 1, 0x1A5));       // a PDO COB-ID the copy must not take
  ASSERT_TRUE(five->SetObjectName(0x2000, 0, u"Speed"));
  // Emptied first, so the copy's list can be checked for exactly one locked object.
  five->myLockedObjects.Clear();
  ASSERT_TRUE(five->myLockedObjects.Append(0x1800));
  five->myDownloadConciseDcfFlags[3] = false;

  CanOpenDevice* copy = myNet.myConfig.DuplicateNode(&myNet.myHost, five);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->myNodeId, 2u);  // the lowest free id
  EXPECT_EQ(copy->myEds, five->myEds);
  EXPECT_EQ(copy->myGroup, five->myGroup);
  EXPECT_EQ(copy->GetValueU32(0x2000, 0), 77u);
  // 0x80000180 + 2. Taking over 0x1A5 would leave two nodes using the same COB-ID.
  EXPECT_EQ(copy->GetValueU32(0x1800, 1), 0x80000182u);  // from the description for node 2
  char16_t name[256];
  ASSERT_TRUE(copy->GetObjectName(0x2000, 0, name));
  EXPECT_EQ(Narrow(name), "Speed");
  ASSERT_EQ(copy->myLockedObjects.Count(), 1);
  EXPECT_EQ(copy->myLockedObjects[0], 0x1800);
  EXPECT_FALSE(copy->myDownloadConciseDcfFlags[3]);
  for (uint16_t object : kManagerSlaveObjects) {
    SCOPED_TRACE(testing::Message() << std::hex << object);
    // The copy's entries equal the original's, still object + 5, and the original keeps its own: a
    // copy, where renumbering makes a move.
    EXPECT_EQ(myManager->GetValueU32(object, 2), object + 5u);
    EXPECT_EQ(myManager->GetValueU32(object, 5), object + 5u);
  }
}

TEST_F(ProjectModelTest, DeletingAGroupDeletesItsNodesOnly) {
  BuildNetwork();
  ConfigGroup* other = new ConfigGroup();
  ASSERT_TRUE(myNet.myConfig.myGroups.Append(other));
  // A node belongs to a group through this pointer, so setting it is enough to move nodes 5 and 6
  // out of the first group.
  myNet.Node(5)->myGroup = other;
  myNet.Node(6)->myGroup = other;
  SetSlaveValues(5);
  myNet.myConfig.DeleteGroup(&myNet.myHost, other);
  EXPECT_EQ(myNet.myConfig.myGroups.Count(), 1);
  EXPECT_EQ(myNet.NodeIds(), (std::vector<uint32_t>{1, 7}));
  // The nodes of a deleted group get the same clean-up as a node deleted alone: the manager's
  // entry for 5 is back at its default.
  EXPECT_TRUE(myManager->IsDefaultValue(kManagerSlaveObjects[0], 5));
}

TEST_F(ProjectModelTest, LookupsOfMissingNodesRecordNotFound) {
  BuildNetwork();
  ASSERT_NE(myNet.Add(nullptr, 20), nullptr);
  EdsObjectInfo info;
  struct Case {
    uint32_t nodeId;
    bool found;
  };
  // Node 20 is in the project but has no description to look the object up in, and that is
  // reported just like a missing node.
  const Case kCases[] = {{5, true}, {3, false}, {20, false} /* no description */};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nodeId);
    DYX_SetLastError(0);
    EXPECT_EQ(myNet.myConfig.GetNodeObjectInfo(c.nodeId, &info, 0x1000, -1), c.found);
    if (!c.found) {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
    }
  }
  DYX_SetLastError(0);
  EXPECT_EQ(myNet.myConfig.GetNode(3), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);

  DYX_GrowingArray<CanOpenDevice*, 16> list;
  myNet.Node(7)->mySelectedFlag = true;
  myNet.Node(20)->mySelectedFlag = true;
  // With false, selected nodes without a description are included, so both 7 and 20 come back;
  // with true, node 20 is left out.
  ASSERT_TRUE(myNet.myConfig.GetSelectedNodes(&list, false));
  EXPECT_EQ(list.Count(), 2);
  // The list is reused on purpose: a count of 1 after the earlier 2 shows that the call empties it
  // before filling it.
  ASSERT_TRUE(myNet.myConfig.GetSelectedNodes(&list, true));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->myNodeId, 7u);
  ASSERT_TRUE(myNet.myConfig.GetManagerNodes(&list));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], myManager);
}

// ---------------------------------------------------------------------------------------
// Descriptions

TEST_F(ProjectModelTest, BestDescriptionPrefersFileVersionThenWantedThenHigherRevision) {
  struct Candidate {
    uint32_t revision;
    uint32_t fileVersion;
  };
  struct Case {
    const char* name;
    Candidate a, b;
    uint32_t wantedRevision;
    int expected;  // 0 a, 1 b
  };
  // File version decides only between equal revisions. In the second row, a wins by matching the
  // wanted revision although b has file version 3; in the third, neither matches and 0x00010003
  // beats 0x00010001 despite a's file version 5.
  const Case kCases[] = {
      {"equal revision: greater file version", {0x00010000, 1}, {0x00010000, 2}, 0x00010000, 1},
      {"wanted revision wins", {0x00010002, 1}, {0x00010001, 3}, 0x00010002, 0},
      {"else the higher revision", {0x00010001, 5}, {0x00010003, 1}, 0x00010002, 1},
  };
  // Numbers the descriptions across all cases and orders, so no two share a base name.
  int serial = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both orders of the candidate list must give the same answer.
    for (int order = 0; order < 2; ++order) {
      TestNetwork net;
      EdsFile* eds[2];
      const Candidate* candidates[2] = {&c.a, &c.b};
      for (int i = 0; i < 2; ++i) {
        TestEdsOptions o;
        o.myRevision = candidates[i]->revision;
        o.myFileVersion = candidates[i]->fileVersion;
        std::string base = "best_" + std::to_string(serial++);
        o.myBaseName = base;
        eds[i] = net.FromText(TestEdsText(o), base.c_str());
        ASSERT_NE(eds[i], nullptr);
      }
      // Starts from an empty list, so that exactly the two candidates are in it, in the order
      // under test.
      net.myConfig.myProjectEdsFiles.Clear();
      ASSERT_TRUE(net.myConfig.myProjectEdsFiles.Append(eds[order]));
      ASSERT_TRUE(net.myConfig.myProjectEdsFiles.Append(eds[1 - order]));
      // Both candidates differ just in revision and file version, so an identity taken from the
      // first fits either once the revision is replaced.
      EdsIdentityData wanted = eds[0]->myIdentity;
      wanted.myFirmwareRevision = c.wantedRevision;
      EXPECT_EQ(net.myConfig.FindBestEds(wanted), eds[c.expected]) << "order " << order;
      wanted.myProductCode = 0x999;
      // The product code must match: with another one there is no result, rather than the nearest
      // candidate.
      EXPECT_EQ(net.myConfig.FindBestEds(wanted), nullptr);
    }
  }
}

TEST_F(ProjectModelTest, ClearKeepsDescriptionsOnlyForSnapshots) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    TestNetwork net;
    ASSERT_NE(net.Add(net.Slave(), 5), nullptr);
    // Compiled on its own and not through the network's helper, so the project has to adopt it as
    // a description from outside the repository.
    EdsFile* outside = CompileEdsText(TestSlaveEdsText(), "outside");
    ASSERT_NE(outside, nullptr);
    ASSERT_TRUE(net.myConfig.AdoptOutsideEds(outside));
    net.myConfig.myConfigName.AssignAscii("Plant");
    // Set beforehand, so the check below shows that Clear resets it in both modes.
    net.myConfig.myPdoMappingChangeInProgressFlag = true;

    net.myConfig.Clear(keep);

    EXPECT_EQ(net.myConfig.myNodes.Count(), 0);
    EXPECT_EQ(net.myConfig.myGroups.Count(), 0);
    EXPECT_FALSE(net.myConfig.myPdoMappingChangeInProgressFlag);
    // Both lists follow the argument: one entry in each when descriptions are kept, none
    // otherwise. Nodes and groups go either way.
    EXPECT_EQ(net.myConfig.myProjectEdsFiles.Count(), keep ? 1 : 0);
    EXPECT_EQ(net.myConfig.myEdsFilesOutsideRepository.Count(), keep ? 1 : 0);
    EXPECT_EQ(Narrow(net.myConfig.myConfigName.Text()), "");  // no name given, in any language
  }
}

TEST_F(ProjectModelTest, OutsideDescriptionMovesIntoTheRepositoryOnce) {
  ASSERT_NE(gEdsRepository, nullptr);
  TestEdsOptions o;
  o.myBaseName = "moved_in";
  o.myProductCode = 0x777;
  EdsFile* eds = CompileEdsText(TestEdsText(o), "moved_in");
  // The same text and name again gives a second, separate description whose repository copy would
  // have the same file name as the first.
  EdsFile* twin = CompileEdsText(TestEdsText(o), "moved_in");
  ASSERT_NE(eds, nullptr);
  ASSERT_NE(twin, nullptr);
  ASSERT_TRUE(myNet.myConfig.AdoptOutsideEds(eds));
  ASSERT_TRUE(myNet.myConfig.AdoptOutsideEds(twin));
  EXPECT_TRUE(myNet.myConfig.AddEdsToRepository(myNet.Slave()));  // not an outside one: nothing to do

  ASSERT_TRUE(myNet.myConfig.AddEdsToRepository(eds));
  // The description changes hands: it leaves the project's outside list and the same pointer
  // appears in the repository's.
  EXPECT_FALSE(myNet.myConfig.IsEdsOutsideRepository(eds));
  EXPECT_GE(gEdsRepository->myEdsFiles.IndexOf(eds), 0);
  DYX_String path;
  ASSERT_TRUE(path.Assign(gEdsRepository->CopyPath(eds)));
  EXPECT_TRUE(DYX_FileExists(path.Str()));

  // The same copy name exists now: refused, and the twin stays the project's.
  DYX_SetLastError(0);
  EXPECT_FALSE(myNet.myConfig.AddEdsToRepository(twin));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ALREADY_EXISTS);
  // After a refusal the twin must still be listed with the project, or it would belong to neither
  // side.
  EXPECT_TRUE(myNet.myConfig.IsEdsOutsideRepository(twin));
  // The repository is global and outlives this test, so the entry and its file are removed again.
  // eds must not be used after this.
  EXPECT_TRUE(gEdsRepository->RemoveEds(eds));  // frees it and its copy
}

}  // namespace
