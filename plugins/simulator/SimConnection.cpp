// SimConnection: opening, the request/reply exchange with its latency and time-out, the
// periodic update and the diagnostic log.
#include "SimConnection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "SimErrors.h"

namespace {

constexpr uint32_t kMaxRequestBytes = 65536;
constexpr size_t kMaxDebugBytes = 16u << 20;  // the diagnostic log stops growing here

}  // namespace

SimConnection::SimConnection(NetworkFactory factory, std::string programDir)
    : myFactory(std::move(factory)), myProgramDir(std::move(programDir)) {}

SimConnection::~SimConnection() {
  if (myDebugFile) fclose(myDebugFile);
}

SimSettings SimConnection::GetSettings() {
  std::lock_guard lock(myMutex);
  return mySettings;
}

void SimConnection::SetSettings(const SimSettings& settings) {
  std::lock_guard lock(myMutex);
  mySettings = settings;
  ApplyModuleSettingsLocked();
  myWake.notify_all();
}

bool SimConnection::SetSettingsBlock(const uint8_t* data, size_t size, uint32_t* error) {
  std::lock_guard lock(myMutex);
  std::string problem;
  if (!mySettings.FromBlock(data, size, &problem)) {
    *error = kSimErrSettings;
    return false;
  }
  ApplyModuleSettingsLocked();
  return true;
}

std::string SimConnection::GetSettingsBlock() {
  std::lock_guard lock(myMutex);
  return mySettings.ToBlock();
}

std::string SimConnection::NetworkPath() {
  std::lock_guard lock(myMutex);
  return ResolveNetworkPathLocked();
}

std::string SimConnection::NetworkProblem() {
  std::lock_guard lock(myMutex);
  return myNetworkProblem;
}

// ZEK_SIM_NETWORK (set by tests) wins over the user's setting, which wins over the
// network that ships beside the program.
std::string SimConnection::ResolveNetworkPathLocked() const {
  std::string path;
  const char* env = getenv("ZEK_SIM_NETWORK");
  if (env && *env && SimIsAcceptablePath(env))
    path = env;
  else if (!mySettings.networkFile.empty())
    path = mySettings.networkFile;
  else
    return myProgramDir + "/Simulator/Network.ini";
  if (path[0] != '/') path = myProgramDir + "/" + path;
  return path;
}

void SimConnection::ApplyModuleSettingsLocked() {
  if (!myModule) return;
  int64_t networkScan = myNetwork->ScanTimeUs();
  myModule->SetScanTimeUs(networkScan >= 0 ? static_cast<uint64_t>(networkScan)
                                           : uint64_t{mySettings.scanTimeMs} * 1000);
  myModule->SetTransferExpiryUs(myTransferExpiryUs);
  myModule->Log().SetSingleDurationUs(myLogDurationUs);
}

bool SimConnection::LoadNetworkLocked(uint32_t* error) {
  std::string path = ResolveNetworkPathLocked();
  // A network file or EDS file edited since the load is read again, whatever its times say.
  if (myModule && path == myLoadedPath && mySettings.bootTimeMs == myLoadedBootTimeMs && !myNetwork->SourcesChanged())
    return true;
  myModule.reset();
  myNetwork.reset();
  myNetworkProblem.clear();
  std::unique_ptr<SimNodes> network = myFactory(path, mySettings, &myNetworkProblem, error);
  if (!network) return false;
  myNetwork = std::move(network);
  myModule = std::make_unique<SimModule>(*myNetwork);
  myLoadedPath = path;
  myLoadedBootTimeMs = mySettings.bootTimeMs;
  ApplyModuleSettingsLocked();
  myModule->Tick(myClock.NowUs());
  return true;
}

uint32_t SimConnection::Open(uint32_t* error) {
  std::lock_guard lock(myMutex);
  if (myOpen) {
    *error = kSimErrAlreadyOpen;
    return 0;
  }
  if (!LoadNetworkLocked(error)) return 0;
  myOpen = true;
  myHandle = myNextHandle++;
  if (myNextHandle == 0) myNextHandle = 1;  // 0 is failure
  myOutstanding = false;
  return myHandle;
}

void SimConnection::Close(uint32_t handle) {
  std::lock_guard lock(myMutex);
  if (!myOpen || handle != myHandle) return;
  myOpen = false;
  myOutstanding = false;
  myReply = SimReply();
  if (myModule) myModule->DropTransfers();
  myWake.notify_all();
}

bool SimConnection::Send(uint32_t handle, const uint8_t* data, uint32_t length, uint32_t* error) {
  std::lock_guard lock(myMutex);
  if (!myOpen || handle != myHandle) {
    *error = kSimErrNotConnected;
    return false;
  }
  if (!data || length == 0 || length > kMaxRequestBytes) {
    *error = kSimErrFailedSend;
    return false;
  }
  DebugLocked("send", data, length);
  // Whatever is left of the previous reply is dropped: the host has given up on it.
  uint64_t now = myClock.NowUs();
  uint64_t bitsBefore = myNetwork->BusBits();
  myReply = myModule->Handle(data, length, now);
  if (myBusBitRate) {
    // Rounded up: a reply never comes before its last frame has ended.
    uint64_t bits = myNetwork->BusBits() - bitsBefore;
    myReplyLatencyUs = (bits * 1'000'000 + myBusBitRate - 1) / myBusBitRate;
  }
  myDelivered = 0;
  mySentUs = now;
  myOutstanding = true;
  myWake.notify_all();
  return true;
}

bool SimConnection::Receive(uint32_t handle, uint8_t* buffer, uint32_t* count, uint32_t* error) {
  std::unique_lock lock(myMutex);
  if (!myOpen || handle != myHandle) {
    *error = kSimErrNotConnected;
    return false;
  }
  if (!buffer || !count || !myOutstanding) {
    *error = kSimErrFailedReceive;
    return false;
  }
  const uint64_t timeoutUs = uint64_t{mySettings.timeoutMs} * 1000;
  const uint64_t latencyUs = myBusBitRate ? myReplyLatencyUs
                             : myLatencyUs ? myLatencyUs
                                           : uint64_t{mySettings.latencyMs} * 1000;
  // A reply that would arrive only after the time-out counts as none at all.
  bool arrives = !myReply.none && latencyUs < timeoutUs;
  auto ready = [&](uint64_t now) { return arrives && now - mySentUs >= latencyUs; };
  uint64_t now = myClock.NowUs();
  if (!ready(now) && now - mySentUs < timeoutUs) {
    // Block briefly so the host's polling loop does not spin: until the reply or the
    // time-out comes due, at most kPollWaitUs.
    uint64_t next = arrives ? mySentUs + latencyUs : mySentUs + timeoutUs;
    uint64_t waitUs = myClock.IsManual() ? kPollWaitUs : std::min(kPollWaitUs, next - now);
    uint64_t sent = mySentUs;
    myWake.wait_for(lock, std::chrono::microseconds(waitUs));
    if (!myOpen || handle != myHandle || !myOutstanding || mySentUs != sent) {
      *error = kSimErrFailedReceive;  // closed, or another request went out meanwhile
      return false;
    }
    now = myClock.NowUs();
  }
  if (!ready(now)) {
    if (now - mySentUs < timeoutUs) {
      *count = 0;
      return true;
    }
    myOutstanding = false;
    DebugLocked("time-out", nullptr, 0);
    *error = kSimErrTimeout;
    return false;
  }
  size_t end = myReply.bytes.size();
  if (myReply.splitAt > 0 && myDelivered < myReply.splitAt) end = myReply.splitAt;
  size_t n = end - myDelivered;
  if (n > *count) {
    myOutstanding = false;
    *error = kSimErrReplyTooLong;
    return false;
  }
  if (n > 0) memcpy(buffer, myReply.bytes.data() + myDelivered, n);
  DebugLocked("receive", myReply.bytes.data() + myDelivered, n);
  myDelivered += n;
  *count = static_cast<uint32_t>(n);
  if (myDelivered >= myReply.bytes.size()) myOutstanding = false;
  return true;
}

bool SimConnection::Query(std::string_view name, uint64_t* value) {
  std::lock_guard lock(myMutex);
  if (!myNetwork || !value) return false;
  if (name == "bus-frames") {
    *value = myNetwork->BusFrames();
    return true;
  }
  if (name == "bus-bits") {
    *value = myNetwork->BusBits();
    return true;
  }
  if (name == "awaiting-reply") {
    *value = myOpen && myOutstanding ? 1 : 0;
    return true;
  }
  return false;
}

void SimConnection::Update() {
  std::lock_guard lock(myMutex);
  if (myModule) myModule->Tick(myClock.NowUs());
}

namespace {

// The log file opened for appending without ever waiting on it: opening a named pipe for
// writing would wait for a reader (the program would never show its window), so anything
// but a regular file is refused.
FILE* OpenLogFile(const char* path, std::string* problem, uint32_t* error) {
  auto notRegular = [&] {
    *problem = std::string(path) + " is not a regular file";
    *error = kSimErrLogNotRegular;
    return nullptr;
  };
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return notRegular();
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    *problem = std::string("cannot open ") + path + ": " + std::strerror(errno);
    *error = errno == EISDIR ? kSimErrLogNotRegular : kSimErrLogNotOpened;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  // Made a pipe meanwhile: fstat tells what was really opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return notRegular();
  }
  FILE* file = fdopen(fd, "a");
  if (!file) {
    close(fd);
    *problem = std::string("cannot open ") + path;
    *error = kSimErrLogNotOpened;
  }
  return file;
}

}  // namespace

bool SimConnection::SetDebugLog(uint32_t flags, const char* path, std::string* problem, uint32_t* error) {
  std::lock_guard lock(myMutex);
  if (myDebugFile) fclose(myDebugFile);
  myDebugFile = nullptr;
  myDebugBytes = 0;
  std::string reason;
  uint32_t code = kSimOk;
  if (flags != 0 && (!path || strnlen(path, SimSettings::kMaxPathBytes + 1) > SimSettings::kMaxPathBytes)) {
    reason = "no usable path for the communication log";
    code = kSimErrLogNotOpened;
  } else if (flags != 0) {
    myDebugFile = OpenLogFile(path, &reason, &code);
  }
  if (problem) *problem = reason;
  if (error) *error = code;
  return code == kSimOk;
}

void SimConnection::DebugLocked(const char* what, const uint8_t* data, size_t size) {
  if (!myDebugFile || myDebugBytes >= kMaxDebugBytes) return;
  int written = fprintf(myDebugFile, "%llu %s", static_cast<unsigned long long>(myClock.NowUs()), what);
  for (size_t i = 0; i < size; ++i) written += fprintf(myDebugFile, " %02X", data[i]);
  written += fprintf(myDebugFile, "\n");
  fflush(myDebugFile);
  if (written > 0) myDebugBytes += static_cast<size_t>(written);
}
