// GOW_Button: a push button with a text or an image pair, drawn with theme painting,
// answering clicks, Enter and Space; publishes myClicked for one tick.
#pragma once

#include <cstdint>

#include "core/DYX_String.h"
#include "gui/GOW_Component.h"

enum ButtonStyleType : uint32_t {
  GOW_BUTTON_KEEP_SIZE = 0x10000,  // else the size grows to fit the text
  // The dialog's keys: Enter that no component took presses a default button, Escape a
  // cancel button (the first of them that is shown and enabled, in child order).
  GOW_BUTTON_DEFAULT = 0x20000,
  GOW_BUTTON_CANCEL = 0x40000,
};

class GOW_Button : public GOW_Component {
 public:
  GOW_Button();
  ~GOW_Button() override;

  // A button at (x, 0) (callers move it by anchors); null with 0x80000001 or 0x90000003.
  static GOW_Button* Create(GOW_Core* parent, const char16_t* text, int x, int width, int height, uint32_t style);
  virtual bool InitWindow(GOW_Core* parent, const char16_t* text, int x, int y, int width, int height,
                          uint32_t style);
  // An equal text changes nothing; else it is copied and the button redrawn.
  bool SetText(const char16_t* text);
  // Loads the normal and the disabled image from the program's bitmap resources, freeing
  // the previous ones; a button with an image draws it instead of its text.
  bool SetImage(const char16_t* resourceName);

  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  void Enable(bool enabled) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool OnKey(const GOW_KeyEvent& event) override;
  bool PaintsItself() override { return true; }
  bool ShowsFocusCue() override { return true; }
  bool IsHotTracked() override { return true; }
  // As a click: myClicked is published at the next tick.
  void Press() { myPendingClick = 1; }

  uint8_t myClicked = 0;        //: published for one tick after a click
  DYX_String myText;
  int myTextLength = 0;
  uint8_t myPendingClick = 0;
  HBITMAP myImage = nullptr;    //: none for a text button
  HBITMAP myDisabledImage = nullptr;

 private:
  void FreeImages();
};
