// GOW_ProgressBar: creating the wrapped control and passing its messages through the
// toolkit's common handling first.
#include "gui/GOW_ProgressBar.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Window.h"

GOW_ProgressBar::GOW_ProgressBar() : GOW_Component(GOW_KIND_PROGRESS_BAR) {}

// Both tests matter because InitWindow can fail before the window exists or before the procedure
// is swapped. Once the old procedure is back, messages sent while the window goes down no longer
// reach WindowProc, which would look up this half-destroyed object.
GOW_ProgressBar::~GOW_ProgressBar() {
  if (myWindow && myControlProc) SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(myControlProc));
}

GOW_ProgressBar* GOW_ProgressBar::Create(GOW_Core* parent) {
  auto* bar = new (std::nothrow) GOW_ProgressBar();
  if (!bar) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!bar->InitWindow(parent, 10, 30, 355, 15, 0)) {
    delete bar;
    return nullptr;
  }
  return bar;
}

bool GOW_ProgressBar::InitWindow(GOW_Core* parent, int x, int y, int width, int height, uint32_t style) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  DWORD exStyle = (style & GOW_STYLE_CLIENT_EDGE) ? WS_EX_CLIENTEDGE : 0;
  myWindow = CreateWindowEx(exStyle, PROGRESS_CLASS, nullptr, WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height,
                            parent->myWindow, nullptr, GOW_System::ourInstance, nullptr);
  if (!myWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  myIsVista = gGuiSystem->myIsVista;
  // Visual styles are dropped only when the style bit asks for it, the system lacks the newer look
  // and the theme library is loaded.
  if ((style & GOW_PROGRESS_UNTHEMED) && !myIsVista && GOW_IsThemeLoaded()) GOW_SetWindowTheme(myWindow, false);
  if (!Attach(parent, x, y, width, height, style, nullptr)) return false;
  // The call returns the procedure it replaces, which WindowProc needs for forwarding and the
  // destructor for restoring.
  myControlProc = PLT_AsProc(SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(WindowProc)));
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

LRESULT GOW_ProgressBar::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A message ends here only if it was handled with a positive result; one handled with 0 still
  // goes on to the control.
  if (GOW_System::HandleCommonMessage(hwnd, message, wParam, lParam, &result) && result > 0) return result;
  auto* bar = reinterpret_cast<GOW_ProgressBar*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  WNDPROC control = bar ? bar->myControlProc : nullptr;
  // Covers messages that arrive before the object or the saved procedure is in place.
  if (!control) return DefWindowProc(hwnd, message, wParam, lParam);
  return CallWindowProc(control, hwnd, message, wParam, lParam);
}
