// PLT_Header: the header control on a QHeaderView. The item list here is the truth; the
// view shows it, and the user's drags and clicks reach the parent as notifications.
#include "platform/PLT_Header.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionHeader>

#include <string>
#include <vector>

#include "platform/PLT_ControlHost.h"

namespace {

// HDM_ messages edit the item vector, and ApplyItem and ApplySortIndicator then copy the result
// into the Qt model and view. Qt's signals run the other way: a resize or click in the view
// becomes a notification to the parent, whose answer can undo a resize. The counter applying keeps
// the two directions apart, so a change the code makes is not reported as the user's. A parent's
// handler may destroy the window or delete items, so code that goes on after a notification
// usually looks the state up again by handle and checks its index.
struct HeaderItem {
  int width = 0;
  std::u16string text;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
};

struct HeaderState : PLT_ControlState {
  QHeaderView* view = nullptr;
  QStandardItemModel* model = nullptr;
  std::vector<HeaderItem> items;
  int tracking = -1;       // the item whose divider is being dragged
  bool noSizing = false;   // HDS_NOSIZING
  int applying = 0;        // nonzero while the layer itself changes the view
  int settings = 0;        // counts HDM_SETITEM calls, to see one made inside a notification
};

// Only the two low bits count: HDF_RIGHT | HDF_SORTUP is 0x0401, masks to 1 and aligns right. A
// masked value of 0 or 3 falls to left.
Qt::Alignment AlignmentOf(int fmt) {
  switch (fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case HDF_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The one sort arrow the view shows: the first item that asks for one.
void ApplySortIndicator(HeaderState* s) {
  // setSortIndicator emits sortIndicatorChanged, and the handler connected in MakeHeader would
  // call back in here if the counter were not raised.
  ++s->applying;
  int shown = -1;
  for (size_t i = 0; i < s->items.size(); ++i) {
    if (s->items[i].fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
      shown = int(i);
      break;
    }
  }
  s->view->setSortIndicatorShown(shown >= 0);
  if (shown >= 0) {
    // An item with both sort bits set shows the up arrow, since only HDF_SORTUP is tested.
    bool up = (s->items[size_t(shown)].fmt & HDF_SORTUP) != 0;
    s->view->setSortIndicator(shown, up ? Qt::AscendingOrder : Qt::DescendingOrder);
  } else {
    s->view->setSortIndicator(-1, Qt::AscendingOrder);
  }
  --s->applying;
}

// The model must already have column i, so an insertion adds the column first. The resize emits
// sectionResized, which OnSectionResized drops while applying is raised.
void ApplyItem(HeaderState* s, int i) {
  const HeaderItem& item = s->items[size_t(i)];
  ++s->applying;
  s->model->setHeaderData(i, Qt::Horizontal, QString::fromStdU16String(item.text), Qt::DisplayRole);
  s->model->setHeaderData(i, Qt::Horizontal, QVariant::fromValue(AlignmentOf(item.fmt)), Qt::TextAlignmentRole);
  s->view->resizeSection(i, std::max(0, item.width));
  --s->applying;
}

// Fields outside the mask keep their value, so a width can be set without touching the text. The
// format is replaced whole: a caller adding a sort arrow must pass the alignment bits again. Null
// text becomes empty, and a negative width becomes 0.
void TakeItem(HeaderItem* item, const HDITEM* in) {
  if (in->mask & HDI_WIDTH) item->width = std::max(0, in->cxy);
  if (in->mask & HDI_TEXT) item->text = in->pszText ? in->pszText : u"";
  if (in->mask & HDI_FORMAT) item->fmt = in->fmt;
  if (in->mask & HDI_LPARAM) item->lParam = in->lParam;
}

// The width is passed apart from the item because during a drag the proposed width is not stored
// yet. Both structures live on this stack, so a handler may use pitem only until it returns. The
// text is not in the mask.
LRESULT Notify(HWND hwnd, UINT code, int index, HeaderItem* item, int width) {
  HDITEM info;
  info.mask = HDI_WIDTH | HDI_LPARAM | HDI_FORMAT;
  info.cxy = width;
  info.fmt = item ? item->fmt : 0;
  info.lParam = item ? item->lParam : 0;
  NMHEADER nm;
  nm.iItem = index;
  nm.iButton = 0;
  nm.pitem = item ? &info : nullptr;
  return PLT_ControlNotify(hwnd, code, &nm.hdr);
}

// The item whose right divider lies under x, -1 when none: as close as the view takes a
// press for a resize.
int DividerAt(HeaderState* s, int x) {
  int margin = s->view->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, s->view);
  int edge = 0;
  // The loop runs on after a match, so of items sharing an edge the last wins. With widths 100, 0,
  // 50 and a margin of 4, x = 98 gives item 1, which lets a column of no width be dragged open.
  int found = -1;
  for (size_t i = 0; i < s->items.size(); ++i) {
    edge += s->items[i].width;
    if (x >= edge - margin && x <= edge + margin) found = int(i);
  }
  return found;
}

// The view already has the new size when this runs, so refusing means setting it back. HDN_TRACK
// is sent only if HDN_ITEMCHANGING was not refused.
void OnSectionResized(HWND hwnd, int logical, int oldSize, int newSize) {
  HeaderState* s = PLT_ControlStateOf<HeaderState>(hwnd);
  if (!s || s->applying || logical < 0 || size_t(logical) >= s->items.size()) return;
  int before = s->items[size_t(logical)].width;
  int settings = s->settings;
  bool refused = Notify(hwnd, HDN_ITEMCHANGING, logical, &s->items[size_t(logical)], newSize) != 0;
  s = PLT_ControlStateOf<HeaderState>(hwnd);
  if (!s || size_t(logical) >= s->items.size()) return;
  if (!refused) refused = Notify(hwnd, HDN_TRACK, logical, &s->items[size_t(logical)], newSize) != 0;
  s = PLT_ControlStateOf<HeaderState>(hwnd);
  if (!s || size_t(logical) >= s->items.size()) return;
  HeaderItem& item = s->items[size_t(logical)];
  if (refused) {
    // A handler may have changed the width with HDM_SETITEM and still refused, so the stored width
    // goes back as well as the view.
    item.width = before;
    ApplyItem(s, logical);
    return;
  }
  // A handler that set the width itself keeps it; otherwise the dragged width stands.
  if (s->settings == settings) item.width = newSize;
  // Dragged from 100 to 130 with a handler that sets 120, the item keeps 120, the view returns to
  // 120 and HDN_ITEMCHANGED reports 120.
  if (item.width != newSize) ApplyItem(s, logical);
  (void)oldSize;
  Notify(hwnd, HDN_ITEMCHANGED, logical, &item, item.width);
}

bool MakeHeader(PLT_WindowRecord* rec, const CREATESTRUCT& cs) {
  auto state = std::make_unique<HeaderState>();
  auto* view = new QHeaderView(Qt::Horizontal);
  // The view is the model's parent and deletes it, so the state holds both as plain pointers.
  auto* model = new QStandardItemModel(0, 0, view);
  view->setModel(model);
  view->setFrameShape(QFrame::NoFrame);
  view->setSectionsMovable(false);
  view->setStretchLastSection(false);
  view->setHighlightSections(false);
  // Qt's default minimum comes from the style; 0 lets a drag close a column completely.
  view->setMinimumSectionSize(0);
  view->setSectionsClickable((cs.style & HDS_BUTTONS) != 0);
  view->setSectionResizeMode((cs.style & HDS_NOSIZING) ? QHeaderView::Fixed : QHeaderView::Interactive);
  view->setSortIndicatorShown(false);
  state->view = view;
  state->model = model;
  state->noSizing = (cs.style & HDS_NOSIZING) != 0;
  HWND hwnd = rec->handle;
  // The lambdas hold the window handle, not the state, and look the state up on each signal.
  QObject::connect(view, &QHeaderView::sectionResized, view,
                   [hwnd](int logical, int oldSize, int newSize) { OnSectionResized(hwnd, logical, oldSize, newSize); });
  QObject::connect(view, &QHeaderView::sectionClicked, view, [hwnd](int logical) {
    HeaderState* s = PLT_ControlStateOf<HeaderState>(hwnd);
    if (!s || logical < 0 || size_t(logical) >= s->items.size()) return;
    Notify(hwnd, HDN_ITEMCLICK, logical, &s->items[size_t(logical)], s->items[size_t(logical)].width);
  });
  // The view flips its arrow on a click by itself; the items say where it goes.
  QObject::connect(view, &QHeaderView::sortIndicatorChanged, view, [hwnd](int, Qt::SortOrder) {
    HeaderState* s = PLT_ControlStateOf<HeaderState>(hwnd);
    if (s && !s->applying) ApplySortIndicator(s);
  });
  // The record owns the state from here and the local pointer is empty, so its fields must be
  // filled in before this line.
  rec->controlState = std::move(state);
  PLT_HostControl(rec, view, view->viewport());
  return true;
}

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HeaderState* s = PLT_ControlStateOf<HeaderState>(hwnd);
  if (!s) return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  int count = int(s->items.size());
  switch (message) {
    case HDM_GETITEMCOUNT:
      return count;
    case HDM_INSERTITEM: {
      const auto* in = reinterpret_cast<const HDITEM*>(lParam);
      if (!in) return -1;
      // An index out of range is clamped, not refused: with 3 items, 99 appends at 3. The caller
      // learns the real place from the result.
      int index = std::clamp(int(wParam), 0, count);
      HeaderItem item;
      TakeItem(&item, in);
      s->items.insert(s->items.begin() + index, item);
      ++s->applying;
      s->model->insertColumn(index);
      --s->applying;
      // count is from before the insertion, so i <= count reaches the new last item: inserting at
      // 1 among 3 items applies 1, 2 and 3.
      for (int i = index; i <= count; ++i) ApplyItem(s, i);
      ApplySortIndicator(s);
      return index;
    }
    case HDM_DELETEITEM: {
      int index = int(wParam);
      if (index < 0 || index >= count) return FALSE;
      if (s->tracking == index) s->tracking = -1;
      s->items.erase(s->items.begin() + index);
      ++s->applying;
      s->model->removeColumn(index);
      --s->applying;
      // The items to the right moved down one place and the arrow's own item may be gone, so its
      // section is worked out again.
      ApplySortIndicator(s);
      return TRUE;
    }
    case HDM_SETITEM: {
      const auto* in = reinterpret_cast<const HDITEM*>(lParam);
      int index = int(wParam);
      if (!in || index < 0 || index >= count) return FALSE;
      TakeItem(&s->items[size_t(index)], in);
      // OnSectionResized compares this count before and after its notifications to learn whether a
      // handler stepped in.
      ++s->settings;
      ApplyItem(s, index);
      if (in->mask & HDI_FORMAT) ApplySortIndicator(s);
      return TRUE;
    }
    case HDM_GETITEM: {
      auto* out = reinterpret_cast<HDITEM*>(lParam);
      int index = int(wParam);
      if (!out || index < 0 || index >= count) return FALSE;
      const HeaderItem& item = s->items[size_t(index)];
      if (out->mask & HDI_WIDTH) out->cxy = item.width;
      if (out->mask & HDI_FORMAT) out->fmt = item.fmt;
      if (out->mask & HDI_LPARAM) out->lParam = item.lParam;
      if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
        // One unit is kept for the terminator: a buffer of 8 takes 7 units of a longer text, then
        // the zero.
        size_t n = std::min(item.text.size(), size_t(out->cchTextMax - 1));
        std::copy(item.text.begin(), item.text.begin() + long(n), out->pszText);
        out->pszText[n] = 0;
      }
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      int index = int(wParam);
      if (!r || index < 0 || index >= count) return FALSE;
      // The left edge is the sum of the widths before the item: with 80, 120 and 60, item 2 spans
      // 200 to 260.
      int left = 0;
      for (int i = 0; i < index; ++i) left += s->items[size_t(i)].width;
      RECT client;
      GetClientRect(hwnd, &client);
      *r = RECT{left, 0, left + s->items[size_t(index)].width, client.bottom};
      return TRUE;
    }
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      int height = s->view->sizeHint().height();
      *layout->pwpos = WINDOWPOS{hwnd, nullptr, layout->prc->left, layout->prc->top,
                                 layout->prc->right - layout->prc->left, height, 0};
      // Moved only after *pwpos has taken the old top: with top 10 and height 24, the header goes
      // to y 10 and the rest starts at 34.
      layout->prc->top += height;
      return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A press on a divider asks the parent before the drag begins.
      int item = s->noSizing ? -1 : DividerAt(s, GET_X_LPARAM(lParam));
      if (item >= 0) {
        // On a refusal the press never reaches the view, so Qt starts no resize.
        if (Notify(hwnd, HDN_BEGINTRACK, item, &s->items[size_t(item)], s->items[size_t(item)].width)) return 0;
        s = PLT_ControlStateOf<HeaderState>(hwnd);
        if (!s) return 0;
        s->tracking = item;
      }
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
    }
    case WM_LBUTTONUP: {
      // The view handles the release first, so HDN_ENDTRACK carries the width as it stands
      // afterwards.
      LRESULT r = PLT_ControlDefProc(hwnd, message, wParam, lParam);
      s = PLT_ControlStateOf<HeaderState>(hwnd);
      if (s && s->tracking >= 0 && size_t(s->tracking) < s->items.size()) {
        int item = s->tracking;
        // Cleared before the notification, so a release handled inside the parent's handler cannot
        // send HDN_ENDTRACK again.
        s->tracking = -1;
        Notify(hwnd, HDN_ENDTRACK, item, &s->items[size_t(item)], s->items[size_t(item)].width);
      }
      return r;
    }
    default:
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// The empty QSize makes the style work the size out from the option alone. The arrow's direction
// is arbitrary here, as only its room matters. Null text measures as empty.
int PLT_HeaderItemLeastWidth(HWND header, const char16_t* text, bool sortArrow) {
  HeaderState* s = PLT_ControlStateOf<HeaderState>(header);
  if (!s || !s->view) return 0;
  QStyleOptionHeader option;
  option.initFrom(s->view);
  option.orientation = Qt::Horizontal;
  option.text = QString::fromStdU16String(text ? text : u"");
  option.sortIndicator = sortArrow ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
  return s->view->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), s->view).width();
}

void PLT_RegisterHeaderClass() {
  WNDCLASSEX wc;
  // With CS_DBLCLKS a quick second press arrives as WM_LBUTTONDBLCLK, which HeaderProc treats like
  // a first press on a divider.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = HeaderProc;
  wc.lpszClassName = WC_HEADER;
  PLT_RegisterSystemClass(wc, MakeHeader);
}
