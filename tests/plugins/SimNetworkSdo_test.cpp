// SDO reads and writes on the simulated nodes: every abort case, exact value sizes,
// $NODEID defaults, identity overrides and the store and restore words.
#include "SimNetworkTest.h"

// Value adds a failure of its own when a read aborts, and comparing whole byte vectors checks
// length as well as content. An UNSIGNED16 must therefore come back as two bytes and an empty
// DOMAIN as none. Numbers are low byte first.
TEST_F(SimNetworkTest, ValuesComeInTheirExactSize) {
  struct Case {
    const char* what;
    uint16_t index;
    uint8_t sub;
    Bytes value;
  };
  // The expected bytes follow from the slave's EDS and the network file. Default -2 is 0xFE in one
  // byte. Node 5 turns 0x180 + $NODEID into 0x185, sent as 85 01 00 00, and $NODEID+0x200 into
  // 0x205. Sub-index 2 of 0x2006 has an entry in [2006Value], while sub-index 1 falls back to the
  // default 7. The vendor ID is 0x1234 from the network file, not the 0x5A4B of the EDS.
  const Case cases[] = {
      {"UNSIGNED16", 0x2000, 0, {100, 0}},
      {"INTEGER8", 0x2001, 0, {0xFE}},
      {"VISIBLE_STRING", 0x2003, 0, {'a', 'b', 'c'}},
      {"empty DOMAIN", 0x2004, 0, {}},
      {"UNSIGNED64", 0x2005, 0, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
      {"compact sub-index 0", 0x2006, 0, {3}},
      {"compact default", 0x2006, 1, {7}},
      {"compact value", 0x2006, 2, {0x22}},
      {"REAL32 1.5", 0x2007, 0, {0x00, 0x00, 0xC0, 0x3F}},
      {"$NODEID formula", 0x2008, 0, {0x85, 0x01, 0, 0}},
      {"$NODEID COB-ID", 0x1400, 1, {0x05, 0x02, 0, 0}},
      {"identity override", 0x1018, 1, {0x34, 0x12, 0, 0}},
      {"identity from the EDS", 0x1018, 2, {5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Value(5, c.index, c.sub), c.value);
  }
}

TEST_F(SimNetworkTest, SdoCasesGetTheirAbortCodes) {
  ASSERT_EQ(Nmt(5, 4), 0u);  // node 5 stopped
  EXPECT_EQ(Write(1, 0x1F82, 7, {5}), 0u) << "an NMT request for a node that is not there";
  Bytes v;
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0x05040000u) << "stopped node";
  // Node 5 has to answer again before the table runs, or its cases would end in the time-out code
  // of a stopped node.
  ASSERT_EQ(Nmt(5, 5), 0u);
  struct Case {
    const char* what;
    bool write;
    uint16_t index;
    uint8_t sub;
    Bytes data;
    uint32_t abort;
  };
  // The limit cases sit just outside the EDS limits: E9 03 is 1001 against 1000, 0xFA is -6
  // against -5, and 00 00 30 41 is the float 11.0 against 10.5. The last case aborts because the
  // slave's EDS has no 0x1F82.
  const Case cases[] = {
      {"absent node", false, 0x1000, 0, {}, 0x05040000},
      {"no object", false, 0x3000, 0, {}, 0x06020000},
      {"no sub-index", false, 0x1018, 7, {}, 0x06090011},
      {"write-only", false, 0x2002, 0, {}, 0x06010001},
      {"read-only", true, 0x1000, 0, {0, 0, 0, 0}, 0x06010002},
      {"const", true, 0x1008, 0, {'x'}, 0x06010002},
      {"too long", true, 0x2000, 0, {1, 0, 0}, 0x06070012},
      {"too short", true, 0x2000, 0, {100}, 0x06070013},
      {"above the high limit", true, 0x2000, 0, {0xE9, 0x03}, 0x06090031},
      {"below the low limit", true, 0x2000, 0, {9, 0}, 0x06090032},
      {"signed below its low limit", true, 0x2001, 0, {0xFA}, 0x06090032},
      {"real above its high limit", true, 0x2007, 0, {0x00, 0x00, 0x30, 0x41}, 0x06090031},
      {"string longer than 255", true, 0x2003, 0, Bytes(256, 'x'), 0x06070012},
      {"save word to restore", true, 0x1011, 1, {'s', 'a', 'v', 'e'}, 0x08000020},
      {"load word to store", true, 0x1010, 1, {'l', 'o', 'a', 'd'}, 0x08000020},
      {"store word in 16 bits", true, 0x1010, 1, {'s', 'a'}, 0x06070013},
      {"NMT request to a slave", true, 0x1F82, 5, {6}, 0x06020000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The node is picked by the text of the case, so renaming "absent node" would send that read
    // to node 5, which answers it.
    uint8_t node = std::string(c.what) == "absent node" ? 6 : 5;
    if (c.write)
      EXPECT_EQ(Write(node, c.index, c.sub, c.data), c.abort);
    else
      EXPECT_EQ(Read(node, c.index, c.sub, &v), c.abort);
  }
  // These are the nearest values that must pass: E8 03 is exactly 1000 and 0xFB is -5. The domain
  // of 3000 bytes is longer than one segment of Write, so it also covers a segmented transfer in
  // both directions.
  const Case accepted[] = {
      {"at the high limit", true, 0x2000, 0, {0xE8, 0x03}, 0},
      {"at the low limit", true, 0x2000, 0, {10, 0}, 0},
      {"signed at its low limit", true, 0x2001, 0, {0xFB}, 0},
      {"a shorter string", true, 0x2003, 0, {'h', 'i'}, 0},
      {"a domain", true, 0x2004, 0, Bytes(3000, 7), 0},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Write(5, c.index, c.sub, c.data), 0u);
    EXPECT_EQ(Value(5, c.index, c.sub), c.data);
  }
}

TEST_F(SimNetworkTest, BootingNodeIsSilentForItsBootTime) {
  // Command 6 restarts the node. Its own BootTime=500 counts here, not the 300 of [Module]: at 499
  // ms it is still silent, and one more millisecond ends the boot.
  ASSERT_EQ(Nmt(5, 6), 0u);
  Bytes v;
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0x05040000u);
  Advance(499);
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0x05040000u);
  Advance(1);
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0u);
}

TEST_F(SimNetworkTest, NodeZeroAndTheModulesIdReachItsOwnDictionary) {
  EXPECT_EQ(Value(0, 0x1F80, 0), Le32(1));
  // Written through node 0 and read back through node 1, the value shows that both numbers lead to
  // one dictionary. 0x9 keeps bit 0, the NMT master bit, set.
  EXPECT_EQ(Write(0, 0x1F80, 0, Le32(0x9)), 0u);
  EXPECT_EQ(Value(1, 0x1F80, 0), Le32(0x9));
}

TEST_F(SimNetworkTest, NmtRequestsNeedAnNmtMaster) {
  ASSERT_EQ(Write(1, 0x1F80, 0, Le32(0)), 0u);
  EXPECT_EQ(Nmt(5, 4), 0x08000022u);
  // The master bit must be back before the next request, so that its abort comes from the unknown
  // command and not from the missing master role.
  ASSERT_EQ(Write(1, 0x1F80, 0, Le32(1)), 0u);
  EXPECT_EQ(Nmt(5, 9), 0x06090030u) << "no such NMT command";
  EXPECT_EQ(Nmt(5, 4), 0u);
  EXPECT_EQ(State(5), SimNmtState::Stopped);
}
