// SimNetwork: the simulated CANopen network behind the module: its nodes, NMT through an
// NMT master's 0x1F82, boot times, the master's boot-up that configures each of its NMT
// slaves (0x1F81) from its concise DCF in 0x1F22 while it is pre-operational and then starts
// it as 0x1F80 says (CiA 302), heartbeats, and the frames of all of it on a microsecond clock.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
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
  uint64_t BusFrames() const override { return myBus.Frames(); }
  uint64_t BusBits() const override { return myBus.Bits(); }
  // "power <node> on|off", "strict on|off".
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
  bool BootSlave(SimNode& master, SimNode& slave);
  void StartSlave(SimNode& master, SimNode& slave);
  // A slave the master awaited came up: the master goes operational once none is left.
  void MandatorySlaveUp(SimNode& master, const SimNode& slave);
  SimNode* ActiveMaster();
  void Heartbeats(uint64_t untilUs);

  // A node's heartbeats begin (its boot ended, or its 0x1017 was written): the next beat
  // may come before the earliest the last look found.
  void NoteHeartbeat(const SimNode& node);

  std::array<std::unique_ptr<SimNode>, 128> myNodes;
  // Per master, the mandatory slaves its boot still waits for (bit k: node k): those that were
  // away, refused their configuration or were reset by it. An NMT command to the master ends
  // the wait.
  std::array<std::bitset<128>, 128> myAwaitedSlaves;
  // The clock moves on every exchange and every tick: the nodes are looked at only when a
  // boot may end or a heartbeat is due. Earliest boot end and beat the last look found
  // (none: the largest value); a reset or power-on since then forces a look.
  uint64_t myEarliestBootEndUs = 0;
  uint64_t myEarliestBeatUs = 0;
  bool myBootsChanged = true;
  uint8_t myModuleId = 0;
  bool myStrict = false;
  int64_t myScanTimeUs = -1;
  SimBus myBus;
  uint64_t myNowUs = 0;
  bool myStarted = false;
};
