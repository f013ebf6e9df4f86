// OnlineTestSupport: the application with fake views for the online tests, connected through
// the plug-in host to the simulator plug-in in the build's Connections/ (on a network of the
// test's own: two managers at nodes 1 and 2, and node 5 with a few objects of every kind), a
// spy on the requests it sends, and a scripted module in the test's own process for replies
// the simulator cannot give (objects above 64 KiB, replies without end).
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/DYX_Path.h"
#include "canopen/Application.h"
#include "canopen/ApplicationViews.h"
#include "tests/app/AppTestSupport.h"
#include "tests/client/ObjectsEds.h"
#include "tests/client/ScriptedConnection.h"
#include "tests/canopen/ShellStubApplication.h"

// Records what the application asks of its views; thread-safe. Reading the log or the
// progress calls on the GUI thread first delivers what the workers handed over, as the
// program's next tick would.
class FakeViews : public ApplicationViews {
 public:
  struct Progress {
    std::u16string myText;
    int32_t myPercent;
    bool myDone;
  };

  void AddLogMessage(const char16_t* line) override;
  void RefreshCurrentTab(bool full) override { Record(full ? "RefreshCurrentTab:1" : "RefreshCurrentTab:0"); }
  void RefillObjectAccessTree() override { Record("RefillObjectAccessTree"); }
  void RefreshCatalog() override { Record("RefreshCatalog"); }
  void OnOnlineStateChanged() override { Record("OnOnlineStateChanged"); }
  void RepaintNetwork() override { Record("RepaintNetwork"); }
  void SetProgress(const char16_t* text, int32_t percent, bool done) override;

  std::vector<std::u16string> Log();
  std::vector<Progress> ProgressCalls();
  std::vector<std::string> TakeCalls();

  Application* myApplication = nullptr;  // whose workers' words are delivered on reading

 private:
  void Record(const char* call);

  std::mutex myLock;
  std::vector<std::u16string> myLog;
  std::vector<Progress> myProgress;
  std::vector<std::string> myCalls;
};

// The application with fake views.
class OnlineApplication : public ShellStubApplication {
 public:
  OnlineApplication() {
    myViews = &myFakeViews;
    myFakeViews.myApplication = this;
  }

  // An operation whose body is the test's: started on the worker, and waited for until the
  // worker has reported its end. The body is given the operation's run (its client, its
  // cancel test); a failure it leaves as the worker's last error is the run's.
  bool StartTestBody(std::function<bool(OnlineRun&)> body);
  bool StartTestBody(std::function<bool()> body) {
    return StartTestBody([body = std::move(body)](OnlineRun&) { return body(); });
  }
  void WaitForWorkerEnd();

  // The download's boot wait: each step goes to myBootStep when set (a test advances the
  // simulator's clock there) instead of sleeping.
  void SleepDuringBoot(uint32_t milliseconds, const std::stop_token& stop) override {
    if (myBootStep)
      myBootStep(milliseconds);
    else
      Application::SleepDuringBoot(milliseconds, stop);
  }

  FakeViews myFakeViews;
  std::function<bool(OnlineRun&)> myTestBody;
  std::function<void(uint32_t)> myBootStep;

 private:
  bool RunTestBody(OnlineRun& run);
};

// A request as the plug-in received it.
using Request = std::vector<uint8_t>;

// The requests sent since the last take, of every thread and connection; seen on their way
// to the plug-in (the gate holds them there, outside it). Removed by RemoveSendSpy.
void InstallSendSpy();
void RemoveSendSpy();
// Called with every request the spy sees, after the gate (null: none).
void SetSendHook(std::function<void(const Request&)> hook);
std::vector<Request> TakeSentRequests();
// How many requests went out since the last take (they stay).
size_t SentRequestCount();
// The send gate of the spy: the request number `at` sent from now on (counted from 1; 0:
// none) is held, on the thread that sends it, until ReleaseSendGate. WaitForSendGate: true
// once it is held (false when that did not happen within the deadline).
void ArmSendGate(int at);
bool WaitForSendGate();
void ReleaseSendGate();
// The SDO download segments (605) among requests.
std::vector<Request> DownloadSegments(const std::vector<Request>& requests);
// How many of requests carry the command word.
size_t CountOf(const std::vector<Request>& requests, uint16_t command);



// The application connected to the simulator on the test network, with the spy installed,
// latency 0, a manual clock and no faults. Node 5's objects: 0x2000 DOMAIN rw, 0x2001
// UNSIGNED8 rw, 0x2002 UNSIGNED16 rw, 0x2003 VISIBLE_STRING rw, 0x2004 UNSIGNED32 ro,
// 0x2005 UNSIGNED8 wo.
class SimulatorTest : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One test command of the simulator; fails the test when refused.
  void Control(const std::string& command);
  // The simulator's test entry point, found again (after it was loaded anew).
  void FindControl();
  // Whether the simulator holds a request it has not answered yet (sent to it, no reply
  // delivered, not timed out): a request counted by the send spy may still be on its way
  // to the plug-in's executor.
  bool ModuleAwaitsReply();
  // Connects to the simulator's network as every online test does: its clock manual, no
  // status passes (a test starts the thread again, or runs a pass itself, where it wants
  // them), no faults.
  void ConnectToSimulator();
  // The project's devices by node id (no description), managers where asked.
  void AddDevice(uint32_t nodeId, bool manager);
  // The log lines as UTF-8.
  std::vector<std::string> LogLines();
  // "text (detail)" of a node's SDO abort code as the error texts give it.
  std::string AbortText(uint32_t abortCode);

  // Set by a fixture's constructor: the program folder is one of the test's own, with a
  // copy of the simulator and the test plug-in "other" to switch to.
  bool mySecondPlugin = false;
  // Likewise, with the simulator behind "Connections/blocking.so", the test plug-in that
  // holds the exchanges inside itself when told (tests/app/plugins/BlockingPlugin.cpp).
  bool myBlockingPlugin = false;
  OnlineApplication myApp;

 private:
  bool (*myControl)(const char*) = nullptr;
  bool (*myQuery)(const char*, uint64_t*) = nullptr;
  bool myBaseChanged = false;
  char mySavedBase[DYX_PathCapacity] = {};
};

// A module of the test's own in place of the plug-in (ScriptedConnection), installed as the
// application's connection while it lives.
class ScriptedModule : public ScriptedConnection {
 public:
  ScriptedModule(TEM_Application* application, Answer answer);
  ~ScriptedModule();

 private:
  TEM_Application* myApplication;
};

std::string Utf8(const std::u16string& text);

// A network reset's boot wait that holds until the test releases it: the simulator's clock
// moves on by the boot time first (the nodes boot), then the wait holds while the test does
// what the user might meanwhile. Hold() makes it the application's boot step.
class HeldBootWait {
 public:
  void Hold(OnlineApplication* application, std::function<void(const std::string&)> advance);
  // For the next reset: not reached, not released.
  void Arm() {
    myReached = false;
    myReleased = false;
  }
  // True once the reset's worker is in the wait (false after the deadline).
  bool WaitUntilHeld();
  void Release() { myReleased = true; }

 private:
  std::atomic<bool> myReached{false};
  std::atomic<bool> myReleased{false};
};

// The English table as the test program's environment loads it, loaded again when an earlier
// test of the same run took it away.
void EnsureEnglishTable();

// The application with fake views and its error texts, offline: for the tests that put a
// module of their own in place of the plug-in (ScriptedModule).
class ScriptedModuleTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    EnsureEnglishTable();
    ASSERT_TRUE(myApp.LoadErrorTables());
  }
  OnlineApplication myApp;
};
