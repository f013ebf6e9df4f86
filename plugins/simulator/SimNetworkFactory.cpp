// SimNetworkFactory: for now a bus on which no node answers; every SDO times out and a
// scan finds nobody. The simulated network of nodes takes its place.
#include "SimNetworkFactory.h"

namespace {

constexpr uint32_t kAbortSdoTimeout = 0x05040000;

class SimSilentBus : public SimNodes {
 public:
  void SetFrameSink(SimFrameSink*) override {}
  void AdvanceTo(uint64_t) override {}
  uint32_t Upload(uint8_t, uint16_t, uint8_t, std::vector<uint8_t>&) override { return kAbortSdoTimeout; }
  uint32_t Download(uint8_t, uint16_t, uint8_t, const uint8_t*, size_t) override { return kAbortSdoTimeout; }
  void Scan(const uint8_t*, uint8_t found[16]) override {
    for (int i = 0; i < 16; ++i) found[i] = 0;
  }
};

}  // namespace

std::unique_ptr<SimNodes> SimMakeNetwork(const std::string&, const SimSettings&, std::string*, uint32_t*) {
  return std::make_unique<SimSilentBus>();
}
