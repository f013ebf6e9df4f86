// GOW_PopupHooks: counting the panels that need the hooks.
#include "gui/GOW_PopupHooks.h"

namespace {

int gPopupHookCount = 0;

}  // namespace

void GOW_AddPopupHookUser() { ++gPopupHookCount; }

void GOW_RemovePopupHookUser() {
  if (gPopupHookCount > 0) --gPopupHookCount;
}

int GOW_PopupHookUsers() { return gPopupHookCount; }

uint32_t GOW_PopupNoActivateStyle() { return 0; }
