// NetworkTestSupport: the connected fixture on a network of the status and scan tests: the
// manager module at node 1, the simulator's digital I/O module at node 2 and drive at node 3
// (every identity field readable), and at node 5 a node that reports its vendor id alone.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/canopen/OnlineTestSupport.h"

class NetworkTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    if (HasFatalFailure()) return;
    myApp.Disconnect();
    std::string folder = NewTestFolder("scan-network");
    std::ofstream(folder + "/Objects.eds", std::ios::binary) << kObjectsEds;
    std::string simulator = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/";
    std::ofstream(folder + "/network.ini", std::ios::binary)
        << "[Module]\nNodeId=1\n[Node 1]\nEDS=" << simulator << "Manager.eds\n[Node 2]\nEDS=" << simulator
        << "DigitalIO.eds\n[Node 3]\nEDS=" << simulator << "Drive.eds\n[Node 5]\nEDS=Objects.eds\n";
    setenv("ZEK_SIM_NETWORK", (folder + "/network.ini").c_str(), 1);
    ConnectToSimulator();
    if (HasFatalFailure()) return;
    InstallSendSpy();
    myApp.myFakeViews.TakeCalls();
    DYX_SetLastError(0);
  }

  // A description of the simulator's, owned by the project.
  EdsFile* SimulatorEds(const char* name) {
    std::string path = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/" + name;
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    EXPECT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    if (eds) {
      EXPECT_TRUE(myApp.myProject.AdoptOutsideEds(eds));
    }
    return eds;
  }
  CanOpenDevice* AddNode(uint32_t nodeId, EdsFile* eds = nullptr) {
    CanOpenDevice* device = myApp.myProject.AddNode(nullptr, eds, nodeId, nullptr);
    EXPECT_NE(device, nullptr);
    return device;
  }
  // The status thread anew, stepping every intervalMs.
  void RestartStatusThread(uint32_t intervalMs) {
    myApp.myNetworkStatus.Stop();
    myApp.myNetworkStatus.myInterval = intervalMs;
    ASSERT_TRUE(myApp.myNetworkStatus.Start(myApp.CurrentConnection()));
  }
  // Ticks as the main loop does until the scan's end has been handled.
  void TickUntilScanHandled() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (myApp.IsScanRunning() && std::chrono::steady_clock::now() < until) {
      myApp.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(myApp.IsScanRunning()) << "the scan never ended";
  }
  NodeStatusEntry Row(uint32_t nodeId) {
    DYX_LockScope lock(myApp.myNetworkStatus.myTableLock);
    return myApp.myNetworkStatus.myEntries[nodeId];
  }
};
