// The standard and custom buttons of a view: until the toolkit's buttons exist, a view that
// asks for buttons cannot be opened (RIV_LOC_ERR_NOT_IMPLEMENTED).
#include "app/RIV_View.h"

#include "core/DYX_Error.h"

bool RIV_View::CreateButtons(RIV_View* view, GOW_Core*) {
  if (view->myButtonMask == 0 && view->myCustomButtons.Count() == 0) return true;
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

void RIV_View::TickButtons(RIV_View*) {}
