// StepOnline: the working day's online hour. The engineer connects to the simulated manager
// module, scans (node 5 joins the project), downloads as the options say while the Line
// Listener records, reads and writes an object in the object access view, fetches and reads
// the decoded traffic, uploads and disconnects. What the simulator received is read from its
// own diagnostic log, so every claim about the download is checked on the far side.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "app/RIV_UserCommand.h"
#include "app/TEM_Application.h"
#include "app/TEM_ProgressView.h"
#include "client/QmodProtocol.h"
#include "eds/EdsProjectRecord.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_VirtualTextList.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_TreeView.h"
#include "platform/PLT_Window.h"
#include "views/LineListenerView.h"
#include "views/NetworkCommands.h"
#include "views/ObjectAccessView.h"
#include "views/ViewsApplication.h"
#include "tests/canopen/ModuleCalls.h"

namespace {

// ---- The simulator's own record ----

using Bytes = std::vector<uint8_t>;

// One object write as the simulator received it, its segments joined.
struct ReceivedWrite {
  uint8_t myNode = 0;
  uint16_t myIndex = 0;
  uint8_t mySub = 0;
  Bytes myData;
  bool operator==(const ReceivedWrite&) const = default;
};

std::string Describe(const ReceivedWrite& w) {
  char text[48];
  std::snprintf(text, sizeof text, "node %d %04X,%02X (%zu bytes)", w.myNode, w.myIndex, w.mySub, w.myData.size());
  return text;
}
// How a failed comparison shows a write.
void PrintTo(const ReceivedWrite& w, std::ostream* out) { *out << Describe(w); }

// The simulator's diagnostic log holds one line per exchange: "<us> send XX XX ..." for each
// request it received. Every request of the day so far, in arrival order.
std::vector<Bytes> ReceivedRequests(const std::string& path) {
  std::vector<Bytes> requests;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string time, what;
    if (!(words >> time >> what) || what != "send") continue;
    Bytes request;
    std::string hex;
    while (words >> hex) request.push_back(uint8_t(std::stoul(hex, nullptr, 16)));
    requests.push_back(std::move(request));
  }
  return requests;
}

// The object writes (command 605) among requests: a segment numbered 0 starts a write, the
// others append to it.
std::vector<ReceivedWrite> WritesOf(const std::vector<Bytes>& requests) {
  std::vector<ReceivedWrite> writes;
  for (const Bytes& r : requests) {
    if (r.size() < kQmodSdoDownloadHeaderBytes || DYX_ReadLe16(r.data()) != QmodCommandSdoDownload) continue;
    if (DYX_ReadLe16(r.data() + 2) == 0) writes.push_back({r[5], DYX_ReadLe16(r.data() + 6), r[8], {}});
    if (!writes.empty()) writes.back().myData.insert(writes.back().myData.end(), r.begin() + 11, r.end());
  }
  return writes;
}

// The nodes whose parameters were read (command 604: u16 word, u8 node, u16 index, u8
// sub-index); the identity objects that status polling reads do not count.
std::set<uint32_t> NodesWithParametersRead(const std::vector<Bytes>& requests) {
  std::set<uint32_t> nodes;
  for (const Bytes& r : requests) {
    if (r.size() != kQmodSdoUploadRequestBytes || DYX_ReadLe16(r.data()) != QmodCommandSdoUpload) continue;
    uint16_t index = DYX_ReadLe16(r.data() + 3);
    if (index != 0x1008 && index != 0x100A && index != 0x1018) nodes.insert(r[2]);
  }
  return nodes;
}

// A concise DCF as the writes it stands for: u32 count, then per entry u16 index, u8
// sub-index, u32 size and the data.
std::vector<ReceivedWrite> EntriesOf(uint8_t nodeId, const Bytes& dcf) {
  std::vector<ReceivedWrite> entries;
  if (dcf.size() < 4) return entries;
  uint32_t count = DYX_ReadLe32(dcf.data());
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + 7 <= dcf.size(); ++i) {
    uint32_t size = DYX_ReadLe32(dcf.data() + at + 3);
    if (at + 7 + size > dcf.size()) break;
    entries.push_back({nodeId, DYX_ReadLe16(dcf.data() + at), dcf[at + 2],
                       Bytes(dcf.begin() + long(at + 7), dcf.begin() + long(at + 7 + size))});
    at += 7 + size;
  }
  return entries;
}

const Bytes kLoad = {'l', 'o', 'a', 'd'};
const Bytes kSave = {'s', 'a', 'v', 'e'};

bool IsLoad(const ReceivedWrite& w) { return w.myIndex == 0x1011 && w.mySub == 1 && w.myData == kLoad; }
bool IsSave(const ReceivedWrite& w) { return w.myIndex == 0x1010 && w.mySub == 1 && w.myData == kSave; }
// Reset node (6) for every node (sub-index 128) through an NMT master's 0x1F82.
bool IsNetworkReset(const ReceivedWrite& w) {
  return w.myIndex == 0x1F82 && w.mySub == 128 && w.myData == Bytes{6};
}

// ---- The project's values ----

using Values = std::map<uint32_t, Bytes>;  // key (index | sub-index << 16) -> bytes

std::map<uint32_t, Values> ProjectValues(const CanOpenConfig& project) {
  std::map<uint32_t, Values> all;
  for (const CanOpenDevice* device : project.myNodes) {
    Values& values = all[device->myNodeId];
    for (const ParameterValue* v : device->myParamValues)
      values[v->myKey] = Bytes(v->myData, v->myData + (v->myBitLength + 7) / 8);
  }
  return all;
}

// ---- Where a user points ----

// A point on the text of the tree item with the value, scrolled into view first as the
// wheel would.
POINT VisibleTreeItemPoint(GOW_Tree* tree, int value) {
  GOW_TreeItem* item = tree->Root()->FindByValue(value);
  if (item) SendMessage(tree->myWindow, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item->myHandle));
  return WorkingDay::TreeItemPoint(tree, item);
}

POINT Middle(const GOW_Component* component) { return POINT{component->myWidth / 2, component->myHeight / 2}; }

std::vector<std::string> LogLines(MainView& main) {
  std::vector<std::string> lines;
  if (!main.myLogWindow) return lines;
  for (int r = 0; r < main.myLogWindow->GetRowCount(); ++r) lines.push_back(DYX_ToUtf8(main.myLogWindow->CellText(r, 0)));
  return lines;
}

std::string Text(const char* key) { return DYX_ToUtf8(DYX_GetText(key)); }

// ---- The step, in the order the engineer works ----

// Test-only entry points of the simulator plug-in, resolved from the library the program
// loaded.
struct Simulator {
  bool (*myControl)(const char*) = nullptr;
  void (*myDebugFlags)(uint32_t, const char*) = nullptr;
  std::string myLog;  // its diagnostic log: every request it received
};

// The simulator made quick (boot and scan times of a fraction of a second, well inside the
// program's boot wait) and its diagnostic log switched on, before the connection opens.
void PrepareSimulator(WorkingDay& day, Simulator* sim) {
  ViewsApplication& app = day.App();
  ASSERT_NE(app.myConnectionModule, nullptr) << "the simulator plug-in is not loaded";
  sim->myControl = reinterpret_cast<bool (*)(const char*)>(GetProcAddress(app.myConnectionModule, "TEMSIM_Control"));
  sim->myDebugFlags =
      reinterpret_cast<void (*)(uint32_t, const char*)>(GetProcAddress(app.myConnectionModule, "TEM_SetDebugFlags"));
  ASSERT_NE(sim->myControl, nullptr);
  ASSERT_NE(sim->myDebugFlags, nullptr);
  // The block is the plug-in's own "key=value" lines; later keys win.
  uint8_t block[65536];
  uint32_t size = sizeof block;
  ASSERT_TRUE(app.ConnectionPlugin()->Api().myGetConnectionData(block, &size));
  std::string text(reinterpret_cast<const char*>(block), size);
  ASSERT_LT(200u, app.myVeluntSettings.myBootTime) << "the program's boot wait must cover the nodes' boot";
  text += "boottime=200\nscantime=100\n";
  ASSERT_TRUE(app.ConnectionPlugin()->Api().mySetConnectionData(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())));
  sim->myLog = day.Path("sim/requests.log");
  sim->myDebugFlags(1, sim->myLog.c_str());
}

void ConnectAndScan(WorkingDay& day) {
  ViewsApplication& app = day.App();
  day.Command(ShellCommandConnect);
  ASSERT_TRUE(day.PassUntil([&] { return app.IsOnline(); })) << "not connected";
  ASSERT_EQ(app.myProject.FindNodeSlot(5), -1);
  day.Command(RIV_UserCommandBase + UserCommandNetworkScan);
  ASSERT_TRUE(day.PassUntil([&] { return app.myProject.FindNodeSlot(5) >= 0 && !app.IsScanRunning(); }))
      << "the scan added no node 5";
  // Node 5 (a drive in the simulator's network) got the drive's description from the
  // repository.
  CanOpenDevice* added = app.myProject.GetNode(5);
  ASSERT_NE(added->myEds, nullptr);
  EXPECT_EQ(app.myProject.myNodes.Count(), 5);
  // The next merges of the node status show every node of the project found.
  ASSERT_TRUE(day.PassUntil([&] {
    for (const CanOpenDevice* device : app.myProject.myNodes)
      if (device->myOnlineState != DEVICE_ONLINE_FOUND) return false;
    return true;
  })) << "not every node was found online";
  std::vector<std::string> log = LogLines(app.myMain);
  bool reported = false;
  for (const std::string& line : log)
    reported |= line.rfind("Network scan finished after ", 0) == 0 && line.find(": 5 nodes found, 1 added.") != std::string::npos;
  EXPECT_TRUE(reported) << "no scan report in the info log";
  // The main window widened for the picture, as a user would to see all five nodes online,
  // then back to its size.
  RECT place{};
  GetWindowRect(day.MainWindow(), &place);
  MoveWindow(day.MainWindow(), place.left, place.top, 1380, 760, TRUE);
  day.Pass(2);
  day.Screenshot("online-after-scan");
  MoveWindow(day.MainWindow(), place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
  day.Pass(2);
}

void StartRecording(WorkingDay& day) {
  ViewsApplication& app = day.App();
  LoggingView& listener = app.myLineListener;
  day.OpenViewCommand(listener);
  ASSERT_TRUE(day.PassUntil([&] { return listener.IsOpen() && listener.Toolbar(); }));
  GOW_Toolbar* toolbar = listener.Toolbar();
  day.Click(toolbar->myWindow, WorkingDay::ToolbarButtonPoint(toolbar, LoggingView::kButtonLogCyclic));
  ASSERT_TRUE(day.PassUntil([&] { return listener.Mode() == LoggingModeCyclic; })) << "the recording did not start";
}

// Waits for the online operation the progress view shows, checks how it ended and closes
// the view with its Close button.
void FinishOperation(WorkingDay& day) {
  ViewsApplication& app = day.App();
  TEM_ProgressView& progress = app.myStandardViews.myProgressView;
  ASSERT_TRUE(day.PassUntil([&] { return progress.IsOpen() && !progress.myRunning && !app.myStatus.myRunning.load(); }))
      << "the operation did not end";
  EXPECT_EQ(DYX_ToUtf8(progress.myShownText.Text()), Text("LOC_PROGRESS_FINISHED"));
  GOW_Button* close = progress.myStandardButtons[ViewButtonSlotClose];
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->myEnabled);
  day.Click(close->myWindow, Middle(close));
  ASSERT_TRUE(day.PassUntil([&] { return !progress.IsOpen(); }));
}

// The node's concise DCF as the export step wrote it.
Bytes ExportedDcf(WorkingDay& day, const CanOpenDevice& device) {
  std::u16string dcf, listing;
  for (const std::string& folder :
       {day.Path("export"), DYX_ToUtf8(day.App().myVeluntSettings.myExportPath.myText)}) {
    ExportDcfPaths(DYX_FromUtf8(folder.c_str()).c_str(), device, &dcf, &listing);
    Bytes bytes = ReadFileBytes(DYX_ToUtf8(dcf.c_str()));
    if (!bytes.empty()) return bytes;
  }
  ADD_FAILURE() << "no exported concise DCF of node " << device.myNodeId;
  return {};
}

// The download as the simulator received it: with the option "network" and the restore
// setting on, "load" to every node, one reset of all nodes through the NMT master, each
// node's concise DCF entry by entry in project order, then "save" to every node. The
// exported concise DCFs of nodes 2 and 3 are what those nodes received, byte for byte.
void CheckDownloadReceived(WorkingDay& day, const std::vector<ReceivedWrite>& writes) {
  ViewsApplication& app = day.App();
  ASSERT_EQ(app.myVeluntSettings.myDownloadOption, DownloadToNetwork) << "the options of the export step";
  ASSERT_TRUE(app.myVeluntSettings.myResetToDefaultPriorToConfigDownload);
  std::vector<uint32_t> nodes;
  for (const CanOpenDevice* device : app.myProject.myNodes) nodes.push_back(device->myNodeId);
  ASSERT_EQ(nodes, (std::vector<uint32_t>{1, 2, 3, 4, 5}));

  size_t at = 0;
  for (uint32_t node : nodes) {
    ASSERT_LT(at, writes.size());
    EXPECT_TRUE(IsLoad(writes[at]) && writes[at].myNode == node) << "load " << node << ": " << Describe(writes[at]);
    ++at;
  }
  ASSERT_LT(at, writes.size());
  EXPECT_TRUE(IsNetworkReset(writes[at])) << Describe(writes[at]);
  ++at;
  // Each node's entries, up to the first "save".
  std::map<uint32_t, std::vector<ReceivedWrite>> entries;
  uint32_t previous = 0;
  for (; at < writes.size() && !IsSave(writes[at]); ++at) {
    const ReceivedWrite& w = writes[at];
    EXPECT_GE(w.myNode, previous) << "nodes out of project order at " << Describe(w);
    EXPECT_NE(w.myIndex, 0x1F22) << "the option \"network\" writes no manager's DCF store";
    previous = w.myNode;
    entries[w.myNode].push_back(w);
  }
  for (uint32_t node : {2u, 3u}) {
    SCOPED_TRACE("node " + std::to_string(node));
    std::vector<ReceivedWrite> exported = EntriesOf(uint8_t(node), ExportedDcf(day, *app.myProject.GetNode(node)));
    EXPECT_FALSE(exported.empty());
    EXPECT_EQ(entries[node], exported);
  }
  // The manager carries its slave assignment and heartbeat consumer: never an empty DCF.
  EXPECT_FALSE(entries[1].empty());
  for (uint32_t node : nodes) {
    ASSERT_LT(at, writes.size());
    EXPECT_TRUE(IsSave(writes[at]) && writes[at].myNode == node) << "save " << node << ": " << Describe(writes[at]);
    ++at;
  }
  EXPECT_EQ(at, writes.size()) << "more writes after the last save";
}

void Download(WorkingDay& day, const Simulator& sim) {
  size_t before = ReceivedRequests(sim.myLog).size();
  day.Command(ShellCommandDownload);
  ASSERT_NO_FATAL_FAILURE(FinishOperation(day));
  std::vector<Bytes> requests = ReceivedRequests(sim.myLog);
  ASSERT_GT(requests.size(), before);
  requests.erase(requests.begin(), requests.begin() + long(before));
  ASSERT_NO_FATAL_FAILURE(CheckDownloadReceived(day, WritesOf(requests)));
}

// The object access view: node 2 opened in the tree, its heartbeat time read (the value the
// download wrote), then its outputs set by typing a value and pressing Write. The simulator
// holds what was typed.
void ReadAndWriteAnObject(WorkingDay& day, const Simulator& sim) {
  ViewsApplication& app = day.App();
  ObjectAccessView& view = app.myObjectAccess;
  ObjectAccessPanel& panel = view.myObjectAccess;
  day.OpenViewCommand(view);
  ASSERT_TRUE(day.PassUntil([&] { return view.IsOpen() && panel.Tree(); }));
  GOW_Tree* tree = panel.Tree();
  day.DoubleClick(tree->myWindow, VisibleTreeItemPoint(tree, 2));
  ASSERT_TRUE(day.PassUntil([&] { return tree->Root()->FindByValue(int(0x1017u << 16 | 2)) != nullptr; }))
      << "node 2 did not open";

  day.Click(tree->myWindow, VisibleTreeItemPoint(tree, int(0x1017u << 16 | 2)));
  ASSERT_TRUE(day.PassUntil([&] {
    return panel.myNodeId == 2 && panel.myIndex == 0x1017 && panel.ReadButton()->myVisible &&
           panel.ReadButton()->myEnabled;
  })) << "heartbeat time not selected";
  day.Click(panel.ReadButton()->myWindow, Middle(panel.ReadButton()));
  ASSERT_TRUE(day.PassUntil([&] { return panel.ValueText()[0] != 0; })) << "nothing read";
  EXPECT_EQ(DYX_ToUtf8(panel.ValueText()), "100") << "the heartbeat time the download wrote";

  day.DoubleClick(tree->myWindow, VisibleTreeItemPoint(tree, int(0x6200u << 16 | 2)));
  const int outputs = int(0x6200u << 16 | 1u << 8 | kObjectAccessSubObjectBit | 2);
  ASSERT_TRUE(day.PassUntil([&] { return tree->Root()->FindByValue(outputs) != nullptr; })) << "0x6200 did not open";
  day.Click(tree->myWindow, VisibleTreeItemPoint(tree, outputs));
  ASSERT_TRUE(day.PassUntil([&] {
    return panel.myIndex == 0x6200 && panel.mySubIndex == 1 && panel.WriteButton()->myEnabled;
  })) << "the outputs not selected";
  auto* edit = static_cast<GOW_Edit*>(panel.Form()->FindControl(panel.ValueText()));
  ASSERT_NE(edit, nullptr);
  day.Click(edit->myWindow, POINT{5, edit->myHeight / 2});
  day.Pass(2);
  day.Type(u"0xA5");
  day.Key(VK_RETURN);
  ASSERT_TRUE(day.PassUntil([&] { return panel.ValueCache().count(panel.CurrentKey()) > 0; })) << "the value was not taken";
  day.Click(panel.WriteButton()->myWindow, Middle(panel.WriteButton()));
  const ReceivedWrite kWritten = {2, 0x6200, 1, {0xA5}};
  ASSERT_TRUE(day.PassUntil([&] {
    std::vector<ReceivedWrite> writes = WritesOf(ReceivedRequests(sim.myLog));
    return !writes.empty() && writes.back() == kWritten;
  })) << "the simulator received no write of the outputs";
  uint8_t held = 0;
  ASSERT_TRUE(ModuleCalls(&app).ReadObjectValue(2, 0x6200, 1, 8, &held));
  EXPECT_EQ(held, 0xA5);
  EXPECT_TRUE(day.TakeMessageBoxes().empty());
  day.Screenshot("object-access", &view);
}

// One row of the Line Listener's list: CAN id column, data bytes and content.
struct FrameRow {
  int myLine = 0;
  std::string myCanId;
  std::string myHex;
  std::string myContent;
};

std::vector<FrameRow> FrameRows(GOW_VirtualTextList* list) {
  std::vector<FrameRow> rows;
  for (int r = 0; r < list->GetRowCount(); ++r)
    rows.push_back({std::stoi(DYX_ToUtf8(list->CellText(r, 0))), DYX_ToUtf8(list->CellText(r, 3)),
                    DYX_ToUtf8(list->CellText(r, 6)), DYX_ToUtf8(list->CellText(r, 8))});
  return rows;
}

// The first row from "from" on with the CAN id and data bytes; -1 when none.
int FindRow(const std::vector<FrameRow>& rows, size_t from, const std::string& canId, const std::string& hex) {
  for (size_t i = from; i < rows.size(); ++i)
    if (rows[i].myCanId == canId && rows[i].myHex == hex) return int(i);
  return -1;
}

// The frames of an expedited write to node n's object: the request and the confirmation
// that names it, as the Line Listener lists them.
struct SdoWriteFrames {
  uint32_t myNode;
  std::string myData;    // the request's eight bytes, as the hex column shows them
  std::string myObject;  // the object's name and place
  int myBytes;
};

std::string CanIdText(uint32_t id) {
  char text[24];
  std::snprintf(text, sizeof text, "%03X / %u", id, id);
  return text;
}

// Finds the request from row "from" on, then its confirmation; checks both contents and
// returns the row after the confirmation (-1 when missing).
int CheckSdoWrite(const std::vector<FrameRow>& rows, size_t from, const SdoWriteFrames& w) {
  SCOPED_TRACE("node " + std::to_string(w.myNode) + " " + w.myObject);
  int request = FindRow(rows, from, CanIdText(0x600 + w.myNode), w.myData);
  EXPECT_GE(request, 0) << "no request after line " << from;
  if (request < 0) return -1;
  const std::string node = std::to_string(w.myNode);
  EXPECT_EQ(rows[size_t(request)].myContent, "SDO request to node " + node + ": start download of " + w.myObject);
  std::string confirmation = "60" + w.myData.substr(2, 10) + "00 00 00 00 ";
  int response = FindRow(rows, size_t(request) + 1, CanIdText(0x580 + w.myNode), confirmation);
  EXPECT_GE(response, 0) << "no confirmation";
  if (response < 0) return -1;
  std::string bytes = std::to_string(w.myBytes);
  EXPECT_EQ(rows[size_t(response)].myContent.rfind("SDO response of node " + node + ": download started of " + w.myObject +
                                                       " (" + bytes + " of " + bytes + " bytes) (request in line " +
                                                       std::to_string(rows[size_t(request)].myLine) + ", ",
                                                   0),
            0u)
      << rows[size_t(response)].myContent;
  return response + 1;
}

const std::string kLoadData = "23 11 10 01 6C 6F 61 64 ";
const std::string kSaveData = "23 10 10 01 73 61 76 65 ";
const std::string kRestoreObject = "Restore all default parameters [1011,01]";
const std::string kStoreObject = "Save all parameters [1010,01]";

// Stop fetches the recording; the rows tell the download as a CANopen engineer reads it:
// "load" confirmed by every slave, the NMT master's reset of all nodes and their boot-up,
// the entries of the concise DCFs, "save" confirmed by every slave. The manager module's
// own node (1) is written inside the module and never shows on the bus.
void FetchAndReadTheRecording(WorkingDay& day) {
  ViewsApplication& app = day.App();
  LoggingView& listener = app.myLineListener;
  GOW_Toolbar* toolbar = listener.Toolbar();
  ASSERT_NE(toolbar, nullptr);
  day.Click(toolbar->myWindow, WorkingDay::ToolbarButtonPoint(toolbar, LoggingView::kButtonStop));
  ASSERT_TRUE(day.PassUntil([&] { return listener.Mode() == LoggingModeNone && listener.List()->GetRowCount() > 0; }))
      << "nothing fetched";
  std::vector<FrameRow> rows = FrameRows(listener.List());
  const uint32_t kSlaves[] = {2, 3, 4, 5};

  int at = 0;
  for (uint32_t node : kSlaves)
    if (at >= 0) at = CheckSdoWrite(rows, size_t(at), {node, kLoadData, kRestoreObject, 4});
  ASSERT_GE(at, 0);
  // Reset node (0x81) for all nodes (0); each slave boots within the boot wait.
  int reset = FindRow(rows, size_t(at), "000 / 0", "81 00 ");
  ASSERT_GE(reset, 0) << "no NMT reset after the loads";
  EXPECT_EQ(rows[size_t(reset)].myContent, "NMT master commands");
  int firstEntry = FindRow(rows, size_t(reset), "602 / 1538", "2B 17 10 00 64 00 00 00 ");
  ASSERT_GT(firstEntry, reset) << "no heartbeat time written to node 2";
  for (uint32_t node : kSlaves) {
    int bootUp = FindRow(rows, size_t(reset), CanIdText(0x700 + node), "00 ");
    EXPECT_TRUE(bootUp > reset && bootUp < firstEntry) << "no boot-up of node " << node << " before the entries";
    if (bootUp < 0) continue;
    EXPECT_EQ(rows[size_t(bootUp)].myContent, "Heartbeat and node guarding of node " + std::to_string(node) + ": boot-up");
  }
  // Entries of the parameter step: node 2's heartbeat time, node 3's TPDO transmission type.
  at = CheckSdoWrite(rows, size_t(reset), {2, "2B 17 10 00 64 00 00 00 ", "Producer heartbeat time [1017,00]", 2});
  ASSERT_GE(at, 0);
  at = CheckSdoWrite(rows, size_t(at), {3, "2F 00 18 02 FE 00 00 00 ", "Transmission type [1800,02]", 1});
  ASSERT_GE(at, 0);
  for (uint32_t node : kSlaves)
    if (at >= 0) at = CheckSdoWrite(rows, size_t(at), {node, kSaveData, kStoreObject, 4});
  ASSERT_GE(at, 0);
  // The written outputs follow, by hand.
  EXPECT_GE(CheckSdoWrite(rows, size_t(at), {2, "2F 00 62 01 A5 00 00 00 ", "Write output 1h to 8h [6200,01]", 1}), 0);
  // Every transfer of the recording decodes without a fault.
  for (const char* fault : {"LOC_LINELISTENER_SDO_REQ_RESP_MISMATCH", "LOC_LINELISTENER_SDO_BAD_STATE",
                            "LOC_LINELISTENER_SDO_NO_REQUEST_IN_PROGRESS", "LOC_LINELISTENER_SDO_RESP_FOR_WRONG_OBJECT",
                            "LOC_LINELISTENER_SDO_ILLEGAL_SIZE"})
    for (const FrameRow& row : rows)
      EXPECT_EQ(row.myContent.find(Text(fault)), std::string::npos) << row.myLine << ": " << row.myContent;
  // Widened as a user does to read the content column.
  if (HWND frame = day.FrameOf(listener)) {
    RECT place{};
    GetWindowRect(frame, &place);
    MoveWindow(frame, place.left, place.top, 1380, 640, TRUE);
    day.Pass(2);
  }
  day.Screenshot("line-listener", &listener);
}

// Upload: the question about the unsaved scan is answered No; the values the project gets
// back from the network are those it downloaded, and the outputs written by hand (0x6200
// sub 1 of node 2, rww: read-write like every other value the upload reads).
void Upload(WorkingDay& day, const Simulator& sim, const std::map<uint32_t, Values>& downloaded) {
  ViewsApplication& app = day.App();
  size_t before = ReceivedRequests(sim.myLog).size();
  day.AnswerMessageBox(IDNO);
  day.Command(ShellCommandUpload);
  ASSERT_NO_FATAL_FAILURE(FinishOperation(day));
  std::vector<Bytes> requests = ReceivedRequests(sim.myLog);
  requests.erase(requests.begin(), requests.begin() + long(std::min(before, requests.size())));
  EXPECT_EQ(NodesWithParametersRead(requests), (std::set<uint32_t>{1, 2, 3, 4, 5})) << "every node found online is read";
  ASSERT_TRUE(day.PassUntil([&] { return !app.myRefreshPending.load(); }));
  std::vector<std::string> boxes = day.TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(Text("RIV_LOC_CONFIG_NEEDS_SAVE") + "|" + Text("RIV_LOC_WARNING") + "|", 0), 0u) << boxes[0];
  std::map<uint32_t, Values> uploaded = ProjectValues(app.myProject);
  std::map<uint32_t, Values> expected = downloaded;
  expected[2][0x6200u | 1u << 16] = Bytes{0xA5};
  for (const auto& [node, values] : expected) {
    SCOPED_TRACE("node " + std::to_string(node));
    EXPECT_EQ(uploaded[node], values);
  }
}

void Disconnect(WorkingDay& day) {
  ViewsApplication& app = day.App();
  for (RIV_View* view : {static_cast<RIV_View*>(&app.myObjectAccess), static_cast<RIV_View*>(&app.myLineListener)}) {
    HWND frame = day.FrameOf(*view);
    if (frame) PostMessage(frame, WM_CLOSE, 0, 0);
  }
  ASSERT_TRUE(day.PassUntil([&] { return !app.myObjectAccess.IsOpen() && !app.myLineListener.IsOpen(); }));
  day.Command(ShellCommandDisconnect);
  ASSERT_TRUE(day.PassUntil([&] { return !app.IsOnline(); }));
  EXPECT_TRUE(app.HasUnsavedChanges()) << "the scan's node 5 is not saved";
}

}  // namespace

void StepOnline(WorkingDay& day) {
  Simulator sim;
  ASSERT_NO_FATAL_FAILURE(PrepareSimulator(day, &sim));
  ASSERT_NO_FATAL_FAILURE(ConnectAndScan(day));
  ASSERT_NO_FATAL_FAILURE(StartRecording(day));
  std::map<uint32_t, Values> downloaded = ProjectValues(day.App().myProject);
  ASSERT_NO_FATAL_FAILURE(Download(day, sim));
  ASSERT_NO_FATAL_FAILURE(ReadAndWriteAnObject(day, sim));
  ASSERT_NO_FATAL_FAILURE(FetchAndReadTheRecording(day));
  ASSERT_NO_FATAL_FAILURE(Upload(day, sim, downloaded));
  ASSERT_NO_FATAL_FAILURE(Disconnect(day));
  sim.myDebugFlags(0, nullptr);
}
