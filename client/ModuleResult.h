// ModuleResult: how one call to the manager module ended, as a value: the reply arrived and
// was good, or why not (the connection closed, no answer, a reply the protocol does not
// allow, the module's own error, the node's refusal with its abort code, a cancel, or a
// refusal on this side before or after the exchange). The callers above make words of it.
// Its code is the module's error, the node's abort code or the plug-in's connection error;
// where the plug-in names none, or the connection lacks an entry point, it is one of the
// framework's codes (RIV_LOC_ERR_COMM_FAILED_SEND or _RECV, RIV_LOC_ERR_CONNECTION_NOT_VALID,
// kModuleErrNoSendEntryPoint).
#pragma once

#include <cstdint>

enum class ModuleOutcome : uint8_t {
  Answered,      // a well-formed reply
  NotConnected,  // the connection is closed (going offline, another plug-in) or there is none
  NoAnswer,      // the request could not be sent or no reply came: myCode is the link's error
  Malformed,     // a reply the protocol does not allow (too short, wrong echo, counter or flag)
  ModuleError,   // an error reply of the module: myCode is its error code
  NodeAbort,     // an error reply carrying the node's SDO abort: myCode is the abort code
  Cancelled,     // the caller's stop was seen before the next exchange
  WrongSize,     // a value of another length than the one expected
  NoRoom,        // a value larger than the caller's fixed buffer
  TooLarge,      // an object above 65535 bytes cannot be written (nothing was sent)
  OutOfMemory,   // a growing buffer could not grow
};

struct ModuleResult {
  ModuleOutcome myOutcome = ModuleOutcome::Answered;
  uint32_t myCode = 0;

  bool Ok() const { return myOutcome == ModuleOutcome::Answered; }
  // Whether the module did not answer at all (a time-out, a lost link or a closed
  // connection): every further exchange would wait as long or fail the same way.
  bool Silent() const { return myOutcome == ModuleOutcome::NoAnswer || myOutcome == ModuleOutcome::NotConnected; }

  static ModuleResult Answered() { return {}; }
  static ModuleResult Of(ModuleOutcome outcome, uint32_t code = 0) { return {outcome, code}; }
};
