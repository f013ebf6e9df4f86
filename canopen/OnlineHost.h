// OnlineHost: what the online workers (an operation's run, the status passes, the scan) need
// of the application, and no more: where their words go, and the flags that fence the status
// passes. The application implements it; each worker is given it when it is made.
#pragma once

#include <cstdint>

#include "canopen/WorkerWords.h"

class OnlineHost {
 public:
  virtual ~OnlineHost() = default;

  // A line for the info log, and the progress view's text and percent (done ends the
  // operation's run): the GUI thread makes the words (any thread).
  virtual void LogWords(WorkerWords words) = 0;
  virtual void ShowProgress(const WorkerWords& text, int32_t percent, bool done) = 0;
  // The user's status polling setting; a scan runs (from its command until the tick has
  // handled its end); a download or upload body runs. Any thread.
  virtual bool IsPollingEnabled() const = 0;
  virtual bool IsScanRunning() const = 0;
  virtual bool IsTransferRunning() const = 0;
};
