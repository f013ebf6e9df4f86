// The text of a menu's item at a position, as a test reads it back ("?" when the menu has no
// such item).
#pragma once

#include <string>

#include "platform/PLT_Menu.h"

inline std::u16string MenuItemText(HMENU menu, int position) {
  char16_t text[1100] = {};
  MENUITEMINFO info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = text;
  info.cch = 1100;
  if (!GetMenuItemInfo(menu, UINT(position), TRUE, &info)) return u"?";
  return text;
}
