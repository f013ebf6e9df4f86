// SimErrors: the error codes the simulator reports to the host and their static texts.
// Where the host has a communication code of its own the simulator uses it, so the user
// reads the host's translated text; the rest are the simulator's own.
#pragma once

#include <cstdint>

enum SimPluginError : uint32_t {
  kSimOk = 0,
  kSimErrNotInitialised = 0x1000000C,  // TEM_InitConnection has not run
  kSimErrTimeout = 0x10000003,         // no reply within the reply time-out
  kSimErrFailedSend = 0x10000007,      // a request without bytes, or of more than 65536
  kSimErrFailedReceive = 0x10000008,   // no request outstanding, or no buffer
  kSimErrNotConnected = 0x1000000D,    // no connection open, or another handle
  kSimErrSettings = 0x1000001A,        // a settings block that is not valid
  kSimErrNetworkFile = 0x5A530001,     // the network file or one of its EDS files cannot be read
  kSimErrNetworkInvalid = 0x5A530002,  // the network file or an EDS file is not valid
  kSimErrAlreadyOpen = 0x5A530003,     // one connection at a time
  kSimErrNoPage = 0x5A530004,          // the set-up page cannot be shown
  kSimErrReplyTooLong = 0x5A530005,    // the reply does not fit the receive buffer
  kSimErrLogNotRegular = 0x5A530006,   // the communication log's path is no regular file
  kSimErrLogNotOpened = 0x5A530007,    // the communication log cannot be opened
};

// The text of a code, or null for a code that is not the simulator's.
const char16_t* SimErrorText(uint32_t code);
