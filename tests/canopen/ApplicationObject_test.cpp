// The application object offline: its log, errors shown, the problem check, the project
// refresh with its undo snapshot, the Tools menu's network commands, the connection state
// and the tick's refresh, and the EDS repository it owns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <memory>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "app/RIV_FileHeader.h"
#include "app/RIV_UserCommand.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "platform/PLT_Dialogs.h"
#include "tests/canopen/OnlineTestSupport.h"

namespace {

class ApplicationObjectTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    EnsureEnglishTable();
    ASSERT_TRUE(myApp.RegisterTypes());
    ASSERT_TRUE(myApp.LoadErrorTables());
  }
  void TearDown() override {
    myApp.myProject.Clear(false);
    AppTest::TearDown();
  }

  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (const std::u16string& line : myApp.myFakeViews.Log()) lines.push_back(Utf8(line));
    return lines;
  }
  // The simulator's digital I/O description, owned by the project.
  EdsFile* DigitalIo() {
    std::string path = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/DigitalIO.eds";
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    EXPECT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    if (!eds) return nullptr;
    EXPECT_TRUE(myApp.myProject.AdoptOutsideEds(eds));
    return eds;
  }

  OnlineApplication myApp;
};

TEST_F(ApplicationObjectTest, TheLogTakesLinesUpTo511Characters) {
  std::u16string fits(511, u'x');
  std::u16string tooLong(512, u'y');
  myApp.Log(u"%ls", fits.c_str());
  myApp.Log(u"%ls", tooLong.c_str());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  myApp.Log(nullptr);
  myApp.Log(u"%ls", u"100% %d");  // an outside text is never a format
  EXPECT_EQ(Log(), (std::vector<std::string>{std::string(511, 'x'), "100% %d"}));
}

// The log has what the box shows: the detail, and a file's name with the system's reason.
TEST_F(ApplicationObjectTest, AnErrorIsLoggedAsItIsShown) {
  myApp.ShowError(711, u"06020000", nullptr, 0);
  std::string text = Utf8(DYX_GetText("LOC_ERROR_COP_OBJECT_DOESNT_EXIST")) + " (06020000)";
  EXPECT_EQ(Log(), std::vector<std::string>{"Error: " + text});
  std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Utf8(boxes[0].text), text);

  // Code 0 is the last error with its detail; a user abort shows nothing.
  struct Case {
    const char* what;
    uint32_t code;
    std::string detail;
    int systemError;
    std::string shown;
  };
  const Case cases[] = {
      {"an SDO abort", 709, "06010001", 0, Utf8(DYX_GetText("LOC_ERROR_COP_CANT_READ_WO_OBJECT")) + " (06010001)"},
      {"a failed save", RIV_LOC_ERR_FAILED_TO_WRITE_FILE, "/ro/net.kvt", EACCES,
       "Failed to write the file. (/ro/net.kvt: Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(c.code, DYX_FromUtf8(c.detail.c_str()).c_str(), c.systemError);
    myApp.ShowError(0, nullptr, nullptr, 0);
    boxes = PLT_TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8(boxes[0].text), c.shown);
    EXPECT_EQ(Log().back(), "Error: " + c.shown);
  }
  // A text longer than a log line is cut, not dropped.
  const std::u16string longPath = u"/ro/" + std::u16string(600, u'p') + u".kvt";
  myApp.ShowError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE, longPath.c_str(), nullptr, 0);
  ASSERT_EQ(PLT_TakeMessageBoxRecords().size(), 1u);
  EXPECT_EQ(Log().back().rfind("Error: Failed to write the file. (/ro/ppp", 0), 0u);
  EXPECT_EQ(Log().back().size(), 511u);
  DYX_SetLastError(RIV_LOC_ERR_USER_ABORT);
  myApp.ShowError(0, nullptr, nullptr, 0);
  DYX_SetLastError(0);
  myApp.ShowError(0, nullptr, nullptr, 0);
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  EXPECT_EQ(Log().size(), 4u);
}

TEST_F(ApplicationObjectTest, TheProblemListIsKeptUntilTheProjectChanges) {
  EXPECT_TRUE(myApp.CheckConfigProblems(false));
  EXPECT_TRUE(myApp.myProblemListValid.load());
  ASSERT_TRUE(myApp.OnConfigChanged(true));
  EXPECT_FALSE(myApp.myProblemListValid.load());
  EXPECT_EQ(myApp.myFakeViews.TakeCalls(), (std::vector<std::string>{"RefreshCurrentTab:1", "RefillObjectAccessTree"}));
}

TEST_F(ApplicationObjectTest, RefreshingAnEmptyProjectOnlyRefreshesTheTabAndTheCatalog) {
  myApp.RefreshProject(false);
  EXPECT_EQ(myApp.myFakeViews.TakeCalls(), (std::vector<std::string>{"RefreshCurrentTab:1", "RefreshCatalog"}));
  EXPECT_EQ(myApp.myUndo.myCount, 0u);
}

TEST_F(ApplicationObjectTest, ADeviceThatGetsADescriptionMakesOneUndoSnapshot) {
  EdsFile* eds = DigitalIo();
  ASSERT_NE(eds, nullptr);
  ASSERT_NE(myApp.myProject.AddNode(nullptr, eds, 2, nullptr), nullptr);
  CanOpenDevice* empty = myApp.myProject.AddNode(nullptr, nullptr, 3, nullptr);
  ASSERT_NE(empty, nullptr);
  empty->myIdentityData = eds->myIdentity;
  ASSERT_TRUE(myApp.myProject.RebuildProjectEdsFiles());

  myApp.RefreshProject(true);  // matching skipped: nothing assigned
  EXPECT_EQ(empty->myEds, nullptr);
  EXPECT_EQ(myApp.myUndo.myCount, 0u);
  myApp.myFakeViews.TakeCalls();

  myApp.RefreshProject(false);
  EXPECT_EQ(empty->myEds, eds);
  EXPECT_EQ(myApp.myUndo.myCount, 1u);
  EXPECT_EQ(myApp.myFakeViews.TakeCalls(),
            (std::vector<std::string>{"RefreshCurrentTab:1", "RefillObjectAccessTree", "RefreshCatalog"}));
}

TEST_F(ApplicationObjectTest, TheTickRunsTheChangePathOnceForARefreshAWorkerAskedFor) {
  myApp.myRefreshPending = true;
  myApp.Tick();
  EXPECT_FALSE(myApp.myRefreshPending.load());
  EXPECT_EQ(myApp.myUndo.myCount, 1u);
  myApp.Tick();
  EXPECT_EQ(myApp.myUndo.myCount, 1u);
}

TEST_F(ApplicationObjectTest, SetUpAddsTheNetworkCommandsOfTheToolsMenu) {
  ASSERT_TRUE(myApp.SetupAfterCreate()) << std::hex << DYX_GetLastError();
  EXPECT_NE(gEdsRepository, nullptr);
  struct Expected {
    int32_t myId;
    const char* myKey;
    int32_t myBitmap;
    int32_t myOrder;
  };
  const Expected kCommands[] = {
      {UserCommandNmtOperational, "LOC_NMT_SET_NETWORK_OPERATIONAL", 150, 1},
      {UserCommandNmtPreOperational, "LOC_NMT_SET_NETWORK_PRE_OPERATIONAL", 151, 1},
      {UserCommandNmtResetNetwork, "LOC_NMT_RESET_NETWORK", 152, 1},
      {UserCommandNetworkScan, "LOC_NETWORK_SCAN", 153, 2},
  };
  ASSERT_EQ(myApp.myUserCommands.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const RIV_UserCommand* command = myApp.myUserCommands[i];
    SCOPED_TRACE(kCommands[i].myKey);
    EXPECT_EQ(command->myId, kCommands[i].myId);
    EXPECT_EQ(Utf8(command->myMenuText.Text()), Utf8(DYX_GetText(kCommands[i].myKey)));
    EXPECT_EQ(Utf8(command->myTooltipText.Text()), Utf8(DYX_GetText(kCommands[i].myKey)));
    EXPECT_EQ(command->myBitmap, kCommands[i].myBitmap);
    EXPECT_EQ(command->myOrder, kCommands[i].myOrder);
    EXPECT_EQ(command->myStateMask, 1);
    EXPECT_NE(command->myCallback, nullptr);
  }
  // The network reset needs a connection.
  EXPECT_FALSE(myApp.myUserCommands[2]->myCallback(&myApp));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_CONNECTED);
}

// Once the start's repository copies are all in, the info log says which stored
// descriptions were not read and why, once.
TEST_F(ApplicationObjectTest, TheInfoLogSaysOnceWhichRepositoryCopiesWereNotRead) {
  EdsRepository::Destroy();
  std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Tarvo/ZEK CANopen/Repository";
  std::string damaged = folder + "/damaged_00000000.qeds";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  {
    DYX_BinaryStream stream;
    ASSERT_TRUE(stream.Open(DYX_FromUtf8(damaged.c_str()).c_str(), DYX_STREAM_WRITE));
    ASSERT_TRUE(stream.Write(8, "QED\x0d bad"));
    ASSERT_TRUE(stream.Close());
  }
  ASSERT_TRUE(myApp.SetupAfterCreate()) << std::hex << DYX_GetLastError();
  for (int tick = 0; tick < 1000 && gEdsRepository->IsLoading(); ++tick) myApp.Tick();
  myApp.Tick();
  myApp.Tick();
  std::vector<std::string> said;
  for (const std::string& line : Log())
    if (line.find("damaged_00000000.qeds") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(Log());
  ASSERT_EQ(gEdsRepository->mySkippedCopies.Count(), 1);
  std::string reason = Utf8(myApp.GetErrorText(gEdsRepository->mySkippedCopies[0]->myError, nullptr));
  EXPECT_NE(said[0].find(reason), std::string::npos) << said[0];
  EdsRepository::Destroy();
  std::remove(damaged.c_str());
}

// The repository hands a description it lets go of to the project, so that the nodes that
// use it (and the undo history) keep it; it is then one of the project's own.
TEST_F(ApplicationObjectTest, ADescriptionRemovedFromTheRepositoryStaysWithTheNodesThatUseIt) {
  ASSERT_TRUE(myApp.SetupAfterCreate()) << std::hex << DYX_GetLastError();
  std::string path = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/DigitalIO.eds";
  ASSERT_TRUE(gEdsRepository->ImportEds(DYX_FromUtf8(path.c_str()).c_str()) ||
              DYX_GetLastError() == EDS_ERR_ALREADY_IN_REPOSITORY);
  EdsFile* eds = nullptr;
  for (EdsFile* stored : gEdsRepository->myEdsFiles)
    if (Utf8(stored->myProductName.Str()).find("Digital") != std::string::npos) eds = stored;
  ASSERT_NE(eds, nullptr);
  CanOpenDevice* device = myApp.myProject.AddNode(nullptr, eds, 2, nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(gEdsRepository->RemoveEds(eds));
  EXPECT_EQ(device->myEds, eds);
  EXPECT_TRUE(myApp.myProject.IsEdsOutsideRepository(eds));
}

// What a project file read drops or cannot resolve reaches the info log: here two nodes
// whose stored description position names no description of the file.
TEST_F(ApplicationObjectTest, AProjectReadReportsNodesWhoseDescriptionTheFileLacks) {
  EdsFile* eds = DigitalIo();
  ASSERT_NE(eds, nullptr);
  for (uint32_t id : {2u, 3u}) ASSERT_NE(myApp.myProject.AddNode(nullptr, eds, id, nullptr), nullptr);
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream out;
  ASSERT_TRUE(out.OpenMemory(DYX_STREAM_WRITE, &size, &data));
  ASSERT_TRUE(myApp.WriteProject(&out));
  ASSERT_TRUE(out.Close());
  std::vector<uint8_t> file(data, data + size);
  DYX_Free(data);
  // Each reference (position 0 here) follows the node's 128 concise DCF flags, all set.
  std::vector<uint8_t> prefix = {0x80, 0, 0, 0};
  prefix.insert(prefix.end(), 128, 1);
  prefix.insert(prefix.end(), {4, 0, 0, 0, 0, 0, 0, 0});
  int patched = 0;
  for (auto at = file.begin(); (at = std::search(at, file.end(), prefix.begin(), prefix.end())) != file.end(); ++at) {
    *(at + std::ptrdiff_t(prefix.size()) - 4) = 9;
    ++patched;
  }
  ASSERT_EQ(patched, 2);
  DYX_WriteLe32(file.data() + 4, RIV_Adler32(file.data() + 8, uint32_t(file.size() - 8)));

  uint32_t readSize = uint32_t(file.size());
  uint8_t* readData = file.data();
  DYX_BinaryStream in;
  ASSERT_TRUE(in.OpenMemory(DYX_STREAM_READ, &readSize, &readData));
  ASSERT_TRUE(myApp.ReadProject(&in)) << std::hex << DYX_GetLastError();
  ASSERT_EQ(myApp.myProject.myNodes.Count(), 2);
  EXPECT_EQ(myApp.myProject.myNodes[0]->myEds, nullptr);
  const char16_t* args[3] = {u"2", u"2", myApp.myProject.myNodes[0]->myName.Text()};
  char16_t line[512];
  ASSERT_NE(DYX_GlobalLocalization->FormatText("LOC_ERROR_PROJECT_DESCRIPTION_MISSING", args, 3, line, 512), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{Utf8(line)});
}

TEST(ApplicationRepository, TheLastApplicationToGoDeletesTheRepository) {
  EnsureEnglishTable();
  {
    OnlineApplication first;
    ASSERT_TRUE(first.SetupAfterCreate()) << std::hex << DYX_GetLastError();
    EdsRepository* repository = gEdsRepository;
    {
      OnlineApplication second;
      ASSERT_TRUE(second.SetupAfterCreate());
      EXPECT_EQ(gEdsRepository, repository);  // one repository for both
    }
    EXPECT_EQ(gEdsRepository, repository);
  }
  EXPECT_EQ(gEdsRepository, nullptr);
}

TEST_F(ApplicationObjectTest, AConnectionChangeResetsTheDevicesOnlineStates) {
  CanOpenDevice* device = myApp.myProject.AddNode(nullptr, nullptr, 4, nullptr);
  ASSERT_NE(device, nullptr);
  device->myOnlineState = DEVICE_ONLINE_FOUND;
  // The application is told after the connection is there, and after it has gone, as the
  // host does; its online state is the connection's.
  myApp.ReplaceConnectionForTest(std::make_shared<ModuleConnection>(nullptr, TEM_ConnectionApi(), 1));
  myApp.OnConnectionStateChanged(true);
  EXPECT_TRUE(myApp.IsOnline());
  EXPECT_EQ(device->myOnlineState, uint32_t(DEVICE_ONLINE_UNKNOWN));
  EXPECT_TRUE(myApp.myNetworkStatus.IsRunning());  // the status thread started

  // Going offline during a scan releases its busy cursor once and leaves no thread running.
  device->myOnlineState = DEVICE_ONLINE_MISSING;
  myApp.myNetworkScan.myRunning = true;
  myApp.BeginBusy();
  myApp.ReplaceConnectionForTest(nullptr);
  myApp.OnConnectionStateChanged(false);
  EXPECT_FALSE(myApp.IsOnline());
  EXPECT_FALSE(myApp.IsScanRunning());
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_FALSE(myApp.myNetworkStatus.IsRunning());
  EXPECT_EQ(device->myOnlineState, uint32_t(DEVICE_ONLINE_UNKNOWN));
  EXPECT_EQ(myApp.myFakeViews.TakeCalls(), (std::vector<std::string>{"OnOnlineStateChanged", "OnOnlineStateChanged"}));
}

}  // namespace
