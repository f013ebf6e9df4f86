// EdsPdoChecks: the last step of the validation of an EDS: the PDO counts, the pairing of
// communication and mapping objects, implicit PDOs of CompactPDO, default COB-IDs, default
// mappings and dummy mapping against Granularity. Records the PDO objects for the compiler
// and the generated defaults that override some of them.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"

class EdsDocument;
struct EdsKey;

enum EdsPdoDirectionType : uint32_t {
  EDS_PDO_RECEIVE = 0,
  EDS_PDO_TRANSMIT = 1,
};

// A sorted list of object indexes (the document's PDO lists have this type).
using EdsPdoObjectList = DYX_GrowingArray<uint32_t, 16>;

// The highest paired PDO number when no position was paired (a PDO count of 0): every
// object of a list is then one too many.
inline constexpr uint32_t kEdsNoPairedPdo = 0xFFFFFFFFu;

// All PDO checks; false only when a list insertion failed (out of memory).
bool CheckPdos(EdsDocument* document);
// The direction's PDO count from NrOfRXPDO / NrOfTXPDO and object 0x1004; *countKey gets
// the numeric count key of [DeviceInfo] or null.
void CheckPdoCount(EdsDocument* document, uint32_t direction, uint32_t* count, EdsKey** countKey);
// Pairing, COB-IDs and default mappings of one direction, with the count stored in the
// document (myNrOfRxPdo / myNrOfTxPdo).
bool CheckPdoMappings(EdsDocument* document, uint32_t direction, EdsKey* countKey);
// The objects of one list against the PDO count: missing ones (74, or implicit PDOs with
// CompactPDO) and ones above the highest paired number (75).
bool CheckPdoObjectCount(uint32_t pdoCount, EdsDocument* document, uint32_t base, bool compactPdo, EdsKey* countKey,
                         EdsPdoObjectList* list, uint32_t highestPaired);
// Appends every index from base to base + 511 whose section "%04X" exists and was processed.
bool CollectPdoObjects(uint32_t base, EdsDocument* document, EdsPdoObjectList* list);
