// SimConnection: the simulator's transport. A send hands the request to the module engine,
// which builds its one reply at once; the reply becomes receivable after the latency, and
// a receive that finds none by the reply time-out fails. Everything is guarded by one
// mutex: sends and receives come from the host's exchanging threads, the periodic update
// and the other life-cycle calls from the plug-in's own thread of the host, the set-up
// page's calls from the GUI thread, and test commands from anywhere.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "SimClock.h"
#include "SimModule.h"
#include "SimNodes.h"
#include "SimSettings.h"

class SimConnection {
 public:
  // Builds the network from a network file; null with *error (a SimPluginError) and a
  // readable *problem when it cannot.
  using NetworkFactory = std::function<std::unique_ptr<SimNodes>(
      const std::string& path, const SimSettings& settings, std::string* problem, uint32_t* error)>;

  // programDir: the folder that holds Connections/; relative network paths and the
  // default network (Simulator/Network.ini) are found there.
  SimConnection(NetworkFactory factory, std::string programDir);
  ~SimConnection();

  SimSettings GetSettings();
  void SetSettings(const SimSettings& settings);
  bool SetSettingsBlock(const uint8_t* data, size_t size, uint32_t* error);
  std::string GetSettingsBlock();

  // Loads the network when it is not loaded yet, its path or boot time changed, or a file
  // it was built from holds other bytes now.
  uint32_t Open(uint32_t* error);
  void Close(uint32_t handle);
  bool Send(uint32_t handle, const uint8_t* data, uint32_t length, uint32_t* error);
  bool Receive(uint32_t handle, uint8_t* buffer, uint32_t* count, uint32_t* error);
  void Update();
  // One test command; see SimControl.cpp for the language.
  bool Control(std::string_view command);
  // A test's look at a counter: "bus-frames" and "bus-bits" of the network since it was
  // loaded, and "awaiting-reply", 1 while a request sent has neither been answered whole nor
  // timed out. False for an unknown name or without a network.
  bool Query(std::string_view name, uint64_t* value);
  // Appends a line per exchange to the file at path (flags 0: no log). The file is opened
  // without waiting, and only a regular file is written: a named pipe, a device or a
  // folder at path is refused, and no log is kept. False with the reason in *problem and
  // its code (SimErrors.h) in *error.
  bool SetDebugLog(uint32_t flags, const char* path, std::string* problem = nullptr, uint32_t* error = nullptr);

  // The network file a connect would load, and why the last load failed (empty if not).
  std::string NetworkPath();
  std::string NetworkProblem();

  // How long one receive poll blocks at most while the reply is in flight.
  static constexpr uint64_t kPollWaitUs = 2000;

 private:
  std::string ResolveNetworkPathLocked() const;
  bool LoadNetworkLocked(uint32_t* error);
  void ApplyModuleSettingsLocked();
  bool ControlLocked(const std::vector<std::string>& words);
  bool FaultCommandLocked(const std::vector<std::string>& words);
  void DebugLocked(const char* what, const uint8_t* data, size_t size);

  std::mutex myMutex;
  std::condition_variable myWake;  // a reply may have come due, or the clock moved
  NetworkFactory myFactory;
  std::string myProgramDir;
  SimClock myClock;
  SimSettings mySettings;
  // "latency-us": a reply latency finer than the settings' milliseconds (a modelled bus's
  // frame times); 0 uses the settings' latency.
  uint64_t myLatencyUs = 0;
  // "latency-bus": each reply comes after the time the frames of its exchange take on a bus
  // of this many bits per second (0: not modelled); the current reply's latency.
  uint64_t myBusBitRate = 0;
  uint64_t myReplyLatencyUs = 0;
  std::unique_ptr<SimNodes> myNetwork;
  std::unique_ptr<SimModule> myModule;
  std::string myLoadedPath;
  uint32_t myLoadedBootTimeMs = 0;
  std::string myNetworkProblem;
  uint64_t myTransferExpiryUs = 10'000'000;
  uint64_t myLogDurationUs = 5'000'000;
  bool myOpen = false;
  uint32_t myHandle = 0;
  uint32_t myNextHandle = 1;
  // The exchange in progress.
  bool myOutstanding = false;
  SimReply myReply;
  size_t myDelivered = 0;
  uint64_t mySentUs = 0;
  FILE* myDebugFile = nullptr;
  size_t myDebugBytes = 0;
};
