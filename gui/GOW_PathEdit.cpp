// GOW_PathEdit: completion from the file system while typing, the extension rule and the
// folders made at commit.
#include "gui/GOW_PathEdit.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "gui/GOW_CompletionList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Window.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A name the listing offers for the typed part: it begins with it, without regard to
// case (the field keeps the case typed until an offer is taken). Hidden entries (a
// leading dot) only when the typed part asks for them.
bool Offers(const char16_t* name, const char16_t* prefix, int prefixLength) {
  if (name[0] == u'.' && (prefixLength == 0 || prefix[0] != u'.')) return false;
  for (int i = 0; i < prefixLength; ++i) {
    if (!name[i] || DYX_ToLowerAscii(name[i]) != DYX_ToLowerAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

GOW_PathEdit::GOW_PathEdit() : GOW_Edit(GOW_KIND_PATH_EDIT) {}

GOW_PathEdit::~GOW_PathEdit() {
  // The path's own validation (extension, folders) applies to a change pending now.
  CommitBeforeDestruction();
  CloseCompletionList();
  if (myWindow && myEditProc) SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(myEditProc));
}

GOW_PathEdit* GOW_PathEdit::Create(GOW_Core* parent, char16_t* buffer, const char16_t* extension) {
  auto* edit = new (std::nothrow) GOW_PathEdit();
  if (!edit) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  edit->myExtension.Assign(extension ? extension : u"");
  if (!edit->InitWindow(GOW_PATH_EDIT_STYLE, GOW_EDIT_TEXT, parent, 0, 0, 100, 0)) {
    delete edit;
    return nullptr;
  }
  edit->myEditProc = PLT_AsProc(SetWindowLongPtr(edit->myWindow, GWLP_WNDPROC, PLT_FromProc(WindowProc)));
  edit->myFilter = FilterKeystroke;
  edit->myValidator = ValidatePath;
  if (!edit->BindText(buffer)) {
    delete edit;
    return nullptr;
  }
  return edit;
}

bool GOW_PathEdit::BindText(char16_t* buffer) { return GOW_Edit::BindText(GOW_PATH_EDIT_BUFFER, buffer); }

// ---- The completion list ------------------------------------------------------------------------

void GOW_PathEdit::ShowCompletionList(bool show) {
  if (!show) {
    CloseCompletionList();
    return;
  }
  // The focus coming back from a click into the list keeps the list and its selection.
  if (myCompletionList) return;
  myCompletionList = GOW_CompletionList::Create(this);
  if (myCompletionList) myRefreshPending = 1;
}

void GOW_PathEdit::CloseCompletionList() {
  myRefreshPending = 0;
  GOW_CompletionList* list = myCompletionList;
  myCompletionList = nullptr;
  delete list;
}

int GOW_PathEdit::NamePartStart(const char16_t* text, int caret) {
  for (int i = caret; i > 0; --i) {
    if (IsSeparator(text[i - 1])) return i;
  }
  return 0;
}

void GOW_PathEdit::FillCompletions() {
  myRefreshPending = 0;
  if (!myCompletionList) return;
  myCompletionList->ClearRows();
  const char16_t* text = myText.Str();
  int length = myText.Length();
  int nameStart = myNameStart > length ? length : myNameStart;
  int prefixEnd = myPrefixEnd > length ? length : myPrefixEnd;
  if (prefixEnd < nameStart) prefixEnd = nameStart;
  if (nameStart == 0) {
    // Nothing names a folder yet: the one root of the file system.
    myCompletionList->AddName(u"/", false);
  } else {
    DYX_String folder;
    if (folder.Assign(text, nameStart)) ListFolder(folder.Str(), text + nameStart, prefixEnd - nameStart);
  }
  PlaceCompletionList();
}

bool GOW_PathEdit::ListFolder(const char16_t* folder, const char16_t* prefix, int prefixLength) {
  // A folder that does not exist (yet) offers nothing; that is no error worth a log line.
  DYX_QuietScope quiet;
  const char16_t* absolute = DYX_AbsolutePathW(folder);
  if (!absolute) return false;
  DYX_String pattern;
  if (!pattern.Format(u"%ls*", absolute)) return false;
  DYX_DirectoryListingW listing;
  if (!DYX_ListDirectoryW(&listing, pattern.Str())) return false;
  for (int pass = 0; pass < 2; ++pass) {
    bool folders = pass == 0;
    if (!folders && myExtension.IsEmpty()) break;
    for (int i = 0; i < listing.Count(); ++i) {
      const DYX_DirectoryEntryW* entry = listing[i];
      if ((entry->myIsDirectory != 0) != folders) continue;
      const char16_t* name = entry->myName.Str();
      if (!Offers(name, prefix, prefixLength)) continue;
      if (!folders && !DYX_HasExtension(name, myExtension.Text())) continue;
      if (!myCompletionList->AddName(name, folders)) return false;
    }
  }
  return true;
}

void GOW_PathEdit::PlaceCompletionList() {
  GOW_CompletionList* list = myCompletionList;
  if (!list || !myDialog) return;
  if (list->GetRowCount() == 0) {
    list->Show(false);
    return;
  }
  RECT edit;
  GetWindowRect(myWindow, &edit);
  POINT topLeft{edit.left, edit.top};
  POINT bottomRight{edit.right, edit.bottom};
  ScreenToClient(myDialog->myWindow, &topLeft);
  ScreenToClient(myDialog->myWindow, &bottomRight);
  const int dialogHeight = myDialog->myHeight;
  const int pitch = list->myRowHeight + list->myRowSpacing;
  const int border = list->myBorderY;
  const int spacing = list->myRowSpacing;
  const int needed = list->GetRowCount() * pitch + spacing;
  int top = bottomRight.y;
  int inner = needed;
  if (bottomRight.y + needed + border > dialogHeight) {
    bool above = bottomRight.y > dialogHeight / 2;
    int space = above ? topLeft.y : dialogHeight - bottomRight.y;
    int rows = (space - border - spacing) / pitch;
    if (rows < 1) rows = 1;
    inner = rows * pitch + spacing;
    if (above) top = topLeft.y - inner - border;
  }
  list->myLeft = topLeft.x;
  list->myTop = top;
  list->myRight = bottomRight.x;
  list->myBottom = top + inner + border;
  list->UpdatePosition();
  list->Show(true);
  SetWindowPos(list->myWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void GOW_PathEdit::AcceptCompletion(bool folderSlash) {
  GOW_CompletionList* list = myCompletionList;
  if (!list || list->GetRowCount() == 0) return;
  int row = list->mySelectedRow >= 0 ? list->mySelectedRow : 0;
  const char16_t* name = list->CellText(row, 0);
  bool slash = folderSlash && list->IsFolderRow(row);
  char16_t text[1024];
  DYX_WCopy(text, 1024, myText.Str());
  int start = myNameStart < int(DYX_WLen(text)) ? myNameStart : int(DYX_WLen(text));
  DYX_WCopy(text + start, size_t(1024 - start), name);
  if (slash) {
    size_t length = DYX_WLen(text);
    if (length + 1 < 1024) {
      text[length] = u'/';
      text[length + 1] = 0;
    }
  }
  SetText(text, false);
}

// ---- Ticks, keys and showing ----------------------------------------------------------------------

void GOW_PathEdit::Tick() {
  int nameStart = NamePartStart(myText.Str(), CaretPosition());
  if (nameStart != myNameStart) {
    // The caret went to another segment of the path.
    myNameStart = nameStart;
    myPrefixEnd = nameStart;
    myRefreshPending = 1;
  }
  if (myRefreshPending) FillCompletions();
  if (GOW_CompletionList* list = myCompletionList) {
    list->TickFromOwner();
    if (myCompletionList && list->myTicksSinceSelection <= 1 && list->mySelectedRow >= 0 && list->mySelectionChanged) {
      AcceptCompletion(list->mySelectedByKey == 0);
    }
  }
  GOW_Edit::Tick();
}

bool GOW_PathEdit::OnKey(const GOW_KeyEvent& event) {
  const bool offering = myCompletionList && myCompletionList->GetRowCount() > 0;
  if (event.myVk == VK_TAB && offering) {
    if (event.myDown) AcceptCompletion(true);
    return true;
  }
  // Escape on the open list only closes it: the text typed stays, and the dialog stays.
  if (event.myVk == VK_ESCAPE && offering) {
    if (event.myDown) CloseCompletionList();
    return true;
  }
  return GOW_Edit::OnKey(event);
}

void GOW_PathEdit::Show(bool visible) {
  GOW_Edit::Show(visible);
  if (!visible) CloseCompletionList();
}

void GOW_PathEdit::Enable(bool enabled) {
  GOW_Edit::Enable(enabled);
  if (!enabled) CloseCompletionList();
}

void GOW_PathEdit::UpdatePosition() {
  GOW_Edit::UpdatePosition();
  PlaceCompletionList();
}

// ---- Window procedure, filter and validator -------------------------------------------------------

LRESULT GOW_PathEdit::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* edit = reinterpret_cast<GOW_PathEdit*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  WNDPROC next = edit && edit->myEditProc ? edit->myEditProc : GOW_Edit::WindowProc;
  if (!edit) return CallWindowProc(next, hwnd, message, wParam, lParam);
  if (GOW_System::HandleTypedAhead(hwnd, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_SETFOCUS:
      // The end, unless a click places the caret (a kept path after a refusal is selected).
      if (edit->myCaretPosition != GOW_EDIT_CARET_KEEP_SELECTION) edit->myCaretPosition = 0;
      edit->ShowCompletionList(true);
      break;
    case WM_KILLFOCUS: {
      GOW_CompletionList* list = edit->myCompletionList;
      // A click into the list: the focus comes straight back, nothing is committed.
      if (list && reinterpret_cast<HWND>(wParam) == list->myWindow) return 0;
      edit->CloseCompletionList();
      break;
    }
    case WM_MOUSEACTIVATE:
      edit->myCaretPosition = GOW_EDIT_CARET_KEEP_SELECTION;
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if ((wParam == VK_UP || wParam == VK_DOWN) && edit->myCompletionList &&
          edit->myCompletionList->GetRowCount() > 0) {
        // Sent, not posted: the list queues the key before anything typed after it.
        SendMessage(edit->myCompletionList->myWindow, message, wParam, lParam);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProc(next, hwnd, message, wParam, lParam);
}

bool GOW_PathEdit::FilterKeystroke(char16_t* text, GOW_Edit* edit, void*) {
  auto* path = static_cast<GOW_PathEdit*>(edit);
  for (char16_t* p = text; *p; ++p) {
    if (*p == u'\\') *p = u'/';
  }
  int caret = path->CaretPosition();
  if (caret != 0) {
    path->myPrefixEnd = caret;
    path->myNameStart = NamePartStart(text, caret);
  } else {
    path->myPrefixEnd = path->myNameStart;
  }
  path->myRefreshPending = 1;
  return true;
}

bool GOW_PathEdit::ValidatePath(GOW_Edit* edit, void*) {
  auto* path = static_cast<GOW_PathEdit*>(edit);
  auto* buffer = static_cast<char16_t*>(path->myBinding);
  if (!buffer) return false;
  // Every refusal says why, with the path kept, as the edit's own refusals do.
  const char16_t* kept = path->myCommittedText.Str();
  // Trailing separators go; the root itself stays.
  size_t length = DYX_WLen(buffer);
  while (length > 1 && IsSeparator(buffer[length - 1])) buffer[--length] = 0;
  if (length == 0) return path->RefusePath(DYX_TextLine("LOC_PATH_REFUSED_EMPTY", {kept}));
  bool file = !path->myExtension.IsEmpty();
  if (file) {
    const char16_t* extension = DYX_ExtensionPart(buffer);
    if (*extension) {
      if (!DYX_HasExtension(buffer, path->myExtension.Text()))
        return path->RefusePath(DYX_TextLine("LOC_PATH_REFUSED_EXTENSION", {buffer, path->myExtension.Text(), kept}));
    } else {
      bool folder;
      {
        DYX_QuietScope quiet;
        folder = DYX_DirectoryExists(buffer);
      }
      if (folder) return path->RefusePath(DYX_TextLine("LOC_PATH_REFUSED_FOLDER", {buffer, kept}));
      char16_t suffix[20];
      DYX_FormatWide(suffix, 20, u".%ls", path->myExtension.Text());
      size_t added = DYX_WLen(suffix);
      if (length + added > size_t(GOW_PATH_EDIT_BUFFER - 1))
        return path->RefusePath(DYX_TextLine("LOC_PATH_REFUSED_TOO_LONG", {buffer, kept}));
      DYX_WCopy(buffer + length, size_t(GOW_PATH_EDIT_BUFFER) - length, suffix);
    }
  }
  if (path->myStyle & GOW_PATH_EDIT_CREATE_FOLDERS) {
    const char16_t* absolute = DYX_AbsolutePathW(buffer);
    if (!absolute) return path->RefusePath(DYX_TextLine("LOC_PATH_REFUSED_TOO_LONG", {buffer, kept}));
    if (!DYX_CreateDirectories(nullptr, absolute, file)) {
      // The folder that could not be made (a file in its place, no right to write) and why.
      DYX_StaticString<256> folder = DYX_GetLastErrorText();
      char reason[128];
      std::u16string why = DYX_FromUtf8(DYX_SystemErrorText(DYX_GetLastSystemError(), reason, sizeof reason));
      return path->RefusePath(DYX_TextLine("LOC_PATH_REFUSED_FOLDER_NOT_MADE", {folder.Text(), why.c_str(), kept}));
    }
  }
  return true;
}

bool GOW_PathEdit::RefusePath(const std::u16string& why) {
  Refuse(why, GOW_EDIT_REFUSED_PATH);
  return false;
}
