// The concise DCF of a node: its bytes for every writer option against bytes worked out by
// hand from CiA 301/302, the text listing, the replay order of PDOs and SYNC, the objects no
// DCF may contain, the temporary-value brackets of the export order table, the clear errors
// of a missing or damaged table, and one writer reused for many nodes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConciseDcf.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Csv.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_String.h"
#include "core/DYX_TextFile.h"
#include "core/DYX_ValueList.h"
#include "eds/EdsFile.h"
#include "tests/config/ConciseDcfBytes.h"
#include "tests/eds/EdsTestFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Expected output written field by field, little-endian as on the wire.
struct Fields {
  Fields& U8(uint32_t v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  Fields& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Fields& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  // One entry header: index, sub-index, data size in bytes.
  Fields& Entry(uint32_t index, uint32_t sub, uint32_t size) { return U16(index).U8(sub).U32(size); }
  Bytes bytes;
};

DcfEntry U32Entry(uint32_t index, uint32_t sub, uint32_t value) {
  return {index, sub, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}};
}
DcfEntry U16Entry(uint32_t index, uint32_t sub, uint32_t value) {
  return {index, sub, {uint8_t(value), uint8_t(value >> 8)}};
}
DcfEntry U8Entry(uint32_t index, uint32_t sub, uint32_t value) { return {index, sub, {uint8_t(value)}}; }

std::vector<DcfEntry> Only(const std::vector<DcfEntry>& entries, std::initializer_list<uint32_t> indexes) {
  std::vector<DcfEntry> out;
  for (const DcfEntry& e : entries)
    for (uint32_t index : indexes)
      if (e.index == index) out.push_back(e);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The communication fixture of a manager with the command objects a table must never reach,
// all writable: store and restore (0x1010, 0x1011), OS command (0x1023), configuration
// request (0x1F25), program control (0x1F51), NMT and guarding requests (0x1F82, 0x1F83);
// and the SYNC objects 0x1006, 0x1007 and 0x1019.
std::string FullManagerEdsText() {
  using namespace commfixture;
  CommEdsOptions o;
  o.productCode = 0x3F0;
  o.manager = true;
  std::string base = CommEdsText(o);
  std::string header = base.substr(0, base.find("[MandatoryObjects]"));
  auto array = [](uint32_t index, const char* name, const char* type) {
    return "[" + Hex4(index) + "]\nParameterName=" + name + "\nObjectType=0x8\nDataType=" + type +
           "\nAccessType=rw\nDefaultValue=0\nPDOMapping=0\nCompactSubObj=127\n\n";
  };
  auto signature = [](uint32_t index, const char* name) {
    return "[" + Hex4(index) + "]\nParameterName=" + name + "\nObjectType=0x8\nSubNumber=2\n\n" +
           Entry(Sub(index, 0), "Highest sub-index supported", "0x0005", "ro", "1") +
           Entry(Sub(index, 1), "All parameters", "0x0007", "rw", "1");
  };
  std::map<uint32_t, std::string> sections = Sections(o);
  sections[0x1006] = Entry("1006", "Communication cycle period", "0x0007", "rw", "0");
  sections[0x1007] = Entry("1007", "Synchronous window length", "0x0007", "rw", "0");
  sections[0x1019] = Entry("1019", "Synchronous counter overflow value", "0x0005", "rw", "0");
  sections[0x1010] = signature(0x1010, "Store parameters");
  sections[0x1011] = signature(0x1011, "Restore default parameters");
  sections[0x1F82] = array(0x1F82, "Request NMT", "0x0005");
  sections[0x1F83] = array(0x1F83, "Request node guarding", "0x0005");
  sections[0x1F25] = array(0x1F25, "Configuration request", "0x0007");
  sections[0x1F51] = array(0x1F51, "Program control", "0x0005");
  sections[0x1023] = Record(0x1023, "OS command", 2) +
                     Entry(Sub(0x1023, 0), "Highest sub-index supported", "0x0005", "ro", "1") +
                     Entry(Sub(0x1023, 1), "Command", "0x0007", "rw", "0");
  return header + ObjectListsAndSections(sections);
}

class ConciseDcfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    char pattern[] = "/tmp/zek_concise_dcf_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
  }
  void TearDown() override {
    DYX_TestFailAllocationsAfter(-1);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    RemoveTree(myFolder);
  }

  CanOpenDevice* AddSlave(uint32_t nodeId) { return Added(myNet.Slave(), nodeId); }
  CanOpenDevice* AddManager(uint32_t nodeId) { return Added(myNet.Manager(), nodeId); }
  CanOpenDevice* AddComm(uint32_t nodeId) {
    return Added(myNet.FromText(CommEdsText(CommEdsOptions{}), "comm_768"), nodeId);
  }
  CanOpenDevice* AddFullManager(uint32_t nodeId) {
    return Added(myNet.FromText(FullManagerEdsText(), "comm_3F0"), nodeId);
  }
  CanOpenDevice* Added(EdsFile* eds, uint32_t nodeId) {
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    if (!eds) return nullptr;
    CanOpenDevice* device = myNet.Add(eds, nodeId);
    EXPECT_NE(device, nullptr) << "error 0x" << std::hex << DYX_GetLastError();
    return device;
  }

  struct Output {
    bool ok = false;
    Bytes bytes;
    std::vector<std::string> listing;
  };

  // The DCF with the table beside the program (ObjectExportOrder.txt), optionally with its
  // listing written to listingPath.
  Output WriteShipped(CanOpenDevice* device, uint32_t options, const std::string& listingPath = "") {
    return Write(device, options, nullptr, listingPath);
  }
  // The DCF with a table given as text (rows of TAB-separated fields).
  Output WriteWithTable(CanOpenDevice* device, const std::string& tableText, uint32_t options) {
    DYX_CsvFile table;
    EXPECT_TRUE(table.ParseBytes(reinterpret_cast<const uint8_t*>(tableText.data()), uint32_t(tableText.size()),
                                 '\t'));
    return Write(device, options, &table, "");
  }
  Output Write(CanOpenDevice* device, uint32_t options, const DYX_CsvFile* table, const std::string& listingPath) {
    Output out;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    {
      DYX_BinaryStream stream;
      EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
      DYX_TextFile listing;
      if (!listingPath.empty()) {
        EXPECT_TRUE(listing.Open(Wide(listingPath).c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE));
      }
      DYX_TextFile* log = listingPath.empty() ? nullptr : &listing;
      ConciseDcfWriter writer;
      if (table) {
        writer.myStream = &stream;
        writer.myLog = log;
        writer.myDevice = device;
        out.ok = writer.WriteTable(*table, options);
      } else {
        out.ok = CanOpenDevice::WriteConciseDcf(device, &stream, &writer, log, options);
      }
      for (char16_t* line : listing.myLines) out.listing.push_back(Narrow(line));
      if (!listingPath.empty()) {
        EXPECT_TRUE(listing.Close());
      }
      EXPECT_TRUE(stream.Close());
    }
    if (data) out.bytes.assign(data, data + size);
    DYX_Free(data);
    return out;
  }

  // The DCF of the shipped table through the given writer; empty when the writer failed.
  static Bytes WriteWith(CanOpenDevice* node, ConciseDcfWriter* writer, uint32_t options) {
    Bytes bytes;
    return WriteDeviceConciseDcf(node, &bytes, options, writer) ? bytes : Bytes{};
  }

  std::string LastErrorText() { return Narrow(DYX_GetLastErrorText().myText); }

  TestNetwork myNet;
  std::string myFolder;
};

// --- The node of the fixture with one RPDO and one TPDO, with the shipped table ---

// Node 5 of the slave fixture: RPDO COB-ID 0x205, TPDO 0x185, both mapping 0x2000 (16 bits).
// A new node's PDOs start invalid (the description's supplied values, bit 31 set); here the
// RPDO stays so and the TPDO is enabled (its default 0x185), synchronous (transmission type
// 1), and 0x2000 = 20. The PDOs replay as CiA 301 asks: COB-ID invalid, parameters, mapping
// count 0, entries, count, COB-ID valid (only when it is valid). Consumer heartbeat entries
// are cleared first: a node refuses two entries for one producer.
void SetUpSlave(CanOpenDevice* device) {
  ASSERT_EQ(device->GetValueU32(0x1400, 1), 0x80000205u);
  ASSERT_TRUE(device->SetValueU32(0x1800, 1, 0x185));
  ASSERT_TRUE(device->SetTypedValue(2, 1, 5, 0x1800));
  ASSERT_TRUE(device->SetTypedValue(0, 20, 6, 0x2000));
}

Bytes SlaveAllObjects(bool withDefaultLabel) {
  Fields f;
  f.U32(withDefaultLabel ? 20 : 19);                          // entry count
  for (uint32_t sub = 1; sub <= 3; ++sub) f.Entry(0x1016, sub, 4).U32(0);  // heartbeat entries cleared
  for (uint32_t sub = 1; sub <= 3; ++sub) f.Entry(0x1016, sub, 4).U32(0);  // ... and written
  f.Entry(0x1017, 0, 2).U16(0);                               // producer heartbeat time
  f.Entry(0x1400, 1, 4).U32(0x80000205);                      // RPDO invalid
  f.Entry(0x1400, 2, 1).U8(0xFF);                             // transmission type
  f.Entry(0x1600, 0, 1).U8(0);                                // mapping count 0
  f.Entry(0x1600, 1, 4).U32(0x20000010);                      // 0x2000, 16 bits
  f.Entry(0x1600, 0, 1).U8(1);                                // mapping count; the RPDO stays invalid
  f.Entry(0x1800, 1, 4).U32(0x80000185);                      // TPDO invalid
  f.Entry(0x1800, 2, 1).U8(1);                                // synchronous
  f.Entry(0x1A00, 0, 1).U8(0);
  f.Entry(0x1A00, 1, 4).U32(0x20000010);
  f.Entry(0x1A00, 0, 1).U8(1);
  f.Entry(0x1800, 1, 4).U32(0x185);                           // TPDO valid
  f.Entry(0x2000, 0, 2).U16(20);
  if (withDefaultLabel) f.Entry(0x2001, 0, 3).U8('a').U8('b').U8('c');
  return f.bytes;
}

TEST_F(ConciseDcfTest, SlaveWithTpdoAndRpdoGivesTheHandWorkedBytesForEveryDownloadOption) {
  CanOpenDevice* device = AddSlave(5);
  ASSERT_NE(device, nullptr);
  SetUpSlave(device);

  // Options 1 (nodes reset to their defaults): only what differs from the defaults, but a
  // changed PDO parameter still goes inside its disable/enable bracket.
  Fields resetToDefaults;
  resetToDefaults.U32(5);
  resetToDefaults.Entry(0x1400, 1, 4).U32(0x80000205);  // the reset made it valid
  resetToDefaults.Entry(0x1800, 1, 4).U32(0x80000185);
  resetToDefaults.Entry(0x1800, 2, 1).U8(1);
  resetToDefaults.Entry(0x1800, 1, 4).U32(0x185);
  resetToDefaults.Entry(0x2000, 0, 2).U16(20);

  struct Case {
    uint32_t options;
    Bytes expected;
  };
  const Case kCases[] = {
      {CONCISE_DCF_ALL, SlaveAllObjects(true)},
      {CONCISE_DCF_SKIP_DEFAULTS, resetToDefaults.bytes},
      // Options 3: communication objects always, application objects only when not default
      // (the label 0x2001 keeps its default "abc").
      {CONCISE_DCF_SKIP_DEFAULTS | CONCISE_DCF_KEEP_COMM_DEFAULTS, SlaveAllObjects(false)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("options " + std::to_string(c.options));
    Output out = WriteShipped(device, c.options);
    EXPECT_TRUE(out.ok) << std::hex << DYX_GetLastError();
    EXPECT_EQ(out.bytes, c.expected);
  }
}

TEST_F(ConciseDcfTest, ListingBesideTheDcfReadsEachValueMostSignificantByteFirst) {
  CanOpenDevice* device = AddSlave(5);
  ASSERT_NE(device, nullptr);
  SetUpSlave(device);
  std::string path = myFolder + "/node5.txt";
  Output out = WriteShipped(device, CONCISE_DCF_SKIP_DEFAULTS, path);
  ASSERT_TRUE(out.ok);
  const std::vector<std::string> expected = {
      "0x1400\t0x1\t4\t0x80000205",
      "0x1800\t0x1\t4\t0x80000185",
      "0x1800\t0x2\t1\t0x01",
      "0x1800\t0x1\t4\t0x00000185",
      "0x2000\t0x0\t2\t0x0014",
  };
  EXPECT_EQ(out.listing, expected);
  // The file is 8-bit text, one entry per line ending in CR LF.
  std::string file;
  for (const std::string& line : expected) file += line + "\r\n";
  EXPECT_EQ(ReadFile(path), file);

  // A string reads from its last byte: "abc" is 0x636261.
  Output all = WriteShipped(device, CONCISE_DCF_ALL, myFolder + "/all.txt");
  ASSERT_TRUE(all.ok);
  ASSERT_FALSE(all.listing.empty());
  EXPECT_EQ(all.listing.back(), "0x2001\t0x0\t3\t0x636261");
  EXPECT_EQ(all.listing.size(), ParseDcf(all.bytes).size());
}

// --- Replay order of the shipped table ---

TEST_F(ConciseDcfTest, PdoIsDisabledRemappedFromCountZeroAndEnabledLast) {
  CanOpenDevice* device = AddComm(3);
  ASSERT_NE(device, nullptr);
  // TPDO 1 is valid and maps 0x2000 (8 bits) and 0x2001 (16 bits); its eight mapping entries
  // all exist.
  ASSERT_TRUE(device->SetValueU32(0x1800, 1, 0x183));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, 0x1A00, 1, 0x20000008));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, 0x1A00, 2, 0x20010010));
  Output out = WriteShipped(device, CONCISE_DCF_ALL);
  ASSERT_TRUE(out.ok) << std::hex << DYX_GetLastError();
  std::vector<DcfEntry> entries = ParseDcf(out.bytes);

  std::vector<DcfEntry> expected = {
      U32Entry(0x1800, 1, 0x80000183),  // disable
      U8Entry(0x1800, 2, 0xFF),         // transmission type while disabled
      U8Entry(0x1A00, 0, 0),            // mapping count 0
      U32Entry(0x1A00, 1, 0x20000008),
      U32Entry(0x1A00, 2, 0x20010010),
  };
  for (uint32_t sub = 3; sub <= kMappingEntries; ++sub) expected.push_back(U32Entry(0x1A00, sub, 0));
  expected.push_back(U8Entry(0x1A00, 0, 2));           // mapping count
  expected.push_back(U32Entry(0x1800, 1, 0x183));      // enable
  EXPECT_EQ(Only(entries, {0x1800, 0x1A00}), expected);

  // An RPDO whose COB-ID is read-only is neither disabled nor enabled, and a constant mapping
  // is never written; the transmission type still is.
  EXPECT_EQ(Only(entries, {0x1403, 0x1603}), (std::vector<DcfEntry>{U8Entry(0x1403, 2, 0xFF)}));
  // Every RPDO comes before every TPDO.
  size_t lastRpdo = 0, firstTpdo = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].index >= 0x1400 && entries[i].index < 0x1800) lastRpdo = i;
    if (entries[i].index >= 0x1800 && entries[i].index < 0x1C00 && firstTpdo == entries.size()) firstTpdo = i;
  }
  EXPECT_LT(lastRpdo, firstTpdo);
}

TEST_F(ConciseDcfTest, SyncProducerStopsAndCyclePeriodIsZeroWhileTheCounterOverflowChanges) {
  CanOpenDevice* device = AddFullManager(1);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->SetValueU32(0x1005, 0, 0x40000080));  // SYNC producer
  ASSERT_TRUE(device->SetValueU32(0x1006, 0, 10000));       // 10 ms
  ASSERT_TRUE(device->SetTypedValue(0, 16, 5, 0x1019));
  Output out = WriteShipped(device, CONCISE_DCF_ALL);
  ASSERT_TRUE(out.ok) << std::hex << DYX_GetLastError();
  const std::vector<DcfEntry> expected = {
      U32Entry(0x1005, 0, 0x80),     // producer off
      U32Entry(0x1006, 0, 0),        // no cycle while 0x1019 changes
      U8Entry(0x1019, 0, 16),
      U32Entry(0x1006, 0, 10000),    // the real cycle
      U32Entry(0x1007, 0, 0),
      U32Entry(0x1005, 0, 0x40000080),  // producer on
  };
  EXPECT_EQ(Only(ParseDcf(out.bytes), {0x1005, 0x1006, 0x1007, 0x1019}), expected);
}

TEST_F(ConciseDcfTest, ManagerObjectsFollowTheDownloadFlagsAndNmtStartupComesLast) {
  CanOpenDevice* manager = AddManager(1);
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->SetValueU32(0x1F81, 5, 0x00640301));
  ASSERT_TRUE(manager->SetValueU32(0x1F81, 6, 0x00000001));
  ASSERT_TRUE(manager->SetValueU32(0x1F80, 0, 0x00000005));
  manager->myDownloadSlaveAssigmentFlags[6] = false;

  Output out = WriteShipped(manager, CONCISE_DCF_SKIP_DEFAULTS);
  ASSERT_TRUE(out.ok);
  std::vector<DcfEntry> entries = ParseDcf(out.bytes);
  // Its PDOs start invalid (stored values); after them the manager objects, 0x1F80 last.
  EXPECT_EQ(entries, (std::vector<DcfEntry>{U32Entry(0x1400, 1, 0x80000201), U32Entry(0x1800, 1, 0x80000181),
                                            U32Entry(0x1F81, 5, 0x00640301), U32Entry(0x1F80, 0, 5)}));

  manager->myDownloadNmtStartupConfigFlag = false;
  out = WriteShipped(manager, CONCISE_DCF_SKIP_DEFAULTS);
  EXPECT_EQ(Only(ParseDcf(out.bytes), {0x1F80, 0x1F81}), (std::vector<DcfEntry>{U32Entry(0x1F81, 5, 0x00640301)}));

  // Without filtering every flagged entry is written: 127 slave entries but the one of node 6.
  out = WriteShipped(manager, CONCISE_DCF_ALL);
  entries = ParseDcf(out.bytes);
  EXPECT_EQ(Only(entries, {0x1F81}).size(), 126u);
  EXPECT_EQ(Only(entries, {0x1F80}).size(), 0u);
}

// --- Objects no DCF may contain ---

// Writing a command object makes the node act at once (store, restore, run a command,
// configure a slave, start or stop a program, send NMT commands): no table brings one in.
TEST_F(ConciseDcfTest, CommandObjectsAreNeverWrittenEvenWhenTheTableListsThem) {
  struct Command {
    uint32_t index;
    uint32_t sub;
    uint32_t value;     // a changed value, so that no default filter could hide it
    uint32_t dataType;
    const char* what;
  };
  const Command kCommands[] = {
      {0x1010, 1, 0x65766173, 7, "store parameters"},
      {0x1011, 1, 0x64616F6C, 7, "restore default parameters"},
      {0x1023, 1, 0x12345678, 7, "OS command"},
      {0x1F25, 5, 0x666E6F63, 7, "configuration request of node 5"},
      {0x1F51, 1, 1, 5, "program control: start"},
      {0x1F82, 5, 0x81, 5, "request NMT: reset communication of node 5"},
      {0x1F83, 5, 1, 5, "request node guarding of node 5"},
  };
  CanOpenDevice* device = AddFullManager(1);
  ASSERT_NE(device, nullptr);
  std::string table;
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(IsConciseDcfForbiddenObject(c.index));
    ASSERT_TRUE(device->SetTypedValue(c.sub, c.value, c.dataType, c.index));
    char rows[160];
    // A row of its own and a bracket around it, as an edited table might hold them.
    std::snprintf(rows, sizeof rows, "Command%04X\t0x%X\t0..127\nBracket%04X\t0x%X\t%u\t1\nBracket%04X\t0x%X\t%u\n",
                  c.index, c.index, c.index, c.index, c.sub, c.index, c.index, c.sub);
    table += rows;
  }
  EXPECT_FALSE(IsConciseDcfForbiddenObject(0x1F81));
  EXPECT_FALSE(IsConciseDcfForbiddenObject(0x1F80));
  table += "Cycle\t0x1006\t0\n";
  for (uint32_t options : {0u, 1u, 3u}) {
    SCOPED_TRACE(options);
    Output out = WriteWithTable(device, table, options);
    EXPECT_TRUE(out.ok);
    std::vector<DcfEntry> entries = ParseDcf(out.bytes);
    for (const Command& c : kCommands) EXPECT_TRUE(Only(entries, {c.index}).empty()) << c.what;
    EXPECT_EQ(entries.size(), options == 1 ? 0u : 1u);  // 0x1006 stays at its default 0
  }
  // The shipped table reaches none of them either.
  for (uint32_t options : {0u, 1u, 3u}) {
    Output out = WriteShipped(device, options);
    ASSERT_TRUE(out.ok);
    std::vector<DcfEntry> entries = ParseDcf(out.bytes);
    for (const Command& c : kCommands) EXPECT_TRUE(Only(entries, {c.index}).empty()) << c.what;
  }
}

TEST_F(ConciseDcfTest, ShippedTableIsSoundEndsWithLineFeedAndNamesNoCommandObject) {
  std::string path = std::string(ZEK_BIN_DIR) + "/" + kObjectExportOrderFile;
  DYX_CsvFile table;
  ASSERT_TRUE(LoadObjectExportOrder(path.c_str(), &table)) << std::hex << DYX_GetLastError();
  std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  int rows = 0;
  for (int32_t r = 0; r < table.myRowCount; ++r) {
    int64_t low = 0, high = -1;
    const char* row = table.myRowStarts[r];
    const char* end = table.myRowStarts[r + 1];
    const char* second = row + std::strlen(row) + 1;
    if (second >= end) continue;  // a comment line
    ++rows;
    DYX_ValueListBounds(second, &low, &high);
    SCOPED_TRACE(row);
    for (int64_t forbidden : {0x1010, 0x1011, 0x1023, 0x1F22, 0x1F25, 0x1F51, 0x1F82, 0x1F83})
      EXPECT_FALSE(forbidden >= low && forbidden <= high) << std::hex << forbidden;
  }
  EXPECT_GT(rows, 40);
}

// --- The brackets of the table ---

// A new node's TPDO starts invalid; its default COB-ID is valid.
void EnableTpdo(CanOpenDevice* device) { ASSERT_TRUE(device->SetValueU32(0x1800, 1, 0x185)); }

struct TableCase {
  const char* name;
  const char* table;
  uint32_t options;
  void (*setUp)(CanOpenDevice*);
  std::vector<DcfEntry> expected;
};

const char kDisableTpdo[] =
    "Tpdo\t0x1800..0x19FF\t1\t0x80000000\t0x80000000\n"
    "Tpdo\t0x1800..0x19FF\t1\n";

const char kPdoGroup[] =
    "Tpdo\t0x1800..0x19FF\t1\t0x80000000\t0x80000000\n"
    "Tpdo\t0x1800..0x19FF\t2..6\n"
    "Tpdo\t0x1A00..0x1BFF\t0\t0\n"
    "Tpdo\t0x1A00..0x1BFF\t1..64\n"
    "Tpdo\t0x1A00..0x1BFF\t0\n"
    "Tpdo\t0x1800..0x19FF\t1\n";

TEST_F(ConciseDcfTest, BracketsWriteTemporaryValuesAndRestoreOnlyWhatDiffers) {
  const TableCase kCases[] = {
      {"empty table: the count alone", "", 0, nullptr, {}},
      {"a disabled TPDO is disabled once, the closing row writes nothing", kDisableTpdo, 0,
       [](CanOpenDevice* d) { ASSERT_TRUE(d->SetValueU32(0x1800, 1, 0x80000185)); },
       {U32Entry(0x1800, 1, 0x80000185)}},
      {"an enabled TPDO is enabled again by the closing row", kDisableTpdo, 0, EnableTpdo,
       {U32Entry(0x1800, 1, 0x80000185), U32Entry(0x1800, 1, 0x185)}},
      {"options 1: a PDO all at its defaults writes nothing", kPdoGroup, 1, EnableTpdo, {}},
      {"options 1: a PDO left invalid is disabled, nothing else", kPdoGroup, 1, nullptr,
       {U32Entry(0x1800, 1, 0x80000185)}},
      {"options 1: a changed mapping is rewritten inside both brackets", kPdoGroup, 1,
       [](CanOpenDevice* d) {
         EnableTpdo(d);
         ASSERT_TRUE(d->SetValueU32(0x1A00, 1, 0x20000008));
       },
       {U32Entry(0x1800, 1, 0x80000185), U8Entry(0x1A00, 0, 0), U32Entry(0x1A00, 1, 0x20000008),
        U8Entry(0x1A00, 0, 1), U32Entry(0x1800, 1, 0x185)}},
      {"options 3: a default 0x1017 is written, a default 0x2000 is not", "Hb\t0x1017\t0\nApp\t0x2000\t0\n", 3,
       nullptr, {U16Entry(0x1017, 0, 0)}},
      {"options 1: neither default is written", "Hb\t0x1017\t0\nApp\t0x2000\t0\n", 1, nullptr, {}},
      {"read-only objects are never written", "Ro\t0x1000..0x1001\t0\nId\t0x1018\t0..4\nPdo\t0x1800\t0\n", 0,
       nullptr, {}},
      {"absent objects and positions are passed over", "Gap\t0x1002..0x1017\t0..3\n", 0, nullptr,
       {U32Entry(0x1016, 1, 0), U32Entry(0x1016, 2, 0), U32Entry(0x1016, 3, 0), U16Entry(0x1017, 0, 0)}},
      {"a value that does not fit its type leaves its entry out", "Hb\t0x1017\t0\t0x10000\nApp\t0x2000\t0\t7\n", 0,
       nullptr, {U16Entry(0x2000, 0, 7)}},
      {"a mask keeps the other bits of the value", "Cob\t0x1400\t1\t0x40000000\t0x40000000\n", 0, nullptr,
       {U32Entry(0x1400, 1, 0xC0000205)}},
      {"an index range runs the group once per index", "Pdo\t0x1400..0x1BFF\t1\n", 0, nullptr,
       {U32Entry(0x1400, 1, 0x80000205), U32Entry(0x1600, 1, 0x20000010), U32Entry(0x1800, 1, 0x80000185),
        U32Entry(0x1A00, 1, 0x20000010)}},
      {"a last row without a line end", "Hb\t0x1017\t0", 0, nullptr, {U16Entry(0x1017, 0, 0)}},
      {"quoted fields and comment lines", "# comment, no ranges\n\"Pdo\"\t\"0x1400\"\t\"1\"\n", 0, nullptr,
       {U32Entry(0x1400, 1, 0x80000205)}},
  };
  for (const TableCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TestNetwork net;
    EdsFile* eds = net.Slave();
    ASSERT_NE(eds, nullptr);
    CanOpenDevice* device = net.Add(eds, 5);
    ASSERT_NE(device, nullptr);
    if (c.setUp) c.setUp(device);
    DYX_SetLastError(0);
    Output out = WriteWithTable(device, c.table, c.options);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(ParseDcf(out.bytes), c.expected);
  }
}

TEST_F(ConciseDcfTest, SlaveAssignmentEntryOfANodeIsLeftOutWhenItsDownloadFlagIsOff) {
  CanOpenDevice* manager = AddManager(1);
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->SetValueU32(0x1F81, 5, 0x00000001));
  const std::string kTable = "Assignment\t0x1F81\t5\n";
  EXPECT_EQ(ParseDcf(WriteWithTable(manager, kTable, 0).bytes),
            (std::vector<DcfEntry>{U32Entry(0x1F81, 5, 1)}));
  manager->myDownloadSlaveAssigmentFlags[5] = false;
  Output out = WriteWithTable(manager, kTable, 0);
  EXPECT_TRUE(out.ok);
  EXPECT_TRUE(ParseDcf(out.bytes).empty());
}

// --- Damaged or missing tables ---

TEST_F(ConciseDcfTest, MissingTableFailsWithItsNameAndWritesNothing) {
  CanOpenDevice* device = AddSlave(5);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(DYX_SetBaseDirectory(myFolder.c_str()));  // a program folder without the table
  Output out = WriteShipped(device, CONCISE_DCF_ALL);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_EQ(LastErrorText(), myFolder + "/" + kObjectExportOrderFile);
  EXPECT_TRUE(out.bytes.empty());
}

TEST_F(ConciseDcfTest, DamagedTableFailsWithItsNameAndWritesNothing) {
  CanOpenDevice* device = AddSlave(5);
  ASSERT_NE(device, nullptr);
  std::string deep = "Deep\t0x1017\t0\t1\n";
  for (uint32_t i = 1; i < kMaxExportOrderNesting; ++i) deep += "Deep\t0x1017\t" + std::to_string(i) + "\t1\n";
  struct Case {
    const char* name;
    std::string text;
    uint32_t error;
  };
  const Case kCases[] = {
      {"misplaced quote", "Pdo\t0x1400\t1\"x\"\n", RIV_LOC_ERR_CSV_MISPLACED_QUOTE},
      {"zero byte", std::string("Pdo\t0x1400\t1\n\0\n", 15), RIV_LOC_ERR_INCORRECT_STRING},
      {"index beyond 16 bits", "Pdo\t0x1400..0x10000\t1\n", RIV_LOC_ERR_CFG_NOT_VALID},
      {"endless index range", "All\t0..0x7FFFFFFFFFFFFFFF\t0\n", RIV_LOC_ERR_CFG_NOT_VALID},
      {"negative index", "Neg\t-1..2\t0\n", RIV_LOC_ERR_CFG_NOT_VALID},
      {"position beyond 8 bits", "Pdo\t0x1600\t0..256\n", RIV_LOC_ERR_CFG_NOT_VALID},
      {"bad range in a later row of a group", "Pdo\t0x1400\t1\t0\nPdo\t0x1400\t1..0x1FF\n",
       RIV_LOC_ERR_CFG_NOT_VALID},
      {"brackets nested too deep", deep + "Deep\t0x1017\t99\t1\n", RIV_LOC_ERR_CFG_NOT_VALID},
  };
  ASSERT_TRUE(DYX_SetBaseDirectory(myFolder.c_str()));
  const std::string path = myFolder + "/" + kObjectExportOrderFile;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.text);
    DYX_SetLastError(0);
    Output out = WriteShipped(device, CONCISE_DCF_ALL);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(LastErrorText(), path);
    EXPECT_TRUE(out.bytes.empty());
  }
  // Nesting up to the limit is sound.
  WriteFile(path, deep);
  EXPECT_TRUE(WriteShipped(device, CONCISE_DCF_ALL).ok) << std::hex << DYX_GetLastError();
  // A table handed over directly is checked as well.
  DYX_SetLastError(0);
  EXPECT_FALSE(WriteWithTable(device, "Pdo\t0x1400..0x10000\t1\n", 0).ok);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
}

// The download writes every node with one writer: it gives each node the bytes a writer of
// its own gives, across descriptions, and an edit of the table takes effect at the next call.
TEST_F(ConciseDcfTest, WriterReusedForManyNodesGivesEachItsOwnDcfAndFollowsTableEdits) {
  std::vector<CanOpenDevice*> nodes = {AddSlave(5), AddComm(6), AddSlave(7), AddFullManager(8), AddComm(9)};
  for (CanOpenDevice* node : nodes) ASSERT_NE(node, nullptr);
  SetUpSlave(nodes[0]);
  ASSERT_TRUE(nodes[2]->SetValueU32(0x1800, 1, 0x187));
  ASSERT_TRUE(DYX_SetBaseDirectory(myFolder.c_str()));
  const std::string path = myFolder + "/" + kObjectExportOrderFile;
  const std::string tables[] = {
      ReadFile(std::string(ZEK_BIN_DIR) + "/" + kObjectExportOrderFile),
      // Edited between two calls: only the TPDOs and the heartbeat, then the heartbeat alone.
      "Tpdo\t0x1800..0x19FF\t1\t0x80000000\t0x80000000\nTpdo\t0x1800..0x19FF\t1\n"
      "Heartbeat\t0x1017\t0\n",
      "Heartbeat\t0x1017\t0\n",
  };
  ConciseDcfWriter shared;
  for (const std::string& table : tables) {
    WriteFile(path, table);
    for (uint32_t options : {0u, 1u, 3u}) {
      for (CanOpenDevice* node : nodes) {
        SCOPED_TRACE("node " + std::to_string(node->myNodeId) + " options " + std::to_string(options));
        ConciseDcfWriter own;
        Bytes expected = WriteWith(node, &own, options);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(WriteWith(node, &shared, options), expected);
      }
    }
  }
}

// Corpus test: over the outside sample descriptions (three nodes of each, node ids far apart
// so that $NODEID values differ, written in turn across descriptions) one writer for every
// node gives each the bytes of a writer of its own.
TEST_F(ConciseDcfTest, WriterReusedOverTheSampleDescriptionsGivesEachNodeItsOwnDcf) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  std::vector<EdsFile*> descriptions;
  {
    DYX_QuietScope quiet;  // descriptions that do not compile are passed over
    for (const std::string& path : SampleFiles())
      if (EdsFile* eds = myNet.Shared(path.substr(path.rfind('/') + 1).c_str())) descriptions.push_back(eds);
  }
  ASSERT_FALSE(descriptions.empty());
  const uint32_t step = uint32_t(std::min<size_t>(descriptions.size(), 42));
  std::vector<CanOpenDevice*> nodes;
  for (uint32_t round = 0; round < 3; ++round) {
    for (uint32_t d = 0; d < step; ++d) {
      CanOpenDevice* node = Added(descriptions[d], 1 + d + round * step);
      ASSERT_NE(node, nullptr);
      // The middle node of each description sends its first TPDO, as a configured one does.
      if (round == 1 && node->HasObject(0x1800, 1)) {
        DYX_QuietScope quiet;  // a read-only or limited COB-ID stays as it is
        node->SetValueU32(0x1800, 1, 0x180 + node->myNodeId);
      }
      nodes.push_back(node);
    }
  }
  for (uint32_t options : {0u, 1u, 3u}) {
    ConciseDcfWriter shared;
    for (CanOpenDevice* node : nodes) {
      SCOPED_TRACE(Narrow(node->myName.Text()) + " node " + std::to_string(node->myNodeId) + " options " +
                   std::to_string(options));
      ConciseDcfWriter own;
      Bytes expected = WriteWith(node, &own, options);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(WriteWith(node, &shared, options), expected);
    }
  }
}

TEST_F(ConciseDcfTest, OutOfMemoryFailsTheDcfInsteadOfLosingAnEntry) {
  CanOpenDevice* device = AddSlave(5);
  ASSERT_NE(device, nullptr);
  SetUpSlave(device);
  DYX_CsvFile table;
  std::string path = std::string(ZEK_BIN_DIR) + "/" + kObjectExportOrderFile;
  ASSERT_TRUE(LoadObjectExportOrder(path.c_str(), &table));
  const Bytes reference = SlaveAllObjects(true);
  bool succeeded = false;
  for (int successes = 0; successes < 2000 && !succeeded; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    uint32_t size = 0;
    uint8_t* data = nullptr;
    bool ok;
    {
      DYX_BinaryStream stream;
      ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_WRITE, &size, &data));
      ConciseDcfWriter writer;
      writer.myStream = &stream;
      writer.myDevice = device;
      DYX_TestFailAllocationsAfter(successes);
      ok = writer.WriteTable(table, CONCISE_DCF_ALL);
      DYX_TestFailAllocationsAfter(-1);
    }
    Bytes bytes(data, data + size);
    DYX_Free(data);
    if (ok) {
      EXPECT_EQ(bytes, reference);
      succeeded = true;
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    }
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
