// The Line Listener's decoding: log entries into records (lengths, remote requests, cut
// logs), and records into row texts and colours for NMT, heartbeat, PDO, SDO and aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "config/CanOpenConfig.h"
#include "views/LineListenerDecoding.h"
#include "tests/views/TestTexts.h"

namespace {

// One log entry as the module records it.
std::vector<uint8_t> Entry(uint32_t identifier, std::vector<uint8_t> data, uint32_t delta = 100, bool received = true,
                           bool remote = false, uint32_t lengthField = 0xFF) {
  // An entry is a header of nine bytes followed by the data: byte 0 holds flags and length, bytes
  // 1 to 4 the time since the entry before, bytes 5 to 8 the identifier, both little-endian.
  std::vector<uint8_t> bytes(9);
  // 0xFF stands for the real size of the data. Another value makes the header claim a length the
  // data does not have, as the cut logs need: 8 claimed with 3 bytes present.
  uint32_t length = lengthField == 0xFF ? uint32_t(data.size()) : lengthField;
  // The length has the low six bits, so it ends at 63. Bit 7 marks a received frame and bit 6 a
  // remote request: 8 data bytes give 0x88 when received and 0x08 when sent.
  bytes[0] = uint8_t((length & 0x3F) | (received ? 0x80 : 0) | (remote ? 0x40 : 0));
  DYX_WriteLe32(&bytes[1], delta);
  DYX_WriteLe32(&bytes[5], identifier);
  for (uint8_t b : data) bytes.push_back(b);
  return bytes;
}

// Entries follow each other without a separator, so the parser finds the next one only through the
// length of the one before.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> entries) {
  std::vector<uint8_t> all;
  for (const auto& e : entries)
    for (uint8_t b : e) all.push_back(b);
  return all;
}

std::string Narrow(const char16_t* text) { return DYX_ToUtf8(text); }

}  // namespace

// ---- Parsing ----

TEST(LineLogParse, EntriesBecomeNumberedRecordsWithRunningTime) {
  // The log stores differences and the records carry the running sum: 250, then 250 + 1000 = 1250,
  // then 1250 + 5 = 1255.
  auto log = Join({Entry(0x605, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0}, 250, false),
                   Entry(0x585, {0x4F, 0x01, 0x20, 0, 7, 0, 0, 0}, 1000),
                   Entry(0x80000123u, {1, 2}, 5)});
  std::vector<LineLogRecord> records;
  ASSERT_TRUE(ParseLineLog(log.data(), uint32_t(log.size()), &records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].myLine, 1u);
  EXPECT_TRUE(records[0].mySent);
  EXPECT_FALSE(records[1].mySent);
  EXPECT_EQ(records[1].myTime, 1250u);
  EXPECT_EQ(records[2].myTime, 1255u);
  EXPECT_EQ(records[2].myDelta, 5u);
  // Bit 31 of the stored identifier marks a 29-bit frame and is removed from the record's
  // identifier, so 0x80000123 becomes 0x123.
  EXPECT_TRUE(records[2].myExtended);
  EXPECT_EQ(records[2].myIdentifier, 0x123u);
  EXPECT_EQ(records[2].myLength, 2u);
  EXPECT_EQ(records[1].myData[4], 7);
}

TEST(LineLogParse, LengthsRemoteRequestsAndCutLogs) {
  // A data frame may have at most 8 bytes, while a remote request may state up to 63. In both the
  // stated bytes must be present in the log. A failed parse keeps the records read before the bad
  // entry, so "header cut" still yields one.
  struct Case {
    const char* name;
    std::vector<uint8_t> log;
    bool ok;
    size_t records;  // kept, also when the parse fails
  } cases[] = {
      {"empty log", {}, true, 0},
      {"data frame of 9 bytes", Join({Entry(0x181, {1}), Entry(0x181, std::vector<uint8_t>(9, 0xAA))}), false, 1},
      {"remote request asking for 9", Join({Entry(0x181, std::vector<uint8_t>(9, 0xAA), 1, true, true)}), true, 1},
      {"remote request of 63", Join({Entry(0x181, std::vector<uint8_t>(63, 0xAA), 1, true, true), Entry(0x181, {1})}),
       true, 2},
      {"header cut", Join({Entry(0x181, {1}), std::vector<uint8_t>{0x81, 0, 0}}), false, 1},
      {"data cut", Join({Entry(0x181, {1}), Entry(0x181, {1, 2, 3}, 1, true, false, 8)}), false, 1},
      {"remote request longer than the log", Entry(0x181, {1, 2}, 1, true, true, 40), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LineLogRecord> records;
    // Cleared for each case, so an error code left by an earlier case cannot satisfy the check
    // below.
    DYX_SetLastError(0);
    EXPECT_EQ(ParseLineLog(c.log.data(), uint32_t(c.log.size()), &records), c.ok);
    EXPECT_EQ(records.size(), c.records);
    if (!c.ok) {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
    }
  }
}

TEST(LineLogParse, ARemoteRequestKeepsItsLengthButNoDataBytes) {
  // The filler 0xEE differs from zero, so bytes copied by mistake into the record would be
  // noticed. They still take up 20 places in the log, and the parser has to step over them to
  // reach 0x702.
  auto log = Join({Entry(0x701, std::vector<uint8_t>(20, 0xEE), 1, true, true), Entry(0x702, {0x05})});
  std::vector<LineLogRecord> records;
  ASSERT_TRUE(ParseLineLog(log.data(), uint32_t(log.size()), &records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].myLength, 20u);
  for (uint8_t b : records[0].myData) EXPECT_EQ(b, 0);
  // The entry after it is read from its right place.
  EXPECT_EQ(records[1].myIdentifier, 0x702u);
  EXPECT_EQ(records[1].myData[0], 5);
}

TEST(LineLogParse, FormatDurationPicksTheUnit) {
  // Values below 10000µs stay as they are, then milliseconds and from 10000000 on seconds are
  // used, rounded to the nearest: 10499 gives 10ms and 10500 gives 11ms. The last case is the
  // largest 64-bit value; adding half a second to it before dividing would wrap around and give
  // 0s.
  struct Case {
    uint64_t us;
    const char* text;
  } cases[] = {{0, "0µs"},          {9999, "9999µs"},   {10000, "10ms"},          {10499, "10ms"},
               {10500, "11ms"},     {9999499, "9999ms"}, {10000000, "10s"}, {18446744073709551615ull, "18446744073710s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    EXPECT_EQ(Narrow(FormatDuration(c.us)), c.text);
  }
}

// ---- Rows ----

class LineLogRowsTest : public testing::Test {
 protected:
  // The order matters: the description is compiled before the device that is built on it, and the
  // device is in the project before the decoder begins on that project.
  void SetUp() override {
    ASSERT_TRUE(LoadEnglishTexts(ZEK_SOURCE_DIR));
    std::string fixture = std::string(ZEK_SOURCE_DIR) + "/tests/views/fixtures/online_node.eds";
    myEds = EdsCompileFile(DYX_FromUtf8(fixture.c_str()).c_str());
    ASSERT_NE(myEds, nullptr);
    auto* device = new CanOpenDevice(nullptr, myEds, 5);
    device->myName.Assign(u"Drive");
    ASSERT_TRUE(myProject.InsertNodeSorted(device, 5));
    ASSERT_TRUE(myDecoder.Begin(&myProject));
  }
  // Takes things down in the reverse order: the decoder lets go of the project first, and the
  // description is deleted last because the device was built on it.
  void TearDown() override {
    myDecoder.End();
    myProject.Clear(false);
    EdsFile::Delete(myEds);
    FreeTestTexts();
  }
  // Decodes the entries in order and returns their rows.
  std::vector<LineLogRowTexts> Rows(const std::vector<uint8_t>& log) {
    // The rows are filled in log order because an SDO response is explained by the request before
    // it. Line numbers start at 1 again in each call, but the same decoder serves the whole test.
    std::vector<LineLogRecord> records;
    EXPECT_TRUE(ParseLineLog(log.data(), uint32_t(log.size()), &records));
    std::vector<LineLogRowTexts> rows(records.size());
    for (size_t i = 0; i < records.size(); ++i) myDecoder.FillRow(records[i], &rows[i]);
    return rows;
  }
  // The entry must parse into at least one record, since the first row is taken without a check.
  LineLogRowTexts Row(const std::vector<uint8_t>& entry) { return Rows(entry)[0]; }
  std::string Text(const char* key) { return Narrow(DYX_GetText(key)); }

  EdsFile* myEds = nullptr;
  CanOpenConfig myProject;
  LineLogDecoder myDecoder;
};

TEST_F(LineLogRowsTest, PlainColumnsOfAFrame) {
  // The identifier is shown in hexadecimal and decimal: 0x12345 is 74565, with eight digits for a
  // 29-bit frame and three for an 11-bit one. In the string column 0x41 is "A", and the bytes 0x00
  // and 0x1F, which cannot be printed, become blanks.
  auto row = Row(Entry(0x80012345u, {0x41, 0x00, 0x1F}, 77, false));
  EXPECT_EQ(Narrow(row.myLine), "1");
  EXPECT_EQ(Narrow(row.myDirection), Text("LOC_LINELISTENER_TX"));
  EXPECT_EQ(Narrow(row.myTime), "77");
  EXPECT_EQ(Narrow(row.myCanId), "00012345 / 74565");
  EXPECT_EQ(Narrow(row.myRemote), "0");
  EXPECT_EQ(Narrow(row.myLength), "3");
  EXPECT_EQ(Narrow(row.myHex), "41 00 1F ");
  EXPECT_EQ(Narrow(row.myString), "A  ");
  // 29-bit frames are not decoded.
  EXPECT_EQ(Narrow(row.myContent), "");
  // 128 means that no node is known; CANopen node ids end at 127.
  EXPECT_EQ(Narrow(row.myNodeId), "128");
  auto shortId = Row(Entry(0x7E5, {1}));
  EXPECT_EQ(Narrow(shortId.myCanId), "7E5 / 2021");
  EXPECT_EQ(Narrow(shortId.myContent), "");
  EXPECT_EQ(Narrow(shortId.myNodeId), "128");
}

TEST_F(LineLogRowsTest, HeartbeatStatesAndSizes) {
  std::string prefix = "Heartbeat and node guarding of node 5";
  // The state is in the low seven bits, so 0x85 reads as 0x05 with the toggle bit set. A value
  // that is no known state, such as 0x06, is still shown as a heartbeat but in red.
  struct Case {
    std::vector<uint8_t> data;
    const char* key;
    int colour;
  } cases[] = {
      {{0x05}, "LOC_LINELISTENER_HB_STATE_OPERATIONAL", kLineLogDefaultColour},
      {{0x85}, "LOC_LINELISTENER_HB_STATE_OPERATIONAL", kLineLogDefaultColour},  // toggle bit
      {{0x00}, "LOC_LINELISTENER_HB_STATE_BOOTUP", kLineLogDefaultColour},
      {{0x04}, "LOC_LINELISTENER_HB_STATE_STOPPED", kLineLogDefaultColour},
      {{0x7F}, "LOC_LINELISTENER_HB_STATE_PREOPERATIONAL", kLineLogDefaultColour},
      {{0x06}, "LOC_LINELISTENER_HB_STATE_INVALID", kLineLogRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto row = Row(Entry(0x705, c.data));
    EXPECT_EQ(Narrow(row.myContent), prefix + ": " + Text(c.key));
    EXPECT_EQ(row.myColour, c.colour);
    EXPECT_EQ(Narrow(row.myNodeId), "5");
  }
  auto twoBytes = Row(Entry(0x705, {5, 0}));
  EXPECT_EQ(Narrow(twoBytes.myContent), prefix + " " + Text("LOC_LINELISTENER_HB_ILLEGAL_SIZE"));
  EXPECT_EQ(twoBytes.myColour, kLineLogRed);
}

TEST_F(LineLogRowsTest, FramesOutsideTheProjectComeFromThePredefinedSetInGrey) {
  // In the predefined set the upper four bits of the 11-bit identifier are the function code and
  // the lower seven the node: 0x187 is code 3 with node 7, and 0x209 is code 4 with node 9. Code 1
  // is SYNC for node 0 and emergency otherwise. 0x686 has code 13, so it gets neither content nor
  // a node.
  struct Case {
    uint32_t identifier;
    const char* content;
    const char* node;
    int colour;
  } cases[] = {
      {0x187, "TPDO 1 of node 7", "7", kLineLogGrey},
      {0x209, "RPDO 1 of node 9", "9", kLineLogGrey},
      {0x080, "SYNC message of node 0", "0", kLineLogGrey},
      {0x08A, "Emergency messages of node 10", "10", kLineLogGrey},
      {0x000, "NMT master commands", "0", kLineLogDefaultColour},  // the project's own use
      {0x686, "", "128", kLineLogDefaultColour},  // function code 13 is not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    auto row = Row(Entry(c.identifier, {1, 2}));
    EXPECT_EQ(Narrow(row.myContent), c.content);
    EXPECT_EQ(Narrow(row.myNodeId), c.node);
    EXPECT_EQ(row.myColour, c.colour);
  }
  // Node 5's own TPDO 1 is the project's, not grey.
  EXPECT_EQ(Row(Entry(0x185, {9, 0x34, 0x12})).myColour, kLineLogDefaultColour);
}

TEST_F(LineLogRowsTest, PdoValuesFollowTheMapping) {
  // The mapping is one byte and then one little-endian word: 9, and 0x34 0x12 as 0x1234, which is
  // 4660. It needs exactly three bytes, so the two-byte frame below shows the mismatch text in
  // place of any values.
  auto row = Row(Entry(0x185, {9, 0x34, 0x12}));
  EXPECT_EQ(Narrow(row.myContent), "TPDO 1 of node 5: Byte=9, Word=4660");
  auto wrong = Row(Entry(0x185, {9, 0x34}));
  EXPECT_EQ(Narrow(wrong.myContent), "TPDO 1 of node 5: " + Text("LOC_LINELISTENER_PDO_SIZE_MISMATCH"));
  EXPECT_EQ(wrong.myColour, kLineLogRed);
}

TEST_F(LineLogRowsTest, AnExpeditedUploadShowsObjectSizeAndResponseTime) {
  // Command 0x40 asks for an upload and 0x43 answers with all four data bytes in use. The index is
  // little-endian, so 0x02 0x20 is 2002. The size shown follows the command byte, hence 4 of 4
  // bytes although the object is a Word. The response time is the response's own delta, 1500.
  auto rows = Rows(Join({Entry(0x605, {0x40, 0x02, 0x20, 0x00, 0, 0, 0, 0}, 100, false),
                         Entry(0x585, {0x43, 0x02, 0x20, 0x00, 0x34, 0x12, 0, 0}, 1500)}));
  EXPECT_EQ(Narrow(rows[0].myContent),
            "SDO request to node 5: " + Text("LOC_LINELISTENER_SDO_STATE_INIT_UL_OF") + " Word [2002,00]");
  EXPECT_EQ(Narrow(rows[1].myContent), "SDO response of node 5: " + Text("LOC_LINELISTENER_SDO_STATE_INIT_UL_OF") +
                                           " Word [2002,00] (4 of 4 bytes) (request in line 1, 1500µs before)");
  EXPECT_EQ(rows[1].myColour, kLineLogDefaultColour);
}

TEST_F(LineLogRowsTest, ASegmentedDownloadCountsItsBytes) {
  // In a segment's command byte bit 4 is the toggle, bits 1 to 3 count the unused bytes and bit 0
  // marks the last segment. 0x19 therefore means toggle set, 4 unused and last, which leaves 3
  // bytes: 7 + 3 = 10.
  auto rows = Rows(Join({
      Entry(0x605, {0x21, 0x03, 0x20, 0x00, 10, 0, 0, 0}, 1, false),  // 10 bytes to follow
      Entry(0x585, {0x60, 0x03, 0x20, 0x00, 0, 0, 0, 0}),
      Entry(0x605, {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, 1, false),
      Entry(0x585, {0x20, 0, 0, 0, 0, 0, 0, 0}),
      Entry(0x605, {0x19, 'h', 'i', 'j', 0, 0, 0, 0}, 1, false),  // toggle, 4 unused, last
      Entry(0x585, {0x30, 0, 0, 0, 0, 0, 0, 0}),
  }));
  // Protocol complaints are coloured, so the default colour on each row shows that the toggles and
  // sizes were accepted.
  for (const auto& row : rows) {
    EXPECT_EQ(row.myColour, kLineLogDefaultColour) << Narrow(row.myContent);
  }
  EXPECT_NE(Narrow(rows[3].myContent).find("(7 of 10 bytes)"), std::string::npos);
  EXPECT_NE(Narrow(rows[5].myContent).find("(10 of 10 bytes) (request in line 5"), std::string::npos);
}

TEST_F(LineLogRowsTest, ADownloadOfUnstatedSizeCountsOnlyTheBytesSent) {
  auto rows = Rows(Join({
      Entry(0x605, {0x22, 0x03, 0x20, 0x00, 0, 0, 0, 0}, 1, false),  // size not stated
      Entry(0x585, {0x60, 0x03, 0x20, 0x00, 0, 0, 0, 0}),
      Entry(0x605, {0x01, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, 1, false),  // last segment
      Entry(0x585, {0x20, 0, 0, 0, 0, 0, 0, 0}),
  }));
  // The expected part is formatted from the language table with the single argument 7, as no total
  // is known. The 100µs in the text below is Entry's default delta.
  char16_t transferred[256];
  const char16_t* args[] = {u"7"};
  ASSERT_NE(DYX_GlobalLocalization->FormatText("LOC_LINELISTENER_SDO_TRANSFER_1", args, 1, transferred, 256), nullptr);
  std::string content = Narrow(rows[3].myContent);
  EXPECT_NE(content.find(Text("LOC_LINELISTENER_SDO_STATE_DLING") + " Text [2003,00] " + Narrow(transferred) +
                         " (request in line 3, 100µs before)"),
            std::string::npos)
      << content;
  EXPECT_EQ(rows[3].myColour, kLineLogDefaultColour);
}

TEST_F(LineLogRowsTest, ResponsesWithoutRequestAndAborts) {
  // This has to be the first frame the decoder sees from node 5's transfers, as a request decoded
  // earlier could be taken for its partner.
  auto lone = Row(Entry(0x585, {0x4F, 0x01, 0x20, 0x00, 7, 0, 0, 0}));
  EXPECT_NE(Narrow(lone.myContent).find(Text("LOC_LINELISTENER_SDO_PREV_REQUEST_UNKNOWN")), std::string::npos);

  // The abort code is little-endian in the last four bytes, so 00 00 02 06 reads as 06020000. An
  // abort has a colour of its own, distinct from the red of protocol errors.
  auto rows = Rows(Join({Entry(0x605, {0x40, 0x09, 0x20, 0x00, 0, 0, 0, 0}, 1, false),
                         Entry(0x585, {0x80, 0x09, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06}, 20)}));
  std::string abort = Narrow(rows[1].myContent);
  EXPECT_NE(abort.find(Text("LOC_LINELISTENER_SDO_ABORT") + " Object [2009,00]. Abort code: 06020000 '" +
                       Text("LOC_ERROR_COP_OBJECT_DOESNT_EXIST") + "'"),
            std::string::npos)
      << abort;
  EXPECT_EQ(rows[1].myColour, kLineLogAbortColour);

  // An answer for another object than the request's is red.
  auto wrong = Rows(Join({Entry(0x605, {0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0}, 1, false),
                          Entry(0x585, {0x4F, 0x02, 0x20, 0x00, 7, 0, 0, 0})}));
  EXPECT_NE(Narrow(wrong[1].myContent).find(Text("LOC_LINELISTENER_SDO_RESP_FOR_WRONG_OBJECT")), std::string::npos);
  EXPECT_EQ(wrong[1].myColour, kLineLogRed);

  // A response where the request expects another step is a mismatch.
  auto mismatch = Rows(Join({Entry(0x605, {0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0}, 1, false),
                             Entry(0x585, {0x60, 0x01, 0x20, 0x00, 0, 0, 0, 0})}));
  EXPECT_NE(Narrow(mismatch[1].myContent).find(Text("LOC_LINELISTENER_SDO_REQ_RESP_MISMATCH")), std::string::npos);
  EXPECT_EQ(mismatch[1].myColour, kLineLogRed);

  // An SDO frame has eight bytes; with two, the object's index is not even complete.
  auto shortSdo = Row(Entry(0x605, {0x40, 0x01}, 1, false));
  EXPECT_NE(Narrow(shortSdo.myContent).find(Text("LOC_LINELISTENER_SDO_ILLEGAL_SIZE")), std::string::npos);
  EXPECT_EQ(shortSdo.myColour, kLineLogRed);
}

TEST_F(LineLogRowsTest, RemoteRequestsAreNotDecoded) {
  // The identifier is node 5's heartbeat, which would be decoded if this were a data frame. The
  // stated length is kept, while the hex column is empty because a remote request has no data.
  auto row = Row(Entry(0x705, std::vector<uint8_t>(1, 0), 1, true, true));
  EXPECT_EQ(Narrow(row.myRemote), "1");
  EXPECT_EQ(Narrow(row.myLength), "1");
  EXPECT_EQ(Narrow(row.myHex), "");
  EXPECT_EQ(Narrow(row.myContent), "");
  EXPECT_EQ(Narrow(row.myNodeId), "128");
}

// A recording of every kind of frame, node 5's SDO transfers long enough to pass several
// checkpoints: the rows made after the pass, in any order and after the project has gone,
// are the rows the decoding in log order makes.
TEST_F(LineLogRowsTest, RowsMadeLaterInAnyOrderAreTheRowsOfTheDecodingInOrder) {
  std::vector<uint8_t> log;
  auto add = [&](const std::vector<uint8_t>& entry) { log.insert(log.end(), entry.begin(), entry.end()); };
  for (int round = 0; round < 12; ++round) {
    add(Entry(0x605, {0x21, 0x03, 0x20, 0x00, 21, 0, 0, 0}, 1, false));  // a download of 21 bytes
    add(Entry(0x585, {0x60, 0x03, 0x20, 0x00, 0, 0, 0, 0}, 30));
    // The toggle bit alternates from segment to segment: clear, set, clear. The third value also
    // has bit 0 set as the last segment, which completes 3 * 7 = 21 bytes. Each response repeats
    // the toggle of its request, giving 0x20, 0x30, 0x20.
    for (uint8_t toggle : {0x00, 0x10, 0x01}) {
      add(Entry(0x605, {toggle, 'p', 'a', 'r', 'a', 'm', 'e', 't'}, 2, false));
      add(Entry(0x585, {uint8_t(0x20 | (toggle & 0x10)), 0, 0, 0, 0, 0, 0, 0}, 40));
    }
    add(Entry(0x605, {0x40, 0x02, 0x20, 0x00, 0, 0, 0, 0}, 3, false));  // an expedited upload
    add(Entry(0x585, {0x43, 0x02, 0x20, 0x00, 0x34, 0x12, 0, 0}, 1500));
    add(Entry(0x585, {0x4F, 0x09, 0x20, 0x00, 7, 0, 0, 0}));  // no request before it
    add(Entry(0x605, {0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0}, 1, false));
    add(Entry(0x585, {0x4F, 0x02, 0x20, 0x00, 7, 0, 0, 0}));  // the answer of another object
    add(Entry(0x585, {0x80, 0x09, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06}, 20));  // an abort
    add(Entry(0x185, {9, 0x34, 0x12}));
    add(Entry(0x185, {9}));  // the mapping's size does not match
    add(Entry(0x705, {uint8_t(round % 2 ? 0x05 : 0x7F)}));
    add(Entry(0x187, {1, 2}));  // a node outside the project
    add(Entry(0x607, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, 1, false));
    add(Entry(0x587, {0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4}));
    add(Entry(0x80000123u, {1}));
    add(Entry(0x705, {0}, 1, true, true));
    add(Entry(0x605, {0x40, 0x01}, 1, false));  // too short
  }
  std::vector<LineLogRecord> records;
  ASSERT_TRUE(ParseLineLog(log.data(), uint32_t(log.size()), &records));
  // These rows are the reference: one pass in log order, with the decoder's state moving along
  // from record to record.
  std::vector<LineLogRowTexts> inOrder(records.size());
  for (size_t i = 0; i < records.size(); ++i) myDecoder.FillRow(records[i], &inOrder[i]);

  LineLogDecoder later;
  ASSERT_TRUE(later.Begin(&myProject));
  std::vector<LineLogRowFacts> facts(records.size());
  // Learning also goes through the log in order and leaves one set of facts per record. After
  // ReleaseProject, a row is made from the records and its facts without the project.
  for (size_t i = 0; i < records.size(); ++i) later.Learn(records[i], uint32_t(i), &facts[i]);
  later.ReleaseProject();
  uint32_t lastStep = 0;
  // UINT32_MAX marks a record without an SDO step and must be left out, or it would always be the
  // maximum.
  for (const LineLogRowFacts& f : facts)
    if (f.mySdoStep != UINT32_MAX) lastStep = std::max(lastStep, f.mySdoStep);
  // Fails if the checkpoint interval grows so much that twelve rounds no longer pass several
  // checkpoints; the recording then needs more rounds.
  EXPECT_GT(lastStep, 3 * LineLogDecoder::kSdoCheckpointEvery);
  // Row 7 is the response to the third segment of the first download. Its full count shows that
  // the reference itself follows a transfer to the end.
  EXPECT_NE(Narrow(inOrder[7].myContent).find("(21 of 21 bytes)"), std::string::npos) << Narrow(inOrder[7].myContent);
  // TearDown makes both calls again, so End and Clear have to accept being called twice.
  myDecoder.End();
  myProject.Clear(false);  // the rows do not read the project any more

  std::vector<uint32_t> order(records.size());
  // Backwards first, so a row is never made right after its predecessor and the decoder cannot
  // simply carry on from the last one.
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(order.size() - 1 - i);
  // The fixed seed repeats the same order on each run, so a failure can be reproduced.
  std::mt19937 random(3);
  std::vector<uint32_t> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  // Each record now occurs twice, once backwards and once shuffled, so a row must also come out
  // the same when it is made again after others.
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  for (uint32_t i : order) {
    LineLogRowTexts row;
    later.FillRowAt(records, i, facts[i], &row);
    const LineLogRowTexts& want = inOrder[i];
    SCOPED_TRACE(testing::Message() << "line " << records[i].myLine << ": " << Narrow(want.myContent));
    EXPECT_EQ(Narrow(row.myContent), Narrow(want.myContent));
    EXPECT_EQ(row.myColour, want.myColour);
    EXPECT_EQ(Narrow(row.myNodeId), Narrow(want.myNodeId));
    // The node id is already in the facts before a row is made, and has to agree with the row's
    // text, including 128 for no node.
    EXPECT_EQ(std::to_string(facts[i].myNodeId), Narrow(want.myNodeId));
    // Both arrays must list the columns in the same order, because they are compared by position
    // and a failure reports only that position.
    const char16_t* made[] = {row.myLine, row.myDirection, row.myTime, row.myCanId, row.myRemote, row.myLength,
                              row.myHex, row.myString};
    const char16_t* wanted[] = {want.myLine, want.myDirection, want.myTime, want.myCanId, want.myRemote,
                                want.myLength, want.myHex, want.myString};
    for (size_t c = 0; c < std::size(made); ++c) EXPECT_EQ(Narrow(made[c]), Narrow(wanted[c])) << "column " << c;
  }
}
