// GOW_WindowProcs: the window procedures of the toolkit's classes. Between ticks they do
// no widget work: they queue input, answer painting, forward control notifications and
// keep the focus bookkeeping.
#include "gui/GOW_System.h"

#include "gui/GOW_Component.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Menu.h"
#include "platform/PLT_CommonControls.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"

namespace {

GOW_Core* ObjectOf(HWND hwnd) {
  return hwnd ? reinterpret_cast<GOW_Core*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)) : nullptr;
}

GOW_Component* AsComponent(GOW_Core* object) {
  return object && object->myKind >= GOW_KIND_APPLICATION ? static_cast<GOW_Component*>(object) : nullptr;
}

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL; }

void OnSetFocus(GOW_Core* object) {
  if (GOW_Component* component = AsComponent(object)) {
    if (component->myDialog) {
      GOW_System::SetActiveDialog(component->myDialog);
      component->myDialog->myFocusedComponent = component;
    }
    component->OnFocus(true);
    if (component->ShowsFocusCue()) component->Invalidate();
    return;
  }
  if (object->myKind == GOW_KIND_DIALOG) GOW_System::SetActiveDialog(static_cast<GOW_Dialog*>(object));
  else GOW_System::SetActiveDialog(object->OwnerDialog());
}

void OnKillFocus(GOW_Core* object) {
  GOW_System::HideTooltip();
  if (gGuiSystem) gGuiSystem->myActiveDialog = nullptr;
  GOW_Component* component = AsComponent(object);
  if (!component) return;
  component->OnFocus(false);
  if (component->ShowsFocusCue()) component->Invalidate();
}

// F1 over a component with a help id at that point opens the dialog's help there.
bool OnHelp(GOW_Component* component, LPARAM lParam) {
  if (!component || !component->myDialog || component->myDialog->myHelpFile.IsEmpty()) return false;
  const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  if (!info) return false;
  POINT p = info->MousePos;
  ScreenToClient(component->myWindow, &p);
  uint32_t id = component->GetIdAt(p.x, p.y, GOW_TIP_HELP);
  if (!id) return false;
  HtmlHelp(component->myWindow, component->myDialog->myHelpFile.Str(), HH_HELP_CONTEXT, id);
  return true;
}

LRESULT OnNotify(LPARAM lParam) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return 0;
  // The dialog's tooltip asks for the text and placement of the tip the system shows.
  if (header->code == TTN_GETDISPINFO) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    info->lpszText = gGuiSystem ? gGuiSystem->myTipText.myText : info->szText;
    return 0;
  }
  if (header->code == TTN_SHOW) return GOW_System::PlaceTooltip(header->hwndFrom);
  if (header->code == TTN_POP) return 0;
  GOW_Component* sender = AsComponent(ObjectOf(header->hwndFrom));
  if (!sender) return -1;
  return sender->OnNotify(header);
}

// The handling every toolkit window shares; true when the message was handled.
bool CommonHandling(HWND hwnd, GOW_Core* object, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result) {
  GOW_Component* component = AsComponent(object);
  *result = 0;
  if (GOW_System::HandleTypedAhead(hwnd, message, wParam, lParam)) {
    *result = 1;  // positive: a wrapped control's procedure hands it to no one
    return true;
  }
  switch (message) {
    case WM_SETFOCUS:
      OnSetFocus(object);
      return true;
    case WM_KILLFOCUS:
      OnKillFocus(object);
      return true;
    case WM_MOUSEACTIVATE:
      if (component && component->myDialog) SetFocus(hwnd);
      *result = MA_ACTIVATE;
      return true;
    case WM_HELP:
      if (!OnHelp(component, lParam)) return false;
      *result = TRUE;
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
      GOW_System::QueueKeyEvent(message == WM_KEYUP, component, int(wParam));
      return true;
    case WM_COMMAND:
      if (GOW_Component* control = AsComponent(ObjectOf(reinterpret_cast<HWND>(lParam)))) {
        control->OnCommand(int(HIWORD(wParam)), int(LOWORD(wParam)));
      }
      return false;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (component && component->IsScrollable()) {
        component->OnScrollRequest(message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam);
      }
      return true;
    default:
      break;
  }
  if (!IsMouseMessage(message)) return false;
  GOW_System::QueueMouseEvent(message, wParam, component, hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return true;
}

}  // namespace

bool GOW_System::HandleCommonMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  GOW_Core* object = ObjectOf(hwnd);
  *result = 0;
  if (!object || !gGuiSystem) return false;
  return CommonHandling(hwnd, object, message, wParam, lParam, result);
}

LRESULT GOW_System::ComponentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  GOW_Core* object = ObjectOf(hwnd);
  if (!object || !gGuiSystem) return DefWindowProc(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (CommonHandling(hwnd, object, message, wParam, lParam, &result)) return result;
  GOW_Component* component = AsComponent(object);
  if (message == WM_PAINT && component && component->PaintsItself()) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    component->Paint(dc, &paint.rcPaint);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_NOTIFY) {
    result = OnNotify(lParam);
    if (result != -1) return result;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT GOW_System::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  GOW_Core* object = ObjectOf(hwnd);
  if (!object || object->myKind != GOW_KIND_DIALOG || !gGuiSystem) {
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  auto* dialog = static_cast<GOW_Dialog*>(object);
  if (HandleTypedAhead(hwnd, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_PAINT:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_MOUSEACTIVATE:
      if (gGuiSystem->myActiveDialog == dialog) SetFocus(hwnd);
      else dialog->myFocusedComponent = nullptr;
      return MA_ACTIVATE;
    case WM_HELP:
      dialog->ShowHelp();
      return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
      QueueKeyEvent(message == WM_KEYUP, nullptr, int(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      return 0;
    case WM_THEMECHANGED:
      GOW_Dialog::LoadThemes(dialog);
      return 0;
    case WM_MENUCOMMAND:
      // A popup menu's choice: its item id goes to the menu named in the menu's data.
      GOW_Menu::OnMenuCommand(wParam, lParam);
      return 0;
    default:
      break;
  }
  // The dialog's own mouse messages only update hovering (nothing is queued for them).
  if (IsMouseMessage(message)) {
    QueueMouseEvent(message, wParam, nullptr, hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
  }
  return ComponentProc(hwnd, message, wParam, lParam);
}

LRESULT GOW_System::PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleTypedAhead(hwnd, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_PAINT:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCACTIVATE:
      // The owner's window stays drawn active; this layer draws no active frame.
      return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
      QueueKeyEvent(message == WM_KEYUP, nullptr, int(wParam));
      return 0;
    default:
      break;
  }
  if (IsMouseMessage(message)) return 0;
  return ComponentProc(hwnd, message, wParam, lParam);
}

LRESULT GOW_System::ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // No window of this class is made by the toolkit; view frames have their own class.
  return DefWindowProc(hwnd, message, wParam, lParam);
}
