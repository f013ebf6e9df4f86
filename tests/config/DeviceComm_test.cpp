// A node's communication objects: the COB-ID bit rules of PDOs and SYNC, the managers'
// node guarding entries, the consumer heartbeat list, PDO mapping arrays (insert, remove,
// move, the 64-bit limit), read-only PDO settings and the user's locks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the network, its nodes and their stored
// values do not carry over from one test to the next. Cases inside one test do share a node, which
// is why the case loops reset or rewrite the object before they call the operation.
class DeviceCommTest : public ::testing::Test {
 protected:
  // The last error outlives the fixture object. Without this reset a code left by an earlier test
  // could be read here as the result of a call.
  void SetUp() override { DYX_SetLastError(0); }

  // A node of the communication fixture (the options' product code names the description).
  CanOpenDevice* AddComm(const CommEdsOptions& options, uint32_t nodeId) {
    // std::to_string writes decimal, so product code 0x310 gives "comm_784". A test that changes
    // other options picks its own product code as well, so that different descriptions do not
    // share a name.
    std::string name = "comm_" + std::to_string(options.productCode);
    EdsFile* eds = net.FromText(CommEdsText(options), name.c_str());
    // ASSERT_NE cannot be used here because it returns without a value, and this function returns
    // a pointer. The failure is recorded, nullptr goes back to the caller, and the caller's own
    // ASSERT_NE ends the test.
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    if (!eds) return nullptr;
    CanOpenDevice* device = net.Add(eds, nodeId);
    EXPECT_NE(device, nullptr) << "error 0x" << std::hex << DYX_GetLastError();
    return device;
  }
  CanOpenDevice* AddSlave(uint32_t nodeId) { return AddComm(CommEdsOptions{}, nodeId); }
  CanOpenDevice* AddManager(uint32_t nodeId) {
    CommEdsOptions options;
    // Differs from the default options in more than the manager flag: the separate code keeps the
    // manager's description name apart from the slave's when both are in one network.
    options.productCode = 0x310;
    options.manager = true;
    return AddComm(options, nodeId);
  }

  // Entries 1..count of an array.
  static std::vector<uint32_t> Entries(const CanOpenDevice* device, uint32_t index) {
    std::vector<uint32_t> entries;
    // Sub-index 0 decides how far to read, so a comparison with the returned list checks the count
    // and the order of the entries together. A count of 0 gives an empty list, whatever the later
    // sub-indexes hold.
    uint32_t count = device->GetValueU32(index, 0);
    for (uint32_t sub = 1; sub <= count; ++sub) entries.push_back(device->GetValueU32(index, sub));
    return entries;
  }
  // Sets the count and entries 1..n of a mapping array.
  static void SetEntries(CanOpenDevice* device, uint32_t index, const std::vector<uint32_t>& entries) {
    uint8_t count = uint8_t(entries.size());
    // ASSERT_TRUE in a void helper leaves only the helper. The calling test records the failure
    // but goes on with its next statement.
    ASSERT_TRUE(device->SetValue(index, 0, &count, 8));
    for (uint32_t k = 0; k < entries.size(); ++k) ASSERT_TRUE(device->SetValueU32(index, k + 1, entries[k]));
    // Clears what a longer mapping of an earlier case left behind. After {a, b, c3}, setting {a}
    // would otherwise keep b and c3 stored behind a count of 1.
    for (uint32_t k = uint32_t(entries.size()) + 1; k <= kMappingEntries; ++k) device->ResetValue(index, k);
  }
  // Sub-indexes 1..last of an object.
  static std::vector<uint32_t> Values(const CanOpenDevice* device, uint32_t index, uint32_t last) {
    std::vector<uint32_t> values;
    // Unlike Entries this ignores sub-index 0 and reads a fixed range, so zero entries and gaps
    // stay visible in the comparison.
    for (uint32_t sub = 1; sub <= last; ++sub) values.push_back(device->GetValueU32(index, sub));
    return values;
  }

  // Nodes that one test adds share this network, so they are given different node ids.
  TestNetwork net;
};

// --- COB-ID bit rules ---

TEST_F(DeviceCommTest, PdoCobIdFollowsTheLimitBitsAndForces29BitFramesAbove0x7FF) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  // Puts the entry on its default first. The value checked next is 0x180 plus node id 5, and the
  // cases that expect no write rely on it.
  node->ResetValue(0x1800, 1);
  ASSERT_EQ(node->GetValueU32(0x1800, 1), 0x185u);  // TPDO 1 of the predefined connection set
  // A marker, not a COB-ID: no case expects a stored 0, so 0 is free to select the other branch of
  // the check below.
  const uint32_t kKeep = 0;  // expected: the entry keeps its default 0x185
  struct Case {
    const char* what;
    uint32_t low, high, cobId, expected;
  };
  // Bit 29 is set when the identifier needs more than 11 bits: 0x7FF stays 0x7FF, while 0x800
  // becomes 0x800 | 0x20000000 = 0x20000800. A low limit with bit 29 or 30 sets that bit, and a
  // high limit without bit 30 clears it, so 0x40000285 becomes 0x285. Bit 31 is taken from the new
  // value whatever the high limit says.
  const Case kCases[] = {
      {"an 11-bit identifier is stored as it is", 1, 0xFFFFFFFF, 0x285, 0x285},
      {"0x800 does not fit 11 bits: bit 29 set", 1, 0xFFFFFFFF, 0x800, 0x20000800},
      {"bit 29 forced even where the high limit lacks it", 1, 0xDFFFFFFF, 0x12345, 0x20012345},
      {"0x7FF still fits 11 bits", 1, 0xFFFFFFFF, 0x7FF, 0x7FF},
      {"high limit without bit 30 clears it", 1, 0xBFFFFFFF, 0x40000285, 0x285},
      {"low limit with bit 30 sets it", 0x40000181, 0xFFFFFFFF, 0x285, 0x40000285},
      {"low limit with bit 29 sets it", 0x20000000, 0xFFFFFFFF, 0x285, 0x20000285},
      {"bit 31 comes from the new value", 1, 0xFFFFFFFF, 0x80000285, 0x80000285},
      {"high limit without bit 31 does not clear it", 1, 0x7FFFFFFF, 0x80000285, 0x80000285},
      {"equal limits: the description fixes it, nothing written", 0x185, 0x185, 0x285, kKeep},
      {"low limit all ones (read-only): nothing written", 0xFFFFFFFF, 0xFFFFFFFF, 0x285, kKeep},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the default. Otherwise the cases that expect nothing written would
    // read the 0x80000285 stored by the case before them.
    node->ResetValue(0x1800, 1);
    // The call also reports success when the limits forbid a change: leaving the entry alone is
    // not an error.
    EXPECT_TRUE(CanOpenDevice::SetPdoCobId(c.low, c.high, node, 0x1800, c.cobId));
    if (c.expected == kKeep) {
      // Reading 0x185 back does not tell a skipped write from an entry still on its default, so
      // the default state is checked along with the value.
      EXPECT_TRUE(node->IsDefaultValue(0x1800, 1));
      EXPECT_EQ(node->GetValueU32(0x1800, 1), 0x185u);
    } else {
      EXPECT_EQ(node->GetValueU32(0x1800, 1), c.expected);
    }
  }
}

TEST_F(DeviceCommTest, PdoCobIdWithEqualLimitsInTheDescriptionIsNeverRewritten) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  EdsObjectInfo info;
  // Here the limits come from the compiled description instead of a table, so the test also covers
  // how $NODEID is worked out in them.
  ASSERT_TRUE(node->GetObjectInfo(&info, kFixedLimitsPdo, 1, false, nullptr));
  ASSERT_NE(info.myLowLimit, nullptr);
  ASSERT_NE(info.myHighLimit, nullptr);
  // The description hands the limits out as pointers to little-endian bytes, so they are checked
  // for null first and then read as 32-bit values.
  uint32_t low = DYX_ReadLe32(info.myLowLimit), high = DYX_ReadLe32(info.myHighLimit);
  EXPECT_EQ(low, 0x485u);  // $NODEID+0x480 for node 5 on both sides
  EXPECT_EQ(high, 0x485u);
  // The limit itself, the same identifier with bit 31 set, and a different identifier: with equal
  // limits all three return true and leave the entry as it was.
  for (uint32_t cobId : {0x485u, 0x80000485u, 0x123u}) {
    SCOPED_TRACE(cobId);
    const uint32_t before = node->GetValueU32(kFixedLimitsPdo, 1);
    const bool wasDefault = node->IsDefaultValue(kFixedLimitsPdo, 1);
    EXPECT_TRUE(CanOpenDevice::SetPdoCobId(low, high, node, kFixedLimitsPdo, cobId));
    EXPECT_EQ(node->GetValueU32(kFixedLimitsPdo, 1), before);
    EXPECT_EQ(node->IsDefaultValue(kFixedLimitsPdo, 1), wasDefault);
  }
}

TEST_F(DeviceCommTest, PdoCobIdOfAnAbsentPdoFailsWithTheStoreError) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  // The number of stored values is taken before the call, to show that the failed write leaves no
  // value behind for the absent object.
  const int32_t stored = node->myParamValues.Count();
  // Limits 1 and 0xFFFFFFFF differ and permit a write, so the call cannot end early with success
  // as it does for fixed entries. The failure comes from 0x1807 not being there.
  EXPECT_FALSE(CanOpenDevice::SetPdoCobId(1, 0xFFFFFFFF, node, 0x1807, 0x287));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_ILLEGAL));
  EXPECT_EQ(node->myParamValues.Count(), stored);
}

TEST_F(DeviceCommTest, SyncCobIdSetsBit31UnlessTheHighLimitLacksItAndTakesBit30FromTheValue) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetValueU32(kSyncCobIdObject, 0), 0x80u);
  // The same marker as in the PDO test: it stands for the default 0x80 when the result is
  // compared.
  const uint32_t kKeep = 0;
  struct Case {
    const char* what;
    uint32_t low, high, value, expected;
  };
  // With open limits bit 31 is added to the value: 0x40000080 becomes 0xC0000080, and 0x1000,
  // which needs more than 11 bits, gets bit 29 too and becomes 0xA0001000. Bit 30 differs from the
  // PDO rule: a high limit without it does not clear it. For an 11-bit identifier a high limit
  // without bit 29 does clear that bit, so 0x20000080 ends as 0x80000080.
  const Case kCases[] = {
      {"consumer: bit 31 set", 0, 0xFFFFFFFF, 0x80, 0x80000080},
      {"producer: bit 30 from the value", 0, 0xFFFFFFFF, 0x40000080, 0xC0000080},
      {"high limit without bit 31", 0, 0x7FFFFFFF, 0x40000080, 0x40000080},
      {"high limit without bit 30 keeps the value's bit 30", 0, 0xBFFFFFFF, 0x40000080, 0xC0000080},
      {"identifier above 0x7FF: bit 29", 0, 0xFFFFFFFF, 0x1000, 0xA0001000},
      {"low limit with bit 29", 0x20000000, 0xFFFFFFFF, 0x80, 0xA0000080},
      {"high limit without bit 29 clears it", 0, 0xDFFFFFFF, 0x20000080, 0x80000080},
      {"equal limits: nothing written", 0x80, 0x80, 0x40000080, kKeep},
      {"read-only: nothing written", 0xFFFFFFFF, 0xFFFFFFFF, 0x40000080, kKeep},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starts every case from 0x80, so that the two cases that write nothing do not see the result
    // of an earlier one.
    node->ResetValue(kSyncCobIdObject, 0);
    EXPECT_TRUE(CanOpenDevice::SetSyncCobId(c.low, c.high, node, c.value));
    EXPECT_EQ(node->GetValueU32(kSyncCobIdObject, 0), c.expected == kKeep ? 0x80u : c.expected);
  }
}

// --- Node guarding entries of a manager ---

TEST_F(DeviceCommTest, SlaveGuardingWritesTimeAndFactorAndKeepsTheFlags) {
  CanOpenDevice* manager = AddManager(1);
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->SetValueU32(kSlaveAssignmentObject, 2, 0x00000001));  // node 2 is a slave
  // Node 9 is left out of the id list below. Its value has bits set in the time, factor and flag
  // parts, so a change to any of them would show.
  ASSERT_TRUE(manager->SetValueU32(kSlaveAssignmentObject, 9, 0x12345605));
  const uint32_t ids[] = {2, 3};
  // An entry holds the guard time in bits 16 to 31, the retry factor in bits 8 to 15 and the flags
  // in bits 0 to 7. 500 is 0x01F4, so node 2 with flag 1 becomes 0x01F40301, and node 3 without
  // flags becomes 0x01F40300.
  ASSERT_TRUE(CanOpenDevice::SetSlaveGuarding(manager, 500, ids, 2, 3));
  EXPECT_EQ(manager->GetValueU32(kSlaveAssignmentObject, 2), 0x01F40301u);
  EXPECT_EQ(manager->GetValueU32(kSlaveAssignmentObject, 3), 0x01F40300u);
  EXPECT_EQ(manager->GetValueU32(kSlaveAssignmentObject, 9), 0x12345605u);  // not in the list
  // Guarding off again: only the flags stay (node 3 back on its default, nothing stored).
  ASSERT_TRUE(CanOpenDevice::SetSlaveGuarding(manager, 0, ids, 2, 0));
  // Time 0 and factor 0 clear the upper 24 bits, and the slave flag in the low byte remains.
  EXPECT_EQ(manager->GetValueU32(kSlaveAssignmentObject, 2), 1u);
  EXPECT_TRUE(manager->IsDefaultValue(kSlaveAssignmentObject, 3));
  // The limits themselves pass.
  const uint32_t last[] = {127};
  // The largest node id, time and factor together: 0xFFFF and 0xFF fill the upper three bytes and
  // leave the flag byte at 0.
  ASSERT_TRUE(CanOpenDevice::SetSlaveGuarding(manager, 0xFFFF, last, 1, 0xFF));
  EXPECT_EQ(manager->GetValueU32(kSlaveAssignmentObject, 127), 0xFFFFFF00u);
}

TEST_F(DeviceCommTest, SlaveGuardingRefusesBadArgumentsAndChangesNothing) {
  CanOpenDevice* manager = AddManager(1);
  CanOpenDevice* slave = AddSlave(2);
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(slave, nullptr);
  ASSERT_TRUE(manager->SetValueU32(kSlaveAssignmentObject, 4, 0x00640201));
  struct Case {
    const char* what;
    CanOpenDevice* device;
    uint32_t guardTime;
    std::vector<uint32_t> ids;
    uint32_t factor;
    uint32_t error;
  };
  // A device without the object is reported as NOT_FOUND, a value out of range as ILLEGAL. The
  // accepted ranges end at guard time 0xFFFF, factor 0xFF and node ids 1 to 127.
  const Case kCases[] = {
      {"a slave has no 0x1F81", slave, 100, {4}, 2, RIV_LOC_ERR_NOT_FOUND},
      {"guard time above 0xFFFF", manager, 0x10000, {4}, 2, RIV_LOC_ERR_ILLEGAL},
      {"retry factor above 0xFF", manager, 100, {4}, 0x100, RIV_LOC_ERR_ILLEGAL},
      {"node id 0", manager, 100, {4, 0}, 2, RIV_LOC_ERR_ILLEGAL},
      {"node id 128", manager, 100, {4, 128}, 2, RIV_LOC_ERR_ILLEGAL},
      {"node id far outside", manager, 100, {0x10004}, 2, RIV_LOC_ERR_ILLEGAL},
  };
  // The manager's entries 1 to 127 are compared one by one. The slave has no such object to read,
  // so its number of stored values is compared instead.
  const std::vector<uint32_t> before = Values(manager, kSlaveAssignmentObject, 127);
  const int32_t slaveStored = slave->myParamValues.Count();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Several cases expect the same code, so without this reset an earlier case's error could
    // satisfy the check.
    DYX_SetLastError(0);
    EXPECT_FALSE(CanOpenDevice::SetSlaveGuarding(c.device, c.guardTime, c.ids.data(), uint32_t(c.ids.size()),
                                                 c.factor));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(Values(manager, kSlaveAssignmentObject, 127), before);
    EXPECT_EQ(slave->myParamValues.Count(), slaveStored);
  }
}

// --- Consumer heartbeat entries ---

TEST_F(DeviceCommTest, AddHeartbeatConsumersOrdersByProducerAndReplacesTheTimeOfAKnownProducer) {
  CanOpenDevice* node = AddSlave(2);  // 0x1016 with 4 entries
  ASSERT_NE(node, nullptr);
  struct Case {
    const char* what;
    std::vector<uint32_t> existing;  // sub-indexes 1..4
    std::vector<uint32_t> producers;
    uint32_t time;
    std::vector<uint32_t> expected;
  };
  // An entry holds the producer's node id from bit 16 up and the time in the low 16 bits. In the
  // first case producers 3 and 5 get 200 (0xC8) and 7 keeps its 0x32; the result is sorted by
  // producer, with the empty entries last. In the overflow case the list would be 1, 2, 3, 4, 6,
  // 8, but only four sub-indexes exist, so 6 and 8 go.
  const Case kCases[] = {
      {"producer 5 gets the new time, producer 3 comes first",
       {0x00050064, 0, 0x00070032, 0},
       {3, 5},
       200,
       {0x000300C8, 0x000500C8, 0x00070032, 0}},
      {"into an empty list", {0, 0, 0, 0}, {9}, 1000, {0x000903E8, 0, 0, 0}},
      {"more entries than sub-indexes: the highest producers are dropped",
       {0x00020010, 0x00040010, 0x00060010, 0x00080010},
       {1, 3},
       20,
       {0x00010014, 0x00020010, 0x00030014, 0x00040010}},
      {"a time above 16 bits keeps its low 16 bits", {0, 0, 0, 0}, {4}, 0x12345, {0x00042345, 0, 0, 0}},
      {"a repeated producer is entered once", {0, 0, 0, 0}, {6, 6}, 10, {0x0006000A, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Writes all four sub-indexes, zeros included, so nothing of the previous case's list stays.
    for (uint32_t sub = 1; sub <= 4; ++sub) ASSERT_TRUE(node->SetValueU32(0x1016, sub, c.existing[sub - 1]));
    // Success is also expected when producers are dropped for lack of room, so the return value
    // does not tell that the list was cut.
    ASSERT_TRUE(CanOpenDevice::AddHeartbeatConsumers(node, c.producers.data(), uint32_t(c.producers.size()), c.time));
    EXPECT_EQ(Values(node, 0x1016, 4), c.expected);
  }
}

TEST_F(DeviceCommTest, RemoveHeartbeatConsumersKeepsTheOthersInAscendingOrder) {
  CanOpenDevice* node = AddSlave(2);
  ASSERT_NE(node, nullptr);
  // Neither sorted nor without gaps, so the expected list shows that removal also rewrites the
  // remaining entries in order.
  const uint32_t existing[] = {0x00070032, 0x000300C8, 0, 0x000500C8};
  for (uint32_t sub = 1; sub <= 4; ++sub) ASSERT_TRUE(node->SetValueU32(0x1016, sub, existing[sub - 1]));
  // Producer 9 is not in the list; naming it is not an error. Removing 5 leaves 3 and 7, which
  // move to sub-indexes 1 and 2.
  const uint32_t remove[] = {5, 9};
  ASSERT_TRUE(CanOpenDevice::RemoveHeartbeatConsumers(node, remove, 2));
  EXPECT_EQ(Values(node, 0x1016, 4), (std::vector<uint32_t>{0x000300C8, 0x00070032, 0, 0}));
  // Emptied entries fall back to the default: nothing stored for them.
  EXPECT_TRUE(node->IsDefaultValue(0x1016, 3));
  EXPECT_TRUE(node->IsDefaultValue(0x1016, 4));
}

TEST_F(DeviceCommTest, HeartbeatConsumersRefuseADeviceWithout0x1016AndNodeIdsOutsideTheNetwork) {
  CommEdsOptions options;
  options.productCode = 0x340;
  // Without consumer entries the description has no 0x1016, which is what the NOT_FOUND case
  // depends on.
  options.consumerEntries = 0;
  CanOpenDevice* without = AddComm(options, 3);
  CanOpenDevice* node = AddSlave(2);
  ASSERT_NE(without, nullptr);
  ASSERT_NE(node, nullptr);
  // The entry for node 5 is what a wrongly shortened 0x105 would hit: adding would change its time
  // to 10, and removing would clear it.
  ASSERT_TRUE(node->SetValueU32(0x1016, 1, 0x00050064));
  const uint32_t valid[] = {5};
  struct Case {
    const char* what;
    CanOpenDevice* device;
    std::vector<uint32_t> producers;
    uint32_t error;
  };
  // In {4, 128} the valid id comes first. The whole call is refused, so producer 4 must not be
  // entered either.
  const Case kCases[] = {
      {"no 0x1016", without, {5}, RIV_LOC_ERR_NOT_FOUND},
      {"producer 0", node, {0}, RIV_LOC_ERR_ILLEGAL},
      {"producer 128", node, {4, 128}, RIV_LOC_ERR_ILLEGAL},
      {"producer 0x105 (would name node 5 in 8 bits)", node, {0x105}, RIV_LOC_ERR_ILLEGAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    EXPECT_FALSE(CanOpenDevice::AddHeartbeatConsumers(c.device, c.producers.data(), uint32_t(c.producers.size()), 10));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    // Both calls expect the same code, so the error of the first must not stand in for that of the
    // second.
    DYX_SetLastError(0);
    EXPECT_FALSE(CanOpenDevice::RemoveHeartbeatConsumers(c.device, c.producers.data(), uint32_t(c.producers.size())));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(Values(node, 0x1016, 4), (std::vector<uint32_t>{0x00050064, 0, 0, 0}));
  }
  // The same call with a producer from the list succeeds, so the refusals above come from their
  // arguments and not from the state of the node.
  EXPECT_TRUE(CanOpenDevice::RemoveHeartbeatConsumers(node, valid, 1));
  EXPECT_EQ(Values(node, 0x1016, 4), (std::vector<uint32_t>{0, 0, 0, 0}));
}

// --- Mapping arrays ---

const uint32_t kByte = 0x20000008;   // 0x2000, 8 bits
// A mapping entry carries the object index in bits 16 to 31, the sub-index in bits 8 to 15 and the
// length in bits in the low byte. The 64-bit limit is the sum of these low bytes.
const uint32_t kWord = 0x20010010;   // 0x2001, 16 bits
const uint32_t kLong = 0x20020020;   // 0x2002, 32 bits

TEST_F(DeviceCommTest, InsertArrayEntryReplacesOrAppendsWithinSixtyFourBits) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  struct Case {
    const char* what;
    std::vector<uint32_t> mapping;
    uint32_t position, entry;
    bool ok;
    std::vector<uint32_t> expected;  // when refused: the mapping unchanged
  };
  const std::vector<uint32_t> kFourWords = {kWord, kWord, kWord, kWord};
  const std::vector<uint32_t> kEightBytes(8, kByte);
  // A position up to the count replaces an entry, count + 1 appends, and a position further on is
  // refused because it would leave a gap. On replacing, the old length no longer counts: four
  // words with one replaced by 32 bits give 64 - 16 + 32 = 80 and are refused, while 8 bits give
  // 56 and pass. Exactly 64 is allowed.
  const Case kCases[] = {
      {"append to an empty mapping", {}, 1, kLong, true, {kLong}},
      {"append up to exactly 64 bits", {kWord, kWord, kWord}, 4, kWord, true, kFourWords},
      {"a fifth 8-bit entry after 4 x 16 bits (72 bits)", kFourWords, 5, kByte, false, kFourWords},
      {"second entry replaced by a 32-bit one (80 bits)", kFourWords, 2, kLong, false, kFourWords},
      {"second entry replaced by an 8-bit one", kFourWords, 2, kByte, true, {kWord, kByte, kWord, kWord}},
      {"a gap after the last entry", {kWord}, 3, kByte, false, {kWord}},
      {"position 0 is the count, not an entry", {kWord}, 0, kByte, false, {kWord}},
      {"beyond the object's highest sub-index", kEightBytes, 9, kByte, false, kEightBytes},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetEntries(node, 0x1A00, c.mapping);
    // Cleared after the mapping is set up, so that the code checked below belongs to the insert
    // alone, including the 0 expected on success.
    DYX_SetLastError(0);
    EXPECT_EQ(CanOpenDevice::InsertArrayEntry(node, 0x1A00, c.position, c.entry), c.ok);
    EXPECT_EQ(DYX_GetLastError(), c.ok ? 0u : uint32_t(RIV_LOC_ERR_INTERNAL));
    EXPECT_EQ(Entries(node, 0x1A00), c.expected);
  }
}

TEST_F(DeviceCommTest, InsertArrayEntryThatRunsOutOfMemoryLeavesTheMappingAsItWas) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  // Appending to an empty mapping stores two new values (the entry, then the count). Let
  // memory run out at every step in turn: a failed append leaves the mapping as it was.
  bool appended = false;
  // Each round lets one more allocation succeed, until the append goes through. The bound of 16
  // ends the loop if it never does, and the check after the loop then fails.
  for (int successes = 0; successes < 16 && !appended; ++successes) {
    SCOPED_TRACE(successes);
    SetEntries(node, 0x1A00, {});
    DYX_SetLastError(0);
    // Set after the mapping has been prepared, so that only the allocations of the insert are
    // counted.
    DYX_TestFailAllocationsAfter(successes);
    appended = CanOpenDevice::InsertArrayEntry(node, 0x1A00, 1, kWord);
    // Normal allocation is restored before the results are read and before the next round prepares
    // the mapping.
    DYX_TestFailAllocationsAfter(-1);
    if (appended) break;
    EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
    EXPECT_EQ(node->GetValueU32(0x1A00, 0), 0u);
    // A count of 0 would hide an entry left behind in sub-index 1, so that sub-index is read
    // directly.
    EXPECT_EQ(node->GetValueU32(0x1A00, 1), 0u);
  }
  EXPECT_TRUE(appended);
  EXPECT_EQ(Entries(node, 0x1A00), std::vector<uint32_t>{kWord});
}

TEST_F(DeviceCommTest, RemoveArrayEntriesClosesTheGap) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  struct Case {
    const char* what;
    std::vector<uint32_t> mapping;
    uint32_t position;
    bool ok;
    std::vector<uint32_t> expected;
  };
  // Three entries that differ only in their sub-index byte, so a wrong order or a wrong survivor
  // shows in the comparison.
  const uint32_t a = 0x20000108, b = 0x20000208, c3 = 0x20000308;
  const Case kCases[] = {
      {"the middle of three", {a, b, c3}, 2, true, {a, c3}},
      {"the first", {a, b, c3}, 1, true, {b, c3}},
      {"the last", {a, b, c3}, 3, true, {a, b}},
      {"the only one", {a}, 1, true, {}},
      {"beyond the count", {a, b}, 3, false, {a, b}},
      {"position 0", {a, b}, 0, false, {a, b}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetEntries(node, 0x1A01, c.mapping);
    DYX_SetLastError(0);
    // The entries behind the position move down by one and the count drops: removing position 2 of
    // {a, b, c3} puts c3 into sub-index 2 and sets the count to 2. Position 0 is refused because
    // it is the count itself.
    EXPECT_EQ(CanOpenDevice::RemoveArrayEntries(node, 0x1A01, c.position), c.ok);
    EXPECT_EQ(DYX_GetLastError(), c.ok ? 0u : uint32_t(RIV_LOC_ERR_INTERNAL));
    EXPECT_EQ(Entries(node, 0x1A01), c.expected);
    // The old last entry holds no stored value any more.
    if (c.ok) {
      // The size of the original mapping is the old count, so this is the sub-index vacated by the
      // shift: 3 for {a, b, c3}, 1 for {a}. Entries would not reveal a leftover there, as it stops
      // at the new count.
      EXPECT_TRUE(node->IsDefaultValue(0x1A01, uint32_t(c.mapping.size())));
    }
  }
}

TEST_F(DeviceCommTest, MoveArrayEntrySwapsWithTheNeighbourInsideTheCount) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  // The lengths differ (8, 16 and 32 bits), so the expected lists also show that an entry moves
  // together with its length.
  const uint32_t a = 0x20000108, b = 0x20000210, c3 = 0x20000320;
  struct Case {
    const char* what;
    uint32_t position;
    bool up;
    bool ok;
    std::vector<uint32_t> expected;
  };
  // Up swaps with position - 1 and down with position + 1, so moving the second down and the last
  // up give the same list. The first cannot go up, because its neighbour would be the count in
  // sub-index 0, and the last cannot go down past the count.
  const Case kCases[] = {
      {"second up", 2, true, true, {b, a, c3}},
      {"second down", 2, false, true, {a, c3, b}},
      {"last up", 3, true, true, {a, c3, b}},
      {"first up", 1, true, false, {a, b, c3}},
      {"last down", 3, false, false, {a, b, c3}},
      {"beyond the count", 4, true, false, {a, b, c3}},
      {"position 0 down", 0, false, false, {a, b, c3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A successful move changes the order, so every case sets {a, b, c3} anew.
    SetEntries(node, 0x1600, {a, b, c3});
    DYX_SetLastError(0);
    EXPECT_EQ(CanOpenDevice::MoveArrayEntry(node, 0x1600, c.position, c.up), c.ok);
    EXPECT_EQ(DYX_GetLastError(), c.ok ? 0u : uint32_t(RIV_LOC_ERR_INTERNAL));
    EXPECT_EQ(Entries(node, 0x1600), c.expected);
  }
}

TEST_F(DeviceCommTest, ArrayOperationsOnAnAbsentObjectFail) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  const int32_t stored = node->myParamValues.Count();
  // Position 1 and an 8-bit entry would be accepted for an empty mapping, so the only reason for
  // refusal is that 0x1A07 does not exist. This gives NOT_FOUND, unlike the INTERNAL error for a
  // bad position.
  EXPECT_FALSE(CanOpenDevice::InsertArrayEntry(node, 0x1A07, 1, kByte));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
  EXPECT_FALSE(CanOpenDevice::RemoveArrayEntries(node, 0x1A07, 1));
  EXPECT_FALSE(CanOpenDevice::MoveArrayEntry(node, 0x1A07, 1, false));
  EXPECT_EQ(node->myParamValues.Count(), stored);
}

// --- Read-only PDO settings and locks ---

TEST_F(DeviceCommTest, ReadOnlyPdoSettingsComeFromTheDescription) {
  CanOpenDevice* node = AddSlave(5);
  CommEdsOptions fixedMapping;
  fixedMapping.productCode = 0x350;
  // Granularity 0 makes the mappings read-only but leaves the COB-ID writable, so the two answers
  // differ for this node.
  fixedMapping.granularity = 0;
  CanOpenDevice* granularityZero = AddComm(fixedMapping, 6);
  // A node can be added without a description. Its PDO settings then count as read-only, just like
  // those of a PDO that the description lacks.
  CanOpenDevice* empty = net.Add(nullptr, 7);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(granularityZero, nullptr);
  ASSERT_NE(empty, nullptr);
  struct Case {
    const char* what;
    const CanOpenDevice* device;
    uint32_t commIndex;
    bool cobIdReadOnly;
    bool mappingReadOnly;  // of commIndex + 0x200
  };
  const Case kCases[] = {
      {"writable TPDO", node, 0x1800, false, false},
      {"writable RPDO", node, 0x1400, false, false},
      {"RPDO 4: COB-ID ro, mapping count const", node, kReadOnlyCobIdPdo, true, true},
      {"a PDO the description lacks", node, 0x1807, true, true},
      {"Granularity 0: every mapping read-only", granularityZero, 0x1800, false, true},
      {"a node without description", empty, 0x1800, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CanOpenDevice::IsPdoCobIdReadOnly(c.device, c.commIndex), c.cobIdReadOnly);
    // The Fixed functions take the index first and the device second, the ReadOnly ones the other
    // way round. No object is locked in this test, so both pairs must give the same answer.
    EXPECT_EQ(CanOpenDevice::IsPdoCommFixed(c.commIndex, c.device), c.cobIdReadOnly);
    // A PDO's mapping object lies 0x200 above its communication object: 0x1800 goes with 0x1A00,
    // and 0x1400 with 0x1600.
    EXPECT_EQ(CanOpenDevice::IsPdoMappingReadOnly(c.device, c.commIndex + 0x200), c.mappingReadOnly);
    EXPECT_EQ(CanOpenDevice::IsPdoMappingFixed(c.commIndex + 0x200, c.device), c.mappingReadOnly);
  }
}

TEST_F(DeviceCommTest, LocksKeepAnAscendingUniqueListAndFixThePdo) {
  CanOpenDevice* node = AddSlave(5);
  ASSERT_NE(node, nullptr);
  // Copies the list into a vector at each call, so that it can be compared as a whole after later
  // changes.
  auto locked = [&] { return std::vector<unsigned short>(node->myLockedObjects.begin(), node->myLockedObjects.end()); };

  // The locks are set out of order and one of them twice, so the list compared below shows both
  // the sorting and the removal of duplicates.
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, 0x1A00, true));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, 0x1400, true));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, 0x1800, true));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, 0x1800, true));  // already locked
  EXPECT_EQ(locked(), (std::vector<unsigned short>{0x1400, 0x1800, 0x1A00}));

  // A locked communication object fixes the COB-ID and transmission, not the mapping, and
  // the other way round; the description still allows writing.
  EXPECT_FALSE(CanOpenDevice::IsPdoCobIdReadOnly(node, 0x1800));
  // Fixed means read-only in the description or locked by the user. 0x1800 is writable in the
  // description, as the line before shows, so the lock alone makes this true.
  EXPECT_TRUE(CanOpenDevice::IsPdoCommFixed(0x1800, node));
  EXPECT_TRUE(CanOpenDevice::IsPdoMappingFixed(0x1A00, node));
  EXPECT_TRUE(CanOpenDevice::IsPdoCommFixed(0x1400, node));
  EXPECT_FALSE(CanOpenDevice::IsPdoMappingFixed(0x1600, node));
  EXPECT_FALSE(CanOpenDevice::IsPdoCommFixed(0x1801, node));

  // Unlocking takes only this index out of the list; the PDO then follows the description again
  // and can be changed.
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, 0x1800, false));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, 0x1801, false));  // not locked: nothing to do
  EXPECT_EQ(locked(), (std::vector<unsigned short>{0x1400, 0x1A00}));
  EXPECT_FALSE(CanOpenDevice::IsPdoCommFixed(0x1800, node));

  // An index beyond 16 bits would lock another object (0x11800 -> 0x1800): refused.
  EXPECT_FALSE(CanOpenDevice::SetObjectLocked(node, 0x11800, true));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_ILLEGAL));
  // 0x1800 was unlocked before the refused call, so an index cut to 16 bits would show up here as
  // a new entry.
  EXPECT_EQ(locked(), (std::vector<unsigned short>{0x1400, 0x1A00}));
}

}  // namespace
