// GOW_Bitmaps: the preparation of alpha bitmaps for every widget that draws images:
// premultiplied, made 32-bit, given the disabled look, or composited onto a background.
#include "gui/GOW_System.h"

#include <cstdint>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"

namespace {

// One DIB section's pixels as the system lays them out: blue, green, red (, alpha), rows
// padded to a multiple of 4 bytes.
struct DibView {
  uint8_t* bits = nullptr;
  int width = 0;
  int rows = 0;
  int stride = 0;
  int bitCount = 0;
  LONG headerHeight = 0;  // the header's height, negative for top-down rows
};

bool ViewOf(HBITMAP bitmap, DibView* view) {
  DIBSECTION dib;
  if (GetObject(bitmap, sizeof(DIBSECTION), &dib) != int(sizeof(DIBSECTION)) || !dib.dsBm.bmBits) return false;
  view->bits = static_cast<uint8_t*>(dib.dsBm.bmBits);
  view->width = dib.dsBm.bmWidth;
  view->rows = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
  view->stride = dib.dsBm.bmWidthBytes;
  view->bitCount = dib.dsBm.bmBitsPixel;
  view->headerHeight = dib.dsBmih.biHeight;
  return true;
}

// A new DIB section of the same size and row order with bitCount bits per pixel.
HBITMAP CreateLike(const DibView& source, int bitCount, DibView* view) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = source.width;
  info.bmiHeader.biHeight = source.headerHeight;
  info.bmiHeader.biBitCount = WORD(bitCount);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  if (!ViewOf(bitmap, view)) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

HBITMAP Fail(HBITMAP loaded) {
  if (loaded) DeleteObject(loaded);
  DYX_ReportError(GOW_ERR_BITMAP);
  return nullptr;
}

// 24-bit pixels copied into a 32-bit bitmap with alpha 255.
HBITMAP ConvertTo32(const DibView& source, DibView* view) {
  HBITMAP bitmap = CreateLike(source, 32, view);
  if (!bitmap) return nullptr;
  for (int y = 0; y < source.rows; ++y) {
    const uint8_t* in = source.bits + size_t(y) * size_t(source.stride);
    uint8_t* out = view->bits + size_t(y) * size_t(view->stride);
    for (int x = 0; x < source.width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
  return bitmap;
}

// The disabled look. A 32-bit image made for alpha drawing (flag 0x8) turns a light grey
// at half opacity: white (255, 255, 255) gives 127 + 64 = 191, alpha 255 gives 127.
// Any other image mixes each pixel's grey half and half with the background.
void ApplyDisabledLook(const DibView& view, bool alphaImage, COLORREF background) {
  int bytes = view.bitCount / 8;
  const int back[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int y = 0; y < view.rows; ++y) {
    uint8_t* p = view.bits + size_t(y) * size_t(view.stride);
    for (int x = 0; x < view.width; ++x, p += bytes) {
      int sum = p[0] + p[1] + p[2];
      if (bytes == 4 && alphaImage) {
        uint8_t grey = uint8_t(sum / 6 + 64);
        p[0] = p[1] = p[2] = grey;
        p[3] = uint8_t(p[3] / 2);
        continue;
      }
      int average = sum / 3;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((average + back[c]) / 2);
    }
  }
}

// Keeps the alpha of a 32-bit image: cut to fully opaque or transparent at 150 for the
// older systems' blending, and premultiplied into the colours when asked.
void KeepAlpha(const DibView& view, bool threshold, bool premultiply) {
  for (int y = 0; y < view.rows; ++y) {
    uint8_t* p = view.bits + size_t(y) * size_t(view.stride);
    for (int x = 0; x < view.width; ++x, p += 4) {
      if (threshold) p[3] = p[3] > 149 ? 255 : 0;
      if (!premultiply) continue;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * p[3] / 255);
    }
  }
}

// A 32-bit image composited onto the background, as a new 24-bit bitmap.
HBITMAP CompositeOnto(const DibView& source, COLORREF background, DibView* view) {
  HBITMAP bitmap = CreateLike(source, 24, view);
  if (!bitmap) return nullptr;
  const int back[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int y = 0; y < source.rows; ++y) {
    const uint8_t* in = source.bits + size_t(y) * size_t(source.stride);
    uint8_t* out = view->bits + size_t(y) * size_t(view->stride);
    for (int x = 0; x < source.width; ++x, in += 4, out += 3) {
      int alpha = in[3];
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((in[c] * alpha + back[c] * (255 - alpha)) / 255);
    }
  }
  return bitmap;
}

}  // namespace

HBITMAP GOW_System::LoadAlphaBitmap(uint32_t flags, const char16_t* name, COLORREF background) {
  bool vista = !gGuiSystem || gGuiSystem->myIsVista;
  HANDLE image = (flags & GOW_ALPHA_RESOURCE)
                     ? LoadImage(ourInstance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)
                     : LoadImage(nullptr, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  HBITMAP loaded = PLT_AsBitmap(image);
  if (!loaded) return Fail(nullptr);
  bool premultiply = (flags & GOW_ALPHA_PREMULTIPLY) || ((flags & GOW_ALPHA_PREMULTIPLY_NEWER) && vista);
  bool disabled = (flags & GOW_ALPHA_DISABLED) != 0;
  bool to32 = (flags & GOW_ALPHA_TO_32BIT) != 0;
  // The newer systems blend an unpremultiplied image themselves.
  if (vista && background == 0 && !disabled && !premultiply) return loaded;
  DibView view;
  if (!ViewOf(loaded, &view)) return Fail(loaded);
  if (view.bitCount != 32 && !disabled && !to32) return loaded;
  if (to32 && view.bitCount == 24) {
    DibView converted;
    HBITMAP bitmap = ConvertTo32(view, &converted);
    DeleteObject(loaded);
    if (!bitmap) return Fail(nullptr);
    loaded = bitmap;
    view = converted;
    // The converted image goes on to the disabled look and premultiplication below, so
    // that a disabled 24-bit button image looks disabled too.
  }
  if (disabled) ApplyDisabledLook(view, to32, background);
  if (view.bitCount != 32) return loaded;  // a 24-bit image stays 24-bit, rows padded
  if (premultiply || background == 0 || to32) {
    KeepAlpha(view, !vista && !to32, premultiply);
    return loaded;
  }
  DibView flat;
  HBITMAP composited = CompositeOnto(view, background, &flat);
  DeleteObject(loaded);
  if (!composited) return Fail(nullptr);
  return composited;
}
