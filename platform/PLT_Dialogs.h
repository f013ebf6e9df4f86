// PLT_Dialogs: message boxes and the open and save file dialogs, on Qt's dialogs, with
// test hooks that answer them from a script and record what was asked.
#pragma once

#include <string>
#include <vector>

#include "platform/PLT_Types.h"

// ---- Message boxes ----------------------------------------------------------------------
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message box and returns the button chosen (0 when it cannot be shown).
// Any thread: a worker's box is shown by the GUI thread while the worker waits.
int MessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT type);

// ---- File dialogs --------------------------------------------------------------------------
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_CREATEPROMPT = 0x2000;
constexpr DWORD OFN_EXPLORER = 0x80000;

// The buffer was too small for the names chosen (CommDlgExtendedError).
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = nullptr;
  // Pairs of description and patterns ("EDS files\0*.eds;*.dcf\0"), ended by an empty text.
  const char16_t* lpstrFilter = nullptr;
  DWORD nFilterIndex = 1;  // 1-based; set to the filter chosen
  // In: the initial name (may be empty); out: the full path, or with OFN_ALLOWMULTISELECT
  // and several files, the folder then each name, each terminated, and one more terminator.
  char16_t* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  const char16_t* lpstrInitialDir = nullptr;
  const char16_t* lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;  // out: where the (first) file name starts in lpstrFile
  const char16_t* lpstrDefExt = nullptr;  // appended (with a dot) to a name without extension
};

// True with a name chosen; false when cancelled (CommDlgExtendedError() 0) or on an error
// (CommDlgExtendedError() nonzero). Any thread, as MessageBox.
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
DWORD CommDlgExtendedError();

// ---- Help -----------------------------------------------------------------------------------
constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
// Opens the help file with the desktop's opener (the shell-open hook of the core records
// it in tests). The desktop's viewer cannot jump to a context id, so every command shows
// the file's default topic. Returns a non-null value when the opener was started.
HWND HtmlHelp(HWND caller, const char16_t* file, UINT command, uintptr_t data);

// ---- File names handed over by the desktop ----------------------------------------------
// Qt names a file whose name is no UTF-8 with U+FFFD in place of each such byte, which
// opens nothing; the system's bytes are kept instead (as the escapes of DYX_FromUtf8).
// The path of a local file URL in its encoded form ("file:///tmp/caf%E9.eds"), empty for
// any other URL.
std::u16string PLT_PathOfUrl(const char* encodedUrl);
// The path of a file as Qt names it: every component with U+FFFD is looked up among the
// folder's entries by the name Qt gives them; one that matches exactly one entry takes
// that entry's bytes. Any other path comes back as it is.
std::u16string PLT_PathOfQtName(const char16_t* name);

// ---- Test hooks -------------------------------------------------------------------------------
// While scripting is on, no dialog is shown: each box or file dialog takes the next
// scripted answer and is recorded; without an answer left, a box gives 0 and a file
// dialog counts as cancelled. Switching scripting off clears answers and records.
void PLT_SetDialogScripting(bool on);
void PLT_ScriptMessageBoxAnswer(int button);
// A file dialog answer: the chosen paths (empty: cancel) and the 1-based filter chosen.
void PLT_ScriptFileDialogAnswer(const std::vector<std::u16string>& paths, DWORD filterIndex = 1);

struct PLT_MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
  int answer = 0;
};

struct PLT_FileDialogRecord {
  bool save = false;
  HWND owner = nullptr;
  std::u16string title;
  std::u16string initialDir;
  std::u16string defaultExtension;
  std::vector<std::u16string> filters;  // description, patterns, description, ...
  DWORD flags = 0;
};

std::vector<PLT_MessageBoxRecord> PLT_TakeMessageBoxRecords();
std::vector<PLT_FileDialogRecord> PLT_TakeFileDialogRecords();
// The name filters the file dialog shows for a filter list (description and patterns
// alternating, each ended by a zero): "Projects (*.kvt)". A description that shows its
// patterns already keeps them once.
std::vector<std::u16string> PLT_FileDialogNameFilters(const char16_t* filter);
