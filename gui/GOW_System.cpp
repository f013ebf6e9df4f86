// GOW_System: start-up and shut-down of the toolkit, input queueing, the per-tick pump,
// keyboard cues, hover tooltips and the shared fonts.
#include "gui/GOW_System.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "gui/GOW_Component.h"
#include "gui/GOW_Dialog.h"
#include "platform/PLT_CommonControls.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

GOW_System* gGuiSystem = nullptr;
GOW_Core* gOpenPopupPanel = nullptr;
HINSTANCE GOW_System::ourInstance = nullptr;

namespace {

struct ClassRow {
  int slot;
  const char16_t* baseName;
  WNDPROC proc;
  int colour;  // system colour index of the background brush; -1 none
  uintptr_t cursor;
};

// In registration order; the two plain component classes end with different numbers.
const ClassRow kClassRows[] = {
    {GOW_CLASS_VIEW, u"TARVOGUI_VIEW", GOW_System::ViewProc, COLOR_WINDOW, IDC_ARROW},
    {GOW_CLASS_DIALOG, u"TARVOGUI_DIALOG", GOW_System::DialogProc, COLOR_WINDOW, IDC_ARROW},
    {GOW_CLASS_PANEL, u"TARVOGUI_PANEL", GOW_System::PanelProc, COLOR_WINDOW, IDC_ARROW},
    {GOW_CLASS_COMPONENT, u"TARVOGUI_COMPONENT", GOW_System::ComponentProc, COLOR_WINDOW, IDC_ARROW},
    {GOW_CLASS_COMPONENT_FACE, u"TARVOGUI_COMPONENT", GOW_System::ComponentProc, COLOR_BTNFACE, IDC_ARROW},
    {GOW_CLASS_HOLLOW, u"TARVOGUI_COMPONENT_HOLLOW", GOW_System::ComponentProc, -1, IDC_ARROW},
    {GOW_CLASS_HAND, u"TARVOGUI_COMPONENT_HAND", GOW_System::ComponentProc, -1, IDC_HAND},
    {GOW_CLASS_HSPLITTER, u"TARVOGUI_COMPONENT_HSIZE", GOW_System::ComponentProc, COLOR_SCROLLBAR, IDC_SIZENS},
    {GOW_CLASS_VSPLITTER, u"TARVOGUI_COMPONENT_VSIZE", GOW_System::ComponentProc, COLOR_SCROLLBAR, IDC_SIZEWE},
};

// Marks an event of the tick being dispatched as gone (its component was destroyed).
constexpr int kRemovedKey = -1;

bool IsComponent(const GOW_Core* object) { return object && object->myKind >= GOW_KIND_APPLICATION; }

// The component and its ancestors up to, not including, the dialog or panel at the root.
void CollectChain(GOW_Component* component, GOW_ComponentArray& chain) {
  chain.Clear();
  for (GOW_Core* p = component; IsComponent(p); p = p->myParent) {
    if (!chain.Append(static_cast<GOW_Component*>(p))) return;
  }
}

bool SameTopWindow(const GOW_Component* component, const GOW_Dialog* dialog) {
  return component && component->myDialog && dialog &&
         component->myDialog->myTopWindow == dialog->myTopWindow;
}

}  // namespace

// ---- Start-up and shut-down ------------------------------------------------------------

namespace {

bool RunIdleCallback() { return gGuiSystem && gGuiSystem->myIdleCallback ? gGuiSystem->myIdleCallback() : true; }

}  // namespace

bool GOW_System::Initialize() {
  if (gGuiSystem) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  void* memory = DYX_Alloc(sizeof(GOW_System));
  if (!memory) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  auto* system = new (memory) GOW_System();
  gGuiSystem = system;

  INITCOMMONCONTROLSEX controls;
  controls.dwICC = ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  if (!system->RegisterClasses()) {
    Shutdown();
    return false;
  }
  OSVERSIONINFO version;
  if (GetVersionEx(&version)) {
    if (version.dwMajorVersion > 5) {
      system->myIsVista = 1;
      system->myVistaLists = 1;
      system->myIsPreVista = 0;
    }
    if (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1)) {
      system->myXpComposited = 1;
      system->myXpSortArrows = 1;
    }
  }
  system->myDefaultFont = GetFont(0);
  if (!system->myDefaultFont) {
    DYX_ReportError(GOW_ERR_DEFAULT_FONT);
    Shutdown();
    return false;
  }
  // Without the theme library the toolkit paints classically; LoadTheme reported why.
  LoadTheme();
  // The platform's modal loops (message boxes, file dialogs, popup menus) run the idle
  // callback, so the applications keep ticking while a modal window is up.
  PLT_SetModalTickHook(RunIdleCallback);
  // No message filter exists here between processes of different privilege: file drops
  // and copy-data messages reach the windows without being let through.
  return true;
}

void GOW_System::Shutdown() {
  GOW_System* system = gGuiSystem;
  if (!system) return;
  UnloadTheme();
  PLT_SetModalTickHook(nullptr);
  system->myDialogs.Clear();
  if (system->myDefaultFont) {
    GOW_Font* font = system->myDefaultFont;
    system->myDefaultFont = nullptr;
    font->Release();
  }
  system->UnregisterClasses();
  // Fonts still held at this point would never be released; their holders are gone.
  while (system->myFonts.Count() > 0) {
    GOW_Font* font = system->myFonts[system->myFonts.Count() - 1];
    font->myRefCount = 1;
    font->Release();
  }
  system->myFonts.Clear();
  gGuiSystem = nullptr;
  system->~GOW_System();
  DYX_Free(system);
}

bool GOW_System::RegisterClasses() {
  for (const ClassRow& row : kClassRows) {
    WNDCLASSEX wc;
    wc.style = 0;  // no double-click style: a fast second click arrives as a plain press
    wc.lpfnWndProc = row.proc;
    wc.hInstance = ourInstance;
    wc.hCursor = LoadCursor(nullptr, row.cursor);
    wc.hbrBackground = row.colour >= 0 ? GetSysColorBrush(row.colour) : nullptr;
    // Another instance of the toolkit in the process holds "<base>_1": take the next number.
    if (!PLT_RegisterClassNumbered(wc, row.baseName, myClassNames[row.slot].myText, 256)) {
      DYX_ReportError(GOW_ERR_REGISTER_CLASS);
      return false;
    }
  }
  return true;
}

void GOW_System::UnregisterClasses() {
  for (auto& name : myClassNames) {
    if (name.myText[0]) UnregisterClass(name.myText, ourInstance);
    name.Assign(u"");
  }
}

bool GOW_System::AddDialog(GOW_Dialog* dialog) {
  if (!gGuiSystem) return false;
  return gGuiSystem->myDialogs.Append(dialog);
}

void GOW_System::RemoveDialog(GOW_Dialog* dialog) {
  if (!gGuiSystem) return;
  gGuiSystem->myDialogs.Remove(dialog);
  if (gGuiSystem->myActiveDialog == dialog) gGuiSystem->myActiveDialog = nullptr;
}

// ---- Keyboard cues, active dialog, forgetting ----------------------------------------------

void GOW_System::SetKeyboardCues(bool shown) {
  GOW_System* s = gGuiSystem;
  if (!s || s->myKeyboardCues == uint8_t(shown)) return;
  s->myKeyboardCues = shown;
  GOW_Component* focused = s->myActiveDialog ? s->myActiveDialog->myFocusedComponent : nullptr;
  if (focused && focused->ShowsFocusCue()) focused->Invalidate();
}

void GOW_System::SetActiveDialog(GOW_Dialog* dialog) {
  GOW_System* s = gGuiSystem;
  if (!s) return;
  if (s->myTipComponent && !SameTopWindow(s->myTipComponent, dialog)) HideTooltip();
  s->myActiveDialog = dialog;
}

void GOW_System::ForgetComponent(GOW_Component* component) {
  GOW_System* s = gGuiSystem;
  if (!s || !component) return;
  if (s->myTipComponent == component) HideTooltip();
  // The dialog's tooltip window points at the component it last described.
  if (component->myDialog && component->myDialog->myTooltipWindow &&
      GetWindowLongPtr(component->myDialog->myTooltipWindow, GWLP_USERDATA) ==
          reinterpret_cast<LONG_PTR>(component)) {
    SetWindowLongPtr(component->myDialog->myTooltipWindow, GWLP_USERDATA, 0);
  }
  if (s->myPressedComponent == component) s->myPressedComponent = nullptr;
  if (s->myHoveredComponent == component) s->myHoveredComponent = nullptr;
  if (s->myHeaderDragList == component) s->myHeaderDragList = nullptr;
  for (GOW_Component*& c : s->myDispatchChain) {
    if (c == component) c = nullptr;
  }
  // While the pump walks the queues, entries are only marked: its indexes stay valid.
  for (int32_t i = s->myMouseQueue.Count() - 1; i >= 0; --i) {
    if (s->myMouseQueue[i].myComponent != component) continue;
    if (s->myDispatchingMouse) s->myMouseQueue[i].myComponent = nullptr;
    else s->myMouseQueue.RemoveAt(i);
  }
  for (int32_t i = s->myKeyQueue.Count() - 1; i >= 0; --i) {
    if (s->myKeyQueue[i].myComponent == component) s->myKeyQueue.RemoveAt(i);
  }
  for (int32_t i = s->myFrameKeys.Count() - 1; i >= 0; --i) {
    if (s->myFrameKeys[i].myComponent != component) continue;
    if (s->myDispatchingKeys) s->myFrameKeys[i].myVk = kRemovedKey;
    else s->myFrameKeys.RemoveAt(i);
  }
}

// ---- Queueing ------------------------------------------------------------------------------

bool GOW_System::QueueMouseEvent(UINT message, WPARAM keyState, GOW_Component* component, HWND window,
                                 int x, int y) {
  GOW_System* s = gGuiSystem;
  if (!s || message < WM_MOUSEMOVE || message > WM_MOUSEWHEEL) return false;
  WORD keys = LOWORD(keyState);
  uint32_t state = 0;
  if (keys & MK_LBUTTON) state |= GOW_MOUSE_STATE_LEFT;
  if (keys & MK_RBUTTON) state |= GOW_MOUSE_STATE_RIGHT;
  if (keys & MK_MBUTTON) state |= GOW_MOUSE_STATE_MIDDLE;
  if (keys & MK_SHIFT) state |= GOW_MOUSE_STATE_SHIFT;
  if (keys & MK_CONTROL) state |= GOW_MOUSE_STATE_CONTROL;

  // Moves coalesce: ten moves over one component between two ticks are one move.
  int32_t count = s->myMouseQueue.Count();
  if (message == WM_MOUSEMOVE && count > 0 && s->myMouseQueue[count - 1].myType == GOW_MOUSE_MOVE &&
      s->myMouseQueue[count - 1].myComponent == component) {
    s->myMouseQueue[count - 1].myX = x;
    s->myMouseQueue[count - 1].myY = y;
    return true;
  }

  GOW_MouseEvent event;
  event.myX = x;
  event.myY = y;
  switch (message) {
    case WM_MOUSEMOVE: event.myType = GOW_MOUSE_MOVE; break;
    case WM_LBUTTONDOWN: event.myType = GOW_MOUSE_LEFT_DOWN; break;
    case WM_LBUTTONUP: event.myType = GOW_MOUSE_LEFT_UP; break;
    case WM_LBUTTONDBLCLK: event.myType = GOW_MOUSE_LEFT_DOUBLE; state |= GOW_MOUSE_STATE_LEFT; break;
    case WM_RBUTTONDOWN: event.myType = GOW_MOUSE_RIGHT_DOWN; break;
    case WM_RBUTTONUP: event.myType = GOW_MOUSE_RIGHT_UP; break;
    case WM_RBUTTONDBLCLK: event.myType = GOW_MOUSE_RIGHT_DOUBLE; state |= GOW_MOUSE_STATE_RIGHT; break;
    case WM_MBUTTONDOWN: event.myType = GOW_MOUSE_MIDDLE_DOWN; break;
    case WM_MBUTTONUP: event.myType = GOW_MOUSE_MIDDLE_UP; break;
    case WM_MBUTTONDBLCLK: event.myType = GOW_MOUSE_MIDDLE_DOUBLE; break;
    case WM_MOUSEWHEEL:
      event.myType = GOW_MOUSE_WHEEL;
      component = s->WheelTarget();
      // Rolling towards the user (a negative delta) gives positive ticks: -(-240) / 120 = 2.
      event.myWheel = -GET_WHEEL_DELTA_WPARAM(keyState) / WHEEL_DELTA;
      break;
  }
  event.myComponent = component;
  if (event.myType != GOW_MOUSE_MOVE && event.myType != GOW_MOUSE_WHEEL) SetKeyboardCues(false);

  if (component != s->myHoveredComponent) s->ChangeHovered(component, event.myType, window, x, y, state);

  bool pressedHere = component && component == s->myPressedComponent;
  if (event.myType == GOW_MOUSE_LEFT_DOWN) {
    s->myPressedComponent = component;
    pressedHere = component != nullptr;
  } else if (event.myType == GOW_MOUSE_LEFT_UP || !(state & GOW_MOUSE_STATE_LEFT)) {
    s->myPressedComponent = nullptr;
  }
  if (!component) return true;

  if (!s->myHoverStart && !s->myTipComponent && (component->myStyle & GOW_STYLE_TOOLTIP) &&
      SameTopWindow(component, s->myActiveDialog)) {
    s->StartHoverTimer();
  }
  event.myState = state | (pressedHere ? uint32_t(GOW_MOUSE_STATE_PRESSED_HERE) : 0u);
  // Out of memory drops the event (reported by the array).
  return s->myMouseQueue.Append(event);
}

GOW_Component* GOW_System::WheelTarget() {
  if (gOpenPopupPanel) {
    GOW_ComponentArray children;
    if (!gOpenPopupPanel->CollectChildren(children, GOW_COLLECT_HIDDEN | GOW_COLLECT_DISABLED)) return nullptr;
    for (GOW_Component* child : children) {
      if (child->IsScrollable()) return child;
    }
    return nullptr;
  }
  if (myHoveredComponent) return myHoveredComponent;
  return myActiveDialog ? myActiveDialog->myFocusedComponent : nullptr;
}

void GOW_System::ChangeHovered(GOW_Component* component, int type, HWND window, int x, int y,
                               uint32_t state) {
  GOW_Component* old = myHoveredComponent;
  if (old) {
    // The leave carries the same screen point in the old component's own coordinates.
    POINT p{x, y};
    if (type != GOW_MOUSE_WHEEL) ClientToScreen(window, &p);
    ScreenToClient(old->myWindow, &p);
    GOW_MouseEvent leave;
    leave.myType = GOW_MOUSE_LEAVE;
    leave.myComponent = old;
    leave.myX = p.x;
    leave.myY = p.y;
    leave.myState = state;
    myMouseQueue.Append(leave);
  }
  HideTooltip();
  myHoveredComponent = component;
  if (old && old->IsHotTracked()) old->Invalidate();
  if (component && component->IsHotTracked()) component->Invalidate();
}

bool GOW_System::QueueKeyEvent(bool up, GOW_Component* component, int vk) {
  GOW_System* s = gGuiSystem;
  if (!s) return false;
  GOW_KeyEvent event;
  event.myVk = vk;
  event.myDown = up ? 0 : 1;
  event.myComponent = component;
  event.myModifiers = s->myModifiers;
  uint32_t bit = 0;
  if (vk == VK_CONTROL) bit = GOW_MODIFIER_CONTROL;
  if (vk == VK_SHIFT) bit = GOW_MODIFIER_SHIFT;
  if (up) s->myModifiers &= ~bit;
  else s->myModifiers |= bit;
  if (!s->myKeyQueue.Append(event)) return false;
  // The tick may move the focus on this key: what is typed after it waits for the move.
  if (!up && (vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)) {
    s->myHoldingKeys = 1;
    s->myHoldOwnChar = vk == VK_TAB ? u'\t' : (vk == VK_RETURN ? u'\r' : char16_t(0x1B));
  }
  return true;
}

bool GOW_System::HandleTypedAhead(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  GOW_System* s = gGuiSystem;
  if (!s) return false;
  if (message == GOW_WM_RELEASE_KEYS) {
    s->ReleaseHeldKeys();
    return true;
  }
  if (!s->myHoldingKeys || (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR)) return false;
  // The character of the key that started the hold is still that key's (an edit that takes
  // Tab or Enter types it where the key was pressed).
  bool ownChar = message == WM_CHAR && s->myHoldOwnChar && wParam == WPARAM(s->myHoldOwnChar);
  s->myHoldOwnChar = 0;
  if (ownChar) return false;
  GOW_HeldKey held;
  held.myWindow = hwnd;
  held.myMessage = message;
  held.myWParam = wParam;
  held.myLParam = lParam;
  // Out of memory the key is handled where it was typed, as without a hold.
  return s->myHeldKeys.Append(held);
}

void GOW_System::PostKeyRelease() {
  myHoldingKeys = 0;
  myHoldOwnChar = 0;
  if (myHeldKeys.Count() == 0) return;
  // The release goes behind whatever the rest of the host tick does (a view's update may
  // close the field the Tab opened, Enter may close the view); a lost one is posted again
  // by the next tick.
  GOW_Dialog* dialog = myActiveDialog ? myActiveDialog : (myDialogs.Count() > 0 ? myDialogs[0] : nullptr);
  if (!dialog || !PostMessage(dialog->myWindow, GOW_WM_RELEASE_KEYS, 0, 0)) myHeldKeys.Clear();
}

void GOW_System::ReleaseHeldKeys() {
  // Held again meanwhile (a later Tab's hold): these go first, after that tick.
  if (myHoldingKeys) return;
  DYX_GrowingArray<GOW_HeldKey, 8> held(static_cast<DYX_GrowingArray<GOW_HeldKey, 8>&&>(myHeldKeys));
  // Through the procedures as typed: a Tab among them holds the rest again, until the next
  // tick has moved the focus on.
  for (const GOW_HeldKey& key : held) {
    HWND focus = GetFocus();
    SendMessage(focus ? focus : key.myWindow, key.myMessage, key.myWParam, key.myLParam);
  }
}

// ---- The per-tick pump -------------------------------------------------------------------

void GOW_System::ProcessInput() {
  GOW_System* s = gGuiSystem;
  if (!s) return;
  s->myFrameKeys.Clear();
  bool moved = false;
  if (s->myInputSuspended) {
    s->myMouseQueue.Clear();
    s->myKeyQueue.Clear();
    HideTooltip();
  } else {
    s->myFrameKeys = static_cast<DYX_GrowingArray<GOW_KeyEvent, 8>&&>(s->myKeyQueue);
    s->DispatchMouse(&moved);
    s->DispatchKeys();
  }
  s = gGuiSystem;
  if (!s) return;
  s->RepairModifiers();
  s->RunTooltip(moved);
  s->TickDialogs();
  if (gGuiSystem) gGuiSystem->PostKeyRelease();
}

void GOW_System::DispatchMouse(bool* moved) {
  myDispatchingMouse = true;
  // Handlers may queue more events (a scrolled component queues a move); they run in
  // this same pass.
  for (int32_t i = 0; i < myMouseQueue.Count(); ++i) {
    GOW_MouseEvent event = myMouseQueue[i];
    if (event.myType == GOW_MOUSE_MOVE || event.myType == GOW_MOUSE_WHEEL) *moved = true;
    GOW_Component* component = event.myComponent;
    if (!component || !component->myEnabled || !component->myVisible) continue;
    CollectChain(component, myDispatchChain);
    if (event.myType == GOW_MOUSE_WHEEL) {
      DispatchWheel(event);
      continue;
    }
    POINT screen{event.myX, event.myY};
    ClientToScreen(component->myWindow, &screen);
    int type = event.myType;
    for (int32_t k = 0; k < myDispatchChain.Count(); ++k) {
      GOW_Component* receiver = myDispatchChain[k];
      if (!receiver || !receiver->WantsMouse()) continue;
      POINT p = screen;
      ScreenToClient(receiver->myWindow, &p);
      receiver->OnMouse(p.x, p.y, type, event.myState);
      type = GOW_MOUSE_PASSED_ON;
    }
  }
  myDispatchChain.Clear();
  myMouseQueue.Clear();
  myDispatchingMouse = false;
}

void GOW_System::DispatchWheel(const GOW_MouseEvent& event) {
  for (GOW_Component* receiver : myDispatchChain) {
    if (receiver && receiver->IsScrollable()) {
      receiver->OnMouse(0, event.myWheel, GOW_MOUSE_WHEEL, event.myState);
      return;
    }
  }
}

void GOW_System::DispatchKeys() {
  myDispatchingKeys = true;
  for (int32_t i = 0; i < myFrameKeys.Count(); ++i) {
    GOW_KeyEvent event = myFrameKeys[i];
    if (event.myVk == kRemovedKey) continue;
    bool consumed = false;
    if (event.myComponent) {
      CollectChain(event.myComponent, myDispatchChain);
      for (int32_t k = 0; k < myDispatchChain.Count() && !consumed; ++k) {
        GOW_Component* receiver = myDispatchChain[k];
        if (!receiver || !receiver->myEnabled || !receiver->myVisible) continue;
        consumed = receiver->OnKey(event);
      }
    }
    // Enter and Escape that no component took are the dialog's (its default and cancel
    // buttons), as every desktop dialog has them; a key without a component is the active
    // dialog's. (A component destroyed meanwhile left its key marked removed.)
    if (!consumed && myFrameKeys[i].myVk != kRemovedKey && (event.myVk == VK_RETURN || event.myVk == VK_ESCAPE)) {
      GOW_Dialog* dialog = event.myComponent ? event.myComponent->myDialog : myActiveDialog;
      consumed = dialog && myDialogs.IndexOf(dialog) >= 0 && dialog->PressKeyButton(event);
    }
    // Tab belongs to the toolkit: it never reaches the application's accelerators.
    if (consumed || event.myVk == VK_TAB) myFrameKeys[i].myVk = kRemovedKey;
    if (consumed || event.myVk != VK_TAB || !event.myDown) continue;
    SetKeyboardCues(true);
    if (myActiveDialog) GOW_Dialog::FocusNext(myActiveDialog->myFocusedComponent, myActiveDialog);
  }
  myDispatchChain.Clear();
  myDispatchingKeys = false;
  for (int32_t i = myFrameKeys.Count() - 1; i >= 0; --i) {
    if (myFrameKeys[i].myVk == kRemovedKey) myFrameKeys.RemoveAt(i);
  }
}

void GOW_System::RepairModifiers() {
  // A key-up missed while another window had the focus would leave a modifier stuck.
  if ((myModifiers & GOW_MODIFIER_CONTROL) && GetAsyncKeyState(VK_CONTROL) >= 0) myModifiers &= ~GOW_MODIFIER_CONTROL;
  if ((myModifiers & GOW_MODIFIER_SHIFT) && GetAsyncKeyState(VK_SHIFT) >= 0) myModifiers &= ~GOW_MODIFIER_SHIFT;
}

void GOW_System::TickDialogs() {
  // A tick may close a dialog: walk a copy and skip those that have gone.
  GOW_ComponentArray children;
  DYX_GrowingArray<GOW_Dialog*, 8> dialogs;
  for (GOW_Dialog* d : myDialogs) dialogs.Append(d);
  for (GOW_Dialog* dialog : dialogs) {
    if (!gGuiSystem || gGuiSystem->myDialogs.IndexOf(dialog) < 0) continue;
    children.Clear();
    for (GOW_Component* child : dialog->myChildren) children.Append(child);
    for (GOW_Component* child : children) {
      if (gGuiSystem && gGuiSystem->myDialogs.IndexOf(dialog) >= 0 && dialog->myChildren.IndexOf(child) >= 0) {
        child->Tick();
      }
    }
  }
}
