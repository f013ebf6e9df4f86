// Descriptions, description references and parameter values in project streams and undo
// snapshots: equal repository descriptions are reused, missing ones become the project's
// own, snapshots use handles, and damaged records fail without reaching past their body.
#include "eds/EdsProjectRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "eds/EdsStoredCopy.h"
#include "tests/core/WrittenBytes.h"
#include "tests/eds/EdsTestSupport.h"
#include "tests/eds/StoredRecordLayout.h"

namespace {

// The project members these records serve, as a small root class.
struct TestProject {
  ~TestProject() {
    for (ParameterValue* value : myParamValues) delete value;
  }
  DYX_GrowingArray<EdsFile*, 16> myProjectEdsFiles;  // not owned
  EdsFile* myEds = nullptr;                          // a node's description
  DYX_GrowingArray<ParameterValue*, 256> myParamValues;
};

// The project host: the descriptions of the project being read or written, and the ones
// it owns outside the repository.
class FakeHost : public EdsProjectHost {
 public:
  bool AdoptOutsideEds(EdsFile* eds) override { return myOutside.Append(eds); }
  DYX_GrowingArray<EdsFile*, 16>* ProjectEdsFiles() override { return myProject ? &myProject->myProjectEdsFiles : nullptr; }
  bool IsOutsideEds(const EdsFile* eds) override { return myOutside.IndexOf(const_cast<EdsFile*>(eds)) >= 0; }
  void Clear() {
    for (EdsFile* eds : myOutside) EdsFile::Delete(eds);
    myOutside.Clear();
  }
  TestProject* myProject = nullptr;
  DYX_GrowingArray<EdsFile*, 16> myOutside;
};

FakeHost theHost;

class EdsProjectRecordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    theHome = std::make_unique<ScopedDataHome>("eds_project_record_");
    ASSERT_FALSE(theHome->Path().empty());
    ASSERT_TRUE(EdsRepository::Create());
    std::string folder = theHome->Path() + "/fixtures";
    mkdir(folder.c_str(), 0700);
    for (const std::string& path : WriteFixtureDescriptions(folder))
      ASSERT_TRUE(gEdsRepository->ImportEds(Wide(path).c_str())) << path << ": " << std::hex << DYX_GetLastError();
    RegisterTypes();
  }
  static void TearDownTestSuite() {
    theHost.Clear();
    EdsRepository::Destroy();
    theHome.reset();
  }

  static void RegisterTypes() {
    if (!DYX_ReflectionRegistry::Instance()) {
      ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    }
    DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
    if (!registry->Lookup("EdsFile *")) {
      ASSERT_TRUE(RegisterParameterValueType());
      ASSERT_NE(DYX_RegisterPointerType("ParameterValue *", "ParameterValue", true), nullptr);
      ASSERT_TRUE(RegisterEdsFileTypes(&theHost));
      ASSERT_NE((DYX_RegisterGrowingArrayType<ParameterValue*, 256>("ParameterValue *")), nullptr);
      ASSERT_NE((DYX_RegisterGrowingArrayType<EdsFile*, 16>("EdsFile *")), nullptr);
    }
    theRoot = static_cast<DYX_ReflectionClassType*>(registry->Lookup("EdsRecordTestProject"));
    if (theRoot) return;
    theRoot = DYX_RegisterClassType<TestProject>("EdsRecordTestProject");
    ASSERT_NE(theRoot, nullptr);
    TestProject p;
    auto offset = [&](const void* member) { return int32_t(static_cast<const char*>(member) - reinterpret_cast<char*>(&p)); };
    ASSERT_TRUE(theRoot->AddMemberOfType("DYX_GrowingArray<EdsFile *,16>", "myProjectEdsFiles",
                                         offset(&p.myProjectEdsFiles), DYX_REFLECT_FILE));
    ASSERT_TRUE(theRoot->AddMemberOfType("EdsFile * REFERENCE", "myEds", offset(&p.myEds)));
    ASSERT_TRUE(theRoot->AddMemberOfType("DYX_GrowingArray<ParameterValue *,256>", "myParamValues",
                                         offset(&p.myParamValues)));
  }

  void SetUp() override {
    DYX_SetLastError(0);
    ASSERT_TRUE(gEdsRepository && gEdsRepository->myEdsFiles.myCount >= 2) << "the fixture descriptions were not imported";
  }
  void TearDown() override {
    theHost.Clear();
    theHost.myProject = nullptr;
  }

  // The project written in the context (file or snapshot).
  static std::vector<uint8_t> Save(TestProject* project, uint32_t context) {
    theHost.myProject = project;
    return WrittenBytes([&](DYX_BinaryStream* stream) {
      return DYX_Serialize(context, stream, DYX_ReflectionRegistry::Instance(), project, theRoot);
    });
  }
  static bool Load(std::vector<uint8_t> bytes, TestProject* project, uint32_t context) {
    theHost.myProject = project;
    uint32_t size = uint32_t(bytes.size());
    uint8_t* data = bytes.data();
    DYX_BinaryStream stream;
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
    return DYX_Deserialize(context, &stream, DYX_ReflectionRegistry::Instance(), project, theRoot);
  }

  // Runs one descriptor directly in a context over a memory block.
  static bool ReadWith(const char* typeName, std::vector<uint8_t> bytes, void* object, uint32_t context,
                       uint32_t* position = nullptr) {
    uint32_t size = uint32_t(bytes.size());
    uint8_t* data = bytes.data();
    DYX_BinaryStream stream;
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
    DYX_ReflectionContextMask = context | DYX_REFLECT_READ_WRITE;
    bool ok = DYX_ReflectionRegistry::Instance()->Lookup(typeName)->Read(&stream, object);
    DYX_ReflectionContextMask = 0;
    if (position) *position = stream.Position();
    return ok;
  }
  static std::vector<uint8_t> WriteWith(const char* typeName, const void* object, uint32_t context) {
    return WrittenBytes([&](DYX_BinaryStream* stream) {
      DYX_ReflectionContextMask = context | DYX_REFLECT_READ_WRITE;
      bool ok = DYX_ReflectionRegistry::Instance()->Lookup(typeName)->Write(stream, object);
      DYX_ReflectionContextMask = 0;
      return ok;
    });
  }

  // Whether the write succeeds, for one that must fail (nothing written is kept).
  static bool WriteResult(const char* typeName, const void* object, uint32_t context) {
    uint32_t size = 0;
    uint8_t* data = nullptr;
    DYX_BinaryStream stream;
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
    DYX_ReflectionContextMask = context | DYX_REFLECT_READ_WRITE;
    bool ok = DYX_ReflectionRegistry::Instance()->Lookup(typeName)->Write(&stream, object);
    DYX_ReflectionContextMask = 0;
    stream.Discard();
    DYX_Free(data);
    return ok;
  }

  static EdsFile* Stored(int i) { return gEdsRepository->myEdsFiles[i]; }

  static inline std::unique_ptr<ScopedDataHome> theHome;
  static inline DYX_ReflectionClassType* theRoot = nullptr;
};

// ---------------------------------------------------------------------------------------
// Descriptions in project files

TEST_F(EdsProjectRecordTest, DescriptionInTheRepositoryIsReusedWhenRead) {
  TestProject saved;
  ASSERT_TRUE(saved.myProjectEdsFiles.Append(Stored(1)));
  ASSERT_TRUE(saved.myProjectEdsFiles.Append(Stored(0)));
  saved.myEds = Stored(0);
  std::vector<uint8_t> file = Save(&saved, DYX_REFLECT_FILE);
  // The whole record travels in the file even though this machine has it.
  EXPECT_GT(file.size(), size_t(Stored(0)->myCompressedText.myPackedSize + Stored(1)->myCompressedText.myPackedSize));

  TestProject read;
  ASSERT_TRUE(Load(file, &read, DYX_REFLECT_FILE)) << std::hex << DYX_GetLastError();
  ASSERT_EQ(read.myProjectEdsFiles.myCount, 2);
  EXPECT_EQ(read.myProjectEdsFiles[0], Stored(1));
  EXPECT_EQ(read.myProjectEdsFiles[1], Stored(0));
  EXPECT_EQ(read.myEds, Stored(0));
  EXPECT_EQ(theHost.myOutside.myCount, 0);
}

TEST_F(EdsProjectRecordTest, DescriptionMissingFromTheRepositoryBecomesTheProjectsOwn) {
  TestProject saved;
  ASSERT_TRUE(saved.myProjectEdsFiles.Append(Stored(0)));
  ASSERT_TRUE(saved.myProjectEdsFiles.Append(Stored(1)));
  saved.myEds = Stored(1);
  std::vector<uint8_t> file = Save(&saved, DYX_REFLECT_FILE);

  EdsRepository* repository = gEdsRepository;
  gEdsRepository = nullptr;  // another machine: its repository lacks both
  TestProject read;
  bool ok = Load(file, &read, DYX_REFLECT_FILE);
  gEdsRepository = repository;
  ASSERT_TRUE(ok) << std::hex << DYX_GetLastError();
  ASSERT_EQ(theHost.myOutside.myCount, 2);
  EXPECT_EQ(read.myProjectEdsFiles[0], theHost.myOutside[0]);
  EXPECT_EQ(read.myProjectEdsFiles[1], theHost.myOutside[1]);
  EXPECT_EQ(read.myEds, theHost.myOutside[1]);
  EXPECT_TRUE(EdsSameDescription(theHost.myOutside[0], Stored(0)));
  EXPECT_TRUE(EdsSameDescription(theHost.myOutside[1], Stored(1)));
}

TEST_F(EdsProjectRecordTest, NullDescriptionsAndReferencesStoreTheirMarkers) {
  EdsFile* none = nullptr;
  std::vector<uint8_t> record = WriteWith("EdsFile *", &none, DYX_REFLECT_FILE);
  EXPECT_EQ(record, std::vector<uint8_t>(16, 0));
  EdsFile* read = Stored(0);
  ASSERT_TRUE(ReadWith("EdsFile *", record, &read, DYX_REFLECT_FILE));
  EXPECT_EQ(read, nullptr);

  TestProject project;
  ASSERT_TRUE(project.myProjectEdsFiles.Append(Stored(0)));
  theHost.myProject = &project;
  struct Case {
    const char* what;
    EdsFile* eds;
    uint32_t stored;
  };
  const Case kCases[] = {
      {"no description", nullptr, 0xFFFFFFFFu},
      {"the first listed description", Stored(0), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = WriteWith("EdsFile * REFERENCE", &c.eds, DYX_REFLECT_FILE);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(DYX_ReadLe32(bytes.data()), c.stored);
    EdsFile* back = Stored(1);
    ASSERT_TRUE(ReadWith("EdsFile * REFERENCE", bytes, &back, DYX_REFLECT_FILE));
    EXPECT_EQ(back, c.stored == 0 ? Stored(0) : nullptr);
  }
  auto* reference = static_cast<EdsFileReferenceReflection*>(DYX_ReflectionRegistry::Instance()->Lookup("EdsFile * REFERENCE"));
  EXPECT_EQ(reference->myUnresolved.Count(), 0) << "none and a listed description are no loss";

  // A description the project does not list is never written as none: the node would lose it.
  EdsFile* unlisted = Stored(1);
  EXPECT_FALSE(WriteResult("EdsFile * REFERENCE", &unlisted, DYX_REFLECT_FILE));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
  EXPECT_NE(std::u16string(DYX_GetLastErrorText().myText).find(Stored(1)->myProductName.Str()), std::u16string::npos);

  // Positions that name no description (beyond the list, or a record stored empty) read as
  // none and are kept for the report.
  ASSERT_TRUE(project.myProjectEdsFiles.Append(nullptr));
  for (uint32_t position : {1u, 5u}) {
    SCOPED_TRACE(position);
    reference->myUnresolved.Clear();
    std::vector<uint8_t> bytes(4);
    DYX_WriteLe32(bytes.data(), position);
    EdsFile* back = Stored(1);
    ASSERT_TRUE(ReadWith("EdsFile * REFERENCE", bytes, &back, DYX_REFLECT_FILE));
    EXPECT_EQ(back, nullptr);
    ASSERT_EQ(reference->myUnresolved.Count(), 1);
    EXPECT_EQ(reference->myUnresolved[0], static_cast<const void*>(&back));
  }
  reference->myUnresolved.Clear();
}

// ---------------------------------------------------------------------------------------
// Undo snapshots

TEST_F(EdsProjectRecordTest, SnapshotRestoresTheVeryDescriptionThroughAHandle) {
  // A description the project owns outside the repository, and one of the repository.
  EdsFile* outside = EdsReadStoredCopy(gEdsRepository->CopyPath(Stored(0)));
  ASSERT_NE(outside, nullptr);
  ASSERT_TRUE(theHost.AdoptOutsideEds(outside));
  for (EdsFile* eds : {outside, Stored(1)}) {
    TestProject saved;
    saved.myEds = eds;
    std::vector<uint8_t> snapshot = Save(&saved, DYX_REFLECT_UNDO);
    // No description record in a snapshot: only the u32 handle, never the pointer.
    EXPECT_LT(snapshot.size(), 200u);
    TestProject restored;
    ASSERT_TRUE(Load(snapshot, &restored, DYX_REFLECT_UNDO));
    EXPECT_EQ(restored.myEds, eds);
  }
  EdsFile* handleSource = outside;
  std::vector<uint8_t> handle = WriteWith("EdsFile * REFERENCE", &handleSource, DYX_REFLECT_UNDO);
  ASSERT_EQ(handle.size(), 4u);
  EXPECT_GE(DYX_ReadLe32(handle.data()), 1u);
  EXPECT_LT(DYX_ReadLe32(handle.data()), 1000u);

  // A description freed since the snapshot is never handed out again.
  theHost.Clear();
  EdsFile* back = Stored(0);
  ASSERT_TRUE(ReadWith("EdsFile * REFERENCE", handle, &back, DYX_REFLECT_UNDO));
  EXPECT_EQ(back, nullptr);
}

// ---------------------------------------------------------------------------------------
// Parameter values

TEST_F(EdsProjectRecordTest, ParameterValuesStoreKeyBitLengthAndWholeBytes) {
  struct Case {
    uint32_t bits;
    size_t dataBytes;
  };
  const Case kCases[] = {{0, 0}, {1, 1}, {8, 1}, {12, 2}, {32, 4}, {64, 8}, {200, 25}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    ParameterValue value;
    value.myKey = 0x00021800;
    value.myBitLength = c.bits;
    if (c.dataBytes) {
      value.myData = static_cast<uint8_t*>(DYX_Alloc(c.dataBytes));
      for (size_t i = 0; i < c.dataBytes; ++i) value.myData[i] = uint8_t(0xA0 + i);
    }
    std::vector<uint8_t> bytes = WriteWith("ParameterValue", &value, DYX_REFLECT_FILE);
    ASSERT_EQ(bytes.size(), 8 + c.dataBytes);
    EXPECT_EQ(DYX_ReadLe32(bytes.data()), 0x00021800u);
    EXPECT_EQ(DYX_ReadLe32(bytes.data() + 4), c.bits);
    ParameterValue back;
    ASSERT_TRUE(ReadWith("ParameterValue", bytes, &back, DYX_REFLECT_FILE));
    EXPECT_EQ(back.myKey, value.myKey);
    EXPECT_EQ(back.myBitLength, c.bits);
    if (c.dataBytes) {
      ASSERT_NE(back.myData, nullptr);
      EXPECT_EQ(0, std::memcmp(back.myData, value.myData, c.dataBytes));
    }
  }
}

TEST_F(EdsProjectRecordTest, ParameterValuesRoundTripInsideAProject) {
  TestProject saved;
  for (uint32_t i = 0; i < 3; ++i) {
    auto* value = new ParameterValue;
    value->myKey = 0x2000 + i;
    value->myBitLength = 12;
    value->myData = static_cast<uint8_t*>(DYX_Alloc(2));
    value->myData[0] = uint8_t(i);
    value->myData[1] = 0x0F;
    ASSERT_TRUE(saved.myParamValues.Append(value));
  }
  TestProject read;
  ASSERT_TRUE(Load(Save(&saved, DYX_REFLECT_FILE), &read, DYX_REFLECT_FILE));
  ASSERT_EQ(read.myParamValues.myCount, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.myParamValues[int32_t(i)]->myKey, 0x2000 + i);
    EXPECT_EQ(read.myParamValues[int32_t(i)]->myData[0], uint8_t(i));
  }
}

// ---------------------------------------------------------------------------------------
// Damaged records

TEST_F(EdsProjectRecordTest, DamagedDescriptionRecordsFailWithoutLeavingAnything) {
  EdsFile* source = Stored(0);
  std::vector<uint8_t> good = WriteWith("EdsFile *", &source, DYX_REFLECT_FILE);
  // The identity words changed so that no repository description matches: the body is read.
  DYX_WriteLe32(good.data() + 12, DYX_ReadLe32(good.data() + 12) ^ 1);
  const uint32_t body = DYX_ReadLe32(good.data() + 16);
  ASSERT_EQ(good.size(), 20 + size_t(body));
  {
    EdsFile* read = nullptr;
    uint32_t position = 0;
    std::vector<uint8_t> followed = good;
    followed.push_back(0x77);
    ASSERT_TRUE(ReadWith("EdsFile *", followed, &read, DYX_REFLECT_FILE, &position));
    EXPECT_EQ(position, good.size());
    ASSERT_EQ(theHost.myOutside.myCount, 1);
    EXPECT_TRUE(EdsSameDescription(read, source));
    theHost.Clear();
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t error;
  };
  std::vector<uint8_t> longBody = good;
  DYX_WriteLe32(longBody.data() + 16, body + 1);
  std::vector<uint8_t> shortBody = good;
  DYX_WriteLe32(shortBody.data() + 16, body - 7);  // the record reaches past its body
  std::vector<uint8_t> hostile = good;
  hostile[20] = 'X';  // not a record
  const Case kCases[] = {
      {"identity cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10), RIV_LOC_ERR_FILE_EOF},
      {"body length missing", std::vector<uint8_t>(good.begin(), good.begin() + 18), RIV_LOC_ERR_FILE_EOF},
      {"body longer than the stream", longBody, RIV_LOC_ERR_FILE_EOF},
      {"record longer than its body", shortBody, RIV_LOC_ERR_CFG_NOT_VALID},
      {"body that is no record", hostile, RIV_LOC_ERR_CFG_NOT_VALID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    EdsFile* read = Stored(1);
    EXPECT_FALSE(ReadWith("EdsFile *", c.bytes, &read, DYX_REFLECT_FILE));
    EXPECT_EQ(read, nullptr);
    uint32_t error = DYX_GetLastError();
    EXPECT_TRUE(error == c.error || (c.error == RIV_LOC_ERR_CFG_NOT_VALID && error == RIV_LOC_ERR_FILE_EOF))
        << std::hex << error;
    EXPECT_EQ(theHost.myOutside.myCount, 0);
  }
}

// A description record that stays small because its block packs to almost nothing is
// refused before its size is allocated; records that each stay within their bounds still
// count against the allocation budget of the stream they come in, so that many of them
// cannot claim more than the stream's size allows.
TEST_F(EdsProjectRecordTest, PaddedDescriptionsCannotClaimMemoryBeyondTheStreamsBudget) {
  constexpr size_t kBound = 1 << 20;  // the most a padded record may ask for at once
  EdsFile* source = Stored(0);
  std::vector<uint8_t> member = WriteWith("EdsFile *", &source, DYX_REFLECT_FILE);
  DYX_WriteLe32(member.data() + 12, DYX_ReadLe32(member.data() + 12) ^ 1);  // not the repository's
  std::vector<uint8_t> record(member.begin() + 20, member.end());
  std::vector<uint8_t> padded = WithPaddedBlock(record, source, 2 << 20);
  member.resize(16);
  std::vector<uint8_t> length(4);
  DYX_WriteLe32(length.data(), uint32_t(padded.size()));
  member.insert(member.end(), length.begin(), length.end());
  member.insert(member.end(), padded.begin(), padded.end());
  DYX_TestTakeLargestAllocation();
  EdsFile* read = nullptr;
  EXPECT_FALSE(ReadWith("EdsFile *", member, &read, DYX_REFLECT_FILE));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_TOO_LARGE);
  EXPECT_LE(DYX_TestTakeLargestAllocation(), kBound);
  EXPECT_EQ(theHost.myOutside.myCount, 0);

  // A description of 1026 objects (generated PDOs) whose block, padded to about 530 KB,
  // stays within what its objects can need: one reads, 48 in one project exceed the budget.
  std::string text = Replace(PdoEds(), "NrOfTXPDO=6", "NrOfTXPDO=511");
  std::string path = WriteFileIn(theHome->Path(), "many_pdos.eds", text);
  EdsFile* many = EdsCompileFile(Wide(path).c_str());
  ASSERT_NE(many, nullptr) << std::hex << DYX_GetLastError();
  std::vector<uint8_t> large = WithPaddedBlock(WrittenBytes([&](DYX_BinaryStream* stream) { return many->Write(stream); }),
                                               many, 518 * many->myObjectCount - many->myDictionarySize);
  uint32_t size = uint32_t(large.size());
  uint8_t* data = large.data();
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  EdsFile* big = EdsReadNewStoredRecord(&stream);
  ASSERT_NE(big, nullptr) << std::hex << DYX_GetLastError();
  TestProject project;
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(project.myProjectEdsFiles.Append(big));
  std::vector<uint8_t> saved = Save(&project, DYX_REFLECT_FILE);
  ASSERT_FALSE(saved.empty());
  TestProject back;
  EXPECT_FALSE(Load(saved, &back, DYX_REFLECT_FILE));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_READ_FILE);
  theHost.Clear();
  TestProject one;
  ASSERT_TRUE(one.myProjectEdsFiles.Append(big));
  TestProject oneBack;
  EXPECT_TRUE(Load(Save(&one, DYX_REFLECT_FILE), &oneBack, DYX_REFLECT_FILE)) << std::hex << DYX_GetLastError();
  EdsFile::Delete(big);
  EdsFile::Delete(many);
}

// A description record of an older format version is rebuilt from its text: what the
// rebuild holds at once counts against the budget of the stream it comes in, so that a
// small record of a text that packs well cannot take hundreds of megabytes. One of a real
// description's size still reads.
TEST_F(EdsProjectRecordTest, OlderDescriptionsAreRebuiltWithinTheStreamsBudget) {
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  };
  const Case kCases[] = {
      {"a small description", FixtureDescriptions()[0].myText, true},
      {"3000 records of 8 values", ManyRecordsEds(3000, 8), false},
  };
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> body = OlderRecord(u"older", c.text);
    std::vector<uint8_t> member(20);
    for (size_t word = 0; word < 4; ++word) DYX_WriteLe32(member.data() + 4 * word, 0x0BAD0000u + uint32_t(word));
    DYX_WriteLe32(member.data() + 16, uint32_t(body.size()));
    member.insert(member.end(), body.begin(), body.end());
    // What DYX_Deserialize grants a project stream of this size.
    registry->myReadBudget = 16 * member.size() + (16u << 20);
    DYX_SetLastError(0);
    EdsFile* read = nullptr;
    bool ok = ReadWith("EdsFile *", member, &read, DYX_REFLECT_FILE);
    registry->ResetStreamState();
    EXPECT_EQ(ok, c.reads) << std::hex << DYX_GetLastError();
    if (c.reads) {
      EXPECT_NE(read, nullptr);
      EXPECT_EQ(theHost.myOutside.myCount, 1);
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_TOO_LARGE);
      EXPECT_EQ(read, nullptr);
      EXPECT_EQ(theHost.myOutside.myCount, 0);
    }
    theHost.Clear();
  }
}

TEST_F(EdsProjectRecordTest, ParameterValueClaimingMoreBytesThanTheStreamIsRefused) {
  std::vector<uint8_t> bytes = {0x00, 0x18, 0x01, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  ParameterValue back;
  EXPECT_FALSE(ReadWith("ParameterValue", bytes, &back, DYX_REFLECT_FILE));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
  EXPECT_EQ(back.myData, nullptr);
}

TEST_F(EdsProjectRecordTest, TheChecksumCoversTheIdentityOfANodesDescriptionOnly) {
  static std::vector<uint8_t>* theBytes;
  std::vector<uint8_t> visited;
  theBytes = &visited;
  auto collect = [](const void* data, int32_t size, DYX_ReflectionType*) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    theBytes->insert(theBytes->end(), bytes, bytes + size);
    return true;
  };
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  // A description of the project's list takes no part.
  EdsFile* eds = Stored(0);
  EXPECT_TRUE(registry->Lookup("EdsFile *")->Visit(&eds, collect));
  EXPECT_TRUE(visited.empty());
  // A node's reference: the four words a file stores beside the description, zero for none.
  struct Case {
    const char* what;
    EdsFile* eds;
  };
  const Case kCases[] = {{"none", nullptr}, {"first", Stored(0)}, {"second", Stored(1)}};
  std::vector<std::vector<uint8_t>> seen;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    visited.clear();
    EXPECT_TRUE(registry->Lookup("EdsFile * REFERENCE")->Visit(&c.eds, collect));
    std::vector<uint8_t> expected(16, 0);
    if (c.eds) {
      DYX_WriteLe32(expected.data(), c.eds->myIdentity.myVendorId);
      DYX_WriteLe32(expected.data() + 4, c.eds->myIdentity.myProductCode);
      DYX_WriteLe32(expected.data() + 8, c.eds->myFileVersion);
      DYX_WriteLe32(expected.data() + 12, c.eds->myCompressedText.myAdler32);
    }
    EXPECT_EQ(visited, expected);
    for (const std::vector<uint8_t>& other : seen) EXPECT_NE(visited, other);
    seen.push_back(visited);
  }
}

}  // namespace
