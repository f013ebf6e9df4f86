// PLT_Cursor: placing the mouse pointer through Qt's cursor.
#include "platform/PLT_Cursor.h"

#include <QCursor>

#include "platform/PLT_Loop.h"

BOOL SetCursorPos(int x, int y) {
  if (!PLT_IsGuiThread()) {
    SetLastError(ERROR_WRONG_THREAD);
    return FALSE;
  }
  QCursor::setPos(x, y);
  return TRUE;
}
