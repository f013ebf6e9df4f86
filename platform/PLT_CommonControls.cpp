// PLT_CommonControls: the common-controls initialisation and the tooltip control, written
// on the layer's own windows and device contexts.
#include "platform/PLT_CommonControls.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/DYX_Text.h"
#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Gdi.h"

namespace {

struct TooltipState {
  TOOLINFO tool;
  bool hasTool = false;
  bool tracking = false;
  POINT trackPoint;
  int maxWidth = -1;
  int delays[4] = {};  // TTDT_AUTOMATIC unused; reshow, autopop, initial
  std::u16string text;
};

std::unordered_map<uintptr_t, TooltipState> gTooltips;
bool gTooltipClassRegistered = false;

uintptr_t Key(HWND h) { return reinterpret_cast<uintptr_t>(h); }

TooltipState* StateOf(HWND hwnd) {
  auto it = gTooltips.find(Key(hwnd));
  return it == gTooltips.end() ? nullptr : &it->second;
}

// The system's defaults follow the double-click time: initial = it, reshow = a fifth,
// automatic pop = ten times.
void SetDefaultDelays(TooltipState* s) {
  int initial = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  s->delays[TTDT_INITIAL] = initial;
  s->delays[TTDT_RESHOW] = initial / 5;
  s->delays[TTDT_AUTOPOP] = initial * 10;
}

constexpr int kPadding = 3;

// Asks the tool's window for the text (TTN_GETDISPINFO).
std::u16string RequestText(HWND hwnd, TooltipState* s) {
  if (s->tool.lpszText != LPSTR_TEXTCALLBACK) return s->tool.lpszText ? s->tool.lpszText : u"";
  NMTTDISPINFO info;
  info.hdr.hwndFrom = hwnd;
  info.hdr.idFrom = s->tool.uId;
  info.hdr.code = TTN_GETDISPINFO;
  info.lParam = s->tool.lParam;
  SendMessage(s->tool.hwnd, WM_NOTIFY, WPARAM(s->tool.uId), reinterpret_cast<LPARAM>(&info));
  const char16_t* text = info.lpszText ? info.lpszText : info.szText;
  if (text == LPSTR_TEXTCALLBACK) return u"";
  return text;
}

SIZE MeasureTip(HWND hwnd, const TooltipState* s) {
  HDC dc = GetDC(hwnd);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT r;
  UINT format = DT_CALCRECT | DT_NOPREFIX;
  if (s->maxWidth > 0) {
    r.right = s->maxWidth;
    format |= DT_WORDBREAK;
  } else {
    r.right = 100000;
    format |= DT_SINGLELINE;
  }
  DrawText(dc, s->text.c_str(), -1, &r, format);
  ReleaseDC(hwnd, dc);
  return SIZE{r.right - r.left + 2 * kPadding, r.bottom - r.top + 2 * kPadding};
}

void Activate(HWND hwnd, TooltipState* s) {
  s->tracking = true;
  std::u16string text = RequestText(hwnd, s);
  // The receiver of the request may have destroyed the tip.
  s = StateOf(hwnd);
  if (!s) return;
  s->text = text;
  // A tip without text is not shown, as the system does.
  if (s->text.empty()) {
    ShowWindow(hwnd, SW_HIDE);
    return;
  }
  SetWindowText(hwnd, s->text.c_str());
  SIZE size = MeasureTip(hwnd, s);
  SetWindowPos(hwnd, nullptr, s->trackPoint.x, s->trackPoint.y, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  NMHDR show;
  show.hwndFrom = hwnd;
  show.idFrom = s->tool.uId;
  show.code = TTN_SHOW;
  SendMessage(s->tool.hwnd, WM_NOTIFY, WPARAM(s->tool.uId), reinterpret_cast<LPARAM>(&show));
  if (StateOf(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
}

void Deactivate(HWND hwnd, TooltipState* s) {
  bool wasShown = IsWindowVisible(hwnd);
  s->tracking = false;
  s->text.clear();
  ShowWindow(hwnd, SW_HIDE);
  if (!wasShown || !s->hasTool) return;
  NMHDR pop;
  pop.hwndFrom = hwnd;
  pop.idFrom = s->tool.uId;
  pop.code = TTN_POP;
  SendMessage(s->tool.hwnd, WM_NOTIFY, WPARAM(s->tool.uId), reinterpret_cast<LPARAM>(&pop));
}

void PaintTip(HWND hwnd, const TooltipState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  InflateRect(&r, -kPadding, -kPadding);
  DrawText(dc, s->text.c_str(), -1, &r, DT_NOPREFIX | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  EndPaint(hwnd, &ps);
}

LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    TooltipState& s = gTooltips[Key(hwnd)];
    SetDefaultDelays(&s);
    return 0;
  }
  TooltipState* s = StateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      gTooltips.erase(Key(hwnd));
      return 0;
    case WM_PAINT:
      PaintTip(hwnd, s);
      return 0;
    // A tip never takes the activation or the focus from the window it describes.
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case TTM_ADDTOOL: {
      const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
      if (!info) return FALSE;
      s->tool = *info;
      s->hasTool = true;
      return TRUE;
    }
    case TTM_DELTOOL:
      if (s->tracking) Deactivate(hwnd, s);
      s->hasTool = false;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = s->maxWidth;
      s->maxWidth = int(lParam);
      return old;
    }
    case TTM_GETDELAYTIME:
      return wParam <= TTDT_INITIAL ? s->delays[wParam == TTDT_AUTOMATIC ? TTDT_INITIAL : wParam] : 0;
    case TTM_SETDELAYTIME:
      if (wParam == TTDT_AUTOMATIC) {
        if (int(int16_t(LOWORD(lParam))) < 0) {
          SetDefaultDelays(s);
        } else {
          s->delays[TTDT_INITIAL] = LOWORD(lParam);
          s->delays[TTDT_RESHOW] = LOWORD(lParam) / 5;
          s->delays[TTDT_AUTOPOP] = LOWORD(lParam) * 10;
        }
      } else if (wParam <= TTDT_INITIAL) {
        s->delays[wParam] = LOWORD(lParam);
      }
      return 0;
    case TTM_TRACKPOSITION:
      s->trackPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (s->tracking && IsWindowVisible(hwnd)) {
        SetWindowPos(hwnd, nullptr, s->trackPoint.x, s->trackPoint.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case TTM_TRACKACTIVATE:
      if (!s->hasTool) return 0;
      if (wParam) Activate(hwnd, s);
      else Deactivate(hwnd, s);
      return 0;
    case TTM_UPDATE:
      if (s->tracking) Activate(hwnd, s);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void PLT_RegisterSystemClasses() {
  PLT_RegisterEditClass();
  PLT_RegisterHeaderClass();
  PLT_RegisterProgressClass();
  PLT_RegisterTreeClass();
  PLT_RegisterTabClass();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The hosted controls exist from start-up, whatever the flags ask for.
  PLT_RegisterSystemClasses();
  if ((init->dwICC & ICC_BAR_CLASSES) && !gTooltipClassRegistered) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = TooltipProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    wc.lpszClassName = TOOLTIPS_CLASS;
    if (!RegisterClassEx(&wc)) return FALSE;
    gTooltipClassRegistered = true;
  }
  return TRUE;
}

int PLT_TooltipShownText(HWND tooltip, char16_t* text, int size) {
  if (!text || size <= 0) return 0;
  text[0] = 0;
  TooltipState* s = StateOf(tooltip);
  if (!s || !IsWindowVisible(tooltip)) return 0;
  DYX_WCopy(text, size_t(size), s->text.c_str());
  return int(DYX_WLen(text));
}
