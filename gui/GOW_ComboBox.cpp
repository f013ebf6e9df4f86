// GOW_ComboBox: items, sorting, the drop-down on a popup panel, keys on the face, the
// committed choice with its veto, and drawing of the face and of items with images.
#include "gui/GOW_ComboBox.h"

#include <cstring>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "gui/GOW_ComboList.h"
#include "gui/GOW_ComponentWindow.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_DrawBitmap.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_PopupPanel.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

constexpr int kFaceExtraHeight = 6;
constexpr int kPageItems = 5;      // Page Up and Page Down on the face move this far
constexpr int kItemIndent = 2;     // items start this far in
constexpr int kSegmentGap = 1;     // after every text run and image
// The face draws the selected item inside these insets, left of its button.
constexpr int kFaceInsetLeft = 1;
constexpr int kFaceInsetRight = 2;

struct Segment {
  bool image = false;
  int start = 0;   // text runs: where in the text
  int length = 0;
  int index = 0;   // images: which
};

// Splits an item text into runs of text and image references. False for a malformed text:
// something else than digits between the marks, an unclosed or empty reference, or more
// than 16 segments (0x80000010); an image number beyond the list (0x80000002).
bool ParseSegments(const GOW_ComboItem* item, int imageCount, Segment* out, int* count, uint32_t* error) {
  const char16_t* t = item->Text();
  const int length = item->myLength;
  int n = 0;
  int i = 0;
  *error = RIV_LOC_ERR_INCORRECT_STRING;
  while (i < length) {
    if (n == GOW_COMBO_MAX_SEGMENTS) return false;
    Segment s;
    if (t[i] != GOW_COMBO_IMAGE_MARK) {
      int j = i;
      while (j < length && t[j] != GOW_COMBO_IMAGE_MARK) ++j;
      s.start = i;
      s.length = j - i;
      out[n++] = s;
      i = j;
      continue;
    }
    int j = i + 1;
    int64_t number = 0;
    for (; j < length && t[j] != GOW_COMBO_IMAGE_MARK; ++j) {
      if (t[j] < u'0' || t[j] > u'9') return false;
      if (number < 1000000) number = number * 10 + (t[j] - u'0');
    }
    if (j >= length || j == i + 1) return false;
    if (number >= imageCount) {
      *error = RIV_LOC_ERR_ILLEGAL;
      return false;
    }
    s.image = true;
    s.index = int(number);
    out[n++] = s;
    i = j + 1;
  }
  *count = n;
  return true;
}

// The number a text starts with: blanks, a sign, then 0x hexadecimal, leading-0 octal or
// decimal digits. No number is 0.
int64_t LeadingNumber(const char16_t* t, int length) {
  int i = 0;
  while (i < length && (t[i] == u' ' || t[i] == u'\t')) ++i;
  bool negative = false;
  if (i < length && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  int base = 10;
  if (i + 1 < length && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    base = 16;
    i += 2;
  } else if (i < length && t[i] == u'0') {
    base = 8;
  }
  int64_t value = 0;
  for (; i < length; ++i) {
    char16_t c = t[i];
    int digit = c >= u'0' && c <= u'9' ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : 99;
    if (digit >= base) break;
    if (value > (INT64_MAX - digit) / base) break;
    value = value * base + digit;
  }
  return negative ? -value : value;
}

}  // namespace

GOW_ComboBox::GOW_ComboBox() : GOW_Component(GOW_KIND_COMBO_BOX) {}

GOW_ComboBox::~GOW_ComboBox() {
  DeleteDropDown(true);
  for (GOW_ComboItem* item : myItems) DYX_Free(item);
  myItems.Clear();
  for (const GOW_ComboImage& image : myImages) {
    if (image.myBitmap) DeleteObject(image.myBitmap);
  }
  myImages.Clear();
}

GOW_ComboBox* GOW_ComboBox::Create(uint32_t style, int width, GOW_Core* parent) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return nullptr;
  }
  auto* combo = new (std::nothrow) GOW_ComboBox();
  if (!combo) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if ((style & GOW_COMBO_SORT_NUMBER) == GOW_COMBO_SORT_NUMBER) combo->mySortCallback = CompareNumber;
  else if (style & GOW_COMBO_SORT_TEXT) combo->mySortCallback = CompareText;
  int height = gGuiSystem->myDefaultFont->myHeight + kFaceExtraHeight;
  if (!GOW_CreateComponentWindow(combo, parent, GOW_CLASS_COMPONENT, 0, 0, width, height,
                                 style & GOW_STYLE_WINDOW_ON_SHOW) ||
      !combo->Attach(parent, 0, 0, width, height, style, gGuiSystem->myDefaultFont)) {
    delete combo;
    return nullptr;
  }
  if (!(style & GOW_STYLE_HIDDEN)) combo->Show(true);
  return combo;
}

// ---- Items ------------------------------------------------------------------------------------

int GOW_ComboBox::IndexOf(const GOW_ComboItem* item) const {
  for (int32_t i = 0; i < myItems.Count(); ++i) {
    if (myItems[i] == item) return i;
  }
  return -1;
}

GOW_ComboItem* GOW_ComboBox::AddItem(int key, int colour, const char16_t* text) {
  if (!text) text = u"";
  int length = int(DYX_WLen(text));
  void* memory = DYX_Alloc(sizeof(GOW_ComboItem) + sizeof(char16_t) * size_t(length + 1));
  if (!memory) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  auto* item = new (memory) GOW_ComboItem();
  item->myKey = key == -1 ? myItems.Count() : key;
  item->myColour = colour;
  item->myLength = length;
  std::memcpy(const_cast<char16_t*>(item->Text()), text, sizeof(char16_t) * size_t(length + 1));
  if (!myItems.Append(item)) {
    DYX_Free(item);
    return nullptr;
  }
  int count = myItems.Count();
  if (mySortCallback && myItemsInOrder && count > 1 && mySortCallback(item, myItems[count - 2], mySortData) < 0) {
    myItemsInOrder = 0;
  }
  if (!mySelected) {
    mySelected = item;
    myCommitted = item;
    Invalidate();
  }
  if (myPanel) myItemsChanged = 1;
  return item;
}

bool GOW_ComboBox::SelectByKey(int key) {
  for (GOW_ComboItem* item : myItems) {
    if (item->myKey != key) continue;
    mySelected = item;
    myCommitted = item;
    Invalidate();
    return true;
  }
  DYX_ReportError(GOW_ERR_SET_TEXT);
  return false;
}

bool GOW_ComboBox::GetBoundKey(int* key) const {
  if (myBoundKey) {
    *key = *myBoundKey;
    return true;
  }
  if (myBoundBool) {
    *key = *myBoundBool ? 1 : 0;
    return true;
  }
  DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
  return false;
}

void GOW_ComboBox::RemoveAllItems() {
  DeleteDropDown(true);
  for (GOW_ComboItem* item : myItems) DYX_Free(item);
  myItems.Clear();
  mySelected = nullptr;
  myCommitted = nullptr;
  myItemsInOrder = 1;
  Invalidate();
}

int GOW_ComboBox::AddImage(HBITMAP bitmap) {
  GOW_ComboImage image;
  image.myBitmap = bitmap;
  GOW_BitmapSize(bitmap, &image.myWidth, &image.myHeight);
  if (!myImages.Append(image)) return -1;
  return myImages.Count() - 1;
}

int GOW_ComboBox::CompareText(const GOW_ComboItem* a, const GOW_ComboItem* b, void*) {
  return DYX_CompareNoCase(a->Text(), b->Text());
}

int GOW_ComboBox::CompareNumber(const GOW_ComboItem* a, const GOW_ComboItem* b, void*) {
  int64_t x = LeadingNumber(a->Text(), a->myLength);
  int64_t y = LeadingNumber(b->Text(), b->myLength);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void GOW_ComboBox::SortItems() {
  if (!mySortCallback || myItemsInOrder) return;
  // Insertion sort: stable, and it stays within the array whatever the callback answers.
  for (int32_t i = 1; i < myItems.Count(); ++i) {
    GOW_ComboItem* item = myItems[i];
    int32_t j = i;
    while (j > 0 && mySortCallback(item, myItems[j - 1], mySortData) < 0) {
      myItems[j] = myItems[j - 1];
      --j;
    }
    myItems[j] = item;
  }
  myItemsInOrder = 1;
}

// ---- Measuring and drawing items --------------------------------------------------------------

int GOW_ComboBox::ItemHeight() const {
  int height = gGuiSystem && gGuiSystem->myDefaultFont ? gGuiSystem->myDefaultFont->myHeight : 18;
  for (const GOW_ComboImage& image : myImages) {
    if (image.myHeight > height) height = image.myHeight;
  }
  return height;
}

int GOW_ComboBox::MeasureItem(const GOW_ComboItem* item) {
  Segment segments[GOW_COMBO_MAX_SEGMENTS];
  int count = 0;
  uint32_t error = 0;
  if (!ParseSegments(item, myImages.Count(), segments, &count, &error)) return -1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
  int width = kItemIndent;
  for (int i = 0; i < count; ++i) {
    const Segment& s = segments[i];
    if (s.image) {
      width += myImages[s.index].myWidth + kSegmentGap;
      continue;
    }
    SIZE size;
    if (!GetTextExtentPoint32(dc, item->Text() + s.start, s.length, &size)) size.cx = 0;
    width += size.cx + kSegmentGap;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return width;
}

int GOW_ComboBox::TextItemWidth(int textWidth) { return kItemIndent + textWidth + kSegmentGap; }

int GOW_ComboBox::FaceWidth(int itemWidth) { return itemWidth + GetSystemMetrics(SM_CXVSCROLL) + kFaceInsetLeft + kFaceInsetRight; }

bool GOW_ComboBox::DrawItem(HDC dc, const GOW_ComboItem* item, const RECT& rect, COLORREF colour) {
  Segment segments[GOW_COMBO_MAX_SEGMENTS];
  int count = 0;
  uint32_t error = 0;
  if (!ParseSegments(item, myImages.Count(), segments, &count, &error)) {
    // Painting runs often: the malformed text is recorded, not logged every time.
    DYX_RecordError(error);
    return false;
  }
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  const int height = rect.bottom - rect.top;
  int x = rect.left + kItemIndent;
  for (int i = 0; i < count && x < rect.right; ++i) {
    const Segment& s = segments[i];
    if (s.image) {
      const GOW_ComboImage& image = myImages[s.index];
      GOW_DrawAlphaBitmap(dc, image.myBitmap, x, rect.top + (height - image.myHeight) / 2, image.myWidth, image.myHeight);
      x += image.myWidth + kSegmentGap;
      continue;
    }
    SIZE size;
    if (!GetTextExtentPoint32(dc, item->Text() + s.start, s.length, &size)) break;
    RECT text{x, rect.top, rect.right, rect.bottom};
    DrawText(dc, item->Text() + s.start, s.length, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    x += size.cx + kSegmentGap;
  }
  RestoreDC(dc, saved);
  return true;
}

// ---- The drop-down ----------------------------------------------------------------------------

GOW_ComboList* GOW_ComboBox::CreateDropList() { return GOW_ComboList::Create(this, myPanel); }

void GOW_ComboBox::DropDown() {
  if (myPanel || !myEnabled) return;
  myPanel = GOW_PopupPanel::Create(this);
  if (!myPanel) return;
  SortItems();
  myList = CreateDropList();
  if (!myList) {
    delete myPanel;
    myPanel = nullptr;
    return;
  }
  myItemsChanged = 0;
  OpenDropDown();
  Invalidate();
}

void GOW_ComboBox::OpenDropDown() {
  if (!myPanel || !myList) return;
  const int itemHeight = myList->myItemHeight;
  const int count = myItems.Count();
  myList->SetHotItem(IndexOf(mySelected), false);
  myList->myContentHeight = itemHeight * count;

  RECT face;
  GetWindowRect(myWindow, &face);
  MONITORINFO monitor;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HMONITOR nearest = MonitorFromRect(&face, MONITOR_DEFAULTTONEAREST);
  if (nearest && GetMonitorInfo(nearest, &monitor)) work = monitor.rcWork;
  // Whole items: the limit rounded up, at most half of the room above and below the face,
  // at most all items (then without a scroll bar).
  int items = itemHeight > 0 ? (myDropLimit + itemHeight - 1) / itemHeight : count;
  int room = ((face.top - work.top) + (work.bottom - face.bottom)) / 2;
  int fitting = itemHeight > 0 ? room / itemHeight : count;
  if (items > fitting) items = fitting;
  if (items > count) items = count;
  if (items < 1) items = 1;
  const bool scrolling = items < count;

  int width = 0;
  for (const GOW_ComboItem* item : myItems) {
    int w = MeasureItem(item);
    if (w > width) width = w;
  }
  if (scrolling) width += GetSystemMetrics(SM_CXVSCROLL);
  if (width < myWidth) width = myWidth;
  // The panel's frame comes on top of the items: measured on the panel itself.
  RECT outer;
  RECT client;
  SetWindowPos(myPanel->myWindow, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(myPanel->myWindow, &outer);
  GetClientRect(myPanel->myWindow, &client);
  const int frameWidth = (outer.right - outer.left) - client.right;
  const int frameHeight = (outer.bottom - outer.top) - client.bottom;
  const int height = items * itemHeight + frameHeight;
  int top = face.bottom;
  if (top + height > work.bottom) top = face.top - height;
  myPanel->ShowAt(face.left, top, width + frameWidth, height);
  int selected = IndexOf(mySelected);
  myList->ScrollTo(GOW_SCROLL_VERTICAL, selected > 0 ? selected * itemHeight : 0);
  myList->Invalidate();
}

void GOW_ComboBox::DeleteDropDown(bool notify) {
  if (!myPanel) return;
  GOW_PopupPanel* panel = myPanel;
  myPanel = nullptr;
  myList = nullptr;
  delete panel;
  Invalidate();
  if (notify && myCloseCallback) myCloseCallback(this, myCloseData);
}

void GOW_ComboBox::ChooseFromList(GOW_ComboItem* item) {
  if (myPanel) myPanel->Close(false, true);
  if (!item) return;
  if (item == mySelected && !(myStyle & GOW_COMBO_RESELECT)) return;
  mySelected = item;
  myChangePending = 1;
  Invalidate();
}

// ---- Input, tick, states ----------------------------------------------------------------------

void GOW_ComboBox::OnMouse(int, int, int type, uint32_t) {
  switch (type) {
    case GOW_MOUSE_MOVE:
      if (!myHot) {
        myHot = 1;
        Invalidate();
      }
      break;
    case GOW_MOUSE_LEAVE:
      if (myHot) {
        myHot = 0;
        Invalidate();
      }
      break;
    case GOW_MOUSE_LEFT_DOWN:
      if (myPanel) {
        // A click on the face of an open drop-down closes it (a click that closed it
        // already, outside the panel, left it flagged closed: nothing more to do).
        if (!myPanel->myClosed) myPanel->Close(false, true);
        break;
      }
      DropDown();
      break;
    default: break;
  }
}

void GOW_ComboBox::StepSelection(int vk) {
  SortItems();
  const int count = myItems.Count();
  const int index = GOW_ListBase::StepTarget(vk, IndexOf(mySelected), count, kPageItems);
  if (count == 0 || myItems[index] == mySelected) return;
  mySelected = myItems[index];
  myChangePending = 1;
  Invalidate();
}

bool GOW_ComboBox::OnKey(const GOW_KeyEvent& event) {
  if (!GOW_ListBase::IsStepKey(event.myVk)) return false;
  if (event.myDown && mySelected) StepSelection(event.myVk);
  return true;
}

void GOW_ComboBox::Commit() {
  if (!mySelected) {
    DYX_ReportError(GOW_ERR_NO_SELECTION);
    return;
  }
  if (myBoundKey) *myBoundKey = mySelected->myKey;
  else if (myBoundBool) *myBoundBool = mySelected->myKey != 0;
  if (myChangeCallback && !myChangeCallback(this, myChangeData)) {
    // Vetoed: the binding and the face go back to the committed item.
    int oldKey = myCommitted ? myCommitted->myKey : 0;
    if (myBoundKey) *myBoundKey = oldKey;
    else if (myBoundBool) *myBoundBool = oldKey != 0;
    mySelected = myCommitted;
    Invalidate();
  }
  myCommitted = mySelected;
}

void GOW_ComboBox::Tick() {
  myClosedThisTick = 0;
  if (myItemsChanged && myPanel && !myPanel->myClosed) {
    myItemsChanged = 0;
    SortItems();
    OpenDropDown();
  }
  if (myPanel && !myPanel->Tick()) {
    DeleteDropDown(false);
    myClosedThisTick = 1;
  }
  myChanged = myChangePending;
  myChangePending = 0;
  if (myChanged) {
    Commit();
    return;
  }
  if (myClosedThisTick && myCloseCallback) myCloseCallback(this, myCloseData);
}

void GOW_ComboBox::Show(bool visible) {
  if (!visible) DeleteDropDown(true);
  GOW_Component::Show(visible);
}

void GOW_ComboBox::Enable(bool enabled) {
  uint8_t was = myEnabled;
  GOW_Component::Enable(enabled);
  if (!myEnabled) DeleteDropDown(true);
  if (was != myEnabled) Invalidate();
}

// ---- Painting ---------------------------------------------------------------------------------

void GOW_ComboBox::Paint(HDC dc, const RECT*) {
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  uint32_t state = 0;
  if (!myEnabled) state |= GOW_ELEMENT_DISABLED;
  if (myHot || myPanel) state |= GOW_ELEMENT_HOT;
  DrawThemedElement(myHeight, 0, 0, dc, themes, GOW_ELEMENT_COMBO_BOX, state, myWidth, myWindow);
  RECT content{kFaceInsetLeft, 1, myWidth - GetSystemMetrics(SM_CXVSCROLL) - kFaceInsetRight, myHeight - 2};
  if (mySelected) {
    COLORREF colour = myEnabled ? GOW_TextColour(mySelected->myColour) : GetSysColor(COLOR_GRAYTEXT);
    DrawItem(dc, mySelected, content, colour);
  }
  bool focused = gGuiSystem && gGuiSystem->myKeyboardCues && myDialog && gGuiSystem->myActiveDialog == myDialog &&
                 myDialog->myFocusedComponent == this;
  if (!focused) return;
  RECT focus = content;
  InflateRect(&focus, -1, -1);
  DrawFocusRect(dc, &focus);
}
