// KeySequence: keys typed faster than the program ticks: each key's press, with the
// character it types, and its release go to the window system's queue of the focus window,
// and nothing is handled in between. Header only.
#pragma once

#include "platform/PLT_Window.h"

// '\t' is Tab, '\r' Enter, '\x1b' Escape, '\b' Backspace, ' ' Space; a letter is typed by
// the key of its capital, a digit by its own key; any other character by its text alone.
inline void QueueKeySequence(const char16_t* keys) {
  for (const char16_t* c = keys; *c; ++c) {
    int vk = 0;
    if (*c >= u'a' && *c <= u'z') vk = 'A' + (*c - u'a');
    else if ((*c >= u'A' && *c <= u'Z') || (*c >= u'0' && *c <= u'9')) vk = int(*c);
    else if (*c == u'\t') vk = VK_TAB;
    else if (*c == u'\r') vk = VK_RETURN;
    else if (*c == 0x1B) vk = VK_ESCAPE;
    else if (*c == u'\b') vk = VK_BACK;
    else if (*c == u' ') vk = VK_SPACE;
    const char16_t text[2] = {*c, 0};
    PLT_TestKey(vk, true, text);
    PLT_TestKey(vk, false);
  }
}
