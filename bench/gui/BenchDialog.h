// BenchDialog: the toolkit started on the offscreen platform and a shown frame window with
// a dialog filling it, for the toolkit's benchmarks. Header only.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

inline LRESULT BenchFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The dialog of a new frame window of the size given; null when the toolkit cannot start.
inline GOW_Dialog* StartBenchDialog(const char16_t* title, int width, int height) {
  static int argc = 1;
  static char name[] = "gui_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!PLT_Initialize(argc, argv) || (!gGuiSystem && !GOW_System::Initialize())) return nullptr;
  WNDCLASSEX wc;
  wc.lpfnWndProc = BenchFrameProc;
  char16_t className[64];
  if (!PLT_RegisterClassNumbered(wc, u"BENCH_FRAME", className, 64)) return nullptr;
  HWND frame = CreateWindowEx(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                              nullptr, nullptr, nullptr);
  auto* dialog = new GOW_Dialog();
  if (!dialog->InitWindow(frame)) return nullptr;
  return dialog;
}

// The one bench of type B of the program, started (B::Start) on first use; null, and the
// benchmark skipped, when the window system or the toolkit did not start.
template <typename B>
B* SharedBench(benchmark::State& state) {
  static B* bench = [] {
    auto* b = new B();
    return b->Start() ? b : nullptr;
  }();
  if (!bench) state.SkipWithError("the toolkit did not start");
  return bench;
}
