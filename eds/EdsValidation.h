// EdsValidation: the section and key rules of an EDS (which sections and keys an EDS of
// version 3.x or 4.0 must, may or must not have), the device-level section handlers, the
// identity and profile checks, and ValidateEds, the driver that tokenizing ends with.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "eds/EdsDocument.h"

class EdsReferenceData;

// Presence rule of a key: the low four bits of EdsKeyRule::myFlags.
enum EdsKeyRuleFlagType : uint32_t {
  EDS_KEY_REQUIRED_WARNING = 0,  // a missing key is a warning
  EDS_KEY_REQUIRED_ERROR = 1,    // a missing key is an error
  EDS_KEY_OPTIONAL = 2,
  EDS_KEY_OBSOLETE = 4,          // a present key is a warning
  EDS_KEY_FUTURE = 8,            // only in a newer EDS version: a present key is a warning
  EDS_KEY_PRESENCE_MASK = 0x0F,
  EDS_KEY_NON_EMPTY = 0x10,      // with EDS_KEY_REQUIRED_ERROR (0x11 exactly): an empty value is an error
};

// One key a section may hold. A table ends with a row whose name is null.
struct EdsKeyRule {
  const char* myName;
  EdsValueType myValueType;
  uint32_t myLimit;   // maximum of a number, maximum length of a text; 0 = no explicit limit
  uint32_t myFlags;   // EdsKeyRuleFlagType
  uint32_t myNameHash = EdsHashName(myName);  // worked out once, with the table
};

// Runs after a section's key rules with the section, the document and the caller's argument
// (an object section's handler gets the object key: index in the low 16 bits, sub-index in
// the high 16 bits, 0xFFFF for the object itself). False fails the section.
using EdsSectionHandler = bool (*)(EdsSection* section, EdsDocument* document, uint32_t argument);

// Flags of a section rule.
enum EdsSectionRuleFlagType : uint32_t {
  EDS_SECTION_OPTIONAL = 2,
  EDS_SECTION_OBSOLETE = 4,
};

// One section an EDS may hold, with its key rules and handler.
struct EdsSectionRule {
  const char* myName;
  const EdsKeyRule* myKeyRules;   // or null
  EdsSectionHandler myHandler;    // or null
  uint32_t myFlags;               // EdsSectionRuleFlagType
};

// The section rules of an EDS version (3 or 4), in the order they are applied; the table
// ends with a null name.
const EdsSectionRule* EdsSectionRules(uint32_t edsVersion);
// Key rules shared with the object checks.
extern const EdsKeyRule kEdsNrOfEntriesRules[];      // [SupportedModules], module lists, compact name sections
extern const EdsKeyRule kEdsObjectListRules[];       // [MandatoryObjects], [OptionalObjects], [ManufacturerObjects]
extern const EdsKeyRule kEdsCommentsRules[];         // [Comments], [M<n>Comments]
extern const EdsKeyRule kEdsModuleInfoRules[];       // [M<n>ModuleInfo]

// The list of keys ReadNumberedList collects.
using EdsKeyList = DYX_GrowingArray<EdsKey*, 16>;
// Naming modes of ReadNumberedList.
enum EdsListNamingType : uint32_t {
  EDS_LIST_KEYS_FOLLOW = 0,    // the keys behind the count key whose names follow the format
  EDS_LIST_KEYS_NUMBERED = 1,  // the keys named by the format with 1, 2, ... count
};

// Checks the whole document; called by the tokenizer (pass it as the EdsValidateFunction).
// False only when [FileInfo] or [DeviceInfo] is missing, the identity check fails or the
// PDO checks fail; every other finding is a message.
bool ValidateEds(EdsDocument* document);

// Marks the section processed, converts and checks the keys the rules name, reports
// missing, obsolete and newer-version keys, then runs the handler. A section already
// processed fails with RIV_LOC_ERR_INTERNAL.
bool ApplyKeyRules(EdsSection* section, EdsDocument* document, const EdsKeyRule* rules, EdsSectionHandler handler,
                   uint32_t argument);
// The first key of rule number `rule` of rules in the section: remembered when these rules
// were applied to it, else looked up. Null when it has none.
EdsKey* FindRuleKey(EdsSection* section, const EdsKeyRule* rules, uint32_t rule);
// Looks the section up and applies the rules. A missing section adds message 37, a section
// already processed message 55 (both errors, at place, argument "[name]"); both give null,
// as does a failed ApplyKeyRules.
EdsSection* CheckSection(EdsDocument* document, const char* name, const char* place, const EdsKeyRule* rules,
                         EdsSectionHandler handler, uint32_t argument);
// Reads a counted list (count key "Lines", items "Line%d"; or "SupportedObjects" and "%d")
// into items, converting each item to itemType. At most 65535 items.
bool ReadNumberedList(EdsDocument* document, const char* countKeyName, EdsSection* section, const char* itemFormat,
                      EdsValueType itemType, EdsKeyList* items, uint32_t namingMode);

// Section handlers (run after the key rules).
bool CheckDeviceInfo(EdsSection* section, EdsDocument* document, uint32_t argument);
bool CheckComments(EdsSection* section, EdsDocument* document, uint32_t argument);
bool CheckStandardDataTypes(EdsSection* section, EdsDocument* document, uint32_t argument);
bool CheckDummyUsage(EdsSection* section, EdsDocument* document, uint32_t argument);
bool CheckSupportedModules(EdsSection* section, EdsDocument* document, uint32_t argument);

// Fills the document's identity from [DeviceInfo], [FileInfo] and object 0x1018, and checks
// the vendor name, the device profile of 0x1000 and the file name.
bool CheckIdentity(EdsDocument* document);

// The low 32 bits of the numeric DefaultValue of object "%04X" (subIndex -1) or of
// "%04Xsub%X". False when the section is missing or unprocessed or the default is empty or
// missing; a default of another type reports RIV_LOC_ERR_ILLEGAL.
bool GetDefaultValue(int32_t subIndex, uint32_t index, EdsDocument* document, uint32_t* value);
// Return values of GetDefaultValueText.
enum EdsDefaultTextType : uint32_t {
  EDS_DEFAULT_TEXT_NO_SECTION = 0,
  EDS_DEFAULT_TEXT_NONE = 2,     // unprocessed, or no non-empty DefaultValue
  EDS_DEFAULT_TEXT_FOUND = 3,
};
// Copies the DefaultValue text of the named section (at most 63 characters) into text.
uint32_t GetDefaultValueText(char (&text)[64], EdsDocument* document, const char* sectionName);


// The localised text of a key with up to three parameters (%1..%3), pooled in the document
// as a message argument. Without a language table (or the key) the key itself is pooled,
// followed by the parameters, so the finding still says what it is about.
const char16_t* AddLocalizedText(EdsDocument* document, const char* key, const char16_t* parameter1 = nullptr,
                                 const char16_t* parameter2 = nullptr, const char16_t* parameter3 = nullptr);

// The reference data the validation looks things up in (vendor names, profile names and
// databases, object data): gEdsReferenceData, set at start-up or by a test. Null leaves
// those checks without data.
EdsReferenceData* EdsValidationReferenceData();
