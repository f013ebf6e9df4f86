// GOW_ScrollableComponent: a component whose content is larger than its window, with its
// own scroll bars, scrolling keys and wheel. Lists, labels, the form and the application's
// network window and text viewer derive from it.
#pragma once

#include <cstdint>

#include "gui/GOW_Component.h"

class GOW_ScrollableComponent;

enum ScrollBarType : int {
  GOW_SCROLL_HORIZONTAL = 0,
  GOW_SCROLL_VERTICAL = 1,
};

// Bits handed to OnScrolled.
enum ScrollNotifyType : uint32_t {
  GOW_SCROLLED_POSITION = 1,  // a scroll position changed
  GOW_SCROLLED_VIEWPORT = 2,  // the viewport changed
};

// Asked for the content width whenever the viewport width changes.
using GOW_ContentWidthCallback = int (*)(GOW_ScrollableComponent* component);

// One line of scrolling by key, button or wheel tick, in pixels.
constexpr int GOW_SCROLL_LINE = 22;

class GOW_ScrollableComponent : public GOW_Component {
 public:
  // The scroll bar sizes come from the system metrics.
  explicit GOW_ScrollableComponent(int kind);

  void Show(bool visible) override;
  void UpdatePosition() override;
  // The wheel: vertically while the vertical bar is shown, else horizontally.
  void OnMouse(int x, int y, int type, uint32_t state) override;
  // Arrows, Page Up/Down, Home and End scroll; consumed on down and up (not with 0x1000).
  bool OnKey(const GOW_KeyEvent& event) override;
  bool IsScrollable() override { return myHBarShown || myVBarShown; }
  // The base Attach, then the borders of a client edge and the full-size viewport.
  bool Attach(GOW_Core* parent, int x, int y, int width, int height, uint32_t style, GOW_Font* font) override;
  void OnScrollRequest(int bar, WPARAM request) override;

  // Clamps the position of a shown bar to [0, content - viewport]; a hidden bar stays. The
  // new content paints at once.
  virtual void ScrollTo(int bar, int position);
  // ScrollNotifyType bits. The base queues a move at the cursor after a position change so
  // that hot tracking follows the moved content.
  virtual void OnScrolled(uint32_t what);

  // The window of a scrollable component: a child of the parent's window with both bars
  // (none with style 0x1000) and a client edge for style 0x2. False with 0x90000003.
  bool CreateScrollWindow(GOW_Core* parent, int classSlot, int x, int y, int width, int height, uint32_t style);
  // The inner borders: vertical and horizontal totals, plus twice the system edge for a client edge.
  void SetBorders(int vertical, int horizontal);
  // Shows and hides the bars for the content and viewport sizes; true when anything changed.
  bool UpdateScrollBars();
  // A scroll-bar request (SB_*) for a bar.
  void ScrollRequest(int request, int bar);
  // Scrolls the least needed so that start..end is in view.
  void EnsureVisible(int bar, int start, int end);
  // Sets the content width and updates the bars when it changed.
  void SetViewWidth(int width);
  // Vertically to percent of the scrollable height.
  void ScrollToPercent(float percent);

  int myScrollX = 0;            //: scroll positions in pixels (0 while the bar is hidden)
  int myScrollY = 0;
  int myViewportWidth = 0;      //: the window less the borders and any shown bar
  int myViewportHeight = 0;
  int myContentWidth = 0;       //: set by subclasses
  int myContentHeight = 0;
  uint8_t myHBarShown = 0;
  uint8_t myVBarShown = 0;
  GOW_ContentWidthCallback myContentWidthCallback = nullptr;
  int myBorderX = 0;            //: inner borders summed over both sides
  int myBorderY = 0;
  int myVBarWidth = 0;          //: the system's scroll bar sizes
  int myHBarHeight = 0;

 protected:
  // The largest position of a bar: content - viewport, not below 0.
  int MaxScroll(int bar) const;
  // Tells the platform bar its range, page and position, or hides it.
  void SetBarInfo(int bar, bool shown);
  // The viewport width for this candidate width and vertical bar; asks the content-width
  // callback when the width changed.
  void SetViewportWidth(int width);
};
