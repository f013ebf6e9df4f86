// Device parameter values and names: values stored only where they differ from the default
// and read back through it, names and their overrides, settings copied between devices, and
// what a description change does to the stored values (with its log lines and host calls).
#include "config/CanOpenDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestNetwork.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "eds/EdsFile.h"
#include "eds/DataTypeInfo.h"
#include "eds/ValueText.h"

namespace {

// CANopen data type codes, the same numbers the description texts write as DataType=0x0005 or
// 0x0006. They are passed as the type argument of the typed and text setters.
constexpr uint32_t kUnsigned8 = 5;
constexpr uint32_t kUnsigned16 = 6;
constexpr uint32_t kVisibleString = 9;

class ParameterValuesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use myDevice without
  // checking it. Node id 5 is built into many expected values, such as 0x185 for 0x180 + 5.
  void SetUp() override {
    DYX_SetLastError(0);
    ASSERT_NE(myNet.Slave(), nullptr);
    myDevice = myNet.Add(myNet.Slave(), 5);
    ASSERT_NE(myDevice, nullptr);
  }

  TestNetwork myNet;
  CanOpenDevice* myDevice = nullptr;
};

// ---------------------------------------------------------------------------------------
// Values

TEST_F(ParameterValuesTest, ValuesAreStoredOnlyWhereTheyDifferFromTheDefault) {
  // All cases run in order on one device, so each row starts from what the row before it left. The
  // refusals on 0x2000 read back 10 because the second row returned the object to its default.
  struct Case {
    const char* name;
    uint32_t index, sub;
    std::vector<uint8_t> bytes;
    uint32_t bits;
    uint32_t error;      // 0: accepted
    bool stored;         // after the call
    std::vector<uint8_t> readBack;
  };
  // Bytes are little-endian, so {11, 0} is 11. Two kinds of refusal are told apart: an object that
  // exists but cannot be written gives RIV_LOC_ERR_INTERNAL and still reads its default, while one
  // the description lacks gives RIV_LOC_ERR_ILLEGAL and reads nothing. Storing the default is
  // accepted, but removes the stored value.
  const Case kCases[] = {
      {"u16 other than default", 0x2000, 0, {11, 0}, 16, 0, true, {11, 0}},
      {"u16 back to default 10", 0x2000, 0, {10, 0}, 16, 0, false, {10, 0}},
      {"u16 refuses 8 bits", 0x2000, 0, {11}, 8, CONFIG_ERR_DATA_MISMATCH, false, {10, 0}},
      {"u16 refuses 32 bits", 0x2000, 0, {11, 0, 0, 0}, 32, CONFIG_ERR_DATA_MISMATCH, false, {10, 0}},
      {"string takes any length", 0x2001, 0, {'h', 'e', 'l', 'l', 'o'}, 40, 0, true, {'h', 'e', 'l', 'l', 'o'}},
      {"string back to default", 0x2001, 0, {'a', 'b', 'c'}, 24, 0, false, {'a', 'b', 'c'}},
      {"empty string is a value", 0x2001, 0, {}, 0, 0, true, {}},
      {"read-only object", 0x1000, 0, {1, 0, 0, 0}, 32, RIV_LOC_ERR_INTERNAL, false, {0, 0, 0, 0}},
      {"const sub-index", 0x1800, 0, {3}, 8, RIV_LOC_ERR_INTERNAL, false, {2}},
      {"object not in the description", 0x3000, 0, {1}, 8, RIV_LOC_ERR_ILLEGAL, false, {}},
      {"sub-index not in the description", 0x1800, 7, {1}, 8, RIV_LOC_ERR_ILLEGAL, false, {}},
      // The default of a node-relative object is the one for this node: 0x180 + 5.
      {"node default of TPDO transmission", 0x1800, 2, {0xFE}, 8, 0, true, {0xFE}},
      {"node default of TPDO transmission again", 0x1800, 2, {0xFF}, 8, 0, false, {0xFF}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, because the check for error 0 after an accepted store would otherwise
    // see the code of an earlier refusal.
    DYX_SetLastError(0);
    bool ok = myDevice->SetValue(c.index, c.sub, c.bytes.data(), c.bits);
    EXPECT_EQ(ok, c.error == 0);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    // An object that is not in the description also counts as being at its default, since nothing
    // is stored for it.
    EXPECT_EQ(myDevice->IsDefaultValue(c.index, c.sub), !c.stored);
    // 99 is a marker: the check for 0 below passes only if GetValue writes the length even when it
    // finds no value.
    uint32_t bits = 99;
    const uint8_t* value = myDevice->GetValue(c.index, c.sub, &bits);
    // An empty read-back has two meanings. With nothing stored there is no value and the pointer
    // is null; the stored empty string has zero bytes but must still return a pointer, so it goes
    // on to the check below.
    if (c.readBack.empty() && !c.stored) {
      EXPECT_EQ(value, nullptr);
      EXPECT_EQ(bits, 0u);
      continue;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(value, value + c.readBack.size()), c.readBack);
  }
}

TEST_F(ParameterValuesTest, ReadingFallsBackToTheDefaultForTheNode) {
  struct Case {
    uint32_t index, sub;
    uint32_t value;      // GetValueU32
    uint32_t defaultU32;  // GetDefaultU32
  };
  // The value and the default differ in the PDO rows: adding the node supplied the COB-ID with bit
  // 31 set, 0x80000205, while the description's default for node 5 is 0x200 + 5 = 0x205.
  const Case kCases[] = {
      {0x2000, 0, 10, 10},
      {0x1400, 1, 0x80000205, 0x205},  // supplied on adding (not valid), default $NODEID+0x200
      {0x1800, 1, 0x80000185, 0x185},
      {0x1800, 2, 0xFF, 0xFF},         // one byte, zero-extended
      {0x2001, 0, 0x636261, 0x636261},  // "abc" as little-endian bytes
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << "/" << c.sub);
    EXPECT_EQ(myDevice->GetValueU32(c.index, c.sub), c.value);
    EXPECT_EQ(myDevice->GetDefaultU32(c.index, c.sub), c.defaultU32);
  }
  // Five bytes go in, one more than a 32-bit read can return. 'w' (0x77) lands in the lowest byte,
  // 'z' (0x7A) in the highest, and '!' is left out.
  ASSERT_TRUE(myDevice->SetValue(0x2001, 0, reinterpret_cast<const uint8_t*>("wxyz!"), 40));
  EXPECT_EQ(myDevice->GetValueU32(0x2001, 0), 0x7A797877u);  // the first four bytes only

  // Nothing stored and no default, or no description at all.
  CanOpenDevice empty;
  DYX_SetLastError(0);
  // A marker other than 0, so that the check below shows that the length is reset on a failed
  // read.
  uint32_t bits = 7;
  EXPECT_EQ(empty.GetValue(0x2000, 0, &bits), nullptr);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  DYX_SetLastError(0);
  EXPECT_EQ(empty.GetDefaultU32(0x2000, 0), 0u);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  // GetValueU32 returns 0 for an object without a default, the same as for a real 0; a caller that
  // must tell them apart needs GetValue and its pointer.
  EXPECT_EQ(myDevice->GetValueU32(0x1001, 0), 0u);  // no default in the description
  DYX_SetLastError(0);
  // Without a description a store fails with RIV_LOC_ERR_ILLEGAL, while the reads above fail with
  // RIV_LOC_ERR_NOT_FOUND.
  EXPECT_FALSE(empty.SetValue(0x2000, 0, reinterpret_cast<const uint8_t*>("\1\0"), 16));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
}

TEST_F(ParameterValuesTest, TypedTextAndResetStores) {
  // The arguments are sub-index, value, type, object index. Swapping the first and the last still
  // compiles, because they are all plain numbers.
  EXPECT_TRUE(myDevice->SetTypedValue(0, 0x1234, kUnsigned16, 0x2000));
  EXPECT_EQ(myDevice->GetValueU32(0x2000, 0), 0x1234u);
  DYX_SetLastError(0);
  EXPECT_FALSE(myDevice->SetTypedValue(0, 1, 30, 0x2000));  // no such type: size 0
  EXPECT_EQ(DYX_GetLastError(), CONFIG_ERR_DATA_MISMATCH);

  EXPECT_TRUE(myDevice->SetValueFromText(0x2000, 0, kUnsigned16, u"0x20"));
  EXPECT_EQ(myDevice->GetValueU32(0x2000, 0), 0x20u);
  DYX_SetLastError(0);
  // 70000 is above 65535, the most a 16-bit value holds. The text is refused rather than cut, and
  // the 0x20 stored before stays.
  EXPECT_FALSE(myDevice->SetValueFromText(0x2000, 0, kUnsigned16, u"70000"));
  EXPECT_NE(DYX_GetLastError(), 0u);
  EXPECT_EQ(myDevice->GetValueU32(0x2000, 0), 0x20u);
  EXPECT_EQ(Narrow(myDevice->GetValueText(0x2000, 0, kUnsigned16, VALUE_DISPLAY_DECIMAL)), "32");
  EXPECT_TRUE(myDevice->SetValueFromText(0x2001, 0, kVisibleString, u"long label"));
  EXPECT_EQ(Narrow(myDevice->GetValueText(0x2001, 0, kVisibleString, VALUE_DISPLAY_AUTOMATIC)), "long label");

  myDevice->ResetValue(0x2000, 0);
  EXPECT_TRUE(myDevice->IsDefaultValue(0x2000, 0));
  EXPECT_EQ(myDevice->GetValueU32(0x2000, 0), 10u);
  // An object that is not in the description gives an empty text.
  EXPECT_EQ(Narrow(myDevice->GetValueText(0x3000, 0, kUnsigned16, VALUE_DISPLAY_DECIMAL)), "");
}

TEST_F(ParameterValuesTest, StoredValuesStaySortedByKeyOnePerKey) {
  // 0x2000 appears twice, to show that a second store replaces the first. The bytes count up from
  // 1 to 5 and none equals the default of its object, as such a value would not be stored and its
  // key would be missing below.
  const uint32_t kKeys[][2] = {{0x2000, 0}, {0x1800, 2}, {0x2001, 0}, {0x1400, 2}, {0x2000, 0}};
  uint8_t byte = 1;
  for (const auto& key : kKeys) {
    uint32_t bits = key[0] == 0x2000 ? 16 : (key[0] == 0x2001 ? 8 : 8);
    uint8_t bytes[2] = {byte++, 0};
    ASSERT_TRUE(myDevice->SetValue(key[0], key[1], bytes, bits));
  }
  // The raw list is read because the order cannot be seen through GetValue. Six keys are expected:
  // the four different ones stored above and the two COB-IDs at sub-index 1 that were supplied
  // when the node was added. ParameterKey(0x1400, 1) is 0x00011400 and so sorts after 0x00002001.
  std::vector<uint32_t> keys;
  for (const ParameterValue* value : myDevice->myParamValues) keys.push_back(value->myKey);
  // Keys compare as numbers: the sub-index (bits 16-23) ranks before the index.
  EXPECT_EQ(keys, (std::vector<uint32_t>{ParameterKey(0x2000, 0), ParameterKey(0x2001, 0), ParameterKey(0x1400, 1),
                                         ParameterKey(0x1800, 1), ParameterKey(0x1400, 2), ParameterKey(0x1800, 2)}));
  EXPECT_EQ(myDevice->GetValueU32(0x2000, 0), 5u);  // the later store replaced the first
}

TEST_F(ParameterValuesTest, BitLengthChangeKeepsTheOldBufferWhenMemoryRunsOut) {
  // This value belongs to no device, so the test has to delete it itself at the end of this part.
  ParameterValue* value = CreateParameterValue(ParameterKey(0x2001, 0), reinterpret_cast<const uint8_t*>("ab"), 16);
  ASSERT_NE(value, nullptr);
  uint8_t* buffer = value->myData;
  // Lengths round up to whole bytes: 12 bits need two bytes, just as 16 do.
  EXPECT_TRUE(SetParameterValueBitLength(value, 12));  // still two bytes: same buffer
  EXPECT_EQ(value->myData, buffer);
  // With 0 the very next allocation fails; -1 turns the failures off again. The switch back comes
  // right after the call under test, before anything else needs memory.
  DYX_TestFailAllocationsAfter(0);
  DYX_SetLastError(0);
  EXPECT_FALSE(SetParameterValueBitLength(value, 64));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  // Both the buffer and the length must be the old ones. A new length of 64 with the old two-byte
  // buffer would make later readers run past its end.
  EXPECT_EQ(value->myData, buffer);
  EXPECT_EQ(value->myBitLength, 12u);
  EXPECT_TRUE(SetParameterValueBitLength(value, 64));
  DeleteParameterValue(value);

  // A store of a new key that runs out of memory at any step leaves nothing stored.
  bool stored = false;
  // Each round lets one more allocation succeed before the failure, so every allocation step of
  // the store fails once in turn. The loop ends with the first store that goes through; the limit
  // of 8 keeps it finite if none does.
  for (int successes = 0; successes < 8 && !stored; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    DYX_TestFailAllocationsAfter(successes);
    stored = myDevice->SetValue(0x2001, 0, reinterpret_cast<const uint8_t*>("xyz"), 24);
    DYX_TestFailAllocationsAfter(-1);
    if (stored) break;
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    EXPECT_TRUE(myDevice->IsDefaultValue(0x2001, 0));
  }
  EXPECT_TRUE(stored);
  EXPECT_EQ(myDevice->GetValueU32(0x2001, 0), 0x7A7978u);
}

TEST_F(ParameterValuesTest, SuppliedValuesAreRelativeToTheNodeId) {
  struct Case {
    uint32_t nodeId;
    uint32_t rpdo, tpdo;
  };
  const Case kCases[] = {{1, 0x80000201, 0x80000181}, {5, 0x80000205, 0x80000185}, {127, 0x8000027F, 0x800001FF}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nodeId);
    // A device outside any network gets no supplied values from being added, so ApplyEdsValues is
    // called by hand. For node 127 the RPDO becomes 0x200 + 0x7F = 0x27F with bit 31 set.
    CanOpenDevice device(nullptr, myNet.Slave(), c.nodeId);
    ASSERT_TRUE(device.ApplyEdsValues(false));
    EXPECT_EQ(device.GetValueU32(0x1400, 1), c.rpdo);
    EXPECT_EQ(device.GetValueU32(0x1800, 1), c.tpdo);
  }
}

// ---------------------------------------------------------------------------------------
// Names

TEST_F(ParameterValuesTest, NameOverridesReplaceTheDescriptionsNameUntilCleared) {
  struct Case {
    const char16_t* set;  // null: no call
    const char* expected;
  };
  // The rows build on each other. The first, without a call, reads the description's name; the
  // empty text brings that name back; the last, again without a call, shows that an override
  // survives repeated reading.
  const Case kCases[] = {
      {nullptr, "Application value"}, {u"Speed", "Speed"},  {u"Speed 2", "Speed 2"},
      {u"", "Application value"},     {u"Again", "Again"}, {nullptr, "Again"},
  };
  // Room for the longest name, 255 characters, and its terminator.
  char16_t name[256];
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    if (c.set) {
      EXPECT_TRUE(myDevice->SetObjectName(0x2000, 0, c.set));
    }
    ASSERT_TRUE(myDevice->GetObjectName(0x2000, 0, name));
    EXPECT_EQ(Narrow(name), c.expected);
  }
  // Null clears like the empty text. The count of 0 shows that the entry itself is removed, not
  // kept with a blank name.
  EXPECT_TRUE(myDevice->SetObjectName(0x2000, 0, nullptr));
  EXPECT_EQ(myDevice->myParameterNames.Count(), 0);

  // A long name is cut to 255 characters.
  std::u16string longName(300, u'n');
  ASSERT_TRUE(myDevice->SetObjectName(0x2001, 0, longName.c_str()));
  ASSERT_TRUE(myDevice->GetObjectName(0x2001, 0, name));
  EXPECT_EQ(std::u16string(name).size(), 255u);

  CanOpenDevice empty;
  DYX_SetLastError(0);
  EXPECT_FALSE(empty.GetObjectName(0x2000, 0, name));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
}

// A record with sub-indexes 0, 1 and 5 (three entries, the last at sub-index 5).
const char kSparseRecord[] =
    "[2100]\nParameterName=Sparse record\nObjectType=0x9\nSubNumber=3\n\n"
    "[2100sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
    "DefaultValue=5\nPDOMapping=0\n\n"
    "[2100sub1]\nParameterName=First\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=1\n"
    "PDOMapping=0\n\n"
    "[2100sub5]\nParameterName=Fifth\nObjectType=0x7\nDataType=0x0006\nAccessType=%s\nDefaultValue=2\n"
    "PDOMapping=0\n\n";

// The access type of sub-index 5 is the template's single placeholder. The template is a printf
// format, so any other percent sign added to it has to be doubled.
std::string SparseRecord(const char* fifthAccess) {
  char text[1024];
  std::snprintf(text, sizeof text, kSparseRecord, fifthAccess);
  return text;
}

TEST_F(ParameterValuesTest, OverrideIsFoundThroughTheSubIndexTheLookupReturns) {
  TestEdsOptions o;
  o.myBaseName = "sparse";
  o.myExtraIndexes = {0x2100};
  o.myExtraSections = SparseRecord("rw");
  EdsFile* eds = myNet.FromText(TestEdsText(o), "sparse");
  ASSERT_NE(eds, nullptr);
  CanOpenDevice* device = myNet.Add(eds, 8);
  ASSERT_NE(device, nullptr);
  // The override is stored under the real sub-index 5, not under the position of the entry in the
  // record.
  ASSERT_TRUE(device->SetObjectName(0x2100, 5, u"Renamed fifth"));
  struct Case {
    int32_t sub;
    bool byPosition;
    uint32_t foundSub;
    const char* name;
  };
  // Positions count the existing entries 0, 1 and 5 from zero, so position 2 is sub-index 5. The
  // override must be looked up with the sub-index that was found; a lookup with the 2 passed in
  // would miss it and return "Fifth".
  const Case kCases[] = {
      {2, true, 5, "Renamed fifth"},  // position 2 is sub-index 5
      {5, false, 5, "Renamed fifth"},
      {1, true, 1, "First"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sub << (c.byPosition ? " by position" : ""));
    EdsObjectInfo info;
    char16_t name[256];
    ASSERT_TRUE(device->GetObjectInfo(&info, 0x2100, c.sub, c.byPosition, name));
    EXPECT_EQ(info.mySubIndex, c.foundSub);
    EXPECT_EQ(Narrow(name), c.name);
  }
}

// ---------------------------------------------------------------------------------------
// Copying settings

TEST_F(ParameterValuesTest, CopyingSettingsNeverCopiesPdoValues) {
  ASSERT_TRUE(myDevice->SetTypedValue(0, 44, kUnsigned16, 0x2000));
  // The PDO values here and in the next line must not reach the copy, because a COB-ID such as
  // 0x285 would then be used by two nodes. The name and the lock set below also belong to PDO
  // objects, but they are copied.
  ASSERT_TRUE(myDevice->SetValueU32(0x1800, 1, 0x285));
  ASSERT_TRUE(myDevice->SetTypedValue(2, 1, kUnsigned8, 0x1400));
  ASSERT_TRUE(myDevice->SetObjectName(0x1800, 1, u"Status frame"));
  ASSERT_TRUE(myDevice->myLockedObjects.Append(0x1A00));
  myDevice->myDownloadNmtStartupConfigFlag = false;

  // Another node id than the source's, so that supplied values can be told from copied ones: 0x180
  // + 9 with bit 31 set is 0x80000189.
  CanOpenDevice copy(nullptr, myNet.Slave(), 9);
  ASSERT_TRUE(copy.SetTypedValue(0, 99, kUnsigned16, 0x2000));  // replaced, not merged
  ASSERT_TRUE(CanOpenDevice::CopySettingsFrom(myDevice, &copy));

  EXPECT_EQ(copy.GetValueU32(0x2000, 0), 44u);
  EXPECT_EQ(copy.GetValueU32(0x1800, 1), 0x80000189u);  // the description's, for node 9
  EXPECT_TRUE(copy.IsDefaultValue(0x1400, 2));
  EXPECT_EQ(Narrow(copy.FindNameOverride(ParameterKey(0x1800, 1))), "Status frame");
  ASSERT_EQ(copy.myLockedObjects.Count(), 1);
  EXPECT_EQ(copy.myLockedObjects[0], 0x1A00);
  EXPECT_FALSE(copy.myDownloadNmtStartupConfigFlag);
  DYX_SetLastError(0);
  // Source and target must be different devices; the same one for both is refused.
  EXPECT_FALSE(CanOpenDevice::CopySettingsFrom(myDevice, myDevice));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
}

TEST_F(ParameterValuesTest, OnlineIdentityMatchesByState) {
  struct Case {
    uint32_t state;
    uint32_t onlineProduct;
    bool matches;
  };
  // Without knowledge of the online device any product matches, and a missing device matches none,
  // not even with the right product code. The product codes are compared only once a device has
  // been found.
  const Case kCases[] = {{DEVICE_ONLINE_UNKNOWN, 0x999, true},
                         {DEVICE_ONLINE_MISSING, 0x200, false},
                         {DEVICE_ONLINE_FOUND, 0x200, true},
                         {DEVICE_ONLINE_FOUND, 0x999, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.onlineProduct);
    myDevice->myOnlineState = c.state;
    // Starts from the device's own identity and changes just the product code, so that no other
    // field can cause a mismatch.
    myDevice->myOnlineIdentityData = myDevice->myIdentityData;
    myDevice->myOnlineIdentityData.myProductCode = c.onlineProduct;
    EXPECT_EQ(myDevice->MatchesOnlineIdentity(2), c.matches);
  }
}

// ---------------------------------------------------------------------------------------
// Description changes

// The extra objects of the first and second revision of one product.
const char kRevisionOneObjects[] =
    "[2010]\nParameterName=Default moves\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=10\n\n"
    "[2011]\nParameterName=Type changes\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=5\n\n"
    "[2012]\nParameterName=Default appears\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n\n"
    "[2013]\nParameterName=Limit shrinks\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=1\n\n"
    "[2014]\nParameterName=Object goes\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=0\n\n"
    "[2015]\nParameterName=Unchanged default\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=3\n\n"
    "[2016]\nParameterName=Unchanged value\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=0\n\n"
    "[2017]\nParameterName=Becomes read-only\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=4\n\n";
// Differences from the first revision: 0x2010 has default 20 instead of 10, 0x2011 is 32 bits
// wide, 0x2012 gains a default, 0x2013 gets a high limit of 200, 0x2014 is gone, and 0x2017 is
// read-only with a new default. 0x2015 and 0x2016 are identical in both and must cause no log
// line.
const char kRevisionTwoObjects[] =
    "[2010]\nParameterName=Default moves\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=20\n\n"
    "[2011]\nParameterName=Type changes\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=5\n\n"
    "[2012]\nParameterName=Default appears\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=7\n\n"
    "[2013]\nParameterName=Limit shrinks\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=1\n"
    "HighLimit=200\n\n"
    "[2015]\nParameterName=Unchanged default\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=3\n\n"
    "[2016]\nParameterName=Unchanged value\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=0\n\n"
    "[2017]\nParameterName=Becomes read-only\nObjectType=0x7\nDataType=0x0006\nAccessType=ro\nDefaultValue=6\n\n";

class DescriptionChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    myOld = Revision(1, true, 0x200, false);
    ASSERT_NE(myOld, nullptr);
  }

  // Revision n of the product (another product code makes another product).
  EdsFile* Revision(uint32_t n, bool heartbeatProducer, uint32_t productCode, bool manager) {
    TestEdsOptions o;
    // Every parameter goes into the name, so different descriptions never share one: Revision(2,
    // false, 0x200, false) is named "rev2_nohb_512".
    o.myBaseName = "rev" + std::to_string(n) + (heartbeatProducer ? "" : "_nohb") + "_" +
                   std::to_string(productCode) + (manager ? "_m" : "");
    // The revision number sits in the upper half, so revision 2 is 0x00020000, the value the tests
    // later find in the identity data.
    o.myRevision = n << 16;
    o.myProductCode = productCode;
    o.myHeartbeatProducer = heartbeatProducer;
    o.myManager = manager;
    o.myExtraIndexes = {0x2010, 0x2011, 0x2012, 0x2013, 0x2015, 0x2016, 0x2017, 0x2100};
    // The index list has to follow the object texts: 0x2014 is described in the first revision
    // alone.
    if (n == 1) o.myExtraIndexes.push_back(0x2014);
    o.myExtraSections = std::string(n == 1 ? kRevisionOneObjects : kRevisionTwoObjects) +
                        SparseRecord(n == 1 ? "rw" : "ro");
    return myNet.FromText(TestEdsText(o), o.myBaseName.c_str());
  }

  // Node 5 on the first revision with stored values, a name and locks on three of them.
  CanOpenDevice* StoredNode() {
    CanOpenDevice* device = myNet.Add(myOld, 5);
    EXPECT_NE(device, nullptr);
    if (!device) return nullptr;
    // 300 is accepted here because the first revision sets no high limit; the second allows 200 at
    // most.
    EXPECT_TRUE(device->SetTypedValue(0, 300, kUnsigned16, 0x2013));
    EXPECT_TRUE(device->SetTypedValue(0, 50, kUnsigned16, 0x2014));
    EXPECT_TRUE(device->SetTypedValue(0, 9, kUnsigned16, 0x2016));
    EXPECT_TRUE(device->SetTypedValue(5, 77, kUnsigned16, 0x2100));
    EXPECT_TRUE(device->SetObjectName(0x2100, 5, u"Fifth renamed"));
    EXPECT_TRUE(device->SetObjectName(0x2016, 0, u"Kept name"));
    EXPECT_TRUE(device->myLockedObjects.Append(0x2016));
    EXPECT_TRUE(device->myLockedObjects.Append(0x2100));
    // Set so that the tests can see SetEds clear it.
    device->mySelectedFlag = true;
    // Last step on purpose: adding the node and filling it may already have called the host, and
    // the tests compare the whole call list.
    myNet.myHost.myCalls.clear();
    return device;
  }

  TestNetwork myNet;
  EdsFile* myOld = nullptr;
};

TEST_F(DescriptionChangeTest, NewRevisionKeepsWhatFitsAndLogsEveryChangeInOrder) {
  CanOpenDevice* device = StoredNode();
  ASSERT_NE(device, nullptr);
  EdsFile* second = Revision(2, true, 0x200, false);
  ASSERT_NE(second, nullptr);
  myNet.myHost.myProblemCount = 1;

  device->SetEds(&myNet.myHost, second, &myNet.myConfig);

  // The lines follow the object index, not the order in which values are stored, where sub-index 3
  // of 0x1018 would rank after 0x2010. The host's problem checks come after all value changes, and
  // OnDescriptionAssigned closes the list, when the device is complete.
  const std::vector<std::string> kExpected = {
      "Log:node 5 [1018,03] default changed",     // read-only revision entry: follows the new default
      "Log:node 5 [2010,00] keeps old default",    // writable, same type: the old default stays
      "Log:node 5 [2011,00] default changed",      // another data type
      "Log:node 5 [2012,00] default changed",      // a default where there was none
      "Log:removed 300 at [2013,00] of node 5",    // above the new high limit
      "Log:removed 50 at [2014,00] of node 5",     // the object is gone
      "Log:node 5 [2017,00] default changed",      // now read-only
      "Log:removed 77 at [2100,05] of node 5",     // sparse sub-index 5, now read-only
      "CheckConfigProblems:1",
      "CountNodeProblems:5",
      "Log:PDOs need a rebuild",
      "OnDescriptionAssigned:5",
  };
  EXPECT_EQ(myNet.myHost.myCalls, kExpected);
  EXPECT_EQ(myNet.myHost.myProblemCodes, (std::vector<uint32_t>{1, 2, 4, 13, 14, 15}));

  EXPECT_EQ(device->myEds, second);
  // Nothing was stored for 0x2010 before. To keep the device's behaviour, the old default 10 is
  // now stored as a value, since reading through the new description would give 20.
  EXPECT_EQ(device->GetValueU32(0x2010, 0), 10u);
  EXPECT_FALSE(device->IsDefaultValue(0x2010, 0));
  EXPECT_TRUE(device->IsDefaultValue(0x2013, 0));
  EXPECT_EQ(device->GetValueU32(0x2016, 0), 9u);
  EXPECT_TRUE(device->IsDefaultValue(0x2100, 5));
  // The name and the lock of 0x2100 go along with its removed value, while 0x2016, whose value
  // still fits, keeps both.
  EXPECT_EQ(device->FindNameOverride(ParameterKey(0x2100, 5)), nullptr);
  EXPECT_NE(device->FindNameOverride(ParameterKey(0x2016, 0)), nullptr);
  ASSERT_EQ(device->myLockedObjects.Count(), 1);
  EXPECT_EQ(device->myLockedObjects[0], 0x2016);
  EXPECT_EQ(device->GetValueU32(0x1800, 1), 0x80000185u);  // supplied PDO value still fits
  EXPECT_EQ(device->myIdentityData.myFirmwareRevision, 0x00020000u);
  EXPECT_FALSE(device->mySelectedFlag);
  // The only node moved to the second revision, so the first is no longer among the project's
  // descriptions.
  ASSERT_EQ(myNet.myConfig.myProjectEdsFiles.Count(), 1);
  EXPECT_EQ(myNet.myConfig.myProjectEdsFiles[0], second);
}

TEST_F(DescriptionChangeTest, AnotherProductRemovesAllSettingsAndTheManagersEntries) {
  // The manager has to be there before node 5, as the slave assignment checked below is written
  // when the node is added.
  CanOpenDevice* manager = myNet.Add(myNet.Manager(), 1);
  ASSERT_NE(manager, nullptr);
  CanOpenDevice* device = StoredNode();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(manager->SetValueU32(0x1F84, 5, 0x191));
  EXPECT_EQ(manager->GetValueU32(0x1F81, 5), 1u);  // assigned when node 5 was added
  EdsFile* other = Revision(2, true, 0x300, false);
  ASSERT_NE(other, nullptr);
  myNet.myHost.myCalls.clear();

  device->SetEds(&myNet.myHost, other, &myNet.myConfig);

  // Another product drops everything at once, with one line instead of one for each value and
  // without the problem checks of a revision change.
  EXPECT_EQ(myNet.myHost.myCalls,
            (std::vector<std::string>{"Log:node 5 all settings removed", "OnDescriptionAssigned:5"}));
  // Zero also covers the COB-IDs supplied when the node was added; they are not filled in again
  // for the new product.
  EXPECT_EQ(device->myParamValues.Count(), 0);
  EXPECT_EQ(device->FindNameOverride(ParameterKey(0x2100, 5)), nullptr);
  EXPECT_EQ(device->myLockedObjects.Count(), 0);
  EXPECT_TRUE(manager->IsDefaultValue(0x1F81, 5));
  EXPECT_TRUE(manager->IsDefaultValue(0x1F84, 5));
  EXPECT_EQ(device->myIdentityData.myProductCode, 0x300u);
}

TEST_F(DescriptionChangeTest, NoHeartbeatProducerRemovesOtherNodesConsumerEntries) {
  CanOpenDevice* device = StoredNode();
  ASSERT_NE(device, nullptr);
  CanOpenDevice* consumer = myNet.Add(myOld, 6);
  ASSERT_NE(consumer, nullptr);
  // A consumer entry holds the watched node id from bit 16 up and the time below it: node 5 with
  // 100 ms is 0x00050064. The entry for node 7 must survive, which shows that the watched node id
  // decides and not the mere presence of an entry.
  ASSERT_TRUE(consumer->SetValueU32(0x1016, 1, (5u << 16) | 100));
  ASSERT_TRUE(consumer->SetValueU32(0x1016, 2, (7u << 16) | 100));
  EdsFile* silent = Revision(2, false, 0x200, false);
  ASSERT_NE(silent, nullptr);
  myNet.myHost.myCalls.clear();

  device->SetEds(&myNet.myHost, silent, &myNet.myConfig);

  std::vector<std::string> calls = myNet.myHost.myCalls;
  auto count = std::find(calls.begin(), calls.end(), "CountNodeProblems:5");
  // Both checks come before the iterators are used: the first because stepping on from the end is
  // undefined, the second because two more calls must follow.
  ASSERT_NE(count, calls.end());
  ASSERT_LT(count + 2, calls.end());
  EXPECT_EQ(*(count + 1), "Log:node 5 heartbeat entries removed");
  EXPECT_EQ(*(count + 2), "OnDescriptionAssigned:5");
  EXPECT_TRUE(consumer->IsDefaultValue(0x1016, 1));
  EXPECT_EQ(consumer->GetValueU32(0x1016, 2), (7u << 16) | 100);
}

// What a description change means for the network is the host's: the model only says it.
TEST_F(DescriptionChangeTest, AnotherDescriptionIsReportedToTheHostOnce) {
  CanOpenDevice device(nullptr, myOld, 5);
  FakeConfigHost host;
  // Without a network to update, null is passed for it; the report to the host must still come,
  // once and as the last call.
  device.SetEds(&host, Revision(2, true, 0x200, false), nullptr);
  EXPECT_EQ(std::count(host.myCalls.begin(), host.myCalls.end(), "OnDescriptionAssigned:5"), 1);
  EXPECT_EQ(host.myCalls.back(), "OnDescriptionAssigned:5");
}

TEST_F(DescriptionChangeTest, AssignmentWithoutPreviousDescriptionOnlyTakesIdentityAndType) {
  FakeConfigHost host;
  CanOpenDevice device;
  device.myNodeId = 4;
  device.mySelectedFlag = true;
  // The first description of a device is no change: there are no old values to compare, so the
  // host hears nothing, in contrast to the test above.
  device.SetEds(&host, Revision(1, true, 0x200, true), nullptr);
  EXPECT_TRUE(host.myCalls.empty());
  EXPECT_TRUE(device.IsManager());  // the NMT start-up default has bit 0 set
  EXPECT_FALSE(device.mySelectedFlag);
  EXPECT_EQ(device.myIdentityData.myProductCode, 0x200u);

  // The same description again changes nothing.
  device.mySelectedFlag = true;
  // The selected flag serves as a probe. The first assignment cleared it, so its staying set shows
  // that SetEds returns early when the description is the one already in use.
  device.SetEds(&host, device.myEds, nullptr);
  EXPECT_TRUE(device.mySelectedFlag);
  EXPECT_TRUE(host.myCalls.empty());
}

}  // namespace
