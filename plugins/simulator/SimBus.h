// SimBus: writes the CAN frames a real bus would carry into the module's log: SDO
// transfers (expedited and segmented, with toggles and aborts), NMT commands, boot-ups
// and heartbeats, each at least one frame time after the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "SimNodes.h"

// The exact length in bits of one CAN frame on the wire, from the start of frame to the end
// of the intermission that follows it: its arbitration and control fields, data and CRC
// (computed) with the stuff bits they need, then the CRC delimiter, acknowledge, end of frame
// and intermission. An 8-byte data frame with an 11-bit identifier and no stuff bit is 111.
uint32_t SimCanFrameBits(uint32_t id, bool extended, bool remote, const uint8_t* data, uint8_t length);

class SimBus {
 public:
  // About one 8-byte frame at 1 Mbit/s: the least time between two frames.
  static constexpr uint64_t kFrameTimeUs = 120;

  void SetSink(SimFrameSink* sink) { mySink = sink; }
  // Whether anything records: frames are built only then.
  bool Recording() const { return mySink && mySink->WantsFrames(); }
  // The time the next frames go out at the earliest.
  void SetNow(uint64_t nowUs) { myNowUs = nowUs; }

  // One frame; received is from the module's side (false for what the module sends). Its
  // bits are counted whether anything records or not.
  void Frame(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs = 0);
  void Frame(uint32_t id, bool received, std::initializer_list<uint8_t> data, uint64_t atUs = 0);
  // A heartbeat: recorded like a frame, but traffic of its own, not of an exchange: not
  // counted (and while nothing records, not even made).
  void Beat(uint32_t id, bool received, uint8_t state, uint64_t atUs);
  // Any frame the nodes send by themselves (heartbeats, SYNC, PDOs, guarding, emergencies):
  // not counted, and made only while something records. A bus that is behind by more than
  // kMaxBacklogUs (more of that traffic than it carries) loses the frame: false.
  bool Cyclic(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs, bool remote = false);
  static constexpr uint64_t kMaxBacklogUs = 10'000;
  // The frames and their bits (SimCanFrameBits) put on the bus by exchanges, NMT commands and
  // boot-ups since the network was made.
  uint64_t Frames() const { return myFrames; }
  uint64_t Bits() const { return myBits; }

  // An SDO upload by a client from a server node (either may be the module's own node,
  // whose frames are the ones it sends); answered false: the server stayed silent.
  void SdoUpload(uint8_t node, bool clientIsModule, bool serverIsModule, uint16_t index, uint8_t sub, bool answered,
                 uint32_t abort, const std::vector<uint8_t>& value);
  // An SDO download; the server aborts after the initiate request.
  void SdoDownload(uint8_t node, bool clientIsModule, bool serverIsModule, uint16_t index, uint8_t sub, bool answered,
                   uint32_t abort, const uint8_t* data, size_t size);

 private:
  // The server's abort frame when abort is not 0; whether it was one.
  bool Aborted(uint32_t response, bool fromServer, uint16_t index, uint8_t sub, uint32_t abort);

  SimFrameSink* mySink = nullptr;
  uint64_t myNowUs = 0;
  uint64_t myLastUs = 0;
  bool myAny = false;
  uint64_t myFrames = 0;
  uint64_t myBits = 0;

  void Record(uint32_t id, bool received, const uint8_t* data, uint8_t length, uint64_t atUs, bool remote = false);
};
