// The entry of the typed-keys tests: the real program on the X display that
// tests/smoke/typed-keys.sh makes for them (ZEK_TYPED_KEYS_DISPLAY names it), its keys and
// clicks sent through the X server. Without that display the tests skip: they would type into
// whatever the desktop shows.
#include <cstdlib>

#include "tests/platform/OffscreenTestMain.h"

int main(int argc, char** argv) {
  if (const char* display = getenv("ZEK_TYPED_KEYS_DISPLAY"); display && *display) {
    setenv("DISPLAY", display, 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  return RunTestsOffscreen(argc, argv);
}
