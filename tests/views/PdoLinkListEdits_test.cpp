// The link list's rules: COB-ID edits with keep relation on and off (hidden rows included),
// a fixed COB-ID that refuses the edit, the transmission type shared by a user COB-ID's rows,
// cells of a single value that cannot be edited, Delete and Insert at the blank row, sorting
// with the blank row last, locking, and the tooltip's reasons.
#include <gtest/gtest.h>

#include "LinkNetwork.h"
#include "config/PdoLinkList.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "views/NumberText.h"
#include "views/PdoLinkListEdits.h"

using linknet::LinkTest;

namespace {

class LinkListEditsTest : public LinkTest {
 protected:
  // Nodes 5, 7 and 9: two words from node 5 to node 7 (one TPDO), a byte from node 9 to
  // node 5 (another); read back, so every row has a user COB-ID.
  void Network() {
    EdsFile* eds = Generator();
    ASSERT_NE(eds, nullptr);
    for (uint32_t id : {5u, 7u, 9u}) ASSERT_NE(Add(eds, id), nullptr);
    Attach();
    Link(5, 0x2010, 7, 0x2010);
    Link(5, 0x2011, 7, 0x2011);
    Link(9, 0x2000, 5, 0x2000);
    ASSERT_TRUE(myTab.Rebuild());
    ASSERT_EQ(Rows(), 4);
  }
  ConnectListEdits& Edits() { return myTab.myEdits; }
  int32_t Rows() { return myTab.myLinks.myVisibleRows.Count(); }
  PdoLink& RowAt(int32_t row) { return myTab.myLinks.myVisibleRows[row]; }
  // Every row (visible and hidden) and its COB-ID.
  std::vector<uint32_t> CobIds() {
    std::vector<uint32_t> ids;
    for (const PdoLink& row : myTab.myLinks.myVisibleRows)
      if (!row.IsBlank()) ids.push_back(row.CobIdValue());
    for (const PdoLink& row : myTab.myLinks.myHiddenRows) ids.push_back(row.CobIdValue());
    return ids;
  }
};

TEST_F(LinkListEditsTest, ACobIdEditMovesEveryRowOfItsCobIdOnlyWhileKeepRelationIsOn) {
  Network();
  // Rows 0 and 1 (5 -> 7) share one TPDO; row 2 (9 -> 5) has another.
  uint32_t shared = RowAt(0).CobIdValue();
  ASSERT_EQ(RowAt(1).CobIdValue(), shared);
  struct Case {
    bool keepRelation;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {true, {0x300, 0x300, RowAt(2).CobIdValue()}},
      {false, {0x300, shared, RowAt(2).CobIdValue()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.keepRelation));
    ASSERT_TRUE(myTab.Rebuild());
    myTab.myLinkCobIdsFlag = c.keepRelation;
    ASSERT_TRUE(Edits().CommitEdit(0, kColCobId, u"0x300"));
    EXPECT_EQ(CobIds(), c.expected);
    EXPECT_EQ(myTab.myDirty, 1);
  }
}

TEST_F(LinkListEditsTest, TheTypeOfAUserCobIdChangesEveryRowOfItHiddenOnesIncluded) {
  Network();
  // Only nodes 5 and 9 taking part: the two rows to node 7 are hidden.
  for (CanOpenDevice* device : myConfig.myNodes) device->mySelectedFlag = device->myNodeId != 7;
  ASSERT_TRUE(myTab.Rebuild());
  ASSERT_EQ(myTab.myLinks.myHiddenRows.Count(), 2);
  for (PdoLink& row : myTab.myLinks.myHiddenRows) row.myCobId = 0x300;
  RowAt(0).myCobId = 0x300;
  RowAt(0).myTransmissionType = 255;
  ASSERT_TRUE(Edits().ApplyChoice(0, kColTransmissionType, 254));
  EXPECT_EQ(Edits().myChoiceCommitted, 1);
  EXPECT_EQ(RowAt(0).myTransmissionType, 254);
  for (const PdoLink& row : myTab.myLinks.myHiddenRows) EXPECT_EQ(row.myTransmissionType, 254);
}

TEST_F(LinkListEditsTest, ACobIdThatWouldMoveAReadOnlyPdoCobIdIsRefused) {
  Network();
  // Row 2's RPDO (on node 5) gets a COB-ID that cannot change.
  CanOpenDevice* receiver = myConfig.GetNode(5);
  uint32_t rpdoComm = 0x1400 + RowAt(2).RpdoNumber();
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(receiver, rpdoComm, true));
  ASSERT_TRUE(CanOpenDevice::IsPdoCommFixed(rpdoComm, receiver));
  uint32_t fixedCobId = RowAt(2).CobIdValue();
  std::vector<uint32_t> before = CobIds();
  char16_t text[16];
  DYX_FormatWide(text, 16, u"0x%X", fixedCobId);
  EXPECT_FALSE(Edits().CommitEdit(0, kColCobId, text));
  EXPECT_EQ(CobIds(), before);
  // A free one is taken.
  EXPECT_TRUE(Edits().CommitEdit(0, kColCobId, u"0x6A0"));
}

TEST_F(LinkListEditsTest, NumberCellsAreEditableOnlyWhereTheRowAllowsSeveralValues) {
  Network();
  myTab.myCollapsedPdoParamsFlag = false;
  RowAt(0).myTransmissionType = 254;
  struct Case {
    int32_t column;
    bool editable;
  };
  const Case cases[] = {
      {kColEventTimer, true},  {kColInhibitTime, true}, {kColSyncStart, false},  // not a SYNC type
      {kColSyncId, false},     {kColCobId, true},       {kColTpdo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(Edits().CanEditNumber(0, c.column), c.editable);
  }
  // Collapsed parameter columns and locked PDOs keep their cells closed.
  myTab.myCollapsedPdoParamsFlag = true;
  EXPECT_FALSE(Edits().CanEditNumber(0, kColEventTimer));
  myTab.myCollapsedPdoParamsFlag = false;
  RowAt(0).SetLocks(true, false);
  EXPECT_FALSE(Edits().CanEditNumber(0, kColCobId));
  EXPECT_TRUE(Edits().CanEditNumber(0, kColEventTimer));
  // A range of one value is a single value.
  DYX_RangeSet one;
  ASSERT_TRUE(one.Add(7, 7));
  EXPECT_EQ(ConnectListEdits::GetSingleValue(one), 7);
  ASSERT_TRUE(one.Add(9, 9));
  EXPECT_EQ(ConnectListEdits::GetSingleValue(one), -2);
  EXPECT_EQ(ConnectListEdits::GetSingleValue(DYX_RangeSet()), -1);
}

TEST_F(LinkListEditsTest, DeleteAndInsertNeverTouchTheBlankRowAndSortingKeepsItLast) {
  Network();
  int32_t blank = Rows() - 1;
  EXPECT_FALSE(Edits().DeleteRow(blank));
  EXPECT_EQ(Rows(), 4);
  // Insert from a template without a source node adds nothing.
  myTab.myLinks.myTemplateRow = PdoLinkBlankRow();
  EXPECT_FALSE(Edits().MapNextObject(-1));
  EXPECT_EQ(Rows(), 4);
  // From a row: the next free pair of the same size after its objects.
  ASSERT_TRUE(Edits().MapNextObject(0));
  ASSERT_EQ(Rows(), 5);
  EXPECT_EQ(RowAt(3).SourceEntry(), Entry(5, 0x2012));
  EXPECT_EQ(RowAt(3).DestinationEntry(), Entry(7, 0x2012));
  EXPECT_TRUE(RowAt(4).IsBlank());
  EXPECT_EQ(myTab.myRowAdded, 1);
  for (bool ascending : {false, true}) {
    for (int32_t column : {kColSourceNode, kColDestinationObject, kColCobId, kColTpdo, kColRpdo}) {
      Edits().SortRows(column, ascending);
      EXPECT_TRUE(RowAt(Rows() - 1).IsBlank()) << column;
    }
  }
  Edits().SortRows(kColDestinationNode, true);
  EXPECT_EQ(RowAt(0).DestinationSlot(), Slot(5));
  Edits().SortRows(kColDestinationNode, false);
  EXPECT_EQ(RowAt(0).DestinationSlot(), Slot(7));
  ASSERT_TRUE(Edits().DeleteRow(0));
  EXPECT_EQ(Rows(), 4);
}

TEST_F(LinkListEditsTest, LockingAPdoLocksItsObjectsAndEveryRowOfItsCobId) {
  Network();
  ConnectMenuState state = Edits().GetMenuState(0, kColSourceObject);
  EXPECT_TRUE(state.myShowLock);
  EXPECT_TRUE(state.myRenameEnabled);
  EXPECT_TRUE(state.myDeleteEnabled);
  // The rows read back carry user COB-IDs: they can be locked.
  EXPECT_TRUE(state.myLockEnabled);
  Edits().OnCommand(CONNECT_CMD_LOCK, 0, kColSourceObject);
  CanOpenDevice* sender = myConfig.GetNode(5);
  uint32_t tpdo = 0x1800 + RowAt(0).TpdoNumber();
  EXPECT_TRUE(CanOpenDevice::IsPdoCommFixed(tpdo, sender));
  EXPECT_TRUE(CanOpenDevice::IsPdoMappingFixed(tpdo + 0x200, sender));
  EXPECT_TRUE(RowAt(0).IsTpdoLocked() && RowAt(0).IsRpdoLocked());
  EXPECT_TRUE(RowAt(1).IsTpdoLocked() && RowAt(1).IsRpdoLocked()) << "same COB-ID";
  EXPECT_FALSE(RowAt(2).IsTpdoLocked());
  EXPECT_FALSE(Edits().GetMenuState(0, kColSourceObject).myShowLock);
  Edits().OnCommand(CONNECT_CMD_UNLOCK, 0, kColSourceObject);
  EXPECT_FALSE(CanOpenDevice::IsPdoCommFixed(tpdo, sender));
  EXPECT_FALSE(RowAt(1).IsTpdoLocked());
  // "Regenerate" frees every COB-ID that no lock holds.
  Edits().OnCommand(CONNECT_CMD_REGENERATE, -1, -1);
  for (const PdoLink& row : myTab.myLinks.myVisibleRows) EXPECT_EQ(row.myCobId, 0u);
}

TEST_F(LinkListEditsTest, TheCobIdTooltipOffersWhatTheCheckTakes) {
  Network();
  char16_t text[1024];
  ASSERT_TRUE(Edits().GetTooltipText(0, kColCobId, text, 1024));
  std::string tip = DYX_ToUtf8(text);
  EXPECT_EQ(tip, "Valid values: 0x80..0x100,0x181..0x580,0x600,0x680..0x6DF,0x700,0x800..0x1FFFFFFF");
  // Every bound the tip names is taken and the identifiers next to them are not.
  struct Case {
    const char16_t* text;
    bool taken;
  };
  const Case kCases[] = {{u"0x0", false},     {u"0x7F", false},  {u"0x80", true},   {u"0x100", true},
                         {u"0x101", false},   {u"0x180", false}, {u"0x181", true},  {u"0x580", true},
                         {u"0x581", false},   {u"0x5FF", false}, {u"0x600", true},  {u"0x601", false},
                         {u"0x650", false},   {u"0x67F", false}, {u"0x680", true},  {u"0x6DF", true},
                         {u"0x6E0", false},   {u"0x700", true},  {u"0x701", false}, {u"0x7FF", false},
                         {u"0x800", true},    {u"0x1FFFFFFF", true}, {u"0x20000000", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(DYX_ToUtf8(c.text));
    EXPECT_EQ(myTab.ValidateCobId(0, c.text), c.taken);
  }
}

TEST_F(LinkListEditsTest, TheTooltipListsTheRowsReasonsNamingTheSideAndNode) {
  Network();
  RowAt(0).myStatus = 0x20000086;  // transmission type and event timer, TPDO side
  char16_t text[1024];
  ASSERT_TRUE(Edits().GetTooltipText(0, kColSourceNode, text, 1024));
  std::string tip = DYX_ToUtf8(text);
  EXPECT_NE(tip.find("TPDO of node 5 does not accept this transmission type."), std::string::npos) << tip;
  EXPECT_NE(tip.find("TPDO of node 5 does not accept this event timer."), std::string::npos) << tip;
  EXPECT_NE(tip.find("\n\n"), std::string::npos) << "a blank line after the cell's text";
  // A number cell tells its valid values.
  RowAt(1).myTransmissionType = 254;
  ASSERT_TRUE(Edits().GetTooltipText(1, kColEventTimer, text, 1024));
  EXPECT_EQ(DYX_ToUtf8(text).rfind("Valid values: ", 0), 0u) << DYX_ToUtf8(text);
}

// A cell reads a number as every typed number is read: decimal, hexadecimal or binary; a
// leading 0 makes no octal number, it is refused and named as such.
TEST(ConnectListNumbers, CellNumbersReadDecimalHexadecimalAndBinaryNeverOctal) {
  struct Case {
    const char16_t* text;
    bool ok;
    uint32_t value;
    bool leadingZero;
  };
  const Case cases[] = {
      {u"300", true, 300, false},         {u"0x12C", true, 300, false},       {u"0b100101100", true, 300, false},
      {u"0", true, 0, false},             {u"0454", false, 0, true},          {u"09", false, 0, true},
      {u"0x", false, 0, false},           {u"4294967296", false, 0, false},   {u"0xFFFFFFFF", true, 0xFFFFFFFFu, false},
      {u"", false, 0, false},             {u"1 2", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DYX_ToUtf8(c.text));
    uint32_t value = 0;
    EXPECT_EQ(ParseNumberText(c.text, &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(HasLeadingZero(c.text), c.leadingZero);
  }
}

}  // namespace
