// Process data of the day, mapped in the connection tab: a link row from the drive's mode
// display to IO 1's outputs built cell by cell, Insert for the next pair of objects, the
// parameter columns opened, one user COB-ID that the second row joins and that then moves
// both rows (keep relation), the link's transmission settings, and the link locked.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "eds/MappableObjectTable.h"
#include "gui/GOW_Edit.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/working_day/ParameterInput.h"
#include "views/ConnectionTab.h"
#include "views/MainView.h"
#include "views/PdoLinkList.h"
#include "views/PdoLinkListEdits.h"
#include "views/ViewsApplication.h"

using namespace dayinput;

namespace {

// The user COB-ID the link first gets, and the one it moves to with its rows.
constexpr uint32_t kFirstCobId = 0x300;
constexpr uint32_t kLinkCobId = 0x301;

TextMap& Tab(WorkingDay& day) { return day.Main().myConnectionTab; }

// The visible row whose source object is index:sub of the node, -1 none.
int RowOf(WorkingDay& day, uint32_t nodeId, uint32_t index, uint32_t subIndex) {
  TextMap& tab = Tab(day);
  const auto& rows = tab.myLinks.myVisibleRows;
  for (int32_t r = 0; r < rows.Count(); ++r) {
    const PdoLink& row = rows[r];
    if (!row.HasSourceObject() || tab.NodeIdOfSlot(row.SourceSlot()) != nodeId) continue;
    const MappableObjectEntry* entry = tab.EntryOf(row.SourceSlot(), row.SourceEntry());
    if (entry && entry->myIndex == index && entry->mySubIndex == subIndex) return r;
  }
  return -1;
}

int CompleteRows(WorkingDay& day) {
  const auto& rows = Tab(day).myLinks.myVisibleRows;
  int complete = 0;
  for (int32_t r = 0; r < rows.Count(); ++r) complete += rows[r].IsComplete();
  return complete;
}

// Waits for the generator run that follows an edit of the rows.
void Settle(WorkingDay& day) { WaitForLinks(day); }

// Clicks a number cell, which opens the edit box on it, types over its text and presses Enter.
void TypeInCell(WorkingDay& day, int row, int column, std::u16string_view text) {
  ConnectList* list = LinkList(day);
  ASSERT_NE(list, nullptr);
  day.Click(list->myWindow, CellPoint(list, row, column));
  ASSERT_TRUE(list->myEdit && list->myEdit->myVisible) << "no edit box on row " << row << " column " << column;
  day.Key('A', true);
  day.Type(text);
  ASSERT_EQ(TextOf(list->myEdit), std::u16string(text));
  // Enter commits the text and moves the edit box on to the row's next number cell.
  day.Key(VK_RETURN);
  ASSERT_NO_FATAL_FAILURE(Settle(day));
}

// The mapped entries of a mapping object, in sub-index order.
std::vector<uint32_t> Mapping(const CanOpenDevice* device, uint32_t index) {
  std::vector<uint32_t> entries;
  uint32_t count = device->GetValueU32(index, 0);
  for (uint32_t k = 1; k <= count; ++k) entries.push_back(device->GetValueU32(index, k));
  return entries;
}

// The node's PDO (communication index from 0x1400 or 0x1800) that sends or receives the
// COB-ID, 0 when none.
uint32_t PdoWithCobId(const CanOpenDevice* device, uint32_t first, uint32_t cobId) {
  for (uint32_t index = first; index < first + 0x200 && device->HasObject(index, 1); ++index) {
    uint32_t value = device->GetValueU32(index, 1);
    if (!(value & 0x80000000u) && (value & 0x1FFFFFFFu) == cobId) return index;
  }
  return 0;
}

void BuildTheLinks(WorkingDay& day) {
  TextMap& tab = Tab(day);
  int blank = tab.myLinks.myVisibleRows.Count() - 1;
  int before = CompleteRows(day);
  // The blank row, cell by cell: the drive's mode display to IO 1's eight outputs.
  ASSERT_TRUE(ChooseInCell(day, blank, kColSourceNode, u"(3)")) << "the drive is not offered as a source";
  ASSERT_TRUE(ChooseInCell(day, blank, kColSourceObject, u"(6061sub00)"));
  ASSERT_TRUE(ChooseInCell(day, blank, kColDestinationNode, u"(2)"));
  uint32_t snapshots = Snapshots(day);
  ASSERT_TRUE(ChooseInCell(day, blank, kColDestinationObject, u"(6200sub01)"));
  ASSERT_NO_FATAL_FAILURE(Settle(day));
  EXPECT_EQ(CompleteRows(day), before + 1);
  EXPECT_GE(SnapshotsSince(day, snapshots), 1u) << "the generator's write-back leaves a snapshot";

  // Insert maps the next free pair after the row just made: the homing method (8 bits) to
  // the output filter mask. The arrow cell takes the click without opening an editor.
  ConnectList* list = LinkList(day);
  day.Click(list->myWindow, CellPoint(list, RowOf(day, 3, 0x6061, 0), kColArrow));
  day.Key(VK_INSERT);
  ASSERT_NO_FATAL_FAILURE(Settle(day));
  EXPECT_EQ(CompleteRows(day), before + 2);
  ASSERT_GE(RowOf(day, 3, 0x6098, 0), 0) << "Insert did not map the homing method";
}

void GiveTheLinkItsCobId(WorkingDay& day) {
  TextMap& tab = Tab(day);
  ConnectList* list = LinkList(day);
  // The expand sign shows the parameter columns.
  ASSERT_TRUE(tab.myCollapsedPdoParamsFlag);
  day.Click(list->myWindow, CellPoint(list, 0, kColExpand));
  ASSERT_FALSE(tab.myCollapsedPdoParamsFlag);
  ASSERT_TRUE(tab.myLinkCobIdsFlag) << "keep relation is on unless the user turned it off";

  int mode = RowOf(day, 3, 0x6061, 0);
  int homing = RowOf(day, 3, 0x6098, 0);
  // A user COB-ID on a row with a generated one stays on that row; a COB-ID another row
  // already has is joined; with keep relation a new one then moves every row of the old.
  ASSERT_NO_FATAL_FAILURE(TypeInCell(day, mode, kColCobId, u"0x300"));
  EXPECT_EQ(tab.myLinks.myVisibleRows[mode].myCobId, kFirstCobId);
  ASSERT_NO_FATAL_FAILURE(TypeInCell(day, homing, kColCobId, u"0x300"));
  EXPECT_EQ(tab.myLinks.myVisibleRows[homing].myCobId, kFirstCobId);
  ASSERT_NO_FATAL_FAILURE(TypeInCell(day, mode, kColCobId, u"0x301"));
  EXPECT_EQ(tab.myLinks.myVisibleRows[mode].myCobId, kLinkCobId);
  EXPECT_EQ(tab.myLinks.myVisibleRows[homing].myCobId, kLinkCobId) << "keep relation moved the joined row too";

  // The link sends on its own timer, as the drive's TPDO did before: the user COB-ID keeps
  // both rows' parameters equal.
  ASSERT_TRUE(ChooseInCell(day, mode, kColTransmissionType, u"manufacturer"));
  ASSERT_NO_FATAL_FAILURE(Settle(day));
  ASSERT_NO_FATAL_FAILURE(TypeInCell(day, mode, kColEventTimer, u"50"));
  for (int row : {mode, homing}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(tab.myLinks.myVisibleRows[row].myTransmissionType, 254);
    EXPECT_EQ(tab.myLinks.myVisibleRows[row].myEventTimer, 50);
  }
}

void LockTheLink(WorkingDay& day) {
  TextMap& tab = Tab(day);
  ConnectList* list = LinkList(day);
  int mode = RowOf(day, 3, 0x6061, 0);
  PLT_ScriptPopupMenuChoice(CONNECT_CMD_LOCK);
  day.Click(list->myWindow, CellPoint(list, mode, kColSourceObject), true);
  ASSERT_NO_FATAL_FAILURE(Settle(day));
  std::vector<PLT_PopupMenuRecord> menus = PLT_TakePopupMenuRecords();
  ASSERT_EQ(menus.size(), 1u) << "the context menu opened once";
  EXPECT_EQ(menus[0].chosen, UINT(CONNECT_CMD_LOCK));
  for (int row : {mode, RowOf(day, 3, 0x6098, 0)}) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(tab.myLinks.myVisibleRows[row].IsTpdoLocked());
    EXPECT_TRUE(tab.myLinks.myVisibleRows[row].IsRpdoLocked());
  }
}

// What the project holds after the mapping: the drive sends both objects on 0x301 from one
// TPDO with its timer, IO 1 receives them in one RPDO, and both PDOs are locked.
void CheckTheProject(WorkingDay& day) {
  CanOpenDevice* axis = Node(day, 3);
  CanOpenDevice* io1 = Node(day, 2);
  uint32_t tpdo = PdoWithCobId(axis, 0x1800, kLinkCobId);
  uint32_t rpdo = PdoWithCobId(io1, 0x1400, kLinkCobId);
  ASSERT_NE(tpdo, 0u) << "no TPDO of the drive sends 0x301";
  ASSERT_NE(rpdo, 0u) << "no RPDO of IO 1 receives 0x301";
  EXPECT_EQ(axis->GetValueU32(tpdo, 2), 254u);
  EXPECT_EQ(axis->GetValueU32(tpdo, 5), 50u);
  std::vector<uint32_t> sent = Mapping(axis, tpdo + 0x200);
  std::vector<uint32_t> received = Mapping(io1, rpdo + 0x200);
  EXPECT_EQ(std::set<uint32_t>(sent.begin(), sent.end()), (std::set<uint32_t>{0x60610008, 0x60980008}));
  EXPECT_EQ(std::set<uint32_t>(received.begin(), received.end()), (std::set<uint32_t>{0x62000108, 0x62080108}));
  // Position by position the same sizes, so the bytes land where they are meant to.
  ASSERT_EQ(sent.size(), received.size());
  for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(sent[k] & 0xFF, received[k] & 0xFF) << k;
  for (auto [device, index] : {std::pair{axis, tpdo}, std::pair{axis, tpdo + 0x200}, std::pair{io1, rpdo},
                               std::pair{io1, rpdo + 0x200}}) {
    SCOPED_TRACE(index);
    EXPECT_NE(device->myLockedObjects.FindSorted(static_cast<unsigned short>(index)), nullptr);
  }
}

}  // namespace

void StepMapProcessData(WorkingDay& day) {
  ASSERT_NO_FATAL_FAILURE(ShowTab(day, MainViewTabConnection));
  ASSERT_TRUE(day.PassUntil([&] { return LinkList(day) != nullptr && !Tab(day).myDirty; }));
  ASSERT_GE(SlotOf(day, 2), 0);
  ASSERT_GE(SlotOf(day, 3), 0);

  ASSERT_NO_FATAL_FAILURE(BuildTheLinks(day));
  ASSERT_NO_FATAL_FAILURE(GiveTheLinkItsCobId(day));
  ASSERT_NO_FATAL_FAILURE(LockTheLink(day));
  day.Screenshot("05-connection-tab");
  // The expand sign hides the parameter columns and shows them again.
  for (bool collapsed : {true, false}) {
    ConnectList* list = LinkList(day);
    day.Click(list->myWindow, CellPoint(list, 0, kColExpand));
    ASSERT_EQ(Tab(day).myCollapsedPdoParamsFlag, collapsed);
    day.Screenshot(collapsed ? "05-connection-tab-collapsed" : "05-connection-tab-shown-again");
  }
  ASSERT_NO_FATAL_FAILURE(CheckTheProject(day));
  for (int32_t r = 0; r < Tab(day).myLinks.myVisibleRows.Count(); ++r)
    EXPECT_EQ(Tab(day).myLinks.myVisibleRows[r].myStatus, 0u) << "row " << r << " has a problem";
}
