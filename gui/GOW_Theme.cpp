// GOW_Theme: theme painting with the platform's visual styles, and the classic drawing
// that stands in for every element whose theme handle is null.
#include "gui/GOW_Theme.h"

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

// Draws dialog elements such as buttons, edit frames, combo boxes and list items, either through
// theme functions looked up at run time or with classic GDI calls. GOW_System::LoadTheme fills the
// shared gThemeLibrary; GOW_Dialog::LoadThemes then opens a dialog's handles, one per element, and
// records which elements let their parent show through. DrawThemedElement picks the handle, paints
// the parent's background where needed and calls one painter, which draws classically when the
// handle is null. Close a dialog's handles before the last UnloadTheme, since GOW_CloseThemes can
// only forget them once the close function is gone.
GOW_ThemeLibrary gThemeLibrary;

namespace {

// The theme class each element opens, in ThemeElementType order.
constexpr const char16_t* kElementClasses[GOW_ELEMENT_COUNT] = {
    u"Button", u"Edit", u"ComboBox", u"ComboBox", u"ListView", u"TreeView", u"Button", u"ToolBar",
};

// Theme part numbers of the classes.
constexpr int kButtonPushPart = 1;
constexpr int kButtonCheckPart = 3;
constexpr int kEditTextPart = 1;
constexpr int kEditBackgroundPart = 3;
constexpr int kEditBorderPart = 6;  // border without scroll bars
constexpr int kComboBorderPart = 4;
constexpr int kComboReadOnlyPart = 5;
constexpr int kComboButtonRightPart = 6;
constexpr int kListItemPart = 1;
constexpr int kTreeGlyphPart = 2;
constexpr int kTreeHotGlyphPart = 4;
constexpr int kToolbarButtonPart = 1;

// The parts and states whose partial transparency decides an element's flag. A part
// missing from the theme closes the element's handle unless the row is optional.
struct TransparencyRow {
  // Index into kElementClasses and into a dialog's handle and flag arrays, so the rows depend on
  // the element order.
  int element;
  int part;
  int state;
  bool optional;
};

// The optional rows are the parts a painter tests for before drawing: the edit border (element 1,
// part 6), which DrawEditFrameElement replaces with the text part, and the hot tree glyph (element
// 5, part 4), which DrawTreeGlyphElement replaces with the plain one. Mark a row optional only
// when its painter has such a substitute.
constexpr TransparencyRow kTransparencyRows[] = {
    {0, 1, 1, false}, {0, 1, 3, false}, {0, 1, 4, false}, {0, 1, 2, false},
    {1, 1, 1, false}, {1, 1, 5, false}, {1, 1, 4, false}, {1, 1, 2, false},
    {1, 6, 1, true},  {1, 6, 3, true},  {1, 6, 4, true},  {1, 6, 2, true},
    {1, 3, 1, false}, {1, 3, 4, false}, {1, 3, 3, false}, {1, 3, 2, false},
    {2, 6, 1, false}, {2, 6, 4, false}, {2, 5, 1, false}, {2, 5, 2, false}, {2, 5, 4, false},
    {3, 6, 1, false}, {3, 6, 4, false}, {3, 4, 1, false}, {3, 4, 2, false}, {3, 4, 4, false},
    {4, 1, 3, false}, {4, 1, 5, false}, {4, 1, 2, false}, {4, 1, 6, false},
    {5, 2, 2, false}, {5, 2, 1, false}, {5, 4, 2, true},  {5, 4, 1, true},
    {6, 3, 1, false}, {6, 3, 2, false}, {6, 3, 3, false}, {6, 3, 4, false},
    {6, 3, 5, false}, {6, 3, 6, false}, {6, 3, 7, false}, {6, 3, 8, false},
    {6, 3, 9, false}, {6, 3, 10, false}, {6, 3, 11, false}, {6, 3, 12, false},
    {7, 1, 1, false}, {7, 1, 3, false}, {7, 1, 4, false}, {7, 1, 2, false}, {7, 1, 5, false}, {7, 1, 6, false},
};
// A row added or dropped by accident stops the build here.
static_assert(sizeof(kTransparencyRows) / sizeof(kTransparencyRows[0]) == 52);

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  // Null when the module does not export the name; LoadTheme decides which names it can do
  // without.
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

void DrawPart(HTHEME theme, HDC dc, int part, int state, const RECT* rect) {
  gThemeLibrary.myDrawThemeBackground(theme, dc, part, state, rect, nullptr);
}

bool PartDefined(HTHEME theme, int part) { return gThemeLibrary.myIsThemePartDefined(theme, part, 0) != FALSE; }

// The common state number of buttons and frames: disabled 4, pressed 3, hot 2, else 1.
int ButtonState(uint32_t state) {
  // The order of the tests is the priority, as a theme part shows one state at a time: pressed and
  // hot together give 3, and disabled overrides both.
  if (state & GOW_ELEMENT_DISABLED) return 4;
  if (state & GOW_ELEMENT_PRESSED) return 3;
  if (state & GOW_ELEMENT_HOT) return 2;
  return 1;
}

UINT ClassicButtonState(uint32_t state) {
  // Unlike theme states these flags add up, so a pressed button under the pointer gets both
  // DFCS_PUSHED and DFCS_HOT.
  UINT flags = 0;
  if (state & GOW_ELEMENT_DISABLED) flags |= DFCS_INACTIVE;
  if (state & GOW_ELEMENT_PRESSED) flags |= DFCS_PUSHED;
  if (state & GOW_ELEMENT_HOT) flags |= DFCS_HOT;
  return flags;
}

// A one-pixel outline in the colour, without fill.
void FrameInColour(HDC dc, const RECT* rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  // FrameRect takes its colour from a brush, so the context's selected pen and brush stay as they
  // were.
  FrameRect(dc, rect, brush);
  DeleteObject(brush);
}

void HorizontalLine(HDC dc, int x0, int x1, int y) {
  // LineTo leaves out its end point: the line covers x0 to x1 - 1.
  MoveToEx(dc, x0, y, nullptr);
  LineTo(dc, x1, y);
}

void VerticalLine(HDC dc, int x, int y0, int y1) {
  MoveToEx(dc, x, y0, nullptr);
  LineTo(dc, x, y1);
}

}  // namespace

// ---- The library ------------------------------------------------------------------------

bool GOW_IsThemeLoaded() { return gThemeLibrary.myModule != nullptr; }

namespace {

// The toolkit instances (gGuiSystem when they loaded it) that hold a reference on the theme
// library. They share gThemeLibrary, so it is emptied only when the last of them unloads:
// a second instance's shut-down leaves the first one's dialogs drawing with their handles.
DYX_GrowingArray<const GOW_System*, 4> gThemeHolders;

// Takes over the reference the caller got from LoadLibrary: it is kept along with the new holder
// entry, or released here when the entry cannot be stored.
bool HoldThemeLibrary(HMODULE module) {
  if (gThemeHolders.Append(gGuiSystem)) return true;
  FreeLibrary(module);
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

}  // namespace

// Each instance that succeeds owns one holder entry and one module reference; UnloadTheme gives
// back both together, so every way out of here must keep them paired.
bool GOW_System::LoadTheme() {
  // One reference per toolkit instance: loading again changes nothing.
  if (gThemeHolders.IndexOf(gGuiSystem) >= 0) return true;
  HMODULE module = LoadLibrary(u"UxTheme.dll");
  if (!module) {
    // Visual styles switched off: every element paints classically.
    DYX_ReportError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
    return false;
  }
  // Another toolkit instance loaded it: this one shares its functions.
  if (gThemeLibrary.myModule) return HoldThemeLibrary(module);
  // Filled in a local first, so that gThemeLibrary stays empty until everything has worked. The
  // other functions take a non-null myModule to mean that the five required functions below are
  // there.
  GOW_ThemeLibrary library;
  library.myModule = module;
  library.mySetWindowTheme = Lookup<PLT_SetWindowThemeFn>(module, "SetWindowTheme");
  library.myOpenThemeData = Lookup<PLT_OpenThemeDataFn>(module, "OpenThemeData");
  library.myCloseThemeData = Lookup<PLT_CloseThemeDataFn>(module, "CloseThemeData");
  library.myDrawThemeBackground = Lookup<PLT_DrawThemeBackgroundFn>(module, "DrawThemeBackground");
  library.myIsThemePartDefined = Lookup<PLT_IsThemePartDefinedFn>(module, "IsThemePartDefined");
  if (!library.mySetWindowTheme || !library.myOpenThemeData || !library.myCloseThemeData ||
      !library.myDrawThemeBackground || !library.myIsThemePartDefined) {
    FreeLibrary(module);
    DYX_ReportError(GOW_ERR_THEME_FUNCTION);
    return false;
  }
  // These three may be null, and their users test for that: without them transparency is not
  // looked up, parents are not painted behind elements, and margins come from the system metrics.
  library.myIsPartiallyTransparent =
      Lookup<PLT_IsThemeBackgroundPartiallyTransparentFn>(module, "IsThemeBackgroundPartiallyTransparent");
  library.myDrawParentBackground = Lookup<PLT_DrawThemeParentBackgroundFn>(module, "DrawThemeParentBackground");
  library.myGetThemeMargins = Lookup<PLT_GetThemeMarginsFn>(module, "GetThemeMargins");
  // Must come before the assignment: on failure the module has already been released, and
  // gThemeLibrary must not point into it.
  if (!HoldThemeLibrary(module)) return false;
  gThemeLibrary = library;
  return true;
}

void GOW_System::UnloadTheme() {
  // An instance that holds no reference changes nothing, so a second unload cannot take away
  // another instance's reference.
  int32_t at = gThemeHolders.IndexOf(gGuiSystem);
  if (at < 0) return;
  gThemeHolders.RemoveAt(at);
  // LoadLibrary counts references per process, so this drops only this instance's one and the
  // module stays loaded for the other holders.
  FreeLibrary(gThemeLibrary.myModule);
  // Another toolkit instance still draws with the library.
  if (gThemeHolders.Count() > 0) return;
  // A null myModule sends later drawing down the classic route, even for a dialog that still has
  // handles.
  gThemeLibrary = GOW_ThemeLibrary();
}

bool GOW_SetWindowTheme(HWND window, bool explorer) {
  // Without the library there is no style to set, which counts as success.
  if (!gThemeLibrary.myModule) return true;
  // A null name takes the Explorer look off again and returns the window to its default theme.
  if (gThemeLibrary.mySetWindowTheme(window, explorer ? u"Explorer" : nullptr, nullptr) != S_OK) {
    DYX_ReportError(GOW_ERR_CONTROL_CALL);
    return false;
  }
  return true;
}

// ---- Per-dialog handles -----------------------------------------------------------------

void GOW_CloseThemes(GOW_DialogThemes* themes) {
  // Every handle ends up null and every flag zero, so closing twice does nothing more.
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) {
    themes->myTransparent[e] = 0;
    if (themes->myHandles[e] && gThemeLibrary.myCloseThemeData) gThemeLibrary.myCloseThemeData(themes->myHandles[e]);
    themes->myHandles[e] = nullptr;
  }
}

void GOW_Dialog::LoadThemes(GOW_Dialog* dialog) {
  if (!dialog) return;
  GOW_DialogThemes& themes = dialog->myThemes;
  // Closing first lets this be called again for the same dialog without leaking handles; when no
  // library is loaded, it also leaves the dialog drawing classically.
  GOW_CloseThemes(&themes);
  if (!gThemeLibrary.myModule) return;
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) {
    // Null when the current visual style has no data for the class, which by itself selects the
    // classic drawing for that element.
    themes.myHandles[e] = gThemeLibrary.myOpenThemeData(dialog->myWindow, kElementClasses[e]);
  }
  // A transparency flag is of use only if the parent's background can be drawn, so both functions
  // are needed. Without them the check for missing parts is skipped as well, and the handles stay
  // as opened.
  if (gThemeLibrary.myIsPartiallyTransparent && gThemeLibrary.myDrawParentBackground) {
    for (const TransparencyRow& row : kTransparencyRows) {
      // A reference, so that clearing it below clears the dialog's own handle; the element's
      // remaining rows are then skipped by the null test.
      HTHEME& handle = themes.myHandles[row.element];
      if (!handle) continue;
      if (PartDefined(handle, row.part)) {
        if (gThemeLibrary.myIsPartiallyTransparent(handle, row.part, row.state)) themes.myTransparent[row.element] = 1;
        continue;
      }
      if (row.optional) continue;
      // A theme without this part cannot draw the element: it falls back to classic.
      gThemeLibrary.myCloseThemeData(handle);
      handle = nullptr;
      // An earlier row of the same element may already have set the flag.
      themes.myTransparent[row.element] = 0;
    }
  }
  // Toolbar buttons are drawn over the toolbar's own background, never the parent's.
  themes.myTransparent[GOW_ELEMENT_TOOLBAR_BUTTON] = 0;
}

// ---- Drawing entry and margins ----------------------------------------------------------

bool DrawThemedElement(int height, int y, int x, HDC dc, const GOW_DialogThemes* themes, int element,
                       uint32_t state, int width, HWND window) {
  // Nothing to draw counts as success, and this is decided before the element is checked.
  if (height == 0) return true;
  if (element < 0 || element >= GOW_ELEMENT_COUNT) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  RECT rect{x, y, x + width, y + height};
  if (element == GOW_ELEMENT_CHECK_BOX) {
    // The box takes the menu check size at the left, centred vertically.
    int boxWidth = GetSystemMetrics(SM_CXMENUCHECK);
    int boxHeight = GetSystemMetrics(SM_CYMENUCHECK);
    rect.right = rect.left + boxWidth;
    // With a height of 21 and a box of 15 the box starts 3 pixels down. A box taller than the
    // element sticks out above and below: a height of 11 gives -2.
    rect.top = y + (height - boxHeight) / 2;
    rect.bottom = rect.top + boxHeight;
  }
  // The module is tested as well as the handle, because a dialog can still hold handles after the
  // last UnloadTheme.
  HTHEME theme = themes && gThemeLibrary.myModule ? themes->myHandles[element] : nullptr;
  // The parent goes first, since the part painted over it lets it show through. Only rect is
  // refreshed, which for a check box is the box and not the whole element.
  if (theme && themes->myTransparent[element] && gThemeLibrary.myDrawParentBackground) {
    gThemeLibrary.myDrawParentBackground(window, dc, &rect);
  }
  switch (element) {
    case GOW_ELEMENT_PUSH_BUTTON: DrawPushButtonElement(theme, dc, &rect, state); return true;
    case GOW_ELEMENT_EDIT_FRAME: DrawEditFrameElement(theme, dc, &rect, state); return true;
    case GOW_ELEMENT_COMBO_BOX: DrawComboBoxElement(theme, dc, &rect, state, false); return true;
    case GOW_ELEMENT_COMBO_BORDER: DrawComboBoxElement(theme, dc, &rect, state, true); return true;
    // The one painter that can fail: it refuses states it has no entry for.
    case GOW_ELEMENT_LIST_ITEM: return DrawListItemElement(theme, dc, &rect, state);
    case GOW_ELEMENT_TREE_GLYPH: DrawTreeGlyphElement(theme, dc, &rect, state); return true;
    case GOW_ELEMENT_CHECK_BOX: DrawCheckBoxElement(theme, dc, &rect, state); return true;
    default: DrawToolbarButtonElement(theme, dc, &rect, state); return true;
  }
}

void GOW_GetElementMargins(int element, const GOW_DialogThemes* themes, int* left, int* top, int* right,
                           int* bottom) {
  MARGINS m;
  bool found = false;
  if (element >= GOW_ELEMENT_TREE_GLYPH) {
    found = true;  // glyphs, check boxes and toolbar buttons have no margins
  } else if (themes && gThemeLibrary.myGetThemeMargins && themes->myHandles[element]) {
    // Part 0 stands for elements without a part to ask, here edit frames and list items; they take
    // the system edge sizes below.
    int part = element == GOW_ELEMENT_PUSH_BUTTON ? kButtonPushPart
               : element == GOW_ELEMENT_COMBO_BOX || element == GOW_ELEMENT_COMBO_BORDER ? kComboReadOnlyPart
                                                                                        : 0;
    found = part != 0 && gThemeLibrary.myGetThemeMargins(themes->myHandles[element], nullptr, part, 1,
                                                         TMT_CONTENTMARGINS, nullptr, &m) == S_OK;
  }
  if (!found) {
    m.cxLeftWidth = m.cxRightWidth = GetSystemMetrics(SM_CXEDGE);
    m.cyTopHeight = m.cyBottomHeight = GetSystemMetrics(SM_CYEDGE);
  }
  if (left) *left = m.cxLeftWidth;
  if (top) *top = m.cyTopHeight;
  if (right) *right = m.cxRightWidth;
  if (bottom) *bottom = m.cyBottomHeight;
}

// ---- Painters ---------------------------------------------------------------------------

void DrawPushButtonElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state) {
  if (theme) {
    DrawPart(theme, dc, kButtonPushPart, ButtonState(state), rect);
    return;
  }
  // DrawFrameControl wants a rectangle it may write to, so the caller's is copied.
  RECT r = *rect;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | ClassicButtonState(state));
}

void DrawToolbarButtonElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state) {
  if (theme) {
    // Checked has its own pair of states, 5 and with hot 6, but pressed and disabled are tested
    // first and hide it: a checked button being pressed shows 3.
    int s = 1;
    if (state & GOW_ELEMENT_DISABLED) s = 4;
    else if (state & GOW_ELEMENT_PRESSED) s = 3;
    else if (state & GOW_ELEMENT_CHECKED) s = (state & GOW_ELEMENT_HOT) ? 6 : 5;
    else if (state & GOW_ELEMENT_HOT) s = 2;
    DrawPart(theme, dc, kToolbarButtonPart, s, rect);
    return;
  }
  // The classic button has no checked look, so a checked button is drawn pushed in, just like a
  // pressed one.
  uint32_t classic = state & (GOW_ELEMENT_DISABLED | GOW_ELEMENT_HOT);
  if (state & (GOW_ELEMENT_PRESSED | GOW_ELEMENT_CHECKED)) classic |= GOW_ELEMENT_PRESSED;
  RECT r = *rect;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | ClassicButtonState(classic));
}

void DrawCheckBoxElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state) {
  if (theme) {
    // States 1 to 12: unchecked, checked, mixed in groups of four, each normal, hot,
    // pressed, disabled.
    int group = (state & GOW_ELEMENT_MIXED) ? 2 : (state & GOW_ELEMENT_CHECKED) ? 1 : 0;
    int kind = (state & GOW_ELEMENT_DISABLED) ? 3 : (state & GOW_ELEMENT_PRESSED) ? 2 : (state & GOW_ELEMENT_HOT) ? 1 : 0;
    // Mixed and hot give 2 * 4 + 1 + 1 = 10; checked and disabled give 1 * 4 + 3 + 1 = 8.
    DrawPart(theme, dc, kButtonCheckPart, group * 4 + kind + 1, rect);
    return;
  }
  UINT flags = DFCS_BUTTONCHECK | ClassicButtonState(state);
  // Mixed wins over checked here too, matching the group chosen for the themed box.
  if (state & GOW_ELEMENT_MIXED) flags |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  else if (state & GOW_ELEMENT_CHECKED) flags |= DFCS_CHECKED;
  RECT r = *rect;
  DrawFrameControl(dc, &r, DFC_BUTTON, flags);
}

void DrawEditFrameElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state) {
  if (!theme) {
    RECT r = *rect;
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | ((state & GOW_ELEMENT_DISABLED) ? BF_SOFT : 0));
    return;
  }
  // The border part is optional in kTransparencyRows, so an open handle does not promise that it
  // exists.
  if (PartDefined(theme, kEditBorderPart)) {
    DrawPart(theme, dc, kEditBorderPart, ButtonState(state), rect);
  } else {
    // The text part's focused state is 5 where the border's pressed state is 3.
    int s = ButtonState(state);
    DrawPart(theme, dc, kEditTextPart, s == 3 ? 5 : s, rect);
  }
  RECT inside = *rect;
  // Pulled in by 2 pixels on each side so that the background does not paint over the border just
  // drawn.
  InflateRect(&inside, -2, -2);
  // ButtonState cannot be used for this part: its disabled state is 3 and its pressed state 4, the
  // other way round.
  int background = 1;
  if (state & GOW_ELEMENT_DISABLED) background = 3;
  else if (state & GOW_ELEMENT_PRESSED) background = 4;
  else if (state & GOW_ELEMENT_HOT) background = 2;
  DrawPart(theme, dc, kEditBackgroundPart, background, &inside);
}

// Pressed has no effect on either route, and border matters only to the themed one, where it picks
// the part for the body.
void DrawComboBoxElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state, bool border) {
  int buttonWidth = GetSystemMetrics(SM_CXVSCROLL);
  bool disabled = (state & GOW_ELEMENT_DISABLED) != 0;
  if (theme) {
    int s = disabled ? 4 : (state & GOW_ELEMENT_HOT) ? 2 : 1;
    DrawPart(theme, dc, border ? kComboBorderPart : kComboReadOnlyPart, s, rect);
    // The button takes the full height at the right end and is drawn after the body, so it lies on
    // top of it.
    RECT button{rect->right - buttonWidth, rect->top, rect->right, rect->bottom};
    DrawPart(theme, dc, kComboButtonRightPart, disabled ? 4 : 1, &button);
    return;
  }
  RECT inside = *rect;
  // BF_ADJUST shrinks inside to the area within the sunken edge, and the button is placed there so
  // that it leaves the edge visible.
  DrawEdge(dc, &inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  RECT button{inside.right - buttonWidth, inside.top, inside.right, inside.bottom};
  // In a combo box narrower than a scroll bar the button shrinks to the space there is and does
  // not spill over the left edge.
  if (button.left < inside.left) button.left = inside.left;
  UINT flags = DFCS_SCROLLCOMBOBOX;
  if (disabled) flags |= DFCS_INACTIVE;
  if (state & GOW_ELEMENT_HOT) flags |= DFCS_HOT;
  DrawFrameControl(dc, &button, DFC_SCROLL, flags);
}

bool DrawListItemElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state) {
  // 1 selected-inactive, 2 selected-active, 4 hot, 6 hot and selected.
  struct ItemState {
    // Compared as a whole value, not bit by bit: a state of 0 or 3, or one with a further flag,
    // matches no entry and is refused.
    uint32_t state;
    int themed;
    COLORREF outline;  // classic; 0xFFFFFFFF draws nothing
  };
  static constexpr ItemState kItemStates[] = {
      {1, 5, 0xFFFFFFFFu},
      {2, 6, RGB(0x60, 0x60, 0x60)},
      {4, 2, RGB(0xC0, 0xC0, 0xC0)},
      {6, 6, RGB(0x80, 0x80, 0x80)},
  };
  for (const ItemState& s : kItemStates) {
    if (s.state != state) continue;
    // Selected-inactive has no classic outline, so without a theme nothing is drawn for it and the
    // call still succeeds.
    if (theme) DrawPart(theme, dc, kListItemPart, s.themed, rect);
    else if (s.outline != 0xFFFFFFFFu) FrameInColour(dc, rect, s.outline);
    return true;
  }
  // Reached only when no entry matched; nothing has been drawn by then.
  DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
  return false;
}

void DrawTreeGlyphElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state) {
  bool opened = (state & GOW_ELEMENT_OPENED) != 0;
  if (theme) {
    // The hot glyph is optional in kTransparencyRows, so a theme without it shows the plain glyph
    // under the pointer.
    int part = (state & GOW_ELEMENT_HOT) && PartDefined(theme, kTreeHotGlyphPart) ? kTreeHotGlyphPart : kTreeGlyphPart;
    DrawPart(theme, dc, part, opened ? 2 : 1, rect);
    return;
  }
  // The classic plus and minus box.
  RECT box{rect->left + 4, rect->top + 4, rect->right - 3, rect->bottom - 3};
  FrameInColour(dc, &box, RGB(0x80, 0x80, 0x80));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // For a rectangle from 0 to 16 the box covers pixels 4 to 12 and the middle is 8. The strokes
  // run from 6 up to but not including 11, so they are centred on 8 with a gap to the frame.
  int midY = (rect->top + rect->bottom) / 2;
  int midX = (rect->left + rect->right) / 2;
  HorizontalLine(dc, rect->left + 6, rect->right - 5, midY);
  // The upright stroke turns the minus into a plus, which marks a closed node.
  if (!opened) VerticalLine(dc, midX, rect->top + 6, rect->bottom - 5);
  // The caller's pen goes back into the context; the black pen is a stock object and needs no
  // deleting.
  SelectObject(dc, oldPen);
}
