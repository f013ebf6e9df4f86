// The device page's access class of every access code: rows of rwr and rww objects can be
// edited like rw ones, a wo row is write-only, ro, const and an undefined access are shown
// read-only.
#include <gtest/gtest.h>

#include <cstdint>

#include "eds/EdsObjectInfo.h"
#include "views/DevicePageObjects.h"
#include "views/DeviceParameterPage.h"

namespace {

TEST(AccessClass, EveryAccessCodeHasTheClassItsNameSays) {
  struct Case {
    uint32_t access;
    uint32_t accessClass;
  };
  const Case kCases[] = {
      {ACCESS_CODE_RO, ACCESS_CLASS_READ_ONLY},
      {ACCESS_CODE_WO, ACCESS_CLASS_WRITE_ONLY},
      {ACCESS_CODE_RW, ACCESS_CLASS_WRITABLE},
      {ACCESS_CODE_CONST, ACCESS_CLASS_READ_ONLY},
      {ACCESS_CODE_RWR, ACCESS_CLASS_WRITABLE},
      {ACCESS_CODE_RWW, ACCESS_CLASS_WRITABLE},
      {ACCESS_CODE_UNDEFINED, ACCESS_CLASS_READ_ONLY},
      {7, ACCESS_CLASS_READ_ONLY},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access);
    EXPECT_EQ(AccessClassOf(c.access), c.accessClass);
    EXPECT_EQ(PageIsWritable(c.access), c.accessClass != ACCESS_CLASS_READ_ONLY);
  }
}

}  // namespace
