// PLT_TestImage: a test hook that writes a bitmap (a DIB section of 24 or 32 bits, as
// PLT_TestCaptureWindow gives) to a PNG file, so that a person can look at a screenshot.
#pragma once

#include "platform/PLT_Types.h"

// False for an unknown bitmap, another depth, or a file that cannot be written.
bool PLT_TestSaveBitmapPng(HBITMAP bitmap, const char16_t* path);
