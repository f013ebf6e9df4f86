// SimNetwork: what the nodes put on the bus by themselves, as CiA 301 gives it, on the
// simulator's microsecond clock: heartbeats (0x1017), the SYNC of a producer (0x1005 bit 30,
// period 0x1006), the TPDOs of operational nodes (every n-th SYNC, acyclic synchronous on a
// change, event-driven on a change or their event timer), node guarding of guarded nodes by
// the module (remote request on 0x700 + id, answered with the state and a toggle bit) and
// emergencies (0x1014: error code, error register 0x1001, five manufacturer bytes).
#include <algorithm>
#include <cstring>
#include <tuple>

#include "SimNetwork.h"
#include "SimSettings.h"

namespace {

// Heartbeat and guarding state bytes.
uint8_t StateByte(SimNmtState s) {
  switch (s) {
    case SimNmtState::Operational: return 0x05;
    case SimNmtState::Stopped: return 0x04;
    default: return 0x7F;
  }
}

// A node that was away far longer than this (the clock jumped) sends only for the last
// stretch of it, so one look never builds an unbounded number of frames.
constexpr uint64_t kMaxCatchUpUs = 10'000'000;
// The frames one look makes at most; the bus loses the rest (it could not carry them).
constexpr size_t kMaxCyclicFramesPerLook = 100'000;
// No SYNC comes faster than the bus carries frames.
constexpr uint64_t kMinSyncPeriodUs = SimBus::kFrameTimeUs;

bool IsEventDriven(uint8_t type) { return type >= 254; }

enum class Due : uint8_t { Sync, Heartbeat, Guard, EventTimer, Emergency };

struct DueEvent {
  uint64_t atUs;
  Due kind;
  uint8_t node;
  uint16_t tpdo;
  bool operator<(const DueEvent& o) const {
    return std::tie(atUs, kind, node, tpdo) < std::tie(o.atUs, o.kind, o.node, o.tpdo);
  }
};

}  // namespace

void SimNetwork::RetimeAll() {
  for (auto& n : myNodes)
    if (n) Retime(*n);
}

void SimNetwork::Retime(SimNode& node) {
  SimTraffic& t = node.Traffic();
  const SimNode* module = myNodes[myModuleId].get();
  const bool moduleUp = module && module->Answers();
  // SYNC: produced while the node is pre-operational or operational.
  uint64_t syncUs = node.Answers() ? node.SyncPeriodUs() : 0;
  if (syncUs) syncUs = std::max(syncUs, kMinSyncPeriodUs);
  if (syncUs != t.syncPeriodUs) {
    t.syncPeriodUs = syncUs;
    t.nextSyncUs = syncUs ? myNowUs + syncUs : UINT64_MAX;
  }
  // Guarding: the module guards each node it is given as a slave, with the guard time of that
  // slave assignment (not the node's own 0x100C), while the node is up and sends no heartbeat.
  bool up = node.Answers() || node.State() == SimNmtState::Stopped;
  bool guarded = up && moduleUp && node.Id() != myModuleId && node.HeartbeatUs() == 0;
  uint64_t guardUs = guarded ? SlaveGuardTimeUs(*module, node) : 0;
  if (guardUs != t.guardUs) {
    t.guardUs = guardUs;
    t.nextGuardUs = guardUs ? myNowUs + guardUs : UINT64_MAX;
  }
  NoteDue(std::min(t.nextSyncUs, t.nextGuardUs));
  if (node.State() != SimNmtState::Operational) {
    t.operational = false;
    t.tpdos.clear();
    t.emergencyAtUs = UINT64_MAX;
    return;
  }
  if (!t.operational) {
    t.operational = true;
    uint64_t afterUs;
    uint16_t code;
    if (node.ScheduledEmergency(&afterUs, &code)) t.emergencyAtUs = myNowUs + afterUs;
  }
  NoteDue(t.emergencyAtUs);
  // The TPDOs as now configured; each keeps what it had sent while its number stays.
  std::vector<SimTraffic::Tpdo> kept;
  for (const SimTpdo& config : node.Tpdos()) {
    auto old = std::find_if(t.tpdos.begin(), t.tpdos.end(),
                            [&](const SimTraffic::Tpdo& p) { return p.config.number == config.number; });
    SimTraffic::Tpdo tpdo = old != t.tpdos.end() ? *old : SimTraffic::Tpdo();
    bool timerChanged = old == t.tpdos.end() || tpdo.config.eventUs != config.eventUs ||
                        tpdo.config.type != config.type;
    tpdo.config = config;
    if (timerChanged)
      tpdo.nextEventUs = IsEventDriven(config.type) && config.eventUs ? myNowUs + config.eventUs : UINT64_MAX;
    kept.push_back(tpdo);
  }
  t.tpdos = std::move(kept);
  // An event-driven TPDO goes out when its values change (the first time: on going
  // operational).
  for (SimTraffic::Tpdo& tpdo : t.tpdos) {
    if (!IsEventDriven(tpdo.config.type)) continue;
    uint8_t data[8];
    uint8_t length = 0;
    if (!node.TpdoData(tpdo.config.number, data, &length)) continue;
    if (!tpdo.sent || length != tpdo.lastLength || std::memcmp(data, tpdo.last, length) != 0)
      SendTpdo(node, tpdo, myNowUs);
    NoteDue(tpdo.nextEventUs);
  }
}

void SimNetwork::SendTpdo(SimNode& node, SimTraffic::Tpdo& tpdo, uint64_t atUs) {
  uint8_t data[8];
  uint8_t length = 0;
  if (!node.TpdoData(tpdo.config.number, data, &length)) return;
  myBus.Cyclic(tpdo.config.cobId, node.Id() != myModuleId, data, length, atUs);
  tpdo.sent = true;
  tpdo.syncs = 0;
  std::memcpy(tpdo.last, data, sizeof data);
  tpdo.lastLength = length;
  // A transmission starts the event timer again.
  if (IsEventDriven(tpdo.config.type) && tpdo.config.eventUs) tpdo.nextEventUs = atUs + tpdo.config.eventUs;
}

// The SYNC, then the synchronous TPDOs of every operational node that consumes it: type 0
// when its values changed since it last went out, type n at every n-th SYNC.
void SimNetwork::Sync(const SimNode& producer, uint64_t atUs) {
  const uint32_t cobId = producer.SyncCobId();
  if (!myBus.Cyclic(cobId, producer.Id() != myModuleId, nullptr, 0, atUs)) return;  // lost
  for (auto& n : myNodes) {
    if (!n || n->State() != SimNmtState::Operational || n->SyncCobId() != cobId) continue;
    for (SimTraffic::Tpdo& tpdo : n->Traffic().tpdos) {
      uint8_t type = tpdo.config.type;
      if (type > 240) continue;
      if (type == 0) {
        uint8_t data[8];
        uint8_t length = 0;
        if (n->TpdoData(tpdo.config.number, data, &length) &&
            (!tpdo.sent || length != tpdo.lastLength || std::memcmp(data, tpdo.last, length) != 0))
          SendTpdo(*n, tpdo, atUs);
      } else if (++tpdo.syncs >= type) {
        SendTpdo(*n, tpdo, atUs);
      }
    }
  }
}

// The module's remote request and the node's answer: its state with the toggle bit, which
// alternates from 0 after each boot.
void SimNetwork::Guard(SimNode& node, uint64_t atUs) {
  const uint32_t id = 0x700u + node.Id();
  if (!myBus.Cyclic(id, false, nullptr, 0, atUs, true)) return;
  SimTraffic& t = node.Traffic();
  uint8_t answer = static_cast<uint8_t>((t.toggle ? 0x80 : 0x00) | StateByte(node.State()));
  if (myBus.Cyclic(id, node.Id() != myModuleId, &answer, 1, atUs)) t.toggle = !t.toggle;
}

void SimNetwork::Emergency(SimNode& node, uint16_t code, const uint8_t vendor[5], uint64_t atUs) {
  uint8_t reg = node.ReportError(code);
  uint32_t cobId = 0;
  if (!node.EmcyCobId(&cobId)) return;
  uint8_t data[8] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), reg};
  std::memcpy(data + 3, vendor, 5);
  myBus.Cyclic(cobId, node.Id() != myModuleId, data, 8, atUs);
}

bool SimNetwork::EmergencyCommand(const std::vector<std::string>& w) {
  uint32_t id, code, byte;
  if (w.size() > 8 || !SimParseNumber(w[1], 127, &id) || !myNodes[id] || !SimParseNumber(w[2], 0xFFFF, &code))
    return false;
  uint8_t vendor[5] = {};
  for (size_t i = 3; i < w.size(); ++i) {
    if (!SimParseNumber(w[i], 0xFF, &byte)) return false;
    vendor[i - 3] = static_cast<uint8_t>(byte);
  }
  // The EMCY object exists in the pre-operational and operational states.
  if (!myNodes[id]->Answers()) return false;
  Emergency(*myNodes[id], static_cast<uint16_t>(code), vendor, myNowUs);
  return true;
}

void SimNetwork::Periodic(uint64_t untilUs) {
  if (untilUs < myEarliestDueUs) return;
  const bool recording = myBus.Recording();
  std::vector<DueEvent> due;
  myEarliestDueUs = UINT64_MAX;
  // The times of one periodic source up to untilUs; while nothing records, and for all but
  // the last stretch of a long jump, they are passed over.
  auto collect = [&](uint64_t* next, uint64_t period, Due kind, uint8_t node, uint16_t tpdo) {
    if (*next > untilUs) {
      NoteDue(*next);
      return;
    }
    if (!recording || untilUs - *next > kMaxCatchUpUs) {
      uint64_t skip = recording ? (untilUs - *next - kMaxCatchUpUs) / period + 1 : (untilUs - *next) / period + 1;
      *next += skip * period;
    }
    for (; *next <= untilUs; *next += period)
      if (due.size() < kMaxCyclicFramesPerLook) due.push_back({*next, kind, node, tpdo});
    NoteDue(*next);
  };
  for (auto& n : myNodes) {
    if (!n) continue;
    const uint8_t id = n->Id();
    SimTraffic& t = n->Traffic();
    if (n->ProducesHeartbeat()) {
      uint64_t next = n->NextHeartbeatUs();
      collect(&next, n->HeartbeatUs(), Due::Heartbeat, id, 0);
      n->SetNextHeartbeatUs(next);
    }
    if (t.syncPeriodUs) collect(&t.nextSyncUs, t.syncPeriodUs, Due::Sync, id, 0);
    if (t.guardUs) collect(&t.nextGuardUs, t.guardUs, Due::Guard, id, 0);
    for (SimTraffic::Tpdo& tpdo : t.tpdos)
      if (tpdo.nextEventUs != UINT64_MAX)
        collect(&tpdo.nextEventUs, tpdo.config.eventUs, Due::EventTimer, id, tpdo.config.number);
    // An emergency is reported whether anything records or not: it sets the error register.
    if (t.emergencyAtUs <= untilUs) {
      due.push_back({t.emergencyAtUs, Due::Emergency, id, 0});
      t.emergencyAtUs = UINT64_MAX;
    }
    NoteDue(t.emergencyAtUs);
  }
  std::sort(due.begin(), due.end());
  for (const DueEvent& e : due) {
    SimNode& n = *myNodes[e.node];
    switch (e.kind) {
      case Due::Heartbeat: myBus.Beat(0x700u + e.node, e.node != myModuleId, StateByte(n.State()), e.atUs); break;
      case Due::Sync: Sync(n, e.atUs); break;
      case Due::Guard: Guard(n, e.atUs); break;
      case Due::EventTimer:
        for (SimTraffic::Tpdo& tpdo : n.Traffic().tpdos) {
          if (tpdo.config.number != e.tpdo) continue;
          uint64_t next = tpdo.nextEventUs;  // the collected schedule, not the restart
          SendTpdo(n, tpdo, e.atUs);
          tpdo.nextEventUs = next;
        }
        break;
      case Due::Emergency: {
        uint64_t afterUs;
        uint16_t code;
        const uint8_t vendor[5] = {};
        if (n.ScheduledEmergency(&afterUs, &code) && n.Answers()) Emergency(n, code, vendor, e.atUs);
        break;
      }
    }
  }
}
