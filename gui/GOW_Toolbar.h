// GOW_Toolbar: a strip of image buttons drawn by the toolkit across its parent: grows to
// the tallest image, hot-tracks, shows per-button tooltips, knows check buttons, and
// publishes the id of a clicked button for one tick in myClickedId.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_Component.h"

// Flags of AddButton.
enum ToolbarButtonFlagType : uint32_t {
  GOW_TOOLBAR_DISABLED = 0x10000,
  GOW_TOOLBAR_CHECK = 0x20000,     // toggles; shown pushed while checked
  GOW_TOOLBAR_RESOURCE = 0x40000,  // the image name is a bitmap resource of the program (else a path)
};

struct GOW_ToolbarButton {
  int myId = 0;
  uint8_t myEnabled = 1;
  uint8_t myChecked = 0;
  uint8_t myCheckButton = 0;
  uint8_t myHasTooltip = 0;
  DYX_String myTooltip;
  int myX = 0;       //: the image's place in the toolbar
  int myY = 0;
  int myWidth = 0;
  int myHeight = 0;
  HBITMAP myImage = nullptr;
  HBITMAP myDisabledImage = nullptr;
};

using GOW_ToolbarButtonArray = DYX_GrowingArray<GOW_ToolbarButton*, 4>;

class GOW_Toolbar : public GOW_Component {
 public:
  GOW_Toolbar();
  ~GOW_Toolbar() override;

  // A toolbar of height 16 with tooltips across the parent; null with 0x80000001 or 0x90000003.
  static GOW_Toolbar* Create(GOW_Core* parent);
  // A child window at (0, 0) as wide as the parent (its right edge follows the parent's
  // width) and height + 2 high.
  virtual bool InitWindow(GOW_Core* parent, int height, uint32_t style);

  // Appends a button; a tooltip needs the toolbar's style 0x100 (else 0x80000003). An image
  // that cannot be loaded adds nothing.
  bool AddButton(int id, const char16_t* imageName, const char16_t* tooltip, uint32_t flags);
  bool AddResourceButton(uint32_t flags, int id, int resourceId, const char16_t* tooltip);
  // The button with the id, or null (0x80000004 recorded without a log line).
  GOW_ToolbarButton* FindButton(int id);
  // The button's tooltip text (a language change); false for an id without a button.
  bool SetTooltip(int id, const char16_t* text);
  // Its checked byte; an id without button reports 0x80000003 and gives false.
  bool IsButtonChecked(int id);
  // Redraws when the state changed; an id without button changes nothing.
  void EnableButton(bool enabled, int id);
  // Frees every button with its images; the toolbar starts empty again (no click pending,
  // nothing hovered or pressed).
  void DeleteButtons();
  static void DeleteButtons(GOW_ToolbarButtonArray& buttons);

  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  void UpdatePosition() override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool CanTakeFocus() override { return false; }
  bool PaintsItself() override { return true; }
  bool IsHotTracked() override { return true; }
  uint32_t GetIdAt(int x, int y, uint32_t kind) override;
  bool GetTooltipText(uint32_t id, char16_t* text) override;

  int myClickedId = -1;                 //: the button clicked in the previous tick, -1 none
  int myToolbarHeight = 24;             //: asked for at creation; the window is 2 taller
  GOW_ToolbarButtonArray myButtons;     //: in insertion order, owned with their images
  int myPendingClickId = -1;
  GOW_ToolbarButton* myPressedButton = nullptr;
  GOW_ToolbarButton* myHoveredButton = nullptr;
  int myNextX = 0;                      //: the next button starts 4 pixels right of this

 private:
  GOW_ToolbarButton* ButtonAt(int x);
  int CentreY(int imageHeight) const;
  void CentreButtons();
};
