// What a new heartbeat interval asks of the network: the consumers watching the producers
// with too short a time are raised by a tenth within the producer's limit (or the interval is
// refused whole), and heartbeat replaces the guarding of a slave.
#include "config/HeartbeatRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "core/DYX_Error.h"
#include "eds/DataTypeInfo.h"

namespace {

// A raise as node id, sub-index and entry, for comparing.
struct Raise {
  // Field order matters: Raises() and the expected tables fill this struct by position as node,
  // sub-index, entry. The entry is the whole consumer value, watched node id and time together, so
  // a raise that kept the time right but lost the node id would still fail.
  uint32_t node, sub, entry;
  bool operator==(const Raise&) const = default;
};

// A clear as node id, object, sub-index and mask.
struct Clear {
  // The mask holds the bits to be cleared, not those to be kept: 0xFFFFFFFF wipes the whole value.
  // PrintTo therefore shows it as "&~mask".
  uint32_t node, index, sub, mask;
  bool operator==(const Clear&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to stay in the
// namespace of their structs; elsewhere a failed comparison would print raw bytes.
void PrintTo(const Raise& r, std::ostream* out) { *out << r.node << "/" << r.sub << ":" << std::hex << r.entry; }
void PrintTo(const Clear& c, std::ostream* out) {
  *out << c.node << "/" << std::hex << c.index << "sub" << c.sub << "&~" << c.mask;
}

class HeartbeatRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }

  // EXPECT is used because ASSERT needs a function returning void. A failure therefore comes back
  // as a null pointer, and the tests stop at ASSERT_FALSE(HasFailure()) before they use any
  // device.
  CanOpenDevice* Add(uint32_t nodeId, bool manager) {
    CommEdsOptions options;
    options.productCode = manager ? 0x310 : 0x300;
    options.manager = manager;
    // The product code goes into the name in decimal: 0x300 gives "comm_768" for a slave, 0x310
    // gives "comm_784" for a manager.
    std::string name = "comm_" + std::to_string(options.productCode);
    EdsFile* eds = net.FromText(CommEdsText(options), name.c_str());
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    CanOpenDevice* device = eds ? net.Add(eds, nodeId) : nullptr;
    EXPECT_NE(device, nullptr) << "error 0x" << std::hex << DYX_GetLastError();
    return device;
  }
  // A failing ASSERT leaves this helper, not the test that called it; the test goes on with the
  // value unset and is marked as failed.
  static void Set(CanOpenDevice* device, uint32_t index, uint32_t sub, uint32_t value) {
    ASSERT_TRUE(device->SetValueU32(index, sub, value)) << std::hex << index << "sub" << sub;
  }

  // Replaces the node pointer with its id, so that plans compare by value. The order is kept, so
  // the comparisons also pin down the order in which raises are planned.
  static std::vector<Raise> Raises(const ConsumerRaisePlan& plan) {
    std::vector<Raise> raises;
    for (const ConsumerTimeRaise& r : plan.myRaises) raises.push_back({r.myNode->myNodeId, r.mySubIndex, r.myEntry});
    return raises;
  }
  static std::vector<Clear> Clears(const std::vector<GuardingClear>& clears) {
    std::vector<Clear> out;
    for (const GuardingClear& c : clears) out.push_back({c.myDevice->myNodeId, c.myIndex, c.mySubIndex, c.myMask});
    return out;
  }

  TestNetwork net;
};

TEST_F(HeartbeatRulesTest, ConsumersTooSlowForTheIntervalAreRaisedByATenthWithinTheLimit) {
  // Producers 5 and 6; node 7 watches 5 (500 ms), 6 (600 ms) and 9 (100 ms) and has an
  // empty entry; node 8 watches 5 with 700 ms.
  Add(5, false);
  Add(6, false);
  CanOpenDevice* seven = Add(7, false);
  CanOpenDevice* eight = Add(8, false);
  ASSERT_FALSE(HasFailure());
  Set(seven, kConsumerHeartbeatObject, 1, HeartbeatConsumerEntry(5, 500));
  Set(seven, kConsumerHeartbeatObject, 2, HeartbeatConsumerEntry(6, 600));
  Set(seven, kConsumerHeartbeatObject, 3, HeartbeatConsumerEntry(9, 100));
  Set(eight, kConsumerHeartbeatObject, 1, HeartbeatConsumerEntry(5, 700));
  // Both consumers are offered in every case; the producers, the interval and the limit alone
  // decide who is raised. Node 7's entry for node 9 is shorter than every interval but 0, yet it
  // stays untouched because 9 is in no producer list.
  const std::vector<uint32_t> consumers = {7, 8};
  struct Case {
    const char* what;
    std::vector<uint32_t> producers;
    uint32_t interval;
    uint32_t highLimit;
    ConsumerRaiseRefusal refusal;
    std::vector<Raise> raises;
  };
  // The raised time is the interval plus a tenth: 500 gives 550 and 600 gives 660, while a high
  // limit of 520 cuts 550 down to 520. For 0xFFFF the result would be about 72088, which the limit
  // of 0xFFFFFFFF does not cut, so it cannot fit a 16-bit time and the plan is refused with no
  // raises.
  const Case kCases[] = {
      {"500 ms: node 7's 500 becomes 550, node 8's 700 is long enough", {5}, 500, 0xFFFF,
       ConsumerRaiseRefusal::None, {{7, 1, HeartbeatConsumerEntry(5, 550)}}},
      {"a time equal to the interval is raised too", {5, 6}, 600, 0xFFFF, ConsumerRaiseRefusal::None,
       {{7, 1, HeartbeatConsumerEntry(5, 660)}, {7, 2, HeartbeatConsumerEntry(6, 660)}}},
      {"the producer's high limit caps the raise", {5}, 500, 520, ConsumerRaiseRefusal::None,
       {{7, 1, HeartbeatConsumerEntry(5, 520)}}},
      {"a raise above 65535 refuses the interval", {5}, 0xFFFF, 0xFFFFFFFFu, ConsumerRaiseRefusal::TooLarge, {}},
      {"nothing to raise: no refusal", {3}, 0xFFFF, 0xFFFFFFFFu, ConsumerRaiseRefusal::None, {}},
      {"the heartbeat switched off raises nothing", {5}, 0, 0xFFFF, ConsumerRaiseRefusal::None, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ConsumerRaisePlan plan = PlanConsumerTimeRaises(&net.myConfig, consumers, c.producers, c.interval, c.highLimit);
    EXPECT_EQ(plan.myRefusal, c.refusal);
    EXPECT_EQ(Raises(plan), c.raises);
  }
  // Planning changes nothing.
  EXPECT_EQ(seven->GetValueU32(kConsumerHeartbeatObject, 1), HeartbeatConsumerEntry(5, 500));
}

TEST_F(HeartbeatRulesTest, AConsumerThatIsNoNodeRefusesTheInterval) {
  Add(5, false);
  CanOpenDevice* seven = Add(7, false);
  ASSERT_FALSE(HasFailure());
  Set(seven, kConsumerHeartbeatObject, 1, HeartbeatConsumerEntry(5, 100));
  // Node 7 comes first in the list and its 100 ms would need a raise to 550, but the unknown node
  // 20 still leaves the plan empty: a refusal is all or nothing.
  ConsumerRaisePlan plan = PlanConsumerTimeRaises(&net.myConfig, {7, 20}, {5}, 500, 0xFFFF);
  EXPECT_EQ(plan.myRefusal, ConsumerRaiseRefusal::MissingConsumer);
  EXPECT_EQ(plan.myMissingNodeId, 20u);
  EXPECT_TRUE(plan.myRaises.empty());
}

TEST_F(HeartbeatRulesTest, HeartbeatReplacesTheGuardingOfASlave) {
  CanOpenDevice* manager = Add(1, true);
  CanOpenDevice* beating = Add(5, false);   // sends a heartbeat, guarded by the manager
  CanOpenDevice* guarded = Add(6, false);   // no heartbeat, guarded by the manager
  CanOpenDevice* unowned = Add(7, false);   // no heartbeat, no manager's slave
  ASSERT_FALSE(HasFailure());
  // 1000 in the upper half and 3 in the second byte make 0x03E80300. The low byte stays free for
  // the flags that are or-ed in for each slave below.
  const uint32_t kGuarding = (1000u << 16) | (3u << 8);
  // SetTypedValue takes sub-index, value, type and then the object index last, unlike Set, which
  // starts with the index.
  ASSERT_TRUE(beating->SetTypedValue(0, 100, DATATYPE_UNSIGNED16, kProducerHeartbeatObject));
  // The sub-index is the slave's node id. Nodes 5 and 6 have bit 0 set and count as slaves; node 7
  // has guarding values but no flags, which makes it nobody's slave.
  Set(manager, kSlaveAssignmentObject, 5, kGuarding | 0x0Du);
  Set(manager, kSlaveAssignmentObject, 6, kGuarding | 0x01u);
  Set(manager, kSlaveAssignmentObject, 7, kGuarding);
  DYX_GrowingArray<CanOpenDevice*, 16> managers;
  ASSERT_TRUE(managers.Append(manager));
  DYX_GrowingArray<CanOpenDevice*, 16> nodes;
  for (CanOpenDevice* node : {manager, beating, guarded, unowned}) ASSERT_TRUE(nodes.Append(node));
  const uint32_t kGuardingBits = ~kSlaveAssignmentFlagsMask;
  // For each node the manager's entry comes first, then the node's own two guarding objects. Node
  // 6 is missing because it is a slave without a heartbeat and still needs its guarding. The
  // manager is in the node list too, but adds no clear of its own.
  const std::vector<Clear> kExpected = {
      {1, kSlaveAssignmentObject, 5, kGuardingBits},  // the manager guards 5 no more, its flags stay
      {5, kGuardTimeObject, 0, 0xFFFFFFFFu},
      {5, kLifeTimeFactorObject, 0, 0xFFFFFFFFu},
      {1, kSlaveAssignmentObject, 7, kGuardingBits},  // nor 7, which is not its slave
      {7, kGuardTimeObject, 0, 0xFFFFFFFFu},
      {7, kLifeTimeFactorObject, 0, 0xFFFFFFFFu},
  };
  EXPECT_EQ(Clears(HeartbeatGuardingClears(nodes, managers)), kExpected);

  // Without a manager, no node is anyone's slave: none guards.
  DYX_GrowingArray<CanOpenDevice*, 16> none;
  // With an empty manager list node 6 loses its guarding as well, since nothing marks it as a
  // slave any more, and no slave assignment entry is cleared although node 1 still stores them.
  const std::vector<Clear> kWithoutManager = {
      {5, kGuardTimeObject, 0, 0xFFFFFFFFu}, {5, kLifeTimeFactorObject, 0, 0xFFFFFFFFu},
      {6, kGuardTimeObject, 0, 0xFFFFFFFFu}, {6, kLifeTimeFactorObject, 0, 0xFFFFFFFFu},
      {7, kGuardTimeObject, 0, 0xFFFFFFFFu}, {7, kLifeTimeFactorObject, 0, 0xFFFFFFFFu},
  };
  EXPECT_EQ(Clears(HeartbeatGuardingClears(nodes, none)), kWithoutManager);
}

}  // namespace
