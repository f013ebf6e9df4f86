// GOW_PopupHooks: the message hook (closes the open panel when the program loses the
// activation, a menu opens, or the focus or activation moves to a window outside the
// panel) and the mouse hook (closes it on a press outside its client area).
#include "gui/GOW_PopupHooks.h"

#include "gui/GOW_PopupPanel.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Hooks.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"

namespace {

int gPopupHookCount = 0;
HHOOK gMessageHook = nullptr;
HHOOK gMouseHook = nullptr;

GOW_PopupPanel* OpenPanel() { return static_cast<GOW_PopupPanel*>(gOpenPopupPanel); }

// The panel's window or a window inside it.
bool IsPanelWindow(const GOW_PopupPanel* panel, HWND window) {
  for (HWND w = window; w; w = GetAncestor(w, GA_PARENT)) {
    if (w == panel->myWindow) return true;
  }
  return false;
}

LRESULT MessageHook(int code, WPARAM wParam, LPARAM lParam) {
  GOW_PopupPanel* panel = OpenPanel();
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && panel && message) {
    switch (message->message) {
      case WM_ACTIVATEAPP:
        if (!message->wParam) panel->CloseAtOnce();
        break;
      case WM_ENTERMENULOOP:
        panel->CloseAtOnce();
        break;
      case WM_KILLFOCUS:
        // The window that gets the focus decides.
        if (!IsPanelWindow(panel, reinterpret_cast<HWND>(message->wParam))) panel->Close(true, false);
        break;
      case WM_ACTIVATE:
        if (LOWORD(message->wParam) != WA_INACTIVE && !IsPanelWindow(panel, message->hwnd)) panel->Close(false, false);
        break;
      default: break;
    }
  }
  return CallNextHookEx(gMessageHook, code, wParam, lParam);
}

bool IsPress(WPARAM message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: return true;
    default: return false;
  }
}

LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  GOW_PopupPanel* panel = OpenPanel();
  const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
  if (code == HC_ACTION && panel && mouse && IsPress(wParam)) {
    const POINT p = mouse->pt;
    bool inside = p.x >= panel->myOriginX && p.x <= panel->myOriginX + panel->myWidth && p.y >= panel->myOriginY &&
                  p.y < panel->myOriginY + panel->myHeight;
    if (!inside) panel->CloseAtOnce();
  }
  return CallNextHookEx(gMouseHook, code, wParam, lParam);
}

}  // namespace

void GOW_AddPopupHookUser() {
  if (gPopupHookCount++ > 0) return;
  DWORD thread = GetCurrentThreadId();
  gMessageHook = SetWindowsHookEx(WH_CALLWNDPROC, MessageHook, nullptr, thread);
  gMouseHook = SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, thread);
}

void GOW_RemovePopupHookUser() {
  if (gPopupHookCount == 0 || --gPopupHookCount > 0) return;
  if (gMessageHook) UnhookWindowsHookEx(gMessageHook);
  if (gMouseHook) UnhookWindowsHookEx(gMouseHook);
  gMessageHook = nullptr;
  gMouseHook = nullptr;
}

int GOW_PopupHookUsers() { return gPopupHookCount; }

uint32_t GOW_PopupNoActivateStyle() { return WS_EX_NOACTIVATE; }
