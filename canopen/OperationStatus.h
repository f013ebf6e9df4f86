// OperationStatus: what the "Communication" worker and the GUI thread share about the online
// operation in progress: its progress counters, its failure, running and cancel, and the
// connection it talks over.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

class ModuleConnection;

struct OperationStatus {
  // Clears everything for a new operation.
  void Reset();
  // done x scale / total (integer division); 100 when total is 0.
  uint32_t Percent(uint32_t scale = 100) const;

  std::atomic<uint32_t> myDone{0};      // steps done so far in the current phase
  std::atomic<uint32_t> myTotal{0};     // steps of the current phase
  std::atomic<uint32_t> myError{0};     // the last error at the failed end of the last operation
  std::atomic<bool> myRunning{false};   // from the worker's start until its end was reported
  // The cancel: the operation's client is stopped by it, so every wait of the run ends at
  // once, and every step tests it. A new one for every operation (set on the GUI thread
  // before the worker starts).
  std::stop_source myCancel;
  // The continue setting as it was when the operation started.
  std::atomic<bool> myContinue{false};
  // Entries the nodes refused that the operation passed over (the continue setting): its
  // end is then "finished with errors", with the count logged.
  std::atomic<uint32_t> myPassedOver{0};
  // The connection the operation was started on: once it closes, the operation ends with
  // "not connected" whatever it did. Set on the GUI thread before the worker starts; the
  // worker reads it and lets it go before its end is reported.
  std::shared_ptr<ModuleConnection> myConnection;
};
