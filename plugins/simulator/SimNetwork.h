// SimNetwork: the simulated CANopen network behind the module: its nodes, NMT through an
// NMT master's 0x1F82, boot times, the master's boot-up that configures each of its NMT
// slaves (0x1F81) from its concise DCF in 0x1F22 while it is pre-operational and then starts
// it as 0x1F80 says (CiA 302), heartbeats, and the frames of all of it on a microsecond clock.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SimBus.h"
#include "SimNetworkFile.h"
#include "SimNode.h"
#include "SimNodes.h"

class SimNetwork : public SimNodes {
 public:
  // Builds the network of a description; the nodes' EDS files are read once each.
  // defaultBootTimeMs applies where the description gives no boot time. Null with
  // *problem for an EDS file that cannot be read or is not valid (*missing tells which).
  static std::unique_ptr<SimNetwork> Build(const SimNetworkSpec& spec, uint32_t defaultBootTimeMs,
                                           std::string* problem, bool* missing);

  void SetFrameSink(SimFrameSink* sink) override { myBus.SetSink(sink); }
  void AdvanceTo(uint64_t nowUs) override;
  uint32_t Upload(uint8_t node, uint16_t index, uint8_t sub, std::vector<uint8_t>& value) override;
  uint32_t Download(uint8_t node, uint16_t index, uint8_t sub, const uint8_t* data, size_t size) override;
  void Scan(const uint8_t requested[16], uint8_t found[16]) override;
  int64_t ScanTimeUs() const override { return myScanTimeUs; }
  bool SourcesChanged() const override;
  uint64_t BusFrames() const override { return myBus.Frames(); }
  uint64_t BusBits() const override { return myBus.Bits(); }
  // "power <node> on|off", "strict on|off", "emcy <node> <error code> [<vendor byte>...]"
  // (an emergency the node reports at once, with up to five manufacturer-specific bytes).
  bool Control(const std::vector<std::string>& words) override;

  const SimNode* Node(uint8_t id) const { return id < 128 ? myNodes[id].get() : nullptr; }
  uint8_t ModuleId() const { return myModuleId; }
  bool StrictPdo() const { return myStrict; }

 private:
  SimNetwork() = default;
  SimNode* Reached(uint8_t node, uint8_t* id);
  void ApplyEffects(SimNode& writer, const SimWriteEffects& effects);
  void Nmt(uint8_t master, uint8_t target, uint8_t command);
  void NmtOne(SimNode& node, uint8_t command);
  void EndBoot(SimNode& node);
  bool AssignedSlave(const SimNode& master, const SimNode& slave) const;
  // The period at which the master guards the slave by its slave assignment (0x1F81 sub k:
  // the slave bit, a guard time and a retry factor), 0 when it does not.
  uint64_t SlaveGuardTimeUs(const SimNode& master, const SimNode& slave) const;
  bool BootSlave(SimNode& master, SimNode& slave);
  void StartSlave(SimNode& master, SimNode& slave);
  // A slave the master awaited came up: the master goes operational once none is left.
  void MandatorySlaveUp(SimNode& master, const SimNode& slave);
  SimNode* ActiveMaster();

  // ---- The nodes' own traffic (SimNetworkTraffic.cpp) ----
  // Everything due by untilUs, in time order: heartbeats, SYNCs and the synchronous TPDOs
  // they trigger, TPDOs of an event timer, node guarding and scheduled emergencies. While
  // nothing records (and for a stretch far longer than kMaxCatchUpUs) the nodes are only
  // brought up to date; at most kMaxCyclicFramesPerLook frames come of one look.
  void Periodic(uint64_t untilUs);
  // A node's traffic after its state or dictionary may have changed: SYNC, guarding and
  // event timers begin or end, a node that went operational sends its event-driven TPDOs,
  // and one whose mapped values changed sends them again.
  void Retime(SimNode& node);
  void RetimeAll();
  void SendTpdo(SimNode& node, SimTraffic::Tpdo& tpdo, uint64_t atUs);
  void Sync(const SimNode& producer, uint64_t atUs);
  void Guard(SimNode& node, uint64_t atUs);
  void Emergency(SimNode& node, uint16_t code, const uint8_t vendor[5], uint64_t atUs);
  bool EmergencyCommand(const std::vector<std::string>& words);
  // Something may be due at t: the next look may not wait beyond it.
  void NoteDue(uint64_t t) { myEarliestDueUs = std::min(myEarliestDueUs, t); }

  // The files the network was built from, each with the fingerprint of the bytes read.
  std::vector<std::pair<std::string, uint64_t>> mySources;
  std::array<std::unique_ptr<SimNode>, 128> myNodes;
  // Per master, the mandatory slaves its boot still waits for (bit k: node k): those that were
  // away, refused their configuration or were reset by it. An NMT command to the master ends
  // the wait.
  std::array<std::bitset<128>, 128> myAwaitedSlaves;
  // The clock moves on every exchange and every tick: the nodes are looked at only when a
  // boot may end or their own traffic is due. Earliest boot end and traffic the last look
  // found (none: the largest value); a reset or power-on since then forces a look.
  uint64_t myEarliestBootEndUs = 0;
  uint64_t myEarliestDueUs = 0;
  bool myBootsChanged = true;
  uint8_t myModuleId = 0;
  bool myStrict = false;
  int64_t myScanTimeUs = -1;
  SimBus myBus;
  uint64_t myNowUs = 0;
  bool myStarted = false;
};
