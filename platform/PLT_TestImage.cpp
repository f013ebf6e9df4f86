// PLT_TestImage: PNG output of DIB sections for screenshots in tests.
#include "platform/PLT_TestImage.h"

#include <QImage>
#include <QString>

#include <cstring>

#include "platform/PLT_Gdi.h"

bool PLT_TestSaveBitmapPng(HBITMAP bitmap, const char16_t* path) {
  DIBSECTION dib;
  if (!path || GetObject(bitmap, sizeof(DIBSECTION), &dib) != int(sizeof(DIBSECTION)) || !dib.dsBm.bmBits) return false;
  int bitCount = dib.dsBm.bmBitsPixel;
  if (bitCount != 24 && bitCount != 32) return false;
  int width = dib.dsBm.bmWidth;
  int rows = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
  bool bottomUp = dib.dsBmih.biHeight > 0;
  // The pixels are blue, green, red (, unused): RGB32 and BGR888 read them as stored.
  QImage image(width, rows, bitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
  const auto* bits = static_cast<const uchar*>(dib.dsBm.bmBits);
  size_t rowBytes = size_t(width) * size_t(bitCount / 8);
  for (int y = 0; y < rows; ++y) {
    int from = bottomUp ? rows - 1 - y : y;
    std::memcpy(image.scanLine(y), bits + size_t(from) * size_t(dib.dsBm.bmWidthBytes), rowBytes);
  }
  return image.save(QString::fromUtf16(path), "PNG");
}
