// smoke_probe: waits for the main window of a running program on an X display, saves a
// screenshot of it, refuses a blank one, then asks the window to close the way the window
// system does (WM_DELETE_WINDOW). Used by the smoke test that starts the real program.
//
//   smoke_probe <pid> <screenshot.png> [timeout seconds]
//
// Exit 0 when the window appeared, was not blank and was asked to close; 1 otherwise.
//
//   smoke_probe --colours <window id>
//
// Prints how many colours the window shows on the screen (at most 4096) and, in hexadecimal,
// the colour most of its pixels show: a window that has drawn nothing shows one colour, or
// what lay on the screen where it opened, rarely in its own background colour.
//
//   smoke_probe --run-left <window id> <x> <y>
//
// Prints how many pixels of the window's row y, from x leftwards, show the colour of the
// pixel at (x, y) without a break: the width of an empty pane on the screen.
// Qt before Xlib: Xlib's macros (Status, None, ...) break Qt's headers.
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

long PidOf(Display* display, Window window, Atom pidAtom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success && data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

// The largest viewable top-level window of the process, or None.
Window FindMainWindow(Display* display, long pid, XWindowAttributes* found) {
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(display), parent = None, *children = nullptr;
  unsigned int count = 0;
  Window best = None;
  long bestArea = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (PidOf(display, children[i], pidAtom) != pid) continue;
    long area = long(attributes.width) * attributes.height;
    if (area > bestArea) {
      best = children[i];
      bestArea = area;
      *found = attributes;
    }
  }
  if (children) XFree(children);
  return best;
}

// Rows y to y + rows - 1 of a viewable window as the screen shows them (what lies over the
// window included); all of its rows from y with rows < 0. Null when the window is not
// viewable or the rows are not in it; *width is the window's width.
XImage* ScreenRows(Display* display, Window window, int y, int rows, int* width) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return nullptr;
  if (y < 0 || y >= attributes.height) return nullptr;
  if (rows < 0) rows = attributes.height - y;
  int x = 0, top = 0;
  Window child = None;
  Window root = DefaultRootWindow(display);
  XTranslateCoordinates(display, window, root, 0, 0, &x, &top, &child);
  *width = attributes.width;
  return XGetImage(display, root, x, top + y, unsigned(attributes.width), unsigned(rows), AllPlanes, ZPixmap);
}

// The colours of the window as the screen shows it, counted up to 4096, and the colour
// most of its pixels show.
struct WindowColours {
  size_t count = 0;
  unsigned long commonest = 0;
};

WindowColours CountColours(Display* display, Window window) {
  WindowColours result;
  int width = 0;
  XImage* image = ScreenRows(display, window, 0, -1, &width);
  if (!image) return result;
  std::map<unsigned long, size_t> colours;
  for (int row = 0; row < image->height; ++row)
    for (int column = 0; column < width; ++column) ++colours[XGetPixel(image, column, row) & 0xFFFFFFu];
  XDestroyImage(image);
  size_t most = 0;
  for (const auto& [colour, pixels] : colours) {
    if (pixels <= most) continue;
    most = pixels;
    result.commonest = colour;
  }
  result.count = std::min<size_t>(colours.size(), 4096);
  return result;
}

// The row of pixels of a viewable window as the screen shows it, left to right; empty when
// it cannot be read.
std::vector<unsigned long> WindowRow(Display* display, Window window, int y) {
  std::vector<unsigned long> row;
  int width = 0;
  XImage* image = ScreenRows(display, window, y, 1, &width);
  if (!image) return row;
  for (int column = 0; column < width; ++column) row.push_back(XGetPixel(image, column, 0) & 0xFFFFFFu);
  XDestroyImage(image);
  return row;
}

// How many pixels of the row, from x leftwards, have the colour of the pixel at x.
int RunLeft(const std::vector<unsigned long>& row, int x) {
  if (x < 0 || x >= int(row.size())) return 0;
  int left = x;
  while (left > 0 && row[size_t(left - 1)] == row[size_t(x)]) --left;
  return x - left + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--run-left") {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      std::fprintf(stderr, "smoke_probe: no X display\n");
      return 1;
    }
    std::vector<unsigned long> row = WindowRow(display, Window(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[4]));
    XCloseDisplay(display);
    std::printf("%d\n", RunLeft(row, std::atoi(argv[3])));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--colours") {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      std::fprintf(stderr, "smoke_probe: no X display\n");
      return 1;
    }
    WindowColours colours = CountColours(display, Window(std::strtoul(argv[2], nullptr, 0)));
    std::printf("%zu %06lx\n", colours.count, colours.commonest);
    XCloseDisplay(display);
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: smoke_probe <pid> <screenshot.png> [timeout seconds]\n");
    return 1;
  }
  long pid = std::strtol(argv[1], nullptr, 10);
  int timeout = argc > 3 ? std::atoi(argv[3]) : 60;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "smoke_probe: no X display\n");
    return 1;
  }
  XWindowAttributes attributes;
  Window window = None;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  while (window == None && std::chrono::steady_clock::now() < deadline) {
    window = FindMainWindow(display, pid, &attributes);
    if (window == None) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (window == None) {
    std::fprintf(stderr, "smoke_probe: no window of process %ld within %d s\n", pid, timeout);
    return 1;
  }
  // Let the first layout and paint happen.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  window = FindMainWindow(display, pid, &attributes);
  if (window == None) {
    std::fprintf(stderr, "smoke_probe: the window went away\n");
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "smoke_probe: the window could not be read\n");
    return 1;
  }
  QImage shot(attributes.width, attributes.height, QImage::Format_RGB32);
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(shot.scanLine(y));
    for (int x = 0; x < attributes.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      line[x] = QRgb(0xFF000000u | (pixel & 0xFFFFFFu));
      if (colours.size() < 4096) colours.insert(pixel & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  bool saved = shot.save(QString::fromLocal8Bit(argv[2]), "PNG");
  std::printf("smoke_probe: window 0x%lx %dx%d, %zu colours%s, screenshot %s\n", window, attributes.width,
              attributes.height, colours.size(), colours.size() >= 4096 ? "+" : "", saved ? argv[2] : "not saved");
  // A window of one or two colours has drawn nothing.
  if (colours.size() < 16) {
    std::fprintf(stderr, "smoke_probe: the window is blank\n");
    return 1;
  }
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return saved ? 0 : 1;
}
