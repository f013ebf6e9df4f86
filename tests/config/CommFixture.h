// CommFixture: description texts for the communication-object and COB-ID usage tests: a
// node with the CiA 301 communication objects of the predefined connection set (SYNC,
// TIME, EMCY, guarding, heartbeat, SDO server and client, four RPDOs and four TPDOs with
// eight mapping entries each), switched on and off by options.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

struct CommEdsOptions {
  uint32_t productCode = 0x300;
  bool manager = false;            // 0x1F80 default 1 and the 0x1F81 slave assignment array
  bool sdoServer = true;           // 0x1200 with $NODEID+0x600 / $NODEID+0x580
  bool sdoClient = false;          // 0x1280, both COB-IDs invalid (0x80000000) by default
  uint32_t syncCobId = 0x80;       // default of 0x1005; 0: no such object
  uint32_t timeCobId = 0x100;      // default of 0x1012; 0: no such object
  bool emcy = true;                // 0x1014 $NODEID+0x80
  bool guarding = true;            // 0x100C guard time, 0x100D life time factor (default 0)
  uint32_t consumerEntries = 4;    // entries of 0x1016; 0: no such object
  uint32_t granularity = 8;
};

// Fixed by the fixture for the read-only and lock tests: RPDO 4's COB-ID is read-only,
// RPDO 4's mapping count is constant, and TPDO 4's COB-ID has equal limits.
inline constexpr uint32_t kReadOnlyCobIdPdo = 0x1403;
inline constexpr uint32_t kConstMappingPdo = 0x1603;
inline constexpr uint32_t kFixedLimitsPdo = 0x1803;
inline constexpr uint32_t kMappingEntries = 8;

namespace commfixture {

inline std::string Hex4(uint32_t index) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", index);
  return text;
}

inline std::string Entry(const std::string& section, const char* name, const char* type, const char* access,
                         const std::string& value, const std::string& extra = "", bool mappable = false) {
  return "[" + section + "]\nParameterName=" + name + "\nObjectType=0x7\nDataType=" + type + "\nAccessType=" +
         access + "\nDefaultValue=" + value + "\n" + extra + "PDOMapping=" + (mappable ? "1" : "0") + "\n\n";
}

inline std::string Record(uint32_t index, const char* name, uint32_t subNumber) {
  return "[" + Hex4(index) + "]\nParameterName=" + name + "\nObjectType=0x9\nSubNumber=" + std::to_string(subNumber) +
         "\n\n";
}

inline std::string Sub(uint32_t index, uint32_t sub) { return Hex4(index) + "sub" + std::to_string(sub); }

inline std::string CompactArray(uint32_t index, const char* name, uint32_t entries) {
  return "[" + Hex4(index) + "]\nParameterName=" + name +
         "\nObjectType=0x8\nDataType=0x0007\nAccessType=rw\nDefaultValue=0\nPDOMapping=0\nCompactSubObj=" +
         std::to_string(entries) + "\n\n";
}

inline std::string HexDigits(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

inline std::string Number(uint32_t value) { return "0x" + HexDigits(value); }

// One PDO: communication record (COB-ID $NODEID + base) and mapping record of 8 entries.
// With Granularity 0 a mapping cannot change, so every mapping lists exactly its entries.
inline void AddPdo(std::map<uint32_t, std::string>* sections, uint32_t comm, uint32_t cobIdBase, bool receive,
                   bool granularityZero) {
  const char* cobIdAccess = comm == kReadOnlyCobIdPdo ? "ro" : "rw";
  std::string cobId = "$NODEID+" + Number(cobIdBase);
  std::string limits = comm == kFixedLimitsPdo ? "LowLimit=" + cobId + "\nHighLimit=" + cobId + "\n" : "";
  (*sections)[comm] = Record(comm, receive ? "RPDO communication parameter" : "TPDO communication parameter", 3) +
                      Entry(Sub(comm, 0), "Highest sub-index supported", "0x0005", "const", "2") +
                      Entry(Sub(comm, 1), "COB-ID", "0x0007", cobIdAccess, cobId, limits) +
                      Entry(Sub(comm, 2), "Transmission type", "0x0005", "rw", "0xFF");
  uint32_t mapping = comm + 0x200;
  const char* name = receive ? "RPDO mapping parameter" : "TPDO mapping parameter";
  if (mapping == kConstMappingPdo || granularityZero) {
    // A fixed mapping lists exactly its entries: 0x2000 (8 bits) once.
    const char* access = mapping == kConstMappingPdo ? "const" : "rw";
    (*sections)[mapping] = Record(mapping, name, 2) +
                           Entry(Sub(mapping, 0), "Number of mapped objects", "0x0005", access, "1") +
                           Entry(Sub(mapping, 1), "Mapped object", "0x0007", access, "0x20000008");
    return;
  }
  std::string text = Record(mapping, name, kMappingEntries + 1) +
                     Entry(Sub(mapping, 0), "Number of mapped objects", "0x0005", "rw", "0");
  for (uint32_t k = 1; k <= kMappingEntries; ++k) text += Entry(Sub(mapping, k), "Mapped object", "0x0007", "rw", "0");
  (*sections)[mapping] = text;
}

inline std::map<uint32_t, std::string> Sections(const CommEdsOptions& o) {
  std::map<uint32_t, std::string> s;
  s[0x1000] = Entry("1000", "Device type", "0x0007", "ro", "0x00000191");
  s[0x1001] = Entry("1001", "Error register", "0x0005", "ro", "0");
  if (o.syncCobId) s[0x1005] = Entry("1005", "COB-ID SYNC", "0x0007", "rw", Number(o.syncCobId));
  if (o.guarding) {
    s[0x100C] = Entry("100C", "Guard time", "0x0006", "rw", "0");
    s[0x100D] = Entry("100D", "Life time factor", "0x0005", "rw", "0");
  }
  if (o.timeCobId) s[0x1012] = Entry("1012", "COB-ID TIME", "0x0007", "rw", Number(o.timeCobId));
  if (o.emcy) s[0x1014] = Entry("1014", "COB-ID EMCY", "0x0007", "rw", "$NODEID+0x80");
  if (o.consumerEntries) s[0x1016] = CompactArray(0x1016, "Consumer heartbeat time", o.consumerEntries);
  s[0x1017] = Entry("1017", "Producer heartbeat time", "0x0006", "rw", "0");
  s[0x1018] = Record(0x1018, "Identity", 4) + Entry("1018sub0", "Number of entries", "0x0005", "ro", "3") +
              Entry("1018sub1", "Vendor-ID", "0x0007", "ro", "0x5A5A") +
              Entry("1018sub2", "Product code", "0x0007", "ro", Number(o.productCode)) +
              Entry("1018sub3", "Revision number", "0x0007", "ro", "0x00010000");
  if (o.sdoServer)
    s[0x1200] = Record(0x1200, "Server SDO parameter", 3) +
                Entry("1200sub0", "Number of entries", "0x0005", "ro", "2") +
                Entry("1200sub1", "COB-ID client to server", "0x0007", "ro", "$NODEID+0x600") +
                Entry("1200sub2", "COB-ID server to client", "0x0007", "ro", "$NODEID+0x580");
  if (o.sdoClient)
    s[0x1280] = Record(0x1280, "Client SDO parameter", 4) +
                Entry("1280sub0", "Number of entries", "0x0005", "ro", "3") +
                Entry("1280sub1", "COB-ID client to server", "0x0007", "rw", "0x80000000") +
                Entry("1280sub2", "COB-ID server to client", "0x0007", "rw", "0x80000000") +
                Entry("1280sub3", "Node-ID of the SDO server", "0x0005", "rw", "1");
  for (uint32_t n = 0; n < 4; ++n) {
    AddPdo(&s, 0x1400 + n, 0x200 + 0x100 * n, true, o.granularity == 0);
    AddPdo(&s, 0x1800 + n, 0x180 + 0x100 * n, false, o.granularity == 0);
  }
  if (o.manager) {
    s[0x1F80] = Entry("1F80", "NMT startup", "0x0007", "rw", "0x00000001");
    s[0x1F81] = CompactArray(0x1F81, "NMT slave assignment", 127);
  }
  s[0x2000] = Entry("2000", "Byte value", "0x0005", "rw", "0", "", true);
  s[0x2001] = Entry("2001", "Word value", "0x0006", "rw", "0", "", true);
  s[0x2002] = Entry("2002", "Long value", "0x0007", "rw", "0", "", true);
  return s;
}

// What the FileInfo and DeviceInfo sections of the fixtures differ in; the rest is the
// same for all: vendor 0x5A5A "Fixture Works", revision 0x00010000, 125, 250, 500 and
// 1000 kbit/s, written by "tests" on 01-01-2024.
struct FixtureHeader {
  std::string fileName;     // "comm_300.eds"
  const char* description;  // "communication fixture"
  std::string productName;  // "Comm 300"
  uint32_t productCode;
  const char* orderCode;    // "C1"
  bool manager;             // SimpleBootUpMaster=1, else SimpleBootUpSlave=1
  uint32_t granularity;
  uint32_t rxPdos;
  uint32_t txPdos;
};

inline std::string HeaderText(const FixtureHeader& h) {
  char text[1536];
  std::snprintf(text, sizeof text,
                "[FileInfo]\nFileName=%s\nFileVersion=1\nFileRevision=0\nEDSVersion=4.0\n"
                "Description=%s\nCreationTime=10:00AM\nCreationDate=01-01-2024\nCreatedBy=tests\n"
                "ModificationTime=10:00AM\nModificationDate=01-01-2024\nModifiedBy=tests\n\n"
                "[DeviceInfo]\nVendorName=Fixture Works\nVendorNumber=0x5A5A\nProductName=%s\n"
                "ProductNumber=0x%X\nRevisionNumber=0x00010000\nOrderCode=%s\n"
                "BaudRate_10=0\nBaudRate_20=0\nBaudRate_50=0\nBaudRate_125=1\nBaudRate_250=1\nBaudRate_500=1\n"
                "BaudRate_800=0\nBaudRate_1000=1\nSimpleBootUpMaster=%d\nSimpleBootUpSlave=%d\nGranularity=%u\n"
                "DynamicChannelsSupported=0\nGroupMessaging=0\nNrOfRxPDO=%u\nNrOfTxPDO=%u\nLSS_Supported=0\n\n",
                h.fileName.c_str(), h.description, h.productName.c_str(), h.productCode, h.orderCode,
                h.manager ? 1 : 0, h.manager ? 0 : 1, h.granularity, h.rxPdos, h.txPdos);
  return text;
}

// The object lists and then every section, all in index order, as they follow the header:
// 0x1000, 0x1001 and 0x1018 are the mandatory objects, the others below 0x2000 the optional
// ones, the rest manufacturer objects.
inline std::string ObjectListsAndSections(const std::map<uint32_t, std::string>& sections) {
  std::string optional, manufacturer, body;
  int optionalCount = 0, manufacturerCount = 0;
  for (const auto& [index, text] : sections) {
    body += text;
    if (index == 0x1000 || index == 0x1001 || index == 0x1018) continue;
    if (index >= 0x2000)
      manufacturer += std::to_string(++manufacturerCount) + "=" + Number(index) + "\n";
    else
      optional += std::to_string(++optionalCount) + "=" + Number(index) + "\n";
  }
  return "[MandatoryObjects]\nSupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018\n\n"
         "[OptionalObjects]\nSupportedObjects=" +
         std::to_string(optionalCount) + "\n" + optional + "\n[ManufacturerObjects]\nSupportedObjects=" +
         std::to_string(manufacturerCount) + "\n" + manufacturer + "\n" + body;
}

}  // namespace commfixture

// The whole description text.
inline std::string CommEdsText(const CommEdsOptions& o) {
  using namespace commfixture;
  std::string product = HexDigits(o.productCode);
  std::string header = HeaderText({.fileName = "comm_" + product + ".eds",
                                   .description = "communication fixture",
                                   .productName = "Comm " + product,
                                   .productCode = o.productCode,
                                   .orderCode = "C1",
                                   .manager = o.manager,
                                   .granularity = o.granularity,
                                   .rxPdos = 4,
                                   .txPdos = 4});
  return header + ObjectListsAndSections(Sections(o));
}
