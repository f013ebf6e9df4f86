// GOW_System: the one process-wide object of the GUI toolkit. Registers the window
// classes, owns the toolkit's window procedures, turns window messages into queued mouse
// and key events and hands them to the components once per GUI tick; tracks the active
// dialog, the pressed and hovered components and the keyboard cues; runs the hover
// tooltip; keeps the live dialogs and the shared fonts. GUI thread only, no locks.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_Input.h"
#include "platform/PLT_Types.h"

class GOW_Component;
class GOW_Core;
class GOW_Dialog;

// The toolkit's own failure codes; they have no texts of their own.
enum GOW_ErrorCode : uint32_t {
  GOW_ERR_CONTROL_CALL = 0x90000001u,      // a system call for a control failed
  GOW_ERR_REGISTER_CLASS = 0x90000002u,
  GOW_ERR_CREATE_WINDOW = 0x90000003u,
  GOW_ERR_DEFAULT_FONT = 0x90000004u,
  GOW_ERR_INSERT_ITEM = 0x90000006u,       // a tab, menu item or tree item
  GOW_ERR_CREATE_FONT = 0x90000008u,
  GOW_ERR_SET_TEXT = 0x90000009u,          // an edit's text, or a combo box key not found
  GOW_ERR_NO_SELECTION = 0x9000000au,
  GOW_ERR_BITMAP = 0x9000000bu,
  GOW_ERR_MENU = 0x9000000cu,
  GOW_ERR_THEME_FUNCTION = 0x9000000du,
};

// Slots of GOW_System::myClassNames.
enum GOW_WindowClassSlot : int {
  GOW_CLASS_VIEW = 0,
  GOW_CLASS_DIALOG = 1,
  GOW_CLASS_COMPONENT = 2,           // window colour
  GOW_CLASS_COMPONENT_FACE = 3,      // button face colour
  GOW_CLASS_HSPLITTER = 4,           // horizontal splitter bar, north-south cursor
  GOW_CLASS_VSPLITTER = 5,           // vertical splitter bar, west-east cursor
  GOW_CLASS_HOLLOW = 6,              // no background
  GOW_CLASS_HAND = 7,                // no background, hand cursor
  GOW_CLASS_PANEL = 8,               // popup panel
  GOW_CLASS_COUNT = 9,
};

// Bits of GOW_System::LoadAlphaBitmap's flags.
enum LoadAlphaBitmapFlagType : uint32_t {
  GOW_ALPHA_PREMULTIPLY = 0x1,
  GOW_ALPHA_PREMULTIPLY_NEWER = 0x2,  // premultiply on the newer systems only
  GOW_ALPHA_DISABLED = 0x4,           // disabled look
  GOW_ALPHA_TO_32BIT = 0x8,           // make 24-bit images 32-bit
  GOW_ALPHA_RESOURCE = 0x100,         // name is a bitmap resource of the program (else a path)
};

// Bits of a font's style.
enum GOW_FontStyleType : uint32_t {
  GOW_FONT_BOLD = 0x1,
  GOW_FONT_ITALIC = 0x2,
  GOW_FONT_UNDERLINE = 0x4,
};

// A shared font. Holders release it with Release; the last release deletes it.
struct GOW_Font {
  HFONT myFont = nullptr;          //: the GDI font
  int myHeight = 18;               //: text metric height; 18 until metrics are read
  int myCharWidth = 8;             //: average character width; 8 until metrics are read
  int myRequestedHeight = 0;       //: 0 = the message font's height
  uint32_t myStyle = 0;            //: GOW_FontStyleType bits
  int myRefCount = 0;
  DYX_StaticString<256> myFace;    //: empty = the message font's face

  // A new font from the message font, not cached; null (0x90000008) when it cannot be made.
  static GOW_Font* Create(const char16_t* face, int height, uint32_t style);
  // The text's extent in the window's device context; without one, character width
  // times length and the font height. Either output may be null.
  void Measure(const char16_t* text, int* width, int* height, HWND window) const;
  // Lowers the count; at zero the font leaves the cache and is deleted.
  void Release();
};

using GOW_IdleCallback = bool (*)();

// The toolkit's private message, in the applications' range (from 0x8000 on): the keys held
// for a focus move go on to the window that has the focus (GOW_System::HandleTypedAhead).
constexpr UINT GOW_WM_RELEASE_KEYS = 0x8000 + 0x4B1;

class GOW_System {
 public:
  // Creates the singleton and registers the classes. 0x80000003 when it exists already,
  // 0x80000001 out of memory, 0x90000002 a class cannot be registered, 0x90000004 the
  // default font cannot be made; on failure nothing is left behind.
  static bool Initialize();
  // Unloads the theme library, then destroys the singleton.
  static void Shutdown();
  // The per-tick pump; called once per host tick.
  static void ProcessInput();
  // Window procedures and scrolling queue mouse input through this (message from
  // WM_MOUSEMOVE to WM_MOUSEWHEEL, its wParam, the component or null, the window the
  // point belongs to, the point in that window's client coordinates).
  static bool QueueMouseEvent(UINT message, WPARAM keyState, GOW_Component* component, HWND window,
                              int x, int y);
  static bool QueueKeyEvent(bool up, GOW_Component* component, int vk);
  // Keys typed ahead: after a Tab, Enter or Escape is queued, every further key message
  // (WM_KEYDOWN, WM_CHAR, WM_KEYUP) that reaches a toolkit window is held instead of being
  // typed where the focus still is. Once the tick has acted on that key (it may move the
  // focus), the pump posts GOW_WM_RELEASE_KEYS to a dialog; when that arrives, after the
  // rest of the host tick, the held keys go in order to the window that has the focus then.
  // Every toolkit procedure asks this first; true: the message was the toolkit's (held, or
  // the release).
  static bool HandleTypedAhead(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Makes a dialog (or none) active; hides a tooltip of another top-level window.
  static void SetActiveDialog(GOW_Dialog* dialog);
  static void SetKeyboardCues(bool shown);
  static void HideTooltip();
  // A notice at a component (why a key or a commit was refused): the dialog's tooltip just
  // below it, for the tooltip's display time wherever the pointer rests, or until another
  // tip takes its place or the pointer moves to another component.
  static void ShowNotice(GOW_Component* component, const char16_t* text);
  // The cached font of the default face and height with this style, its count raised.
  static GOW_Font* GetFont(uint32_t style);
  static void RemoveFont(GOW_Font* font);
  // Null with 0x9000000b (0x80000001 out of memory) when it cannot be loaded or converted.
  static HBITMAP LoadAlphaBitmap(uint32_t flags, const char16_t* name, COLORREF background);
  // The theme library (theme painting's file): loading reports but is not fatal.
  static bool LoadTheme();
  static void UnloadTheme();
  // Live dialogs join when their window is created and leave when destroyed.
  static bool AddDialog(GOW_Dialog* dialog);
  static void RemoveDialog(GOW_Dialog* dialog);
  // A component leaving the system: pressed, hovered, tooltip and every queued event.
  static void ForgetComponent(GOW_Component* component);
  // Visible height of the current cursor below its hot spot (cached per cursor).
  uint32_t CursorExtent();
  // Answers the dialog tooltip's show notice: centred on the tip point, above the cursor
  // when it would pass the work area's bottom, clamped into the work area.
  static LRESULT PlaceTooltip(HWND tooltip);
  // The module instance the windows are registered for; set by the host before Initialize.
  static HINSTANCE ourInstance;

  // Window procedures of the registered classes.
  static LRESULT ComponentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The handling every toolkit window shares (focus, keys and mouse queued, help, control
  // commands, scrolling), for a wrapped control's procedure that runs it before the
  // control's own; true when the message was handled (*result is the answer).
  static bool HandleCommonMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  DYX_StaticString<256> myClassNames[GOW_CLASS_COUNT];  //: registered names, "<base>_<n>"
  uint8_t mySystemEnabled = 1;               //: toolkit-wide enable flag, never cleared
  uint8_t myInputSuspended = 0;              //: while set, each tick throws queued input away
  uint8_t myKeyboardCues = 0;                //: 1 while focus rectangles are shown
  GOW_Component* myPressedComponent = nullptr;
  GOW_Component* myHoveredComponent = nullptr;
  GOW_Dialog* myActiveDialog = nullptr;
  GOW_Font* myDefaultFont = nullptr;         //: style 0, used by most widgets
  uint8_t myXpComposited = 0;
  uint8_t myXpSortArrows = 0;
  uint8_t myVistaLists = 0;
  GOW_IdleCallback myIdleCallback = nullptr;  //: the host tick, for the toolkit's modal loops
  GOW_Component* myHeaderDragList = nullptr;  //: the list whose header divider is dragged
  int myHeaderDragColumn = 0;
  int myHeaderDragWidth = -1;                 //: -1 when the header reports none
  DYX_GrowingArray<GOW_MouseEvent, 8> myMouseQueue;
  // The key events of the current tick that no component consumed; the views'
  // accelerators read them until the next tick.
  DYX_GrowingArray<GOW_KeyEvent, 8> myFrameKeys;
  DYX_GrowingArray<GOW_KeyEvent, 8> myKeyQueue;
  DYX_GrowingArray<GOW_HeldKey, 8> myHeldKeys;  //: key messages typed ahead, held for the next focus
  uint8_t myHoldingKeys = 0;                 //: a queued Tab, Enter or Escape awaits the tick
  char16_t myHoldOwnChar = 0;                //: the character that key itself types, still to come
  uint32_t myModifiers = 0;                  //: KeyModifierType bits as currently known
  GOW_Component* myTipComponent = nullptr;   //: whose tooltip is shown
  uint8_t myTipIsNotice = 0;                 //: the shown tip is a notice, not a hover tip
  DYX_StaticString<1024> myTipText;
  int myTipX = 0;                            //: screen point the tooltip is placed at
  int myTipY = 0;
  DYX_GrowingArray<GOW_Dialog*, 8> myDialogs;  //: live dialogs in creation order
  DYX_GrowingArray<GOW_Font*, 8> myFonts;
  uint8_t myIsVista = 0;
  uint8_t myIsPreVista = 1;
  uint32_t myHoverStart = 0;                 //: tick count the hover timer started; 0 = not timing
  uint32_t myHoverTipId = 0;
  uint32_t myTipShownAt = 0;                 //: tick count the shown tip appeared at
  uint32_t myCursorExtent = 0;               //: visible cursor height below its hot spot
  HCURSOR myCursorExtentHandle = nullptr;

 private:
  bool RegisterClasses();
  void UnregisterClasses();
  GOW_Component* WheelTarget();
  void ChangeHovered(GOW_Component* component, int type, HWND window, int x, int y, uint32_t state);
  void DispatchMouse(bool* moved);
  void DispatchWheel(const GOW_MouseEvent& event);
  void DispatchKeys();
  void RepairModifiers();
  void PostKeyRelease();
  void ReleaseHeldKeys();
  void RunTooltip(bool moved);
  void ShowTip(GOW_Component* hovered, POINT cursor, uint32_t id);
  void StartHoverTimer();
  bool SameTopWindowAsActive(const GOW_Component* component) const;
  void TickDialogs();

  // The receivers of the event being dispatched; a destroyed one becomes null.
  DYX_GrowingArray<GOW_Component*, 8> myDispatchChain;
  // While the pump walks a queue, a destroyed component's entries are marked, not removed.
  bool myDispatchingMouse = false;
  bool myDispatchingKeys = false;
};

// The one system; null before Initialize and after Shutdown.
extern GOW_System* gGuiSystem;
// The open popup panel (a root of kind 1), set by the popup panel; wheel events go to it.
extern GOW_Core* gOpenPopupPanel;

// What the system's procedures and pump use of GOW_Dialog (its own header has them):
//   myWindow, myTopWindow, myFocusedComponent, myTooltipWindow, myHelpFile, myHelpId,
//   CollectChildren, the tooltip text lookup LookupTooltipText (id, component, text),
//   static GOW_Dialog::FocusNext (focused component, dialog) for the Tab move and
//   static GOW_Dialog::LoadThemes (dialog) on a theme change.
