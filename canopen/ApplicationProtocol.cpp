// Application: the manager-module command protocol: one request/reply transaction under the
// module command lock, the log commands, and segmented SDO download and upload.
#include "canopen/Application.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
#include "eds/ValueText.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/QmodProtocol.h"
#include "canopen/SdoAbortCode.h"

namespace {

// The connection the calling thread's exchanges belong to (0: any).
thread_local uint32_t tConnection = 0;

// A growing upload steps by 2097152 bits (256 KiB), a log read by 65536 bytes.
constexpr uint32_t kUploadGrowthBytes = 262144;
constexpr uint32_t kLogGrowthBytes = 65536;

// The module command lock, or error 1 when the application has none (its construction
// failed).
bool HaveLock(DYX_Lock* lock) {
  if (lock) return true;
  DYX_ReportError(APP_ERR_WIN_INIT);
  return false;
}

// The busy cursor for a scope, when the calling thread is the GUI thread: the cursor and
// its count are that thread's, and a worker shows its work in its own way.
class BusyScope {
 public:
  explicit BusyScope(Application* application)
      : myApplication(std::this_thread::get_id() == application->myGuiThread ? application : nullptr) {
    if (myApplication) myApplication->BeginBusy();
  }
  ~BusyScope() {
    if (myApplication) myApplication->EndBusy();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Application* myApplication;
};

enum class Growth { Grown, TooLarge, OutOfMemory };

// Makes room for need more bytes behind the count held in *buffer: the room grows by step,
// or doubles when that is more, so that a long transfer does not copy its bytes over and
// over; never beyond 64 MiB (a module that sends more is not believed). The held bytes move
// to the new buffer and the old one is freed; out of memory keeps the old buffer (reported).
Growth GrowFor(uint8_t** buffer, uint32_t count, uint32_t* room, uint32_t need, uint32_t step) {
  uint64_t grown = *room;
  while (grown - count < need) {
    if (grown >= kQmodMaxGrowingBytes) return Growth::TooLarge;
    grown = std::min<uint64_t>(std::max<uint64_t>(grown + step, grown * 2), kQmodMaxGrowingBytes);
  }
  auto* bigger = static_cast<uint8_t*>(DYX_Alloc(size_t(grown)));
  if (!bigger) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return Growth::OutOfMemory;
  }
  if (count) std::memcpy(bigger, *buffer, count);
  DYX_Free(*buffer);
  *buffer = bigger;
  *room = uint32_t(grown);
  return Growth::Grown;
}

// What a segmented read keeps between its segments: the bytes received so far in a buffer
// of room bytes that grows by step (0: the caller's fixed buffer, never replaced).
struct SegmentSink {
  uint8_t** myBuffer;
  uint32_t myCount = 0;
  uint32_t myRoom = 0;
  uint32_t myStep = 0;
  bool myOutOfMemory = false;

  // Appends n bytes. Without room in a fixed buffer: RIV_LOC_ERR_BUFFER_TOO_SMALL; beyond
  // 64 MiB: error 2; out of memory: the old buffer stays (reported, myOutOfMemory set).
  bool Append(const uint8_t* data, uint32_t n) {
    if (n > myRoom - myCount) {
      if (myStep == 0) {
        DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
        return false;
      }
      Growth growth = GrowFor(myBuffer, myCount, &myRoom, n, myStep);
      if (growth == Growth::TooLarge) return QmodReportInvalidReply();
      myOutOfMemory = growth == Growth::OutOfMemory;
      if (myOutOfMemory) return false;
    }
    if (n) std::memcpy(*myBuffer + myCount, data, n);
    myCount += n;
    return true;
  }
};

// Where a segmented reply keeps its counter (offset 2, 1 or 2 bytes, running 0, 1, 2, ...
// and wrapping), its more flag and its data.
struct SegmentLayout {
  uint32_t myCounterBytes;
  uint32_t myMoreOffset;
  uint32_t myHeaderBytes;
};
constexpr SegmentLayout kLogReadLayout{1, 3, kQmodLogReadHeaderBytes};
constexpr SegmentLayout kSdoUploadLayout{2, 4, kQmodSdoUploadHeaderBytes};

// Sends the same request once per segment until the reply with more flag 0, appending each
// segment's data to sink. A reply too short for its header, with another counter than the
// next, or with a more flag above 1 is error 2 (its data is kept).
bool ReadSegments(Application* application, const uint8_t* request, uint32_t requestLength,
                  const SegmentLayout& layout, SegmentSink* sink) {
  const uint32_t counterMask = layout.myCounterBytes == 1 ? 0xFFu : 0xFFFFu;
  uint32_t expected = 0;
  for (;;) {
    uint8_t reply[kQmodLargeReplyRoom];
    uint32_t length = sizeof reply;
    if (!application->ModuleTransaction(request, requestLength, reply, &length)) return false;
    if (length < layout.myHeaderBytes) return QmodReportInvalidReply();
    uint32_t counter = layout.myCounterBytes == 1 ? reply[2] : DYX_ReadLe16(reply + 2);
    if (counter != expected) return QmodReportInvalidReply();
    expected = (expected + 1) & counterMask;
    if (!sink->Append(reply + layout.myHeaderBytes, length - layout.myHeaderBytes)) return false;
    uint8_t more = reply[layout.myMoreOffset];
    if (more == 0) return true;
    if (more != 1) return QmodReportInvalidReply();
  }
}

}  // namespace

// ---- Transaction ----

bool Application::ModuleTransaction(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                    uint32_t* replyLength) {
  uint32_t room = *replyLength;
  *replyLength = 0;
  QmodSetOutcome(QmodOutcome::NoAnswer);
  if (!HaveLock(myStatus.myModuleLock)) return false;
  DYX_LockScope lock(myStatus.myModuleLock);
  // A worker asked to stop (going offline) sends nothing more: it may have waited here for
  // another thread's exchange, and must not add one of its own before it ends.
  if (DYX_Thread::CurrentStopRequested()) {
    DYX_RecordError(RIV_LOC_ERR_USER_ABORT);
    return false;
  }
  // An operation's worker whose connection went sends nothing, not even on a new one.
  if (tConnection != 0 && (tConnection != myConnectionCount.load() || !myOnlineFlag.load())) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  if (!SendData(request, requestLength)) return false;
  uint32_t received = room;
  if (!ReceiveData(reply, &received)) return false;
  *replyLength = received;
  QmodSetOutcome(QmodOutcome::Answered);
  return QmodJudgeReply(DYX_ReadLe16(request), reply, received);
}

bool Application::LastFailureWasRefusal() {
  return QmodLastOutcome() == QmodOutcome::NodeAbort && IsSdoRefusal(DYX_GetLastError());
}

void Application::TieThreadToConnection(uint32_t connection) { tConnection = connection; }

// ---- Log commands ----

bool Application::LineLogCommand(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                 uint32_t expectedLength) {
  BusyScope busy(this);
  uint32_t length = kQmodSmallReplyRoom;
  if (!ModuleTransaction(request, requestLength, reply, &length)) return false;
  if (length != expectedLength) return QmodReportInvalidReply();
  return true;
}

bool Application::StartLineLog(bool cyclic) {
  uint8_t request[kQmodLogStartRequestBytes];
  DYX_WriteLe16(request, QmodCommandLogStart);
  request[2] = cyclic ? 1 : 0;
  uint8_t reply[kQmodSmallReplyRoom];
  return LineLogCommand(request, sizeof request, reply, kQmodEchoReplyBytes);
}

bool Application::GetLineLogStatus(bool* finished) {
  *finished = false;
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, QmodCommandLogStatus);
  uint8_t reply[kQmodSmallReplyRoom];
  if (!LineLogCommand(request, sizeof request, reply, kQmodStatusReplyBytes)) return false;
  *finished = reply[2] != 0;
  return true;
}

bool Application::ReadLineLog(uint32_t* byteCount, uint8_t** buffer) {
  *byteCount = 0;
  *buffer = nullptr;
  BusyScope busy(this);
  if (!HaveLock(myStatus.myModuleLock)) return false;
  DYX_LockScope lock(myStatus.myModuleLock);
  return ReadLineLogLocked(byteCount, buffer);
}

// The room grows by 64 KiB (or doubles) whenever a segment does not fit, up to 64 MiB;
// running out of memory leaves no buffer at all.
bool Application::ReadLineLogLocked(uint32_t* byteCount, uint8_t** buffer) {
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, QmodCommandLogRead);
  SegmentSink sink{buffer};
  sink.myStep = kLogGrowthBytes;
  bool ok = ReadSegments(this, request, sizeof request, kLogReadLayout, &sink);
  *byteCount = sink.myCount;
  if (sink.myOutOfMemory) {
    DYX_Free(*buffer);
    *buffer = nullptr;
    *byteCount = 0;
  }
  return ok;
}

// ---- SDO download ----

bool Application::SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                              uint32_t bitLength, bool report) {
  uint32_t byteCount = uint32_t((uint64_t(bitLength) + 7) / 8);
  bool ok;
  if (byteCount > kQmodMaxDownloadBytes) {
    // The request's total is a 16-bit field: such an object cannot be written at all.
    DYX_ReportError(VALUE_ERR_INVALID_DATA_LENGTH);
    ok = false;
  } else {
    ok = SdoDownloadSegments(nodeId, index, subIndex, data, byteCount);
  }
  if (!ok && report) LogTransferFailure("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", nodeId, index, subIndex);
  return ok;
}

// Segment k carries the bytes from k x 980 on with number k; the more flag is 1 while bytes
// remain behind it. An empty object is one segment without data.
bool Application::SdoDownloadSegments(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                                      uint32_t byteCount) {
  uint32_t segments = byteCount == 0 ? 1 : (byteCount + kQmodSdoDownloadSegmentBytes - 1) / kQmodSdoDownloadSegmentBytes;
  uint8_t request[kQmodSdoDownloadHeaderBytes + kQmodSdoDownloadSegmentBytes];
  DYX_WriteLe16(request, QmodCommandSdoDownload);
  request[5] = nodeId;
  DYX_WriteLe16(request + 6, index);
  request[8] = subIndex;
  DYX_WriteLe16(request + 9, uint16_t(byteCount));
  for (uint32_t k = 0; k < segments; ++k) {
    uint32_t offset = k * kQmodSdoDownloadSegmentBytes;
    uint32_t n = byteCount - offset < kQmodSdoDownloadSegmentBytes ? byteCount - offset : kQmodSdoDownloadSegmentBytes;
    DYX_WriteLe16(request + 2, uint16_t(k));
    request[4] = k + 1 < segments ? 1 : 0;
    if (n) std::memcpy(request + kQmodSdoDownloadHeaderBytes, data + offset, n);
    uint8_t reply[kQmodSmallReplyRoom];
    uint32_t length = sizeof reply;
    if (!ModuleTransaction(request, kQmodSdoDownloadHeaderBytes + n, reply, &length)) return false;
    if (length != kQmodEchoReplyBytes) return QmodReportInvalidReply();
  }
  return true;
}

// ---- SDO upload ----

bool Application::SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                            uint32_t expectedBits, bool mayGrow) {
  uint8_t request[kQmodSdoUploadRequestBytes];
  DYX_WriteLe16(request, QmodCommandSdoUpload);
  request[2] = nodeId;
  DYX_WriteLe16(request + 3, index);
  request[5] = subIndex;
  SegmentSink sink{buffer};
  sink.myRoom = uint32_t((uint64_t(*sizeBits) + 7) / 8);
  sink.myStep = mayGrow ? kUploadGrowthBytes : 0;
  const uint32_t room = sink.myRoom;
  bool ok = ReadSegments(this, request, sizeof request, kSdoUploadLayout, &sink);
  // A grown buffer is the caller's with its new size, also when the read failed.
  if (sink.myRoom != room) *sizeBits = sink.myRoom * 8;
  if (!ok) return false;
  *sizeBits = sink.myCount * 8;
  if (expectedBits == 0) return true;
  if (sink.myCount != uint32_t((uint64_t(expectedBits) + 7) / 8)) {
    DYX_ReportError(CONFIG_ERR_DATA_MISMATCH);
    return false;
  }
  *sizeBits = expectedBits;
  return true;
}

bool Application::SdoUploadReported(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer,
                                    uint32_t* sizeBits, uint32_t expectedBits, bool mayGrow, bool report) {
  if (SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow)) return true;
  if (report) LogTransferFailure("LOC_FAILED_TO_UPLOAD_SUBOBJECT", nodeId, index, subIndex);
  return false;
}

bool Application::ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength,
                                  uint8_t* buffer, bool report) {
  uint32_t sizeBits = bitLength;
  return SdoUploadReported(nodeId, index, subIndex, &buffer, &sizeBits, bitLength, false, report);
}

// ---- Failure report ----

// "Node %1, object %2 sub %3: %4" in the key's words ("Node %1, object %2: %3" for the object
// itself, subIndex -1), to the info log; the failure counts as reported, so the last error
// becomes 0 and the caller adds no second line.
void Application::LogTransferFailure(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex) {
  char16_t node[8];
  char16_t object[8];
  char16_t sub[8];
  DYX_FormatWide(node, 8, u"%d", nodeId);
  DYX_FormatWide(object, 8, u"%X", index);
  DYX_FormatWide(sub, 8, u"%02X", subIndex < 0 ? 0 : subIndex);
  DYX_StaticString<512> error;
  error.Assign(GetErrorText(0, nullptr));
  const char16_t* subArgs[4] = {node, object, sub, error.Text()};
  const char16_t* objectArgs[3] = {node, object, error.Text()};
  const bool whole = subIndex < 0;
  char16_t line[512];
  // Without its text the line still names the error rather than losing the failure.
  if (DYX_GlobalLocalization &&
      DYX_GlobalLocalization->FormatText(key, whole ? objectArgs : subArgs, whole ? 3 : 4, line, 512))
    LogLine(line);
  else
    LogLine(error.Text());
  DYX_SetLastError(0);
}
