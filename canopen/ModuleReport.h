// ModuleReport: how a call to the manager module ended, as the application's error: the
// codes the error texts know (a malformed reply 2, a module error its code + 97, a node's
// abort its mapped code with the abort code as detail, the link's own code). Pure mappings:
// nothing here records a thread's last error.
#pragma once

#include <cstdint>

#include "core/DYX_Error.h"
#include "client/ModuleResult.h"

// The application code of a module error code other than 603: code + 97 (6 gives 103; 9
// gives 106, which has no text of its own).
uint32_t QmodModuleErrorToApplicationError(uint16_t moduleCode);

// The application error a result stands for; 0 for a reply that arrived.
uint32_t ModuleResultError(const ModuleResult& result);

// The result as an error value: its code, and for a node's abort the abort code as eight
// hexadecimal digits of detail ("ERROR: %x (06020000)"); code 0 for a reply that arrived.
DYX_TakenError ModuleResultTaken(const ModuleResult& result);

// The error log's line of a failed result, as the failure report writes it ("ERROR: %x",
// a node's abort with its code as detail); none for a cancel, which is no failure to log,
// nor in a quiet scope.
void LogModuleFailure(const ModuleResult& result);

// The tick's report of a failed result: logged as LogModuleFailure does and set as the
// calling thread's last error, for the error box to show (a cancel without a log line);
// nothing in a quiet scope. True when the reply arrived.
bool ReportModuleFailure(const ModuleResult& result);

// Whether the node refused the request: an SDO abort it answered with (not the SDO
// time-out). A malformed reply, a value of the wrong length, a module error or a failed
// connection is no refusal.
bool IsModuleRefusal(const ModuleResult& result);
