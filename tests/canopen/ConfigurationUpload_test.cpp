// The configuration upload against the simulator: which nodes and objects are read, the
// array's sub-index 0 rule, defaults left unstored, everything restored after a failure in the
// middle, one undo snapshot on the next tick, and the round trip through a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/canopen/TransferTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

using ReadSet = std::set<std::tuple<int, int, int>>;

class ConfigurationUploadTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    for (CanOpenDevice* device : myApp.myProject.myNodes) device->myOnlineState = DEVICE_ONLINE_MISSING;
  }

  // Writes a value into the simulated node itself.
  void Put(uint8_t nodeId, uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(myApp.SdoDownload(nodeId, index, subIndex, bytes.data(), uint32_t(bytes.size() * 8), false))
        << std::hex << index;
  }
  // The node's stored value of a key as bytes; empty when none is stored.
  std::vector<uint8_t> Stored(uint32_t nodeId, uint16_t index, uint8_t subIndex) {
    const ParameterValue* value = Node(nodeId)->FindStoredValue(ParameterKey(index, subIndex));
    if (!value) return {};
    return std::vector<uint8_t>(value->myData, value->myData + ParameterByteCount(value->myBitLength));
  }
  ReadSet Reads(const std::vector<Request>& requests) {
    ReadSet reads;
    for (const SentRead& r : ReadsOf(requests)) reads.insert({r.myNode, r.myIndex, r.mySub});
    return reads;
  }
  uint32_t UndoCount() { return myApp.myUndo.myCount; }
};

TEST_F(ConfigurationUploadTest, OnlineNodesReadWriteObjectsAreReadAndDefaultsLeftUnstored) {
  Put(5, 0x2001, 0, {9});
  Put(5, 0x2003, 0, {'h', 'e', 'l', 'l', 'o'});
  Put(5, 0x2010, 1, {11, 0, 0, 0});
  Put(5, 0x2010, 3, {13, 0, 0, 0});
  Put(5, 0x2010, 4, {14, 0, 0, 0});  // beyond the 3 entries sub-index 0 reports
  TakeSentRequests();
  Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
  // A value that the node holds at its default goes; a node not found keeps what it has.
  ASSERT_TRUE(Node(5)->SetTypedValue(0, 0x4321, DATATYPE_UNSIGNED16, 0x2002));
  ASSERT_TRUE(Node(3)->SetTypedValue(0, 77, DATATYPE_UNSIGNED16, 0x1017));
  auto before = StoredValues();

  ASSERT_TRUE(RunUpload()) << LastProgress();
  // The values reach the devices on the next tick, with one undo snapshot; the views catch up.
  uint32_t undoBefore = UndoCount();
  EXPECT_EQ(StoredValues(), before);
  EXPECT_TRUE(myApp.myRefreshPending.load());
  myApp.Tick();
  EXPECT_EQ(UndoCount(), undoBefore + 1);
  EXPECT_FALSE(myApp.myRefreshPending.load());
  ReadSet reads = Reads(TakeSentRequests());
  for (const auto& [node, index, sub] : reads) EXPECT_EQ(node, 5) << std::hex << index;
  // Read-write objects, and sub-index 0 of every array or record (for its highest sub-index)
  // also when it is read-only: never the read-only 0x2004, never 0x2005 (ObjFlags bit 1),
  // and of 0x2010 only the 3 entries its sub-index 0 reports.
  const ReadSet kExpected = {{5, 0x1010, 0}, {5, 0x1010, 1}, {5, 0x1011, 0}, {5, 0x1011, 1}, {5, 0x1017, 0},
                             {5, 0x1018, 0}, {5, 0x2001, 0}, {5, 0x2002, 0}, {5, 0x2003, 0}, {5, 0x2010, 0},
                             {5, 0x2010, 1}, {5, 0x2010, 2}, {5, 0x2010, 3}};
  EXPECT_EQ(reads, kExpected);

  EXPECT_EQ(Stored(5, 0x2001, 0), (std::vector<uint8_t>{9}));
  EXPECT_EQ(Stored(5, 0x2003, 0), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(Stored(5, 0x2010, 1), (std::vector<uint8_t>{11, 0, 0, 0}));
  EXPECT_EQ(Stored(5, 0x2010, 3), (std::vector<uint8_t>{13, 0, 0, 0}));
  EXPECT_TRUE(Stored(5, 0x2010, 2).empty());  // 0: its default
  EXPECT_TRUE(Stored(5, 0x2010, 4).empty());
  EXPECT_TRUE(Stored(5, 0x2002, 0).empty());
  EXPECT_EQ(Node(5)->myParamValues.Count(), 4);
  auto after = StoredValues();
  for (size_t i = 0; i < after.size(); ++i) {
    if (myApp.myProject.myNodes[int32_t(i)]->myNodeId == 5) continue;
    EXPECT_EQ(after[i], before[i]) << i;
  }
  myApp.Tick();
  EXPECT_EQ(UndoCount(), undoBefore + 1);
}

TEST_F(ConfigurationUploadTest, FailureInTheMiddleRestoresEveryDeviceAndLogsOneLine) {
  Put(5, 0x2001, 0, {9});
  for (uint32_t nodeId : {3u, 4u, 5u}) Node(nodeId)->myOnlineState = DEVICE_ONLINE_FOUND;
  ASSERT_TRUE(Node(3)->SetTypedValue(0, 77, DATATYPE_UNSIGNED16, 0x1017));
  ASSERT_TRUE(Node(5)->SetTypedValue(0, 0x4321, DATATYPE_UNSIGNED16, 0x2002));
  auto before = StoredValues();
  struct Case {
    const char* myFault;
    const char* myLine;
  };
  const Case kCases[] = {
      {"fault abort 0x06010000 object 5 0x2002 0", "Node 5: reading object 2002 failed"},
      {"fault abort 0x06010000 object 5 0x2010 2", "Node 5: reading object 2010 sub 02 failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myFault);
    // The tick merges the node status table, which no status pass fills here.
    for (uint32_t nodeId : {3u, 4u, 5u}) Node(nodeId)->myOnlineState = DEVICE_ONLINE_FOUND;
    size_t logBefore = LogLines().size();
    uint32_t undoBefore = UndoCount();
    Control(c.myFault);
    EXPECT_FALSE(RunUpload());
    EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), logBefore + 1);
    EXPECT_NE(lines.back().find(c.myLine), std::string::npos) << lines.back();
    // Nodes 3 and 4 were read completely before node 5 failed: all three as before.
    EXPECT_EQ(StoredValues(), before);
    EXPECT_FALSE(myApp.myRefreshPending.load());
    myApp.Tick();
    EXPECT_EQ(UndoCount(), undoBefore);
  }
  // Cancelled half-way: the same.
  for (uint32_t nodeId : {3u, 4u, 5u}) Node(nodeId)->myOnlineState = DEVICE_ONLINE_FOUND;
  CancelAfter([](const Request& r) { return r.size() == 6 && r[2] == 4; });
  EXPECT_FALSE(RunUpload());
  EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_USERABORT")));
  EXPECT_EQ(StoredValues(), before);
}

TEST_F(ConfigurationUploadTest, ContinuingPassesOverARefusedReadAndEndsAtAFailedModule) {
  // A read the node refuses is passed over and the upload keeps what it read, reported as
  // finished with errors with the count; a module that does not answer ends the upload and
  // every device keeps its old values, continue setting or not.
  struct Case {
    const char* myWhat;
    const char* myFault;
    bool myPassedOver;
  };
  const Case kCases[] = {
      {"refused by the node", "fault abort 0x06010000 object 5 0x2002 0", true},
      {"no reply from the module", "fault no-reply object 5 0x2002 0", false},
      {"the module's stack timed out", "fault error 602 object 5 0x2002 0", false},
      // A malformed reply is no refusal: the module's answer cannot be trusted.
      {"a value cut short", "fault truncate 6 object 5 0x2002 0", false},
      {"a reply too short for its header", "fault truncate 4 object 5 0x2002 0", false},
      {"a bad more flag", "fault more 2 object 5 0x2002 0", false},
      {"another command's echo", "fault echo 0x0605 object 5 0x2002 0", false},
      {"a segment skipped", "fault skip-segment object 5 0x2002 0", false},
      {"an abort reply cut short", "fault short-error 6 object 5 0x2002 0", false},
      {"a module error whose code reads like an abort's", "fault error 620 object 5 0x2002 0", false},
  };
  myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = true;
  Control("clock real");
  Control("timeout 100");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    Put(5, 0x2001, 0, {9});
    Node(5)->ResetValue(0x2001, 0);
    Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
    size_t logBefore = LogLines().size();
    Control(c.myFault);
    EXPECT_FALSE(RunUpload());
    EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
    std::vector<std::string> lines = LogLines();
    std::vector<std::string> added(lines.begin() + long(logBefore), lines.end());
    ASSERT_EQ(added.size(), c.myPassedOver ? 2u : 1u);
    EXPECT_EQ(added[0].rfind("Node 5: reading object 2002 failed: ", 0), 0u) << added[0];
    EXPECT_EQ(myApp.myRefreshPending.load(), c.myPassedOver);
    myApp.Tick();
    if (c.myPassedOver) {
      EXPECT_EQ(added[1], "Entries refused by their nodes and passed over: 1.");
      EXPECT_EQ(Stored(5, 0x2001, 0), (std::vector<uint8_t>{9}));
    } else {
      EXPECT_TRUE(Stored(5, 0x2001, 0).empty());
    }
    Control("fault clear");
  }
}

// Every exchange of an upload spoiled in turn (a reply cut short, the module's own error): the
// upload never ends "Finished.", also where it reads a read-only sub-index 0 for the number
// of entries, and with the continue setting on. Only the node's refusal of that read keeps
// 255 entries and goes on.
TEST_F(ConfigurationUploadTest, ASpoiledReplyAtAnyExchangeNeverEndsFinished) {
  Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
  ASSERT_TRUE(RunUpload()) << LastProgress();
  const size_t exchanges = TakeSentRequests().size();
  ASSERT_GE(exchanges, 10u);
  myApp.myRefreshPending = false;
  myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = true;
  const std::string kFinished = Utf8(DYX_GetText("LOC_PROGRESS_FINISHED"));
  std::atomic<size_t> at{0};
  std::atomic<size_t> seen{0};
  std::string spoil;
  SetSendHook([&](const Request& request) {
    if (++seen != at.load()) return;
    Control("fault " + spoil + " command " + std::to_string(DYX_ReadLe16(request.data())));
  });
  for (const char* kind : {"truncate 1", "error 602"}) {
    spoil = kind;
    for (size_t k = 1; k <= exchanges; ++k) {
      SCOPED_TRACE(std::string(kind) + " at exchange " + std::to_string(k));
      Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
      seen = 0;
      at = k;
      EXPECT_FALSE(RunUpload());
      EXPECT_NE(LastProgress(), kFinished);
      EXPECT_FALSE(myApp.myRefreshPending.exchange(false));
      Control("fault clear");
    }
  }
  // The node refuses the read-only 0x2010 sub 0: 255 entries, the upload goes on and ends.
  SetSendHook(nullptr);
  Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
  Control("fault abort 0x06020000 object 5 0x2010 0");
  EXPECT_TRUE(RunUpload()) << LastProgress();
  myApp.myRefreshPending = false;
}

TEST_F(ConfigurationUploadTest, TheGuiThreadChangesTheProjectFreelyWhileAnUploadRuns) {
  // The GUI thread keeps merging the status table into the devices' online states and
  // taking undo snapshots (which stream every device's values) while the worker uploads:
  // the worker reads only what it took when it started and hands its values to the tick.
  // (Under the thread sanitizer the worker's own reads and writes of the devices were data
  // races.)
  for (uint32_t nodeId : {3u, 4u, 5u}) Node(nodeId)->myOnlineState = DEVICE_ONLINE_FOUND;
  {
    DYX_LockScope lock(myApp.myNetworkStatus.myTableLock);
    for (uint32_t nodeId : {3u, 4u, 5u}) myApp.myNetworkStatus.myEntries[nodeId].myState = NodeStatusFound;
    myApp.myNetworkStatus.myEntries[4].myState = NodeStatusMissing;  // the merge changes node 4
  }
  ASSERT_TRUE(myApp.StartUpload());
  auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  while (myApp.myStatus.myRunning.load() && std::chrono::steady_clock::now() < until) {
    myApp.Tick();
    ASSERT_TRUE(myApp.PushUndoSnapshot(1));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  myApp.WaitForWorkerEnd();
  EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_FINISHED")));
  EXPECT_EQ(Node(4)->myOnlineState, uint32_t(DEVICE_ONLINE_MISSING));
  // Node 4 was chosen before the merge and read whole.
  std::set<uint32_t> nodesRead;
  for (const SentRead& r : ReadsOf(TakeSentRequests())) nodesRead.insert(r.myNode);
  EXPECT_EQ(nodesRead, (std::set<uint32_t>{3, 4, 5}));
}

// The values read reach a device only while it has the description they were read against:
// another made from the same file in the same place, after the first was freed, takes none.
TEST_F(ConfigurationUploadTest, ADescriptionMadeAgainInTheSamePlaceTakesNoValues) {
  Put(5, 0x2001, 0, {9});
  Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
  auto before = StoredValues();
  ASSERT_TRUE(RunUpload()) << LastProgress();
  EdsDocument* document = nullptr;
  EdsFile::Delete(EdsCompileFile(std::u16string(myParamsPath.begin(), myParamsPath.end()).c_str(), &document));
  ASSERT_NE(document, nullptr);
  EdsFile* eds = Node(5)->myEds;
  eds->~EdsFile();
  ::new (static_cast<void*>(eds)) EdsFile;
  bool compiled = eds->Compile(document);
  delete document;
  ASSERT_TRUE(compiled) << std::hex << DYX_GetLastError();
  myApp.Tick();
  EXPECT_FALSE(myApp.myRefreshPending.load());
  EXPECT_EQ(StoredValues(), before);
}

TEST_F(ConfigurationUploadTest, DownloadedProjectUploadsIntoAnEmptyCopyWithTheSameValues) {
  CanOpenDevice* drive = Node(4);
  ASSERT_TRUE(drive->SetValueU32(0x1A00, 2, 0x606C0020));
  ASSERT_TRUE(drive->SetValueU32(0x1800, 1, 0x184));
  ASSERT_TRUE(drive->SetValueU32(0x6081, 0, 5000));
  ASSERT_TRUE(Node(3)->SetTypedValue(0, 250, DATATYPE_UNSIGNED16, 0x1017));
  CanOpenDevice* params = Node(5);
  ASSERT_TRUE(params->SetTypedValue(0, 9, DATATYPE_UNSIGNED8, 0x2001));
  ASSERT_TRUE(params->SetValueFromText(0x2003, 0, DATATYPE_VISIBLE_STRING, u"hello"));
  ASSERT_TRUE(params->SetValueU32(0x2010, 1, 5));
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  ASSERT_TRUE(RunDownload()) << LastProgress();
  auto downloaded = StoredValues();

  // The same project without a value of its own, every node found online.
  for (CanOpenDevice* device : myApp.myProject.myNodes) {
    for (ParameterValue* value : device->myParamValues) DeleteParameterValue(value);
    device->myParamValues.Clear();
    device->myOnlineState = DEVICE_ONLINE_FOUND;
  }
  ASSERT_TRUE(RunUpload()) << LastProgress();
  myApp.Tick();
  EXPECT_EQ(StoredValues(), downloaded);
  EXPECT_TRUE(LogLines().empty());
}

// The drive's read-write objects of all three kinds: rw (0x6081), rwr (0x6065, read-write and
// meant for a transmit PDO) and rww (0x6060 and 0x607A, meant for a receive PDO). Each value
// set in the project reaches the node and comes back from it; none falls back to the
// description's default.
TEST_F(ConfigurationUploadTest, EveryKindOfReadWriteValueComesBackFromADownloadedNode) {
  struct Case {
    uint16_t index;
    uint32_t dataType;
    uint32_t bits;
    uint32_t value;
  };
  const Case kCases[] = {
      {0x6081, DATATYPE_UNSIGNED32, 32, 2000},   // rw, default 1000
      {0x6065, DATATYPE_UNSIGNED32, 32, 3500},   // rwr, default 2000
      {0x6060, DATATYPE_INTEGER8, 8, 3},         // rww, default 1
      {0x607A, DATATYPE_INTEGER32, 32, 250000},  // rww, default 0
  };
  CanOpenDevice* drive = Node(4);
  for (const Case& c : kCases)
    ASSERT_TRUE(drive->SetTypedValue(0, c.value, c.dataType, c.index)) << std::hex << c.index;
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  ASSERT_TRUE(RunDownload()) << LastProgress();
  for (const Case& c : kCases) EXPECT_EQ(ReadU32(4, c.index, 0, c.bits), c.value) << std::hex << c.index;
  auto downloaded = StoredValues();

  for (ParameterValue* value : drive->myParamValues) DeleteParameterValue(value);
  drive->myParamValues.Clear();
  drive->myOnlineState = DEVICE_ONLINE_FOUND;
  TakeSentRequests();
  ASSERT_TRUE(RunUpload()) << LastProgress();
  myApp.Tick();
  ReadSet reads = Reads(TakeSentRequests());
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index);
    EXPECT_EQ(reads.count({4, c.index, 0}), 1u);
    EXPECT_EQ(drive->GetValueU32(c.index, 0), c.value);
  }
  EXPECT_EQ(StoredValues(), downloaded);
  EXPECT_TRUE(LogLines().empty());
}

// A node that holds a value its project description's limits refuse (EPOS2's 0x2212 sub 1:
// no DefaultValue, limits 16 to 2500000, read from the node as 0): the upload keeps what the
// node holds, says it in the info log with node, object, value and limits, and the check
// marks the node before a download, which the node would refuse.
TEST_F(ConfigurationUploadTest, AValueOutsideTheDescriptionsLimitsIsStoredSaidAndMarkedByTheCheck) {
  // The project's description of node 5 gives 0x2001 limits and no default; the node's own
  // (the simulator's) has neither.
  std::ifstream in(myParamsPath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string plain = "[2001]\nParameterName=Byte\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=7\n";
  size_t at = text.find(plain);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, plain.size(),
               "[2001]\nParameterName=Byte\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nLowLimit=16\nHighLimit=200\n");
  std::string limitedPath = myParamsPath + ".limited.eds";
  std::ofstream(limitedPath, std::ios::binary) << text;
  std::u16string wide(limitedPath.begin(), limitedPath.end());
  EdsFile* limited = EdsCompileFile(wide.c_str());
  ASSERT_NE(limited, nullptr) << std::hex << DYX_GetLastError();
  myDescriptions.push_back(limited);
  Node(5)->SetEds(nullptr, limited, &myApp.myProject);
  Put(5, 0x2001, 0, {0});
  Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
  size_t logBefore = LogLines().size();

  ASSERT_TRUE(RunUpload()) << LastProgress();
  myApp.Tick();
  EXPECT_EQ(Stored(5, 0x2001, 0), (std::vector<uint8_t>{0}));
  std::vector<std::string> lines = LogLines();
  std::vector<std::string> said(lines.begin() + std::ptrdiff_t(logBefore), lines.end());
  EXPECT_EQ(said, (std::vector<std::string>{"Node 5: object 2001h sub-index 00h holds 0, outside the description's "
                                            "limits 16 to 200; the value is kept as the node holds it, but a "
                                            "download is refused it."}));

  // The check marks node 5 with the object.
  myApp.CheckConfigProblems(true);
  const ConfigChecker& checker = myApp.myChecker;
  int32_t found = -1;
  for (int32_t i = 0; i < checker.myProblems.Count(); ++i)
    if (checker.myProblems[i].myCode == CONFIG_PROBLEM_VALUE_OUTSIDE_LIMITS) found = i;
  ASSERT_GE(found, 0);
  EXPECT_EQ(checker.myProblems[found].myNode, 5u);
  EXPECT_EQ(checker.myProblems[found].myParameter, ObjectProblemParameter(5, 0x2001, 0));
  char16_t problem[kProblemTextCapacity];
  ASSERT_TRUE(checker.GetProblemText(found, problem));
  EXPECT_EQ(Utf8(problem), "Warning: The value of object 2001h sub-index 00h lies outside the description's limits; "
                           "a download is refused it.");
}

}  // namespace
