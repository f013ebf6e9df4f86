// The configuration download against the simulator: what each download option loads, resets,
// waits for, writes directly or through 0x1F22 and saves; the problem check before anything
// is sent; a rejected "load"; continue after a rejected entry; cancel at each checkpoint; the
// export order under the strict PDO rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"
#include "canopen/ApplicationErrorTable.h"
#include "tests/canopen/TransferTestSupport.h"

namespace {

using NodeSet = std::set<int>;
using PairSet = std::set<std::pair<int, int>>;

// What a download sent, by kind.
struct Trace {
  NodeSet myLoads;    // "load" to 0x1011 sub 1
  PairSet myResets;   // reset node (6) to 0x1F82: (node written, sub-index)
  NodeSet myDirect;   // nodes written entry by entry
  PairSet myDcfs;     // (manager, slave) of 0x1F22 writes
  NodeSet mySaves;    // "save" to 0x1010 sub 1
};

Trace TraceOf(const std::vector<SentWrite>& writes) {
  Trace trace;
  for (const SentWrite& w : writes) {
    if (w.myIndex == 0x1011 && w.mySub == 1 && w.myData == std::vector<uint8_t>{'l', 'o', 'a', 'd'})
      trace.myLoads.insert(w.myNode);
    else if (w.myIndex == 0x1010 && w.mySub == 1 && w.myData == std::vector<uint8_t>{'s', 'a', 'v', 'e'})
      trace.mySaves.insert(w.myNode);
    else if (w.myIndex == 0x1F82 && w.myData == std::vector<uint8_t>{6})
      trace.myResets.insert({w.myNode, w.mySub});
    else if (w.myIndex == 0x1F22)
      trace.myDcfs.insert({w.myNode, w.mySub});
    else
      trace.myDirect.insert(w.myNode);
  }
  return trace;
}

class ConfigurationDownloadTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    // A value that differs from its default on every node, so that every node's concise DCF
    // has entries even when defaults are left out.
    for (CanOpenDevice* device : myApp.myProject.myNodes)
      ASSERT_TRUE(device->SetTypedValue(0, device->IsManager() ? 500 : 200 + device->myNodeId, DATATYPE_UNSIGNED16,
                                        0x1017))
          << device->myNodeId;
    // Manager 2 does not keep the drive's configuration.
    Node(2)->myDownloadConciseDcfFlags[4] = false;
    ASSERT_TRUE(myApp.CheckConfigProblems(true)) << "the test network has errors";
  }

  // The percents of the boot wait shown since the progress call number first.
  std::vector<int> BootPercents(size_t first) {
    std::vector<FakeViews::Progress> calls = myApp.myFakeViews.ProgressCalls();
    std::string reset = Utf8(DYX_GetText("LOC_NMT_RESET_NETWORK"));
    std::vector<int> percents;
    for (size_t i = first; i < calls.size(); ++i)
      if (Utf8(calls[i].myText) == reset && calls[i].myPercent > 0) percents.push_back(calls[i].myPercent);
    return percents;
  }
};

TEST_F(ConfigurationDownloadTest, EachOptionLoadsResetsWaitsWritesAndSavesWhatItShould) {
  const NodeSet kAll = {1, 2, 3, 4, 5};
  const NodeSet kManagers = {1, 2};
  // Manager 1 keeps every node's DCF, manager 2 every one but the drive's (node 4).
  const PairSet kDcfs = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 1}, {2, 2}, {2, 3}, {2, 5}};
  // The whole network is reset through the NMT master (node 1) at sub-index 128; a manager
  // alone at its own node id, each the NMT master of its own reset.
  const PairSet kNetworkReset = {{1, 128}};
  const PairSet kManagerResets = {{1, 1}, {2, 2}};
  struct Case {
    DownloadOptionsType myOption;
    bool myReset;
    NodeSet myLoads;
    PairSet myResets;
    int myBootSteps;
    NodeSet myDirect;
    PairSet myDcfs;
    NodeSet mySaves;
  };
  const Case kCases[] = {
      {DownloadToManager, true, kManagers, kManagerResets, 3, kManagers, kDcfs, kManagers},
      {DownloadToManager, false, kManagers, kManagerResets, 3, kManagers, kDcfs, kManagers},
      {DownloadToNetwork, true, kAll, kNetworkReset, 3, kAll, {}, kAll},
      {DownloadToNetwork, false, {}, {}, 0, kAll, {}, kAll},
      {DownloadToManagerAndNetwork, true, kAll, kNetworkReset, 3, kAll, kDcfs, kAll},
      {DownloadToManagerAndNetwork, false, kManagers, kManagerResets, 3, kAll, kDcfs, kAll},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.myOption) + (c.myReset ? " with reset" : " without reset"));
    myApp.myVeluntSettings.myDownloadOption = c.myOption;
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = c.myReset;
    myBootSteps = 0;
    size_t progressBefore = myApp.myFakeViews.ProgressCalls().size();
    ASSERT_TRUE(RunDownload()) << LastProgress();
    std::vector<SentWrite> writes = WritesOf(TakeSentRequests());
    Trace trace = TraceOf(writes);
    EXPECT_EQ(trace.myLoads, c.myLoads);
    EXPECT_EQ(trace.myResets, c.myResets);
    EXPECT_EQ(myBootSteps, c.myBootSteps);
    EXPECT_EQ(trace.myDirect, c.myDirect);
    EXPECT_EQ(trace.myDcfs, c.myDcfs);
    EXPECT_EQ(trace.mySaves, c.mySaves);
    // A boot time of 1,200 ms: three steps of 500 ms at 41, 83 and 100 percent.
    const std::vector<int> kBootPercents = {41, 83, 100};
    EXPECT_EQ(BootPercents(progressBefore), c.myBootSteps ? kBootPercents : std::vector<int>());

    // The simulator's own state: every manager keeps the DCF it was sent, byte for byte,
    // and a saved node comes back from a power cycle with the value written.
    for (const SentWrite& w : writes) {
      if (w.myIndex != 0x1F22) continue;
      uint8_t* buffer = nullptr;
      uint32_t bits = 0;
      ASSERT_TRUE(myApp.SdoUpload(w.myNode, 0x1F22, w.mySub, &buffer, &bits, 0, true));
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + bits / 8), w.myData) << int(w.myNode) << " " << int(w.mySub);
      DYX_Free(buffer);
    }
    PowerCycle(2);
    EXPECT_EQ(ReadU32(2, 0x1017, 0, 16), 500u);
    if (c.myDirect.count(3)) {
      PowerCycle(3);
      EXPECT_EQ(ReadU32(3, 0x1017, 0, 16), 203u);
    }
    TakeSentRequests();
  }
}

TEST_F(ConfigurationDownloadTest, ManagerThatDoesNotKeepANodesDcfIsSkippedWithItsText) {
  myApp.myVeluntSettings.myDownloadOption = DownloadToManager;
  ASSERT_TRUE(RunDownload());
  // The skip shows no progress step of its own: its text is shown by the manager phase's
  // closing 100 percent (manager 2 is the last).
  bool seen = false;
  for (const FakeViews::Progress& p : myApp.myFakeViews.ProgressCalls())
    seen |= Utf8(p.myText) == "Manager 2 does not store the configuration of node 4" && p.myPercent == 100;
  EXPECT_TRUE(seen);
  for (const SentWrite& w : WritesOf(TakeSentRequests()))
    EXPECT_FALSE(w.myNode == 2 && w.myIndex == 0x1F22 && w.mySub == 4);
}

TEST_F(ConfigurationDownloadTest, NodeWithoutDescriptionGetsOnlyAnEmptyDcfInTheManagers) {
  ASSERT_NE(myApp.myProject.AddNode(nullptr, nullptr, 6, nullptr), nullptr);
  myApp.myVeluntSettings.myDownloadOption = DownloadToManagerAndNetwork;
  ASSERT_TRUE(RunDownload()) << LastProgress();
  std::vector<SentWrite> writes = WritesOf(TakeSentRequests());
  Trace trace = TraceOf(writes);
  EXPECT_EQ(trace.myLoads, (NodeSet{1, 2, 3, 4, 5}));
  EXPECT_EQ(trace.mySaves, (NodeSet{1, 2, 3, 4, 5}));
  EXPECT_EQ(trace.myDirect.count(6), 0u);
  for (const SentWrite& w : writes) {
    if (w.myIndex != 0x1F22 || w.mySub != 6) continue;
    EXPECT_EQ(w.myData, (std::vector<uint8_t>{0, 0, 0, 0}));
  }
  EXPECT_TRUE(trace.myDcfs.count({1, 6}) && trace.myDcfs.count({2, 6}));
}

// (index, sub-index) of the entries of a concise DCF.
std::set<std::pair<int, int>> DcfEntries(const std::vector<uint8_t>& dcf) {
  std::set<std::pair<int, int>> entries;
  size_t at = 4;
  while (at + 7 <= dcf.size()) {
    entries.insert({DYX_ReadLe16(dcf.data() + at), dcf[at + 2]});
    at += 7 + DYX_ReadLe32(dcf.data() + at + 3);
  }
  return entries;
}

TEST_F(ConfigurationDownloadTest, DefaultsAreLeftOutOnlyForNodesRestoredInThisDownload) {
  // The digital I/O module's TPDO transmission type at its default, 255.
  const std::pair<int, int> kDefaultEntry = {0x1800, 2};
  struct Case {
    DownloadOptionsType myOption;
    bool myLeftOut;  // node 3 got "load": its defaults are left out
  };
  // Writing the managers only, the slaves are not restored: their communication objects go
  // whole into 0x1F22 even with the restore setting on.
  const Case kCases[] = {{DownloadToNetwork, true}, {DownloadToManager, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myOption);
    myApp.myVeluntSettings.myDownloadOption = c.myOption;
    ASSERT_TRUE(RunDownload()) << LastProgress();
    std::vector<SentWrite> writes = WritesOf(TakeSentRequests());
    std::set<std::pair<int, int>> entries;
    for (const SentWrite& w : writes) {
      if (w.myNode == 3 && w.myIndex != 0x1011 && w.myIndex != 0x1010) entries.insert({w.myIndex, w.mySub});
      if (w.myNode == 1 && w.myIndex == 0x1F22 && w.mySub == 3) entries = DcfEntries(w.myData);
    }
    ASSERT_TRUE(entries.count({0x1017, 0}));
    EXPECT_EQ(entries.count(kDefaultEntry), c.myLeftOut ? 0u : 1u);
  }
}

TEST_F(ConfigurationDownloadTest, ConfigurationWithAnErrorIsRefusedBeforeAnyRequest) {
  // The first TPDOs of the digital I/O module and the drive switched on with one COB-ID.
  ASSERT_TRUE(Node(3)->SetValueU32(0x1800, 1, 0x184));
  ASSERT_TRUE(Node(4)->SetValueU32(0x1800, 1, 0x184));
  myApp.OnConfigChanged(true);
  ASSERT_FALSE(myApp.CheckConfigProblems(true));
  EXPECT_FALSE(RunDownload());
  EXPECT_EQ(SentRequestCount(), 0u);
  EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(APP_ERR_INVALID_CONFIG));
  EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
  EXPECT_EQ(LogLinesWith(Utf8(DYX_GetText("LOC_ERROR_INVALID_CONFIG"))), 1u);
}

TEST_F(ConfigurationDownloadTest, RejectedLoadEndsTheDownloadEvenWhenContinuing) {
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = true;
  Control("fault abort 0x08000020 object 3 0x1011 1");
  EXPECT_FALSE(RunDownload());
  Trace trace = TraceOf(WritesOf(TakeSentRequests()));
  EXPECT_EQ(trace.myLoads, (NodeSet{1, 2, 3}));  // node 3 refused it: nodes 4 and 5 get none
  EXPECT_TRUE(trace.myResets.empty());
  EXPECT_TRUE(trace.myDirect.empty());
  EXPECT_TRUE(trace.mySaves.empty());
  EXPECT_EQ(myBootSteps, 0);
  EXPECT_EQ(LogLinesWith("Node 3: writing object 1011 sub 01 failed"), 1u);
  EXPECT_EQ(LogLines().size(), 1u);  // the failure logged itself: no second line
  EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
}

TEST_F(ConfigurationDownloadTest, RejectedEntryIsLoggedOnceAndEndsOrIsPassedOver) {
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
  ASSERT_TRUE(Node(5)->SetValueU32(0x2010, 2, 22));
  for (bool continuing : {false, true}) {
    SCOPED_TRACE(continuing ? "continue on" : "continue off");
    myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = continuing;
    size_t logBefore = LogLines().size();
    Control("fault abort 0x06090030 object 5 0x1017 0");
    // Passed over or not, the entry is an error: never "Finished." without one.
    EXPECT_FALSE(RunDownload());
    EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
    std::vector<SentWrite> writes = WritesOf(TakeSentRequests());
    auto failed = std::find_if(writes.begin(), writes.end(),
                               [](const SentWrite& w) { return w.myNode == 5 && w.myIndex == 0x1017; });
    ASSERT_NE(failed, writes.end());
    bool entryAfter = std::any_of(failed + 1, writes.end(),
                                  [](const SentWrite& w) { return w.myNode == 5 && w.myIndex == 0x2010; });
    EXPECT_EQ(entryAfter, continuing);
    EXPECT_EQ(TraceOf(writes).mySaves.count(5), continuing ? 1u : 0u);
    std::vector<std::string> lines = LogLines();
    std::vector<std::string> added(lines.begin() + long(logBefore), lines.end());
    // Continuing, the count of entries passed over follows.
    ASSERT_EQ(added.size(), continuing ? 2u : 1u);
    if (continuing) {
      EXPECT_EQ(added[1], "Entries refused by their nodes and passed over: 1.");
    }
    EXPECT_EQ(LogLinesWith("Node 5: writing object 1017 sub 00 failed"), continuing ? 2u : 1u);
  }
  // The value that went through is in the node.
  EXPECT_EQ(ReadU32(5, 0x2010, 2), 22u);
}

TEST_F(ConfigurationDownloadTest, ContinuingPassesOverOnlyEntriesTheNodesRefuse) {
  // Only a node's own refusal (an SDO abort it answered with) may be passed over: a module
  // that does not answer or fails, a malformed reply and a node that never answered end
  // the download with their error, whatever the continue setting says.
  struct Case {
    const char* myWhat;
    const char* myFault;
    uint16_t myIndex;  // of node 5's entry that fails
    bool myPassedOver;
  };
  const Case kCases[] = {
      {"refused by the node", "fault abort 0x06090030 object 5 0x1017 0", 0x1017, true},
      {"an abort code outside the map", "fault abort 0x0BAD0000 object 5 0x1017 0", 0x1017, true},
      {"the node's SDO time-out", "fault abort 0x05040000 object 5 0x1017 0", 0x1017, false},
      {"no reply from the module", "fault no-reply object 5 0x1017 0", 0x1017, false},
      {"the module's queue full", "fault error 601 object 5 0x1017 0", 0x1017, false},
      {"a module error whose code reads like an abort's", "fault error 620 object 5 0x1017 0", 0x1017, false},
      {"a reply cut short", "fault truncate 1 object 5 0x1017 0", 0x1017, false},
      {"\"save\" refused by the node", "fault abort 0x08000020 object 5 0x1010 1", 0x1010, true},
      {"\"save\" unanswered", "fault no-reply object 5 0x1010 1", 0x1010, false},
  };
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
  myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = true;
  // The plug-in gives up on a missing reply after 100 ms.
  Control("clock real");
  Control("timeout 100");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    size_t logBefore = LogLines().size();
    Control(c.myFault);
    EXPECT_FALSE(RunDownload());
    EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
    std::vector<SentWrite> writes = WritesOf(TakeSentRequests());
    auto failed = std::find_if(writes.begin(), writes.end(),
                               [&c](const SentWrite& w) { return w.myNode == 5 && w.myIndex == c.myIndex; });
    ASSERT_NE(failed, writes.end());
    // Node 5 is the last node: only its own entries, or nothing, can follow.
    EXPECT_EQ(failed + 1 != writes.end(), c.myPassedOver && c.myIndex != 0x1010);
    std::vector<std::string> lines = LogLines();
    std::vector<std::string> added(lines.begin() + long(logBefore), lines.end());
    ASSERT_EQ(added.size(), c.myPassedOver ? 2u : 1u);
    std::string line = "Node 5: writing object " + std::string(c.myIndex == 0x1010 ? "1010 sub 01" : "1017 sub 00");
    EXPECT_EQ(added[0].rfind(line + " failed: ", 0), 0u) << added[0];
    if (c.myPassedOver) {
      EXPECT_EQ(added[1], "Entries refused by their nodes and passed over: 1.");
    }
    Control("fault clear");
  }
}

TEST_F(ConfigurationDownloadTest, CancelIsHonouredAtEachCheckpoint) {
  struct Case {
    const char* myWhere;
    DownloadOptionsType myOption;
    bool myReset;
    bool myDuringBoot;                          // cancelled in the boot wait
    std::function<bool(const SentWrite&)> myTrigger;  // cancelled right after this write
  };
  const Case kCases[] = {
      {"before the first node, after the boot wait", DownloadToNetwork, true, true, nullptr},
      {"before the next entry", DownloadToNetwork, false, false,
       [](const SentWrite& w) { return w.myNode == 3; }},
      {"before the next manager", DownloadToManagerAndNetwork, false, false,
       [](const SentWrite& w) { return w.myNode == 1 && w.myIndex == 0x1F22 && w.mySub == 3; }},
      {"before the next node", DownloadToManagerAndNetwork, false, false,
       [](const SentWrite& w) { return w.myNode == 2 && w.myIndex == 0x1F22 && w.mySub == 3; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhere);
    myApp.myVeluntSettings.myDownloadOption = c.myOption;
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = c.myReset;
    size_t logBefore = LogLines().size();
    if (c.myDuringBoot) {
      myApp.myBootStep = [this](uint32_t milliseconds) {
        Control("advance " + std::to_string(milliseconds));
        myApp.myStatus.myCancel.request_stop();
      };
    } else {
      CancelAfter([trigger = c.myTrigger](const Request& r) {
        std::vector<SentWrite> w = WritesOf({r});
        return !w.empty() && trigger(w[0]);
      });
    }
    EXPECT_FALSE(RunDownload());
    std::vector<SentWrite> writes = WritesOf(TakeSentRequests());
    Trace trace = TraceOf(writes);
    if (c.myDuringBoot) {
      EXPECT_TRUE(trace.myDirect.empty());
      EXPECT_TRUE(trace.myDcfs.empty());
    } else {
      // The trigger's write is the last one sent.
      ASSERT_FALSE(writes.empty());
      EXPECT_TRUE(c.myTrigger(writes.back()));
      EXPECT_EQ(std::count_if(writes.begin(), writes.end(), c.myTrigger), 1);
    }
    EXPECT_TRUE(trace.mySaves.empty());
    EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(RIV_LOC_ERR_USER_ABORT));
    EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_USERABORT")));
    std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(logBefore), lines.end()),
              std::vector<std::string>{Utf8(DYX_GetText("LOC_PROGRESS_USERABORT"))});
    myApp.myBootStep = [this](uint32_t milliseconds) { Control("advance " + std::to_string(milliseconds)); };
    // A cancel ends the boot wait at once: the nodes reset by this case finish booting
    // before the next one.
    Control("advance " + std::to_string(myApp.myVeluntSettings.myBootTime));
  }
}

TEST_F(ConfigurationDownloadTest, StrictPdoRulesAcceptTheWholeDownloadInExportOrder) {
  Control("strict on");
  // The drive's first TPDO sends its status word and velocity instead of its position, on
  // SYNC; the project switches it on (an unlinked PDO is stored switched off). Its mapping can
  // only change while the node has it switched off and its count at 0.
  CanOpenDevice* drive = Node(4);
  ASSERT_TRUE(drive->SetValueU32(0x1A00, 2, 0x606C0020));
  ASSERT_TRUE(drive->SetTypedValue(2, 1, DATATYPE_UNSIGNED8, 0x1800));
  ASSERT_TRUE(drive->SetValueU32(0x1800, 1, 0x184));
  for (DownloadOptionsType option : {DownloadToNetwork, DownloadToManagerAndNetwork}) {
    for (bool reset : {true, false}) {
      SCOPED_TRACE(std::to_string(option) + (reset ? " with reset" : " without reset"));
      myApp.myVeluntSettings.myDownloadOption = option;
      myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = reset;
      size_t logBefore = LogLines().size();
      EXPECT_TRUE(RunDownload()) << LastProgress();
      EXPECT_EQ(LogLines().size(), logBefore);
      EXPECT_EQ(ReadU32(4, 0x1A00, 2), 0x606C0020u);
      EXPECT_EQ(ReadU32(4, 0x1A00, 0, 8), 2u);
      EXPECT_EQ(ReadU32(4, 0x1800, 1), 0x184u);  // valid again
      EXPECT_EQ(ReadU32(4, 0x1800, 2, 8), 1u);
      TakeSentRequests();
    }
  }
}

TEST_F(ConfigurationDownloadTest, TheManagersProcessImageTakesTheDrivesStatusAndGivesItsControlWord) {
  // The shipped manager offers PDOs and a process image: inputs its RPDOs may receive,
  // outputs its TPDOs may send, of 8, 16 and 32 bits.
  MappableObjectTable table;
  ASSERT_TRUE(Node(1)->myEds->BuildMappableObjectTable(&table));
  struct Mappable {
    uint16_t myIndex;
    uint8_t mySub;
    uint8_t myBits;
    uint8_t myFlags;
  };
  for (const Mappable& m : {Mappable{0x2000, 32, 8, MAPPABLE_RECEIVE}, Mappable{0x2001, 1, 16, MAPPABLE_RECEIVE},
                            Mappable{0x2002, 16, 32, MAPPABLE_RECEIVE}, Mappable{0x2100, 1, 8, MAPPABLE_TRANSMIT},
                            Mappable{0x2101, 16, 16, MAPPABLE_TRANSMIT}, Mappable{0x2102, 1, 32, MAPPABLE_TRANSMIT}}) {
    SCOPED_TRACE(std::to_string(m.myIndex) + " sub " + std::to_string(m.mySub));
    int32_t entry = table.Find(m.myIndex, m.mySub);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(table.myEntries[entry].myBitSize, m.myBits);
    EXPECT_EQ(table.myEntries[entry].myAccessFlags, m.myFlags);
  }
  EXPECT_EQ(Node(1)->myEds->myRxPdoNumbers.Count(), 8);
  EXPECT_EQ(Node(1)->myEds->myTxPdoNumbers.Count(), 8);

  // The manager's first RPDO receives the drive's first TPDO (status word and position into
  // its inputs); its first TPDO sends an output to the drive's control word.
  Control("strict on");
  CanOpenDevice* manager = Node(1);
  CanOpenDevice* drive = Node(4);
  ASSERT_TRUE(manager->SetValueU32(0x1400, 1, 0x184));
  ASSERT_TRUE(manager->SetTypedValue(0, 2, DATATYPE_UNSIGNED8, 0x1600));
  ASSERT_TRUE(manager->SetValueU32(0x1600, 1, 0x20010110));
  ASSERT_TRUE(manager->SetValueU32(0x1600, 2, 0x20020120));
  ASSERT_TRUE(manager->SetValueU32(0x1800, 1, 0x181));
  ASSERT_TRUE(manager->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1A00));
  ASSERT_TRUE(manager->SetValueU32(0x1A00, 1, 0x21010110));
  ASSERT_TRUE(drive->SetValueU32(0x1800, 1, 0x184));
  ASSERT_TRUE(drive->SetValueU32(0x1A00, 1, 0x60410010));
  ASSERT_TRUE(drive->SetValueU32(0x1A00, 2, 0x60640020));
  ASSERT_TRUE(drive->SetTypedValue(0, 2, DATATYPE_UNSIGNED8, 0x1A00));
  ASSERT_TRUE(drive->SetValueU32(0x1400, 1, 0x181));
  ASSERT_TRUE(drive->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1600));
  ASSERT_TRUE(drive->SetValueU32(0x1600, 1, 0x60400010));
  myApp.OnConfigChanged(true);
  ASSERT_TRUE(myApp.CheckConfigProblems(true));
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "with reset" : "without reset");
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = reset;
    EXPECT_TRUE(RunDownload()) << LastProgress() << (LogLines().empty() ? "" : " " + LogLines().back());
    EXPECT_EQ(ReadU32(1, 0x1400, 1), 0x184u);
    EXPECT_EQ(ReadU32(1, 0x1600, 0, 8), 2u);
    EXPECT_EQ(ReadU32(1, 0x1600, 1), 0x20010110u);
    EXPECT_EQ(ReadU32(1, 0x1600, 2), 0x20020120u);
    EXPECT_EQ(ReadU32(1, 0x1A00, 1), 0x21010110u);
    EXPECT_EQ(ReadU32(1, 0x1800, 1), 0x181u);
    EXPECT_EQ(ReadU32(4, 0x1400, 1), 0x181u);
    TakeSentRequests();
  }
  // The process image answers like any object.
  EXPECT_EQ(ReadU32(1, 0x2001, 1, 16), 0u);
  EXPECT_EQ(ReadU32(1, 0x2102, 16), 0u);
}

}  // namespace
