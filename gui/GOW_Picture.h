// GOW_Picture: shows one alpha bitmap (the logo of the about view), centred in its own
// size or stretched over the picture.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

enum PictureStyleType : uint32_t {
  GOW_PICTURE_OWN_SIZE = 0x10000,  // the picture takes the bitmap's size
  GOW_PICTURE_STRETCH = 0x20000,   // stretched over the whole picture (else centred)
  GOW_PICTURE_RESOURCE = 0x40000,  // the image name is a bitmap resource (else a path)
};

class GOW_Picture : public GOW_Component {
 public:
  GOW_Picture();
  ~GOW_Picture() override;

  // A picture at (10, 10) in the resource bitmap's own size; null when it cannot be made.
  static GOW_Picture* Create(GOW_Core* parent, const char16_t* resourceName);
  // False when the image cannot be loaded (0x9000000b) or the window made (0x90000003).
  virtual bool InitWindow(GOW_Core* parent, const char16_t* imageName, int x, int y, int width, int height,
                          uint32_t style);

  void Paint(HDC dc, const RECT* update) override;
  bool CanTakeFocus() override { return false; }
  bool WantsMouse() override { return false; }
  bool PaintsItself() override { return true; }

  HBITMAP myBitmap = nullptr;  //: owned
};
