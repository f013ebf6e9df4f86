// The network diagram's geometry, hit test, frame colours, node-id edits and export names,
// on small projects built in the test.
#include <gtest/gtest.h>

#include <initializer_list>

#include "config/CanOpenConfig.h"
#include "views/NetworkLayout.h"

namespace {

// The expected vertical positions are written in terms of this height, so they show which parts
// move with the font.
constexpr int kFont = 13;
// One fixed picture size for every device keeps the expected numbers independent of real device
// pictures.
constexpr NetworkBitmapSize kPicture{48, 48};

// Groups with the given device counts; node ids count up from 1 in group order.
void Build(CanOpenConfig* config, std::initializer_list<int> devicesPerGroup) {
  uint32_t nodeId = 1;
  for (int count : devicesPerGroup) {
    auto* group = new ConfigGroup();
    // An ASSERT in a helper leaves only the helper, so a test would go on with a partly built
    // project after a failure here.
    ASSERT_TRUE(config->myGroups.Append(group));
    for (int i = 0; i < count; ++i) {
      auto* device = new CanOpenDevice();
      device->myNodeId = nodeId;
      device->myGroup = group;
      ASSERT_TRUE(config->InsertNodeSorted(device, nodeId++));
    }
  }
}

// The items point to the project's devices, so the project must outlive the result.
NetworkLayoutResult Layout(const CanOpenConfig& config) {
  return LayoutNetwork(config, kFont, [](const CanOpenDevice&) { return kPicture; });
}

// Returns pointers into the result's items, in their order. They hold only while that result
// lives, so a temporary must not be passed.
std::vector<const NetworkItem*> OfType(const NetworkLayoutResult& result, int type) {
  std::vector<const NetworkItem*> found;
  for (const NetworkItem& item : result.myItems)
    if (item.myType == type) found.push_back(&item);
  return found;
}

}  // namespace

TEST(NetworkLayoutTest, BandsAndDevicesFollowTheFontAndTheirPositions) {
  CanOpenConfig config;
  Build(&config, {3, 0});
  NetworkLayoutResult result = Layout(config);
  // The project accounts for 2 items, each group for 2 and each device for 4: 2 + 4 + 12 = 18.
  ASSERT_EQ(result.myItems.size(), 2u + 2 * 2 + 3 * 4);
  const NetworkItem& name = result.myItems[0];
  EXPECT_TRUE(name.myProjectName);
  EXPECT_EQ((std::vector<int>{name.myLeft, name.myTop, name.myRight, name.myBottom}),
            (std::vector<int>{14, 6, 192, kFont + 6}));
  // at() throws when no such item exists, so the test fails instead of reading past the end.
  const NetworkItem* bus = OfType(result, NETWORK_ITEM_BUS).at(0);
  EXPECT_EQ(bus->myTop, kFont + 10);
  // The bus spans one band of 145 per group, the empty one included: 13 + 10 + 290 + 30 = 343.
  EXPECT_EQ(bus->myBottom, kFont + 10 + 2 * 145 + 30);

  std::vector<const NetworkItem*> lines;
  // Lines of this type can start elsewhere too; the left edge 23 picks the one that runs along
  // each group.
  for (const NetworkItem* line : OfType(result, NETWORK_ITEM_GROUP_LINE))
    if (line->myLeft == 23) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // The line ends at the centre of the last device, 133 + 2 * 110 = 353. An empty group's line
  // reaches to 133, where its first device would stand.
  EXPECT_EQ(lines[0]->myRight, 353);  // three devices
  EXPECT_EQ(lines[1]->myRight, 133);  // an empty group
  EXPECT_EQ(lines[1]->myTop - lines[0]->myTop, 145);

  std::vector<const NetworkItem*> devices = OfType(result, NETWORK_ITEM_DEVICE);
  ASSERT_EQ(devices.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ((devices[k]->myLeft + devices[k]->myRight) / 2, 133 + 110 * k);
    EXPECT_EQ(devices[k]->myTop, kFont + 33 + 40);
    EXPECT_EQ(devices[k]->myDevice->myNodeId, uint32_t(k + 1));
  }
  const NetworkItem* firstName = OfType(result, NETWORK_ITEM_CENTRED_TEXT).at(0);
  // This is 140: the device's top at 86, the picture's 48 and a gap of 6. The text has room for
  // three lines of the font.
  EXPECT_EQ(firstName->myTop, kFont + 33 + 46 + 48);
  EXPECT_EQ(firstName->myBottom - firstName->myTop, 3 * kFont);
  // The third device's centre at 353, half a name's width of 55 and a margin of 10 give 418.
  EXPECT_EQ(result.myWidth, 133 + 2 * 110 + 55 + 10);  // the last name reaches furthest
  EXPECT_EQ(result.myHeight, bus->myBottom + 10);
}

TEST(NetworkLayoutTest, DevicesShowInNodeIdOrderWithinTheirGroup) {
  CanOpenConfig config;
  Build(&config, {0, 0});
  // The ids are inserted out of order and into the second group, so the test sees both the sorting
  // and the shift down by one band.
  uint32_t ids[] = {40, 5, 17};
  for (uint32_t id : ids) {
    auto* device = new CanOpenDevice();
    device->myNodeId = id;
    device->myGroup = config.myGroups[1];
    ASSERT_TRUE(config.InsertNodeSorted(device, id));
  }
  NetworkLayoutResult result = Layout(config);
  std::vector<const NetworkItem*> devices = OfType(result, NETWORK_ITEM_DEVICE);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0]->myDevice->myNodeId, 5u);
  EXPECT_EQ(devices[2]->myDevice->myNodeId, 40u);
  // One band lower than in the first group: 13 + 33 + 145 + 40 = 231.
  EXPECT_EQ(devices[0]->myTop, kFont + 33 + 145 + 40);
}

TEST(NetworkLayoutTest, TooManyItemsKeepTheFirstOnes) {
  CanOpenConfig config;
  std::initializer_list<int> many = {127};
  Build(&config, many);
  // By the counts in the first test, 401 groups and 127 devices would need 2 + 802 + 508 = 1312
  // items, so the list has to be cut at its limit.
  for (int g = 0; g < 400; ++g) ASSERT_TRUE(config.myGroups.Append(new ConfigGroup()));
  NetworkLayoutResult result = Layout(config);
  EXPECT_EQ(int(result.myItems.size()), kNetworkMaxItems);
  EXPECT_TRUE(result.myTruncated);
}

TEST(NetworkLayoutTest, HitTestPrefersExactItemsThenTenPixelsAround) {
  CanOpenConfig config;
  Build(&config, {1});
  NetworkLayoutResult result = Layout(config);
  const NetworkItem* device = OfType(result, NETWORK_ITEM_DEVICE).at(0);
  int onDevice = HitTestNetwork(result.myItems, device->myLeft + 1, device->myTop + 1);
  // The hit test returns an index into the items, or -1 for none, so the sign is checked before it
  // is used.
  ASSERT_GE(onDevice, 0);
  EXPECT_EQ(result.myItems[onDevice].myType, NETWORK_ITEM_DEVICE);
  // This point is 8 pixels right of the device, outside it but within the ten-pixel margin.
  int nearDevice = HitTestNetwork(result.myItems, device->myRight + 8, device->myTop + 20);
  ASSERT_GE(nearDevice, 0);
  EXPECT_EQ(result.myItems[nearDevice].myType, NETWORK_ITEM_DEVICE);
  EXPECT_EQ(HitTestNetwork(result.myItems, 2000, 2000), -1);
}

// The edited device has id 2, so 2 is accepted as its own while 1 and 3 are taken by its
// neighbours. Spaces around the number are ignored, but any other character refuses the text. 0 is
// no node id, so it can stand for a refusal.
TEST(NetworkLayoutTest, NodeIdEditsAreAcceptedOnlyForFreeIdsInRange) {
  CanOpenConfig config;
  Build(&config, {3});
  const CanOpenDevice& second = *config.myNodes[1];
  struct Case {
    const char16_t* text;
    uint32_t accepted;
  } cases[] = {{u"9", 9},  {u" 127 ", 127}, {u"2", 2},  {u"0", 0},   {u"128", 0}, {u"1", 0},
               {u"3", 0},  {u"", 0},        {u"x", 0},  {u"12a", 0}, {u"-5", 0},  {u"99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(AcceptedNodeId(config, second, c.text), c.accepted) << (c.text[0] ? "" : "empty");
}

TEST(NetworkLayoutTest, FrameColourFollowsTheOnlineState) {
  CanOpenDevice device;
  // A device whose online state was never set has no frame colour, given as -1.
  EXPECT_EQ(DeviceFrameColour(device), -1);
  device.myOnlineState = DEVICE_ONLINE_MISSING;
  EXPECT_EQ(DeviceFrameColour(device), 0x0000FF);
  device.myOnlineState = DEVICE_ONLINE_FOUND;
  device.myIdentityData.myVendorId = 0x1234;
  device.myIdentityData.myProductCode = 0x10;
  device.myIdentityData.myMatchData.myMatchFlags = 0xF;  // vendor and product known
  device.myOnlineIdentityData = device.myIdentityData;
  // The match is asserted first, so a wrong colour below points to the colour choice and not to
  // the identity comparison.
  ASSERT_TRUE(device.MatchesOnlineIdentity(1));
  EXPECT_EQ(DeviceFrameColour(device), 0xFF0000);  // the same identity, no description
  // One differing product code, 0x11 against 0x10, is enough to give a found device the same
  // colour as a missing one.
  device.myOnlineIdentityData.myProductCode = 0x11;
  ASSERT_FALSE(device.MatchesOnlineIdentity(1));
  EXPECT_EQ(DeviceFrameColour(device), 0x0000FF);
}

// Separators and control characters such as the tab become underscores, while spaces stay. A name
// of nothing but dots gets an underscore in front, and an empty one becomes "_", so the result is
// neither empty nor a reference to a folder.
TEST(NetworkLayoutTest, ExportNamesStayOneComponent) {
  struct Case {
    const char16_t* name;
    const char16_t* safe;
  } cases[] = {{u"Drive 1", u"Drive 1"}, {u"a/../../x", u"a_.._.._x"}, {u"..", u"_.."},
               {u".", u"_."},            {u"", u"_"},                  {u"back\\slash\ttab", u"back_slash_tab"}};
  for (const Case& c : cases) EXPECT_EQ(SafeFileComponent(c.name), c.safe);
}
