// LineListenerDecoding: the recorded CAN traffic of the manager module turned into frame
// records, and each record into the texts of one Line Listener row, explained against the
// project (COB-ID uses, PDO values, heartbeat states, the course of SDO transfers). No
// widgets here: the Line Listener view copies the texts into its list.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/CobIdUsage.h"
#include "core/DYX_Localization.h"

class CanOpenConfig;
class CanOpenDevice;

// One recorded frame.
struct LineLogRecord {
  uint32_t myLine = 0;          // 1 for the first frame
  uint32_t myDelta = 0;         // microseconds since the previous frame, as recorded
  uint64_t myTime = 0;          // microseconds since the start of the log
  uint32_t myIdentifier = 0;    // without the 29-bit flag
  uint8_t myData[8] = {};       // a remote request keeps none (its frame has no data field)
  uint32_t myLength = 0;        // the length field: data bytes, or the length a remote request asks for
  bool mySent = false;          // sent by the module (bit 7 of the entry's first byte clear)
  bool myRemoteRequest = false;
  bool myExtended = false;      // 29-bit identifier
};

// Bytes of an entry before its data: flags and length, delta, identifier.
inline constexpr uint32_t kLineLogEntryHeader = 9;

// Appends the log's entries to records, numbered on from records->size() + 1. An entry that
// runs past the end of the log, or a data frame longer than 8 bytes, ends the parse with
// RIV_LOC_ERR_INTERNAL (0x80000003); the records before it stay.
bool ParseLineLog(const uint8_t* bytes, uint32_t count, std::vector<LineLogRecord>* records);

// Decimal (with '-' when negative) and fixed-width upper-case hexadecimal texts, written and
// terminated in out; they return the units written. Rows are made by the million, so the
// decoding writes its numbers with these instead of a general format.
int LineLogWriteDecimal(char16_t* out, int64_t value);
int LineLogWriteHex(char16_t* out, uint32_t value, int width);

// "9999µs", "10ms" or "10s"; into a buffer of the calling thread that its next call overwrites.
const char16_t* FormatDuration(uint64_t microseconds);

// Row text colours (0x00BBGGRR); kLineLogDefaultColour leaves the list's own.
inline constexpr int kLineLogDefaultColour = -1;
inline constexpr int kLineLogGrey = 0x808080;        // recognised only through the predefined set
inline constexpr int kLineLogRed = 0x0000FF;         // a decoding fault
inline constexpr int kLineLogAbortColour = 0x0064C8; // an SDO abort

// The node id column of a frame that was not decoded.
inline constexpr uint32_t kLineLogNotDecoded = 128;
inline constexpr int kLineLogContentCapacity = 1024;

// What the refill learned of a row to make its texts later, in any order: the node its
// content names (kLineLogNotDecoded when none) and, for an SDO frame, its place among its
// node's SDO frames.
struct LineLogRowFacts {
  uint32_t mySdoStep = UINT32_MAX;
  uint8_t myNodeId = kLineLogNotDecoded;
};

// The texts of one row, columns 0 to 9 of the list.
struct LineLogRowTexts {
  char16_t myLine[12];
  const char16_t* myDirection;  // the localised TX or RX text
  char16_t myTime[12];
  char16_t myCanId[24];
  const char16_t* myRemote;     // "1" or "0"
  char16_t myLength[4];
  char16_t myHex[8 * 3 + 1];
  char16_t myString[8 + 1];
  char16_t myContent[kLineLogContentCapacity];
  char16_t myNodeId[4];
  int myColour = kLineLogDefaultColour;
};

// The decoding context of one refill: the project's COB-ID uses, the nodes with a
// description, and per node the SDO transfer in progress. FillRow decodes the rows in log
// order. Or Learn goes through them once in log order, ReleaseProject lets go of the
// project, and FillRowAt makes any row's texts afterwards, in any order, as FillRow would
// have made them: the rows of a long recording are made only when they are shown.
class LineLogDecoder {
 public:
  // The objects an SDO transfer names: index << 8 | sub-index, or one of these.
  static constexpr int32_t kUnknownObject = -1;  // the "unknown object" text
  static constexpr int32_t kNoObject = -2;       // nothing
  // One node's SDO transfer as the frames so far tell it.
  struct SdoTransfer {
    int64_t myPreviousLine = -1;   // the node's previous SDO frame
    uint64_t myPreviousTime = 0;
    int64_t myExpectedSize = -1;   // bytes; -1 not stated
    int64_t myTransferredSize = -1;
    int32_t myExpectedState = 0;   // 0 nothing seen, 1 idle, else the next state awaited
    int32_t myNames[2] = {kUnknownObject, kNoObject};
    int32_t myCurrentName = 0;
    int32_t myIndex = -1;
    int32_t mySubIndex = -1;
    uint32_t myStartLine = 0;
    uint32_t myBlockSize = 0;
    uint32_t mySequence = 0;
    bool myLastSegment = false;
  };

  LineLogDecoder();
  ~LineLogDecoder();
  LineLogDecoder(const LineLogDecoder&) = delete;
  LineLogDecoder& operator=(const LineLogDecoder&) = delete;

  // Builds the context from the project (null: no project uses, no devices). False with the
  // last error when the COB-ID list could not be collected.
  bool Begin(const CanOpenConfig* project);
  // Frees the context.
  void End();

  // All texts of the record's row; the rows in log order.
  void FillRow(const LineLogRecord& record, LineLogRowTexts* row);

  // The pass of a refill over every record in log order (index: the record's place in the
  // records that FillRowAt will be given): what its texts will need.
  void Learn(const LineLogRecord& record, uint32_t index, LineLogRowFacts* facts);
  // After the pass: nothing of the project is read any more (the project may change or go);
  // what the rows need of it was read by the pass.
  void ReleaseProject();
  // The texts of records[index], whose facts the pass learned, in any order.
  void FillRowAt(const std::vector<LineLogRecord>& records, uint32_t index, const LineLogRowFacts& facts,
                 LineLogRowTexts* row);

  // The reduced uses (each COB-ID looked up finds one), for tests.
  const CobIdUsageList& Uses() const { return myUses; }

  // The localised texts a row may use, looked up once per refill (a million rows would
  // otherwise search the language index several times each).
  enum TextId : int {
    kTextTx,
    kTextRx,
    kTextHbBootUp,
    kTextHbStopped,
    kTextHbOperational,
    kTextHbPreOperational,
    kTextHbInvalid,
    kTextHbIllegalSize,
    kTextPdoSizeMismatch,
    kTextPdoCantDisplay,
    kTextSdoIllegalSize,
    kTextSdoUnknownObject,
    kTextSdoUnknownObjectName,
    kTextSdoPrevRequestUnknown,
    kTextSdoNoRequestInProgress,
    kTextSdoReqRespMismatch,
    kTextSdoRespForWrongObject,
    kTextSdoBadState,
    kTextCount
  };
  // The texts with placeholders, formatted by hand into the row.
  enum TemplateId : int { kTemplateTransfer1, kTemplateTransfer2, kTemplatePrevRequest, kTemplateCount };

  // The text looked up by Begin (u"" when the key is missing); the decoder keeps its copy.
  const char16_t* Text(TextId id) const { return myTexts[id]; }

  // An SDO frame's place in its node's list keeps a checkpoint of the transfer this often.
  static constexpr uint32_t kSdoCheckpointEvery = 16;

 private:
  // The content text being built, cut at its capacity, with the row's colour and node id.
  // A discarding content only takes the colour and node id (the pass of Learn).
  struct Content {
    char16_t* myText;
    int myLength = 0;
    int myColour = kLineLogDefaultColour;
    uint32_t myNodeId = kLineLogNotDecoded;
    bool myDiscard = false;
    void Add(const char16_t* text);
    void Add(const char16_t* text, int length);
    void AddChar(char16_t c);
    void AddHex(uint32_t value, int width);
  };
  // What a PDO's mapping says, read once per refill: the mapped entries and, for each, the
  // object's name, type and size when the device knows it.
  struct PdoEntry {
    uint32_t myMapped = 0;       // index << 16 | sub-index << 8 | bit length
    bool myKnown = false;
    uint32_t myDataType = 0;
    uint32_t myBitLength = 0;    // the object's own size
    std::u16string myName;
  };
  struct PdoLayout {
    bool myRead = false;
    bool myDecoded = false;      // a device with at most 64 entries
    uint32_t myBytes = 0;        // the mapped bits rounded up to bytes
    std::vector<PdoEntry> myEntries;
  };
  // A template as the language table had it when Begin looked it up.
  struct Template {
    bool myFound = false;
    std::u16string myText;
    std::vector<DYX_LocPlaceholder> myPlaceholders;
  };
  // The template with args in place of %1, %2 added to the content as the language index
  // formats it into 256 units: nothing when the key is missing, its placeholders do not
  // match the arguments, or the result would not fit.
  // The prefix goes before it only when it is added.
  void AddTemplate(TemplateId id, const char16_t* const* args, int count, const char16_t* prefix, Content* out) const;
  void LookUpTexts();
  void LookUpSdoStateTexts();
  const PdoLayout& PdoLayoutOf(const CobIdUsage& use, int32_t position, CanOpenDevice* device);
  // The content text (column 8) and the node id; false when the frame is not decoded.
  bool DecodeContent(const LineLogRecord& record, Content* out);
  // The position of the first use of the identifier, -1 none.
  int32_t FindUse(uint32_t identifier) const;
  // The use's description, made once; position -1 for a use made up from the predefined set.
  const char16_t* Describe(const CobIdUsage& use, int32_t position);
  void DecodePdo(const LineLogRecord& record, const CobIdUsage& use, int32_t position, Content* out);
  void DecodeHeartbeat(const LineLogRecord& record, Content* out);
  void DecodeSdo(const LineLogRecord& record, uint32_t nodeId, bool request, Content* out);
  // One SDO frame of a node against the transfer as it stood before the frame.
  void StepSdo(const LineLogRecord& record, uint32_t nodeId, bool request, SdoTransfer* t, Content* out);
  // The transfer as it stood before the SDO frame FillRowAt makes: the checkpoint before it,
  // then the node's frames from there on; false when the facts do not fit the pass.
  bool ReplayTransfer(uint32_t nodeId, SdoTransfer* t);
  void SdoObjectName(const LineLogRecord& record, SdoTransfer* transfer, char rule, bool* wrongObject);
  // The name an SDO row shows for a named object (kUnknownObject, or index << 8 | sub-index),
  // made once per refill.
  const char16_t* NameText(uint32_t nodeId, int32_t object);
  void ObjectName(uint32_t nodeId, uint32_t index, uint32_t subIndex, char16_t* name);

  CobIdUsageList myUses;
  CanOpenDevice* myDevices[128] = {};   // by node id; null without a description
  SdoTransfer* myTransfers[128] = {};   // created with the node's first SDO frame
  // Descriptions of the project's uses (by position) and of made-up uses (by identifier),
  // made once per refill.
  std::vector<std::u16string> myUseTexts;
  std::vector<std::u16string> myMadeUpTexts;
  std::vector<PdoLayout> myPdoLayouts;  // by use position
  // The texts of the language tables, copied: rows made later must not read tables that a
  // language change has replaced.
  std::u16string myTextCopies[kTextCount];
  const char16_t* myTexts[kTextCount] = {};
  static constexpr int32_t kSdoTextStates = 24;
  std::u16string myStateTextCopies[kSdoTextStates];
  const char16_t* myStateTexts[kSdoTextStates] = {};  // by SDO text state
  Template myTemplates[kTemplateCount];
  // Object names by node << 24 | index << 8 | sub-index.
  std::unordered_map<uint32_t, std::u16string> myNames;
  // Per node: its SDO frames in log order (the record's place, bit 31 set for a request)
  // and the transfer before every kSdoCheckpointEvery-th of them.
  std::vector<uint32_t> mySdoFrames[128];
  std::vector<SdoTransfer> myCheckpoints[128];
  // While Learn runs: the record's place and its facts. While FillRowAt runs: the records and
  // the row's facts.
  uint32_t myLearnIndex = 0;
  LineLogRowFacts* myLearnFacts = nullptr;
  const std::vector<LineLogRecord>* myReplayRecords = nullptr;
  const LineLogRowFacts* myReplayFacts = nullptr;
};
