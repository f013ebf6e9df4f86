// PLT_Scale: the sizes and positions the design gives in pixels (pane widths, splitter
// positions, column widths) are logical pixels of a 96-dpi display. These scale them for the
// display, and back for what is saved. Where the window system scales whole windows itself
// (a device pixel ratio above 1, as QT_SCALE_FACTOR gives), the display already counts in
// logical pixels and the factor is 1; a display that only raises its dots per inch (every
// text twice as large) gets its ratio to 96, in quarter steps, never below 1.
#pragma once

double PLT_DisplayScale();
// Logical pixels to the display's: 200 at a factor of 2 is 400.
int PLT_Scaled(int logical);
// The display's pixels to logical ones: 400 at a factor of 2 is 200.
int PLT_Logical(int pixels);
// Test hook: the factor to use instead of the display's (0: the display's own again).
void PLT_SetTestDisplayScale(double scale);
