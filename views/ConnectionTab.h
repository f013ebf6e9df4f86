// TextMap: the controller of the connection tab. It owns the per-node PDO facts and the link
// rows, turns the project's configured PDOs into rows, gives the link list its cell texts and
// choice lists, applies finished choices, and after every change reruns the PDO mapping
// generator so that the project always holds what the rows say. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/PdoLinkList.h"
#include "config/PdoReadBack.h"
#include "views/MainViewTab.h"
#include "views/PdoLinkListEdits.h"

class CanOpenConfig;
class CanOpenDevice;
class ConfigHost;
class ConnectList;
class GOW_Core;
struct MappableObjectEntry;

// The columns of the list and their titles; widths are pixels, or a percentage when below 0.
inline constexpr int kTextMapColumnCount = 14;

// One item of a cell's choice list.
struct TextMapChoice {
  int32_t myKey = 0;          // node slot (0xFF: no node), table entry, or transmission type
  int32_t myColour = -1;      // -1 the list's text colour; else a COLORREF (used objects)
  std::u16string myText;
};

// The colour of an object that a complete row already uses on that side (COLORREF).
inline constexpr int32_t kUsedObjectColour = 0x3030DF;
// A choice list's "no node" item.
inline constexpr int32_t kNoNodeKey = 0xFF;

class TextMap : public MainViewTab {
 public:
  // Parameter and assignment columns collapsed, keep relation on, nothing attached.
  TextMap();
  ~TextMap() override;
  TextMap(const TextMap&) = delete;
  TextMap& operator=(const TextMap&) = delete;

  // The project the rows belong to, the host that runs its change path and logs, and the
  // settings' COB-ID for a switched-off PDO (read at every run; null: the default).
  void Attach(CanOpenConfig* project, ConfigHost* host, const uint32_t* disabledCobIdValue);

  // --- Page (ConnectList in the page) ---
  // Creates the list with its columns in the page and fills it; the first tick then runs the
  // generator. False with the last error set (nothing left behind).
  bool CreatePage(GOW_Core* parent, int width, int height);
  // The page is going: the change-in-progress flag is cleared, the links read from the
  // project, the node infos, the rows and the table cache are freed.
  void Clear();

  // --- The main view's tab ---
  // The page filled with the list; the tab is left: Clear; the project changed: Rebuild; each
  // tick: ProcessPendingChanges.
  bool Create(GOW_Container* page) override;
  void Release() override { Clear(); }
  void Refresh(bool) override { Rebuild(); }
  void Update() override { ProcessPendingChanges(); }

  // --- Rows and generator ---
  // Node infos and rows from the project's configured PDOs. Skipped once (true) right after
  // the generator's own write-back. False leaves no rows.
  bool Rebuild();
  // One generator run over every row; a run that could not be written logs
  // "LOC_TEXTMAP_FAILED_TO_GENERATE_MAPPING" and the rows are read back from the project.
  bool RegenerateMapping();
  // Every view tick: a pending run, then a finished choice of the list.
  void ProcessPendingChanges();

  // --- What the list shows ---
  // The text of a visible row's cell into buffer (256 units); the long form is the tooltip's.
  void GetCellText(int32_t row, int32_t column, char16_t* buffer, bool longForm);
  // The choice list of a cell and the key of its current item; false when the cell cannot
  // be chosen. The previous entry is noted for the choice that follows.
  bool FillEditList(int32_t row, int32_t column, std::vector<TextMapChoice>* items, int32_t* selectedKey);
  // Bytes of a node's object image that complete rows (visible and hidden) use as sources
  // (or destinations).
  bool BuildUsedObjectMap(uint32_t slot, std::vector<uint8_t>* map, bool sourceSide) const;
  bool IsObjectUsed(uint32_t entry, const std::vector<uint8_t>& map, uint32_t slot) const;

  // --- Edit-box checks ---
  // Empty, or a number inside the allowed PDO identifiers and the row's COB-ID range (the
  // list's edit says why it refuses one).
  bool ValidateCobId(int32_t row, const char16_t* text);

  // --- Sorting (rows are PdoLink records) ---
  static int CompareRowEndpoints(const void* a, const void* b, void* userData);
  static int CompareRowCobIds(const void* a, const void* b, void* userData);
  static int CompareRowTpdos(const void* a, const void* b, void* userData);
  static int CompareRowRpdos(const void* a, const void* b, void* userData);

  // --- Helpers for the list ---
  const MappableObjectEntry* EntryOf(uint32_t slot, uint32_t entry) const;
  CanOpenDevice* DeviceOfSlot(uint32_t slot) const { return myLinks.DeviceOfSlot(slot); }
  uint32_t NodeIdOfSlot(uint32_t slot) const;
  // The node's name of an object of a slot (256 units); empty when it has none.
  void ObjectName(uint32_t slot, uint32_t entry, char16_t* name) const;
  // The bit size of a row's first source object, 0 when it has none.
  uint32_t SourceBitSize(const PdoLink& row) const;
  // The rows changed by the user's hand: the next run is a step of its own.
  void MarkDirty() {
    myDirty = 1;
    myCompletesLastStep = 0;
  }

  // Saved with the main view's layout.
  bool myCollapsedPdoParamsFlag = true;    // the parameter columns 6 to 11 are hidden
  bool myCollapsedPdoAssignFlag = true;    // the assignment columns 12 and 13 are hidden
  bool myLinkCobIdsFlag = true;             // keep relation: a COB-ID edit moves all its rows

  uint8_t myShowParameters = 0;           // !myCollapsedPdoParamsFlag while the page exists
  int32_t myColumnAdjustments[2][kTextMapColumnCount] = {};  // the user's widths of columns 0, 1 by state
  CanOpenConfig* myProject = nullptr;     // not owned
  ConfigHost* myHost = nullptr;           // not owned
  const uint32_t* myDisabledCobIdValue = nullptr;  // not owned; the settings' value
  ConnectList* myList = nullptr;          // the page's list; null while the tab is not shown
  PdoLinkList myLinks;                    // node infos, table cache and the rows
  ConnectListEdits myEdits{this};         // the list's edit state and rules
  MultiObjectLinkList myMultiLinks;       // read at the last rebuild
  int32_t myPreviousEntry = -1;           // the edited cell's entry (or type) when its list opened
  uint8_t myGenerating = 0;               // set while the generator runs
  uint8_t myDirty = 0;                    // rows changed since the last run
  // The pending run is the program's own (the tab was shown over the project as it stands):
  // what it writes belongs to the change recorded last, not to an undo step of its own.
  uint8_t myCompletesLastStep = 0;
  uint8_t myRowAdded = 0;                 // after the next run, show the last row
  uint32_t myGeneratorRuns = 0;           // runs so far (for the views' tests and benchmark)

 private:
  bool FillRows(const SingleObjectLinkList& singles);
  void ApplyChoice(int32_t row, int32_t column);
  void TakeFirstTpdoDefaults(PdoLink* row);
  void ClearLaterEndpoints(PdoLink* row, int32_t column);
  void ObjectText(uint32_t slot, uint32_t entry, char16_t* buffer, int32_t size) const;
  bool FillNodeChoices(int32_t row, int32_t column, std::vector<TextMapChoice>* items, int32_t* selectedKey);
  bool FillObjectChoices(int32_t row, int32_t column, std::vector<TextMapChoice>* items, int32_t* selectedKey);
  bool FillTypeChoices(int32_t row, std::vector<TextMapChoice>* items, int32_t* selectedKey);
  void RowsReset();
};
