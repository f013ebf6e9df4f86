// OnlineTestSupport: the fake views, the connected fixture with its network files, the send
// spy and the scripted module.
#include "tests/canopen/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "app/RIV_LocString.h"
#include "app/TEM_ConnectionData.h"
#include "app/TEM_ConnectionHost.h"
#include "canopen/SdoAbortCode.h"
#include "platform/PLT_Theme.h"
#include "tests/support/WaitFor.h"

// Connects the application to the simulator plug-in for a test and records both sides of the
// traffic: the requests going out, and the log lines, progress and view calls coming back. The
// fixture's set-up loads the network, selects the plug-in, connects and only then installs the
// spy. On each send the spy records the request, may hold it at the gate and then calls the hook,
// all on the sending thread. Spy and gate state is global to the program, so the tear-down opens
// the gate before it disconnects and clears the spy afterwards.
std::string Utf8(const std::u16string& text) { return DYX_ToUtf8(text.c_str()); }

void EnsureEnglishTable() {
  // One known key stands for the whole table: a localization object without it is kept and only
  // has the table loaded into it.
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->FindEntry("LOC_ERROR")) return;
  if (!DYX_GlobalLocalization) {
    ASSERT_TRUE(DYX_Localization::Create());
  }
  std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  RIV_LocString::RefreshAll();
}

// ---- FakeViews ----

void FakeViews::AddLogMessage(const char16_t* line) {
  std::lock_guard<std::mutex> lock(myLock);
  myLog.emplace_back(line);
}

void FakeViews::SetProgress(const char16_t* text, int32_t percent, bool done) {
  std::lock_guard<std::mutex> lock(myLock);
  // A null text is stored as an empty one, since a string cannot be built from a null pointer.
  myProgress.push_back({text ? text : u"", percent, done});
}

std::vector<std::u16string> FakeViews::Log() {
  // Delivery comes before the lock is taken: it can end in AddLogMessage or SetProgress, which
  // take the same non-recursive mutex and would deadlock.
  if (myApplication) myApplication->DeliverWords();
  std::lock_guard<std::mutex> lock(myLock);
  return myLog;
}

std::vector<FakeViews::Progress> FakeViews::ProgressCalls() {
  if (myApplication) myApplication->DeliverWords();
  std::lock_guard<std::mutex> lock(myLock);
  return myProgress;
}

std::vector<std::string> FakeViews::TakeCalls() {
  std::lock_guard<std::mutex> lock(myLock);
  std::vector<std::string> calls;
  // The swap empties the record, so a call is handed out once and the next take starts from there.
  calls.swap(myCalls);
  return calls;
}

void FakeViews::Record(const char* call) {
  std::lock_guard<std::mutex> lock(myLock);
  myCalls.emplace_back(call);
}

// ---- OnlineApplication ----

bool OnlineApplication::StartTestBody(std::function<bool(OnlineRun&)> body) {
  // The running operation keeps its body; RunInBackground refuses the new one.
  if (!myStatus.myRunning.load()) myTestBody = std::move(body);
  // The cast fits this class's member to the type RunInBackground takes. False means that the
  // start was refused and the body will not run.
  return RunInBackground(static_cast<OperationBody>(&OnlineApplication::RunTestBody));
}

bool OnlineApplication::RunTestBody(OnlineRun& run) {
  // Clears what an earlier operation left on this thread, so that it cannot be taken for this
  // body's failure below.
  DYX_SetLastError(0);
  bool ok = myTestBody(run);
  const OnlineFailure& failure = run.Failure();
  // The thread's last error is used only when the run holds no failure of its own. A body that
  // calls run.Fail() keeps that one; a body that sets the last error to 0 and returns false leaves
  // code 0, which is reported without a log line.
  if (!ok && !failure.IsExchange() && failure.myError.myCode == 0) run.FailWithLastError();
  return ok;
}

void OnlineApplication::WaitForWorkerEnd() {
  // A worker that never ends fails the test; joining it would hang the run.
  if (!WaitFor([this] { return !myStatus.myRunning.load(); })) {
    ADD_FAILURE() << "the operation's worker never reported its end";
    return;
  }
  // The cleared flag does not mean that the thread has exited, so its last steps are waited for
  // here.
  myWorker.Join();
}

// ---- The send spy ----

namespace {

// Guards theSent and theSendHook. The gate uses atomics instead, so a held sender keeps no lock.
std::mutex theSpyLock;
std::vector<Request> theSent;
std::function<void(const Request&)> theSendHook;

// The send gate: the send number theGateAt since arming is held until released.
std::atomic<int> theGateSends{0};
// 0 holds nothing, because the count is raised before it is compared and so starts at 1.
std::atomic<int> theGateAt{0};
std::atomic<bool> theGateReached{false};
std::atomic<bool> theGateReleased{true};

// Every request on its way to the plug-in, whatever the connection: recorded, held at the
// gate (outside the plug-in: the connection may close meanwhile), then shown to the hook.
void SpyObserve(const uint8_t* data, uint32_t length) {
  Request request(data, data + length);
  std::function<void(const Request&)> hook;
  {
    std::lock_guard<std::mutex> lock(theSpyLock);
    theSent.push_back(request);
    // The hook is copied so that it can run without the lock and may itself call TakeSentRequests
    // or SetSendHook. A request held at the gate keeps the hook that was set when it arrived.
    hook = theSendHook;
  }
  // The atomic increment gives concurrent senders different numbers, so one of them is held. After
  // ArmSendGate(2) the first send counts 1 and passes, the second counts 2 and waits, the third
  // counts 3 and passes.
  if (++theGateSends == theGateAt.load()) {
    theGateReached = true;
    EXPECT_TRUE(WaitFor([] { return theGateReleased.load(); })) << "the send gate was never released";
  }
  if (hook) hook(request);
}

}  // namespace

void ArmSendGate(int at) {
  // Arming with 0 sets the release flag, which also frees a thread already waiting at the gate.
  theGateReleased = at == 0;
  theGateReached = false;
  theGateSends = 0;
  // Stored after the count is back at 0, so that a count left from earlier sends cannot match the
  // new number.
  theGateAt = at;
}

bool WaitForSendGate() { return WaitFor([] { return theGateReached.load(); }); }

void ReleaseSendGate() { theGateReleased = true; }

void InstallSendSpy() {
  std::lock_guard<std::mutex> lock(theSpyLock);
  theSent.clear();
  theSendHook = nullptr;
  ModuleConnection::SetSendObserverForTest(SpyObserve);
}

void RemoveSendSpy() {
  // The observer is detached before the list is cleared; the other way round, a request sent in
  // between would stay in it.
  ModuleConnection::SetSendObserverForTest(nullptr);
  std::lock_guard<std::mutex> lock(theSpyLock);
  theSent.clear();
  theSendHook = nullptr;
}

void SetSendHook(std::function<void(const Request&)> hook) {
  std::lock_guard<std::mutex> lock(theSpyLock);
  theSendHook = std::move(hook);
}

std::vector<Request> TakeSentRequests() {
  std::lock_guard<std::mutex> lock(theSpyLock);
  std::vector<Request> sent;
  sent.swap(theSent);
  return sent;
}

size_t SentRequestCount() {
  std::lock_guard<std::mutex> lock(theSpyLock);
  return theSent.size();
}

std::vector<Request> DownloadSegments(const std::vector<Request>& requests) {
  std::vector<Request> segments;
  // A request starts with its command word, low byte first: 605 is 0x025D, so the bytes are 5D 02.
  // A request under two bytes has no full command word and is skipped.
  for (const Request& r : requests)
    if (r.size() >= 2 && DYX_ReadLe16(r.data()) == 605) segments.push_back(r);
  return segments;
}

size_t CountOf(const std::vector<Request>& requests, uint16_t command) {
  size_t n = 0;
  for (const Request& r : requests)
    if (r.size() >= 2 && DYX_ReadLe16(r.data()) == command) ++n;
  return n;
}

// ---- The connected fixture ----

void SimulatorTest::SetUp() {
  AppTest::SetUp();
  EnsureEnglishTable();
  std::string folder = NewTestFolder("network");
  UseObjectsNetwork(folder);

  ASSERT_TRUE(myApp.RegisterTypes());
  ASSERT_TRUE(myApp.LoadErrorTables());
  if (mySecondPlugin || myBlockingPlugin) {
    // A program folder of the test's own: a copy of the simulator (behind the plug-in that
    // holds exchanges when told, for a test that asks for it) and the test plug-in.
    std::string program = NewTestFolder("program");
    std::filesystem::create_directory(program + "/Connections");
    std::string simulator = program + (myBlockingPlugin ? "/Connections/blocking.so.inner" : "/Connections/libzek_sim.so");
    std::filesystem::copy_file(std::string(ZEK_BIN_DIR) + "/Connections/libzek_sim.so", simulator);
    if (myBlockingPlugin)
      std::filesystem::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_block.so", program + "/Connections/blocking.so");
    std::filesystem::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/tp_full.so", program + "/Connections/other.so");
    // The data files beside the program, for the download's export order.
    for (const char* file : {"ObjectData.txt", "ObjectExportOrder.txt"})
      std::filesystem::copy_file(std::string(ZEK_BIN_DIR) + "/" + file, program + "/" + file);
    std::memcpy(mySavedBase, DYX_BaseDirectory, sizeof mySavedBase);
    // Set before the directory is changed, so that TearDown restores the saved path even if the
    // next assertion fails.
    myBaseChanged = true;
    ASSERT_TRUE(DYX_SetBaseDirectory(program.c_str()));
  }
  // Comes after the change of base directory, as the copied plug-ins lie under the new folder.
  ASSERT_TRUE(myApp.EnumerateConnections()) << std::hex << DYX_GetLastError();
  ASSERT_NE(myApp.FindConnection("SIMULATOR"), nullptr) << "Connections/libzek_sim.so is not built";
  std::string block = "version=1\nlatency=0\ntimeout=3000\nscantime=0\n";
  auto* record = new TEM_ConnectionData();
  record->myId.Assign("SIMULATOR");
  ASSERT_TRUE(record->SetBlock(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size())));
  ASSERT_TRUE(myApp.myVeluntSettings.myConnectionSettings.Append(record));
  myApp.myVeluntSettings.mySelectedConnectionId.Assign("SIMULATOR");
  ASSERT_TRUE(myApp.SelectConnection("SIMULATOR")) << std::hex << DYX_GetLastError();
  // Needs the module that SelectConnection loaded, and must precede ConnectToSimulator, which
  // sends its first command through the pointer found here.
  FindControl();
  ConnectToSimulator();
  // A failed assertion returns only from the helper it stands in, so the failure has to be asked
  // for here.
  if (HasFatalFailure()) return;
  // Installed after connecting, so that a test's list does not start with the requests of the
  // connect itself.
  InstallSendSpy();
  myApp.myFakeViews.TakeCalls();
  DYX_SetLastError(0);
}

void SimulatorTest::TearDown() {
  ArmSendGate(0);  // a held worker goes on and ends
  // Null when SetUp failed before the entry point was found. The result is ignored, unlike in
  // Control, so cleaning up adds no failure.
  if (myControl) myControl("fault clear");
  myApp.Disconnect();
  RemoveSendSpy();
  if (myBaseChanged) std::memcpy(DYX_BaseDirectory, mySavedBase, sizeof mySavedBase);
  myApp.myProject.Clear(false);
  AppTest::TearDown();
}

void SimulatorTest::FindControl() {
  myControl = myApp.myConnectionModule
                  ? reinterpret_cast<bool (*)(const char*)>(GetProcAddress(myApp.myConnectionModule, "TEMSIM_Control"))
                  : nullptr;
  myQuery = myApp.myConnectionModule ? reinterpret_cast<bool (*)(const char*, uint64_t*)>(
                                           GetProcAddress(myApp.myConnectionModule, "TEMSIM_Query"))
                                     : nullptr;
  // Only the control entry is required; without the query entry ModuleAwaitsReply answers false.
  ASSERT_NE(myControl, nullptr);
}

bool SimulatorTest::ModuleAwaitsReply() {
  uint64_t awaiting = 0;
  return myQuery && myQuery("awaiting-reply", &awaiting) && awaiting == 1;
}

void SimulatorTest::ConnectToSimulator() {
  // Set before connecting, so that the connection runs on the manual clock from its start.
  Control("clock manual");
  ASSERT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
  // Status passes run only where a test asks for them (it starts the thread again, or runs
  // a pass itself): nothing else talks to the module or touches the in-pass flag.
  myApp.myNetworkStatus.Stop();
  Control("fault clear");  // the module exists once the network is loaded
}

void SimulatorTest::Control(const std::string& command) {
  ASSERT_TRUE(myControl && myControl(command.c_str())) << command;
}

void SimulatorTest::AddDevice(uint32_t nodeId, bool manager) {
  CanOpenDevice* device = myApp.myProject.AddNode(nullptr, nullptr, nodeId, nullptr);
  ASSERT_NE(device, nullptr);
  if (manager) device->myDeviceType = CanOpenDeviceManager;
}

std::string SimulatorTest::AbortText(uint32_t abortCode) {
  char16_t detail[16];
  // Eight digits with leading zeros, as the run's own failure detail has them: 0x06020000 gives
  // "06020000", nine characters with the terminator.
  DYX_FormatWide(detail, 16, u"%08X", abortCode);
  return Utf8(myApp.GetErrorText(SdoAbortCodeToError(abortCode), detail));
}

std::vector<std::string> SimulatorTest::LogLines() {
  std::vector<std::string> lines;
  for (const std::u16string& line : myApp.myFakeViews.Log()) lines.push_back(Utf8(line));
  return lines;
}

// ---- The scripted module ----

#include "tests/client/ScriptedConnection.cpp"

ScriptedModule::ScriptedModule(TEM_Application* application, Answer answer)
    : ScriptedConnection(std::move(answer)), myApplication(application) {
  // The base class is built by now, so its connection can be handed over.
  myApplication->ReplaceConnectionForTest(Connection());
}

// Runs before the base class is destroyed, so the application lets go of the connection first. It
// is left with none; an earlier connection is not put back.
ScriptedModule::~ScriptedModule() { myApplication->ReplaceConnectionForTest(nullptr); }

// ---- HeldBootWait ----

void HeldBootWait::Hold(OnlineApplication* application, std::function<void(const std::string&)> advance) {
  // The step keeps a pointer to this object, which must therefore outlive the application's use of
  // it.
  application->myBootStep = [this, advance](uint32_t milliseconds) {
    advance("advance " + std::to_string(milliseconds));
    // Set after the clock has moved, so a test that sees the hold knows the boot time has passed.
    // Once released, further steps pass without waiting until Arm() is called.
    myReached = true;
    EXPECT_TRUE(WaitFor([this] { return myReleased.load(); })) << "the boot wait was never released";
  };
}

bool HeldBootWait::WaitUntilHeld() { return WaitFor([this] { return myReached.load(); }); }
