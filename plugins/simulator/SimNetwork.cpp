// SimNetwork: building the network, SDO access through the module, NMT, boot-ups with the
// master's slave configuration, heartbeats and scans.
#include "SimNetwork.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "SimConciseDcf.h"
#include "SimIni.h"
#include "SimSettings.h"

namespace {

// NMT command bytes of 0x1F82 and the NMT command specifiers they send.
struct NmtCommand {
  uint8_t request;
  uint8_t specifier;
};
constexpr NmtCommand kNmtCommands[] = {{5, 0x01}, {4, 0x02}, {127, 0x80}, {6, 0x81}, {7, 0x82}};

constexpr uint8_t kStartupStartAll = 0x02;      // 0x1F80 bit 1: the slaves started at once, node 0
constexpr uint8_t kStartupNoSelfStart = 0x04;   // 0x1F80 bit 2: the master stays pre-operational
constexpr uint8_t kStartupNoSlaveStart = 0x08;  // 0x1F80 bit 3: the master starts no slave
constexpr uint32_t kAssignedSlave = 0x01;       // 0x1F81 sub k bit 0: node k is the master's NMT slave
constexpr uint32_t kMandatorySlave = 0x08;      // 0x1F81 sub k bit 3: the master needs node k to go operational
constexpr uint32_t kKeepAlive = 0x10;           // 0x1F81 sub k bit 4: an operational slave is not reset
constexpr uint32_t kRetryFactorShift = 8;       // 0x1F81 sub k bits 8-15: the retry factor of guarding
constexpr uint32_t kGuardTimeShift = 16;        // 0x1F81 sub k bits 16-31: the guard time in ms

}  // namespace

std::unique_ptr<SimNetwork> SimNetwork::Build(const SimNetworkSpec& spec, uint32_t defaultBootTimeMs,
                                              std::string* problem, bool* missing) {
  std::unique_ptr<SimNetwork> net(new SimNetwork());
  net->myModuleId = spec.moduleId;
  net->myStrict = spec.strictPdo;
  if (spec.scanTimeMs) net->myScanTimeUs = int64_t{*spec.scanTimeMs} * 1000;
  if (!spec.path.empty()) net->mySources.emplace_back(spec.path, spec.fingerprint);
  std::map<std::string, std::shared_ptr<const SimEdsDictionary>> descriptions;
  for (const SimNodeSpec& n : spec.nodes) {
    std::shared_ptr<const SimEdsDictionary>& eds = descriptions[n.edsPath];
    if (!eds) {
      auto loaded = std::make_shared<SimEdsDictionary>();
      uint64_t fingerprint = 0;
      if (!loaded->Load(n.edsPath, problem, &fingerprint)) {
        *missing = access(n.edsPath.c_str(), R_OK) != 0;
        *problem = "node " + std::to_string(n.id) + ": " + *problem;
        return nullptr;
      }
      net->mySources.emplace_back(n.edsPath, fingerprint);
      eds = std::move(loaded);
    }
    uint32_t bootMs = n.bootTimeMs.value_or(defaultBootTimeMs);
    if (n.id == spec.moduleId && spec.moduleBootTimeMs) bootMs = *spec.moduleBootTimeMs;
    auto node = std::make_unique<SimNode>(n.id, eds, uint64_t{bootMs} * 1000, n.identity);
    if (n.emergencyCode) node->SetScheduledEmergency(uint64_t{n.emergencyAfterMs} * 1000, *n.emergencyCode);
    // Present nodes come up with the network: their boot ends at the first advance.
    if (!n.present) node->PowerOff();
    net->myNodes[n.id] = std::move(node);
  }
  return net;
}

bool SimNetwork::SourcesChanged() const {
  for (const auto& [path, fingerprint] : mySources)
    if (SimFileFingerprint(path) != fingerprint) return true;
  return false;
}

void SimNetwork::AdvanceTo(uint64_t nowUs) {
  if (!myStarted) {
    myStarted = true;
    myNowUs = nowUs;
  }
  nowUs = std::max(nowUs, myNowUs);
  while (myBootsChanged || nowUs >= myEarliestBootEndUs) {
    // The earliest boot that ends by now, and the earliest one that ends later.
    SimNode* next = nullptr;
    myBootsChanged = false;
    myEarliestBootEndUs = UINT64_MAX;
    for (auto& n : myNodes) {
      if (!n || n->State() != SimNmtState::Booting) continue;
      if (n->BootEndUs() > nowUs) {
        myEarliestBootEndUs = std::min(myEarliestBootEndUs, n->BootEndUs());
        continue;
      }
      if (!next || n->BootEndUs() < next->BootEndUs()) next = n.get();
    }
    if (!next) break;
    // Ending this boot may start others (a master's slaves): look again.
    myBootsChanged = true;
    uint64_t t = std::max(next->BootEndUs(), myNowUs);
    Periodic(t);
    myNowUs = t;
    myBus.SetNow(t);
    EndBoot(*next);
  }
  Periodic(nowUs);
  myNowUs = nowUs;
  myBus.SetNow(nowUs);
}

// A boot ends with the boot-up message. A master then boots its NMT slaves (0x1F81) that
// answer; a slave of it that boots while it is up is booted by it then (CiA 302). A slave
// that runs already is configured only after a reset of its communication (the master sends
// it, unless 0x1F81 keeps the slave alive), when its boot-up comes. Nodes it was not given as
// slaves it leaves alone.
void SimNetwork::EndBoot(SimNode& node) {
  node.FinishBoot(myNowUs);
  NoteDue(node.NextHeartbeatUs());
  myBus.Frame(0x700u + node.Id(), node.Id() != myModuleId, {0x00});
  if (!node.IsNmtMaster()) {
    SimNode* master = ActiveMaster();
    if (master && AssignedSlave(*master, node) && BootSlave(*master, node)) {
      StartSlave(*master, node);
      MandatorySlaveUp(*master, node);
    }
    RetimeAll();
    return;
  }
  std::vector<SimNode*> configured;
  bool allConfigured = true;
  std::bitset<128>& awaited = myAwaitedSlaves[node.Id()];
  awaited.reset();
  for (auto& slave : myNodes) {
    if (!slave || slave.get() == &node || !AssignedSlave(node, *slave)) continue;
    bool mandatory = (node.SlaveAssignment(slave->Id()) & kMandatorySlave) != 0;
    if (!slave->Answers()) {
      awaited[slave->Id()] = mandatory;
      continue;
    }
    if (slave->State() != SimNmtState::PreOperational) {
      // A running slave is reset and configured when its boot-up comes; until then it is
      // not up. One kept alive counts as up as it runs.
      if (node.SlaveAssignment(slave->Id()) & kKeepAlive) continue;
      Nmt(node.Id(), slave->Id(), 7);
      awaited[slave->Id()] = mandatory;
      continue;
    }
    if (BootSlave(node, *slave)) {
      configured.push_back(slave.get());
    } else {
      allConfigured = false;
      awaited[slave->Id()] = mandatory;
    }
  }
  if (!(node.NmtStartup() & kStartupNoSlaveStart)) {
    if ((node.NmtStartup() & kStartupStartAll) && allConfigured && !configured.empty()) {
      // One start for all nodes once every slave is configured.
      myBus.Frame(0x000, node.Id() != myModuleId, {0x01, 0x00});
      for (auto& other : myNodes)
        if (other && other.get() != &node) NmtOne(*other, 5);
    } else {
      for (SimNode* slave : configured) StartSlave(node, *slave);
    }
  }
  // The master itself goes operational last, once its mandatory slaves are up (CiA 302-2),
  // unless 0x1F80 bit 2 keeps it pre-operational.
  if (awaited.none() && !(node.NmtStartup() & kStartupNoSelfStart)) node.SetState(SimNmtState::Operational);
  RetimeAll();
}

void SimNetwork::MandatorySlaveUp(SimNode& master, const SimNode& slave) {
  std::bitset<128>& awaited = myAwaitedSlaves[master.Id()];
  if (!awaited[slave.Id()]) return;
  awaited[slave.Id()] = false;
  if (awaited.none() && master.State() == SimNmtState::PreOperational && !(master.NmtStartup() & kStartupNoSelfStart))
    master.SetState(SimNmtState::Operational);
}

bool SimNetwork::AssignedSlave(const SimNode& master, const SimNode& slave) const {
  return (master.SlaveAssignment(slave.Id()) & kAssignedSlave) != 0;
}

// Guarding takes both numbers of the assignment: 0x00640301 guards every 100 ms (3 retries),
// 0x00640001 (no retry factor) and 0x00000301 (no guard time) not at all.
uint64_t SimNetwork::SlaveGuardTimeUs(const SimNode& master, const SimNode& slave) const {
  const uint32_t assignment = master.SlaveAssignment(slave.Id());
  const uint32_t guardMs = assignment >> kGuardTimeShift, retryFactor = (assignment >> kRetryFactorShift) & 0xFF;
  if (!(assignment & kAssignedSlave) || !guardMs || !retryFactor) return 0;
  return uint64_t{guardMs} * 1000;
}

SimNode* SimNetwork::ActiveMaster() {
  SimNode* own = myNodes[myModuleId].get();
  if (own && own->Answers() && own->IsNmtMaster()) return own;
  for (auto& n : myNodes)
    if (n && n->Answers() && n->IsNmtMaster()) return n.get();
  return nullptr;
}

// The slave's concise DCF from the master's 0x1F22, entry by entry by SDO, while the slave
// is pre-operational; the first refused entry ends it: false, and the slave is not started.
// A slave already operational is not configured again.
bool SimNetwork::BootSlave(SimNode& master, SimNode& slave) {
  if (slave.State() != SimNmtState::PreOperational) return false;
  if (const std::vector<uint8_t>* dcf = master.ConciseDcf(slave.Id())) {
    std::vector<SimDcfEntry> entries;
    if (!SimParseConciseDcf(dcf->data(), dcf->size(), &entries)) return false;
    for (const SimDcfEntry& e : entries) {
      SimWriteEffects effects;
      uint32_t abort = slave.Write(e.index, e.sub, e.data.data(), e.data.size(), myStrict, &effects);
      myBus.SdoDownload(slave.Id(), master.Id() == myModuleId, slave.Id() == myModuleId, e.index, e.sub, true,
                        abort, e.data.data(), e.data.size());
      if (abort) return false;
      ApplyEffects(slave, effects);
    }
  }
  return true;
}

// A configured slave goes operational, unless the master's 0x1F80 leaves that to others.
void SimNetwork::StartSlave(SimNode& master, SimNode& slave) {
  if (!(master.NmtStartup() & kStartupNoSlaveStart)) Nmt(master.Id(), slave.Id(), 5);
}

void SimNetwork::ApplyEffects(SimNode& writer, const SimWriteEffects& effects) {
  if (effects.heartbeat) {
    writer.SetNextHeartbeatUs(myNowUs + writer.HeartbeatUs());
    NoteDue(writer.NextHeartbeatUs());
  }
  if (effects.nmt) Nmt(writer.Id(), effects.nmtTarget, effects.nmtCommand);
}

void SimNetwork::Nmt(uint8_t master, uint8_t target, uint8_t command) {
  for (const NmtCommand& c : kNmtCommands) {
    if (c.request != command) continue;
    myBus.Frame(0x000, master != myModuleId, {c.specifier, static_cast<uint8_t>(target == 128 ? 0 : target)});
    break;
  }
  if (target == 128) {
    for (auto& n : myNodes)
      if (n) NmtOne(*n, command);
  } else if (target < 128 && myNodes[target]) {
    NmtOne(*myNodes[target], command);
  }
  RetimeAll();
}

void SimNetwork::NmtOne(SimNode& node, uint8_t command) {
  if (node.State() == SimNmtState::Off) return;
  myBootsChanged = true;
  // What the program asks of a master replaces its boot's wait for its slaves.
  myAwaitedSlaves[node.Id()].reset();
  if (command == 6) return node.ResetNode(myNowUs);
  if (command == 7) return node.ResetCommunication(myNowUs);
  if (node.State() == SimNmtState::Booting) return;
  if (command == 5) node.SetState(SimNmtState::Operational);
  if (command == 4) node.SetState(SimNmtState::Stopped);
  if (command == 127) node.SetState(SimNmtState::PreOperational);
}

SimNode* SimNetwork::Reached(uint8_t node, uint8_t* id) {
  *id = node == 0 ? myModuleId : node;
  return *id < 128 ? myNodes[*id].get() : nullptr;
}

// Node 0 and the module's own node id reach its own dictionary, without bus traffic;
// any other node is asked over the bus, and an absent, booting or stopped node stays
// silent: the module's SDO client times out.
uint32_t SimNetwork::Upload(uint8_t node, uint16_t index, uint8_t sub, std::vector<uint8_t>& value) {
  uint8_t id;
  SimNode* n = Reached(node, &id);
  bool local = id == myModuleId;
  bool answers = n && n->Answers();
  uint32_t abort = answers ? n->Read(index, sub, value) : kSimAbortTimeout;
  if (!local) myBus.SdoUpload(id, true, false, index, sub, answers, abort, value);
  return abort;
}

uint32_t SimNetwork::Download(uint8_t node, uint16_t index, uint8_t sub, const uint8_t* data, size_t size) {
  uint8_t id;
  SimNode* n = Reached(node, &id);
  bool local = id == myModuleId;
  bool answers = n && n->Answers();
  SimWriteEffects effects;
  uint32_t abort = answers ? n->Write(index, sub, data, size, myStrict, &effects) : kSimAbortTimeout;
  if (!local) myBus.SdoDownload(id, true, false, index, sub, answers, abort, data, size);
  // The write is answered first; an NMT request it carries takes effect after that.
  if (answers && !abort) ApplyEffects(*n, effects);
  // A new SYNC period, guard time or PDO, or a mapped value that changed, shows at once
  // (an NMT request it carried has looked at every node already); the module's slave
  // assignments time the guarding of the other nodes.
  if (answers && !abort && !effects.nmt) {
    if (local)
      RetimeAll();
    else
      Retime(*n);
  }
  return abort;
}

// A scan reads 0x1000 of every node id asked for; the module's own node counts as found
// while it is up.
void SimNetwork::Scan(const uint8_t requested[16], uint8_t found[16]) {
  std::fill(found, found + 16, 0);
  for (int k = 1; k <= 127; ++k) {
    if (!(requested[(k - 1) / 8] >> ((k - 1) % 8) & 1)) continue;
    SimNode* n = myNodes[k].get();
    bool answers = n && n->Answers();
    if (k != myModuleId) {
      std::vector<uint8_t> type;
      uint32_t abort = answers ? n->Read(0x1000, 0, type) : 0;
      myBus.SdoUpload(static_cast<uint8_t>(k), true, false, 0x1000, 0, answers, abort, type);
    }
    if (answers) found[(k - 1) / 8] |= static_cast<uint8_t>(1 << ((k - 1) % 8));
  }
}

bool SimNetwork::Control(const std::vector<std::string>& w) {
  uint32_t id;
  if (w.size() == 3 && w[0] == "power" && SimParseNumber(w[1], 127, &id) && myNodes[id] &&
      (w[2] == "on" || w[2] == "off")) {
    SimNode& n = *myNodes[id];
    if (w[2] == "off") {
      n.PowerOff();
    } else if (n.State() == SimNmtState::Off) {
      n.ResetNode(myNowUs);  // powered on: boots from its stored values
      myBootsChanged = true;
    }
    RetimeAll();
    return true;
  }
  if (w.size() >= 3 && w[0] == "emcy") return EmergencyCommand(w);
  if (w.size() == 2 && w[0] == "strict" && (w[1] == "on" || w[1] == "off")) {
    myStrict = w[1] == "on";
    return true;
  }
  return false;
}
