// GeneratorNetwork: networks for the PDO mapping generator tests: description fixtures with
// a chosen number of TPDOs and RPDOs, mapping entries, timers, dummy types and COB-ID limits;
// link rows written by node id and object index; the network with its link list, one
// generator run at a time, and texts of rows, PDOs and the whole project for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenDevice.h"
#include "config/ParameterValue.h"
#include "config/PdoGenerator.h"
#include "config/PdoLink.h"
#include "config/PdoLinkList.h"
#include "core/DYX_Error.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"

namespace genfixture {

using commfixture::Entry;
using commfixture::Number;
using commfixture::Record;
using commfixture::Sub;

// --- Descriptions ---

// A node for the generator: `tpdos` TPDOs and `rpdos` RPDOs (the first four with their
// predefined COB-IDs, the others 0x80000000), mappings of `entries` entries, TPDOs with
// inhibit time, event timer and SYNC start unless `timers` is off, dummy types u8, u16 and
// u32 when `dummies`, and the mappable objects 0x2000..0x2007 (u8), 0x2010..0x2013 (u16),
// 0x2020..0x2021 (u32), all sent and received.
struct GenEds {
  uint32_t product = 0x600;
  uint32_t tpdos = 6;
  uint32_t rpdos = 6;
  uint32_t entries = 8;
  bool dummies = true;
  bool timers = true;
  std::string tpdoCobIdLimits;   // lines for every TPDO's COB-ID entry ("LowLimit=...\nHighLimit=...\n")
  std::string rpdoCobIdLimits;   // the same for the RPDOs
};

inline std::string CommRecord(uint32_t comm, uint32_t n, bool tpdo, bool timers, const std::string& limits = "") {
  std::string cobId = n < 4 ? "$NODEID+" + Number((tpdo ? 0x180 : 0x200) + 0x100 * n) : "0x80000000";
  bool withTimers = tpdo && timers;
  std::string text = Record(comm, tpdo ? "TPDO communication parameter" : "RPDO communication parameter",
                            withTimers ? 6 : 3) +
                     Entry(Sub(comm, 0), "Highest sub-index supported", "0x0005", "const", withTimers ? "6" : "2") +
                     Entry(Sub(comm, 1), "COB-ID", "0x0007", "rw", cobId, limits) +
                     Entry(Sub(comm, 2), "Transmission type", "0x0005", "rw", "0xFF");
  if (withTimers)
    text += Entry(Sub(comm, 3), "Inhibit time", "0x0006", "rw", "0") +
            Entry(Sub(comm, 5), "Event timer", "0x0006", "rw", "0") +
            Entry(Sub(comm, 6), "SYNC start value", "0x0005", "rw", "0");
  return text;
}

inline std::string MappingRecord(uint32_t mapping, uint32_t entries) {
  std::string text = Record(mapping, "PDO mapping parameter", entries + 1) +
                     Entry(Sub(mapping, 0), "Number of mapped objects", "0x0005", "rw", "0",
                           "LowLimit=0\nHighLimit=" + std::to_string(entries) + "\n");
  for (uint32_t k = 1; k <= entries; ++k) text += Entry(Sub(mapping, k), "Mapped object", "0x0007", "rw", "0");
  return text;
}

inline std::string GenEdsText(const GenEds& o) {
  CommEdsOptions comm;
  comm.productCode = o.product;
  std::map<uint32_t, std::string> sections = commfixture::Sections(comm);
  for (auto it = sections.begin(); it != sections.end();)
    it = (it->first >= 0x1400 && it->first < 0x1C00) || it->first >= 0x2000 ? sections.erase(it) : std::next(it);
  for (uint32_t n = 0; n < o.rpdos; ++n) {
    sections[0x1400 + n] = CommRecord(0x1400 + n, n, false, o.timers, o.rpdoCobIdLimits);
    sections[0x1600 + n] = MappingRecord(0x1600 + n, o.entries);
  }
  for (uint32_t n = 0; n < o.tpdos; ++n) {
    sections[0x1800 + n] = CommRecord(0x1800 + n, n, true, o.timers, o.tpdoCobIdLimits);
    sections[0x1A00 + n] = MappingRecord(0x1A00 + n, o.entries);
  }
  for (uint32_t i = 0; i < 8; ++i)
    sections[0x2000 + i] = Entry(commfixture::Hex4(0x2000 + i), "Byte", "0x0005", "rw", "0", "", true);
  for (uint32_t i = 0; i < 4; ++i)
    sections[0x2010 + i] = Entry(commfixture::Hex4(0x2010 + i), "Word", "0x0006", "rw", "0", "", true);
  for (uint32_t i = 0; i < 2; ++i)
    sections[0x2020 + i] = Entry(commfixture::Hex4(0x2020 + i), "Long", "0x0007", "rw", "0", "", true);
  std::string product = commfixture::HexDigits(o.product);
  std::string header = commfixture::HeaderText({.fileName = "gen_" + product + ".eds",
                                                .description = "generator fixture",
                                                .productName = "Gen " + product,
                                                .productCode = o.product,
                                                .orderCode = "G1",
                                                .manager = false,
                                                .granularity = 8,
                                                .rxPdos = o.rpdos,
                                                .txPdos = o.tpdos});
  std::string dummy = o.dummies ? "[DummyUsage]\nDummy0005=1\nDummy0006=1\nDummy0007=1\n\n" : "";
  return header + dummy + commfixture::ObjectListsAndSections(sections);
}

// The fixtures the tests use, by product code.
inline GenEds Plain() { return GenEds{}; }
inline GenEds NoDummies() { GenEds o; o.product = 0x601; o.dummies = false; return o; }
inline GenEds NoTimers() { GenEds o; o.product = 0x602; o.timers = false; return o; }
inline GenEds OneSmallTpdo() { GenEds o; o.product = 0x603; o.tpdos = 1; o.entries = 1; return o; }
inline GenEds NoRpdos() { GenEds o; o.product = 0x604; o.rpdos = 0; return o; }
// Narrow COB-ID limits that share no identifier: TPDOs only on 0x181..0x1FF, RPDOs only on
// 0x200..0x2FF (switched off: bit 31 set).
inline GenEds NarrowTpdoCobIds() {
  GenEds o;
  o.product = 0x610;
  o.tpdoCobIdLimits = "LowLimit=0x181\nHighLimit=0x800001FF\n";
  return o;
}
inline GenEds NarrowRpdoCobIds() {
  GenEds o;
  o.product = 0x611;
  o.rpdoCobIdLimits = "LowLimit=0x200\nHighLimit=0x800002FF\n";
  return o;
}

// --- Rows ---

// One link row as a test writes it: objects by index (sub-index 0), node by id.
struct RowInput {
  uint32_t src;
  uint32_t srcIndex;
  uint32_t dst;
  uint32_t dstIndex;
  uint8_t type = 255;
  uint16_t eventTimer = 0;
  uint16_t inhibitTime = 0;
  uint8_t syncStart = 0;
  uint32_t cobId = 0;
  std::vector<uint32_t> moreSources = {};       // a multi-object row's further objects
  std::vector<uint32_t> moreDestinations = {};
};

// "0x40000181 T0@0 R0@0" for a placed row, "!0x30000001" for one with a status, "-" for
// one with neither.
inline std::string RowText(const PdoLink& row) {
  char text[64];
  if (row.myStatus) {
    std::snprintf(text, sizeof text, "!0x%08X", row.myStatus);
    return text;
  }
  if (!row.HasTpdo()) return row.myCobId ? "cob only" : "-";
  std::snprintf(text, sizeof text, "0x%08X T%u@%u R%u@%u", row.myCobId, row.TpdoNumber(), row.TpdoPosition(),
                row.RpdoNumber(), row.RpdoPosition());
  return text;
}

// A network of generator fixtures with its link list.
class GenNet {
 public:
  CanOpenDevice* Add(const GenEds& o, uint32_t nodeId) {
    EdsFile* eds = net.FromText(GenEdsText(o), ("gen_" + std::to_string(o.product)).c_str());
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    if (!eds) return nullptr;
    CanOpenDevice* device = net.Add(eds, nodeId);
    EXPECT_NE(device, nullptr);
    return device;
  }

  // Node infos anew (as the connection tab does on every project change).
  void Refresh() { ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig)) << std::hex << DYX_GetLastError(); }

  uint32_t Entry(uint32_t nodeId, uint32_t index) {
    int32_t slot = list.SlotOfNodeId(nodeId);
    EXPECT_GE(slot, 0) << "node " << nodeId;
    const MappableObjectTable* table = list.GetEdsObjects(net.Node(nodeId)->myEds);
    int32_t entry = table->Find(index, 0);
    EXPECT_GE(entry, 0) << std::hex << index;
    return uint32_t(entry);
  }

  PdoLink Row(const RowInput& s) {
    PdoLink row;
    row.mySource = PdoLinkEndpoint(uint32_t(list.SlotOfNodeId(s.src)), Entry(s.src, s.srcIndex));
    row.myDestination =
        s.dstIndex ? PdoLinkEndpoint(uint32_t(list.SlotOfNodeId(s.dst)), Entry(s.dst, s.dstIndex))
                   : PdoLinkEndpoint(s.dst ? uint32_t(list.SlotOfNodeId(s.dst)) : kPdoLinkNoSlot, kPdoLinkNoEntry);
    row.myTransmissionType = s.type;
    row.myEventTimer = s.eventTimer;
    row.myInhibitTime = s.inhibitTime;
    row.mySyncStart = s.syncStart;
    row.myCobId = s.cobId;
    return row;
  }

  // Sets the rows (plus the blank row) and runs the generator once.
  bool Run(const std::vector<RowInput>& inputs) {
    Refresh();
    std::vector<PdoLink> rows;
    for (const RowInput& s : inputs) rows.push_back(Row(s));
    EXPECT_TRUE(list.ResetRows(int32_t(rows.size()) + 1, 0));
    for (size_t i = 0; i < rows.size(); ++i) {
      list.myVisibleRows[int32_t(i)] = rows[i];
      const RowInput& s = inputs[i];
      if (s.moreSources.empty() && s.moreDestinations.empty()) continue;
      PdoLinkExtraObjects* extra = list.NewExtraObjects();
      for (uint32_t index : s.moreSources) extra->mySourceEntries.Append(Entry(s.src, index));
      for (uint32_t index : s.moreDestinations) extra->myDestinationEntries.Append(Entry(s.dst, index));
      list.myVisibleRows[int32_t(i)].myExtraObjects = extra;
    }
    return Rerun();
  }

  // Runs the generator again over the rows as they are.
  bool Rerun() {
    PdoMapGenerator generator(&net.myConfig, &net.myHost);
    bool ok = generator.Generate(&list);
    failed = generator.Failed();
    return ok;
  }

  std::vector<std::string> RowTexts() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i + 1 < list.myVisibleRows.Count(); ++i) texts.push_back(RowText(list.myVisibleRows[i]));
    return texts;
  }

  // "0x181 t255 i0 e0 s0 [20000008 20010008]" (TPDO) or "0x181 t255 [20000008]" (RPDO).
  std::string PdoText(uint32_t nodeId, uint32_t comm) {
    CanOpenDevice* device = net.Node(nodeId);
    char text[64];
    std::snprintf(text, sizeof text, "0x%X t%u", device->GetValueU32(comm, 1), device->GetValueU32(comm, 2));
    std::string line = text;
    if (comm >= 0x1800 && device->HasObject(comm, 3)) {
      std::snprintf(text, sizeof text, " i%u e%u s%u", device->GetValueU32(comm, 3), device->GetValueU32(comm, 5),
                    device->GetValueU32(comm, 6));
      line += text;
    }
    line += " [";
    uint32_t count = device->GetValueU32(comm + 0x200, 0);
    for (uint32_t k = 1; k <= count; ++k) {
      std::snprintf(text, sizeof text, "%s%08X", k > 1 ? " " : "", device->GetValueU32(comm + 0x200, k));
      line += text;
    }
    return line + "]";
  }

  // Every valid PDO of the network, "1:1800 2:1400".
  std::string ValidPdos() {
    std::string text;
    for (CanOpenDevice* device : net.myConfig.myNodes) {
      const EdsFile* eds = device->myEds;
      for (const auto* list : {&eds->myRxPdoNumbers, &eds->myTxPdoNumbers})
        for (uint16_t comm : *list) {
          if (device->GetValueU32(comm, 1) & 0x80000000u) continue;
          char part[16];
          std::snprintf(part, sizeof part, "%s%u:%04X", text.empty() ? "" : " ", device->myNodeId, comm);
          text += part;
        }
    }
    return text;
  }

  // Everything every node stores, byte for byte: values, names and locks.
  std::string ProjectText() {
    std::string text;
    for (CanOpenDevice* device : net.myConfig.myNodes) {
      text += "node " + std::to_string(device->myNodeId) + "\n";
      for (const ParameterValue* value : device->myParamValues) {
        char part[32];
        std::snprintf(part, sizeof part, "%08X/%u:", value->myKey, value->myBitLength);
        text += part;
        for (uint32_t i = 0; i < ParameterByteCount(value->myBitLength); ++i) {
          std::snprintf(part, sizeof part, "%02X", value->myData[i]);
          text += part;
        }
        text += "\n";
      }
      for (unsigned short index : device->myLockedObjects) text += "lock " + std::to_string(index) + "\n";
    }
    return text;
  }

  size_t UndoPushes() const {
    size_t n = 0;
    for (const std::string& call : net.myHost.myCalls) n += call == "PushUndoSnapshot";
    return n;
  }

  TestNetwork net;
  PdoLinkList list;
  bool failed = false;
};

}  // namespace genfixture
