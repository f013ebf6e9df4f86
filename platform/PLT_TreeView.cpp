// PLT_TreeView: the tree view control on a QTreeView over a model of the control's own item
// records. Items carry their handle and lParam; expansion by the user goes through
// TVN_ITEMEXPANDING before it happens.
//
// Items live in blocks of records and their texts in large chunks, so that filling thousands
// of items costs a few allocations. A change of the items (inserting, deleting) takes the
// items away from the view at once (it sees an empty model) and hands them back in one
// model reset at the next request that needs the view, or the next pass of the loop: a fill
// or a rebuild reaches the view once instead of one notice per item, and the view never
// holds an index of a record that has gone. The expansion, the current item and the scroll
// positions come back with the items.
#include "platform/PLT_TreeView.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/DYX_Text.h"
#include "platform/PLT_ControlHost.h"
#include "platform/PLT_ImageList.h"

namespace {

// Handles grow over all trees and are never reused.
uintptr_t gNextItem = 0x100000;

// The rows in view and the ones after them, up to this many, give the column's width: the
// widest of them, each text measured once in its record's life.
constexpr int kWidthSampleRows = 256;
// The space the view leaves around an item's text, and before it for an icon.
constexpr int kTextPadding = 8;
constexpr int kIconGap = 4;

struct Node {
  uintptr_t id = 0;
  LPARAM param = 0;
  Node* parent = nullptr;
  const char16_t* text = u"";  // in the model's text chunks, terminated
  int32_t length = 0;
  int32_t row = 0;             // among the parent's children; stale while the parent's rowsDirty
  int32_t image = 0;
  int32_t width = -1;          // the text's advance in the view's font; -1 not measured
  bool hasImage = false;
  bool expanded = false;
  bool rowsDirty = false;
  std::vector<Node*> children;
};

class TreeModel : public QAbstractItemModel {
 public:
  explicit TreeModel(QObject* parent) : QAbstractItemModel(parent) {}
  ~TreeModel() override {
    ReleaseSubtree(&myRoot, false);
    for (Node* block : myBlocks) delete[] block;
  }

  // ---- The records -------------------------------------------------------------------------

  Node* Root() { return &myRoot; }
  size_t Count() const { return myCount; }
  bool Detached() const { return myDetached; }

  Node* Find(HTREEITEM handle) {
    auto id = reinterpret_cast<uintptr_t>(handle);
    auto it = std::lower_bound(myHandles.begin(), myHandles.end(), id,
                               [](const std::pair<uintptr_t, Node*>& e, uintptr_t v) { return e.first < v; });
    return it != myHandles.end() && it->first == id ? it->second : nullptr;
  }

  int32_t RowOf(Node* n) {
    Node* p = n->parent;
    if (p && p->rowsDirty) {
      for (size_t i = 0; i < p->children.size(); ++i) p->children[i]->row = int32_t(i);
      p->rowsDirty = false;
    }
    return n->row;
  }

  Node* Child(Node* parent, size_t i) { return i < parent->children.size() ? parent->children[i] : nullptr; }
  Node* NextSibling(Node* n) { return n->parent ? Child(n->parent, size_t(RowOf(n)) + 1) : nullptr; }
  Node* PreviousSibling(Node* n) {
    int32_t row = n->parent ? RowOf(n) : 0;
    return row > 0 ? n->parent->children[size_t(row) - 1] : nullptr;
  }

  static int Depth(const Node* n) {
    int depth = 0;
    for (const Node* p = n->parent; p && p->parent; p = p->parent) ++depth;
    return depth;
  }

  // The row after n in the view's order (through expanded items only); depth follows.
  Node* NextShown(Node* n, int* depth) {
    if (n->expanded && !n->children.empty()) {
      ++*depth;
      return n->children[0];
    }
    for (; n && n->parent; n = n->parent, --*depth) {
      if (Node* next = NextSibling(n)) return next;
    }
    return nullptr;
  }

  // A new record under parent at index (clamped); the text is copied.
  Node* Insert(Node* parent, size_t index, const char16_t* text, LPARAM param, bool hasImage, int image) {
    Node* n = NewNode();
    if (!n) return nullptr;
    n->id = gNextItem++;
    n->param = param;
    n->parent = parent;
    n->hasImage = hasImage;
    n->image = image;
    SetText(n, text);
    index = std::min(index, parent->children.size());
    parent->children.insert(parent->children.begin() + ptrdiff_t(index), n);
    if (index + 1 == parent->children.size()) n->row = int32_t(index);
    else parent->rowsDirty = true;
    // Handles only grow: the table stays sorted by appending.
    myHandles.emplace_back(n->id, n);
    ++myCount;
    return n;
  }

  void SetText(Node* n, const char16_t* text) {
    size_t length = text ? DYX_WLen(text) : 0;
    char16_t* copy = length ? AllocateText(length + 1) : nullptr;
    if (copy) {
      std::memcpy(copy, text, sizeof(char16_t) * length);
      copy[length] = 0;
      n->text = copy;
      n->length = int32_t(length);
    } else {
      n->text = u"";
      n->length = 0;
    }
    n->width = -1;
  }

  // Deletes n and its subtree (all items with the root); their handles find nothing after.
  void Delete(Node* n) {
    if (n == &myRoot) {
      ReleaseSubtree(&myRoot, false);
      myRoot.children.clear();
      myRoot.rowsDirty = false;
      myHandles.clear();
      myDeadHandles = 0;
      myFree.clear();
      myUsedInLastBlock = 0;
      myBlocksInUse = 0;
      myChunkUsed = 0;
      myChunksInUse = myChunks.empty() ? 0 : 1;
      myLargeTexts.clear();
      myCount = 0;
      return;
    }
    Node* parent = n->parent;
    parent->children.erase(parent->children.begin() + RowOf(n));
    parent->rowsDirty = true;
    ReleaseSubtree(n, true);
    if (myDeadHandles > myHandles.size() / 2) {
      std::erase_if(myHandles, [](const std::pair<uintptr_t, Node*>& e) { return !e.second; });
      myDeadHandles = 0;
    }
  }

  // ---- The view's side -----------------------------------------------------------------------

  // Takes the items away from the view (it sees none until Attach).
  void Detach() {
    if (myDetached) return;
    beginResetModel();
    myDetached = true;
    endResetModel();
  }
  void Attach() {
    if (!myDetached) return;
    beginResetModel();
    myDetached = false;
    endResetModel();
  }

  QModelIndex IndexOf(Node* n) {
    if (!n || n == &myRoot || myDetached) return {};
    return createIndex(RowOf(n), 0, n);
  }
  static Node* NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
  }
  void TextChanged(Node* n) {
    QModelIndex i = IndexOf(n);
    if (i.isValid()) emit dataChanged(i, i);
  }

  std::function<QIcon(int)> myIcon;  // the image list's icon of an index

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (myDetached || column != 0 || row < 0) return {};
    const Node* p = parent.isValid() ? NodeOf(parent) : &myRoot;
    if (size_t(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[size_t(row)]);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    Node* n = NodeOf(child);
    if (!n || !n->parent || n->parent == &myRoot) return {};
    return createIndex(const_cast<TreeModel*>(this)->RowOf(n->parent), 0, n->parent);
  }
  int rowCount(const QModelIndex& parent) const override {
    if (myDetached || parent.column() > 0) return 0;
    const Node* p = parent.isValid() ? NodeOf(parent) : &myRoot;
    return int(p->children.size());
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  bool hasChildren(const QModelIndex& parent) const override { return rowCount(parent) > 0; }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const Node* n = NodeOf(index);
    if (!n) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf16(n->text, n->length);
    if (role == Qt::DecorationRole && n->hasImage && myIcon) return myIcon(n->image);
    return {};
  }

 private:
  static constexpr size_t kNodesPerBlock = 512;
  static constexpr size_t kChunkUnits = 32 * 1024;

  Node* NewNode() {
    if (!myFree.empty()) {
      Node* n = myFree.back();
      myFree.pop_back();
      return n;
    }
    if (myBlocksInUse == 0 || myUsedInLastBlock == kNodesPerBlock) {
      if (myBlocksInUse == myBlocks.size()) myBlocks.push_back(new Node[kNodesPerBlock]);
      ++myBlocksInUse;
      myUsedInLastBlock = 0;
    }
    return &myBlocks[myBlocksInUse - 1][myUsedInLastBlock++];
  }

  // The records of n's subtree (n itself unless it is the root) go back for reuse.
  void ReleaseSubtree(Node* n, bool forget) {
    for (Node* child : n->children) ReleaseSubtree(child, forget);
    if (n == &myRoot) return;
    if (forget) {
      if (Node** slot = HandleSlot(n->id)) {
        *slot = nullptr;
        ++myDeadHandles;
      }
      --myCount;
    }
    std::vector<Node*>().swap(n->children);
    *n = Node();
    if (forget) myFree.push_back(n);
  }

  Node** HandleSlot(uintptr_t id) {
    auto it = std::lower_bound(myHandles.begin(), myHandles.end(), id,
                               [](const std::pair<uintptr_t, Node*>& e, uintptr_t v) { return e.first < v; });
    return it != myHandles.end() && it->first == id ? &it->second : nullptr;
  }

  char16_t* AllocateText(size_t units) {
    if (units > kChunkUnits) {
      // A text larger than a chunk gets one of its own, kept with the others.
      myLargeTexts.emplace_back(new char16_t[units]);
      return myLargeTexts.back().get();
    }
    if (myChunksInUse == 0 || myChunkUsed + units > kChunkUnits) {
      if (myChunksInUse == myChunks.size()) myChunks.emplace_back(new char16_t[kChunkUnits]);
      ++myChunksInUse;
      myChunkUsed = 0;
    }
    char16_t* at = myChunks[myChunksInUse - 1].get() + myChunkUsed;
    myChunkUsed += units;
    return at;
  }

  Node myRoot;
  bool myDetached = false;
  size_t myCount = 0;
  std::vector<Node*> myBlocks;
  size_t myBlocksInUse = 0;
  size_t myUsedInLastBlock = 0;
  std::vector<Node*> myFree;
  // Sorted by handle; a deleted item's entry is null until the table is compacted.
  std::vector<std::pair<uintptr_t, Node*>> myHandles;
  size_t myDeadHandles = 0;
  std::vector<std::unique_ptr<char16_t[]>> myChunks;
  size_t myChunksInUse = 0;
  size_t myChunkUsed = 0;
  std::vector<std::unique_ptr<char16_t[]>> myLargeTexts;
};

struct TreeState : PLT_ControlState {
  QTreeView* tree = nullptr;
  QPointer<TreeModel> model;
  HIMAGELIST images = nullptr;
  std::vector<QIcon> icons;  // by image index, made on first use
  int applying = 0;          // the program changes the tree: no notices
  int restoring = 0;         // the current item comes back after a reset: no notice
  WPARAM action = TVC_UNKNOWN;
  Node* current = nullptr;   // the view's current item
  int savedV = 0;            // the scroll positions while the items are away from the view
  int savedH = 0;
  bool attachQueued = false;
};

TreeModel* ModelOf(TreeState* s) { return s ? s->model.data() : nullptr; }

void Describe(const Node* n, TVITEM* out) {
  out->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  out->hItem = n ? reinterpret_cast<HTREEITEM>(n->id) : nullptr;
  out->lParam = n ? n->param : 0;
  out->state = n && n->expanded ? TVIS_EXPANDED : 0;
}

int TextWidth(TreeState* s, Node* n) {
  if (n->width < 0) n->width = s->tree->fontMetrics().horizontalAdvance(QString::fromRawData(reinterpret_cast<const QChar*>(n->text), n->length));
  return n->width;
}

int IconSpace(TreeState* s, const Node* n) {
  return n->hasImage && s->images ? s->tree->iconSize().width() + kIconGap : 0;
}

// The column is as wide as the widest of the rows in view and the ones after them, up to
// kWidthSampleRows; grow only keeps what it is when the rows now in view are narrower.
void FitColumn(TreeState* s, bool growOnly) {
  TreeModel* m = ModelOf(s);
  if (!m || m->Detached()) return;
  Node* n = TreeModel::NodeOf(s->tree->indexAt(QPoint(1, 1)));
  if (!n) n = m->Child(m->Root(), 0);
  int depth = n ? TreeModel::Depth(n) : 0;
  const int indent = s->tree->indentation();
  const int decorated = s->tree->rootIsDecorated() ? 1 : 0;
  int widest = 0;
  for (int i = 0; n && i < kWidthSampleRows; ++i, n = m->NextShown(n, &depth))
    widest = std::max(widest, (depth + decorated) * indent + IconSpace(s, n) + TextWidth(s, n) + kTextPadding);
  QHeaderView* header = s->tree->header();
  if (growOnly && widest <= header->sectionSize(0)) return;
  if (widest != header->sectionSize(0)) header->resizeSection(0, widest);
}

void ForgetWidths(Node* n) {
  n->width = -1;
  for (Node* child : n->children) ForgetWidths(child);
}

// Opens in the view every item whose record is expanded.
void ApplyExpansion(TreeState* s, Node* n) {
  for (Node* child : n->children) {
    if (child->expanded && !child->children.empty()) s->tree->expand(s->model->IndexOf(child));
    if (!child->children.empty()) ApplyExpansion(s, child);
  }
}

// Hands the items back to the view with their expansion, the current item and the scroll
// positions they had.
void Attach(TreeState* s) {
  TreeModel* m = ModelOf(s);
  if (!m || !m->Detached()) return;
  ++s->applying;
  m->Attach();
  ApplyExpansion(s, m->Root());
  // Also without one: a reset view would make its first item current on its next focus.
  ++s->restoring;
  s->tree->setCurrentIndex(m->IndexOf(s->current));
  --s->restoring;
  s->tree->doItemsLayout();
  FitColumn(s, false);
  s->tree->verticalScrollBar()->setValue(s->savedV);
  s->tree->horizontalScrollBar()->setValue(s->savedH);
  --s->applying;
}

void QueueAttach(HWND hwnd, TreeState* s) {
  if (s->attachQueued) return;
  s->attachQueued = true;
  QMetaObject::invokeMethod(
      s->tree,
      [hwnd] {
        if (TreeState* state = PLT_ControlStateOf<TreeState>(hwnd)) {
          state->attachQueued = false;
          Attach(state);
        }
      },
      Qt::QueuedConnection);
}

// Before a change of the items: away from the view until the next request that needs it.
void Detach(HWND hwnd, TreeState* s) {
  TreeModel* m = ModelOf(s);
  if (!m) return;
  if (!m->Detached()) {
    s->savedV = s->tree->verticalScrollBar()->value();
    s->savedH = s->tree->horizontalScrollBar()->value();
    ++s->applying;
    m->Detach();
    --s->applying;
  }
  QueueAttach(hwnd, s);
}

bool Contains(const Node* subtree, const Node* n) {
  for (; n; n = n->parent)
    if (n == subtree) return true;
  return false;
}

// The user expands or collapses: the parent may refuse first.
void UserExpand(HWND hwnd, Node* n, bool expand) {
  TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
  if (!s || !n || n->children.empty() || n->expanded == expand) return;
  NMTREEVIEW nm;
  nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
  Describe(n, &nm.itemNew);
  HTREEITEM handle = nm.itemNew.hItem;
  if (PLT_ControlNotify(hwnd, TVN_ITEMEXPANDING, &nm.hdr)) return;
  s = PLT_ControlStateOf<TreeState>(hwnd);
  TreeModel* m = ModelOf(s);
  n = m ? m->Find(handle) : nullptr;
  if (!n) return;
  Attach(s);
  ++s->applying;
  n->expanded = expand;
  s->tree->setExpanded(m->IndexOf(n), expand);
  --s->applying;
  FitColumn(s, false);
  Describe(n, &nm.itemNew);
  PLT_ControlNotify(hwnd, TVN_ITEMEXPANDED, &nm.hdr);
}

UINT HitTest(TreeState* s, QPoint p, Node** hit) {
  QModelIndex index = s->tree->indexAt(p);
  *hit = TreeModel::NodeOf(index);
  if (!*hit) return p.y() >= 0 ? TVHT_BELOW | TVHT_NOWHERE : TVHT_NOWHERE;
  QRect r = s->tree->visualRect(index);
  int indent = s->tree->indentation();
  if (p.x() < r.left() - indent) return TVHT_ONITEMINDENT;
  if (p.x() < r.left()) return (*hit)->children.empty() ? TVHT_ONITEMINDENT : TVHT_ONITEMBUTTON;
  int icon = IconSpace(s, *hit);
  if (p.x() < r.left() + icon) return TVHT_ONITEMICON;
  int text = TextWidth(s, *hit) + kTextPadding;
  return p.x() < r.left() + icon + text ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
}

QIcon IconFor(TreeState* s, int index) {
  if (index < 0 || !s->images) return QIcon();
  if (size_t(index) >= s->icons.size()) s->icons.resize(size_t(index) + 1);
  QIcon& icon = s->icons[size_t(index)];
  if (icon.isNull()) {
    QImage image = PLT_ImageListImage(s->images, index);
    if (!image.isNull()) icon = QIcon(QPixmap::fromImage(image));
  }
  return icon;
}

bool MakeTree(PLT_WindowRecord* rec, const CREATESTRUCT& cs) {
  auto state = std::make_unique<TreeState>();
  auto* tree = new QTreeView;
  auto* model = new TreeModel(tree);
  HWND hwnd = rec->handle;
  // Found through the window, as every handler below does: the view is deleted once the loop
  // comes back and may still be asked for an icon when the window's state has gone.
  model->myIcon = [hwnd](int index) {
    TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
    return s ? IconFor(s, index) : QIcon();
  };
  tree->setModel(model);
  tree->header()->hide();
  tree->setFrameShape(QFrame::NoFrame);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setRootIsDecorated((cs.style & TVS_LINESATROOT) != 0);
  tree->setItemsExpandable(true);
  tree->setExpandsOnDoubleClick(false);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column's width is ours (FitColumn): measured once per change of the rows, not by
  // the header after every layout.
  tree->header()->setSectionResizeMode(QHeaderView::Fixed);
  tree->header()->setStretchLastSection(false);
  tree->header()->setMinimumSectionSize(1);
  // Every item is one line of text beside an icon of the image list's size, as in the
  // system's tree: one row height serves all.
  tree->setUniformRowHeights(true);
  state->tree = tree;
  state->model = model;
  // The view would make its first item current on its first focus; the system's tree
  // keeps its selection until the user or the program changes it.
  tree->setCurrentIndex(QModelIndex());
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, tree,
                   [hwnd](const QModelIndex& now, const QModelIndex& before) {
                     TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
                     if (!s || s->restoring) return;
                     // The record knows the current item also while the view had no items.
                     Node* was = s->current ? s->current : TreeModel::NodeOf(before);
                     s->current = TreeModel::NodeOf(now);
                     NMTREEVIEW nm;
                     nm.action = UINT(s->action);
                     Describe(was, &nm.itemOld);
                     Describe(s->current, &nm.itemNew);
                     PLT_ControlNotify(hwnd, TVN_SELCHANGED, &nm.hdr);
                   });
  // The records keep the view's expansion, whoever changed it.
  QObject::connect(tree, &QTreeView::expanded, tree, [](const QModelIndex& i) {
    if (Node* n = TreeModel::NodeOf(i)) n->expanded = true;
  });
  QObject::connect(tree, &QTreeView::collapsed, tree, [](const QModelIndex& i) {
    if (Node* n = TreeModel::NodeOf(i)) n->expanded = false;
  });
  // Rows coming into view may be wider than the column.
  QObject::connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, tree, [hwnd](int) {
    if (TreeState* s = PLT_ControlStateOf<TreeState>(hwnd)) FitColumn(s, true);
  });
  rec->controlState = std::move(state);
  PLT_HostControl(rec, tree, tree->viewport());
  return true;
}

LRESULT Insert(HWND hwnd, TreeState* s, const TVINSERTSTRUCT* in) {
  TreeModel* m = ModelOf(s);
  bool atRoot = !in->hParent || in->hParent == TVI_ROOT;
  Node* parent = atRoot ? m->Root() : m->Find(in->hParent);
  if (!parent) return 0;
  const char16_t* text = (in->item.mask & TVIF_TEXT) && in->item.pszText ? in->item.pszText : u"";
  size_t index = parent->children.size();
  if (in->hInsertAfter == TVI_FIRST) {
    index = 0;
  } else if (in->hInsertAfter == TVI_SORT) {
    QString key = QString::fromRawData(reinterpret_cast<const QChar*>(text), qsizetype(DYX_WLen(text)));
    index = 0;
    while (index < parent->children.size()) {
      const Node* sibling = parent->children[index];
      QString other = QString::fromRawData(reinterpret_cast<const QChar*>(sibling->text), sibling->length);
      if (QString::compare(other, key, Qt::CaseInsensitive) > 0) break;
      ++index;
    }
  } else if (in->hInsertAfter != TVI_LAST) {
    if (Node* after = m->Find(in->hInsertAfter); after && after->parent == parent) index = size_t(m->RowOf(after)) + 1;
  }
  Detach(hwnd, s);
  Node* n = m->Insert(parent, index, text, (in->item.mask & TVIF_PARAM) ? in->item.lParam : 0,
                      (in->item.mask & TVIF_IMAGE) != 0, in->item.iImage);
  return n ? LRESULT(n->id) : 0;
}

LRESULT NextItem(TreeState* s, WPARAM kind, HTREEITEM from) {
  TreeModel* m = ModelOf(s);
  auto handle = [](const Node* n) { return n ? LRESULT(n->id) : 0; };
  switch (kind) {
    case TVGN_ROOT: return handle(m->Child(m->Root(), 0));
    case TVGN_CARET: return handle(s->current);
    case TVGN_FIRSTVISIBLE: return handle(TreeModel::NodeOf(s->tree->indexAt(QPoint(1, 1))));
    default: break;
  }
  Node* n = m->Find(from);
  if (!n) return 0;
  switch (kind) {
    case TVGN_NEXT: return handle(m->NextSibling(n));
    case TVGN_PREVIOUS: return handle(m->PreviousSibling(n));
    case TVGN_PARENT: return handle(n->parent == m->Root() ? nullptr : n->parent);
    case TVGN_CHILD: return handle(m->Child(n, 0));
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

LRESULT DeleteItem(HWND hwnd, TreeState* s, HTREEITEM h) {
  TreeModel* m = ModelOf(s);
  bool all = !h || h == TVI_ROOT;
  Node* n = all ? m->Root() : m->Find(h);
  if (!n) return FALSE;
  Detach(hwnd, s);
  if (all) s->savedV = s->savedH = 0;
  // The current item goes with its subtree: no item is current then.
  NMTREEVIEW nm;
  bool lostCurrent = s->current && Contains(n, s->current);
  if (lostCurrent) {
    Describe(s->current, &nm.itemOld);
    s->current = nullptr;
  }
  ++s->applying;
  m->Delete(n);
  --s->applying;
  if (lostCurrent) {
    nm.action = TVC_UNKNOWN;
    Describe(nullptr, &nm.itemNew);
    PLT_ControlNotify(hwnd, TVN_SELCHANGED, &nm.hdr);
  }
  return TRUE;
}

LRESULT ItemInfo(TreeState* s, UINT message, TVITEM* info) {
  TreeModel* m = ModelOf(s);
  Node* n = info ? m->Find(info->hItem) : nullptr;
  if (!n) return FALSE;
  if (message == TVM_SETITEM) {
    bool shown = false;
    if (info->mask & TVIF_TEXT) {
      m->SetText(n, info->pszText);
      shown = true;
    }
    if (info->mask & TVIF_PARAM) n->param = info->lParam;
    if (info->mask & TVIF_IMAGE) {
      n->hasImage = true;
      n->image = info->iImage;
      shown = true;
    }
    if (shown) {
      m->TextChanged(n);
      FitColumn(s, true);
    }
    return TRUE;
  }
  if (info->mask & TVIF_PARAM) info->lParam = n->param;
  if (info->mask & TVIF_STATE) info->state = (n->expanded ? TVIS_EXPANDED : 0) | (n == s->current ? TVIS_SELECTED : 0);
  if (info->mask & TVIF_CHILDREN) info->cChildren = int(n->children.size());
  if (info->mask & TVIF_IMAGE) info->iImage = n->hasImage ? n->image : 0;
  if ((info->mask & TVIF_TEXT) && info->pszText && info->cchTextMax > 0) {
    DYX_WCopy(info->pszText, size_t(info->cchTextMax), n->text);
  }
  return TRUE;
}

// Requests that read or change only the records; every other one needs the view and hands
// the items back to it first.
bool NeedsView(UINT message, WPARAM wParam) {
  switch (message) {
    case TVM_INSERTITEM:
    case TVM_DELETEITEM:
    case TVM_EXPAND:
    case TVM_GETCOUNT:
    case TVM_GETINDENT:
    case TVM_GETITEM:
    case TVM_SETITEM:
      return false;
    case TVM_GETNEXTITEM:
      return wParam == TVGN_FIRSTVISIBLE;
    default:
      return true;
  }
}

LRESULT TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeState* s = PLT_ControlStateOf<TreeState>(hwnd);
  TreeModel* m = ModelOf(s);
  if (!m) return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  if (NeedsView(message, wParam)) Attach(s);
  switch (message) {
    case TVM_INSERTITEM:
      return lParam ? Insert(hwnd, s, reinterpret_cast<const TVINSERTSTRUCT*>(lParam)) : 0;
    case TVM_DELETEITEM:
      return DeleteItem(hwnd, s, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: {
      Node* n = m->Find(reinterpret_cast<HTREEITEM>(lParam));
      if (!n) return FALSE;
      bool expand = (wParam & TVE_TOGGLE) == TVE_TOGGLE ? !n->expanded : (wParam & TVE_EXPAND) != 0;
      n->expanded = expand;
      // Away from the view it opens when it comes back.
      if (!m->Detached()) {
        ++s->applying;
        s->tree->setExpanded(m->IndexOf(n), expand);
        --s->applying;
        FitColumn(s, false);
      }
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      // The item comes in where the rectangle goes out.
      HTREEITEM h = nullptr;
      std::memcpy(static_cast<void*>(&h), static_cast<const void*>(r), sizeof(h));
      Node* n = m->Find(h);
      if (!n) return FALSE;
      QRect q = s->tree->visualRect(m->IndexOf(n));
      if (q.isEmpty()) return FALSE;
      int left = wParam ? q.left() : 0;
      int right = wParam ? q.left() + TextWidth(s, n) + kTextPadding : s->tree->viewport()->width();
      *r = RECT{left, q.top(), right, q.bottom() + 1};
      return TRUE;
    }
    case TVM_GETCOUNT:
      return LRESULT(m->Count());
    case TVM_GETINDENT:
      return s->tree->indentation();
    case TVM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lParam);
      s->icons.clear();
      int cx = 16;
      int cy = 16;
      if (ImageList_GetIconSize(s->images, &cx, &cy)) s->tree->setIconSize(QSize(cx, cy));
      s->tree->viewport()->update();
      FitColumn(s, false);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return NextItem(s, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_SELECTITEM: {
      auto h = reinterpret_cast<HTREEITEM>(lParam);
      Node* n = m->Find(h);
      if (h && !n) return FALSE;
      s->action = TVC_UNKNOWN;
      s->tree->setCurrentIndex(m->IndexOf(n));
      // Clearing a selection that was already none tells nobody; the record follows anyway.
      s->current = n;
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      Node* hit = nullptr;
      info->flags = HitTest(s, QPoint(info->pt.x, info->pt.y), &hit);
      info->hItem = (info->flags & TVHT_NOWHERE) || !hit ? nullptr : reinterpret_cast<HTREEITEM>(hit->id);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE:
      if (Node* n = m->Find(reinterpret_cast<HTREEITEM>(lParam))) s->tree->scrollTo(m->IndexOf(n));
      return TRUE;
    case TVM_GETITEM:
    case TVM_SETITEM:
      return ItemInfo(s, message, reinterpret_cast<TVITEM*>(lParam));
    case WM_SETFONT:
      ForgetWidths(m->Root());
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
    case WM_VSCROLL:
    case WM_HSCROLL:
      return Scroll(s, message, wParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      s = PLT_ControlStateOf<TreeState>(hwnd);
      if (!s || !s->model) return 0;
      Node* hit = nullptr;
      UINT where = HitTest(s, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), &hit);
      // A click on the button, or a double click on the item, expands or collapses it.
      if (message != WM_RBUTTONDOWN && hit &&
          ((where & TVHT_ONITEMBUTTON) || (message == WM_LBUTTONDBLCLK && (where & TVHT_ONITEM)))) {
        UserExpand(hwnd, hit, !hit->expanded);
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
      Node* current = s->current;
      int vk = int(wParam);
      if (current && !current->children.empty()) {
        bool open = current->expanded;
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
  if (!rec) return nullptr;
  // The bars of a tree whose items are away from the view would read and set nothing.
  if (auto* s = dynamic_cast<TreeState*>(rec->controlState.get())) Attach(s);
  return qobject_cast<QAbstractScrollArea*>(rec->control);
}

void PLT_RegisterTreeClass() {
  WNDCLASSEX wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TreeProc;
  wc.lpszClassName = WC_TREEVIEW;
  PLT_RegisterSystemClass(wc, MakeTree);
}
