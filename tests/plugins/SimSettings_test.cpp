// The settings block: its text, and a reader that refuses damaged blocks whole.
#include "SimSettings.h"

#include <gtest/gtest.h>

#include "SimConnectionTest.h"

using namespace std::string_literals;

namespace {

// Passes the size explicitly, so a block with a zero byte inside reaches the reader whole.
bool Read(SimSettings* s, const std::string& block, std::string* problem) {
  return s->FromBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(), problem);
}

}  // namespace

// The values include a latency of 0, a timeout of 600000 and a path with a non-ASCII letter. The
// exact text is checked as well as the way back, because a writer and reader with the same mistake
// would still agree.
TEST(SimSettings, BlockRoundTripsEverySetting) {
  SimSettings s;
  s.networkFile = "/home/ana/Netze/Prüfstand.ini";
  s.latencyMs = 0;
  s.timeoutMs = 600000;
  s.scanTimeMs = 17;
  s.bootTimeMs = 2500;
  std::string block = s.ToBlock();
  EXPECT_EQ(block,
            "version=1\nnetwork=/home/ana/Netze/Prüfstand.ini\nlatency=0\ntimeout=600000\n"
            "scantime=17\nboottime=2500\n");
  SimSettings back;
  std::string problem;
  ASSERT_TRUE(Read(&back, block, &problem)) << problem;
  EXPECT_EQ(back, s);
}

TEST(SimSettings, UnknownKeysAndOtherLinesAreIgnored) {
  SimSettings s;
  std::string problem;
  ASSERT_TRUE(Read(&s, "# saved by a newer plug-in\r\nversion=1\r\ncolour=blue\r\n\r\nlatency=9\r\n", &problem));
  EXPECT_EQ(s.latencyMs, 9u);
  // The block does not name the timeout, so it keeps its default of 3000.
  EXPECT_EQ(s.timeoutMs, 3000u);
}

TEST(SimSettings, DamagedBlocksAreRefusedWhole) {
  // Most blocks have one defect in an otherwise valid text. The s suffix keeps the zero byte
  // inside the string, which would otherwise end at "/a". 0xC3 needs a continuation byte, and "("
  // is none. The block of # characters is one ignored comment line, so only its size can refuse
  // it.
  const std::string refused[] = {
      "latency=5\n",                               // no version
      "version=2\nlatency=5\n",                    // another version
      "version=1\nlatency=five\n",
      "version=1\nlatency=600001\n",
      "version=1\ntimeout=0\n",
      "version=1\nscantime=-1\n",
      "version=1\nboottime=1234567890\n",
      "version=1\nnetwork=/a\tb.ini\n",
      "version=1\nnetwork=/a\0b.ini\n"s,
      "version=1\nnetwork=/a\xC3(.ini\n",          // not UTF-8
      "version=1\nnetwork=/a\xED\xA0\x80.ini\n",   // a surrogate
      "version=1\nnetwork=" + std::string(4097, 'x') + "\n",
      "version=1\n" + std::string(65536, '#'),     // larger than a block may be
      "",
  };
  for (const std::string& block : refused) {
    SCOPED_TRACE(block.substr(0, 40));
    SimSettings s;
    // Differs from the values in the blocks, so a setting taken over before the refusal would
    // show.
    s.latencyMs = 42;
    std::string problem;
    EXPECT_FALSE(Read(&s, block, &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(s.latencyMs, 42u) << "nothing taken from a refused block";
  }
}

TEST_F(SimConnectionTest, SettingsBlockAppliesToTheExchange) {
  std::string block = "version=1\nlatency=7\ntimeout=50\n";
  ASSERT_TRUE(connection.SetSettingsBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &error));
  EXPECT_EQ(connection.GetSettings().latencyMs, 7u);
  std::string bad = "version=1\nlatency=x\n";
  EXPECT_FALSE(connection.SetSettingsBlock(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &error));
  EXPECT_EQ(error, kSimErrSettings);
  // Sent after the bad block, so the reply time also shows that the latency of 7 survived it.
  // After 6 ms Poll succeeds with no data, which means still waiting; the seventh brings the reply
  // of 4 bytes.
  ASSERT_TRUE(Send({0x09, 0x00}));
  Bytes got;
  ASSERT_TRUE(connection.Control("advance 6"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(connection.Control("advance 1"));
  ASSERT_TRUE(Poll(&got));
  EXPECT_EQ(got.size(), 4u);
}
