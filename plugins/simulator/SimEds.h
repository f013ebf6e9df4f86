// SimEds: the simulator's own small EDS reader. Takes what a simulated node needs from a
// device description: every object and sub-object with its data type, access, PDO
// mapping flag, default value text and limits, sub-objects written out or compact.
// Deliberately independent of the program's EDS code, so the two check each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimValue.h"

struct SimEdsEntry {
  uint16_t index = 0;
  uint8_t sub = 0;
  SimType type{};
  bool readable = true;
  bool writable = false;
  bool pdoMappable = false;
  std::string defaultText;  // as the EDS gives it, $NODEID unresolved
  SimNumber low;            // LowLimit, when present
  SimNumber high;           // HighLimit, when present

  uint32_t Key() const { return uint32_t{index} << 8 | sub; }
};

// The value a node starts with, and restores on "load": the entry's DefaultValue. An entry
// of a number type without one holds 0 where its limits allow it, else the nearer limit (the
// low one when 0 lies below it), as a real device holds a value inside its limits: EPOS2's
// 0x2212 sub 1 (16 to 2500000) starts at 16.
void SimStartValue(const SimEdsEntry& entry, uint8_t nodeId, std::vector<uint8_t>* bytes);

class SimEdsDictionary {
 public:
  // Reads and checks an EDS file; false with *problem naming the file, line and fault.
  // *fingerprint (when given): the fingerprint of the bytes read (SimFingerprint).
  bool Load(const std::string& path, std::string* problem, uint64_t* fingerprint = nullptr);
  bool Parse(const std::string& text, std::string* problem);

  // Entries sorted by index and sub-index.
  const std::vector<SimEdsEntry>& Entries() const { return myEntries; }
  // The position of an entry, -1 when there is none.
  int Find(uint16_t index, uint8_t sub) const;
  // Whether any sub-object of the index exists.
  bool HasObject(uint16_t index) const;

 private:
  std::vector<SimEdsEntry> myEntries;
};
