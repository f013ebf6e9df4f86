// GOW_ScrollableComponent: viewport and content sizes, the platform scroll bars that show
// them, and scrolling by bar, key, wheel and request.
#include "gui/GOW_ScrollableComponent.h"

#include "core/DYX_Error.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

int AtLeastZero(int v) { return v < 0 ? 0 : v; }

// How often a scroll is made again when it changed the viewport: each scroll bar appears
// once, so the third pass finds the viewport as it stays.
constexpr int kViewportPasses = 3;

int Clamp(int v, int high) { return v > high ? high : AtLeastZero(v); }

}  // namespace

GOW_ScrollableComponent::GOW_ScrollableComponent(int kind)
    : GOW_Component(kind), myVBarWidth(GetSystemMetrics(SM_CXVSCROLL)), myHBarHeight(GetSystemMetrics(SM_CYHSCROLL)) {}

bool GOW_ScrollableComponent::CreateScrollWindow(GOW_Core* parent, int classSlot, int x, int y, int width,
                                                 int height, uint32_t style) {
  uint32_t bars = (style & GOW_STYLE_NO_SCROLL) ? 0u : uint32_t(WS_HSCROLL | WS_VSCROLL);
  return GOW_CreateComponentWindow(this, parent, classSlot, x, y, width, height, style, WS_CLIPCHILDREN | bars);
}

bool GOW_ScrollableComponent::Attach(GOW_Core* parent, int x, int y, int width, int height, uint32_t style,
                                     GOW_Font* font) {
  if (!GOW_Component::Attach(parent, x, y, width, height, style, font)) return false;
  int edge = (style & GOW_STYLE_CLIENT_EDGE) ? 2 : 0;
  myBorderX = edge * GetSystemMetrics(SM_CXEDGE);
  myBorderY = edge * GetSystemMetrics(SM_CYEDGE);
  myViewportWidth = myWidth;
  myViewportHeight = myHeight;
  return true;
}

void GOW_ScrollableComponent::SetBorders(int vertical, int horizontal) {
  int edge = (myStyle & GOW_STYLE_CLIENT_EDGE) ? 2 : 0;
  myBorderY = vertical + edge * GetSystemMetrics(SM_CYEDGE);
  myBorderX = horizontal + edge * GetSystemMetrics(SM_CXEDGE);
}

int GOW_ScrollableComponent::MaxScroll(int bar) const {
  if (bar == GOW_SCROLL_HORIZONTAL) return AtLeastZero(myContentWidth - myViewportWidth);
  return AtLeastZero(myContentHeight - myViewportHeight);
}

void GOW_ScrollableComponent::SetViewportWidth(int width) {
  width = AtLeastZero(width);
  if (width == myViewportWidth) return;
  myViewportWidth = width;
  if (myContentWidthCallback) myContentWidth = myContentWidthCallback(this);
}

void GOW_ScrollableComponent::SetBarInfo(int bar, bool shown) {
  if (!myWindow) return;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (shown) {
    // The range is inclusive: 0 .. content - 1 holds content pixels, so the thumb's
    // largest position is content - viewport, the same bound ScrollTo keeps.
    bool vertical = bar == GOW_SCROLL_VERTICAL;
    info.nMax = (vertical ? myContentHeight : myContentWidth) - 1;
    info.nPage = UINT(vertical ? myViewportHeight : myViewportWidth);
    info.nPos = vertical ? myScrollY : myScrollX;
  }
  SetScrollInfo(myWindow, bar, &info, TRUE);
}

bool GOW_ScrollableComponent::UpdateScrollBars() {
  if (!myVisible) return false;
  const int candidateWidth = AtLeastZero(myWidth - myBorderX);
  const int candidateHeight = AtLeastZero(myHeight - myBorderY);
  const int oldWidth = myViewportWidth;
  const int oldHeight = myViewportHeight;
  myViewportHeight = candidateHeight;
  if (myStyle & GOW_STYLE_NO_SCROLL) {
    SetViewportWidth(candidateWidth);
    bool changed = oldWidth != myViewportWidth || oldHeight != myViewportHeight;
    if (changed) OnScrolled(GOW_SCROLLED_VIEWPORT);
    return changed;
  }
  if (myWindow) SendMessage(myWindow, WM_SETREDRAW, FALSE, 0);
  bool vertical = myViewportHeight < myContentHeight;
  SetViewportWidth(vertical ? candidateWidth - myVBarWidth : candidateWidth);
  bool horizontal = myViewportWidth < myContentWidth;
  if (horizontal) {
    myViewportHeight = AtLeastZero(myViewportHeight - myHBarHeight);
    // The horizontal bar can take away the height that made the vertical bar unneeded.
    if (!vertical && myViewportHeight < myContentHeight) {
      vertical = true;
      SetViewportWidth(candidateWidth - myVBarWidth);
    }
  }
  bool barsChanged = uint8_t(horizontal) != myHBarShown || uint8_t(vertical) != myVBarShown;
  myHBarShown = horizontal;
  myVBarShown = vertical;
  const int oldX = myScrollX;
  const int oldY = myScrollY;
  // A hidden bar's position is 0; a shown one stays within the content.
  myScrollX = horizontal ? Clamp(myScrollX, MaxScroll(GOW_SCROLL_HORIZONTAL)) : 0;
  myScrollY = vertical ? Clamp(myScrollY, MaxScroll(GOW_SCROLL_VERTICAL)) : 0;
  SetBarInfo(GOW_SCROLL_HORIZONTAL, horizontal);
  SetBarInfo(GOW_SCROLL_VERTICAL, vertical);
  uint32_t what = 0;
  if (oldX != myScrollX || oldY != myScrollY) what |= GOW_SCROLLED_POSITION;
  if (oldWidth != myViewportWidth || oldHeight != myViewportHeight) what |= GOW_SCROLLED_VIEWPORT;
  if (what) OnScrolled(what);
  if (myWindow) SendMessage(myWindow, WM_SETREDRAW, TRUE, 0);
  return what != 0 || barsChanged;
}

void GOW_ScrollableComponent::ScrollTo(int bar, int position) {
  // A scroll to the end stays at the end when the scroll itself takes room from the
  // viewport (see EnsureVisible): the end is then further on.
  const bool toEnd = position >= MaxScroll(bar);
  for (int pass = 0; pass < kViewportPasses; ++pass) {
    bool shown = bar == GOW_SCROLL_HORIZONTAL ? myHBarShown : myVBarShown;
    if (!shown) return;
    position = Clamp(position, MaxScroll(bar));
    int& current = bar == GOW_SCROLL_HORIZONTAL ? myScrollX : myScrollY;
    if (current == position) return;
    if (myWindow) SendMessage(myWindow, WM_SETREDRAW, FALSE, 0);
    current = position;
    if (myWindow) {
      SCROLLINFO info;
      info.fMask = SIF_POS;
      info.nPos = position;
      SetScrollInfo(myWindow, bar, &info, TRUE);
    }
    OnScrolled(GOW_SCROLLED_POSITION);
    if (!myWindow) return;
    SendMessage(myWindow, WM_SETREDRAW, TRUE, 0);
    Invalidate();
    // The moved content paints before the next input. Only this window paints here: handing
    // out every pending message instead would run posted commands (a close) in the middle of
    // the component's own input handling.
    UpdateWindow(myWindow);
    if (!toEnd) return;
    position = MaxScroll(bar);
  }
}

void GOW_ScrollableComponent::OnScrolled(uint32_t what) {
  if (!(what & GOW_SCROLLED_POSITION) || !gGuiSystem || gGuiSystem->myHoveredComponent != this || !myWindow) return;
  POINT cursor;
  if (!GetCursorPos(&cursor)) return;
  ScreenToClient(myWindow, &cursor);
  WPARAM keys = 0;
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  GOW_System::QueueMouseEvent(WM_MOUSEMOVE, keys, this, myWindow, cursor.x, cursor.y);
}

void GOW_ScrollableComponent::OnScrollRequest(int bar, WPARAM request) { ScrollRequest(LOWORD(request), bar); }

void GOW_ScrollableComponent::ScrollRequest(int request, int bar) {
  bool vertical = bar == GOW_SCROLL_VERTICAL;
  int position = vertical ? myScrollY : myScrollX;
  int page = vertical ? myViewportHeight : myViewportWidth;
  switch (request) {
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info;
      info.fMask = SIF_TRACKPOS;
      if (!myWindow || !GetScrollInfo(myWindow, bar, &info)) {
        DYX_ReportError(GOW_ERR_CONTROL_CALL);
        return;
      }
      position = info.nTrackPos;
      break;
    }
    case SB_LINEUP: position -= GOW_SCROLL_LINE; break;
    case SB_LINEDOWN: position += GOW_SCROLL_LINE; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = vertical ? myContentHeight : myContentWidth; break;
    default: return;
  }
  ScrollTo(bar, position);
}

void GOW_ScrollableComponent::EnsureVisible(int bar, int start, int end) {
  // The scroll may change the viewport: a list widens a column that fits its text to the
  // rows the scroll brings into view, and the scroll bar that then appears takes room from
  // the rows (14 pixels of a 24-pixel row at the end). The range is brought into the
  // viewport as it is after the scroll, once more.
  const bool vertical = bar == GOW_SCROLL_VERTICAL;
  for (int pass = 0; pass < kViewportPasses; ++pass) {
    const int content = vertical ? myContentHeight : myContentWidth;
    const int viewport = vertical ? myViewportHeight : myViewportWidth;
    if (content <= viewport) return;
    int position = vertical ? myScrollY : myScrollX;
    if (start >= position) {
      if (end <= position + viewport) return;
      position = end - viewport;
    } else {
      position = start;
    }
    ScrollTo(bar, position);
    if ((vertical ? myViewportHeight : myViewportWidth) == viewport) return;
  }
}

void GOW_ScrollableComponent::SetViewWidth(int width) {
  if (width == myContentWidth) return;
  myContentWidth = width;
  UpdateScrollBars();
}

void GOW_ScrollableComponent::ScrollToPercent(float percent) {
  ScrollTo(GOW_SCROLL_VERTICAL, int(percent / 100.0f * float(myContentHeight - myViewportHeight)));
}

void GOW_ScrollableComponent::Show(bool visible) {
  GOW_Component::Show(visible);
  if (!visible) return;
  UpdateScrollBars();
  Invalidate();
}

void GOW_ScrollableComponent::UpdatePosition() {
  GOW_Component::UpdatePosition();
  UpdateScrollBars();
}

void GOW_ScrollableComponent::OnMouse(int, int y, int type, uint32_t) {
  if (type != GOW_MOUSE_WHEEL) return;
  // The wheel event carries its ticks in y; positive ticks roll towards the user (down).
  if (myVBarShown) {
    ScrollTo(GOW_SCROLL_VERTICAL, myScrollY + y * GOW_SCROLL_LINE);
    return;
  }
  if (myHBarShown) ScrollTo(GOW_SCROLL_HORIZONTAL, myScrollX + y * GOW_SCROLL_LINE);
}

bool GOW_ScrollableComponent::OnKey(const GOW_KeyEvent& event) {
  if (myStyle & GOW_STYLE_NO_SCROLL) return false;
  int bar = GOW_SCROLL_VERTICAL;
  int position = 0;
  switch (event.myVk) {
    case VK_UP: position = myScrollY - GOW_SCROLL_LINE; break;
    case VK_DOWN: position = myScrollY + GOW_SCROLL_LINE; break;
    case VK_LEFT: bar = GOW_SCROLL_HORIZONTAL; position = myScrollX - GOW_SCROLL_LINE; break;
    case VK_RIGHT: bar = GOW_SCROLL_HORIZONTAL; position = myScrollX + GOW_SCROLL_LINE; break;
    case VK_PRIOR: position = myScrollY - myViewportHeight; break;
    case VK_NEXT: position = myScrollY + myViewportHeight; break;
    case VK_HOME: position = 0; break;
    case VK_END: position = myContentHeight; break;
    default: return false;
  }
  if (event.myDown) ScrollTo(bar, position);
  return true;
}
