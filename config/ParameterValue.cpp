// ParameterValue helpers and ParameterNameOverride: creating, sizing and freeing the records
// of a node's stored values and object names.
#include "config/ParameterValue.h"

#include <cstring>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

bool SetParameterValueBitLength(ParameterValue* value, uint32_t bitLength) {
  uint32_t bytes = ParameterByteCount(bitLength);
  if (bytes == ParameterByteCount(value->myBitLength) && (value->myData || bytes == 0)) {
    value->myBitLength = bitLength;
    return true;
  }
  uint8_t* data = nullptr;
  if (bytes) {
    data = static_cast<uint8_t*>(DYX_Alloc(bytes));
    if (!data) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
  }
  DYX_Free(value->myData);
  value->myData = data;
  value->myBitLength = bitLength;
  return true;
}

ParameterValue* CreateParameterValue(uint32_t key, const uint8_t* data, uint32_t bitLength) {
  ParameterValue* value = new (std::nothrow) ParameterValue;
  if (!value) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  value->myKey = key;
  if (!SetParameterValueBitLength(value, bitLength)) {
    delete value;
    return nullptr;
  }
  uint32_t bytes = ParameterByteCount(bitLength);
  if (bytes) {
    if (data)
      std::memcpy(value->myData, data, bytes);
    else
      std::memset(value->myData, 0, bytes);
  }
  return value;
}

void DeleteParameterValue(ParameterValue* value) { delete value; }

ParameterNameOverride* CreateParameterNameOverride(uint32_t key, const char16_t* name) {
  ParameterNameOverride* entry = new (std::nothrow) ParameterNameOverride;
  if (!entry) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  entry->myObject.myId = key;
  if (!entry->myName.Assign(name)) {
    delete entry;
    return nullptr;
  }
  return entry;
}
