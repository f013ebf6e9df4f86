// The object stream and the checksum pass: exact bytes, class headers, shared pointers,
// contexts, schema differences, the legacy layout and damaged or hostile streams.
#include "core/DYX_ObjectStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_GrowingArray.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds expected streams field by field, little-endian.
struct StreamBuilder {
  // Each builder call returns the builder itself, so a stream is written as one chain that ends by
  // taking this vector out. Lengths are given by hand and not computed, so a wrong length can be
  // built on purpose for the damaged streams.
  Bytes bytes;
  StreamBuilder& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // The low byte goes first, and U32 likewise sends its low half first, so 0x12345678 becomes 78
  // 56 34 12 whatever the byte order of the machine running the test.
  StreamBuilder& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  StreamBuilder& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  // The cast keeps the two's complement bits, so the pointer tag -2 is stored as FE FF FF FF.
  StreamBuilder& I32(int32_t v) { return U32(uint32_t(v)); }
  // A stored name: u16 length and the bytes.
  StreamBuilder& Name(const char* name) {
    // The terminator is neither counted nor stored. "myN" takes 5 bytes: 03 00 and three letters.
    U16(uint16_t(std::strlen(name)));
    for (const char* p = name; *p; ++p) U8(uint8_t(*p));
    return *this;
  }
  // A class header is a u16 member count and then the stored names. The one for myN and myT takes
  // 2 + 5 + 5 = 12 bytes and the one for myId 2 + 6 = 8, and these are the sizes behind the sums
  // in the expected streams below.
  StreamBuilder& Header(std::initializer_list<const char*> names) {
    U16(uint16_t(names.size()));
    for (const char* name : names) Name(name);
    return *this;
  }
  // A present DYX_String value.
  StreamBuilder& Wide(const char16_t* text) {
    // The flag byte 1 marks a text that is present, then comes the count in 16-bit units, without
    // a terminator. Wide(u"a") is 1 + 2 + 2 = 5 bytes, the length written in front of it. A null
    // text is the single byte 0, which the tests add with U8(0).
    U8(1).U16(uint16_t(std::char_traits<char16_t>::length(text)));
    for (const char16_t* p = text; *p; ++p) U16(*p);
    return *this;
  }
  StreamBuilder& Raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// ---- test records and their schemas ----

struct Pair {
  uint32_t myNumber = 0;
  DYX_String myText;
};

struct PairList {
  // The list owns its pairs, so elements must come from new, as NewPair makes them or as the
  // reader creates them. Pairs read before a failure are released here too.
  ~PairList() { myPairs.DeleteAll(); }
  DYX_GrowingArray<Pair*, 4> myPairs;
};

// The object that the pointer tests share. It is registered both through a shared pointer type and
// through an owned one, so the same struct shows both ways of writing.
struct Group {
  uint32_t myId = 0;
};

// There is no destructor because both members may hold the same group. A test that reads into this
// struct has to delete the group itself, once.
struct GroupRefs {
  Group* myFirst = nullptr;
  Group* mySecond = nullptr;
};

struct GroupList {
  // Each element is deleted, so an array that holds the same group twice must be shortened to one
  // entry before this runs, or the group is deleted twice.
  ~GroupList() { myGroups.DeleteAll(); }
  DYX_GrowingArray<Group*, 4> myGroups;
};

struct Contexts {
  uint32_t myAll = 0;
  uint32_t myFile = 0;
  uint32_t myUndo = 0;
  uint32_t mySum = 0;
};

// A reader's view of Pair from another program version: one member more, one less.
struct PairV2 {
  // The members stand in a different order from Pair and only myNumber has a counterpart in its
  // stream. The reader therefore has to match by stored name and cannot rely on position or
  // offset.
  uint32_t myNumber = 0;
  uint32_t myAdded = 0;
};

// Registered under the name RIV_Config, which the checksum looks up for itself. The members cover
// a fixed string, plain numbers, both string classes, a flag and objects behind pointers, so each
// kind of visit adds its own bytes to the sum.
struct Config {
  DYX_StaticString<32> myName;
  uint32_t myNumber = 0;
  DYX_String myText;
  DYX_AsciiString myAscii;
  bool myFlag = false;
  uint32_t myFileOnly = 0;
  DYX_GrowingArray<Group*, 4> myGroups;
  ~Config() { myGroups.DeleteAll(); }
};

// Everything at once, for round trips and truncation.
struct Everything {
  // myFavourite is left alone because it points at one of myGroups and is deleted with them.
  // myCount is released with DYX_Free to match the DYX_Alloc that creates it in the fixture.
  ~Everything() {
    myPairs.DeleteAll();
    myGroups.DeleteAll();
    DYX_Free(myCount);
  }
  DYX_GrowingArray<Pair*, 4> myPairs;
  DYX_GrowingArray<Group*, 4> myGroups;
  Group* myFavourite = nullptr;  // shared: one of myGroups
  DYX_AsciiString myAscii;
  DYX_StaticString<32> myFixed;
  DYX_GrowingArray<uint16_t, 16> myLocked;
  int* myCount = nullptr;  // built-in shared "int *"
};

// offsetof gives a size_t while the tests hand over 32-bit signed offsets, so the cast is made in
// one place.
#define OFFSET(type, member) int32_t(offsetof(type, member))

// Every test gets a fresh registry with the same small set of types, so types that one test adds,
// or flags it sets on the registry, do not reach the next. Write and Read then run one object
// through a memory stream, and most tests compare the result with bytes built by hand.
class ObjectStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last error outlives a call, so it is cleared here and again before each case in the
    // table tests. Otherwise a code left from an earlier step could pass for the expected one.
    DYX_SetLastError(0);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
    // registry and the type pointers without checking them again.
    ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    registry = DYX_ReflectionRegistry::Instance();
    ASSERT_TRUE(DYX_RegisterStaticStringTypes());

    pairType = DYX_RegisterClassType<Pair>("Pair");
    ASSERT_NE(pairType, nullptr);
    ASSERT_TRUE(pairType->AddMemberOfType("unsigned int", "myN", OFFSET(Pair, myNumber)));
    ASSERT_TRUE(pairType->AddMemberOfType("DYX_String", "myT", OFFSET(Pair, myText)));
    // The last argument makes the pointer owned: its object is written in full at each place it
    // occurs. "Group *" below passes false and is shared, so a group met again in the same stream
    // is written as its number.
    ASSERT_NE(DYX_RegisterPointerType("Pair *", "Pair", true), nullptr);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments. The array type is afterwards named from the element name given here, as
    // "DYX_GrowingArray<Pair *,4>".
    ASSERT_NE((DYX_RegisterGrowingArrayType<Pair*, 4>("Pair *")), nullptr);
    pairListType = DYX_RegisterClassType<PairList>("PairList");
    ASSERT_NE(pairListType, nullptr);
    ASSERT_TRUE(pairListType->AddMemberOfType("DYX_GrowingArray<Pair *,4>", "myPairs", OFFSET(PairList, myPairs)));

    groupType = DYX_RegisterClassType<Group>("Group");
    ASSERT_NE(groupType, nullptr);
    ASSERT_TRUE(groupType->AddMemberOfType("unsigned int", "myId", OFFSET(Group, myId)));
    ASSERT_NE(DYX_RegisterPointerType("Group *", "Group", false), nullptr);
    // A second name for the same C++ pointer type, this time owned. Tests pick shared or owned
    // treatment of a Group* by the registered name alone.
    ASSERT_NE(DYX_RegisterPointerType("Group * OWNED", "Group", true), nullptr);
    ASSERT_NE((DYX_RegisterGrowingArrayType<Group*, 4>("Group *")), nullptr);
    groupRefsType = DYX_RegisterClassType<GroupRefs>("GroupRefs");
    ASSERT_NE(groupRefsType, nullptr);
    ASSERT_TRUE(groupRefsType->AddMemberOfType("Group *", "myFirst", OFFSET(GroupRefs, myFirst)));
    ASSERT_TRUE(groupRefsType->AddMemberOfType("Group *", "mySecond", OFFSET(GroupRefs, mySecond)));
    groupListType = DYX_RegisterClassType<GroupList>("GroupList");
    ASSERT_NE(groupListType, nullptr);
    ASSERT_TRUE(groupListType->AddMemberOfType("DYX_GrowingArray<Group *,4>", "myGroups", OFFSET(GroupList, myGroups)));
  }
  void TearDown() override {
    // Switches the failing allocator off before the registry is destroyed, so that a test which
    // ended early cannot leave it armed for the next one.
    DYX_TestFailAllocationsAfter(-1);
    DYX_ReflectionRegistry::Destroy();
  }

  // Serializes into a growing memory stream and returns what was written. The bytes come back even
  // when the save is expected to fail, and expectOk says which result the call must give.
  Bytes Write(uint32_t bits, const void* object, DYX_ReflectionType* type, bool expectOk = true) {
    DYX_BinaryStream stream;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
    EXPECT_EQ(DYX_Serialize(bits, &stream, registry, object, type), expectOk);
    EXPECT_TRUE(stream.Close());
    // Size and data are used only after Close. The block then belongs to the caller, so it is
    // copied into a vector and given back with DYX_Free.
    Bytes bytes(data, data + size);
    DYX_Free(data);
    return bytes;
  }

  // Reads from a block of exactly the stream's size, so that any read past it is caught.
  bool Read(uint32_t bits, const Bytes& bytes, void* object, DYX_ReflectionType* type,
            uint32_t* endPosition = nullptr) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + 1]);  // new: not hit by the allocation hook
    uint8_t* data = block.get();
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. The truncation test reaches this case with length 0.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    uint32_t size = uint32_t(bytes.size());
    DYX_BinaryStream stream;
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
    bool ok = DYX_Deserialize(bits, &stream, registry, object, type);
    // The position is taken before the stream is closed. Comparing it with the stream's size shows
    // that the skipped members at the end were passed over as well.
    if (endPosition) *endPosition = stream.Position();
    stream.Close();
    return ok;
  }

  DYX_ReflectionRegistry* registry = nullptr;
  DYX_ReflectionClassType* pairType = nullptr;
  DYX_ReflectionClassType* pairListType = nullptr;
  DYX_ReflectionClassType* groupType = nullptr;
  DYX_ReflectionClassType* groupRefsType = nullptr;
  DYX_ReflectionClassType* groupListType = nullptr;
};

// The caller owns the new pair and normally hands it to an array that deletes it. A null text is
// allowed and stays null, which the stream keeps apart from an empty text.
Pair* NewPair(uint32_t number, const char16_t* text) {
  auto* pair = new Pair;
  pair->myNumber = number;
  pair->myText.Assign(text);
  return pair;
}

// ---- exact bytes ----

TEST_F(ObjectStreamTest, TwoMemberClassIsWrittenByteForByte) {
  Pair pair;
  pair.myNumber = 0x12345678;
  pair.myText.Assign(u"ab");
  const Bytes expected = {
      0x01, 0x00, 0x00, 0x00,                          // format number
      0x02, 0x00,                                      // two members
      0x03, 0x00, 'm', 'y', 'N',                       // first name
      0x03, 0x00, 'm', 'y', 'T',                       // second name
      0x04, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12,  // length 4, the number
      0x07, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x61, 0x00, 0x62, 0x00,  // length 7, the text
  };
  EXPECT_EQ(Write(DYX_REFLECT_FILE, &pair, pairType), expected);

  Pair back;
  // The hand-written bytes are read, not the output of Write, so a mistake made in the same way by
  // writer and reader would still show.
  ASSERT_TRUE(Read(DYX_REFLECT_FILE, expected, &back, pairType));
  EXPECT_EQ(back.myNumber, 0x12345678u);
  EXPECT_TRUE(back.myText.Equals(u"ab"));
  // The registry's format number is back at -1 once the call is over, so the number taken from one
  // stream does not linger into the next operation.
  EXPECT_EQ(registry->myFormatNumber, -1);
}

TEST_F(ObjectStreamTest, ClassHeaderIsWrittenOnlyBeforeTheFirstObject) {
  PairList list;
  ASSERT_TRUE(list.myPairs.Append(NewPair(1, u"a")));
  ASSERT_TRUE(list.myPairs.Append(NewPair(2, nullptr)));
  // The sizes add up as follows. The first pair is tag 4, header 12, number 4 + 4 and text 4 + 5,
  // which is 33. The second has no header: tag 4, number 8 and null text 4 + 1, which is 17. With
  // the count the member is 54 bytes long.
  const Bytes expected = StreamBuilder()
                             .U32(1)
                             .Header({"myPairs"})
                             .U32(4 + 33 + 17)  // count, tag + header + first pair, tag + second pair
                             .U32(2)
                             .I32(-2)
                             .Header({"myN", "myT"})
                             .U32(4).U32(1)
                             .U32(5).Wide(u"a")
                             .I32(-2)
                             .U32(4).U32(2)
                             .U32(1).U8(0)  // null text
                             .bytes;
  EXPECT_EQ(Write(DYX_REFLECT_FILE, &list, pairListType), expected);

  PairList back;
  ASSERT_TRUE(Read(DYX_REFLECT_FILE, expected, &back, pairListType));
  ASSERT_EQ(back.myPairs.Count(), 2);
  EXPECT_EQ(back.myPairs[0]->myNumber, 1u);
  EXPECT_TRUE(back.myPairs[0]->myText.Equals(u"a"));
  EXPECT_EQ(back.myPairs[1]->myNumber, 2u);
  // The flag byte 0 must come back as a null pointer and not as an empty string.
  EXPECT_EQ(back.myPairs[1]->myText.Text(), nullptr);
}

// Which classes have had their header written is remembered for one stream only. If the mark
// survived into the next save, the second stream would lack the 12 bytes of Pair's header and no
// reader could match its members.
TEST_F(ObjectStreamTest, EveryStreamRepeatsItsHeaders) {
  Pair pair;
  Bytes first = Write(DYX_REFLECT_FILE, &pair, pairType);
  EXPECT_EQ(Write(DYX_REFLECT_FILE, &pair, pairType), first);
}

// ---- schema differences ----

TEST_F(ObjectStreamTest, UnknownMembersAreSkippedAndAbsentMembersKeepTheirValues) {
  // The reader knows myN and a member myA the stream lacks, but not myT.
  auto* v2 = new DYX_ReflectionClassType("PairV2");
  ASSERT_TRUE(DYX_KeepIfRegistered(v2));
  ASSERT_TRUE(v2->AddMemberOfType("unsigned int", "myA", OFFSET(PairV2, myAdded)));
  ASSERT_TRUE(v2->AddMemberOfType("unsigned int", "myN", OFFSET(PairV2, myNumber)));

  struct Case {
    const char* what;
    Bytes stream;
  };
  // The text is framed with length 9, that is 1 + 2 + 3 * 2, which is all a reader needs to pass
  // over a member it does not know. In the third case MYN is a different name from myN, so the 5
  // is skipped and the 77 is read.
  const Case kCases[] = {
      {"unknown text after", StreamBuilder().U32(1).Header({"myN", "myT"}).U32(4).U32(77).U32(9).Wide(u"xyz").bytes},
      {"unknown text before", StreamBuilder().U32(1).Header({"myT", "myN"}).U32(9).Wide(u"xyz").U32(4).U32(77).bytes},
      {"name in other case", StreamBuilder().U32(1).Header({"MYN", "myN"}).U32(4).U32(5).U32(4).U32(77).bytes},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PairV2 back;
    // A value that the stream cannot supply. If the reader cleared or filled members that are
    // absent from the header, 4242 would be lost.
    back.myAdded = 4242;
    uint32_t end = 0;
    ASSERT_TRUE(Read(DYX_REFLECT_FILE, c.stream, &back, v2, &end));
    EXPECT_EQ(back.myNumber, 77u);
    EXPECT_EQ(back.myAdded, 4242u);
    EXPECT_EQ(end, c.stream.size());
  }
}

TEST_F(ObjectStreamTest, MemberLengthDecidesWhereTheNextMemberStarts) {
  struct Case {
    const char* what;
    Bytes stream;
    bool ok;
    uint32_t error;
  };
  // In the first case the frame is 6 bytes, of which 4 are the number, and the next length starts
  // after all 6. A reader that moved on by only 4 would take EE EE 05 00 as the length of the
  // text.
  const Case kCases[] = {
      // A stored value longer than the reader's: the rest of it is passed over.
      {"longer value", StreamBuilder().U32(1).Header({"myN", "myT"}).U32(6).U32(7).U16(0xEEEE).U32(5).Wide(u"q").bytes,
       true, 0},
      // The reader needs 4 bytes where the stream framed 2: damaged.
      {"shorter value", StreamBuilder().U32(1).Header({"myN", "myT"}).U32(2).U32(7).U32(5).Wide(u"q").bytes, false,
       RIV_LOC_ERR_FAILED_TO_READ_FILE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    Pair back;
    EXPECT_EQ(Read(0, c.stream, &back, pairType), c.ok);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    if (c.ok) {
      EXPECT_EQ(back.myNumber, 7u);
      EXPECT_TRUE(back.myText.Equals(u"q"));
    }
  }
}

TEST_F(ObjectStreamTest, ANameStoredTwiceIsReadOnce) {
  // The header names myN twice, with the values 1 and 2. The first one fills the member and the
  // second is passed over by its length, so the result is 1.
  const Bytes stream = StreamBuilder().U32(1).Header({"myN", "myN"}).U32(4).U32(1).U32(4).U32(2).bytes;
  Pair back;
  ASSERT_TRUE(Read(0, stream, &back, pairType));
  EXPECT_EQ(back.myNumber, 1u);
}

// ---- pointers ----

TEST_F(ObjectStreamTest, SharedPointerIsWrittenOnceAndReadAsOneObject) {
  Group group;
  group.myId = 9;
  GroupRefs refs{&group, &group};
  // The first member carries the object: tag -2 for a new object, header 8, then length and value
  // 8, 20 bytes in all. Being the first shared object it gets number 0, and the second member is
  // only that number, 4 bytes long.
  const Bytes expected = StreamBuilder()
                             .U32(1)
                             .Header({"myFirst", "mySecond"})
                             .U32(4 + 8 + 8)
                             .I32(-2)
                             .Header({"myId"})
                             .U32(4).U32(9)
                             .U32(4).I32(0)
                             .bytes;
  EXPECT_EQ(Write(0, &refs, groupRefsType), expected);

  GroupRefs back;
  ASSERT_TRUE(Read(0, expected, &back, groupRefsType));
  ASSERT_NE(back.myFirst, nullptr);
  // Equal addresses are the point here. Two separate groups with the same id would pass a
  // comparison of values and still break the sharing.
  EXPECT_EQ(back.myFirst, back.mySecond);
  EXPECT_EQ(back.myFirst->myId, 9u);
  delete back.myFirst;
}

TEST_F(ObjectStreamTest, NullPointerIsMinusOne) {
  GroupRefs refs;
  // A pointer that is not null and is never followed. It shows that reading the tag -1 stores null
  // and does not merely leave the member as it was.
  refs.mySecond = reinterpret_cast<Group*>(&refs);  // overwritten by the read
  const Bytes expected = StreamBuilder().U32(1).Header({"myFirst", "mySecond"}).U32(4).I32(-1).U32(4).I32(-1).bytes;
  GroupRefs none;
  EXPECT_EQ(Write(0, &none, groupRefsType), expected);
  ASSERT_TRUE(Read(0, expected, &refs, groupRefsType));
  EXPECT_EQ(refs.mySecond, nullptr);
}

TEST_F(ObjectStreamTest, PointerTagsOutsideTheTableFail) {
  auto* owned = DYX_RegisterGrowingArrayType<Group*, 16>("Group * OWNED");
  ASSERT_NE(owned, nullptr);
  auto* ownedList = new DYX_ReflectionClassType("OwnedGroupList");
  ASSERT_TRUE(DYX_KeepIfRegistered(ownedList));
  // The same member name and offset as in GroupList, but with owned elements. One stream and one
  // C++ struct therefore serve both types, and only the treatment of the tags differs.
  ASSERT_TRUE(ownedList->AddMember("myGroups", OFFSET(GroupList, myGroups), owned));

  struct Case {
    const char* what;
    DYX_ReflectionClassType* type;
    int32_t tag;
    uint32_t error;
  };
  // By the third element two groups have been read, numbered 0 and 1, so 2 is the first number out
  // of range. -1 and -2 are the only negative tags with a meaning, which makes -3 damaged. An
  // owned pointer has no numbers at all, so even 0 fails, and with a different error.
  const Case kCases[] = {
      {"shared, beyond the two read", groupListType, 5, RIV_LOC_ERR_FAILED_TO_READ_FILE},
      {"shared, just beyond", groupListType, 2, RIV_LOC_ERR_FAILED_TO_READ_FILE},
      {"shared, negative", groupListType, -3, RIV_LOC_ERR_FAILED_TO_READ_FILE},
      {"owned, a number", ownedList, 0, RIV_LOC_ERR_INTERNAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    const Bytes stream = StreamBuilder()
                             .U32(1)
                             .Header({"myGroups"})
                             .U32(4 + 20 + 12 + 4)
                             .U32(3)
                             .I32(-2).Header({"myId"}).U32(4).U32(10)
                             .I32(-2).U32(4).U32(11)
                             .I32(c.tag)
                             .bytes;
    GroupList back;
    EXPECT_FALSE(Read(0, stream, &back, c.type));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    // The array keeps the elements read.
    ASSERT_EQ(back.myGroups.Count(), 2);
    // The failure does not roll the array back. The two groups stay reachable in it, and so
    // GroupList's destructor can release them.
    EXPECT_EQ(back.myGroups[1]->myId, 11u);
  }
  // A valid back reference reads the same object again.
  const Bytes valid = StreamBuilder()
                          .U32(1)
                          .Header({"myGroups"})
                          .U32(4 + 20 + 4)
                          .U32(2)
                          .I32(-2).Header({"myId"}).U32(4).U32(10)
                          .I32(0)
                          .bytes;
  GroupList back;
  ASSERT_TRUE(Read(0, valid, &back, groupListType));
  ASSERT_EQ(back.myGroups.Count(), 2);
  EXPECT_EQ(back.myGroups[0], back.myGroups[1]);
  back.myGroups.SetSize(1);  // one object, deleted once
}

TEST_F(ObjectStreamTest, OwnedPointerIsWrittenInPlaceEveryTime) {
  auto* owned = DYX_FindType(registry, "Group * OWNED", true);
  auto* refs = new DYX_ReflectionClassType("OwnedRefs");
  ASSERT_TRUE(DYX_KeepIfRegistered(refs));
  ASSERT_TRUE(refs->AddMember("myFirst", OFFSET(GroupRefs, myFirst), owned));
  ASSERT_TRUE(refs->AddMember("mySecond", OFFSET(GroupRefs, mySecond), owned));
  Group group;
  group.myId = 3;
  GroupRefs object{&group, &group};
  // Both members point at the same group, yet the second is again tag -2 with the full value and
  // not the number 0. Only the class header is left out the second time, which makes it 12 bytes
  // instead of 20.
  const Bytes expected = StreamBuilder()
                             .U32(1)
                             .Header({"myFirst", "mySecond"})
                             .U32(4 + 8 + 8).I32(-2).Header({"myId"}).U32(4).U32(3)
                             .U32(4 + 8).I32(-2).U32(4).U32(3)
                             .bytes;
  EXPECT_EQ(Write(0, &object, refs), expected);
}

// ---- format number ----

TEST_F(ObjectStreamTest, WrongFormatNumberFailsAndChangesNothing) {
  // Only format 1 is accepted. The cases are the numbers on either side of it and the largest one.
  // The stream goes on with a valid value of 99, so a reader that checked the format too late
  // would change the 5.
  for (uint32_t format : {0u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(format);
    DYX_SetLastError(0);
    const Bytes stream = StreamBuilder().U32(format).Header({"myN"}).U32(4).U32(99).bytes;
    Pair back;
    back.myNumber = 5;
    EXPECT_FALSE(Read(0, stream, &back, pairType));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_UNSUPPORTED_VERSION);
    EXPECT_EQ(back.myNumber, 5u);
  }
}

TEST_F(ObjectStreamTest, DeserializeByNameFindsTheType) {
  Pair pair;
  pair.myNumber = 6;
  const Bytes bytes = Write(0, &pair, pairType);
  Pair back;
  uint32_t size = uint32_t(bytes.size());
  auto* data = const_cast<uint8_t*>(bytes.data());
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  // The unknown name must be refused before a byte is consumed, because the next call reads the
  // same stream from its start and has to succeed.
  EXPECT_FALSE(DYX_DeserializeByName("Unknown", 0, &stream, &back));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION);
  // The type was registered as "Pair", so the lookup has to ignore the leading "class ".
  ASSERT_TRUE(DYX_DeserializeByName("class Pair", 0, &stream, &back));
  EXPECT_EQ(back.myNumber, 6u);
}

// ---- contexts ----

class ContextTest : public ObjectStreamTest {
 protected:
  // The base fixture comes first, since it creates the registry that the types here are added to.
  void SetUp() override {
    ObjectStreamTest::SetUp();
    flagged = new DYX_ReflectionClassType("Contexts");
    ASSERT_TRUE(DYX_KeepIfRegistered(flagged));
    // A member registered without context bits belongs to every context. The three below take part
    // only when their own bit is among the bits of the call.
    ASSERT_TRUE(flagged->AddMemberOfType("int", "myAll", OFFSET(Contexts, myAll)));
    ASSERT_TRUE(flagged->AddMemberOfType("int", "myFile", OFFSET(Contexts, myFile), DYX_REFLECT_FILE));
    ASSERT_TRUE(flagged->AddMemberOfType("int", "myUndo", OFFSET(Contexts, myUndo), DYX_REFLECT_UNDO));
    ASSERT_TRUE(flagged->AddMemberOfType("int", "mySum", OFFSET(Contexts, mySum), DYX_REFLECT_CHECKSUM));
    // The same members in every context, to write streams that hold them all.
    everything = new DYX_ReflectionClassType("ContextsUnflagged");
    ASSERT_TRUE(DYX_KeepIfRegistered(everything));
    // Copies name, offset and type but not the context bits, so all members of this second type
    // count as unflagged and are written even with bits 0.
    for (int32_t i = 0; i < flagged->myMemberCount; ++i)
      ASSERT_TRUE(everything->AddMember(flagged->myMembers[i].myName, flagged->myMembers[i].myOffset,
                                        flagged->myMembers[i].myType));
  }
  DYX_ReflectionClassType* flagged = nullptr;
  DYX_ReflectionClassType* everything = nullptr;
};

// One row drives both context tests: names lists what the writer puts into the header, in member
// order, and values what the reader stores from a stream that holds all four members.
struct ContextCase {
  uint32_t bits;
  std::initializer_list<const char*> names;
  uint32_t values[4];  // myAll, myFile, myUndo, mySum after reading into 100s
};
// A flagged member takes part when it shares a bit with the call. FILE and UNDO together therefore
// select myAll, myFile and myUndo but not mySum, while bits 0 selects only the unflagged myAll.
const ContextCase kContextCases[] = {
    {DYX_REFLECT_UNDO, {"myAll", "myUndo"}, {1, 100, 3, 100}},
    {DYX_REFLECT_FILE, {"myAll", "myFile"}, {1, 2, 100, 100}},
    {DYX_REFLECT_CHECKSUM, {"myAll", "mySum"}, {1, 100, 100, 4}},
    {0, {"myAll"}, {1, 100, 100, 100}},
    {DYX_REFLECT_FILE | DYX_REFLECT_UNDO, {"myAll", "myFile", "myUndo"}, {1, 2, 3, 100}},
};

TEST_F(ContextTest, MembersOutsideTheContextAreNotWritten) {
  Contexts object{1, 2, 3, 4};
  for (const ContextCase& c : kContextCases) {
    SCOPED_TRACE(c.bits);
    StreamBuilder expected;
    // An excluded member is missing from the header too, not just from the values. With FILE the
    // stream is the format number, a header of two names, and the values 1 and 2, each framed with
    // length 4.
    expected.U32(1).Header(c.names);
    for (const char* name : c.names) {
      uint32_t value = std::strcmp(name, "myAll") == 0    ? 1
                       : std::strcmp(name, "myFile") == 0 ? 2
                       : std::strcmp(name, "myUndo") == 0 ? 3
                                                          : 4;
      expected.U32(4).U32(value);
    }
    EXPECT_EQ(Write(c.bits, &object, flagged), expected.bytes);
  }
}

TEST_F(ContextTest, MembersOutsideTheContextAreNotRead) {
  Contexts source{1, 2, 3, 4};
  const Bytes all = Write(0, &source, everything);
  for (const ContextCase& c : kContextCases) {
    SCOPED_TRACE(c.bits);
    // The source holds 1 to 4, so a member that still reads 100 was not touched.
    Contexts back{100, 100, 100, 100};
    uint32_t end = 0;
    ASSERT_TRUE(Read(c.bits, all, &back, flagged, &end));
    // Members outside the context are still passed over by their lengths, so the reader ends at
    // the end of the stream whatever bits it was given.
    EXPECT_EQ(end, all.size());
    EXPECT_EQ(back.myAll, c.values[0]);
    EXPECT_EQ(back.myFile, c.values[1]);
    EXPECT_EQ(back.myUndo, c.values[2]);
    EXPECT_EQ(back.mySum, c.values[3]);
  }
}

// ---- checksum ----

class ChecksumTest : public ObjectStreamTest {
 protected:
  void SetUp() override {
    ObjectStreamTest::SetUp();
    auto* config = DYX_RegisterClassType<Config>("RIV_Config");
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->AddMemberOfType("DYX_StaticString<32>", "myName", OFFSET(Config, myName)));
    ASSERT_TRUE(config->AddMemberOfType("unsigned int", "myNumber", OFFSET(Config, myNumber)));
    ASSERT_TRUE(config->AddMemberOfType("DYX_String", "myText", OFFSET(Config, myText)));
    ASSERT_TRUE(config->AddMemberOfType("DYX_AsciiString", "myAscii", OFFSET(Config, myAscii)));
    ASSERT_TRUE(config->AddMemberOfType("bool", "myFlag", OFFSET(Config, myFlag)));
    // The one member with a context bit. It lacks the checksum bit, so the checksum must not see
    // it.
    ASSERT_TRUE(config->AddMemberOfType("unsigned int", "myFileOnly", OFFSET(Config, myFileOnly), DYX_REFLECT_FILE));
    ASSERT_TRUE(config->AddMemberOfType("DYX_GrowingArray<Group *,4>", "myGroups", OFFSET(Config, myGroups)));
    Fill(&object);
  }
  // The values every checksum test starts from, with one group in the array.
  static void Fill(Config* config) {
    config->myName.Assign(u"Net");
    config->myNumber = 0x01020304;
    config->myText.Assign(u"hi");
    config->myAscii.Assign("ok");
    config->myFlag = true;
    auto* group = new Group;
    group->myId = 0xAABBCCDD;
    // This assertion only returns from Fill and not from the calling test, which is why the test
    // that fills a second object wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(config->myGroups.Append(group));
  }
  Config object;
};

TEST_F(ChecksumTest, ChecksumIsAdler32OfTheVisitedBytesInMemberOrder) {
  // With a null buffer zlib returns the start value of Adler-32, which is 1 and not 0.
  uLong expected = adler32(0, nullptr, 0);
  // The fixed string counts with its whole storage, 32 units of 2 bytes, and so includes the zeros
  // after "Net". The heap strings below count only their characters: "hi" gives 4 bytes and "ok"
  // gives 2, without length or terminator.
  expected = adler32(expected, reinterpret_cast<const Bytef*>(object.myName.myText), 64);
  expected = adler32(expected, reinterpret_cast<const Bytef*>(&object.myNumber), 4);
  expected = adler32(expected, reinterpret_cast<const Bytef*>(object.myText.Text()), 4);
  expected = adler32(expected, reinterpret_cast<const Bytef*>(object.myAscii.Text()), 2);
  expected = adler32(expected, reinterpret_cast<const Bytef*>(&object.myFlag), 1);
  // The group is reached through the array and the pointer, but neither the element count nor the
  // address enters the sum. An address would make the result differ between two equal objects.
  expected = adler32(expected, reinterpret_cast<const Bytef*>(&object.myGroups[0]->myId), 4);
  EXPECT_EQ(DYX_ComputeChecksum(&object), uint32_t(expected));
}

TEST_F(ChecksumTest, EveryVisitedByteChangesTheChecksum) {
  const uint32_t base = DYX_ComputeChecksum(&object);
  struct Field {
    const char* what;
    uint8_t* bytes;
    size_t size;
  };
  const Field kFields[] = {
      {"fixed string, text and zero tail", reinterpret_cast<uint8_t*>(object.myName.myText), 64},
      {"number", reinterpret_cast<uint8_t*>(&object.myNumber), 4},
      {"text", reinterpret_cast<uint8_t*>(object.myText.myText), 4},
      {"8-bit text", reinterpret_cast<uint8_t*>(object.myAscii.myText), 2},
      {"group in array", reinterpret_cast<uint8_t*>(&object.myGroups[0]->myId), 4},
  };
  for (const Field& f : kFields) {
    for (size_t i = 0; i < f.size; ++i) {
      SCOPED_TRACE(testing::Message() << f.what << " byte " << i);
      uint8_t saved = f.bytes[i];
      // Changes one byte at a time and puts it back afterwards. A single byte moves Adler-32's
      // plain sum by less than its modulus 65521, so the checksum is certain to differ and the
      // test cannot fail through a chance collision.
      f.bytes[i] = saved == 0 ? 0x20 : uint8_t(saved ^ 0x01);
      EXPECT_NE(DYX_ComputeChecksum(&object), base);
      f.bytes[i] = saved;
    }
  }
  // The flag is switched as a bool and not through its byte, because a bool holding anything but 0
  // or 1 has no defined value. Setting it back also confirms that every byte changed above was
  // restored.
  object.myFlag = false;
  EXPECT_NE(DYX_ComputeChecksum(&object), base);
  object.myFlag = true;
  EXPECT_EQ(DYX_ComputeChecksum(&object), base);
}

TEST_F(ChecksumTest, BytesOutsideTheVisitLeaveTheChecksum) {
  const uint32_t base = DYX_ComputeChecksum(&object);
  object.myFileOnly = 12345;  // a file-only member takes no part in the checksum
  EXPECT_EQ(DYX_ComputeChecksum(&object), base);
  // An equal object made elsewhere: other addresses, same bytes.
  Config copy;
  ASSERT_NO_FATAL_FAILURE(Fill(&copy));
  EXPECT_EQ(DYX_ComputeChecksum(&copy), base);
}

TEST_F(ObjectStreamTest, ChecksumWithoutRivConfigFails) {
  Pair pair;
  // The base fixture registers no RIV_Config. The lookup has to fail before the object is touched,
  // since a Pair is passed here. The result is 0, and the error code says why.
  EXPECT_EQ(DYX_ComputeChecksum(&pair), 0u);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION);
}

// ---- legacy layout ----

TEST_F(ObjectStreamTest, LegacyLayoutNamesTheMembersOfEveryObject) {
  // Here every object states its member count and puts each name directly before its length and
  // value. The first pair is 4 + 2 + 13 + 14 = 33 bytes and the second 4 + 2 + 12 + 13 = 31. The
  // second may therefore list other members than the first, and its unknown myX is skipped by its
  // length 3.
  const Bytes stream = StreamBuilder()  // no format number
                           .U16(1).Name("myPairs").U32(4 + 33 + 31)
                           .U32(2)
                           .I32(-2).U16(2).Name("myN").U32(4).U32(1).Name("myT").U32(5).Wide(u"a")
                           .I32(-2).U16(2).Name("myX").U32(3).U8(1).U8(2).U8(3).Name("myN").U32(4).U32(2)
                           .bytes;
  // Nothing in the stream marks the old layout. The flag on the registry selects it, so it has to
  // be set before the read starts.
  registry->myLegacyFlag = 1;
  PairList back;
  uint32_t end = 0;
  ASSERT_TRUE(Read(0, stream, &back, pairListType, &end));
  registry->myLegacyFlag = 0;
  EXPECT_EQ(end, stream.size());
  ASSERT_EQ(back.myPairs.Count(), 2);
  EXPECT_EQ(back.myPairs[0]->myNumber, 1u);
  EXPECT_TRUE(back.myPairs[0]->myText.Equals(u"a"));
  EXPECT_EQ(back.myPairs[1]->myNumber, 2u);
}

// ---- round trip and damaged streams ----

class EverythingTest : public ObjectStreamTest {
 protected:
  void SetUp() override {
    ObjectStreamTest::SetUp();
    ASSERT_NE((DYX_RegisterGrowingArrayType<uint16_t, 16>("unsigned short")), nullptr);
    type = DYX_RegisterClassType<Everything>("Everything");
    ASSERT_NE(type, nullptr);
    // The groups are registered ahead of the favourite, so they are also written first and the
    // favourite becomes a mere number. The truncation test relies on this order: a favourite that
    // was read must already be in the array.
    ASSERT_TRUE(type->AddMemberOfType("DYX_GrowingArray<Pair *,4>", "myPairs", OFFSET(Everything, myPairs)));
    ASSERT_TRUE(type->AddMemberOfType("DYX_GrowingArray<Group *,4>", "myGroups", OFFSET(Everything, myGroups)));
    ASSERT_TRUE(type->AddMemberOfType("Group *", "myFavourite", OFFSET(Everything, myFavourite)));
    ASSERT_TRUE(type->AddMemberOfType("DYX_AsciiString", "myAscii", OFFSET(Everything, myAscii)));
    ASSERT_TRUE(type->AddMemberOfType("DYX_StaticString<32>", "myFixed", OFFSET(Everything, myFixed)));
    ASSERT_TRUE(type->AddMemberOfType("DYX_GrowingArray<unsigned short,16>", "myLocked", OFFSET(Everything, myLocked)));
    ASSERT_TRUE(type->AddMemberOfType("int *", "myCount", OFFSET(Everything, myCount)));

    // The middle pair gets a null text, so the round trip covers both forms of a string inside one
    // array.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(source.myPairs.Append(NewPair(i, i == 1 ? nullptr : u"pair")));
    for (uint32_t i = 0; i < 2; ++i) {
      auto* group = new Group;
      group->myId = 50 + i;
      ASSERT_TRUE(source.myGroups.Append(group));
    }
    source.myFavourite = source.myGroups[1];
    source.myAscii.Assign("ascii");
    source.myFixed.Assign(u"fixed");
    for (uint16_t v : {0x1000, 0x2000, 0x6000}) ASSERT_TRUE(source.myLocked.Append(v));
    source.myCount = static_cast<int*>(DYX_Alloc(sizeof(int)));
    *source.myCount = -7;
    bytes = Write(DYX_REFLECT_FILE, &source, type);
  }
  DYX_ReflectionClassType* type = nullptr;
  Everything source;
  Bytes bytes;
};

TEST_F(EverythingTest, RoundTripRebuildsTheObject) {
  Everything back;
  ASSERT_TRUE(Read(DYX_REFLECT_FILE, bytes, &back, type));
  ASSERT_EQ(back.myPairs.Count(), 3);
  EXPECT_EQ(back.myPairs[2]->myNumber, 2u);
  EXPECT_EQ(back.myPairs[1]->myText.Text(), nullptr);
  ASSERT_EQ(back.myGroups.Count(), 2);
  // The same object, not an equal one. myFavourite was stored as number 1, the second shared
  // object of the stream.
  EXPECT_EQ(back.myFavourite, back.myGroups[1]);
  EXPECT_STREQ(back.myAscii.Text(), "ascii");
  EXPECT_TRUE(back.myFixed == u"fixed");
  ASSERT_EQ(back.myLocked.Count(), 3);
  EXPECT_EQ(back.myLocked[2], 0x6000);
  ASSERT_NE(back.myCount, nullptr);
  EXPECT_EQ(*back.myCount, -7);
  // Writing the rebuilt object again compares everything at once, including members that have no
  // check of their own above.
  EXPECT_EQ(Write(DYX_REFLECT_FILE, &back, type), bytes);
}

TEST_F(EverythingTest, EveryTruncationFailsCleanly) {
  const uint32_t kStreamErrors[] = {RIV_LOC_ERR_FILE_EOF, RIV_LOC_ERR_FAILED_TO_READ_FILE};
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    DYX_SetLastError(0);
    Everything back;
    // Each proper prefix of the stream is tried, from 0 bytes up to one byte short. No cut may be
    // taken for a complete object, not even one that falls exactly between two members.
    EXPECT_FALSE(Read(DYX_REFLECT_FILE, Bytes(bytes.begin(), bytes.begin() + long(length)), &back, type));
    uint32_t error = DYX_GetLastError();
    EXPECT_TRUE(error == kStreamErrors[0] || error == kStreamErrors[1]) << std::hex << error;
    // The table of numbered shared objects must be empty after a failed read as well. Entries left
    // in it would point at groups that the destructor of back deletes.
    EXPECT_EQ(registry->myStreamObjects.Count(), 0);
    // A shared object read before the cut belongs to the array; the favourite is one of them.
    if (back.myFavourite) {
      // Everything deletes only what is in myGroups. A favourite outside the array would leak, and
      // one already released would dangle.
      EXPECT_GE(back.myGroups.IndexOf(back.myFavourite), 0);
    }
  }
}

TEST_F(EverythingTest, OutOfMemoryWhileReadingFailsCleanly) {
  // The hook lets the given number of allocations succeed and then fails them. Raising it by one
  // per round puts the failure at each allocation of the read in turn, until a round needs no more
  // than it is allowed.
  for (int successes = 0;; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    Everything back;
    DYX_TestFailAllocationsAfter(successes);
    bool ok = Read(DYX_REFLECT_FILE, bytes, &back, type);
    // Disarmed before the result is examined, so that only the read itself runs with failing
    // allocations.
    DYX_TestFailAllocationsAfter(-1);
    if (ok) break;
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    // A read that failed for some other reason would never succeed, and this bound ends the loop
    // then.
    ASSERT_LT(successes, 200);
  }
}

TEST_F(ObjectStreamTest, HostileStreamsFailWithoutAllocatingWhatTheyClaim) {
  struct Case {
    const char* what;
    Bytes stream;
    DYX_ReflectionClassType* type;
    uint32_t error;
  };
  const Bytes pairHeader = StreamBuilder().U32(1).Header({"myN", "myT"}).bytes;
  const Bytes listHeader = StreamBuilder().U32(1).Header({"myPairs"}).bytes;
  // A pointer takes at least its 4-byte tag, so the count is limited by the bytes left: 3 elements
  // need 12 where only 8 follow. The count 0x80000001 times 4 wraps to 4 in 32-bit arithmetic,
  // exactly the bytes present, so the comparison must not be made on a wrapped product.
  const Case kCases[] = {
      {"huge array count", StreamBuilder().Raw(listHeader).U32(8).U32(0xFFFFFFFF).U32(0).bytes, pairListType,
       RIV_LOC_ERR_FILE_EOF},
      {"array count 2^31 - 1", StreamBuilder().Raw(listHeader).U32(8).U32(0x7FFFFFFF).U32(0).bytes, pairListType,
       RIV_LOC_ERR_FILE_EOF},
      {"array count above 2^31", StreamBuilder().Raw(listHeader).U32(8).U32(0x80000001).U32(0).bytes, pairListType,
       RIV_LOC_ERR_FILE_EOF},
      {"array count one more than fits", StreamBuilder().Raw(listHeader).U32(12).U32(3).I32(-1).I32(-1).bytes,
       pairListType, RIV_LOC_ERR_FILE_EOF},
      {"string count past the end", StreamBuilder().Raw(pairHeader).U32(4).U32(1).U32(5).U8(1).U16(0xFFFF).U16('a').bytes,
       pairType, RIV_LOC_ERR_FILE_EOF},
      {"string flag 2", StreamBuilder().Raw(pairHeader).U32(4).U32(1).U32(3).U8(2).U16(0).bytes, pairType,
       RIV_LOC_ERR_FAILED_TO_READ_FILE},
      {"member length past the end", StreamBuilder().Raw(pairHeader).U32(0xFFFFFFF0).U32(1).bytes, pairType,
       RIV_LOC_ERR_FILE_EOF},
      {"skipped member length past the end", StreamBuilder().U32(1).Header({"myZ"}).U32(0x7FFFFFFF).U32(1).bytes,
       pairType, RIV_LOC_ERR_FILE_EOF},
      {"member count past the end", StreamBuilder().U32(1).U16(0xFFFF).Name("myN").bytes, pairType,
       RIV_LOC_ERR_FILE_EOF},
      {"name length past the end", StreamBuilder().U32(1).U16(1).U16(0xFFFF).U8('m').bytes, pairType,
       RIV_LOC_ERR_FILE_EOF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    PairList list;
    Pair pair;
    // Both objects exist in every case and the type decides which one is read into. The checks on
    // the list below therefore hold trivially for the Pair cases.
    void* object = c.type == pairListType ? static_cast<void*>(&list) : static_cast<void*>(&pair);
    EXPECT_FALSE(Read(0, c.stream, object, c.type));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    // The count was refused before the array was sized.
    EXPECT_EQ(list.myPairs.Count(), 0);
    EXPECT_EQ(list.myPairs.myItems, nullptr);
  }
}

// ---- members the reader no longer has ----

// An older program's root: the first group, an array that later versions dropped, the
// groups themselves and a favourite among them, all through shared pointers.
struct OldRoot {
  // Nothing is deleted by this struct. The test fills it with groups that live on the stack, so
  // the arrays only borrow them.
  Group* myFirst = nullptr;
  DYX_GrowingArray<Group*, 4> myOld;
  DYX_GrowingArray<Group*, 4> myItems;
  Group* myFav = nullptr;
};
// The same root today: myOld is gone; the groups read belong to it.
struct NewRoot {
  ~NewRoot() { myItems.DeleteAll(); }
  Group* myFirst = nullptr;
  DYX_GrowingArray<Group*, 4> myItems;
  Group* myFav = nullptr;
};
// The pairs are embedded by value and not held through pointers, so the stream has no tags here
// and the class header sits inside the first Pair written.
struct OldPairs {
  Pair myOldSub;
  Pair mySub;
};
struct NewPairs {
  Pair mySub;
};

class RetiredMemberTest : public ObjectStreamTest {
 protected:
  void SetUp() override {
    ObjectStreamTest::SetUp();
    oldRoot = DYX_RegisterClassType<OldRoot>("OldRoot");
    ASSERT_NE(oldRoot, nullptr);
    ASSERT_TRUE(oldRoot->AddMemberOfType("Group *", "myFirst", OFFSET(OldRoot, myFirst)));
    ASSERT_TRUE(oldRoot->AddMemberOfType("DYX_GrowingArray<Group *,4>", "myOld", OFFSET(OldRoot, myOld)));
    ASSERT_TRUE(oldRoot->AddMemberOfType("DYX_GrowingArray<Group *,4>", "myItems", OFFSET(OldRoot, myItems)));
    ASSERT_TRUE(oldRoot->AddMemberOfType("Group *", "myFav", OFFSET(OldRoot, myFav)));
    newRoot = DYX_RegisterClassType<NewRoot>("NewRoot");
    ASSERT_NE(newRoot, nullptr);
    ASSERT_TRUE(newRoot->AddMemberOfType("Group *", "myFirst", OFFSET(NewRoot, myFirst)));
    // A retired member has a type and a name but no offset. The type tells the reader how to walk
    // through the stored value, and there is no place in the object to put the result.
    ASSERT_TRUE(newRoot->AddRetiredMember("DYX_GrowingArray<Group *,4>", "myOld"));
    ASSERT_TRUE(newRoot->AddMemberOfType("DYX_GrowingArray<Group *,4>", "myItems", OFFSET(NewRoot, myItems)));
    ASSERT_TRUE(newRoot->AddMemberOfType("Group *", "myFav", OFFSET(NewRoot, myFav)));

    oldPairs = DYX_RegisterClassType<OldPairs>("OldPairs");
    ASSERT_NE(oldPairs, nullptr);
    ASSERT_TRUE(oldPairs->AddMemberOfType("Pair", "myOldSub", OFFSET(OldPairs, myOldSub)));
    ASSERT_TRUE(oldPairs->AddMemberOfType("Pair", "mySub", OFFSET(OldPairs, mySub)));
    newPairs = DYX_RegisterClassType<NewPairs>("NewPairs");
    ASSERT_NE(newPairs, nullptr);
    ASSERT_TRUE(newPairs->AddRetiredMember("Pair", "myOldSub"));
    ASSERT_TRUE(newPairs->AddMemberOfType("Pair", "mySub", OFFSET(NewPairs, mySub)));
  }

  DYX_ReflectionClassType* oldRoot = nullptr;
  DYX_ReflectionClassType* newRoot = nullptr;
  DYX_ReflectionClassType* oldPairs = nullptr;
  DYX_ReflectionClassType* newPairs = nullptr;
};

// The retired array numbered x first: the reader must count it, or myFav (y, number 1)
// would read as z. A reference to x itself has nothing in the new model to point to.
TEST_F(RetiredMemberTest, RetiredMemberKeepsTheNumbersOfTheSharedObjectsItHeld) {
  Group x{1}, y{2}, z{3};
  struct Case {
    const char* what;
    Group* fav;
    int32_t favIndex;  // in the new myItems; -1 null
  };
  // In the stream x is number 0, y is 1 and z is 2. In the first case myFav is stored as 1; had
  // the retired array not been counted, y and z would be 0 and 1 and the favourite would come out
  // as z. In the second case it is stored as 0, which leads to x and must read as null.
  const Case kCases[] = {{"favourite among the items", &y, 0}, {"favourite only in the retired array", &x, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OldRoot old;
    ASSERT_TRUE(old.myOld.Append(&x));
    ASSERT_TRUE(old.myItems.Append(&y));
    ASSERT_TRUE(old.myItems.Append(&z));
    old.myFav = c.fav;
    Bytes stream = Write(DYX_REFLECT_FILE, &old, oldRoot);
    old.myOld.Clear();
    old.myItems.Clear();

    NewRoot back;
    uint32_t end = 0;
    ASSERT_TRUE(Read(DYX_REFLECT_FILE, stream, &back, newRoot, &end)) << std::hex << DYX_GetLastError();
    EXPECT_EQ(end, stream.size());
    ASSERT_EQ(back.myItems.Count(), 2);
    EXPECT_EQ(back.myItems[0]->myId, 2u);
    EXPECT_EQ(back.myItems[1]->myId, 3u);
    EXPECT_EQ(back.myFav, c.favIndex < 0 ? nullptr : back.myItems[c.favIndex]);
    EXPECT_EQ(back.myFirst, nullptr);
  }
}

// The retired member held the class's first value, and with it the class header: the
// value read after it has none of its own.
TEST_F(RetiredMemberTest, RetiredMemberHoldingAClassesFirstValueKeepsItsHeader) {
  // myOldSub is written first and takes the 12-byte header of Pair. The value of mySub starts
  // directly with the length of its number, so it can be read only if the names were picked up
  // from the retired value.
  OldPairs old;
  old.myOldSub.myNumber = 5;
  old.myOldSub.myText.Assign(u"old");
  old.mySub.myNumber = 7;
  old.mySub.myText.Assign(u"kept");
  Bytes stream = Write(DYX_REFLECT_FILE, &old, oldPairs);
  NewPairs back;
  ASSERT_TRUE(Read(DYX_REFLECT_FILE, stream, &back, newPairs)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(back.mySub.myNumber, 7u);
  EXPECT_TRUE(back.mySub.myText.Equals(u"kept"));
}

TEST_F(RetiredMemberTest, RetiredMembersAreNeverWritten) {
  NewPairs pairs;
  pairs.mySub.myNumber = 9;
  // The value of mySub is header 12, number 4 + 4 and null text 4 + 1, so 25 bytes. It carries the
  // header itself, and the outer header names mySub alone: the retired member neither appears nor
  // uses up the first-value place.
  const Bytes pairValue = StreamBuilder().Header({"myN", "myT"}).U32(4).U32(9).U32(1).U8(0).bytes;
  const Bytes expected =
      StreamBuilder().U32(1).Header({"mySub"}).U32(uint32_t(pairValue.size())).Raw(pairValue).bytes;
  EXPECT_EQ(Write(DYX_REFLECT_FILE, &pairs, newPairs), expected);
}

// ---- streams that claim more memory than they hold ----

// An object far bigger than its stream form: a class header of no members makes every
// later value of it 0 bytes, so each costs only its 4-byte pointer tag.
struct Big {
  // 512 units of 2 bytes make 1024 bytes per object, against 4 bytes for its tag in the stream.
  DYX_StaticString<512> myText;
};
struct BigList {
  ~BigList() { myBigs.DeleteAll(); }
  DYX_GrowingArray<Big*, 4> myBigs;
};

class ReadBudgetTest : public ObjectStreamTest {
 protected:
  void SetUp() override {
    ObjectStreamTest::SetUp();
    bigType = DYX_RegisterClassType<Big>("Big");
    ASSERT_NE(bigType, nullptr);
    ASSERT_TRUE(bigType->AddMemberOfType("DYX_StaticString<512>", "myText", OFFSET(Big, myText)));
    // Owned pointers, so each tag -2 asks for a new object.
    ASSERT_NE(DYX_RegisterPointerType("Big *", "Big", true), nullptr);
    ASSERT_NE((DYX_RegisterGrowingArrayType<Big*, 4>("Big *")), nullptr);
    bigListType = DYX_RegisterClassType<BigList>("BigList");
    ASSERT_NE(bigListType, nullptr);
    ASSERT_TRUE(bigListType->AddMemberOfType("DYX_GrowingArray<Big *,4>", "myBigs", OFFSET(BigList, myBigs)));
  }
  // A list of count objects of 1 KB, each 4 bytes in the stream.
  static Bytes EmptyObjects(uint32_t count) {
    StreamBuilder b;
    // The member's length is 4 for the count, 4 for each tag and 2 for the empty class header.
    // With 3 objects that is 4 + 12 + 2 = 18.
    b.U32(1).Header({"myBigs"}).U32(4 + 4 * count + 2).U32(count);
    b.I32(-2).U16(0);  // the first value carries the empty header
    for (uint32_t i = 1; i < count; ++i) b.I32(-2);
    return b.bytes;
  }

  DYX_ReflectionClassType* bigType = nullptr;
  DYX_ReflectionClassType* bigListType = nullptr;
};

TEST_F(ReadBudgetTest, StreamOfEmptyObjectsIsRefusedWithinASmallMultipleOfItsSize) {
  // 800 KB of stream would make 200 MB of objects.
  const Bytes stream = EmptyObjects(200000);
  BigList back;
  // The stream is 800024 bytes long, so the limit checked below is 16 * 800024 + 16777216 =
  // 29577600 bytes. That is room for 28884 objects of 1024 bytes out of the 200000 claimed, and
  // the read has to stop by then.
  EXPECT_FALSE(Read(DYX_REFLECT_FILE, stream, &back, bigListType));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_READ_FILE);
  // What was made before the refusal stays within the budget: 16 bytes per stream byte and
  // 16 MiB.
  EXPECT_LT(uint64_t(back.myBigs.Count()) * sizeof(Big), 16 * stream.size() + (16u << 20));
}

TEST_F(ReadBudgetTest, StreamsThatHoldTheirObjectsReadWhole) {
  const uint32_t kCounts[] = {100, 20000};
  for (uint32_t count : kCounts) {
    SCOPED_TRACE(count);
    BigList list;
    // These objects are written with their full text, over 1 KB each in the stream. The 20000 of
    // them need more than 16 MiB and still must be read, because the budget grows with the size of
    // the stream.
    for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(list.myBigs.Append(new Big));
    Bytes stream = Write(DYX_REFLECT_FILE, &list, bigListType);
    BigList back;
    EXPECT_TRUE(Read(DYX_REFLECT_FILE, stream, &back, bigListType)) << std::hex << DYX_GetLastError();
    EXPECT_EQ(back.myBigs.Count(), int32_t(count));
    // A small stream of a few empty objects stays within the floor of the budget.
    BigList few;
    // 1000 empty objects make about 1 MB from some 4 KB of stream. That is far more than 16 times
    // the stream's size, and only the fixed 16 MiB part of the budget lets it through.
    EXPECT_TRUE(Read(DYX_REFLECT_FILE, EmptyObjects(1000), &few, bigListType));
  }
}

// ---- fixed strings and overlong texts ----

struct Named {
  DYX_StaticString<32> myName;
};

// A stored fixed string whose 32 units are all letters has no terminator: reading ends it
// at the last unit, so its length stays inside the value.
TEST_F(ObjectStreamTest, FullFixedStringReadsBackTerminated) {
  auto* namedType = DYX_RegisterClassType<Named>("Named");
  ASSERT_NE(namedType, nullptr);
  ASSERT_TRUE(namedType->AddMemberOfType("DYX_StaticString<32>", "myName", OFFSET(Named, myName)));
  StreamBuilder b;
  b.U32(1).Header({"myName"}).U32(64);
  // 32 units fill the 64 bytes completely and leave no room for a zero.
  for (int i = 0; i < 32; ++i) b.U16(u'A');
  std::unique_ptr<Named> back(new Named);  // on the heap, so that an overrun is caught
  ASSERT_TRUE(Read(DYX_REFLECT_FILE, b.bytes, back.get(), namedType));
  // The last letter is given up for the terminator, so 31 of the 32 remain. Without it a length
  // count would run on past the end of the object.
  EXPECT_EQ(back->myName.Length(), 31);
  EXPECT_EQ(back->myName.myText[31], 0);
  EXPECT_EQ(back->myName.myText[30], u'A');
}

// A text too long for its u16 count fails the save with an error that names the field,
// every time, and leaves the rest of the object writable once it is shortened.
TEST_F(ObjectStreamTest, OverlongTextFailsTheSaveNamingTheField) {
  PairList list;
  ASSERT_TRUE(list.myPairs.Append(NewPair(1, u"short")));
  // A u16 count ends at 65535, so 70000 units cannot be expressed. The save must fail, because a
  // count cut to 16 bits would store 4464 and damage everything after it.
  std::u16string longText(70000, u'x');
  ASSERT_TRUE(list.myPairs.Append(NewPair(2, longText.c_str())));
  // The second attempt shows that a failed save leaves nothing behind that would change the
  // outcome or the reported field of the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    DYX_SetLastError(0);
    Write(DYX_REFLECT_FILE, &list, pairListType, false);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
    // The field is named by the class that directly holds the text and its member, not by the path
    // from the outer list.
    EXPECT_TRUE(DYX_GetLastErrorText() == u"Pair.myT");
  }
  // Only the offending text is replaced. The same list then saves without an error, so the failed
  // attempts did not alter the object or block the registry.
  list.myPairs[1]->myText.Assign(u"fixed");
  DYX_SetLastError(0);
  Write(DYX_REFLECT_FILE, &list, pairListType, true);
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

}  // namespace
