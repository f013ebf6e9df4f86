// SimFaults: the wrong replies a test asks the module for. Each fault waits for the first
// reply it matches (any command, one command word, or one object's SDO transfer) and
// applies to that many replies (once unless told otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class SimFaultKind : uint8_t {
  // Refusals: the command is not carried out and the reply is replaced.
  ModuleError,    // an error reply with module error code value
  Abort,          // an SDO abort reply (module error 603) with abort code value
  ShortError,     // an error reply (603, abort 0x08000000) cut to value bytes
  // Changes to the reply of a command that was carried out.
  RepeatSegment,  // the previous segment's reply again; the transfer does not advance
  SkipSegment,    // the segment number or log counter one too high
  EmptySegment,   // an upload or log segment with more flag 1 and no data: the transfer's
                  // segment number (log counter) moves on, its data does not
  More,           // the "more" flag set to value
  Truncate,       // the reply cut to value bytes
  Echo,           // the echoed command word replaced by value
  Split,          // delivered in two parts, the first of value bytes
  NoReply,        // nothing delivered: the receive times out
  ScanRunning,    // a scan status reply says "not done" whatever the scan's state
};

enum class SimFaultScope : uint8_t { Any, Command, Object };

struct SimFault {
  SimFaultKind kind = SimFaultKind::NoReply;
  uint32_t value = 0;
  SimFaultScope scope = SimFaultScope::Any;
  uint16_t command = 0;  // SimFaultScope::Command
  uint8_t node = 0;      // SimFaultScope::Object: an SDO upload or download of this object
  uint16_t index = 0;
  uint8_t sub = 0;
  uint32_t times = 1;  // replies it applies to; 0 = every matching reply until cleared
};

// What a fault is matched against.
struct SimFaultTarget {
  uint16_t command = 0;
  bool hasObject = false;
  uint8_t node = 0;
  uint16_t index = 0;
  uint8_t sub = 0;
};

class SimFaults {
 public:
  // At most this many faults wait at once; more are refused.
  static constexpr size_t kMaxFaults = 64;

  bool Add(const SimFault& fault);
  void Clear() { myFaults.clear(); }
  bool Empty() const { return myFaults.empty(); }
  // Takes one use of the first waiting fault of this kind that matches the target; the
  // fault's value, or false when none matches.
  bool Take(SimFaultKind kind, const SimFaultTarget& target, uint32_t* value);
  // Takes the first waiting refusal (module error, abort, short error) that matches.
  bool TakeRefusal(const SimFaultTarget& target, SimFaultKind* kind, uint32_t* value);

 private:
  static bool Matches(const SimFault& f, const SimFaultTarget& t);
  void Use(size_t i);
  std::vector<SimFault> myFaults;
};
