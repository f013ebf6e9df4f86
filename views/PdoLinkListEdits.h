// ConnectListEdits: the link list's rules, kept apart from its window: which cells can be
// edited and with which values, how a choice or a typed number is applied (a user COB-ID
// keeps its rows together), Delete, Insert and the context menu's commands, sorting with the
// blank row kept last, the first row with a problem, and the tooltip texts.
#pragma once

#include <cstdint>
#include <string>

#include "config/PdoLink.h"

class PdoLinkList;
class TextMap;

// The columns as the list's signed cell coordinates (PdoLinkColumnType).
inline constexpr int32_t kColSourceNode = PDOLINK_COL_SOURCE_NODE;
inline constexpr int32_t kColSourceObject = PDOLINK_COL_SOURCE_OBJECT;
inline constexpr int32_t kColArrow = PDOLINK_COL_ARROW;
inline constexpr int32_t kColDestinationNode = PDOLINK_COL_DESTINATION_NODE;
inline constexpr int32_t kColDestinationObject = PDOLINK_COL_DESTINATION_OBJECT;
inline constexpr int32_t kColExpand = PDOLINK_COL_EXPAND;
inline constexpr int32_t kColTransmissionType = PDOLINK_COL_TRANSMISSION_TYPE;
inline constexpr int32_t kColSyncId = PDOLINK_COL_SYNC_ID;
inline constexpr int32_t kColSyncStart = PDOLINK_COL_SYNC_START;
inline constexpr int32_t kColEventTimer = PDOLINK_COL_EVENT_TIMER;
inline constexpr int32_t kColInhibitTime = PDOLINK_COL_INHIBIT_TIME;
inline constexpr int32_t kColCobId = PDOLINK_COL_COBID;
inline constexpr int32_t kColTpdo = PDOLINK_COL_TPDO;
inline constexpr int32_t kColRpdo = PDOLINK_COL_RPDO;

// The context menu's commands.
enum ConnectListCommandType : int32_t {
  CONNECT_CMD_SHOW_PARAMS = 0,
  CONNECT_CMD_SHOW_ASSIGN = 1,
  CONNECT_CMD_DELETE = 2,
  CONNECT_CMD_LOCK = 3,
  CONNECT_CMD_UNLOCK = 4,
  CONNECT_CMD_MAP_NEXT = 5,
  CONNECT_CMD_RENAME = 6,
  CONNECT_CMD_REGENERATE = 7,
  CONNECT_CMD_KEEP_RELATION = 8,
};

// What the context menu shows for a row and column.
struct ConnectMenuState {
  bool myMapNextEnabled = false;
  bool myDeleteEnabled = false;
  bool myRenameEnabled = false;
  bool myShowLock = true;          // else the unlock item is shown
  bool myLockEnabled = false;      // of the item shown
  bool myKeepRelationChecked = false;
  bool myShowParamsChecked = false;
  bool myShowAssignChecked = false;
};

// Bits of myCommitFlags.
inline constexpr uint32_t kCommitChoice = 1;
inline constexpr uint32_t kCommitText = 2;

class ConnectListEdits {
 public:
  explicit ConnectListEdits(TextMap* controller) : myController(controller) {}

  PdoLinkList* Links() const;
  int32_t RowCount() const;
  PdoLink* Row(int32_t row) const;

  // --- Values a cell may take ---
  // The set of a column (6 type, 7 SYNC types, 8 SYNC start, 9 event timer, 10 inhibit time,
  // 11 COB-ID) for a complete row, into ranges; null for other rows and columns.
  const DYX_RangeSet* GetColumnRange(int32_t row, PdoLinkRanges* ranges, int32_t column) const;
  // The COB-IDs a user may type into a complete row: its COB-ID range within the identifiers
  // a PDO may have (0x000, 0x650 and the other reserved ones are not). False for other rows.
  bool GetAcceptedCobIds(int32_t row, DYX_RangeSet* accepted) const;
  // What a number cell takes: the accepted COB-IDs for column 11, else the column's set
  // (ranges and cobIds hold the set); null when the row has none.
  const DYX_RangeSet* TypedValues(int32_t row, int32_t column, PdoLinkRanges* ranges, DYX_RangeSet* cobIds) const;
  // Why a number cell refuses a text: emptied, no number, or a number outside what it takes
  // (the set as the tooltip shows it).
  std::u16string RefusalLine(int32_t row, int32_t column, const char16_t* text) const;
  // A cell as a refusal names it: its column's title and the link's source node and object.
  std::u16string CellName(int32_t row, int32_t column) const;
  // The one value of a set, -1 when empty, -2 when it holds several.
  static int64_t GetSingleValue(const DYX_RangeSet& set);
  bool CanEditNumber(int32_t row, int32_t column) const;
  // Whether a combo cell can be opened (endpoint order, locks, multi-object rows).
  bool CanChoose(int32_t row, int32_t column) const;

  // --- Applying ---
  // A choice from a cell's list: written to the row, or for the type of a row with a user
  // COB-ID to every row (visible and hidden) of that COB-ID. True when something changed;
  // the controller then processes the cell.
  bool ApplyChoice(int32_t row, int32_t column, uint32_t value);
  // A text typed into a cell: a name for object columns 1 and 4, else a number. A COB-ID
  // that would move a fixed COB-ID is refused (false, nothing changed); so is a new
  // transmission setting for a locked PDO (LockedPdoLine).
  bool CommitEdit(int32_t row, int32_t column, const char16_t* text);
  // Why a new value of a transmission setting (columns 6 to 10) cannot be taken for a row (and
  // the rows of its user COB-ID, which the edit reaches too): a locked PDO keeps its
  // transmission settings (the write-back leaves them as they are), the sending one every
  // setting, the receiving one its type. Empty when the value changes no locked PDO's setting.
  std::u16string LockedPdoLine(int32_t row, int32_t column, uint32_t value) const;
  // Why a row cannot leave its PDOs (deleted, another endpoint, another COB-ID): its sending
  // and its receiving PDO are both locked, and a locked PDO stays switched on with its
  // mapping, so the link stays in the project. Empty when the row may leave them.
  std::u16string KeptLinkLine(int32_t row) const;
  // Delete: the row when it has a source node (the blank row never goes).
  bool DeleteRow(int32_t row);
  // Insert / "Map next object": a new row with the next free object pair after the row's
  // objects (row -1: the template row's). False when none is left.
  bool MapNextObject(int32_t row);
  // The next pair of objects not yet used by a complete row after the two words.
  bool FindNextObjectPair(uint32_t sourceWord, uint32_t destinationWord, PdoLink* found) const;
  void OnCommand(int32_t command, int32_t row, int32_t column);
  ConnectMenuState GetMenuState(int32_t row, int32_t column) const;

  // --- Sorting, problems, tooltips ---
  // Every row but the blank last one, by the column's comparison; the selected row is found
  // again by its words.
  void SortRows(int32_t column, bool ascending);
  // The first row with an error, else with a warning, else (rowAdded) the last row; -1 none.
  int32_t FirstProblemRow(bool rowAdded) const;
  // The tooltip of a cell into text (size units): the long cell text or the valid range,
  // then one line per reason of the row's status. False when it is empty.
  bool GetTooltipText(int32_t row, int32_t column, char16_t* text, int32_t size) const;

  TextMap* myController = nullptr;   // not owned
  int32_t myChoiceRow = -1;          // the cell of the open (or last closed) combo box
  int32_t myChoiceColumn = -1;
  uint8_t myChoiceCommitted = 0;     // a choice changed a row; the controller takes it
  int32_t myEditRow = -1;            // the cell of the open edit box
  int32_t myEditColumn = -1;
  int32_t mySelectedRow = -1;
  uint8_t myRowCounter = 0;          // changes (mod 256) whenever rows come or go
  uint32_t myCommitFlags = 0;        // kCommitChoice, kCommitText

 private:
  bool CommitName(int32_t row, int32_t column, const char16_t* text);
  // The rows an edit of a parameter cell goes to: the row alone, or with a user COB-ID every
  // visible and hidden row of it (one PDO shares its parameters).
  template <typename Fn> void ForEditedRows(int32_t row, bool alone, Fn fn) const;
  // Logs the reason, keeps it for the box and redraws the cell with the value it keeps.
  bool Refuse(const std::u16string& why);
  bool IsCobIdFixedForRows(uint32_t cobId) const;
  void SetLock(int32_t row, bool lock);
  bool RowStartsMapNext(int32_t row, PdoLink* start) const;
};
