// Every place where a user types a value that reaches a node: the object dictionary tab (what
// it stores and what the concise DCF exports), the object access view (its value edit and its
// Write), the device parameter page, its PDO section, the link list's COB-ID cells, the
// options view and the diagram's node-id edit. A number is taken as the number typed: at its
// limits it is stored or written, one past them and far past them nothing changes and nothing
// is sent; an emptied field, or a text that holds no number ("0x", "-", "."), keeps the old
// value and says why, and the device page and the diagram show the kept value again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "app/RIV_Dialog.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConciseDcf.h"
#include "config/PdoLinkList.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/ValueText.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Window.h"
#include "tests/config/ConciseDcfBytes.h"
#include "tests/config/GeneratorNetwork.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/KeySequence.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/DevicePageFixture.h"
#include "tests/views/LinkNetwork.h"
#include "tests/views_online/OnlineViewsFixture.h"
#include "views/ConnectionTab.h"
#include "views/DeviceParameterPage.h"
#include "views/NetworkWindow.h"
#include "views/ObjectAccessValue.h"
#include "views/OptionsView.h"
#include "views/PdoLinkList.h"

namespace {

// The entry paths.
enum EntryPath {
  kObjectDictionaryTab,  // the main view's panel: the project's stored value
  kObjectAccessEdit,     // the object access view's value edit: its value cache
  kObjectAccessWrite,    // the object access view's Write: the bytes sent to the node
  kObjectAccessTypedWrite,  // the value edit, then a click on Write: the bytes sent for the value shown
  kGenericAccess,        // the same through the generic access, with the case's data type chosen
  kDevicePage,           // a numeric row of the device parameter page
  kPdoSection,           // a number row of the page's PDO section
  kLinkList,             // a number cell of the link list's first row (myIndex: its column)
  kOptions,              // a number row of the options view
  kDiagramNodeId,        // the diagram's in-place edit of node 5's id
  kDiagramName,          // the diagram's in-place edit of node 5's name (myIndex 1) or the group's (2)
};
const char* const kPathNames[] = {"object dictionary tab", "object access edit", "object access write",
                                  "object access typed write", "generic access",
                                  "device page",           "PDO section",        "link list cell",
                                  "options",               "diagram node id",    "diagram name"};

// What a path holds before each case (refused cases leave it so).
constexpr const char* kUnchanged = "unchanged";

// The integer types at their limits, as typed and as the value shows afterwards.
struct TypeLimits {
  uint32_t myType;
  const char16_t* myLow;
  const char16_t* myHigh;
  const char16_t* myBelow;  // one past the low limit
  const char16_t* myAbove;  // one past the high limit
};
const TypeLimits kIntegerTypes[] = {
    {DATATYPE_BOOLEAN, u"0", u"1", u"-1", u"2"},
    {DATATYPE_INTEGER8, u"-128", u"127", u"-129", u"128"},
    {DATATYPE_INTEGER16, u"-32768", u"32767", u"-32769", u"32768"},
    {DATATYPE_INTEGER24, u"-8388608", u"8388607", u"-8388609", u"8388608"},
    {DATATYPE_INTEGER32, u"-2147483648", u"2147483647", u"-2147483649", u"2147483648"},
    {DATATYPE_INTEGER40, u"-549755813888", u"549755813887", u"-549755813889", u"549755813888"},
    {DATATYPE_INTEGER48, u"-140737488355328", u"140737488355327", u"-140737488355329", u"140737488355328"},
    {DATATYPE_INTEGER56, u"-36028797018963968", u"36028797018963967", u"-36028797018963969",
     u"36028797018963968"},
    {DATATYPE_INTEGER64, u"-9223372036854775808", u"9223372036854775807", u"-9223372036854775809",
     u"9223372036854775808"},
    {DATATYPE_UNSIGNED8, u"0", u"255", u"-1", u"256"},
    {DATATYPE_UNSIGNED16, u"0", u"65535", u"-1", u"65536"},
    {DATATYPE_UNSIGNED24, u"0", u"16777215", u"-1", u"16777216"},
    {DATATYPE_UNSIGNED32, u"0", u"4294967295", u"-1", u"4294967296"},
    {DATATYPE_UNSIGNED40, u"0", u"1099511627775", u"-1", u"1099511627776"},
    {DATATYPE_UNSIGNED48, u"0", u"281474976710655", u"-1", u"281474976710656"},
    {DATATYPE_UNSIGNED56, u"0", u"72057594037927935", u"-1", u"72057594037927936"},
    {DATATYPE_UNSIGNED64, u"0", u"18446744073709551615", u"-1", u"18446744073709551616"},
};
constexpr const char16_t* kFarAbove = u"99999999999999999999999";
constexpr const char16_t* kFarBelow = u"-99999999999999999999999";

// One typed text on one path: the value the path holds afterwards (decimal, as the object
// page shows it) or kUnchanged, and what the program must say (empty: nothing asked).
struct Case {
  EntryPath myPath;
  uint32_t myIndex;
  uint32_t mySubIndex;
  uint32_t myType;
  std::u16string myText;
  std::string myAfter;
  std::string myTold;
  std::string myAfterEmptied = {};  // typed into the emptied field, when it differs from myAfter
};

std::string Narrow(const std::u16string& text) { return DYX_ToUtf8(text.c_str()); }
bool IsReal(uint32_t type) { return type == DATATYPE_REAL32 || type == DATATYPE_REAL64; }

// Reals typed with nine significant digits and more: the value kept is the nearest one of
// the type, shown in the shortest text that reads back as it (REAL32 123456789 is 123456792),
// never in the six digits of "%g" (1.23457e+08, which Write sent as 123457000).
const std::tuple<uint32_t, uint32_t, const char16_t*, const char*> kTypedReals[] = {
    {0x3008, DATATYPE_REAL32, u"123456789", "123456792"},
    {0x3008, DATATYPE_REAL32, u"1.23456789", "1.2345679"},
    {0x3008, DATATYPE_REAL32, u"16777217", "16777216"},
    {0x3008, DATATYPE_REAL32, u"-0.000123456789", "-0.00012345679"},
    {0x3011, DATATYPE_REAL64, u"1.2345678901234567", "1.2345678901234567"},
    {0x3011, DATATYPE_REAL64, u"0.1", "0.1"},
    {0x3011, DATATYPE_REAL64, u"123456789.123456789", "123456789.12345679"},
};

// Reals, bit patterns wider than their type, numbers no type holds, and the 64-bit types one
// past their limits, on one object path.
void AddRealAndWideCases(EntryPath path, std::vector<Case>* cases) {
  for (auto [index, type, text, after] : kTypedReals) cases->push_back({path, index, 0, type, text, after, ""});
  for (auto [index, type, text, told] :
       std::initializer_list<std::tuple<uint32_t, uint32_t, const char16_t*, const char*>>{
           // A real's bit pattern wider than its type is no value of it: its low bits are another.
           {0x3008, DATATYPE_REAL32, u"0x123456789", "The text 0x123456789 is no value of object 3008h"},
           {0x3011, DATATYPE_REAL64, u"0x10000000000000000", "The text 0x10000000000000000 is no value of object 3011h"},
           // A number other than 0 that the type would hold as 0.
           {0x3008, DATATYPE_REAL32, u"1e-50",
            "The value 1e-50 would be stored as 0 in object 3008h sub-index 00h: a REAL32 holds no number nearer 0 "
            "than 1e-45"},
           {0x3011, DATATYPE_REAL64, u"-1e-400", "than 5e-324"},
           // Beyond the largest finite number of the type.
           {0x3008, DATATYPE_REAL32, u"3.5e38", "The value 3.5e38 lies outside -3.4028235e+38..3.4028235e+38"},
           {0x3011, DATATYPE_REAL64, u"-1.8e308",
            "The value -1.8e308 lies outside -1.7976931348623157e+308..1.7976931348623157e+308"},
           // The bit patterns of NaN and infinity lie within no limits.
           {0x3103, DATATYPE_REAL32, u"0x7FC00000", "The text 0x7FC00000 is no value of object 3103h"},
           {0x3103, DATATYPE_REAL32, u"0x7F800000", "The value 0x7F800000 lies outside -10..10"},
           {0x3008, DATATYPE_REAL32, u"0xFF800000", "The value 0xFF800000 lies outside -3.4028235e+38..3.4028235e+38"},
           // A minus makes a number in any base: -1, below every unsigned type.
           {0x301B, DATATYPE_UNSIGNED64, u"-01", "The value -01 lies outside 0..18446744073709551615"},
           {0x301B, DATATYPE_UNSIGNED64, u"-0x1", "The value -0x1 lies outside 0..18446744073709551615"},
           {0x3015, DATATYPE_INTEGER64, u"-0x8000000000000001",
            "The value -0x8000000000000001 lies outside -9223372036854775808..9223372036854775807"},
           // An integer's bit pattern wider than its type.
           {0x3007, DATATYPE_UNSIGNED32, u"0x100000000", "The text 0x100000000 is no value of object 3007h"},
           // The 64-bit types one past their limits.
           {0x301B, DATATYPE_UNSIGNED64, u"-1", "The value -1 lies outside 0..18446744073709551615"},
           {0x301B, DATATYPE_UNSIGNED64, u"18446744073709551616", "lies outside 0..18446744073709551615"},
           {0x3015, DATATYPE_INTEGER64, u"9223372036854775808",
            "lies outside -9223372036854775808..9223372036854775807"},
           {0x3015, DATATYPE_INTEGER64, u"-9223372036854775809",
            "lies outside -9223372036854775808..9223372036854775807"},
           // NaN and infinity written as words: no value, or beyond every finite one.
           {0x3008, DATATYPE_REAL32, u"NaN", "The text NaN is no value of object 3008h"},
           {0x3103, DATATYPE_REAL32, u"inf", "The value inf lies outside -10..10"},
           {0x3011, DATATYPE_REAL64, u"-inf",
            "The value -inf lies outside -1.7976931348623157e+308..1.7976931348623157e+308"}}) {
    cases->push_back({path, index, 0, type, text, kUnchanged, told});
  }
  cases->push_back({path, 0x3015, 0, DATATYPE_INTEGER64, u"-0x8000000000000000", "-9223372036854775808", ""});
}

// The texts that every entry path reads alike, into an UNSIGNED16 (500 from each spelling of
// it: blanks around it, a "+", binary, hexadecimal; "-0" is 0), and those it refuses whole (a
// comma, an exponent, letters after the digits), each with the value it leaves.
const std::pair<const char16_t*, const char*> kOneReading[] = {
    {u"500 ", "500"},         {u" 500", "500"},  {u"\t500", "500"}, {u"+500", "500"},
    {u"0b111110100", "500"}, {u"0x1F4", "500"}, {u"0x01F4", "500"}, {u"-0", "0"},
    {u"1,5", kUnchanged},    {u"1e3", kUnchanged}, {u"12abc", kUnchanged},
};
// What every path says of a number with a 0 before more digits, which it never reads as octal:
// how to write it instead.
constexpr const char* kLeadingZero = " begins with a 0, which could mean octal: write ";

// On one object path: those texts, the times and bit strings (never wrapped, masked, cut or
// read in part), and reals in hexadecimal after blanks and signs (the pattern, never a C
// hexadecimal float).
void AddOneReadingCases(EntryPath path, std::vector<Case>* cases) {
  for (auto [text, after] : kOneReading) {
    std::string told = after == std::string(kUnchanged) ? "The text " + Narrow(text) + " is no value of object 3006h" : "";
    cases->push_back({path, 0x3006, 0, DATATYPE_UNSIGNED16, text, after, told});
  }
  for (auto [index, type, text, after, told] :
       std::initializer_list<std::tuple<uint32_t, uint32_t, const char16_t*, const char*, const char*>>{
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"3 days, 500 ms", "3 days, 500 ms", ""},
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"65535 days, 268435455 ms", "65535 days, 268435455 ms", ""},
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"70000 days, 0 ms", kUnchanged,
            "The day count of 70000 days, 0 ms lies outside 0..65535 in object 300Dh"},
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"-1 days, 5 ms", kUnchanged, "The day count of -1 days, 5 ms lies outside"},
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"0 days, 300000000 ms", kUnchanged,
            "The milliseconds of 0 days, 300000000 ms lie outside 0..268435455 in object 300Dh"},
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"0x10000000000000", kUnchanged,
            "The pattern 0x10000000000000 is wider than the 48 bits of a time in object 300Dh"},
           {0x300D, DATATYPE_TIME_DIFFERENCE, u"1,5", kUnchanged, "The text 1,5 is no value of object 300Dh"},
           {0x300C, DATATYPE_TIME_OF_DAY, u"1 days, 86399999 ms", "1 days, 86399999 ms", ""},
           {0x300C, DATATYPE_TIME_OF_DAY, u"0 days, 86400000 ms", kUnchanged,
            "The milliseconds of 0 days, 86400000 ms lie outside 0..86399999 in object 300Ch"},
           {0x300C, DATATYPE_TIME_OF_DAY, u"0x000300000005", "3 days, 5 ms", ""},
           {0x300C, DATATYPE_TIME_OF_DAY, u"12abc", kUnchanged, "The text 12abc is no value of object 300Ch"},
           {0x300E, DATATYPE_BIT_STRING, u"101", "101", ""},
           {0x300E, DATATYPE_BIT_STRING, u"1021", kUnchanged,
            "The bit string 1021 holds characters other than 0 and 1 in object 300Eh"},
           {0x300E, DATATYPE_BIT_STRING, u"12", kUnchanged, "The bit string 12 holds characters other than 0 and 1"},
           {0x3008, DATATYPE_REAL32, u" 0x3F800000", "1", ""},
           {0x3008, DATATYPE_REAL32, u"+0x3F800000", "1", ""},
           {0x3008, DATATYPE_REAL32, u"\t0x3F800000 ", "1", ""},
           {0x3008, DATATYPE_REAL32, u"-0x3F800000", kUnchanged, "The text -0x3F800000 is no value of object 3008h"},
           {0x3011, DATATYPE_REAL64, u" 0x3FF0000000000000", "1", ""},
           {0x3011, DATATYPE_REAL64, u"+0x3FF0000000000000", "1", ""},
           // A REAL32 decimal text is read once, to the nearest REAL32 (0x3F800001).
           {0x3008, DATATYPE_REAL32, u"1.000000178813934326171874", "1.0000001", ""},
       }) {
    // A bit string goes to a node as whole bytes, whose text holds every bit of them.
    if (path == kObjectAccessWrite && type == DATATYPE_BIT_STRING && after != std::string(kUnchanged)) continue;
    cases->push_back({path, index, 0, type, text, after, told});
  }
}

// Every integer type of node 5's description (object 0x3000 + type) on every object path, at
// its limits, one past them and far past them, and emptied; then the rows that name a case of
// their own.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (EntryPath path : {kObjectDictionaryTab, kObjectAccessEdit, kObjectAccessWrite}) {
    for (const TypeLimits& t : kIntegerTypes) {
      uint32_t index = 0x3000 + t.myType;
      cases.push_back({path, index, 0, t.myType, t.myLow, Narrow(t.myLow), ""});
      cases.push_back({path, index, 0, t.myType, t.myHigh, Narrow(t.myHigh), ""});
      cases.push_back({path, index, 0, t.myType, t.myBelow, kUnchanged, ""});
      cases.push_back({path, index, 0, t.myType, t.myAbove, kUnchanged, ""});
      cases.push_back({path, index, 0, t.myType, kFarAbove, kUnchanged, ""});
      cases.push_back({path, index, 0, t.myType, kFarBelow, kUnchanged, ""});
      cases.push_back({path, index, 0, t.myType, u"", kUnchanged, "No value was entered for object"});
      // A 0 before more digits makes no octal number, in any type: refused with how to write
      // the number instead ("0127" is neither 87 nor 127).
      const std::string high = Narrow(t.myHigh);
      cases.push_back({path, index, 0, t.myType, u"0" + std::u16string(t.myHigh), kUnchanged,
                       "The number 0" + high + kLeadingZero + high + ", or 0x"});
      if (t.myLow[0] == u'-') {
        const std::string low = Narrow(t.myLow + 1);
        cases.push_back({path, index, 0, t.myType, u"-0" + std::u16string(t.myLow + 1), kUnchanged,
                         "The number -0" + low + kLeadingZero + "-" + low + ", or -0x"});
      }
    }
    for (auto [text, told] : std::initializer_list<std::pair<const char16_t*, const char*>>{
             {u"014", "The number 014 begins with a 0, which could mean octal: write 14, or 0x0E, for object 3006h "
                      "sub-index 00h; the old value stays."},
             {u" 00 ", "The number  00  begins with a 0, which could mean octal: write 0, or 0x00, for object 3006h"},
             {u"09", "The number 09 begins with a 0, which could mean octal: write 9, or 0x09, for object 3006h"},
             {u"+0764", "The number +0764 begins with a 0, which could mean octal: write 764, or 0x02FC, for object "
                        "3006h"}})
      cases.push_back({path, 0x3006, 0, DATATYPE_UNSIGNED16, text, kUnchanged, told});
    // One the type cannot hold is refused as that number: INTEGER8 "0200" is no 0xC8 (-56).
    cases.push_back({path, 0x3002, 0, DATATYPE_INTEGER8, u"0200", kUnchanged, "The value 0200 lies outside -128..127"});
    // A text that gives a variable-length type no byte is no value (written, it would be one of
    // length 0), as an empty text is none of a fixed-size type. (The view's value edit shows
    // no value of an object never read: emptying it changes nothing.)
    const std::initializer_list<std::pair<uint32_t, uint32_t>> kVariableLength = {
        {0x2003, DATATYPE_VISIBLE_STRING},
        {0x300A, DATATYPE_OCTET_STRING},
        {0x300B, DATATYPE_UNICODE_STRING},
        {0x300E, DATATYPE_BIT_STRING}};
    for (auto [index, type] : path == kObjectAccessEdit ? decltype(kVariableLength){} : kVariableLength) {
      char16_t object[8];
      DYX_FormatWide(object, 8, u"%04X", index);
      cases.push_back({path, index, 0, type, u"", kUnchanged,
                       "No value was entered for object " + Narrow(object) + "h sub-index 00h; the old value stays."});
    }
    // 200 is no INTEGER8, whatever its bit pattern; the hexadecimal pattern 0xC8 is -56.
    cases.push_back({path, 0x6060, 0, DATATYPE_INTEGER8, u"200", kUnchanged, "The value 200 lies outside -128..127"});
    cases.push_back({path, 0x6060, 0, DATATYPE_INTEGER8, u"0xC8", "-56", ""});
    // An object's own limits (-10..10) hold for decimal numbers and bit patterns alike.
    cases.push_back({path, 0x3102, 0, DATATYPE_INTEGER8, u"10", "10", ""});
    cases.push_back({path, 0x3102, 0, DATATYPE_INTEGER8, u"11", kUnchanged, "lies outside -10..10"});
    cases.push_back({path, 0x3102, 0, DATATYPE_INTEGER8, u"0xF6", "-10", ""});
    cases.push_back({path, 0x3102, 0, DATATYPE_INTEGER8, u"0xF5", kUnchanged, "lies outside -10..10"});
    // A text that holds no number is no value, never 0, though the value edit lets it stand
    // while a number is begun.
    for (auto [index, type, text] : std::initializer_list<std::tuple<uint32_t, uint32_t, const char16_t*>>{
             {0x3002, DATATYPE_INTEGER8, u"0x"},
             {0x3002, DATATYPE_INTEGER8, u"0b"},
             {0x3002, DATATYPE_INTEGER8, u"-"},
             {0x3006, DATATYPE_UNSIGNED16, u"0x"},
             {0x3008, DATATYPE_REAL32, u"."},
             {0x3008, DATATYPE_REAL32, u"-."},
             {0x3011, DATATYPE_REAL64, u"0x"},
             {0x3011, DATATYPE_REAL64, u"1e"}}) {
      char16_t object[8];
      DYX_FormatWide(object, 8, u"%04Xh", index);
      cases.push_back({path, index, 0, type, text, kUnchanged,
                       "The text " + Narrow(text) + " is no value of object " + Narrow(object)});
    }
    // A real is the number typed, its exponent letter d included.
    cases.push_back({path, 0x3008, 0, DATATYPE_REAL32, u"1.5", "1.5", ""});
    cases.push_back({path, 0x3011, 0, DATATYPE_REAL64, u"-2.5", "-2.5", ""});
    cases.push_back({path, 0x3011, 0, DATATYPE_REAL64, u"1d3", "1000", ""});
    // Numbers too large for their type are typed whole and refused with their reason, never
    // cut to one that fits: UNSIGNED8 256 is no 25, 2560 no 250, 0x1FF no 0x1F; UNSIGNED16
    // 65536 no 6553; INTEGER8 -129 no -12.
    for (auto [index, type, text, told] : std::initializer_list<std::tuple<uint32_t, uint32_t, const char16_t*, const char*>>{
             {0x3005, DATATYPE_UNSIGNED8, u"256", "The value 256 lies outside 0..255"},
             {0x3005, DATATYPE_UNSIGNED8, u"2560", "The value 2560 lies outside 0..255"},
             {0x3005, DATATYPE_UNSIGNED8, u"0x1FF", "The text 0x1FF is no value"},
             {0x3005, DATATYPE_UNSIGNED8, u"0x123456789ABCDEF01", "The text 0x123456789ABCDEF01 is no value"},
             {0x3006, DATATYPE_UNSIGNED16, u"65536", "The value 65536 lies outside 0..65535"},
             {0x3002, DATATYPE_INTEGER8, u"-129", "The value -129 lies outside -128..127"},
             {0x3002, DATATYPE_INTEGER8, u"0x1FF", "The text 0x1FF is no value"},
             {0x3007, DATATYPE_UNSIGNED32, u"0x123456789", "The text 0x123456789 is no value"},
         })
      cases.push_back({path, index, 0, type, text, kUnchanged, told});
    // Every key is taken as typed and the commit judges the whole text: no key is dropped from
    // the middle of a number ("1,5" is no 15, "1e3" no 13, "12abc" no 12).
    for (auto [index, type, text, after, told] :
         std::initializer_list<std::tuple<uint32_t, uint32_t, const char16_t*, const char*, const char*>>{
             {0x3005, DATATYPE_UNSIGNED8, u"+5", "5", ""},
             {0x3005, DATATYPE_UNSIGNED8, u" 12 ", "12", ""},
             {0x3005, DATATYPE_UNSIGNED8, u"1,5", kUnchanged, "The text 1,5 is no value of object 3005h"},
             {0x3005, DATATYPE_UNSIGNED8, u"12abc", kUnchanged, "The text 12abc is no value of object 3005h"},
             {0x3005, DATATYPE_UNSIGNED8, u"1e3", kUnchanged, "The text 1e3 is no value of object 3005h"},
             {0x3002, DATATYPE_INTEGER8, u"+5", "5", ""},
             {0x3008, DATATYPE_REAL32, u"1,5", kUnchanged, "The text 1,5 is no value of object 3008h"},
             {0x3008, DATATYPE_REAL32, u"1.5.5", kUnchanged, "The text 1.5.5 is no value of object 3008h"},
             {0x3008, DATATYPE_REAL32, u"NaN", kUnchanged, "The text NaN is no value of object 3008h"},
             {0x3008, DATATYPE_REAL32, u"1e3", "1000", ""},
             {0x3008, DATATYPE_REAL32, u"12abc", kUnchanged, "The text 12abc is no value of object 3008h"},
             {0x3011, DATATYPE_REAL64, u"1.25", "1.25", ""},
         })
      cases.push_back({path, index, 0, type, text, after, told});
    // Pasted: a text with a zero character is refused at once; one of 300 characters is taken
    // whole and refused whole at its commit, never cut to the 255 the field holds.
    cases.push_back({path, 0x3005, 0, DATATYPE_UNSIGNED8, std::u16string(u"5\0" u"9", 3), kUnchanged,
                     "tip: A zero character cannot stand in the text"});
    cases.push_back({path, 0x3005, 0, DATATYPE_UNSIGNED8, std::u16string(300, u'1'), kUnchanged,
                     "The value of object 3005h sub-index 00h holds at most 255 characters; the text of 300 characters "
                     "is refused"});
    AddRealAndWideCases(path, &cases);
    AddOneReadingCases(path, &cases);
  }
  // Write sends the value the page shows after the commit, not that text read again.
  for (EntryPath path : {kObjectAccessTypedWrite, kGenericAccess}) {
    for (auto [index, type, text, after] : kTypedReals) cases.push_back({path, index, 0, type, text, after, ""});
    cases.push_back({path, 0x3008, 0, DATATYPE_REAL32, u"0x123456789", kUnchanged, "The text 0x123456789 is no value"});
    cases.push_back({path, 0x3008, 0, DATATYPE_REAL32, u"1e-50", kUnchanged, "would be stored as 0"});
    cases.push_back({path, 0x3006, 0, DATATYPE_UNSIGNED16, u"014", kUnchanged,
                     "The number 014 begins with a 0, which could mean octal: write 14, or 0x0E, for object 3006h"});
  }
  // Write after a text refused on an object never read sends nothing: the empty text of a
  // variable-length type is no value either.
  for (auto [index, type] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{0x2003, DATATYPE_VISIBLE_STRING},
                                                                                 {0x300A, DATATYPE_OCTET_STRING},
                                                                                 {0x300E, DATATYPE_BIT_STRING}})
    cases.push_back({kObjectAccessTypedWrite, index, 0, type, u"", kUnchanged, "No value was entered for object"});
  // A data type chosen over the description's has its own range; the object's limits
  // (0x3102: -10..10, 0x3103: -10..10) hold only for the object's own type.
  for (auto [index, type, text, after, told] :
       std::initializer_list<std::tuple<uint32_t, uint32_t, const char16_t*, const char*, const char*>>{
           {0x3102, DATATYPE_UNSIGNED8, u"0", "0", ""},
           {0x3102, DATATYPE_UNSIGNED8, u"200", "200", ""},
           {0x3102, DATATYPE_UNSIGNED8, u"255", "255", ""},
           {0x3102, DATATYPE_INTEGER8, u"11", kUnchanged, "The value 11 lies outside -10..10"},
           {0x3103, DATATYPE_REAL32, u"11", kUnchanged, "The value 11 lies outside -10..10"},
           {0x3103, DATATYPE_REAL32, u"-9.87654321", "-9.876543", ""},
           {0x3103, DATATYPE_UNSIGNED32, u"4294967295", "4294967295", ""},
           {0x3007, DATATYPE_REAL32, u"-10.5", "-10.5", ""},
           {0x3007, DATATYPE_REAL32, u"1e39", kUnchanged, "The value 1e39 lies outside -3.4028235e+38..3.4028235e+38"}})
    cases.push_back({kGenericAccess, index, 0, type, text, after, told});
  // The device page's numbers: UNSIGNED16 and UNSIGNED32 objects, and the PDO section's
  // UNSIGNED8 and UNSIGNED16 parameters and its COB-ID (the life time factor, the page's
  // UNSIGNED8, takes no keys without a guarding manager).
  struct Page {
    EntryPath path;
    uint32_t index, subIndex, type;
    const char16_t *high, *above;
    const char* highAfter;
  } const kPage[] = {
      {kDevicePage, 0x1017, 0, DATATYPE_UNSIGNED16, u"65535", u"65536", "65535"},
      {kDevicePage, 0x1006, 0, DATATYPE_UNSIGNED32, u"4294967295", u"4294967296", "4294967295"},
      {kPdoSection, 0x1400, 3, DATATYPE_UNSIGNED16, u"65535", u"65536", "65535"},
      {kPdoSection, 0x1400, 6, DATATYPE_UNSIGNED8, u"255", u"256", "255"},
      {kPdoSection, 0x1400, 1, DATATYPE_UNSIGNED32, u"0x1FFFFFFF", u"0x20000000", "536870911"},
  };
  // Every refusal says why, and the field shows the stored value again.
  for (const Page& p : kPage) {
    bool cobId = p.subIndex == 1;
    if (!cobId) cases.push_back({p.path, p.index, p.subIndex, p.type, u"0", "0", ""});
    cases.push_back({p.path, p.index, p.subIndex, p.type, p.high, p.highAfter, ""});
    cases.push_back({p.path, p.index, p.subIndex, p.type, p.above, kUnchanged, "The value " + Narrow(p.above) + " lies outside"});
    cases.push_back({p.path, p.index, p.subIndex, p.type, u"-1", kUnchanged, "The value -1 lies outside"});
    cases.push_back({p.path, p.index, p.subIndex, p.type, kFarAbove, kUnchanged, "lies outside"});
    cases.push_back({p.path, p.index, p.subIndex, p.type, u"abc", kUnchanged, "The text abc is no value"});
    cases.push_back({p.path, p.index, p.subIndex, p.type, u"0x", kUnchanged, "The text 0x is no value"});
    cases.push_back({p.path, p.index, p.subIndex, p.type, u"", kUnchanged, "No value was entered for object"});
    // A leading 0 makes no octal number: a COB-ID typed 0603 is no 0x183.
    char16_t object[32];
    DYX_FormatWide(object, 32, u"object %04Xh sub-index %02Xh", p.index, p.subIndex);
    cases.push_back({p.path, p.index, p.subIndex, p.type, cobId ? u"0603" : u"0100", kUnchanged,
                     cobId ? "The number 0603" + std::string(kLeadingZero) + "603, or 0x025B, for " + Narrow(object)
                           : "The number 0100" + std::string(kLeadingZero) + "100, or 0x64, for " + Narrow(object)});
  }
  cases.push_back({kDevicePage, 0x1017, 0, DATATYPE_UNSIGNED16, u"70000", kUnchanged, "lies outside 0..65535"});
  // The page reads a text as the object dictionary tab does, and takes it whole: a text longer
  // than a number needs is judged as it stands, never cut to the field's old 7 or 11 characters.
  for (const Page& p : kPage) {
    if (p.subIndex == 1 || p.subIndex == 6) continue;  // the COB-ID and the UNSIGNED8 hold no 500
    char16_t object[8];
    DYX_FormatWide(object, 8, u"%04Xh", p.index);
    for (auto [text, after] : kOneReading) {
      std::string told = after == std::string(kUnchanged) ? "The text " + Narrow(text) + " is no value of object " + Narrow(object) : "";
      cases.push_back({p.path, p.index, p.subIndex, p.type, text, after, told});
    }
    cases.push_back({p.path, p.index, p.subIndex, p.type, u"$NODEID+0x1", kUnchanged,
                     "The text $NODEID+0x1 is no value of object " + Narrow(object)});
    cases.push_back({p.path, p.index, p.subIndex, p.type, u"  0000000000500  ", kUnchanged,
                     "The number   0000000000500  " + std::string(kLeadingZero) + "500, or 0x01F4, for object " +
                         Narrow(object)});
    cases.push_back({p.path, p.index, p.subIndex, p.type, std::u16string(300, u'1'), kUnchanged,
                     "holds at most 255 characters; the text of 300 characters is refused"});
  }
  // A COB-ID cell: the identifiers a PDO may have; an emptied cell hands it to the generator.
  for (auto [text, after] : std::initializer_list<std::pair<const char16_t*, const char*>>{
           {u"0x181", "385"}, {u"0x1FFFFFFF", "536870911"}, {u"0x180", kUnchanged}, {u"0x20000000", kUnchanged},
           {u"0xFFFFFFFFF", kUnchanged}, {u"0x", kUnchanged}, {u"", "generated"}}) {
    std::string told = after != kUnchanged ? ""
                       : text == std::u16string(u"0x") ? "The text 0x is no number"
                                                      : "The value " + Narrow(text) + " lies outside";
    cases.push_back({kLinkList, uint32_t(kColCobId), 0, DATATYPE_UNSIGNED32, text, after, told});
  }
  cases.push_back({kLinkList, uint32_t(kColCobId), 0, DATATYPE_UNSIGNED32, u"0603", kUnchanged,
                   "The number 0603" + std::string(kLeadingZero) + "603, or 0x025B, for the cell \""});
  // The link list's other number cells, each limited to its range (16 bits here); a key no
  // number can hold is refused at the key, and the cell's reason comes with its commit.
  for (int32_t column : {kColEventTimer, kColInhibitTime}) {
    for (auto [text, after, told] : std::initializer_list<std::tuple<const char16_t*, const char*, const char*>>{
             {u"0", "0", ""},
             {u"65535", "65535", ""},
             {u"65536", kUnchanged, "The value 65536 lies outside"},
             {kFarAbove, kUnchanged, "lies outside"},
             {u"-1", kUnchanged, "The value -1 lies outside"},
             {u"0x", kUnchanged, "The text 0x is no number"},
             {u"", kUnchanged, "No value was entered in the cell \""}})
      cases.push_back({kLinkList, uint32_t(column), 0, DATATYPE_UNSIGNED16, text, after, told});
    // The cell reads a text as every other path does, takes it whole and refuses it whole,
    // naming the cell and the link in the info log and in a box.
    for (auto [text, after] : kOneReading) {
      std::string told = after == std::string(kUnchanged)
                             ? "The text " + Narrow(text) + " is no number for the cell \""
                             : "";
      cases.push_back({kLinkList, uint32_t(column), 0, DATATYPE_UNSIGNED16, text, after, told});
    }
    std::string cell = column == kColInhibitTime ? "Inhibit time" : "Event timer";
    cases.push_back({kLinkList, uint32_t(column), 0, DATATYPE_UNSIGNED16, u"65536", kUnchanged,
                     "for the cell \"" + cell +
                         "\" of the link from node 5 object 2010h sub-index 00h; the old value stays.\nbox: The value 65536"});
    cases.push_back({kLinkList, uint32_t(column), 0, DATATYPE_UNSIGNED16, std::u16string(300, u'1'), kUnchanged,
                     "The cell \"" + cell +
                         "\" of the link from node 5 object 2010h sub-index 00h holds at most 255 characters; the text of "
                         "300 characters is refused"});
    cases.push_back({kLinkList, uint32_t(column), 0, DATATYPE_UNSIGNED16, u"014", kUnchanged,
                     "The number 014" + std::string(kLeadingZero) + "14, or 0x0E, for the cell \"" + cell +
                         "\" of the link from node 5 object 2010h sub-index 00h; the old value stays."});
  }
  // The options' numbers: the boot time 1..65000 and the disabled COB-ID 0..0x7FFFFFFF.
  for (auto [text, after, told] : std::initializer_list<std::tuple<const char16_t*, const char*, const char*>>{
           {u"1", "1", ""}, {u"65000", "65000", ""}, {u"0", kUnchanged, ""}, {u"65001", kUnchanged, ""},
           {kFarAbove, kUnchanged, ""}, {u"", kUnchanged, "No value was entered for \"Boot time"},
           {u"0x", kUnchanged, "The text 0x is no number for \"Boot time"},
           {u"0100", kUnchanged,
            "The number 0100 begins with a 0, which could mean octal: write 100, or 0x64, for \"Boot time (ms)\"; the "
            "old value 7 stays."},
           {u"-1", kUnchanged, "The value -1 lies outside 1..65000 of \"Boot time"},
           {u"-0", kUnchanged, "The value -0 lies outside 1..65000 of \"Boot time"}})
    cases.push_back({kOptions, 1, 0, DATATYPE_UNSIGNED16, text, after, told});
  // The options read a text as every other path does; a refusal is logged and boxed once.
  for (auto [text, after] : kOneReading) {
    if (std::u16string_view(text) == u"-0") continue;  // 0 lies outside the boot time's range
    std::string told = after == std::string(kUnchanged) ? "The text " + Narrow(text) + " is no number for \"Boot time" : "";
    cases.push_back({kOptions, 1, 0, DATATYPE_UNSIGNED16, text, after, told});
  }
  for (auto [text, after, told] : std::initializer_list<std::tuple<const char16_t*, const char*, const char*>>{
           {u"0x0", "0", ""}, {u"0x7FFFFFFF", "2147483647", ""}, {u"0x80000000", kUnchanged, ""},
           {u"0xFFFFFFFFF", kUnchanged, ""}, {u"", kUnchanged, "No value was entered for \"COB-ID"},
           {u"0x", kUnchanged, "The text 0x is no number for \"COB-ID"},
           {u"0603", kUnchanged, "The number 0603 begins with a 0, which could mean octal: write 603, or 0x025B, for \"COB-ID"}})
    cases.push_back({kOptions, 2, 0, DATATYPE_UNSIGNED32, text, after, told});
  // Node 5's id: a free one from 1 to 127; anything else keeps 5 and says why ("014" is
  // neither the octal 12 nor 14).
  for (auto [text, after, told] : std::initializer_list<std::tuple<const char16_t*, const char*, const char*>>{
           {u"9", "9", ""},
           {u" 9", "9", ""},
           {u"+9", "9", ""},
           {u"\t9 ", "9", ""},
           {u"0b1001", "9", ""},
           {u"014", kUnchanged,
            "The node id 014 begins with a 0, which could mean octal: write 14, or 0x0E; node 5 keeps its id"},
           {u"09", kUnchanged, "The node id 09 begins with a 0, which could mean octal: write 9, or 0x09"},
           {u"0x0E", "14", ""},
           {u"-0", kUnchanged, "Node id -0 lies outside 1..127"},
           {u"-1", kUnchanged, "Node id -1 lies outside 1..127"},
           {u"1,5", kUnchanged, "The text 1,5 is no node id"},
           {u"1e3", kUnchanged, "The text 1e3 is no node id"},
           {u"12abc", kUnchanged, "The text 12abc is no node id"},
           {u"0", kUnchanged, "Node id 0 lies outside 1..127; node 5 keeps its id"},
           {u"128", kUnchanged, "Node id 128 lies outside 1..127"},
           {u"abc", kUnchanged, "The text abc is no node id; node 5 keeps its id"},
           {u"7", kUnchanged, "Node id 7 is used by node \"Second drive\"; node 5 keeps its id"},
           {u"", kUnchanged, "No node id was entered; node 5 keeps its id"}})
    cases.push_back({kDiagramNodeId, 0, 0, 0, text, after, told});
  // Node 5's name and its group's: any text up to 31 characters, typed or pasted; a longer
  // one is taken and refused whole at its commit (the old name stays, and the program says
  // why), a paste with a zero character is refused at once.
  const std::u16string kLongest(31, u'n');
  for (uint32_t which : {1u, 2u}) {
    for (auto [text, after, told] : std::initializer_list<std::tuple<std::u16string, std::string, const char*>>{
             {u"Conveyor 2", "Conveyor 2", ""},
             {u" 12 ", " 12 ", ""},
             {kLongest, Narrow(kLongest), ""},
             {kLongest + u"x", kUnchanged,
              which == 1 ? "box: The name of node 5 holds at most 31 characters; the text of 32 characters"
                         : "box: The name of the group \"Old name\" holds at most 31 characters; the text of 32"},
             {std::u16string(300, u'p'), kUnchanged, "holds at most 31 characters"},
             {std::u16string(u"5\0" u"9", 3), kUnchanged, "tip: A zero character cannot stand in the text"}}) {
      // A zero character refused at its paste leaves the emptied field empty: a name may be
      // empty. A text too long is taken, then refused whole: the old name stays.
      bool refusedAtTheKey = text.find(u'\0') != std::u16string::npos;
      cases.push_back({kDiagramName, which, 0, 0, text, after, told, refusedAtTheKey ? "(empty)" : ""});
    }
  }
  return cases;
}

// Types a text into an edit as a user does, key by key through the window system's key path
// (each key's press, its character and its release), over the old text selected whole or into
// the field emptied first; a text holding a zero character or a tab, or longer than 64
// characters, is pasted (Ctrl+V), as a user brings it. Every refusal said below the edit meanwhile is added
// to *tips; false when the edit could not take the focus. TypeAndCommit then commits as Enter
// or leaving the field does; true when the edit took the text.
bool TypeKeys(GOW_Edit* edit, const std::u16string& text, bool overSelection, std::string* tips,
              bool* changed = nullptr) {
  edit->TakeFocus();  // a row out of view gets its window now
  PumpMessages();
  if (GetFocus() != edit->myWindow) return false;
  const std::u16string before = edit->Text();
  SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
  if (!overSelection || text.empty()) QueueKeySequence(u"\b");
  PumpMessages();
  auto noticed = [&] {
    if (gGuiSystem->myTipIsNotice && gGuiSystem->myTipComponent == edit) {
      *tips += "tip: " + DYX_ToUtf8(gGuiSystem->myTipText.myText) + "\n";
      GOW_System::HideTooltip();
    }
  };
  // A tab comes with a paste only: typed, it is the key that leaves the field.
  if (text.find(u'\0') != std::u16string::npos || text.find(u'\t') != std::u16string::npos || text.size() > 64) {
    PLT_TestSetClipboardText(text.data(), int(text.size()));
    PLT_TestKey(VK_CONTROL, true);
    PLT_TestKey('V', true);
    PLT_TestKey('V', false);
    PLT_TestKey(VK_CONTROL, false);
    PumpMessages();
    noticed();
  } else {
    for (char16_t key : text) {
      const char16_t one[2] = {key, 0};
      QueueKeySequence(one);
      PumpMessages();
      noticed();
    }
  }
  if (changed) *changed = before != edit->Text() || text == edit->Text();
  return true;
}
bool TypeAndCommit(GOW_Edit* edit, const std::u16string& text, bool overSelection, std::string* tips,
                   bool* changed = nullptr) {
  return TypeKeys(edit, text, overSelection, tips, changed) && edit->Commit();
}

// The decimal text of value bytes of a number type (a real's exact text).
std::string DecimalText(const uint8_t* bytes, uint32_t type, uint32_t bits = 0) {
  const char16_t* text = FormatValueText(bytes, type, VALUE_DISPLAY_DECIMAL, bits ? bits : DataTypeBitSize(type), 0,
                                         0, nullptr, REAL_TEXT_EXACT);
  return text ? DYX_ToUtf8(text) : "?";
}

}  // namespace

class ValueEntryTest : public OnlineViewsTest {
 protected:
  void TearDown() override {
    if (myOptions.IsOpen()) myApp.CloseView(myOptions.myId);
    delete myDiagramDialog;  // with the diagram
    if (myDiagramFrame) DestroyWindow(myDiagramFrame);
    if (myEmbedded) myEmbedded->Destroy();
    if (myPage) myPage->Attach(nullptr);
    delete myPageDialog;  // the grid goes while the page lives
    if (myPageFrame) DestroyWindow(myPageFrame);
    myPage.reset();
    myPageNet.reset();
    myTab.Clear();
    delete myLinkDialog;  // with the link list
    if (myLinkFrame) DestroyWindow(myLinkFrame);
    myLinkConfig.Clear(false);
    for (EdsFile* eds : myLinkDescriptions) EdsFile::Delete(eds);
    OnlineViewsTest::TearDown();
    myEmbedded.reset();
  }

  // --- The object paths ---
  void OpenObjectPaths() {
    ASSERT_NE(myApp.OpenView(&myAccess), nullptr);
    Tick(&myAccess);
    ASSERT_NE(myApp.OpenView(&myLogging), nullptr);  // its dialog hosts the embedded panel
    myEmbedded = std::make_unique<ObjectAccessPanel>(&myApp, nullptr);
    ASSERT_TRUE(myEmbedded->Create(myLogging.myDialog, true));
  }
  void SelectObject(ObjectAccessPanel* panel, uint32_t index) {
    // The page shows the value each case starts from, also when the object stays selected.
    panel->myRebuildPage = true;
    GOW_TreeItem* node = panel->Tree()->Root()->FindByValue(5);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(panel->Tree()->SetExpanded(node, true));
    ASSERT_TRUE(panel->Tree()->SelectByValue(int(index << 16 | 5)));
    PumpMessages();
    GOW_System::ProcessInput();
    panel->Update();
  }
  GOW_Edit* ValueEdit(ObjectAccessPanel* panel) {
    return static_cast<GOW_Edit*>(panel->Form()->FindControl(panel->myValueText));
  }
  std::string EnterObjectValue(const Case& c) {
    CanOpenDevice* device = myApp.myProject.GetNode(5);
    if (c.myPath == kObjectDictionaryTab) {
      // Every case starts from the value 1: an empty text stored as 0 would show (a string
      // of the character 1, a bit string of one bit 1).
      const bool text = c.myType == DATATYPE_VISIBLE_STRING || c.myType == DATATYPE_UNICODE_STRING;
      const uint8_t one[2] = {text ? uint8_t('1') : uint8_t(1), 0};
      const uint32_t oneBits = c.myType == DATATYPE_BIT_STRING ? 1 : c.myType == DATATYPE_UNICODE_STRING ? 16 : 8;
      if (DataTypeByteSize(c.myType) ? !device->SetTypedValue(c.mySubIndex, 1, c.myType, c.myIndex)
                                     : !device->SetValue(c.myIndex, c.mySubIndex, one, oneBits))
        return "no start";
      SelectObject(myEmbedded.get(), c.myIndex);
      GOW_Edit* edit = ValueEdit(myEmbedded.get());
      if (!edit) return "no edit";
      std::string before =
          DYX_ToUtf8(device->GetValueText(c.myIndex, 0, c.myType, VALUE_DISPLAY_DECIMAL, nullptr, REAL_TEXT_EXACT));
      if (TypeAndCommit(edit, c.myText, myOverSelection, &myTips)) myEmbedded->CommitValue();
      myEmbedded->Update();
      std::string after =
          DYX_ToUtf8(device->GetValueText(c.myIndex, 0, c.myType, VALUE_DISPLAY_DECIMAL, nullptr, REAL_TEXT_EXACT));
      // What is stored is what the concise DCF exports.
      std::string exported = ExportedText(device, c);
      if (exported != after) return "exported " + exported + ", stored " + after;
      if (IsReal(c.myType) && DYX_ToUtf8(myEmbedded->ValueText()) != after) return "shows " + DYX_ToUtf8(myEmbedded->ValueText());
      return after == before && c.myAfter != before ? kUnchanged : after;
    }
    if (c.myPath == kObjectAccessTypedWrite || c.myPath == kGenericAccess) return TypeAndWrite(c);
    ObjectAccessPanel& panel = myAccess.myObjectAccess;
    SelectObject(&panel, c.myIndex);
    if (c.myPath == kObjectAccessWrite) {
      // Typed and committed (a refusal says why, and nothing is written), then Write.
      GOW_Edit* edit = ValueEdit(&panel);
      if (!edit) return "no edit";
      TakeSentRequests();
      // Every Write starts from the text 1 shown, not committed (a commit of 1 writes too).
      edit->SetText(u"1", false);
      edit->myCommittedText.Assign(u"?");
      bool changed = false;
      // Keys all refused leave the text shown, which a Write would send as it stands.
      if (!TypeAndCommit(edit, c.myText, myOverSelection, &myTips, &changed) || !changed) {
        Tick(&myAccess);  // a refusal is said at the tick
        return kUnchanged;
      }
      panel.CommitValue();
      if (panel.WriteValue() && !TickUntil(&myAccess, [&] { return !panel.IsTransferRunning(); })) return "no end";
      return SentValue(c);
    }
    auto cachedText = [&]() -> std::string {
      auto cached = panel.ValueCache().find(ObjectAccessKey(5, c.myIndex, 0));
      if (cached == panel.ValueCache().end()) return "none";
      return DecimalText(cached->second.myBytes.data(), c.myType, cached->second.myBitLength);
    };
    std::string before = cachedText();
    GOW_Edit* edit = ValueEdit(&panel);
    if (!edit) return "no edit";
    if (TypeAndCommit(edit, c.myText, myOverSelection, &myTips)) panel.CommitValue();
    Tick(&myAccess);
    std::string after = cachedText();
    // A real is shown as the value kept, which the value edit gives back unchanged.
    if (IsReal(c.myType) && after != "none" && DYX_ToUtf8(panel.ValueText()) != after) return "shows " + DYX_ToUtf8(panel.ValueText());
    return after == before && c.myAfter != before ? kUnchanged : after;
  }

  // The bytes of the one download segment sent, as the object page shows them, or kUnchanged.
  std::string SentValue(const Case& c) {
    std::vector<Request> segments = DownloadSegments(TakeSentRequests());
    if (segments.empty()) return kUnchanged;
    if (segments.size() != 1 || segments[0].size() != 11 + DataTypeByteSize(c.myType)) return "malformed";
    return DecimalText(segments[0].data() + 11, c.myType);
  }

  // The generic access of node 5's object with the case's data type chosen from its list.
  bool ChooseGenericType(const Case& c) {
    ObjectAccessPanel& panel = myAccess.myObjectAccess;
    if (!panel.Tree()->SelectByValue(int(kObjectAccessGenericItem))) return false;
    Tick(&myAccess);
    panel.myGenericNode = 5;
    panel.myGenericIndex = c.myIndex;
    panel.myGenericSubIndex = c.mySubIndex;
    panel.myGenericChanged = true;
    Tick(&myAccess);
    auto* types = static_cast<GOW_ComboBox*>(panel.Form()->FindControl(&panel.myGenericDataType));
    if (!types) return false;
    for (int i = 0; i < types->ItemCount(); ++i) {
      if (types->Item(i)->myKey != int(c.myType)) continue;
      types->DropDown();
      types->ChooseFromList(types->Item(i));
      Tick(&myAccess);
      Tick(&myAccess);
      return panel.DataType() == c.myType;
    }
    return false;
  }

  // Types the text into the object access view's value edit and clicks Write, as a user
  // writes a value: the click takes the focus, the edit commits, the page shows the value
  // kept, and Write sends it (or nothing, when the value was refused).
  std::string TypeAndWrite(const Case& c) {
    ObjectAccessPanel& panel = myAccess.myObjectAccess;
    if (c.myPath == kGenericAccess) {
      if (!ChooseGenericType(c)) return "no type chosen";
    } else {
      SelectObject(&panel, c.myIndex);
    }
    GOW_Edit* edit = ValueEdit(&panel);
    GOW_Button* write = panel.WriteButton();
    if (!edit || !write->myVisible || !write->myEnabled) return "no edit or Write";
    if (!TypeKeys(edit, c.myText, myOverSelection, &myTips)) return "no focus";
    if (edit->Text() != c.myText) return "the keys refused " + Narrow(c.myText);
    TakeSentRequests();
    PLT_TestMouse(write->myWindow, PLT_TEST_MOVE, 5, 5);
    PLT_TestMouse(write->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
    PLT_TestMouse(write->myWindow, PLT_TEST_LEFT_UP, 5, 5);
    Tick(&myAccess);
    if (!TickUntil(&myAccess, [&] { return !panel.IsTransferRunning(); })) return "no end";
    return SentValue(c);
  }

  // The entry's value in the device's concise DCF, as the object page shows it.
  std::string ExportedText(CanOpenDevice* device, const Case& c) {
    std::vector<uint8_t> dcf;
    if (!WriteDeviceConciseDcf(device, &dcf)) return "no DCF";
    std::string found = "absent";
    // A bit string without a value has no entry to export.
    uint32_t storedBits = 0;
    if (DataTypeByteSize(c.myType) == 0 && (!device->GetValue(c.myIndex, c.mySubIndex, &storedBits) || storedBits == 0))
      found = "";
    for (const DcfEntry& entry : ParseDcf(dcf)) {
      if (entry.index != c.myIndex || entry.sub != c.mySubIndex) continue;
      uint32_t count = uint32_t(entry.data.size());
      if (count == DataTypeByteSize(c.myType)) found = DecimalText(entry.data.data(), c.myType);
      // A bit string's entry holds its bytes: they must be the stored value's.
      uint32_t bits = 0;
      const uint8_t* stored = device->GetValue(c.myIndex, c.mySubIndex, &bits);
      if (DataTypeByteSize(c.myType) == 0 && stored && count == (bits + 7) / 8 &&
          std::equal(stored, stored + count, entry.data.begin()))
        found = DYX_ToUtf8(device->GetValueText(c.myIndex, 0, c.myType, VALUE_DISPLAY_DECIMAL, nullptr, REAL_TEXT_EXACT));
    }
    return found;
  }

  // --- The device page and its PDO section ---
  void OpenPage() {
    myPageFrame = MakeTestFrame(u"Device parameters", 420, 900);
    myPageDialog = new GOW_Dialog();
    ASSERT_TRUE(myPageDialog->InitWindow(myPageFrame));
    GOW_Form* form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, myPageDialog);
    ASSERT_NE(form, nullptr);
    form->myRightAnchor = GOW_Anchor{&myPageDialog->myWidth, 0};
    form->myBottomAnchor = GOW_Anchor{&myPageDialog->myHeight, 0};
    myPageDialog->Relayout();
    myPageForm = form;
    myPageNet = std::make_unique<PageNetwork>();
    EdsFile* slave = myPageNet->Compile({.productCode = 0x300});
    ASSERT_NE(slave, nullptr);
    myPageNet->Add(slave, 5);
    myPageNet->Select({5});
    myPage = std::make_unique<DeviceParameterPage>(&myPageNet->myConfig, &myPageNet->myHost);
    myPage->Attach(form);
    myPageDialog->Show();  // its edits take the focus and the keys
  }
  std::string EnterPageValue(const Case& c) {
    CanOpenDevice* device = myPageNet->myConfig.GetNode(5);
    uint32_t old = c.mySubIndex == 1 ? 0x2A5u : 7u;  // what every case starts from
    device->SetTypedValue(c.mySubIndex, old, c.myType, c.myIndex);
    myPage->ReloadSelection();
    const void* variable = nullptr;
    if (c.myIndex == 0x1017) variable = myPage->myHeartbeatText;
    if (c.myIndex == 0x1006) variable = myPage->mySyncPeriodText;
    if (c.mySubIndex == 1) variable = myPage->myPdo.myCobIdText;
    if (c.mySubIndex == 3) variable = myPage->myPdo.myInhibitText;
    if (c.mySubIndex == 6) variable = myPage->myPdo.mySyncStartText;
    auto* edit = static_cast<GOW_Edit*>(myPageForm->FindControl(variable));
    if (!edit) return "no edit";
    std::u16string stored = edit->Text();
    myPage->myRefusal.clear();
    TypeAndCommit(edit, c.myText, myOverSelection, &myTips);
    std::u16string shown = edit->Text();
    myPage->Update();
    uint32_t value = device->GetValueU32(c.myIndex, c.mySubIndex);
    if (c.mySubIndex == 1) value &= kCobIdMask29;
    if (value != old) return std::to_string(value);
    // A refusal shows the stored value again and waits for its message box.
    if (shown != stored) return "shows " + Narrow(shown);
    if (!c.myText.empty() && myPage->myRefusal.empty()) return "no refusal for the box";
    return kUnchanged;
  }

  // --- The link list: nodes 5 and 7 of the generator's description, one link row ---
  void OpenLinkList() {
    std::string path = myExport + "/gen.eds";
    std::ofstream(path) << genfixture::GenEdsText(genfixture::GenEds{});
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    ASSERT_NE(eds, nullptr);
    myLinkDescriptions.push_back(eds);
    for (uint32_t id : {5u, 7u}) ASSERT_NE(myLinkConfig.AddNode(&myLinkHost, eds, id, nullptr), nullptr);
    myLinkHost.myTab = &myTab;
    myTab.Attach(&myLinkConfig, &myLinkHost, nullptr);
    ASSERT_TRUE(myTab.Rebuild());
    auto choose = [&](int32_t column, uint32_t key) {
      myTab.myEdits.ApplyChoice(0, column, key);
      myTab.ProcessPendingChanges();
    };
    const MappableObjectTable* table = myTab.myLinks.NodeInfoOfSlot(0)->myMappableObjects;
    choose(kColSourceNode, uint32_t(myTab.myLinks.SlotOfNodeId(5)));
    choose(kColSourceObject, uint32_t(table->Find(0x2010, 0)));
    choose(kColDestinationNode, uint32_t(myTab.myLinks.SlotOfNodeId(7)));
    choose(kColDestinationObject, uint32_t(table->Find(0x2010, 0)));
    myTab.ProcessPendingChanges();
    ASSERT_TRUE(myTab.Rebuild());
    ASSERT_TRUE(myTab.myLinks.myVisibleRows[0].IsComplete());
    // The list's window, with the parameter columns shown.
    myLinkFrame = MakeTestFrame(u"Links", 1100, 400);
    myLinkDialog = new GOW_Dialog();
    ASSERT_TRUE(myLinkDialog->InitWindow(myLinkFrame));
    ASSERT_TRUE(myTab.CreatePage(myLinkDialog, 1080, 380));
    myLinkDialog->Show();
    myTab.myList->OnHeaderClick(kColExpand);
    ASSERT_FALSE(myTab.myCollapsedPdoParamsFlag);
  }
  void TickLinks() {
    PumpMessages();
    GOW_System::ProcessInput();
    myTab.ProcessPendingChanges();
    PumpMessages();
  }
  // A click on a number cell of the first link row; true when its edit box opened.
  bool OpenLinkCell(int32_t column) {
    ConnectList* list = myTab.myList;
    int left = 0, top = 0, right = 0, bottom = 0;
    list->GetCellRect(0, column, &left, &top, &right, &bottom, false);
    PLT_TestMouse(list->myWindow, PLT_TEST_MOVE, (left + right) / 2, (top + bottom) / 2);
    PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_DOWN, (left + right) / 2, (top + bottom) / 2);
    PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_UP, (left + right) / 2, (top + bottom) / 2);
    TickLinks();
    return list->myEdit && list->myEdit->myVisible && myTab.myEdits.myEditColumn == column;
  }
  // A number cell of the first link row: a click opens its edit box, the text is typed key by
  // key and Enter applies it (and moves the box on to the row's next cell).
  std::string EnterLinkCell(const Case& c) {
    const int32_t column = int32_t(c.myIndex);
    const bool cobId = column == kColCobId;
    if (!myTab.myEdits.CommitEdit(0, column, cobId ? u"0x2A5" : u"7")) return "no start";
    TickLinks();
    auto value = [&] {
      const PdoLink& row = myTab.myLinks.myVisibleRows[0];
      return cobId ? row.CobIdValue() : row.GetColumnValue(uint32_t(column));
    };
    uint32_t old = value();
    if (!myTab.myEdits.CanEditNumber(0, column)) return "not editable";
    ConnectList* list = myTab.myList;
    if (!OpenLinkCell(column)) return "no edit";
    if (!TypeKeys(list->myEdit, c.myText, myOverSelection, &myTips)) return "no focus";
    QueueKeySequence(u"\r");
    for (int i = 0; i < 4; ++i) TickLinks();
    // The box moved on; the next case opens its cell again.
    QueueKeySequence(u"\x1b");
    TickLinks();
    if (cobId && myTab.myLinks.myVisibleRows[0].HasGeneratedCobId()) return "generated";
    return value() == old ? kUnchanged : std::to_string(value());
  }

  // --- The diagram: nodes 5 and 7 in a network window ---
  void OpenDiagram() {
    auto* second = new CanOpenDevice(nullptr, myEds, 7);
    second->myName.Assign(u"Second drive");
    ASSERT_TRUE(myApp.myProject.InsertNodeSorted(second, 7));
    // The diagram draws the nodes of its groups.
    auto* group = new ConfigGroup();
    ASSERT_TRUE(myApp.myProject.myGroups.Append(group));
    for (int32_t i = 0; i < myApp.myProject.myNodes.Count(); ++i) myApp.myProject.myNodes[i]->myGroup = group;
    myDiagramFrame = MakeTestFrame(u"Network", 600, 400);
    myDiagramDialog = new GOW_Dialog();
    ASSERT_TRUE(myDiagramDialog->InitWindow(myDiagramFrame));
    myDiagramOwner.myApplication = &myApp;
    myDiagram = NetworkWindow::Create(myDiagramDialog, &myDiagramOwner, 0, 0, 580, 380);
    ASSERT_NE(myDiagram, nullptr);
    myDiagramDialog->Show();
    myDiagram->Layout(true);
  }
  std::string EnterNodeId(const Case& c) {
    CanOpenDevice* device = myApp.myProject.GetNode(5);
    myDiagram->Layout(true);  // the other paths' undo snapshots may have replaced the devices
    int item = -1;
    for (size_t i = 0; i < myDiagram->Items().size(); ++i)
      if (myDiagram->Items()[i].myNodeIdText && myDiagram->Items()[i].myDevice == device) item = int(i);
    if (!device || item < 0) return "no item";
    // A click on the id opens the edit, as a user opens it.
    const NetworkItem& text = myDiagram->Items()[size_t(item)];
    int x = (text.myLeft + text.myRight) / 2 - myDiagram->myScrollX;
    int y = (text.myTop + text.myBottom) / 2 - myDiagram->myScrollY;
    PLT_TestMouse(myDiagram->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(myDiagram->myWindow, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(myDiagram->myWindow, PLT_TEST_LEFT_UP, x, y);
    PumpMessages();
    GOW_System::ProcessInput();
    GOW_Edit* edit = myDiagram->ActiveEdit();
    if (!edit || !edit->myVisible) return "no edit";
    TypeAndCommit(edit, c.myText, myOverSelection, &myTips);
    std::u16string shown = edit->Text();
    uint32_t id = device->myNodeId;
    PumpMessages();
    GOW_System::ProcessInput();  // the diagram's tick closes the edit
    if (id != 5) {
      if (!myApp.myProject.ChangeNodeId(device, 5)) return "not back";
      myDiagram->Layout(true);
      return std::to_string(id);
    }
    if (shown != u"5") return "shows " + Narrow(shown);
    if (!c.myText.empty() && c.myText != u"5" && myDiagramOwner.myRefusal.empty()) return "no refusal for the box";
    return kUnchanged;
  }

  // A name in the diagram: node 5's (myIndex 1) or its group's (2), opened by a click.
  std::string EnterDiagramName(const Case& c) {
    CanOpenDevice* device = myApp.myProject.GetNode(5);
    ConfigGroup* group = myApp.myProject.myGroups.Count() ? myApp.myProject.myGroups[0] : nullptr;
    if (!device || !group) return "no node";
    DYX_StaticString<32>& name = c.myIndex == 1 ? device->myName : group->myName;
    name.Assign(u"Old name");
    myDiagram->Layout(true);
    const NetworkItem* text = nullptr;
    for (const NetworkItem& item : myDiagram->Items()) {
      bool deviceName = item.myType == NETWORK_ITEM_CENTRED_TEXT && item.myDevice == device;
      bool groupName = item.myType == NETWORK_ITEM_TEXT && !item.myDevice && item.myGroup == group;
      if (c.myIndex == 1 ? deviceName : groupName) text = &item;
    }
    if (!text) return "no item";
    int x = (text->myLeft + text->myRight) / 2 - myDiagram->myScrollX;
    int y = (text->myTop + text->myBottom) / 2 - myDiagram->myScrollY;
    PLT_TestMouse(myDiagram->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(myDiagram->myWindow, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(myDiagram->myWindow, PLT_TEST_LEFT_UP, x, y);
    PumpMessages();
    GOW_System::ProcessInput();
    GOW_Edit* edit = myDiagram->ActiveEdit();
    if (!edit || !edit->myVisible) return "no edit";
    TypeAndCommit(edit, c.myText, myOverSelection, &myTips);
    PumpMessages();
    GOW_System::ProcessInput();  // the diagram's tick closes the edit
    std::string after = DYX_ToUtf8(name.myText);
    return after == "Old name" ? kUnchanged : after.empty() ? "(empty)" : after;
  }

  // --- The options view ---
  std::string EnterOption(const Case& c) {
    if (!myOptions.IsOpen()) {
      if (!myApp.OpenView(&myOptions)) return "not open";
      Tick(&myOptions);
    }
    uint32_t* binding = c.myIndex == 1 ? &myOptions.mySettings.myBootTime : &myOptions.mySettings.myDisabledCobIdValue;
    *binding = 7;
    auto* edit = static_cast<GOW_Edit*>(myOptions.myForm->FindControl(binding));
    if (!edit) return "no edit";
    edit->SetText(u"7", true);
    TypeAndCommit(edit, c.myText, myOverSelection, &myTips);
    Tick(&myOptions);
    return *binding == 7 ? kUnchanged : std::to_string(*binding);
  }

  // What the program said during a case: message boxes and log lines of every host.
  std::string Told() {
    std::string told;
    for (const auto& box : PLT_TakeMessageBoxRecords()) told += DYX_ToUtf8(box.text.c_str()) + "\n";
    std::vector<std::string> lines = LogLines();
    for (size_t i = myLogSeen; i < lines.size(); ++i) told += lines[i] + "\n";
    myLogSeen = lines.size();
    if (myPageNet)
      for (const std::string& line : myPageNet->myHost.myLog) told += line + "\n";
    std::u16string box;
    box.swap(myDiagramOwner.myRefusal);
    if (!box.empty()) told += "box: " + Narrow(box) + "\n";
    for (const std::string& line : myLinkHost.myLog) told += line + "\n";
    told += myTips;
    myTips.clear();
    return told;
  }

  bool myOverSelection = true;  // the text is typed over the old one selected, else after emptying it
  std::string myTips;            // the refusals said below the edits while typing
  OptionsView myOptions{&myApp};
  std::unique_ptr<ObjectAccessPanel> myEmbedded;
  std::unique_ptr<PageNetwork> myPageNet;
  std::unique_ptr<DeviceParameterPage> myPage;
  size_t myLogSeen = 0;
  HWND myPageFrame = nullptr;
  GOW_Dialog* myPageDialog = nullptr;
  GOW_Form* myPageForm = nullptr;
  linknet::RecordingHost myLinkHost;
  CanOpenConfig myLinkConfig;
  TextMap myTab;
  std::vector<EdsFile*> myLinkDescriptions;
  HWND myLinkFrame = nullptr;
  GOW_Dialog* myLinkDialog = nullptr;  // holds the link list's page
  HWND myDiagramFrame = nullptr;
  GOW_Dialog* myDiagramDialog = nullptr;
  NetworkWindowOwner myDiagramOwner;
  NetworkWindow* myDiagram = nullptr;  // a component of myDiagramDialog
};

// A refused cell shows the value it keeps, selected: the keys typed next replace it ("20"
// typed after a refused 65536 in an inhibit time of 30 is 20, never 3020).
TEST_F(ValueEntryTest, ARefusedLinkCellShowsItsValueSelectedForTheNextKeys) {
  OpenLinkList();
  for (int32_t column : {kColInhibitTime, kColEventTimer}) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(myTab.myEdits.CommitEdit(0, column, u"30"));
    TickLinks();
    auto value = [&] { return myTab.myLinks.myVisibleRows[0].GetColumnValue(uint32_t(column)); };
    ASSERT_EQ(value(), 30u);
    ASSERT_TRUE(OpenLinkCell(column));
    GOW_Edit* edit = myTab.myList->myEdit;
    ASSERT_TRUE(TypeKeys(edit, u"65536", true, &myTips));
    QueueKeySequence(u"\r");
    for (int i = 0; i < 4; ++i) TickLinks();
    EXPECT_EQ(value(), 30u);
    ASSERT_TRUE(edit->myVisible) << "the refused cell keeps its edit";
    EXPECT_EQ(std::u16string(edit->Text()), u"30");
    QueueKeySequence(u"20\r");
    for (int i = 0; i < 4; ++i) TickLinks();
    EXPECT_EQ(value(), 20u);
    QueueKeySequence(u"\x1b");
    TickLinks();
    std::string told = Told();
    EXPECT_NE(told.find("box: The value 65536 lies outside"), std::string::npos) << told;
  }
}

// The table of cases, a test for each entry path, so that each runs beside the others (the
// whole table takes minutes under the sanitizers on a busy machine).
class ValueEntryPathTest : public ValueEntryTest, public testing::WithParamInterface<int> {};

TEST_P(ValueEntryPathTest, TakesTheNumberTypedOrKeepsTheOldValueAndSaysWhy) {
  OpenObjectPaths();
  OpenPage();
  OpenLinkList();
  OpenDiagram();
  for (const Case& c : Cases()) for (bool overSelection : {true, false}) {
    if (c.myPath != GetParam()) continue;
    myOverSelection = overSelection;
    SCOPED_TRACE(std::string(kPathNames[c.myPath]) + ": \"" + Narrow(c.myText.substr(0, 40)) + "\" into " +
                 std::to_string(c.myIndex) + " of type " + std::to_string(c.myType) +
                 (overSelection ? ", typed over the old text selected" : ", typed into the emptied field"));
    Told();
    std::string after;
    switch (c.myPath) {
      case kObjectDictionaryTab:
      case kObjectAccessEdit:
      case kObjectAccessWrite:
      case kObjectAccessTypedWrite:
      case kGenericAccess: after = EnterObjectValue(c); break;
      case kDevicePage:
      case kPdoSection: after = EnterPageValue(c); break;
      case kLinkList: after = EnterLinkCell(c); break;
      case kOptions: after = EnterOption(c); break;
      case kDiagramNodeId: after = EnterNodeId(c); break;
      case kDiagramName: after = EnterDiagramName(c); break;
    }
    EXPECT_EQ(after, !overSelection && !c.myAfterEmptied.empty() ? c.myAfterEmptied : c.myAfter);
    std::string told = Told();
    if (!c.myTold.empty()) {
      EXPECT_NE(told.find(c.myTold), std::string::npos) << told;
    }
    if (myPageNet) myPageNet->myHost.myLog.clear();
    myLinkHost.myLog.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEntryPath, ValueEntryPathTest, testing::Range(0, int(std::size(kPathNames))),
                         [](const testing::TestParamInfo<int>& info) {
                           std::string name;  // "object access edit": "ObjectAccessEdit"
                           bool start = true;
                           for (const char* c = kPathNames[info.param]; *c; ++c) {
                             if (*c != ' ') name += start ? char(std::toupper(*c)) : *c;
                             start = *c == ' ';
                           }
                           return name;
                         });
