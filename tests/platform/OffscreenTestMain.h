// The entry of the test programs that need the window system (the platform's and the
// toolkit's): Qt's offscreen platform unless one is chosen, the application object, then
// every test. Included by each such program's main.cpp and nowhere else.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/PLT_Loop.h"

// The font library keeps a cache for the life of the process, which the leak checker of
// sanitized builds would report; the leak is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

inline int RunTestsOffscreen(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  if (!PLT_Initialize(argc, argv)) return 2;
  return RUN_ALL_TESTS();
}
