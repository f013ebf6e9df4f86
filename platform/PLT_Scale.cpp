// PLT_Scale: the display's factor for the design's pixel sizes, from the screen's logical
// dots per inch.
#include "platform/PLT_Scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
double gTestScale = 0.0;
}  // namespace

double PLT_DisplayScale() {
  if (gTestScale > 0.0) return gTestScale;
  QScreen* screen = QGuiApplication::primaryScreen();
  double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  // 120 dpi is 1.25, 144 is 1.5, 192 is 2.
  double scale = std::round(dpi / 96.0 * 4.0) / 4.0;
  return scale > 1.0 ? scale : 1.0;
}

int PLT_Scaled(int logical) { return int(std::lround(double(logical) * PLT_DisplayScale())); }

int PLT_Logical(int pixels) { return int(std::lround(double(pixels) / PLT_DisplayScale())); }

void PLT_SetTestDisplayScale(double scale) { gTestScale = scale > 0.0 ? scale : 0.0; }
