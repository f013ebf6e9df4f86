// SimModule: the manager module's command engine. Takes one request block, carries out
// the command against the network behind it and builds the one reply block: object
// upload and download in segments, the network scan, the CAN log, and the module's error
// replies for every malformed request. Not thread-safe: the transport serialises calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SimFaults.h"
#include "SimLineLog.h"
#include "SimNodes.h"

// The command words (offset 0 of every request, echoed at offset 0 of every reply).
enum SimCommand : uint16_t {
  kSimCmdLogStart = 8,
  kSimCmdLogStatus = 9,
  kSimCmdLogRead = 10,
  kSimCmdSdoUpload = 604,
  kSimCmdSdoDownload = 605,
  kSimCmdScanStart = 606,
  kSimCmdScanStatus = 607,
  kSimCmdScanResult = 608,
};

// The module's error codes, at offset 2 of an error reply (whose word is command | 0x8000).
enum SimModuleError : uint16_t {
  kSimErrNoDataAvail = 6,
  kSimErrInvalidCommandLength = 7,
  kSimErrLogAlreadyStarted = 8,
  kSimErrInvalidState = 11,
  kSimErrParameterOutOfRange = 12,
  kSimErrInvalidOffset = 13,
  kSimErrInvalidLength = 14,
  kSimErrSdoHandlerBusy = 600,
  kSimErrSdoAbort = 603,  // followed by the u32 abort code at offset 4
};

// One reply as the transport delivers it.
struct SimReply {
  std::vector<uint8_t> bytes;
  uint32_t splitAt = 0;  // not 0: delivered in two parts, the first of splitAt bytes
  bool none = false;     // nothing is delivered: the receive times out
};

class SimModule {
 public:
  static constexpr size_t kUploadSegmentBytes = 1019;   // reply room 1024 less 5
  static constexpr size_t kDownloadSegmentBytes = 980;  // request at most 991 bytes
  static constexpr size_t kMaxTransfers = 16;           // uploads and downloads open at once

  explicit SimModule(SimNodes& nodes);
  ~SimModule();
  SimModule(const SimModule&) = delete;
  SimModule& operator=(const SimModule&) = delete;

  SimReply Handle(const uint8_t* request, size_t length, uint64_t nowUs);
  // Time passes: the network advances, a single recording may end, idle transfers expire.
  void Tick(uint64_t nowUs);
  // The connection closed: transfers in progress are dropped.
  void DropTransfers();

  SimFaults& Faults() { return myFaults; }
  SimLineLog& Log() { return myLog; }
  void SetScanTimeUs(uint64_t us) { myScanTimeUs = us; }
  // A transfer (or a log read) idle this long is forgotten.
  void SetTransferExpiryUs(uint64_t us);
  size_t OpenTransfers() const { return myUploads.size() + myDownloads.size(); }

 private:
  struct Key {
    uint8_t node;
    uint16_t index;
    uint8_t sub;
    bool operator==(const Key&) const = default;
  };
  struct Upload {
    Key key;
    std::vector<uint8_t> value;
    size_t offset = 0;
    uint16_t next = 0;  // segment number of the next reply
    uint64_t lastUs = 0;
    std::vector<uint8_t> lastReply;
  };
  struct Download {
    Key key;
    uint16_t total = 0;
    std::vector<uint8_t> value;
    uint16_t next = 0;  // segment number expected next
    uint64_t lastUs = 0;
  };
  enum class ScanState : uint8_t { Idle, Running, Done };
  using Handler = std::vector<uint8_t> (SimModule::*)(const uint8_t*, size_t, uint64_t);
  struct CommandRule {
    uint16_t word;
    uint16_t minLength;
    uint16_t maxLength;
    Handler handler;
  };
  static const CommandRule kRules[];

  std::vector<uint8_t> Run(const uint8_t* request, size_t length, uint64_t nowUs);
  bool TakeRepeat(const SimFaultTarget& target, std::vector<uint8_t>* reply);
  void ApplyChanges(const SimFaultTarget& target, SimReply* reply);
  std::vector<uint8_t> LogStart(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> LogStatus(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> LogRead(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> SdoUpload(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> SdoDownload(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> ScanStart(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> ScanStatus(const uint8_t* request, size_t length, uint64_t nowUs);
  std::vector<uint8_t> ScanResult(const uint8_t* request, size_t length, uint64_t nowUs);
  void UpdateScan(uint64_t nowUs);
  Upload* FindUpload(const Key& key);
  Download* FindDownload(const Key& key);
  void EraseDownload(const Key& key);

  SimNodes& myNodes;
  SimFaults myFaults;
  SimLineLog myLog;
  std::vector<Upload> myUploads;
  std::vector<Download> myDownloads;
  uint64_t myTransferExpiryUs = 10'000'000;
  std::vector<uint8_t> myLastLogReply;  // for a repeated log segment
  ScanState myScanState = ScanState::Idle;
  uint64_t myScanStartUs = 0;
  uint64_t myScanTimeUs = 300'000;
  uint8_t myScanFound[16] = {};
};
