// CobIdUsage: one CAN identifier that the configured network uses, with the node, object
// and kind of use. CanOpenConfig::CollectCobIds derives the sorted list from the nodes'
// current values; the checker, the PDO mapping generator, the device pages, the summary
// and the Line Listener read it. Nothing of it is stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"

// What an identifier is used for; stored as 4 bytes.
enum CobIdKindType : uint32_t {
  CobIdKindNmt = 0,
  CobIdKindSync = 1,
  CobIdKindTime = 2,
  CobIdKindEmcy = 3,
  CobIdKindTpdo = 4,
  CobIdKindRpdo = 5,
  CobIdKindSdoRequest = 6,
  CobIdKindSdoResponse = 7,
  CobIdKindErrorControl = 8,
};
inline constexpr uint32_t kCobIdKindCount = 9;

// Exclude masks: bit (1 << kind) set leaves that kind out; 0 collects everything.
inline constexpr uint32_t CobIdKindBit(uint32_t kind) { return 1u << kind; }
inline constexpr uint32_t kCobIdExcludeNone = 0;
inline constexpr uint32_t kCobIdExcludePdos = CobIdKindBit(CobIdKindTpdo) | CobIdKindBit(CobIdKindRpdo);  // 48
inline constexpr uint32_t kCobIdExcludeAll = 0x1FF;

// One use of an identifier, a heap record (DYX_Alloc) owned by the list's owner.
struct CobIdUsage {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  uint32_t myCobId = 0;      // bits 0-28 of the entry with its bit 29 set, else bits 0-10
  uint32_t myNode = 0;       // node id of the user (0 for the NMT record)
  uint32_t myIndex = 0;      // object of the identifier (0 for NMT and default SDO identifiers)
  uint32_t mySubIndex = 0;   // its sub-index
  uint32_t myKind = 0;       // CobIdKindType
};
static_assert(sizeof(CobIdUsage) == 20);

using CobIdUsageList = DYX_GrowingArray<CobIdUsage*, 64>;

// Sort order of the list: identifier, then kind, then node, object and sub-index, ascending.
int CompareCobIdUsage(const CobIdUsage* a, const CobIdUsage* b);

// The localised description of a use ("TPDO 1 of node 5" and the like) into buffer (size
// units). The buffer is emptied first; an unknown kind leaves it empty (true). False when
// the text could not be made (missing key, buffer too small), with the last error set.
bool DescribeCobIdUsage(char16_t* buffer, uint32_t size, const CobIdUsage* usage);

// Deletes every record of the list and frees the list's buffer.
void DeleteCobIdUsages(CobIdUsageList* list);
