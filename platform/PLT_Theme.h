// PLT_Theme: the visual-styles library the toolkit loads by name, drawn with Qt's Fusion
// style; and the loading of libraries by name (the built-in theme library, shared
// objects otherwise). A test hook reports the theme library absent or incomplete, so
// the classic drawing path stays reachable.
#pragma once

#include "platform/PLT_Types.h"

using HMODULE = struct PLT_ModuleTag*;
using HTHEME = struct PLT_ThemeTag*;

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// "UxTheme.dll" (any case) is the built-in theme library; any other name is a shared
// object opened with the dynamic loader.
HMODULE LoadLibrary(const char16_t* name);
// A function of the library by its name, null when it has none (ERROR_PROC_NOT_FOUND).
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// The theme library's functions, with the system's signatures.
struct MARGINS {
  int cxLeftWidth = 0;
  int cxRightWidth = 0;
  int cyTopHeight = 0;
  int cyBottomHeight = 0;
};
constexpr int TMT_CONTENTMARGINS = 3602;

using PLT_SetWindowThemeFn = LONG (*)(HWND hwnd, const char16_t* subAppName, const char16_t* subIdList);
using PLT_OpenThemeDataFn = HTHEME (*)(HWND hwnd, const char16_t* classList);
using PLT_CloseThemeDataFn = LONG (*)(HTHEME theme);
using PLT_DrawThemeBackgroundFn = LONG (*)(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                           const RECT* clip);
using PLT_IsThemePartDefinedFn = BOOL (*)(HTHEME theme, int part, int state);
using PLT_IsThemeBackgroundPartiallyTransparentFn = BOOL (*)(HTHEME theme, int part, int state);
using PLT_DrawThemeParentBackgroundFn = LONG (*)(HWND hwnd, HDC dc, const RECT* rect);
using PLT_GetThemeMarginsFn = LONG (*)(HTHEME theme, HDC dc, int part, int state, int propId, const RECT* rect,
                                       MARGINS* margins);

constexpr LONG S_OK = 0;
constexpr LONG E_FAIL = LONG(0x80004005u);
constexpr LONG E_INVALIDARG = LONG(0x80070057u);

// ---- Test hooks ----
// With absent set, LoadLibrary of the theme library fails (visual styles switched off);
// a missing function name makes GetProcAddress refuse that one function.
void PLT_SetThemeLibraryAbsent(bool absent);
void PLT_SetThemeFunctionMissing(const char* name);  // null: none missing
