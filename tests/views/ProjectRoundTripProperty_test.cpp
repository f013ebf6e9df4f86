// Random sequences of the edits a user makes to a network, through the commands the network
// window, the catalog and the connection tab run (add, delete, duplicate, renumber, another
// description, a new group, a new link, undo, redo). After every edit the project's list of
// descriptions holds exactly the descriptions its nodes use; after every sequence the project
// is saved, emptied by New and opened again, and what comes back is the project that was in
// memory, whole: groups, nodes, their descriptions and the list's order, values, names,
// locks and links, with the same checksum and nothing unsaved; and where the last edit was a
// generator run, running it again over the reopened project changes nothing.
//
// The seeds are ZEK_ROUNDTRIP_SEED (1 unless set) and the ones after it, ZEK_ROUNDTRIP_COUNT
// sequences (300 unless set), so that a longer run is one command:
//   ZEK_ROUNDTRIP_SEED=1000 ZEK_ROUNDTRIP_COUNT=5000 views_tests --gtest_filter='ProjectRoundTrip*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "canopen/ApplicationViews.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ParameterValue.h"
#include "config/PdoReadBack.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/canopen/ShellStubApplication.h"
#include "tests/config/CommFixture.h"
#include "tests/config/GeneratorNetwork.h"
#include "tests/views/TestTexts.h"
#include "tests/views/UserFolders.h"
#include "views/ConnectionTab.h"
#include "views/NetworkCommands.h"
#include "views/PdoLinkListEdits.h"

namespace {

uint32_t EnvironmentNumber(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? uint32_t(std::strtoul(text, nullptr, 0)) : fallback;
}

// The views of a program whose current tab is the connection tab: every change of the
// project reads its links back into the tab's rows.
class RoundTripViews : public ApplicationViews {
 public:
  void AddLogMessage(const char16_t* line) override { myLog.emplace_back(DYX_ToUtf8(line)); }
  void RefreshCurrentTab(bool) override {
    if (myTab) myTab->Rebuild();
  }
  void RefillObjectAccessTree() override {}
  void RefreshCatalog() override {}
  void OnOnlineStateChanged() override {}
  void RepaintNetwork() override {}
  void SetProgress(const char16_t*, int32_t, bool) override {}

  TextMap* myTab = nullptr;
  std::vector<std::string> myLog;
};

class RoundTripApplication : public ShellStubApplication {
 public:
  RoundTripApplication() { myViews = &myTestViews; }
  // The shell's file commands as the program runs them (the stub answers them simply).
  bool New() { return TEM_Application::NewProject(); }
  bool Open(const char16_t* name) { return TEM_Application::OpenProject(name); }
  bool Save(const char16_t* name) { return TEM_Application::SaveProject(name); }

  RoundTripViews myTestViews;
};

std::string Hex(const void* bytes, size_t size) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(part, sizeof part, "%02X", static_cast<const uint8_t*>(bytes)[i]);
    text += part;
  }
  return text;
}

// The words a project file stores beside a description.
std::string DescriptionText(const EdsFile* eds) {
  if (!eds) return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%X/%X/%u/%08X", eds->myIdentity.myVendorId, eds->myIdentity.myProductCode,
                eds->myFileVersion, eds->myCompressedText.myAdler32);
  return text;
}

enum Edit { kAdd, kDelete, kDuplicate, kRenumber, kDescribe, kAddGroup, kLink, kUndo, kRedo, kEditCount };
const char* const kEditNames[kEditCount] = {"add", "delete", "duplicate", "renumber", "describe",
                                            "group", "link", "undo", "redo"};
// How often each edit is drawn, out of the sum.
const int kEditWeights[kEditCount] = {4, 2, 1, 1, 1, 1, 4, 3, 2};

class ProjectRoundTripProperty : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    myFolder = MakeTestUserFolders("views-roundtrip");
    ASSERT_FALSE(myFolder.empty());
    ASSERT_TRUE(DYX_Localization::Create());
    std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    PointTextHandlesAtTables();
    ASSERT_TRUE(DYX_ReflectionRegistry::Create());
    ASSERT_TRUE(EdsRepository::Create(DYX_FromUtf8((myFolder + "/Repository").c_str()).c_str()));
    // The repository's descriptions: generator nodes of several shapes and a manager.
    ASSERT_TRUE(Import(genfixture::GenEdsText(genfixture::Plain()), "gen_plain"));
    ASSERT_TRUE(Import(genfixture::GenEdsText(genfixture::NoTimers()), "gen_no_timers"));
    ASSERT_TRUE(Import(genfixture::GenEdsText(genfixture::OneSmallTpdo()), "gen_small"));
    CommEdsOptions manager;
    manager.productCode = 0x310;
    manager.manager = true;
    ASSERT_TRUE(Import(CommEdsText(manager), "comm_manager"));
    myApp = std::make_unique<RoundTripApplication>();
    ASSERT_TRUE(myApp->RegisterTypes());
    myTab.Attach(&myApp->myProject, &myApp->myConfigHost, nullptr);
    myApp->myTestViews.myTab = &myTab;
    myFile = DYX_FromUtf8((myFolder + "/network.kvt").c_str());
  }
  void TearDown() override {
    myTab.Clear();
    myTab.Attach(nullptr, nullptr, nullptr);  // the tab outlives the project it served
    if (myApp) myApp->myProject.Clear(false);
    myApp.reset();  // the last application takes the repository with it
    EdsRepository::Destroy();
    DYX_ReflectionRegistry::Destroy();
    FreeTestTexts();
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }

  bool Import(const std::string& text, const std::string& baseName) {
    std::string path = myFolder + "/" + baseName + ".eds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return gEdsRepository->ImportEds(DYX_FromUtf8(path.c_str()).c_str());
  }

  // A description the repository does not hold, which the project owns (as after opening a
  // file from another machine).
  bool AdoptOutsideDescription() {
    std::string path = myFolder + "/gen_outside.eds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string text = genfixture::GenEdsText(genfixture::NoRpdos());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    return eds && myApp->myProject.AdoptOutsideEds(eds);
  }

  CanOpenConfig& Project() { return myApp->myProject; }
  ConfigHost* Host() { return &myApp->myConfigHost; }

  // ---- The edits ----

  int Draw(int count) { return int(myRng() % uint32_t(count)); }

  EdsFile* AnyDescription() {
    std::vector<EdsFile*> pool;
    for (EdsFile* eds : gEdsRepository->myEdsFiles) pool.push_back(eds);
    for (EdsFile* eds : Project().myEdsFilesOutsideRepository) pool.push_back(eds);
    return pool[size_t(Draw(int(pool.size())))];
  }
  CanOpenDevice* AnyNode() {
    int count = Project().myNodes.Count();
    return count ? Project().myNodes[Draw(count)] : nullptr;
  }
  void SelectOnly(std::initializer_list<CanOpenDevice*> nodes) {
    NetworkSelect(&Project(), 6);
    for (CanOpenDevice* node : nodes)
      if (node) node->mySelectedFlag = true;
  }

  // One choice of a cell of the row, drawn from what the list offers.
  bool ChooseAny(int32_t row, int32_t column) {
    std::vector<TextMapChoice> items;
    int32_t selected = -1;
    if (!myTab.FillEditList(row, column, &items, &selected)) return false;
    std::vector<int32_t> keys;
    for (const TextMapChoice& item : items)
      if (item.myKey != kNoNodeKey) keys.push_back(item.myKey);
    if (keys.empty()) return false;
    myTab.myEdits.ApplyChoice(row, column, uint32_t(keys[size_t(Draw(int(keys.size())))]));
    myTab.ProcessPendingChanges();
    return true;
  }

  // A link typed into the blank row as a user does, cell by cell; the tab's next step runs
  // the generator. True when the generator ran.
  bool NewLink() {
    uint32_t runs = myTab.myGeneratorRuns;
    int32_t row = myTab.myLinks.myVisibleRows.Count() - 1;
    bool typed = true;
    for (int32_t column : {kColSourceNode, kColSourceObject, kColDestinationNode, kColDestinationObject})
      typed = typed && ChooseAny(row, column);
    myTab.ProcessPendingChanges();
    // A row left unfinished goes with the next reading of the project's links.
    if (!typed) myTab.Rebuild();
    return myTab.myGeneratorRuns != runs;
  }

  // Returns whether the project is now what the generator made of it.
  bool Apply(Edit edit) {
    CanOpenConfig& project = Project();
    switch (edit) {
      case kAdd: {
        if (project.myNodes.Count() >= 10) return false;
        ConfigGroup* group = project.myGroups.Count() && Draw(2) ? project.myGroups[Draw(project.myGroups.Count())] : nullptr;
        NetworkDropDescription(&project, Host(), AnyDescription(), nullptr, group);
        return false;
      }
      case kDelete: {
        CanOpenDevice* first = AnyNode();
        SelectOnly({first, Draw(3) == 0 ? AnyNode() : nullptr});
        NetworkDeleteSelected(&project, Host());
        return false;
      }
      case kDuplicate:
        SelectOnly({AnyNode()});
        NetworkDuplicateSelected(&project, Host());
        return false;
      case kRenumber: {
        CanOpenDevice* node = AnyNode();
        if (!node) return false;
        std::u16string id = DYX_FromUtf8(std::to_string(1 + Draw(127)).c_str());
        NetworkCommitNodeId(&project, Host(), node, id.c_str());
        return false;
      }
      case kDescribe: {
        CanOpenDevice* node = AnyNode();
        if (node) NetworkDropDescription(&project, Host(), AnyDescription(), node, nullptr);
        return false;
      }
      case kAddGroup:
        NetworkAddGroup(&project, Host());
        return false;
      case kLink:
        // The selection decides which nodes take part in the list.
        if (Draw(2)) SelectOnly({});
        return NewLink();
      case kUndo:
        myApp->Undo();
        return false;
      case kRedo:
        myApp->Redo();
        return false;
      default:
        return false;
    }
  }

  Edit DrawEdit() {
    int total = 0;
    for (int weight : kEditWeights) total += weight;
    int pick = Draw(total);
    for (int e = 0; e < kEditCount; ++e) {
      if (pick < kEditWeights[e]) return Edit(e);
      pick -= kEditWeights[e];
    }
    return kUndo;
  }

  // ---- What is compared ----

  // The list holds each description a node uses, once, and nothing else.
  std::string ListMismatch() {
    const CanOpenConfig& project = Project();
    std::set<const EdsFile*> used, listed;
    for (const CanOpenDevice* node : project.myNodes)
      if (node->myEds) used.insert(node->myEds);
    for (const EdsFile* eds : project.myProjectEdsFiles) {
      if (!listed.insert(eds).second) return "listed twice: " + DescriptionText(eds);
      if (!used.count(eds)) return "listed but used by no node: " + DescriptionText(eds);
    }
    for (const CanOpenDevice* node : project.myNodes)
      if (node->myEds && !listed.count(node->myEds))
        return "node " + std::to_string(node->myNodeId) + " uses an unlisted " + DescriptionText(node->myEds);
    return "";
  }

  // The links the project's PDOs hold, one line each.
  std::string LinksText() {
    ConfiguredPdoGroupList groups;
    SingleObjectLinkList singles;
    MultiObjectLinkList multis;
    bool ok = CollectConfiguredPdos(&groups, &Project()) && MatchConfiguredPdos(&groups, &singles, &multis);
    FreeConfiguredPdos(&groups);
    std::string text = ok ? "" : "links unreadable\n";
    char line[128];
    for (const SingleObjectLink& l : singles) {
      std::snprintf(line, sizeof line, "link %u:%04X.%u -> %u:%04X.%u via %04X/%04X\n", l.mySourceNodeId,
                    l.mySourceIndex, l.mySourceSubIndex, l.myDestinationNodeId, l.myDestinationIndex,
                    l.myDestinationSubIndex, l.myTpdoCommIndex, l.myRpdoCommIndex);
      text += line;
    }
    for (const MultiObjectLink* l : multis) {
      std::snprintf(line, sizeof line, "multi %04X/%04X %u bits\n", l->myTpdoCommIndex, l->myRpdoCommIndex,
                    l->myBitLength);
      text += line;
    }
    FreeMultiObjectLinks(&multis);
    return text;
  }

  // Everything the project holds, one fact per line.
  std::string ProjectText() {
    const CanOpenConfig& project = Project();
    std::string text = "name " + DYX_ToUtf8(project.myConfigName.Text()) + "\n";
    text += "mapping flag " + std::to_string(project.myPdoMappingChangeInProgressFlag) + "\n";
    for (const ConfigGroup* group : project.myGroups) text += "group " + DYX_ToUtf8(group->myName.Text()) + "\n";
    for (const EdsFile* eds : project.myProjectEdsFiles) text += "description " + DescriptionText(eds) + "\n";
    for (const CanOpenDevice* node : project.myNodes) {
      text += "node " + std::to_string(node->myNodeId) + " " + DYX_ToUtf8(node->myName.Text()) + " group " +
              std::to_string(project.myGroups.IndexOf(node->myGroup)) + " description " +
              std::to_string(project.myProjectEdsFiles.IndexOf(node->myEds)) + " " + DescriptionText(node->myEds) +
              "\n";
      text += " identity " + Hex(&node->myIdentityData, sizeof node->myIdentityData) + " type " +
              std::to_string(node->myDeviceType) + " nmt " + std::to_string(node->myDownloadNmtStartupConfigFlag) +
              " flags " + Hex(node->myDownloadSlaveAssigmentFlags, 128) + Hex(node->myDownloadConciseDcfFlags, 128) +
              "\n";
      for (const ParameterValue* value : node->myParamValues)
        text += " value " + Hex(&value->myKey, 4) + "/" + std::to_string(value->myBitLength) + " " +
                Hex(value->myData, ParameterByteCount(value->myBitLength)) + "\n";
      for (const ParameterNameOverride* name : node->myParameterNames)
        text += " name " + Hex(&name->myObject, sizeof name->myObject) + " " + DYX_ToUtf8(name->myName.Str()) + "\n";
      for (unsigned short index : node->myLockedObjects) text += " lock " + std::to_string(index) + "\n";
    }
    return text + LinksText();
  }

  // One seeded sequence of edits, then the save and the open. With regenerate, a sequence
  // whose last edit was the generator's own run ends with a run over the links read back
  // from the file, which must change nothing.
  void RunSequence(uint32_t seed, bool regenerate) {
    myRng.seed(seed);
    ASSERT_TRUE(myApp->New()) << std::hex << DYX_GetLastError();
    ASSERT_TRUE(AdoptOutsideDescription()) << std::hex << DYX_GetLastError();
    std::string edits;
    bool generated = false;
    int count = 6 + Draw(20);
    for (int i = 0; i < count; ++i) {
      Edit edit = DrawEdit();
      edits += std::string(kEditNames[edit]) + " ";
      generated = Apply(edit);
      std::string mismatch = ListMismatch();
      ASSERT_EQ(mismatch, "") << "seed " << seed << " after: " << edits;
    }

    const std::string before = ProjectText();
    const uint32_t checksum = myApp->ComputeConfigChecksum();
    std::vector<EdsFile*> listed(Project().myProjectEdsFiles.begin(), Project().myProjectEdsFiles.end());
    ASSERT_TRUE(myApp->Save(myFile.c_str())) << "seed " << seed << " error 0x" << std::hex << DYX_GetLastError();
    ASSERT_FALSE(myApp->HasUnsavedChanges());
    ASSERT_TRUE(myApp->New());
    ASSERT_TRUE(myApp->Open(myFile.c_str())) << "seed " << seed << " error 0x" << std::hex << DYX_GetLastError();
    ASSERT_EQ(ProjectText(), before) << "seed " << seed << " after: " << edits;
    EXPECT_EQ(myApp->ComputeConfigChecksum(), checksum) << "seed " << seed;
    EXPECT_FALSE(myApp->HasUnsavedChanges()) << "seed " << seed << " after: " << edits;
    // The repository's descriptions come back as the very objects the list held.
    for (size_t i = 0; i < listed.size(); ++i) {
      if (gEdsRepository->myEdsFiles.IndexOf(listed[i]) < 0) continue;
      EXPECT_EQ(Project().myProjectEdsFiles[int32_t(i)], listed[i]) << "seed " << seed << " position " << i;
    }
    if (!regenerate || !generated) return;
    myTab.MarkDirty();
    myTab.ProcessPendingChanges();
    EXPECT_EQ(ProjectText(), before) << "seed " << seed << " the generator changed the reopened project after: "
                                     << edits;
    EXPECT_FALSE(myApp->HasUnsavedChanges()) << "seed " << seed;
  }

  void RunSequences(bool regenerate) {
    const uint32_t first = EnvironmentNumber("ZEK_ROUNDTRIP_SEED", 1);
    const uint32_t count = EnvironmentNumber("ZEK_ROUNDTRIP_COUNT", 300);
    for (uint32_t seed = first; seed < first + count; ++seed) {
      ASSERT_NO_FATAL_FAILURE(RunSequence(seed, regenerate));
      if (HasFailure()) return;  // one seed's story is enough to read
    }
    RecordProperty("sequences", int(count));
  }

  std::string myFolder;
  std::u16string myFile;
  std::unique_ptr<RoundTripApplication> myApp;
  TextMap myTab;
  std::mt19937 myRng;
};

TEST_F(ProjectRoundTripProperty, RandomEditsUndosAndRedosSaveAndReopenAsTheProjectInMemory) { RunSequences(false); }

// Opening a project must give back exactly what was saved, also to the generator: the links
// read back from the file come with their COB-IDs as the user's and their PDOs as placed, and
// a run over them makes the very PDOs it made before the save (numbers on both ends, the
// order of their objects, nothing sent for no receiver), so the reopened project stays
// unchanged and nothing asks to be saved.
TEST_F(ProjectRoundTripProperty, TheGeneratorsOwnResultReadBackFromTheFileIsWhatItMakesAgain) {
  RunSequences(true);
}

}  // namespace
