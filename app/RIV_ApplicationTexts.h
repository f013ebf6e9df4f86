// RIV_ApplicationTexts: what an application keeps for the texts it shows: the language
// listeners and the help file name that follow a language change, and the error tables and
// the plug-in's error strings that turn an error code into the text the user sees.
// The application data manager derives from it and supplies the operations marked below,
// which reach its views, its own error table and its message box.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

class RIV_View;
struct RIV_ErrorTableEntry;

// Called after every language change with the LCID asked for.
using RIV_LanguageCallback = void (*)(uint32_t lcid, void* userData);
// A plug-in's text for an error code, or null when it has none.
using RIV_ConnectionErrorStringFn = const char16_t* (*)(uint32_t code);

// Units of the buffer of an error text with its detail, terminator included.
inline constexpr int32_t RIV_ErrorTextCapacity = 512;

class RIV_ApplicationTexts {
 public:
  RIV_ApplicationTexts() = default;
  virtual ~RIV_ApplicationTexts() = default;
  RIV_ApplicationTexts(const RIV_ApplicationTexts&) = delete;
  RIV_ApplicationTexts& operator=(const RIV_ApplicationTexts&) = delete;

  // Shows the text of the code (0: the last error with its detail) in the message box. An
  // empty text shows nothing, and neither does a user abort: a cancel is no failure.
  virtual void ShowError(uint32_t code, const char16_t* detail, RIV_View* owner, int32_t spare);
  // Loads the language of the LCID, else of its primary language, else the default; then
  // calls the language listeners in registration order, tells every view, and builds the
  // help file name again.
  virtual void SetLanguage(uint32_t lcid);

  // Supplied by the application.
  // The message box of an error text over the owner view (the main window when null).
  virtual void ShowMessageBox(const char16_t* text, RIV_View* owner, int32_t spare) = 0;
  // The application's own error table, searched before the framework's.
  virtual bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) = 0;
  // Calls OnLanguageChanged of every view, in view-list order.
  virtual void NotifyViewsOfLanguageChange() = 0;
  // Copies the help file name into the dialog of every view that has one.
  virtual void SetHelpFileOfViews(const char16_t* helpFileName) = 0;

  // Registers a listener; out of memory: RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool AddLanguageListener(RIV_LanguageCallback callback, void* userData);
  // The help file: the text of "HELPFILE" made one file name, in the folder of the first
  // language table found; empty when the key is missing or empty.
  bool LoadHelpFileName();
  // Takes the framework table, then the application's table, then builds the help file name.
  bool LoadErrorTables();
  // The text shown for a code, never null: the application table, the framework table, the
  // plug-in's text, else the text of "RIV_LOC_ERR_UNKNOWN". Code 0 stands for the last error
  // of the calling thread with its detail (none recorded: ""). A detail is added as
  // "text (detail)" in a buffer of the calling thread, valid until its next lookup.
  const char16_t* GetErrorText(uint32_t code, const char16_t* detail) const;
  // The plug-in's error strings, or null when it has none (set by the plug-in host).
  void SetConnectionErrorString(RIV_ConnectionErrorStringFn function) { myConnectionErrorString = function; }

  const char16_t* HelpFileName() const { return myHelpFileName.Str(); }

  struct LanguageListener {
    RIV_LanguageCallback myCallback;
    void* myUserData;
  };

  DYX_String myHelpFileName;                                    // empty when there is none
  DYX_GrowingArray<LanguageListener, 4> myLanguageListeners;    // in registration order
  const RIV_ErrorTableEntry* myApplicationErrorTable = nullptr;
  int32_t myApplicationErrorCount = 0;
  const RIV_ErrorTableEntry* myFrameworkErrorTable = nullptr;
  int32_t myFrameworkErrorCount = 0;
  // Read by online workers while the GUI thread loads another plug-in.
  std::atomic<RIV_ConnectionErrorStringFn> myConnectionErrorString{nullptr};
};
