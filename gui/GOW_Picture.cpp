// GOW_Picture: loading the bitmap, sizing and painting it.
#include "gui/GOW_Picture.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_DrawBitmap.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

// Loads one alpha bitmap, makes a component window for it and draws it whenever the component
// paints. Create passes a resource name to InitWindow, which loads the bitmap before making the
// window because the bitmap may decide the window's size. The object owns the bitmap until its
// destructor.
GOW_Picture::GOW_Picture() : GOW_Component(GOW_KIND_PICTURE) {}

GOW_Picture::~GOW_Picture() {
  if (myBitmap) DeleteObject(myBitmap);
  myBitmap = nullptr;
}

GOW_Picture* GOW_Picture::Create(GOW_Core* parent, const char16_t* resourceName) {
  auto* picture = new (std::nothrow) GOW_Picture();
  if (!picture) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!picture->InitWindow(parent, resourceName, 10, 10, 0, 0, GOW_PICTURE_OWN_SIZE | GOW_PICTURE_RESOURCE)) {
    // A bitmap loaded before the failure is freed here too, through the destructor.
    delete picture;
    return nullptr;
  }
  return picture;
}

bool GOW_Picture::InitWindow(GOW_Core* parent, const char16_t* imageName, int x, int y, int width, int height,
                             uint32_t style) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  uint32_t flags = GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT;
  if (style & GOW_PICTURE_RESOURCE) flags |= GOW_ALPHA_RESOURCE;
  myBitmap = GOW_System::LoadAlphaBitmap(flags, imageName, 0);
  if (!myBitmap) return false;
  // Replaces the caller's width and height, so Create can pass 0, 0; it must run before the window
  // is made.
  if (style & GOW_PICTURE_OWN_SIZE) GOW_BitmapSize(myBitmap, &width, &height);
  if (!GOW_CreateComponentWindow(this, parent, GOW_CLASS_COMPONENT, x, y, width, height, 0) ||
      !Attach(parent, x, y, width, height, style, nullptr)) {
    return false;
  }
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

void GOW_Picture::Paint(HDC dc, const RECT*) {
  if (myStyle & GOW_PICTURE_STRETCH) {
    GOW_DrawAlphaBitmap(dc, myBitmap, 0, 0, myWidth, myHeight);
    return;
  }
  int width = 0;
  int height = 0;
  GOW_BitmapSize(myBitmap, &width, &height);
  // Centres by halves: width 200 with a bitmap of 50 gives x = 100 - 25 = 75; a larger bitmap gets
  // a negative start.
  GOW_DrawAlphaBitmap(dc, myBitmap, myWidth / 2 - width / 2, myHeight / 2 - height / 2, width, height);
}
