// ClientTestSupport: the simulator's connection behind plain entry points, and the spy.
#include "tests/client/ClientTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <mutex>

#include "core/DYX_Text.h"
#include "SimConnection.h"
#include "SimNetworkFactory.h"


namespace {

// The simulator's connection of the running test, behind the plug-in's entry points.
SimConnection* theSim = nullptr;
// One per thread, so a thread asking for the error gets that of its own last call, not another
// thread's.
thread_local uint32_t tSimError = 0;

// The connection API takes plain functions, which carry no object, so the simulator is reached
// through theSim, which must be set.
bool SimSend(uint32_t handle, const uint8_t* data, uint32_t length) {
  return theSim->Send(handle, data, length, &tSimError);
}
bool SimReceive(uint32_t handle, uint8_t* buffer, uint32_t* count) {
  return theSim->Receive(handle, buffer, count, &tSimError);
}
uint32_t SimError() { return tSimError; }

std::mutex theSpyLock;
std::vector<Request> theSent;

// Copies the bytes, as the buffer belongs to the sender, and locks because sends may come from
// other threads.
void Spy(const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> lock(theSpyLock);
  theSent.emplace_back(data, data + length);
}

}  // namespace

// mkdtemp replaces the X's in place, so it needs a writable buffer with a closing zero. Returns an
// empty string on failure; an unset or empty TMPDIR means /tmp.
std::string MakeTestFolder(const char* name) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zek_client_" + name + "_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// The nodes boot before the module connection exists, and the spy comes last, so set-up traffic is
// not recorded.
void ClientTest::SetUp() {
  std::string folder = MakeTestFolder("network");
  ASSERT_FALSE(folder.empty());
  UseObjectsNetwork(folder);
  mySim = std::make_unique<SimConnection>(SimMakeNetwork, folder);
  theSim = mySim.get();
  Control("clock manual");
  Control("latency 0");
  uint32_t error = 0;
  uint32_t handle = mySim->Open(&error);
  ASSERT_NE(handle, 0u) << std::hex << error;
  Control("advance 2000");  // every node has booted
  TEM_ConnectionApi api;
  api.mySendData = SimSend;
  api.myReceiveData = SimReceive;
  api.myGetConnectionError = SimError;
  myConnection = std::make_shared<ModuleConnection>(nullptr, api, handle);
  myClient = ModuleClient(myConnection);
  {
    std::lock_guard<std::mutex> lock(theSpyLock);
    theSent.clear();
  }
  ModuleConnection::SetSendObserverForTest(Spy);
}

// Closes the connection while the simulator still lives, because its entry points go through
// theSim. The spy is removed first and theSim cleared last.
void ClientTest::TearDown() {
  ModuleConnection::SetSendObserverForTest(nullptr);
  if (myConnection) myConnection->Close();
  myClient = ModuleClient(nullptr);
  myConnection.reset();
  mySim.reset();
  theSim = nullptr;
}

void ClientTest::Control(const std::string& command) { ASSERT_TRUE(mySim->Control(command)) << command; }

// Swapping empties the list under the same lock, so no request is lost or returned twice.
std::vector<Request> ClientTest::TakeSentRequests() {
  std::lock_guard<std::mutex> lock(theSpyLock);
  std::vector<Request> sent;
  sent.swap(theSent);
  return sent;
}

// Keeps the segments apart and in sending order; the size test guards reading the two command
// bytes.
std::vector<Request> DownloadSegments(const std::vector<Request>& requests) {
  std::vector<Request> segments;
  for (const Request& r : requests)
    if (r.size() >= 2 && DYX_ReadLe16(r.data()) == 605) segments.push_back(r);
  return segments;
}

