// PLT_ImageList: image lists as lists of Qt images, and the drag image as a frameless,
// top-most window that lets the mouse through.
#include "platform/PLT_ImageList.h"

#include <QLabel>
#include <QPixmap>

#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Internal.h"

// Keeps equally sized images in a list and shows one of them as a translucent window that follows
// a drag. Adding cuts a bitmap strip into images, which drawing and dragging then pick by index. A
// drag is one program-wide state: begin copies an image into it, enter creates and shows the
// window, move repositions it, leave hides it and end destroys it. Calls that need a list check
// its handle first, and the drag calls fail while no drag is running.
struct PLT_ImageListTag {
  int cx = 0;
  int cy = 0;
  std::vector<QImage> images;  // premultiplied ARGB, cx x cy each
};

namespace {

// Holds every live list, so a handle is checked by looking up its address, without reading the
// memory it points at.
std::unordered_set<HIMAGELIST> gLists;

HIMAGELIST Valid(HIMAGELIST list) { return list && gLists.count(list) ? list : nullptr; }

int AddImages(HIMAGELIST list, QImage strip) {
  // A strip narrower than one image adds nothing.
  if (strip.isNull() || list->cx <= 0 || strip.width() < list->cx) return -1;
  int first = int(list->images.size());
  // Columns left over at the right are dropped: with cx 48, a strip 100 wide gives images at x 0
  // and 48, and the last 4 columns are lost.
  for (int x = 0; x + list->cx <= strip.width(); x += list->cx) {
    // The copy is always cy high: a taller strip is cropped, and rows missing from a shorter one
    // are filled with zero pixels.
    list->images.push_back(strip.copy(x, 0, list->cx, list->cy).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  return first;
}

// The drag: the list's image, its hot spot, the window it is shown in (a frameless label).
struct Drag {
  QImage image;
  int hotX = 0;
  int hotY = 0;
  HWND lock = nullptr;
  POINT last;
  bool shown = false;
  std::unique_ptr<QLabel> window;
};
// Null while nothing is dragged.
Drag* gDrag = nullptr;

// Without a window the rectangle stays zero, so x and y are already screen coordinates.
POINT ScreenPoint(HWND lock, int x, int y) {
  RECT r{0, 0, 0, 0};
  if (lock) GetWindowRect(lock, &r);
  return POINT{r.left + x, r.top + y};
}

void Place() {
  if (!gDrag || !gDrag->window) return;
  // Keeps the hot spot under the pointer: with the pointer at (300, 200) and hot spot (10, 12),
  // the window goes to (290, 188).
  gDrag->window->move(gDrag->last.x - gDrag->hotX, gDrag->last.y - gDrag->hotY);
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* list = new PLT_ImageListTag;
  list->cx = cx;
  list->cy = cy;
  gLists.insert(list);
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!Valid(list)) return FALSE;
  gLists.erase(list);
  delete list;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return Valid(list) ? int(list->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!Valid(list)) return FALSE;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  if (!Valid(list)) return -1;
  return AddImages(list, PLT_ImageOfBitmap(image, true));
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
  if (!Valid(list)) return -1;
  // Unpremultiplied pixels are needed here, as premultiplying would alter the colours of
  // translucent ones and they would miss the mask colour.
  QImage strip = PLT_ImageOfBitmap(image, true).convertToFormat(QImage::Format_ARGB32);
  if (strip.isNull()) return -1;
  QRgb mask = qRgb(GetRValue(maskColour), GetGValue(maskColour), GetBValue(maskColour));
  for (int y = 0; y < strip.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x) {
      // Alpha is left out of the comparison, so a match depends on colour alone.
      if ((row[x] & 0x00FFFFFF) == (mask & 0x00FFFFFF)) row[x] = 0;
    }
  }
  return AddImages(list, strip);
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT) {
  QPainter* painter = PLT_PainterOf(dc);
  if (!Valid(list) || !painter || index < 0 || size_t(index) >= list->images.size()) return FALSE;
  painter->drawImage(QPoint(x, y), list->images[size_t(index)]);
  return TRUE;
}

QImage PLT_ImageListImage(HIMAGELIST list, int index) {
  if (!Valid(list) || index < 0 || size_t(index) >= list->images.size()) return QImage();
  return list->images[size_t(index)];
}

BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int hotX, int hotY) {
  if (!Valid(list) || index < 0 || size_t(index) >= list->images.size()) return FALSE;
  // Runs after the checks, so a rejected call leaves a running drag as it was.
  ImageList_EndDrag();
  gDrag = new Drag;
  // The drag has its own image and no longer depends on the list.
  gDrag->image = list->images[size_t(index)];
  gDrag->hotX = hotX;
  gDrag->hotY = hotY;
  return TRUE;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
  if (!gDrag) return FALSE;
  gDrag->lock = lock;
  gDrag->last = ScreenPoint(lock, x, y);
  // The window is made on the first enter and reused after a leave.
  if (!gDrag->window) {
    auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Showing the image must not take activation from the window being used.
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setWindowOpacity(0.75);
    label->setPixmap(QPixmap::fromImage(gDrag->image));
    label->resize(gDrag->image.size());
    gDrag->window.reset(label);
  }
  // Positioned before it is shown, so it doesn't appear at an old place first.
  Place();
  gDrag->window->show();
  gDrag->shown = true;
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  if (!gDrag) return FALSE;
  // The window's rectangle is read again on each move, so the point stays right if that window has
  // moved.
  gDrag->last = ScreenPoint(gDrag->lock, x, y);
  Place();
  return TRUE;
}

// Needs an earlier enter; moves made while hidden still update the position.
BOOL ImageList_DragShowNolock(BOOL show) {
  if (!gDrag || !gDrag->window) return FALSE;
  gDrag->shown = show != FALSE;
  gDrag->window->setVisible(gDrag->shown);
  return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
  if (!gDrag) return FALSE;
  if (gDrag->window) gDrag->window->hide();
  gDrag->shown = false;
  return TRUE;
}

// Deleting the drag also destroys its window; without a drag this does nothing.
void ImageList_EndDrag() {
  delete gDrag;
  gDrag = nullptr;
}

bool PLT_TestDragImagePosition(POINT* topLeft) {
  if (!gDrag || !gDrag->shown || !gDrag->window || !topLeft) return false;
  QPoint p = gDrag->window->pos();
  *topLeft = POINT{p.x(), p.y()};
  return true;
}
