// PLT_Edit: the edit control on QLineEdit (one line) or QPlainTextEdit (several lines).
#include "platform/PLT_Edit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

#include <string>

#include "core/DYX_Text.h"
#include "platform/PLT_ControlHost.h"
#include "platform/PLT_Gdi.h"

namespace {

// The system's default limit: 30000 characters when none is set.
constexpr int kDefaultLimit = 30000;

// Typing may not make a text longer than the limit; shortening a text set longer by the
// program is fine.
class LimitValidator : public QValidator {
 public:
  LimitValidator(QLineEdit* edit, const int* limit) : QValidator(edit), myEdit(edit), myLimit(limit) {}
  State validate(QString& input, int&) const override {
    if (myLimit && input.size() > *myLimit && input.size() > myEdit->text().size()) return Invalid;
    return Acceptable;
  }
  // The window's state goes before its widget, which is deleted once the loop comes back and
  // may meanwhile lose the focus (and validate its text): no limit applies from then on.
  void ForgetLimit() { myLimit = nullptr; }

 private:
  QLineEdit* myEdit;
  const int* myLimit;
};

struct EditState : PLT_ControlState {
  ~EditState() override {
    if (validator) validator->ForgetLimit();
  }
  QLineEdit* line = nullptr;
  QPlainTextEdit* lines = nullptr;
  QPointer<LimitValidator> validator;  // the line edit's, which points at limit
  int limit = kDefaultLimit;
  bool numbersOnly = false;
};

// Multi-line text: "\r\n" outside, "\n" inside.
QString FromOutside(const char16_t* text, bool multiLine) {
  QString s = text ? QString::fromUtf16(text) : QString();
  if (multiLine) s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::u16string ToOutside(QString s, bool multiLine) {
  if (multiLine) s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return s.toStdU16String();
}

std::u16string TextOf(EditState* s) {
  if (s->line) return s->line->text().toStdU16String();
  return ToOutside(s->lines->toPlainText(), true);
}

void SelectionOf(EditState* s, int* start, int* end) {
  if (s->line) {
    if (s->line->hasSelectedText()) {
      *start = s->line->selectionStart();
      *end = *start + int(s->line->selectedText().size());
    } else {
      *start = *end = s->line->cursorPosition();
    }
    return;
  }
  QTextCursor c = s->lines->textCursor();
  *start = c.selectionStart();
  *end = c.selectionEnd();
}

// Win32 positions: start -1 removes the selection, end -1 runs to the end; the caret goes
// to end.
void SetSelection(EditState* s, int start, int end) {
  int length = s->line ? int(s->line->text().size()) : s->lines->document()->characterCount() - 1;
  if (start == -1) {
    if (s->line) s->line->deselect();
    else {
      QTextCursor c = s->lines->textCursor();
      c.clearSelection();
      s->lines->setTextCursor(c);
    }
    return;
  }
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, length);
  if (s->line) {
    s->line->setSelection(start, end - start);
    return;
  }
  QTextCursor c = s->lines->textCursor();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  s->lines->setTextCursor(c);
}

// A read-only edit is drawn on the button face, as the window system draws one, so that it
// does not look like a field that takes typing; an editable one on the window colour.
void SetReadOnly(EditState* s, bool readOnly) {
  QWidget* control = s->line ? static_cast<QWidget*>(s->line) : s->lines;
  if (s->line) s->line->setReadOnly(readOnly);
  else s->lines->setReadOnly(readOnly);
  const QPalette system = QApplication::palette(control);
  QPalette palette = control->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setBrush(group, QPalette::Base, system.brush(group, readOnly ? QPalette::Button : QPalette::Base));
  control->setPalette(palette);
}

void Changed(HWND hwnd) {
  PLT_ControlCommand(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) PLT_ControlCommand(hwnd, EN_CHANGE);
}

bool MakeEdit(PLT_WindowRecord* rec, const CREATESTRUCT& cs) {
  auto state = std::make_unique<EditState>();
  state->ownContextMenu = true;
  state->numbersOnly = (cs.style & ES_NUMBER) != 0;
  HWND hwnd = rec->handle;
  QWidget* control = nullptr;
  QWidget* input = nullptr;
  if (cs.style & ES_MULTILINE) {
    auto* edit = new QPlainTextEdit;
    edit->setFrameShape(QFrame::NoFrame);
    edit->setLineWrapMode((cs.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy((cs.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((cs.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(false);
    if (cs.lpszName) edit->setPlainText(FromOutside(cs.lpszName, true));
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [hwnd] { Changed(hwnd); });
    state->lines = edit;
    control = edit;
    input = edit->viewport();
  } else {
    auto* edit = new QLineEdit;
    edit->setFrame(false);
    if (cs.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    Qt::Alignment align = Qt::AlignLeft;
    if (cs.style & ES_CENTER) align = Qt::AlignHCenter;
    if (cs.style & ES_RIGHT) align = Qt::AlignRight;
    edit->setAlignment(align | Qt::AlignVCenter);
    state->validator = new LimitValidator(edit, &state->limit);
    edit->setValidator(state->validator);
    if (cs.lpszName) edit->setText(FromOutside(cs.lpszName, false));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd] { Changed(hwnd); });
    state->line = edit;
    control = edit;
  }
  SetReadOnly(state.get(), (cs.style & ES_READONLY) != 0);
  // The class cursor (the text cursor) shows over the control.
  control->unsetCursor();
  rec->controlState = std::move(state);
  PLT_HostControl(rec, control, input);
  if (input) input->unsetCursor();
  return true;
}

// A typed character that the style or the limit refuses never reaches the control.
bool RefusesCharacter(HWND hwnd, EditState* s, char16_t c) {
  if (c < 0x20 || c == 0x7F) return false;  // editing keys, not text
  if (s->numbersOnly && (c < u'0' || c > u'9')) return true;
  int start = 0;
  int end = 0;
  SelectionOf(s, &start, &end);
  int length = int(TextOf(s).size());
  if (length - (end - start) + 1 <= s->limit) return false;
  PLT_ControlCommand(hwnd, EN_MAXTEXT);
  return true;
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  EditState* s = PLT_ControlStateOf<EditState>(hwnd);
  if (!s) return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  bool multi = s->lines != nullptr;
  switch (message) {
    case WM_SETTEXT: {
      QString text = FromOutside(reinterpret_cast<const char16_t*>(lParam), multi);
      if (s->line) s->line->setText(text);
      else s->lines->setPlainText(text);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<char16_t*>(lParam);
      if (!out || wParam == 0) return 0;
      DYX_WCopy(out, size_t(wParam), TextOf(s).c_str());
      return LRESULT(DYX_WLen(out));
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(TextOf(s).size());
    case EM_GETSEL: {
      int start = 0;
      int end = 0;
      SelectionOf(s, &start, &end);
      if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = DWORD(start);
      if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = DWORD(end);
      return LRESULT(MAKELPARAM(start, end));
    }
    case EM_SETSEL:
      SetSelection(s, int(intptr_t(wParam)), int(lParam));
      return 0;
    case EM_REPLACESEL: {
      QString text = FromOutside(reinterpret_cast<const char16_t*>(lParam), multi);
      if (s->line) s->line->insert(text);
      else s->lines->insertPlainText(text);
      return 0;
    }
    case EM_LIMITTEXT:
      s->limit = wParam ? int(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return s->limit;
    case EM_SETREADONLY:
      SetReadOnly(s, wParam != 0);
      return TRUE;
    case EM_GETMODIFY:
      return s->line ? s->line->isModified() : s->lines->document()->isModified();
    case EM_SETMODIFY:
      if (s->line) s->line->setModified(wParam != 0);
      else s->lines->document()->setModified(wParam != 0);
      return 0;
    case EM_GETLINECOUNT:
      return s->line ? 1 : s->lines->document()->blockCount();
    case EM_CANUNDO:
      return s->line ? s->line->isUndoAvailable() : s->lines->document()->isUndoAvailable();
    case EM_UNDO:
      if (s->line) s->line->undo();
      else s->lines->undo();
      return TRUE;
    case EM_SCROLLCARET:
      if (s->lines) s->lines->ensureCursorVisible();
      return TRUE;
    case WM_CHAR:
      if (RefusesCharacter(hwnd, s, char16_t(wParam))) return 0;
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      // A click into the edit gives it the focus before it places the caret.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
      PLT_ControlCommand(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      PLT_ControlCommand(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return PLT_ControlDefProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void PLT_RegisterEditClass() {
  WNDCLASSEX wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = EditProc;
  wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  wc.lpszClassName = WC_EDIT;
  PLT_RegisterSystemClass(wc, MakeEdit);
}
