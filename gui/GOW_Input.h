// GOW_Input: the queued input records that the window procedures make and the GUI
// system's per-tick pump hands to the components' OnMouse and OnKey.
#pragma once

#include <cstdint>

#include "platform/PLT_Types.h"

class GOW_Component;

// What a queued mouse event is. Handed to OnMouse as its type argument.
enum MouseEventType : int {
  GOW_MOUSE_MOVE = 0,
  GOW_MOUSE_LEAVE = 1,
  GOW_MOUSE_WHEEL = 2,
  GOW_MOUSE_LEFT_DOWN = 3,
  GOW_MOUSE_LEFT_UP = 4,
  GOW_MOUSE_LEFT_DOUBLE = 5,
  GOW_MOUSE_RIGHT_DOWN = 6,
  GOW_MOUSE_RIGHT_UP = 7,
  GOW_MOUSE_RIGHT_DOUBLE = 8,
  GOW_MOUSE_MIDDLE_DOWN = 9,
  GOW_MOUSE_MIDDLE_UP = 10,
  GOW_MOUSE_MIDDLE_DOUBLE = 11,
  // Never queued: the same event handed on to a further ancestor after the first receiver.
  GOW_MOUSE_PASSED_ON = 12,
};

// Bits of a mouse event's state.
enum MouseStateType : uint32_t {
  GOW_MOUSE_STATE_LEFT = 0x1,
  GOW_MOUSE_STATE_RIGHT = 0x2,
  GOW_MOUSE_STATE_MIDDLE = 0x4,
  GOW_MOUSE_STATE_SHIFT = 0x10,
  GOW_MOUSE_STATE_CONTROL = 0x20,
  // The event's component is the one on which the left button went down and is held.
  GOW_MOUSE_STATE_PRESSED_HERE = 0x100,
};

// Bits of the keyboard modifiers as the system knows them.
enum KeyModifierType : uint32_t {
  GOW_MODIFIER_CONTROL = 0x1,
  GOW_MODIFIER_SHIFT = 0x2,
};

// One queued mouse event.
struct GOW_MouseEvent {
  int myType = GOW_MOUSE_MOVE;            //: MouseEventType
  GOW_Component* myComponent = nullptr;   //: the component the event is for
  int myX = 0;                            //: client x of the component (wheel: the message's own point)
  int myY = 0;                            //: client y of the component
  uint32_t myState = 0;                   //: MouseStateType bits
  int myWheel = 0;                        //: wheel ticks, positive towards the user; 0 for other types
};

// One queued key event.
struct GOW_KeyEvent {
  int myVk = 0;                           //: virtual-key code
  uint8_t myDown = 0;                     //: 1 key down, 0 key up
  GOW_Component* myComponent = nullptr;   //: whose window got the key; null for a dialog, view or panel window
  uint32_t myModifiers = 0;               //: KeyModifierType bits as they were before this event
};

// One key message typed ahead of a focus move, held until the tick has made it.
struct GOW_HeldKey {
  HWND myWindow = nullptr;                //: the window it was typed into
  UINT myMessage = 0;                     //: WM_KEYDOWN, WM_CHAR or WM_KEYUP
  WPARAM myWParam = 0;
  LPARAM myLParam = 0;
};
