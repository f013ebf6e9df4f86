// Parameters of the day, set through the device parameter page of the network tab as a
// commissioning engineer sets them: IO 1 sends its heartbeat and the manager watches it, the
// manager takes the three slaves as NMT slaves and produces SYNC, and the drive's first TPDO
// sends on its own timer. Each edit reaches the project and leaves one undo snapshot.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Splitter.h"
#include "tests/working_day/ParameterInput.h"
#include "views/MainView.h"
#include "views/ViewsApplication.h"

using namespace dayinput;

namespace {

// The manager's 0x1016 entry that watches the producer, 0 when none does.
uint32_t ConsumerEntry(const CanOpenDevice* consumer, uint32_t producer) {
  for (uint32_t k = 1; k <= 127 && consumer->HasObject(0x1016, k); ++k) {
    uint32_t entry = consumer->GetValueU32(0x1016, k);
    if (((entry >> 16) & 0xFF) == producer) return entry;
  }
  return 0;
}

// One edit of the page: the snapshots taken meanwhile, after the tick that runs the change
// path (and one more, which must add nothing).
uint32_t SnapshotsAfterEdit(WorkingDay& day, uint32_t before) {
  day.PassUntil([&] { return Snapshots(day) != before; }, 10);
  day.Pass();
  return SnapshotsSince(day, before);
}

// One edit of a page row, typed into its edit or chosen in its combo box, and the value it
// must leave in the project.
struct RowEdit {
  const char* label;
  const char16_t* text;  // typed; null: the key is chosen
  int key;
  uint32_t nodeId, index, subIndex, expected;
};

void Apply(WorkingDay& day, const std::u16string& group, const RowEdit& e) {
  SCOPED_TRACE(e.label);
  uint32_t snapshots = Snapshots(day);
  if (e.text) {
    ASSERT_NO_FATAL_FAILURE(EnterText(day, Row<GOW_Edit>(day, group, e.label), e.text));
  } else {
    ASSERT_TRUE(Choose(day, Row<GOW_ComboBox>(day, group, e.label), e.key)) << "no item " << e.key;
  }
  EXPECT_EQ(Node(day, e.nodeId)->GetValueU32(e.index, e.subIndex), e.expected);
  EXPECT_EQ(SnapshotsAfterEdit(day, snapshots), 1u);
}

void SetHeartbeat(WorkingDay& day, CanOpenDevice* manager) {
  SelectDevices(day, {2});
  const std::u16string heartbeat = GroupTitle("LOC_PARAMETER_CATEGORY_HEARTBEAT_PRODUCER");
  EXPECT_EQ(TextOf(Row<GOW_Edit>(day, heartbeat, "LOC_PARAMETER_HEARTBEAT_INTERVAL")), u"1000")
      << "the description's producer time";
  ASSERT_NO_FATAL_FAILURE(Apply(day, heartbeat, {"LOC_PARAMETER_HEARTBEAT_INTERVAL", u"100", 0, 2, 0x1017, 0, 100}));

  // Below the interval, the row that adds a consumer offers the manager, the only node with
  // free heartbeat consumer entries.
  std::vector<GOW_Component*> rows = GroupControls(day, heartbeat);
  ASSERT_EQ(rows.size(), 2u) << "the interval and the row that adds a consumer";
  GOW_ComboBox* consumer = Part<GOW_ComboBox>(rows[1]);
  ASSERT_NE(consumer, nullptr);
  uint32_t snapshots = Snapshots(day);
  ASSERT_TRUE(Choose(day, consumer, 1)) << "the manager is not offered as a consumer";
  EXPECT_EQ(ConsumerEntry(manager, 2), 0x00020000u) << "watched, with no time yet";
  EXPECT_EQ(SnapshotsAfterEdit(day, snapshots), 1u);

  // Now the manager's row; the consumer time must lie above the producer's 100 ms.
  rows = GroupControls(day, heartbeat);
  ASSERT_EQ(rows.size(), 2u) << "the interval and the manager's row";
  GOW_Edit* time = Part<GOW_Edit>(rows[1]);
  ASSERT_NE(time, nullptr);
  snapshots = Snapshots(day);
  EnterText(day, time, u"250");
  EXPECT_EQ(ConsumerEntry(manager, 2), 0x000200FAu);
  EXPECT_EQ(SnapshotsAfterEdit(day, snapshots), 1u);
}

void AssignSlaves(WorkingDay& day, CanOpenDevice* manager) {
  SelectDevices(day, {2, 3, 4});
  const std::u16string slave = GroupTitle("LOC_PARAMETER_CATEGORY_SLAVE_SETTINGS");
  ASSERT_NE(Row<GOW_CheckBox>(day, slave, "LOC_PARAMETER_DOWNLOAD_SLAVE_ASSIGNMENT_1F81"), nullptr)
      << "the three slaves show their entries in the manager";
  EXPECT_TRUE(SetCheck(day, slave, "LOC_PARAMETER_DOWNLOAD_SLAVE_ASSIGNMENT_1F81", 1));
  struct Bit {
    const char* label;
    uint32_t mask;
  };
  const Bit bits[] = {{"LOC_PARAMETER_NODE_IS_NMT_SLAVE", 0x01}, {"LOC_PARAMETER_NODE_SHALL_BE_BOOTED", 0x04}};
  for (const Bit& bit : bits) {
    SCOPED_TRACE(bit.label);
    auto* box = Row<GOW_CheckBox>(day, slave, bit.label);
    ASSERT_NE(box, nullptr);
    uint32_t snapshots = Snapshots(day);
    bool wasOn = box->myState == 1;
    EXPECT_TRUE(SetCheck(day, slave, bit.label, 1));
    EXPECT_EQ(SnapshotsAfterEdit(day, snapshots), wasOn ? 0u : 1u);
  }
  for (uint32_t node : {2u, 3u, 4u}) {
    SCOPED_TRACE(node);
    EXPECT_TRUE(manager->myDownloadSlaveAssigmentFlags[node]);
    EXPECT_EQ(manager->GetValueU32(0x1F81, node) & 0x05u, 0x05u) << "NMT slave, to be booted";
  }
}

void ProduceSync(WorkingDay& day) {
  SelectDevices(day, {1});
  const std::u16string sync = GroupTitle("LOC_PARAMETER_CATEGORY_SYNC");
  ASSERT_NE(Row<GOW_ComboBox>(day, sync, "LOC_PARAMETER_SYNC_PRODUCER"), nullptr) << "the manager has no SYNC group";
  const RowEdit edits[] = {{"LOC_PARAMETER_SYNC_PRODUCER", nullptr, 1, 1, 0x1005, 0, 0x40000080},  // default 0x80
                           {"LOC_PARAMETER_SYNC_CYCLE_PERIOD", u"10000", 0, 1, 0x1006, 0, 10000}};
  for (const RowEdit& e : edits) ASSERT_NO_FATAL_FAILURE(Apply(day, sync, e));
}

void TimeTheDrivesTpdo(WorkingDay& day, CanOpenDevice* axis) {
  SelectDevices(day, {3});
  const std::u16string pdo = GroupTitle("LOC_PARAMETER_CATEGORY_PDO_SETTINGS");
  auto* chooser = Row<GOW_ComboBox>(day, pdo, "LOC_PARAMETER_PDO_CHOOSER");
  ASSERT_NE(chooser, nullptr);
  uint32_t snapshots = Snapshots(day);
  ASSERT_TRUE(Choose(day, chooser, 0x1800)) << "Transmit PDO 1 is not offered";
  EXPECT_EQ(SnapshotsSince(day, snapshots), 0u) << "choosing a PDO to look at changes nothing";

  // A new node's PDOs are switched off: the drive's first TPDO is switched on first.
  const uint32_t switchedOff = axis->GetValueU32(0x1800, 1);
  EXPECT_NE(switchedOff & 0x80000000u, 0u);
  EXPECT_TRUE(SetCheck(day, pdo, "LOC_PARAMETER_PDO_VALID", 1));
  EXPECT_EQ(axis->GetValueU32(0x1800, 1), switchedOff & 0x7FFFFFFFu) << "valid, on the COB-ID it had";
  EXPECT_EQ(SnapshotsAfterEdit(day, snapshots), 1u);
  // Event driven, on a timer of 50 ms (the timer takes input only for event-driven types).
  const RowEdit edits[] = {{"LOC_PARAMETER_PDO_TRANSMISSION_TYPE", nullptr, 254, 3, 0x1800, 2, 254},
                           {"LOC_PARAMETER_PDO_EVENT_TIMER", u"50", 0, 3, 0x1800, 5, 50}};
  for (const RowEdit& e : edits) ASSERT_NO_FATAL_FAILURE(Apply(day, pdo, e));
}

}  // namespace

void StepSetParameters(WorkingDay& day) {
  CanOpenDevice* manager = Node(day, 1);
  CanOpenDevice* io1 = Node(day, 2);
  CanOpenDevice* axis = Node(day, 3);
  ASSERT_TRUE(manager && io1 && axis && Node(day, 4)) << "the network of the day is not there";
  ASSERT_TRUE(manager->IsManager());
  if (day.Main().CurrentTab() != MainViewTabNetwork) {
    ASSERT_NO_FATAL_FAILURE(ShowTab(day, MainViewTabNetwork));
  }

  // The page shows its rows whole at its first-start width; the catalog gives room to the
  // diagram beside it, down to a width that still shows the start of its entries.
  NetworkTab& tab = day.Main().myNetworkTab;
  const int narrower = std::min(100, tab.mySplitter1->myLeft - 100);
  if (narrower > 0) {
    ASSERT_NO_FATAL_FAILURE(DragSplitter(day, tab.mySplitter1, -narrower));
  }
  ASSERT_GE(Grid(day)->myWidth, 340);
  EXPECT_FALSE(Grid(day)->myHBarShown);

  ASSERT_NO_FATAL_FAILURE(SetHeartbeat(day, manager));
  day.Screenshot("04-device-page-heartbeat");
  ASSERT_NO_FATAL_FAILURE(AssignSlaves(day, manager));
  ASSERT_NO_FATAL_FAILURE(ProduceSync(day));
  ASSERT_NO_FATAL_FAILURE(TimeTheDrivesTpdo(day, axis));
  day.Screenshot("04-device-page-tpdo");
  // The page's end: the TPDO's mapping lines.
  Grid(day)->ScrollTo(GOW_SCROLL_VERTICAL, Grid(day)->myContentHeight);
  day.Pass();
  day.Screenshot("04-device-page-mapping");
}
