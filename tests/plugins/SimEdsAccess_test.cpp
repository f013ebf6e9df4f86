// The simulator's own EDS reader takes every access type of a description: rwr and rww
// objects are read and written like rw ones, ro and const only read, wo only written.
#include <gtest/gtest.h>

#include <string>

#include "SimEds.h"

namespace {

TEST(SimEdsAccess, EveryAccessTypeIsReadAndWrittenAsItsNameSays) {
  struct Case {
    const char* access;
    bool readable;
    bool writable;
  };
  const Case kCases[] = {
      {"ro", true, false},  {"wo", false, true},  {"rw", true, true},  {"const", true, false},
      {"rwr", true, true},  {"rww", true, true},  {"RWR", true, true}, {"RwW", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.access);
    std::string text = std::string("[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n") +
                       "[OptionalObjects]\nSupportedObjects=1\n1=0x6065\n" +
                       "[1000]\nDataType=0x0007\nAccessType=ro\nDefaultValue=0\n" +
                       "[6065]\nDataType=0x0007\nAccessType=" + c.access + "\nDefaultValue=2000\n";
    SimEdsDictionary eds;
    std::string problem;
    ASSERT_TRUE(eds.Parse(text, &problem)) << problem;
    int pos = eds.Find(0x6065, 0);
    ASSERT_GE(pos, 0);
    const SimEdsEntry& e = eds.Entries()[static_cast<size_t>(pos)];
    EXPECT_EQ(e.readable, c.readable);
    EXPECT_EQ(e.writable, c.writable);
  }
  SimEdsDictionary eds;
  std::string problem;
  EXPECT_FALSE(eds.Parse("[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n"
                         "[1000]\nDataType=0x0007\nAccessType=rwx\nDefaultValue=0\n",
                         &problem));
  EXPECT_NE(problem.find("AccessType"), std::string::npos) << problem;
}

}  // namespace
