// PluginLibrary: one loaded connection plug-in: its entry points, its executor (the one
// thread that calls into it, client/PluginExecutor.h), and its lifetime. The host holds it
// while the plug-in is selected and every connection opened through it holds it too, so the
// library is unloaded only when the last of them lets go. A call that does not return within
// its limit passes the plug-in over for the rest of the run: nothing more is called in it and
// it is never unloaded (the call may still run in it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/DYX_Thread.h"
#include "client/PluginExecutor.h"
#include "plugins/tem_connection.h"

// How long a call into a plug-in may take (an exchange's send or one poll of its reply, a
// life-cycle or settings call): one that has not returned by then passes the plug-in over.
inline constexpr uint32_t kPluginCallLimitMs = 5000;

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

class PluginLibrary {
 public:
  // path: the plug-in's file as the messages name it ("Connections/x.so"); module: the
  // loaded library, unloaded with unload(module) when the last holder lets go, unless the
  // plug-in was passed over or a call was left inside it. ending: whether the program is
  // ending by a signal (PluginExecutor's; null: never).
  PluginLibrary(std::string path, void* module, const TEM_ConnectionApi& api, std::function<void(void*)> unload,
                PluginEndingHook ending = nullptr);
  // Ends the executor: a call in progress is given the rest of its time (at an end by a
  // signal a moment only); one that outruns it leaves the library loaded.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& Path() const { return myPath; }
  void* Module() const { return myModule; }
  const TEM_ConnectionApi& Api() const { return myApi; }
  // The thread every call into the plug-in runs on, exchanges included.
  PluginExecutor& Executor() const { return *myExecutor; }

  // A life-cycle call on the executor, waited for (PluginExecutor::Call), or queued alone
  // (PluginExecutor::Post).
  PluginCallEnd Call(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call,
                     DYX_WaitHook wait = nullptr, DYX_WakeHook wake = nullptr) {
    return myExecutor->Call(entryPoint, timeoutMs, std::move(call), wait, wake);
  }
  PluginCallEnd Post(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call) {
    return myExecutor->Post(entryPoint, timeoutMs, std::move(call));
  }

  // The watchdog (PluginExecutor::Watch): whether the plug-in is passed over now.
  bool Watch() { return myExecutor->Watch(); }
  bool IsPassedOver() const { return myExecutor->IsPassedOver(); }
  // Why it was passed over ("Connections/x.so: TEM_UpdateConnection did not return within
  // 5000 ms"); empty while it is not.
  std::string PassedOverReason() const { return myExecutor->PassedOverReason(); }
  // Passes the plug-in over for the reason given (nothing more is called in it).
  void PassOver(const std::string& reason) { myExecutor->PassOver(reason); }
  // The reason text of an entry point that did not return within timeoutMs.
  static std::string OverrunReason(const std::string& path, const char* entryPoint, uint32_t timeoutMs) {
    return PluginExecutor::OverrunReason(path, entryPoint, timeoutMs);
  }

 private:
  std::string myPath;
  void* myModule;
  TEM_ConnectionApi myApi;
  std::function<void(void*)> myUnload;
  std::shared_ptr<PluginExecutor> myExecutor;  // shared with its thread, which may outlive this
};
