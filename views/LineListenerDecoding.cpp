// LineListenerDecoding: parsing of the module's log entries and the texts of each row. The
// SDO part follows every node's transfer through its states, so that a response is checked
// against the request before it and the time between them is shown.
#include "views/LineListenerDecoding.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"
#include "config/CanOpenConfig.h"
#include "canopen/SdoAbortCode.h"

namespace {

// ---- Parsing ----

constexpr uint8_t kReceivedBit = 0x80;
constexpr uint8_t kRemoteBit = 0x40;
constexpr uint8_t kLengthMask = 0x3F;
constexpr uint32_t kExtendedBit = 0x80000000u;

// ---- Small text helpers (a row is made for every frame, so no printf here) ----

int WriteDecimal(char16_t* out, uint64_t value) {
  char16_t digits[24];
  int n = 0;
  do {
    digits[n++] = char16_t(u'0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
  return n;
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int WriteHex(char16_t* out, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  out[width] = 0;
  return width;
}

}  // namespace

int LineLogWriteDecimal(char16_t* out, int64_t value) {
  if (value >= 0) return WriteDecimal(out, uint64_t(value));
  out[0] = u'-';
  return 1 + WriteDecimal(out + 1, uint64_t(0) - uint64_t(value));
}

int LineLogWriteHex(char16_t* out, uint32_t value, int width) { return WriteHex(out, value, width); }

namespace {

// The entries the log holds, counted by their length fields up to the first that runs past
// the end, so that the records are allocated once.
size_t CountEntries(const uint8_t* bytes, uint32_t count) {
  size_t entries = 0;
  uint32_t at = 0;
  while (count - at >= kLineLogEntryHeader) {
    uint32_t length = bytes[at] & kLengthMask;
    if (count - at - kLineLogEntryHeader < length) break;
    at += kLineLogEntryHeader + length;
    ++entries;
  }
  return entries;
}

}  // namespace

bool ParseLineLog(const uint8_t* bytes, uint32_t count, std::vector<LineLogRecord>* records) {
  records->reserve(records->size() + CountEntries(bytes, count));
  uint64_t time = records->empty() ? 0 : records->back().myTime;
  uint32_t line = uint32_t(records->size());
  uint32_t at = 0;
  while (at < count) {
    if (count - at < kLineLogEntryHeader) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);  // a header cut off by the end of the log
      return false;
    }
    const uint8_t* entry = bytes + at;
    uint32_t length = entry[0] & kLengthMask;
    bool remote = (entry[0] & kRemoteBit) != 0;
    // A data frame carries at most 8 bytes; a remote request's length only says how many it
    // asks for, so up to 63 is accepted there.
    if (length > 8 && !remote) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return false;
    }
    if (count - at - kLineLogEntryHeader < length) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);  // the data run past the end of the log
      return false;
    }
    LineLogRecord record;
    record.myLine = ++line;
    record.myDelta = DYX_ReadLe32(entry + 1);
    time += record.myDelta;
    record.myTime = time;
    uint32_t identifier = DYX_ReadLe32(entry + 5);
    record.myExtended = (identifier & kExtendedBit) != 0;
    record.myIdentifier = identifier & ~kExtendedBit;
    record.myLength = length;
    record.mySent = (entry[0] & kReceivedBit) == 0;
    record.myRemoteRequest = remote;
    // A remote frame has no data field on the bus (CiA 301): whatever the module stored
    // behind it is stepped over and nothing is kept. A data frame keeps its (at most 8) bytes.
    if (!remote) std::memcpy(record.myData, entry + kLineLogEntryHeader, length);
    records->push_back(record);
    at += kLineLogEntryHeader + length;
  }
  return true;
}

const char16_t* FormatDuration(uint64_t microseconds) {
  thread_local char16_t text[16];
  const char16_t* unit;
  uint64_t value;
  if (microseconds < 10000) {
    value = microseconds;
    unit = u"µs";
  } else if (microseconds < 10000000) {
    value = (microseconds + 500) / 1000;
    unit = u"ms";
  } else {
    // Rounded without adding first, so that the largest count cannot wrap to 0.
    value = microseconds / 1000000 + (microseconds % 1000000 >= 500000 ? 1 : 0);
    unit = u"s";
  }
  int n = WriteDecimal(text, value);
  DYX_WCopy(text + n, 16 - n, unit);
  return text;
}

// ---- Content text ----

void LineLogDecoder::Content::Add(const char16_t* text) {
  if (!text || myDiscard) return;
  while (*text && myLength < kLineLogContentCapacity - 1) myText[myLength++] = *text++;
  myText[myLength] = 0;
}

void LineLogDecoder::Content::Add(const char16_t* text, int length) {
  if (myDiscard) return;
  int room = kLineLogContentCapacity - 1 - myLength;
  if (length > room) length = room;
  for (int i = 0; i < length; ++i) myText[myLength + i] = text[i];
  myLength += length;
  myText[myLength] = 0;
}

void LineLogDecoder::Content::AddChar(char16_t c) { Add(&c, 1); }


void LineLogDecoder::Content::AddHex(uint32_t value, int width) {
  char16_t digits[9];
  Add(digits, WriteHex(digits, value, width));
}

namespace {

struct KeyOfText {
  LineLogDecoder::TextId myId;
  const char* myKey;
};
constexpr KeyOfText kTextKeys[] = {
    {LineLogDecoder::kTextTx, "LOC_LINELISTENER_TX"},
    {LineLogDecoder::kTextRx, "LOC_LINELISTENER_RX"},
    {LineLogDecoder::kTextHbBootUp, "LOC_LINELISTENER_HB_STATE_BOOTUP"},
    {LineLogDecoder::kTextHbStopped, "LOC_LINELISTENER_HB_STATE_STOPPED"},
    {LineLogDecoder::kTextHbOperational, "LOC_LINELISTENER_HB_STATE_OPERATIONAL"},
    {LineLogDecoder::kTextHbPreOperational, "LOC_LINELISTENER_HB_STATE_PREOPERATIONAL"},
    {LineLogDecoder::kTextHbInvalid, "LOC_LINELISTENER_HB_STATE_INVALID"},
    {LineLogDecoder::kTextHbIllegalSize, "LOC_LINELISTENER_HB_ILLEGAL_SIZE"},
    {LineLogDecoder::kTextPdoSizeMismatch, "LOC_LINELISTENER_PDO_SIZE_MISMATCH"},
    {LineLogDecoder::kTextPdoCantDisplay, "LOC_LINELISTENER_PDO_CANT_DISPLAY_VALUE"},
    {LineLogDecoder::kTextSdoIllegalSize, "LOC_LINELISTENER_SDO_ILLEGAL_SIZE"},
    {LineLogDecoder::kTextSdoUnknownObject, "LOC_LINELISTENER_SDO_UNKNOWN_OBJECT"},
    {LineLogDecoder::kTextSdoUnknownObjectName, "LOC_LINELISTENER_SDO_UNKNOWN_OBJECT_NAME"},
    {LineLogDecoder::kTextSdoPrevRequestUnknown, "LOC_LINELISTENER_SDO_PREV_REQUEST_UNKNOWN"},
    {LineLogDecoder::kTextSdoNoRequestInProgress, "LOC_LINELISTENER_SDO_NO_REQUEST_IN_PROGRESS"},
    {LineLogDecoder::kTextSdoReqRespMismatch, "LOC_LINELISTENER_SDO_REQ_RESP_MISMATCH"},
    {LineLogDecoder::kTextSdoRespForWrongObject, "LOC_LINELISTENER_SDO_RESP_FOR_WRONG_OBJECT"},
    {LineLogDecoder::kTextSdoBadState, "LOC_LINELISTENER_SDO_BAD_STATE"},
};
static_assert(std::size(kTextKeys) == LineLogDecoder::kTextCount);

struct TemplateSpec {
  const char* myKey;
  int myArguments;
};
constexpr TemplateSpec kTemplates[LineLogDecoder::kTemplateCount] = {
    {"LOC_LINELISTENER_SDO_TRANSFER_1", 1},
    {"LOC_LINELISTENER_SDO_TRANSFER_2", 2},
    {"LOC_LINELISTENER_SDO_PREV_REQUEST", 2},
};
// The unit count a template is formatted into.
constexpr int kTemplateCapacity = 256;

}  // namespace

void LineLogDecoder::LookUpTexts() {
  for (const KeyOfText& k : kTextKeys) {
    myTextCopies[k.myId] = DYX_GetText(k.myKey);
    myTexts[k.myId] = myTextCopies[k.myId].c_str();
  }
  for (int i = 0; i < kTemplateCount; ++i) {
    const DYX_LocEntry* entry =
        DYX_GlobalLocalization ? DYX_GlobalLocalization->FindEntry(kTemplates[i].myKey) : nullptr;
    Template& t = myTemplates[i];
    t.myFound = entry != nullptr;
    t.myText = entry ? entry->myText.Str() : u"";
    t.myPlaceholders.assign(entry ? entry->myPlaceholders : nullptr,
                            entry ? entry->myPlaceholders + entry->myPlaceholderCount : nullptr);
  }
  LookUpSdoStateTexts();
}

void LineLogDecoder::AddTemplate(TemplateId id, const char16_t* const* args, int count, const char16_t* prefix,
                                 Content* out) const {
  const Template& entry = myTemplates[id];
  if (!entry.myFound || entry.myPlaceholders.size() != size_t(count)) return;
  const char16_t* text = entry.myText.c_str();
  int32_t textLength = int32_t(entry.myText.size());
  // The whole text first: what does not fit is not shown at all.
  int32_t total = textLength;
  for (const DYX_LocPlaceholder& ph : entry.myPlaceholders) {
    const char16_t* arg = args[ph.myArgument];
    total += int32_t(DYX_WLen(arg ? arg : u"")) - 2;
  }
  if (total >= kTemplateCapacity) return;
  out->Add(prefix);
  uint32_t done = 0;
  for (const DYX_LocPlaceholder& ph : entry.myPlaceholders) {
    const char16_t* arg = args[ph.myArgument] ? args[ph.myArgument] : u"";
    out->Add(text + done, int(ph.myPosition - done));
    out->Add(arg);
    done = ph.myPosition + 2;
  }
  out->Add(text + done);
}

LineLogDecoder::LineLogDecoder() {
  std::fill(std::begin(myTexts), std::end(myTexts), u"");
  std::fill(std::begin(myStateTexts), std::end(myStateTexts), u"");
}

LineLogDecoder::~LineLogDecoder() { End(); }

void LineLogDecoder::End() {
  DeleteCobIdUsages(&myUses);
  for (SdoTransfer*& transfer : myTransfers) {
    delete transfer;
    transfer = nullptr;
  }
  std::fill(std::begin(myDevices), std::end(myDevices), nullptr);
  myUseTexts.clear();
  myMadeUpTexts.clear();
  myPdoLayouts.clear();
  myNames.clear();
  for (int node = 0; node < 128; ++node) {
    std::vector<uint32_t>().swap(mySdoFrames[node]);
    std::vector<SdoTransfer>().swap(myCheckpoints[node]);
  }
}

void LineLogDecoder::Learn(const LineLogRecord& record, uint32_t index, LineLogRowFacts* facts) {
  char16_t none[1] = {0};
  Content content{none};
  content.myDiscard = true;
  *facts = LineLogRowFacts();
  myLearnIndex = index;
  myLearnFacts = facts;
  if (DecodeContent(record, &content)) facts->myNodeId = uint8_t(content.myNodeId);
  myLearnFacts = nullptr;
}

void LineLogDecoder::ReleaseProject() {
  std::fill(std::begin(myDevices), std::end(myDevices), nullptr);
  for (SdoTransfer*& transfer : myTransfers) {
    delete transfer;
    transfer = nullptr;
  }
}

void LineLogDecoder::FillRowAt(const std::vector<LineLogRecord>& records, uint32_t index,
                               const LineLogRowFacts& facts, LineLogRowTexts* row) {
  myReplayRecords = &records;
  myReplayFacts = &facts;
  FillRow(records[index], row);
  myReplayRecords = nullptr;
  myReplayFacts = nullptr;
}

bool LineLogDecoder::Begin(const CanOpenConfig* project) {
  End();
  LookUpTexts();
  myMadeUpTexts.assign(1920, std::u16string());
  if (!project) return true;
  CobIdUsageList all;
  if (!project->CollectCobIds(kCobIdExcludeNone, &all)) {
    DeleteCobIdUsages(&all);
    return false;
  }
  // Each COB-ID once: of two uses of one identifier the same kind keeps the first, different
  // kinds keep the one that is not an RPDO (the receiver's view adds nothing), two other
  // kinds both stay (the lookup finds the first).
  for (int32_t i = 0; i < all.Count(); ++i) {
    CobIdUsage* use = all[i];
    CobIdUsage* last = myUses.Count() ? myUses[myUses.Count() - 1] : nullptr;
    if (last && last->myCobId == use->myCobId) {
      if (last->myKind == use->myKind || use->myKind == CobIdKindRpdo) {
        delete use;
        continue;
      }
      if (last->myKind == CobIdKindRpdo) {
        myUses[myUses.Count() - 1] = use;
        delete last;
        continue;
      }
    }
    if (!myUses.Append(use)) {
      // Out of memory: the records not yet moved go with the list.
      for (int32_t j = i; j < all.Count(); ++j) delete all[j];
      all.Clear();
      return false;
    }
  }
  all.Clear();
  myUseTexts.assign(size_t(myUses.Count()), std::u16string());
  myPdoLayouts.assign(size_t(myUses.Count()), PdoLayout());
  for (int32_t i = 0; i < project->myNodes.Count(); ++i) {
    CanOpenDevice* device = project->myNodes[i];
    if (device->myNodeId >= 1 && device->myNodeId <= 127 && device->myEds) myDevices[device->myNodeId] = device;
  }
  return true;
}

int32_t LineLogDecoder::FindUse(uint32_t identifier) const {
  int32_t low = 0;
  int32_t high = myUses.Count();
  while (low < high) {
    int32_t mid = (low + high) / 2;
    if (myUses[mid]->myCobId < identifier)
      low = mid + 1;
    else
      high = mid;
  }
  return low < myUses.Count() && myUses[low]->myCobId == identifier ? low : -1;
}

const char16_t* LineLogDecoder::Describe(const CobIdUsage& use, int32_t position) {
  std::u16string* cached = position >= 0 ? &myUseTexts[size_t(position)] : &myMadeUpTexts[use.myCobId];
  if (cached->empty()) {
    char16_t text[256];
    if (!DescribeCobIdUsage(text, 256, &use) || !text[0]) return nullptr;
    *cached = text;
  }
  return cached->c_str();
}

void LineLogDecoder::FillRow(const LineLogRecord& record, LineLogRowTexts* row) {
  WriteDecimal(row->myLine, record.myLine);
  row->myDirection = Text(record.mySent ? kTextTx : kTextRx);
  WriteDecimal(row->myTime, record.myDelta);
  int n = WriteHex(row->myCanId, record.myIdentifier, record.myExtended ? 8 : 3);
  row->myCanId[n++] = u' ';
  row->myCanId[n++] = u'/';
  row->myCanId[n++] = u' ';
  WriteDecimal(row->myCanId + n, record.myIdentifier);
  row->myRemote = record.myRemoteRequest ? u"1" : u"0";
  WriteDecimal(row->myLength, record.myLength);
  uint32_t shown = record.myRemoteRequest ? 0 : std::min<uint32_t>(record.myLength, 8);
  for (uint32_t i = 0; i < shown; ++i) {
    row->myHex[i * 3] = kHexDigits[record.myData[i] >> 4];
    row->myHex[i * 3 + 1] = kHexDigits[record.myData[i] & 0xF];
    row->myHex[i * 3 + 2] = u' ';
    row->myString[i] = record.myData[i] < 32 ? u' ' : char16_t(record.myData[i]);
  }
  row->myHex[shown * 3] = 0;
  row->myString[shown] = 0;

  Content content{row->myContent};
  row->myContent[0] = 0;
  if (!DecodeContent(record, &content)) {
    row->myContent[0] = 0;
    content.myNodeId = kLineLogNotDecoded;
  }
  row->myColour = content.myColour;
  WriteDecimal(row->myNodeId, content.myNodeId);
}

bool LineLogDecoder::DecodeContent(const LineLogRecord& record, Content* out) {
  if (record.myRemoteRequest) return false;
  int32_t position = FindUse(record.myIdentifier);
  const CobIdUsage* use = position >= 0 ? myUses[position] : nullptr;
  CobIdUsage madeUp;
  const char16_t* description;
  if (use) {
    description = Describe(*use, position);
  } else {
    if (record.myExtended || record.myIdentifier >= 1920) return false;
    // The predefined connection set of CiA 301: the function code is identifier / 128.
    static constexpr int32_t kPredefinedKinds[15] = {
        CobIdKindNmt,  CobIdKindEmcy, CobIdKindTime, CobIdKindTpdo, CobIdKindRpdo,
        CobIdKindTpdo, CobIdKindRpdo, CobIdKindTpdo, CobIdKindRpdo, CobIdKindTpdo,
        CobIdKindRpdo, CobIdKindSdoResponse, CobIdKindSdoRequest, -1, CobIdKindErrorControl};
    uint32_t function = record.myIdentifier / 128;
    if (kPredefinedKinds[function] < 0) return false;
    madeUp.myCobId = record.myIdentifier;
    madeUp.myNode = record.myIdentifier & 0x7F;
    madeUp.myKind = uint32_t(kPredefinedKinds[function]);
    if (function == 1 && madeUp.myNode == 0) madeUp.myKind = CobIdKindSync;
    if (madeUp.myKind == CobIdKindTpdo) madeUp.myIndex = 0x1800 + (function - 3) / 2;
    if (madeUp.myKind == CobIdKindRpdo) madeUp.myIndex = 0x1400 + (function - 4) / 2;
    use = &madeUp;
    description = Describe(madeUp, -1);
    out->myColour = kLineLogGrey;
  }
  if (!description) return false;
  out->Add(description);
  if (use != &madeUp && (use->myKind == CobIdKindTpdo || use->myKind == CobIdKindRpdo))
    DecodePdo(record, *use, position, out);
  if (use->myKind == CobIdKindSdoRequest || use->myKind == CobIdKindSdoResponse)
    DecodeSdo(record, use->myNode, use->myKind == CobIdKindSdoRequest, out);
  else if (use->myKind == CobIdKindErrorControl)
    DecodeHeartbeat(record, out);
  out->myNodeId = use->myNode;
  return true;
}

const LineLogDecoder::PdoLayout& LineLogDecoder::PdoLayoutOf(const CobIdUsage& use, int32_t position,
                                                             CanOpenDevice* device) {
  PdoLayout& layout = myPdoLayouts[size_t(position)];
  if (layout.myRead) return layout;
  layout.myRead = true;
  uint32_t mapping = use.myIndex + 0x200;  // 0x1400 -> 0x1600, 0x1800 -> 0x1A00
  uint32_t entries = device->GetValueU32(mapping, 0);
  if (entries > 64) return layout;
  layout.myDecoded = true;
  layout.myEntries.resize(entries);
  uint32_t bits = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    PdoEntry& entry = layout.myEntries[k];
    entry.myMapped = device->GetValueU32(mapping, k + 1);
    bits += entry.myMapped & 0xFF;
    EdsObjectInfo info;
    char16_t name[256] = {};
    uint32_t index = entry.myMapped >> 16;
    uint32_t subIndex = (entry.myMapped >> 8) & 0xFF;
    if (!device->GetObjectInfo(&info, index, int32_t(subIndex), false, name)) continue;
    entry.myKnown = true;
    entry.myDataType = info.myDataType;
    entry.myBitLength = info.myBitLength;
    entry.myName = name;
  }
  layout.myBytes = (bits + 7) / 8;
  return layout;
}

void LineLogDecoder::DecodePdo(const LineLogRecord& record, const CobIdUsage& use, int32_t position, Content* out) {
  CanOpenDevice* device = use.myNode < 128 ? myDevices[use.myNode] : nullptr;
  // Once the project is let go, the layouts the pass read stand for the devices.
  if (!device && !myPdoLayouts[size_t(position)].myRead) return;
  const PdoLayout& layout = PdoLayoutOf(use, position, device);
  if (!layout.myDecoded || out->myDiscard) return;
  if (record.myLength != layout.myBytes) {
    out->Add(u": ");
    out->Add(Text(kTextPdoSizeMismatch));
    out->myColour = kLineLogRed;
    return;
  }
  uint64_t data = DYX_ReadLe64(record.myData);
  bool first = true;
  for (const PdoEntry& entry : layout.myEntries) {
    uint32_t length = entry.myMapped & 0xFF;
    uint64_t value = length >= 64 ? data : data & ((uint64_t(1) << length) - 1);
    data = length >= 64 ? 0 : data >> length;
    if (!entry.myKnown) continue;
    uint32_t index = entry.myMapped >> 16;
    uint32_t subIndex = (entry.myMapped >> 8) & 0xFF;
    uint8_t bytes[8];
    DYX_WriteLe64(bytes, value);
    const char16_t* text = nullptr;
    char16_t valueText[kValueTextCapacity];
    if (entry.myBitLength == length)
      text = FormatValueText(bytes, entry.myDataType, 3, length, index, subIndex, valueText);
    if (!text) text = Text(kTextPdoCantDisplay);
    out->AddChar(first ? u':' : u',');
    out->AddChar(u' ');
    out->Add(entry.myName.c_str());
    out->AddChar(u'=');
    out->Add(text);
    first = false;
  }
}

void LineLogDecoder::DecodeHeartbeat(const LineLogRecord& record, Content* out) {
  if (record.myLength != 1) {
    out->Add(u" ");
    out->Add(Text(kTextHbIllegalSize));
    out->myColour = kLineLogRed;
    return;
  }
  out->Add(u": ");
  switch (record.myData[0] & 0x7F) {  // bit 7 is the node guarding toggle
    case 0: out->Add(Text(kTextHbBootUp)); return;
    case 4: out->Add(Text(kTextHbStopped)); return;
    case 5: out->Add(Text(kTextHbOperational)); return;
    case 127: out->Add(Text(kTextHbPreOperational)); return;
    default:
      out->Add(Text(kTextHbInvalid));
      out->myColour = kLineLogRed;
  }
}
