// GOW_TextMeasure: measures runs of text in one font through one device context kept open
// for the purpose, for widgets that measure many texts at once (labels wrapping words,
// lists sizing cells, buttons and combo items).
#pragma once

#include <cstdint>

#include "platform/PLT_Types.h"

struct GOW_Font;

class GOW_TextMeasure {
 public:
  // A context of the window (a memory context without one) with the font selected; the
  // system's default font for a null font.
  explicit GOW_TextMeasure(const GOW_Font* font, HWND window = nullptr);
  ~GOW_TextMeasure();
  GOW_TextMeasure(const GOW_TextMeasure&) = delete;
  GOW_TextMeasure& operator=(const GOW_TextMeasure&) = delete;

  // The extent of the first `length` units (-1: up to the terminator). False when the
  // context cannot measure; the outputs are then the font's character width times the
  // length and its height. Either output may be null.
  bool Measure(const char16_t* text, int length, int* width, int* height);
  // The runs measured so far by the process: what the benchmarks and tests count to see
  // that a layout measures only what it must.
  static uint64_t MeasuredRuns();

 private:
  HDC myDc = nullptr;
  HWND myWindow = nullptr;
  HGDIOBJ myOldFont = nullptr;
  int myCharWidth = 8;
  int myHeight = 18;
};
