// The network file: its sections and keys, and clear errors for what it gets wrong.
#include "SimNetworkFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "SimEds.h"
#include "SimNetworkTest.h"
#include "tests/core/NamedPipe.h"

TEST(SimNetworkFile, ReadsModuleAndNodes) {
  SimNetworkSpec spec;
  std::string problem;
  ASSERT_TRUE(SimParseNetwork(kSimTestNetwork, "/nets", &spec, &problem)) << problem;
  EXPECT_EQ(spec.moduleId, 1);
  EXPECT_EQ(spec.moduleBootTimeMs, 300u);
  EXPECT_FALSE(spec.scanTimeMs);
  ASSERT_EQ(spec.nodes.size(), 3u);
  EXPECT_EQ(spec.nodes[1].id, 5);
  EXPECT_EQ(spec.nodes[1].edsPath, "/nets/Slave.eds");
  EXPECT_EQ(spec.nodes[1].bootTimeMs, 500u);
  EXPECT_EQ(spec.nodes[1].identity[0], 0x1234u);
  EXPECT_FALSE(spec.nodes[1].identity[1]);
  EXPECT_FALSE(spec.nodes[2].present);
  EXPECT_FALSE(spec.nodes[1].emergencyCode);
  ASSERT_TRUE(SimParseNetwork("[Module]\nNodeId=1\n[Node 1]\nEDS=a.eds\nEmergencyCode=0x8130\nEmergencyAfter=40\n",
                              "/nets", &spec, &problem))
      << problem;
  EXPECT_EQ(spec.nodes[0].emergencyCode, 0x8130u);
  EXPECT_EQ(spec.nodes[0].emergencyAfterMs, 40u);
}

TEST(SimNetworkFile, MistakesAreNamedWithTheirLine) {
  const std::string node1 = "[Node 1]\nEDS=M.eds\n";
  struct Case {
    const char* what;
    std::string text;
    const char* problem;
  };
  const Case cases[] = {
      {"no module", node1, "no [Module]"},
      {"module without node id", "[Module]\nBootTime=5\n" + node1, "no NodeId"},
      {"node id 128", "[Module]\nNodeId=128\n" + node1, "NodeId"},
      {"module node without section", "[Module]\nNodeId=2\n" + node1, "node 2 has no [Node]"},
      {"time out of bounds", "[Module]\nNodeId=1\nScanTime=600001\n" + node1, "line 3: scantime"},
      {"flag not 0 or 1", "[Module]\nNodeId=1\nStrictPdo=yes\n" + node1, "strictpdo"},
      {"unknown key", "[Module]\nNodeId=1\nColour=red\n" + node1, "line 3: unknown key colour"},
      {"node 0", "[Module]\nNodeId=1\n[Node 0]\nEDS=a.eds\n" + node1, "[node 0]"},
      {"other section", "[Module]\nNodeId=1\n[Nodes]\n" + node1, "[nodes]"},
      {"node twice", "[Module]\nNodeId=1\n" + node1 + node1, "a second [Node 1]"},
      {"node without EDS", "[Module]\nNodeId=1\n[Node 1]\nPresent=1\n", "has no EDS"},
      {"identity not a number", "[Module]\nNodeId=1\n[Node 1]\nEDS=a.eds\nVendorId=0x1FFFFFFFF\n", "vendorid"},
      {"emergency code above 16 bits", "[Module]\nNodeId=1\n[Node 1]\nEDS=a.eds\nEmergencyCode=0x10000\n",
       "line 5: EmergencyCode"},
      {"emergency time out of bounds", "[Module]\nNodeId=1\n[Node 1]\nEDS=a.eds\nEmergencyAfter=-1\n",
       "line 5: emergencyafter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimNetworkSpec spec;
    std::string problem;
    EXPECT_FALSE(SimParseNetwork(c.text, "/nets", &spec, &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST_F(SimNetworkTest, NetworkWithABrokenEdsIsRefused) {
  ASSERT_TRUE(SimWriteFile(folder.Path() + "/Bad.eds", "[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n"));
  ASSERT_TRUE(SimWriteFile(folder.Path() + "/Network.ini", "[Module]\nNodeId=1\n[Node 1]\nEDS=Bad.eds\n"));
  SimNetworkSpec spec;
  std::string problem;
  ASSERT_TRUE(SimReadNetworkFile(folder.Path() + "/Network.ini", &spec, &problem)) << problem;
  bool missing = true;
  EXPECT_EQ(SimNetwork::Build(spec, 1000, &problem, &missing), nullptr);
  EXPECT_FALSE(missing);
  EXPECT_NE(problem.find("node 1: "), std::string::npos) << problem;
  ASSERT_TRUE(SimWriteFile(folder.Path() + "/Network.ini", "[Module]\nNodeId=1\n[Node 1]\nEDS=Gone.eds\n"));
  ASSERT_TRUE(SimReadNetworkFile(folder.Path() + "/Network.ini", &spec, &problem));
  EXPECT_EQ(SimNetwork::Build(spec, 1000, &problem, &missing), nullptr);
  EXPECT_TRUE(missing);
}

// The network file and the descriptions it names are refused at once when they are named
// pipes: opening one for reading would wait for a writer forever.
TEST(SimNetworkFile, ANamedPipeIsRefusedWithoutWaiting) {
  char folder[] = "/tmp/zek-sim-pipe-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct Case {
    const char* reader;
    const char* name;
    bool (*read)(const std::string& path, std::string* problem);
  };
  const Case kCases[] = {
      {"network file", "net.ini",
       [](const std::string& path, std::string* problem) {
         SimNetworkSpec spec;
         return SimReadNetworkFile(path, &spec, problem);
       }},
      {"description", "Slave.eds",
       [](const std::string& path, std::string* problem) {
         SimEdsDictionary eds;
         return eds.Load(path, problem);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reader);
    std::string path = std::string(folder) + "/" + c.name;
    ASSERT_TRUE(namedpipe::Make(path));
    bool read = true;
    std::string problem;
    EXPECT_FALSE(namedpipe::WaitedOnPipe(path, [&] { read = c.read(path, &problem); })) << "waited for a writer";
    EXPECT_FALSE(read);
    EXPECT_EQ(problem, path + " is not a regular file");
  }
  std::filesystem::remove_all(folder);
}
