// GOW_Dialog: the dialog window with its children, freezes, relayout, Tab order, tooltip
// text and help; GOW_Container: a component that holds and forwards to children.
#include "gui/GOW_Dialog.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_System.h"
#include "platform/PLT_CommonControls.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// Upper bound of Tab steps before falling back to the first tab stop, so that a component
// whose NextTabStop leads back to an earlier one cannot hang the tick.
constexpr int kMaxTabSteps = 4096;

// The widest tooltip in pixels before its text wraps.
constexpr LPARAM kTooltipMaxWidth = 1024;

// The first window from `window` up that is not a child window; it decides which dialogs
// share a tooltip context.
HWND TopWindowOf(HWND window) {
  HWND w = window;
  while (w && (DWORD(GetWindowLongPtr(w, GWL_STYLE)) & WS_CHILD)) {
    HWND parent = GetParent(w);
    if (!parent) break;
    w = parent;
  }
  return w;
}

// The target of a Tab move without a focused component: the first component of style
// 0x40 that can take the focus, else the first that can.
// Whether a component and every component it lies in are shown (a page behind another
// tab keeps its children's own shown state).
bool ShownWithAncestors(const GOW_Component* c) {
  for (const GOW_Core* p = c; p && p->myKind >= GOW_KIND_APPLICATION; p = p->myParent) {
    if (!static_cast<const GOW_Component*>(p)->myVisible) return false;
  }
  return true;
}

GOW_Component* FirstTabTarget(GOW_Dialog* dialog) {
  GOW_ComponentArray all;
  if (!dialog->CollectChildren(all, GOW_COLLECT_RECURSIVE | GOW_COLLECT_HIDDEN | GOW_COLLECT_DISABLED)) return nullptr;
  for (GOW_Component* c : all) {
    // A hidden or disabled component never takes the focus, whatever its style says.
    if ((c->myStyle & GOW_STYLE_FOCUS_ON_SHOW) && c->CanTakeFocus() && ShownWithAncestors(c)) return c;
  }
  for (GOW_Component* c : all) {
    if (c->CanTakeFocus() && ShownWithAncestors(c)) return c;
  }
  return nullptr;
}

// The next tab stop among `children` after `after` (from the start when `after` is not
// one of them, which is how a container asked with itself descends into its children).
GOW_Component* NextVisibleChildStop(const GOW_ComponentArray& children, GOW_Component* after) {
  int32_t start = after ? children.IndexOf(after) + 1 : 0;
  for (int32_t i = start; i < children.Count(); ++i) {
    if (children[i]->myVisible) return children[i]->NextTabStop(nullptr);
  }
  return nullptr;
}

}  // namespace

// ---- Shared child handling ----------------------------------------------------------------

bool GOW_AppendChild(GOW_ComponentArray& children, GOW_Component* child) {
  return children.Append(child);  // Append reported the missing memory
}

void GOW_RemoveChildFrom(GOW_ComponentArray& children, GOW_Component* child) {
  int32_t index = children.IndexOf(child);
  if (index < 0) return;
  // The last child takes the place: [a, b, c] less a gives [c, b].
  int32_t last = children.Count() - 1;
  children[index] = children[last];
  children.RemoveAt(last);
}

bool GOW_CollectChildrenOf(const GOW_ComponentArray& children, GOW_ComponentArray& out, uint32_t flags) {
  for (GOW_Component* child : children) {
    if (!child->myVisible && !(flags & GOW_COLLECT_HIDDEN)) continue;
    if (!child->myEnabled && !(flags & GOW_COLLECT_DISABLED)) continue;
    if (!out.Append(child)) return false;
    if ((flags & GOW_COLLECT_RECURSIVE) && !child->CollectChildren(out, flags)) return false;
  }
  return true;
}

void GOW_DeleteChildren(GOW_ComponentArray& children) {
  while (children.Count() > 0) {
    int32_t count = children.Count();
    GOW_Component* child = children[count - 1];
    delete child;  // the child leaves the array itself
    if (children.Count() == count) children.RemoveAt(count - 1);
  }
  children.Clear();
}

// ---- Freezes --------------------------------------------------------------------------------

GOW_RedrawFreeze::GOW_RedrawFreeze(GOW_Dialog* dialog, HWND window) : myDialog(dialog), myWindow(window) {
  if (!myDialog) return;
  myPrevious = myDialog->myFreeze;
  myDialog->myFreeze = this;
  if (!myPrevious && myWindow) SendMessage(myWindow, WM_SETREDRAW, FALSE, 0);
}

GOW_RedrawFreeze::~GOW_RedrawFreeze() {
  if (!myDialog) return;
  myDialog->myFreeze = myPrevious;
  if (myPrevious || !myWindow) return;
  SendMessage(myWindow, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(myWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- Dialog ---------------------------------------------------------------------------------

GOW_Dialog::GOW_Dialog() : GOW_Core(GOW_KIND_DIALOG) {}

GOW_Dialog::~GOW_Dialog() {
  if (gGuiSystem) {
    GOW_System::SetKeyboardCues(false);
    if (gGuiSystem->myActiveDialog == this) {
      SetFocus(myParentWindow);
      GOW_System::HideTooltip();
      GOW_System::SetActiveDialog(nullptr);
    }
  }
  myFocusedComponent = nullptr;
  DeleteChildren();
  myMenus.DeleteAll();
  if (gGuiSystem) GOW_System::RemoveDialog(this);
  GOW_CloseThemes(&myThemes);
  if (myTooltipWindow) DestroyWindow(myTooltipWindow);
  myTooltipWindow = nullptr;
  if (myWindow) {
    SetWindowLongPtr(myWindow, GWLP_USERDATA, 0);
    DestroyWindow(myWindow);
    myWindow = nullptr;
  }
}

void GOW_Dialog::DeleteChildren() { GOW_DeleteChildren(myChildren); }

bool GOW_Dialog::AddChild(GOW_Component* child) { return GOW_AppendChild(myChildren, child); }

void GOW_Dialog::RemoveChild(GOW_Component* child) { GOW_RemoveChildFrom(myChildren, child); }

bool GOW_Dialog::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  return GOW_CollectChildrenOf(myChildren, out, flags);
}

GOW_Component* GOW_Dialog::NextTabStop(GOW_Component* after) { return NextVisibleChildStop(myChildren, after); }

bool GOW_Dialog::LookupTooltipText(uint32_t id, GOW_Component*, char16_t* text) {
  // Tooltip ids are numbers whose decimal form is a key of the language tables.
  DYX_StaticAsciiString<16> key;
  key.Format("%u", unsigned(id));
  const char16_t* found = DYX_GetText(key.myText);
  if (!found || !found[0]) return false;
  DYX_WCopy(text, 1024, found);
  return true;
}

bool GOW_Dialog::InitWindow(HWND parent) {
  RECT client;
  if (!parent || !gGuiSystem || !GetClientRect(parent, &client)) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  myWidth = client.right - client.left;
  myHeight = client.bottom - client.top;
  myParentWindow = parent;
  myTopWindow = TopWindowOf(parent);
  DWORD exStyle = gGuiSystem->myXpComposited ? WS_EX_COMPOSITED : 0;
  myWindow = CreateWindowEx(exStyle, gGuiSystem->myClassNames[GOW_CLASS_DIALOG].myText, u"",
                            WS_CHILD | WS_CLIPSIBLINGS, 0, 0, myWidth, myHeight, parent, nullptr,
                            GOW_System::ourInstance, nullptr);
  if (!myWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  SetWindowLongPtr(myWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (!GOW_System::AddDialog(this)) return false;
  // Setting the window theme sends the theme change that opens the handles (LoadThemes).
  if (GOW_IsThemeLoaded() && !GOW_SetWindowTheme(myWindow, true)) return false;
  myTooltipWindow = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   0, 0, 0, 0, myWindow, nullptr, GOW_System::ourInstance, nullptr);
  if (!myTooltipWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  TOOLINFO tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = myWindow;
  tool.uId = 0;
  tool.lpszText = LPSTR_TEXTCALLBACK;
  SendMessage(myTooltipWindow, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessage(myTooltipWindow, TTM_SETMAXTIPWIDTH, 0, kTooltipMaxWidth);
  return true;
}

void GOW_Dialog::Show() {
  if (myShown) return;
  if (gGuiSystem) GOW_System::SetKeyboardCues(false);
  myShown = 1;
  Relayout();
  ShowWindow(myWindow, SW_SHOW);
  if (!myFocusedComponent) FocusNext(nullptr, this);
}

void GOW_Dialog::FitToParent(GOW_Dialog* dialog) {
  if (!dialog) {
    if (!gGuiSystem) return;
    for (int32_t i = 0; i < gGuiSystem->myDialogs.Count(); ++i) FitToParent(gGuiSystem->myDialogs[i]);
    return;
  }
  HWND parent = dialog->myWindow ? GetParent(dialog->myWindow) : nullptr;
  RECT client;
  if (!parent || !GetClientRect(parent, &client) || IsIconic(parent)) return;
  dialog->myWidth = client.right - client.left;
  dialog->myHeight = client.bottom - client.top;
  GOW_RedrawFreeze freeze(dialog, dialog->myWindow);
  SetWindowPos(dialog->myWindow, nullptr, 0, 0, dialog->myWidth, dialog->myHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  dialog->Relayout();
}

void GOW_Dialog::Relayout() {
  GOW_RedrawFreeze freeze(this, myWindow);
  for (int32_t i = 0; i < myChildren.Count(); ++i) myChildren[i]->UpdatePosition();
}

void GOW_Dialog::RestoreFocus() {
  if (gGuiSystem && gGuiSystem->myActiveDialog == this) {
    SetFocus(myWindow);
    return;
  }
  myFocusedComponent = nullptr;
}

bool GOW_Dialog::FocusNext(GOW_Component* focused, GOW_Dialog* dialog, bool wrap) {
  if (!dialog) return false;
  if (focused && focused->myParent) {
    GOW_Component* c = focused;
    for (int step = 0; step < kMaxTabSteps; ++step) {
      c = c->NextTabStop(c);
      if (!c) break;
      if (c->CanTakeFocus()) {
        c->TakeFocus();
        return true;
      }
    }
  }
  if (!wrap) return false;
  GOW_Component* target = FirstTabTarget(dialog);
  if (!target) return false;
  GOW_Component* stop = target->NextTabStop(nullptr);
  if (stop) stop->TakeFocus();
  return false;
}

bool GOW_Dialog::PressKeyButton(const GOW_KeyEvent& event) {
  uint32_t style = 0;
  if (event.myVk == VK_RETURN) style = GOW_BUTTON_DEFAULT;
  if (event.myVk == VK_ESCAPE) style = GOW_BUTTON_CANCEL;
  if (!style || (event.myModifiers & (GOW_MODIFIER_CONTROL | GOW_MODIFIER_SHIFT))) return false;
  // Enter in a text field is the field's own: it commits and moves on to the next field.
  const GOW_Component* from = event.myComponent;
  if (style == GOW_BUTTON_DEFAULT && from && (from->myKind == GOW_KIND_EDIT || from->myKind == GOW_KIND_PATH_EDIT)) {
    return false;
  }
  // Only what is shown and enabled: hidden and disabled containers keep their buttons.
  GOW_ComponentArray children;
  if (!CollectChildren(children, GOW_COLLECT_RECURSIVE)) return false;
  for (GOW_Component* child : children) {
    if (child->myKind != GOW_KIND_BUTTON || !(child->myStyle & style) || !child->CanTakeFocus()) continue;
    if (event.myDown) static_cast<GOW_Button*>(child)->Press();
    return true;
  }
  return false;
}

void GOW_Dialog::ShowHelp() {
  if (myHelpFile.IsEmpty()) return;
  if (myHelpId) {
    HtmlHelp(myWindow, myHelpFile.Str(), HH_HELP_CONTEXT, myHelpId);
    return;
  }
  HtmlHelp(myWindow, myHelpFile.Str(), HH_DISPLAY_TOPIC, 0);
}

bool GOW_Dialog::SetHelp(const char16_t* file, uint32_t id) {
  myHelpId = id;
  if (!file || !file[0]) {
    myHelpFile.Clear();
    return true;
  }
  return myHelpFile.Assign(file);
}

// ---- Container --------------------------------------------------------------------------------

GOW_Container::GOW_Container() : GOW_Component(GOW_KIND_CONTAINER) {}

GOW_Container::~GOW_Container() { GOW_DeleteChildren(myChildren); }

GOW_Container* GOW_Container::Create(GOW_Core* parent, int y, int width, int height, uint32_t style) {
  auto* container = new (std::nothrow) GOW_Container();
  if (!container) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!container->InitWindow(parent, 0, y, width, height, style)) {
    delete container;
    return nullptr;
  }
  return container;
}

bool GOW_Container::InitWindow(GOW_Core* parent, int x, int y, int width, int height, uint32_t style) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  DWORD exStyle = (style & GOW_STYLE_CLIENT_EDGE) ? WS_EX_CLIENTEDGE : 0;
  myWindow = CreateWindowEx(exStyle, gGuiSystem->myClassNames[GOW_CLASS_COMPONENT].myText, nullptr,
                            WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height, parent->myWindow, nullptr,
                            GOW_System::ourInstance, nullptr);
  if (!myWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  if (!Attach(parent, x, y, width, height, style, nullptr)) return false;
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

bool GOW_Container::AddChild(GOW_Component* child) { return GOW_AppendChild(myChildren, child); }

void GOW_Container::RemoveChild(GOW_Component* child) { GOW_RemoveChildFrom(myChildren, child); }

bool GOW_Container::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  return GOW_CollectChildrenOf(myChildren, out, flags);
}

GOW_Component* GOW_Container::NextTabStop(GOW_Component* after) {
  if (!after) return this;
  if (GOW_Component* next = NextVisibleChildStop(myChildren, after)) return next;
  // Past the last child the walk goes on after this container in its parent.
  return myParent ? myParent->NextTabStop(this) : nullptr;
}

void GOW_Container::Tick() {
  for (int32_t i = 0; i < myChildren.Count(); ++i) myChildren[i]->Tick();
}

void GOW_Container::Enable(bool enabled) {
  for (int32_t i = 0; i < myChildren.Count(); ++i) {
    if (!myChildren[i]->myAlwaysEnabled) myChildren[i]->Enable(enabled);
  }
}

void GOW_Container::UpdatePosition() {
  GOW_RedrawFreeze freeze(myDialog, myWindow);
  GOW_Component::UpdatePosition();
  for (int32_t i = 0; i < myChildren.Count(); ++i) myChildren[i]->UpdatePosition();
}
