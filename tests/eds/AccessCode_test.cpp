// What each access code lets a peer do with an object's value: the one judgement every
// reader and writer of values asks, and the value check and the description checks that
// follow it.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/DYX_Error.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"

namespace {

TEST(AccessCode, EveryCodeIsReadableWritableOrBothAsItsNameSays) {
  struct Case {
    uint32_t access;
    const char* name;
    bool readable;
    bool writable;
  };
  const Case kCases[] = {
      {ACCESS_CODE_RO, "ro", true, false},
      {ACCESS_CODE_WO, "wo", false, true},
      {ACCESS_CODE_RW, "rw", true, true},
      {ACCESS_CODE_CONST, "const", true, false},
      {ACCESS_CODE_RWR, "rwr", true, true},  // read-write, meant for a transmit PDO
      {ACCESS_CODE_RWW, "rww", true, true},  // read-write, meant for a receive PDO
      {ACCESS_CODE_UNDEFINED, nullptr, false, false},
      {7, nullptr, false, false},
      {0xFFFFFFFFu, nullptr, false, false},
  };
  const uint8_t low = 1, high = 10, value = 5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access);
    EXPECT_EQ(IsReadableAccess(c.access), c.readable);
    EXPECT_EQ(IsWritableAccess(c.access), c.writable);
    EXPECT_EQ(IsReadWriteAccess(c.access), c.readable && c.writable);
    // The description's text names the code; the checks of a description's text take a
    // named access that cannot be written as read-only, and a missing one as nothing.
    const char* name = AccessTypeName(c.access);
    EXPECT_STREQ(name ? name : "", c.name ? c.name : "");
    EXPECT_EQ(IsReadOnlyAccessType(c.access), c.name && !c.writable);
    // A value that fits is refused exactly where the object cannot be written.
    DYX_SetLastError(0);
    EXPECT_EQ(CheckObjectValue(8, DATATYPE_UNSIGNED8, c.access, &low, &high, 8, &value), c.writable);
    EXPECT_EQ(DYX_GetLastError(), c.writable ? 0u : uint32_t(VALUE_ERR_NO_WRITE_ACCESS));
  }
}

}  // namespace
