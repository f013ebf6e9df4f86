// GOW_PopupHooks: the GUI thread's message and mouse hooks that close the open popup
// panel when the user clicks outside it, moves the focus or the activation elsewhere, or
// opens a menu. The first panel to open installs them, the last to be reset removes them.
#pragma once

#include <cstdint>

// A panel starts or stops counting as a user of the hooks (gPopupHookCount).
void GOW_AddPopupHookUser();
void GOW_RemovePopupHookUser();
int GOW_PopupHookUsers();
// The extended window style that keeps a panel from taking the activation when shown.
uint32_t GOW_PopupNoActivateStyle();
