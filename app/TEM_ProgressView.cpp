// TEM_ProgressView: the worker writes four fields under the view's lock; the GUI thread copies
// them once per tick and shows what changed.
#include "app/TEM_ProgressView.h"

#include "app/RIV_Dialog.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_ProgressBar.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Window.h"

namespace {

constexpr int kLabelX = 5;
constexpr int kLabelWidth = 300;
constexpr int kLabelHeight = 30;
constexpr int kLabelMarginX = 4;
constexpr int kLabelMarginY = 2;
constexpr int kRightMargin = 5;
constexpr int kPercentMax = 100;

}  // namespace

TEM_ProgressView::TEM_ProgressView(TEM_Application* application)
    : RIV_View("TEM_ProgressView", "RIV_LOC_VIEW_PROGRESS", "RIV_LOC_VIEW_PROGRESS", application, ViewTypeFramework, 0,
               -1) {
  // Creation can fail and leave this null: SetProgress then drops its reports, Update skips
  // ShowChanges, and CreateContents returns false.
  myLock = DYX_Lock::Create();
  myPreferredWidth = 380;
  myPreferredHeight = 115;
  myFlags = (myFlags & ~ViewFlagResizable) | ViewFlagModal;
  myButtonMask = ViewButtonClose | ViewButtonCancel;
}

TEM_ProgressView::~TEM_ProgressView() { DYX_Lock::Destroy(myLock); }

// Holds just the latest report, so several calls between two ticks collapse into the last one. The
// percent is stored unclamped unless done is set: a call with 40 and done true stores 100.
void TEM_ProgressView::SetProgress(const char16_t* text, TEM_ProgressView* view, int32_t percent, bool done) {
  if (!view || !view->myLock) return;
  DYX_LockScope lock(view->myLock);
  view->myPercent = done ? kPercentMax : percent;
  view->myText.Assign(text ? text : u"");
  view->myDone = done;
  view->myChanged = true;
}

bool TEM_ProgressView::CreateContents(GOW_Core* parent) {
  // -1 differs from the starting percent of 0, so the first tick sets the bar's position even
  // though nothing has advanced.
  myShownPercent = -1;
  myShownText.Assign(u"");
  myLabel = GOW_Label::Create(parent, u"", kLabelX, 0, kLabelWidth, kLabelHeight, GOW_STYLE_NO_AUTO_ANCHORS,
                              kLabelMarginX, kLabelMarginY);
  if (!myLabel) return false;
  myLabel->myRightAnchor = GOW_Anchor{&parent->myWidth, -kRightMargin};
  myLabel->myBottomAnchor = GOW_Anchor{&myLabel->myTop, kLabelHeight};
  myLabel->UpdatePosition();
  myProgressBar = GOW_ProgressBar::Create(parent);
  if (!myProgressBar) return false;
  SendMessage(myProgressBar->myWindow, PBM_SETRANGE32, 0, kPercentMax);
  myProgressBar->myMaximum = kPercentMax;
  if (GOW_Button* cancel = myStandardButtons[ViewButtonSlotCancel]) cancel->Enable(true);
  if (GOW_Button* close = myStandardButtons[ViewButtonSlotClose]) close->Enable(false);
  if (!myLock) return false;
  // Overwrites whatever was reported before this point, so reports count only once the contents
  // exist. Setting myRunning last, after the steps that can fail, means a failed creation has no
  // operation to cancel.
  DYX_LockScope lock(myLock);
  myPercent = 0;
  myRunning = true;
  myText.Assign(u"");
  myDone = false;
  myChanged = true;
  return true;
}

void TEM_ProgressView::DestroyContents() {
  CancelRunning();
  myShownPercent = -1;
  myShownText.Assign(u"");
  myLabel = nullptr;
  myProgressBar = nullptr;
}

void TEM_ProgressView::CancelRunning() {
  if (!myRunning) return;
  // Cleared before the call, so Update followed by DestroyContents cancels the operation once.
  myRunning = false;
  myApplication->CancelOperation(TEM_CancelFromProgressView);
}

void TEM_ProgressView::ShowChanges() {
  int32_t percent;
  DYX_String text;
  bool done;
  {
    DYX_LockScope lock(myLock);
    // After a cancel or a finished operation, late reports are ignored until CreateContents sets
    // myRunning again.
    if (!myChanged || !myRunning) return;
    myChanged = false;
    percent = myPercent;
    // A copy of its own, because the worker may reassign myText as soon as the lock is released.
    text.Assign(myText.Text());
    done = myDone;
  }
  // The widgets change outside the lock: the worker never waits for the toolkit.
  if (percent != myShownPercent && myProgressBar) {
    myShownPercent = percent;
    myProgressBar->myPosition = percent;
    SendMessage(myProgressBar->myWindow, PBM_SETPOS, WPARAM(percent), 0);
  }
  if (!myShownText.Equals(text.Text()) && myLabel) {
    myShownText.Assign(text.Text());
    myLabel->SetText(text.Text(), true);
  }
  if (!done) return;
  if (GOW_Button* cancel = myStandardButtons[ViewButtonSlotCancel]) cancel->Enable(false);
  if (GOW_Button* close = myStandardButtons[ViewButtonSlotClose]) close->Enable(true);
  // From here on, clicking Close or destroying the contents no longer cancels anything.
  myRunning = false;
}

void TEM_ProgressView::Update() {
  // Runs before the clicks are looked at: if the final report and a Cancel click fall in the same
  // tick, the operation counts as finished and is not cancelled.
  if (myLock) ShowChanges();
  GOW_Button* cancel = myStandardButtons[ViewButtonSlotCancel];
  GOW_Button* close = myStandardButtons[ViewButtonSlotClose];
  if (!(cancel && cancel->myClicked) && !(close && close->myClicked)) return;
  CancelRunning();
  myShownPercent = -1;
  myShownText.Assign(u"");
  // The standard close handling closes the view after this update.
}
