// EdsPdoChecks: PDO counts, pairing of communication and mapping objects, implicit PDOs,
// default COB-IDs and default mappings of an EDS.
#include "eds/EdsPdoChecks.h"

#include <cstdarg>

#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsObjectChecks.h"
#include "eds/EdsValidation.h"

namespace {

// PDO numbers run from 0 to 511 in each direction (0x1400..0x15FF, 0x1800..0x19FF).
constexpr uint32_t kPdoObjectRange = 512;
// The first four PDOs of each direction have predefined COB-IDs (0x180/0x200 + 0x100 * n).
constexpr uint32_t kPredefinedPdoCount = 4;
// The COB-ID of a PDO beyond the predefined ones, as not valid: 0x57F with bit 31.
constexpr uint32_t kUnassignedCobId = 0x8000057Fu;
constexpr uint32_t kCobIdInvalid = 0x80000000u;
constexpr uint32_t kCobIdExtended = 0x20000000u;
// A base-frame identifier has 11 bits: bits 11 to 28 must be clear.
constexpr uint32_t kCobIdAboveBaseFrame = 0x1FFFF800u;
constexpr uint32_t kCanIdMask = 0x1FFFFFFFu;
constexpr uint32_t kHighestNodeId = 127;
// A PDO maps at most 8 bytes.
constexpr uint32_t kMaxMappedBits = 64;
// Indexes up to 0x025F are data types: a mapping entry there is a dummy entry.
constexpr uint32_t kLastDataTypeIndex = 0x025F;

struct PdoDirection {
  uint32_t myCommunicationBase;
  uint32_t myMappingBase;
  uint32_t myMappedAccess[2];   // besides rw: what a mapped object's access may be
  uint32_t myDefaultCobId;      // of PDO 0, without the node id
  uint32_t myShift;             // 0x1004 holds the receive count in its high 16 bits
  const char* myCountKeyName;
  const char* myCountTextKey;   // "RPDOs" / "TPDOs" in the 0x1004 messages
};
constexpr PdoDirection kDirections[2] = {
    {0x1400, 0x1600, {EDS_ACCESS_WO, EDS_ACCESS_RWW}, 0x200, 16, "NrOfRXPDO", "LOC_ERROR_EDS_RXPDOS"},
    {0x1800, 0x1A00, {EDS_ACCESS_RO, EDS_ACCESS_RWR}, 0x180, 0, "NrOfTXPDO", "LOC_ERROR_EDS_TXPDOS"},
};

constexpr const char* kAccessNameKeys[] = {
    "LOC_EDS_OBJECTACCESS_RO",    "LOC_EDS_OBJECTACCESS_WO",  "LOC_EDS_OBJECTACCESS_RW",
    "LOC_EDS_OBJECTACCESS_CONST", "LOC_EDS_OBJECTACCESS_RWR", "LOC_EDS_OBJECTACCESS_RWW",
    "LOC_EDS_OBJECTACCESS_UNKNOWN",
};

constexpr size_t kNameSize = 32;

EdsKey* FindKeyIn(EdsSection* section, const char* name) { return section ? section->PeekKey(name) : nullptr; }

// A key of [DeviceInfo]: its value as the place of a finding, else the section's name.
const char* DeviceInfoPlace(EdsDocument* document, const char* keyName) {
  EdsSection* deviceInfo = document->PeekSection("DeviceInfo");
  if (EdsKey* key = FindKeyIn(deviceInfo, keyName)) return key->myText;
  return deviceInfo ? deviceInfo->myName : nullptr;
}

uint32_t EffectiveCount(uint32_t count) { return count < kPdoObjectRange ? count : kPdoObjectRange; }

// Step 1 of CheckPdos: dummy types smaller than the Granularity cannot be mapped.
void CheckDummyGranularity(EdsDocument* document) {
  if (document->myGranularity == 0) return;
  EdsSection* dummyUsage = document->PeekSection("DummyUsage");
  char keyName[kNameSize];
  for (uint32_t code = 0; code < EdsDocument::kDataTypeFlagCount; ++code) {
    if (!document->myDummyUsage[code]) continue;
    uint32_t bits = DataTypeBitSize(code);
    if (int64_t(bits) >= document->myGranularity || (bits == 0 && code >= 31)) continue;
    DYX_Format(keyName, kNameSize, "Dummy%04X", code);
    EdsKey* key = FindKeyIn(dummyUsage, keyName);
    document->AddMessage(key ? key->myName : nullptr,
                         bits ? EDS_MSG_OBJECT_TOO_SMALL_TO_PDO_MAP : EDS_MSG_VARIABLE_LENGTH_OBJECTS_CANT_BE_PDO_MAPPED,
                         nullptr, EDS_SEVERITY_WARNING);
    document->myDummyUsage[code] = 0;
  }
}

// Step 4 of CheckPdos: implicit PDOs take their COB-ID from sub 1 and transmission type
// from sub 2, so CompactPDO must set both bits 0 and 1.
void CheckCompactPdo(EdsDocument* document) {
  uint32_t compact = document->myCompactPdo;
  if (compact == 0 || (compact & 3) == 3) return;
  document->AddMessage(DeviceInfoPlace(document, "CompactPDO"), EDS_MSG_IMPLICIT_PDOS_MUST_HAVE_SUB_1_AND_2, nullptr,
                       document->myImplicitPdoCount ? EDS_SEVERITY_ERROR : EDS_SEVERITY_WARNING);
}

// A localised word for a message parameter; without a language table, its key.
const char16_t* LocalisedName(EdsDocument* document, const char* key) {
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key)) return DYX_GetText(key);
  return document->AddFormattedText(u"%hs", key);
}

// Step 4 of CheckPdoCount: the synchronous and asynchronous counts of 0x1004.
void CheckSyncAsyncCounts(EdsDocument* document, const PdoDirection& direction, uint32_t count) {
  constexpr const char* kKindKeys[] = {"LOC_ERROR_EDS_PDO_SYNC", "LOC_ERROR_EDS_PDO_ASYNC"};
  for (int32_t subIndex = 1; subIndex <= 2; ++subIndex) {
    uint32_t value;
    if (!GetDefaultValue(subIndex, 0x1004, document, &value)) continue;
    if (((value >> direction.myShift) & 0xFFFF) <= count) continue;
    EdsKey* key = FindKeyIn(FindFormattedSection(document, "1004Sub%d", subIndex), "DefaultValue");
    const char16_t* pdos = LocalisedName(document, direction.myCountTextKey);
    const char16_t* parameters[] = {LocalisedName(document, kKindKeys[subIndex - 1]), pdos, pdos};
    document->AddMessage(key ? key->myText : nullptr, EDS_MSG_NUM_PDOS_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_MORE_SYNC_ASYNC_PDOS_THAN_TOTAL_NUM_PDOS",
                                           parameters, 3),
                         EDS_SEVERITY_WARNING);
  }
}

// The place of the PDO count: the count key's value, else 0x1004's default.
const char* CountPlace(EdsDocument* document, EdsKey* countKey) {
  if (countKey) return countKey->myText;
  EdsKey* key = FindKeyIn(document->PeekSection("1004Sub0"), "DefaultValue");
  return key ? key->myText : nullptr;
}

void AddMissingObjectMessage(EdsDocument* document, const char* place, uint32_t index) {
  document->AddMessage(place, EDS_MSG_MISSING_PDO_MAPPING_OBJECT, document->AddFormattedText(u"[%04X]", index),
                       EDS_SEVERITY_ERROR);
}

// Step 2 of CheckPdoMappings: communication object n goes with mapping object n.
bool PairPdoObjects(EdsDocument* document, const PdoDirection& direction, uint32_t count,
                    EdsPdoObjectList* communication, EdsPdoObjectList* mapping, uint32_t* highestPaired) {
  *highestPaired = kEdsNoPairedPdo;
  bool compact = document->myCompactPdo != 0;
  for (int32_t position = 0; position < int32_t(EffectiveCount(count)); ++position) {
    uint32_t m = position < communication->Count() ? (*communication)[position] - direction.myCommunicationBase : 0xFFFF;
    uint32_t l = position < mapping->Count() ? (*mapping)[position] - direction.myMappingBase : 0xFFFF;
    uint32_t number = m < l ? m : l;
    *highestPaired = number;
    if (m == l) continue;
    uint32_t presentIndex = m < l ? direction.myCommunicationBase + m : direction.myMappingBase + l;
    uint32_t missingIndex = m < l ? direction.myMappingBase + m : direction.myCommunicationBase + l;
    if (!compact) {
      EdsSection* present = FindFormattedSection(document, "%04X", presentIndex);
      const char16_t* missing = document->AddFormattedText(u"%04X", missingIndex);
      document->AddMessage(present ? present->myName : nullptr, EDS_MSG_PDO_DEFINITIONS_DOESNT_MATCH,
                           PoolLocalisedText(document, "LOC_ERROR_EDS_PDO_OBJECT_MISMATCH", missing),
                           EDS_SEVERITY_ERROR);
      continue;
    }
    // With CompactPDO the missing partner is implicit: the device derives it.
    ++document->myImplicitPdoCount;
    if (document->myGranularity == 0)
      document->AddMessage(DeviceInfoPlace(document, "Granularity"),
                           EDS_MSG_IMPLICIT_PDOS_NOT_SUPPORTED_FOR_STATIC_MAPPING, nullptr, EDS_SEVERITY_ERROR);
    if (!(m < l ? mapping : communication)->InsertAt(missingIndex, position)) return false;
  }
  return true;
}

// What step 4 of CheckPdoMappings found out about each PDO (by its number).
struct PdoFacts {
  bool myPresent[kPdoObjectRange] = {};
  EdsKey* myCobId[kPdoObjectRange] = {};   // the numeric DefaultValue of sub 1
  EdsSection* mySub1[kPdoObjectRange] = {};
};

// The identifier of an earlier transmit PDO that this one's equals, or 0.
uint32_t EarlierSameCobId(const PdoFacts& facts, const EdsPdoObjectList& communication, int32_t position,
                          uint32_t base) {
  const EdsKey* cobId = facts.myCobId[communication[position] - base];
  for (int32_t i = 0; i < position; ++i) {
    uint32_t number = communication[i] - base;
    const EdsKey* other = facts.myCobId[number];
    if (!facts.myPresent[number] || !other) continue;
    // The same number with the same node-id factor is the same identifier on every node.
    if ((other->Low() & kCanIdMask) == (cobId->Low() & kCanIdMask) && other->myMultiplier == cobId->myMultiplier)
      return communication[i];
  }
  return 0;
}

// Step 4 of CheckPdoMappings: the default COB-ID of one communication object.
void CheckCobId(EdsDocument* document, uint32_t direction, const EdsPdoObjectList& communication, int32_t position,
                PdoFacts* facts) {
  const PdoDirection& d = kDirections[direction];
  uint32_t index = communication[position];
  uint32_t number = index - d.myCommunicationBase;
  EdsSection* sub1 = FindFormattedSection(document, "%04XSub1", index);
  facts->mySub1[number] = sub1;
  if (!sub1) {
    if (document->myCompactPdo != 0 && number < kPredefinedPdoCount) facts->myPresent[number] = true;
    return;
  }
  EdsKey* value = sub1->PeekKey("DefaultValue");
  if (!value) {
    document->AddMessage(sub1->myName, EDS_MSG_COBID_NOT_NODE_RELATIVE, nullptr, EDS_SEVERITY_WARNING);
    return;
  }
  if (value->myValueType != EDS_VALUE_UNSIGNED) {
    document->AddMessage(value->myText, EDS_MSG_COBID_NOT_NODE_RELATIVE, nullptr, EDS_SEVERITY_WARNING);
    return;
  }
  uint32_t cobId = value->Low();
  // A valid COB-ID must be "$NODEID+number", so that every node gets its own identifier.
  if (value->myMultiplier != 1 && !(cobId & kCobIdInvalid))
    document->AddMessage(value->myText, EDS_MSG_COBID_NOT_NODE_RELATIVE, nullptr, EDS_SEVERITY_WARNING);
  uint32_t highest = cobId + kHighestNodeId * uint32_t(value->myMultiplier);
  if (!(highest & kCobIdExtended) && (highest & kCobIdAboveBaseFrame))
    document->AddMessage(value->myText, EDS_MSG_CAN_FRAME_ID_OUT_OF_RANGE, nullptr, EDS_SEVERITY_ERROR);
  if (cobId & kCobIdInvalid) return;
  facts->myPresent[number] = true;
  facts->myCobId[number] = value;
  if (direction != EDS_PDO_TRANSMIT) return;
  if (uint32_t earlier = EarlierSameCobId(*facts, communication, position, d.myCommunicationBase))
    document->AddMessage(value->myText, EDS_MSG_CAN_FRAME_ID_COLLISION, document->AddFormattedText(u"%04X,01", earlier),
                         EDS_SEVERITY_WARNING);
}

// Step 5 of CheckPdoMappings: the COB-IDs of present PDOs are stored as not valid; the
// configuration enables the PDOs it uses.
bool GenerateCobIds(EdsDocument* document, uint32_t direction, const EdsPdoObjectList& communication,
                    const PdoFacts& facts) {
  const PdoDirection& d = kDirections[direction];
  char text[16];
  for (uint32_t index : communication) {
    uint32_t number = index - d.myCommunicationBase;
    if (!facts.myPresent[number]) continue;
    EdsSection* sub1 = facts.mySub1[number];
    if (sub1 && IsReadOnlyAccessType(ParseAccessType(sub1))) continue;
    uint32_t cobId;
    uint32_t multiplier;
    if (const EdsKey* value = facts.myCobId[number]) {
      cobId = value->Low() | kCobIdInvalid;
      multiplier = uint32_t(value->myMultiplier);
    } else if (number < kPredefinedPdoCount) {
      cobId = kCobIdInvalid + d.myDefaultCobId + 0x100 * number;
      multiplier = 1;
    } else {
      cobId = kUnassignedCobId;
      multiplier = 0;
    }
    DYX_Format(text, sizeof text, "0x%X", cobId);
    if (!document->AddGeneratedValue(index, 1, text, multiplier, &document->myGeneratedDefaults)) return false;
  }
  return true;
}

// The localised access type name; without a language table the name an EDS writes ("ro").
const char16_t* AccessName(EdsDocument* document, uint32_t access) {
  const char* key = kAccessNameKeys[access < EDS_ACCESS_NONE ? access : EDS_ACCESS_NONE];
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key)) return DYX_GetText(key);
  const char* name = AccessTypeName(access);
  return document->AddFormattedText(u"%hs", name ? name : key);
}

// A mapping entry that names an object: it must exist, fit, be mappable and suit the direction.
bool CheckMappedObject(EdsDocument* document, const PdoDirection& direction, const EdsKey* entry, uint32_t index,
                       uint32_t subIndex, uint32_t bits) {
  EdsSection* object = FindFormattedSection(document, "%04XSub%X", index, subIndex);
  if (!object) {
    EdsSection* whole = FindFormattedSection(document, "%04X", index);
    // A compact object has no sub-object sections: sub-indexes 1 to CompactSubObj are its own.
    if (whole && (subIndex == 0 || subIndex <= whole->GetNumber("CompactSubObj"))) object = whole;
  }
  if (!object || !object->myProcessed) {
    document->AddMessage(entry->myText, object ? EDS_MSG_POSSIBLY_UNMAPPED_OBJECT : EDS_MSG_MISSING_PDO_MAPPING_OBJECT,
                         document->AddFormattedText(u"[%04X,%02X]", index, subIndex),
                         object ? EDS_SEVERITY_ERROR : EDS_SEVERITY_WARNING);
    return false;
  }
  bool ok = true;
  uint32_t size = DataTypeBitSize(object->GetNumber("DataType"));
  if (bits != size) {
    document->AddMessage(entry->myText, EDS_MSG_SIZE_MISMATCH, document->AddHexText(size), EDS_SEVERITY_WARNING);
    ok = false;
  }
  if (object->GetNumber("PDOMapping") == 0) {
    document->AddMessage(entry->myText, EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_DEFAULT_MAPPED_OBJECT_NOT_VALID_FOR_PDOMAPPING"),
                         EDS_SEVERITY_WARNING);
    ok = false;
  }
  uint32_t access = ParseAccessType(object);
  if (access != EDS_ACCESS_RW && access != direction.myMappedAccess[0] && access != direction.myMappedAccess[1]) {
    document->AddMessage(entry->myText, EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_INVALID_MAPPING_DIRECTION",
                                           AccessName(document, access)),
                         EDS_SEVERITY_WARNING);
    ok = false;
  }
  return ok;
}

// A mapping entry of a data type index: a gap of that type's size in a receive PDO.
bool CheckDummyEntry(EdsDocument* document, uint32_t direction, const EdsKey* entry, uint32_t type, uint32_t subIndex,
                     uint32_t bits) {
  bool ok = true;
  auto report = [&](uint32_t code, const char16_t* argument) {
    document->AddMessage(entry->myText, code, argument, EDS_SEVERITY_WARNING);
    ok = false;
  };
  if (subIndex != 0)
    report(EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
           PoolLocalisedText(document, "LOC_ERROR_EDS_INVALID_SUBINDEX_FOR_DUMMY_OBJECT"));
  uint32_t size = DataTypeBitSize(type);
  if (bits != size) report(EDS_MSG_SIZE_MISMATCH, document->AddHexText(size));
  if (!document->myDummyUsage[type])
    report(EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
           PoolLocalisedText(document, "LOC_ERROR_EDS_DATATYPE_NOT_ALLOWED_FOR_DUMMYMAPPING",
                             document->AddHexText(type)));
  else if (direction == EDS_PDO_TRANSMIT)
    report(EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
           PoolLocalisedText(document, "LOC_ERROR_EDS_TRANSMIT_OBJECTS_CANT_BE_DUMMYMAPPED"));
  return ok;
}

// One entry in use of a default mapping ("0x60000108": object 0x6000 sub 1, 8 bits).
bool CheckMappingEntry(EdsDocument* document, uint32_t direction, EdsSection* entrySection, uint32_t* total) {
  EdsKey* entry = entrySection->PeekKey("DefaultValue");
  if (!entry) {
    document->AddMessageNarrow(entrySection->myName, EDS_MSG_REQUIRED_ENTRY_MISSING, "DefaultValue",
                               EDS_SEVERITY_WARNING);
    return false;
  }
  if (!entry->IsNumber()) {
    document->AddMessage(entry->myText, EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, nullptr, EDS_SEVERITY_WARNING);
    return false;
  }
  uint32_t value = entry->Low();
  uint32_t index = value >> 16, subIndex = (value >> 8) & 0xFF, bits = value & 0xFF;
  bool ok = index > kLastDataTypeIndex
                ? CheckMappedObject(document, kDirections[direction], entry, index, subIndex, bits)
                : CheckDummyEntry(document, direction, entry, index, subIndex, bits);
  *total += bits;
  if (index > kLastDataTypeIndex && int64_t(bits) < document->myGranularity)
    document->AddMessage(entry->myText,
                         bits ? EDS_MSG_OBJECT_TOO_SMALL_TO_PDO_MAP : EDS_MSG_VARIABLE_LENGTH_OBJECTS_CANT_BE_PDO_MAPPED,
                         nullptr, EDS_SEVERITY_WARNING);
  return ok;
}

// Step 6 of CheckPdoMappings: the default mapping of one mapping object.
bool CheckDefaultMapping(EdsDocument* document, uint32_t direction, uint32_t index, bool pdoPresent) {
  // An implicit mapping object (CompactPDO) has no section and no default mapping.
  EdsSection* object = FindFormattedSection(document, "%04X", index);
  if (!object) return true;
  EdsSubSections subs;
  document->FindSubSections(object->myName, &subs);
  EdsSection* sub0 = subs.At(0);
  if (!sub0)
    document->AddMessage(object->myName, EDS_MSG_SUB_OBJECT0_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_PDO_MUST_HAVE_SUB0"), EDS_SEVERITY_ERROR);
  // A writable sub 0 on a device with a Granularity lets the configuration remap the PDO.
  bool dynamic =
      document->myGranularity != 0 && !IsReadOnlyAccessType(sub0 ? ParseAccessType(sub0) : EDS_ACCESS_NONE);
  EdsKey* lowLimit = FindKeyIn(sub0, "LowLimit");
  if (dynamic && lowLimit && lowLimit->IsNumber() && lowLimit->myValue != 0)
    document->AddMessage(lowLimit->myText, EDS_MSG_SUB_OBJECT0_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_PDOS_MUST_ALLOW_CLEARING_ALL_SUBOBJECTS"),
                         EDS_SEVERITY_ERROR);
  uint32_t subNumber = object->GetNumber("SubNumber");
  EdsKey* entries = FindKeyIn(sub0, "DefaultValue");
  uint32_t inUse = entries && entries->IsNumber() ? entries->Low() + 1 : subNumber;
  bool bad = false;
  if (!dynamic && inUse != subNumber) {
    document->AddMessage(entries->myText, EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_PREDEF_PDO_MAPPING_MISSING_SUBOBJS"),
                         EDS_SEVERITY_WARNING);
    bad = true;
  }
  uint32_t total = 0;
  for (uint32_t subIndex = 1; subIndex < subNumber; ++subIndex) {
    EdsSection* entry = subs.At(subIndex);
    if (!entry || !entry->myProcessed) {
      bad = true;
      continue;
    }
    if (entry->GetNumber("DataType") != DATATYPE_UNSIGNED32 || subIndex >= inUse || !pdoPresent) continue;
    if (!CheckMappingEntry(document, direction, entry, &total)) bad = true;
  }
  if (total > kMaxMappedBits) {
    char16_t bits[16];
    DYX_FormatWide(bits, 16, u"%d", int(total));
    document->AddMessage(object->myName, EDS_MSG_TOO_MUCH_DATA_MAPPED,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_BITS_MAPPED", bits), EDS_SEVERITY_WARNING);
    bad = true;
  }
  if (!bad) return true;
  if (!dynamic) {
    document->AddMessage(object->myName, EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, nullptr, EDS_SEVERITY_ERROR);
    return true;
  }
  // A broken default of a remappable PDO is cleared: sub 0 = 0 maps nothing.
  document->AddMessage(object->myName, EDS_MSG_BAD_PDO_MAPPING_DISABLED, nullptr, EDS_SEVERITY_INFORMATION);
  return document->AddGeneratedValue(index, 0, "0", 0, &document->myGeneratedDefaults);
}

}  // namespace

bool CheckPdos(EdsDocument* document) {
  CheckDummyGranularity(document);
  EdsKey* countKeys[2] = {};
  CheckPdoCount(document, EDS_PDO_RECEIVE, &document->myNrOfRxPdo, &countKeys[EDS_PDO_RECEIVE]);
  CheckPdoCount(document, EDS_PDO_TRANSMIT, &document->myNrOfTxPdo, &countKeys[EDS_PDO_TRANSMIT]);
  if (!CheckPdoMappings(document, EDS_PDO_RECEIVE, countKeys[EDS_PDO_RECEIVE])) return false;
  if (!CheckPdoMappings(document, EDS_PDO_TRANSMIT, countKeys[EDS_PDO_TRANSMIT])) return false;
  CheckCompactPdo(document);
  return true;
}

void CheckPdoCount(EdsDocument* document, uint32_t direction, uint32_t* count, EdsKey** countKey) {
  const PdoDirection& d = kDirections[direction];
  EdsSection* deviceInfo = document->PeekSection("DeviceInfo");
  EdsKey* key = FindKeyIn(deviceInfo, d.myCountKeyName);
  if (key && !key->IsNumber()) key = nullptr;
  *countKey = key;
  uint32_t value;
  if (GetDefaultValue(0, 0x1004, document, &value)) {
    uint32_t expected = (value >> d.myShift) & 0xFFFF;
    *count = key ? key->Low() : expected;
    if (key && key->Low() != expected)
      document->AddMessage(key->myText, EDS_MSG_NUM_PDOS_INCORRECT,
                           PoolLocalisedText(document, "LOC_ERROR_EDS_NUM_PDOS_DOESNT_MATCH_1004"),
                           EDS_SEVERITY_WARNING);
  } else if (key) {
    *count = key->Low();
  } else {
    *count = 0;
    char16_t name[kNameSize];
    DYX_FormatWide(name, kNameSize, u"%hs", d.myCountKeyName);
    document->AddMessage(deviceInfo ? deviceInfo->myName : nullptr, EDS_MSG_NUM_PDOS_NOT_SPECIFIED,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_NUM_PDOS_OBJ_MISSING", name),
                         EDS_SEVERITY_WARNING);
  }
  CheckSyncAsyncCounts(document, d, *count);
}

bool CheckPdoMappings(EdsDocument* document, uint32_t direction, EdsKey* countKey) {
  const PdoDirection& d = kDirections[direction];
  uint32_t count = direction == EDS_PDO_RECEIVE ? document->myNrOfRxPdo : document->myNrOfTxPdo;
  EdsPdoObjectList& communication = direction == EDS_PDO_RECEIVE ? document->myRxPdoObjects : document->myTxPdoObjects;
  EdsPdoObjectList mapping;
  if (!CollectPdoObjects(d.myCommunicationBase, document, &communication)) return false;
  if (!CollectPdoObjects(d.myMappingBase, document, &mapping)) return false;
  uint32_t highestPaired;
  if (!PairPdoObjects(document, d, count, &communication, &mapping, &highestPaired)) return false;
  bool compact = document->myCompactPdo != 0;
  if (!CheckPdoObjectCount(count, document, d.myCommunicationBase, compact, countKey, &communication, highestPaired))
    return false;
  if (!CheckPdoObjectCount(count, document, d.myMappingBase, compact, countKey, &mapping, highestPaired)) return false;

  PdoFacts facts;
  for (int32_t position = 0; position < communication.Count(); ++position)
    CheckCobId(document, direction, communication, position, &facts);
  if (!GenerateCobIds(document, direction, communication, facts)) return false;
  for (uint32_t index : mapping)
    if (!CheckDefaultMapping(document, direction, index, facts.myPresent[index - d.myMappingBase])) return false;
  return true;
}

bool CheckPdoObjectCount(uint32_t pdoCount, EdsDocument* document, uint32_t base, bool compactPdo, EdsKey* countKey,
                         EdsPdoObjectList* list, uint32_t highestPaired) {
  int32_t count = int32_t(EffectiveCount(pdoCount));
  if (list->Count() < count) {
    int32_t first = 0;
    while (first < list->Count() && (*list)[first] == base + uint32_t(first)) ++first;
    if (!compactPdo) {
      AddMissingObjectMessage(document, CountPlace(document, countKey), base + uint32_t(first));
      return true;
    }
    if (document->myGranularity == 0)
      document->AddMessage(DeviceInfoPlace(document, "Granularity"),
                           EDS_MSG_IMPLICIT_PDOS_NOT_SUPPORTED_FOR_STATIC_MAPPING, nullptr, EDS_SEVERITY_ERROR);
    for (int32_t position = first; position < count; ++position) {
      if (position < list->Count() && (*list)[position] == base + uint32_t(position)) continue;
      if (!list->InsertAt(base + uint32_t(position), position)) return false;
      ++document->myImplicitPdoCount;
    }
  }
  for (uint32_t index : *list) {
    if (highestPaired != kEdsNoPairedPdo && index - base <= highestPaired) continue;
    EdsSection* section = FindFormattedSection(document, "%04X", index);
    document->AddMessage(section ? section->myName : nullptr, EDS_MSG_TOO_MANY_PDO_MAPPING_OBJECTS, nullptr,
                         EDS_SEVERITY_WARNING);
  }
  return true;
}

bool CollectPdoObjects(uint32_t base, EdsDocument* document, EdsPdoObjectList* list) {
  // The sections "%04X" of base .. base + 511 lie, in index order, between the places of
  // the first name and the one behind the last in the sorted table: one pass over them
  // instead of 512 lookups, nearly all of which would miss.
  char first[8], end[8];
  DYX_Format(first, sizeof first, "%04X", base);
  DYX_Format(end, sizeof end, "%04X", base + kPdoObjectRange);
  int32_t to = document->FindSectionSlot(end, nullptr);
  for (int32_t slot = document->FindSectionSlot(first, nullptr); slot < to; ++slot) {
    EdsSection* section = document->mySections[slot];
    uint32_t index = 0;
    if (!ReadObjectSectionName(section->myName, &index) || !section->myProcessed) continue;
    if (!list->Append(index)) return false;
  }
  return true;
}
