// SimConnectionTest: the transport over the fake network, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include "SimConnection.h"
#include "SimErrors.h"
#include "SimFakeNodes.h"

class SimConnectionTest : public testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;

  SimFakeNodes* fake = nullptr;       // the network of the last load
  std::string loadedPath;             // the path the last load was given
  uint32_t factoryError = 0;          // not 0: loading fails with this error
  SimConnection connection{[this](const std::string& path, const SimSettings&, std::string* problem,
                                  uint32_t* error) -> std::unique_ptr<SimNodes> {
                             loadedPath = path;
                             if (factoryError) {
                               *error = factoryError;
                               *problem = "no such file";
                               return nullptr;
                             }
                             auto nodes = std::make_unique<SimFakeNodes>();
                             fake = nodes.get();
                             return nodes;
                           },
                           "/opt/zek"};
  uint32_t handle = 0;
  uint32_t error = 0;

  void SetUp() override {
    ASSERT_TRUE(connection.Control("clock manual"));
    handle = connection.Open(&error);
    ASSERT_NE(handle, 0u);
  }

  bool Send(const Bytes& request) {
    return connection.Send(handle, request.data(), static_cast<uint32_t>(request.size()), &error);
  }
  // One receive poll: false on failure; *got holds what was delivered (maybe nothing).
  bool Poll(Bytes* got, uint32_t capacity = 1024) {
    got->assign(capacity, 0);
    uint32_t count = capacity;
    if (!connection.Receive(handle, got->data(), &count, &error)) return false;
    got->resize(count);
    return true;
  }
};
