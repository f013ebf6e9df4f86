// DeferredCommand: a request that a window procedure queues for the next host tick (a menu
// or accelerator command, a view's close request, the exit request).
#pragma once

#include <cstdint>

enum DeferredCommandType : int32_t {
  DeferredCommandExecute = 0,    // value: the command id
  DeferredCommandCloseView = 1,  // value: the view id
  DeferredCommandExit = 2,       // value: 0, or DeferredExitWithoutQuestion
};
// The exit a termination signal asks for: no question about unsaved changes, the project
// file stays as last saved and unsaved changes go into a recovery copy.
inline constexpr int32_t DeferredExitWithoutQuestion = 1;

struct DeferredCommand {
  int32_t myKind = DeferredCommandExecute;  // DeferredCommandType
  int32_t myValue = 0;
};
