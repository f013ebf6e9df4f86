// GOW_ComponentWindow: what the widgets share when they make their window and when their
// enabled state changes.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

// Makes the component's window: a child of the parent's window of the toolkit class in
// classSlot (GOW_WindowClassSlot), with a client edge for style 0x2 and the extra window
// style bits given (scroll bars). False with 0x90000003 (also without a parent window).
// With GOW_STYLE_WINDOW_ON_SHOW in style the window is only described: MakeWindow makes it.
bool GOW_CreateComponentWindow(GOW_Component* component, GOW_Core* parent, int classSlot, int x, int y, int width,
                               int height, uint32_t style, uint32_t extraWindowStyle = 0);

// The component's own Enable, then a redraw when its effective state changed.
void GOW_EnableAndRedraw(GOW_Component* component, bool enabled);
