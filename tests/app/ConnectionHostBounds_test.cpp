// Every call into a plug-in is bounded: a plug-in that does not return from an entry point
// (a test plug-in whose file name asks it to hang there) is passed over for the rest of the
// run once the host has waited its while, with the reason, and the host goes on offline
// with another plug-in or none. One that crashes while it is listed costs only the
// listing's own process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "tests/app/ConnectionHostFixture.h"
#include "tests/support/WaitFor.h"

namespace {

constexpr uint32_t kBoundMs = 1000;

std::string Reason(const std::string& entry) {
  return "Connections/hang_" + entry + ".so: TEM_" + entry + " did not return within " + std::to_string(kBoundMs) +
         " ms";
}

class ConnectionHostBoundsTest : public ConnectionHostTest {
 protected:
  void SetUp() override {
    ConnectionHostTest::SetUp();
    myApp.myPluginCallTimeoutMs = kBoundMs;
    myApp.myPluginOpenTimeoutMs = kBoundMs;
  }
};

// What a case does with the plug-in "hang_<entry>", listed with "z" beside it: the host's
// call that reaches the entry point.
struct HangCase {
  const char* myEntry;
  std::function<void(HostApplication*, TestPluginState*, std::thread*)> myRun;
};

const HangCase kHangCases[] = {
    {"SetConnectionData",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       app->SaveBlock("hang_SetConnectionData", {1, 2, 3});
       EXPECT_FALSE(app->SelectConnection("hang_SetConnectionData"));
     }},
    {"SelectLanguage",
     [](HostApplication* app, TestPluginState*, std::thread*) { EXPECT_FALSE(app->SelectConnection("hang_SelectLanguage")); }},
    {"SetDebugFlags",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       TEM_SetProcessCommandLineForTest("zek_canopen /COMLOG");
       EXPECT_FALSE(app->SelectConnection("hang_SetDebugFlags"));
       TEM_SetProcessCommandLineForTest("zek_canopen");
     }},
    {"OpenConnection",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       ASSERT_TRUE(app->SelectConnection("hang_OpenConnection"));
       EXPECT_FALSE(app->Connect());
     }},
    {"CloseConnection",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       ASSERT_TRUE(app->SelectConnection("hang_CloseConnection"));
       ASSERT_TRUE(app->Connect());
       app->Disconnect();
     }},
    {"GetConnectionData",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       ASSERT_TRUE(app->SelectConnection("hang_GetConnectionData"));
       EXPECT_FALSE(app->PullConnectionData());
     }},
    {"ShutdownConnection",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       ASSERT_TRUE(app->SelectConnection("hang_ShutdownConnection"));
       // Switching shuts it down; the switch goes on to the other plug-in.
       EXPECT_TRUE(app->SelectConnection("z"));
     }},
    {"UpdateConnection",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       ASSERT_TRUE(app->SelectConnection("hang_UpdateConnection"));
       ASSERT_TRUE(app->Connect());
       // The tick never waits for it; a later tick sees that it did not return.
       EXPECT_TRUE(WaitFor([&] {
         app->UpdateConnection();
         return !app->HasConnectionPlugin();
       }));
     }},
    {"GetConnectionErrorString",
     [](HostApplication* app, TestPluginState*, std::thread*) {
       ASSERT_TRUE(app->SelectConnection("hang_GetConnectionErrorString"));
       // Its text is not waited for; the next tick passes the plug-in over.
       EXPECT_NE(std::u16string(app->GetErrorText(0x20000001u, nullptr)), u"The test plug-in refused.");
       app->UpdateConnection();
     }},
    {"ReceiveData",
     [](HostApplication* app, TestPluginState* hung, std::thread* worker) {
       ASSERT_TRUE(app->SelectConnection("hang_ReceiveData"));
       ASSERT_TRUE(app->Connect());
       // A worker of its own, holding the connection as the application's workers do.
       *worker = std::thread([connection = app->CurrentConnection()] {
         uint8_t request = 1;
         uint8_t reply[8];
         uint32_t count = sizeof reply;
         if (connection->Send(&request, 1).Ok()) connection->Receive(reply, &count);
       });
       ASSERT_TRUE(WaitFor([&] {
         std::lock_guard<std::mutex> lock(hung->myLock);
         return hung->myInsideHang == 1;
       }));
       // Going offline ends the worker's wait at once; the plug-in's close waits behind the
       // call that does not return, which passes the plug-in over once it has had its time.
       app->Disconnect();
     }},
};

TEST_F(ConnectionHostBoundsTest, APluginThatDoesNotReturnFromAnEntryPointIsPassedOverAndTheHostGoesOnOffline) {
  for (const HangCase& c : kHangCases) {
    SCOPED_TRACE(c.myEntry);
    std::filesystem::remove_all(myProgram + "/Connections");
    std::filesystem::create_directory(myProgram + "/Connections");
    std::string id = std::string("hang_") + c.myEntry;
    TestPluginState* hung = InstallHeld(id);
    ASSERT_NE(hung, nullptr);
    ASSERT_NE(InstallHeld("z"), nullptr);
    std::thread worker;
    {
      auto app = std::make_unique<HostApplication>();
      app->myPluginCallTimeoutMs = kBoundMs;
      app->myPluginOpenTimeoutMs = kBoundMs;
      app->myTestSettings.mySelectedConnectionId.Assign(id.c_str());
      ASSERT_TRUE(app->EnumerateConnections());
      ASSERT_EQ(app->myConnections.Count(), 2);
      DYX_SetLastError(0);
      c.myRun(app.get(), hung, &worker);
      // The host came back while the plug-in's call still hangs, with the reason.
      {
        std::lock_guard<std::mutex> lock(hung->myLock);
        EXPECT_EQ(hung->myInsideHang, 1);
      }
      EXPECT_EQ(DYX_ToUtf8(DYX_GetLastErrorText().Text()), Reason(c.myEntry));
      EXPECT_EQ(app->myPassedOverReasons.count("Connections/" + id + ".so"), 1u);
      EXPECT_TRUE(!app->HasConnectionPlugin() || app->SelectedId() == "z");
      EXPECT_EQ(ConnectionHandle(app.get()), 0u);
      EXPECT_EQ(app->CurrentConnection(), nullptr);
      // It is never called again; another plug-in loads and connects.
      EXPECT_FALSE(app->SelectConnection(id.c_str()));
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CONNECTION_NOT_VALID);
      EXPECT_TRUE(app->SelectConnection("z")) << std::hex << DYX_GetLastError();
      EXPECT_TRUE(app->Connect());
      app->Disconnect();
    }
    // The worker only waited for its exchange, which ended with the connection.
    if (worker.joinable()) worker.join();
    hung->ReleaseHang();
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(hung->myLock);
      return hung->myInsideHang == 0;
    }));
  }
}

// A plug-in that crashes, or never returns, while it is listed takes only the listing's own
// process with it: the others are listed, and the reason reaches the info log at the next
// tick.
TEST_F(ConnectionHostBoundsTest, APluginThatCrashesOrHangsWhileListedIsPassedOverWithItsReason) {
  struct Case {
    const char* myFile;
    std::string myReason;
  };
  const Case kCases[] = {
      {"crash_GetConnectionInfo.so", "Connections/crash_GetConnectionInfo.so: TEM_GetConnectionInfo crashed (signal 6)"},
      {"hang_GetConnectionInfo.so", Reason("GetConnectionInfo")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myFile);
    std::filesystem::remove_all(myProgram + "/Connections");
    std::filesystem::create_directory(myProgram + "/Connections");
    Install("tp_full", c.myFile);
    Install("tp_full", "z.so");
    HostApplication app;
    app.myPluginCallTimeoutMs = kBoundMs;
    ASSERT_TRUE(app.EnumerateConnections());
    ASSERT_EQ(app.myConnections.Count(), 1);
    EXPECT_EQ(std::string(app.myConnections[0]->myId), "z");
    EXPECT_EQ(DYX_ToUtf8(DYX_GetLastErrorText().Text()), c.myReason);
    app.UpdateConnection();
    ASSERT_EQ(app.myLog.size(), 1u);
    EXPECT_NE(app.myLog[0].find(c.myReason), std::string::npos) << app.myLog[0];
    // Listed again, it is passed over without a second run.
    ASSERT_TRUE(app.EnumerateConnections());
    EXPECT_EQ(app.myConnections.Count(), 1);
    EXPECT_TRUE(app.SelectSavedConnection());
    EXPECT_EQ(app.SelectedId(), "z");
  }
}

}  // namespace
