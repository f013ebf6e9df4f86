// GOW_ComboBox: the toolkit's drop-down chooser: a drawn face showing the selected item
// and, when clicked, a popup panel holding a GOW_ComboList. Items carry a key, a colour and
// a text with inline images. Bound to the owner's key or bool, it commits the choice one
// tick after it was made, lets a callback veto it, and publishes myChanged for one tick.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "gui/GOW_Component.h"

class GOW_ComboBox;
class GOW_ComboList;
class GOW_PopupPanel;

// One item; its text is stored in the same allocation, right after the record. In the
// text, U+00A4 opens and closes an image reference: U+00A4 "12" U+00A4 draws image 12 of
// the combo box's image list there.
struct GOW_ComboItem {
  int myKey = 0;
  int myColour = -1;  //: GOW_TextColourType or RGB
  int myLength = 0;
  const char16_t* Text() const { return reinterpret_cast<const char16_t*>(this + 1); }
};

// Combo bits of myStyle.
enum ComboStyleType : uint32_t {
  GOW_COMBO_SORT_TEXT = 0x10000,    // sorted by text without regard to case
  GOW_COMBO_SORT_NUMBER = 0x30000,  // sorted by the number the text starts with (0x hex, 0 octal)
  GOW_COMBO_RESELECT = 0x40000,     // choosing the selected item again counts as a change
};

using GOW_ComboCompareFn = int (*)(const GOW_ComboItem* a, const GOW_ComboItem* b, void* userData);
// Asked after the choice was written to the binding; false vetoes it.
using GOW_ComboChangeFn = bool (*)(GOW_ComboBox* combo, void* userData);
using GOW_ComboCloseFn = void (*)(GOW_ComboBox* combo, void* userData);

struct GOW_ComboImage {
  HBITMAP myBitmap = nullptr;  //: owned
  int myWidth = 0;
  int myHeight = 0;
};

// The inline image marker of item texts.
constexpr char16_t GOW_COMBO_IMAGE_MARK = u'\u00A4';
// At most this many runs of text and images are drawn per item.
constexpr int GOW_COMBO_MAX_SEGMENTS = 16;

class GOW_ComboBox : public GOW_Component {
 public:
  GOW_ComboBox();
  // Closes the drop-down (with the close callback), frees the items and images.
  ~GOW_ComboBox() override;

  // At (0, 0), the width given, the default font's height + 6 high; null with 0x80000001 or
  // 0x90000003. Style 0x10000 or 0x30000 sets the matching sort callback.
  static GOW_ComboBox* Create(uint32_t style, int width, GOW_Core* parent);

  // Appends an item (key -1 takes its index); the first item becomes selected and
  // committed. Null with 0x80000001.
  GOW_ComboItem* AddItem(int key, int colour, const char16_t* text);
  // Selects (as committed) the first item with the key; none: 0x90000009 and no change.
  virtual bool SelectByKey(int key);
  // The bound key (or bound bool as 0/1); neither bound: 0x80000004, false.
  bool GetBoundKey(int* key) const;
  // Closes an open drop-down (with the close callback) and deletes every item.
  void RemoveAllItems();
  // Takes the bitmap into the image list; its index, -1 when out of memory.
  int AddImage(HBITMAP bitmap);
  // Opens the drop-down as a click on the face does (an owner opening it over a cell).
  void DropDown();
  int ItemCount() const { return myItems.Count(); }
  GOW_ComboItem* Item(int index) const { return index >= 0 && index < myItems.Count() ? myItems[index] : nullptr; }
  int IndexOf(const GOW_ComboItem* item) const;

  // The list in the drop-down's panel; null when it cannot be made.
  virtual GOW_ComboList* CreateDropList();
  // Sizes and places the open drop-down for the items and scrolls the selection to its top.
  virtual void OpenDropDown();

  // Item drawing, shared by the face and the list: the segments from left + 2, text in the
  // default font and images centred on the row, stopping at the right edge. False for a
  // malformed text (0x80000010, or 0x80000002 for an image beyond the list), not drawn.
  bool DrawItem(HDC dc, const GOW_ComboItem* item, const RECT& rect, COLORREF colour);
  // The drawn width of an item: 2 + each segment's width + 1. -1 for a malformed text.
  int MeasureItem(const GOW_ComboItem* item);
  // The drawn width of an item of plain text as wide as textWidth.
  static int TextItemWidth(int textWidth);
  // The face's width that shows an item as wide as itemWidth whole beside its button.
  static int FaceWidth(int itemWidth);
  // The height of an item row: the default font's or the tallest image's.
  int ItemHeight() const;
  // Sorts the items when the sort callback is set and they are out of order.
  void SortItems();
  // Chooses an item from the drop-down: closes it (the focus back to the face) and, when
  // the item differs from the selected one (or with 0x40000), selects it with the change
  // pending. Null closes without a choice.
  void ChooseFromList(GOW_ComboItem* item);

  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  void Show(bool visible) override;
  void Enable(bool enabled) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool OnKey(const GOW_KeyEvent& event) override;
  bool PaintsItself() override { return true; }
  bool ShowsFocusCue() override { return true; }
  bool IsHotTracked() override { return true; }

  uint8_t myChanged = 0;           //: published for one tick after the user changed the selection
  uint8_t myClosedThisTick = 0;    //: the drop-down went away without a choice
  int myDropLimit = 200;           //: the drop-down's height limit in pixels
  GOW_ComboItem* mySelected = nullptr;
  DYX_GrowingArray<GOW_ComboItem*, 8> myItems;
  GOW_ComboCompareFn mySortCallback = nullptr;
  void* mySortData = nullptr;
  uint8_t myChangePending = 0;
  GOW_ComboItem* myCommitted = nullptr;  //: the item last written to the binding
  GOW_ComboChangeFn myChangeCallback = nullptr;
  void* myChangeData = nullptr;
  GOW_ComboCloseFn myCloseCallback = nullptr;
  void* myCloseData = nullptr;
  int* myBoundKey = nullptr;             //: set by the owner
  uint8_t* myBoundBool = nullptr;        //: used when no key is bound
  uint8_t myItemsInOrder = 1;
  uint8_t myItemsChanged = 0;
  uint8_t myHot = 0;                     //: the mouse is over the face
  GOW_PopupPanel* myPanel = nullptr;     //: the open drop-down, null when closed
  GOW_ComboList* myList = nullptr;
  DYX_GrowingArray<GOW_ComboImage, 8> myImages;

  // The ready-made sort callbacks of the styles.
  static int CompareText(const GOW_ComboItem* a, const GOW_ComboItem* b, void* userData);
  static int CompareNumber(const GOW_ComboItem* a, const GOW_ComboItem* b, void* userData);

 private:
  // Deletes an open drop-down at once; with notify the close callback hears of it.
  void DeleteDropDown(bool notify);
  // Moves the selection as a step key does (sorting the items first when needed).
  void StepSelection(int vk);
  void Commit();
};
