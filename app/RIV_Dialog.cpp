// RIV_Dialog: a view's dialog.
#include "app/RIV_Dialog.h"

#include <new>

#include "core/DYX_Error.h"

// Allocates without throwing, then makes the window; when InitWindow fails the half-made dialog is
// deleted and the caller gets null.
RIV_Dialog* RIV_Dialog::Create(RIV_View* view, HWND parent) {
  auto* dialog = new (std::nothrow) RIV_Dialog(view);
  if (!dialog) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (dialog->InitWindow(parent)) return dialog;
  delete dialog;
  return nullptr;
}
