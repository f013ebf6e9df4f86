// PluginLibrary: one loaded connection plug-in: its entry points, the thread its calls run
// on, and its lifetime. The host holds it while the plug-in is selected and every
// connection opened through it holds it too, so the library is unloaded only when the last
// of them lets go. A call that does not return within its time passes the plug-in over for
// the rest of the run: nothing more is called in it and it is never unloaded (the call may
// still run in it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/DYX_Thread.h"
#include "plugins/tem_connection.h"

// The loaded plug-in's entry points, resolved once when it is loaded and never changed.
struct TEM_ConnectionApi {
  TEM_InitConnectionFn myInitConnection = nullptr;
  TEM_ShutdownConnectionFn myShutdownConnection = nullptr;
  TEM_OpenConnectionFn myOpenConnection = nullptr;
  TEM_SendDataFn mySendData = nullptr;
  TEM_SendDataFn mySendDataAddr = nullptr;  // the older send entry point: resolved, never called
  TEM_ReceiveDataFn myReceiveData = nullptr;
  TEM_CloseConnectionFn myCloseConnection = nullptr;
  TEM_GetConnectionErrorFn myGetConnectionError = nullptr;              // optional
  TEM_GetConnectionErrorStringFn myGetConnectionErrorString = nullptr;  // optional
  TEM_ShowConnectionConfigFn myShowConnectionConfig = nullptr;
  TEM_ResizeConnectionConfigFn myResizeConnectionConfig = nullptr;
  TEM_HideConnectionConfigFn myHideConnectionConfig = nullptr;
  TEM_GetConnectionDataFn myGetConnectionData = nullptr;
  TEM_SetConnectionDataFn mySetConnectionData = nullptr;
  TEM_UpdateConnectionFn myUpdateConnection = nullptr;
  TEM_SelectLanguageFn mySelectLanguage = nullptr;  // optional

  // Every required entry point is there (either send entry point will do).
  bool HasRequired() const;
};

// How a call into the plug-in ended.
enum class PluginCallEnd : uint8_t {
  Returned,    // it returned within its time (Post: it was started)
  Overran,     // it did not: the plug-in is passed over from now on
  PassedOver,  // the plug-in was passed over before: nothing was called
  Busy,        // an earlier call still ran within its time: this one was not called
};

class PluginLibrary {
 public:
  // path: the plug-in's file as the messages name it ("Connections/x.so"); module: the
  // loaded library, unloaded with unload(module) when the last holder lets go, unless the
  // plug-in was passed over.
  PluginLibrary(std::string path, void* module, const TEM_ConnectionApi& api, std::function<void(void*)> unload);
  // Waits for a call in progress within its time; one that outruns it leaves the library
  // loaded.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& Path() const { return myPath; }
  void* Module() const { return myModule; }
  const TEM_ConnectionApi& Api() const { return myApi; }

  // Runs call on the plug-in's own thread (its calls one at a time, in order) and waits for
  // it: Returned, or Overran once it has run timeoutMs without returning. A call that has not
  // even begun after timeoutMs is dropped: Overran when the earlier call that holds it up
  // has outrun its own time, else Busy (that one may take longer). The caller waits through
  // wait (its windows kept alive; null: it blocks), which wake ends early.
  PluginCallEnd Call(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call,
                     DYX_WaitHook wait = nullptr, DYX_WakeHook wake = nullptr);
  // Starts call on the plug-in's thread without waiting for it (the periodic update):
  // Returned when it was started, Busy while an earlier call is still within its time, and
  // Overran when that one has outrun it.
  PluginCallEnd Post(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call);

  bool IsPassedOver() const;
  // Why it was passed over ("Connections/x.so: TEM_UpdateConnection did not return within
  // 5000 ms"); empty while it is not.
  std::string PassedOverReason() const;
  // Passes the plug-in over for the reason given (nothing more is called in it).
  void PassOver(const std::string& reason);
  // The reason text of an entry point that did not return within timeoutMs.
  static std::string OverrunReason(const std::string& path, const char* entryPoint, uint32_t timeoutMs);

 private:
  struct Calls;

  std::string myPath;
  void* myModule;
  TEM_ConnectionApi myApi;
  std::function<void(void*)> myUnload;
  std::shared_ptr<Calls> myCalls;  // shared with the call thread, which may outlive this
};
