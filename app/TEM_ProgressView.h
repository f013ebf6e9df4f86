// TEM_ProgressView: the progress of an online operation: a text and a bar fed from the
// operation's worker thread, with Cancel while it runs and Close once it is done. Closing the
// window while the operation runs cancels it.
#pragma once

#include <cstdint>

#include "core/DYX_Lock.h"
#include "core/DYX_String.h"
#include "app/RIV_View.h"

class GOW_Label;
class GOW_ProgressBar;

// The reason CancelOperation receives from the progress view.
inline constexpr int32_t TEM_CancelFromProgressView = 3;

class TEM_ProgressView : public RIV_View {
 public:
  explicit TEM_ProgressView(TEM_Application* application);
  ~TEM_ProgressView() override;

  // Any thread: the text (copied; null keeps none), the percent (100 when done) and whether
  // the operation has ended. The next tick shows them.
  static void SetProgress(const char16_t* text, TEM_ProgressView* view, int32_t percent, bool done);

  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override;
  void Update() override;

  // ---- Shared with the worker thread, under myLock ----
  DYX_Lock* myLock = nullptr;   // made by the constructor; null only when out of memory
  int32_t myPercent = 0;
  DYX_String myText;
  bool myDone = false;
  bool myChanged = false;

  // ---- GUI thread ----
  bool myRunning = false;        // an operation may still be cancelled
  int32_t myShownPercent = -1;   // -1: nothing shown yet
  DYX_String myShownText;
  GOW_Label* myLabel = nullptr;
  GOW_ProgressBar* myProgressBar = nullptr;

 private:
  // Copies the shared fields into the label and the bar (under the lock).
  void ShowChanges();
  // Ends a running operation with reason 3.
  void CancelRunning();
};
