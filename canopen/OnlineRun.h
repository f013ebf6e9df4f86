// OnlineRun: one online operation's run on its worker (the "Communication" thread's download
// or upload, an NMT command): the module client it was given when it started (over the
// connection it started on, stopped by the operation's cancel), how it failed, kept as a
// value, its progress text, and the steps the operations share: the cancel test, one write
// with its failure logged, the pass-over of an entry the node refused. The worker keeps codes
// and results; the GUI thread makes the words of them (through the run's OnlineHost).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/DYX_Error.h"
#include "client/ModuleClient.h"
#include "client/ModuleResult.h"
#include "canopen/ModuleReport.h"
#include "canopen/WorkerWords.h"

class OnlineHost;
struct OperationStatus;

// How a run failed: the exchange that failed, or a failure that is no exchange (the
// project's refusal, memory, a stream that ends early, a value the project does not take,
// the cancel seen between two steps) with its error. Code 0: nothing left to say (none, or
// the run logged its failure itself).
struct OnlineFailure {
  ModuleResult myExchange;   // not Answered: the failed exchange
  DYX_TakenError myError;    // when myExchange is Answered

  // A failed exchange; a failure with its error (a code alone: no detail).
  static OnlineFailure Of(const ModuleResult& exchange) { return OnlineFailure{exchange, {}}; }
  static OnlineFailure Of(const DYX_TakenError& error) { return OnlineFailure{ModuleResult::Answered(), error}; }
  static OnlineFailure Of(uint32_t code) {
    OnlineFailure failure;
    failure.myError.myCode = code;
    return failure;
  }

  bool IsExchange() const { return !myExchange.Ok(); }
  // The error as its text shows it: the code with its detail (a node's abort code as eight
  // hexadecimal digits).
  DYX_TakenError Taken() const { return IsExchange() ? ModuleResultTaken(myExchange) : myError; }
  uint32_t Code() const { return IsExchange() ? ModuleResultError(myExchange) : myError.myCode; }
};

// A transfer's failure in the key's words: "Node %1, object %2 sub %3: %4" ("Node %1, object
// %2: %3" for the object itself, subIndex -1), the error's text last (alone when the key's
// words cannot be made). The numbers are the worker's, the words the GUI thread's.
WorkerWords TransferFailureWords(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex,
                                 const DYX_TakenError& error);

class OnlineRun {
 public:
  // status: what the operation shares with the GUI thread (its cancel, the continue setting
  // as it started, the entries passed over); null for a run that has none of them (an NMT
  // command: never cancelled, never going on after a failure).
  OnlineRun(OnlineHost* host, ModuleClient client, OperationStatus* status = nullptr);

  const ModuleClient& Client() const { return myClient; }
  // The run's stop: its waits that are no exchange (a boot wait, the fence) end with it.
  const std::stop_token& StopToken() const { return myClient.StopToken(); }
  const OnlineFailure& Failure() const { return myFailure; }

  // ---- The failure, kept (the latest replaces the one before); each returns false ----
  // A failed exchange, with the error log's line the failure report writes.
  bool Fail(const ModuleResult& result);
  // A failure that is no exchange, with the error log's line "ERROR: %x".
  bool Fail(uint32_t code);
  // An error taken earlier (the plan's refusal, a node's concise DCF that could not be made).
  bool Fail(const DYX_TakenError& error);
  // A library call that reported its failure as the calling thread's last error.
  bool FailWithLastError();
  // Whether the last failure was an exchange ended by the cancel, or one the node refused
  // (an SDO abort it answered with, not the SDO time-out).
  bool FailedOnCancel() const { return myFailure.myExchange.myOutcome == ModuleOutcome::Cancelled; }
  bool FailedOnRefusal() const { return IsModuleRefusal(myFailure.myExchange); }

  // ---- The steps ----
  // True when the operation was cancelled (its client stopped: the user abort kept, without
  // a log line) or its connection went (RIV_LOC_ERR_NOT_CONNECTED kept).
  bool IsCancelled();
  // Whether the connection the run started on has gone (offline, or another connection made
  // since).
  bool ConnectionLost() const;
  // One write with its failure logged (a cancel is not: the operation's end says it).
  // *refused tells whether the node refused the entry (an SDO abort it answered with)
  // rather than the module or the connection failing.
  bool WriteEntry(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data, uint32_t bitLength,
                  bool* refused);
  // After a failed entry, already logged: true when the operation goes on with the next one,
  // which only the continue setting and a refusal by the node allow (the entry is counted as
  // passed over). A lost connection, a module that does not answer or fails, and a cancel
  // end the operation.
  bool PassesOver(bool refused);
  // The kept failure logged in the key's words: node, index, sub-index (none for -1) and the
  // error's text (the error's text alone when the key's cannot be made); the failure then
  // counts as said (code 0), so the operation's end adds no second line. The words are made
  // on the GUI thread. A cancel is not logged: it stays the run's failure.
  void LogTransferFailure(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex);

  // ---- Progress ----
  // The key with its arguments becomes the progress text (shown as the key itself when its
  // text cannot be made), or the words as given.
  void SetProgressText(const char* key, std::initializer_list<std::u16string> args);
  void SetProgressText(WorkerWords text) { myProgressText = std::move(text); }
  // The progress view shows the text at percent.
  void ShowProgress(int32_t percent);

 private:
  OnlineHost* myHost;
  ModuleClient myClient;
  OperationStatus* myStatus;
  OnlineFailure myFailure;
  WorkerWords myProgressText;
};
