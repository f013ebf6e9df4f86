// The online view tests' entry: the window system on Qt's offscreen platform, with the
// simulator plug-in connected as the module.
#include "tests/platform/OffscreenTestMain.h"

int main(int argc, char** argv) { return RunTestsOffscreen(argc, argv); }
