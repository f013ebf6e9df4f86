// EdsObjectChecks: the object lists, the checks of one object or sub-object section, the
// sub-objects of structured objects, compact object names and module objects.
#include "eds/EdsObjectChecks.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/CiaProfileDatabase.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsObjectInfo.h"
#include "eds/EdsReferenceData.h"

// The rows of kEdsObjectKeyRules after the ten keys (ObjectType .. CompactSubObj) that
// come first in the order of ObjectKeyType.
enum ObjectRuleType : uint32_t { RULE_COUNT = 12, RULE_OBJ_EXTEND = 13 };

constexpr EdsKeyRule kEdsObjectKeyRules[] = {
    {"ObjectType", EDS_VALUE_UNSIGNED, 9, 0x12},
    {"DataType", EDS_VALUE_UNSIGNED, 601, 0x12},
    {"AccessType", EDS_VALUE_STRING, 0, 0x12},
    {"DefaultValue", EDS_VALUE_STRING, 0, 0x12},
    {"PDOMapping", EDS_VALUE_BOOLEAN, 1, 0x12},
    {"SubNumber", EDS_VALUE_UNSIGNED, 255, 0x12},
    {"LowLimit", EDS_VALUE_STRING, 0, 0x12},
    {"HighLimit", EDS_VALUE_STRING, 0, 0x12},
    {"ObjFlags", EDS_VALUE_UNSIGNED, 3, 0x12},
    {"CompactSubObj", EDS_VALUE_UNSIGNED, 255, 0x12},
    {"ParameterName", EDS_VALUE_STRING, 0, 0x11},
    {"TARVO_MemoryOffset", EDS_VALUE_UNSIGNED, 0xFFFFFFFFu, 0x12},
    {"Count", EDS_VALUE_UNSIGNED, 255, 0x12},
    {"ObjExtend", EDS_VALUE_UNSIGNED, 255, 0x12},
    {nullptr, EDS_VALUE_TEXT, 0, 0},
};

namespace {

// The first ten keys of an object section, in the order the profile comparison takes them.
enum ObjectKeyType : uint32_t {
  KEY_OBJECT_TYPE = CIA_KEY_OBJECT_TYPE,
  KEY_DATA_TYPE = CIA_KEY_DATA_TYPE,
  KEY_ACCESS_TYPE = CIA_KEY_ACCESS_TYPE,
  KEY_DEFAULT_VALUE = CIA_KEY_DEFAULT_VALUE,
  KEY_PDO_MAPPING = CIA_KEY_PDO_MAPPING,
  KEY_SUB_NUMBER = CIA_KEY_SUB_NUMBER,
  KEY_LOW_LIMIT = CIA_KEY_LOW_LIMIT,
  KEY_HIGH_LIMIT = CIA_KEY_HIGH_LIMIT,
  KEY_OBJ_FLAGS = CIA_KEY_OBJ_FLAGS,
  KEY_COMPACT_SUB_OBJ = CIA_KEY_COMPACT_SUB_OBJ,
  KEY_COUNT = CIA_KEY_COUNT,
};
constexpr const char* kObjectKeyNames[KEY_COUNT] = {"ObjectType", "DataType",  "AccessType", "DefaultValue",
                                                    "PDOMapping", "SubNumber", "LowLimit",   "HighLimit",
                                                    "ObjFlags",   "CompactSubObj"};

constexpr bool SameName(const char* a, const char* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}
constexpr bool RulesFollowTheKeys() {
  for (uint32_t k = 0; k < KEY_COUNT; ++k)
    if (!SameName(kEdsObjectKeyRules[k].myName, kObjectKeyNames[k])) return false;
  return SameName(kEdsObjectKeyRules[RULE_COUNT].myName, "Count") &&
         SameName(kEdsObjectKeyRules[RULE_OBJ_EXTEND].myName, "ObjExtend");
}
static_assert(RulesFollowTheKeys(), "CollectKeys takes the ten keys from the first ten object key rules");

// Presence of the ten keys by object kind (variable, structured, compact, domain).
enum PresenceType : uint8_t { OPTIONAL = 0, REQUIRED = 1, NOT_ALLOWED = 2 };
constexpr PresenceType O = OPTIONAL, R = REQUIRED, N = NOT_ALLOWED;
constexpr PresenceType kKeyPresence[KEY_COUNT][4] = {
    {O, R, R, R},  // ObjectType
    {R, N, R, O},  // DataType
    {R, N, R, O},  // AccessType
    {O, N, O, O},  // DefaultValue
    {O, N, O, N},  // PDOMapping
    {N, R, O, N},  // SubNumber
    {O, N, O, N},  // LowLimit
    {O, N, O, N},  // HighLimit
    {O, O, O, O},  // ObjFlags
    {N, O, R, N},  // CompactSubObj
};

// Objects whose sub 0 counts the minimum number of entries rather than the highest one.
bool IsEntryCountObject(uint32_t index) {
  return index == 0x1003 || (index >= 0x1600 && index <= 0x17FF) || (index >= 0x1A00 && index <= 0x1BFF);
}

bool IsPdoMappingObject(uint32_t index) {
  return (index >= 0x1600 && index <= 0x17FF) || (index >= 0x1A00 && index <= 0x1BFF);
}


EdsSection* FindNamedSection(EdsDocument* document, const char* name) {
  return name ? document->PeekSection(name) : nullptr;
}

const char* ValuePlace(const EdsKey* key, const EdsSection* fallback) {
  return key ? key->myText : fallback->myName;
}

// The value type, width and range in which the limits and the default of an object of
// this data type are read; false for data types without one (strings, DOMAIN, ...).
struct LimitForm {
  EdsValueType myType = EDS_VALUE_TEXT;
  uint32_t myWidth = 0;
  int64_t myMinimum = 0;
  int64_t myMaximum = 0;
};
bool LimitFormOf(uint32_t dataType, LimitForm* form) {
  const DataTypeInfo* info = DataTypeInfo::Find(dataType);
  if (!info) return false;
  form->myWidth = info->myBitSize;
  switch (info->myKind) {
    case VALUE_KIND_UNSIGNED:
      form->myType = dataType == DATATYPE_BOOLEAN ? EDS_VALUE_BOOLEAN : EDS_VALUE_UNSIGNED;
      // UNSIGNED64's maximum is all ones; the unsigned range test reads it without sign.
      form->myMinimum = 0;
      form->myMaximum = int64_t(info->myMaximum);
      return true;
    case VALUE_KIND_SIGNED:
      form->myType = EDS_VALUE_SIGNED;
      form->myMinimum = int64_t(info->myMinimum);
      form->myMaximum = int64_t(info->myMaximum);
      return true;
    case VALUE_KIND_REAL:
      form->myType = EDS_VALUE_FLOAT;
      form->myMinimum = 0;
      form->myMaximum = -1;
      return true;
    default:
      return false;
  }
}

// The ten keys of a section (null where absent).
struct ObjectKeys {
  EdsKey* myKeys[KEY_COUNT] = {};
  EdsKey* operator[](uint32_t key) const { return myKeys[key]; }
};
// The first ten object key rules are the ten keys, in this order.
ObjectKeys CollectKeys(EdsSection* section) {
  ObjectKeys keys;
  for (uint32_t k = 0; k < KEY_COUNT; ++k) keys.myKeys[k] = FindRuleKey(section, kEdsObjectKeyRules, k);
  return keys;
}

// What one object check works on.
struct ObjectCheck {
  EdsDocument* myDocument;
  EdsSection* mySection;
  ObjectKeys myKeys;
  uint32_t myIndex;
  uint32_t mySubIndex;          // kEdsObjectItself for the object
  uint32_t myKind = EDS_OBJECT_KIND_VARIABLE;
  uint32_t myObjectType = EDS_OBJECT_VAR;
  uint32_t myDataType = DATATYPE_DOMAIN;
  bool myDataTypeKnown = true;  // false when DataType is present but not a number
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Localised argument texts

const char16_t* PoolLocalisedText(EdsDocument* document, const char* key, const char16_t* const* parameters,
                                  int32_t count) {
  char16_t buffer[EdsTextBlock::kCapacity];
  buffer[0] = 0;
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key)) {
    // A text whose placeholders do not fit the call comes back raw; it is still the text.
    DYX_GlobalLocalization->FormatText(key, parameters, count, buffer, EdsTextBlock::kCapacity);
    return document->AddText(buffer);
  }
  // Without a language table the key and its parameters still say what the finding is.
  DYX_FormatWide(buffer, EdsTextBlock::kCapacity, u"%hs", key);
  for (int32_t i = 0; i < count; ++i) {
    size_t used = DYX_WLen(buffer);
    DYX_FormatWide(buffer + used, EdsTextBlock::kCapacity - used, u" %ls", parameters[i] ? parameters[i] : u"");
  }
  return document->AddText(buffer);
}

const char16_t* PoolLocalisedText(EdsDocument* document, const char* key) {
  return PoolLocalisedText(document, key, nullptr, 0);
}

const char16_t* PoolLocalisedText(EdsDocument* document, const char* key, const char16_t* parameter) {
  const char16_t* parameters[] = {parameter};
  return PoolLocalisedText(document, key, parameters, 1);
}

uint32_t DataTypeCategory(uint32_t code) {
  if (code == DATATYPE_REAL32 || code == DATATYPE_REAL64) return 1;
  if (code < 1 || code > DATATYPE_LAST || (code >= DATATYPE_VISIBLE_STRING && code <= DATATYPE_DOMAIN) ||
      code == DATATYPE_RESERVED23)
    return 2;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Object lists

namespace {

enum ObjectListKindType : uint32_t { LIST_MANDATORY, LIST_OPTIONAL, LIST_MANUFACTURER };

bool ObjectListKind(const char* name, uint32_t* kind) {
  if (DYX_EqualsNoCase(name, "MandatoryObjects")) *kind = LIST_MANDATORY;
  else if (DYX_EqualsNoCase(name, "OptionalObjects")) *kind = LIST_OPTIONAL;
  else if (DYX_EqualsNoCase(name, "ManufacturerObjects")) *kind = LIST_MANUFACTURER;
  else return false;
  return true;
}

bool IsManufacturerIndex(uint32_t index) { return index >= 0x2000 && index <= 0x5FFF; }

// "mandatory" or "optional" (or whatever the database says) for a listed object.
const char* ObjectStatus(EdsDocument* document, uint32_t index) {
  if (const CiaProfileDatabase* database = document->myBaseProfileDatabase) {
    const CiaProfileEntry* entry = CiaProfileDatabase::PeekEntry(index, -1, database);
    if (!entry || !entry->myFields[CIA_FIELD_MANDATORY]) return "optional";
    return entry->myFields[CIA_FIELD_MANDATORY];
  }
  return index == 0x1000 || index == 0x1001 || index == 0x1018 ? "mandatory" : "optional";
}

void CheckListedObject(EdsDocument* document, EdsKey* item, uint32_t kind) {
  uint32_t index = item->Low();
  if (kind == LIST_OPTIONAL && (index < 0x1000 || IsManufacturerIndex(index)))
    document->AddMessage(item->myName, EDS_MSG_OBJECT_SHOULD_BE_MANUFACTURER, document->AddHexText(index),
                         EDS_SEVERITY_WARNING);
  if (kind == LIST_MANUFACTURER && !IsManufacturerIndex(index))
    document->AddMessage(item->myName, EDS_MSG_OBJECT_SHOULD_BE_OPTIONAL, document->AddHexText(index),
                         EDS_SEVERITY_WARNING);
  // "%X" on purpose: index 0x100 looks for a section "100", never for "0100".
  char name[kSectionNameSize];
  const char* sectionName = FormatSectionName(name, "%X", index);
  CheckSection(document, sectionName, item->myName, kEdsObjectKeyRules, CheckModuleObject,
               MakeEdsObjectKey(index, kEdsObjectItself));
  EdsSection* section = FindNamedSection(document, sectionName);
  if (!section || !section->myProcessed) return;
  const char* status = ObjectStatus(document, index);
  if (DYX_EqualsNoCase(status, "mandatory") && kind != LIST_MANDATORY)
    document->AddMessage(item->myName, EDS_MSG_OBJECT_SHOULD_BE_MANDATORY_ACCORDING_TO_DB, nullptr,
                         EDS_SEVERITY_WARNING);
  else if (DYX_EqualsNoCase(status, "optional") && kind == LIST_MANDATORY)
    document->AddMessage(item->myName, EDS_MSG_OBJECT_IS_OPTIONAL_ACCORDING_TO_DB, nullptr, EDS_SEVERITY_WARNING);
}

}  // namespace

bool CheckObjectList(EdsSection* list, EdsDocument* document, uint32_t /*argument*/) {
  uint32_t kind;
  if (!ObjectListKind(list->myName, &kind)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  EdsKeyList items;
  if (!ReadNumberedList(document, "SupportedObjects", list, "%d", EDS_VALUE_UNSIGNED, &items,
                        EDS_LIST_KEYS_NUMBERED))
    return false;
  for (EdsKey* item : items) CheckListedObject(document, item, kind);
  return true;
}

// ---------------------------------------------------------------------------------------
// One object section

namespace {

void ReportModuleKeys(ObjectCheck& check) {
  for (uint32_t rule : {RULE_COUNT, RULE_OBJ_EXTEND})
    if (EdsKey* key = FindRuleKey(check.mySection, kEdsObjectKeyRules, rule))
      check.myDocument->AddMessageNarrow(key->myName, EDS_MSG_KEYNAME_UNKNOWN, key->myName, EDS_SEVERITY_WARNING);
}

// An empty DataType names no type, and an empty SubNumber counts no sub-objects: the
// object could not be compiled.
void ReportEmptyNumber(EdsDocument* document, EdsKey* key) {
  if (key && key->myValueType == EDS_VALUE_EMPTY)
    document->AddMessageNarrow(key->myText, EDS_MSG_INVALID_VALUE, key->myText, EDS_SEVERITY_ERROR);
}

// Step 5: the kind from ObjectType (and CompactSubObj). False for an unknown object type.
bool TakeObjectKind(ObjectCheck& check) {
  EdsDocument* document = check.myDocument;
  EdsKey* objectType = check.myKeys[KEY_OBJECT_TYPE];
  if (!objectType) {
    check.myKind = EDS_OBJECT_KIND_VARIABLE;  // a DataType without ObjectType is a VAR
    check.myObjectType = EDS_OBJECT_VAR;
    return true;
  }
  uint32_t code = objectType->IsNumber() ? objectType->Low() : 0;
  EdsKey* compactSubObj = check.myKeys[KEY_COMPACT_SUB_OBJ];
  bool compact = compactSubObj && compactSubObj->IsNumber() && compactSubObj->myValue != 0;
  switch (code) {
    case EDS_OBJECT_DOMAIN: check.myKind = EDS_OBJECT_KIND_DOMAIN; break;
    case EDS_OBJECT_DEFTYPE:
    case EDS_OBJECT_VAR: check.myKind = EDS_OBJECT_KIND_VARIABLE; break;
    case EDS_OBJECT_DEFSTRUCT:
    case EDS_OBJECT_ARRAY:
    case EDS_OBJECT_RECORD: check.myKind = compact ? EDS_OBJECT_KIND_COMPACT : EDS_OBJECT_KIND_STRUCTURED; break;
    default:
      document->AddMessageNarrow(objectType->myText, EDS_MSG_INVALID_VALUE, objectType->myText, EDS_SEVERITY_ERROR);
      return false;
  }
  check.myObjectType = code;
  if (check.myKind != EDS_OBJECT_KIND_COMPACT) return true;
  EdsKey* subNumber = check.myKeys[KEY_SUB_NUMBER];
  if (subNumber && subNumber->IsNumber() && subNumber->myValue != 0)
    document->AddMessageNarrow(subNumber->myName, EDS_MSG_ENTRY_NOT_ALLOWED, "SubNumber", EDS_SEVERITY_ERROR);
  if (code != EDS_OBJECT_ARRAY)
    document->AddMessage(objectType->myText, EDS_MSG_COMPACTSUB_SHOULD_BE_ARRAY, nullptr, EDS_SEVERITY_WARNING);
  return true;
}

// Step 6: required and forbidden keys of the kind.
void CheckKeyPresence(ObjectCheck& check) {
  EdsDocument* document = check.myDocument;
  for (uint32_t k = 0; k < KEY_COUNT; ++k) {
    PresenceType presence = kKeyPresence[k][check.myKind];
    EdsKey* key = check.myKeys[k];
    if (presence == REQUIRED && !key) {
      char16_t objectType[32], keyName[32];
      DYX_FormatWide(objectType, 32, u"%hs", ObjectTypeName(check.myObjectType));
      DYX_FormatWide(keyName, 32, u"%hs", kObjectKeyNames[k]);
      const char16_t* parameters[] = {check.myKind == EDS_OBJECT_KIND_COMPACT ? u"CompactSub " : u"", objectType,
                                      keyName};
      document->AddMessage(check.mySection->myName, EDS_MSG_REQUIRED_ENTRY_MISSING,
                           PoolLocalisedText(document, "LOC_ERROR_REQUIRED_ENTRY_MISSING_FOR_OBJECT", parameters, 3),
                           EDS_SEVERITY_ERROR);
    } else if (presence == NOT_ALLOWED && key) {
      document->AddMessageNarrow(key->myName, EDS_MSG_ENTRY_NOT_ALLOWED, key->myName, EDS_SEVERITY_WARNING);
    }
  }
  EdsKey* dataType = check.myKeys[KEY_DATA_TYPE];
  EdsKey* subNumber = check.myKeys[KEY_SUB_NUMBER];
  ReportEmptyNumber(document, dataType);
  if (check.myKind == EDS_OBJECT_KIND_STRUCTURED) ReportEmptyNumber(document, subNumber);
}

// Step 7: the data type code, its range and whether the document enables it.
void CheckObjectDataType(ObjectCheck& check) {
  EdsDocument* document = check.myDocument;
  EdsKey* dataType = check.myKeys[KEY_DATA_TYPE];
  if (dataType) {
    // A DataType whose conversion failed has been reported; it names no type to check against.
    check.myDataTypeKnown = dataType->IsNumber();
    check.myDataType = check.myDataTypeKnown ? dataType->Low() : 0;
  }
  if (!check.myDataTypeKnown || check.myKind == EDS_OBJECT_KIND_STRUCTURED) return;
  if (!dataType && check.myKind != EDS_OBJECT_KIND_DOMAIN) return;
  if (check.myDataType >= EdsDocument::kDataTypeFlagCount) {
    ReportAboveMaximum(dataType, document, EdsDocument::kDataTypeFlagCount, EDS_SEVERITY_ERROR);
  } else if (!document->IsDataTypeEnabled(check.myDataType)) {
    document->AddMessage(ValuePlace(dataType, check.mySection), EDS_MSG_DATATYPE_UNSUPPORTED, nullptr,
                         EDS_SEVERITY_ERROR);
  }
  if (check.myKind == EDS_OBJECT_KIND_DOMAIN && check.myDataType != DATATYPE_DOMAIN)
    document->AddMessage(check.myKeys[KEY_OBJECT_TYPE]->myText, EDS_MSG_DOMAIN_OBJECT_INCORRECT, nullptr,
                         EDS_SEVERITY_ERROR);
}

// Step 8: a data type that the object data prescribes for this index and sub-index.
void CheckPrescribedDataType(ObjectCheck& check) {
  bool subObject = check.mySubIndex != kEdsObjectItself;
  if (!check.myDataTypeKnown) return;
  if (!subObject && check.myKind != EDS_OBJECT_KIND_VARIABLE && check.myKind != EDS_OBJECT_KIND_DOMAIN) return;
  uint32_t subIndex = subObject ? check.mySubIndex : 0;
  const ObjectDataEntry* entry = nullptr;
  if (const EdsReferenceData* data = EdsValidationReferenceData())
    entry = data->LookUpObjectData(check.myIndex, subIndex, check.myDocument->myDeviceProfile);
  uint32_t prescribed;
  if (entry) {
    if (!entry->myRequiredType) return;
    prescribed = entry->myDataType;
  } else if (subIndex == 255) {
    prescribed = DATATYPE_UNSIGNED32;  // sub-index 0xFF describes the structure: always UNSIGNED32
  } else {
    return;
  }
  if (prescribed == check.myDataType) return;
  check.myDocument->AddMessage(ValuePlace(check.myKeys[KEY_DATA_TYPE], check.mySection), EDS_MSG_WRONG_DATATYPE,
                               check.myDocument->AddHexText(prescribed), EDS_SEVERITY_ERROR);
}

// A real default that is no finite number (the pattern of NaN or infinity) where no limit
// said so already: typed, the same pattern is refused, so a description that sets it is at
// fault even for an object without limits.
void CheckFiniteDefault(EdsDocument* document, EdsKey* value, uint32_t width, uint32_t index, uint32_t subIndex) {
  uint64_t bits = width == 32 ? uint64_t(value->Low()) : uint64_t(value->myValue);
  double number = width == 32 ? double(std::bit_cast<float>(uint32_t(bits))) : std::bit_cast<double>(bits);
  if (std::isfinite(number)) return;
  if (std::isnan(number)) {
    char16_t object[8], sub[8];
    DYX_FormatWide(object, 8, u"%04X", index & 0xFFFF);
    DYX_FormatWide(sub, 8, u"%02X", subIndex == kEdsObjectItself ? 0u : subIndex & 0xFF);
    const char16_t* args[] = {object, sub};
    document->AddMessage(value->myText, EDS_MSG_INVALID_VALUE,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_DEFAULT_NOT_A_NUMBER", args, 2), EDS_SEVERITY_ERROR);
    return;
  }
  double largest = width == 32 ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max();
  char16_t limit[40];
  DYX_FormatWide(limit, 40, width == 32 ? u"%.8g" : u"%.17g", number > 0 ? largest : -largest);
  document->AddMessage(value->myText, number > 0 ? EDS_MSG_VALUE_TOO_LARGE : EDS_MSG_VALUE_TOO_SMALL,
                       PoolLocalisedText(document, number > 0 ? "LOC_ERROR_EDS_MAX_VALUE_IS" : "LOC_ERROR_EDS_MIN_VALUE_IS",
                                         limit),
                       EDS_SEVERITY_ERROR);
}

// Step 9: LowLimit, HighLimit and DefaultValue read as numbers of the data type.
void CheckLimitsAndDefault(ObjectCheck& check) {
  EdsDocument* document = check.myDocument;
  EdsKey* low = check.myKeys[KEY_LOW_LIMIT];
  EdsKey* high = check.myKeys[KEY_HIGH_LIMIT];
  EdsKey* value = check.myKeys[KEY_DEFAULT_VALUE];
  uint32_t checkIndex = check.myIndex;
  uint32_t checkSubIndex = check.mySubIndex;
  LimitForm form;
  if (check.myDataTypeKnown && LimitFormOf(check.myDataType, &form)) {
    auto convert = [&](EdsKey* key) {
      if (!key || key->myValueType != EDS_VALUE_STRING) return false;
      key->myValueType = form.myType;
      return CheckKeyOrInvalidate(key, document, form.myWidth, form.myMinimum, form.myMaximum);
    };
    bool lowOk = convert(low), highOk = convert(high), valueOk = convert(value);
    auto check = [&](EdsKey* upper, EdsKey* lower, uint32_t mode) {
      return CheckLimits(upper, form.myType, form.myWidth, lower, mode, document, checkIndex, checkSubIndex);
    };
    bool highInOrder = !(lowOk && highOk) || check(high, low, EDS_LIMIT_REPORT_LOWER);
    bool valueSaid = false;
    // A default that is no number (NaN) is said as that, never as one above the high limit or
    // below the low one: it lies within no limits, and outside none.
    bool valueCompared = valueOk && !IsNotANumber(value, form.myType, form.myWidth);
    // A high limit that reads below the low limit (0xFF of an INTEGER8) is said once, at its
    // own line, however many values lie above it.
    if (valueCompared && highOk && (highInOrder || !ReadsAsNegativePattern(high, form.myType)))
      valueSaid = !check(high, value, EDS_LIMIT_REPORT_LOWER);
    if (valueCompared && lowOk) valueSaid = !check(value, low, EDS_LIMIT_REPORT_UPPER) || valueSaid;
    if (valueOk && !valueSaid && form.myType == EDS_VALUE_FLOAT)
      CheckFiniteDefault(document, value, form.myWidth, checkIndex, checkSubIndex);
  }
  if (!check.myDataTypeKnown) return;
  for (EdsKey* key : {low, high})
    if (key && key->myValueType == EDS_VALUE_STRING)
      document->AddMessage(key->myText, EDS_MSG_VALUE_IGNORED_FOR_DATATYPE, nullptr, EDS_SEVERITY_WARNING);
  // Texts are the default of strings (9 to 11) and bit strings (14); for the others it is ignored.
  uint32_t type = check.myDataType;
  bool textDefault = (type >= DATATYPE_VISIBLE_STRING && type <= DATATYPE_UNICODE_STRING) ||
                     type == DATATYPE_BIT_STRING;
  if (value && value->myValueType == EDS_VALUE_STRING && !textDefault)
    document->AddMessage(value->myText, EDS_MSG_VALUE_IGNORED_FOR_DATATYPE, nullptr, EDS_SEVERITY_WARNING);
}

// Steps 10 and 11: the access type, and the PDO mapping against size and access.
void CheckAccessAndMapping(ObjectCheck& check) {
  EdsDocument* document = check.myDocument;
  EdsKey* access = check.myKeys[KEY_ACCESS_TYPE];
  if (access) {
    bool named = false;
    for (uint32_t code = 0; code < EDS_ACCESS_NONE; ++code) named = named || DYX_EqualsNoCase(access->myText, AccessTypeName(code));
    if (!named) document->AddMessage(access->myText, EDS_MSG_INVALID_VALUE, nullptr, EDS_SEVERITY_ERROR);
  }
  EdsKey* mapping = check.myKeys[KEY_PDO_MAPPING];
  if (!mapping || !mapping->IsNumber() || mapping->myValue == 0) return;
  if (check.myDataTypeKnown) {
    uint32_t bits = DataTypeBitSize(check.myDataType);
    if (int64_t(bits) < document->myGranularity)
      document->AddMessage(mapping->myText,
                           bits ? EDS_MSG_OBJECT_TOO_SMALL_TO_PDO_MAP : EDS_MSG_VARIABLE_LENGTH_OBJECTS_CANT_BE_PDO_MAPPED,
                           nullptr, EDS_SEVERITY_WARNING);
  }
  // A mappable rw object leaves the direction to the PDO it lands in.
  if (ParseAccessType(check.mySection) == EDS_ACCESS_RW)
    document->AddMessage(access ? access->myText : mapping->myText, EDS_MSG_UNCLEAR_PDO_MAPPING_DIRECTION, nullptr,
                         EDS_SEVERITY_INFORMATION);
}

// Step 12: the sub-object names of a compact object.
bool CheckCompactNames(ObjectCheck& check) {
  char name[kSectionNameSize];
  const char* sectionName = FormatSectionName(name, "%sName", check.mySection->myName);
  EdsSection* names = FindNamedSection(check.myDocument, sectionName);
  if (!names) return true;  // the names are optional
  EdsKey* compactSubObj = check.myKeys[KEY_COMPACT_SUB_OBJ];
  return CheckSection(check.myDocument, sectionName, names->myName, kEdsNrOfEntriesRules, CheckExtensionSection,
                      compactSubObj->Low()) != nullptr;
}

void CompareWithProfile(ObjectCheck& check) {
  EdsDocument* document = check.myDocument;
  // The device profile's database once the identity check has found it, else the base one.
  const CiaProfileDatabase* database =
      document->myProfileDatabase ? document->myProfileDatabase : document->myBaseProfileDatabase;
  if (!database) return;
  int32_t subIndex = check.mySubIndex == kEdsObjectItself ? -1 : int32_t(check.mySubIndex);
  const CiaProfileEntry* entry = CiaProfileDatabase::PeekEntry(check.myIndex, subIndex, database);
  if (!entry) return;
  const EdsKey* keys[CIA_KEY_COUNT];
  for (uint32_t k = 0; k < KEY_COUNT; ++k) keys[k] = check.myKeys[k];
  CiaProfileDatabase::CompareObject(entry, keys, document, check.mySection->myName);
}

// Step 4: neither ObjectType nor DataType.
bool CheckUntypedObject(ObjectCheck& check, EdsSectionHandler callback) {
  EdsDocument* document = check.myDocument;
  EdsKey* subNumber = check.myKeys[KEY_SUB_NUMBER];
  // "SubNumber" and one more key (ParameterName) still describe a structured object.
  if (subNumber && check.mySection->KeyCount() == 2) {
    document->AddMessage(check.mySection->myName, EDS_MSG_INVALID_OBJECTTYPE,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_OBJTYPE_SHOULD_BE_SPECIFIED"),
                         EDS_SEVERITY_WARNING);
    ReportEmptyNumber(document, subNumber);
    return CheckSubObjects(subNumber, document, check.myIndex, check.mySection, callback);
  }
  document->AddMessage(check.mySection->myName, EDS_MSG_INVALID_OBJECTTYPE,
                       PoolLocalisedText(document, "LOC_ERROR_EDS_OBJ_OR_DATATYPE_SHOULD_BE_SPECIFIED"),
                       EDS_SEVERITY_ERROR);
  return false;
}

}  // namespace

bool CheckObjectSection(uint32_t objectKey, EdsSection* section, EdsDocument* document, bool moduleExtension,
                        EdsSectionHandler callback) {
  ObjectCheck check{document, section, CollectKeys(section), EdsObjectKeyIndex(objectKey),
                    EdsObjectKeySubIndex(objectKey)};
  if (check.myIndex < 0x1000 || (check.mySubIndex != kEdsObjectItself && check.mySubIndex > 255)) {
    document->AddMessage(section->myName, EDS_MSG_INVALID_OBJECT_INDEX, nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  // 0x1004 (number of PDOs) was withdrawn in EDS 4.0.
  if (document->myEdsVersion >= 4 && check.myIndex == 0x1004)
    document->AddMessageNarrow(section->myName, EDS_MSG_SECTION_OBSOLETE, section->myName, EDS_SEVERITY_WARNING);
  if (!moduleExtension) ReportModuleKeys(check);
  if (!check.myKeys[KEY_OBJECT_TYPE] && !check.myKeys[KEY_DATA_TYPE]) return CheckUntypedObject(check, callback);
  if (!TakeObjectKind(check)) return false;
  CheckKeyPresence(check);
  CheckObjectDataType(check);
  CheckPrescribedDataType(check);
  CheckLimitsAndDefault(check);
  CheckAccessAndMapping(check);
  if (check.myKind == EDS_OBJECT_KIND_COMPACT && !CheckCompactNames(check)) return false;
  if (moduleExtension) return true;
  CompareWithProfile(check);
  if (check.myKind == EDS_OBJECT_KIND_COMPACT && check.mySubIndex != kEdsObjectItself) {
    // A sub-object holds one value; its own sub-objects could never be stored.
    document->AddMessage(check.myKeys[KEY_COMPACT_SUB_OBJ]->myName, EDS_MSG_SUBOBJECT_NOT_ALLOWED_TO_HAVE_SUBOBJECTS,
                         nullptr, EDS_SEVERITY_ERROR);
    return false;
  }
  EdsKey* subNumber = check.myKeys[KEY_SUB_NUMBER];
  if (check.myKind != EDS_OBJECT_KIND_STRUCTURED || !subNumber) return true;
  if (check.mySubIndex != kEdsObjectItself) {
    // Placed at the SubNumber that asks for the sub-objects, not at the reader's cursor.
    document->AddMessage(subNumber->myName, EDS_MSG_SUBOBJECT_NOT_ALLOWED_TO_HAVE_SUBOBJECTS, nullptr,
                         EDS_SEVERITY_ERROR);
    return false;
  }
  return CheckSubObjects(subNumber, document, check.myIndex, section, callback);
}

bool CheckModuleObject(EdsSection* section, EdsDocument* document, uint32_t objectKey) {
  return CheckObjectSection(objectKey, section, document, false, CheckModuleObject);
}

bool CheckModuleExtendedObject(EdsSection* section, EdsDocument* document, uint32_t objectKey) {
  return CheckObjectSection(objectKey, section, document, true, CheckModuleExtendedObject);
}

// ---------------------------------------------------------------------------------------
// Sub-objects

namespace {

// What sub 0 tells about the sub-objects.
struct SubZeroFacts {
  EdsSection* mySection = nullptr;
  EdsKey* myDefault = nullptr;     // the numeric DefaultValue, or null
  bool myHasHighest = false;       // the default gives the highest sub-index
  uint32_t myHighest = 0;
  uint32_t myMinimum = 0;          // the least number of entries (0x1003, PDO mappings)
  uint32_t myAccess = EDS_ACCESS_NONE;
};

SubZeroFacts CheckSubZero(EdsDocument* document, uint32_t index, EdsSection* object, uint32_t subNumber,
                          EdsSectionHandler callback) {
  SubZeroFacts facts;
  char name[kSectionNameSize];
  const char* sectionName = FormatSectionName(name, "%sSub0", object->myName);
  if (!sectionName) return facts;
  CheckSection(document, sectionName, object->myName, kEdsObjectKeyRules, callback, MakeEdsObjectKey(index, 0));
  EdsSection* sub0 = FindNamedSection(document, sectionName);
  if (!sub0) return facts;
  facts.mySection = sub0;
  if (EdsKey* objectType = sub0->PeekKey("ObjectType"); objectType && !(objectType->IsNumber() && objectType->myValue == EDS_OBJECT_VAR)) {
    document->AddMessage(objectType->myText, EDS_MSG_SUB_OBJECT0_INCORRECT,
                         PoolLocalisedText(document, "LOC_ERROR_EDS_OBJECTTYPE_MUST_BE_VAR"), EDS_SEVERITY_ERROR);
    objectType->myValueType = EDS_VALUE_UNSIGNED;
    objectType->myValue = EDS_OBJECT_VAR;
    objectType->myMultiplier = 0;
  }
  // 0x1004 packs two 16-bit counts into its sub 0; every other sub 0 is a count of one byte.
  uint32_t expected = index == 0x1004 ? DATATYPE_UNSIGNED32 : DATATYPE_UNSIGNED8;
  EdsKey* dataType = sub0->PeekKey("DataType");
  if (dataType)
    CheckDataType(document, dataType, expected);
  else
    document->AddMessage(sub0->myName, EDS_MSG_SUB_OBJECT0_INCORRECT,
                         PoolLocalisedText(document, index == 0x1004 ? "LOC_ERROR_EDS_SUB0_DATATYPE_1004"
                                                                     : "LOC_ERROR_EDS_SUB0_DATATYPE_DEFAULT"),
                         EDS_SEVERITY_ERROR);
  EdsKey* value = sub0->PeekKey("DefaultValue");
  if (!value)
    document->AddMessageNarrow(sub0->myName, EDS_MSG_REQUIRED_ENTRY_MISSING, "DefaultValue", EDS_SEVERITY_WARNING);
  else if (value->myValueType == EDS_VALUE_EMPTY)
    document->AddMessageNarrow(sub0->myName, EDS_MSG_INVALID_VALUE, "DefaultValue", EDS_SEVERITY_WARNING);
  bool unsigned8 = dataType && dataType->IsNumber() && dataType->myValue == DATATYPE_UNSIGNED8;
  if (index != 0x1004 && unsigned8 && value && value->IsNumber()) {
    facts.myDefault = value;
    uint32_t number = value->Low();
    if (IsEntryCountObject(index)) {
      facts.myMinimum = number;
    } else if (int64_t(number) >= int64_t(subNumber) - 1) {
      facts.myHasHighest = true;
      facts.myHighest = number;
    } else {
      document->AddMessage(value->myText, EDS_MSG_VALUE_TOO_SMALL,
                           PoolLocalisedText(document, "LOC_ERROR_EDS_SUB0_VALUE_TOO_SMALL"), EDS_SEVERITY_WARNING);
    }
  }
  facts.myAccess = ParseAccessType(sub0);
  return facts;
}

// One sub-object found by the search: processed, then compared with the array's first
// data type and, in a PDO mapping, with sub 0's access.
struct SubObjectSearch {
  EdsDocument* myDocument;
  uint32_t myIndex;
  EdsSection* myObject;
  EdsSectionHandler myCallback;
  const SubZeroFacts* mySubZero;
  bool myIsArray;
  bool myHasFirstType = false;
  uint32_t myFirstType = 0;
  bool myOk = true;
};

void ProcessSubObject(SubObjectSearch& search, EdsSection* sub, uint32_t subIndex) {
  EdsDocument* document = search.myDocument;
  uint32_t objectKey = MakeEdsObjectKey(search.myIndex, subIndex);
  bool checked;
  if (sub->myProcessed) {
    // CheckSection reports it with the name it looks for.
    char name[kSectionNameSize];
    checked = CheckSection(document, FormatSectionName(name, "%sSub%X", search.myObject->myName, subIndex),
                           search.myObject->myName, kEdsObjectKeyRules, search.myCallback, objectKey) != nullptr;
  } else {
    // What CheckSection does with the section its name finds.
    checked = ApplyKeyRules(sub, document, kEdsObjectKeyRules, search.myCallback, objectKey);
  }
  if (!checked) search.myOk = false;
  EdsKey* dataType = sub->PeekKey("DataType");
  if (search.myIsArray && dataType && dataType->IsNumber()) {
    if (!search.myHasFirstType) {
      search.myHasFirstType = true;
      search.myFirstType = dataType->Low();
    } else if (dataType->Low() != search.myFirstType) {
      document->AddMessage(dataType->myText, EDS_MSG_ALL_ARRAY_SUBOBJECTS_MUST_HAVE_SAME_DATATYPE,
                           document->AddHexText(search.myFirstType), EDS_SEVERITY_WARNING);
    }
  }
  const SubZeroFacts& sub0 = *search.mySubZero;
  if (!IsPdoMappingObject(search.myIndex) || !sub0.mySection) return;
  // A PDO mapping's entries can be written exactly when its sub 0 can (a missing access type
  // counts as not writable).
  if (IsWritableAccess(ParseAccessType(sub)) == IsWritableAccess(sub0.myAccess)) return;
  EdsKey* access = sub->PeekKey("AccessType");
  EdsKey* sub0Access = sub0.mySection->PeekKey("AccessType");
  document->AddMessageNarrow(access ? access->myText : sub->myName, EDS_MSG_SUBOBJECT_INCOMPATIBLE_ACCESS,
                             sub0Access ? sub0Access->myText : nullptr, EDS_SEVERITY_ERROR);
}

// Steps 4 to 6: the highest sub-index found against SubNumber, sub 0's default and its
// HighLimit.
void CheckHighestSubIndex(EdsDocument* document, uint32_t index, EdsSection* object, uint32_t subNumber,
                          const SubZeroFacts& sub0, uint32_t highestFound, uint32_t firstMissing) {
  if (int64_t(highestFound) != int64_t(subNumber) - 1) {
    if (!sub0.myHasHighest) {
      char name[kSectionNameSize];
      char16_t missing[kSectionNameSize];
      DYX_FormatWide(missing, kSectionNameSize, u"%hs",
                     FormatSectionName(name, "%sSub%X", object->myName, firstMissing) ? name : "");
      document->AddMessage(object->myName, EDS_MSG_SUBOBJECTS_NO_GAPS_ALLOWED_UNLESS_SUB0_SPECIFIED,
                           PoolLocalisedText(document, "LOC_ERROR_EDS_SUBOBJ_MISSING", missing), EDS_SEVERITY_ERROR);
    } else {
      document->AddMessage(sub0.myDefault->myText, EDS_MSG_SUB0_DOESNT_MATCH_LAST_SUBOBJECT_INDEX, nullptr,
                           EDS_SEVERITY_WARNING);
    }
  }
  if (sub0.myDefault && highestFound < sub0.myMinimum)
    document->AddMessage(sub0.myDefault->myText, EDS_MSG_SUB0_DOESNT_MATCH_LAST_SUBOBJECT_INDEX, nullptr,
                         EDS_SEVERITY_ERROR);
  if (index == 0x1004 || !sub0.mySection) return;
  EdsKey* highLimit = sub0.mySection->PeekKey("HighLimit");
  if (!highLimit || !highLimit->IsNumber() || highLimit->myValue == int64_t(highestFound)) return;
  if (!IsReadOnlyAccessType(sub0.myAccess))
    document->AddMessage(highLimit->myText, EDS_MSG_SUB0_DOESNT_MATCH_LAST_SUBOBJECT_INDEX, nullptr,
                         EDS_SEVERITY_WARNING);
  highLimit->myValue = highestFound;
  highLimit->myMultiplier = 0;
}

// Step 7: sub-objects above the highest one are redundant but still checked; sub 0xFF
// (the structure description) is checked without a message.
void ProcessRedundantSubObjects(SubObjectSearch& search, const EdsSubSections& subs, uint32_t highestFound) {
  if (subs.myCount == 0) return;
  for (uint32_t subIndex = highestFound + 1; subIndex <= 0xFD; ++subIndex) {
    EdsSection* sub = subs.At(subIndex);
    if (!sub) continue;
    search.myDocument->AddMessageNarrow(sub->myName, EDS_MSG_REDUNDANT_SUBOBJECT, sub->myName, EDS_SEVERITY_WARNING);
    ProcessSubObject(search, sub, subIndex);
  }
  if (EdsSection* sub = subs.At(0xFF)) ProcessSubObject(search, sub, 0xFF);
}

}  // namespace

bool CheckSubObjects(EdsKey* subNumber, EdsDocument* document, uint32_t index, EdsSection* object,
                     EdsSectionHandler callback) {
  // A SubNumber whose conversion failed has been reported; it counts no sub-objects.
  uint32_t count = subNumber->IsNumber() ? subNumber->Low() : 0;
  EdsKey* objectType = object->PeekKey("ObjectType");
  bool isArray = objectType && objectType->IsNumber() && objectType->myValue == EDS_OBJECT_ARRAY;
  SubZeroFacts sub0 = CheckSubZero(document, index, object, count, callback);
  SubObjectSearch search{document, index, object, callback, &sub0, isArray};

  // Search sub-indexes 1, 2, ... until SubNumber - 1 sub-objects are found.
  uint32_t limit = sub0.myHasHighest ? sub0.myHighest : 254;
  int64_t needed = int64_t(count) - 1;
  int64_t found = 0;
  uint32_t highestFound = 0, firstMissing = 0;
  char name[kSectionNameSize];
  // The sub-sections that exist, found once rather than looked up name by name.
  EdsSubSections subs;
  document->FindSubSections(object->myName, &subs);
  for (uint32_t subIndex = 1; found < needed; ++subIndex) {
    if (subIndex > limit) {
      if (!firstMissing) firstMissing = subIndex;
      const char* missing = FormatSectionName(name, "%sSub%X", object->myName, firstMissing);
      document->AddMessage(object->myName, EDS_MSG_REQUIRED_SECTION_MISSING,
                           document->AddFormattedText(u"[%hs]", missing ? missing : ""), EDS_SEVERITY_ERROR);
      return false;
    }
    EdsSection* sub = subs.At(subIndex);
    if (!sub) {
      if (!firstMissing) firstMissing = subIndex;
      continue;
    }
    ++found;
    highestFound = subIndex;
    ProcessSubObject(search, sub, subIndex);
  }
  if (!firstMissing) firstMissing = highestFound + 1;
  CheckHighestSubIndex(document, index, object, count, sub0, highestFound, firstMissing);
  ProcessRedundantSubObjects(search, subs, highestFound);
  return search.myOk;
}

// ---------------------------------------------------------------------------------------
// Limits and data types

namespace {

// A key's value as the file writes it: the text before a comment, without blanks at either
// end, at most 64 characters. HighLimit=0xFF of an INTEGER8 shows as 0xFF, not as -1.
const char16_t* WrittenText(EdsDocument* document, const EdsKey* key) {
  char16_t text[65];
  int32_t n = 0;
  for (const char* p = key->myText; p && *p && *p != ';' && n < 64; ++p) text[n++] = char16_t(uint8_t(*p));
  while (n > 0 && text[n - 1] <= u' ') --n;
  text[n] = 0;
  return document->AddText(text);
}

// A node-relative value against a plain one is compared at its worst: the lower one for the
// highest node id (127), the upper one for the lowest (1).
constexpr uint32_t kLowerSideNodeId = 127;
constexpr uint32_t kUpperSideNodeId = 1;

// The node id a side of the comparison was taken for, 0 when its own number was compared.
uint32_t AssumedNodeId(const EdsKey* side, const EdsKey* other, uint32_t valueType, bool lowerSide) {
  if (valueType == EDS_VALUE_FLOAT || side->myMultiplier == 0 || other->myMultiplier != 0) return 0;
  return lowerSide ? kLowerSideNodeId : kUpperSideNodeId;
}

// The integer value of a key for a node id (0: its own number).
uint64_t ValueForNode(const EdsKey* key, uint32_t nodeId) {
  return uint64_t(key->myValue) + uint64_t(int64_t(key->myMultiplier) * int64_t(nodeId));
}

// A real key's value as a double (a REAL32 is held in the key's low word).
double RealValue(const EdsKey* key, uint32_t width) {
  if (width == 32) {
    float single;
    uint32_t bits = key->Low();
    std::memcpy(&single, &bits, sizeof single);
    return single;
  }
  double value;
  std::memcpy(&value, &key->myValue, sizeof value);
  return value;
}

// True when lower > upper. A real that is no number (NaN) lies within no limits: it is
// out of order with whatever it is compared with.
bool IsAbove(const EdsKey* lower, const EdsKey* upper, uint32_t valueType, uint32_t width) {
  if (valueType == EDS_VALUE_FLOAT) return !(RealValue(lower, width) <= RealValue(upper, width));
  uint64_t a = ValueForNode(lower, AssumedNodeId(lower, upper, valueType, true));
  uint64_t b = ValueForNode(upper, AssumedNodeId(upper, lower, valueType, false));
  if (valueType == EDS_VALUE_SIGNED) return int64_t(a) > int64_t(b);
  return a > b;
}

// "Name=text" of a key, its value as the file writes it.
std::u16string KeyAsWritten(EdsDocument* document, const EdsKey* key) {
  std::u16string text = DYX_FromUtf8(key->myName ? key->myName : "");
  return text + u"=" + WrittenText(document, key);
}

// The sentence that says for which node id a node-relative value was compared, and what it
// came to: "$NODEID+0x180 was checked for node 127 (0x1FF)." Empty when none was assumed.
std::u16string NodeIdNote(EdsDocument* document, const EdsKey* key, uint32_t nodeId, uint32_t valueType) {
  if (nodeId == 0) return u"";
  char16_t node[8], value[32];
  DYX_FormatWide(node, 8, u"%u", nodeId);
  uint64_t taken = ValueForNode(key, nodeId);
  // In the base the file writes the number in.
  bool hex = key->myText && (std::strstr(key->myText, "0x") || std::strstr(key->myText, "0X"));
  if (hex)
    DYX_FormatWide(value, 32, u"0x%I64X", taken);
  else if (valueType == EDS_VALUE_SIGNED)
    DYX_FormatWide(value, 32, u"%I64d", int64_t(taken));
  else
    DYX_FormatWide(value, 32, u"%I64u", taken);
  const char16_t* args[] = {WrittenText(document, key), node, value};
  return std::u16string(u" ") + PoolLocalisedText(document, "LOC_ERROR_EDS_NODEID_VALUE_CHECKED_FOR_NODE", args, 3);
}

}  // namespace

bool IsNotANumber(const EdsKey* key, uint32_t valueType, uint32_t width) {
  return valueType == EDS_VALUE_FLOAT && std::isnan(RealValue(key, width));
}

bool ReadsAsNegativePattern(const EdsKey* key, uint32_t valueType) {
  if (valueType != EDS_VALUE_SIGNED || key->myValue >= 0) return false;
  for (const char* p = key->myText; p && *p && *p != ';'; ++p)
    if (*p == '-') return false;
  return true;
}

bool CheckLimits(EdsKey* upper, uint32_t valueType, uint32_t width, EdsKey* lower, uint32_t mode,
                 EdsDocument* document, uint32_t index, uint32_t subIndex) {
  if (!IsAbove(lower, upper, valueType, width)) return true;
  // The object by index and sub-index (a VAR object's value is its sub-index 0), so that an
  // engineer finds it; the limit as the file writes it.
  char16_t object[8], sub[8];
  DYX_FormatWide(object, 8, u"%04X", index & 0xFFFF);
  DYX_FormatWide(sub, 8, u"%02X", subIndex == kEdsObjectItself ? 0u : subIndex & 0xFF);
  // An upper value written as a signed bit pattern that reads below zero (HighLimit=0xFF of
  // an INTEGER8 reads -1) is what puts the two out of order: the finding is at its own line.
  bool atLower = mode == EDS_LIMIT_REPORT_LOWER && !ReadsAsNegativePattern(upper, valueType);
  EdsKey* blamed = atLower ? lower : upper;
  EdsKey* other = atLower ? upper : lower;
  std::u16string argument;
  if (ReadsAsNegativePattern(blamed, valueType)) {
    char16_t reading[32];
    DYX_FormatWide(reading, 32, u"%I64d", blamed->myValue);
    std::u16string name = KeyAsWritten(document, blamed), bound = KeyAsWritten(document, other);
    const char16_t* args[] = {name.c_str(), object, sub, reading, bound.c_str()};
    argument = PoolLocalisedText(
        document, atLower ? "LOC_ERROR_EDS_OBJECT_VALUE_READS_ABOVE" : "LOC_ERROR_EDS_OBJECT_VALUE_READS_BELOW", args, 5);
  } else {
    const char16_t* args[] = {object, sub, WrittenText(document, other)};
    argument = PoolLocalisedText(
        document, atLower ? "LOC_ERROR_EDS_OBJECT_HIGHLIMIT_IS" : "LOC_ERROR_EDS_OBJECT_LOWLIMIT_IS", args, 3);
  }
  argument += NodeIdNote(document, lower, AssumedNodeId(lower, upper, valueType, true), valueType);
  argument += NodeIdNote(document, upper, AssumedNodeId(upper, lower, valueType, false), valueType);
  document->AddMessage(blamed->myText, atLower ? EDS_MSG_VALUE_TOO_LARGE : EDS_MSG_VALUE_TOO_SMALL,
                       document->AddText(argument.c_str()), EDS_SEVERITY_ERROR);
  return false;
}

bool CheckDataType(EdsDocument* document, EdsKey* dataType, uint32_t expected) {
  uint32_t code = dataType->IsNumber() ? dataType->Low() : 0;
  if (code == expected) return true;
  uint32_t category = DataTypeCategory(expected);
  // Another integer for an integer (or real for real) still holds the value: a warning.
  bool error = category == 2 || category != DataTypeCategory(code);
  document->AddMessage(dataType->myText, EDS_MSG_WRONG_DATATYPE, document->AddHexText(expected),
                       error ? EDS_SEVERITY_ERROR : EDS_SEVERITY_WARNING);
  return !error;
}

// ---------------------------------------------------------------------------------------
// Compact object names and module objects

bool CheckExtensionSection(EdsSection* names, EdsDocument* document, uint32_t compactSubObj) {
  EdsKeyList items;
  if (!ReadNumberedList(document, "NrOfEntries", names, "%d", EDS_VALUE_STRING, &items, EDS_LIST_KEYS_FOLLOW))
    return false;
  // "1003Name": the object index is the hexadecimal number the name begins with.
  uint32_t index = uint32_t(std::strtoul(names->myName, nullptr, 16));
  for (EdsKey* item : items) {
    uint32_t subIndex = uint32_t(std::strtoul(item->myName, nullptr, 10));
    if (subIndex > compactSubObj) {
      ReportAboveMaximum(item, document, compactSubObj, EDS_SEVERITY_WARNING);
      continue;
    }
    if (!document->AddGeneratedValue(index, subIndex, item->myText, 0, &document->myGeneratedNames)) return false;
  }
  return true;
}

namespace {

// [M1FixedObjects] lists objects in sections [M1Fixed<index>], [M1SubExtends] in
// [M1SubExt<index>]: the list name loses its last `cut` characters and gains the index in
// lower-case hexadecimal.
bool CheckModuleList(EdsSection* list, EdsDocument* document, size_t cut, EdsSectionHandler handler,
                     uint32_t subIndex) {
  EdsKeyList items;
  if (!ReadNumberedList(document, "NrOfEntries", list, "%d", EDS_VALUE_UNSIGNED, &items, EDS_LIST_KEYS_NUMBERED))
    return false;
  size_t length = std::strlen(list->myName);
  if (length < cut) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  int stem = int(length - cut);
  char name[kSectionNameSize];
  for (EdsKey* item : items) {
    uint32_t index = item->Low();
    const char* sectionName = FormatSectionName(name, "%.*s%x", stem, list->myName, index);
    if (!sectionName) continue;
    CheckSection(document, sectionName, item->myName, kEdsObjectKeyRules, handler, MakeEdsObjectKey(index, subIndex));
  }
  return true;
}

}  // namespace

bool CheckModuleFixedObjects(EdsSection* list, EdsDocument* document, uint32_t /*argument*/) {
  return CheckModuleList(list, document, std::strlen("Objects"), CheckModuleObject, kEdsObjectItself);
}

bool CheckModuleSubExtends(EdsSection* list, EdsDocument* document, uint32_t /*argument*/) {
  return CheckModuleList(list, document, std::strlen("ends"), CheckModuleExtendedObject, 1);
}

const char* FormatSectionNameV(char (&name)[kSectionNameSize], const char* format, va_list args) {
  int length = DYX_VFormatCount(name, kSectionNameSize, format, args);
  if (length < 0 || length >= int(kSectionNameSize)) return nullptr;
  return name;
}

const char* FormatSectionName(char (&name)[kSectionNameSize], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* result = FormatSectionNameV(name, format, args);
  va_end(args);
  return result;
}

bool ReadObjectSectionName(const char* name, uint32_t* index) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    char c = DYX_ToLowerAscii(name[i]);
    uint32_t digit = c >= '0' && c <= '9' ? uint32_t(c - '0') : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10) : 16;
    if (digit == 16) return false;
    value = value * 16 + digit;
  }
  if (name[4] != 0) return false;
  *index = value;
  return true;
}

EdsSection* FindFormattedSection(EdsDocument* document, const char* format, ...) {
  char name[kSectionNameSize];
  va_list args;
  va_start(args, format);
  const char* sectionName = FormatSectionNameV(name, format, args);
  va_end(args);
  return sectionName ? document->PeekSection(sectionName) : nullptr;
}
