// The network a connect finds: loaded once and kept across reconnects (with the values
// written into it), read again when its network file or one of its EDS files holds other
// bytes, also when the edit kept the file's size and set its modification time back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "SimConnection.h"
#include "SimNetworkFactory.h"
#include "tests/plugins/SimNetworkTest.h"

namespace {

class SimNetworkReloadTest : public testing::Test {
 public:
  std::string Path(const char* name) const { return myFolder.Path() + "/" + name; }

 protected:
  void SetUp() override {
    // The test's own network file, not one a test before named for the whole program.
    const char* named = getenv("ZEK_SIM_NETWORK");
    if (named) mySavedNetwork = named;
    unsetenv("ZEK_SIM_NETWORK");
    ASSERT_TRUE(SimWriteFile(Path("Manager.eds"), kSimManagerEds));
    ASSERT_TRUE(SimWriteFile(Path("Slave.eds"), kSimSlaveEds));
    ASSERT_TRUE(SimWriteFile(Path("Network.ini"), kSimTestNetwork));
    ASSERT_TRUE(mySim.Control("clock manual"));
    ASSERT_TRUE(mySim.Control("latency 0"));
    SimSettings settings = mySim.GetSettings();
    settings.networkFile = Path("Network.ini");
    mySim.SetSettings(settings);
  }
  void TearDown() override {
    if (!mySavedNetwork.empty()) setenv("ZEK_SIM_NETWORK", mySavedNetwork.c_str(), 1);
  }

  // Connects and lets every node boot.
  void Connect() {
    uint32_t error = 0;
    myHandle = mySim.Open(&error);
    ASSERT_NE(myHandle, 0u) << std::hex << error;
    ASSERT_TRUE(mySim.Control("advance 2000"));
  }
  void Disconnect() { mySim.Close(myHandle); }
  Bytes Exchange(const Bytes& request) {
    uint32_t error = 0;
    EXPECT_TRUE(mySim.Send(myHandle, request.data(), uint32_t(request.size()), &error));
    Bytes reply(1024);
    uint32_t count = uint32_t(reply.size());
    EXPECT_TRUE(mySim.Receive(myHandle, reply.data(), &count, &error)) << std::hex << error;
    reply.resize(count);
    return reply;
  }
  // Node 5's 0x2008 (0x180 + node id by default), written or read through the module.
  void Write2008(uint32_t value) {
    Bytes reply = Exchange(SimDownloadRequest(0, 0, 5, 0x2008, 0, 4, Bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}));
    ASSERT_EQ(reply, (Bytes{0x5D, 0x02}));
  }
  uint32_t Read2008() {
    Bytes reply = Exchange(SimUploadRequest(5, 0x2008, 0));
    EXPECT_EQ(reply.size(), 9u);
    return reply.size() == 9 ? SimReadLe32(&reply[5]) : 0;
  }

  SimTempFolder myFolder;
  SimConnection mySim{SimMakeNetwork, "/nonexistent"};
  uint32_t myHandle = 0;
  std::string mySavedNetwork;
};

// Rewrites a file with text in which one piece is replaced by another of the same length,
// then sets its access and modification times back to what they were.
bool EditKeepingSizeAndTimes(const std::string& path, const std::string& text, const std::string& from,
                             const std::string& to) {
  struct stat before;
  if (stat(path.c_str(), &before) != 0) return false;
  std::string edited = text;
  size_t at = edited.find(from);
  if (at == std::string::npos || from.size() != to.size()) return false;
  edited.replace(at, from.size(), to);
  if (!SimWriteFile(path, edited)) return false;
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TEST_F(SimNetworkReloadTest, AnEditedNetworkOrEdsFileIsReadAgainAtTheNextConnect) {
  struct Case {
    const char* myName;
    std::function<bool(SimNetworkReloadTest&)> myEdit;
    uint32_t myValueAfter;  // node 5's 0x2008 after the reconnect
  };
  const Case kCases[] = {
      {"nothing changed: the network and its values stay", [](SimNetworkReloadTest&) { return true; }, 0x12345678},
      {"the same bytes written again: the network stays",
       [](SimNetworkReloadTest& t) { return SimWriteFile(t.Path("Network.ini"), kSimTestNetwork); }, 0x12345678},
      {"the network file, its size and times kept",
       [](SimNetworkReloadTest& t) {
         return EditKeepingSizeAndTimes(t.Path("Network.ini"), kSimTestNetwork, "BootTime=500", "BootTime=600");
       },
       0x185},
      {"an EDS file, its size and times kept",
       [](SimNetworkReloadTest& t) {
         return EditKeepingSizeAndTimes(t.Path("Slave.eds"), kSimSlaveEds, "0x180 + $NODEID", "0x190 + $NODEID");
       },
       0x195},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myName);
    // Every case starts from the files as written first, loaded.
    ASSERT_TRUE(SimWriteFile(Path("Slave.eds"), kSimSlaveEds));
    ASSERT_TRUE(SimWriteFile(Path("Network.ini"), kSimTestNetwork));
    Connect();
    Disconnect();
    Connect();
    Write2008(0x12345678);
    Disconnect();
    ASSERT_TRUE(c.myEdit(*this));
    Connect();
    EXPECT_EQ(Read2008(), c.myValueAfter);
    Disconnect();
  }
}

}  // namespace
