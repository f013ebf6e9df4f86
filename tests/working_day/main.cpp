// The working day's entry: the window system on Qt's offscreen platform unless
// QT_QPA_PLATFORM names another (xcb for screenshots with real fonts); the driver sets the
// user's folders itself.
#include "tests/platform/OffscreenTestMain.h"

int main(int argc, char** argv) { return RunTestsOffscreen(argc, argv); }
