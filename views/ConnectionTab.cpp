// TextMap: rows from the configured PDOs, the generator runs, the choices' consequences,
// cell texts and choice lists.
#include "views/ConnectionTab.h"

#include <algorithm>
#include <cstring>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigHost.h"
#include "config/PdoCapability.h"
#include "config/PdoGenerator.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "platform/PLT_Scale.h"
#include "views/NumberText.h"
#include "views/PdoLinkList.h"

namespace {

// Below this index an object of a received PDO is a dummy (its index is a data type code).
constexpr uint32_t kFirstObjectIndex = 0x1000;
// Object cells name a dummy entry by its type below this index.
constexpr uint32_t kFirstNonDummyIndex = 0x260;
constexpr int32_t kCellText = 256;

const char16_t* Loc(char16_t* buffer, int32_t size, const char* key, std::initializer_list<const char16_t*> args) {
  buffer[0] = 0;
  if (DYX_GlobalLocalization)
    DYX_GlobalLocalization->FormatText(key, args.begin(), int32_t(args.size()), buffer, size);
  return buffer;
}

// The byte size bit of a size mask (objects below 8 bits count as 0 bytes).
uint32_t SizeBit(uint32_t bitSize) { return 1u << ((bitSize >> 3) & 31); }

struct TypeText {
  uint32_t type;
  const char* key;
};
constexpr TypeText kTypeTexts[] = {
    {0, "LOC_TRANSMISSION_TYPE_ACYCLIC"},
    {1, "LOC_TRANSMISSION_TYPE_CYCLIC"},
    {252, "LOC_TRANSMISSION_TYPE_RTR_SYNC"},
    {253, "LOC_TRANSMISSION_TYPE_RTR_ASYNC"},
    {254, "LOC_TRANSMISSION_TYPE_ASYNC_MANUFACT"},
    {255, "LOC_TRANSMISSION_TYPE_ASYNC_DEVICE_PROFILE"},
};

const char* TypeKey(uint32_t type) {
  if (IsSyncCyclicType(type)) type = 1;
  for (const TypeText& t : kTypeTexts)
    if (t.type == type) return t.key;
  return nullptr;
}

int Compare(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

const PdoLink& RowOf(const void* p) { return *static_cast<const PdoLink*>(p); }

}  // namespace

TextMap::TextMap() = default;

TextMap::~TextMap() { Clear(); }

void TextMap::Attach(CanOpenConfig* project, ConfigHost* host, const uint32_t* disabledCobIdValue) {
  myProject = project;
  myHost = host;
  myDisabledCobIdValue = disabledCobIdValue;
}

void TextMap::Clear() {
  if (myProject) myProject->myPdoMappingChangeInProgressFlag = false;
  FreeMultiObjectLinks(&myMultiLinks);
  myLinks.Clear();
  myList = nullptr;
  myEdits = ConnectListEdits(this);
}

const MappableObjectEntry* TextMap::EntryOf(uint32_t slot, uint32_t entry) const {
  const NodePdoInfo* info = myLinks.NodeInfoOfSlot(slot);
  if (!info || !info->myMappableObjects) return nullptr;
  const MappableObjectTable* table = info->myMappableObjects;
  if (entry >= uint32_t(table->myEntries.Count())) return nullptr;
  return &table->myEntries[int32_t(entry)];
}

uint32_t TextMap::NodeIdOfSlot(uint32_t slot) const {
  const CanOpenDevice* device = myLinks.DeviceOfSlot(slot);
  return device ? device->myNodeId : 0;
}

uint32_t TextMap::SourceBitSize(const PdoLink& row) const {
  const MappableObjectEntry* entry = EntryOf(row.SourceSlot(), row.SourceEntry());
  return entry ? entry->myBitSize : 0;
}

void TextMap::ObjectName(uint32_t slot, uint32_t entry, char16_t* name) const {
  name[0] = 0;
  const MappableObjectEntry* object = EntryOf(slot, entry);
  const CanOpenDevice* device = myLinks.DeviceOfSlot(slot);
  DYX_QuietScope quiet;  // an object without a name edits as an empty text
  if (object && device && !device->GetObjectName(object->myIndex, object->mySubIndex, name)) name[0] = 0;
}

// --- Page ---

namespace {

struct ColumnSpec {
  const char* key;        // null: no title
  int widthMode;
  int width;
};
constexpr ColumnSpec kColumns[kTextMapColumnCount] = {
    {"LOC_TEXTMAP_COL_SRC_NODE", GOW_WIDTH_PERCENT, 25},
    {"LOC_TEXTMAP_COL_SRC_OBJECT", GOW_WIDTH_PERCENT, 25},
    {nullptr, GOW_WIDTH_PIXELS, 8},  // the arrow
    {"LOC_TEXTMAP_COL_DST_NODE", GOW_WIDTH_PERCENT, 25},
    {"LOC_TEXTMAP_COL_DST_OBJECT", GOW_WIDTH_PERCENT, 25},
    {nullptr, GOW_WIDTH_PIXELS, 11},  // the expand sign
    {"LOC_TEXTMAP_COL_PDO_TRANS_TYPE", GOW_WIDTH_PIXELS, 180},
    {"LOC_TEXTMAP_COL_PDO_SYNC_ID", GOW_WIDTH_PIXELS, 50},
    {"LOC_TEXTMAP_COL_PDO_SYNC_START", GOW_WIDTH_PIXELS, 70},
    {"LOC_TEXTMAP_COL_PDO_EVENT_TIMER", GOW_WIDTH_PIXELS, 70},
    {"LOC_TEXTMAP_COL_PDO_INHIBIT_TIME", GOW_WIDTH_PIXELS, 70},
    {"LOC_TEXTMAP_COL_PDO_COBID", GOW_WIDTH_PIXELS, 50},
    {"LOC_TEXTMAP_COL_PDO_TPDO", GOW_WIDTH_PIXELS, 35},
    {"LOC_TEXTMAP_COL_PDO_RPDO", GOW_WIDTH_PIXELS, 35},
};

// The sort callbacks by column, with their user data.
struct ColumnSort {
  int column;
  GOW_ListCompareFn compare;
  intptr_t data;
};
const ColumnSort kSorts[] = {
    {kColSourceNode, TextMap::CompareRowEndpoints, 0},
    {kColSourceObject, TextMap::CompareRowEndpoints, 1},
    {kColDestinationNode, TextMap::CompareRowEndpoints, 2},
    {kColDestinationObject, TextMap::CompareRowEndpoints, 3},
    {kColCobId, TextMap::CompareRowCobIds, 0},
    {kColTpdo, TextMap::CompareRowTpdos, 0},
    {kColRpdo, TextMap::CompareRowRpdos, 0},
};

}  // namespace

bool TextMap::CreatePage(GOW_Core* parent, int width, int height) {
  ConnectList* list = ConnectList::Create(parent, this, width, height);
  if (!list) return false;
  myList = list;
  myShowParameters = myCollapsedPdoParamsFlag ? 0 : 1;
  for (int column = 0; column < kTextMapColumnCount; ++column) {
    const ColumnSpec& spec = kColumns[column];
    GOW_ListColumnSpec c;
    c.myTitle = spec.key ? DYX_GetText(spec.key) : u"";
    c.myWidthMode = spec.widthMode;
    // Pixel widths are logical pixels, placed at the display's scale.
    c.myWidth = spec.widthMode == GOW_WIDTH_PIXELS ? PLT_Scaled(spec.width) : spec.width;
    // The transmission type shows each of its choices whole.
    if (column == kColTransmissionType)
      for (const TypeText& t : kTypeTexts) c.myWidth = std::max(c.myWidth, list->ComboCellWidth(DYX_GetText(t.key)));
    if (!list->SetColumn(c, column)) {
      Clear();
      return false;
    }
  }
  for (const ColumnSort& sort : kSorts)
    list->SetColumnCompare(sort.column, sort.compare, reinterpret_cast<void*>(sort.data));
  list->mySortColumn = kColSourceNode;
  // Every column is asked for; the list hides the collapsed groups itself.
  list->SetVisibleColumns(0xFFFFFFFFu);
  if (!Rebuild()) {
    Clear();
    return false;
  }
  // The first run maps the rows read from the project; a mapping it makes anew is the
  // consequence of the change that left the project so, and joins that change's step.
  myDirty = 1;
  myCompletesLastStep = 1;
  myRowAdded = 0;
  return true;
}

bool TextMap::Create(GOW_Container* page) { return CreatePage(page, page->myWidth, page->myHeight); }

void TextMap::RowsReset() {
  myEdits.myRowCounter = 0;
  if (myList) myList->OnRowsReset();
}

// --- Rebuilding ---

bool TextMap::Rebuild() {
  // Step 1: the change came from the generator's own write-back; the rows already say it.
  if (myGenerating) {
    myGenerating = 0;
    return true;
  }
  // Step 2: node infos (and with them the slot table and who takes part).
  FreeMultiObjectLinks(&myMultiLinks);
  myLinks.ResetRows(0, 0);
  bool ok = myProject && myLinks.RebuildNodeInfos(myProject);
  // Step 3: the links the project's PDOs hold.
  ConfiguredPdoGroupList groups;
  SingleObjectLinkList singles;
  ok = ok && CollectConfiguredPdos(&groups, myProject) && MatchConfiguredPdos(&groups, &singles, &myMultiLinks);
  FreeConfiguredPdos(&groups);
  ok = ok && FillRows(singles);
  if (!ok) {
    myLinks.ResetRows(0, 0);
    myLinks.ClearNodeInfos();
  }
  RowsReset();
  return ok;
}

namespace {

// One row planned from a link before the arrays are sized.
struct PlannedRow {
  PdoLink row;
  const MultiObjectLink* multi = nullptr;
  bool visible = true;
};

}  // namespace

bool TextMap::FillRows(const SingleObjectLinkList& singles) {
  struct Endpoint {
    int32_t slot;
    int32_t entry;
  };
  auto find = [this](uint32_t nodeId, uint32_t index, uint32_t subIndex) -> Endpoint {
    int32_t slot = myLinks.SlotOfNodeId(nodeId);
    if (slot < 0) return {-1, -1};
    const MappableObjectTable* table = myLinks.NodeInfoOfSlot(uint32_t(slot))->myMappableObjects;
    DYX_QuietScope quiet;  // an object the table lacks skips its link
    return {slot, table ? table->Find(index, subIndex) : -1};
  };
  // Step 6: the row's parameters from the link and the sending node's TPDO.
  auto fill = [this](PdoLink* row, Endpoint source, Endpoint destination, uint32_t tpdoComm, uint32_t rpdoComm,
                     uint32_t tpdoPosition, uint32_t rpdoPosition, uint32_t bits) {
    row->mySource = PdoLinkEndpoint(uint32_t(source.slot), uint32_t(source.entry));
    row->myDestination = PdoLinkEndpoint(uint32_t(destination.slot), uint32_t(destination.entry));
    row->SetPdoAssignment(tpdoComm & 0x1FF, tpdoPosition, rpdoComm & 0x1FF, rpdoPosition);
    const NodePdoInfo* sourceInfo = myLinks.NodeInfoOfSlot(uint32_t(source.slot));
    const CanOpenDevice* sender = sourceInfo->myDevice;
    const CanOpenDevice* receiver = myLinks.DeviceOfSlot(uint32_t(destination.slot));
    row->SetLocks(PdoLinkList::IsPdoLocked(sender, tpdoComm), PdoLinkList::IsPdoLocked(receiver, rpdoComm));
    row->myBitLength = uint16_t(bits);
    row->myCobId = sender->GetValueU32(tpdoComm, 1) & kPdoLinkCobIdMask;
    const DYX_RangeSet* ranges = sourceInfo->myTpdoRanges;
    auto value = [&](uint32_t range, uint32_t sub) {
      return ranges[range].IsEmpty() ? 0u : sender->GetValueU32(tpdoComm, sub);
    };
    row->myTransmissionType = uint8_t(value(NODEPDO_RANGE_TRANSMISSION_TYPE, 2));
    row->myInhibitTime = uint16_t(value(NODEPDO_RANGE_INHIBIT_TIME, 3));
    row->myEventTimer = uint16_t(value(NODEPDO_RANGE_EVENT_TIMER, 5));
    row->mySyncStart = uint8_t(value(NODEPDO_RANGE_SYNC_START, 6));
    row->myStatus = 0;
  };
  auto takesPart = [this](Endpoint e) { return myLinks.NodeInfoOfSlot(uint32_t(e.slot))->myMarkedFlag != 0; };

  // Step 5: which links become rows, and where.
  std::vector<PlannedRow> planned;
  for (const SingleObjectLink& link : singles) {
    if (link.myDestinationIndex < kFirstObjectIndex) continue;
    Endpoint source = find(link.mySourceNodeId, link.mySourceIndex, link.mySourceSubIndex);
    Endpoint destination = find(link.myDestinationNodeId, link.myDestinationIndex, link.myDestinationSubIndex);
    if (source.entry < 0 || destination.entry < 0) continue;
    PlannedRow p;
    fill(&p.row, source, destination, link.myTpdoCommIndex, link.myRpdoCommIndex, link.mySourcePosition,
         link.myDestinationPosition, link.myBitLength);
    p.visible = takesPart(source) && takesPart(destination);
    planned.push_back(p);
  }
  for (const MultiObjectLink* link : myMultiLinks) {
    bool allDummies = true;
    for (const LinkObject& object : link->myDestinationObjects) allDummies &= object.myIndex < kFirstObjectIndex;
    if (allDummies || link->mySourceObjects.Count() == 0) continue;
    const LinkObject& first = link->mySourceObjects[0];
    const LinkObject& firstDestination = link->myDestinationObjects[0];
    Endpoint source = find(first.myNodeId, first.myIndex, first.mySubIndex);
    Endpoint destination = find(firstDestination.myNodeId, firstDestination.myIndex, firstDestination.mySubIndex);
    if (source.entry < 0 || destination.entry < 0) continue;
    PlannedRow p;
    p.multi = link;
    fill(&p.row, source, destination, link->myTpdoCommIndex, link->myRpdoCommIndex, link->mySourcePosition,
         link->myDestinationPosition, link->myBitLength);
    p.visible = takesPart(source) && takesPart(destination);
    planned.push_back(p);
  }
  int32_t visible = 0;
  for (const PlannedRow& p : planned) visible += p.visible ? 1 : 0;
  // Step 7: the arrays with the blank row last.
  if (!myLinks.ResetRows(visible + 1, int32_t(planned.size()) - visible)) return false;
  int32_t v = 0, h = 0;
  for (const PlannedRow& p : planned) {
    PdoLink row = p.row;
    if (p.multi) {
      PdoLinkExtraObjects* extra = myLinks.NewExtraObjects();
      if (!extra) return false;
      for (int32_t i = 1; i < p.multi->mySourceObjects.Count(); ++i) {
        const LinkObject& o = p.multi->mySourceObjects[i];
        Endpoint e = find(o.myNodeId, o.myIndex, o.mySubIndex);
        if (e.entry >= 0 && !extra->mySourceEntries.Append(uint32_t(e.entry))) return false;
      }
      for (int32_t i = 1; i < p.multi->myDestinationObjects.Count(); ++i) {
        const LinkObject& o = p.multi->myDestinationObjects[i];
        Endpoint e = find(o.myNodeId, o.myIndex, o.mySubIndex);
        if (e.entry >= 0 && !extra->myDestinationEntries.Append(uint32_t(e.entry))) return false;
      }
      row.myExtraObjects = extra;
    }
    if (p.visible)
      myLinks.myVisibleRows[v++] = row;
    else
      myLinks.myHiddenRows[h++] = row;
  }
  return true;
}

// --- Generating ---

bool TextMap::RegenerateMapping() {
  if (!myProject) return false;
  // The edit box that Tab, Enter or a click moved on to the next number cell after the edit
  // that made the rows dirty opens there again after the run, with the cell's new text:
  // what is typed next is for it.
  int32_t keepRow = -1, keepColumn = -1;
  if (myList && myList->myEdit && myList->myEdit->myVisible && myList->myDialog &&
      myList->myDialog->myFocusedComponent == myList->myEdit &&
      myEdits.CanEditNumber(myEdits.myEditRow, myEdits.myEditColumn) &&
      DYX_WCompare(myList->myEdit->Text(), myList->myEdit->myCommittedText.Str()) == 0) {
    keepRow = myEdits.myEditRow;
    keepColumn = myEdits.myEditColumn;
  }
  myGenerating = 1;
  myProject->myPdoMappingChangeInProgressFlag = true;
  if (myList) myList->EndEdit();
  uint32_t disabled = myDisabledCobIdValue ? *myDisabledCobIdValue : kDefaultDisabledCobIdValue;
  bool ok;
  {
    PdoMapGenerator generator(myProject, myHost, disabled);
    generator.myCompletesLastStep = myCompletesLastStep != 0;
    ok = generator.Generate(&myLinks);
  }
  myCompletesLastStep = 0;
  ++myGeneratorRuns;
  myGenerating = 0;
  if (ok) {
    // The edit has been dealt with, written or not: a run that could not place every row
    // leaves the project's PDOs as they were, and a flag left set would be saved with the
    // project and cleared by the next run after it is opened again (a change nobody made).
    myProject->myPdoMappingChangeInProgressFlag = false;
    if (myList) myList->ScrollToFirstProblem(myRowAdded != 0);
    if (myList && keepRow >= 0 && myEdits.CanEditNumber(keepRow, keepColumn)) myList->BeginEdit(keepRow, keepColumn);
    if (myList) myList->Invalidate();
    return true;
  }
  // The texts of the table are the system's own, but go in as a line all the same.
  if (myHost) myHost->Log(DYX_GetText("LOC_TEXTMAP_FAILED_TO_GENERATE_MAPPING"));
  myProject->myPdoMappingChangeInProgressFlag = false;
  Rebuild();
  return false;
}

void TextMap::ProcessPendingChanges() {
  if (myDirty) {
    RegenerateMapping();
    myDirty = 0;
  }
  if (!myEdits.myChoiceCommitted) return;
  myEdits.myChoiceCommitted = 0;
  ApplyChoice(myEdits.myChoiceRow, myEdits.myChoiceColumn);
}

void TextMap::TakeFirstTpdoDefaults(PdoLink* row) {
  const NodePdoInfo* source = myLinks.NodeInfoOfSlot(row->SourceSlot());
  const NodePdoInfo* destination = myLinks.NodeInfoOfSlot(row->DestinationSlot());
  if (!source) return;
  const CanOpenDevice* device = source->myDevice;
  const EdsFile* eds = device->myEds;
  uint32_t comm = eds && eds->myTxPdoNumbers.Count() > 0 ? eds->myTxPdoNumbers[0] : 0;
  auto value = [&](uint32_t range, uint32_t sub) {
    if (!comm || source->myTpdoRanges[range].IsEmpty()) return 0u;
    DYX_QuietScope quiet;
    return device->GetDefaultU32(comm, sub);
  };
  row->myTransmissionType = uint8_t(value(NODEPDO_RANGE_TRANSMISSION_TYPE, 2));
  row->myInhibitTime = uint16_t(value(NODEPDO_RANGE_INHIBIT_TIME, 3));
  row->myEventTimer = uint16_t(value(NODEPDO_RANGE_EVENT_TIMER, 5));
  row->mySyncStart = uint8_t(value(NODEPDO_RANGE_SYNC_START, 6));
  row->myBitLength = uint16_t(SourceBitSize(*row));
  // A type the receiver does not take: the largest both ends take, if any.
  if (!destination) return;
  const DYX_RangeSet& accepted = destination->myRpdoRanges[NODEPDO_RANGE_TRANSMISSION_TYPE];
  if (accepted.Contains(row->myTransmissionType)) return;
  DYX_RangeSet both;
  if (!both.SetIntersection(source->myTpdoRanges[NODEPDO_RANGE_TRANSMISSION_TYPE], accepted) || both.IsEmpty()) return;
  row->myTransmissionType = uint8_t(both[both.Count() - 1].hi);
}

void TextMap::ClearLaterEndpoints(PdoLink* row, int32_t column) {
  static const int32_t kOrder[] = {kColSourceNode, kColSourceObject, kColDestinationNode,
                                   kColDestinationObject};
  bool after = false;
  for (int32_t c : kOrder) {
    if (after) row->SetColumnValue(uint32_t(c), kPdoLinkNoEndpoint);
    after |= c == column;
  }
  if (row->HasDestinationNode() || !row->HasSourceObject()) return;
  // Exactly one other node that takes part can receive an object of this size: it is the
  // destination.
  uint32_t bit = SizeBit(SourceBitSize(*row));
  int32_t candidate = -1;
  for (int32_t slot = 0; slot < myLinks.NodeCount(); ++slot) {
    const NodePdoInfo* info = myLinks.myNodeInfos[slot];
    if (uint32_t(slot) == row->SourceSlot() || !info->myMarkedFlag || !info->myMappableObjects) continue;
    if (!(info->myMappableObjects->myRpdoSizeMask & bit)) continue;
    if (candidate >= 0) return;
    candidate = slot;
  }
  if (candidate >= 0) row->SetColumnValue(kColDestinationNode, uint32_t(candidate));
}

void TextMap::ApplyChoice(int32_t rowIndex, int32_t column) {
  PdoLink* row = myEdits.Row(rowIndex);
  if (!row) return;
  if (myProject) myProject->myPdoMappingChangeInProgressFlag = true;
  int32_t last = myLinks.myVisibleRows.Count() - 1;
  // Step 1: a row without a source node goes (the blank row stays).
  if (column == kColSourceNode && !row->HasSourceNode()) {
    if (rowIndex != last && myLinks.DeleteRow(rowIndex)) ++myEdits.myRowCounter;
  } else {
    bool objectColumn = column == kColSourceObject || column == kColDestinationObject;
    // Step 3: an object of the size of the one before keeps the rest of the row as it is.
    bool sameSize = false;
    if (objectColumn && myPreviousEntry >= 0) {
      uint32_t slot = column == kColSourceObject ? row->SourceSlot() : row->DestinationSlot();
      uint32_t entry = column == kColSourceObject ? row->SourceEntry() : row->DestinationEntry();
      const MappableObjectEntry* before = EntryOf(slot, uint32_t(myPreviousEntry));
      const MappableObjectEntry* now = EntryOf(slot, entry);
      sameSize = before && now && before->myBitSize == now->myBitSize;
    }
    if (!sameSize) {
      // Step 2: a new destination object starts from the sender's first TPDO.
      if (column == kColDestinationObject) TakeFirstTpdoDefaults(row);
      // Step 4: anything but the type asks for a new COB-ID and frees the PDOs.
      if (column != kColTransmissionType) {
        row->myCobId = 0;
        row->SetLocks(false, false);
      }
      // Step 5: later endpoints no longer fit.
      if (column <= kColDestinationObject) ClearLaterEndpoints(row, column);
    }
    // Step 6: a completed single-object row is where the next mapping starts.
    if (objectColumn && row->IsComplete() && !row->IsMultiObject()) myLinks.myTemplateRow = *row;
  }
  // Step 7: a blank row always follows.
  last = myLinks.myVisibleRows.Count() - 1;
  if ((last < 0 || myLinks.myVisibleRows[last].HasSourceNode()) && myLinks.AppendBlankRow()) ++myEdits.myRowCounter;
  if (myList) myList->OnRowsChanged();
  MarkDirty();
  myRowAdded = 0;
}

// --- Cell texts ---

void TextMap::ObjectText(uint32_t slot, uint32_t entry, char16_t* buffer, int32_t size) const {
  buffer[0] = 0;
  const MappableObjectEntry* object = EntryOf(slot, entry);
  const CanOpenDevice* device = myLinks.DeviceOfSlot(slot);
  if (!object || !device) return;
  char16_t name[kCellText] = {};
  if (object->myIndex < kFirstNonDummyIndex) {
    const char16_t* type = GetDataTypeName(object->myIndex);
    Loc(name, kCellText, "LOC_PARAMETER_PDO_DUMMY_OBJECT", {type ? type : u""});
  } else {
    DYX_QuietScope quiet;
    if (!device->GetObjectName(object->myIndex, object->mySubIndex, name)) name[0] = 0;
  }
  char16_t index[8], sub[8];
  DYX_FormatWide(index, 8, u"%04X", uint32_t(object->myIndex));
  DYX_FormatWide(sub, 8, u"%02X", uint32_t(object->mySubIndex));
  Loc(buffer, size, "LOC_TEXTMAP_OBJECT_NAME", {name, index, sub});
}

void TextMap::GetCellText(int32_t rowIndex, int32_t column, char16_t* buffer, bool longForm) {
  buffer[0] = 0;
  const PdoLink* row = myEdits.Row(rowIndex);
  if (!row) return;
  bool applies = row->HasColumn(uint32_t(column));
  switch (column) {
    case kColSourceNode:
    case kColDestinationNode: {
      if (!applies) return;
      uint32_t slot = column == kColSourceNode ? row->SourceSlot() : row->DestinationSlot();
      const CanOpenDevice* device = myLinks.DeviceOfSlot(slot);
      if (!device) return;
      char16_t id[16];
      DYX_FormatWide(id, 16, u"%u", device->myNodeId);
      if (myShowParameters && !longForm)
        Loc(buffer, kCellText, "LOC_TEXTMAP_SHORT_NODE_NAME", {id});
      else
        Loc(buffer, kCellText, "LOC_TEXTMAP_NODE_NAME", {device->myName.Text(), id});
      return;
    }
    case kColSourceObject:
    case kColDestinationObject: {
      if (!applies) return;
      bool source = column == kColSourceObject;
      uint32_t slot = source ? row->SourceSlot() : row->DestinationSlot();
      uint32_t count = source ? RowSourceCount(*row) : RowDestinationCount(*row);
      ObjectText(slot, source ? RowSourceAt(*row, 0) : RowDestinationAt(*row, 0), buffer, kCellText);
      for (uint32_t i = 1; i < count; ++i) {
        int32_t used = int32_t(DYX_WLen(buffer));
        // Fewer than 10 characters left: "..." ends the text.
        if (kCellText - used < 10) {
          DYX_WCopy(buffer + used, size_t(kCellText - used), u"...");
          return;
        }
        char16_t part[kCellText];
        ObjectText(slot, source ? RowSourceAt(*row, i) : RowDestinationAt(*row, i), part, kCellText);
        char16_t joined[kCellText];
        if (!DYX_FormatWide(joined, size_t(kCellText - used), longForm ? u"\n%ls" : u" / %ls", part)) {
          DYX_WCopy(buffer + used, size_t(kCellText - used), u"...");
          return;
        }
        DYX_WCopy(buffer + used, size_t(kCellText - used), joined);
      }
      return;
    }
    case kColTransmissionType: {
      const char* key = applies ? TypeKey(row->myTransmissionType) : nullptr;
      if (key) DYX_WCopy(buffer, kCellText, DYX_GetText(key));
      return;
    }
    case kColSyncId:
    case kColSyncStart:
    case kColEventTimer:
    case kColInhibitTime:
      if (applies) DYX_FormatWide(buffer, kCellText, u"%u", row->GetColumnValue(uint32_t(column)));
      return;
    case kColCobId:
      if (!applies || row->myCobId == 0) return;
      // A generated COB-ID is shown once the generator's run has given it to the PDOs (the
      // list draws it greyed); after a run that failed no PDO carries it.
      if (row->HasGeneratedCobId() && !myLinks.myMappingValid) return;
      DYX_FormatWide(buffer, kCellText, u"0x%X", row->CobIdValue());
      return;
    case kColTpdo:
      if (applies && myLinks.myMappingValid && row->HasTpdo()) DYX_FormatWide(buffer, kCellText, u"%u", row->TpdoNumber() + 1);
      return;
    case kColRpdo:
      if (applies && myLinks.myMappingValid && row->HasRpdo()) DYX_FormatWide(buffer, kCellText, u"%u", row->RpdoNumber() + 1);
      return;
    default:
      return;
  }
}

// --- Choice lists ---

bool TextMap::FillEditList(int32_t row, int32_t column, std::vector<TextMapChoice>* items, int32_t* selectedKey) {
  myPreviousEntry = -1;
  items->clear();
  *selectedKey = -1;
  if (!myEdits.CanChoose(row, column)) return false;
  switch (column) {
    case kColSourceNode:
    case kColDestinationNode:
      return FillNodeChoices(row, column, items, selectedKey);
    case kColSourceObject:
    case kColDestinationObject:
      return FillObjectChoices(row, column, items, selectedKey);
    case kColTransmissionType:
      return FillTypeChoices(row, items, selectedKey);
    default:
      return false;
  }
}

bool TextMap::FillNodeChoices(int32_t rowIndex, int32_t column, std::vector<TextMapChoice>* items,
                              int32_t* selectedKey) {
  const PdoLink* row = myEdits.Row(rowIndex);
  bool sourceColumn = column == kColSourceNode;
  uint32_t receiveBit = sourceColumn ? 0 : SizeBit(SourceBitSize(*row));
  for (int32_t slot = 0; slot < myLinks.NodeCount(); ++slot) {
    const NodePdoInfo* info = myLinks.myNodeInfos[slot];
    const MappableObjectTable* table = info->myMappableObjects;
    if (!info->myMarkedFlag || !table) continue;
    if (sourceColumn) {
      // A sender needs some other node that receives an object of a size it sends.
      bool receiver = false;
      for (int32_t other = 0; other < myLinks.NodeCount() && !receiver; ++other) {
        const NodePdoInfo* o = myLinks.myNodeInfos[other];
        receiver = other != slot && o->myMarkedFlag && o->myMappableObjects &&
                   (table->myTpdoSizeMask & o->myMappableObjects->myRpdoSizeMask) != 0;
      }
      if (!receiver) continue;
    } else if (uint32_t(slot) == row->SourceSlot() || !(table->myRpdoSizeMask & receiveBit)) {
      continue;
    }
    char16_t id[16], text[kCellText];
    DYX_FormatWide(id, 16, u"%u", info->myDevice->myNodeId);
    Loc(text, kCellText, "LOC_TEXTMAP_NODE_NAME", {info->myDevice->myName.Text(), id});
    items->push_back({slot, -1, text});
  }
  if (sourceColumn) items->push_back({kNoNodeKey, -1, u""});
  *selectedKey = int32_t(sourceColumn ? row->SourceSlot() : row->DestinationSlot());
  return true;
}

bool TextMap::FillObjectChoices(int32_t rowIndex, int32_t column, std::vector<TextMapChoice>* items,
                                int32_t* selectedKey) {
  const PdoLink* row = myEdits.Row(rowIndex);
  bool sourceColumn = column == kColSourceObject;
  uint32_t slot = sourceColumn ? row->SourceSlot() : row->DestinationSlot();
  const NodePdoInfo* info = myLinks.NodeInfoOfSlot(slot);
  if (!info || !info->myMappableObjects) return false;
  const MappableObjectTable* table = info->myMappableObjects;
  uint32_t bits = SourceBitSize(*row);
  std::vector<uint8_t> used;
  if (!BuildUsedObjectMap(slot, &used, sourceColumn)) return false;
  uint8_t flag = sourceColumn ? MAPPABLE_TRANSMIT : MAPPABLE_RECEIVE;
  for (int32_t entry = 0; entry < table->myEntries.Count(); ++entry) {
    const MappableObjectEntry& object = table->myEntries[entry];
    if (!(object.myAccessFlags & flag)) continue;
    if (!sourceColumn && object.myBitSize != bits) continue;
    char16_t text[kCellText];
    ObjectText(slot, uint32_t(entry), text, kCellText);
    items->push_back({entry, IsObjectUsed(uint32_t(entry), used, slot) ? kUsedObjectColour : -1, text});
  }
  uint32_t current = sourceColumn ? row->SourceEntry() : row->DestinationEntry();
  if (current != kPdoLinkNoEntry) {
    *selectedKey = int32_t(current);
    myPreviousEntry = int32_t(current);
  }
  return true;
}

bool TextMap::FillTypeChoices(int32_t rowIndex, std::vector<TextMapChoice>* items, int32_t* selectedKey) {
  const PdoLink* row = myEdits.Row(rowIndex);
  if (!row->IsComplete()) return false;
  PdoLinkRanges ranges;
  if (!myLinks.GetValidRanges(*row, &ranges, PDOLINK_MASK_TRANSMISSION_TYPE | PDOLINK_MASK_SYNC_TYPES)) return false;
  const DYX_RangeSet& types = ranges.mySets[PDOLINK_RANGE_TRANSMISSION_TYPE];
  if (ConnectListEdits::GetSingleValue(types) != -2) return false;
  for (const TypeText& t : kTypeTexts) {
    bool allowed = t.type == 1 ? !ranges.mySets[PDOLINK_RANGE_SYNC_TYPES].IsEmpty() : types.Contains(t.type);
    if (allowed) items->push_back({int32_t(t.type), -1, DYX_GetText(t.key)});
  }
  uint32_t current = IsSyncCyclicType(row->myTransmissionType) ? 1 : row->myTransmissionType;
  *selectedKey = int32_t(current);
  myPreviousEntry = int32_t(current);
  return true;
}

bool TextMap::BuildUsedObjectMap(uint32_t slot, std::vector<uint8_t>* map, bool sourceSide) const {
  map->clear();
  const NodePdoInfo* info = myLinks.NodeInfoOfSlot(slot);
  if (!info || !info->myMappableObjects) return false;
  const MappableObjectTable* table = info->myMappableObjects;
  if (table->myFirstOffset == 0xFFFFFFFFu || table->myEndOffset <= table->myFirstOffset) return true;
  map->assign(table->myEndOffset - table->myFirstOffset, 0);
  auto mark = [&](uint32_t entry) {
    const MappableObjectEntry* object = EntryOf(slot, entry);
    if (!object || object->myOffset < 0) return;
    uint32_t first = uint32_t(object->myOffset) - table->myFirstOffset;
    uint32_t bytes = (object->myBitSize + 7u) / 8u;
    for (uint32_t i = first; i < first + bytes && i < map->size(); ++i) (*map)[i] = 1;
  };
  auto markRow = [&](const PdoLink& row) {
    if (!row.IsComplete()) return;
    if (sourceSide && row.SourceSlot() == slot)
      for (uint32_t i = 0; i < RowSourceCount(row); ++i) mark(RowSourceAt(row, i));
    if (!sourceSide && row.DestinationSlot() == slot)
      for (uint32_t i = 0; i < RowDestinationCount(row); ++i) mark(RowDestinationAt(row, i));
  };
  for (const PdoLink& row : myLinks.myVisibleRows) markRow(row);
  for (const PdoLink& row : myLinks.myHiddenRows) markRow(row);
  return true;
}

bool TextMap::IsObjectUsed(uint32_t entry, const std::vector<uint8_t>& map, uint32_t slot) const {
  const NodePdoInfo* info = myLinks.NodeInfoOfSlot(slot);
  const MappableObjectEntry* object = EntryOf(slot, entry);
  if (!info || !object || object->myOffset < 0 || map.empty()) return false;
  uint32_t first = uint32_t(object->myOffset) - info->myMappableObjects->myFirstOffset;
  uint32_t bytes = (object->myBitSize + 7u) / 8u;
  for (uint32_t i = first; i < first + bytes && i < map.size(); ++i)
    if (map[i]) return true;
  return false;
}

// --- Edit-box checks ---

bool TextMap::ValidateCobId(int32_t rowIndex, const char16_t* text) {
  if (!text || !text[0]) return true;
  uint32_t value = 0;
  DYX_RangeSet accepted;
  if (ParseNumberText(text, &value) && myEdits.GetAcceptedCobIds(rowIndex, &accepted) && accepted.Contains(value))
    return true;
  return false;
}

// --- Sorting ---

int TextMap::CompareRowEndpoints(const void* a, const void* b, void* userData) {
  const PdoLink& x = RowOf(a);
  const PdoLink& y = RowOf(b);
  bool destinationFirst = reinterpret_cast<intptr_t>(userData) >= 2;
  int c = destinationFirst ? Compare(x.myDestination, y.myDestination) : Compare(x.mySource, y.mySource);
  if (c) return c;
  return destinationFirst ? Compare(x.mySource, y.mySource) : Compare(x.myDestination, y.myDestination);
}

int TextMap::CompareRowCobIds(const void* a, const void* b, void*) {
  const PdoLink& x = RowOf(a);
  const PdoLink& y = RowOf(b);
  if (int c = Compare(x.CobIdValue(), y.CobIdValue())) return c;
  if (int c = Compare(x.DestinationSlot(), y.DestinationSlot())) return c;
  return Compare(x.RpdoPosition(), y.RpdoPosition());
}

int TextMap::CompareRowTpdos(const void* a, const void* b, void*) {
  const PdoLink& x = RowOf(a);
  const PdoLink& y = RowOf(b);
  if (int c = Compare(x.SourceSlot(), y.SourceSlot())) return c;
  if (int c = Compare(x.TpdoNumber(), y.TpdoNumber())) return c;
  if (int c = Compare(x.DestinationSlot(), y.DestinationSlot())) return c;
  return Compare(x.TpdoPosition(), y.TpdoPosition());
}

int TextMap::CompareRowRpdos(const void* a, const void* b, void*) {
  const PdoLink& x = RowOf(a);
  const PdoLink& y = RowOf(b);
  if (int c = Compare(x.DestinationSlot(), y.DestinationSlot())) return c;
  if (int c = Compare(x.RpdoNumber(), y.RpdoNumber())) return c;
  return Compare(x.RpdoPosition(), y.RpdoPosition());
}
