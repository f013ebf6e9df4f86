// EdsValidation: applying key rules to a section, counted lists, and ValidateEds, the
// driver that checks a tokenized EDS step by step: version, section rules, mandatory
// objects, unknown sections and keys, identity, modules, dynamic channels, SYNC producer
// and the PDO checks.
#include "eds/EdsValidation.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/CiaProfileDatabase.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsObjectChecks.h"
#include "eds/EdsPdoChecks.h"
#include "eds/EdsReferenceData.h"

namespace {

// Lists hold at most this many items.
constexpr uint32_t kMaxListItems = 65535;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "%d" the C way (blanks skipped, an optional sign, digits) without overflowing: a
// number past the int range saturates. False when there are no digits.
bool ScanDecimal(const char** cursor, int32_t* value) {
  const char* p = *cursor;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!IsDecimalDigit(*p)) return false;
  int64_t number = 0;
  for (; IsDecimalDigit(*p); ++p)
    if (number < 0x80000000LL) number = number * 10 + (*p - '0');
  if (number > 0x7FFFFFFFLL) number = 0x7FFFFFFFLL;
  *value = int32_t(negative ? -number : number);
  *cursor = p;
  return true;
}

// The numbers "%d.%d" reads from text: 0, 1 or 2.
int ScanVersion(const char* text, int32_t* major, int32_t* minor) {
  const char* p = text;
  if (!ScanDecimal(&p, major)) return 0;
  if (*p != '.') return 1;
  ++p;
  return ScanDecimal(&p, minor) ? 2 : 1;
}

// Does the name follow a format with one "%d" ("Line%d", "%d")? The number goes to *number.
bool MatchesNumberFormat(const char* name, const char* format, uint32_t* number) {
  const char* marker = std::strstr(format, "%d");
  if (!marker) return false;
  size_t prefix = size_t(marker - format);
  if (DYX_CompareNoCaseN(name, format, prefix) != 0) return false;
  const char* p = name + prefix;
  if (!IsDecimalDigit(*p)) return false;
  uint64_t value = 0;
  for (; IsDecimalDigit(*p); ++p)
    if (value <= 0xFFFFFFFFu) value = value * 10 + uint64_t(*p - '0');
  *number = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value);
  return DYX_CompareNoCase(p, marker + 2) == 0;
}

// Converts one list item to the item type: numbers up to 0xFFFF. False when it failed (the
// item is left out); an empty item stays empty and is listed.
bool ConvertListItem(EdsKey* key, EdsDocument* document, EdsValueType itemType) {
  if (key->myValueType == EDS_VALUE_TEXT) {
    key->myValueType = itemType;
    int64_t maximum = itemType == EDS_VALUE_UNSIGNED ? 0xFFFF : 0;
    if (!CheckKeyOrInvalidate(key, document, 0, 0, maximum)) return false;
  }
  return key->myValueType != EDS_VALUE_FAILED && key->myValueType != EDS_VALUE_REPEATED;
}

// The first key of that name; item i usually stands in slot i, which spares the search
// through a long list.
EdsKey* FindListItem(EdsSection* section, const char* name, uint32_t i, int32_t* slot) {
  if (i < section->KeyCount()) {
    EdsKey* key = &section->myKeys[int32_t(i)];
    // A repeated key is never the first of its name.
    if (key->myValueType != EDS_VALUE_REPEATED && DYX_CompareNoCase(key->myName, name) == 0) {
      *slot = int32_t(i);
      return key;
    }
  }
  return section->PeekKey(name, slot);
}

// Items named by the format with 1, 2, ... count ("Line1", "Line2").
void ReadNamedItems(EdsDocument* document, EdsSection* section, uint32_t count, const char* itemFormat,
                    EdsValueType itemType, EdsKeyList* items) {
  bool outOfPlace = false;
  bool descendingReported = false;
  uint32_t previous = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    char name[64];
    DYX_Format(name, sizeof name, itemFormat, int(i));
    int32_t slot = -1;
    EdsKey* key = FindListItem(section, name, i, &slot);
    if (!key) {
      document->AddMessage(section->myName, EDS_MSG_REQUIRED_ENTRY_MISSING, document->AddFormattedText(u"%hs", name),
                           EDS_SEVERITY_WARNING);
      continue;
    }
    // Item i belongs in slot i, the count key taking slot 0; one note until the order is right.
    if (uint32_t(slot) != i) {
      if (!outOfPlace)
        document->AddMessageNarrow(key->myName, EDS_MSG_ENTRIES_OUT_OF_ORDER, key->myName, EDS_SEVERITY_INFORMATION);
      outOfPlace = true;
    } else {
      outOfPlace = false;
    }
    if (!ConvertListItem(key, document, itemType)) continue;
    if (key->IsNumber()) {
      if (key->Low() < previous && !descendingReported) {
        document->AddMessageNarrow(key->myName, EDS_MSG_ENTRIES_OUT_OF_ORDER, key->myName, EDS_SEVERITY_INFORMATION);
        descendingReported = true;
      }
      previous = key->Low();
    }
    items->Append(key);
  }
}

// The keys behind the count key whose names follow the format, in file order.
void ReadFollowingItems(EdsDocument* document, EdsSection* section, int32_t countSlot, EdsKey* countKey,
                        uint32_t count, const char* itemFormat, EdsValueType itemType, EdsKeyList* items) {
  uint32_t previous = 0;
  for (int32_t i = countSlot + 1; i < section->myKeys.Count() && uint32_t(items->Count()) < count; ++i) {
    EdsKey* key = &section->myKeys[i];
    uint32_t number = 0;
    if (!MatchesNumberFormat(key->myName, itemFormat, &number)) continue;
    if (number < previous)
      document->AddMessageNarrow(key->myName, EDS_MSG_ENTRIES_OUT_OF_ORDER, key->myName, EDS_SEVERITY_INFORMATION);
    previous = number;
    if (!ConvertListItem(key, document, itemType)) continue;
    items->Append(key);
  }
  if (uint32_t(items->Count()) < count)
    ReportAboveMaximum(countKey, document, uint64_t(items->Count()), EDS_SEVERITY_WARNING);
}

// Rule tables up to this long have their keys found in one pass over the section.
constexpr uint32_t kMaxRulesAtOnce = 64;

// The slot of the first key of each rule's name (-1: none). A short section is read once,
// each key matched against the rules; a long one has its keys indexed by name.
void FindFirstKeys(EdsSection* section, const EdsKeyRule* rules, uint32_t count, int32_t* slots) {
  for (uint32_t r = 0; r < count; ++r) slots[r] = -1;
  if (int32_t(section->KeyCount()) >= EdsSection::kIndexedKeyCount) {
    for (uint32_t r = 0; r < count; ++r) section->PeekKey(rules[r].myName, rules[r].myNameHash, &slots[r]);
    return;
  }
  for (int32_t i = 0; i < int32_t(section->KeyCount()); ++i) {
    const EdsKey& key = section->myKeys[i];
    for (uint32_t r = 0; r < count; ++r) {
      if (rules[r].myNameHash != key.myNameHash || slots[r] >= 0) continue;
      // Rule names differ without regard to case, so a key matches one rule at most.
      if (!EdsSameName(key.myName, rules[r].myName)) continue;
      slots[r] = i;
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// ValidateEds, one function per step.

// The base profile database when the check options ask for the comparison.
void TakeBaseProfileDatabase(EdsDocument* document) {
  const EdsReferenceData* reference = EdsValidationReferenceData();
  if (!(document->myCheckOptions & EDS_CHECK_PROFILE_DATABASE) || !reference) return;
  if (reference->myProfileDatabases.Count() == 0) return;
  document->myBaseProfileDatabase = reference->myProfileDatabases[0];
}

bool CheckRequiredSection(EdsDocument* document, const char* name, const char* argument) {
  if (document->PeekSection(name)) return true;
  document->AddMessageNarrow(nullptr, EDS_MSG_REQUIRED_SECTION_MISSING, argument, EDS_SEVERITY_ERROR);
  return false;
}

// Step 2: EDSVersion "3.x" selects the 3.x rules; anything else the 4.0 rules.
void ReadEdsVersion(EdsDocument* document, EdsSection* fileInfo) {
  EdsKey* key = fileInfo->PeekKey("EDSVersion");
  if (!key) {
    document->myEdsVersion = 3;
    document->AddMessage(fileInfo->myName, EDS_MSG_VERSION_NOT_SPECIFIED, nullptr, EDS_SEVERITY_INFORMATION);
  } else {
    document->myEdsVersion = 4;
    int32_t major = 0, minor = 0;
    int count = ScanVersion(key->myText, &major, &minor);
    if (count < 2)
      document->AddMessageNarrow(key->myText, EDS_MSG_VERSION_UNKNOWN, key->myText, EDS_SEVERITY_WARNING);
    else if (major == 3)
      document->myEdsVersion = 3;
    else if (major != 4 || minor != 0)
      document->AddMessageNarrow(key->myText, EDS_MSG_VERSION_NOT_SUPPORTED, key->myText, EDS_SEVERITY_WARNING);
  }
  document->myEnabledDataTypes[DATATYPE_UNICODE_STRING] = document->myEdsVersion > 3 ? 1 : 0;
}

// Step 3: every section rule of the version in table order.
void ApplySectionRules(EdsDocument* document) {
  for (const EdsSectionRule* rule = EdsSectionRules(document->myEdsVersion); rule->myName; ++rule) {
    EdsSection* section = document->PeekSection(rule->myName);
    if (!section) {
      if (!(rule->myFlags & EDS_SECTION_OPTIONAL))
        document->AddMessage(nullptr, EDS_MSG_REQUIRED_SECTION_MISSING,
                             document->AddFormattedText(u"[%hs]", rule->myName), EDS_SEVERITY_ERROR);
      continue;
    }
    if (rule->myFlags & EDS_SECTION_OBSOLETE)
      document->AddMessageNarrow(section->myName, EDS_MSG_SECTION_OBSOLETE, section->myName, EDS_SEVERITY_WARNING);
    // A failed section does not stop the validation: its findings are messages.
    ApplyKeyRules(section, document, rule->myKeyRules, rule->myHandler, 0);
  }
}

// Step 4: the objects every EDS must describe.
void CheckMandatoryObjects(EdsDocument* document) {
  EdsSection* list = document->PeekSection("MandatoryObjects");
  const char* place = list ? list->myName : nullptr;
  const CiaProfileDatabase* database = document->myBaseProfileDatabase;
  char name[16];
  if (!database) {
    static constexpr uint32_t kRequired[] = {0x1000, 0x1001, 0x1018};
    // 0x1018 (identity) became mandatory with version 4.
    uint32_t count = document->myEdsVersion <= 3 ? 2 : 3;
    for (uint32_t i = 0; i < count; ++i) {
      DYX_Format(name, sizeof name, "%X", kRequired[i]);
      if (document->PeekSection(name)) continue;
      document->AddMessage(place, EDS_MSG_MANDATORY_OBJECTS_MISSING_ACCORDING_TO_DB,
                           document->AddHexText(kRequired[i]), EDS_SEVERITY_ERROR);
    }
    return;
  }
  for (uint32_t index : database->myMandatoryIndexes) {
    if (index < 0x1000) continue;
    if (index == 0x1018 && document->myEdsVersion <= 3) continue;
    DYX_Format(name, sizeof name, "%04X", index);
    if (document->PeekSection(name)) continue;
    bool basic = index == 0x1000 || index == 0x1001 || index == 0x1018;
    document->AddMessage(place, EDS_MSG_MANDATORY_OBJECTS_MISSING_ACCORDING_TO_DB, document->AddHexText(index),
                         basic ? EDS_SEVERITY_ERROR : EDS_SEVERITY_WARNING);
  }
}

// Converts the keys no rule named as plain texts; a processed section's are reported.
void ConvertUnnamedKeys(EdsDocument* document, EdsSection* section, bool report) {
  for (EdsKey& key : section->myKeys) {
    if (key.myValueType != EDS_VALUE_TEXT) continue;
    if (report) document->AddMessageNarrow(key.myName, EDS_MSG_KEYNAME_UNKNOWN, key.myName, EDS_SEVERITY_WARNING);
    CheckKeyOrInvalidate(&key, document, 0, 0, 0);
  }
}

// Where an object that no list names belongs: its own list when it exists, else the first
// list there is, else the section itself.
const char* UnlistedObjectPlace(EdsDocument* document, EdsSection* section, uint32_t index) {
  const char* own = index >= 0x2000 && index <= 0x5FFF                       ? "ManufacturerObjects"
                    : index == 0x1000 || index == 0x1001 || index == 0x1018 ? "MandatoryObjects"
                                                                             : "OptionalObjects";
  static constexpr const char* kFallbacks[] = {"OptionalObjects", "ManufacturerObjects", "MandatoryObjects"};
  if (EdsSection* list = document->PeekSection(own)) return list->myName;
  for (const char* fallback : kFallbacks)
    if (EdsSection* list = document->PeekSection(fallback)) return list->myName;
  return section->myName;
}

// Step 5: every section in name order: keys no rule named, sections no rule processed.
void CheckUnknownSections(EdsDocument* document) {
  for (EdsSection* section : document->mySections) {
    if (section->myProcessed) {
      ConvertUnnamedKeys(document, section, true);
      continue;
    }
    document->AddMessageNarrow(section->myName, EDS_MSG_SECTION_UNKNOWN, section->myName, EDS_SEVERITY_WARNING);
    uint32_t index = 0;
    if (ReadObjectSectionName(section->myName, &index))
      document->AddMessage(UnlistedObjectPlace(document, section, index), EDS_MSG_POSSIBLY_UNMAPPED_OBJECT,
                           document->AddFormattedText(u"0x%hs", section->myName), EDS_SEVERITY_WARNING);
    ConvertUnnamedKeys(document, section, false);
  }
}

// Step 7: [SupportedModules] and the module object list 0x1027 come together.
void CheckModuleLists(EdsDocument* document) {
  EdsSection* modules = document->PeekSection("SupportedModules");
  EdsSection* moduleList = document->PeekSection("1027");
  if (modules && !moduleList)
    document->AddMessage(modules->myName, EDS_MSG_MODULE_LIST_MISSING, nullptr, EDS_SEVERITY_WARNING);
  if (!modules && moduleList)
    document->AddMessage(moduleList->myName, EDS_MSG_MODULE_LIST_REDUNDANT, nullptr, EDS_SEVERITY_WARNING);
}

// Step 8: dynamic channels are described but not supported.
void CheckDynamicChannels(EdsDocument* document) {
  EdsSection* deviceInfo = document->PeekSection("DeviceInfo");
  EdsKey* key = deviceInfo ? deviceInfo->PeekKey("DynamicChannelsSupported") : nullptr;
  uint32_t supported = key && key->IsNumber() ? key->Low() : 0;
  EdsSection* channels = document->PeekSection("DynamicChannels");
  if (channels && supported == 0)
    document->AddMessage(channels->myName, EDS_MSG_DYNCHANNELS_REDUNDANT, nullptr, EDS_SEVERITY_WARNING);
  if (supported == 0) return;
  if (!channels) document->AddMessage(key->myText, EDS_MSG_DYNCHANNELS_MISSING, nullptr, EDS_SEVERITY_WARNING);
  document->AddMessage(key->myText, EDS_MSG_DYNAMIC_VARIABLES_NOT_SUPPORTED, nullptr, EDS_SEVERITY_WARNING);
}

// Step 9: a SYNC producer (bit 30 of 0x1005) needs a cycle period in 0x1006.
void CheckSyncProducer(EdsDocument* document) {
  EdsSection* cobId = document->PeekSection("1005");
  if (!cobId || !cobId->myProcessed) return;
  EdsKey* cobIdDefault = cobId->PeekKey("DefaultValue");
  if (!cobIdDefault || !cobIdDefault->IsNumber() || !(cobIdDefault->Low() & 0x40000000u)) return;
  EdsSection* period = document->PeekSection("1006");
  EdsKey* periodDefault = period && period->myProcessed ? period->PeekKey("DefaultValue") : nullptr;
  if (periodDefault && periodDefault->IsNumber() && periodDefault->Low() != 0) return;
  document->AddMessage(cobIdDefault->myText, EDS_MSG_SYNC_PRODUCER_ENABLED_WITH_INVALID_CYCLE_PERIOD, nullptr,
                       EDS_SEVERITY_WARNING);
}

}  // namespace

const char16_t* AddLocalizedText(EdsDocument* document, const char* key, const char16_t* parameter1,
                                 const char16_t* parameter2, const char16_t* parameter3) {
  const char16_t* args[] = {parameter1 ? parameter1 : u"", parameter2 ? parameter2 : u"",
                            parameter3 ? parameter3 : u""};
  int32_t count = parameter3 ? 3 : parameter2 ? 2 : parameter1 ? 1 : 0;
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key)) {
    char16_t buffer[EdsTextBlock::kCapacity];
    buffer[0] = 0;
    // A text whose placeholders do not fit the call comes back raw; it is still the text.
    DYX_GlobalLocalization->FormatText(key, args, count, buffer, EdsTextBlock::kCapacity);
    return document->AddText(buffer);
  }
  return document->AddFormattedText(u"%hs%ls%ls%ls%ls%ls%ls", key, count > 0 ? u" " : u"", args[0],
                                    count > 1 ? u" " : u"", args[1], count > 2 ? u" " : u"", args[2]);
}

EdsReferenceData* EdsValidationReferenceData() { return gEdsReferenceData; }

bool ApplyKeyRules(EdsSection* section, EdsDocument* document, const EdsKeyRule* rules, EdsSectionHandler handler,
                   uint32_t argument) {
  if (section->myProcessed) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  section->myProcessed = 1;
  uint32_t ruleCount = 0;
  while (rules && rules[ruleCount].myName) ++ruleCount;
  int32_t slots[kMaxRulesAtOnce];
  bool atOnce = ruleCount <= kMaxRulesAtOnce;
  if (atOnce) FindFirstKeys(section, rules, ruleCount, slots);
  bool remember = ruleCount <= EdsSection::kRememberedRules;
  section->myAppliedRules = remember ? rules : nullptr;
  for (const EdsKeyRule* rule = rules; rule && rule->myName; ++rule) {
    uint32_t r = uint32_t(rule - rules);
    int32_t slot = -1;
    EdsKey* key = atOnce ? (slots[r] >= 0 ? &section->myKeys[slots[r]] : nullptr)
                         : section->PeekKey(rule->myName, rule->myNameHash, &slot);
    if (atOnce) slot = slots[r];
    if (remember) section->myRuleKeySlots[r] = key ? slot : -1;
    uint32_t presence = rule->myFlags & EDS_KEY_PRESENCE_MASK;
    if (!key) {
      if (presence == EDS_KEY_REQUIRED_WARNING || presence == EDS_KEY_REQUIRED_ERROR)
        document->AddMessageNarrow(section->myName, EDS_MSG_REQUIRED_ENTRY_MISSING, rule->myName,
                                   presence == EDS_KEY_REQUIRED_ERROR ? EDS_SEVERITY_ERROR : EDS_SEVERITY_WARNING);
      continue;
    }
    if (key->myValueType == EDS_VALUE_TEXT) {
      key->myValueType = rule->myValueType;
      CheckKeyOrInvalidate(key, document, 0, 0, int64_t(rule->myLimit));
    } else if (key->myValueType == EDS_VALUE_EMPTY && rule->myFlags == (EDS_KEY_NON_EMPTY | EDS_KEY_REQUIRED_ERROR)) {
      document->AddMessage(key->myName, EDS_MSG_INVALID_VALUE, nullptr, EDS_SEVERITY_ERROR);
    }
    if (presence == EDS_KEY_OBSOLETE)
      document->AddMessageNarrow(key->myName, EDS_MSG_ENTRY_OBSOLETE, key->myName, EDS_SEVERITY_WARNING);
    else if (presence == EDS_KEY_FUTURE)
      document->AddMessageNarrow(key->myName, EDS_MSG_ENTRY_FUTURE_VERSION, key->myName, EDS_SEVERITY_WARNING);
  }
  if (!handler) return true;
  return handler(section, document, argument);
}

EdsKey* FindRuleKey(EdsSection* section, const EdsKeyRule* rules, uint32_t rule) {
  if (section->myAppliedRules == rules) {
    int32_t slot = section->myRuleKeySlots[rule];
    return slot >= 0 ? &section->myKeys[slot] : nullptr;
  }
  return section->PeekKey(rules[rule].myName, rules[rule].myNameHash);
}

EdsSection* CheckSection(EdsDocument* document, const char* name, const char* place, const EdsKeyRule* rules,
                         EdsSectionHandler handler, uint32_t argument) {
  EdsSection* section = document->PeekSection(name);
  if (!section || section->myProcessed) {
    uint32_t code = section ? EDS_MSG_DUPLICATED_OBJECT : EDS_MSG_REQUIRED_SECTION_MISSING;
    document->AddMessage(place, code, document->AddFormattedText(u"[%hs]", name), EDS_SEVERITY_ERROR);
    return nullptr;
  }
  return ApplyKeyRules(section, document, rules, handler, argument) ? section : nullptr;
}

bool ReadNumberedList(EdsDocument* document, const char* countKeyName, EdsSection* section, const char* itemFormat,
                      EdsValueType itemType, EdsKeyList* items, uint32_t namingMode) {
  items->Clear();
  int32_t countSlot = -1;
  EdsKey* countKey = section->PeekKey(countKeyName, &countSlot);
  if (!countKey) return true;
  uint32_t count = countKey->IsNumber() ? countKey->Low() : 0;
  if (count > kMaxListItems) count = kMaxListItems;
  if (namingMode == EDS_LIST_KEYS_NUMBERED)
    ReadNamedItems(document, section, count, itemFormat, itemType, items);
  else
    ReadFollowingItems(document, section, countSlot, countKey, count, itemFormat, itemType, items);
  return true;
}

bool ValidateEds(EdsDocument* document) {
  TakeBaseProfileDatabase(document);
  // Step 1: without these two there is nothing to validate.
  if (!CheckRequiredSection(document, "FileInfo", "[FileInfo]")) return false;
  if (!CheckRequiredSection(document, "DeviceInfo", "[DeviceInfo]")) return false;
  ReadEdsVersion(document, document->PeekSection("FileInfo"));
  ApplySectionRules(document);
  CheckMandatoryObjects(document);
  CheckUnknownSections(document);
  if (!CheckIdentity(document)) return false;
  CheckModuleLists(document);
  CheckDynamicChannels(document);
  CheckSyncProducer(document);
  return CheckPdos(document);
}
