// ModuleReport: how a call to the manager module ended, as the application's error: the
// codes the error texts know (a malformed reply 2, a module error its code + 97, a node's
// abort its mapped code with the abort code as detail, the link's own code), recorded as
// the calling thread's last error.
#pragma once

#include <cstdint>

#include "client/ModuleResult.h"

// The application code of a module error code other than 603: code + 97 (6 gives 103; 9
// gives 106, which has no text of its own).
uint32_t QmodModuleErrorToApplicationError(uint16_t moduleCode);

// The application error a result stands for; 0 for a reply that arrived.
uint32_t ModuleResultError(const ModuleResult& result);

// Records the result as the calling thread's last error (a node's abort with its code as
// eight hexadecimal digits of detail; a cancel without a log line) and keeps it as the
// thread's last module result. True when the reply arrived, else false with the error set.
bool ReportModuleResult(const ModuleResult& result);

// The last result ReportModuleResult kept on the calling thread.
ModuleResult LastModuleResult();
