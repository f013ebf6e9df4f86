// The device parameter page built from the project for a selection: rows, values shown only
// where every selected device agrees, three-state boxes and enabling; then its change
// handlers' rules, the refusals and the change path with one undo snapshot per edit.
#include <gtest/gtest.h>

#include <string>

#include "config/CanOpenDeviceComm.h"
#include "core/DYX_Text.h"
#include "tests/views/DevicePageFixture.h"
#include "views/DeviceParameterPage.h"

namespace {

// Texts are compared as UTF-8 so that a failed expectation prints something readable.
std::string Narrow(const std::u16string& text) { return DYX_ToUtf8(text.c_str()); }
std::string Narrow(const char16_t* text) { return DYX_ToUtf8(text); }

// The n-th row with that label key, or null.
const PageRow* FindRow(const DeviceParameterPage& page, const char* key, int nth = 0) {
  // The count goes down on a matching key alone, because && stops at the first false part: nth = 1
  // passes over the first match and returns the second. The pointer leads into the page's rows, so
  // look the row up again after a rebuild.
  for (const PageRow& row : page.myRows)
    if (row.myLabelKey && std::string(row.myLabelKey) == key && nth-- == 0) return &row;
  return nullptr;
}

// Stores a number with the object's own size, as the page does.
void Set(CanOpenDevice* device, uint32_t index, uint32_t subIndex, uint32_t value) {
  // A failed assertion here leaves this helper but not the calling test, which goes on with the
  // old value.
  ASSERT_TRUE(PageStoreU32(device, index, subIndex, value)) << std::hex << index << " " << subIndex;
}

// Merges neighbouring rows of one group into one name. A group whose rows are split by another
// appears twice, so comparing the list checks order and grouping together.
std::vector<std::string> Groups(const DeviceParameterPage& page) {
  std::vector<std::string> groups;
  for (const PageRow& row : page.myRows)
    if (groups.empty() || groups.back() != Narrow(row.myGroup)) groups.push_back(Narrow(row.myGroup));
  return groups;
}

// Keeps the order of the items, so the expectations also fix where the mixed or empty item stands.
std::vector<int> Keys(const PageRow& row) {
  std::vector<int> keys;
  for (const PageComboItem& item : row.myItems) keys.push_back(item.myKey);
  return keys;
}

}  // namespace

// Each test gets a fresh project with manager 1 and slaves 5, 6 and 7, changes objects directly,
// then reloads the page and calls its handlers as the controls would.
class DevicePageTest : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the bodies may use the nodes
  // without checking them.
  void SetUp() override {
    myManagerEds = myNet.Compile({.productCode = 0x100, .manager = true});
    mySlaveEds = myNet.Compile({.productCode = 0x300});
    ASSERT_NE(myManagerEds, nullptr);
    ASSERT_NE(mySlaveEds, nullptr);
    myManager = myNet.Add(myManagerEds, 1, true);
    for (uint32_t id : {5u, 6u, 7u}) myNet.Add(mySlaveEds, id);
  }
  CanOpenDevice* Node(uint32_t id) { return myNet.myConfig.GetNode(id); }
  // The page reads the project on the reload, so objects set directly have to be stored before
  // this call to show up.
  void Reload(std::initializer_list<uint32_t> ids) {
    myNet.Select(ids);
    myPage.ReloadSelection();
  }

  // Must stand before the page, which is built from pointers to its project and host and has to be
  // destroyed first.
  PageNetwork myNet;
  EdsFile* myManagerEds = nullptr;
  EdsFile* mySlaveEds = nullptr;
  CanOpenDevice* myManager = nullptr;
  DeviceParameterPage myPage{&myNet.myConfig, &myNet.myHost};
};

TEST_F(DevicePageTest, OneSlaveShowsItsGroupsInOrderWithItsValues) {
  Set(Node(5), 0x1017, 0, 0);
  myManager->myDownloadSlaveAssigmentFlags[5] = true;
  // The guard time fills the upper 16 bits, the retry factor the second byte, and bit 0 marks the
  // slave as assigned: this gives 0x03E80201.
  Set(myManager, 0x1F81, 5, (1000u << 16) | (2u << 8) | 1u);
  Reload({5});
  // The manager groups carry the node id and product name of the manager, which Add copied from
  // the description.
  EXPECT_EQ(Groups(myPage), (std::vector<std::string>{"Device settings", "Slave settings in manager 1 (Page Manager)",
                                                      "Node guarding by manager 1 (Page Manager)", "Life guarding",
                                                      "Heartbeat", "SYNC", "PDO settings"}));
  const PageRow* type = FindRow(myPage, "LOC_PARAMETER_DEVICE_TYPE");
  ASSERT_NE(type, nullptr);
  // Keys 1 and 2 are slave and manager; the mixed key 3 is not offered, as one device cannot
  // disagree with itself.
  EXPECT_EQ(Keys(*type), (std::vector<int>{1, 2}));
  EXPECT_EQ(myPage.myDeviceTypeValue, 1);
  EXPECT_FALSE(type->myEnabled);  // a slave description without 0x1F80 cannot become a manager
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_NODE_IS_NMT_SLAVE")->myCheckState, 1);
  EXPECT_TRUE(FindRow(myPage, "LOC_PARAMETER_NODE_IS_NMT_SLAVE")->myEnabled);
  EXPECT_EQ(Narrow(myPage.myManagers[0].myGuardTime), "1000");
  EXPECT_EQ(Narrow(myPage.myManagers[0].myMasterTimeout), "3000");  // 1000 x (2 + 1)
  EXPECT_EQ(Narrow(myPage.mySyncCobIdText), "0x80");
  EXPECT_EQ(Narrow(myPage.myHeartbeatText), "0");
  // Revision shown as major.minor, every identity check off while the manager expects nothing.
  const PageRow* revision = FindRow(myPage, "LOC_PARAMETER_REVISION_NUMBER");
  ASSERT_NE(revision, nullptr);
  EXPECT_EQ(Narrow(revision->myText2), "0.00");
  EXPECT_FALSE(revision->mySecondEnabled);
  EXPECT_NE(FindRow(myPage, "LOC_PARAMETER_DOWNLOAD_CONCISE_DCF"), nullptr);
}

TEST_F(DevicePageTest, DifferingValuesShowEmptyTextsMixedBoxesAndTheEmptyItem) {
  // Both slaves are assigned, so the assignment box agrees at 1 while the mandatory bit, 8, is set
  // for node 5 alone.
  myManager->myDownloadSlaveAssigmentFlags[5] = myManager->myDownloadSlaveAssigmentFlags[6] = true;
  Set(myManager, 0x1F81, 5, 1u | 8u);  // mandatory
  Set(myManager, 0x1F81, 6, 1u);
  // Guard times 100 and 200 with the same factor 3 give timeouts of 300 and 600: the factor can be
  // shown, the guard time and the timeout cannot.
  Set(Node(5), 0x100C, 0, 100);
  Set(Node(6), 0x100C, 0, 200);
  Set(Node(5), 0x100D, 0, 3);
  Set(Node(6), 0x100D, 0, 3);
  // Bit 30 makes node 6 a SYNC producer and leaves the identifier at 0x80, so the producer setting
  // is mixed while the COB-ID text still agrees.
  Set(Node(6), 0x1005, 0, 0x40000080);
  Reload({5, 6});
  const PageRow* mandatory = FindRow(myPage, "LOC_PARAMETER_NODE_IS_MANDATORY");
  ASSERT_NE(mandatory, nullptr);
  EXPECT_EQ(mandatory->myCheckState, 2);
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_NODE_IS_NMT_SLAVE")->myCheckState, 1);
  EXPECT_EQ(Narrow(myPage.mySlaveGuardTimeText), "");
  EXPECT_EQ(Narrow(myPage.myLifeTimeFactorText), "3");
  EXPECT_EQ(Narrow(myPage.mySlaveTimeoutText), "");
  EXPECT_EQ(myPage.mySyncProducerValue, kSyncProducerMixed);
  EXPECT_EQ(Keys(*FindRow(myPage, "LOC_PARAMETER_SYNC_PRODUCER")), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Narrow(myPage.mySyncCobIdText), "0x80");  // the identifiers agree
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_PDO_CHOOSER"), nullptr);  // PDOs for one device only

  // Choosing the mixed box sets the bit in both entries.
  ASSERT_TRUE(myPage.OnSlaveAssignmentBitChanged(static_cast<SlaveBitContext*>(mandatory->myContext), 1));
  // 9 is bit 0 plus bit 3. Node 6's entry gains the mandatory bit and keeps its assignment; node
  // 5's already had both.
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 5), 9u);
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 6), 9u);
}

// Settings that belong to one kind of device appear when the whole selection is of that kind.
TEST_F(DevicePageTest, AManagerWithASlaveShowsNeitherSettingsAndAMixedType) {
  Reload({1, 5});
  EXPECT_EQ(myPage.myDeviceTypeValue, kDeviceTypeMixed);
  EXPECT_EQ(Keys(*FindRow(myPage, "LOC_PARAMETER_DEVICE_TYPE")), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_NODE_IS_NMT_SLAVE"), nullptr);
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_NMT_STARTUP_CONFIG_DOWNLOAD"), nullptr);
  // The mixed item shows a state and is no type to assign, so the handler refuses it.
  EXPECT_FALSE(myPage.OnDeviceTypeChanged(kDeviceTypeMixed));

  Reload({1});
  EXPECT_NE(FindRow(myPage, "LOC_PARAMETER_NMT_STARTUP_CONFIG_DOWNLOAD"), nullptr);
  EXPECT_NE(FindRow(myPage, "LOC_PARAMETER_BOOT_TIME"), nullptr);
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_NMT_STARTUP_CONFIG_DEVICE_NMT_MASTER")->myCheckState, 1);  // default 1
}

TEST_F(DevicePageTest, SixteenManagersOfferOnlySlaveAndTheRestAreLeftOut) {
  // Ids 100 to 116 are 17 further managers, which takes the project beyond the number the page
  // keeps.
  for (uint32_t id = 100; id < 117; ++id) myNet.Add(myManagerEds, id, true);  // 18 managers with node 1
  Reload({5});
  const PageRow* type = FindRow(myPage, "LOC_PARAMETER_DEVICE_TYPE");
  // The manager key 2 is gone from the list, and with a single item left the box is disabled.
  EXPECT_EQ(Keys(*type), (std::vector<int>{1}));
  EXPECT_FALSE(type->myEnabled);
  EXPECT_EQ(myPage.myManagerCount, kMaxPageManagers);  // capped, never past the table
  // The handler refuses by itself too, so the limit does not hang on the disabled box; the device
  // keeps its type.
  EXPECT_FALSE(myPage.OnDeviceTypeChanged(CanOpenDeviceManager));
  EXPECT_FALSE(Node(5)->IsManager());
}

TEST_F(DevicePageTest, ConsumersAreRowsAndCandidatesAreOnlyOffered) {
  // Makes node 7 a consumer of node 5's heartbeat with a time of 500, while nodes 1 and 6 do not
  // watch node 5 and become candidates.
  Set(Node(7), kConsumerHeartbeatObject, 1, HeartbeatConsumerEntry(5, 500));
  Reload({5});
  ASSERT_EQ(myPage.myConsumers.size(), 1u);
  EXPECT_EQ(myPage.myConsumers[0].myNodeId, 7u);
  EXPECT_EQ(myPage.myConsumerRowCount, 2);  // the consumer, then the row that adds one
  const PageRow* consumer = FindRow(myPage, "LOC_PARAMETER_HEARTBEAT_CONSUMING_NODEID_TIME", 0);
  const PageRow* extra = FindRow(myPage, "LOC_PARAMETER_HEARTBEAT_CONSUMING_NODEID_TIME", 1);
  ASSERT_NE(extra, nullptr);
  // Neither list offers node 5, the producer itself. The first ends with its present consumer 7,
  // the extra row with key 0 for no consumer yet.
  EXPECT_EQ(Keys(*consumer), (std::vector<int>{1, 6, 7}));  // candidates, then the row's consumer
  EXPECT_EQ(Keys(*extra), (std::vector<int>{1, 6, 0}));
  EXPECT_EQ(Narrow(myPage.myConsumerRows[0].myTimeText), "500");

  // Choosing a candidate on the extra row adds the producer there with the row's time.
  ASSERT_TRUE(myPage.OnHeartbeatConsumerChanged(&myPage.myConsumerRows[1], 6));
  // Node 6 had no consumer entry, so the new one lands at sub-index 1 and names node 5 as its
  // producer.
  EXPECT_EQ(HeartbeatProducerOf(Node(6)->GetValueU32(kConsumerHeartbeatObject, 1)), 5u);
}

// ---------------------------------------------------------------------------------------------
// Handler rules.

TEST_F(DevicePageTest, HeartbeatRaisesSlowConsumersByATenthWithinTheHighLimit) {
  // The heartbeat is set to 500 each time. A consumer time of 500 is not above it and becomes 500
  // + 50 = 550; 600 is long enough and stays; with a high limit of 520 the 550 is cut to 520.
  struct Case {
    uint32_t consumerTime;
    uint32_t producerHigh;  // 0: the data type's
    uint32_t expected;
  } cases[] = {{500, 0, 550}, {600, 0, 600}, {500, 520, 520}};
  for (const Case& c : cases) {
    // Packs both inputs into one number for the trace: the last case shows as 500520.
    SCOPED_TRACE(c.consumerTime * 1000 + c.producerHigh);
    // Each case needs its own description because of the limit. The fixture's network already
    // holds the texts, so this inner one neither loads nor frees them.
    PageNetwork net;
    EdsFile* eds = net.Compile({.productCode = 0x300, .heartbeatHigh = c.producerHigh});
    net.Add(eds, 5);
    // The consumer uses the same description as the producer and is stored before the reload, so
    // that the page finds it.
    Set(net.Add(eds, 7), kConsumerHeartbeatObject, 1, HeartbeatConsumerEntry(5, c.consumerTime));
    net.Select({5});
    DeviceParameterPage page(&net.myConfig, &net.myHost);
    page.ReloadSelection();
    ASSERT_TRUE(page.OnNumericValueChanged(&page.myHeartbeatContext, u"500"));
    // The consumer entry is compared whole, which also proves that raising the time kept the
    // producer's node id.
    EXPECT_EQ(net.myConfig.GetNode(7)->GetValueU32(kConsumerHeartbeatObject, 1),
              HeartbeatConsumerEntry(5, c.expected));
    EXPECT_EQ(net.myConfig.GetNode(5)->GetValueU32(0x1017, 0), 500u);
  }
}

TEST_F(DevicePageTest, ConsumerTimeMustExceedTheProducersInterval) {
  // With a heartbeat of 500 the smallest consumer time accepted is 501; equal is not enough. A
  // time of 0 is accepted as well, as the last case shows.
  Set(Node(5), 0x1017, 0, 500);
  Set(Node(7), kConsumerHeartbeatObject, 1, HeartbeatConsumerEntry(5, 700));
  Reload({5});
  // The pointer stays good through the loop because no tick runs, and so the page is not rebuilt
  // between the cases.
  HeartbeatConsumerRow* row = &myPage.myConsumerRows[0];
  // The row stands for every consumer entry of the selected producers: a refusal names the
  // object alone, never a sub-index it does not have.
  struct Case {
    const char16_t* text;
    bool accepted;
    uint32_t stored;
    const char* told;  // the whole line of a refusal
  } cases[] = {
      {u"500", false, 700, "The consumer time 500 must lie above the heartbeat time 500 of node 5; the old value stays."},
      {u"", false, 700, "No value was entered for object 1016h; the old value stays."},
      {u"65536", false, 700, "The value 65536 lies outside 0..65535 of object 1016h; the old value stays."},
      {u"abc", false, 700, "The text abc is no value of object 1016h; the old value stays."},
      {u"01000", false, 700,
       "The number 01000 begins with a 0, which could mean octal: write 1000, or 0x03E8, for object 1016h; the old "
       "value stays."},
      {u"501", true, 501, ""},
      {u"0", true, 0, ""}};
  // The cases share one entry and depend on their order: each refusal has to leave 700 behind
  // until 501 and then 0 are stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // Emptied before each call, so an accepted text is shown to leave no message and a refusal
    // cannot pass on the previous one's words.
    myPage.myRefusal.clear();
    EXPECT_EQ(myPage.OnHeartbeatConsumerTimeChanged(row, c.text), c.accepted);
    // The whole entry is compared: after a refusal the old time is still there, and the producer
    // is node 5 in each case.
    EXPECT_EQ(Node(7)->GetValueU32(kConsumerHeartbeatObject, 1), HeartbeatConsumerEntry(5, c.stored));
    EXPECT_EQ(Narrow(myPage.myRefusal.c_str()), c.told);
  }
}

TEST_F(DevicePageTest, GuardingRulesHoldBothWays) {
  myManager->myDownloadSlaveAssigmentFlags[5] = true;
  // The manager starts with guard time 800 and retry factor 2, the slave with 900, so the slave
  // lies above the manager as the rule wants.
  Set(myManager, 0x1F81, 5, (800u << 16) | (2u << 8) | 1u);
  Set(Node(5), 0x100C, 0, 900);
  Reload({5});
  // The slave's guard time must lie above the manager's.
  EXPECT_FALSE(myPage.OnNumericValueChanged(&myPage.myGuardTimeContext, u"800"));
  // 900 is the value already stored; entering it again counts as accepted, whereas 800, equal to
  // the manager's time, does not.
  EXPECT_TRUE(myPage.OnNumericValueChanged(&myPage.myGuardTimeContext, u"900"));
  // Raising the manager's guard time to 1000 moves the slave's 900 to 1100.
  ManagerPageState& m = myPage.myManagers[0];
  // The handler takes no text and reads both fields from the page state, so they are filled in
  // before the one call.
  DYX_WCopy(m.myGuardTime, 8, u"1000");
  DYX_WCopy(m.myRetryFactor, 6, u"3");
  ASSERT_TRUE(myPage.OnMasterGuardingChanged(&m.myGuardingContext));
  // Both numbers change in a single store and bit 0, the assignment, survives.
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 5), (1000u << 16) | (3u << 8) | 1u);
  // 900 no longer lies above 1000, so the slave gets the manager's time plus a tenth: 1000 + 100 =
  // 1100.
  EXPECT_EQ(Node(5)->GetValueU32(0x100C, 0), 1100u);
  // A guard time the 16-bit field cannot hold is refused with a message, not wrapped.
  DYX_WCopy(m.myGuardTime, 8, u"70000");
  EXPECT_FALSE(myPage.OnMasterGuardingChanged(&m.myGuardingContext));
  // 70000 needs more than 16 bits. The entry must equal the one from the accepted edit, retry
  // factor and flag included.
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 5), (1000u << 16) | (3u << 8) | 1u);
  ASSERT_FALSE(myNet.myHost.myLog.empty());
  // The refusal quotes the text as typed, so the message can be matched to the entry.
  EXPECT_NE(myNet.myHost.myLog.back().find("70000"), std::string::npos);
}

TEST_F(DevicePageTest, HeartbeatClearsTheGuardingOfASlave) {
  // The low byte 0x0D holds bits 0, 2 and 3, flags that have nothing to do with guarding.
  Set(myManager, 0x1F81, 5, (1000u << 16) | (3u << 8) | 0x0Du);
  Set(Node(5), 0x100C, 0, 1200);
  Set(Node(5), 0x100D, 0, 3);
  Reload({5});
  // A heartbeat other than 0 switches guarding off at both ends: the manager's entry goes from
  // 0x03E8030D to 0x0000000D, and the slave's guard time and life time factor become 0.
  ASSERT_TRUE(myPage.OnNumericValueChanged(&myPage.myHeartbeatContext, u"100"));
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 5), 0x0Du);  // the flags stay
  EXPECT_EQ(Node(5)->GetValueU32(0x100C, 0), 0u);
  EXPECT_EQ(Node(5)->GetValueU32(0x100D, 0), 0u);
  // The flag marks a change waiting for the next tick; no snapshot has been taken yet.
  EXPECT_TRUE(myPage.myModifiedFlag);
}

TEST_F(DevicePageTest, RevisionTextsParseAsMajorDotMinor) {
  // The upper 16 bits are the major part and the lower 16 the minor one, so this is revision 1.0
  // expected of node 5.
  Set(myManager, 0x1F87, 5, 0x00010000);
  Reload({5});
  const PageRow* row = FindRow(myPage, "LOC_PARAMETER_REVISION_NUMBER");
  ASSERT_NE(row, nullptr);
  // The row carries its context untyped. The cast holds for identity rows, which is why the row is
  // looked up by its own label first.
  auto* context = static_cast<IdentityContext*>(row->myContext);
  struct Case {
    const char16_t* text;
    bool accepted;
    uint32_t stored;
    const char* told;  // what a refusal says
  } cases[] = {{u"1.05", true, 0x00010005, ""},
               {u"1.5.0", false, 0x00010005, "The text 1.5.0 is no revision number"},
               {u"2", false, 0x00010005, "The text 2 is no revision number"},
               {u"2.00", true, 0x00020000, ""},
               {u"1.70000", false, 0x00020000, "The value 1.70000 does not fit"},
               {u"3.010", true, 0x0003000A, ""},
               // The major part is a typed number: a leading 0 is refused with how to write it,
               // never read as octal (010.05 is no 8.05); the minor part is written with two
               // digits, its zeros skipped.
               {u"2.07", true, 0x00020007, ""},
               {u"08.01", false, 0x00020007,
                "The revision number 08.01 begins with a 0, which could mean octal: write 8.01; the old value stays."},
               {u"010.05", false, 0x00020007, "write 10.05;"},
               {u"abc.01", false, 0x00020007, "The text abc.01 is no revision number of the form major.minor"},
               {u"0.5", true, 0x00000005, ""}};
  // The stored value runs on from case to case: a refused text repeats the last accepted number,
  // as 1.5.0 does with 0x00010005. The minor part is decimal, so 3.010 gives 10, stored as
  // 0x0003000A, and 70000 exceeds its 16 bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // Remembered so that a message of an earlier case is not taken for one of this case.
    size_t lines = myNet.myHost.myLog.size();
    EXPECT_EQ(myPage.OnIdentityValueChanged(context, c.text), c.accepted);
    EXPECT_EQ(myManager->GetValueU32(0x1F87, 5), c.stored);
    std::string told = myNet.myHost.myLog.size() > lines ? myNet.myHost.myLog.back() : "";
    // An accepted text expects an empty message, and an empty string is found in any text; the
    // second condition is what makes the left side false when nothing was logged.
    EXPECT_EQ(told.find(c.told) != std::string::npos && !told.empty(), !c.accepted) << told;
  }
}

TEST_F(DevicePageTest, MakingOneDeviceAManagerAssignsEverySlave) {
  // Takes the role away directly, without the handler, so the project has no manager when the page
  // makes node 1 one.
  myManager->myDeviceType = CanOpenDeviceSlave;
  Reload({1});
  ASSERT_TRUE(myPage.OnDeviceTypeChanged(CanOpenDeviceManager));
  EXPECT_TRUE(myManager->IsManager());
  // Bit 0 of 0x1F80 marks the device as NMT master; the change sets it along with the device type.
  EXPECT_EQ(myManager->GetValueU32(0x1F80, 0) & 1u, 1u);
  // The slaves were not selected and are assigned all the same: the handler goes through the
  // project, not the selection.
  for (uint32_t id : {5u, 6u, 7u}) EXPECT_EQ(myManager->GetValueU32(0x1F81, id) & 1u, 1u) << id;
  // Back to slave: its slave assignment goes.
  ASSERT_TRUE(myPage.OnDeviceTypeChanged(CanOpenDeviceSlave));
  // The entry is cleared as a whole, not merely its assignment bit, and the master bit goes with
  // it.
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 5), 0u);
  EXPECT_EQ(myManager->GetValueU32(0x1F80, 0), 0u);
}

// The taken identifiers come from the defaults: EMCY is 0x80 + node id, so node 6 has 0x86, and
// TPDO 1 is 0x180 + node id, so node 7 has 0x187. 0x207 is RPDO 1 of node 7.
TEST_F(DevicePageTest, SyncCobIdMustBeFreeOfEmcyAndTpdos) {
  Reload({5});
  struct Case {
    const char16_t* text;
    bool accepted;
  } cases[] = {{u"0x86", false},   // node 6's EMCY
               {u"0x187", false},  // node 7's TPDO 1
               {u"0x207", true},   // an RPDO may share it
               {u"0x20000000", false},
               {u"0x90", true}};
  // 0x20000000 is one above the largest 29-bit identifier, 0x1FFFFFFF. The accepted 0x207 is
  // stored first and then replaced by 0x90.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(myPage.OnSyncCobIdChanged(&myPage.mySyncCobIdContext, c.text), c.accepted);
  }
  // The mask leaves out the flag bits above the identifier, so the check does not depend on
  // whether the node produces SYNC.
  EXPECT_EQ(Node(5)->GetValueU32(0x1005, 0) & kCobIdMask29, 0x90u);
}

TEST_F(DevicePageTest, AStoreOneDeviceRefusesIsLoggedForItAndTheOthersAreKept) {
  // Node 9 takes at most 520 while node 5 takes the whole 16-bit range, so 600 suits one of the
  // two selected devices.
  EdsFile* limited = myNet.Compile({.productCode = 0x301, .heartbeatHigh = 520});
  myNet.Add(limited, 9);
  Reload({5, 9});
  // With the largest limit in the context, 600 passes the page's own range check and is turned
  // down when node 9's object is written.
  ASSERT_EQ(myPage.myHeartbeatContext.myHighLimit, 0xFFFFu);  // the largest over the selection
  // One successful store makes the edit count as done; the device that refused keeps its 0 and is
  // named in the log.
  EXPECT_TRUE(myPage.OnNumericValueChanged(&myPage.myHeartbeatContext, u"600"));
  EXPECT_EQ(Node(5)->GetValueU32(0x1017, 0), 600u);
  EXPECT_EQ(Node(9)->GetValueU32(0x1017, 0), 0u);
  ASSERT_EQ(myNet.myHost.myLog.size(), 1u);
  EXPECT_NE(myNet.myHost.myLog[0].find("node 9"), std::string::npos);
  EXPECT_TRUE(myPage.myModifiedFlag);  // node 5's change reaches the change path
  // The page has to be rebuilt because the two devices now differ and 600 can no longer be shown
  // for both.
  EXPECT_TRUE(myPage.myPageRebuildFlag);
}

// 4294967296 is 2 to the power of 32 and would turn into a valid 0 if cut to 32 bits, so the range
// has to be checked on the full number.
TEST_F(DevicePageTest, NumbersBeyondTheirObjectAreRefusedNeverWrapped) {
  Reload({5});
  // Each refusal says why, in the info log and for the message box of the next tick.
  struct Case {
    const char16_t* text;
    const char* told;
  } cases[] = {{u"65536", "The value 65536 lies outside 0..65535 of object 1017h"},
               {u"4294967296", "The value 4294967296 lies outside 0..65535"},
               {u"0x1FFFFFFFF", "The value 0x1FFFFFFFF lies outside 0..65535"},
               {u"-1", "The value -1 lies outside 0..65535"},
               {u"12a", "The text 12a is no value of object 1017h"},
               {u"0x", "The text 0x is no value of object 1017h"},
               {u"0100", "The number 0100 begins with a 0, which could mean octal: write 100, or 0x64, for object 1017h "
                         "sub-index 00h; the old value stays."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // Emptied so that the text found below belongs to this case.
    myPage.myRefusal.clear();
    size_t lines = myNet.myHost.myLog.size();
    EXPECT_FALSE(myPage.OnNumericValueChanged(&myPage.myHeartbeatContext, c.text));
    EXPECT_EQ(Node(5)->GetValueU32(0x1017, 0), 0u);
    // Exactly one line for each refusal: the page must neither stay silent nor report the same
    // text twice.
    ASSERT_EQ(myNet.myHost.myLog.size(), lines + 1);
    EXPECT_NE(myNet.myHost.myLog.back().find(c.told), std::string::npos) << myNet.myHost.myLog.back();
    EXPECT_NE(Narrow(myPage.myRefusal.c_str()).find(c.told), std::string::npos);
  }
}

// The handler stores the value and marks the page; Update then takes the snapshot, reports the
// change and rebuilds the texts.
TEST_F(DevicePageTest, OneEditGivesOneSnapshotOnTheNextTick) {
  Reload({5, 6});
  EXPECT_EQ(myNet.myHost.mySnapshots, 0);
  ASSERT_TRUE(myPage.OnNumericValueChanged(&myPage.myHeartbeatContext, u"250"));
  EXPECT_EQ(myNet.myHost.mySnapshots, 0);  // not before the tick
  myPage.Update();
  EXPECT_EQ(myNet.myHost.mySnapshots, 1);
  EXPECT_EQ(myNet.myHost.myChanges, 1);
  // The first tick used up the mark, so a tick without a new edit adds no undo step.
  myPage.Update();
  EXPECT_EQ(myNet.myHost.mySnapshots, 1);
  EXPECT_EQ(Narrow(myPage.myHeartbeatText), "250");  // rebuilt from the project
  // A refused edit records nothing.
  EXPECT_FALSE(myPage.OnNumericValueChanged(&myPage.myHeartbeatContext, u"x"));
  // The refused text set no mark, and the count stays at 1 even after a tick.
  myPage.Update();
  EXPECT_EQ(myNet.myHost.mySnapshots, 1);
}

TEST_F(DevicePageTest, ANodeWithoutDescriptionLeavesThePageEmpty) {
  // Built by hand because Add reads the product name from a description, which this device does
  // not have.
  auto* empty = new CanOpenDevice();
  empty->myNodeId = 20;
  empty->myGroup = myNet.myConfig.myGroups[0];
  myNet.myConfig.InsertNodeSorted(empty, 20);
  Reload({20});
  // A selection without a description gives no rows and no current device, instead of rows left
  // from an earlier selection or read through a null description.
  EXPECT_TRUE(myPage.myRows.empty());
  EXPECT_EQ(myPage.myCurrentDevice, nullptr);
}
