// GOW_ProgressBar: the platform's progress bar control wrapped as a component, for the
// progress view. The owner sets the range and the position with the control's messages
// (PBM_SETRANGE32, PBM_SETPOS) and mirrors them in myPosition and myMaximum.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

enum ProgressBarStyleType : uint32_t {
  GOW_PROGRESS_UNTHEMED = 0x10000,  // on systems before the newer list look: without visual styles
};

class GOW_ProgressBar : public GOW_Component {
 public:
  GOW_ProgressBar();
  // The control gets its own procedure back before its window goes.
  ~GOW_ProgressBar() override;

  // A bar at (10, 30) of 355 x 15 in the dialog, shown; null with 0x80000001 or 0x90000003.
  static GOW_ProgressBar* Create(GOW_Core* parent);
  // Creates the control (client edge with style 0x2) and runs the toolkit's common window
  // handling before the control's own procedure.
  virtual bool InitWindow(GOW_Core* parent, int x, int y, int width, int height, uint32_t style);

  void OnMouse(int, int, int, uint32_t) override {}
  bool OnKey(const GOW_KeyEvent&) override { return false; }
  bool CanTakeFocus() override { return false; }
  bool WantsMouse() override { return false; }

  int myPosition = 0;            //: kept by the owner beside the control's own
  int myMaximum = 0;
  uint8_t myIsVista = 0;         //: the system's newer look, taken at creation
  WNDPROC myControlProc = nullptr;  //: the control's own procedure

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
