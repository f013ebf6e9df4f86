// PLT_TreeView: the tree view control on a QTreeWidget. Items carry their handle and
// lParam; expansion by the user goes through TVN_ITEMEXPANDING before it happens.
#include "platform/PLT_TreeView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <vector>
#include <unordered_map>

#include "core/DYX_Text.h"
#include "platform/PLT_ControlHost.h"
#include "platform/PLT_ImageList.h"

namespace {

constexpr int kHandleRole = Qt::UserRole;
constexpr int kParamRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

uintptr_t gNextItem = 0x100000;

struct TreeState : PLT_ControlState {
  ~TreeState() override { qDeleteAll(pending); }

  QTreeWidget* tree = nullptr;
  std::unordered_map<uintptr_t, QTreeWidgetItem*> items;
  HIMAGELIST images = nullptr;
  int applying = 0;        // the program changes the tree: no notices
  WPARAM action = TVC_UNKNOWN;
  // Top-level items appended by the program and not yet handed to the view, with their
  // subtrees: a fill of thousands of items reaches the view in one insertion instead of
  // one model notice per item. Any other request, and the next pass of the loop, hands
  // them over first.
  QList<QTreeWidgetItem*> pending;
  std::vector<QTreeWidgetItem*> pendingExpanded;  // items among them to open once shown
  bool flushQueued = false;
};

bool IsPendingExpanded(const TreeState* s, const QTreeWidgetItem* item) {
  return std::find(s->pendingExpanded.begin(), s->pendingExpanded.end(), item) != s->pendingExpanded.end();
}

void Flush(TreeState* s) {
  if (s->pending.isEmpty()) return;
  QList<QTreeWidgetItem*> items;
  items.swap(s->pending);
  std::vector<QTreeWidgetItem*> expanded;
  expanded.swap(s->pendingExpanded);
  ++s->applying;
  s->tree->invisibleRootItem()->addChildren(items);
  for (QTreeWidgetItem* item : expanded) item->setExpanded(true);
  --s->applying;
}

void QueueFlush(HWND hwnd, TreeState* s) {
  if (s->flushQueued) return;
  s->flushQueued = true;
  QMetaObject::invokeMethod(
      s->tree,
      [hwnd] {
        if (TreeState* state = PLT_ControlStateOf<TreeState>(hwnd)) {
          state->flushQueued = false;
          Flush(state);
        }
      },
      Qt::QueuedConnection);
}

QTreeWidgetItem* ItemOf(TreeState* s, HTREEITEM h) {
  auto it = s->items.find(reinterpret_cast<uintptr_t>(h));
  return it == s->items.end() ? nullptr : it->second;
}

HTREEITEM HandleOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<HTREEITEM>(item->data(0, kHandleRole).value<qulonglong>()) : nullptr;
}

void Describe(const QTreeWidgetItem* item, TVITEM* out) {
  out->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  out->hItem = HandleOf(item);
  out->lParam = item ? LPARAM(item->data(0, kParamRole).value<qlonglong>()) : 0;
  out->state = item && item->isExpanded() ? TVIS_EXPANDED : 0;
}

void Forget(TreeState* s, QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) Forget(s, item->child(i));
  s->items.erase(reinterpret_cast<uintptr_t>(HandleOf(item)));
}

// The user expands or collapses: the parent may refuse first.
void UserExpand(HWND hwnd, QTreeWidgetItem* item, bool expand) {
  TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
  if (!s || !item || item->childCount() == 0 || item->isExpanded() == expand) return;
  NMTREEVIEW nm;
  nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
  Describe(item, &nm.itemNew);
  HTREEITEM handle = nm.itemNew.hItem;
  if (PLT_ControlNotify(hwnd, TVN_ITEMEXPANDING, &nm.hdr)) return;
  s = PLT_ControlStateOf<TreeState>(hwnd);
  item = s ? ItemOf(s, handle) : nullptr;
  if (!item) return;
  ++s->applying;
  item->setExpanded(expand);
  --s->applying;
  Describe(item, &nm.itemNew);
  PLT_ControlNotify(hwnd, TVN_ITEMEXPANDED, &nm.hdr);
}

UINT HitTest(TreeState* s, QPoint p, QTreeWidgetItem** hit) {
  *hit = s->tree->itemAt(p);
  if (!*hit) return p.y() >= 0 ? TVHT_BELOW | TVHT_NOWHERE : TVHT_NOWHERE;
  QRect r = s->tree->visualItemRect(*hit);
  int indent = s->tree->indentation();
  if (p.x() < r.left() - indent) return TVHT_ONITEMINDENT;
  if (p.x() < r.left()) return (*hit)->childCount() > 0 ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  int icon = (*hit)->icon(0).isNull() ? 0 : s->tree->iconSize().width() + 4;
  if (p.x() < r.left() + icon) return TVHT_ONITEMICON;
  int text = s->tree->fontMetrics().horizontalAdvance((*hit)->text(0)) + 8;
  return p.x() < r.left() + icon + text ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
}

QIcon IconFor(TreeState* s, int index) {
  QImage image = PLT_ImageListImage(s->images, index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

constexpr int kWidthSampleRows = 256;

bool MakeTree(PLT_WindowRecord* rec, const CREATESTRUCT& cs) {
  auto state = std::make_unique<TreeState>();
  auto* tree = new QTreeWidget;
  tree->setColumnCount(1);
  tree->header()->hide();
  tree->setFrameShape(QFrame::NoFrame);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setRootIsDecorated((cs.style & TVS_LINESATROOT) != 0);
  tree->setItemsExpandable(true);
  tree->setExpandsOnDoubleClick(false);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree->header()->setStretchLastSection(false);
  // Every item is one line of text beside an icon of the image list's size, as in the
  // system's tree: one row height serves all, and the column's width is measured over the
  // rows in view and the first few hundred rather than by shaping every text of a large
  // tree after each change.
  tree->setUniformRowHeights(true);
  tree->header()->setResizeContentsPrecision(kWidthSampleRows);
  state->tree = tree;
  // The view would make its first item current on its first focus; the system's tree
  // keeps its selection until the user or the program changes it.
  tree->setCurrentIndex(QModelIndex());
  HWND hwnd = rec->handle;
  QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                   [hwnd](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                     TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
                     if (!s) return;
                     NMTREEVIEW nm;
                     nm.action = UINT(s->action);
                     Describe(before, &nm.itemOld);
                     Describe(now, &nm.itemNew);
                     PLT_ControlNotify(hwnd, TVN_SELCHANGED, &nm.hdr);
                   });
  rec->controlState = std::move(state);
  PLT_HostControl(rec, tree, tree->viewport());
  return true;
}

LRESULT Insert(HWND hwnd, TreeState* s, const TVINSERTSTRUCT* in) {
  bool atRoot = !in->hParent || in->hParent == TVI_ROOT;
  // Appended at the top level: kept back for the next handing over. Anywhere else among
  // the top level the order needs the kept items in place first.
  bool keepBack = atRoot && in->hInsertAfter == TVI_LAST;
  if (atRoot && !keepBack) Flush(s);
  QTreeWidgetItem* parent = atRoot ? s->tree->invisibleRootItem() : ItemOf(s, in->hParent);
  if (!parent) return 0;
  auto* item = new QTreeWidgetItem;
  uintptr_t id = gNextItem++;
  item->setData(0, kHandleRole, QVariant::fromValue(qulonglong(id)));
  if (in->item.mask & TVIF_TEXT) item->setText(0, QString::fromUtf16(in->item.pszText ? in->item.pszText : u""));
  if (in->item.mask & TVIF_PARAM) item->setData(0, kParamRole, QVariant::fromValue(qlonglong(in->item.lParam)));
  if (in->item.mask & TVIF_IMAGE) {
    item->setData(0, kImageRole, in->item.iImage);
    item->setIcon(0, IconFor(s, in->item.iImage));
  }
  int index = parent->childCount();
  if (in->hInsertAfter == TVI_FIRST) {
    index = 0;
  } else if (in->hInsertAfter == TVI_SORT) {
    index = 0;
    while (index < parent->childCount() &&
           QString::compare(parent->child(index)->text(0), item->text(0), Qt::CaseInsensitive) <= 0) {
      ++index;
    }
  } else if (QTreeWidgetItem* after = ItemOf(s, in->hInsertAfter); after && after->parent() == (parent == s->tree->invisibleRootItem() ? nullptr : parent)) {
    index = parent->indexOfChild(after) + 1;
  }
  if (keepBack) {
    s->pending.append(item);
    QueueFlush(hwnd, s);
  } else {
    ++s->applying;
    parent->insertChild(index, item);
    --s->applying;
  }
  s->items[id] = item;
  return LRESULT(id);
}

LRESULT NextItem(TreeState* s, WPARAM kind, HTREEITEM from) {
  QTreeWidgetItem* item = ItemOf(s, from);
  QTreeWidgetItem* root = s->tree->invisibleRootItem();
  switch (kind) {
    case TVGN_ROOT: return reinterpret_cast<LRESULT>(HandleOf(root->child(0)));
    case TVGN_CARET: return reinterpret_cast<LRESULT>(HandleOf(s->tree->currentItem()));
    case TVGN_FIRSTVISIBLE: return reinterpret_cast<LRESULT>(HandleOf(s->tree->itemAt(QPoint(1, 1))));
    default: break;
  }
  if (!item) return 0;
  QTreeWidgetItem* parent = item->parent() ? item->parent() : root;
  int at = parent->indexOfChild(item);
  switch (kind) {
    case TVGN_NEXT: return reinterpret_cast<LRESULT>(HandleOf(parent->child(at + 1)));
    case TVGN_PREVIOUS: return at > 0 ? reinterpret_cast<LRESULT>(HandleOf(parent->child(at - 1))) : 0;
    case TVGN_PARENT: return reinterpret_cast<LRESULT>(HandleOf(item->parent()));
    case TVGN_CHILD: return reinterpret_cast<LRESULT>(HandleOf(item->child(0)));
    default: return 0;
  }
}

LRESULT Scroll(TreeState* s, UINT message, WPARAM wParam) {
  QScrollBar* bar = message == WM_VSCROLL ? s->tree->verticalScrollBar() : s->tree->horizontalScrollBar();
  switch (LOWORD(wParam)) {
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: bar->setValue(int(HIWORD(wParam))); break;
    case SB_LINEUP: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_TOP: bar->setValue(bar->minimum()); break;
    case SB_BOTTOM: bar->setValue(bar->maximum()); break;
    default: break;
  }
  return 0;
}

LRESULT TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
  if (!s) return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  if (message != TVM_INSERTITEM && message != TVM_EXPAND) Flush(s);
  switch (message) {
    case TVM_INSERTITEM:
      return lParam ? Insert(hwnd, s, reinterpret_cast<const TVINSERTSTRUCT*>(lParam)) : 0;
    case TVM_DELETEITEM: {
      auto h = reinterpret_cast<HTREEITEM>(lParam);
      ++s->applying;
      if (!h || h == TVI_ROOT) {
        s->items.clear();
        s->tree->clear();
      } else if (QTreeWidgetItem* item = ItemOf(s, h)) {
        Forget(s, item);
        delete item;
      }
      --s->applying;
      return TRUE;
    }
    case TVM_EXPAND: {
      QTreeWidgetItem* item = ItemOf(s, reinterpret_cast<HTREEITEM>(lParam));
      if (!item) return FALSE;
      if (!item->treeWidget()) {
        // Not handed to the view yet: it opens when it is.
        bool open = IsPendingExpanded(s, item);
        bool expand = (wParam & TVE_TOGGLE) == TVE_TOGGLE ? !open : (wParam & TVE_EXPAND) != 0;
        if (expand && !open) s->pendingExpanded.push_back(item);
        if (!expand && open) std::erase(s->pendingExpanded, item);
        return TRUE;
      }
      Flush(s);
      bool expand = (wParam & TVE_TOGGLE) == TVE_TOGGLE ? !item->isExpanded() : (wParam & TVE_EXPAND) != 0;
      ++s->applying;
      item->setExpanded(expand);
      --s->applying;
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      // The item comes in where the rectangle goes out.
      HTREEITEM h = nullptr;
      std::memcpy(static_cast<void*>(&h), static_cast<const void*>(r), sizeof(h));
      QTreeWidgetItem* item = ItemOf(s, h);
      if (!item) return FALSE;
      QRect q = s->tree->visualItemRect(item);
      if (q.isEmpty()) return FALSE;
      int left = wParam ? q.left() : 0;
      int right = wParam ? q.left() + s->tree->fontMetrics().horizontalAdvance(item->text(0)) + 8 : s->tree->viewport()->width();
      *r = RECT{left, q.top(), right, q.bottom() + 1};
      return TRUE;
    }
    case TVM_GETCOUNT:
      return LRESULT(s->items.size());
    case TVM_GETINDENT:
      return s->tree->indentation();
    case TVM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lParam);
      int cx = 16;
      int cy = 16;
      if (ImageList_GetIconSize(s->images, &cx, &cy)) s->tree->setIconSize(QSize(cx, cy));
      for (auto& [id, item] : s->items) item->setIcon(0, IconFor(s, item->data(0, kImageRole).toInt()));
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return NextItem(s, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_SELECTITEM: {
      auto h = reinterpret_cast<HTREEITEM>(lParam);
      QTreeWidgetItem* item = ItemOf(s, h);
      if (h && !item) return FALSE;
      s->action = TVC_UNKNOWN;
      if (!item) s->tree->setCurrentItem(nullptr);
      else s->tree->setCurrentItem(item);
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      QTreeWidgetItem* hit = nullptr;
      info->flags = HitTest(s, QPoint(info->pt.x, info->pt.y), &hit);
      info->hItem = (info->flags & TVHT_NOWHERE) ? nullptr : HandleOf(hit);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE:
      if (QTreeWidgetItem* item = ItemOf(s, reinterpret_cast<HTREEITEM>(lParam))) s->tree->scrollToItem(item);
      return TRUE;
    case TVM_GETITEM:
    case TVM_SETITEM: {
      auto* info = reinterpret_cast<TVITEM*>(lParam);
      QTreeWidgetItem* item = info ? ItemOf(s, info->hItem) : nullptr;
      if (!item) return FALSE;
      if (message == TVM_SETITEM) {
        if (info->mask & TVIF_TEXT) item->setText(0, QString::fromUtf16(info->pszText ? info->pszText : u""));
        if (info->mask & TVIF_PARAM) item->setData(0, kParamRole, QVariant::fromValue(qlonglong(info->lParam)));
        if (info->mask & TVIF_IMAGE) {
          item->setData(0, kImageRole, info->iImage);
          item->setIcon(0, IconFor(s, info->iImage));
        }
        return TRUE;
      }
      if (info->mask & TVIF_PARAM) info->lParam = LPARAM(item->data(0, kParamRole).value<qlonglong>());
      if (info->mask & TVIF_STATE) {
        info->state = (item->isExpanded() ? TVIS_EXPANDED : 0) | (item->isSelected() ? TVIS_SELECTED : 0);
      }
      if (info->mask & TVIF_CHILDREN) info->cChildren = item->childCount();
      if (info->mask & TVIF_IMAGE) info->iImage = item->data(0, kImageRole).toInt();
      if ((info->mask & TVIF_TEXT) && info->pszText && info->cchTextMax > 0) {
        DYX_WCopy(info->pszText, size_t(info->cchTextMax), item->text(0).toStdU16String().c_str());
      }
      return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      return Scroll(s, message, wParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      s = PLT_ControlStateOf<TreeState>(hwnd);
      if (!s) return 0;
      QTreeWidgetItem* hit = nullptr;
      UINT where = HitTest(s, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), &hit);
      // A click on the button, or a double click on the item, expands or collapses it.
      if (message != WM_RBUTTONDOWN && hit &&
          ((where & TVHT_ONITEMBUTTON) || (message == WM_LBUTTONDBLCLK && (where & TVHT_ONITEM)))) {
        UserExpand(hwnd, hit, !hit->isExpanded());
        return 0;
      }
      s->action = TVC_BYMOUSE;
      LRESULT r = PLT_ControlDefProc(hwnd, message, wParam, lParam);
      if ((s = PLT_ControlStateOf<TreeState>(hwnd))) s->action = TVC_UNKNOWN;
      return r;
    }
    case WM_MOUSEMOVE:
      // A move with a button held never drags a selection over the rows or scrolls the
      // tree towards the pointer (to the far right when it leaves on that side): dragging
      // is the owner's business (a drag of the program's own runs then). The view does
      // both on such a move, so it does not see it.
      if (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) return 0;
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
    case WM_KEYDOWN: {
      QTreeWidgetItem* current = s->tree->currentItem();
      int vk = int(wParam);
      if (current && current->childCount() > 0) {
        bool open = current->isExpanded();
        if ((vk == VK_RIGHT || vk == VK_ADD) && !open) return UserExpand(hwnd, current, true), 0;
        if ((vk == VK_LEFT || vk == VK_SUBTRACT) && open) return UserExpand(hwnd, current, false), 0;
      }
      s->action = TVC_BYKEYBOARD;
      LRESULT r = PLT_ControlDefProc(hwnd, message, wParam, lParam);
      if ((s = PLT_ControlStateOf<TreeState>(hwnd))) s->action = TVC_UNKNOWN;
      return r;
    }
    default:
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

QAbstractScrollArea* PLT_HostedScrollArea(PLT_WindowRecord* rec) {
  return rec ? qobject_cast<QAbstractScrollArea*>(rec->control) : nullptr;
}

void PLT_RegisterTreeClass() {
  WNDCLASSEX wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TreeProc;
  wc.lpszClassName = WC_TREEVIEW;
  PLT_RegisterSystemClass(wc, MakeTree);
}
