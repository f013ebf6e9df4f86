// Store, restore and resets: a reset brings back the stored values after the boot time,
// "load" makes it the defaults, reset communication touches only 0x1000 to 0x1FFF, an NMT
// request to all nodes reaches the master too, power goes off and on, and a master goes
// operational only once its mandatory slaves are up, also those it resets at its boot.
#include "SimNetworkTest.h"

namespace {

const Bytes kSave = {'s', 'a', 'v', 'e'};
const Bytes kLoad = {'l', 'o', 'a', 'd'};

}  // namespace

TEST_F(SimNetworkTest, MasterStartsItsSlavesWhenTheNetworkComesUp) {
  EXPECT_EQ(State(1), SimNmtState::Operational);
  EXPECT_EQ(State(5), SimNmtState::Operational);
  EXPECT_EQ(State(6), SimNmtState::Off);
}

TEST_F(SimNetworkTest, ResetBringsBackTheStoredValues) {
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(200)), 0u);
  ASSERT_EQ(Write(5, 0x1010, 1, kSave), 0u);
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(300)), 0u);
  ASSERT_EQ(Nmt(5, 6), 0u);
  EXPECT_EQ(State(5), SimNmtState::Booting);
  Advance(500);
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(200));
  EXPECT_EQ(State(5), SimNmtState::Operational) << "the master started it again";
}

TEST_F(SimNetworkTest, LoadMakesTheNextResetBringBackTheDefaults) {
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(200)), 0u);
  ASSERT_EQ(Write(5, 0x1010, 1, kSave), 0u);
  ASSERT_EQ(Write(5, 0x1011, 1, kLoad), 0u);
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(200)) << "nothing changes before the reset";
  ASSERT_EQ(Nmt(5, 6), 0u);
  Advance(500);
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(100));
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(300)), 0u);
  ASSERT_EQ(Nmt(5, 6), 0u);
  Advance(500);
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(100)) << "the defaults are the stored values now";
}

TEST_F(SimNetworkTest, ResetCommunicationRestoresOnlyCommunicationObjects) {
  ASSERT_EQ(Write(5, 0x1017, 0, Le16(50)), 0u);
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(300)), 0u);
  ASSERT_EQ(Nmt(5, 7), 0u);
  Advance(500);
  EXPECT_EQ(Value(5, 0x1017, 0), Le16(0));
  EXPECT_EQ(Value(5, 0x2000, 0), Le16(300));
}

TEST_F(SimNetworkTest, NmtToAllNodesResetsTheMasterAfterAnswering) {
  ASSERT_EQ(Write(1, 0x1F80, 0, Le32(1)), 0u);
  EXPECT_EQ(Nmt(128, 6), 0u) << "answered before the reset takes effect";
  Bytes v;
  EXPECT_EQ(Read(1, 0x1F80, 0, &v), 0x05040000u);
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0x05040000u);
  EXPECT_EQ(State(6), SimNmtState::Off) << "a node without power stays off";
  Advance(300);
  EXPECT_EQ(Read(1, 0x1F80, 0, &v), 0u);
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0x05040000u);
  Advance(200);
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0u);
}

TEST_F(SimNetworkTest, StartStopAndPreOperational) {
  struct Step {
    uint8_t command;
    SimNmtState state;
  };
  const Step steps[] = {{127, SimNmtState::PreOperational},
                        {4, SimNmtState::Stopped},
                        {5, SimNmtState::Operational},
                        {127, SimNmtState::PreOperational}};
  for (const Step& s : steps) {
    ASSERT_EQ(Nmt(5, s.command), 0u);
    EXPECT_EQ(State(5), s.state) << int(s.command);
  }
}

TEST_F(SimNetworkTest, PowerOffAndOnThroughTheTestCommands) {
  ASSERT_TRUE(network->Control({"power", "5", "off"}));
  Bytes v;
  EXPECT_EQ(Read(5, 0x1000, 0, &v), 0x05040000u);
  ASSERT_TRUE(network->Control({"power", "6", "on"}));
  EXPECT_EQ(State(6), SimNmtState::Booting);
  Advance(1000);  // node 6 has the default boot time
  EXPECT_EQ(Value(6, 0x2008, 0), Le32(0x186));
  EXPECT_FALSE(network->Control({"power", "7", "on"})) << "no node 7";
  EXPECT_FALSE(network->Control({"power", "5", "sideways"}));
  EXPECT_FALSE(network->Control({"strict"}));
}

TEST_F(SimNetworkTest, TheMasterGoesOperationalOnlyOnceItsMandatorySlavesAreUp) {
  // The master boots while node 5 waits pre-operational with a concise DCF that it refuses
  // (0x2000 above its limit) and node 6 is off. 0x1F81 bit 3 makes a slave mandatory.
  const Bytes kRefusedDcf = {1, 0, 0, 0, 0x00, 0x20, 0x00, 2, 0, 0, 0, 0xFF, 0xFF};
  struct Case {
    const char* myWhat;
    uint32_t mySlave5;
    uint32_t mySlave6;
    SimNmtState myMaster;
  };
  const Case kCases[] = {
      {"optional slaves", 0x01, 0x01, SimNmtState::Operational},
      {"a mandatory slave refuses its configuration", 0x09, 0x01, SimNmtState::PreOperational},
      {"a mandatory slave is off", 0x01, 0x09, SimNmtState::PreOperational},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    ASSERT_EQ(Write(1, 0x1F81, 5, Le32(c.mySlave5)), 0u);
    ASSERT_EQ(Write(1, 0x1F81, 6, Le32(c.mySlave6)), 0u);
    ASSERT_EQ(Write(1, 0x1F22, 5, kRefusedDcf), 0u);
    ASSERT_EQ(Write(1, 0x1010, 1, kSave), 0u);
    ASSERT_EQ(Nmt(5, 127), 0u);
    ASSERT_EQ(Nmt(1, 6), 0u);
    Advance(300);
    EXPECT_EQ(State(5), SimNmtState::PreOperational);
    EXPECT_EQ(State(1), c.myMaster);
  }
}

TEST_F(SimNetworkTest, AMasterWaitsForTheMandatorySlaveItResetsAtItsBoot) {
  // Node 5 runs when the master boots again: the master resets its communication, unless
  // 0x1F81 bit 4 keeps an operational slave alive, and a mandatory slave (bit 3) it reset
  // holds the master pre-operational until that slave has booted and been started.
  struct Case {
    const char* myWhat;
    uint32_t myAssignment;
    SimNmtState mySlaveAtMasterBoot;
    SimNmtState myMasterAtItsBoot;
  };
  const Case kCases[] = {
      {"optional slave", 0x01, SimNmtState::Booting, SimNmtState::Operational},
      {"mandatory slave", 0x09, SimNmtState::Booting, SimNmtState::PreOperational},
      {"mandatory slave kept alive", 0x19, SimNmtState::Operational, SimNmtState::Operational},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    ASSERT_EQ(Write(1, 0x1F81, 5, Le32(c.myAssignment)), 0u);
    ASSERT_EQ(Write(1, 0x1010, 1, kSave), 0u);
    ASSERT_EQ(State(5), SimNmtState::Operational);
    ASSERT_EQ(Nmt(1, 6), 0u);
    Advance(300);  // the master's boot time
    EXPECT_EQ(State(5), c.mySlaveAtMasterBoot);
    EXPECT_EQ(State(1), c.myMasterAtItsBoot);
    Advance(500);  // the slave's boot time
    EXPECT_EQ(State(5), SimNmtState::Operational);
    EXPECT_EQ(State(1), SimNmtState::Operational);
  }
}

TEST_F(SimNetworkTest, AnNmtCommandToAWaitingMasterEndsItsWait) {
  // The master waits for mandatory node 5, which it reset; the program then puts the master
  // pre-operational itself: node 5's boot-up no longer starts the master.
  ASSERT_EQ(Write(1, 0x1F81, 5, Le32(0x09)), 0u);
  ASSERT_EQ(Write(1, 0x1010, 1, kSave), 0u);
  ASSERT_EQ(Nmt(1, 6), 0u);
  Advance(300);
  ASSERT_EQ(State(1), SimNmtState::PreOperational);
  ASSERT_EQ(Nmt(1, 127), 0u);
  Advance(500);
  EXPECT_EQ(State(5), SimNmtState::Operational);
  EXPECT_EQ(State(1), SimNmtState::PreOperational);
}
