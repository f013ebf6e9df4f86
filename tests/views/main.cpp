// The view tests' entry.
#include "tests/platform/OffscreenTestMain.h"

int main(int argc, char** argv) { return RunTestsOffscreen(argc, argv); }
