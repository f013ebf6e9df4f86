// PLT_Progress: the progress bar control on a QProgressBar.
#include "platform/PLT_Progress.h"

#include <QProgressBar>

#include "platform/PLT_ControlHost.h"

namespace {

struct ProgressState : PLT_ControlState {
  QProgressBar* bar = nullptr;
  int low = 0;
  int high = 100;
  int position = 0;
  int step = 10;
};

int SetPosition(ProgressState* s, int position) {
  int old = s->position;
  s->position = std::clamp(position, s->low, std::max(s->low, s->high));
  s->bar->setValue(s->position);
  return old;
}

LRESULT SetRange(ProgressState* s, int low, int high) {
  LRESULT old = MAKELPARAM(s->low, s->high);
  s->low = low;
  s->high = high;
  s->bar->setRange(low, std::max(low, high));
  SetPosition(s, s->position);
  return old;
}

bool MakeProgress(PLT_WindowRecord* rec, const CREATESTRUCT&) {
  auto state = std::make_unique<ProgressState>();
  auto* bar = new QProgressBar;
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  state->bar = bar;
  rec->controlState = std::move(state);
  PLT_HostControl(rec, bar, nullptr);
  return true;
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressState* s = PLT_ControlStateOf<ProgressState>(hwnd);
  if (!s) return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  switch (message) {
    case PBM_SETRANGE: return SetRange(s, int(LOWORD(lParam)), int(HIWORD(lParam)));
    case PBM_SETRANGE32: return SetRange(s, int(intptr_t(wParam)), int(lParam));
    case PBM_GETRANGE: return wParam ? s->low : s->high;
    case PBM_SETPOS: return SetPosition(s, int(intptr_t(wParam)));
    case PBM_DELTAPOS: return SetPosition(s, s->position + int(intptr_t(wParam)));
    case PBM_GETPOS: return s->position;
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = int(intptr_t(wParam));
      return old;
    }
    case PBM_STEPIT: {
      // Stepping past the end starts again at the beginning, as the system's bar does.
      int next = s->position + s->step;
      if (next > s->high) next = s->low + (next - s->high);
      return SetPosition(s, next);
    }
    default:
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void PLT_RegisterProgressClass() {
  WNDCLASSEX wc;
  wc.lpfnWndProc = ProgressProc;
  wc.lpszClassName = PROGRESS_CLASS;
  PLT_RegisterSystemClass(wc, MakeProgress);
}
