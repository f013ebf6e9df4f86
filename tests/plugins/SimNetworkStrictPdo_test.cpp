// The optional strict PDO rules: a mapping changes only while its PDO is invalid and, for
// its entries, while its count is 0; entries must be mappable and fit 64 bits.
#include "SimNetworkTest.h"

TEST_F(SimNetworkTest, StrictModeEnforcesThePdoMappingSequence) {
  // The fixture's network file does not set StrictPdo, so the mode is switched on at run time
  // here.
  ASSERT_TRUE(network->Control({"strict", "on"}));
  struct Step {
    const char* what;
    uint16_t index;
    uint8_t sub;
    Bytes data;
    uint32_t abort;
  };
  // The steps build on each other, so their order matters: each accepted write sets the state the
  // next one is judged in. An entry holds index, sub-index and length in bits, so 0x20000010 is 16
  // bits of 0x2000 sub 0. Bit 31 of the COB-ID marks the PDO invalid, as in 0x80000205. Entries of
  // 16 and 64 bits make 80, over the limit of 64, so count 2 is refused and count 1 accepted.
  const Step steps[] = {
      {"entry while the PDO is valid", 0x1600, 1, Le32(0x20000010), 0x08000022},
      {"count while the PDO is valid", 0x1600, 0, {0}, 0x08000022},
      {"another COB-ID while valid", 0x1400, 1, Le32(0x305), 0x06090030},
      {"invalidate the PDO", 0x1400, 1, Le32(0x80000205), 0},
      {"entry while the count is 1", 0x1600, 1, Le32(0x20000010), 0x08000022},
      {"count to 0", 0x1600, 0, {0}, 0},
      {"entry of a missing object", 0x1600, 1, Le32(0x30000010), 0x06020000},
      {"entry of an object that cannot be mapped", 0x1600, 1, Le32(0x20030008), 0x06040041},
      {"entry longer than its object", 0x1600, 1, Le32(0x20000020), 0x06040041},
      {"first entry", 0x1600, 1, Le32(0x20000010), 0},
      {"second entry", 0x1600, 2, Le32(0x20050040), 0},
      {"two entries are 80 bits", 0x1600, 0, {2}, 0x06040042},
      {"one entry", 0x1600, 0, {1}, 0},
      {"a new COB-ID while invalid", 0x1400, 1, Le32(0x80000305), 0},
      {"valid again", 0x1400, 1, Le32(0x305), 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(Write(5, s.index, s.sub, s.data), s.abort);
  }
}

TEST_F(SimNetworkTest, WithoutStrictModeAnyWritableMappingIsWritten) {
  // Object 0x2003 has no PDOMapping in the EDS and the PDO is still valid here, so strict mode
  // would refuse both writes.
  EXPECT_EQ(Write(5, 0x1600, 1, Le32(0x20030008)), 0u);
  EXPECT_EQ(Write(5, 0x1400, 1, Le32(0x305)), 0u);
}

TEST_F(SimNetworkTest, NetworkFileSwitchesStrictModeOn) {
  std::string text = kSimTestNetwork;
  // The 12 characters replaced are exactly "BootTime=300". That text stands only in [Module],
  // because node 5 has 500, so StrictPdo lands in the module's section.
  text.replace(text.find("BootTime=300"), 12, "BootTime=300\nStrictPdo=1");
  ASSERT_TRUE(Load(text));
  EXPECT_TRUE(network->StrictPdo());
  EXPECT_EQ(Write(5, 0x1600, 1, Le32(0x20000010)), 0x08000022u);
}
