// ProjectSummaryContent: the summary's sections, one function per section, driven by
// FillProjectSummary in the page's order.
#include "views/ProjectSummaryContent.h"

#include <initializer_list>

#include "app/PrintDocument.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CobIdUsage.h"
#include "config/ConfigGroup.h"
#include "config/PdoReadBack.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "views/DevicePageObjects.h"
#include "views/NetworkWindow.h"

namespace {

// Titles, labels and values are formatted into buffers of this size: a 255-character object
// name inside a link text must not be cut.
constexpr int32_t kTextSize = 1024;
// Below this index a mapped destination is a dummy: its "index" is a data type code.
constexpr uint32_t kFirstNonDummyIndex = 0x260;

// The key's text with the arguments in place of %1.., into buffer. A missing key gives an
// empty text; a text whose placeholders do not match is used as it stands.
const char16_t* Loc(char16_t* buffer, const char* key, std::initializer_list<const char16_t*> args = {}) {
  // Cleared before the arguments are read, so buffer must not be one of args as well; callers put
  // argument texts into the small buffers of Texts.
  buffer[0] = 0;
  if (!DYX_GlobalLocalization) return buffer;
  if (args.size() == 0) {
    // A text without arguments is copied as it is and does not go through the placeholder
    // formatting.
    DYX_WCopy(buffer, kTextSize, DYX_GetText(key));
    return buffer;
  }
  // A failed format leaves what it could (the raw text, or the pieces that fitted).
  DYX_GlobalLocalization->FormatText(key, args.begin(), int32_t(args.size()), buffer, kTextSize);
  // Returning the buffer lets a call stand directly as an argument of AddRow or AddSection.
  return buffer;
}

// Formats one number into a buffer of at least 32 units, the size passed on whatever the buffer's
// real length is. A failed format gives an empty text, so the row is still printed.
const char16_t* Number(char16_t* buffer, const char16_t* format, uint32_t value) {
  if (!DYX_FormatWide(buffer, 32, format, value)) buffer[0] = 0;
  return buffer;
}

// One text buffer per use, so that a label and its value never share one.
struct Texts {
  char16_t label[kTextSize];
  char16_t value[kTextSize];
  // The three small buffers hold numbers that become arguments of one label or value. Numbers used
  // in the same text need different buffers, since arguments are passed as pointers and read when
  // the text is formatted.
  char16_t a[32];
  char16_t b[32];
  char16_t c[32];
};

// The node of an id without a recorded error (a link may name a node that has gone).
const CanOpenDevice* FindNode(const CanOpenConfig* project, uint32_t nodeId) {
  // A negative slot means that no node has this id; callers have to be ready for null.
  int32_t slot = project->FindNodeSlot(nodeId);
  return slot < 0 ? nullptr : project->myNodes[slot];
}

// Turns the result into a plain success flag. The section functions return false at the first row
// that fails, and FillProjectSummary then gives up the summary.
bool AddRow(PrintSection* section, const char16_t* label, const char16_t* value) {
  return PrintSection::AddRow(label, value, section) != nullptr;
}

// Prints a yes or no row for one bit.
bool AddFlagRow(PrintSection* section, const char* key, bool on) {
  Texts t;
  return AddRow(section, Loc(t.label, key), Loc(t.value, on ? "LOC_PRINT_YES" : "LOC_PRINT_NO"));
}

// --- Section 1: the nodes by group ---

bool AddNetworkNodes(PrintDocument* document, const CanOpenConfig* project) {
  Texts t;
  PrintSection* section = PrintDocument::AddSection(Loc(t.label, "LOC_PRINT_TITLE_NETWORK_NODES"), document);
  if (!section) return false;
  // The outer loop sets the order of the groups and the inner one picks out each group's nodes in
  // project order. A group without nodes still gets its caption row.
  for (const ConfigGroup* group : project->myGroups) {
    if (!AddRow(section, group->myName.Text(), u"")) return false;
    for (const CanOpenDevice* device : project->myNodes) {
      if (device->myGroup != group) continue;
      Loc(t.label, "LOC_PRINT_NETWORK_NODES_NAME", {Number(t.a, u"%d", device->myNodeId), device->myName.Text()});
      // A node without a description keeps its row with an empty value.
      t.value[0] = 0;
      if (device->myEds)
        Loc(t.value, "LOC_PRINT_NETWORK_NODES_DEVICE",
            {device->myEds->myProductName.Str(), device->myEds->myCompressedText.myBaseName.Str()});
      if (!AddRow(section, t.label, t.value)) return false;
    }
  }
  return true;
}

// --- Section 2: the PDO links ---

// "node: name (index sub)" of one object; the name is the node's override, else the
// description's, else empty; a dummy destination is named by its data type.
const char16_t* LinkObjectText(char16_t* buffer, const CanOpenDevice* nameSource, uint32_t nodeId, uint32_t index,
                               uint32_t subIndex, const char16_t* indexFormat, bool dummyAllowed) {
  char16_t name[kTextSize] = {};
  char16_t id[32], indexText[32], subText[32];
  // Applies to destinations alone: an index such as 0x0005 is a data type code, which no node
  // could resolve to an object name.
  if (dummyAllowed && index < kFirstNonDummyIndex) {
    const char16_t* typeName = GetDataTypeName(index);
    Loc(name, "LOC_PARAMETER_PDO_DUMMY_OBJECT", {typeName ? typeName : u""});
  } else if (!nameSource || !nameSource->GetObjectName(index, subIndex, name)) {
    // Also reached for a node that has gone, so the link keeps its row with id, index and
    // sub-index and an empty name.
    name[0] = 0;
  }
  return Loc(buffer, "LOC_PRINT_LINK_OBJECT",
             {Number(id, u"%d", nodeId), name, Number(indexText, indexFormat, index), Number(subText, u"%02X", subIndex)});
}

// Prints one row per link, source as the label and destination as the value. A missing node is
// passed on as null, which LinkObjectText accepts. Dummies are not looked for here, unlike in the
// multi-object links.
bool AddSingleLinks(PrintSection* section, const CanOpenConfig* project, const SingleObjectLinkList& singles) {
  Texts t;
  for (const SingleObjectLink& link : singles) {
    const CanOpenDevice* source = FindNode(project, link.mySourceNodeId);
    const CanOpenDevice* destination = FindNode(project, link.myDestinationNodeId);
    LinkObjectText(t.label, source, link.mySourceNodeId, link.mySourceIndex, link.mySourceSubIndex, u"%X", false);
    LinkObjectText(t.value, destination, link.myDestinationNodeId, link.myDestinationIndex,
                   link.myDestinationSubIndex, u"%X", false);
    if (!AddRow(section, t.label, t.value)) return false;
  }
  return true;
}

// Joins the texts of one side of a multi-object link; every name comes from the side's
// first node.
bool JoinLinkObjects(DYX_String* out, const CanOpenConfig* project, const DYX_GrowingArray<LinkObject, 8>& objects,
                     bool destinationSide) {
  // Returning here also protects the access to objects[0] below.
  if (objects.Count() == 0) return out->Assign(u"");
  const CanOpenDevice* nameSource = FindNode(project, objects[0].myNodeId);
  std::u16string joined;
  char16_t text[kTextSize];
  for (int32_t i = 0; i < objects.Count(); ++i) {
    const LinkObject& object = objects[i];
    // Two source objects give "A / B" on one line. On the destination side a line break follows
    // each object, so the separator starts the next line.
    if (i > 0) joined += u" / ";
    joined += LinkObjectText(text, nameSource, object.myNodeId, object.myIndex, object.mySubIndex, u"%04X",
                             destinationSide);
    if (destinationSide) joined += u"\n";
  }
  return out->Assign(joined.c_str());
}

// Prints one row per link, with the joined sources as label and the joined destinations as value.
// The chain stops at the first failure, so no half-filled row is added.
bool AddMultiLinks(PrintSection* section, const CanOpenConfig* project, const MultiObjectLinkList& multis) {
  for (const MultiObjectLink* link : multis) {
    DYX_String label, value;
    if (!JoinLinkObjects(&label, project, link->mySourceObjects, false) ||
        !JoinLinkObjects(&value, project, link->myDestinationObjects, true) ||
        !AddRow(section, label.Str(), value.Str()))
      return false;
  }
  return true;
}

bool AddPdoLinks(PrintDocument* document, const CanOpenConfig* project) {
  Texts t;
  PrintSection* section = PrintDocument::AddSection(Loc(t.label, "LOC_PRINT_TITLE_PDO_LINK_LIST"), document);
  if (!section) return false;
  ConfiguredPdoGroupList groups;
  SingleObjectLinkList singles;
  MultiObjectLinkList multis;
  // The steps depend on each other: collecting fills the groups, matching turns them into the two
  // link lists, and the lists become rows. The result is held in ok and not returned at once,
  // because both lists have to be freed on failure too.
  bool ok = CollectConfiguredPdos(&groups, project) && MatchConfiguredPdos(&groups, &singles, &multis) &&
            AddSingleLinks(section, project, singles) && AddMultiLinks(section, project, multis);
  FreeConfiguredPdos(&groups);
  FreeMultiObjectLinks(&multis);
  return ok;
}

// --- Section 3: the COB-IDs in use ---

bool AddCobIds(PrintDocument* document, const CanOpenConfig* project) {
  Texts t;
  PrintSection* section = PrintDocument::AddSection(Loc(t.label, "LOC_PRINT_TITLE_COPID_USED"), document);
  if (!section) return false;
  CobIdUsageList usages;
  // The usages are released by DeleteCobIdUsages at the end. The loop therefore ends through ok
  // when a row fails, as a return inside it would skip the release.
  bool ok = project->CollectCobIds(kCobIdExcludeNone, &usages);
  for (int32_t i = 0; ok && i < usages.Count(); ++i) {
    // A use without a text keeps its row with an empty value.
    if (!DescribeCobIdUsage(t.value, kTextSize, usages[i])) t.value[0] = 0;
    ok = AddRow(section, Number(t.label, u"0x%X", usages[i]->myCobId), t.value);
  }
  DeleteCobIdUsages(&usages);
  return ok;
}

// --- Section 4: a node's communication parameters ---

bool AddGuarding(PrintSection* section, const CanOpenDevice* device) {
  Texts t;
  uint32_t guardTime = device->GetValueU32(0x100C, 0);
  uint32_t lifeFactor = device->GetValueU32(0x100D, 0);
  // Guarding needs both values, so with either at 0 there is nothing to print. That is a success:
  // returning false would abort the whole summary.
  if (guardTime == 0 || lifeFactor == 0) return true;
  // The guarding identifier is 0x700 plus the node id, 0x705 for node 5.
  return AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_GUARD_ID"), Number(t.value, u"0x%X", 0x700 + device->myNodeId)) &&
         AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_GUARD_TIME"), Number(t.value, u"%d", guardTime)) &&
         AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_LIFE_TIME_FACTOR"), Number(t.value, u"%d", lifeFactor));
}

// The sub-entries of a structured object, sub-index 0 included; 0 when absent.
uint32_t SubEntryCount(const CanOpenDevice* device, uint32_t index) {
  EdsObjectInfo info;
  DYX_QuietScope quiet;
  // Sub-index -1 asks for the object itself, whose description carries the number of its
  // sub-entries. The look-up is quiet because an absent object is an expected answer here.
  if (!device->GetObjectInfo(&info, index, -1, false, nullptr)) return 0;
  return info.mySubNumber;
}

// Prints the guarding a manager applies to its nodes, taken from the entries of 0x1F81, where the
// sub-index is the node id. Other devices, and managers without the object, add no rows.
bool AddManagerGuarding(PrintSection* section, const CanOpenDevice* device) {
  if (!device->IsManager() || !device->HasObject(0x1F81, 0)) return true;
  Texts t;
  uint32_t count = SubEntryCount(device, 0x1F81);
  // The count includes sub-index 0, so a count of 128 makes 127 the last entry read.
  for (uint32_t k = 1; k + 1 <= count && k < 256; ++k) {
    uint32_t w = device->GetValueU32(0x1F81, k);
    uint32_t retry = (w >> 8) & 0xFF;
    // The guard time is in bits 16 to 31 and the retry factor in bits 8 to 15; a word up to 0xFFFF
    // has no guard time. 0x00640305 gives a time of 100 and a factor of 3, while 0x00640005 is
    // skipped.
    if (w <= 0xFFFF || retry == 0) continue;
    Number(t.a, u"%d", k);
    if (!AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_MASTER_GUARD_TIME", {t.a}), Number(t.value, u"%d", w >> 16)) ||
        !AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_MASTER_LIFE_TIME_FACTOR", {t.a}), Number(t.value, u"%d", retry)))
      return false;
  }
  return true;
}

bool AddHeartbeat(PrintSection* section, const CanOpenDevice* device) {
  Texts t;
  uint32_t producerTime = device->GetValueU32(0x1017, 0);
  // A producer time of 0 means that no heartbeat is sent, so both producer rows are left out; the
  // consumer entries are printed regardless.
  if (producerTime != 0 &&
      (!AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_HEARTBEAT_PRODUCER_ID"),
               Number(t.value, u"0x%X", 0x700 + device->myNodeId)) ||
       !AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_HEARTBEAT_PRODUCER_TIME"), Number(t.value, u"%d", producerTime))))
    return false;
  uint32_t consumers = device->GetValueU32(0x1016, 0);
  // Sub-index 0 is one byte: at most 255 consumer entries.
  for (uint32_t k = 1; k <= consumers && k <= 255; ++k) {
    uint32_t v = device->GetValueU32(0x1016, k);
    // Unused entries are skipped but still counted, so the label keeps the real sub-index.
    if (v == 0) continue;
    Number(t.a, u"%d", k);
    // An entry has the node id in its upper half and the time in its lower one: 0x000503E8 is node
    // 5 with a time of 1000.
    if (!AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_HEARTBEAT_CONSUMER_ID_NODE", {t.a}),
                Number(t.value, u"0x%X", v >> 16)) ||
        !AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_HEARTBEAT_CONSUMER_TIME_NODE", {t.a}),
                Number(t.value, u"%d", v & 0xFFFF)))
      return false;
  }
  return true;
}

// Each of the three SYNC objects is optional and is tested on its own, so a device with just the
// COB-ID entry gets the first two rows.
bool AddSync(PrintSection* section, const CanOpenDevice* device) {
  Texts t;
  if (device->HasObject(0x1005, 0)) {
    uint32_t value = device->GetValueU32(0x1005, 0);
    // Bit 29 marks a 29-bit identifier; bit 30 makes the node the SYNC producer.
    uint32_t identifier = (value & 0x20000000u) ? value & 0x1FFFFFFFu : value & 0x7FFu;
    // The flags are separate from the printed identifier: 0x40000080 gives an enabled producer and
    // 0x80.
    const char* state = (value & 0x40000000u) ? "LOC_PARAMETER_SYNC_ENABLED" : "LOC_PARAMETER_SYNC_DISABLED";
    if (!AddRow(section, Loc(t.label, "LOC_PARAMETER_SYNC_PRODUCER"), Loc(t.value, state)) ||
        !AddRow(section, Loc(t.label, "LOC_PARAMETER_SYNC_COB_ID"), Number(t.value, u"0x%X", identifier)))
      return false;
  }
  if (device->HasObject(0x1006, 0) &&
      !AddRow(section, Loc(t.label, "LOC_PARAMETER_SYNC_CYCLE_PERIOD"),
              Number(t.value, u"%d", device->GetValueU32(0x1006, 0))))
    return false;
  if (device->HasObject(0x1007, 0) &&
      !AddRow(section, Loc(t.label, "LOC_PARAMETER_SYNC_WINDOW_LENGTH"),
              Number(t.value, u"%d", device->GetValueU32(0x1007, 0))))
    return false;
  return true;
}

// The bits of a manager's 0x1F81 entry for one node.
struct SlaveFlag {
  const char* key;
  uint32_t bit;
};
// The table's order is the order of the rows. Bits 1 and 6 have no row.
constexpr SlaveFlag kSlaveFlags[] = {
    {"LOC_PARAMETER_NODE_IS_NMT_SLAVE", 0},    {"LOC_PARAMETER_NODE_SHALL_BE_BOOTED", 2},
    {"LOC_PARAMETER_NODE_IS_MANDATORY", 3},    {"LOC_PARAMETER_NODE_SHALL_BE_RESET", 4},
    {"LOC_PARAMETER_CHECK_SW_VERSION", 5},     {"LOC_PARAMETER_RESTORE_FACTORY_DEFAULT", 7},
};

// Prints the manager's own start-up flags from 0x1F80, then a block of flags for each node of the
// project from 0x1F81. The two objects are tested separately, as a manager may have one without
// the other.
bool AddManagerSettings(PrintSection* section, const CanOpenDevice* device, const CanOpenConfig* project) {
  if (!device->IsManager()) return true;
  Texts t;
  if (device->HasObject(0x1F80, 0)) {
    uint32_t startup = device->GetValueU32(0x1F80, 0);
    // A row with an empty value serves as the caption of the flags that follow.
    if (!AddRow(section, Loc(t.label, "LOC_PARAMETER_CATEGORY_MANAGER_SETTINGS"), u"")) return false;
    for (uint32_t bit = 0; bit < 7; ++bit)
      // The page's labels for bits 0 to 6 follow its download box.
      if (!AddFlagRow(section, kNmtStartupLabels[bit + 1], (startup >> bit) & 1)) return false;
  }
  if (!device->HasObject(0x1F81, 0)) return true;
  for (const CanOpenDevice* node : project->myNodes) {
    // The node id is the sub-index. The loop goes by the project's nodes, so entries for ids
    // without a node in the project are not printed.
    uint32_t w = device->GetValueU32(0x1F81, node->myNodeId);
    if (!AddRow(section, Loc(t.label, "LOC_PRINT_PARAM_SLAVE_SETTINGS", {Number(t.a, u"%d", node->myNodeId)}), u""))
      return false;
    for (const SlaveFlag& flag : kSlaveFlags)
      if (!AddFlagRow(section, flag.key, (w >> flag.bit) & 1)) return false;
  }
  return true;
}

// Adds the section and fills it in the printed order. The chain stops at the first part that
// fails; a part with nothing to show reports success, so it does not hold back the ones after it.
bool AddNodeParameters(PrintDocument* document, const CanOpenDevice* device, const CanOpenConfig* project) {
  Texts t;
  PrintSection* section = PrintDocument::AddSection(
      Loc(t.label, "LOC_PRINT_TITLE_NODE_PARAMETERS", {Number(t.a, u"%d", device->myNodeId)}), document);
  return section && AddGuarding(section, device) && AddManagerGuarding(section, device) &&
         AddHeartbeat(section, device) && AddSync(section, device) && AddManagerSettings(section, device, project);
}

// --- Section 5: a node's valid PDOs ---

const char* TransmissionTypeKey(uint32_t type) {
  if (type == 0) return "LOC_TRANSMISSION_TYPE_ACYCLIC";
  // Types 241 to 251 are not told apart here; they are printed as cyclic with their number.
  if (type <= 251) return "LOC_PRINT_TRANSMISSION_TYPE_CYCLIC";
  if (type == 252) return "LOC_TRANSMISSION_TYPE_RTR_SYNC";
  if (type == 253) return "LOC_TRANSMISSION_TYPE_RTR_ASYNC";
  if (type == 254) return "LOC_TRANSMISSION_TYPE_ASYNC_MANUFACT";
  return "LOC_TRANSMISSION_TYPE_ASYNC_DEVICE_PROFILE";
}

// A row whose value text is empty is left out.
bool AddValueRow(PrintSection* section, const char* key, const char16_t* value) {
  // An absent value counts as success, so an optional entry such as the inhibit time can be
  // missing without ending the summary.
  if (!value || !value[0]) return true;
  char16_t label[kTextSize];
  return AddRow(section, Loc(label, key), value);
}

// Prints the mapped objects of one PDO. Skipped entries do not shift the numbering, as the label
// shows the sub-index.
bool AddPdoMapping(PrintSection* section, const CanOpenDevice* device, uint32_t mapping) {
  Texts t;
  uint32_t count = device->GetValueU32(mapping, 0);
  for (uint32_t k = 1; k <= count && k <= 255; ++k) {
    uint32_t e = device->GetValueU32(mapping, k);
    char16_t name[kTextSize];
    if (e == 0) continue;
    {
      DYX_QuietScope quiet;  // an entry naming no object of the node has no row
      if (!device->GetObjectName(e >> 16, (e >> 8) & 0xFF, name)) continue;
    }
    Loc(t.label, "LOC_PRINT_PARAM_MAPPED_OBJECT", {Number(t.a, u"%d", k)});
    // The value is taken apart into index and sub-index; the bit length in the low byte is not
    // printed. 0x60410010 gives the object's name, 6041 and 00.
    Loc(t.value, "LOC_PRINT_PARAM_MAPPED_OBJECT_VALUE",
        {name, Number(t.b, u"%X", e >> 16), Number(t.c, u"%02X", (e >> 8) & 0xFF)});
    if (!AddRow(section, t.label, t.value)) return false;
  }
  return true;
}

bool AddPdoSection(PrintDocument* document, const CanOpenDevice* device, uint32_t comm) {
  // Bit 31 of the COB-ID entry: the PDO is not valid.
  if (device->GetValueU32(comm, 1) & 0x80000000u) return true;
  // The upper bound needs no test, since AddPdoSections passes indexes of the two communication
  // ranges alone.
  bool transmit = comm >= 0x1800;
  Texts t;
  Number(t.a, u"%d", device->myNodeId);
  // Numbers count from 1 in each direction: 0x1400 and 0x1800 are both number 1.
  Number(t.b, u"%d", transmit ? comm - 0x17FF : comm - 0x13FF);
  PrintSection* section = PrintDocument::AddSection(
      Loc(t.label, transmit ? "LOC_PRINT_TITLE_TRANSMIT_PDO" : "LOC_PRINT_TITLE_RECEIVE_PDO", {t.a, t.b}), document);
  if (!section) return false;
  if (!AddValueRow(section, "LOC_PRINT_PARAM_COBID",
                   device->GetValueText(comm, 1, DATATYPE_UNSIGNED32, VALUE_DISPLAY_HEXADECIMAL, t.value)))
    return false;
  uint32_t type = device->GetValueU32(comm, 2);
  // The text for types 1 to 251 has a placeholder for the number; the other texts are fetched
  // without arguments.
  if (!AddValueRow(section, "LOC_PRINT_PARAM_TRANSMISSION_TYPE",
                   type >= 1 && type <= 251 ? Loc(t.value, TransmissionTypeKey(type), {Number(t.c, u"%d", type)})
                                            : Loc(t.value, TransmissionTypeKey(type))))
    return false;
  // Inhibit and event time are printed for sending PDOs only.
  if (transmit &&
      (!AddValueRow(section, "LOC_PRINT_PARAM_INHIBIT_TIME",
                    device->GetValueText(comm, 3, DATATYPE_UNSIGNED16, VALUE_DISPLAY_DECIMAL, t.value)) ||
       !AddValueRow(section, "LOC_PRINT_PARAM_EVENT_TIME",
                    device->GetValueText(comm, 5, DATATYPE_UNSIGNED16, VALUE_DISPLAY_DECIMAL, t.value))))
    return false;
  // Mapping objects lie 0x200 above their communication objects, 0x1600 for 0x1400.
  return AddPdoMapping(section, device, comm + 0x200);
}

bool AddPdoSections(PrintDocument* document, const CanOpenDevice* device) {
  // Needs a device with a description; FillProjectSummary skips the others before calling.
  const EdsFile* eds = device->myEds;
  struct Range {
    uint32_t first, last;
  };
  // One pass over the objects per range puts the receiving PDOs before the sending ones, whatever
  // order the description has them in.
  for (Range range : {Range{0x1400, 0x15FF}, Range{0x1800, 0x19FF}}) {
    for (uint32_t i = 0; i < eds->ObjectCount(); ++i) {
      uint32_t index = eds->ObjectIndexAt(i);
      if (index < range.first || index > range.last) continue;
      if (!AddPdoSection(document, device, index)) return false;
    }
  }
  return true;
}

// --- Section 6: every object of a node ---

// The node's value in automatic form; empty for a DOMAIN entry or without a value.
const char16_t* ObjectValueText(char16_t* buffer, const CanOpenDevice* device, const EdsObjectInfo& info) {
  buffer[0] = 0;
  // A DOMAIN entry is left out before the value is asked for, so its cell stays empty.
  if (info.myDataType == DATATYPE_DOMAIN) return buffer;
  DYX_QuietScope quiet;  // an object without a value shows an empty cell
  return device->GetValueText(info.myIndex, info.mySubIndex, info.myDataType, VALUE_DISPLAY_AUTOMATIC, buffer);
}

bool AddObjectRows(PrintSection* section, const CanOpenDevice* device, uint32_t index) {
  Texts t;
  char16_t name[kTextSize] = {};
  EdsObjectInfo info;
  {
    DYX_QuietScope quiet;
    // An object the device gives no information on is passed over without ending the section.
    if (!device->GetObjectInfo(&info, index, -1, false, name)) return true;
  }
  // The index text in t.a is used again by the sub-entry rows below and must not be overwritten in
  // between.
  Number(t.a, u"%X", index);
  Loc(t.label, "LOC_PRINT_ALL_OBJECTS_OBJECT", {t.a, name});
  // An object without sub-entries takes one row with its value. A structured one gets a caption
  // row here and a row for each sub-entry after it.
  if (info.myValueKind != VALUE_KIND_STRUCTURED) return AddRow(section, t.label, ObjectValueText(t.value, device, info));
  if (!AddRow(section, t.label, u"")) return false;
  for (uint32_t position = 0; position < info.mySubNumber; ++position) {
    EdsObjectInfo sub;
    {
      DYX_QuietScope quiet;
      // The argument true makes the number a position among the sub-entries, not a sub-index. With
      // the sub-indexes 0, 1 and 5 the loop runs over positions 0 to 2, and the third row shows 05
      // from the returned description.
      if (!device->GetObjectInfo(&sub, index, int32_t(position), true, name)) continue;
    }
    Loc(t.label, "LOC_PRINT_ALL_OBJECTS_OBJECT_SUB", {t.a, Number(t.b, u"%02X", sub.mySubIndex), name});
    if (!AddRow(section, t.label, ObjectValueText(t.value, device, sub))) return false;
  }
  return true;
}

// Lists the objects in the order of the node's description, which therefore has to be present.
bool AddAllObjects(PrintDocument* document, const CanOpenDevice* device) {
  Texts t;
  PrintSection* section = PrintDocument::AddSection(
      Loc(t.label, "LOC_PRINT_TITLE_ALL_OBJECTS", {Number(t.a, u"%d", device->myNodeId)}), document);
  if (!section) return false;
  for (uint32_t i = 0; i < device->myEds->ObjectCount(); ++i)
    if (!AddObjectRows(section, device, device->myEds->ObjectIndexAt(i))) return false;
  return true;
}

}  // namespace

// Builds the summary in the printed order: project-wide sections first, then the sections of one
// node after another. A false result can leave a partly filled document behind, as sections
// already added are not taken back.
bool FillProjectSummary(PrintDocument* document, const CanOpenConfig* project, bool printAllObjects,
                        const char16_t* projectName) {
  if (!document->myApplicationName.Assign(kSummaryApplicationName) ||
      !document->myHeading.Assign(projectName ? projectName : ShownProjectName(project, nullptr).c_str()))
    return false;
  if (!AddNetworkNodes(document, project) || !AddPdoLinks(document, project) || !AddCobIds(document, project))
    return false;
  for (const CanOpenDevice* device : project->myNodes) {
    // Without a description there are no objects to go through. The node still appears in the list
    // of network nodes.
    if (!device->myEds) continue;
    if (!AddNodeParameters(document, device, project) || !AddPdoSections(document, device)) return false;
    // The full object list is optional and comes after the same node's parameters and PDOs.
    if (printAllObjects && !AddAllObjects(document, device)) return false;
  }
  return true;
}
