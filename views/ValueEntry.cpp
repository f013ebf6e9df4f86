// ValueEntry: the check of a typed value against its object and the lines of a refusal.
#include "views/ValueEntry.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "core/DYX_TypedNumber.h"
#include "eds/ValueText.h"

namespace {

// Bounds only the stack buffer in RefusalLogLine; the refusal lines themselves come from
// DYX_TextLine as strings.
constexpr int kLineCapacity = 512;

// Holds both numbers as text inside the object itself. The line builders pass pointers to these
// arrays, so an ObjectText must be a local that outlives the DYX_TextLine call.
struct ObjectText {
  char16_t myIndex[8];
  char16_t mySubIndex[8];
  ObjectText(uint32_t index, uint32_t subIndex) {
    DYX_FormatWide(myIndex, 8, u"%04X", index & 0xFFFF);
    // The mask keeps the text at two digits, but it also turns kValueEntryNoSubIndex into "FF".
    // ObjectLine therefore chooses its key by the unmasked number, never by this text.
    DYX_FormatWide(mySubIndex, 8, u"%02X", subIndex & 0xFF);
  }
};

// A refusal's line about an object: the key's text with the args, the object's index and its
// sub-index; for kValueEntryNoSubIndex the whole-object key's with the index alone (a row
// that stands for several sub-indices names none: "object 1016h", never "sub-index FFh").
template <typename... Texts>
std::u16string ObjectLine(const char* key, const char* wholeObjectKey, uint32_t index, uint32_t subIndex,
                          Texts... args) {
  ObjectText object(index, subIndex);
  // The caller's args come first and the object's numbers last, so both texts of a key pair must
  // take them in this order: for an out-of-range value text, low, high, index and then, only in
  // the longer one, sub-index.
  if (subIndex == kValueEntryNoSubIndex) return DYX_TextLine(wholeObjectKey, {args..., object.myIndex});
  return DYX_TextLine(key, {args..., object.myIndex, object.mySubIndex});
}

// A limit in the text the object page shows it in: decimal, signed types with their sign.
std::u16string LimitText(const uint8_t* limit, uint32_t dataType, uint32_t index, uint32_t subIndex) {
  // A limit can still be missing after the data type's own was looked up; the line then shows an
  // empty text in its place.
  if (!limit) return u"";
  char16_t text[kValueTextCapacity];
  const char16_t* shown = FormatValueText(limit, dataType, VALUE_DISPLAY_DECIMAL, DataTypeBitSize(dataType), index,
                                          subIndex, text, REAL_TEXT_EXACT);
  // Building a std::u16string from a null pointer is undefined, so a limit that could not be
  // formatted becomes an empty text.
  return shown ? shown : u"";
}

// "The value 1e-50 would be stored as 0 in object ...: a REAL32 holds no number nearer 0 than
// 1e-45; ...": the smallest number of the type other than 0 is the bit pattern 1.
std::u16string BecomesZeroLine(const char16_t* text, uint32_t dataType, uint32_t index, uint32_t subIndex) {
  ObjectText object(index, subIndex);
  // The lowest byte comes first, so {1} is the bit pattern 1; for a REAL32 that is 2^-149, about
  // 1.4e-45. Eight bytes cover a REAL64 too.
  const uint8_t smallest[8] = {1};
  std::u16string nearest = LimitText(smallest, dataType, index, subIndex);
  return DYX_TextLine("LOC_VALUE_ERROR_BECOMES_ZERO",
                      {text, object.myIndex, object.mySubIndex, GetDataTypeName(dataType), nearest.c_str()});
}

}  // namespace

std::u16string EmptyValueLine(uint32_t index, uint32_t subIndex) {
  return ObjectLine("LOC_VALUE_ERROR_EMPTY", "LOC_VALUE_ERROR_EMPTY_OBJECT", index, subIndex);
}

std::u16string OutOfRangeValueLine(const char16_t* text, const char16_t* low, const char16_t* high, uint32_t index,
                                   uint32_t subIndex) {
  return ObjectLine("LOC_VALUE_ERROR_OUT_OF_RANGE", "LOC_VALUE_ERROR_OUT_OF_RANGE_OBJECT", index, subIndex,
                    text ? text : u"", low, high);
}

std::u16string OutOfRangeValueLine(const char16_t* text, uint32_t low, uint32_t high, bool hexadecimal,
                                   uint32_t index, uint32_t subIndex) {
  // The longest texts, "4294967295" and "0xFFFFFFFF", take 10 characters and the terminator.
  char16_t lowText[16];
  char16_t highText[16];
  DYX_FormatWide(lowText, 16, hexadecimal ? u"0x%X" : u"%u", low);
  DYX_FormatWide(highText, 16, hexadecimal ? u"0x%X" : u"%u", high);
  return OutOfRangeValueLine(text, lowText, highText, index, subIndex);
}

std::u16string InvalidValueLine(const char16_t* text, uint32_t index, uint32_t subIndex) {
  return ObjectLine("LOC_VALUE_ERROR_INVALID", "LOC_VALUE_ERROR_INVALID_OBJECT", index, subIndex, text ? text : u"");
}

std::u16string LeadingZeroValueLine(const char16_t* text, uint32_t index, uint32_t subIndex) {
  DYX_NumberSpellings write(text);
  return ObjectLine("LOC_VALUE_ERROR_LEADING_ZERO", "LOC_VALUE_ERROR_LEADING_ZERO_OBJECT", index, subIndex,
                    text ? text : u"", static_cast<const char16_t*>(write.myDecimal),
                    static_cast<const char16_t*>(write.myHexadecimal));
}

// Writes *value only on success, so a refused text leaves the caller's number as it was.
bool CheckEnteredNumber(const char16_t* text, uint32_t low, uint32_t high, bool hexadecimal, uint32_t index,
                        uint32_t subIndex, uint32_t* value, std::u16string* why) {
  why->clear();
  if (IsBlankText(text)) {
    *why = EmptyValueLine(index, subIndex);
    return false;
  }
  // The one reading of typed numbers, as wide as it goes: "-1", "4294967296" and
  // "0xFFFFFFFFF" are numbers outside the limits; "abc" and "0x" are none, and "014" is
  // refused for its leading 0.
  uint8_t bytes[8] = {};
  uint32_t bits = 64;
  TypedValueFault fault = TYPED_VALUE_OK;
  bool read = false;
  {
    DYX_QuietScope quiet;
    read = ParseEnteredValueText(DATATYPE_UNSIGNED64, text, bytes, &bits, &fault);
  }
  uint64_t number = DYX_ReadLe64(bytes);
  // The comparison runs in 64 bits: 4294967296 stays above every high here, where a cast made
  // first would turn it into 0 and could let it pass. Once number <= high holds, the cast below
  // loses nothing. A number that was read but fails here gets the same out-of-range line as one
  // the parser itself found too small or too large.
  if (read && number >= low && number <= high) {
    *value = uint32_t(number);
    return true;
  }
  *why = fault == TYPED_VALUE_LEADING_ZERO ? LeadingZeroValueLine(text, index, subIndex)
         : read || fault == TYPED_VALUE_TOO_SMALL || fault == TYPED_VALUE_TOO_LARGE
             ? OutOfRangeValueLine(text, low, high, hexadecimal, index, subIndex)
             : InvalidValueLine(text, index, subIndex);
  return false;
}

std::u16string ValueFieldName(uint32_t index, uint32_t subIndex) {
  ObjectText object(index, subIndex);
  return DYX_TextLine("LOC_VALUE_FIELD", {object.myIndex, object.mySubIndex});
}

std::u16string DecimalText(uint64_t value) {
  // The largest 64-bit number, 18446744073709551615, has 20 digits, so 24 units hold it with the
  // terminator.
  char16_t text[24];
  DYX_FormatWide(text, 24, u"%I64u", value);
  return text;
}

std::u16string RefusalLogLine(const std::u16string& why) {
  char16_t line[kLineCapacity];
  DYX_FormatWide(line, kLineCapacity, u"%ls: %ls", DYX_GetText("LOC_ERROR"), why.c_str());
  return line;
}

// Works in stages: the empty test, the parse, then the limits, with fault carrying the reason to
// the switch that picks the line. An empty text leaves *bytes and *bits untouched, but later
// refusals have already overwritten them, so use both only after true.
bool CheckEnteredValue(uint32_t dataType, const char16_t* text, const uint8_t* low, const uint8_t* high,
                       uint32_t index, uint32_t subIndex, uint32_t maxBits, std::vector<uint8_t>* bytes,
                       uint32_t* bits, std::u16string* why) {
  why->clear();
  if (IsEmptyEnteredValue(dataType, text)) {
    // This return comes before the parser runs, so the error that callers may expect after false
    // has to be recorded here.
    DYX_RecordError(VALUE_ERR_INVALID_DATA_LENGTH);
    *why = EmptyValueLine(index, subIndex);
    return false;
  }
  // Replaces missing limits before the check, so that a refusal names the same limits the value
  // was measured against.
  if (!low) low = GetDataTypeMinimum(dataType);
  if (!high) high = GetDataTypeMaximum(dataType);
  // Rounds up to whole bytes, so 12 bits get 2, and must come before the parse, which writes
  // through data(). *bits goes in as the room available and comes back as the size of the value.
  bytes->assign((maxBits + 7) / 8, 0);
  *bits = maxBits;
  TypedValueFault fault = TYPED_VALUE_OK;
  bool fits = ParseEnteredValueText(dataType, text, bytes->data(), bits, &fault);
  if (fits) {
    // Cuts the buffer to the value's own size: with maxBits 64 and a 16-bit value, 8 bytes shrink
    // to 2.
    bytes->resize((*bits + 7) / 8);
    fits = CheckValueLimits(kTypeBitLength, bytes->data(), dataType, *bits, low, high);
    // The parse succeeded, so fault does not yet name a reason; without this the switch would fall
    // to the invalid-text line. The last error is read at once, before another call can replace
    // it.
    if (!fits) fault = DYX_GetLastError() == VALUE_ERR_VALUE_TOO_SMALL ? TYPED_VALUE_TOO_SMALL : TYPED_VALUE_TOO_LARGE;
  }
  if (fits) return true;
  ObjectText object(index, subIndex);
  // Stands in for a null text in the cases that call DYX_TextLine directly; the shared line
  // functions for empty, out-of-range, invalid and leading-zero texts need no such help.
  const char16_t* shown = text ? text : u"";
  switch (fault) {
    case TYPED_VALUE_EMPTY:
      *why = EmptyValueLine(index, subIndex);
      break;
    // One line serves both faults because it shows the low and the high limit together.
    case TYPED_VALUE_TOO_SMALL:
    case TYPED_VALUE_TOO_LARGE:
      // The object's limits, which lie within the data type's range.
      *why = OutOfRangeValueLine(text, LimitText(low, dataType, index, subIndex).c_str(),
                                 LimitText(high, dataType, index, subIndex).c_str(), index, subIndex);
      break;
    case TYPED_VALUE_BECOMES_ZERO:
      *why = BecomesZeroLine(text, dataType, index, subIndex);
      break;
    case TYPED_VALUE_DAYS:
      *why = DYX_TextLine("LOC_VALUE_ERROR_TIME_DAYS", {shown, object.myIndex, object.mySubIndex});
      break;
    // The string from DecimalText is a temporary that lives to the end of the full statement, so
    // its c_str() stays valid while the line is built.
    case TYPED_VALUE_MILLISECONDS:
      *why = DYX_TextLine("LOC_VALUE_ERROR_TIME_MILLISECONDS",
                          {shown, DecimalText(TypedTimeMillisecondsLimit(dataType)).c_str(), object.myIndex,
                           object.mySubIndex});
      break;
    case TYPED_VALUE_TIME_PATTERN:
      *why = DYX_TextLine("LOC_VALUE_ERROR_TIME_PATTERN", {shown, object.myIndex, object.mySubIndex});
      break;
    case TYPED_VALUE_NOT_BINARY:
      *why = DYX_TextLine("LOC_VALUE_ERROR_NOT_BINARY", {shown, object.myIndex, object.mySubIndex});
      break;
    case TYPED_VALUE_LEADING_ZERO:
      *why = LeadingZeroValueLine(text, index, subIndex);
      break;
    // Also catches a parse that failed without giving a fault, so a refusal always leaves a line
    // in *why.
    default:
      *why = InvalidValueLine(text, index, subIndex);
      break;
  }
  return false;
}
