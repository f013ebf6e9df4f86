// RunProgramLoop: the program's main loop over the platform's primitives, for the loop tests
// and the idle-loop benchmark. Header only and free of GoogleTest.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

// Waits for input or the one-shot 50 ms timer; hands every queued message to its window;
// ticks unless the pass saw only painting; re-arms the timer after each tick. Returns the
// code of the quit message that ends it.
inline int RunProgramLoop(const std::function<void()>& tick) {
  HANDLE timer = CreateWaitableTimer(nullptr, FALSE, nullptr);
  const int64_t due = -500000;  // 50 ms in 100 ns units, relative
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
    bool handled = false;
    bool onlyPaint = true;
    if (r == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          CloseHandle(timer);
          return int(intptr_t(msg.wParam));
        }
        handled = true;
        if (msg.message != WM_PAINT) onlyPaint = false;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (handled && onlyPaint) continue;
    tick();
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  }
}
