// PLT_Gdi: device contexts over QPainter, the objects selected into them, and the classic
// drawing functions the toolkit draws with.
#include "platform/PLT_Gdi.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/PLT_Bmp.h"
#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Internal.h"

// One GDI object. Stock objects are never freed.
struct PLT_GdiObject {
  enum Kind { kBrush, kPen, kFont, kBitmap } kind = kBrush;
  bool stock = false;
  // Brush and pen.
  QColor colour;
  bool hollow = false;  // null brush or null pen
  int penStyle = PS_SOLID;
  int penWidth = 1;
  // Font.
  LOGFONT logFont;
  QFont font;
  // Bitmap (DIB section).
  int width = 0;
  int height = 0;  // as given: positive bottom-up
  int bitCount = 0;
  int stride = 0;
  std::vector<uint8_t> bits;
  HDC selectedInto = nullptr;
};

struct SavedState {
  HGDIOBJ font, brush, pen;
  COLORREF text, background;
  int mode;
};

struct PLT_DeviceContext {
  QPainter* painter = nullptr;
  bool ownsPainter = false;
  QSize size;
  HWND window = nullptr;
  bool memory = false;
  QImage image;  // a memory context's view of its selected bitmap
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ bitmap = nullptr;
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backColour = RGB(255, 255, 255);
  int backMode = OPAQUE;
  POINT current;
  std::vector<SavedState> saved;
};

namespace {

std::mutex gObjectLock;
std::unordered_set<PLT_GdiObject*> gObjects;
PLT_GdiObject* gSysBrushes[32] = {};
PLT_GdiObject* gStock[32] = {};

PLT_GdiObject* NewObject(PLT_GdiObject::Kind kind) {
  auto* o = new PLT_GdiObject;
  o->kind = kind;
  std::lock_guard<std::mutex> lock(gObjectLock);
  gObjects.insert(o);
  return o;
}

// The 1x1 bitmap every memory context starts with; selecting it back releases the
// caller's bitmap.
PLT_GdiObject* PLT_StockBitmap() {
  static PLT_GdiObject* sBitmap = [] {
    PLT_GdiObject* o = NewObject(PLT_GdiObject::kBitmap);
    o->stock = true;
    o->width = 1;
    o->height = 1;
    o->bitCount = 32;
    o->stride = 4;
    o->bits.assign(4, 0);
    return o;
  }();
  return sBitmap;
}

PLT_GdiObject* Valid(HGDIOBJ h) {
  std::lock_guard<std::mutex> lock(gObjectLock);
  return gObjects.count(h) ? h : nullptr;
}

PLT_GdiObject* ValidOf(HGDIOBJ h, PLT_GdiObject::Kind kind) {
  PLT_GdiObject* o = Valid(h);
  return o && o->kind == kind ? o : nullptr;
}

QFont FontOf(HDC dc) {
  if (dc) {
    if (PLT_GdiObject* f = ValidOf(dc->font, PLT_GdiObject::kFont)) return f->font;
  }
  NONCLIENTMETRICS m;
  SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
  static HFONT sDefault = CreateFontIndirect(&m.lfMessageFont);
  return ValidOf(sDefault, PLT_GdiObject::kFont)->font;
}

void Fill(HDC dc, int x, int y, int w, int h, const QColor& c) {
  if (dc->painter && w > 0 && h > 0) dc->painter->fillRect(QRect(x, y, w, h), c);
}

QColor Sys(int index) { return PLT_ToQColor(GetSysColor(index)); }

// A top-down image of a bitmap's pixels (a copy when the bitmap is stored bottom-up).
QImage ImageOfBitmap(PLT_GdiObject* b, bool withAlpha) {
  QImage::Format format = b->bitCount == 32
                              ? (withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                              : QImage::Format_BGR888;
  int h = std::abs(b->height);
  QImage view(b->bits.data(), b->width, h, b->stride, format);
  return b->height > 0 ? view.mirrored(false, true) : view.copy();
}

void SelectBitmapImage(HDC dc, PLT_GdiObject* b) {
  if (dc->painter) {
    dc->painter->end();
    delete dc->painter;
    dc->painter = nullptr;
  }
  dc->image = QImage();
  dc->size = QSize();
  if (!b) return;
  QImage::Format format = b->bitCount == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888;
  int h = std::abs(b->height);
  dc->image = QImage(b->bits.data(), b->width, h, b->stride, format);
  dc->size = QSize(b->width, h);
  dc->painter = new QPainter(&dc->image);
  dc->ownsPainter = true;
  // Rows of a bottom-up bitmap run upwards in memory: the painter draws through a flip
  // so that logical row 0 is the last row in memory.
  if (b->height > 0) {
    dc->painter->translate(0, h);
    dc->painter->scale(1, -1);
  }
}

}  // namespace

QImage PLT_ImageOfBitmap(HBITMAP bitmap, bool premultipliedAlpha) {
  PLT_GdiObject* b = ValidOf(bitmap, PLT_GdiObject::kBitmap);
  return b ? ImageOfBitmap(b, premultipliedAlpha) : QImage();
}

QFont PLT_QFontOf(HFONT font) {
  if (PLT_GdiObject* f = ValidOf(font, PLT_GdiObject::kFont)) return f->font;
  return FontOf(nullptr);
}

QColor PLT_ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

bool PLT_BrushColor(HBRUSH brush, QColor* colour) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // A system-colour index + 1 stands for that colour's brush (class backgrounds).
  if (v >= 1 && v <= 31) {
    *colour = Sys(int(v) - 1);
    return true;
  }
  PLT_GdiObject* o = ValidOf(brush, PLT_GdiObject::kBrush);
  if (!o || o->hollow) return false;
  *colour = o->colour;
  return true;
}

// ---- System colours and metrics -----------------------------------------------------------

COLORREF GetSysColor(int index) {
  QPalette p = QApplication::palette();
  QColor c;
  switch (index) {
    case COLOR_SCROLLBAR: c = p.color(QPalette::Midlight); break;
    case COLOR_BACKGROUND: c = p.color(QPalette::Dark); break;
    case COLOR_WINDOW: c = p.color(QPalette::Base); break;
    case COLOR_WINDOWFRAME: c = p.color(QPalette::Shadow); break;
    case COLOR_WINDOWTEXT: c = p.color(QPalette::Text); break;
    case COLOR_HIGHLIGHT: c = p.color(QPalette::Highlight); break;
    case COLOR_HIGHLIGHTTEXT: c = p.color(QPalette::HighlightedText); break;
    case COLOR_BTNFACE: c = p.color(QPalette::Button); break;
    case COLOR_BTNSHADOW: c = p.color(QPalette::Mid); break;
    case COLOR_GRAYTEXT: c = p.color(QPalette::Disabled, QPalette::Text); break;
    case COLOR_BTNTEXT: c = p.color(QPalette::ButtonText); break;
    case COLOR_BTNHIGHLIGHT: c = p.color(QPalette::Light); break;
    case COLOR_3DDKSHADOW: c = p.color(QPalette::Shadow); break;
    case COLOR_3DLIGHT: c = p.color(QPalette::Midlight); break;
    case COLOR_INFOTEXT: c = p.color(QPalette::ToolTipText); break;
    case COLOR_INFOBK: c = p.color(QPalette::ToolTipBase); break;
    case COLOR_HOTLIGHT: c = p.color(QPalette::Link); break;
    default: c = p.color(QPalette::Window); break;
  }
  return RGB(c.red(), c.green(), c.blue());
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 32) return nullptr;
  if (!gSysBrushes[index]) {
    gSysBrushes[index] = NewObject(PLT_GdiObject::kBrush);
    gSysBrushes[index]->stock = true;
  }
  // The colour follows the palette of the moment.
  gSysBrushes[index]->colour = Sys(index);
  return gSysBrushes[index];
}

int GetSystemMetrics(int index) {
  QStyle* style = QApplication::style();
  QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 1024;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXVSCROLLARROW: return style->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return style->pixelMetric(QStyle::PM_ScrollBarSliderMin);
    case SM_CYCAPTION: return style->pixelMetric(QStyle::PM_TitleBarHeight);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    // The classic edge is two pixels on each side (DrawEdge draws two).
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return style->pixelMetric(QStyle::PM_LargeIconSize);
    case SM_CXSMICON:
    case SM_CYSMICON: return style->pixelMetric(QStyle::PM_SmallIconSize);
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXMENUCHECK: return style->pixelMetric(QStyle::PM_IndicatorWidth);
    case SM_CYMENUCHECK: return style->pixelMetric(QStyle::PM_IndicatorHeight);
    default: return 0;
  }
}

namespace {
bool gTestWorkAreaSet = false;
RECT gTestWorkArea{};
}  // namespace

void PLT_SetTestWorkArea(const RECT* area) {
  gTestWorkAreaSet = area != nullptr;
  if (area) gTestWorkArea = *area;
}

BOOL PLT_GetWorkArea(RECT* rect) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!rect || !screen) return FALSE;
  if (gTestWorkAreaSet) {
    *rect = gTestWorkArea;
    return TRUE;
  }
  *rect = PLT_ToRect(screen->availableGeometry());
  return TRUE;
}

namespace {

// A monitor handle is its screen's index + 1 in the application's list of screens.
HMONITOR MonitorOf(QScreen* screen) {
  int index = QGuiApplication::screens().indexOf(screen);
  return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(uintptr_t(index + 1));
}

HMONITOR Fallback(QRect area, DWORD flags) {
  if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorOf(QGuiApplication::primaryScreen());
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  // The screen whose area is closest to the rectangle's centre.
  QScreen* best = nullptr;
  int64_t bestDistance = 0;
  QPoint c = area.center();
  for (QScreen* s : QGuiApplication::screens()) {
    QRect g = s->geometry();
    int dx = c.x() < g.left() ? g.left() - c.x() : c.x() > g.right() ? c.x() - g.right() : 0;
    int dy = c.y() < g.top() ? g.top() - c.y() : c.y() > g.bottom() ? c.y() - g.bottom() : 0;
    int64_t d = int64_t(dx) * dx + int64_t(dy) * dy;
    if (!best || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return MonitorOf(best);
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) return nullptr;
  QRect area = PLT_ToQRect(*rect);
  QScreen* best = nullptr;
  int64_t bestOverlap = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    QRect overlap = s->geometry().intersected(area);
    int64_t size = int64_t(overlap.width()) * overlap.height();
    if (size > bestOverlap) {
      best = s;
      bestOverlap = size;
    }
  }
  return best ? MonitorOf(best) : Fallback(area, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  RECT r{point.x, point.y, point.x + 1, point.y + 1};
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  QList<QScreen*> screens = QGuiApplication::screens();
  uintptr_t index = reinterpret_cast<uintptr_t>(monitor);
  if (!info || index == 0 || index > uintptr_t(screens.size())) return FALSE;
  QScreen* s = screens[qsizetype(index - 1)];
  info->rcMonitor = PLT_ToRect(s->geometry());
  info->rcWork = gTestWorkAreaSet ? gTestWorkArea : PLT_ToRect(s->availableGeometry());
  info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

// ---- Fonts ------------------------------------------------------------------------------

BOOL SystemParametersInfo(UINT action, UINT, void* data, UINT) {
  if (!data) return FALSE;
  if (action == SPI_GETWORKAREA) return PLT_GetWorkArea(static_cast<RECT*>(data));
  if (action != SPI_GETNONCLIENTMETRICS) return FALSE;
  auto* m = static_cast<NONCLIENTMETRICS*>(data);
  QFont f = QApplication::font();
  LOGFONT lf;
  int pixels = f.pixelSize();
  if (pixels <= 0) {
    // Points to pixels at the screen's resolution (96 dpi gives 9 pt -> 12 px).
    QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    pixels = int(f.pointSizeF() * dpi / 72.0 + 0.5);
  }
  lf.lfHeight = -std::max(pixels, 1);
  lf.lfWeight = FW_NORMAL;
  std::u16string face = f.family().toStdU16String();
  size_t n = std::min<size_t>(face.size(), 31);
  std::copy(face.begin(), face.begin() + n, lf.lfFaceName);
  lf.lfFaceName[n] = 0;
  m->lfMessageFont = lf;
  m->lfStatusFont = lf;
  return TRUE;
}

namespace {

// Faces that callers name for text laid out in columns. When the desktop has none of them
// installed, the desktop's own fixed-pitch font stands in, never a proportional fallback.
bool IsFixedPitchFace(const QString& face) {
  static const char* const kFaces[] = {"Lucida Console", "Courier New", "Courier", "Consolas",
                                       "Fixedsys", "Terminal", "monospace"};
  for (const char* f : kFaces)
    if (face.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  QFont font;
  if (lf->lfFaceName[0]) font.setFamily(QString::fromUtf16(lf->lfFaceName));
  else font.setFamily(QApplication::font().family());
  if (IsFixedPitchFace(font.family())) {
    font.setStyleHint(QFont::TypeWriter);
    if (!QFontInfo(font).fixedPitch())
      font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  }
  int h = lf->lfHeight;
  if (h < 0) {
    font.setPixelSize(-h);
  } else if (h > 0) {
    // A positive height is the cell height (ascent + descent): scale the character size.
    font.setPixelSize(h);
    int cell = QFontMetrics(font).height();
    if (cell > 0) font.setPixelSize(std::max(1, int(double(h) * h / cell + 0.5)));
  } else {
    font.setPixelSize(std::max(1, -[] {
      NONCLIENTMETRICS m;
      SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
      return m.lfMessageFont.lfHeight;
    }()));
  }
  int weight = lf->lfWeight <= 0 ? FW_NORMAL : std::clamp(int(lf->lfWeight), 100, 900);
  font.setWeight(QFont::Weight(weight));
  font.setItalic(lf->lfItalic != 0);
  font.setUnderline(lf->lfUnderline != 0);
  font.setStrikeOut(lf->lfStrikeOut != 0);
  PLT_GdiObject* o = NewObject(PLT_GdiObject::kFont);
  o->logFont = *lf;
  o->font = font;
  return o;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (!tm) return FALSE;
  QFontMetrics fm(FontOf(dc));
  tm->tmHeight = fm.height();
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  tm->tmInternalLeading = 0;
  tm->tmExternalLeading = std::max(0, fm.leading());
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  tm->tmWeight = FontOf(dc).weight();
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, const char16_t* text, int count, SIZE* size) {
  if (!size || (!text && count > 0) || count < 0) return FALSE;
  QFontMetrics fm(FontOf(dc));
  QString s = QString::fromUtf16(text ? text : u"", count);
  size->cx = fm.horizontalAdvance(s);
  size->cy = fm.height();
  return TRUE;
}

// ---- Device contexts ------------------------------------------------------------------------

HDC PLT_CreatePainterDC(QPainter* painter, QSize size) {
  auto* dc = new PLT_DeviceContext;
  dc->painter = painter;
  dc->size = size;
  return dc;
}

QPainter* PLT_PainterOf(HDC dc) { return dc ? dc->painter : nullptr; }
HWND PLT_WindowOf(HDC dc) { return dc ? dc->window : nullptr; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !paint) return nullptr;
  auto* dc = new PLT_DeviceContext;
  dc->window = hwnd;
  dc->size = rec->client->size();
  if (rec->painter) {
    dc->painter = rec->painter;
    dc->painter->save();
    paint->rcPaint = PLT_ToRect(rec->paintRect);
  } else {
    paint->rcPaint = RECT{};
  }
  paint->hdc = dc;
  // The background was erased before WM_PAINT.
  paint->fErase = FALSE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  HDC dc = paint->hdc;
  if (dc->painter) dc->painter->restore();
  delete dc;
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  auto* dc = new PLT_DeviceContext;
  dc->window = hwnd;
  if (PLT_WindowRecord* rec = PLT_FindWindow(hwnd)) dc->size = rec->client->size();
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  DeleteDC(dc);
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  auto* dc = new PLT_DeviceContext;
  dc->memory = true;
  return dc;
}

BOOL DeleteDC(HDC dc) {
  if (!dc) return FALSE;
  if (PLT_GdiObject* b = ValidOf(dc->bitmap, PLT_GdiObject::kBitmap)) b->selectedInto = nullptr;
  if (dc->ownsPainter && dc->painter) {
    dc->painter->end();
    delete dc->painter;
  }
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  PLT_GdiObject* o = Valid(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case PLT_GdiObject::kFont:
      old = dc->font;
      dc->font = o;
      break;
    case PLT_GdiObject::kBrush:
      old = dc->brush;
      dc->brush = o;
      break;
    case PLT_GdiObject::kPen:
      old = dc->pen;
      dc->pen = o;
      break;
    case PLT_GdiObject::kBitmap:
      // A bitmap goes into one memory context at a time.
      if (!dc->memory || (!o->stock && o->selectedInto && o->selectedInto != dc)) return nullptr;
      old = dc->bitmap ? dc->bitmap : PLT_StockBitmap();
      if (PLT_GdiObject* previous = ValidOf(old, PLT_GdiObject::kBitmap)) previous->selectedInto = nullptr;
      dc->bitmap = o;
      if (!o->stock) o->selectedInto = dc;
      SelectBitmapImage(dc, o);
      break;
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  if (!dc) return nullptr;
  if (kind == OBJ_FONT) return dc->font;
  if (kind == OBJ_BITMAP) return dc->bitmap;
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  PLT_GdiObject* o = Valid(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  // A bitmap still selected into a context is refused, as the window system does.
  if (o->kind == PLT_GdiObject::kBitmap && o->selectedInto) return FALSE;
  {
    std::lock_guard<std::mutex> lock(gObjectLock);
    gObjects.erase(o);
  }
  delete o;
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!dc) return 0;
  COLORREF old = dc->textColour;
  dc->textColour = colour;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!dc) return 0;
  COLORREF old = dc->backColour;
  dc->backColour = colour;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  int old = dc->backMode;
  dc->backMode = mode;
  return old;
}

// ---- Text ----------------------------------------------------------------------------------

int DrawText(HDC dc, const char16_t* text, int count, RECT* rect, UINT format) {
  if (!dc || !rect || !text) return 0;
  QString s = count < 0 ? QString::fromUtf16(text) : QString::fromUtf16(text, count);
  QFont font = FontOf(dc);
  QFontMetrics fm(font);
  int flags = 0;
  if (format & DT_CENTER) flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  bool single = (format & DT_SINGLELINE) != 0;
  if (single) {
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (format & DT_VCENTER) flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM) flags |= Qt::AlignBottom;
    else flags |= Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
  }
  if ((format & DT_WORDBREAK) && !single) flags |= Qt::TextWordWrap;
  if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  QRect r = PLT_ToQRect(*rect);
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
    s = fm.elidedText(s, mode, std::max(0, r.width()), flags);
  }
  // Measuring wraps within the rectangle's width, as drawing would.
  QRect bound = fm.boundingRect(QRect(r.left(), r.top(), (flags & Qt::TextWordWrap) ? r.width() : 1 << 20, 1 << 20),
                                flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight), s);
  int height = s.isEmpty() ? fm.height() : bound.height();
  if (format & DT_CALCRECT) {
    rect->right = rect->left + bound.width();
    rect->bottom = rect->top + height;
    return height;
  }
  if (!dc->painter) return height;
  QPainter& p = *dc->painter;
  p.save();
  if (!(format & DT_NOCLIP)) p.setClipRect(r, Qt::IntersectClip);
  p.setFont(font);
  p.setPen(PLT_ToQColor(dc->textColour));
  if (dc->backMode == OPAQUE) {
    QRect drawn = fm.boundingRect(r, flags, s);
    p.fillRect(drawn, PLT_ToQColor(dc->backColour));
  }
  p.drawText(r, flags, s);
  p.restore();
  return height;
}

BOOL TextOut(HDC dc, int x, int y, const char16_t* text, int count) {
  if (!dc || !text) return FALSE;
  RECT r{x, y, x + (1 << 20), y + (1 << 20)};
  DrawText(dc, text, count, &r, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
  return TRUE;
}

// ---- Brushes, pens, fills, lines -----------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF colour) {
  PLT_GdiObject* o = NewObject(PLT_GdiObject::kBrush);
  o->colour = PLT_ToQColor(colour);
  return o;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  PLT_GdiObject* o = NewObject(PLT_GdiObject::kPen);
  o->colour = PLT_ToQColor(colour);
  o->penStyle = style;
  o->penWidth = std::max(1, width);
  return o;
}

HGDIOBJ GetStockObject(int kind) {
  if (kind < 0 || kind >= 32) return nullptr;
  if (gStock[kind]) return gStock[kind];
  PLT_GdiObject* o = nullptr;
  switch (kind) {
    case NULL_BRUSH:
      o = NewObject(PLT_GdiObject::kBrush);
      o->hollow = true;
      break;
    case BLACK_PEN:
      o = NewObject(PLT_GdiObject::kPen);
      o->colour = Qt::black;
      break;
    case NULL_PEN:
      o = NewObject(PLT_GdiObject::kPen);
      o->hollow = true;
      break;
    case DEFAULT_GUI_FONT: {
      NONCLIENTMETRICS m;
      SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
      o = CreateFontIndirect(&m.lfMessageFont);
      break;
    }
    default: return nullptr;
  }
  o->stock = true;
  gStock[kind] = o;
  return o;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  QColor c;
  if (!dc || !rect || !PLT_BrushColor(brush, &c)) return 0;
  Fill(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, c);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  QColor c;
  if (!dc || !rect || !PLT_BrushColor(brush, &c)) return 0;
  int w = rect->right - rect->left;
  int h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return 1;
  Fill(dc, rect->left, rect->top, w, 1, c);
  Fill(dc, rect->left, rect->bottom - 1, w, 1, c);
  Fill(dc, rect->left, rect->top, 1, h, c);
  Fill(dc, rect->right - 1, rect->top, 1, h, c);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return FALSE;
  QColor fill;
  if (PLT_BrushColor(dc->brush ? dc->brush : GetSysColorBrush(COLOR_WINDOW), &fill)) {
    Fill(dc, left, top, right - left, bottom - top, fill);
  }
  PLT_GdiObject* pen = ValidOf(dc->pen ? dc->pen : GetStockObject(BLACK_PEN), PLT_GdiObject::kPen);
  if (pen && !pen->hollow) {
    RECT r{left, top, right, bottom};
    HBRUSH b = CreateSolidBrush(RGB(pen->colour.red(), pen->colour.green(), pen->colour.blue()));
    FrameRect(dc, &r, b);
    DeleteObject(b);
  }
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return FALSE;
  if (old) *old = dc->current;
  dc->current = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  POINT from = dc->current;
  dc->current = POINT{x, y};
  PLT_GdiObject* pen = ValidOf(dc->pen ? dc->pen : GetStockObject(BLACK_PEN), PLT_GdiObject::kPen);
  if (!pen || pen->hollow || !dc->painter) return TRUE;
  bool dotted = pen->penStyle == PS_DOT;
  int w = pen->penWidth;
  // Straight lines are filled pixel runs (exact under the bitmap flip); the end point is
  // not drawn.
  if (from.y == y) {
    int x0 = x > from.x ? from.x : x + 1;
    int x1 = x > from.x ? x : from.x + 1;
    for (int px = x0; px < x1; px += dotted ? 2 : x1 - x0) Fill(dc, px, y, dotted ? 1 : x1 - x0, w, pen->colour);
    return TRUE;
  }
  if (from.x == x) {
    int y0 = y > from.y ? from.y : y + 1;
    int y1 = y > from.y ? y : from.y + 1;
    for (int py = y0; py < y1; py += dotted ? 2 : y1 - y0) Fill(dc, x, py, w, dotted ? 1 : y1 - y0, pen->colour);
    return TRUE;
  }
  QPainter& p = *dc->painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(pen->colour, w));
  p.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(x + 0.5, y + 0.5));
  p.restore();
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!dc || !rect || !dc->painter) return FALSE;
  QPainter& p = *dc->painter;
  p.save();
  // Dotted and inverting, so that drawing it twice removes it.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QColor white(255, 255, 255);
  for (int x = rect->left; x < rect->right; x += 2) {
    p.fillRect(QRect(x, rect->top, 1, 1), white);
    if (rect->bottom - 1 > rect->top) p.fillRect(QRect(x, rect->bottom - 1, 1, 1), white);
  }
  for (int y = rect->top + 2; y < rect->bottom - 1; y += 2) {
    p.fillRect(QRect(rect->left, y, 1, 1), white);
    if (rect->right - 1 > rect->left) p.fillRect(QRect(rect->right - 1, y, 1, 1), white);
  }
  p.restore();
  return TRUE;
}

namespace {

uint8_t* PixelAddress(HDC dc, int x, int y) {
  PLT_GdiObject* b = ValidOf(dc->bitmap, PLT_GdiObject::kBitmap);
  if (!b || x < 0 || y < 0 || x >= b->width || y >= std::abs(b->height)) return nullptr;
  int row = b->height > 0 ? b->height - 1 - y : y;
  return b->bits.data() + size_t(row) * size_t(b->stride) + size_t(x) * size_t(b->bitCount / 8);
}

}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!dc) return 0xFFFFFFFF;
  if (dc->painter) Fill(dc, x, y, 1, 1, PLT_ToQColor(colour));
  return colour;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc || !dc->memory) return 0xFFFFFFFF;  // CLR_INVALID: windows cannot be read back
  const uint8_t* p = PixelAddress(dc, x, y);
  if (!p) return 0xFFFFFFFF;
  return RGB(p[2], p[1], p[0]);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!dc || !dc->painter) return 0;
  dc->painter->setClipRect(QRect(left, top, right - left, bottom - top), Qt::IntersectClip);
  return 2;  // SIMPLEREGION
}

int SaveDC(HDC dc) {
  if (!dc) return 0;
  dc->saved.push_back(SavedState{dc->font, dc->brush, dc->pen, dc->textColour, dc->backColour, dc->backMode});
  if (dc->painter) dc->painter->save();
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  if (!dc || dc->saved.empty()) return FALSE;
  int level = saved < 0 ? int(dc->saved.size()) + 1 + saved : saved;
  if (level < 1 || level > int(dc->saved.size())) return FALSE;
  while (int(dc->saved.size()) >= level) {
    SavedState s = dc->saved.back();
    dc->saved.pop_back();
    dc->font = s.font;
    dc->brush = s.brush;
    dc->pen = s.pen;
    dc->textColour = s.text;
    dc->backColour = s.background;
    dc->backMode = s.mode;
    if (dc->painter) dc->painter->restore();
  }
  return TRUE;
}

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

// ---- Classic edges and frame controls ------------------------------------------------------

namespace {

// One ring of an edge: top and left in one colour, bottom and right in another.
void Ring(HDC dc, RECT& r, UINT sides, const QColor& topLeft, const QColor& bottomRight) {
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  if (sides & BF_TOP) Fill(dc, r.left, r.top, w, 1, topLeft);
  if (sides & BF_LEFT) Fill(dc, r.left, r.top, 1, h, topLeft);
  if (sides & BF_BOTTOM) Fill(dc, r.left, r.bottom - 1, w, 1, bottomRight);
  if (sides & BF_RIGHT) Fill(dc, r.right - 1, r.top, 1, h, bottomRight);
  if (sides & BF_LEFT) ++r.left;
  if (sides & BF_TOP) ++r.top;
  if (sides & BF_RIGHT) --r.right;
  if (sides & BF_BOTTOM) --r.bottom;
}

}  // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  UINT sides = flags & BF_RECT;
  if (flags & BF_FLAT) {
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) Ring(dc, r, sides, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) Ring(dc, r, sides, Sys(COLOR_BTNFACE), Sys(COLOR_BTNFACE));
  } else {
    bool soft = (flags & BF_SOFT) != 0;
    if (edge & BDR_RAISEDOUTER) {
      Ring(dc, r, sides, Sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), Sys(COLOR_3DDKSHADOW));
    } else if (edge & BDR_SUNKENOUTER) {
      Ring(dc, r, sides, Sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
    }
    if (edge & BDR_RAISEDINNER) {
      Ring(dc, r, sides, Sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW));
    } else if (edge & BDR_SUNKENINNER) {
      Ring(dc, r, sides, Sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
    }
  }
  if (flags & BF_MIDDLE) Fill(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, Sys(COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

namespace {

void DrawCheckMark(HDC dc, const RECT& box, const QColor& c) {
  // Seven columns: three rising from the left, four falling to the right, 3 pixels tall.
  int x = box.left + (box.right - box.left - 7) / 2;
  int y = box.top + (box.bottom - box.top - 7) / 2 + 2;
  static const int kDrop[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) Fill(dc, x + i, y + kDrop[i], 1, 3, c);
}

void DrawDownArrow(HDC dc, const RECT& r, const QColor& c) {
  int cx = (r.left + r.right) / 2;
  int cy = (r.top + r.bottom) / 2 - 1;
  for (int i = 0; i < 4; ++i) Fill(dc, cx - 3 + i, cy + i, 7 - 2 * i, 1, c);
}

}  // namespace

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  if (!dc || !rect) return FALSE;
  UINT kind = state & 0xFF;
  bool pushed = (state & DFCS_PUSHED) != 0;
  bool inactive = (state & DFCS_INACTIVE) != 0;
  RECT r = *rect;
  if (type == DFC_BUTTON && kind == DFCS_BUTTONPUSH) {
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
    return TRUE;
  }
  if (type == DFC_BUTTON && (kind == DFCS_BUTTONCHECK || kind == DFCS_BUTTON3STATE)) {
    // A box of the menu-check size, centred in the rectangle.
    int size = std::min({GetSystemMetrics(SM_CXMENUCHECK), r.right - r.left, r.bottom - r.top});
    RECT box{r.left + (r.right - r.left - size) / 2, r.top + (r.bottom - r.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    bool grey = inactive || pushed || (kind == DFCS_BUTTON3STATE && (state & DFCS_CHECKED));
    Fill(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, Sys(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
      bool greyMark = inactive || kind == DFCS_BUTTON3STATE;
      DrawCheckMark(dc, box, Sys(greyMark ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    }
    return TRUE;
  }
  if (type == DFC_SCROLL && (kind == DFCS_SCROLLCOMBOBOX || kind == DFCS_SCROLLDOWN)) {
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    DrawDownArrow(dc, r, Sys(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    return TRUE;
  }
  return FALSE;
}

// ---- Bitmaps ---------------------------------------------------------------------------------

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || rows == 0 ||
      (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int64_t stride = PLT_DibStride(h.biWidth, h.biBitCount);
  if (stride <= 0 || rows > PLT_kMaxDibSide || h.biWidth > PLT_kMaxDibSide) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  PLT_GdiObject* o = NewObject(PLT_GdiObject::kBitmap);
  o->width = h.biWidth;
  o->height = h.biHeight;
  o->bitCount = h.biBitCount;
  o->stride = int(stride);
  o->bits.assign(size_t(stride * rows), 0);
  if (bits) *bits = o->bits.data();
  return o;
}

int GetObject(HGDIOBJ object, int size, void* out) {
  PLT_GdiObject* o = ValidOf(object, PLT_GdiObject::kBitmap);
  if (!o || !out) return 0;
  if (size < int(sizeof(BITMAP))) return 0;
  BITMAP bm;
  bm.bmWidth = o->width;
  bm.bmHeight = std::abs(o->height);
  bm.bmWidthBytes = o->stride;
  bm.bmBitsPixel = WORD(o->bitCount);
  bm.bmBits = o->bits.data();
  if (size >= int(sizeof(DIBSECTION))) {
    auto* ds = static_cast<DIBSECTION*>(out);
    ds->dsBm = bm;
    ds->dsBmih = BITMAPINFOHEADER{};
    ds->dsBmih.biWidth = o->width;
    ds->dsBmih.biHeight = o->height;
    ds->dsBmih.biBitCount = WORD(o->bitCount);
    ds->dsBmih.biSizeImage = DWORD(o->bits.size());
    return int(sizeof(DIBSECTION));
  }
  *static_cast<BITMAP*>(out) = bm;
  return int(sizeof(BITMAP));
}

HBITMAP PLT_CreateDibFromPixels(const PLT_DibPixels& pixels) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = pixels.width;
  info.bmiHeader.biHeight = pixels.height;
  info.bmiHeader.biBitCount = WORD(pixels.bitCount);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  PLT_GdiObject* o = ValidOf(bitmap, PLT_GdiObject::kBitmap);
  if (pixels.data.size() != o->bits.size()) {
    DeleteObject(bitmap);
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  std::memcpy(o->bits.data(), pixels.data.data(), o->bits.size());
  return bitmap;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD) {
  if (!dest || !source || !dest->painter) return FALSE;
  PLT_GdiObject* b = ValidOf(source->bitmap, PLT_GdiObject::kBitmap);
  if (!b) return FALSE;
  QImage image = ImageOfBitmap(b, false);
  QPainter& p = *dest->painter;
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QRect(x, y, width, height), image, QRect(sx, sy, width, height));
  p.restore();
  return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                int sh, BLENDFUNCTION blend) {
  if (!dest || !source || !dest->painter || width < 0 || height < 0 || sw < 0 || sh < 0) return FALSE;
  PLT_GdiObject* b = ValidOf(source->bitmap, PLT_GdiObject::kBitmap);
  if (!b) return FALSE;
  // Per-pixel alpha needs a 32-bit source whose colours are premultiplied by it.
  bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  if (perPixel && b->bitCount != 32) return FALSE;
  if (sx < 0 || sy < 0 || sx + sw > b->width || sy + sh > std::abs(b->height)) return FALSE;
  QImage image = ImageOfBitmap(b, perPixel);
  QPainter& p = *dest->painter;
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(blend.SourceConstantAlpha / 255.0);
  p.drawImage(QRect(x, y, width, height), image, QRect(sx, sy, sw, sh));
  p.restore();
  return TRUE;
}

HANDLE LoadImage(HINSTANCE instance, const char16_t* name, UINT type, int cx, int cy, UINT flags) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(flags & LR_LOADFROMFILE)) return PLT_LoadResourceImage(instance, name, type, cx, cy, flags);
  if (type != IMAGE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PLT_DibPixels pixels;
  if (!PLT_ReadBmpFile(name, &pixels)) return nullptr;
  return reinterpret_cast<HANDLE>(PLT_CreateDibFromPixels(pixels));
}

// ---- Cursors -----------------------------------------------------------------------------------

HCURSOR LoadCursor(HINSTANCE, uintptr_t id) {
  switch (id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_HAND: return reinterpret_cast<HCURSOR>(id);
    default: return nullptr;
  }
}

Qt::CursorShape PLT_CursorShape(HCURSOR cursor) {
  switch (reinterpret_cast<uintptr_t>(cursor)) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

namespace {

// The image as a 32-bit top-down DIB section.
HBITMAP DibOf(const QImage& image) {
  QImage shot = image.convertToFormat(QImage::Format_RGB32);
  BITMAPINFO info;
  info.bmiHeader.biWidth = shot.width();
  info.bmiHeader.biHeight = -shot.height();
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  for (int y = 0; y < shot.height(); ++y) {
    std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * size_t(shot.width()) * 4, shot.constScanLine(y),
                size_t(shot.width()) * 4);
  }
  return bitmap;
}

}  // namespace

HBITMAP PLT_TestCaptureWindow(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return nullptr;
  return DibOf(rec->client->grab().toImage());
}

HBITMAP PLT_TestCaptureScreen(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->client->isVisible()) return nullptr;
  // Only a top-level window is a window of the window system; the client is a part of it.
  QWidget* top = rec->client->window();
  if (!top->windowHandle() || !top->screen()) return nullptr;
  const QPoint at = rec->client->mapTo(top, QPoint(0, 0));
  QImage shot = top->screen()->grabWindow(top->winId(), at.x(), at.y(), rec->client->width(), rec->client->height())
                    .toImage();
  return shot.isNull() ? nullptr : DibOf(shot);
}

HBITMAP PLT_TestCaptureModalWindow() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->windowHandle() || !modal->screen()) return nullptr;
  QImage shot = modal->screen()->grabWindow(modal->winId()).toImage();
  return shot.isNull() ? nullptr : DibOf(shot);
}
