// The reflection registry: lookup by name, the 256-descriptor limit, the built-in types and
// registration of members, pointers and growing arrays.
#include "core/DYX_Reflection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_String.h"

namespace {

// Creates the single registry of type descriptors, then registers types and looks them up by name
// to check what was stored. A descriptor enters the registry from its own constructor, which
// cannot return a failure, so tests ask Contains, myIndex or the last error afterwards. A
// descriptor that was refused is deleted by the test; a registered one is left to the registry.
// The registry must exist before a descriptor is made; the fixture creates and destroys it, while
// the plain tests do so themselves or run without one.
struct Sample {
  uint32_t myId = 0;
  DYX_String myName;
};

class ReflectionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    // Create without an argument also registers the built-in types, so tests on this fixture start
    // with 28 descriptors, not with none.
    ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    registry = DYX_ReflectionRegistry::Instance();
  }
  void TearDown() override {
    // Allocation failure is switched off first, in case a test ended early with it armed.
    DYX_TestFailAllocationsAfter(-1);
    DYX_ReflectionRegistry::Destroy();
  }

  DYX_ReflectionRegistry* registry = nullptr;
};

TEST(DYX_StripTypeKeyword, RemovesOnlyLeadingKeywords) {
  struct Case {
    const char* name;
    const char* stripped;
  };
  // Keywords are removed repeatedly, but only as whole words at the front: "const class" goes
  // entirely, "classic" stays, and so does the "class" inside a template argument.
  const Case kCases[] = {
      {"RIV_Config", "RIV_Config"},
      {"class RIV_Config", "RIV_Config"},
      {"const class RIV_Config", "RIV_Config"},
      {"enum struct Kind", "Kind"},
      {"struct const int", "int"},
      {"classic", "classic"},
      {"class DYX_GrowingArray<class CanOpenDevice *,16>", "DYX_GrowingArray<class CanOpenDevice *,16>"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(DYX_StripTypeKeyword(c.name), c.stripped);
  }
}

TEST_F(ReflectionRegistryTest, CreateTwiceFailsWithInternalAndKeepsTheFirst) {
  EXPECT_FALSE(DYX_ReflectionRegistry::Create());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(DYX_ReflectionRegistry::Instance(), registry);
}

TEST_F(ReflectionRegistryTest, FindTypeStripsLeadingKeywordsAndMatchesCaseExactly) {
  // The constructor both registers the type and stores the name without its keyword.
  auto* type = new DYX_ReflectionClassType("class RIV_Config");
  ASSERT_TRUE(registry->Contains(type));
  EXPECT_STREQ(type->Name(), "RIV_Config");

  struct Case {
    const char* query;
    bool found;
  };
  // The query loses its keyword too, so "struct" finds a type registered as "class". Case and a
  // trailing space still count.
  const Case kCases[] = {
      {"RIV_Config", true}, {"class RIV_Config", true}, {"struct RIV_Config", true},
      {"riv_config", false}, {"RIV_CONFIG", false}, {"RIV_Config ", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.query);
    DYX_SetLastError(0);
    // The quiet form still sets an error on a miss, the plain not-found code, which is why it is
    // cleared for each query.
    EXPECT_EQ(DYX_FindType(registry, c.query, true), c.found ? type : nullptr);
    EXPECT_EQ(DYX_GetLastError(), c.found ? 0u : uint32_t(RIV_LOC_ERR_NOT_FOUND));
  }
}

TEST_F(ReflectionRegistryTest, FindTypeNotQuietRecordsTheNameAsDetail) {
  EXPECT_EQ(DYX_FindType(registry, "class Missing", false), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION);
  // The detail is the name without its keyword, not the query as given.
  EXPECT_TRUE(DYX_GetLastErrorText() == u"Missing");
}

TEST_F(ReflectionRegistryTest, The257thDescriptorIsRefusedWithTooManyTypes) {
  // The built-in types already take 28 places, so the fillers start at "Filler28". The growing
  // count keeps their names distinct.
  while (registry->myTypeCount < DYX_ReflectionCapacity) {
    std::string name = "Filler" + std::to_string(registry->myTypeCount);
    // Stops the test on a refusal; otherwise the count would stand still and the loop would not
    // end.
    ASSERT_TRUE(DYX_KeepIfRegistered(new DYX_ReflectionValueType(name.c_str(), 4)));
  }
  auto* extra = new DYX_ReflectionValueType("OneTooMany", 4);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_TOO_MANY_TYPES);
  EXPECT_FALSE(registry->Contains(extra));
  EXPECT_EQ(extra->myIndex, -1);
  EXPECT_EQ(DYX_FindType(registry, "OneTooMany", true), nullptr);
  EXPECT_EQ(registry->myTypeCount, DYX_ReflectionCapacity);
  // The registry did not take this one, so Destroy will not free it.
  delete extra;
}

TEST_F(ReflectionRegistryTest, BuiltinTypesHaveTheirSizesAndSharedPointers) {
  struct Case {
    const char* name;
    int32_t size;
  };
  // These are the registered sizes, not those of the compiler: wchar_t is 2 here, while on Linux
  // the compiler's own has 4 bytes.
  const Case kCases[] = {
      {"char", 1}, {"unsigned char", 1}, {"signed char", 1}, {"wchar_t", 2}, {"short", 2},
      {"unsigned short", 2}, {"signed short", 2}, {"int", 4}, {"unsigned int", 4}, {"signed int", 4},
      {"bool", 1}, {"float", 4}, {"double", 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* value = dynamic_cast<DYX_ReflectionValueType*>(DYX_FindType(registry, c.name, true));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mySize, c.size);
    // The pointer type is found under the value's name, a space and a star. The cast gives null
    // for a missing type and for one of another kind alike.
    auto* pointer = dynamic_cast<DYX_ReflectionPtrToType*>(DYX_FindType(registry, (std::string(c.name) + " *").c_str(), true));
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->myPointee, value);
    EXPECT_EQ(pointer->myOwned, 0);
  }
  EXPECT_NE(dynamic_cast<DYX_ReflectionStringType*>(DYX_FindType(registry, "DYX_String", true)), nullptr);
  EXPECT_NE(dynamic_cast<DYX_ReflectionAsciiStringType*>(DYX_FindType(registry, "DYX_AsciiString", true)), nullptr);
  // 13 values, 13 pointers to them and the 2 string types, which have no pointer type of their
  // own.
  EXPECT_EQ(registry->myTypeCount, 28);
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST(DYX_ReflectionRegistry, RegisterBuiltinTypesKeepsAnExistingInt) {
  DYX_SetLastError(0);
  // False leaves the registry empty, so the test can put its own "int" there before the built-in
  // types come.
  ASSERT_TRUE(DYX_ReflectionRegistry::Create(false));
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  auto* ownInt = new DYX_ReflectionValueType("int", 4);
  ASSERT_TRUE(registry->Contains(ownInt));

  EXPECT_TRUE(registry->RegisterBuiltinTypes());
  EXPECT_EQ(DYX_FindType(registry, "int", true), ownInt);
  EXPECT_EQ(registry->myTypeCount, 28);  // 1 kept + 12 values + 2 strings + 13 pointers
  auto* pointer = dynamic_cast<DYX_ReflectionPtrToType*>(DYX_FindType(registry, "int *", true));
  ASSERT_NE(pointer, nullptr);
  // The built-in pointer must refer to the "int" already present, not to a second one.
  EXPECT_EQ(pointer->myPointee, ownInt);
  EXPECT_NE(DYX_FindType(registry, "unsigned int", true), nullptr);
  DYX_ReflectionRegistry::Destroy();
  EXPECT_EQ(DYX_ReflectionRegistry::Instance(), nullptr);
}

TEST(DYX_ReflectionRegistry, CreateOutOfMemoryFailsAndLeavesNoRegistry) {
  // Every allocation of the built-in registration in turn fails; the last round succeeds.
  for (int successes = 0;; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    // Round n lets n allocations succeed and fails the next, so the failure moves one step further
    // through Create each time.
    DYX_TestFailAllocationsAfter(successes);
    bool created = DYX_ReflectionRegistry::Create();
    DYX_TestFailAllocationsAfter(-1);
    if (created) {
      EXPECT_EQ(DYX_ReflectionRegistry::Instance()->myTypeCount, 28);
      DYX_ReflectionRegistry::Destroy();
      break;
    }
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    // A failed Create must clear up after itself, or the next round would be refused because a
    // registry exists.
    EXPECT_EQ(DYX_ReflectionRegistry::Instance(), nullptr);
    // Ends the loop should Create keep failing for a reason other than the allocation limit.
    ASSERT_LT(successes, 100);
  }
}

TEST(DYX_ReflectionRegistry, DescriptorWithoutRegistryIsNotRegistered) {
  DYX_SetLastError(0);
  // No registry exists here, so the constructor can only record the error and leave the index at
  // -1; the test keeps ownership.
  auto* type = new DYX_ReflectionValueType("int", 4);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(type->myIndex, -1);
  delete type;
}

TEST_F(ReflectionRegistryTest, AddMemberGrowsTheTableInOrder) {
  auto* type = DYX_RegisterClassType<Sample>("Sample");
  ASSERT_NE(type, nullptr);
  // The member's type is given by name and must already be registered. Without a flags argument
  // the member gets DYX_REFLECT_EVERY_CONTEXT, checked below.
  EXPECT_TRUE(type->AddMemberOfType("unsigned int", "myId", int32_t(offsetof(Sample, myId))));
  EXPECT_TRUE(type->AddMemberOfType("DYX_String", "myName", int32_t(offsetof(Sample, myName)), DYX_REFLECT_FILE));
  ASSERT_EQ(type->myMemberCount, 2);
  EXPECT_STREQ(type->myMembers[0].myName, "myId");
  EXPECT_EQ(type->myMembers[0].myFlags, DYX_REFLECT_EVERY_CONTEXT);
  EXPECT_EQ(type->myMembers[1].myType, DYX_FindType(registry, "DYX_String", true));
  EXPECT_EQ(type->myMembers[1].myOffset, int32_t(offsetof(Sample, myName)));
  EXPECT_EQ(type->myMembers[1].myFlags, int32_t(DYX_REFLECT_FILE));
}

TEST_F(ReflectionRegistryTest, AddMemberFailuresLeaveTheTableUnchanged) {
  auto* type = DYX_RegisterClassType<Sample>("Sample");
  ASSERT_NE(type, nullptr);
  EXPECT_FALSE(type->AddMemberOfType("Unknown", "myId", 0));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION);

  DYX_SetLastError(0);
  // Armed only after the class is registered. "int" is already known, so the allocation that fails
  // belongs to adding the member.
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(type->AddMemberOfType("int", "myId", 0));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(type->myMemberCount, 0);
}

TEST_F(ReflectionRegistryTest, GrowingArrayTypesAreNamedAfterElementAndStep) {
  // The table below registers an array of "Sample *" while it is being initialised, so this
  // pointer type must come first. Its pointee is found by the name "int" and need not match its
  // own name.
  auto* pointer = DYX_RegisterPointerType("Sample *", "int", true);
  ASSERT_NE(pointer, nullptr);
  struct Case {
    DYX_ReflectionGrowingArrayType* type;
    const char* name;
    const char* element;
  };
  // The array's name keeps the element text as given, including "class", while the element itself
  // is looked up without it. Hence "class Sample *" leads to the type "Sample *".
  const Case kCases[] = {
      {DYX_RegisterGrowingArrayType<uint16_t, 16>("unsigned short"), "DYX_GrowingArray<unsigned short,16>",
       "unsigned short"},
      {DYX_RegisterGrowingArrayType<int*, 256>("class Sample *"), "DYX_GrowingArray<class Sample *,256>",
       "Sample *"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.type, nullptr);
    EXPECT_EQ(DYX_FindType(registry, c.name, true), c.type);
    EXPECT_EQ(c.type->myElement, DYX_FindType(registry, c.element, true));
  }
}

TEST_F(ReflectionRegistryTest, GrowingArrayRegistrationFailures) {
  struct Case {
    const char* what;
    // A function, so that each registration runs inside the loop, after the error is cleared and
    // the count noted, and not while the table is built.
    DYX_ReflectionGrowingArrayType* (*make)();
    uint32_t error;
  };
  // The template argument sets the size of a slot and must agree with the named element: 4 bytes
  // against the 2 of "unsigned short" is refused, as is a pointer in 2 bytes.
  const Case kCases[] = {
      {"unknown element", [] { return DYX_RegisterGrowingArrayType<int, 4>("Unknown"); },
       RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION},
      {"value of another size", [] { return DYX_RegisterGrowingArrayType<uint32_t, 4>("unsigned short"); },
       RIV_LOC_ERR_INTERNAL},
      {"pointer in a 2-byte slot", [] { return DYX_RegisterGrowingArrayType<uint16_t, 4>("int *"); },
       RIV_LOC_ERR_INTERNAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    int32_t before = registry->myTypeCount;
    EXPECT_EQ(c.make(), nullptr);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(registry->myTypeCount, before);
  }
}

TEST_F(ReflectionRegistryTest, FixedStringTypesAreRawValuesOfTheirByteSize) {
  ASSERT_TRUE(DYX_RegisterStaticStringTypes());
  struct Case {
    const char* name;
    int32_t size;
  };
  // Sizes are in bytes, not characters: DYX_StaticString takes 2 per character, so 32 gives 64,
  // and DYX_StaticAsciiString takes 1, so 64 stays 64.
  const Case kCases[] = {
      {"DYX_StaticString<32>", 64},
      {"DYX_StaticString<128>", 256},
      {"DYX_StaticString<512>", 1024},
      {"DYX_StaticAsciiString<64>", 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* value = dynamic_cast<DYX_ReflectionValueType*>(DYX_FindType(registry, c.name, true));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mySize, c.size);
  }
  // A second registration keeps the descriptors.
  int32_t count = registry->myTypeCount;
  EXPECT_TRUE(DYX_RegisterStaticStringTypes());
  EXPECT_EQ(registry->myTypeCount, count);
}

TEST_F(ReflectionRegistryTest, RegisterValueTypeKeepsAnExistingName) {
  DYX_ReflectionType* existing = DYX_FindType(registry, "int", true);
  // The existing name wins even though the size differs: 8 is asked for and the 4-byte "int" comes
  // back.
  EXPECT_EQ(DYX_RegisterValueType("int", 8), existing);
  DYX_ReflectionType* added = DYX_RegisterValueTypeOf<uint32_t>("CanOpenDeviceType");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(DYX_FindType(registry, "CanOpenDeviceType", true), added);
  EXPECT_EQ(DYX_RegisterValueTypeOf<uint32_t>("CanOpenDeviceType"), added);
  // A size of 0 is refused with its own error code, and no descriptor is returned.
  EXPECT_EQ(DYX_RegisterValueType("Empty", 0), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
}

}  // namespace
