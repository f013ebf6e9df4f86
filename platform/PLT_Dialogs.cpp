// PLT_Dialogs: message boxes and file dialogs on Qt's, shown by the GUI thread for any
// caller, and their script for tests.
#include "platform/PLT_Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QTranslator>
#include <QUrl>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "platform/PLT_Internal.h"
#include "platform/PLT_Loop.h"

namespace {

thread_local DWORD tDialogError = 0;

struct FileAnswer {
  std::vector<std::u16string> paths;
  DWORD filterIndex = 1;
};

// The script and the records are shared with worker threads that open dialogs.
std::mutex gScriptLock;
bool gScripting = false;
std::deque<int> gBoxAnswers;
std::deque<FileAnswer> gFileAnswers;
std::vector<PLT_MessageBoxRecord> gBoxRecords;
std::vector<PLT_FileDialogRecord> gFileRecords;

std::u16string Text(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }
QString QText(const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); }


// Qt's own words in the message boxes and the file dialogs, taken from the language tables as
// each dialog is made: the buttons, the file dialog's labels, columns, context menu, tool tips
// and its questions follow the program's language. A key without a text leaves Qt's word.
struct QtWord {
  const char* context;
  const char* source;  // as Qt writes it
  const char* key;
  bool placeholder = false;  // the text holds Qt's %1
};
constexpr QtWord kQtWords[] = {
    {"QPlatformTheme", "OK", "RIV_LOC_VIEW_BUTTON_OK"},
    {"QPlatformTheme", "Cancel", "RIV_LOC_VIEW_BUTTON_CANCEL"},
    {"QPlatformTheme", "&Yes", "RIV_LOC_DIALOG_YES"},
    {"QPlatformTheme", "&No", "RIV_LOC_DIALOG_NO"},
    {"QPlatformTheme", "Abort", "RIV_LOC_DIALOG_ABORT"},
    {"QPlatformTheme", "Retry", "RIV_LOC_DIALOG_RETRY"},
    {"QPlatformTheme", "Ignore", "RIV_LOC_DIALOG_IGNORE"},
    {"QPlatformTheme", "Open", "RIV_LOC_DIALOG_OPEN"},
    {"QPlatformTheme", "Save", "RIV_LOC_DIALOG_SAVE"},
    {"QFileDialog", "&Open", "RIV_LOC_DIALOG_OPEN"},
    {"QFileDialog", "&Save", "RIV_LOC_DIALOG_SAVE"},
    {"QFileDialog", "Look in:", "RIV_LOC_DIALOG_LOOK_IN"},
    {"QFileDialog", "File &name:", "RIV_LOC_DIALOG_FILE_NAME"},
    {"QFileDialog", "Files of type:", "RIV_LOC_DIALOG_FILE_TYPE"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "RIV_LOC_DIALOG_REPLACE_FILE", true},
    {"QFileSystemModel", "Name", "RIV_LOC_DIALOG_COLUMN_NAME"},
    {"QFileSystemModel", "Size", "RIV_LOC_DIALOG_COLUMN_SIZE"},
    {"QFileSystemModel", "Type", "RIV_LOC_DIALOG_COLUMN_TYPE"},
    {"QFileSystemModel", "Date Modified", "RIV_LOC_DIALOG_COLUMN_DATE"},
    // The file list's context menu, the tool buttons' tips and what they ask.
    {"QFileDialog", "Show ", "RIV_LOC_DIALOG_SHOW_COLUMN"},  // Qt puts a column's name after it
    {"QFileDialog", "&Rename", "RIV_LOC_DIALOG_RENAME"},
    {"QFileDialog", "&Delete", "RIV_LOC_DIALOG_DELETE"},
    {"QFileDialog", "Show &hidden files", "RIV_LOC_DIALOG_SHOW_HIDDEN"},
    {"QFileDialog", "&New Folder", "RIV_LOC_DIALOG_NEW_FOLDER"},
    {"QFileDialog", "New Folder", "RIV_LOC_DIALOG_NEW_FOLDER_NAME"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "RIV_LOC_DIALOG_DELETE_QUESTION", true},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", "RIV_LOC_DIALOG_DELETE_PROTECTED",
     true},
    {"QFileDialog", "Could not delete directory.", "RIV_LOC_DIALOG_DELETE_FAILED"},
    {"QFileDialog", "Back", "RIV_LOC_DIALOG_BACK"},
    {"QFileDialog", "Forward", "RIV_LOC_DIALOG_FORWARD"},
    {"QFileDialog", "Parent Directory", "RIV_LOC_DIALOG_PARENT_FOLDER"},
    {"QFileDialog", "Create New Folder", "RIV_LOC_DIALOG_CREATE_FOLDER"},
    {"QFileDialog", "List View", "RIV_LOC_DIALOG_LIST_VIEW"},
    {"QFileDialog", "Detail View", "RIV_LOC_DIALOG_DETAIL_VIEW"},
    {"QAbstractFileIconProvider", "Folder", "RIV_LOC_DIALOG_TYPE_FOLDER"},
    {"QAbstractFileIconProvider", "Drive", "RIV_LOC_DIALOG_TYPE_DRIVE"},
    {"QFileSystemModel", "Computer", "RIV_LOC_DIALOG_COMPUTER"},
    // The title of a dialog given none.
    {"QFileDialog", "Open", "RIV_LOC_DIALOG_TITLE_OPEN"},
    {"QFileDialog", "Save As", "RIV_LOC_DIALOG_TITLE_SAVE"},
};

class QtWords : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source) return QString();
    for (const QtWord& w : kQtWords) {
      if (std::strcmp(w.context, context) != 0 || std::strcmp(w.source, source) != 0) continue;
      // Qt fills its placeholder in afterwards: the table's is handed on as it stands.
      std::u16string text = w.placeholder ? DYX_TextLine(w.key, {u"%1"}) : std::u16string(DYX_GetText(w.key));
      return text.empty() ? QString() : QString::fromStdU16String(text);
    }
    return QString();
  }
};

// Shows a dialog that holds every other window's input and runs the layer's modal loop
// until it closes: queued messages are dispatched and the tick hook runs meanwhile. The
// focus window loses the focus to the dialog and gets it back after, as with the system's
// modal boxes; keys held when it opened are released for the window that had them. While
// the program is ending the dialog is not shown, and one that is open closes unanswered
// (rejected, as by its close button): nothing the user did not answer is taken for an answer.
int RunModalDialog(QDialog* dialog) {
  if (PLT_IsEndRequested()) return QDialog::Rejected;
  HWND focus = GetFocus();
  PLT_ReleaseHeldKeys();
  bool done = false;
  int result = 0;
  QObject::connect(dialog, &QDialog::finished, dialog, [&done, &result](int r) {
    done = true;
    result = r;
  });
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  PLT_RunModalLoop([&done] { return done; });
  if (!done) dialog->done(QDialog::Rejected);
  if (focus && IsWindow(focus) && !GetFocus()) SetFocus(focus);
  return result;
}

// A box without a Cancel button has no answer for Escape or the close button (a Yes/No
// question must be answered); an OK box answers OK.
class NoEscapeFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    return false;
  }
};

QWidget* OwnerWidget(HWND owner) {
  PLT_WindowRecord* rec = PLT_FindWindow(owner);
  return rec ? rec->outer->window() : nullptr;
}

// Description and patterns alternate in a list ended by an empty text.
std::vector<std::u16string> SplitFilter(const char16_t* filter) {
  std::vector<std::u16string> parts;
  if (!filter) return parts;
  // At most 64 entries: a filter without its final terminator stops there instead of
  // running on through memory.
  for (const char16_t* p = filter; *p && parts.size() < 64; p += parts.back().size() + 1) {
    parts.emplace_back(p);
  }
  if (parts.size() % 2) parts.pop_back();
  return parts;
}

// Qt reads a filter's patterns from the parentheses at its end; a description that ends in
// them already ("Project files (*.kvt)") is not given them a second time.
QStringList QtFilters(const std::vector<std::u16string>& parts) {
  QStringList out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = QString::fromStdU16String(parts[i + 1]);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString description = QString::fromStdU16String(parts[i]).trimmed();
    QString shown = QStringLiteral("(") + patterns + QLatin1Char(')');
    out << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return out;
}

std::u16string WithDefaultExtension(std::u16string path, const char16_t* ext) {
  if (!ext || !ext[0]) return path;
  size_t slash = path.find_last_of(u'/');
  size_t name = slash == std::u16string::npos ? 0 : slash + 1;
  if (path.find(u'.', name) != std::u16string::npos) return path;
  return path + u'.' + ext;
}

// Writes the chosen names into the caller's buffer in the system's layout.
BOOL FillResult(OPENFILENAME* ofn, std::vector<std::u16string> paths, DWORD filterIndex) {
  for (auto& p : paths) p = WithDefaultExtension(p, ofn->lpstrDefExt);
  std::u16string out;
  size_t offset = 0;
  if (paths.size() == 1 || !(ofn->Flags & OFN_ALLOWMULTISELECT)) {
    out = paths.front();
    size_t slash = out.find_last_of(u'/');
    offset = slash == std::u16string::npos ? 0 : slash + 1;
    out += u'\0';
  } else {
    // Folder first, then each name, each terminated, and one more terminator.
    size_t slash = paths.front().find_last_of(u'/');
    std::u16string folder = slash == std::u16string::npos ? u"" : paths.front().substr(0, slash);
    out = folder + u'\0';
    offset = out.size();
    for (const auto& p : paths) {
      size_t s = p.find_last_of(u'/');
      out += p.substr(s == std::u16string::npos ? 0 : s + 1);
      out += u'\0';
    }
    out += u'\0';
  }
  if (!ofn->lpstrFile || out.size() > ofn->nMaxFile || offset > 0xFFFF) {
    tDialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(out.begin(), out.end(), ofn->lpstrFile);
  ofn->nFileOffset = WORD(offset);
  ofn->nFilterIndex = filterIndex;
  return TRUE;
}

int ShowQtMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  QMessageBox box(OwnerWidget(owner));
  box.setWindowTitle(QText(caption));
  box.setText(QText(text));
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    QMessageBox::StandardButton qt;
    int id;
  };
  std::vector<Button> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons all;
  for (const Button& b : buttons) all |= b.qt;
  box.setStandardButtons(all);
  size_t defaultIndex = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[defaultIndex].qt);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  bool hasCancel = std::any_of(buttons.begin(), buttons.end(), [](const Button& b) { return b.id == IDCANCEL; });
  if (!hasCancel && buttons.size() > 1) box.installEventFilter(new NoEscapeFilter(&box));
  RunModalDialog(&box);
  QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
  for (const Button& b : buttons) {
    if (b.qt == chosen) return b.id;
  }
  // Closed with Escape or the window's close button: Cancel when there is one.
  for (const Button& b : buttons) {
    if (b.id == IDCANCEL) return IDCANCEL;
  }
  return buttons.size() == 1 ? buttons[0].id : 0;
}

BOOL ShowQtFileDialog(OPENFILENAME* ofn, bool save, const std::vector<std::u16string>& filterParts) {
  QStringList filters = QtFilters(filterParts);
  QFileDialog dialog(OwnerWidget(ofn->hwndOwner), QText(ofn->lpstrTitle), QText(ofn->lpstrInitialDir));
  dialog.setNameFilters(filters);
  if (ofn->nFilterIndex >= 1 && int(ofn->nFilterIndex) <= filters.size()) {
    dialog.selectNameFilter(filters[int(ofn->nFilterIndex) - 1]);
  }
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (save) dialog.setFileMode(QFileDialog::AnyFile);
  else if (ofn->Flags & OFN_ALLOWMULTISELECT) dialog.setFileMode(QFileDialog::ExistingFiles);
  else dialog.setFileMode(QFileDialog::ExistingFile);
  if (save && !(ofn->Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (ofn->lpstrDefExt) dialog.setDefaultSuffix(QText(ofn->lpstrDefExt));
  if (ofn->lpstrFile && ofn->lpstrFile[0]) dialog.selectFile(QText(ofn->lpstrFile));
  // The desktop's own dialog runs a loop of its own; Qt's dialog runs in the layer's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (RunModalDialog(&dialog) != QDialog::Accepted) return FALSE;
  std::vector<std::u16string> paths;
  for (const QString& f : dialog.selectedFiles()) paths.push_back(PLT_PathOfQtName(f.toStdU16String().c_str()));
  if (paths.empty()) return FALSE;
  DWORD index = DWORD(filters.indexOf(dialog.selectedNameFilter()) + 1);
  return FillResult(ofn, paths, index ? index : ofn->nFilterIndex);
}

BOOL FileDialog(OPENFILENAME* ofn, bool save) {
  tDialogError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    tDialogError = 0xFFFF;  // CDERR_DIALOGFAILURE
    return FALSE;
  }
  std::vector<std::u16string> filterParts = SplitFilter(ofn->lpstrFilter);
  {
    std::lock_guard<std::mutex> lock(gScriptLock);
    if (gScripting) {
      PLT_FileDialogRecord r;
      r.save = save;
      r.owner = ofn->hwndOwner;
      r.title = Text(ofn->lpstrTitle);
      r.initialDir = Text(ofn->lpstrInitialDir);
      r.defaultExtension = Text(ofn->lpstrDefExt);
      r.filters = filterParts;
      r.flags = ofn->Flags;
      gFileRecords.push_back(r);
      if (gFileAnswers.empty()) return FALSE;
      FileAnswer answer = gFileAnswers.front();
      gFileAnswers.pop_front();
      if (answer.paths.empty()) return FALSE;
      return FillResult(ofn, answer.paths, answer.filterIndex);
    }
  }
  BOOL result = FALSE;
  PLT_RunOnGuiThread([&] { result = ShowQtFileDialog(ofn, save, filterParts); });
  return result;
}

}  // namespace

std::u16string PLT_PathOfUrl(const char* encodedUrl) {
  QUrl url = QUrl::fromEncoded(QByteArray(encodedUrl ? encodedUrl : ""));
  if (!url.isLocalFile()) return std::u16string();
  // The encoded path keeps every byte of the name; its decoding by Qt does not.
  QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
  return DYX_FromUtf8(raw.constData());
}

std::u16string PLT_PathOfQtName(const char16_t* name) {
  QString path = QString::fromUtf16(name ? name : u"");
  const QChar replacement(0xFFFD);
  if (!path.contains(replacement)) return path.toStdU16String();
  std::string raw;
  const QStringList parts = path.split(QLatin1Char('/'));
  for (int i = 0; i < parts.size(); ++i) {
    if (i > 0) raw += '/';
    const QString& part = parts[i];
    if (part.contains(replacement)) {
      std::string found;
      int matches = 0;
      if (DIR* folder = opendir(raw.empty() ? "." : raw.c_str())) {
        while (dirent* entry = readdir(folder)) {
          if (QFile::decodeName(entry->d_name) != part) continue;
          found = entry->d_name;
          ++matches;
        }
        closedir(folder);
      }
      if (matches == 1) {
        raw += found;
        continue;
      }
    }
    raw += QFile::encodeName(part).toStdString();
  }
  return DYX_FromUtf8(raw.c_str());
}

std::vector<std::u16string> PLT_FileDialogNameFilters(const char16_t* filter) {
  std::vector<std::u16string> out;
  for (const QString& name : QtFilters(SplitFilter(filter))) out.push_back(name.toStdU16String());
  return out;
}

int MessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  {
    std::lock_guard<std::mutex> lock(gScriptLock);
    if (gScripting) {
      int answer = 0;
      if (!gBoxAnswers.empty()) {
        answer = gBoxAnswers.front();
        gBoxAnswers.pop_front();
      }
      gBoxRecords.push_back(PLT_MessageBoxRecord{owner, Text(text), Text(caption), type, answer});
      return answer;
    }
  }
  int answer = 0;
  PLT_RunOnGuiThread([&] { answer = ShowQtMessageBox(owner, text, caption, type); });
  return answer;
}

void PLT_TranslateQtWords() {
  static QtWords* words = nullptr;
  if (words || !QCoreApplication::instance()) return;
  words = new QtWords;
  QCoreApplication::installTranslator(words);
}

BOOL GetOpenFileName(OPENFILENAME* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return FileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return tDialogError; }

bool PLT_IsDialogScripting() {
  std::lock_guard<std::mutex> lock(gScriptLock);
  return gScripting;
}

void PLT_SetDialogScripting(bool on) {
  PLT_ClearMenuScript();
  std::lock_guard<std::mutex> lock(gScriptLock);
  gScripting = on;
  gBoxAnswers.clear();
  gFileAnswers.clear();
  gBoxRecords.clear();
  gFileRecords.clear();
}

void PLT_ScriptMessageBoxAnswer(int button) {
  std::lock_guard<std::mutex> lock(gScriptLock);
  gBoxAnswers.push_back(button);
}

void PLT_ScriptFileDialogAnswer(const std::vector<std::u16string>& paths, DWORD filterIndex) {
  std::lock_guard<std::mutex> lock(gScriptLock);
  gFileAnswers.push_back(FileAnswer{paths, filterIndex});
}

std::vector<PLT_MessageBoxRecord> PLT_TakeMessageBoxRecords() {
  std::lock_guard<std::mutex> lock(gScriptLock);
  std::vector<PLT_MessageBoxRecord> out;
  out.swap(gBoxRecords);
  return out;
}

std::vector<PLT_FileDialogRecord> PLT_TakeFileDialogRecords() {
  std::lock_guard<std::mutex> lock(gScriptLock);
  std::vector<PLT_FileDialogRecord> out;
  out.swap(gFileRecords);
  return out;
}

HWND HtmlHelp(HWND caller, const char16_t* file, UINT, uintptr_t) {
  if (!file || !file[0]) return nullptr;
  if (!DYX_ShellOpen(file)) return nullptr;
  // The help "window" is the desktop's viewer; the caller only tests for null.
  return caller ? caller : reinterpret_cast<HWND>(uintptr_t(1));
}
