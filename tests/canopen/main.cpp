// The CANopen application tests' entry: the window system on Qt's offscreen platform, so that
// the GUI thread's waits pump as the program's do.
#include "tests/platform/OffscreenTestMain.h"

int main(int argc, char** argv) { return RunTestsOffscreen(argc, argv); }
