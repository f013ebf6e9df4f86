// RIV_View: the base of every view of the program (RIV_ViewBase <- TEM_View <- RIV_View):
// its kind, behaviour flags, standard and custom buttons, accelerators and saved placement.
// A view object lives for the whole run in its application's view list; its frame window,
// dialog and contents exist only while it is open (TEM_Application::OpenView, CloseView).
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "app/RIV_LocString.h"
#include "platform/PLT_Types.h"

class DYX_ReflectionClassType;
class GOW_Button;
class GOW_Core;
class RIV_Dialog;
class RIV_View;
class TEM_Application;
struct PrintDocument;

// What a view is. Types below 5 are unique per application.
enum ViewType : int32_t {
  ViewTypeMain = 0,
  ViewTypeOnlineTool = 6,
  ViewTypeTool = 7,
  ViewTypeFramework = 8,  // the standard views; never listed in the Tools menu
};

// Behaviour bits of a view.
enum ViewFlagType : int32_t {
  ViewFlagOnline = 0x1,       // usable online
  ViewFlagOffline = 0x2,      // usable offline
  ViewFlagAlwaysTick = 0x4,   // updated every tick even without a window
  ViewFlagModal = 0x10,
  ViewFlagResizable = 0x20,
  ViewFlagOwnClose = 0x40,    // the standard close, cancel and ok buttons do not close it
};

// The standard buttons; they line up from the right in the order help, close, apply,
// cancel, ok (the order of RIV_ViewBase::myStandardButtons).
enum ViewButtonType : int32_t {
  ViewButtonHelp = 1,
  ViewButtonClose = 2,
  ViewButtonApply = 4,
  ViewButtonCancel = 8,
  ViewButtonOk = 16,
};
inline constexpr int32_t RIV_StandardButtonCount = 5;
// Places of the standard buttons in RIV_ViewBase::myStandardButtons.
enum ViewButtonSlot : int32_t {
  ViewButtonSlotHelp = 0,
  ViewButtonSlotClose = 1,
  ViewButtonSlotApply = 2,
  ViewButtonSlotCancel = 3,
  ViewButtonSlotOk = 4,
};

// A position or size that is not set.
inline constexpr int32_t RIV_NotSet = 9999999;
inline constexpr bool RIV_IsSet(int32_t value) { return value != RIV_NotSet; }

// The work of an accelerator or a view's callback: a member of the view, reached through the
// view (a derived view casts it back).
using RIV_ViewCallback = void (*)(RIV_View* view);

// One keyboard accelerator of a view: the key with Control alone.
struct RIV_ViewAccelerator {
  int32_t myKey = 0;                    // virtual-key code
  int32_t myModifiers = 1;              // KeyModifierType bits: always Control alone
  RIV_ViewCallback myCallback = nullptr;
};

// One custom button: where its pointer goes and its text.
struct RIV_ViewCustomButton {
  explicit RIV_ViewCustomButton(GOW_Button** slot, const char* textKey) : mySlot(slot), myText(textKey) {}
  GOW_Button** mySlot;
  RIV_LocString myText;
};

class RIV_ViewBase {
 public:
  RIV_ViewBase() = default;
  virtual ~RIV_ViewBase();
  RIV_ViewBase(const RIV_ViewBase&) = delete;
  RIV_ViewBase& operator=(const RIV_ViewBase&) = delete;

  TEM_Application* myApplication = nullptr;        // the owner, for the whole run
  RIV_Dialog* myDialog = nullptr;                  // null while closed
  int32_t myId = 0;                                // unique per application, from 1
  DYX_ReflectionClassType* myReflectionType = nullptr;  // the placement record's type
  int32_t myHelpContext = 0;                       // help topic; 0 = the default topic
  int32_t myButtonAreaHeight = 0;                  // 31 with standard buttons, else 0
  DYX_GrowingArray<RIV_ViewAccelerator*, 4> myAccelerators;
  int32_t myPreferredWidth = RIV_NotSet;
  int32_t myPreferredHeight = RIV_NotSet;
  GOW_Button* myStandardButtons[RIV_StandardButtonCount] = {};  // help, close, apply, cancel, ok
  int32_t myButtonMask = 0;                        // ViewButtonType bits
  DYX_GrowingArray<RIV_ViewCustomButton*, 4> myCustomButtons;
  bool myCreatesDialog = true;                     // false: the window hosts foreign content
  RIV_View* myParentView = nullptr;                // the view that owns this one
  // Screen position and size of the frame window; saved in settings.dat.
  int32_t myViewX = RIV_NotSet;
  int32_t myViewY = RIV_NotSet;
  int32_t myViewWidth = RIV_NotSet;
  int32_t myViewHeight = RIV_NotSet;
  // 1: the frame window was maximised when it closed (the size above is its normal one), and
  // a resizable view opens maximised again; saved in settings.dat.
  int32_t myViewMaximized = 0;
  // The window opened smaller than its saved (or default) size, to fit the work area; not
  // saved (see TEM_Application::RecordPlacement).
  bool myOpenedFitted = false;
};

class TEM_View : public RIV_ViewBase {
 public:
  // Adds myViewX, myViewY, myViewWidth, myViewHeight and myViewMaximized (signed 32-bit,
  // every stream) to the view's placement type, then the view's own members
  // (RegisterSettingsFields). A file without myViewMaximized reads as not maximised.
  static bool RegisterPlacementFields(RIV_View* view);
};

class RIV_View : public TEM_View {
 public:
  // typeName names the view's placement record in settings.dat (its class name, "MainView").
  // Links the view into the application's view list before the first view of a greater
  // order. A second view of a type below 5 records RIV_LOC_ERR_INTERNAL and is added all the same.
  RIV_View(const char* typeName, const char* nameKey, const char* tooltipKey, TEM_Application* application,
           int32_t type, uint32_t order, int32_t bitmap);
  // Deletes the dialog, unlinks the view, frees the accelerators and custom buttons.
  ~RIV_View() override;

  // The application's ShowError with this view as owner.
  virtual void ShowError(uint32_t code, const char16_t* detail);
  virtual void OnLanguageChanged() {}
  // Adds the view's own saved members to myReflectionType.
  virtual bool RegisterSettingsFields() { return true; }
  // Builds the view's contents in parent (the dialog, or the main view's container).
  virtual bool CreateContents(GOW_Core* parent) = 0;
  // Forgets the component pointers (the dialog deletes the components); keeps layout values.
  virtual void DestroyContents() {}
  // The per-tick work while open (or always, with ViewFlagAlwaysTick).
  virtual void Update() = 0;
  // The view's part of the project summary; RIV_LOC_ERR_NOT_IMPLEMENTED here.
  virtual bool FillPrintDocument(PrintDocument* document);

  // A button of the custom row at the bottom left. Refused (RIV_LOC_ERR_INTERNAL) for a
  // text or slot used already, or a slot that is one of the standard buttons.
  static bool AddCustomButton(RIV_View* view, GOW_Button** slot, const char* textKey);
  // Control + key runs the callback while the view has the keyboard.
  static bool AddAccelerator(RIV_View* view, RIV_ViewCallback callback, int32_t key);
  // The standard buttons (from the right) and the custom buttons (from the left).
  static bool CreateButtons(RIV_View* view, GOW_Core* parent);
  // The dialog in the frame window, its buttons and contents; shown. False: nothing left.
  static bool CreateDialog(RIV_View* view, HWND frame);
  static void DestroyDialog(RIV_View* view);
  // Once the dialog is shown: a focus on a button of the bottom row (the first tab stop, as
  // the buttons are made first) goes to the first component of the contents that can take
  // it, if any.
  static void FocusFirstContent(RIV_View* view);
  // The main view's toolbar (filled by the shell) and the container below it that takes
  // the contents; *contentsParent becomes the container.
  static bool CreateMainViewBars(RIV_View* view, GOW_Core** contentsParent);
  // Runs the accelerators whose key came this tick and no component took.
  static void DispatchAccelerators(RIV_View* view);
  // The per-tick update: accelerators, Update, the close and help buttons.
  static void Tick(RIV_View* view);
  // The close, ok and cancel buttons close the view (unless it closes itself); the help
  // button shows its help.
  static void TickButtons(RIV_View* view);
  // The standard and custom buttons of an open view take the texts of the language now loaded.
  static void RefreshButtonTexts(RIV_View* view);
  // Copies the application's help file and the view's help context into an open dialog.
  static void SetDialogHelp(RIV_View* view);

  bool IsOpen() const { return myDialog != nullptr; }
  const char* TypeName() const { return myTypeName; }

  int32_t myFlags = 0;                 // ViewFlagType bits
  RIV_View* myNext = nullptr;          // the next view in the application's list
  int32_t myType = 0;                  // ViewType
  uint32_t myOrder = 0;                // sorts the view list, the Tools menu and the toolbar
  int32_t myBitmap = -1;               // toolbar and menu image resource; -1 none
  RIV_LocString myNameText;            // window title and menu text
  RIV_LocString myTooltipText;         // toolbar tooltip
  int32_t myDisabledCount = 0;         // the window is enabled exactly when 0

 private:
  const char* myTypeName = nullptr;    // a literal of the view's class
};
