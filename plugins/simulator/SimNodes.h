// SimNodes: what the module engine asks of the network behind it (SDO access, scans,
// time), and SimFrameSink, where the network puts the CAN frames a real bus would carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One CAN frame as the module's log records it.
struct SimCanFrame {
  uint64_t timeUs = 0;    // on the simulator's clock
  uint32_t id = 0;        // 11-bit identifier (29-bit when extended)
  uint8_t length = 0;     // 0 to 8 data bytes
  uint8_t data[8] = {};
  bool received = false;  // true: received by the module; false: sent by it
  bool remote = false;
  bool extended = false;
};

class SimFrameSink {
 public:
  virtual ~SimFrameSink() = default;
  // False while nothing records, so the network may skip building frames.
  virtual bool WantsFrames() const = 0;
  // Frames arrive in time order.
  virtual void OnFrame(const SimCanFrame& frame) = 0;
};

// The network of nodes as the manager module reaches it. Node id 0 addresses the module's
// own node. Results are 0 for success or a CiA 301 SDO abort code.
class SimNodes {
 public:
  virtual ~SimNodes() = default;
  virtual void SetFrameSink(SimFrameSink* sink) = 0;
  // Brings the network to the time now: boots end, heartbeats go out.
  virtual void AdvanceTo(uint64_t nowUs) = 0;
  // Reads one whole object by SDO into value (replaced).
  virtual uint32_t Upload(uint8_t node, uint16_t index, uint8_t sub, std::vector<uint8_t>& value) = 0;
  // Writes one whole object by SDO.
  virtual uint32_t Download(uint8_t node, uint16_t index, uint8_t sub, const uint8_t* data,
                            size_t size) = 0;
  // Asks every node id whose bit is set in requested (bit k of byte k/8 = node id k+1)
  // whether it answers; found gets the same layout.
  virtual void Scan(const uint8_t requested[16], uint8_t found[16]) = 0;
  // The frames exchanges, NMT commands and boot-ups put on the bus so far, and their exact
  // bits (heartbeats not counted).
  virtual uint64_t BusFrames() const { return 0; }
  virtual uint64_t BusBits() const { return 0; }
  // The scan time the network's own description gives, -1 when it gives none.
  virtual int64_t ScanTimeUs() const { return -1; }
  // Whether a file the network was built from (its description, its nodes' EDS files) now
  // holds other bytes than it was built from, or cannot be read: the network is out of date.
  virtual bool SourcesChanged() const { return false; }
  // A test's command for the network (TEMSIM_Control), split into words; false when the
  // network does not know it or refuses it.
  virtual bool Control(const std::vector<std::string>& words) {
    (void)words;
    return false;
  }
};
