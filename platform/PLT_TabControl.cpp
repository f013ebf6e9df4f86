// PLT_TabControl: the tab control on a QTabBar across the top of the window; the frame
// of the display area is drawn with the style's tab-widget frame.
#include "platform/PLT_TabControl.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <vector>

#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Gdi.h"

namespace {

// The display area lies this far inside the frame.
constexpr int kMargin = 2;

struct TabState : PLT_ControlState {
  QTabBar* bar = nullptr;
  std::vector<LPARAM> params;
  int applying = 0;
};

int BarHeight(TabState* s) { return s->bar->sizeHint().height(); }

void PlaceBar(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  TabState* s = PLT_ControlStateOf<TabState>(hwnd);
  if (!rec || !s) return;
  s->bar->setGeometry(0, 0, rec->client->width(), BarHeight(s));
}

bool MakeTabs(PLT_WindowRecord* rec, const CREATESTRUCT&) {
  auto state = std::make_unique<TabState>();
  auto* bar = new QTabBar;
  bar->setExpanding(false);
  bar->setDrawBase(false);
  state->bar = bar;
  HWND hwnd = rec->handle;
  QObject::connect(bar, &QTabBar::currentChanged, bar, [hwnd](int) {
    TabState* s = PLT_ControlStateOf<TabState>(hwnd);
    if (!s || s->applying) return;
    NMHDR nm;
    PLT_ControlNotify(hwnd, TCN_SELCHANGE, &nm);
  });
  rec->controlState = std::move(state);
  PLT_HostControl(rec, bar, nullptr);
  // The tabs take the top row only; the pages are the window's own children.
  rec->controlFills = false;
  rec->client->setFocusProxy(nullptr);
  PlaceBar(hwnd);
  return true;
}

void PaintFrame(HWND hwnd, TabState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (QPainter* p = PLT_PainterOf(dc)) {
    RECT client;
    GetClientRect(hwnd, &client);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(s->bar);
    option.rect = QRect(0, BarHeight(s) - 1, client.right, client.bottom - BarHeight(s) + 1);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = s->bar->sizeHint();
    s->bar->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, p, s->bar);
  }
  EndPaint(hwnd, &ps);
}

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TabState* s = PLT_ControlStateOf<TabState>(hwnd);
  if (!s) return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  int count = s->bar->count();
  switch (message) {
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_INSERTITEM: {
      const auto* item = reinterpret_cast<const TCITEM*>(lParam);
      if (!item) return -1;
      int index = std::clamp(int(wParam), 0, count);
      ++s->applying;
      s->bar->insertTab(index, QString::fromUtf16((item->mask & TCIF_TEXT) && item->pszText ? item->pszText : u""));
      --s->applying;
      s->params.insert(s->params.begin() + index, (item->mask & TCIF_PARAM) ? item->lParam : 0);
      PlaceBar(hwnd);
      return index;
    }
    case TCM_SETITEM: {
      const auto* item = reinterpret_cast<const TCITEM*>(lParam);
      int index = int(wParam);
      if (!item || index < 0 || index >= count) return FALSE;
      if (item->mask & TCIF_TEXT) s->bar->setTabText(index, QString::fromUtf16(item->pszText ? item->pszText : u""));
      if (item->mask & TCIF_PARAM) s->params[size_t(index)] = item->lParam;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      int index = int(wParam);
      if (index < 0 || index >= count) return FALSE;
      ++s->applying;
      s->bar->removeTab(index);
      --s->applying;
      s->params.erase(s->params.begin() + index);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      ++s->applying;
      while (s->bar->count() > 0) s->bar->removeTab(0);
      --s->applying;
      s->params.clear();
      return TRUE;
    case TCM_GETCURSEL:
      return s->bar->currentIndex();
    case TCM_SETCURSEL: {
      int old = s->bar->currentIndex();
      int index = int(wParam);
      if (index < 0 || index >= count) return -1;
      ++s->applying;
      s->bar->setCurrentIndex(index);
      --s->applying;
      return old;
    }
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      int index = int(wParam);
      if (!r || index < 0 || index >= count) return FALSE;
      QRect q = s->bar->tabRect(index);
      *r = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      int top = BarHeight(s) + kMargin;
      if (wParam) {
        *r = RECT{r->left - kMargin, r->top - top, r->right + kMargin, r->bottom + kMargin};
      } else {
        *r = RECT{r->left + kMargin, r->top + top, r->right - kMargin, r->bottom - kMargin};
      }
      return 0;
    }
    case WM_PAINT:
      PaintFrame(hwnd, s);
      return 0;
    case WM_SIZE:
      PlaceBar(hwnd);
      return 0;
    case WM_LBUTTONDOWN: {
      // A click on another tab asks the parent before the switch.
      int tab = s->bar->tabAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      if (tab >= 0 && tab != s->bar->currentIndex()) {
        NMHDR nm;
        if (PLT_ControlNotify(hwnd, TCN_SELCHANGING, &nm)) return 0;
      }
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
    }
    default:
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void PLT_RegisterTabClass() {
  WNDCLASSEX wc;
  wc.lpfnWndProc = TabProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = WC_TABCONTROL;
  PLT_RegisterSystemClass(wc, MakeTabs);
}
