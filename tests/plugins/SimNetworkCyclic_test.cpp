// What the simulated nodes send by themselves, recorded in the module's CAN log on the
// microsecond clock: the manager's SYNC, the TPDOs of operational nodes (every n-th SYNC and
// by their event timer, with the mapped objects' current values), node guarding with its
// toggle bit, emergencies, and a flood of traffic bounded.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SimNetworkTest.h"

namespace {

// One entry of a test description: index, sub-index (-1: a plain variable), data type,
// access and default text; mappable into PDOs or not.
struct Entry {
  uint16_t index;
  int sub;
  uint16_t type;
  const char* access;
  const char* value;
  bool mappable = false;
};

// The EDS text of the entries: a record per index with sub-indexes, each object listed.
std::string EdsText(const std::vector<Entry>& entries) {
  std::map<uint16_t, std::vector<const Entry*>> objects;
  for (const Entry& e : entries) objects[e.index].push_back(&e);
  char line[96];
  std::string text = "[OptionalObjects]\nSupportedObjects=" + std::to_string(objects.size()) + "\n";
  int k = 0;
  for (const auto& [index, subs] : objects) {
    snprintf(line, sizeof line, "%d=0x%04X\n", ++k, index);
    text += line;
  }
  for (const auto& [index, subs] : objects) {
    if (subs[0]->sub >= 0) {
      snprintf(line, sizeof line, "[%04X]\nObjectType=0x9\nSubNumber=%zu\n", index, subs.size());
      text += line;
    }
    for (const Entry* e : subs) {
      if (e->sub >= 0)
        snprintf(line, sizeof line, "[%04Xsub%X]\n", index, unsigned(e->sub));
      else
        snprintf(line, sizeof line, "[%04X]\n", index);
      text += line;
      snprintf(line, sizeof line, "DataType=0x%04X\nAccessType=%s\nPDOMapping=%d\n", e->type, e->access,
               e->mappable ? 1 : 0);
      text += line + std::string("DefaultValue=") + e->value + "\n";
    }
  }
  return text;
}

constexpr uint16_t kU8 = 0x0005, kU16 = 0x0006, kU32 = 0x0007;

// A manager that produces SYNC every 10 ms (0x1005 bit 30, 0x1006) and is the NMT master that
// leaves starting its slaves to others (0x1F80 bit 3); it guards its slaves 5 and 6 every
// 50 ms, 3 retries (0x1F81 sub k: guard time, retry factor, slave bit).
const std::vector<Entry> kSyncManager = {
    {0x1000, -1, kU32, "ro", "0"},
    {0x1001, -1, kU8, "ro", "0"},
    {0x1005, -1, kU32, "rw", "0x40000080"},
    {0x1006, -1, kU32, "rw", "10000"},
    {0x1F80, -1, kU32, "rw", "0x00000009"},
    {0x1F81, 0, kU8, "const", "127"},
    {0x1F81, 5, kU32, "rw", "0x00320301"},
    {0x1F81, 6, kU32, "rw", "0x00320301"},
    {0x1F82, 0, kU8, "const", "128"},
    {0x1F82, 128, kU8, "rw", "0"},
    {0x1F82, 5, kU8, "rw", "0"},
    {0x1F82, 6, kU8, "rw", "0"},
};

// A node with three TPDOs: 0x180 + id every second SYNC (0x6000 sub 1, then 0x2000), 0x280
// + id event-driven with a 25 ms event timer (0x2000), 0x380 + id invalid; it sends no
// heartbeat and expects guarding every 80 ms (0x100C, 0x100D), which its manager's own
// guard time overrules.
const std::vector<Entry> kCyclicNode = {
    {0x1000, -1, kU32, "ro", "0"},
    {0x1001, -1, kU8, "ro", "0"},
    {0x100C, -1, kU16, "rw", "80"},
    {0x100D, -1, kU8, "rw", "3"},
    {0x1014, -1, kU32, "rw", "$NODEID+0x80"},
    {0x1017, -1, kU16, "rw", "0"},
    {0x1800, 1, kU32, "rw", "$NODEID+0x180"},
    {0x1800, 2, kU8, "rw", "2"},
    {0x1801, 1, kU32, "rw", "$NODEID+0x280"},
    {0x1801, 2, kU8, "rw", "255"},
    {0x1801, 5, kU16, "rw", "25"},
    {0x1802, 1, kU32, "rw", "$NODEID+0x80000380"},
    {0x1802, 2, kU8, "rw", "1"},
    {0x1A00, 0, kU8, "rw", "2"},
    {0x1A00, 1, kU32, "rw", "0x60000108"},
    {0x1A00, 2, kU32, "rw", "0x20000010"},
    {0x1A01, 0, kU8, "rw", "1"},
    {0x1A01, 1, kU32, "rw", "0x20000010"},
    {0x1A02, 0, kU8, "rw", "1"},
    {0x1A02, 1, kU32, "rw", "0x60000108"},
    {0x2000, -1, kU16, "rw", "0x1234", true},
    {0x6000, 1, kU8, "ro", "0x5A", true},
};

// Node 6 reports a communication error 40 ms after it went operational.
const char* kCyclicNetwork = R"([Module]
NodeId=1
[Node 1]
EDS=SyncManager.eds
[Node 5]
EDS=Cyclic.eds
[Node 6]
EDS=Cyclic.eds
EmergencyCode=0x8130
EmergencyAfter=40
)";

// A manager that guards its slaves by their assignments (0x1F81 sub k): node 3 every 100 ms
// with 3 retries, node 12 every 200 ms with 2; node 20 has no retry factor, node 21 no guard
// time, and node 22 is no slave of it (bit 0 clear): none of these three is guarded.
const std::vector<Entry> kGuardingManager = {
    {0x1000, -1, kU32, "ro", "0"},
    {0x1001, -1, kU8, "ro", "0"},
    {0x1F80, -1, kU32, "rw", "0x00000009"},
    {0x1F81, 0, kU8, "const", "127"},
    {0x1F81, 3, kU32, "rw", "0x00640301"},
    {0x1F81, 12, kU32, "rw", "0x00C80201"},
    {0x1F81, 20, kU32, "rw", "0x00640001"},
    {0x1F81, 21, kU32, "rw", "0x00000301"},
    {0x1F81, 22, kU32, "rw", "0x00640300"},
};

// A node without heartbeat that expects guarding every 150 ms by its own 0x100C.
const std::vector<Entry> kGuardedNode = {
    {0x1000, -1, kU32, "ro", "0"},
    {0x1001, -1, kU8, "ro", "0"},
    {0x100C, -1, kU16, "rw", "150"},
    {0x100D, -1, kU8, "rw", "3"},
    {0x1017, -1, kU16, "rw", "0"},
};

const char* kGuardingNetwork = R"([Module]
NodeId=1
[Node 1]
EDS=GuardingManager.eds
[Node 3]
EDS=Guarded.eds
[Node 12]
EDS=Guarded.eds
[Node 20]
EDS=Guarded.eds
[Node 21]
EDS=Guarded.eds
[Node 22]
EDS=Guarded.eds
)";

// A frame with its time since the start of the log.
struct TimedFrame {
  uint64_t atUs;
  LoggedFrame frame;
};

}  // namespace

class SimNetworkCyclicTest : public SimNetworkTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Load(kCyclicNetwork, {{"SyncManager.eds", EdsText(kSyncManager)}, {"Cyclic.eds", EdsText(kCyclicNode)}}));
    Advance(2000);  // every node has booted
  }
  // The frames of the log with their times, by identifier (remote requests apart); the
  // remote requests go to remotes when asked for too. Reading empties the log.
  std::map<uint32_t, std::vector<TimedFrame>> Frames(bool remote = false,
                                                     std::map<uint32_t, std::vector<TimedFrame>>* remotes = nullptr) {
    std::map<uint32_t, std::vector<TimedFrame>> byId;
    uint64_t at = 0;
    for (const LoggedFrame& f : ReadLog()) {
      at += f.deltaUs;
      if (f.remote == remote) byId[f.id].push_back({at, f});
      else if (remotes) (*remotes)[f.id].push_back({at, f});
    }
    return byId;
  }
};

TEST_F(SimNetworkCyclicTest, OperationalNodesSendTheirTpdosBySyncAndEventTimerWithTheirValues) {
  StartLog();
  ASSERT_EQ(Nmt(128, 5), 0u);  // start all
  Advance(100);
  std::map<uint32_t, std::vector<TimedFrame>> frames = Frames();
  // The SYNC goes out every 10 ms, sent by the module's own node, without data.
  const std::vector<TimedFrame>& syncs = frames[0x080];
  ASSERT_EQ(syncs.size(), 10u);
  for (size_t k = 0; k < syncs.size(); ++k) {
    EXPECT_FALSE(syncs[k].frame.received);
    EXPECT_TRUE(syncs[k].frame.data.empty());
    if (k > 0) {
      EXPECT_EQ(syncs[k].atUs - syncs[k - 1].atUs, 10000u);
    }
  }
  for (uint32_t node : {5u, 6u}) {
    SCOPED_TRACE(node);
    // Transmission type 2: every second SYNC, 0x5A then 0x1234 packed from the lowest bit.
    const std::vector<TimedFrame>& synchronous = frames[0x180 + node];
    EXPECT_EQ(synchronous.size(), 5u);
    for (const TimedFrame& f : synchronous) {
      EXPECT_TRUE(f.frame.received);
      EXPECT_EQ(f.frame.data, (Bytes{0x5A, 0x34, 0x12}));
    }
    // Event-driven: at once on going operational, then every 25 ms of its event timer (each
    // behind the frames queued on the bus at that moment).
    const std::vector<TimedFrame>& timed = frames[0x280 + node];
    ASSERT_EQ(timed.size(), 5u);
    for (size_t k = 1; k < timed.size(); ++k) {
      EXPECT_NEAR(double(timed[k].atUs - timed[k - 1].atUs), 25000.0, 1000.0);
    }
    EXPECT_EQ(timed[0].frame.data, (Bytes{0x34, 0x12}));
    // An invalid TPDO never goes out.
    EXPECT_EQ(frames.count(0x380 + node), 0u);
  }
  // A changed mapped value goes out at once on the event-driven TPDO, and with the next
  // synchronous transmission.
  StartLog();
  ASSERT_EQ(Write(5, 0x2000, 0, Le16(0x4321)), 0u);
  Advance(20);
  frames = Frames();
  ASSERT_FALSE(frames[0x285].empty());
  EXPECT_EQ(frames[0x285][0].frame.data, (Bytes{0x21, 0x43}));
  ASSERT_FALSE(frames[0x185].empty());
  EXPECT_EQ(frames[0x185].back().frame.data, (Bytes{0x5A, 0x21, 0x43}));
  // A stopped node sends no PDO.
  ASSERT_EQ(Nmt(5, 4), 0u);
  StartLog();
  Advance(100);
  frames = Frames();
  EXPECT_EQ(frames.count(0x185), 0u);
  EXPECT_EQ(frames.count(0x285), 0u);
  EXPECT_EQ(frames[0x186].size(), 5u);
}

TEST_F(SimNetworkCyclicTest, GuardedNodesAnswerTheModulesRemoteRequestsWithTheirStateAndAToggle) {
  StartLog();
  Advance(200);
  std::map<uint32_t, std::vector<TimedFrame>> requests = Frames(true);
  ASSERT_EQ(Nmt(6, 4), 0u);  // node 6 stopped
  StartLog();
  Advance(100);
  std::map<uint32_t, std::vector<TimedFrame>> stopped = Frames();
  // Every 50 ms the module asks (a remote request it sends) and the node answers at once.
  ASSERT_EQ(requests[0x705].size(), 4u);
  EXPECT_FALSE(requests[0x705][0].frame.received);
  EXPECT_TRUE(requests[0x705][0].frame.data.empty());
  EXPECT_EQ(requests[0x705][1].atUs - requests[0x705][0].atUs, 50000u);
  // Pre-operational answers with the toggle alternating; a stopped node answers 4.
  ASSERT_EQ(stopped[0x706].size(), 2u);
  uint8_t toggle = stopped[0x706][0].frame.data.at(0) & 0x80;
  EXPECT_EQ(stopped[0x706][0].frame.data, (Bytes{uint8_t(toggle | 0x04)}));
  EXPECT_EQ(stopped[0x706][1].frame.data, (Bytes{uint8_t((toggle ^ 0x80) | 0x04)}));
  EXPECT_TRUE(stopped[0x706][0].frame.received);
  // A node that produces heartbeats is not guarded.
  ASSERT_EQ(Write(5, 0x1017, 0, Le16(20)), 0u);
  StartLog();
  Advance(100);
  std::map<uint32_t, std::vector<TimedFrame>> beating = Frames();
  ASSERT_EQ(beating[0x705].size(), 5u);
  for (const TimedFrame& f : beating[0x705]) EXPECT_EQ(f.frame.data, (Bytes{0x7F}));
  EXPECT_EQ(Frames(true).count(0x705), 0u);
}

// The module guards each slave with the guard time of the slave assignment it holds for it,
// whatever the slave's own guard time says, and follows a new assignment at once.
TEST_F(SimNetworkCyclicTest, TheModuleGuardsEachSlaveWithTheGuardTimeOfItsAssignment) {
  ASSERT_TRUE(Load(kGuardingNetwork, {{"GuardingManager.eds", EdsText(kGuardingManager)},
                                      {"Guarded.eds", EdsText(kGuardedNode)}}));
  Advance(2000);
  ASSERT_EQ(Write(12, 0x100C, 0, Le16(0)), 0u);  // node 12 expects no guarding of its own
  StartLog();
  Advance(1000);
  std::map<uint32_t, std::vector<TimedFrame>> requests;
  std::map<uint32_t, std::vector<TimedFrame>> answers = Frames(false, &requests);
  struct Case {
    uint8_t node;
    uint64_t periodUs;  // 0: not guarded
  };
  const Case kCases[] = {{3, 100000}, {12, 200000}, {20, 0}, {21, 0}, {22, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.node));
    const std::vector<TimedFrame>& asked = requests[0x700u + c.node];
    if (!c.periodUs) {
      EXPECT_TRUE(asked.empty());
      continue;
    }
    ASSERT_EQ(asked.size(), 1000000 / c.periodUs);
    for (size_t k = 1; k < asked.size(); ++k) EXPECT_EQ(asked[k].atUs - asked[k - 1].atUs, c.periodUs);
    EXPECT_EQ(answers[0x700u + c.node].size(), asked.size());  // each answered
  }
  ASSERT_EQ(Write(1, 0x1F81, 12, Le32(0x00320201)), 0u);  // node 12 now every 50 ms
  StartLog();
  Advance(200);
  EXPECT_EQ(Frames(true)[0x70C].size(), 4u);
}

TEST_F(SimNetworkCyclicTest, EmergenciesCarryTheirCodeTheErrorRegisterAndVendorBytes) {
  StartLog();
  ASSERT_EQ(Nmt(128, 5), 0u);
  Advance(100);
  // The network file's scheduled emergency: a communication error 40 ms after the start.
  std::map<uint32_t, std::vector<TimedFrame>> frames = Frames();
  ASSERT_EQ(frames[0x86].size(), 1u);
  EXPECT_EQ(frames[0x86][0].frame.data, (Bytes{0x30, 0x81, 0x11, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Value(6, 0x1001, 0), (Bytes{0x11}));
  EXPECT_EQ(frames.count(0x85), 0u);
  // A test's emergency: an overcurrent with two vendor bytes, then the error reset.
  StartLog();
  ASSERT_TRUE(network->Control({"emcy", "5", "0x2310", "1", "2"}));
  ASSERT_TRUE(network->Control({"emcy", "5", "0"}));
  frames = Frames();
  ASSERT_EQ(frames[0x85].size(), 2u);
  EXPECT_EQ(frames[0x85][0].frame.data, (Bytes{0x10, 0x23, 0x03, 1, 2, 0, 0, 0}));
  EXPECT_EQ(frames[0x85][1].frame.data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Value(5, 0x1001, 0), (Bytes{0x00}));
  // Refused: no such node, a code above 16 bits, six vendor bytes, a node that is off.
  EXPECT_FALSE(network->Control({"emcy", "7", "0x1000"}));
  EXPECT_FALSE(network->Control({"emcy", "5", "0x10000"}));
  EXPECT_FALSE(network->Control({"emcy", "5", "0x1000", "1", "2", "3", "4", "5", "6"}));
  ASSERT_TRUE(network->Control({"power", "5", "off"}));
  EXPECT_FALSE(network->Control({"emcy", "5", "0x1000"}));
}

TEST_F(SimNetworkCyclicTest, AFloodOfTrafficIsBoundedByTheBus) {
  // A SYNC every microsecond is more than any bus carries: the look after a long jump of
  // the clock makes no more frames than the bus carries in its last stretch, with times that
  // never run ahead of the clock.
  ASSERT_EQ(Write(1, 0x1006, 0, Le32(1)), 0u);
  StartLog();
  Advance(60000);
  uint64_t at = 0;
  size_t count = 0;
  for (const LoggedFrame& f : ReadLog()) {
    at += f.deltaUs;
    count += f.id == 0x080;
  }
  EXPECT_LE(count, 10'000'000u / SimBus::kFrameTimeUs + 1);
  EXPECT_LE(at, 60'000'000u + SimBus::kMaxBacklogUs + SimBus::kFrameTimeUs);
}
