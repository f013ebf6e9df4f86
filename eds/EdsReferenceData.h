// EdsReferenceData: the data beside the program that the description code looks things up
// in: the CiA profile databases, the vendor names of CiA/Vendor_ID.csv, the object display
// data of ObjectData.txt, the CiA device profile names and the number locale.
#pragma once

#include <cstdint>
#include <locale.h>

#include "core/DYX_Csv.h"
#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

class CiaProfileDatabase;

// One row of the vendor table.
struct VendorIdEntry {
  uint32_t myVendorId = 0;
  const char* myName = nullptr;  // 8-bit, owned by the parsed vendor file
};

// One sub-index range of an object range in ObjectData.txt.
struct ObjectDataEntry {
  uint8_t myLowSubIndex = 0;
  uint8_t myHighSubIndex = 0;
  uint8_t myRequiredType = 0;        // the data type column began with '*': descriptions must use it
  uint32_t myDataType = 0;
  uint32_t myDisplayFormat = 3;      // ValueDisplayFormatType; 3 automatic
  DYX_StaticAsciiString<16> myDefaultValue;  // the first 15 characters of the column
};

// The rows of one index range, their sub-ranges ascending without overlap.
struct ObjectDataRange {
  uint16_t myLowIndex = 0;
  uint16_t myHighIndex = 0;
  DYX_GrowingArray<ObjectDataEntry, 16> myEntries;
};

// One "[n]" section of ObjectData.txt: index ranges ascending without overlap.
struct ObjectDataSection {
  DYX_GrowingArray<ObjectDataRange*, 64> myRanges;
  uint32_t myProfileNumber = 0;
  ~ObjectDataSection() { myRanges.DeleteAll(); }
};

// The reference data; the repository owns one and loads it when it loads. Loaded once,
// read only afterwards.
class EdsReferenceData {
 public:
  EdsReferenceData() = default;
  ~EdsReferenceData() { Clear(); }
  EdsReferenceData(const EdsReferenceData&) = delete;
  EdsReferenceData& operator=(const EdsReferenceData&) = delete;

  // The number locale, the profile databases, the vendor table and the object data. Missing
  // or damaged files leave their part empty; the data stays usable.
  void LoadReferenceData();
  // CiA/v301.codb, v301mpdo.codb and v302.codb as the base, then one database per file
  // CiA/v<p>.codb with p in 400..499. False (and no databases) when a base file fails.
  bool LoadProfileDatabases();
  // CiA/Vendor_ID.csv: ';'-separated, the vendor id in hexadecimal digits, then the name.
  bool LoadVendorTable();
  // ObjectData.txt. False when it cannot be opened or reading stopped at a damaged line
  // (what was read before stays).
  bool LoadObjectData();
  // Frees everything.
  void Clear();

  // That profile's database, else the base database; null (RIV_LOC_ERR_NOT_FOUND recorded)
  // when there are none.
  const CiaProfileDatabase* GetProfileDatabase(uint32_t profile) const;
  // The vendor's row, or null (nothing recorded).
  const VendorIdEntry* FindVendor(uint32_t vendorId) const;
  // The display data of an object or sub-index within a profile, falling back on the first
  // section; null with RIV_LOC_ERR_NOT_FOUND recorded (not logged).
  const ObjectDataEntry* FindObjectData(uint32_t index, uint32_t subIndex, uint32_t profile) const;
  // The same lookup without touching the last error (for formatting, which must not).
  const ObjectDataEntry* LookUpObjectData(uint32_t index, uint32_t subIndex, uint32_t profile) const;

  DYX_GrowingArray<CiaProfileDatabase*, 16> myProfileDatabases;     // base first, then 400..499 (owned)
  DYX_GrowingArray<ObjectDataSection*, 8> myObjectDataSections;     // ascending by profile (owned)
  DYX_GrowingArray<VendorIdEntry, 256> myVendors;                   // ascending by id
  locale_t myNumberLocale = locale_t(0);                            // reads and writes a decimal point
  DYX_CsvFile myVendorCsv;                                          // the vendor names live here

 private:
  bool AddObjectDataRow(char* line, ObjectDataSection* section);
  const ObjectDataEntry* SearchSection(const ObjectDataSection* section, uint32_t index, uint32_t subIndex) const;
};

// The reference data that lookups without an owner at hand use (the value text's automatic
// display format): the repository's, set when the repository is created and cleared when
// it is freed. Null when there is none.
extern EdsReferenceData* gEdsReferenceData;

// The localised name of a CiA device profile ("LOC_CIA_PROFILE_<n>"), or null for a number
// without a name.
const char16_t* GetCiaProfileName(uint32_t profile);
// The localisation key of a profile's name, or null for a number without one.
const char* GetCiaProfileNameKey(uint32_t profile);

// A number or range "lo..hi" (one or more dots), hexadecimal below 0x10000 or decimal below
// 256; an empty text is 0..0 in decimal and refused in hexadecimal. Refusal reports
// RIV_LOC_ERR_ILLEGAL.
bool ParseNumberRange(const char* text, bool decimal, uint32_t* low, uint32_t* high);
