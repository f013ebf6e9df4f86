// BoxUser: the user at the program's message boxes, as the toolkit's idle callback (the
// boxes' own loops tick it): Enter on a box's second tick, and again while the box stands.
// A box that still stands long after ends the test program: the test fails rather than
// waits. Header only.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/PLT_Window.h"
#include "tests/support/WaitFor.h"

// The boxes' loops tick every 50 ms.
inline constexpr int kBoxUserDeadlineTicks = int(kWaitDeadline / std::chrono::milliseconds(50));
inline int gBoxesShown = 0;  // boxes the user met
inline int gBoxTicks = 0;    // ticks of the box that stands; the test sets 0 before a box may come

inline bool UserClosesTheBoxes() {
  if (!PLT_TestModalWindowOpen()) return true;
  if (++gBoxTicks == 1) ++gBoxesShown;
  if (gBoxTicks >= 2) {
    PLT_TestKey(VK_RETURN, true, u"\r");
    PLT_TestKey(VK_RETURN, false);
  }
  if (gBoxTicks > kBoxUserDeadlineTicks) {
    std::fprintf(stderr, "A message box did not close on Enter: the test program ends.\n");
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return true;
}
