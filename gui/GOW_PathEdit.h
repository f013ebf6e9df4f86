// GOW_PathEdit: an edit field for a folder or file path that offers completions from the
// file system while the user types: the root, the matching folders and, with an extension
// filter, the matching files. Committing normalises the path, applies the extension and
// creates the missing folders. Names compare exactly, extensions without regard to case.
#pragma once

#include <cstdint>

#include "core/DYX_String.h"
#include "gui/GOW_Edit.h"

class GOW_CompletionList;

// Path edit bits of myStyle: the missing folders of the path are created on commit.
constexpr uint32_t GOW_PATH_EDIT_CREATE_FOLDERS = 0x20000000;
// The style every path edit has: the client edge and the folder creation.
constexpr uint32_t GOW_PATH_EDIT_STYLE = GOW_PATH_EDIT_CREATE_FOLDERS | GOW_STYLE_CLIENT_EDGE;
// Characters of a bound path buffer (511 characters and the terminator).
constexpr int GOW_PATH_EDIT_BUFFER = 512;

class GOW_PathEdit : public GOW_Edit {
 public:
  GOW_PathEdit();
  // Deletes the completion list first.
  ~GOW_PathEdit() override;

  // A path edit at (0, 0) of the default height (callers place it by anchors), bound to a
  // buffer of 512 characters; extension filter without the dot ("bin", at most 15
  // characters), null or empty for a folder path. Null with 0x80000001 or the edit's
  // creation failures.
  static GOW_PathEdit* Create(GOW_Core* parent, char16_t* buffer, const char16_t* extension);
  // Binds another 512-character buffer and shows its text as committed.
  bool BindText(char16_t* buffer);
  using GOW_Edit::BindText;
  // Show: makes the list when there is none and asks for a refill; hide: deletes it.
  void ShowCompletionList(bool show);

  // Where the name being typed starts: just after the last '/' before the caret, 0 when
  // there is none.
  static int NamePartStart(const char16_t* text, int caret);
  // Lists the completions of the name being typed and places the list.
  void FillCompletions();
  // Below the field when the rows fit there, else above it when the field is in the lower
  // half of the dialog, else below with the rows that fit.
  void PlaceCompletionList();
  // Puts the row's name in place of the name being typed (shown, not committed); a folder
  // row gets a '/' behind it with folderSlash. The list's selected row, or its first.
  void AcceptCompletion(bool folderSlash);

  void Tick() override;
  void Show(bool visible) override;
  void Enable(bool enabled) override;
  void UpdatePosition() override;
  bool OnKey(const GOW_KeyEvent& event) override;

  // Before the edit's own procedure: the list comes with the focus and goes with it, and
  // Up and Down move through the list.
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The keystroke filter: '\' becomes '/', and the name being typed is noted for a refill.
  static bool FilterKeystroke(char16_t* text, GOW_Edit* edit, void* data);
  // The validator: trailing separators go, the extension rule applies, folders are made; a
  // path it cannot take (empty, another extension, a folder for a file, too long, a folder
  // that cannot be made) is refused with why and the path kept.
  static bool ValidatePath(GOW_Edit* edit, void* data);
  // A path the commit refuses, with why (told as the edit's own refusals are); false.
  bool RefusePath(const std::u16string& why);

  DYX_StaticString<16> myExtension;  //: the extension filter; empty for a folder path
  GOW_CompletionList* myCompletionList = nullptr;  //: null while closed
  uint8_t myRefreshPending = 0;
  int myNameStart = 0;   //: just after the last '/' before the caret
  int myPrefixEnd = 0;   //: the caret when the text last changed; the typed name ends here

 private:
  void CloseCompletionList();
  bool ListFolder(const char16_t* folder, const char16_t* prefix, int prefixLength);

  WNDPROC myEditProc = nullptr;  //: the edit's procedure, called after ours
};
