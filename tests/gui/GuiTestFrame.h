// GuiTestFrame: the plain frame windows the toolkit tests put their dialogs in, and the
// end of such a test. Header only.
#pragma once

#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

// The frames' window procedure: everything gets the default handling.
inline LRESULT GuiTestFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A shown overlapped frame window at (0, 0), width x height, with the dialog face as its
// background; its class is registered under a free name on first use.
inline HWND MakeTestFrame(const char16_t* title, int width, int height) {
  static char16_t className[64] = {};
  if (!className[0]) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = GuiTestFrameProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    PLT_RegisterClassNumbered(wc, u"GuiTestPlainFrame", className, 64);
  }
  HWND frame = CreateWindowEx(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                              nullptr, nullptr);
  ShowWindow(frame, SW_SHOW);
  return frame;
}

// Ends what a toolkit test started, last made first: the dialog, the frame it filled, then
// the toolkit.
inline void CloseDialogFrameAndToolkit(GOW_Dialog* dialog, HWND frame) {
  delete dialog;
  DestroyWindow(frame);
  GOW_System::Shutdown();
}
