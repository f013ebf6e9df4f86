// SimModule: request checks, the commands, and the faults applied to their replies.
#include "SimModule.h"

#include <algorithm>

#include "SimBytes.h"

namespace {

std::vector<uint8_t> ErrorReply(uint16_t command, uint16_t code) {
  std::vector<uint8_t> r;
  SimAppendLe16(r, static_cast<uint16_t>(command | 0x8000));
  SimAppendLe16(r, code);
  return r;
}

std::vector<uint8_t> AbortReply(uint16_t command, uint32_t abortCode) {
  std::vector<uint8_t> r = ErrorReply(command, kSimErrSdoAbort);
  SimAppendLe32(r, abortCode);
  return r;
}

std::vector<uint8_t> Echo(uint16_t command) {
  std::vector<uint8_t> r;
  SimAppendLe16(r, command);
  return r;
}

// The segmented replies: where their segment number (or log counter) and more flag sit.
struct SegmentLayout {
  size_t numberOffset;
  size_t numberBytes;
  size_t moreOffset;
};

bool SegmentLayoutOf(const std::vector<uint8_t>& reply, uint16_t command, SegmentLayout* layout) {
  if (reply.size() < 2 || SimReadLe16(reply.data()) != command) return false;  // an error reply
  if (command == kSimCmdSdoUpload && reply.size() >= 5) {
    *layout = {2, 2, 4};
    return true;
  }
  if (command == kSimCmdLogRead && reply.size() >= 4) {
    *layout = {2, 1, 3};
    return true;
  }
  return false;
}

// An object's key in a 604 or 605 request, for faults scoped to one object.
SimFaultTarget TargetOf(const uint8_t* request, size_t length, uint16_t command) {
  SimFaultTarget t;
  t.command = command;
  if (command == kSimCmdSdoUpload && length >= 6) {
    t.hasObject = true;
    t.node = request[2];
    t.index = SimReadLe16(request + 3);
    t.sub = request[5];
  } else if (command == kSimCmdSdoDownload && length >= 11) {
    t.hasObject = true;
    t.node = request[5];
    t.index = SimReadLe16(request + 6);
    t.sub = request[8];
  }
  return t;
}

}  // namespace

// Request lengths: exact for every command but the download, whose segment carries 0 to
// 980 data bytes behind its 11-byte header.
const SimModule::CommandRule SimModule::kRules[] = {
    {kSimCmdLogStart, 3, 3, &SimModule::LogStart},
    {kSimCmdLogStatus, 2, 2, &SimModule::LogStatus},
    {kSimCmdLogRead, 2, 2, &SimModule::LogRead},
    {kSimCmdSdoUpload, 6, 6, &SimModule::SdoUpload},
    {kSimCmdSdoDownload, 11, 11 + kDownloadSegmentBytes, &SimModule::SdoDownload},
    {kSimCmdScanStart, 18, 18, &SimModule::ScanStart},
    {kSimCmdScanStatus, 2, 2, &SimModule::ScanStatus},
    {kSimCmdScanResult, 2, 2, &SimModule::ScanResult},
};

SimModule::SimModule(SimNodes& nodes) : myNodes(nodes) { myNodes.SetFrameSink(&myLog); }

SimModule::~SimModule() { myNodes.SetFrameSink(nullptr); }

void SimModule::SetTransferExpiryUs(uint64_t us) {
  myTransferExpiryUs = us;
  myLog.SetReadExpiryUs(us);
}

void SimModule::Tick(uint64_t nowUs) {
  myNodes.AdvanceTo(nowUs);
  myLog.Tick(nowUs);
  // Threads interleave their transfers segment by segment; one whose thread gave up (its
  // reply was refused, say) would otherwise answer the next transfer of that object.
  std::erase_if(myUploads, [&](const Upload& u) { return nowUs - u.lastUs >= myTransferExpiryUs; });
  std::erase_if(myDownloads,
                [&](const Download& d) { return nowUs - d.lastUs >= myTransferExpiryUs; });
}

void SimModule::DropTransfers() {
  myUploads.clear();
  myDownloads.clear();
}

SimReply SimModule::Handle(const uint8_t* request, size_t length, uint64_t nowUs) {
  Tick(nowUs);
  SimReply reply;
  if (length < 2) {
    // Without a command word there is nothing to echo; the error names the byte it got.
    reply.bytes = ErrorReply(length == 1 ? request[0] : 0, kSimErrInvalidCommandLength);
    return reply;
  }
  uint16_t command = SimReadLe16(request);
  SimFaultTarget target = TargetOf(request, length, command);
  SimFaultKind refusal;
  uint32_t value;
  if (myFaults.TakeRefusal(target, &refusal, &value)) {
    if (refusal == SimFaultKind::ModuleError) {
      reply.bytes = ErrorReply(command, static_cast<uint16_t>(value));
    } else if (refusal == SimFaultKind::Abort) {
      reply.bytes = AbortReply(command, value);
    } else {
      reply.bytes = AbortReply(command, 0x08000000);
      reply.bytes.resize(std::min<size_t>(value, reply.bytes.size()));
    }
  } else if (!TakeRepeat(target, &reply.bytes)) {
    reply.bytes = Run(request, length, nowUs);
  }
  ApplyChanges(target, &reply);
  return reply;
}

std::vector<uint8_t> SimModule::Run(const uint8_t* request, size_t length, uint64_t nowUs) {
  uint16_t command = SimReadLe16(request);
  for (const CommandRule& rule : kRules) {
    if (rule.word != command) continue;
    if (length < rule.minLength || length > rule.maxLength)
      return ErrorReply(command, kSimErrInvalidCommandLength);
    return (this->*rule.handler)(request, length, nowUs);
  }
  return ErrorReply(command, kSimErrParameterOutOfRange);  // no such command
}

// A repeated segment is the transfer's previous reply again, so it needs one: the fault
// waits for a transfer that has sent a segment.
bool SimModule::TakeRepeat(const SimFaultTarget& target, std::vector<uint8_t>* reply) {
  const std::vector<uint8_t>* previous = nullptr;
  if (target.command == kSimCmdSdoUpload && target.hasObject) {
    Upload* u = FindUpload({target.node, target.index, target.sub});
    if (u && !u->lastReply.empty()) previous = &u->lastReply;
  } else if (target.command == kSimCmdLogRead && myLog.GetState() == SimLineLog::State::Reading &&
             !myLastLogReply.empty()) {
    previous = &myLastLogReply;
  }
  uint32_t unused;
  if (!previous || !myFaults.Take(SimFaultKind::RepeatSegment, target, &unused)) return false;
  *reply = *previous;
  return true;
}

void SimModule::ApplyChanges(const SimFaultTarget& target, SimReply* reply) {
  if (myFaults.Empty()) return;
  std::vector<uint8_t>& bytes = reply->bytes;
  uint32_t value;
  SegmentLayout seg;
  if (SegmentLayoutOf(bytes, target.command, &seg)) {
    if (myFaults.Take(SimFaultKind::SkipSegment, target, &value)) {
      if (seg.numberBytes == 2)
        SimWriteLe16(&bytes[seg.numberOffset], static_cast<uint16_t>(SimReadLe16(&bytes[seg.numberOffset]) + 1));
      else
        ++bytes[seg.numberOffset];
    }
    if (myFaults.Take(SimFaultKind::More, target, &value))
      bytes[seg.moreOffset] = static_cast<uint8_t>(value);
  }
  // Only a scan status answer has a done flag to hold down; an error reply keeps its bytes.
  if (target.command == kSimCmdScanStatus && bytes.size() == 3 && SimReadLe16(bytes.data()) == kSimCmdScanStatus &&
      myFaults.Take(SimFaultKind::ScanRunning, target, &value))
    bytes[2] = 0;
  if (myFaults.Take(SimFaultKind::Echo, target, &value) && bytes.size() >= 2)
    SimWriteLe16(bytes.data(), static_cast<uint16_t>(value));
  if (myFaults.Take(SimFaultKind::Truncate, target, &value) && value < bytes.size())
    bytes.resize(value);
  if (myFaults.Take(SimFaultKind::Split, target, &value) && value > 0 && value < bytes.size())
    reply->splitAt = value;
  if (myFaults.Take(SimFaultKind::NoReply, target, &value)) reply->none = true;
}

// --- CAN log -------------------------------------------------------------------------

std::vector<uint8_t> SimModule::LogStart(const uint8_t* request, size_t, uint64_t nowUs) {
  uint8_t cyclic = request[2];
  if (cyclic > 1) return ErrorReply(kSimCmdLogStart, kSimErrParameterOutOfRange);
  if (!myLog.Start(cyclic == 1, nowUs)) return ErrorReply(kSimCmdLogStart, kSimErrLogAlreadyStarted);
  myLastLogReply.clear();
  return Echo(kSimCmdLogStart);
}

std::vector<uint8_t> SimModule::LogStatus(const uint8_t*, size_t, uint64_t) {
  if (myLog.GetState() == SimLineLog::State::Idle)
    return ErrorReply(kSimCmdLogStatus, kSimErrInvalidState);
  std::vector<uint8_t> r = Echo(kSimCmdLogStatus);
  r.push_back(myLog.IsFinished() ? 1 : 0);
  return r;
}

std::vector<uint8_t> SimModule::LogRead(const uint8_t* request, size_t length, uint64_t nowUs) {
  uint8_t counter = 0;
  bool more = false;
  std::vector<uint8_t> data;
  uint32_t unused;
  if (myLog.GetState() != SimLineLog::State::Idle &&
      myFaults.Take(SimFaultKind::EmptySegment, TargetOf(request, length, kSimCmdLogRead), &unused)) {
    myLog.EmptySegment(nowUs, &counter);
    more = true;
  } else if (!myLog.ReadSegment(nowUs, &counter, &more, &data)) {
    return ErrorReply(kSimCmdLogRead, kSimErrNoDataAvail);
  }
  std::vector<uint8_t> r = Echo(kSimCmdLogRead);
  r.push_back(counter);
  r.push_back(more ? 1 : 0);
  r.insert(r.end(), data.begin(), data.end());
  myLastLogReply = more ? r : std::vector<uint8_t>();
  return r;
}

// --- SDO upload ----------------------------------------------------------------------

SimModule::Upload* SimModule::FindUpload(const Key& key) {
  for (Upload& u : myUploads)
    if (u.key == key) return &u;
  return nullptr;
}

// The first request of an object reads it whole from the node; every request after it
// returns the next segment of at most 1019 bytes until the last (more flag 0).
std::vector<uint8_t> SimModule::SdoUpload(const uint8_t* request, size_t length, uint64_t nowUs) {
  Key key{request[2], SimReadLe16(request + 3), request[5]};
  if (key.node > 127) return ErrorReply(kSimCmdSdoUpload, kSimErrParameterOutOfRange);
  Upload* u = FindUpload(key);
  if (!u) {
    if (OpenTransfers() >= kMaxTransfers) return ErrorReply(kSimCmdSdoUpload, kSimErrSdoHandlerBusy);
    std::vector<uint8_t> value;
    if (uint32_t abort = myNodes.Upload(key.node, key.index, key.sub, value))
      return AbortReply(kSimCmdSdoUpload, abort);
    Upload fresh;
    fresh.key = key;
    fresh.value = std::move(value);
    myUploads.push_back(std::move(fresh));
    u = &myUploads.back();
  }
  uint32_t unused;
  bool empty = myFaults.Take(SimFaultKind::EmptySegment, TargetOf(request, length, kSimCmdSdoUpload), &unused);
  size_t n = empty ? 0 : std::min(kUploadSegmentBytes, u->value.size() - u->offset);
  bool more = empty || u->offset + n < u->value.size();
  std::vector<uint8_t> r = Echo(kSimCmdSdoUpload);
  SimAppendLe16(r, u->next);
  r.push_back(more ? 1 : 0);
  r.insert(r.end(), u->value.begin() + static_cast<ptrdiff_t>(u->offset),
           u->value.begin() + static_cast<ptrdiff_t>(u->offset + n));
  if (!more) {
    std::erase_if(myUploads, [&](const Upload& x) { return x.key == key; });
    return r;
  }
  u->offset += n;
  ++u->next;
  u->lastUs = nowUs;
  u->lastReply = r;
  return r;
}

// --- SDO download --------------------------------------------------------------------

SimModule::Download* SimModule::FindDownload(const Key& key) {
  for (Download& d : myDownloads)
    if (d.key == key) return &d;
  return nullptr;
}

void SimModule::EraseDownload(const Key& key) {
  std::erase_if(myDownloads, [&](const Download& d) { return d.key == key; });
}

// Segments collect until the last (more flag 0), which writes the whole object to the
// node. Segment 0 opens a transfer (replacing one left open for the same object); every
// later segment must carry the next number and the same total, and the bytes must add
// up to the total exactly.
std::vector<uint8_t> SimModule::SdoDownload(const uint8_t* request, size_t length, uint64_t nowUs) {
  uint16_t segment = SimReadLe16(request + 2);
  uint8_t more = request[4];
  Key key{request[5], SimReadLe16(request + 6), request[8]};
  uint16_t total = SimReadLe16(request + 9);
  const uint8_t* data = request + 11;
  size_t n = length - 11;
  if (more > 1 || key.node > 127) return ErrorReply(kSimCmdSdoDownload, kSimErrParameterOutOfRange);
  Download* d = FindDownload(key);
  if (segment == 0) {
    if (d) EraseDownload(key);
    if (OpenTransfers() >= kMaxTransfers)
      return ErrorReply(kSimCmdSdoDownload, kSimErrSdoHandlerBusy);
    Download fresh;
    fresh.key = key;
    fresh.total = total;
    myDownloads.push_back(std::move(fresh));
    d = &myDownloads.back();
  } else if (!d || segment != d->next) {
    if (d) EraseDownload(key);
    return ErrorReply(kSimCmdSdoDownload, kSimErrInvalidOffset);
  }
  if (total != d->total || d->value.size() + n > total || (more == 0 && d->value.size() + n != total)) {
    EraseDownload(key);
    return ErrorReply(kSimCmdSdoDownload, kSimErrInvalidLength);
  }
  d->value.insert(d->value.end(), data, data + n);
  ++d->next;
  d->lastUs = nowUs;
  if (more) return Echo(kSimCmdSdoDownload);
  std::vector<uint8_t> value = std::move(d->value);
  EraseDownload(key);
  if (uint32_t abort = myNodes.Download(key.node, key.index, key.sub, value.data(), value.size()))
    return AbortReply(kSimCmdSdoDownload, abort);
  return Echo(kSimCmdSdoDownload);
}

// --- Network scan --------------------------------------------------------------------

// Idle until the first start; running for the scan time; then done, its result kept
// until the next start. A start while running begins a new scan.
void SimModule::UpdateScan(uint64_t nowUs) {
  if (myScanState == ScanState::Running && nowUs - myScanStartUs >= myScanTimeUs)
    myScanState = ScanState::Done;
}

std::vector<uint8_t> SimModule::ScanStart(const uint8_t* request, size_t, uint64_t nowUs) {
  const uint8_t* requested = request + 2;
  if (requested[15] & 0x80) return ErrorReply(kSimCmdScanStart, kSimErrParameterOutOfRange);  // node id 128
  myNodes.Scan(requested, myScanFound);
  myScanState = ScanState::Running;
  myScanStartUs = nowUs;
  return Echo(kSimCmdScanStart);
}

std::vector<uint8_t> SimModule::ScanStatus(const uint8_t*, size_t, uint64_t nowUs) {
  UpdateScan(nowUs);
  if (myScanState == ScanState::Idle) return ErrorReply(kSimCmdScanStatus, kSimErrInvalidState);
  std::vector<uint8_t> r = Echo(kSimCmdScanStatus);
  r.push_back(myScanState == ScanState::Done ? 1 : 0);
  return r;
}

std::vector<uint8_t> SimModule::ScanResult(const uint8_t*, size_t, uint64_t nowUs) {
  UpdateScan(nowUs);
  if (myScanState != ScanState::Done) return ErrorReply(kSimCmdScanResult, kSimErrInvalidState);
  std::vector<uint8_t> r = Echo(kSimCmdScanResult);
  r.insert(r.end(), myScanFound, myScanFound + 16);
  return r;
}
