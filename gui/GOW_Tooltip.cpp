// GOW_Tooltip: the hover tooltip of the GUI system: the hover timer on the tick count,
// showing and hiding the dialog's tracking tooltip, and placing it below the cursor.
#include "gui/GOW_System.h"

#include <algorithm>

#include "gui/GOW_Component.h"
#include "gui/GOW_Dialog.h"
#include "platform/PLT_CommonControls.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

void TrackActivate(HWND tooltip, HWND owner, bool on) {
  TOOLINFO tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = owner;
  tool.uId = 0;
  SendMessage(tooltip, TTM_TRACKACTIVATE, on ? TRUE : FALSE, reinterpret_cast<LPARAM>(&tool));
}

bool CursorIn(GOW_Component* component, POINT* cursor, POINT* client) {
  GetCursorPos(cursor);
  *client = *cursor;
  ScreenToClient(component->myWindow, client);
  return client->x >= 0 && client->y >= 0 && client->x < component->myWidth && client->y < component->myHeight;
}

}  // namespace

void GOW_System::HideTooltip() {
  GOW_System* s = gGuiSystem;
  if (!s) return;
  GOW_Component* tip = s->myTipComponent;
  // Cleared first: the tooltip's hide notice comes back through the procedures.
  s->myTipComponent = nullptr;
  s->myTipIsNotice = 0;
  s->myTipText.Assign(u"");
  s->myTipX = 0;
  s->myTipY = 0;
  s->myHoverTipId = 0;
  s->myHoverStart = 0;
  if (tip && tip->myDialog && tip->myDialog->myTooltipWindow) {
    TrackActivate(tip->myDialog->myTooltipWindow, tip->myDialog->myWindow, false);
  }
}

void GOW_System::StartHoverTimer() {
  uint32_t now = GetTickCount();
  // 0 means "not timing", so a start that reads 0 counts as 1.
  myHoverStart = now ? now : 1;
}

void GOW_System::RunTooltip(bool moved) {
  GOW_Component* hovered = myHoveredComponent;
  if (!myActiveDialog || (hovered && !SameTopWindowAsActive(hovered))) {
    HideTooltip();
    return;
  }
  POINT cursor, client;
  if (myHoverStart) {
    if (moved || myInputSuspended || !hovered) {
      StartHoverTimer();
      return;
    }
    if (!CursorIn(hovered, &cursor, &client)) {
      HideTooltip();
      return;
    }
    uint32_t id = hovered->GetIdAt(client.x, client.y, GOW_TIP_TOOLTIP);
    if (id != myHoverTipId) {
      myHoverTipId = id;
      StartHoverTimer();
      return;
    }
    if (!id || !hovered->myDialog) return;
    // The tip waits for the tooltip control's own initial delay on the tick count.
    uint32_t delay = uint32_t(SendMessage(hovered->myDialog->myTooltipWindow, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    if (GetTickCount() - myHoverStart > delay) ShowTip(hovered, cursor, id);
    return;
  }
  if (!myTipComponent) return;
  // A shown tip lasts only while the pointer rests on what it describes, checked on every
  // tick: it goes after the tooltip control's display time (and comes back only after the
  // pointer moved), when the pointer left the component (also for the desktop, which
  // queues no event), and when another item or none answers under the pointer (the item
  // went or moved away; a new one gets its own tip after the delay).
  HWND tooltip = myTipComponent->myDialog ? myTipComponent->myDialog->myTooltipWindow : nullptr;
  uint32_t shown = tooltip ? uint32_t(SendMessage(tooltip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0)) : 0;
  if (shown && GetTickCount() - myTipShownAt > shown) {
    HideTooltip();
    return;
  }
  // A notice stays its time wherever the pointer rests.
  if (myTipIsNotice) return;
  if (!hovered || hovered != myTipComponent || !CursorIn(hovered, &cursor, &client)) {
    HideTooltip();
    return;
  }
  uint32_t id = hovered->GetIdAt(client.x, client.y, GOW_TIP_TOOLTIP);
  if (id == myHoverTipId) return;
  HideTooltip();
  myHoverTipId = id;
  StartHoverTimer();
}

bool GOW_System::SameTopWindowAsActive(const GOW_Component* component) const {
  return component && component->myDialog && myActiveDialog &&
         component->myDialog->myTopWindow == myActiveDialog->myTopWindow;
}

void GOW_System::ShowTip(GOW_Component* hovered, POINT cursor, uint32_t id) {
  myHoverStart = 0;
  GOW_Dialog* dialog = hovered->myDialog;
  HWND tooltip = dialog->myTooltipWindow;
  SetWindowLongPtr(tooltip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hovered));
  myTipText.Assign(u"");
  if (!hovered->GetTooltipText(id, myTipText.myText)) return;
  myTipText.myText[1023] = 0;
  myTipComponent = hovered;
  myTipShownAt = GetTickCount();
  myTipX = cursor.x;
  myTipY = cursor.y + int(CursorExtent());
  SendMessage(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(myTipX, myTipY));
  TrackActivate(tooltip, dialog->myWindow, true);
}

void GOW_System::ShowNotice(GOW_Component* component, const char16_t* text) {
  GOW_System* s = gGuiSystem;
  if (!s || !component || !component->myWindow || !component->myDialog) return;
  HWND tooltip = component->myDialog->myTooltipWindow;
  if (!tooltip) return;
  HideTooltip();
  // Centred under the component, 2 pixels below its lower edge.
  POINT below{component->myWidth / 2, component->myHeight + 2};
  ClientToScreen(component->myWindow, &below);
  SetWindowLongPtr(tooltip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(component));
  s->myTipText.Assign(text ? text : u"");
  s->myTipComponent = component;
  s->myTipIsNotice = 1;
  s->myHoverStart = 0;
  s->myTipShownAt = GetTickCount();
  s->myTipX = below.x;
  s->myTipY = below.y;
  SendMessage(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(s->myTipX, s->myTipY));
  TrackActivate(tooltip, component->myDialog->myWindow, true);
}

uint32_t GOW_System::CursorExtent() {
  // The layer exposes no cursor bitmaps, so the visible height below the hot spot is
  // taken as the system cursor height, as for a cursor without information.
  HCURSOR cursor = LoadCursor(nullptr, IDC_ARROW);
  if (myCursorExtentHandle != cursor || !myCursorExtent) {
    int height = GetSystemMetrics(SM_CYCURSOR);
    myCursorExtent = uint32_t(std::max(0, height));
    myCursorExtentHandle = cursor;
  }
  return myCursorExtent;
}

LRESULT GOW_System::PlaceTooltip(HWND tooltip) {
  GOW_System* s = gGuiSystem;
  if (!s) return FALSE;
  RECT rect;
  GetWindowRect(tooltip, &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO info;
  if (GetMonitorInfo(MonitorFromPoint(POINT{s->myTipX, s->myTipY}, MONITOR_DEFAULTTONEAREST), &info)) {
    work = info.rcWork;
  }
  int left = s->myTipX - width / 2;
  int top = s->myTipY;
  // Below the cursor when it fits, else above it: 20 pixels high at tip y 1070 on a
  // 1080-pixel work area goes to 1070 - 20 - extent.
  if (top + height > work.bottom) top = s->myTipY - height - int(s->CursorExtent());
  left = std::max(int(work.left), std::min(left, int(work.right) - width));
  top = std::max(int(work.top), std::min(top, int(work.bottom) - height));
  SetWindowPos(tooltip, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
