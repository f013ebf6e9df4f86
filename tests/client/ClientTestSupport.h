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
#include "tests/client/ScriptedConnection.h"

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

// The SDO download segments (605) among requests.
std::vector<Request> DownloadSegments(const std::vector<Request>& requests);
