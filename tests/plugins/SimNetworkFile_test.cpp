// The network file: its sections and keys, and clear errors for what it gets wrong.
#include "SimNetworkFile.h"

#include <gtest/gtest.h>

#include "SimNetworkTest.h"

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
