// RIV_Dialog: the dialog that hosts a view's components inside the view's frame window; it
// knows the view it belongs to.
#pragma once

#include "gui/GOW_Dialog.h"
#include "platform/PLT_Types.h"

class RIV_View;

class RIV_Dialog : public GOW_Dialog {
 public:
  explicit RIV_Dialog(RIV_View* view) : myView(view) {}

  // A dialog filling the parent window, or null: out of memory RIV_LOC_ERR_OUT_OF_MEMORY,
  // a window that cannot be made the toolkit's code.
  static RIV_Dialog* Create(RIV_View* view, HWND parent);

  RIV_View* myView = nullptr;  // the owning view
};
