// BoxUser: the user at the program's message boxes, as the toolkit's idle callback (the
// boxes' own loops tick it): Enter on a box's second tick, and again while the box stands.
// A box that still stands long after ends the test program: the test fails rather than
// waits. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/PLT_Window.h"

inline constexpr int kBoxUserDeadlineTicks = 200;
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
    ADD_FAILURE() << "a message box did not close on Enter";
    std::_Exit(1);
  }
  return true;
}
