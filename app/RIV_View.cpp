// RIV_View: construction into the application's view list, custom buttons and accelerators,
// the dialog's creation and destruction, and the per-tick update.
#include "app/RIV_View.h"

#include <cstring>
#include <new>

#include "core/DYX_Error.h"
#include "app/RIV_Dialog.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Window.h"

namespace {

// Views of these types are usable only online (1) or only offline (2); all others both.
int32_t DefaultFlagsOf(int32_t type) {
  if (type == 4 || type == ViewTypeOnlineTool) return ViewFlagOnline;
  if (type == 2 || type == 3 || type == 5) return ViewFlagOffline;
  return ViewFlagOnline | ViewFlagOffline;
}

// Types below this one may occur once per application.
constexpr int32_t kFirstSharedViewType = 5;

}  // namespace

RIV_ViewBase::~RIV_ViewBase() = default;

RIV_View::RIV_View(const char* typeName, const char* nameKey, const char* tooltipKey, TEM_Application* application,
                   int32_t type, uint32_t order, int32_t bitmap)
    : myNameText(nameKey), myTooltipText(tooltipKey), myTypeName(typeName) {
  myApplication = application;
  myType = type;
  myOrder = order;
  myBitmap = bitmap;
  myFlags = DefaultFlagsOf(type) | ViewFlagResizable;
  int32_t largest = 0;
  bool typeTaken = false;
  for (RIV_View* view = application->myFirstView; view; view = view->myNext) {
    if (view->myId > largest) largest = view->myId;
    if (type < kFirstSharedViewType && view->myType == type) typeTaken = true;
  }
  myId = largest + 1;
  if (typeTaken) DYX_ReportError(RIV_LOC_ERR_INTERNAL);  // added all the same
  application->LinkView(this);
}

RIV_View::~RIV_View() {
  // A view destroyed while open takes its window with it.
  DYX_GrowingArray<TEM_ViewWindow, 8>& windows = myApplication->myWindowList;
  for (int32_t i = 0; i < windows.Count(); ++i) {
    if (windows[i].myView != this) continue;
    HWND window = windows[i].myWindow;
    windows.RemoveAt(i);
    delete myDialog;
    myDialog = nullptr;
    DestroyWindow(window);
    break;
  }
  delete myDialog;
  myDialog = nullptr;
  if (myApplication->myMainView == this) {
    // The main window outlives its view at exit (the menu bar goes after it and resizes
    // the window): from now on its messages must not reach this view.
    if (myApplication->myMainWindow && GetWindowLongPtr(myApplication->myMainWindow, GWLP_USERDATA) ==
                                           reinterpret_cast<LONG_PTR>(this)) {
      SetWindowLongPtr(myApplication->myMainWindow, GWLP_USERDATA, 0);
    }
    myApplication->myMainView = nullptr;
  }
  myApplication->UnlinkView(this);
  myAccelerators.DeleteAll();
  myCustomButtons.DeleteAll();
}

void RIV_View::ShowError(uint32_t code, const char16_t* detail) { myApplication->ShowError(code, detail, this, 0); }

bool RIV_View::FillPrintDocument(PrintDocument*) {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

bool RIV_View::AddCustomButton(RIV_View* view, GOW_Button** slot, const char* textKey) {
  for (GOW_Button*& standard : view->myStandardButtons) {
    if (slot != &standard) continue;
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  for (const RIV_ViewCustomButton* button : view->myCustomButtons) {
    if (button->mySlot != slot && std::strcmp(button->myText.Key(), textKey) != 0) continue;
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  auto* button = new (std::nothrow) RIV_ViewCustomButton(slot, textKey);
  if (!button) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (view->myCustomButtons.Append(button)) return true;
  delete button;
  return false;
}

bool RIV_View::AddAccelerator(RIV_View* view, RIV_ViewCallback callback, int32_t key) {
  auto* accelerator = new (std::nothrow) RIV_ViewAccelerator();
  if (!accelerator) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  accelerator->myKey = key;
  accelerator->myModifiers = GOW_MODIFIER_CONTROL;
  accelerator->myCallback = callback;
  if (view->myAccelerators.Append(accelerator)) return true;
  delete accelerator;
  return false;
}

void RIV_View::FocusFirstContent(RIV_View* view) {
  // The buttons are made first, so the first tab stop is one of them; but a view opens with
  // the focus in its contents: on a button, Enter would press that button rather than the
  // default one (the options would open the help, OK and Cancel would cancel).
  auto isButtonOfTheRow = [view](const GOW_Component* c) {
    for (GOW_Button* button : view->myStandardButtons)
      if (button && c == button) return true;
    for (const RIV_ViewCustomButton* custom : view->myCustomButtons)
      if (*custom->mySlot && c == *custom->mySlot) return true;
    return false;
  };
  GOW_Component* focused = view->myDialog->myFocusedComponent;
  if (!focused || !isButtonOfTheRow(focused)) return;
  GOW_ComponentArray children;
  if (!view->myDialog->CollectChildren(children, GOW_COLLECT_RECURSIVE)) return;
  for (GOW_Component* child : children) {
    if (isButtonOfTheRow(child) || !child->CanTakeFocus()) continue;
    child->TakeFocus();
    return;
  }
}

bool RIV_View::CreateDialog(RIV_View* view, HWND frame) {
  if (!view->myCreatesDialog) return true;
  view->myDialog = RIV_Dialog::Create(view, frame);
  if (!view->myDialog) return false;
  GOW_Core* parent = view->myDialog;
  bool contentsMade = false;
  bool ok = view != view->myApplication->myMainView || CreateMainViewBars(view, &parent);
  ok = ok && CreateButtons(view, parent);
  if (ok) {
    SetDialogHelp(view);
    contentsMade = true;
    ok = view->CreateContents(parent);
  }
  if (ok) {
    view->myDialog->Show();
    FocusFirstContent(view);
    return true;
  }
  // Nothing of a half-made dialog stays, and the view keeps no pointer into it.
  if (contentsMade) view->DestroyContents();
  DestroyDialog(view);
  return false;
}

bool RIV_View::CreateMainViewBars(RIV_View* view, GOW_Core** contentsParent) {
  TEM_Application* application = view->myApplication;
  GOW_Dialog* dialog = view->myDialog;
  application->myToolbar = GOW_Toolbar::Create(dialog);
  if (!application->myToolbar || !application->BuildToolbar()) return false;
  // The contents go below the toolbar, and grow with the dialog.
  GOW_Toolbar* toolbar = application->myToolbar;
  GOW_Container* container =
      GOW_Container::Create(dialog, toolbar->myBottom, dialog->myWidth, dialog->myHeight - toolbar->myBottom,
                            GOW_STYLE_NO_AUTO_ANCHORS);
  if (!container) return false;
  container->myTopAnchor = GOW_Anchor{&toolbar->myBottom, 0};
  container->myRightAnchor = GOW_Anchor{&dialog->myWidth, 0};
  container->myBottomAnchor = GOW_Anchor{&dialog->myHeight, 0};
  container->UpdatePosition();
  *contentsParent = container;
  return true;
}

void RIV_View::DestroyDialog(RIV_View* view) {
  if (view == view->myApplication->myMainView) view->myApplication->myToolbar = nullptr;
  delete view->myDialog;
  view->myDialog = nullptr;
  for (GOW_Button*& button : view->myStandardButtons) button = nullptr;
  for (RIV_ViewCustomButton* button : view->myCustomButtons) *button->mySlot = nullptr;
}

void RIV_View::SetDialogHelp(RIV_View* view) {
  if (!view->myDialog) return;
  view->myDialog->SetHelp(view->myApplication->myHelpFileName.Text(), uint32_t(view->myHelpContext));
}

void RIV_View::DispatchAccelerators(RIV_View* view) {
  if (!gGuiSystem) return;
  for (int32_t a = 0; a < view->myAccelerators.Count(); ++a) {
    const RIV_ViewAccelerator accelerator = *view->myAccelerators[a];
    for (int32_t k = 0; k < gGuiSystem->myFrameKeys.Count(); ++k) {
      const GOW_KeyEvent& key = gGuiSystem->myFrameKeys[k];
      if (!key.myDown || key.myVk != accelerator.myKey || key.myModifiers != uint32_t(accelerator.myModifiers))
        continue;
      accelerator.myCallback(view);
      // A callback that closed the view took its accelerators with it.
      if (a >= view->myAccelerators.Count()) return;
    }
  }
}

void RIV_View::Tick(RIV_View* view) {
  DispatchAccelerators(view);
  view->Update();
  TickButtons(view);
}
