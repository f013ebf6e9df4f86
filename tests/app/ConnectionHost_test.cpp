// The connection plug-in host against the test plug-ins: listing, selection and switching,
// the settings block, "/COMLOG", connecting, sending and receiving with the host's checks,
// the plug-in's page in the set-up view, and the Select connection view's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "app/RIV_View.h"
#include "platform/PLT_Window.h"
#include "tests/app/ConnectionHostFixture.h"
#include "tests/core/NamedPipe.h"

namespace {

using Calls = std::vector<std::string>;

constexpr uint32_t kPluginError = 0x20000001u;  // what the test plug-in reports

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

std::string Narrow(const char16_t* text) { return DYX_ToUtf8(text); }

// ---- Listing ----

TEST_F(ConnectionHostTest, ListsLibrariesInNameOrderWithoutRegardToCasePassingOverTheUnusable) {
  Install("tp_full", "b.so");
  Install("tp_full", "A.so");
  Install("tp_noinfo", "aa.so");     // no TEM_GetConnectionInfo
  Install("tp_noupdate", "C.so");    // listed: entry points are checked when it is loaded
  Install("tp_full", "d.txt");       // not a library name
  std::ofstream(myProgram + "/Connections/broken.so") << "not a library";
  std::filesystem::create_directory(myProgram + "/Connections/folder.so");

  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_EQ(myApp.myConnections.Count(), 3);
  const char* ids[] = {"A", "b", "C"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(myApp.myConnections[i]->myId), ids[i]);
    EXPECT_EQ(Narrow(myApp.myConnections[i]->myName), std::string("Plug-in ") + ids[i]);
    EXPECT_EQ(std::string(myApp.myConnections[i]->myPath), std::string("Connections/") + ids[i] + ".so");
  }
  // Listing again replaces the list.
  ASSERT_TRUE(myApp.EnumerateConnections());
  EXPECT_EQ(myApp.myConnections.Count(), 3);
}

// A named pipe named like a library is passed over at once: the loader would wait on it for
// a writer, and the program would hang at start.
TEST_F(ConnectionHostTest, ANamedPipeNamedLikeALibraryIsPassedOverWithoutWaiting) {
  Install("tp_full", "b.so");
  std::string pipe = myProgram + "/Connections/a.so";
  ASSERT_TRUE(namedpipe::Make(pipe));
  bool listed = false;
  EXPECT_FALSE(namedpipe::WaitedOnPipe(pipe, [&] { listed = myApp.EnumerateConnections(); })) << "waited for a writer";
  ASSERT_TRUE(listed);
  ASSERT_EQ(myApp.myConnections.Count(), 1);
  EXPECT_EQ(std::string(myApp.myConnections[0]->myId), "b");
}

TEST_F(ConnectionHostTest, AMissingFolderFailsTheListingAndAnEmptyOneIsNoPlugin) {
  ASSERT_TRUE(myApp.EnumerateConnections());
  EXPECT_EQ(myApp.myConnections.Count(), 0);
  EXPECT_FALSE(myApp.SelectConnection("A"));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CONNECTION_NOT_VALID);

  std::filesystem::remove(myProgram + "/Connections");
  EXPECT_FALSE(myApp.EnumerateConnections());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY);
}

TEST_F(ConnectionHostTest, ANameAndIdThatFillTheirBuffersAreCutToThem) {
  Install("tp_unterminated", "u.so");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_EQ(myApp.myConnections.Count(), 1);
  EXPECT_EQ(std::u16string(myApp.myConnections[0]->myName), std::u16string(63, u'N'));
  EXPECT_EQ(std::string(myApp.myConnections[0]->myId), std::string(63, 'I'));
  // The cut id is the plug-in's id from then on.
  EXPECT_TRUE(myApp.SelectConnection(std::string(63, 'I').c_str()));
  EXPECT_EQ(myApp.SelectedId(), std::string(63, 'I'));
}

// ---- Selection ----

TEST_F(ConnectionHostTest, LoadingInitialisesThenGivesTheSavedBlockAndTheLanguage) {
  TestPluginState* a = InstallHeld("A");
  myApp.myTestSettings.myLanguageId = 1031;
  myApp.SaveBlock("A", {1, 2, 3});
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  EXPECT_TRUE(myApp.HasConnectionPlugin());
  EXPECT_EQ(a->TakeCalls(), (Calls{"Init", "SetData:3", "Language:1031"}));
  EXPECT_EQ(a->mySetData, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(myApp.SelectedId(), "A");

  // A language change reaches the plug-in; the periodic call serves a connection: nothing is
  // posted to the plug-in while offline.
  myApp.UpdateConnection();
  myApp.SelectPluginLanguage(1036);
  EXPECT_EQ(a->TakeCalls(), (Calls{"Language:1036"}));
  ASSERT_TRUE(myApp.Connect());
  myApp.UpdateConnection();
  myApp.Disconnect();
  myApp.UpdateConnection();
  EXPECT_EQ(a->TakeCalls(), (Calls{"Open:0", "Update", "Close:81"}));
}

TEST_F(ConnectionHostTest, APluginItCannotUseIsRefusedAndLeavesNonLoaded) {
  struct Case {
    const char* what;
    const char* variant;
    bool initResult;
    bool removeFile;
    const char* id;
    uint32_t code;
  };
  const Case kCases[] = {
      {"a required entry point missing", "tp_noupdate", true, false, "P", RIV_LOC_ERR_CONNECTION_NOT_VALID},
      {"its initialisation refused", "tp_full", false, false, "P", RIV_LOC_ERR_CONNECTION_NOT_VALID},
      {"an id nobody lists", "tp_full", true, false, "Q", RIV_LOC_ERR_CONNECTION_NOT_VALID},
      {"the library gone since the listing", "tp_full", true, true, "P", RIV_LOC_ERR_FAILED_TO_OPEN_FILE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(myProgram + "/Connections");
    std::filesystem::create_directory(myProgram + "/Connections");
    LetGoOfHeld();
    TestPluginState* p = InstallHeld("P", c.variant);
    ASSERT_NE(p, nullptr);
    p->myInitResult = c.initResult;
    myApp.myTestSettings.mySelectedConnectionId.Assign("P");
    ASSERT_TRUE(myApp.EnumerateConnections());
    if (c.removeFile) {
      LetGoOfHeld();
      std::filesystem::remove(myProgram + "/Connections/P.so");
    }
    DYX_SetLastError(0);
    EXPECT_FALSE(myApp.SelectConnection(c.id));
    EXPECT_EQ(DYX_GetLastError(), c.code);
    EXPECT_FALSE(myApp.HasConnectionPlugin());
    EXPECT_FALSE(myApp.Connect());
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CONNECTION_NOT_VALID);
  }
}

// A plug-in whose listing or initialisation never returns is passed over once the host has
// waited its while, as a broken one is: the next one loads, and on its own it is refused
// with the reason. It stays refused for the run and is never called a second time. (The
// listing runs in a process of its own: the file name makes the plug-in hang there.)
TEST_F(ConnectionHostTest, APluginWhoseStartCallNeverReturnsIsPassedOver) {
  struct Case {
    const char* what;
    bool TestPluginState::*hangs;  // null: its file name makes it hang
    std::string id;
    std::string next;
    bool listed;
  };
  const Case kCases[] = {
      {"initialisation", &TestPluginState::myInitHangs, "hang_init", "hang_init_z", true},
      {"listing", nullptr, "hang_GetConnectionInfo", "listed_next", false},
  };
  myApp.myPluginCallTimeoutMs = 1000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(myProgram + "/Connections");
    std::filesystem::create_directory(myProgram + "/Connections");
    TestPluginState* hung = InstallHeld(c.id);
    ASSERT_NE(InstallHeld(c.next), nullptr);  // listed after it
    ASSERT_NE(hung, nullptr);
    if (c.hangs) {
      std::lock_guard<std::mutex> lock(hung->myLock);
      hung->*c.hangs = true;
    }
    ASSERT_TRUE(myApp.EnumerateConnections());
    EXPECT_EQ(myApp.myConnections.Count(), c.listed ? 2 : 1);
    if (c.listed) {
      myApp.myTestSettings.mySelectedConnectionId.Assign(c.id.c_str());
      DYX_SetLastError(0);
      EXPECT_FALSE(myApp.SelectConnection(c.id.c_str()));
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CONNECTION_NOT_VALID);
      EXPECT_EQ(DYX_ToUtf8(DYX_GetLastErrorText().Text()),
                "Connections/" + c.id + ".so: TEM_InitConnection did not return within 1000 ms");
    }
    myApp.myTestSettings.mySelectedConnectionId.Assign(c.id.c_str());
    EXPECT_TRUE(myApp.SelectSavedConnection()) << std::hex << DYX_GetLastError();
    // The next one serves the run; the choice saved stays the user's.
    EXPECT_EQ(myApp.LoadedConnectionId(), c.next);
    EXPECT_EQ(myApp.SelectedId(), c.id);
    // Listed again, it is passed over without a call: one of its calls may still run.
    ASSERT_TRUE(myApp.EnumerateConnections());
    EXPECT_EQ(myApp.myConnections.Count(), 1);
    EXPECT_EQ(hung->TakeCalls(), c.listed ? Calls{"Init"} : Calls{});
    hung->ReleaseHang();
  }
}

TEST_F(ConnectionHostTest, EitherSendEntryPointAndNoOptionalOnesAreEnough) {
  InstallHeld("S", "tp_sendaddr");
  TestPluginState* o = InstallHeld("T", "tp_nooptional");
  ASSERT_TRUE(ListSelectConnect("S"));
  // The older send entry point is never called.
  uint8_t request = 1;
  EXPECT_FALSE(SendData(&myApp, &request, 1));
  EXPECT_EQ(DYX_GetLastError(), TEM_ErrNoSendEntryPoint);

  myApp.Disconnect();
  ASSERT_TRUE(myApp.SelectConnection("T"));
  myApp.SelectPluginLanguage(1031);  // not exported: nothing happens
  ASSERT_TRUE(myApp.Connect());
  EXPECT_TRUE(SendData(&myApp, &request, 1));
  // Without TEM_GetConnectionError a refusal still fails with the host's own code.
  o->myDeliveries = {TestPluginState::kFail};
  uint8_t reply[8];
  uint32_t count = sizeof reply;
  EXPECT_FALSE(ReceiveData(&myApp, reply, &count));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_COMM_FAILED_RECV);
}

TEST_F(ConnectionHostTest, AMissingSavedIdFallsBackToTheFirstPluginListed) {
  InstallHeld("B");
  InstallHeld("C");
  ASSERT_TRUE(myApp.EnumerateConnections());

  myApp.myTestSettings.mySelectedConnectionId.Assign("GONE");
  EXPECT_TRUE(myApp.SelectSavedConnection());
  EXPECT_EQ(myApp.LoadedConnectionId(), "B");
  EXPECT_EQ(myApp.SelectedId(), "GONE");

  // With no id saved yet, any request selects the first.
  HostApplication fresh;
  ASSERT_TRUE(fresh.EnumerateConnections());
  EXPECT_TRUE(fresh.SelectConnection("C"));
  EXPECT_EQ(fresh.SelectedId(), "B");
}

// The saved plug-in does not serve this run (it refuses to start, lacks an entry point, or is
// no longer there) and another is loaded in its place: the info log says why, once, at the
// first tick; when the saved one starts, the log says nothing.
TEST_F(ConnectionHostTest, ASavedPluginReplacedForTheRunIsSaidInTheInfoLog) {
  struct Case {
    const char* myWhat;
    const char* mySaved;
    const char* myVariant;  // installed as the saved plug-in (null: not there)
    bool myInitResult;
    const char16_t* myDetail;  // what the info log's line names (null: no line)
  };
  const Case kCases[] = {
      {"starts", "S1", "tp_full", true, nullptr},
      {"refuses to start", "S2", "tp_full", false, u"Connections/S2.so"},
      {"lacks an entry point", "S3", "tp_noupdate", true, u"Connections/S3.so"},
      {"is no longer there", "GONE", nullptr, true, u"GONE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    std::filesystem::remove_all(myProgram + "/Connections");
    std::filesystem::create_directory(myProgram + "/Connections");
    HostApplication app;
    if (c.myVariant) {
      TestPluginState* saved = InstallHeld(c.mySaved, c.myVariant);
      ASSERT_NE(saved, nullptr);
      saved->myInitResult = c.myInitResult;
    }
    Install("tp_full", "B.so");
    ASSERT_TRUE(app.EnumerateConnections());
    app.myTestSettings.mySelectedConnectionId.Assign(c.mySaved);
    EXPECT_TRUE(app.SelectSavedConnection()) << std::hex << DYX_GetLastError();
    EXPECT_EQ(app.LoadedConnectionId(), c.myDetail ? "B" : c.mySaved);
    EXPECT_EQ(app.SelectedId(), c.mySaved);  // the user's choice stays
    app.UpdateConnection();
    app.UpdateConnection();
    std::vector<std::string> said;
    if (c.myDetail)
      said.push_back(DYX_ToUtf8((std::u16string(DYX_GetText("LOC_ERROR")) + u": " +
                                 app.GetErrorText(RIV_LOC_ERR_CONNECTION_NOT_VALID, c.myDetail))
                                    .c_str()));
    EXPECT_EQ(app.myLog, said);
  }
}

TEST_F(ConnectionHostTest, ReselectingTheLoadedPluginOnlyTakesItsBlockAndSwitchingUnloadsIt) {
  TestPluginState* a = InstallHeld("A");
  TestPluginState* b = InstallHeld("B");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  a->TakeCalls();
  a->myBlock = {9, 8, 7};

  ASSERT_TRUE(myApp.SelectConnection("A"));
  EXPECT_EQ(a->TakeCalls(), (Calls{"GetData"}));
  ASSERT_NE(myApp.SavedBlock("A"), nullptr);
  EXPECT_EQ(myApp.SavedBlock("A")->mySize, 3u);

  // A connection left open is closed before the switch.
  ASSERT_TRUE(myApp.Connect());
  myApp.TakeCalls();
  a->TakeCalls();
  ASSERT_TRUE(myApp.SelectConnection("B"));
  // The window goes offline with the connection.
  EXPECT_EQ(myApp.TakeCalls(), (Calls{"Offline", "UpdateCommandStates"}));
  EXPECT_EQ(a->TakeCalls(), (Calls{"Close:81", "GetData", "Shutdown"}));
  EXPECT_EQ(b->TakeCalls(), (Calls{"Init", "Language:1033"}));
  EXPECT_EQ(ConnectionHandle(&myApp), 0u);
  EXPECT_EQ(myApp.SelectedId(), "B");
}

// ---- Settings block ----

TEST_F(ConnectionHostTest, TheSettingsBlockRoundTripsThroughTheSettingsFile) {
  myApp.RegisterAll();
  TestPluginState* a = InstallHeld("A");
  a->myBlock = Pattern(TEM_ConnectionDataMaxSize);  // the largest block there is
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  ASSERT_TRUE(myApp.SelectConnection("A"));  // OK in the Select connection view
  ASSERT_TRUE(myApp.SaveSettings());

  myApp.ResetSettingsToDefaults();
  EXPECT_EQ(myApp.SavedBlock("A"), nullptr);
  ASSERT_TRUE(myApp.LoadSettings());
  EXPECT_EQ(myApp.SelectedId(), "A");
  a->TakeCalls();
  ASSERT_TRUE(myApp.PushConnectionData());
  EXPECT_EQ(a->TakeCalls(), (Calls{"SetData:65536"}));
  EXPECT_EQ(a->mySetData, Pattern(TEM_ConnectionDataMaxSize));
}

TEST_F(ConnectionHostTest, AFailedPullKeepsTheSavedBlock) {
  struct Case {
    const char* what;
    bool getResult;
    int64_t reportedSize;
    uint32_t code;
  };
  const Case kCases[] = {
      {"the plug-in refuses", false, -1, kPluginError},
      {"a block of 65537 bytes", true, 65537, RIV_LOC_ERR_INTERNAL},
      {"a size far above the room", true, 0xFFFFFFFFll, RIV_LOC_ERR_INTERNAL},
  };
  TestPluginState* a = InstallHeld("A");
  myApp.SaveBlock("A", {4, 5, 6});
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    a->myBlock = Pattern(100);
    a->myGetDataResult = c.getResult;
    a->myReportedSize = c.reportedSize;
    EXPECT_FALSE(myApp.PullConnectionData());
    EXPECT_EQ(DYX_GetLastError(), c.code);
    const TEM_ConnectionData* saved = myApp.SavedBlock("A");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(saved->myData, saved->myData + saved->mySize), (std::vector<uint8_t>{4, 5, 6}));
  }
  // A refused push is the plug-in's error; loading does not look at it.
  a->mySetDataResult = false;
  EXPECT_FALSE(myApp.PushConnectionData());
  EXPECT_EQ(DYX_GetLastError(), kPluginError);
}

// ---- Debug switch ----

TEST_F(ConnectionHostTest, ComLogAnywhereInTheCommandLineSwitchesTheLogOnExactlyAsWritten) {
  struct Case {
    const char* commandLine;
    bool on;
  };
  const Case kCases[] = {
      {"zek_canopen /COMLOG", true},
      {"zek_canopen project.kvt x/COMLOGy", true},
      {"zek_canopen /comlog", false},
      {"zek_canopen /ComLog", false},
      {"zek_canopen COMLOG", false},
      {"zek_canopen", false},
  };
  TestPluginState* a = InstallHeld("A");
  InstallHeld("B");
  ASSERT_TRUE(myApp.EnumerateConnections());
  myApp.myTestSettings.mySelectedConnectionId.Assign("B");
  std::string log = std::string(std::getenv("XDG_DOCUMENTS_DIR")) + "/Tarvo/ZEK CANopen/_comlog.txt";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(TEM_WantsComLog(c.commandLine), c.on);
    TEM_SetProcessCommandLineForTest(c.commandLine);
    ASSERT_TRUE(myApp.SelectConnection("B"));
    a->TakeCalls();
    ASSERT_TRUE(myApp.SelectConnection("A"));
    Calls expected{"Init", "Language:1033"};
    if (c.on) expected.push_back("Debug:6:" + log);
    EXPECT_EQ(a->TakeCalls(), expected);
  }
  // The process's own command line is its arguments.
  TEM_SetProcessCommandLineForTest(nullptr);
  EXPECT_NE(std::string(TEM_ProcessCommandLine()).find("app_tests"), std::string::npos);
}

// A communication log the plug-in cannot keep is said in the info log, with the plug-in's
// reason and the path; an error the call left as it was (an earlier call's) says nothing.
TEST_F(ConnectionHostTest, AComLogThePluginCannotKeepIsSaidInTheInfoLog) {
  struct Case {
    const char* what;
    const char* commandLine;
    bool debugResult;
    bool earlierFailure;  // the push of the saved settings failed just before
    bool logged;
  };
  const Case kCases[] = {
      {"refused", "zek_canopen /COMLOG", false, false, true},
      {"kept", "zek_canopen /COMLOG", true, false, false},
      {"kept after another failure", "zek_canopen /COMLOG", true, true, false},
      {"not asked for", "zek_canopen", false, false, false},
  };
  TestPluginState* a = InstallHeld("A");
  InstallHeld("B");
  myApp.SaveBlock("A", {1, 2, 3});
  ASSERT_TRUE(myApp.EnumerateConnections());
  myApp.myTestSettings.mySelectedConnectionId.Assign("B");
  std::string log = std::string(std::getenv("XDG_DOCUMENTS_DIR")) + "/Tarvo/ZEK CANopen/_comlog.txt";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TEM_SetProcessCommandLineForTest(c.commandLine);
    ASSERT_TRUE(myApp.SelectConnection("B"));
    a->myDebugResult = c.debugResult;
    a->mySetDataResult = !c.earlierFailure;
    myApp.myLog.clear();
    ASSERT_TRUE(myApp.SelectConnection("A"));
    std::vector<std::string> expected;
    if (c.logged) expected.push_back(std::string(DYX_ToUtf8(DYX_GetText("LOC_ERROR"))) + ": The test plug-in refused. (" + log + ")");
    EXPECT_EQ(myApp.myLog, expected);
  }
}

// ---- Connection, send and receive ----

TEST_F(ConnectionHostTest, ConnectingAndDisconnectingTellTheApplicationAndThePlugin) {
  TestPluginState* a = InstallHeld("A");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  a->myOpenHandle = 0;
  a->TakeCalls();
  EXPECT_FALSE(myApp.Connect());
  EXPECT_EQ(DYX_GetLastError(), kPluginError);
  EXPECT_EQ(ConnectionHandle(&myApp), 0u);

  a->myOpenHandle = 0x51;
  myApp.TakeCalls();
  ASSERT_TRUE(myApp.Connect());
  EXPECT_EQ(ConnectionHandle(&myApp), 0x51u);
  myApp.Disconnect();
  myApp.Disconnect();  // nothing open: only the application hears of it
  EXPECT_EQ(ConnectionHandle(&myApp), 0u);
  EXPECT_EQ(myApp.TakeCalls(), (Calls{"Online", "Offline", "Offline"}));
  EXPECT_EQ(a->TakeCalls(), (Calls{"Open:0", "Open:0", "Close:81"}));
}

TEST_F(ConnectionHostTest, SendingAndReceivingNeedAConnection) {
  InstallHeld("A");
  ASSERT_TRUE(myApp.EnumerateConnections());
  uint8_t data[4] = {};
  uint32_t count = sizeof data;
  EXPECT_FALSE(SendData(&myApp, data, 1));
  EXPECT_EQ(DYX_GetLastError(), TEM_ErrNoSendEntryPoint);  // no plug-in at all
  ASSERT_TRUE(myApp.SelectConnection("A"));
  EXPECT_FALSE(SendData(&myApp, data, 1));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_CONNECTED);
  EXPECT_FALSE(ReceiveData(&myApp, data, &count));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_CONNECTED);
  EXPECT_EQ(count, 0u);
}

TEST_F(ConnectionHostTest, TheFirstDeliveryWithBytesIsTheReplyAndNoDeliveryMayExceedTheRoom) {
  struct Case {
    const char* what;
    std::vector<int32_t> deliveries;
    uint32_t capacity;
    bool ok;
    uint32_t count;   // the reply's size, or the error code
    uint32_t polls;
  };
  const Case kCases[] = {
      {"empty polls, then the reply", {0, 0, 3}, 8, true, 3, 3},
      {"a reply in two pieces: the first is taken", {2, 3}, 8, true, 2, 1},
      {"a reply filling the room", {8}, 8, true, 8, 1},
      {"one byte more than the room", {0, TestPluginState::kAboveCapacity}, 8, false, RIV_LOC_ERR_COMM_FAILED_RECV, 2},
      {"the plug-in gives up", {0, TestPluginState::kFail}, 8, false, kPluginError, 2},
      {"no room at all", {3}, 0, true, 0, 0},
  };
  TestPluginState* a = InstallHeld("A");
  ASSERT_TRUE(ListSelectConnect("A"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    a->myDeliveries = c.deliveries;
    a->myPolls = 0;
    uint8_t request = 0x40;
    ASSERT_TRUE(SendData(&myApp, &request, 1));
    std::vector<uint8_t> reply(c.capacity + 4, 0xEE);
    uint32_t count = c.capacity;
    DYX_SetLastError(0);
    EXPECT_EQ(ReceiveData(&myApp, reply.data(), &count), c.ok);
    EXPECT_EQ(a->myPolls, c.polls);
    if (c.ok) {
      EXPECT_EQ(count, c.count);
      for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(reply[i], 0x40 + i);
    } else {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(DYX_GetLastError(), c.count);
    }
    EXPECT_EQ(reply[c.capacity], 0xEE);  // nothing past the room
  }
  // A refused send is the plug-in's error.
  a->mySendResult = false;
  uint8_t request = 1;
  EXPECT_FALSE(SendData(&myApp, &request, 1));
  EXPECT_EQ(DYX_GetLastError(), kPluginError);
}

TEST_F(ConnectionHostTest, ThePluginsErrorTextsLastAsLongAsThePlugin) {
  InstallHeld("A");
  InstallHeld("B", "tp_nooptional");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  EXPECT_EQ(std::u16string(myApp.GetErrorText(kPluginError, nullptr)), u"The test plug-in refused.");
  ASSERT_TRUE(myApp.SelectConnection("B"));
  EXPECT_EQ(myApp.myPluginErrorText.load(), nullptr);
  EXPECT_NE(std::u16string(myApp.GetErrorText(kPluginError, nullptr)), u"The test plug-in refused.");
}

// ---- The plug-in's page ----

class ConnectionPageTest : public ConnectionHostTest {
 protected:
  void SetUp() override {
    ConnectionHostTest::SetUp();
    StartWindows();
  }
  void TearDown() override {
    if (myApp.mySetupWindow) myApp.CloseView(mySetupView.myId);
    ConnectionHostTest::TearDown();
  }

  SetupView mySetupView{&myApp};
};

TEST_F(ConnectionPageTest, ThePageLivesInTheSetupWindowUntilTheViewCloses) {
  EXPECT_TRUE(myApp.ShowConnectionConfig());  // no plug-in: nothing to show
  EXPECT_EQ(myApp.mySetupWindow, nullptr);

  TestPluginState* a = InstallHeld("A");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  a->TakeCalls();
  int windows = PLT_LiveWindowCount();
  ASSERT_TRUE(myApp.ShowConnectionConfig());
  ASSERT_NE(myApp.mySetupWindow, nullptr);
  EXPECT_EQ(a->myShowParent, mySetupView.PageWidget());  // the area above the Close button
  EXPECT_NE(a->myShowParent, nullptr);
  myApp.ResizeConnectionConfig();
  EXPECT_TRUE(myApp.CloseView(mySetupView.myId));
  EXPECT_EQ(myApp.mySetupWindow, nullptr);
  EXPECT_EQ(PLT_LiveWindowCount(), windows);  // the frame, its dialog, the page area and the button
  EXPECT_EQ(a->TakeCalls(), (Calls{"Show", "Resize", "Hide"}));
}

TEST_F(ConnectionPageTest, APageThePluginCannotShowClosesTheSetupViewWithItsError) {
  TestPluginState* a = InstallHeld("A");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  a->myShowResult = false;
  a->TakeCalls();
  int windows = PLT_LiveWindowCount();
  EXPECT_FALSE(myApp.ShowConnectionConfig());
  EXPECT_EQ(DYX_GetLastError(), kPluginError);
  EXPECT_EQ(myApp.mySetupWindow, nullptr);
  EXPECT_EQ(PLT_LiveWindowCount(), windows);
  EXPECT_EQ(a->TakeCalls(), (Calls{"Show", "Hide"}));
}

TEST_F(ConnectionPageTest, SwitchingPluginsHidesTheOldPageBeforeItsPluginGoes) {
  TestPluginState* a = InstallHeld("A");
  InstallHeld("B");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  ASSERT_TRUE(myApp.ShowConnectionConfig());
  a->TakeCalls();
  ASSERT_TRUE(myApp.SelectConnection("B"));
  EXPECT_EQ(myApp.mySetupWindow, nullptr);
  EXPECT_EQ(a->TakeCalls(), (Calls{"GetData", "Hide", "Shutdown"}));
}

// ---- The Select connection view's choice ----

TEST_F(ConnectionPageTest, ConfigureThenCancelLoadsThePluginSelectedBefore) {
  TestPluginState* a = InstallHeld("A");
  TestPluginState* b = InstallHeld("B");
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  TEM_ConnectionChoice choice;
  EXPECT_EQ(choice.Begin(&myApp), 0);

  ASSERT_TRUE(choice.Configure(&myApp, 1));
  EXPECT_EQ(myApp.SelectedId(), "B");
  EXPECT_NE(myApp.mySetupWindow, nullptr);
  ASSERT_TRUE(myApp.CloseView(mySetupView.myId));
  a->TakeCalls();
  b->TakeCalls();
  ASSERT_TRUE(choice.Cancel(&myApp));
  EXPECT_EQ(myApp.SelectedId(), "A");
  EXPECT_EQ(b->TakeCalls(), (Calls{"GetData", "Shutdown"}));
  EXPECT_EQ(a->TakeCalls(), (Calls{"Init", "Language:1033"}));
  EXPECT_EQ(choice.myConfiguredIndex, -1);

  // Cancel without a configure changes nothing; a row outside the list is refused.
  ASSERT_TRUE(choice.Cancel(&myApp));
  EXPECT_TRUE(a->TakeCalls().empty());
  EXPECT_FALSE(choice.Ok(&myApp, 2));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CONNECTION_NOT_VALID);
}

TEST_F(ConnectionPageTest, ConfigureThenOkKeepsTheConfiguredPluginAndStoresItsBlock) {
  InstallHeld("A");
  TestPluginState* b = InstallHeld("B");
  b->myBlock = {1, 1, 2, 3, 5};
  ASSERT_TRUE(myApp.EnumerateConnections());
  ASSERT_TRUE(myApp.SelectConnection("A"));
  TEM_ConnectionChoice choice;
  choice.Begin(&myApp);
  ASSERT_TRUE(choice.Configure(&myApp, 1));
  ASSERT_TRUE(myApp.CloseView(mySetupView.myId));
  b->TakeCalls();
  ASSERT_TRUE(choice.Ok(&myApp, 1));
  EXPECT_EQ(b->TakeCalls(), (Calls{"GetData"}));
  EXPECT_EQ(myApp.SelectedId(), "B");
  ASSERT_NE(myApp.SavedBlock("B"), nullptr);
  EXPECT_EQ(myApp.SavedBlock("B")->mySize, 5u);
}

}  // namespace
