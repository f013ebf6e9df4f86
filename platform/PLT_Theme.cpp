// PLT_Theme: the built-in theme library (visual styles drawn with Qt's Fusion style) and
// loading libraries by name.
#include "platform/PLT_Theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOption>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "core/DYX_Text.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Internal.h"

namespace {

// Theme classes the library knows.
enum ThemeClass { kButton, kEdit, kComboBox, kListView, kTreeView, kToolBar };

struct ClassName {
  const char16_t* name;
  ThemeClass cls;
};
constexpr ClassName kClassNames[] = {{u"Button", kButton},     {u"Edit", kEdit},         {u"ComboBox", kComboBox},
                                     {u"ListView", kListView}, {u"TreeView", kTreeView}, {u"ToolBar", kToolBar}};

// The parts each class draws, with their highest state number.
struct PartRange {
  ThemeClass cls;
  int part;
  int maxState;
};
constexpr PartRange kParts[] = {
    {kButton, 1, 5},    // push button: normal, hot, pressed, disabled, defaulted
    {kButton, 3, 12},   // check box: unchecked, checked, mixed; each normal, hot, pressed, disabled
    {kEdit, 1, 6},      // edit text
    {kEdit, 3, 4},      // background
    {kEdit, 6, 4},      // border without scroll bars
    {kComboBox, 4, 4},  // border
    {kComboBox, 5, 4},  // read-only face
    {kComboBox, 6, 4},  // drop-down button on the right
    {kListView, 1, 6},  // list item
    {kTreeView, 2, 2},  // glyph: closed, opened
    {kTreeView, 4, 2},  // hot glyph
    {kToolBar, 1, 6},   // button: normal, hot, pressed, disabled, checked, hot and checked
};

struct Theme {
  ThemeClass cls;
  HWND hwnd;
};

// The theme library's module handle is the address of this tag.
char gThemeModuleTag;
// References on the theme library: each LoadLibrary takes one, each FreeLibrary gives one
// back, and at 0 the library is unloaded: its functions refuse to work (a caller that kept
// them past the last FreeLibrary gets a failure, not a drawing) until it is loaded again.
// Two toolkit instances that loaded it twice keep it while either one still holds it.
std::atomic<int> gThemeReferences{0};
std::atomic<bool> gThemeAbsent{false};
std::mutex gMissingLock;
std::string gMissingFunction;

bool IsLoaded() { return gThemeReferences.load() > 0; }

bool IsDefined(ThemeClass cls, int part, int state) {
  for (const PartRange& p : kParts) {
    if (p.cls == cls && p.part == part) return state >= 0 && state <= p.maxState;
  }
  return false;
}

LONG SetWindowThemeImpl(HWND hwnd, const char16_t*, const char16_t*) {
  if (!IsLoaded()) return E_FAIL;
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  // A new theme name is a theme change for the window.
  SendMessage(hwnd, WM_THEMECHANGED, 0, 0);
  return S_OK;
}

HTHEME OpenThemeDataImpl(HWND hwnd, const char16_t* classList) {
  if (!classList || !IsLoaded()) return nullptr;
  // A list of names separated by ';': the first one known is taken.
  std::u16string list = classList;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u';', start);
    std::u16string name = list.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    for (const ClassName& c : kClassNames) {
      if (DYX_EqualsNoCase(name.c_str(), c.name)) return reinterpret_cast<HTHEME>(new Theme{c.cls, hwnd});
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return nullptr;
}

// Closing still works once the library is unloaded: the handle's memory is given back.
LONG CloseThemeDataImpl(HTHEME theme) {
  delete reinterpret_cast<Theme*>(theme);
  return S_OK;
}

QStyle::State CommonState(bool disabled, bool hot, bool pressed) {
  QStyle::State s = QStyle::State_None;
  if (!disabled) s |= QStyle::State_Enabled;
  if (hot) s |= QStyle::State_MouseOver;
  if (pressed) s |= QStyle::State_Sunken;
  return s;
}

// The style draws with the option's current colour group: a disabled part must say so in
// the palette too, not only in its state bits, or it looks as live as an enabled one.
QPalette PaletteFor(bool disabled) {
  QPalette palette = QApplication::palette();
  if (disabled) palette.setCurrentColorGroup(QPalette::Disabled);
  return palette;
}

void DrawButtonPart(QPainter* p, const QRect& r, int part, int state) {
  QStyle* style = QApplication::style();
  QStyleOptionButton opt;
  opt.rect = r;
  if (part == 1) {
    opt.palette = PaletteFor(state == 4);
    opt.state = CommonState(state == 4, state == 2, state == 3);
    if (state != 3) opt.state |= QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, p);
    return;
  }
  int group = (state - 1) / 4;  // 0 unchecked, 1 checked, 2 mixed
  int kind = (state - 1) % 4;   // 0 normal, 1 hot, 2 pressed, 3 disabled
  opt.palette = PaletteFor(kind == 3);
  opt.state = CommonState(kind == 3, kind == 1, kind == 2);
  opt.state |= group == 1 ? QStyle::State_On : group == 2 ? QStyle::State_NoChange : QStyle::State_Off;
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p);
}

void DrawEditPart(QPainter* p, const QRect& r, int part, int state) {
  QStyle* style = QApplication::style();
  QPalette palette = QApplication::palette();
  if (part == 3) {
    bool disabled = state == 3;
    p->fillRect(r, palette.color(disabled ? QPalette::Window : QPalette::Base));
    return;
  }
  QStyleOptionFrame opt;
  opt.rect = r;
  bool disabled = state == 4;
  opt.palette = PaletteFor(disabled);
  opt.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  bool focused = part == 6 ? state == 3 : state == 5;
  opt.state = CommonState(disabled, state == 2, false);
  if (focused) opt.state |= QStyle::State_HasFocus;
  style->drawPrimitive(QStyle::PE_FrameLineEdit, &opt, p);
}

void DrawComboPart(QPainter* p, const QRect& r, int part, int state) {
  QStyle* style = QApplication::style();
  if (part == 6) {
    QStyleOption opt;
    opt.rect = r;
    opt.palette = PaletteFor(state == 4);
    opt.state = CommonState(state == 4, state == 2, state == 3);
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, p);
    return;
  }
  QStyleOptionComboBox opt;
  opt.rect = r;
  opt.palette = PaletteFor(state == 4);
  opt.editable = part == 4;
  opt.frame = true;
  opt.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField;
  opt.state = CommonState(state == 4, state == 2, state == 3);
  style->drawComplexControl(QStyle::CC_ComboBox, &opt, p);
}

// Fusion paints an item view's selection in the view's delegate: its item panel primitive
// draws nothing for a selected or hot item outside a view. So the list item part fills its
// states itself. The rows' text stays in the window text colour on top of the fill, as on
// themed lists, so the fill is a tint of the highlight colour over the base (selected: 45 %
// of the highlight), light enough for dark text; a selected item without the focus is grey.
struct ListItemLook {
  int state;
  bool grey;    // tinted with the text colour instead of the highlight
  int fill;     // percent of the tint colour in the fill
  int outline;  // percent in the one-pixel outline; 0 none
};
constexpr ListItemLook kListItemLooks[] = {
    {2, false, 20, 0},   // hot
    {3, false, 45, 70},  // selected
    {5, true, 15, 35},   // selected, list without the focus
    {6, false, 55, 80},  // hot and selected
};

QColor Tint(const QColor& colour, const QColor& base, int percent) {
  auto mix = [&](int c, int b) { return (c * percent + b * (100 - percent)) / 100; };
  return QColor(mix(colour.red(), base.red()), mix(colour.green(), base.green()), mix(colour.blue(), base.blue()));
}

void DrawListItem(QPainter* p, const QRect& r, int state) {
  // Normal (1) and disabled (4) items show the list's own background.
  for (const ListItemLook& look : kListItemLooks) {
    if (look.state != state) continue;
    QPalette palette = QApplication::palette();
    QColor base = palette.color(QPalette::Active, QPalette::Base);
    QColor tint = palette.color(QPalette::Active, look.grey ? QPalette::Text : QPalette::Highlight);
    p->fillRect(r, Tint(tint, base, look.fill));
    if (look.outline && r.width() > 2 && r.height() > 2) {
      p->setPen(QPen(Tint(tint, base, look.outline), 1));
      p->setBrush(Qt::NoBrush);
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    return;
  }
}

void DrawTreeGlyph(QPainter* p, const QRect& r, int part, int state) {
  QStyleOption opt;
  opt.rect = r;
  opt.palette = QApplication::palette();
  opt.state = QStyle::State_Enabled | QStyle::State_Children | QStyle::State_Item;
  if (state == 2) opt.state |= QStyle::State_Open;
  if (part == 4) opt.state |= QStyle::State_MouseOver;
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, p);
}

void DrawToolbarButton(QPainter* p, const QRect& r, int state) {
  QStyleOptionToolButton opt;
  opt.rect = r;
  opt.palette = PaletteFor(state == 4);
  opt.state = CommonState(state == 4, state == 2 || state == 6, state == 3) | QStyle::State_AutoRaise;
  if (state == 5 || state == 6) opt.state |= QStyle::State_On;
  if (state != 1 && state != 4) opt.state |= QStyle::State_Raised;
  QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, p);
}

LONG DrawThemeBackgroundImpl(HTHEME handle, HDC dc, int part, int state, const RECT* rect, const RECT* clip) {
  auto* theme = reinterpret_cast<Theme*>(handle);
  QPainter* p = PLT_PainterOf(dc);
  if (!theme || !rect || !IsDefined(theme->cls, part, state)) return E_INVALIDARG;
  if (!p || !IsLoaded()) return E_FAIL;
  QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  p->save();
  if (clip) p->setClipRect(QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top), Qt::IntersectClip);
  switch (theme->cls) {
    case kButton: DrawButtonPart(p, r, part, state); break;
    case kEdit: DrawEditPart(p, r, part, state); break;
    case kComboBox: DrawComboPart(p, r, part, state); break;
    case kListView: DrawListItem(p, r, state); break;
    case kTreeView: DrawTreeGlyph(p, r, part, state); break;
    case kToolBar: DrawToolbarButton(p, r, state); break;
  }
  p->restore();
  return S_OK;
}

BOOL IsThemePartDefinedImpl(HTHEME handle, int part, int state) {
  auto* theme = reinterpret_cast<Theme*>(handle);
  return theme && IsLoaded() && IsDefined(theme->cls, part, state);
}

BOOL IsThemeBackgroundPartiallyTransparentImpl(HTHEME handle, int part, int state) {
  auto* theme = reinterpret_cast<Theme*>(handle);
  if (!theme || !IsLoaded() || !IsDefined(theme->cls, part, state)) return FALSE;
  // Fusion rounds the corners of buttons, check boxes and combo boxes.
  return theme->cls == kButton || theme->cls == kComboBox;
}

LONG DrawThemeParentBackgroundImpl(HWND hwnd, HDC dc, const RECT* rect) {
  if (!rect || !dc) return E_INVALIDARG;
  if (!IsLoaded()) return E_FAIL;
  QColor colour = PLT_ToQColor(GetSysColor(COLOR_BTNFACE));
  if (PLT_WindowRecord* parent = PLT_FindWindow(GetParent(hwnd))) {
    QColor c;
    if (PLT_BrushColor(parent->cls.background, &c)) colour = c;
  }
  if (QPainter* p = PLT_PainterOf(dc)) {
    p->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), colour);
  }
  return S_OK;
}

LONG GetThemeMarginsImpl(HTHEME handle, HDC, int part, int state, int propId, const RECT*, MARGINS* margins) {
  auto* theme = reinterpret_cast<Theme*>(handle);
  if (!theme || !margins || propId != TMT_CONTENTMARGINS || !IsDefined(theme->cls, part, state)) return E_INVALIDARG;
  if (!IsLoaded()) return E_FAIL;
  QStyle* style = QApplication::style();
  int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  int m = theme->cls == kButton ? std::max(frame, style->pixelMetric(QStyle::PM_ButtonMargin) / 2) : frame + 1;
  *margins = MARGINS{m, m, m, m};
  return S_OK;
}

struct Function {
  const char* name;
  void* address;
};

const Function kFunctions[] = {
    {"SetWindowTheme", reinterpret_cast<void*>(&SetWindowThemeImpl)},
    {"OpenThemeData", reinterpret_cast<void*>(&OpenThemeDataImpl)},
    {"CloseThemeData", reinterpret_cast<void*>(&CloseThemeDataImpl)},
    {"DrawThemeBackground", reinterpret_cast<void*>(&DrawThemeBackgroundImpl)},
    {"IsThemePartDefined", reinterpret_cast<void*>(&IsThemePartDefinedImpl)},
    {"IsThemeBackgroundPartiallyTransparent", reinterpret_cast<void*>(&IsThemeBackgroundPartiallyTransparentImpl)},
    {"DrawThemeParentBackground", reinterpret_cast<void*>(&DrawThemeParentBackgroundImpl)},
    {"GetThemeMargins", reinterpret_cast<void*>(&GetThemeMarginsImpl)},
};

HMODULE ThemeModule() { return reinterpret_cast<HMODULE>(&gThemeModuleTag); }

}  // namespace

HMODULE LoadLibrary(const char16_t* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (DYX_EqualsNoCase(name, u"UxTheme.dll")) {
    if (gThemeAbsent.load()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    gThemeReferences.fetch_add(1);
    return ThemeModule();
  }
  void* handle = dlopen(DYX_ToUtf8(name).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
  return reinterpret_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (module != ThemeModule()) {
    void* address = dlsym(reinterpret_cast<void*>(module), name);
    if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
  }
  if (!IsLoaded()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(gMissingLock);
    if (gMissingFunction == name) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  for (const Function& f : kFunctions) {
    if (std::strcmp(f.name, name) == 0) return f.address;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  if (module == ThemeModule()) {
    // One FreeLibrary more than LoadLibrary frees nothing: the library is not loaded.
    int held = gThemeReferences.load();
    do {
      if (held <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
    } while (!gThemeReferences.compare_exchange_weak(held, held - 1));
    return TRUE;
  }
  return dlclose(reinterpret_cast<void*>(module)) == 0;
}

void PLT_SetThemeLibraryAbsent(bool absent) { gThemeAbsent.store(absent); }

void PLT_SetThemeFunctionMissing(const char* name) {
  std::lock_guard<std::mutex> lock(gMissingLock);
  gMissingFunction = name ? name : "";
}
