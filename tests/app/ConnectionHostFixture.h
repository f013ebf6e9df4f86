// A private program folder with a Connections/ folder for the plug-in host's tests, the
// test plug-ins copied into it as a test needs them, and an application whose connection
// operations are the host's own.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_CommDtmView.h"
#include "app/TEM_ConnectionHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ModuleExchange.h"
#include "tests/app/plugins/TestPlugin.h"

// The test application with the host's connection operations in place of the scripted ones;
// the online state changes are recorded as "Online" and "Offline".
class HostApplication : public TestApplication {
 public:
  bool Connect() override { return TEM_Application::Connect(); }
  void Disconnect() override { TEM_Application::Disconnect(); }
  void UpdateConnection() override { TEM_Application::UpdateConnection(); }
  void SelectPluginLanguage(uint32_t lcid) override { TEM_Application::SelectPluginLanguage(lcid); }
  void HideConnectionConfig() override { TEM_Application::HideConnectionConfig(); }
  void OnConnectionStateChanged(bool online) override { myCalls.push_back(online ? "Online" : "Offline"); }
  void LogLine(const char16_t* line) override { myLog.push_back(DYX_ToUtf8(line)); }

  std::vector<std::string> myLog;  // the info log's lines

  std::string SelectedId() const { return myTestSettings.mySelectedConnectionId.myText; }
  // The saved block of the id, or null.
  const TEM_ConnectionData* SavedBlock(const char* id) const {
    for (const TEM_ConnectionData* record : myTestSettings.myConnectionSettings)
      if (std::strcmp(record->myId.myText, id) == 0) return record;
    return nullptr;
  }
  void SaveBlock(const char* id, const std::vector<uint8_t>& bytes) {
    auto* record = new TEM_ConnectionData();
    record->myId.Assign(id);
    ASSERT_TRUE(record->SetBlock(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(myTestSettings.myConnectionSettings.Append(record));
  }
};

// The shell's connection set-up view, made the application's set-up view.
class SetupView : public TEM_CommDtmView {
 public:
  explicit SetupView(HostApplication* application) : TEM_CommDtmView(application) {
    application->mySetupView = this;
  }
};

class ConnectionHostTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    myProgram = NewTestFolder("program");
    std::filesystem::create_directory(myProgram + "/Connections");
    std::memcpy(mySavedBase, DYX_BaseDirectory, sizeof mySavedBase);
    ASSERT_TRUE(DYX_SetBaseDirectory(myProgram.c_str()));
    TEM_SetProcessCommandLineForTest("zek_canopen");
  }
  void TearDown() override {
    // A call a test held inside a plug-in comes out before the test ends: the process's end
    // would otherwise destroy the plug-in's state under it.
    LetHeldCallsOut();
    TEM_SetProcessCommandLineForTest(nullptr);
    std::memcpy(DYX_BaseDirectory, mySavedBase, sizeof mySavedBase);
    AppTest::TearDown();
  }

  // Copies the variant ("tp_full", "tp_noinfo", ...) into Connections/ under the file name.
  void Install(const char* variant, const std::string& fileName) {
    std::filesystem::copy_file(std::string(ZEK_TEST_PLUGIN_DIR) + "/" + variant + ".so",
                               myProgram + "/Connections/" + fileName);
  }
  // Loads an installed plug-in for the test as well: it stays loaded until the test ends,
  // so its scripted answers outlive the host's unloads. Its state, or null.
  TestPluginState* Hold(const std::string& fileName) {
    std::string path = myProgram + "/Connections/" + fileName;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    myHeld.emplace_back(library, [](void* l) { dlclose(l); });
    auto state = reinterpret_cast<TESTPLUGIN_StateFn>(dlsym(library, "TESTPLUGIN_State"));
    if (!state) return nullptr;
    myHeldStates.push_back(state());
    return myHeldStates.back();
  }
  // Lets every call held inside a plug-in the test holds out and waits until none is inside:
  // the library's end would otherwise destroy its state under the call.
  void LetHeldCallsOut() {
    for (TestPluginState* state : myHeldStates) {
      state->ReleaseHang();
      std::unique_lock<std::mutex> lock(state->myLock);
      EXPECT_TRUE(state->myWake.wait_for(lock, std::chrono::seconds(20), [state] { return state->myInsideCalls == 0; }))
          << "a call stays inside a plug-in";
    }
  }
  // Lets go of the libraries the test holds, once no call is inside them.
  void LetGoOfHeld() {
    LetHeldCallsOut();
    myHeldStates.clear();
    myHeld.clear();
  }
  // Installs a full plug-in under "<id>.so", holds it and returns its state.
  TestPluginState* InstallHeld(const std::string& id, const char* variant = "tp_full") {
    Install(variant, id + ".so");
    return Hold(id + ".so");
  }
  // Lists, selects the id and connects; false on any failure.
  bool ListSelectConnect(const char* id) {
    return myApp.EnumerateConnections() && myApp.SelectConnection(id) && myApp.Connect();
  }

  std::string myProgram;
  char mySavedBase[DYX_PathCapacity] = {};
  // Released after the application, or by LetGoOfHeld; the state of each, alike.
  std::vector<std::unique_ptr<void, void (*)(void*)>> myHeld;
  std::vector<TestPluginState*> myHeldStates;
  HostApplication myApp;
};
