// LineListenerDecoding: the recorded CAN traffic of the manager module turned into frame
// records, and each record into the texts of one Line Listener row, explained against the
// project (COB-ID uses, PDO values, heartbeat states, the course of SDO transfers). No
// widgets here: the Line Listener view copies the texts into its list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/CobIdUsage.h"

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
// description, and per node the SDO transfer in progress. Rows must be decoded in log order.
class LineLogDecoder {
 public:
  // One node's SDO transfer as the frames so far tell it.
  struct SdoTransfer {
    int32_t myExpectedState = 0;   // 0 nothing seen, 1 idle, else the next state awaited
    int64_t myPreviousLine = -1;   // the node's previous SDO frame
    uint64_t myPreviousTime = 0;
    int64_t myExpectedSize = -1;   // bytes; -1 not stated
    int64_t myTransferredSize = -1;
    char16_t myNames[2][256] = {};
    int myCurrentName = 0;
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

  // All texts of the record's row.
  void FillRow(const LineLogRecord& record, LineLogRowTexts* row);

  // The reduced uses (each COB-ID looked up finds one), for tests.
  const CobIdUsageList& Uses() const { return myUses; }

 private:
  // The content text being built, cut at its capacity, with the row's colour and node id.
  struct Content {
    char16_t* myText;
    int myLength = 0;
    int myColour = kLineLogDefaultColour;
    uint32_t myNodeId = kLineLogNotDecoded;
    void Add(const char16_t* text);
    void AddKey(const char* key);
    void AddFormat(const char16_t* format, ...);
  };
  // The content text (column 8) and the node id; false when the frame is not decoded.
  bool DecodeContent(const LineLogRecord& record, Content* out);
  // The position of the first use of the identifier, -1 none.
  int32_t FindUse(uint32_t identifier) const;
  // The use's description, made once; position -1 for a use made up from the predefined set.
  const char16_t* Describe(const CobIdUsage& use, int32_t position);
  void DecodePdo(const LineLogRecord& record, const CobIdUsage& use, Content* out);
  void DecodeHeartbeat(const LineLogRecord& record, Content* out);
  void DecodeSdo(const LineLogRecord& record, uint32_t nodeId, bool request, Content* out);
  void SdoObjectName(const LineLogRecord& record, uint32_t nodeId, SdoTransfer* transfer, char rule,
                     bool* wrongObject);
  void ObjectName(uint32_t nodeId, uint32_t index, uint32_t subIndex, char16_t* name);

  CobIdUsageList myUses;
  CanOpenDevice* myDevices[128] = {};   // by node id; null without a description
  SdoTransfer* myTransfers[128] = {};   // created with the node's first SDO frame
  // Descriptions of the project's uses (by position) and of made-up uses (by identifier),
  // made once per refill.
  std::vector<std::u16string> myUseTexts;
  std::vector<std::u16string> myMadeUpTexts;
};
