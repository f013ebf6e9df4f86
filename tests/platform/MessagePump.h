// Message pumping for the window tests of the platform and the toolkit: the queued
// messages handed to their windows, with the window system's pending work (painting,
// deferred deletion) before or after them. Header only.
#pragma once

#include "platform/PLT_Loop.h"

// Hands every queued message to its window, as the program's loop does.
inline void DispatchQueuedMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The window system's pending work, then every queued message.
inline void PumpMessages() {
  PLT_ProcessPending();
  DispatchQueuedMessages();
}

// Every queued message, then the pending work the messages left.
inline void PumpMessagesThenPending() {
  DispatchQueuedMessages();
  PLT_ProcessPending();
}
