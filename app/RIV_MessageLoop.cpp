// RIV_MessageLoop: the program's main loop: a one-shot 50 ms timer re-armed after every
// tick, every queued message handled per pass, and the host tick after the timer or after
// any input that was not only painting.
#include "app/RIV_Entry.h"

#include "core/DYX_Error.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

// 50 ms ahead, relative, in 100 ns units.
constexpr int64_t kTickDueTime = -500000;
// Without a timer the loop sleeps this long per pass.
constexpr DWORD kTickMilliseconds = 50;
// The wait ends on input of every kind.
constexpr DWORD kEveryInput = 0xFF;

bool Arm(HANDLE timer) { return SetWaitableTimer(timer, &kTickDueTime, 0, nullptr, nullptr, FALSE) != 0; }

// Handles every queued message. *quit: WM_QUIT was met (its code in *code); *handled: any
// message was; the result: every handled message was WM_PAINT.
bool PumpMessages(bool* quit, int* code, bool* handled) {
  bool onlyPaint = true;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *quit = true;
      *code = int(msg.wParam);
      return onlyPaint;
    }
    *handled = true;
    if (msg.message != WM_PAINT) onlyPaint = false;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return onlyPaint;
}

}  // namespace

bool DYX_RunMessageLoopPass(bool input, int* code, bool* ticked) {
  *ticked = false;
  if (input) {
    bool quit = false, handled = false;
    bool onlyPaint = PumpMessages(&quit, code, &handled);
    if (quit) return true;
    // Only a burst of nothing but painting skips the tick (and keeps the timer as armed).
    if (handled && onlyPaint) return false;
  }
  RIV_ApplicationHost::Tick();
  *ticked = true;
  return false;
}

int DYX_RunMessageLoop() {
  HANDLE timer = CreateWaitableTimer(nullptr, FALSE, nullptr);
  if (timer && !Arm(timer)) {
    CloseHandle(timer);
    timer = nullptr;
  }
  int code = 0;
  for (;;) {
    bool input = true;
    if (timer) {
      input = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, kEveryInput) == WAIT_OBJECT_0 + 1;
    } else {
      Sleep(kTickMilliseconds);
    }
    bool ticked = false;
    if (DYX_RunMessageLoopPass(input, &code, &ticked)) break;
    if (!ticked) continue;
    if (timer && !Arm(timer)) {
      CloseHandle(timer);
      timer = nullptr;
    }
  }
  if (!DYX_IsQuiet()) DYX_SetLastError(DYX_ERR_QUIT);
  if (timer) CloseHandle(timer);
  return code;
}
