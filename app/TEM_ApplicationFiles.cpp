// TEM_Application's file commands: New, Open (also of a dropped or recent file), Save and
// Save As with their dialogs, the recent files and the main window's title, and the
// unsaved-changes question box.
//
// Recent files are compared exactly: two files on Linux may differ only in case
// ("/p/Net.kvt" and "/p/net.kvt"), so a name that differs from a listed one in case is
// another file and gets its own entry.
#include "app/TEM_Application.h"

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/TEM_ApplicationSettings.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"

namespace {

constexpr int32_t kFileNameCapacity = 512;
constexpr const char16_t* kProjectExtension = u"kvt";
// The filter text separates description and patterns with '|' ("Projects (*.kvt)|*.kvt|");
// the dialog takes them separated by zeros and ended by an empty text.
constexpr char16_t kFilterSeparator = u'|';
constexpr int32_t kFilterCapacity = 512;

void DialogFilter(char16_t* filter, int32_t size) {
  const char16_t* text = DYX_GetText("RIV_LOC_FILEEXTENSIONS");
  int32_t out = 0;
  for (const char16_t* p = text; *p && out < size - 2; ++p) filter[out++] = *p == kFilterSeparator ? u'\0' : *p;
  // Two zeros end the list whether or not the text ended with a separator.
  filter[out] = 0;
  filter[out + 1] = 0;
}

// The folder of the most recent file when it still exists, else the program's folder under
// the user's documents.
void InitialFolder(const TEM_ApplicationSettings* shell, char16_t* folder) {
  folder[0] = 0;
  if (shell->myRecentFiles.Count() > 0) {
    const char16_t* recentFolder = DYX_DirectoryPartW(shell->myRecentFiles[0].myText);
    DYX_QuietScope quiet;  // a folder that went away is no failure
    if (recentFolder && recentFolder[0] && DYX_DirectoryExists(recentFolder)) {
      DYX_WCopy(folder, kFileNameCapacity, recentFolder);
      return;
    }
  }
  const char16_t* documents = DYX_SpecialFolderFilePathW(DYX_FOLDER_DOCUMENTS, DYX_ProductFolder, nullptr);
  if (documents) DYX_WCopy(folder, kFileNameCapacity, documents);
}

}  // namespace

bool TEM_Application::AskFileName(char16_t* buffer, bool open) {
  buffer[0] = 0;
  char16_t filter[kFilterCapacity];
  DialogFilter(filter, kFilterCapacity);
  char16_t folder[kFileNameCapacity];
  InitialFolder(ShellSettings(), folder);

  OPENFILENAME ofn;
  ofn.hwndOwner = myMainWindow;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = kFileNameCapacity;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.lpstrDefExt = kProjectExtension;
  ofn.Flags = open ? OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST
                   : OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT;
  if (open ? GetOpenFileName(&ofn) : GetSaveFileName(&ofn)) return true;
  buffer[0] = 0;
  if (CommDlgExtendedError() == 0) {
    DYX_SetLastError(RIV_LOC_ERR_USER_ABORT);  // a cancel, not a failure: no log line
    return false;
  }
  DYX_ReportError(open ? RIV_LOC_ERR_FAILED_TO_OPEN_FILE : RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
  return false;
}

bool TEM_Application::NewProject() {
  if (!ResetConfig()) return false;
  UpdateTitle(u"");
  if (!UpdateCommandStates()) return false;
  RunChangePath(true);
  return true;
}

bool TEM_Application::OpenProject(const char16_t* fileName) {
  // The name may be a recent file, which the list below moves.
  char16_t name[kFileNameCapacity];
  DYX_WCopy(name, kFileNameCapacity, fileName);
  if (!ReadProjectFile(name)) {
    // A new untitled project replaces whatever the failed read left; the read's failure
    // stays the last error for the caller to show.
    DYX_QuietScope quiet;
    NewProject();
    return false;
  }
  UpdateTitle(name);
  AddRecentFile(name);
  UpdateCommandStates();
  RunChangePath(true);
  return true;
}

bool TEM_Application::SaveProject(const char16_t* fileName) {
  char16_t name[kFileNameCapacity];
  DYX_WCopy(name, kFileNameCapacity, fileName);
  // The file is complete on disk (or the previous one untouched) before the title and the
  // recent files name it.
  if (!WriteProjectFile(name)) return false;
  AddRecentFile(name);
  UpdateTitle(name);
  return UpdateCommandStates();
}

bool TEM_Application::OpenDroppedFile(const char16_t* fileName) {
  myDroppedFileName = fileName;
  bool ok = ExecuteCommand(ShellCommandOpenDropped);
  myDroppedFileName = nullptr;
  if (ok) return true;
  ShowError(0, nullptr, nullptr, 0);
  return false;
}

void TEM_Application::AddRecentFile(const char16_t* fileName) {
  TEM_ApplicationSettings* settings = ShellSettings();
  const char16_t* absolute = DYX_AbsolutePathW(fileName);
  DYX_StaticString<kFileNameCapacity> name;
  name.Assign(absolute ? absolute : fileName);  // cut to 511 characters
  DYX_GrowingArray<DYX_StaticString<kFileNameCapacity>, 4>& recent = settings->myRecentFiles;

  int32_t found = -1;
  for (int32_t i = 0; i < recent.Count() && found < 0; ++i)
    if (recent[i] == name.myText) found = i;
  if (found == 0) return;
  int32_t last;  // the slot that the entries before it move down into
  if (found > 0) {
    last = found;
  } else if (recent.Count() >= TEM_MaxRecentFiles) {
    last = TEM_MaxRecentFiles - 1;  // the oldest drops out
  } else {
    if (!recent.Append(name)) return;
    last = recent.Count() - 1;
  }
  for (int32_t i = last; i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = name;
}

void TEM_Application::UpdateTitle(const char16_t* fileName) {
  if (fileName && fileName != myCurrentFileName) DYX_WCopy(myCurrentFileName, kFileNameCapacity, fileName);
  if (!myMainWindow) return;
  const char16_t* shown = myCurrentFileName[0] ? DYX_FileNamePart(myCurrentFileName) : DYX_GetText("RIV_LOC_UNTITLED");
  DYX_StaticString<2 * kFileNameCapacity> title;
  title.Format(u"%ls - %ls", shown, TEM_ProductTitle);
  SetWindowText(myMainWindow, title.myText);
}

int32_t TEM_Application::ShowQuestion(const char16_t* caption, const char16_t* text) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = myMainWindow;
  int answer = MessageBox(owner, text, caption,
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND);
  if (answer == IDYES || answer == IDOK) return QuestionYes;
  if (answer == IDNO) return QuestionNo;
  return QuestionCancel;
}
