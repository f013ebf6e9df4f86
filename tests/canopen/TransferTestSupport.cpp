// TransferTestSupport: the transfer tests' network, descriptions and request traces.
#include "tests/canopen/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsMessage.h"
#include "eds/EdsRepository.h"
#include "config/ParameterValue.h"

namespace {

// Node 5: variables of several sizes, a string, a read-only and a never-uploaded object,
// and an array whose sub-index 0 says 3 of its 5 entries are in use (entry 2 rww and entry
// 3 rwr, read-write like entry 1).
const char kParamsEds[] = R"([FileInfo]
FileName=Params.eds
FileVersion=1
FileRevision=0
EDSVersion=4.0
Description=Transfer tests
CreationTime=10:00AM
CreationDate=01-01-2024
CreatedBy=tests
ModificationTime=10:00AM
ModificationDate=01-01-2024
ModifiedBy=tests
[DeviceInfo]
VendorName=ZEK Tests
VendorNumber=0x00005A4B
ProductName=Params
ProductNumber=0x00000051
RevisionNumber=0x00010000
OrderCode=P1
BaudRate_10=0
BaudRate_20=0
BaudRate_50=0
BaudRate_125=1
BaudRate_250=1
BaudRate_500=1
BaudRate_800=0
BaudRate_1000=1
SimpleBootUpMaster=0
SimpleBootUpSlave=1
Granularity=0
DynamicChannelsSupported=0
GroupMessaging=0
NrOfRxPDO=0
NrOfTxPDO=0
LSS_Supported=0
[MandatoryObjects]
SupportedObjects=3
1=0x1000
2=0x1001
3=0x1018
[OptionalObjects]
SupportedObjects=3
1=0x1010
2=0x1011
3=0x1017
[ManufacturerObjects]
SupportedObjects=6
1=0x2001
2=0x2002
3=0x2003
4=0x2004
5=0x2005
6=0x2010
[1000]
ParameterName=Device type
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x00000000
[1001]
ParameterName=Error register
ObjectType=0x7
DataType=0x0005
AccessType=ro
DefaultValue=0
[1010]
ParameterName=Store parameters
ObjectType=0x8
SubNumber=2
[1010sub0]
ParameterName=Highest sub-index
ObjectType=0x7
DataType=0x0005
AccessType=const
DefaultValue=1
[1010sub1]
ParameterName=Save all
ObjectType=0x7
DataType=0x0007
AccessType=rw
DefaultValue=1
[1011]
ParameterName=Restore defaults
ObjectType=0x8
SubNumber=2
[1011sub0]
ParameterName=Highest sub-index
ObjectType=0x7
DataType=0x0005
AccessType=const
DefaultValue=1
[1011sub1]
ParameterName=Restore all
ObjectType=0x7
DataType=0x0007
AccessType=rw
DefaultValue=1
[1017]
ParameterName=Producer heartbeat time
ObjectType=0x7
DataType=0x0006
AccessType=rw
DefaultValue=0
[1018]
ParameterName=Identity
ObjectType=0x9
SubNumber=2
[1018sub0]
ParameterName=Highest sub-index
ObjectType=0x7
DataType=0x0005
AccessType=ro
DefaultValue=1
[1018sub1]
ParameterName=Vendor id
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x00005A4B
[2001]
ParameterName=Byte
ObjectType=0x7
DataType=0x0005
AccessType=rw
DefaultValue=7
[2002]
ParameterName=Word
ObjectType=0x7
DataType=0x0006
AccessType=rw
DefaultValue=0x1234
[2003]
ParameterName=Text
ObjectType=0x7
DataType=0x0009
AccessType=rw
DefaultValue=abc
[2004]
ParameterName=Read only
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x11223344
[2005]
ParameterName=Not uploaded
ObjectType=0x7
DataType=0x0005
AccessType=rw
DefaultValue=0
ObjFlags=2
[2010]
ParameterName=Table
ObjectType=0x8
SubNumber=6
[2010sub0]
ParameterName=Entries
ObjectType=0x7
DataType=0x0005
AccessType=ro
DefaultValue=3
[2010sub1]
ParameterName=Entry
ObjectType=0x7
DataType=0x0007
AccessType=rw
DefaultValue=0
[2010sub2]
ParameterName=Entry
ObjectType=0x7
DataType=0x0007
AccessType=rww
DefaultValue=0
[2010sub3]
ParameterName=Entry
ObjectType=0x7
DataType=0x0007
AccessType=rwr
DefaultValue=0
[2010sub4]
ParameterName=Entry
ObjectType=0x7
DataType=0x0007
AccessType=rw
DefaultValue=0
[2010sub5]
ParameterName=Entry
ObjectType=0x7
DataType=0x0007
AccessType=rw
DefaultValue=0
)";

// Binary mode writes the text byte for byte, and the stream closes on return, so the file is
// complete before a reader opens it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// The cancel trigger of the running test, behind the send spy.
std::mutex theCancelLock;
// Empty while no cancel is armed. The test's thread sets it and the sending thread calls it, so
// both hold theCancelLock.
std::function<bool(const Request&)> theCancelAfter;
// Set together with theCancelAfter under the lock, so it points to the application whenever a
// predicate is armed.
Application* theCancelled = nullptr;

// Works once: after the predicate's first true it is dropped, and later requests pass without
// another stop request. The predicate runs with theCancelLock held, so it must not call
// CancelAfter itself, since std::mutex is not recursive.
void CancelOnRequest(const Request& request) {
  std::lock_guard<std::mutex> lock(theCancelLock);
  if (theCancelAfter && theCancelAfter(request)) {
    theCancelled->myStatus.myCancel.request_stop();
    theCancelAfter = nullptr;
  }
}

}  // namespace

// Joins 605 requests into whole writes. A zero in bytes 2-3 opens a new write, and any other value
// appends to the last one, so the segments of one write must follow each other. A 13-byte request
// with zero there, node 5, index 0x1017 and sub 0 gives one write with 2 data bytes.
std::vector<SentWrite> WritesOf(const std::vector<Request>& requests) {
  std::vector<SentWrite> writes;
  for (const Request& r : requests) {
    // The size test comes first because the fixed part reaches to byte 10. A request of exactly 11
    // bytes is still a write, with no data.
    if (r.size() < 11 || DYX_ReadLe16(r.data()) != 605) continue;
    if (DYX_ReadLe16(r.data() + 2) == 0) writes.push_back({r[5], DYX_ReadLe16(r.data() + 6), r[8], {}});
    // A continuation that comes before any opening segment has no write to join and is dropped.
    if (!writes.empty()) writes.back().myData.insert(writes.back().myData.end(), r.begin() + 11, r.end());
  }
  return writes;
}

// Merges neighbouring reads with the same node, index and sub-index. Two separate reads of one
// object therefore also count once, unless a read of another object stands between them. Requests
// of other kinds are skipped without ending the run.
std::vector<SentRead> ReadsOf(const std::vector<Request>& requests) {
  std::vector<SentRead> reads;
  uint32_t previous = 0xFFFFFFFF;
  for (const Request& r : requests) {
    if (r.size() != 6 || DYX_ReadLe16(r.data()) != 604) continue;
    // A segmented read repeats the same request: one read.
    uint32_t key = uint32_t(r[2]) << 24 | uint32_t(DYX_ReadLe16(r.data() + 3)) << 8 | r[5];
    // The key packs node, index and sub-index without overlap: node 5, index 0x2003, sub 0 gives
    // 0x05200300.
    if (key != previous) reads.push_back({r[2], DYX_ReadLe16(r.data() + 3), r[5]});
    previous = key;
  }
  return reads;
}

// Builds the same five nodes twice, once as compiled descriptions in the project and once as a
// network file for the simulator, from one list of paths so that both sides agree. Only then does
// it reconnect, let the nodes boot and install the spy and the boot hook.
void TransferTest::SetUp() {
  SimulatorTest::SetUp();
  // A failed ASSERT in the base returns only from the base's SetUp, so it has to be asked for
  // here.
  if (HasFatalFailure()) return;
  std::string folder = NewTestFolder("transfer");
  std::string data = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/";
  myParamsPath = folder + "/Params.eds";
  WriteText(myParamsPath, kParamsEds);
  const std::pair<uint32_t, std::string> kNodes[] = {{1, data + "Manager.eds"},
                                                     {2, data + "Manager.eds"},
                                                     {3, data + "DigitalIO.eds"},
                                                     {4, data + "Drive.eds"},
                                                     {5, folder + "/Params.eds"}};
  std::string network = "[Module]\nNodeId=1\n";
  for (const auto& [nodeId, path] : kNodes) {
    network += "[Node " + std::to_string(nodeId) + "]\nEDS=" + path + "\n";
    std::u16string wide(path.begin(), path.end());
    EdsDocument* document = nullptr;
    EdsFile* eds = EdsCompileFile(wide.c_str(), &document);
    // Gathers the severity 2 messages as code@offset for the assertion below. They live in the
    // document, so this comes before its deletion.
    std::string messages;
    if (!eds && document)
      for (const EdsMessage& m : document->myMessages)
        if (m.Severity() == 2) messages += " " + std::to_string(m.myCode) + "@" + std::to_string(m.myOffset);
    // Deleted before the ASSERT, which returns from SetUp on failure and would leak it. Deleting
    // null does nothing.
    delete document;
    ASSERT_NE(eds, nullptr) << path << std::hex << " " << DYX_GetLastError() << messages;
    // Recorded before the next ASSERT, so TearDown, which GoogleTest runs even after a failed
    // SetUp, still frees it.
    myDescriptions.push_back(eds);
    CanOpenDevice* device = myApp.myProject.AddNode(nullptr, eds, nodeId, nullptr);
    ASSERT_NE(device, nullptr);
    if (nodeId <= 2) device->myDeviceType = CanOpenDeviceManager;
  }
  WriteText(folder + "/network.ini", network);
  // The fixture's network gives way to this one.
  myApp.Disconnect();
  // The file is written and named in the environment before connecting, so that the new connection
  // finds this network.
  setenv("ZEK_SIM_NETWORK", (folder + "/network.ini").c_str(), 1);
  ConnectToSimulator();
  if (HasFatalFailure()) return;
  Control("advance 2000");  // every node has booted
  InstallSendSpy();
  // Stands in for real waiting: the simulated clock moves on by the same milliseconds, and the
  // count lets a test see that the boot wait ran.
  myApp.myBootStep = [this](uint32_t milliseconds) {
    ++myBootSteps;
    Control("advance " + std::to_string(milliseconds));
  };
  myApp.myVeluntSettings.myBootTime = 1200;
  // This and the next two lines throw away what the set-up itself left behind, so a test sees only
  // its own view calls, requests and last error.
  myApp.myFakeViews.TakeCalls();
  TakeSentRequests();
  DYX_SetLastError(0);
}

// Drops the predicate first, because it may refer to locals of the test body, which are gone by
// now. The descriptions go last, after the base's teardown, since the project's nodes were made
// from them.
void TransferTest::TearDown() {
  {
    std::lock_guard<std::mutex> lock(theCancelLock);
    theCancelAfter = nullptr;
  }
  SimulatorTest::TearDown();
  for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
  myDescriptions.clear();
}

// Null when the project has no node with this id.
CanOpenDevice* TransferTest::Node(uint32_t nodeId) {
  for (CanOpenDevice* device : myApp.myProject.myNodes)
    if (device->myNodeId == nodeId) return device;
  return nullptr;
}

// False both when the start is refused and when the last progress text is another one, such as an
// error or a cancel. The text is compared only after the worker's end, when no later one can
// replace it.
bool TransferTest::RunDownload() {
  if (!myApp.StartDownload()) return false;
  myApp.WaitForWorkerEnd();
  return LastProgress() == Utf8(DYX_GetText("LOC_PROGRESS_FINISHED"));
}

bool TransferTest::RunUpload() {
  if (!myApp.StartUpload()) return false;
  myApp.WaitForWorkerEnd();
  return LastProgress() == Utf8(DYX_GetText("LOC_PROGRESS_FINISHED"));
}

// The buffer starts at zero and is read as 32 bits, so a shorter value comes back zero-extended:
// 16 bits of 0x1234 arrive as 34 12 00 00. It holds 4 bytes, so bits must not exceed 32. A failed
// read marks the test failed but does not stop it.
uint32_t TransferTest::ReadU32(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bits) {
  uint8_t bytes[4] = {};
  EXPECT_TRUE(myApp.ReadObjectValue(nodeId, index, subIndex, bits, bytes, false))
      << int(nodeId) << " " << std::hex << index << " " << int(subIndex) << " " << DYX_GetLastError();
  return DYX_ReadLe32(bytes);
}

void TransferTest::PowerCycle(uint8_t nodeId) {
  Control("power " + std::to_string(nodeId) + " off");
  Control("power " + std::to_string(nodeId) + " on");
  Control("advance 2000");
}

// Empty when no progress was shown, which differs from any real end text.
std::string TransferTest::LastProgress() {
  std::vector<FakeViews::Progress> calls = myApp.myFakeViews.ProgressCalls();
  return calls.empty() ? std::string() : Utf8(calls.back().myText);
}

// Counts lines, not occurrences: a line holding the text twice counts once.
size_t TransferTest::LogLinesWith(const std::string& text) {
  size_t count = 0;
  for (const std::string& line : LogLines())
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// Copies the bytes, so a result taken before a transfer can be compared with one taken after it.
// The outer order is that of the project's node list.
std::vector<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> TransferTest::StoredValues() {
  std::vector<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> all;
  for (CanOpenDevice* device : myApp.myProject.myNodes) {
    // Added even for a device without values, so that positions keep matching the nodes.
    all.emplace_back();
    for (const ParameterValue* value : device->myParamValues)
      all.back().emplace_back(value->myKey, std::vector<uint8_t>(value->myData, value->myData +
                                                                                  ParameterByteCount(value->myBitLength)));
  }
  return all;
}

// Call it before starting the operation, or early requests go by unseen. A second call replaces
// the predicate. Predicate and target are set under one lock, so the hook never sees one without
// the other.
void TransferTest::CancelAfter(std::function<bool(const Request&)> cancelAfter) {
  std::lock_guard<std::mutex> lock(theCancelLock);
  theCancelAfter = std::move(cancelAfter);
  theCancelled = &myApp;
  SetSendHook(CancelOnRequest);
}
