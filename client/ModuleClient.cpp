// ModuleClient: the transaction, the log commands, segmented SDO transfers, the scan
// commands and the identity reads.
#include "client/ModuleClient.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "client/NodeBitmap.h"
#include "client/QmodProtocol.h"

namespace {

// A growing upload steps by 2097152 bits (256 KiB), a log read by 65536 bytes.
constexpr uint32_t kUploadGrowthBytes = 262144;
constexpr uint32_t kLogGrowthBytes = 65536;

// 0x1018 sub 1 to 3 (vendor, product, revision), then the two texts.
constexpr uint16_t kIdentityObject = 0x1018;
constexpr uint16_t kDeviceNameObject = 0x1008;
constexpr uint16_t kSoftwareVersionObject = 0x100A;
// An identity text is read as at most 256 bytes, of any length up to that.
constexpr uint32_t kIdentityTextBytes = 256;

ModuleResult Fail(ModuleOutcome outcome) { return ModuleResult::Of(outcome); }

// Makes room for need more bytes behind the count held in *buffer: the room grows by step,
// or doubles when that is more, so that a long transfer does not copy its bytes over and
// over; never beyond 64 MiB (a module that sends more is not believed: Malformed). The held
// bytes move to the new buffer and the old one is freed; out of memory keeps the old buffer.
ModuleResult GrowFor(uint8_t** buffer, uint32_t count, uint32_t* room, uint32_t need, uint32_t step) {
  uint64_t grown = *room;
  while (grown - count < need) {
    if (grown >= kQmodMaxGrowingBytes) return Fail(ModuleOutcome::Malformed);
    grown = std::min<uint64_t>(std::max<uint64_t>(grown + step, grown * 2), kQmodMaxGrowingBytes);
  }
  auto* bigger = static_cast<uint8_t*>(DYX_Alloc(size_t(grown)));
  if (!bigger) return Fail(ModuleOutcome::OutOfMemory);
  if (count) std::memcpy(bigger, *buffer, count);
  DYX_Free(*buffer);
  *buffer = bigger;
  *room = uint32_t(grown);
  return ModuleResult::Answered();
}

// What a segmented read keeps between its segments: the bytes received so far in a buffer
// of room bytes that grows by step (0: the caller's fixed buffer, never replaced).
struct SegmentSink {
  uint8_t** myBuffer;
  uint32_t myCount = 0;
  uint32_t myRoom = 0;
  uint32_t myStep = 0;

  ModuleResult Append(const uint8_t* data, uint32_t n) {
    if (n > myRoom - myCount) {
      if (myStep == 0) return Fail(ModuleOutcome::NoRoom);
      ModuleResult grown = GrowFor(myBuffer, myCount, &myRoom, n, myStep);
      if (!grown.Ok()) return grown;
    }
    if (n) std::memcpy(*myBuffer + myCount, data, n);
    myCount += n;
    return ModuleResult::Answered();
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
// next, or with a more flag above 1 is Malformed (its data is kept). So is a segment that is
// not the last and carries no data: the size limits count bytes, so a module answering
// "more" without data would otherwise keep the reader asking for ever. first: the first
// segment's reply when it has come already (a run of reads handed over at once), judged
// here as a transaction judges its reply.
ModuleResult ReadSegments(const ModuleClient& client, const uint8_t* request, uint32_t requestLength,
                          const SegmentLayout& layout, SegmentSink* sink,
                          const ModuleConnection::Session* session = nullptr,
                          const ModuleConnection::Request* first = nullptr) {
  const uint32_t counterMask = layout.myCounterBytes == 1 ? 0xFFu : 0xFFFFu;
  uint32_t expected = 0;
  for (;;) {
    uint8_t reply[kQmodLargeReplyRoom];
    uint32_t length = sizeof reply;
    ModuleResult result;
    if (first) {
      length = std::min<uint32_t>(first->myCount, sizeof reply);
      std::memcpy(reply, first->myReply, length);
      result = QmodJudgeReply(DYX_ReadLe16(request), reply, length);
      first = nullptr;
    } else {
      result = client.Transaction(request, requestLength, reply, &length, session);
    }
    if (!result.Ok()) return result;
    if (length < layout.myHeaderBytes) return Fail(ModuleOutcome::Malformed);
    uint32_t counter = layout.myCounterBytes == 1 ? reply[2] : DYX_ReadLe16(reply + 2);
    if (counter != expected) return Fail(ModuleOutcome::Malformed);
    expected = (expected + 1) & counterMask;
    const uint32_t dataBytes = length - layout.myHeaderBytes;
    result = sink->Append(reply + layout.myHeaderBytes, dataBytes);
    if (!result.Ok()) return result;
    uint8_t more = reply[layout.myMoreOffset];
    if (more == 0) return ModuleResult::Answered();
    if (more != 1 || dataBytes == 0) return Fail(ModuleOutcome::Malformed);
  }
}

}  // namespace

ModuleClient::ModuleClient(std::shared_ptr<ModuleConnection> connection, std::stop_token stop, bool watched)
    : myConnection(std::move(connection)), myStop(std::move(stop)), myWatched(watched) {}

// ---- Transaction ----

ModuleResult ModuleClient::Transaction(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                       uint32_t* replyLength, const ModuleConnection::Session* session) const {
  uint32_t received = *replyLength;
  *replyLength = 0;
  if (!myConnection) return Fail(ModuleOutcome::NotConnected);
  if (IsStopped()) return Fail(ModuleOutcome::Cancelled);
  ModuleResult result = myConnection->Exchange(request, requestLength, reply, &received, myStop, session, myWatched);
  if (!result.Ok()) return result;
  *replyLength = received;
  return QmodJudgeReply(DYX_ReadLe16(request), reply, received);
}

ModuleResult ModuleClient::FixedExchange(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                         uint32_t room, uint32_t expectedLength) const {
  uint32_t length = room;
  ModuleResult result = Transaction(request, requestLength, reply, &length);
  if (result.Ok() && length != expectedLength) return Fail(ModuleOutcome::Malformed);
  return result;
}

// ---- Log commands ----

ModuleResult ModuleClient::StartLineLog(bool cyclic) const {
  uint8_t request[kQmodLogStartRequestBytes];
  DYX_WriteLe16(request, QmodCommandLogStart);
  request[2] = cyclic ? 1 : 0;
  uint8_t reply[kQmodSmallReplyRoom];
  return FixedExchange(request, sizeof request, reply, sizeof reply, kQmodEchoReplyBytes);
}

ModuleResult ModuleClient::GetLineLogStatus(bool* finished) const {
  return StatusExchange(QmodCommandLogStatus, kQmodSmallReplyRoom, finished);
}

ModuleResult ModuleClient::StatusExchange(uint16_t command, uint32_t room, bool* done) const {
  *done = false;
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, command);
  uint8_t reply[kQmodScanReplyRoom];
  ModuleResult result = FixedExchange(request, sizeof request, reply, std::min<uint32_t>(room, sizeof reply),
                                      kQmodStatusReplyBytes);
  if (result.Ok()) *done = reply[2] != 0;
  return result;
}

// The room grows by 64 KiB (or doubles) whenever a segment does not fit, up to 64 MiB;
// running out of memory leaves no buffer at all.
ModuleResult ModuleClient::ReadLineLog(uint32_t* byteCount, uint8_t** buffer) const {
  *byteCount = 0;
  *buffer = nullptr;
  if (!myConnection) return Fail(ModuleOutcome::NotConnected);
  const ModuleConnection::Session session(*myConnection);
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, QmodCommandLogRead);
  SegmentSink sink{buffer};
  sink.myStep = kLogGrowthBytes;
  ModuleResult result = ReadSegments(*this, request, sizeof request, kLogReadLayout, &sink, &session);
  *byteCount = sink.myCount;
  if (result.myOutcome == ModuleOutcome::OutOfMemory) {
    DYX_Free(*buffer);
    *buffer = nullptr;
    *byteCount = 0;
  }
  return result;
}

// ---- SDO download ----

ModuleResult ModuleClient::SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                                       uint32_t bitLength) const {
  uint32_t byteCount = uint32_t((uint64_t(bitLength) + 7) / 8);
  // The request's total is a 16-bit field: such an object cannot be written at all.
  if (byteCount > kQmodMaxDownloadBytes) return Fail(ModuleOutcome::TooLarge);
  return SdoDownloadSegments(nodeId, index, subIndex, data, byteCount);
}

// Segment k carries the bytes from k x 980 on with number k; the more flag is 1 while bytes
// remain behind it. An empty object is one segment without data.
ModuleResult ModuleClient::SdoDownloadSegments(uint8_t nodeId, uint16_t index, uint8_t subIndex,
                                               const uint8_t* data, uint32_t byteCount) const {
  uint32_t segments =
      byteCount == 0 ? 1 : (byteCount + kQmodSdoDownloadSegmentBytes - 1) / kQmodSdoDownloadSegmentBytes;
  uint8_t request[kQmodSdoDownloadHeaderBytes + kQmodSdoDownloadSegmentBytes];
  DYX_WriteLe16(request, QmodCommandSdoDownload);
  request[5] = nodeId;
  DYX_WriteLe16(request + 6, index);
  request[8] = subIndex;
  DYX_WriteLe16(request + 9, uint16_t(byteCount));
  for (uint32_t k = 0; k < segments; ++k) {
    uint32_t offset = k * kQmodSdoDownloadSegmentBytes;
    uint32_t n = std::min(byteCount - offset, kQmodSdoDownloadSegmentBytes);
    DYX_WriteLe16(request + 2, uint16_t(k));
    request[4] = k + 1 < segments ? 1 : 0;
    if (n) std::memcpy(request + kQmodSdoDownloadHeaderBytes, data + offset, n);
    uint8_t reply[kQmodSmallReplyRoom];
    ModuleResult result = FixedExchange(request, kQmodSdoDownloadHeaderBytes + n, reply, sizeof reply,
                                        kQmodEchoReplyBytes);
    if (!result.Ok()) return result;
  }
  return ModuleResult::Answered();
}

// ---- SDO upload ----

void ModuleClient::UploadRequest(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t* request) {
  DYX_WriteLe16(request, QmodCommandSdoUpload);
  request[2] = nodeId;
  DYX_WriteLe16(request + 3, index);
  request[5] = subIndex;
}

ModuleResult ModuleClient::SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer,
                                     uint32_t* sizeBits, uint32_t expectedBits, bool mayGrow) const {
  return SdoUploadFrom(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow, nullptr);
}

ModuleResult ModuleClient::SdoUploadFrom(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer,
                                         uint32_t* sizeBits, uint32_t expectedBits, bool mayGrow,
                                         const ModuleConnection::Request* first) const {
  uint8_t request[kQmodSdoUploadRequestBytes];
  UploadRequest(nodeId, index, subIndex, request);
  SegmentSink sink{buffer};
  sink.myRoom = uint32_t((uint64_t(*sizeBits) + 7) / 8);
  sink.myStep = mayGrow ? kUploadGrowthBytes : 0;
  const uint32_t room = sink.myRoom;
  ModuleResult result = ReadSegments(*this, request, sizeof request, kSdoUploadLayout, &sink, nullptr, first);
  // A grown buffer is the caller's with its new size, also when the read failed.
  if (sink.myRoom != room) *sizeBits = sink.myRoom * 8;
  if (!result.Ok()) return result;
  *sizeBits = sink.myCount * 8;
  if (expectedBits == 0) return result;
  if (sink.myCount != uint32_t((uint64_t(expectedBits) + 7) / 8)) return Fail(ModuleOutcome::WrongSize);
  *sizeBits = expectedBits;
  return result;
}

ModuleResult ModuleClient::ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength,
                                           uint8_t* buffer) const {
  uint32_t sizeBits = bitLength;
  return SdoUpload(nodeId, index, subIndex, &buffer, &sizeBits, bitLength, false);
}

// ---- Presence scan ----

ModuleResult ModuleClient::ScanStart(const uint8_t* nodes, uint32_t replyRoom) const {
  uint8_t request[kQmodScanStartRequestBytes];
  DYX_WriteLe16(request, QmodCommandScanStart);
  std::memcpy(request + 2, nodes, kNodeBitmapBytes);
  request[2 + kNodeBitmapBytes - 1] &= 0x7F;
  uint8_t reply[kQmodScanReplyRoom];
  return FixedExchange(request, sizeof request, reply, std::min<uint32_t>(replyRoom, sizeof reply),
                       kQmodEchoReplyBytes);
}

ModuleResult ModuleClient::ScanStatus(bool* done) const {
  return StatusExchange(QmodCommandScanStatus, kQmodScanReplyRoom, done);
}

ModuleResult ModuleClient::ScanResult(uint8_t* found) const {
  uint8_t request[kQmodBareRequestBytes];
  DYX_WriteLe16(request, QmodCommandScanResult);
  uint8_t reply[kQmodScanReplyRoom];
  ModuleResult result = FixedExchange(request, sizeof request, reply, sizeof reply, kQmodScanResultReplyBytes);
  if (!result.Ok()) return result;
  std::memcpy(found, reply + 2, kNodeBitmapBytes);
  found[kNodeBitmapBytes - 1] &= 0x7F;
  return result;
}

// ---- Identity ----

void ModuleClient::IdentityObject(uint32_t field, uint16_t* index, uint8_t* subIndex) {
  if (field < ModuleIdentityDeviceName) {
    *index = kIdentityObject;
    *subIndex = uint8_t(field + 1);
  } else {
    *index = field == ModuleIdentityDeviceName ? kDeviceNameObject : kSoftwareVersionObject;
    *subIndex = 0;
  }
}

ModuleResult ModuleClient::ReadIdentityField(uint8_t nodeId, uint32_t field, ModuleIdentityValue* value) const {
  return ReadIdentityFieldFrom(nodeId, field, value, nullptr);
}

ModuleResult ModuleClient::ReadIdentityFields(const ModuleIdentityRead* identityReads, size_t count,
                                              ModuleIdentityValue* values, ModuleResult* results) const {
  std::vector<uint8_t> bytes;
  std::vector<ModuleConnection::Request> reads;
  ModuleResult run = Fail(ModuleOutcome::NotConnected);
  if (myConnection && !IsStopped()) {
    try {
      reads.resize(count);
      bytes.resize(count * (kQmodSdoUploadRequestBytes + kQmodLargeReplyRoom));
    } catch (const std::bad_alloc&) {
      bytes.clear();
      run = Fail(ModuleOutcome::OutOfMemory);
    }
    if (!bytes.empty()) {
      for (size_t i = 0; i < count; ++i) {
        uint8_t* request = bytes.data() + i * (kQmodSdoUploadRequestBytes + kQmodLargeReplyRoom);
        uint16_t index = 0;
        uint8_t subIndex = 0;
        IdentityObject(identityReads[i].myField, &index, &subIndex);
        UploadRequest(identityReads[i].myNode, index, subIndex, request);
        reads[i].myData = request;
        reads[i].myLength = kQmodSdoUploadRequestBytes;
        reads[i].myReply = request + kQmodSdoUploadRequestBytes;
        reads[i].myRoom = kQmodLargeReplyRoom;
      }
      run = myConnection->ExchangeAll(reads.data(), count, myStop);
    }
  } else if (myConnection) {
    run = Fail(ModuleOutcome::Cancelled);
  }
  for (size_t i = 0; i < count; ++i) {
    if (bytes.empty())
      results[i] = run;  // nothing was sent
    else if (!reads[i].myResult.Ok())
      results[i] = reads[i].myResult;
    else
      results[i] = ReadIdentityFieldFrom(identityReads[i].myNode, identityReads[i].myField, &values[i], &reads[i]);
  }
  return run;
}

ModuleResult ModuleClient::ReadIdentityFieldFrom(uint8_t nodeId, uint32_t field, ModuleIdentityValue* value,
                                                 const ModuleConnection::Request* first) const {
  uint16_t index = 0;
  uint8_t subIndex = 0;
  IdentityObject(field, &index, &subIndex);
  if (field < ModuleIdentityDeviceName) {
    uint8_t bytes[4] = {};
    uint8_t* buffer = bytes;
    uint32_t sizeBits = 32;
    ModuleResult result = SdoUploadFrom(nodeId, index, subIndex, &buffer, &sizeBits, 32, false, first);
    if (result.Ok()) value->myNumber = DYX_ReadLe32(bytes);
    return result;
  }
  // One byte more than the module may send: a full 256-byte text keeps its terminator.
  uint8_t text[kIdentityTextBytes + 1] = {};
  uint8_t* buffer = text;
  uint32_t sizeBits = kIdentityTextBytes * 8;
  ModuleResult result = SdoUploadFrom(nodeId, index, subIndex, &buffer, &sizeBits, 0, false, first);
  if (!result.Ok()) return result;
  // The first 63 characters (up to a zero byte) are kept, terminated.
  size_t n = strnlen(reinterpret_cast<const char*>(text), sizeof value->myText - 1);
  std::memcpy(value->myText, text, n);
  value->myText[n] = 0;
  return result;
}
