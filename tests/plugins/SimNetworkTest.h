// SimNetworkTest: a small simulated network written to a private folder (a manager as
// node 1, a slave as node 5, the same slave switched off as node 6) behind the module
// engine, driven through the protocol on a manual clock.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "SimBytes.h"
#include "SimModule.h"
#include "SimNetwork.h"
#include "SimNetworkFile.h"
#include "tests/plugins/SimModuleTest.h"

// A manager: NMT master (0x1F80 bit 0) that starts its slaves, nodes 5 and 6 (0x1F81), with
// 0x1F22 and 0x1F82.
inline const char* kSimManagerEds = R"([MandatoryObjects]
SupportedObjects=3
1=0x1000
2=0x1001
3=0x1018
[OptionalObjects]
SupportedObjects=6
1=0x1010
2=0x1011
3=0x1F22
4=0x1F80
5=0x1F81
6=0x1F82
[1000]
ParameterName=Device type
DataType=0x0007
AccessType=ro
DefaultValue=0
[1001]
ParameterName=Error register
DataType=0x0005
AccessType=ro
DefaultValue=0
[1018]
ParameterName=Identity
ObjectType=0x9
SubNumber=2
[1018sub0]
ParameterName=Count
DataType=0x0005
AccessType=const
DefaultValue=1
[1018sub1]
ParameterName=Vendor-ID
DataType=0x0007
AccessType=ro
DefaultValue=0x00005A4B
[1010]
ParameterName=Store parameters
ObjectType=0x8
CompactSubObj=1
DataType=0x0007
AccessType=rw
DefaultValue=1
[1011]
ParameterName=Restore default parameters
ObjectType=0x8
CompactSubObj=1
DataType=0x0007
AccessType=rw
DefaultValue=1
[1F22]
ParameterName=Concise DCF
ObjectType=0x8
CompactSubObj=127
DataType=0x000F
AccessType=rw
[1F80]
ParameterName=NMT startup
DataType=0x0007
AccessType=rw
DefaultValue=0x00000001
[1F81]
ParameterName=NMT slave assignment
ObjectType=0x8
CompactSubObj=127
DataType=0x0007
AccessType=rw
DefaultValue=0
[1F81Value]
NrOfEntries=2
5=0x00000005
6=0x00000005
[1F82]
ParameterName=Request NMT
ObjectType=0x8
CompactSubObj=128
DataType=0x0005
AccessType=rw
DefaultValue=0
)";

// A slave with one object of each kind the SDO rules tell apart.
inline const char* kSimSlaveEds = R"([MandatoryObjects]
SupportedObjects=3
1=0x1000
2=0x1001
3=0x1018
[OptionalObjects]
SupportedObjects=6
1=0x1008
2=0x1010
3=0x1011
4=0x1017
5=0x1400
6=0x1600
[ManufacturerObjects]
SupportedObjects=9
1=0x2000
2=0x2001
3=0x2002
4=0x2003
5=0x2004
6=0x2005
7=0x2006
8=0x2007
9=0x2008
[1000]
ParameterName=Device type
DataType=0x0007
AccessType=ro
DefaultValue=0x00030191
[1001]
ParameterName=Error register
DataType=0x0005
AccessType=ro
DefaultValue=0
[1008]
ParameterName=Device name
DataType=0x0009
AccessType=const
DefaultValue=Simulated test slave
[1018]
ParameterName=Identity
ObjectType=0x9
SubNumber=3
[1018sub0]
ParameterName=Count
DataType=0x0005
AccessType=const
DefaultValue=2
[1018sub1]
ParameterName=Vendor-ID
DataType=0x0007
AccessType=ro
DefaultValue=0x00005A4B
[1018sub2]
ParameterName=Product code
DataType=0x0007
AccessType=ro
DefaultValue=0x00000005
[1010]
ParameterName=Store parameters
ObjectType=0x8
CompactSubObj=1
DataType=0x0007
AccessType=rw
DefaultValue=1
[1011]
ParameterName=Restore default parameters
ObjectType=0x8
CompactSubObj=1
DataType=0x0007
AccessType=rw
DefaultValue=1
[1017]
ParameterName=Producer heartbeat time
DataType=0x0006
AccessType=rw
DefaultValue=0
[1400]
ParameterName=RPDO1 communication
ObjectType=0x9
SubNumber=3
[1400sub0]
ParameterName=Count
DataType=0x0005
AccessType=const
DefaultValue=2
[1400sub1]
ParameterName=COB-ID
DataType=0x0007
AccessType=rw
DefaultValue=$NODEID+0x200
[1400sub2]
ParameterName=Transmission type
DataType=0x0005
AccessType=rw
DefaultValue=255
[1600]
ParameterName=RPDO1 mapping
ObjectType=0x9
SubNumber=3
[1600sub0]
ParameterName=Count
DataType=0x0005
AccessType=rw
DefaultValue=1
[1600sub1]
ParameterName=Entry 1
DataType=0x0007
AccessType=rw
DefaultValue=0x20000010
[1600sub2]
ParameterName=Entry 2
DataType=0x0007
AccessType=rw
DefaultValue=0
[2000]
ParameterName=Limited unsigned
DataType=0x0006
AccessType=rw
LowLimit=10
HighLimit=1000
DefaultValue=100
PDOMapping=1
[2001]
ParameterName=Limited signed
DataType=0x0002
AccessType=rw
LowLimit=-5
HighLimit=5
DefaultValue=-2
[2002]
ParameterName=Write only
DataType=0x0007
AccessType=wo
[2003]
ParameterName=Text
DataType=0x0009
AccessType=rw
DefaultValue=abc
[2004]
ParameterName=Domain
DataType=0x000F
AccessType=rw
[2005]
ParameterName=Wide
DataType=0x001B
AccessType=rw
DefaultValue=0x1122334455667788
PDOMapping=1
[2006]
ParameterName=Compact
ObjectType=0x8
CompactSubObj=3
DataType=0x0005
AccessType=rw
DefaultValue=7
[2006Value]
NrOfEntries=1
2=0x22
[2007]
ParameterName=Real
DataType=0x0008
AccessType=rw
LowLimit=0.0
HighLimit=10.5
DefaultValue=1.5
[2008]
ParameterName=Node relative
DataType=0x0007
AccessType=rw
DefaultValue=0x180 + $NODEID
)";

// The EDS names must match the files that Load writes beside this one. Node 5 overrides the
// module's boot time and the vendor ID of its EDS; node 6 shares that EDS but does not answer,
// because of Present=0.
inline const char* kSimTestNetwork = R"(; a test network
[Module]
NodeId=1
BootTime=300

[Node 1]
EDS=Manager.eds

[Node 5]
EDS=Slave.eds
BootTime=500
VendorId=0x1234

[Node 6]
EDS=Slave.eds
Present=0
)";

// Writes text into a file.
inline bool SimWriteFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition, so the file is closed even after a short write. Its
  // result counts too, because buffered data may fail to reach the disk only at that point.
  return fclose(f) == 0 && ok;
}

// A private folder, removed with its files.
class SimTempFolder {
 public:
  SimTempFolder() {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array. On failure myPath stays empty and the destructor has nothing to remove.
    char pattern[] = "/tmp/zek-sim-XXXXXX";
    if (mkdtemp(pattern)) myPath = pattern;
  }
  ~SimTempFolder() {
    if (myPath.empty()) return;
    if (DIR* dir = opendir(myPath.c_str())) {  // the tests write flat files only
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') unlink((myPath + "/" + entry->d_name).c_str());
      closedir(dir);
    }
    // rmdir removes only an empty folder, so the files have to go first.
    rmdir(myPath.c_str());
  }
  const std::string& Path() const { return myPath; }

 private:
  std::string myPath;
};

// One frame of the module's CAN log.
struct LoggedFrame {
  // Bit 7 of the first byte of a log entry.
  bool received;
  // Bit 6 of the same byte.
  bool remote;
  uint32_t deltaUs;
  uint32_t id;
  Bytes data;
};

// Requests go straight into the module as byte blocks and the reply comes back from the same call,
// with no threads or real waiting. Time moves only through Advance, which makes boot times and
// delays exact. The helpers return abort codes instead of failing, so that a test can expect a
// certain abort; Value is the exception and demands success.
class SimNetworkTest : public testing::Test {
 protected:
  // Members are destroyed in reverse order: the module goes before the network it was built on,
  // and the folder with the files goes last.
  SimTempFolder folder;
  std::unique_ptr<SimNetwork> network;
  std::unique_ptr<SimModule> module;
  // Microseconds, while Advance takes milliseconds. Load does not set it back, so a second Load in
  // a test carries on from the time reached.
  uint64_t now = 1'000'000;

  void SetUp() override { ASSERT_TRUE(Load(kSimTestNetwork)); }

  // Builds the network of networkText, with the test's own files (name and text) beside it.
  bool Load(const std::string& networkText, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    // The old module was built on the old network, so it has to go before network is replaced
    // below.
    module.reset();
    std::string dir = folder.Path();
    if (!SimWriteFile(dir + "/Manager.eds", kSimManagerEds) || !SimWriteFile(dir + "/Slave.eds", kSimSlaveEds) ||
        !SimWriteFile(dir + "/Network.ini", networkText))
      return false;
    // Written after the standard files, so an entry named Slave.eds, for example, replaces the
    // standard one.
    for (const auto& [name, text] : files)
      if (!SimWriteFile(dir + "/" + name, text)) return false;
    SimNetworkSpec spec;
    std::string problem;
    bool missing = false;
    if (!SimReadNetworkFile(dir + "/Network.ini", &spec, &problem)) return false;
    network = SimNetwork::Build(spec, 1000, &problem, &missing);
    if (!network) return false;
    module = std::make_unique<SimModule>(*network);
    // Gives the new module the current time before the first request reaches it.
    module->Tick(now);
    return true;
  }

  // Makes a single Tick at the new time, not one for each millisecond, so Advance(499) is one
  // jump.
  void Advance(uint64_t ms) {
    now += ms * 1000;
    module->Tick(now);
  }

  Bytes Send(const Bytes& request) { return module->Handle(request.data(), request.size(), now).bytes; }

  // An SDO upload through the module in as many segments as it takes: 0 or the abort code
  // (0xFFFFFFFF for another error reply).
  uint32_t Read(uint8_t node, uint16_t index, uint8_t sub, Bytes* value) {
    // Segments are appended below, so bytes left from an earlier read must go first.
    value->clear();
    for (;;) {
      Bytes r = Send(SimUploadRequest(node, index, sub));
      // Bit 7 of the second byte marks an error reply. Eight bytes with 0x5B in the third carry an
      // SDO abort code in the last four, low byte first: 5C 82 5B 02 00 00 04 05 gives 0x05040000.
      if (r.size() >= 2 && (r[1] & 0x80)) return r.size() == 8 && r[2] == 0x5B ? SimReadLe32(&r[4]) : 0xFFFFFFFF;
      // The data starts after a header of five bytes, whose last byte is zero on the final
      // segment. Otherwise the loop sends the same request again; the call passes no position, so
      // the module has to keep track of it.
      value->insert(value->end(), r.begin() + 5, r.end());
      if (r[4] == 0) return 0;
    }
  }
  // The check does not stop the test. After an abort the bytes collected so far are returned, so a
  // comparison in the caller may fail as well.
  Bytes Value(uint8_t node, uint16_t index, uint8_t sub) {
    Bytes v;
    EXPECT_EQ(Read(node, index, sub, &v), 0u) << std::hex << index << " sub " << int(sub) << " of node " << std::dec
                                              << int(node);
    return v;
  }
  // An SDO download through the module in segments of 980 bytes: 0 or the abort code.
  uint32_t Write(uint8_t node, uint16_t index, uint8_t sub, const Bytes& data) {
    size_t at = 0;
    uint16_t segment = 0;
    // The loop runs at least once, so empty data still sends one empty segment.
    do {
      // 3000 bytes, for example, go out as 980, 980, 980 and 60, with the more flag set on all but
      // the last.
      size_t n = std::min<size_t>(980, data.size() - at);
      bool more = at + n < data.size();
      Bytes part(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + n));
      // Segments are numbered from 0, and each one carries the total size in 16 bits, so test data
      // has to stay below 65536 bytes.
      Bytes r = Send(SimDownloadRequest(segment++, more ? 1 : 0, node, index, sub,
                                             static_cast<uint16_t>(data.size()), part));
      // Error replies are read as in Read. An abort ends the download at once, and the remaining
      // segments are not sent.
      if (r.size() >= 2 && (r[1] & 0x80)) return r.size() == 8 && r[2] == 0x5B ? SimReadLe32(&r[4]) : 0xFFFFFFFF;
      at += n;
    } while (at < data.size());
    return 0;
  }
  // The request is a one-byte write to the manager's 0x1F82, with the target node as sub-index.
  // The result is therefore the SDO abort code of that write, and 0 means the manager took the
  // request.
  uint32_t Nmt(uint8_t target, uint8_t command) { return Write(1, 0x1F82, target, {command}); }

  // A cyclic recording of the module's CAN log.
  void StartLog() { ASSERT_EQ(Send({0x08, 0x00, 0x01}), (Bytes{0x08, 0x00})); }
  // Reads the whole log through the module and splits it into frames.
  std::vector<LoggedFrame> ReadLog() {
    Bytes log;
    for (;;) {
      Bytes r = Send({0x0A, 0x00});
      EXPECT_GE(r.size(), 4u);
      // EXPECT_GE records a failure but does not stop, so this return keeps the code below from
      // reading past a short reply.
      if (r.size() < 4 || r[1] != 0x00) return {};
      log.insert(log.end(), r.begin() + 4, r.end());
      // Byte 3 is zero in the last block. The blocks are joined before they are split, so a frame
      // may run across two of them.
      if (r[3] == 0) break;
    }
    std::vector<LoggedFrame> frames;
    // Each entry has nine header bytes, then its data: one byte of flags and length, four of time
    // and four of CAN ID. The loop ends when less than a header is left.
    for (size_t at = 0; at + 9 <= log.size();) {
      LoggedFrame f;
      // The low six bits are the data length: 0x88 is a received frame with 8 data bytes, and the
      // next entry starts 17 bytes on.
      uint8_t length = log[at] & 0x3F;
      f.received = (log[at] & 0x80) != 0;
      f.remote = (log[at] & 0x40) != 0;
      f.deltaUs = SimReadLe32(&log[at + 1]);
      f.id = SimReadLe32(&log[at + 5]);
      f.data.assign(log.begin() + static_cast<ptrdiff_t>(at + 9),
                    log.begin() + static_cast<ptrdiff_t>(at + 9 + length));
      frames.push_back(f);
      at += 9 + length;
    }
    return frames;
  }

  static Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
  // Low byte first, as the protocol carries it: 0x305 becomes 05 03 00 00.
  static Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
  }
  // Looks into the simulation directly, not through the protocol, so it also works for a stopped
  // node that answers no SDO. The node must be part of the network.
  SimNmtState State(uint8_t node) const { return network->Node(node)->State(); }
};
