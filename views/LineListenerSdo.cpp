// LineListenerSdo: the SDO part of the Line Listener's decoding. Each node's transfer is
// followed through the states of CiA 301's expedited, segmented and block transfers: every
// frame gives the state it stands for, the text shown for it and the state awaited next, so
// that a response is checked against its request and the time between them is shown.
#include "views/LineListenerDecoding.h"

#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "config/CanOpenConfig.h"
#include "canopen/SdoAbortCode.h"

namespace {

// What one frame means for its node's transfer.
struct SdoStep {
  int32_t myState = 0;  // the state the frame stands for (1 starts a transfer)
  int32_t myText = 0;   // the text state (0 nothing shown)
  int32_t myNext = 0;   // the state awaited next
};

// A size of -1 (not stated) stays -1 when changed.
void AddSize(int64_t* size, int64_t amount) {
  if (*size != -1) *size += amount;
}

// Bits 0-1 of an initiate frame: 1 the size is in bytes 4-7, 2 not stated, 3 expedited with
// 4 - bits 2-3 data bytes.
void TakeInitiateSize(uint8_t command, const uint8_t* data, LineLogDecoder::SdoTransfer* t) {
  switch (command & 3) {
    case 1: t->myExpectedSize = DYX_ReadLe32(data + 4); break;
    case 2: t->myExpectedSize = -1; break;
    case 3: t->myTransferredSize = t->myExpectedSize = 4 - ((command >> 2) & 3); break;
    default: break;
  }
}

SdoStep DecodeRequest(const uint8_t* data, LineLogDecoder::SdoTransfer* t) {
  uint8_t command = data[0];
  if (t->myExpectedState == 12 && (command & 0x7F) == t->mySequence) {
    t->myLastSegment = (command & 0x80) != 0;
    ++t->mySequence;
    AddSize(&t->myTransferredSize, 7);
    bool blockDone = (command & 0x7F) == t->myBlockSize || t->myLastSegment;
    return {12, 12, blockDone ? 13 : 12};
  }
  if (command >= 0xE0) return {0, 0, 0};
  switch (command >> 5) {
    case 0:  // download segment
      AddSize(&t->myTransferredSize, 7 - ((command >> 1) & 7));
      return {4, 4, 5};
    case 1:  // initiate download
      t->myExpectedSize = t->myTransferredSize = 0;
      TakeInitiateSize(command, data, t);
      return {1, 2, 3};
    case 2:  // initiate upload
      t->myExpectedSize = t->myTransferredSize = 0;
      return {1, 6, 7};
    case 3:  // upload segment
      return {8, 8, 9};
    case 4:  // abort
      return {t->myExpectedState == 1 ? 0 : t->myExpectedState, 23, 1};
    case 5:
      switch (command & 3) {
        case 0:  // block upload initiate
          t->myExpectedSize = t->myTransferredSize = 0;
          return {1, 16, 17};
        case 1: return {21, 21, 22};  // block upload end
        case 2: return {20, 20, 22};  // block upload acknowledge
        default: return {18, 18, 19}; // block upload start
      }
    default:  // 6
      if (command & 1) {  // block download end: bits 2-4 bytes of the last segment unused
        AddSize(&t->myTransferredSize, -int64_t((command >> 2) & 7));
        return {14, 14, 15};
      }
      t->myExpectedSize = (command & 2) ? int64_t(DYX_ReadLe32(data + 4)) : -1;
      t->myTransferredSize = 0;
      return {1, 10, 11};
  }
}

SdoStep DecodeResponse(const uint8_t* data, LineLogDecoder::SdoTransfer* t) {
  uint8_t command = data[0];
  if (t->myExpectedState == 19 && (command & 0x7F) == t->mySequence) {
    ++t->mySequence;
    AddSize(&t->myTransferredSize, 7);
    return {19, 19, (command & 0x80) ? 20 : 19};
  }
  if (command >= 0xE0) return {0, 0, 0};
  switch (command >> 5) {
    case 0:  // upload segment
      AddSize(&t->myTransferredSize, 7 - ((command >> 1) & 7));
      return {9, 9, (command & 1) ? 1 : 8};
    case 1:  // download segment
      return {5, 5, t->myTransferredSize < t->myExpectedSize ? 4 : 1};
    case 2:  // initiate upload
      t->myTransferredSize = 0;
      TakeInitiateSize(command, data, t);
      return {7, 7, (command & 3) == 3 ? 1 : 8};
    case 3:  // initiate download
      return {3, 3, t->myTransferredSize < t->myExpectedSize ? 4 : 1};
    case 4:  // abort
      return {t->myExpectedState == 1 ? 0 : t->myExpectedState, 23, 1};
    case 5:
      switch (command & 3) {
        case 0:  // block download initiate
          t->myBlockSize = data[4];
          t->mySequence = 1;
          return {11, 11, 12};
        case 1: return {15, 15, 1};  // block download end
        case 2: {                     // block acknowledge: byte 1 the last segment received
          uint32_t oldBlockSize = t->myBlockSize;
          if (data[1] != oldBlockSize) AddSize(&t->myTransferredSize, (int64_t(data[1]) - int64_t(oldBlockSize)) * 7);
          t->myBlockSize = data[2];
          t->mySequence = 1;
          return {13, 13, (data[1] == oldBlockSize && t->myLastSegment) ? 14 : 12};
        }
        default: return {0, 0, 0};
      }
    default:  // 6
      if (command & 1) return {22, 22, 0};  // block upload end
      t->mySequence = 1;
      t->myTransferredSize = 0;
      t->myExpectedSize = DYX_ReadLe32(data + 4);
      return {17, 17, 18};
  }
}

// The text states: key, whether the object name (O) and the sizes (S) follow, and the
// object rule: 'N' the frame names a new object, 'M' it must name the transfer's, 0 none.
struct SdoTextState {
  const char* myKey;
  bool myObject;
  bool mySizes;
  char myRule;
};

const SdoTextState* TextState(int32_t text) {
  static constexpr SdoTextState kInitDl{"LOC_LINELISTENER_SDO_STATE_INIT_DL", true, false, 'N'};
  static constexpr SdoTextState kInitDlOf{"LOC_LINELISTENER_SDO_STATE_INIT_DL_OF", true, true, 'M'};
  static constexpr SdoTextState kDling{"LOC_LINELISTENER_SDO_STATE_DLING", true, false, 0};
  static constexpr SdoTextState kDlingSize{"LOC_LINELISTENER_SDO_STATE_DLING", true, true, 0};
  static constexpr SdoTextState kInitUl{"LOC_LINELISTENER_SDO_STATE_INIT_UL_OF", true, false, 'N'};
  static constexpr SdoTextState kInitUlOf{"LOC_LINELISTENER_SDO_STATE_INIT_UL_OF", true, true, 'M'};
  static constexpr SdoTextState kUling{"LOC_LINELISTENER_SDO_STATE_ULING", true, false, 0};
  static constexpr SdoTextState kUlingSize{"LOC_LINELISTENER_SDO_STATE_ULING", true, true, 0};
  static constexpr SdoTextState kEndDl{"LOC_LINELISTENER_SDO_STATE_END_DL", true, false, 0};
  static constexpr SdoTextState kEndDlSize{"LOC_LINELISTENER_SDO_STATE_END_DL", true, true, 0};
  static constexpr SdoTextState kStartUl{"LOC_LINELISTENER_SDO_STATE_START_UL", true, true, 0};
  static constexpr SdoTextState kEndUl{"LOC_LINELISTENER_SDO_STATE_END_UL", true, false, 0};
  static constexpr SdoTextState kEndUlSize{"LOC_LINELISTENER_SDO_STATE_END_UL", true, true, 0};
  static constexpr SdoTextState kAbort{"LOC_LINELISTENER_SDO_ABORT", true, false, 'M'};
  static constexpr const SdoTextState* kTable[24] = {
      nullptr,     nullptr,    &kInitDl, &kInitDlOf, &kDling,     &kDlingSize, &kInitUl,  &kInitUlOf,
      &kUling,     &kUlingSize, &kInitDl, &kInitDlOf, &kDling,    &kDlingSize, &kEndDl,   &kEndDlSize,
      &kInitUl,    &kInitUlOf, &kStartUl, &kUlingSize, &kUlingSize, &kEndUl,    &kEndUlSize, &kAbort};
  return text >= 0 && text < 24 ? kTable[text] : nullptr;
}

// The key of an abort code's text: its row of the abort code map, else the unknown code's.
const char* AbortCodeKey(uint32_t abortCode) {
  int32_t count = 0;
  const SdoAbortCodeRow* rows = SdoAbortCodeRows(&count);
  for (int32_t i = 0; i < count; ++i)
    if (rows[i].myAbortCode == abortCode) return rows[i].myKey;
  return "LOC_ERROR_COP_UNKNOWN_ABORT_CODE";
}

}  // namespace

void LineLogDecoder::LookUpSdoStateTexts() {
  for (int32_t i = 0; i < kSdoTextStates; ++i) {
    const SdoTextState* state = TextState(i);
    myStateTextCopies[i] = state ? DYX_GetText(state->myKey) : u"";
    myStateTexts[i] = myStateTextCopies[i].c_str();
  }
}

const char16_t* LineLogDecoder::NameText(uint32_t nodeId, int32_t object) {
  if (object == kUnknownObject) return Text(kTextSdoUnknownObject);
  if (object < 0) return u"";
  uint32_t key = (nodeId & 0x7F) << 24 | uint32_t(object);
  auto found = myNames.find(key);
  if (found != myNames.end()) return found->second.c_str();
  char16_t name[256];
  ObjectName(nodeId, uint32_t(object) >> 8, uint32_t(object) & 0xFF, name);
  return myNames.emplace(key, name).first->second.c_str();
}

void LineLogDecoder::ObjectName(uint32_t nodeId, uint32_t index, uint32_t subIndex, char16_t* name) {
  // "<name> [%04X,%02X]" into 256 units; a name that leaves no room for the numbers gives
  // an empty text, as a bounded format does.
  char16_t text[256];
  CanOpenDevice* device = nodeId < 128 ? myDevices[nodeId] : nullptr;
  const char16_t* shown = device && device->GetObjectName(index, subIndex, text) && text[0]
                              ? text
                              : Text(kTextSdoUnknownObjectName);
  size_t length = DYX_WLen(shown);
  constexpr size_t kNumbers = 10;  // " [" 4 digits "," 2 digits "]"
  if (length + kNumbers >= 256) {
    name[0] = 0;
    return;
  }
  for (size_t i = 0; i < length; ++i) name[i] = shown[i];
  char16_t* at = name + length;
  *at++ = u' ';
  *at++ = u'[';
  at += LineLogWriteHex(at, index, 4);
  *at++ = u',';
  at += LineLogWriteHex(at, subIndex, 2);
  *at++ = u']';
  *at = 0;
}

void LineLogDecoder::SdoObjectName(const LineLogRecord& record, SdoTransfer* transfer, char rule, bool* wrongObject) {
  int32_t index = DYX_ReadLe16(record.myData + 1);
  int32_t subIndex = record.myData[3];
  if (rule == 'N' || (rule == 'M' && transfer->myExpectedState == 0)) {
    transfer->myIndex = index;
    transfer->mySubIndex = subIndex;
    transfer->myNames[0] = index << 8 | subIndex;
    transfer->myCurrentName = 0;
    return;
  }
  if (rule != 'M') return;
  if (index == transfer->myIndex && subIndex == transfer->mySubIndex) {
    transfer->myCurrentName = 0;
    return;
  }
  *wrongObject = true;
  transfer->myNames[1] = index << 8 | subIndex;
  transfer->myCurrentName = 1;
}

bool LineLogDecoder::ReplayTransfer(uint32_t nodeId, SdoTransfer* t) {
  const std::vector<uint32_t>& frames = mySdoFrames[nodeId];
  const std::vector<SdoTransfer>& checkpoints = myCheckpoints[nodeId];
  const uint32_t step = myReplayFacts->mySdoStep;
  const uint32_t checkpoint = step / kSdoCheckpointEvery;
  if (step >= frames.size() || checkpoint >= checkpoints.size()) return false;
  *t = checkpoints[checkpoint];
  char16_t none[1] = {0};
  Content discard{none};
  discard.myDiscard = true;
  for (uint32_t i = checkpoint * kSdoCheckpointEvery; i < step; ++i) {
    uint32_t index = frames[i] & 0x7FFFFFFFu;
    if (index >= myReplayRecords->size()) return false;
    StepSdo((*myReplayRecords)[index], nodeId, (frames[i] >> 31) != 0, t, &discard);
  }
  return true;
}

void LineLogDecoder::DecodeSdo(const LineLogRecord& record, uint32_t nodeId, bool request, Content* out) {
  if (record.myLength != 8) {
    out->Add(u" ");
    out->Add(Text(kTextSdoIllegalSize));
    out->myColour = kLineLogRed;
    return;
  }
  nodeId &= 0x7F;
  if (myReplayFacts) {
    // A row made after the pass: the transfer as it stood before this frame.
    SdoTransfer replayed;
    if (ReplayTransfer(nodeId, &replayed)) StepSdo(record, nodeId, request, &replayed, out);
    return;
  }
  SdoTransfer*& slot = myTransfers[nodeId];
  if (!slot) slot = new SdoTransfer;
  if (myLearnFacts) {
    // The pass notes the frame among its node's and, now and then, the transfer before it.
    std::vector<uint32_t>& frames = mySdoFrames[nodeId];
    if (frames.size() % kSdoCheckpointEvery == 0) myCheckpoints[nodeId].push_back(*slot);
    myLearnFacts->mySdoStep = uint32_t(frames.size());
    frames.push_back(myLearnIndex | (request ? 0x80000000u : 0u));
  }
  StepSdo(record, nodeId, request, slot, out);
}

void LineLogDecoder::StepSdo(const LineLogRecord& record, uint32_t nodeId, bool request, SdoTransfer* t,
                             Content* out) {
  int32_t expected = t->myExpectedState;  // as it stood before this frame
  SdoStep step = request ? DecodeRequest(record.myData, t) : DecodeResponse(record.myData, t);

  const SdoTextState* text = TextState(step.myText);
  bool wrongObject = false;
  if (text && text->myRule) SdoObjectName(record, t, text->myRule, &wrongObject);
  if (text) {
    out->Add(u": ");
    out->Add(myStateTexts[step.myText]);
    if (text->myObject) {
      out->Add(u" ");
      // Also while learning: the name is read from the project now, for the rows made later.
      out->Add(NameText(nodeId, t->myNames[t->myCurrentName]));
    }
    if (step.myText == 23) {
      uint32_t abortCode = DYX_ReadLe32(record.myData + 4);
      out->Add(u". Abort code: ");
      out->AddHex(abortCode, 8);
      out->Add(u" '");
      out->Add(DYX_GetText(AbortCodeKey(abortCode)));
      out->Add(u"'");
      out->myColour = kLineLogAbortColour;
    }
    if (text->mySizes && t->myTransferredSize > 0) {
      char16_t transferred[24];
      char16_t total[24];
      LineLogWriteDecimal(transferred, t->myTransferredSize);
      if (t->myExpectedSize == -1) {
        const char16_t* args[] = {transferred};
        AddTemplate(kTemplateTransfer1, args, 1, u" ", out);
      } else {
        LineLogWriteDecimal(total, t->myExpectedSize);
        const char16_t* args[] = {transferred, total};
        AddTemplate(kTemplateTransfer2, args, 2, u" ", out);
      }
    }
  }

  // A response (or an abort either way) is checked against the state its request left.
  bool mismatch = false;
  if ((!request || step.myText == 23) && step.myNext != 0) {
    out->Add(u" ");
    if (expected == 0) {
      out->Add(Text(kTextSdoPrevRequestUnknown));
    } else if (expected == 1) {
      out->Add(Text(kTextSdoNoRequestInProgress));
      mismatch = true;
    } else if (expected == step.myState) {
      char16_t line[24];
      LineLogWriteDecimal(line, t->myPreviousLine);
      const char16_t* args[] = {line, FormatDuration(record.myTime - t->myPreviousTime)};
      AddTemplate(kTemplatePrevRequest, args, 2, u"", out);
    } else {
      out->Add(Text(kTextSdoReqRespMismatch));
      mismatch = true;
    }
  }
  if (mismatch) out->myColour = kLineLogRed;
  if (wrongObject && !request) {
    out->Add(u" ");
    out->Add(Text(kTextSdoRespForWrongObject));
    out->myColour = kLineLogRed;
  }
  if (step.myState != 0 && !mismatch && expected != 0 && expected != step.myState) {
    out->Add(u" ");
    out->Add(Text(kTextSdoBadState));
    out->myColour = kLineLogRed;
  }
  if (step.myState == 1) t->myStartLine = record.myLine;
  t->myExpectedState = step.myNext;
  t->myPreviousLine = record.myLine;
  t->myPreviousTime = record.myTime;
}
