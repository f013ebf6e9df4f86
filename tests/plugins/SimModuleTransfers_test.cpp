// Upload and download transfers in segments: the segment rules, several transfers open at
// once, idle transfers expiring, and the limit on open transfers.
#include "SimModuleTest.h"

TEST_F(SimModuleTest, UploadSendsFullSegmentsNumberedUpToTheLast) {
  Bytes value = Pattern(2500);
  nodes.values[{7, 0x2100, 3}] = value;
  Bytes got;
  for (uint16_t seg = 0; seg < 3; ++seg) {
    Bytes r = Send(Upload(7, 0x2100, 3));
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0] | r[1] << 8, 604);
    EXPECT_EQ(r[2] | r[3] << 8, seg);
    EXPECT_EQ(r[4], seg < 2 ? 1 : 0);
    EXPECT_EQ(r.size() - 5, seg < 2 ? 1019u : 462u);
    Bytes d = UploadData(r);
    got.insert(got.end(), d.begin(), d.end());
  }
  EXPECT_EQ(got, value);
  EXPECT_EQ(nodes.uploads, 1) << "the node is read once per transfer";
  EXPECT_EQ(module.OpenTransfers(), 0u);
  EXPECT_EQ(Send(Upload(7, 0x2100, 3))[2], 0) << "the next request reads the object anew";
  EXPECT_EQ(nodes.uploads, 2);
}

TEST_F(SimModuleTest, UploadSizesAtTheSegmentEdges) {
  struct Size {
    size_t bytes;
    std::vector<size_t> segments;
  };
  const Size sizes[] = {{0, {0}}, {1, {1}}, {1019, {1019}}, {1020, {1019, 1}}, {2038, {1019, 1019}}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.bytes);
    nodes.values[{3, 0x2000, 0}] = Pattern(s.bytes);
    for (size_t k = 0; k < s.segments.size(); ++k) {
      Bytes r = Send(Upload(3, 0x2000, 0));
      EXPECT_EQ(r.size(), 5 + s.segments[k]);
      EXPECT_EQ(r[4], k + 1 < s.segments.size() ? 1 : 0);
    }
    EXPECT_EQ(module.OpenTransfers(), 0u);
  }
}

TEST_F(SimModuleTest, InterleavedUploadsKeepTheirOwnSegments) {
  Bytes a = Pattern(1500, 1), b = Pattern(1500, 2);
  nodes.values[{1, 0x2000, 1}] = a;
  nodes.values[{1, 0x2000, 2}] = b;
  Bytes a0 = Send(Upload(1, 0x2000, 1));
  Bytes b0 = Send(Upload(1, 0x2000, 2));
  EXPECT_EQ(module.OpenTransfers(), 2u);
  Bytes b1 = Send(Upload(1, 0x2000, 2));
  Bytes a1 = Send(Upload(1, 0x2000, 1));
  EXPECT_EQ(a1[2], 1);
  EXPECT_EQ(b1[2], 1);
  Bytes gotA = UploadData(a0), gotB = UploadData(b0);
  gotA.insert(gotA.end(), a1.begin() + 5, a1.end());
  gotB.insert(gotB.end(), b1.begin() + 5, b1.end());
  EXPECT_EQ(gotA, a);
  EXPECT_EQ(gotB, b);
}

TEST_F(SimModuleTest, IdleUploadExpiresAndTheObjectIsReadAgain) {
  module.SetTransferExpiryUs(1'000'000);
  nodes.values[{1, 0x2000, 1}] = Pattern(3000);
  Send(Upload(1, 0x2000, 1));
  now = 999'999;
  EXPECT_EQ(Send(Upload(1, 0x2000, 1))[2], 1) << "still open just before the expiry";
  now += 1'000'000;
  EXPECT_EQ(Send(Upload(1, 0x2000, 1))[2], 0) << "expired: starts at segment 0";
  EXPECT_EQ(nodes.uploads, 2);
}

TEST_F(SimModuleTest, DownloadCollectsSegmentsAndWritesOnTheLast) {
  Bytes value = Pattern(2000);
  Bytes s0(value.begin(), value.begin() + 980), s1(value.begin() + 980, value.begin() + 1960),
      s2(value.begin() + 1960, value.end());
  EXPECT_EQ(Send(Download(0, 1, 9, 0x1F22, 9, 2000, s0)), (Bytes{0x5D, 0x02}));
  EXPECT_EQ(Send(Download(1, 1, 9, 0x1F22, 9, 2000, s1)), (Bytes{0x5D, 0x02}));
  EXPECT_EQ(nodes.downloads, 0) << "nothing is written before the last segment";
  EXPECT_EQ(Send(Download(2, 0, 9, 0x1F22, 9, 2000, s2)), (Bytes{0x5D, 0x02}));
  EXPECT_EQ(nodes.downloads, 1);
  EXPECT_EQ((nodes.values[{9, 0x1F22, 9}]), value);
  EXPECT_EQ(module.OpenTransfers(), 0u);
}

TEST_F(SimModuleTest, EmptyDownloadIsOneSegmentWithNoData) {
  nodes.values[{9, 0x1F22, 4}] = {1, 2, 3};
  EXPECT_EQ(Send(Download(0, 0, 9, 0x1F22, 4, 0, {})), (Bytes{0x5D, 0x02}));
  EXPECT_TRUE((nodes.values[{9, 0x1F22, 4}]).empty());
}

TEST_F(SimModuleTest, InterleavedDownloadsCompleteSeparately) {
  EXPECT_EQ(Send(Download(0, 1, 2, 0x2000, 1, 1000, Pattern(980, 1))), (Bytes{0x5D, 0x02}));
  EXPECT_EQ(Send(Download(0, 1, 3, 0x2000, 1, 1000, Pattern(980, 2))), (Bytes{0x5D, 0x02}));
  EXPECT_EQ(Send(Download(1, 0, 3, 0x2000, 1, 1000, Pattern(20, 3))), (Bytes{0x5D, 0x02}));
  EXPECT_EQ(Send(Download(1, 0, 2, 0x2000, 1, 1000, Pattern(20, 4))), (Bytes{0x5D, 0x02}));
  EXPECT_EQ((nodes.values[{2, 0x2000, 1}]).size(), 1000u);
  EXPECT_EQ((nodes.values[{3, 0x2000, 1}])[980], Pattern(20, 3)[0]);
}

TEST_F(SimModuleTest, DownloadSegmentErrorsEndTheTransfer) {
  std::vector<SimReplyCase> cases = {
      {"a later segment without a first", Download(1, 0, 2, 0x2000, 0, 10, Pattern(10)), {0x5D, 0x82, 0x0D, 0x00}},
      {"first segment", Download(0, 1, 2, 0x2000, 0, 20, Pattern(10)), {0x5D, 0x02}},
      {"segment number skipped", Download(2, 0, 2, 0x2000, 0, 20, Pattern(10)), {0x5D, 0x82, 0x0D, 0x00}},
      {"the transfer is gone", Download(1, 0, 2, 0x2000, 0, 20, Pattern(10)), {0x5D, 0x82, 0x0D, 0x00}},
      {"restart", Download(0, 1, 2, 0x2000, 0, 20, Pattern(10)), {0x5D, 0x02}},
      {"another total", Download(1, 0, 2, 0x2000, 0, 21, Pattern(11)), {0x5D, 0x82, 0x0E, 0x00}},
      {"restart", Download(0, 1, 2, 0x2000, 0, 20, Pattern(10)), {0x5D, 0x02}},
      {"more bytes than the total", Download(1, 1, 2, 0x2000, 0, 20, Pattern(11)), {0x5D, 0x82, 0x0E, 0x00}},
      {"restart", Download(0, 1, 2, 0x2000, 0, 20, Pattern(10)), {0x5D, 0x02}},
      {"last segment short of the total", Download(1, 0, 2, 0x2000, 0, 20, Pattern(9)), {0x5D, 0x82, 0x0E, 0x00}},
      {"one segment beyond its total", Download(0, 0, 2, 0x2000, 0, 1, Pattern(2)), {0x5D, 0x82, 0x0E, 0x00}},
  };
  ExpectReplies(cases);
  EXPECT_EQ(nodes.downloads, 0);
  EXPECT_EQ(module.OpenTransfers(), 0u);
}

TEST_F(SimModuleTest, FirstSegmentAgainRestartsTheDownload) {
  Send(Download(0, 1, 2, 0x2000, 0, 1000, Pattern(980, 1)));
  Send(Download(0, 1, 2, 0x2000, 0, 1000, Pattern(980, 2)));
  EXPECT_EQ(Send(Download(1, 0, 2, 0x2000, 0, 1000, Pattern(20, 3))), (Bytes{0x5D, 0x02}));
  EXPECT_EQ((nodes.values[{2, 0x2000, 0}])[0], Pattern(1, 2)[0]);
}

TEST_F(SimModuleTest, IdleDownloadExpires) {
  module.SetTransferExpiryUs(500'000);
  Send(Download(0, 1, 2, 0x2000, 0, 1000, Pattern(980)));
  now = 500'000;
  EXPECT_EQ(Send(Download(1, 0, 2, 0x2000, 0, 1000, Pattern(20))), (Bytes{0x5D, 0x82, 0x0D, 0x00}));
}

TEST_F(SimModuleTest, SeventeenthOpenTransferFindsTheHandlerBusy) {
  for (uint8_t i = 0; i < 8; ++i) {
    nodes.values[{1, 0x2000, i}] = Pattern(2000);
    ASSERT_EQ(Send(Upload(1, 0x2000, i))[4], 1);
    ASSERT_EQ(Send(Download(0, 1, 2, 0x2000, i, 1000, Pattern(980))), (Bytes{0x5D, 0x02}));
  }
  nodes.values[{1, 0x2000, 8}] = Pattern(2000);
  EXPECT_EQ(Send(Upload(1, 0x2000, 8)), (Bytes{0x5C, 0x82, 0x58, 0x02}));
  EXPECT_EQ(Send(Download(0, 1, 2, 0x2000, 8, 1000, Pattern(980))), (Bytes{0x5D, 0x82, 0x58, 0x02}));
  EXPECT_EQ(Send(Upload(1, 0x2000, 0))[2], 1) << "open transfers go on";
  module.DropTransfers();
  EXPECT_EQ(module.OpenTransfers(), 0u);
}
