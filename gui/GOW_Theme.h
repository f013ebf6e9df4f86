// GOW_Theme: theme painting. Loads the theme library by name, keeps eight theme handles
// per dialog with their partly-transparent flags, and offers the one drawing entry every
// widget uses: themed with the library, classic drawing functions without it.
#pragma once

#include <cstdint>

#include "platform/PLT_Theme.h"
#include "platform/PLT_Types.h"

// What a widget asks to draw. Each element opens one theme class per dialog.
enum ThemeElementType : int {
  GOW_ELEMENT_PUSH_BUTTON = 0,      // "Button": push button
  GOW_ELEMENT_EDIT_FRAME = 1,       // "Edit": border (else text part), background inside
  GOW_ELEMENT_COMBO_BOX = 2,        // "ComboBox": read-only face and drop-down button
  GOW_ELEMENT_COMBO_BORDER = 3,     // "ComboBox": border and drop-down button
  GOW_ELEMENT_LIST_ITEM = 4,        // "ListView": list item
  GOW_ELEMENT_TREE_GLYPH = 5,       // "TreeView": glyph, hot glyph
  GOW_ELEMENT_CHECK_BOX = 6,        // "Button": check box
  GOW_ELEMENT_TOOLBAR_BUTTON = 7,   // "ToolBar": button
  GOW_ELEMENT_COUNT = 8,
};

// State bits handed to the painters. List items take 1 selected-inactive, 2
// selected-active, 4 hot and 6 hot and selected.
enum ElementStateType : uint32_t {
  GOW_ELEMENT_DISABLED = 0x1,
  GOW_ELEMENT_PRESSED = 0x2,   // list items: selected and active
  GOW_ELEMENT_HOT = 0x4,
  GOW_ELEMENT_OPENED = 0x100,  // tree glyph
  GOW_ELEMENT_CHECKED = 0x200, // toolbar button, check box
  GOW_ELEMENT_MIXED = 0x400,   // check box
};

// A dialog's theme handles (null: that element paints classically) and which elements
// are partly transparent (their parent's background is drawn under them first).
struct GOW_DialogThemes {
  HTHEME myHandles[GOW_ELEMENT_COUNT] = {};
  uint8_t myTransparent[GOW_ELEMENT_COUNT] = {};
};

// The loaded theme library: the module and its functions. The first five are required;
// the last three may be missing (null).
struct GOW_ThemeLibrary {
  HMODULE myModule = nullptr;
  PLT_SetWindowThemeFn mySetWindowTheme = nullptr;
  PLT_OpenThemeDataFn myOpenThemeData = nullptr;
  PLT_CloseThemeDataFn myCloseThemeData = nullptr;
  PLT_DrawThemeBackgroundFn myDrawThemeBackground = nullptr;
  PLT_IsThemePartDefinedFn myIsThemePartDefined = nullptr;
  PLT_IsThemeBackgroundPartiallyTransparentFn myIsPartiallyTransparent = nullptr;
  PLT_DrawThemeParentBackgroundFn myDrawParentBackground = nullptr;
  PLT_GetThemeMarginsFn myGetThemeMargins = nullptr;
};

// The process-wide theme library: loaded by GOW_System::LoadTheme at start-up, emptied by
// GOW_System::UnloadTheme at shut-down. GUI thread only.
extern GOW_ThemeLibrary gThemeLibrary;

// True while the theme library is loaded with all its required functions.
bool GOW_IsThemeLoaded();

// Sets (explorer true) or clears the sub-application name "Explorer" of the window. True
// without a theme library (nothing to set); failure 0x90000001.
bool GOW_SetWindowTheme(HWND window, bool explorer);

// Closes every open handle and clears the transparency flags.
void GOW_CloseThemes(GOW_DialogThemes* themes);

// The one drawing entry: the element over (x, y) to (x + width, y + height) in the state
// (ElementStateType bits), with the dialog's handle for it (classic when null or when
// themes is null). window is the window drawn in (its parent's background fills under a
// partly transparent element). Nothing when height is 0. False only when a painter
// refuses the state (list items, 0x80000002).
bool DrawThemedElement(int height, int y, int x, HDC dc, const GOW_DialogThemes* themes, int element,
                       uint32_t state, int width, HWND window);

// The content margins of an element: elements 5 to 7 none; the push button and the combo
// boxes take the theme's content margins when it has them; otherwise the system edge
// width left and right and the edge height top and bottom. Outputs may be null.
void GOW_GetElementMargins(int element, const GOW_DialogThemes* themes, int* left, int* top, int* right,
                           int* bottom);

// The painters, for owners that draw inside their own rectangles. theme null paints
// classically. The check-box painter draws into the whole rectangle given.
void DrawPushButtonElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state);
void DrawToolbarButtonElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state);
void DrawCheckBoxElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state);
void DrawEditFrameElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state);
// border false: the read-only face (element 2); true: the border (element 3).
void DrawComboBoxElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state, bool border);
// Refuses states other than 1, 2, 4 and 6 with 0x80000002 (false).
bool DrawListItemElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state);
void DrawTreeGlyphElement(HTHEME theme, HDC dc, const RECT* rect, uint32_t state);
