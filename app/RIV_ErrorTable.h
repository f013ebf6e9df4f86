// RIV_ErrorTable: a table of error codes and the localised texts shown for them. Each entry
// holds a text handle, so a language change reaches every table without rebuilding it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/RIV_LocString.h"

// One entry: an error code and the handle of its text.
struct RIV_ErrorTableEntry {
  RIV_ErrorTableEntry(uint32_t code, const char* key) : myCode(code), myText(key) {}

  uint32_t myCode;        // the code recorded in the last error
  RIV_LocString myText;   // the text shown for it
};

// A code and the key of its text, as a table is written down.
struct RIV_ErrorCodeKey {
  uint32_t myCode;
  const char* myKey;   // a literal of the program
};

// The entries made from a list of code/key pairs, in the list's order. Tables live as
// function-local statics made on first use; at process exit their handles leave the list.
class RIV_ErrorTable {
 public:
  RIV_ErrorTable(const RIV_ErrorCodeKey* pairs, int32_t count);
  explicit RIV_ErrorTable(const std::vector<RIV_ErrorCodeKey>& pairs)
      : RIV_ErrorTable(pairs.data(), int32_t(pairs.size())) {}
  ~RIV_ErrorTable();
  RIV_ErrorTable(const RIV_ErrorTable&) = delete;
  RIV_ErrorTable& operator=(const RIV_ErrorTable&) = delete;

  const RIV_ErrorTableEntry* Entries() const { return myEntries; }
  int32_t Count() const { return myCount; }
  // Hands the entries out as (first entry, count), the form the error texts keep; true.
  bool HandOut(const RIV_ErrorTableEntry** table, int32_t* count) const {
    *table = myEntries;
    *count = myCount;
    return true;
  }

 private:
  RIV_ErrorTableEntry* myEntries = nullptr;   // myCount entries built in place
  int32_t myCount = 0;
};

// The first entry of the table with the code, or null.
const RIV_ErrorTableEntry* RIV_FindErrorEntry(const RIV_ErrorTableEntry* table, int32_t count, uint32_t code);
