// LineListenerDecoding: parsing of the module's log entries and the texts of each row. The
// SDO part follows every node's transfer through its states, so that a response is checked
// against the request before it and the time between them is shown.
#include "views/LineListenerDecoding.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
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

bool ParseLineLog(const uint8_t* bytes, uint32_t count, std::vector<LineLogRecord>* records) {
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
  if (!text) return;
  while (*text && myLength < kLineLogContentCapacity - 1) myText[myLength++] = *text++;
  myText[myLength] = 0;
}

void LineLogDecoder::Content::AddKey(const char* key) { Add(DYX_GetText(key)); }

void LineLogDecoder::Content::AddFormat(const char16_t* format, ...) {
  char16_t piece[kLineLogContentCapacity];
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatWideV(piece, kLineLogContentCapacity, format, args);
  va_end(args);
  if (ok) Add(piece);
}

LineLogDecoder::LineLogDecoder() = default;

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
}

bool LineLogDecoder::Begin(const CanOpenConfig* project) {
  End();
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
  row->myDirection = DYX_GetText(record.mySent ? "LOC_LINELISTENER_TX" : "LOC_LINELISTENER_RX");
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
  if (use != &madeUp && (use->myKind == CobIdKindTpdo || use->myKind == CobIdKindRpdo)) DecodePdo(record, *use, out);
  if (use->myKind == CobIdKindSdoRequest || use->myKind == CobIdKindSdoResponse)
    DecodeSdo(record, use->myNode, use->myKind == CobIdKindSdoRequest, out);
  else if (use->myKind == CobIdKindErrorControl)
    DecodeHeartbeat(record, out);
  out->myNodeId = use->myNode;
  return true;
}

void LineLogDecoder::DecodePdo(const LineLogRecord& record, const CobIdUsage& use, Content* out) {
  CanOpenDevice* device = use.myNode < 128 ? myDevices[use.myNode] : nullptr;
  if (!device) return;
  uint32_t mapping = use.myIndex + 0x200;  // 0x1400 -> 0x1600, 0x1800 -> 0x1A00
  uint32_t entries = device->GetValueU32(mapping, 0);
  if (entries > 64) return;
  uint32_t mapped[64];
  uint32_t bits = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    mapped[k] = device->GetValueU32(mapping, k + 1);
    bits += mapped[k] & 0xFF;
  }
  if (record.myLength != (bits + 7) / 8) {
    out->Add(u": ");
    out->AddKey("LOC_LINELISTENER_PDO_SIZE_MISMATCH");
    out->myColour = kLineLogRed;
    return;
  }
  uint64_t data = DYX_ReadLe64(record.myData);
  bool first = true;
  for (uint32_t k = 0; k < entries; ++k) {
    uint32_t length = mapped[k] & 0xFF;
    uint64_t value = length >= 64 ? data : data & ((uint64_t(1) << length) - 1);
    data = length >= 64 ? 0 : data >> length;
    uint32_t index = mapped[k] >> 16;
    uint32_t subIndex = (mapped[k] >> 8) & 0xFF;
    EdsObjectInfo info;
    char16_t name[256] = {};
    if (!device->GetObjectInfo(&info, index, int32_t(subIndex), false, name)) continue;
    uint8_t bytes[8];
    DYX_WriteLe64(bytes, value);
    const char16_t* text = nullptr;
    char16_t valueText[kValueTextCapacity];
    if (info.myBitLength == length)
      text = FormatValueText(bytes, info.myDataType, 3, length, index, subIndex, valueText);
    if (!text) text = DYX_GetText("LOC_LINELISTENER_PDO_CANT_DISPLAY_VALUE");
    out->AddFormat(u"%c %ls=%ls", first ? u':' : u',', name, text);
    first = false;
  }
}

void LineLogDecoder::DecodeHeartbeat(const LineLogRecord& record, Content* out) {
  if (record.myLength != 1) {
    out->Add(u" ");
    out->AddKey("LOC_LINELISTENER_HB_ILLEGAL_SIZE");
    out->myColour = kLineLogRed;
    return;
  }
  out->Add(u": ");
  switch (record.myData[0] & 0x7F) {  // bit 7 is the node guarding toggle
    case 0: out->AddKey("LOC_LINELISTENER_HB_STATE_BOOTUP"); return;
    case 4: out->AddKey("LOC_LINELISTENER_HB_STATE_STOPPED"); return;
    case 5: out->AddKey("LOC_LINELISTENER_HB_STATE_OPERATIONAL"); return;
    case 127: out->AddKey("LOC_LINELISTENER_HB_STATE_PREOPERATIONAL"); return;
    default:
      out->AddKey("LOC_LINELISTENER_HB_STATE_INVALID");
      out->myColour = kLineLogRed;
  }
}
