// GOW_Splitter: a bar the user drags between panes. Its limits and its remembered position
// are anchors (edge = *source + offset), so that panes anchored to the bar's edges follow it
// and a relayout keeps the position the user chose.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

enum SplitterOrientationType : int {
  GOW_SPLITTER_HORIZONTAL = 0,  // a bar that moves up and down
  GOW_SPLITTER_VERTICAL = 1,    // a bar that moves left and right
};

// Splitter bits of myStyle.
enum SplitterStyleType : uint32_t {
  // The position lives in the bar's own left (vertical) or top (horizontal) anchor as an
  // offset from that anchor's source, so relayouts keep where the user dragged it.
  GOW_SPLITTER_KEEP_POSITION = 0x10000,
};

// Makes the sizes of the panes that splitters keep (a saved position placed into a window
// smaller than the one it was saved in, or at a larger scale) fit the available extent: when
// they and `rest` (what the pane that takes the remainder and the bars need) exceed it, each
// gives way in proportion to what it has above its least size, never below that. Sizes that
// fit stay as they are.
void GOW_FitPanes(int available, int rest, int* sizes, const int* least, int count);

class GOW_Splitter;
// Asked at the start of every layout of the bar, after its position anchor went back to the
// position the user chose: the owner may move the anchor (fitting the panes into the parent
// as it is now) without changing what the user chose.
using GOW_SplitterFitFn = void (*)(GOW_Splitter* bar, void* data);

class GOW_Splitter : public GOW_Component {
 public:
  GOW_Splitter();

  // A visible bar; a vertical bar's x is clamped into [0, parent width - 1], a horizontal
  // bar's y into [0, parent height - 1] when the parent has a size. Null with 0x80000001
  // or 0x90000003.
  static GOW_Splitter* Create(GOW_Core* parent, int x, int y, int width, int height, int orientation,
                              uint32_t style);
  // Minimum = *minimumSource + minimumOffset (0 without a source); maximum = *maximumSource -
  // maximumMargin - 4 (none without a source). Refused (0x80000002, the old limits stay)
  // when the maximum is below the minimum or below 0, or the minimum is not inside the
  // parent. A bar outside the new limits moves into them.
  bool SetLimits(int* minimumSource, int minimumOffset, int* maximumSource, int maximumMargin);
  // The position clamped: minimum, maximum, the parent's extent - 4, then 0.
  int Clamp(int position) const;
  // With 0x10000: the offset of the position anchor that the user chose (by dragging) or
  // the owner set. Every layout starts from it, so a bar that a smaller window pushed aside
  // comes back when the window grows again; only a drag or this call changes it.
  void SetWantedOffset(int offset);
  int WantedOffset() const { return myWantedOffset; }

  // Clamps the bar after every relayout; a clamped bar relays its parent out again.
  void UpdatePosition() override;
  // Dragging: the bar's centre follows the pointer while the left button is held.
  void OnMouse(int x, int y, int type, uint32_t state) override;
  void Enable(bool) override {}
  bool CanTakeFocus() override { return false; }

  int myOrientation = GOW_SPLITTER_VERTICAL;  //: SplitterOrientationType
  int* myMinimumSource = nullptr;
  int* myMaximumSource = nullptr;
  int myMinimumOffset = 0;
  int myMaximumMargin = 0;
  uint8_t myDragging = 0;
  GOW_SplitterFitFn myFit = nullptr;  //: asked at the start of every layout, with myFitData
  void* myFitData = nullptr;

 private:
  bool IsVertical() const { return myOrientation == GOW_SPLITTER_VERTICAL; }
  int Position() const { return IsVertical() ? myLeft : myTop; }
  int ParentExtent() const;
  // Stores a position, keeping the size; with 0x10000 the position anchor follows it.
  void StorePosition(int position);
  void RelayoutParent();
  // Moves the window to the stored edges, as the base placement does without the anchors.
  void PlaceWindow();

  uint8_t myRelayingOut = 0;  //: the parent's relayout that a clamp started is running
  uint8_t myHasWanted = 0;    //: myWantedOffset is set (from the first layout on)
  int myWantedOffset = 0;
};
