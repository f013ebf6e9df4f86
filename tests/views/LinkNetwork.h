// LinkNetwork: a project for the connection tab and summary tests: a private temporary folder
// (XDG folders inside), the English language table, descriptions compiled from the
// generator and communication fixtures, and a host that records the change path and runs the
// connection tab's rebuild the way the main view's refresh does.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigHost.h"
#include "config/PdoCapability.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "eds/MappableObjectTable.h"
#include "tests/config/CommFixture.h"
#include "tests/config/GeneratorNetwork.h"
#include "tests/views/OfflineConfigHost.h"
#include "tests/views/TestTexts.h"
#include "views/ConnectionTab.h"

namespace linknet {

// The change path's calls, and the tab's refresh as the main view runs it.
class RecordingHost : public OfflineConfigHost {
 public:
  void Log(const char16_t* line) override { myLog.push_back(DYX_ToUtf8(line)); }
  void ShowRefusal(const char16_t* why) override { myLog.push_back("box: " + DYX_ToUtf8(why)); }
  bool PushUndoSnapshot() override {
    ++mySnapshots;
    return true;
  }
  bool OnConfigChanged(bool) override {
    ++myChanges;
    if (myTab) myTab->Rebuild();
    return true;
  }
  bool AfterConfigChanged(bool) override { return true; }

  TextMap* myTab = nullptr;
  std::vector<std::string> myLog;
  int myChanges = 0;
  int mySnapshots = 0;
};

// The test's folder and language table; descriptions compile from texts written there.
class LinkTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/views-links-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"})
      setenv(name, myFolder.c_str(), 1);
    ASSERT_TRUE(DYX_Localization::Create());
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    PointTextHandlesAtTables();
    DYX_SetLastError(0);
  }
  void TearDown() override {
    myTab.Clear();
    myConfig.Clear(false);
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
    FreeTestTexts();
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }

  EdsFile* Compile(const std::string& text, const std::string& baseName) {
    std::string path = myFolder + "/" + baseName + ".eds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    EXPECT_NE(eds, nullptr) << baseName << ": error 0x" << std::hex << DYX_GetLastError();
    if (eds) myDescriptions.push_back(eds);
    return eds;
  }
  EdsFile* Generator(const genfixture::GenEds& options = genfixture::GenEds{}) {
    return Compile(genfixture::GenEdsText(options), "gen_" + std::to_string(options.product));
  }
  CanOpenDevice* Add(EdsFile* eds, uint32_t nodeId) {
    CanOpenDevice* device = myConfig.AddNode(&myHost, eds, nodeId, nullptr);
    EXPECT_NE(device, nullptr) << "node " << nodeId;
    return device;
  }
  // The tab on the project, its rows read from the project's PDOs.
  void Attach() {
    myHost.myTab = &myTab;
    myTab.Attach(&myConfig, &myHost, nullptr);
    ASSERT_TRUE(myTab.Rebuild()) << std::hex << DYX_GetLastError();
  }

  // The entry of an object of a node in its table.
  uint32_t Entry(uint32_t nodeId, uint32_t index) {
    int32_t slot = myTab.myLinks.SlotOfNodeId(nodeId);
    EXPECT_GE(slot, 0) << "node " << nodeId;
    const MappableObjectTable* table = myTab.myLinks.NodeInfoOfSlot(uint32_t(slot))->myMappableObjects;
    int32_t entry = table->Find(index, 0);
    EXPECT_GE(entry, 0) << std::hex << index;
    return uint32_t(entry);
  }
  uint32_t Slot(uint32_t nodeId) { return uint32_t(myTab.myLinks.SlotOfNodeId(nodeId)); }

  // Chooses a value in a cell as the user does (the list applies it, the tab processes it at
  // its next step): nodes by id, objects by index, other columns by value.
  void Choose(int32_t row, int32_t column, uint32_t value) {
    std::vector<TextMapChoice> items;
    int32_t selected = -1;
    ASSERT_TRUE(myTab.FillEditList(row, column, &items, &selected)) << "row " << row << " column " << column;
    uint32_t key = value;
    const PdoLink& link = myTab.myLinks.myVisibleRows[row];
    if (column == kColSourceNode || column == kColDestinationNode) key = Slot(value);
    if (column == kColSourceObject) key = Entry(myTab.NodeIdOfSlot(link.SourceSlot()), value);
    if (column == kColDestinationObject) key = Entry(myTab.NodeIdOfSlot(link.DestinationSlot()), value);
    bool offered = false;
    for (const TextMapChoice& item : items) offered |= uint32_t(item.myKey) == key;
    ASSERT_TRUE(offered) << "value 0x" << std::hex << value << " not in the list of column " << std::dec << column;
    myTab.myEdits.ApplyChoice(row, column, key);
    myTab.ProcessPendingChanges();
  }
  // A whole link typed into the blank row; the tab's next step runs the generator.
  void Link(uint32_t source, uint32_t sourceIndex, uint32_t destination, uint32_t destinationIndex) {
    int32_t row = myTab.myLinks.myVisibleRows.Count() - 1;
    Choose(row, kColSourceNode, source);
    Choose(row, kColSourceObject, sourceIndex);
    Choose(row, kColDestinationNode, destination);
    Choose(row, kColDestinationObject, destinationIndex);
    myTab.ProcessPendingChanges();
  }
  std::string Cell(int32_t row, int32_t column, bool longForm = false) {
    char16_t text[256];
    myTab.GetCellText(row, column, text, longForm);
    return DYX_ToUtf8(text);
  }

  std::string myFolder;
  RecordingHost myHost;
  CanOpenConfig myConfig;
  TextMap myTab;
  std::vector<EdsFile*> myDescriptions;
};

}  // namespace linknet
