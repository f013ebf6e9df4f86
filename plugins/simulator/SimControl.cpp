// SimControl: the test command language of TEMSIM_Control. One command per call, words
// separated by blanks, numbers in decimal or 0x-hexadecimal:
//   clock manual | clock real        the clock moves only by "advance", or follows time
//   advance <ms>                     moves a manual clock forward
//   latency <ms> | timeout <ms> | scantime <ms>   the settings of the same names
//   latency-us <us>                  a finer reply latency in its place (0: the setting's)
//   latency-bus <bit/s>              each reply after the time its exchange's frames take on
//                                    a bus of that rate (exchanges with the module's own
//                                    node: none); 0 ends it
//   expiry <ms>                      idle transfers and log reads are forgotten after this
//   logtime <ms>                     how long a single log recording runs
//   fault <kind> [value] [command <word> | object <node> <index> <sub>] [times <n>]
//   fault clear
// Fault kinds: error <code>, abort <code>, short-error <bytes>, repeat-segment,
// skip-segment, empty-segment, more <flag>, truncate <bytes>, echo <word>, split <bytes>, no-reply,
// scan-running (a scan status that says "not done"; "times 0" keeps a scan from ever ending).
// Anything else goes to the network (SimNodes::Control).
#include "SimConnection.h"

namespace {

constexpr size_t kMaxCommandBytes = 4096;
constexpr size_t kMaxWords = 16;

bool SplitWords(std::string_view text, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      if (static_cast<unsigned char>(text[i]) < 0x20) return false;
      ++i;
    }
    if (i > start) {
      if (words->size() == kMaxWords) return false;
      words->emplace_back(text.substr(start, i - start));
    }
  }
  return !words->empty();
}

struct FaultWord {
  const char* word;
  SimFaultKind kind;
  bool hasValue;
  uint32_t maxValue;
};

constexpr FaultWord kFaultWords[] = {
    {"error", SimFaultKind::ModuleError, true, 0xFFFF},
    {"abort", SimFaultKind::Abort, true, 0xFFFFFFFF},
    {"short-error", SimFaultKind::ShortError, true, 7},
    {"repeat-segment", SimFaultKind::RepeatSegment, false, 0},
    {"skip-segment", SimFaultKind::SkipSegment, false, 0},
    {"empty-segment", SimFaultKind::EmptySegment, false, 0},
    {"more", SimFaultKind::More, true, 0xFF},
    {"truncate", SimFaultKind::Truncate, true, 1024},
    {"echo", SimFaultKind::Echo, true, 0xFFFF},
    {"split", SimFaultKind::Split, true, 1024},
    {"no-reply", SimFaultKind::NoReply, false, 0},
    {"scan-running", SimFaultKind::ScanRunning, false, 0},
};

}  // namespace

bool SimConnection::Control(std::string_view command) {
  if (command.size() > kMaxCommandBytes) return false;
  std::vector<std::string> words;
  if (!SplitWords(command, &words)) return false;
  std::lock_guard lock(myMutex);
  bool done = ControlLocked(words);
  myWake.notify_all();
  return done;
}

bool SimConnection::ControlLocked(const std::vector<std::string>& w) {
  uint32_t v = 0;
  const std::string& verb = w[0];
  if (verb == "clock" && w.size() == 2 && (w[1] == "manual" || w[1] == "real")) {
    myClock.SetManual(w[1] == "manual");
    return true;
  }
  // CAN runs at 10 kbit/s to 1 Mbit/s (CAN FD's data phase faster): at most 10 Mbit/s.
  if (verb == "latency-bus" && w.size() == 2 && SimParseNumber(w[1], 10'000'000, &v)) {
    myBusBitRate = v;
    return true;
  }
  if (w.size() == 2 && SimParseNumber(w[1], SimSettings::kMaxMs, &v)) {
    if (verb == "advance") {
      if (!myClock.IsManual()) return false;
      myClock.Advance(uint64_t{v} * 1000);
      if (myModule) myModule->Tick(myClock.NowUs());
      return true;
    }
    if (verb == "latency") {
      mySettings.latencyMs = v;
      myLatencyUs = 0;
      return true;
    }
    if (verb == "latency-us") {
      myLatencyUs = v;
      return true;
    }

    if (verb == "timeout" && v > 0) {
      mySettings.timeoutMs = v;
      return true;
    }
    if (verb == "scantime") {
      mySettings.scanTimeMs = v;
      ApplyModuleSettingsLocked();
      return true;
    }
    if (verb == "expiry") {
      myTransferExpiryUs = uint64_t{v} * 1000;
      ApplyModuleSettingsLocked();
      return true;
    }
    if (verb == "logtime") {
      myLogDurationUs = uint64_t{v} * 1000;
      ApplyModuleSettingsLocked();
      return true;
    }
  }
  if (verb == "fault") return FaultCommandLocked(w);
  return myNetwork && myNetwork->Control(w);
}

bool SimConnection::FaultCommandLocked(const std::vector<std::string>& w) {
  if (!myModule || w.size() < 2) return false;
  if (w[1] == "clear" && w.size() == 2) {
    myModule->Faults().Clear();
    return true;
  }
  const FaultWord* kind = nullptr;
  for (const FaultWord& f : kFaultWords)
    if (w[1] == f.word) kind = &f;
  if (!kind) return false;
  SimFault fault;
  fault.kind = kind->kind;
  size_t i = 2;
  if (kind->hasValue && (i >= w.size() || !SimParseNumber(w[i++], kind->maxValue, &fault.value)))
    return false;
  uint32_t a, b, c;
  while (i < w.size()) {
    if (w[i] == "command" && i + 1 < w.size() && SimParseNumber(w[i + 1], 0xFFFF, &a)) {
      fault.scope = SimFaultScope::Command;
      fault.command = static_cast<uint16_t>(a);
      i += 2;
    } else if (w[i] == "object" && i + 3 < w.size() && SimParseNumber(w[i + 1], 127, &a) &&
               SimParseNumber(w[i + 2], 0xFFFF, &b) && SimParseNumber(w[i + 3], 0xFF, &c)) {
      fault.scope = SimFaultScope::Object;
      fault.node = static_cast<uint8_t>(a);
      fault.index = static_cast<uint16_t>(b);
      fault.sub = static_cast<uint8_t>(c);
      i += 4;
    } else if (w[i] == "times" && i + 1 < w.size() && SimParseNumber(w[i + 1], 1000000, &a)) {
      fault.times = a;
      i += 2;
    } else {
      return false;
    }
  }
  return myModule->Faults().Add(fault);
}
