// GOW_ComponentList: a list whose rows hold child components, one (or none) per column:
// the groups of a form. The list places its components in their cells as it scrolls.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "gui/GOW_ListBase.h"

struct GOW_ComponentListCell {
  GOW_Component* myComponent = nullptr;
  int myLeftOffset = 0;  //: the component's own left when it was added, kept in its cell
  int myWidth = 0;       //: its own width, for the alignments that keep it
};

// One row; the compare callbacks of the columns receive these.
struct GOW_ComponentListRow {
  GOW_ComponentListCell* myCells = nullptr;  //: one per column
  int myHeight = 0;                          //: the tallest component
  int myTop = 0;                             //: content y where the row's components start
};

class GOW_ComponentList : public GOW_ListBase {
 public:
  GOW_ComponentList();
  // Deletes the rows' components and the rows.
  ~GOW_ComponentList() override;

  // A list at (0, y) of width 0 (the owner anchors or places it); null with 0x80000001 or
  // 0x90000003.
  static GOW_ComponentList* Create(GOW_Core* parent, int columnCount, int y, int height, uint32_t style);
  // Appends a row of the components (children of the list, one or null per column; count
  // entries); they are placed in their cells and shown.
  bool AddRow(GOW_Component* const* components, int count);

  // The part of the list its owner shows, in the list's content coordinates: a form shows
  // its group lists whole and scrolls them itself, so a list's own viewport does not say
  // what is in view. Rows outside the band are hidden (and a row added outside it is not
  // shown), so their windows wait until they come into view. Without a band the list's
  // viewport decides.
  void SetShownBand(int top, int bottom);
  // Asked when the Tab order goes on to a row outside the band: the owner scrolls it in.
  using RevealRowFn = void (*)(GOW_ComponentList* list, int row, void* data);
  RevealRowFn myRevealRow = nullptr;
  void* myRevealData = nullptr;

  void RemoveChild(GOW_Component* child) override;
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  void Show(bool visible) override;
  void Paint(HDC dc, const RECT* update) override;
  void Enable(bool enabled) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool CanTakeFocus() override { return false; }
  bool PaintsItself() override { return true; }
  void OnScrolled(uint32_t what) override;
  void ClearRows() override;
  void SortRows(int column, bool ascending) override;
  int GetRowCount() override { return myRows.Count(); }
  void GetRowExtent(int row, int* top, int* height) override;

  DYX_GrowingArray<GOW_ComponentListRow*, 8> myRows;

 private:
  // Puts every row's components in their cells; rows out of view are hidden.
  void PlaceComponents();
  void PlaceCell(const GOW_ComponentListCell& cell, int column, int top, int height);
  void RecomputeTops();
  int RowAt(int x, int y);
  void FreeRow(GOW_ComponentListRow* row, bool deleteComponents);

  // The rows that are in view: within the viewport and the band.
  bool InView(const GOW_ComponentListRow* row) const;

  uint32_t myPlacedLayout = 0;  //: the column layout the components were placed for
  uint8_t myPlacing = 0;
  uint8_t myBandSet = 0;
  int myBandTop = 0;
  int myBandBottom = 0;
};
