// NumberText: unsigned 32-bit numbers through the one reading of typed values.
#include "views/NumberText.h"

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "core/DYX_TypedNumber.h"
#include "eds/DataTypeInfo.h"
#include "eds/ValueText.h"

bool ParseNumberText(const char16_t* text, uint32_t* value) {
  uint8_t bytes[4] = {};
  uint32_t bits = 32;
  DYX_QuietScope quiet;
  if (!ParseEnteredValueText(DATATYPE_UNSIGNED32, text, bytes, &bits)) return false;
  *value = DYX_ReadLe32(bytes);
  return true;
}

bool IsNumberForm(const char16_t* text) {
  DYX_TypedNumber number;
  return DYX_ReadTypedNumber(text, &number);
}

bool HasLeadingZero(const char16_t* text) {
  DYX_TypedNumber number;
  return !DYX_ReadTypedNumber(text, &number) && number.myLeadingZero;
}
