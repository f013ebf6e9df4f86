// The built plug-in loaded by path as the host loads it: its listing, its settings block,
// one exchange end to end, and its settings page in a widget.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/tem_connection.h"

// The font library keeps a cache for the life of the process, which the leak checker of
// sanitized builds would report; the leak is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using TEMSIM_ControlFn = bool (*)(const char*);

// The plug-in's entry points resolved from the library in the build's Connections/.
struct Plugin {
  // Null until Load succeeds in opening the library; the destructor and TearDown rely on these
  // null defaults after a failed start.
  void* library = nullptr;
  TEM_GetConnectionInfoFn info = nullptr;
  TEM_InitConnectionFn init = nullptr;
  TEM_ShutdownConnectionFn shutdown = nullptr;
  TEM_OpenConnectionFn open = nullptr;
  TEM_CloseConnectionFn close = nullptr;
  TEM_SendDataFn send = nullptr;
  TEM_ReceiveDataFn receive = nullptr;
  TEM_GetConnectionErrorFn lastError = nullptr;
  TEM_GetConnectionErrorStringFn errorString = nullptr;
  TEM_ShowConnectionConfigFn show = nullptr;
  TEM_ResizeConnectionConfigFn resize = nullptr;
  TEM_HideConnectionConfigFn hide = nullptr;
  TEM_GetConnectionDataFn getData = nullptr;
  TEM_SetConnectionDataFn setData = nullptr;
  TEM_UpdateConnectionFn update = nullptr;
  TEM_SetDebugFlagsFn setDebugFlags = nullptr;
  TEMSIM_ControlFn control = nullptr;

  template <typename F>
  void Resolve(F* slot, const char* name) {
    *slot = reinterpret_cast<F>(dlsym(library, name));
  }

  // RTLD_NOW binds all functions at once, so a symbol the library lacks fails here and not in the
  // middle of a test. RTLD_LOCAL keeps the plug-in's symbols from serving other libraries.
  bool Load() {
    std::string path = std::string(ZEK_BIN_DIR) + "/Connections/libzek_sim.so";
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    // Resolve takes the function type from the member it fills. dlsym gives null for a name that
    // is not exported, which the check at the end turns into a failed load.
    Resolve(&info, "TEM_GetConnectionInfo");
    Resolve(&init, "TEM_InitConnection");
    Resolve(&shutdown, "TEM_ShutdownConnection");
    Resolve(&open, "TEM_OpenConnection");
    Resolve(&close, "TEM_CloseConnection");
    Resolve(&send, "TEM_SendData");
    Resolve(&receive, "TEM_ReceiveData");
    Resolve(&lastError, "TEM_GetConnectionError");
    Resolve(&errorString, "TEM_GetConnectionErrorString");
    Resolve(&show, "TEM_ShowConnectionConfig");
    Resolve(&resize, "TEM_ResizeConnectionConfig");
    Resolve(&hide, "TEM_HideConnectionConfig");
    Resolve(&getData, "TEM_GetConnectionData");
    Resolve(&setData, "TEM_SetConnectionData");
    Resolve(&update, "TEM_UpdateConnection");
    Resolve(&setDebugFlags, "TEM_SetDebugFlags");
    Resolve(&control, "TEMSIM_Control");
    return info && init && shutdown && open && close && send && receive && lastError && errorString &&
           show && resize && hide && getData && setData && update && setDebugFlags && control;
  }

  // The block goes over as bytes with a length, without the terminating zero.
  bool SetSettings(const std::string& block) {
    return setData(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()));
  }

  std::string Settings() {
    // size carries the capacity in and the number of bytes written out. A refused call gives an
    // empty string, in which a test's search for a setting finds nothing.
    std::vector<uint8_t> buf(TEM_CONNECTION_DATA_MAX);
    uint32_t size = TEM_CONNECTION_DATA_MAX;
    if (!getData(buf.data(), &size)) return "";
    return std::string(buf.begin(), buf.begin() + size);
  }

  // One request and its reply, polled as the host polls.
  std::vector<uint8_t> Exchange(uint32_t handle, const std::vector<uint8_t>& request) {
    if (!send(handle, request.data(), static_cast<uint32_t>(request.size()))) return {};
    std::vector<uint8_t> reply(1024);
    uint32_t count = 0;
    do {
      // count is the capacity on the way in and the reply length on the way out, so it has to be
      // set again for each poll. A successful call with 0 bytes means that no reply is there yet.
      // The loop does not sleep; it ends with a reply or when receive fails.
      count = static_cast<uint32_t>(reply.size());
      if (!receive(handle, reply.data(), &count)) return {};
    } while (count == 0);
    reply.resize(count);
    return reply;
  }

  // The function pointers point into the library and must not be called after this.
  ~Plugin() {
    if (library) dlclose(library);
  }
};

// Each test loads and initializes the plug-in afresh. The library is closed when the member plugin
// is destroyed, which comes after TearDown has called shutdown.
class SimPluginLoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.Load()) << dlerror();
    ASSERT_TRUE(plugin.init());
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion in SetUp failed, so the pointer may still be
    // null here.
    if (plugin.shutdown) plugin.shutdown();
  }
  Plugin plugin;
};

}  // namespace

TEST_F(SimPluginLoad, ListsItselfAsTheSimulator) {
  char16_t name[TEM_CONNECTION_NAME_CHARS] = {};
  char id[TEM_CONNECTION_ID_CHARS] = {};
  plugin.info(name, id);
  EXPECT_EQ(std::u16string(name), u"Simulated manager module");
  EXPECT_EQ(std::string(id), "SIMULATOR");
}

TEST_F(SimPluginLoad, ExchangesEndToEndWithTheDefaultNetwork) {
  // The variable names a network file to use in place of the default network, so a value from the
  // caller's environment would change the expected nodes.
  unsetenv("ZEK_SIM_NETWORK");
  // Zero latency and scan time let the scan be finished by the time the next request asks for its
  // state.
  ASSERT_TRUE(plugin.SetSettings("version=1\nlatency=0\nscantime=0\n"));
  uint32_t handle = plugin.open(0);
  ASSERT_NE(handle, 0u) << plugin.lastError();
  // After the two command bytes come 16 bytes with one bit for each node, starting with node 1 in
  // bit 0 of the first byte.
  std::vector<uint8_t> scan = {0x5E, 0x02, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(plugin.Exchange(handle, scan), (std::vector<uint8_t>{0x5E, 0x02}));
  EXPECT_EQ(plugin.Exchange(handle, {0x5F, 0x02}), (std::vector<uint8_t>{0x5F, 0x02, 0x01}));
  // 0x07 has bits 0 to 2 set, so nodes 1, 2 and 3 were found; the requests below address the drive
  // as node 3.
  std::vector<uint8_t> found = {0x60, 0x02, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(plugin.Exchange(handle, {0x60, 0x02}), found) << "the manager, the I/O module and the drive";
  // The drive's product code, 0x1018 sub 2.
  EXPECT_EQ(plugin.Exchange(handle, {0x5C, 0x02, 0x03, 0x18, 0x10, 0x02}),
            (std::vector<uint8_t>{0x5C, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
  // The same read is repeated without power. The second byte of the reply then becomes 0x82, which
  // is 0x02 with the error bit, and the last four bytes are abort code 0x05040000, low byte first.
  ASSERT_TRUE(plugin.control("power 3 off"));
  EXPECT_EQ(plugin.Exchange(handle, {0x5C, 0x02, 0x03, 0x18, 0x10, 0x02}),
            (std::vector<uint8_t>{0x5C, 0x82, 0x5B, 0x02, 0x00, 0x00, 0x04, 0x05}))
      << "SDO time-out of a node without power";
  plugin.update();
  plugin.close(handle);
  uint8_t byte = 0;
  // A closed handle must be refused, and the reason has to be readable through lastError
  // afterwards.
  EXPECT_FALSE(plugin.send(handle, &byte, 1));
  EXPECT_EQ(plugin.lastError(), 0x1000000Du);
  EXPECT_NE(plugin.errorString(0x1000000D), nullptr);
  // A code the plug-in does not know gives null, not a general text.
  EXPECT_EQ(plugin.errorString(12345), nullptr);
}

TEST_F(SimPluginLoad, MissingNetworkFileRefusesTheConnection) {
  setenv("ZEK_SIM_NETWORK", "/nonexistent/zek-sim/Network.ini", 1);
  EXPECT_EQ(plugin.open(0), 0u);
  // The environment belongs to the whole process, so the variable is cleared before the checks and
  // cannot reach later tests.
  unsetenv("ZEK_SIM_NETWORK");
  EXPECT_EQ(plugin.lastError(), 0x5A530001u);
  EXPECT_NE(plugin.errorString(0x5A530001u), nullptr);
}

TEST_F(SimPluginLoad, RefusedSettingsBlockKeepsTheSettings) {
  ASSERT_TRUE(plugin.SetSettings("version=1\nlatency=4\n"));
  // The first block sets a value that differs from this one, so the search for latency=4 below
  // proves that the refused block changed nothing.
  EXPECT_FALSE(plugin.SetSettings("version=1\nlatency=999999999\n"));
  EXPECT_EQ(plugin.lastError(), 0x1000001Au);
  EXPECT_NE(plugin.Settings().find("latency=4\n"), std::string::npos);
  // Eight bytes cannot hold even the line "version=1", so getData has to refuse.
  uint8_t small[8];
  uint32_t size = sizeof(small);
  EXPECT_FALSE(plugin.getData(small, &size)) << "a block never overruns the buffer";
}

// A communication log the simulator cannot keep is its last error, with a text the host
// writes to its info log; a log kept, or switched off, leaves no error.
TEST_F(SimPluginLoad, ACommunicationLogThatCannotBeKeptIsTheLastError) {
  char dir[] = "/tmp/zek-sim-log-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // A folder with the name of a text file: the path exists but cannot be opened as a log.
  std::string folder = std::string(dir) + "/folder.txt";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Case {
    const char* what;
    uint32_t flags;
    std::string path;
    uint32_t error;
  };
  // The order matters. The regular file follows a failure, so its 0 shows that success clears the
  // last error. The final case passes the bad path again with flags 0 and must not report it.
  const Case kCases[] = {
      {"a folder", 6, folder, 0x5A530006u},
      {"a regular file", 6, std::string(dir) + "/log.txt", 0},
      {"in a folder that does not exist", 6, std::string(dir) + "/none/log.txt", 0x5A530007u},
      {"switched off", 0, folder, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    plugin.setDebugFlags(c.flags, c.path.c_str());
    EXPECT_EQ(plugin.lastError(), c.error);
    if (c.error) {
      EXPECT_NE(plugin.errorString(c.error), nullptr);
    }
  }
  // Switches logging off before the files are removed. The inner folder has to go before dir,
  // since rmdir takes only empty folders.
  plugin.setDebugFlags(0, nullptr);
  unlink((std::string(dir) + "/log.txt").c_str());
  rmdir(folder.c_str());
  rmdir(dir);
}

TEST_F(SimPluginLoad, SettingsPageEditsTheSettingsBlock) {
  // The last argument 0 keeps a platform already chosen in the environment; otherwise the test
  // runs without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static char runtime[] = "/tmp/zek-sim-runtime-XXXXXX";
  if (!getenv("XDG_RUNTIME_DIR") && mkdtemp(runtime)) {
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    // runtime is static, so the function can use it without a capture and it is still valid when
    // the process exits.
    atexit([] { rmdir(runtime); });
  }
  // QApplication keeps references to argc and argv for as long as it lives, so they have to be
  // static like the application itself.
  static int argc = 1;
  static char name[] = "plugins_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives for the whole process
  (void)app;
  QWidget host;
  host.resize(500, 300);
  ASSERT_TRUE(plugin.show(&host));
  QSpinBox* latency = host.findChild<QSpinBox*>("Latency");
  ASSERT_NE(latency, nullptr);
  // The new value has to show up in the settings block at once, with no separate step to apply it.
  latency->setValue(12);
  EXPECT_NE(plugin.Settings().find("latency=12\n"), std::string::npos);
  host.resize(700, 400);
  // Resizing the host widget alone is not enough for this interface: the host calls resize
  // afterwards, and the page takes the new width of 700.
  plugin.resize();
  EXPECT_EQ(host.findChild<QWidget*>("SimulatorPage")->width(), 700);
  plugin.hide();
  EXPECT_EQ(host.findChild<QWidget*>("SimulatorPage"), nullptr);
  // Without a parent widget the page is refused with an error code of its own.
  EXPECT_FALSE(plugin.show(nullptr));
  EXPECT_EQ(plugin.lastError(), 0x5A530004u);
}
