// ClientTestSupport: the module client against the simulator's transport and module in the
// test's own process (no plug-in, no windows): node 5 of the test network holds an object of
// each kind the transfers care about, nodes 1 and 2 are managers. The requests are seen on
// their way to the module.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ModuleClient.h"
#include "client/ModuleConnection.h"
#include "tests/client/ObjectsEds.h"

#include "SimConnection.h"

using Request = std::vector<uint8_t>;

// A private folder of the test run's own.
std::string MakeTestFolder(const char* name);

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One test command of the simulator; fails the test when refused.
  void Control(const std::string& command);
  // The requests that went out since the last take.
  std::vector<Request> TakeSentRequests();

  std::unique_ptr<SimConnection> mySim;
  std::shared_ptr<ModuleConnection> myConnection;
  ModuleClient myClient{nullptr};
};

// A module of the test's own: each request is answered by the function; no reply text (an
// empty reply) is delivered as a time-out. One at a time.
class ScriptedModule {
 public:
  using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)>;

  explicit ScriptedModule(Answer answer);
  ~ScriptedModule();
  ScriptedModule(const ScriptedModule&) = delete;
  ScriptedModule& operator=(const ScriptedModule&) = delete;

  uint32_t Requests() const { return myRequests; }
  ModuleClient Client() const { return ModuleClient(myConnection); }

  Answer myAnswer;
  std::vector<uint8_t> myReply;
  bool myPending = false;
  uint32_t myRequests = 0;
  std::shared_ptr<ModuleConnection> myConnection;
};

// The SDO download segments (605) among requests.
std::vector<Request> DownloadSegments(const std::vector<Request>& requests);
