// SimFakeNodes: a network of plain values behind the module engine, for the engine's and
// the transport's tests: objects answer with their bytes, anything else with an abort,
// and every access puts one frame on the bus.
#pragma once

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "SimNodes.h"

class SimFakeNodes : public SimNodes {
 public:
  using Key = std::tuple<uint8_t, uint16_t, uint8_t>;

  std::map<Key, std::vector<uint8_t>> values;
  uint8_t answering[16] = {};  // node ids a scan finds
  uint32_t lastScanRequest[4] = {};
  int scans = 0;
  int uploads = 0;
  int downloads = 0;
  uint64_t now = 0;
  SimFrameSink* sink = nullptr;

  void SetFrameSink(SimFrameSink* s) override { sink = s; }
  void AdvanceTo(uint64_t t) override { now = t; }

  uint32_t Upload(uint8_t node, uint16_t index, uint8_t sub, std::vector<uint8_t>& value) override {
    ++uploads;
    Emit(0x600u + node);
    auto it = values.find({node, index, sub});
    if (it == values.end()) return 0x06020000;
    value = it->second;
    return 0;
  }

  uint32_t Download(uint8_t node, uint16_t index, uint8_t sub, const uint8_t* data, size_t size) override {
    ++downloads;
    Emit(0x600u + node);
    if (index == 0x6000) return 0x06010002;  // read-only in this fake
    values[{node, index, sub}].assign(data, data + size);
    return 0;
  }

  void Scan(const uint8_t requested[16], uint8_t found[16]) override {
    ++scans;
    for (int i = 0; i < 16; ++i) found[i] = requested[i] & answering[i];
  }

  // Every frame counts this many bits on the bus.
  static constexpr uint64_t kFrameBits = 1500;
  uint64_t BusFrames() const override { return uint64_t(myFrames); }
  uint64_t BusBits() const override { return uint64_t(myFrames) * kFrameBits; }

  // One frame with the given identifier and a counter in its first byte.
  void Emit(uint32_t id) {
    ++myFrames;
    if (!sink || !sink->WantsFrames()) return;
    SimCanFrame f;
    f.timeUs = now;
    f.id = id;
    f.length = 1;
    f.data[0] = static_cast<uint8_t>(myFrames);
    sink->OnFrame(f);
  }

 private:
  int myFrames = 0;
};
