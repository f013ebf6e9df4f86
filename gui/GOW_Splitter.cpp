// GOW_Splitter: creation, limits, clamping on relayout and dragging.
#include "gui/GOW_Splitter.h"

#include <algorithm>
#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"

namespace {

// The thickness every bar keeps free at the parent's far edge, and takes off the maximum.
constexpr int kBarAllowance = 4;

// Guards the downcast in RelayoutParent: kinds from GOW_KIND_APPLICATION upwards count as
// components, and null does not.
bool IsComponent(const GOW_Core* object) { return object && object->myKind >= GOW_KIND_APPLICATION; }

}  // namespace

// Shrinks sizes in place until they and rest fit into available, each pane giving in proportion to
// what it has above its least. With available 100, rest 10, sizes 60 and 50, and least 20 and 40,
// the excess is 20 and the spare 50, so the panes give 16 and 4 and end at 44 and 46.
void GOW_FitPanes(int available, int rest, int* sizes, const int* least, int count) {
  int excess = rest - available;
  int spare = 0;
  for (int i = 0; i < count; ++i) {
    excess += sizes[i];
    if (sizes[i] > least[i]) spare += sizes[i] - least[i];
  }
  if (excess <= 0 || spare <= 0) return;
  // Even the whole spare is not more than needed, so the result may still be too large. The min
  // keeps a pane already below its least from growing.
  if (excess >= spare) {
    for (int i = 0; i < count; ++i) sizes[i] = std::min(sizes[i], least[i]);
    return;
  }
  // Each gives its part of the excess; what rounding left comes from the first that can.
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    if (sizes[i] <= least[i]) continue;
    // The 64-bit product cannot overflow where an int could. Division rounds down, so taken never
    // passes excess here.
    int part = int(int64_t(excess) * (sizes[i] - least[i]) / spare);
    sizes[i] -= part;
    taken += part;
  }
  for (int i = 0; i < count && taken < excess; ++i) {
    int part = std::min(excess - taken, sizes[i] - least[i]);
    if (part <= 0) continue;
    sizes[i] -= part;
    taken += part;
  }
}

GOW_Splitter::GOW_Splitter() : GOW_Component(GOW_KIND_SPLITTER) {}

GOW_Splitter* GOW_Splitter::Create(GOW_Core* parent, int x, int y, int width, int height, int orientation,
                                   uint32_t style) {
  auto* bar = new (std::nothrow) GOW_Splitter();
  if (!bar) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  bar->myOrientation = orientation;
  // The extent test keeps the upper bound at 0 or more, as std::clamp needs low <= high.
  if (parent && orientation == GOW_SPLITTER_VERTICAL && parent->myWidth > 0) {
    x = std::clamp(x, 0, parent->myWidth - 1);
  } else if (parent && orientation != GOW_SPLITTER_VERTICAL && parent->myHeight > 0) {
    y = std::clamp(y, 0, parent->myHeight - 1);
  }
  int slot = orientation == GOW_SPLITTER_VERTICAL ? GOW_CLASS_VSPLITTER : GOW_CLASS_HSPLITTER;
  if (!GOW_CreateComponentWindow(bar, parent, slot, x, y, width, height, style) ||
      !bar->Attach(parent, x, y, width, height, style, nullptr)) {
    delete bar;
    return nullptr;
  }
  bar->Show(true);
  return bar;
}

int GOW_Splitter::ParentExtent() const {
  if (!myParent) return 0;
  return IsVertical() ? myParent->myWidth : myParent->myHeight;
}

// Everything is checked before anything is stored, so a refused call leaves the old limits in
// force. The pointers themselves are kept and read again at each clamp, so the integers must
// outlive their use here.
bool GOW_Splitter::SetLimits(int* minimumSource, int minimumOffset, int* maximumSource, int maximumMargin) {
  int minimum = minimumSource ? *minimumSource + minimumOffset : 0;
  if (maximumSource) {
    int maximum = *maximumSource - maximumMargin - kBarAllowance;
    if (maximum < minimum || maximum < 0) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
  }
  if (minimum >= ParentExtent()) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  myMinimumSource = minimumSource;
  myMinimumOffset = minimumOffset;
  myMaximumSource = maximumSource;
  myMaximumMargin = maximumMargin;
  int clamped = Clamp(Position());
  if (clamped != Position()) {
    StorePosition(clamped);
    RelayoutParent();
  }
  return true;
}

// Later rules win when limits conflict, which can happen because the sources change after
// SetLimits checked them. With a minimum of 120 and a maximum source of 150 less margin 46 and
// allowance 4, position 130 ends at 100.
int GOW_Splitter::Clamp(int position) const {
  if (myMinimumSource && position < *myMinimumSource + myMinimumOffset) position = *myMinimumSource + myMinimumOffset;
  if (myMaximumSource && position > *myMaximumSource - myMaximumMargin - kBarAllowance) {
    position = *myMaximumSource - myMaximumMargin - kBarAllowance;
  }
  if (myParent && position > ParentExtent() - kBarAllowance) position = ParentExtent() - kBarAllowance;
  if (position < 0) position = 0;
  return position;
}

// Changes only the stored edges and the anchor; the window does not move until a layout or
// PlaceWindow. The offset is rewritten so that source plus offset gives the new position: source
// 300 and position 250 give -50.
void GOW_Splitter::StorePosition(int position) {
  GOW_Anchor& anchor = IsVertical() ? myLeftAnchor : myTopAnchor;
  if ((myStyle & GOW_SPLITTER_KEEP_POSITION) && anchor.mySource) anchor.myOffset = position - *anchor.mySource;
  if (IsVertical()) {
    myRight = position + myWidth;
    myLeft = position;
  } else {
    myBottom = position + myHeight;
    myTop = position;
  }
}

void GOW_Splitter::RelayoutParent() {
  // Whatever is anchored to the bar follows it; the bar's own UpdatePosition comes back
  // here during that pass and must not start another one.
  myRelayingOut = 1;
  if (IsComponent(myParent)) {
    static_cast<GOW_Component*>(myParent)->UpdatePosition();
  } else if (myParent && myParent->myKind == GOW_KIND_DIALOG) {
    static_cast<GOW_Dialog*>(myParent)->Relayout();
  } else {
    // The qualified call places just the bar and avoids re-entering this class's UpdatePosition.
    GOW_Component::UpdatePosition();
  }
  myRelayingOut = 0;
}

// The wanted offset is kept apart from the anchor's, which StorePosition overwrites on a clamp.
// With source 0 and a wanted 300, a parent shrunk to 200 holds the bar at 196, and one grown to
// 500 lets it return to 300.
void GOW_Splitter::SetWantedOffset(int offset) {
  myWantedOffset = offset;
  myHasWanted = 1;
  GOW_Anchor& anchor = IsVertical() ? myLeftAnchor : myTopAnchor;
  anchor.myOffset = offset;
}

void GOW_Splitter::UpdatePosition() {
  GOW_Anchor& anchor = IsVertical() ? myLeftAnchor : myTopAnchor;
  if ((myStyle & GOW_SPLITTER_KEEP_POSITION) && anchor.mySource) {
    // The layout starts from where the user put the bar, not from where the last clamp left it.
    if (!myHasWanted) SetWantedOffset(anchor.myOffset);
    anchor.myOffset = myWantedOffset;
  }
  // Runs before the edges and the clamp are worked out, so an offset or limit source it changes
  // counts in this same pass.
  if (myFit) myFit(this, myFitData);
  UpdateEdges();
  int clamped = Clamp(Position());
  if (clamped == Position()) {
    GOW_Component::UpdatePosition();
    return;
  }
  StorePosition(clamped);
  if (myRelayingOut) {
    // An anchor without 0x10000 puts the bar back outside: place it clamped all the same.
    PlaceWindow();
    return;
  }
  // Siblings may already have been placed against the unclamped edge, so the whole parent is laid
  // out again.
  RelayoutParent();
}

// Uses the stored edges as they are, without consulting the anchors. A hidden bar or a frozen
// dialog gets no repaint.
void GOW_Splitter::PlaceWindow() {
  if (!myWindow) return;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
  if (!myVisible || (myDialog && myDialog->myFreeze)) flags |= SWP_NOREDRAW;
  SetWindowPos(myWindow, nullptr, myLeft, myTop, myWidth, myHeight, flags);
}

void GOW_Splitter::OnMouse(int x, int y, int type, uint32_t state) {
  if (type == GOW_MOUSE_LEFT_DOWN) {
    // Without the capture, moves would stop arriving as soon as the pointer left the thin bar.
    SetCapture(myWindow);
    myDragging = 1;
    return;
  }
  if (type == GOW_MOUSE_LEFT_UP) {
    myDragging = 0;
    ReleaseCapture();
    return;
  }
  if (!myDragging || !(state & GOW_MOUSE_STATE_LEFT)) return;
  // The pointer is relative to the bar, so adding the bar's edge gives parent coordinates, and
  // half the thickness centres the bar under it: left 200, x 30 and width 6 give 227.
  int position = IsVertical() ? myLeft + x - myWidth / 2 : myTop + y - myHeight / 2;
  position = Clamp(position);
  if (position == Position()) return;
  GOW_Anchor& anchor = IsVertical() ? myLeftAnchor : myTopAnchor;
  // A drag is the user's choice and replaces the wanted offset; otherwise the next UpdatePosition
  // would put the bar back where it was.
  if ((myStyle & GOW_SPLITTER_KEEP_POSITION) && anchor.mySource) SetWantedOffset(position - *anchor.mySource);
  if (IsVertical()) Move(position, myTop);
  else Move(myLeft, position);
}
