// GOW_CheckBox: a two- or three-state box (or one that only shows a state) that mirrors
// its state into the owner's bool and lets a callback veto every change. Its text is a
// separate label.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

class GOW_CheckBox;

enum CheckBoxStyleType : uint32_t {
  GOW_CHECK_THREE_STATE = 0x10000,  // unchecked, checked, mixed, unchecked ...
  GOW_CHECK_DISPLAY_ONLY = 0x20000, // clicks do not change it (the veto is still asked)
};

enum CheckStateType : int {
  GOW_UNCHECKED = 0,
  GOW_CHECKED = 1,
  GOW_MIXED = 2,
};

// Asked after every change by the user; false puts the old state back.
using GOW_CheckVetoFn = bool (*)(GOW_CheckBox* box, void* userData);

class GOW_CheckBox : public GOW_Component {
 public:
  GOW_CheckBox();

  // A box at (5, y), the menu-check size + 4 wide and high; null with 0x80000001 or 0x90000003.
  static GOW_CheckBox* Create(GOW_Core* parent, bool checked, int y, uint32_t style);
  virtual bool InitWindow(GOW_Core* parent, bool checked, int x, int y, int width, int height, uint32_t style);
  // Sets the state (CheckStateType) as the owner's value, mirrored into the bound bool;
  // no veto is asked.
  void SetState(int state);

  void Paint(HDC dc, const RECT* update) override;
  void Enable(bool enabled) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool OnKey(const GOW_KeyEvent& event) override;
  bool PaintsItself() override { return true; }
  bool ShowsFocusCue() override { return true; }
  bool IsHotTracked() override { return true; }
  bool IsHollow() override { return true; }

  uint8_t myChecked = 0;          //: state == 1
  int myState = GOW_UNCHECKED;    //: CheckStateType
  GOW_CheckVetoFn myVeto = nullptr;
  void* myVetoData = nullptr;
  uint8_t* myBoundBool = nullptr; //: receives myChecked after every change; set by the owner
  int myMode = 1;                 //: 3 three-state, 1 two-state, 0 display only
  int myBoxWidth = 0;             //: the width given at creation
  uint8_t myInside = 0;           //: the mouse is over the box

 private:
  void Toggle();
};
